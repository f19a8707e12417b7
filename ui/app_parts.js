// The page script app.js is not in the tree: the build joins the files that
// src/parts.txt lists, in its order, byte for byte with nothing between
// them. The Node tests load the same files in the same order, and the
// browser tests serve the same join.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const SRC = path.join(__dirname, 'src');

function partFiles() {
  return fs.readFileSync(path.join(SRC, 'parts.txt'), 'utf8').split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map((name) => path.join(SRC, name));
}

function joinedApp() {
  return Buffer.concat(partFiles().map((file) => fs.readFileSync(file)));
}

// Loads the parts into this Node process, as the page script does in the
// page, and answers them by name (text, history, editing, ...).
function loadParts() {
  require('./review.js');
  for (const file of partFiles()) require(file);
  return globalThis.murklinePage;
}

module.exports = { partFiles, joinedApp, loadParts };
