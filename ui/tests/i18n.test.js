'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { joinedApp } = require('../app_parts.js');
const { parts } = require('./harness.js');
const { SNIP_HINT, cleanDictionary, tError, translate } = parts.preferences;

const UI = path.join(__dirname, '..');
const CODES = ['de-DE', 'es-MX', 'fr-FR', 'it', 'ja', 'ko', 'nl-NL', 'pt-BR', 'zh-Hant'];

// The English texts of the page, which every dictionary translates.
const KEYS = [
  "1 detection · {profile}",
  "Add a heuristic strip over UI chrome",
  "Add “{value}” to allowlist",
  "Allowlist",
  "Allowlisted {value} for this session.",
  "Appearance",
  "Apply Anyway",
  "Apply a reversible style to a secret?",
  "BURN",
  "Black",
  "Blur",
  "Blur and pixelate are reversible. Depixelation attacks can recover short secrets. Solid fill is safer.",
  "Browser Bar",
  "Burn the redactions into the pixels and export (Ctrl+Shift+E)",
  "Cancel",
  "Capture",
  "Capture a region of the screen (Ctrl+Shift+2)",
  "Capture cancelled",
  "Capture region",
  "Category",
  "Chrome Scrub",
  "Client Demo",
  "Colour",
  "Contextual",
  "Copying to the clipboard…",
  "Could not open the screen snip tool. Capture with your desktop's screenshot tool, then paste into Murkline with Ctrl+V.",
  "Ctrl+Shift+2 to capture  ·  Ctrl+V to paste  ·  or drop a screenshot",
  "Daylight",
  "Detector",
  "Drag on the canvas to add one",
  "Export Mapping…",
  "Export error: {error}",
  "Export the session pseudonym mapping as CSV",
  "Exported {name} · copied to clipboard",
  "Fill",
  "Fit (Ctrl+0)",
  "Grey",
  "Hacker",
  "Hide",
  "Identifier",
  "Images",
  "Labeled",
  "Language",
  "Manual",
  "Manual / chrome",
  "Manual region",
  "Mapping exported",
  "Match",
  "Midnight",
  "Never redact this value again",
  "New Session",
  "New session — pseudonyms reset",
  "No detections — review manually before exporting",
  "No image",
  "No image loaded",
  "No image on the clipboard",
  "No regions yet",
  "No selection",
  "OCR failed",
  "OCR models missing — Detect will not work.",
  "Open an image (Ctrl+O)",
  "Open image…",
  "Opening the image…",
  "Open…",
  "Paste",
  "Paste a screenshot",
  "Paste a screenshot to begin  (Ctrl+V)",
  "Paste from clipboard",
  "Paste screenshot and run the pipeline (Ctrl+V)",
  "Pentest Report",
  "Pixelate",
  "Preparing the export…",
  "Preparing the preview…",
  "Press 1–4 to set the style of all selected regions.",
  "Profile",
  "Protect (never redact inside)",
  "Protected, will not be redacted",
  "Pseudonym",
  "Public / Blog",
  "Quit Murkline",
  "REGIONS",
  "Redacted image copied to clipboard",
  "Remove all {group}",
  "Reset session pseudonyms",
  "Reveal",
  "Reversible — not safe for secrets. Use for faces and screenshots only.",
  "Saving {name}…",
  "Scanning…",
  "Secret",
  "Select a region on the canvas.",
  "Select an area to capture…",
  "Severity",
  "Show Murkline",
  "Solid",
  "Style",
  "System",
  "Taskbar / Dock",
  "Theme",
  "Title Bar",
  "Toggle inspector (Ctrl+Alt+I)",
  "Toggle regions",
  "Top Panel",
  "White",
  "Zoom In",
  "Zoom Out",
  "[space] preview   [1-4] style   [Alt] protect",
  "awaiting input",
  "{n} detections · {profile}",
  "{n} regions selected",
];

// Texts that reach the dictionary from the program rather than the page.
const FROM_PROGRAM = ['Pentest Report', 'Client Demo', 'Public / Blog', 'Top Panel', 'Taskbar / Dock',
  'Browser Bar', 'Title Bar', 'No image loaded'];

function readDictionary(code) {
  return JSON.parse(fs.readFileSync(path.join(UI, 'i18n', code + '.json'), 'utf8'));
}

function unescapeJs(text) {
  return text.replace(/\\(.)/g, '$1');
}

// Keys the page looks up literally: t('...') in the script, data-i18n and
// data-i18n-title in the markup.
function keysUsedByPage() {
  const used = new Set();
  const js = joinedApp().toString('utf8');
  for (const m of js.matchAll(/\bt\(\s*'((?:[^'\\]|\\.)*)'/g)) used.add(unescapeJs(m[1]));
  const html = fs.readFileSync(path.join(UI, 'index.html'), 'utf8');
  for (const m of html.matchAll(/data-i18n(?:-title)?="([^"]*)"/g)) used.add(m[1]);
  return used;
}

test('the key list has 109 distinct keys', () => {
  assert.equal(KEYS.length, 109);
  assert.equal(new Set(KEYS).size, 109);
});

test('every dictionary parses and holds exactly the page keys as texts', () => {
  for (const code of CODES) {
    const dict = readDictionary(code);
    assert.equal(typeof dict, 'object', code);
    assert.ok(!Array.isArray(dict), code);
    assert.deepEqual(Object.keys(dict).sort(), [...KEYS].sort(), code);
    for (const [key, value] of Object.entries(dict)) {
      assert.equal(typeof value, 'string', `${code}: ${key}`);
      assert.notEqual(value.trim(), '', `${code}: ${key}`);
    }
  }
});

test('translations keep every placeholder and the spacing of the hint lines', () => {
  const placeholders = (text) => (text.match(/\{[a-z]+\}/g) || []).sort();
  const gaps = (text) => (text.match(/ {2,}/g) || []).map((g) => g.length);
  for (const code of CODES) {
    const dict = readDictionary(code);
    for (const key of KEYS) {
      assert.deepEqual(placeholders(dict[key]), placeholders(key), `${code}: ${key}`);
      assert.deepEqual(gaps(dict[key]), gaps(key), `${code}: ${key}`);
    }
  }
});

test('every text the page translates is a key, and every key is used', () => {
  const used = keysUsedByPage();
  for (const key of used) assert.ok(KEYS.includes(key), `not in the dictionaries: ${key}`);
  const js = joinedApp().toString('utf8');
  const known = new Set([...used, ...FROM_PROGRAM, SNIP_HINT]);
  for (const key of KEYS) {
    const literal = js.includes(`'${key}'`);
    assert.ok(known.has(key) || literal, `never used: ${key}`);
  }
});

test('a dictionary translates the page texts it is asked for', () => {
  const dict = cleanDictionary(readDictionary('de-DE'));
  assert.equal(translate(dict, '{n} detections · {profile}', { n: 4, profile: 'Kundendemo' }),
    '4 Treffer · Kundendemo');
  assert.equal(tError(SNIP_HINT, (k, v) => translate(dict, k, v)), dict[SNIP_HINT]);
});
