// Loads the review page, exactly the files the program embeds (app.js joined
// from its parts as the build joins it), into Debian's chromium with the
// fake shell bridge, and offers the steps the page tests share. One browser per test file, one fresh context (storage, viewport,
// locale, motion preference) per test; a failing test leaves a screenshot.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { before, after, test } = require('node:test');
const { chromium } = require('playwright-core');
const { installFakeShell } = require('./fake_shell.js');
const { EXECUTABLE, CHROMIUM_ARGS, HANG_WATCHDOG_MS } = require('./chromium.js');
const { joinedApp } = require('../app_parts.js');

const UI_DIR = path.join(__dirname, '..');
const ORIGIN = 'http://murkline.test';
// The policy the shell serves the page with.
const CONTENT_POLICY = "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'";
const SHOT_DIR = process.env.MURKLINE_PAGE_SHOTS || path.join(os.tmpdir(), 'murkline-page-tests');

const recorded = JSON.parse(fs.readFileSync(path.join(__dirname, 'fixture', 'recorded.json'), 'utf8'));
const screenshotUrl = 'data:image/png;base64,'
  + fs.readFileSync(path.join(__dirname, 'fixture', 'screenshot.png')).toString('base64');

const SHOT_PATH = '/home/user/shots/terminal.png';
const OTHER_PATH = '/home/user/shots/second.PNG';
// A plain light screenshot of the fixture's size (a white page, say).
const LIGHT_PATH = '/home/user/shots/light.png';

function crc32(bytes) {
  let c = ~0;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; k += 1) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

// A PNG data URL of one grey level, as a screenshot of that colour.
function plainPngUrl(width, height, level) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per sample
  header[9] = 0; // grey
  const row = Buffer.alloc(width + 1, level);
  row[0] = 0; // no filter
  const pixels = zlib.deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  const png = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
  return 'data:image/png;base64,' + png.toString('base64');
}
const lightUrl = plainPngUrl(recorded.image.width, recorded.image.height, 244);

const EMBEDDED = new Map([
  ['/index.html', 'text/html'],
  ['/styles.css', 'text/css'],
  ['/review.js', 'text/javascript'],
  ['/app.js', 'text/javascript'],
]);
const LANGUAGE_FILES = fs.readdirSync(path.join(UI_DIR, 'i18n')).filter((f) => f.endsWith('.json'));
for (const f of LANGUAGE_FILES) EMBEDDED.set(`/i18n/${f}`, 'application/json');

function dictionaryOf(code) {
  return JSON.parse(fs.readFileSync(path.join(UI_DIR, 'i18n', `${code}.json`), 'utf8'));
}

async function serve(route) {
  const url = new URL(route.request().url());
  const type = url.origin === ORIGIN ? EMBEDDED.get(url.pathname) : undefined;
  if (!type) {
    await route.fulfill({ status: 404, body: 'not found' });
    return;
  }
  const headers = { 'content-type': `${type}; charset=utf-8` };
  if (type === 'text/html') headers['content-security-policy'] = CONTENT_POLICY;
  const body = url.pathname === '/app.js' ? joinedApp() : fs.readFileSync(path.join(UI_DIR, url.pathname));
  await route.fulfill({ status: 200, headers, body });
}

function shellConfig(options) {
  const image = { png: screenshotUrl, width: recorded.image.width, height: recorded.image.height };
  return {
    images: {
      [SHOT_PATH]: image,
      [OTHER_PATH]: image,
      [LIGHT_PATH]: { png: lightUrl, width: recorded.image.width, height: recorded.image.height },
    },
    pendingOpen: options.pendingOpen === undefined ? SHOT_PATH : options.pendingOpen,
    profiles: recorded.profiles,
    defaultProfile: recorded.defaultProfile,
    presets: recorded.presets,
    plans: recorded.plans,
    errors: recorded.errors,
  };
}

let browser = null;

// Declares the per-file browser; call once at the top of a test file.
function useBrowser() {
  before(async () => {
    browser = await chromium.launch({
      executablePath: EXECUTABLE, headless: true, args: CHROMIUM_ARGS, timeout: HANG_WATCHDOG_MS,
    });
  });
  after(async () => {
    if (browser) await browser.close();
  });
}

// Opens the page; by default it starts with the fixture screenshot as its
// launch file, so it scans at once. Options: width, height, reducedMotion,
// locale, storage (local-storage entries present before the page loads),
// pendingOpen (null for none).
async function openPage(options = {}) {
  const context = await browser.newContext({
    viewport: { width: options.width || 1280, height: options.height || 840 },
    reducedMotion: options.reducedMotion ? 'reduce' : 'no-preference',
    locale: options.locale || 'en-US',
  });
  context.setDefaultTimeout(HANG_WATCHDOG_MS);
  await context.route('**/*', serve);
  const storage = JSON.stringify(options.storage || {});
  await context.addInitScript({
    content: `(${installFakeShell.toString()})(${JSON.stringify(shellConfig(options))});
      for (const [k, v] of Object.entries(${storage})) localStorage.setItem(k, v);`,
  });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  await page.goto(`${ORIGIN}/index.html`);
  return page;
}

