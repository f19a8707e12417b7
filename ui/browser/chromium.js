// Starts Debian's chromium through playwright-core; playwright gives every
// launch a fresh temporary profile directory.
'use strict';

const { chromium } = require('playwright-core');

const EXECUTABLE = process.env.MURKLINE_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Only catches a hung browser or a page that never reaches the awaited state;
// a busy two-core machine is far faster than this. (Shorter while debugging a
// test: MURKLINE_PAGE_WATCHDOG_MS.)
const HANG_WATCHDOG_MS = Number(process.env.MURKLINE_PAGE_WATCHDOG_MS) || 5 * 60 * 1000;

async function launchChromium() {
  const browser = await chromium.launch({
    executablePath: EXECUTABLE, headless: true, args: CHROMIUM_ARGS, timeout: HANG_WATCHDOG_MS,
  });
  const context = await browser.newContext();
  context.setDefaultTimeout(HANG_WATCHDOG_MS);
  return { browser, context, close: () => browser.close() };
}

module.exports = { launchChromium, EXECUTABLE, CHROMIUM_ARGS, HANG_WATCHDOG_MS };
