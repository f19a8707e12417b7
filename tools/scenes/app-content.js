'use strict';
// Prints the text of every application-window screen for a seed as JSON (one
// object per screen, see lib/app-screens.js); tools/scenes/make-apps-corpus
// reads it, so the values have one maker for both corpora.
//
//   node app-content.js --seed N

const { APP_SCREENS } = require('./lib/app-screens');

function main() {
  const argv = process.argv.slice(2);
  let seed = null;
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i] === '--seed' && i + 1 < argv.length) seed = Number.parseInt(argv[++i], 10);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!Number.isInteger(seed) || seed < 0) throw new Error('--seed takes a non-negative integer');
  const screens = APP_SCREENS.map((make, i) => make(seed * 100 + i + 1));
  process.stdout.write(`${JSON.stringify(screens)}\n`);
}

try {
  main();
} catch (error) {
  console.error(error.message || error);
  process.exit(1);
}
