'use strict';
// Renders the accuracy benchmark's screens with Debian's chromium and writes,
// for each, NAME.png and NAME.json (every text line with its box and text,
// every planted value and look-alike with its kind and boxes, taken from the
// page's own layout). Same seed, same files.
//
//   tools/scenes/make-corpus [--seed N] [--out DIR] [--only NAME-PART]

const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { SCENES } = require('./lib/scenes');

const DEFAULT_SEED = 1216;

function parseArgs(argv) {
  const args = { seed: DEFAULT_SEED, out: path.join(__dirname, 'corpus'), only: null };
  for (let i = 0; i < argv.length; i += 1) {
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
      i += 1;
      return argv[i];
    };
    if (argv[i] === '--seed') args.seed = Number.parseInt(next(), 10);
    else if (argv[i] === '--out') args.out = next();
    else if (argv[i] === '--only') args.only = next();
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!Number.isInteger(args.seed) || args.seed < 0) throw new Error('--seed takes a non-negative integer');
  return args;
}

// Runs in the page: the ground truth from the laid-out document.
function extractTruth() {
  const round = (x) => Math.round(x * 100) / 100;
  const rectsOf = (node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    return [...range.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5);
  };
  const union = (rects) => {
    const left = Math.min(...rects.map((r) => r.left));
    const top = Math.min(...rects.map((r) => r.top));
    const right = Math.max(...rects.map((r) => r.right));
    const bottom = Math.max(...rects.map((r) => r.bottom));
    return [round(left), round(top), round(right - left), round(bottom - top)];
  };

  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.textContent.trim() && !node.parentElement.closest('.ln')) {
      throw new Error(`text outside a line element: ${JSON.stringify(node.textContent)}`);
    }
  }
  const lineElements = [...document.querySelectorAll('.ln')].filter((el) => el.textContent.trim() !== '');
  const lineIndex = new Map();
  const lines = lineElements.map((el, i) => {
    if (el.parentElement.closest('.ln')) throw new Error(`nested line element: ${el.textContent}`);
    const rects = rectsOf(el);
    const box = union(rects);
    for (const r of rects) {
      if (r.top >= box[1] + box[3] / 2 || r.bottom <= box[1] + box[3] / 2) {
        throw new Error(`line element wraps: ${el.textContent}`);
      }
    }
    if (box[0] < 0 || box[1] < 0 || box[0] + box[2] > innerWidth || box[1] + box[3] > innerHeight) {
      throw new Error(`line outside the screen: ${el.textContent}`);
    }
    lineIndex.set(el, i);
    return { text: el.textContent, box };
  });
  const spanBox = (el) => union(rectsOf(el));
  const lineOf = (el) => lineIndex.get(el.closest('.ln'));

  const values = new Map();
  for (const el of document.querySelectorAll('[data-v]')) {
    const id = el.dataset.id;
    if (!values.has(id)) values.set(id, { kind: el.dataset.v, parts: [], boxes: [], lines: [] });
    const value = values.get(id);
    value.parts.push(el.textContent);
    value.boxes.push(spanBox(el));
    value.lines.push(lineOf(el));
  }
  const lookalikes = [...document.querySelectorAll('[data-look]')].map((el) => ({
    what: el.dataset.look, text: el.textContent, boxes: [spanBox(el)], lines: [lineOf(el)],
  }));
  return {
    lines,
    values: [...values.values()].map((v) => ({ kind: v.kind, text: v.parts.join('\n'), boxes: v.boxes, lines: v.lines })),
    lookalikes,
  };
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  fs.mkdirSync(args.out, { recursive: true });
  const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'murkline-scenes-'));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--font-render-hinting=none', '--force-color-profile=srgb'],
    viewport: { width: 1280, height: 800 },
    deviceScaleFactor: 1,
  });
  try {
    const page = await context.newPage();
    let index = 0;
    for (const make of SCENES) {
      index += 1;
      const scene = make(args.seed * 100 + index);
      if (args.only && !scene.name.includes(args.only)) continue;
      await page.setViewportSize({ width: scene.width, height: scene.height });
      await page.setContent(scene.html, { waitUntil: 'load' });
      await page.evaluate(() => document.fonts.ready);
      const truth = await page.evaluate(extractTruth);
      const png = `${scene.name}.png`;
      await page.screenshot({ path: path.join(args.out, png), type: 'png' });
      const record = { image: png, width: scene.width, height: scene.height, seed: args.seed, ...truth };
      fs.writeFileSync(path.join(args.out, `${scene.name}.json`), `${JSON.stringify(record, null, 1)}\n`);
      console.log(`${scene.name}: ${scene.width}x${scene.height}, ${truth.lines.length} lines, ` +
        `${truth.values.length} values, ${truth.lookalikes.length} look-alikes`);
    }
  } finally {
    await context.close();
    fs.rmSync(profileDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});
