'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { joinedApp, partFiles } = require('../app_parts.js');

const UI = path.join(__dirname, '..');
const html = fs.readFileSync(path.join(UI, 'index.html'), 'utf8');
const css = fs.readFileSync(path.join(UI, 'styles.css'), 'utf8');
const js = joinedApp().toString('utf8');

test('the page carries every element the scripts look up', () => {
  const ids = new Set([...html.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]));
  const wanted = [
    'toolbar', 'btn-toggle-regions', 'btn-capture', 'btn-paste', 'btn-open', 'profile-select',
    'scrub-select', 'btn-zoom-out', 'btn-zoom-fit', 'btn-zoom-in', 'btn-export', 'btn-appearance',
    'theme-icon', 'btn-toggle-inspector', 'appearance-menu', 'language-select', 'layout', 'regions',
    'region-count', 'region-list', 'btn-mapping', 'btn-clear-session', 'canvas-wrap', 'canvas-scroll',
    'canvas', 'empty-state', 'status-bar', 'spinner', 'status-line', 'key-hint', 'inspector',
    'confirm-backdrop', 'btn-unsafe-cancel', 'btn-unsafe-confirm',
  ];
  for (const id of wanted) assert.ok(ids.has(id), id);
  for (const m of js.matchAll(/\$\('([^']+)'\)/g)) assert.ok(ids.has(m[1]), `app.js looks up #${m[1]}`);
});

test('app.js is joined from every part in src, each listed once', () => {
  const listed = partFiles().map((file) => path.basename(file));
  const present = fs.readdirSync(path.join(UI, 'src')).filter((name) => name.endsWith('.js'));
  assert.equal(new Set(listed).size, listed.length, 'a part listed twice');
  assert.deepEqual([...listed].sort(), present.sort());
});

test('the page loads only its own files, review.js before app.js, with no inline code', () => {
  const scripts = [...html.matchAll(/<script([^>]*)>([\s\S]*?)<\/script>/g)];
  assert.deepEqual(scripts.map((m) => (/src="([^"]+)"/.exec(m[1]) || [])[1]), ['review.js', 'app.js']);
  for (const m of scripts) assert.equal(m[2].trim(), '', 'no inline script');
  assert.doesNotMatch(html, /\son[a-z]+=/i, 'no inline event handlers');
  assert.doesNotMatch(html + css, /(?:https?:)?\/\/[a-z0-9.-]+\.[a-z]{2,}\//i, 'no remote resources');
  assert.match(html, /<html lang="en" data-theme="midnight">/);
  assert.match(html, /<title>Murkline<\/title>/);
});

function themeBlock(selector) {
  const start = css.indexOf(selector + ' {');
  assert.ok(start >= 0, selector);
  const block = css.slice(start, css.indexOf('}', start));
  const vars = {};
  for (const m of block.matchAll(/--([a-z0-9-]+):\s*([^;]+);/g)) vars[m[1]] = m[2].trim();
  return vars;
}

test('the themes set their colours and inherit the rest from midnight', () => {
  const midnight = themeBlock(':root');
  const daylight = Object.assign({}, midnight, themeBlock(':root[data-theme="daylight"]'));
  const hacker = Object.assign({}, midnight, themeBlock(':root[data-theme="hacker"]'));
  const table = {
    ground: ['#0c0d10', '#f1f1f4', '#000'],
    panel: ['#15161b', '#fbfbfc', '#050606'],
    ink: ['#c7ccd4', '#2a2d33', '#b9d8c4'],
    burn: ['#ec8a3a', '#d9772a', '#ec8a3a'],
    accent: ['#ec8a3a', '#d9772a', '#33e673'],
    secret: ['#ff4d33', '#d6331f', '#ff4d33'],
    keep: ['#46c46e', '#25a052', '#46c46e'],
    danger: ['#e5484d', '#e5484d', '#e5484d'],
  };
  for (const [name, [m, d, h]] of Object.entries(table)) {
    assert.deepEqual([midnight[name], daylight[name], hacker[name]], [m, d, h], name);
  }
});