function slug(text) {
  return text.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '').slice(0, 80);
}

// A test that gets a fresh page and leaves a screenshot when it fails.
function pageTest(name, options, body) {
  if (typeof options === 'function') {
    body = options;
    options = {};
  }
  test(name, async () => {
    const page = await openPage(options);
    try {
      await body(page);
      if (page.errors.length) throw new Error(`the page threw: ${page.errors.join('; ')}`);
    } catch (e) {
      fs.mkdirSync(SHOT_DIR, { recursive: true });
      const file = path.join(SHOT_DIR, `${slug(name)}.png`);
      try {
        await page.screenshot({ path: file });
        console.error(`screenshot of the failed page: ${file}`);
      } catch (shotError) {
        console.error(`no screenshot: ${shotError}`);
      }
      throw e;
    } finally {
      await page.context().close();
    }
  });
}

// --- steps

const shell = (page, fn, arg) => page.evaluate(fn, arg);
const callCount = (page, name) => shell(page, (n) => window.__fakeShell.count(n), name);
const lastArgs = (page, name) => shell(page, (n) => window.__fakeShell.last(n), name);
const callNames = (page) => shell(page, () => window.__fakeShell.names());
const setAnswer = (page, key, value) => shell(page, ([k, v]) => { window.__fakeShell.answers[k] = v; }, [key, value]);
const hold = (page, name) => shell(page, (n) => window.__fakeShell.hold(n), name);
const release = (page, name) => shell(page, (n) => window.__fakeShell.release(n), name);
const failNext = (page, name, text) => shell(page, ([n, t]) => window.__fakeShell.failNext(n, t), [name, text]);
const emit = (page, name, payload) => shell(page, ([n, p]) => window.__fakeShell.emit(n, p), [name, payload]);

function waitForCalls(page, name, count) {
  return page.waitForFunction(([n, c]) => window.__fakeShell.count(n) >= c, [name, count]);
}

function waitForHeld(page, name) {
  return page.waitForFunction((n) => window.__fakeShell.heldCount(n) > 0, name);
}

const statusText = (page) => page.textContent('#status-line');

function waitForStatus(page, pattern) {
  return page.waitForFunction((source) => new RegExp(source).test(document.getElementById('status-line').textContent),
    pattern.source);
}

// Waits until the launch file is shown and its scan has ended.
async function waitForScan(page, scans = 1) {
  await waitForCalls(page, 'analyze', scans);
  await page.waitForFunction(() => document.getElementById('spinner').hidden
    && !/Scanning/.test(document.getElementById('status-line').textContent));
}

// The page's regions right now, read the way the program gets them: a copy
// (Ctrl+C) sends them with prepare_export. Leaves the regions as they were.
async function currentRegions(page) {
  const before = await callCount(page, 'finish_export');
  await page.keyboard.press('Control+KeyC');
  await waitForCalls(page, 'finish_export', before + 1);
  return (await lastArgs(page, 'prepare_export')).regions;
}

// Canvas geometry: the screen point of an image point.
async function canvasPoint(page, x, y) {
  const box = await page.locator('#canvas').boundingBox();
  const scale = box.width / recorded.image.width;
  return { x: box.x + x * scale, y: box.y + y * scale, scale };
}

async function dragOnImage(page, from, to, { modifier } = {}) {
  const a = await canvasPoint(page, from[0], from[1]);
  const b = await canvasPoint(page, to[0], to[1]);
  if (modifier) await page.keyboard.down(modifier);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 2 });
  await page.mouse.move(b.x, b.y, { steps: 2 });
  if (modifier) await page.keyboard.up(modifier);
  await page.mouse.up();
}

// The list row of the region whose matched value is exactly `value`.
function rowOf(page, value) {
  const exact = new RegExp(`^${value.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
  return page.locator('#region-list .row').filter({ has: page.locator('.row-value', { hasText: exact }) });
}

const regionCount = async (page) => Number(await page.textContent('#region-count'));

module.exports = {
  useBrowser, pageTest, openPage, recorded, dictionaryOf, LANGUAGE_FILES, SHOT_PATH, OTHER_PATH, LIGHT_PATH,
  callCount, lastArgs, callNames, setAnswer, hold, release, failNext, emit, waitForCalls, waitForHeld,
  statusText, waitForStatus, waitForScan, currentRegions, canvasPoint, dragOnImage, regionCount, rowOf,
};
