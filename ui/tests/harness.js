// A fake shell and screen for driving the page's flows in Node.
'use strict';

const parts = require('../app_parts.js').loadParts();

// Lets a test hold a command's answer until it chooses to settle it.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function flush() {
  return new Promise((resolve) => setImmediate(resolve));
}

async function settle(rounds = 20) {
  for (let i = 0; i < rounds; i += 1) await flush();
}

// handlers: command name -> value, or function(args) returning a value or a
// promise, or throwing (a rejection with that error text).
function fakeBridge(handlers = {}, { canListen = true } = {}) {
  const calls = [];
  const listeners = new Map();
  return {
    present: true,
    canListen,
    handlers,
    calls,
    listeners,
    names: () => calls.map((c) => c.name),
    invoke(name, args) {
      calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
      if (!(name in handlers)) return Promise.reject(`unknown command ${name}`);
      const h = handlers[name];
      try {
        return Promise.resolve(typeof h === 'function' ? h(args) : h);
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(name, handler) {
      listeners.set(name, handler);
      return Promise.resolve(() => {});
    },
    emit(name, payload) {
      return listeners.get(name)(payload);
    },
  };
}

function fakeView() {
  const calls = [];
  const view = {
    calls,
    status: null,
    spinner: false,
    inert: false,
    confirmShown: false,
    scrub: undefined,
    profiles: undefined,
    panels: {},
    theme: null,
    area: { width: 1040, height: 840 },
    setStatus(text) { view.status = text; calls.push(['setStatus', text]); },
    setSpinner(on) { view.spinner = on; },
    requestFrame() {},
    scrollSize() { return view.area; },
    resizeCanvas() {},
    showImage() { calls.push(['showImage']); },
    setInert(on) { view.inert = on; calls.push(['setInert', on]); },
    showConfirm(on) { view.confirmShown = on; },
    showMenu(on) { view.menu = on; },
    applyTheme(theme) { view.theme = theme; },
    setPanel(id, shown) { view.panels[id] = shown; },
    applyTexts() { calls.push(['applyTexts']); },
    fillProfiles(options, selected) { view.profiles = { options, selected }; },
    fillScrub(options) { view.scrub = options; },
    resetScrub() { calls.push(['resetScrub']); },
    renderList() { calls.push(['renderList']); },
    renderInspector() { calls.push(['renderInspector']); },
    showInList(id) { calls.push(['showInList', id]); },
    showOnCanvas(region) { calls.push(['showOnCanvas', region.id]); },
  };
  return view;
}

function region(id, extra = {}) {
  return parts.document.blankRegion(id, { x: 10, y: 20, w: 100, h: 16 }, extra);
}

function finding(id, category, value, extra = {}) {
  return region(id, Object.assign({
    category,
    category_display: category,
    severity: 'identifier',
    value,
  }, extra));
}

function imageInfo(revision, path = '(clipboard)', width = 800, height = 600) {
  return { revision, width, height, data_url: 'data:image/png;base64,AAAA', path };
}

// A page over a fake shell; the clock and the animation frames are fake.
function makePage({ handlers = {}, store = {}, env = {}, canListen = true } = {}) {
  const bridge = fakeBridge(handlers, { canListen });
  const view = fakeView();
  const storage = Object.assign({}, store);
  const clock = { now: 1700000000000 };
  const timers = [];
  let ids = 0;
  const page = parts.app.createApp(Object.assign({
    bridge,
    view,
    store(key, value) {
      if (arguments.length > 1) {
        storage[key] = value;
        return undefined;
      }
      return Object.prototype.hasOwnProperty.call(storage, key) ? storage[key] : null;
    },
    decodeImage: (url) => (typeof url === 'string' && url.startsWith('data:image/png')
      ? Promise.resolve({ decoded: url })
      : Promise.reject('the image could not be decoded')),
    fetchJson: () => Promise.reject(new Error('no dictionaries here')),
    systemLanguages: () => ['en-US'],
    now: () => clock.now,
    raf: (cb) => setImmediate(() => {
      clock.now += 100;
      cb(clock.now);
    }),
    setTimeout: (cb, ms) => timers.push({ cb, ms }),
    uuid: () => `page-${++ids}`,
    reducedMotion: () => false,
  }, env));
  return { page, bridge, view, storage, clock, timers };
}

// A page that has an image loaded and scanned with the given findings.
async function loadedPage(planned = [], options = {}) {
  const handlers = Object.assign({
    paste_image: imageInfo(1),
    chrome_scrub_presets: [],
    analyze: () => JSON.parse(JSON.stringify(planned)),
  }, options.handlers || {});
  const harness = makePage(Object.assign({}, options, { handlers }));
  await harness.page.paste();
  return harness;
}

// Makes the calls of a command wait until `release(answer)`.
function hold(harness, name) {
  const gate = deferred();
  const previous = harness.bridge.handlers[name];
  harness.bridge.handlers[name] = () => gate.promise;
  return (answer) => {
    harness.bridge.handlers[name] = previous;
    gate.resolve(answer);
  };
}

// Starts a flow that keeps a loaded page busy until the answered function
// lets it finish: 'loading' another image, 'processing' a scan, or
// 'exporting' a copy.
async function keepBusy(harness, flow) {
  const [command, start, answer] = {
    loading: ['paste_image', (page) => page.paste(), imageInfo(9)],
    processing: ['analyze', (page) => page.runPipeline(), []],
    exporting: ['prepare_export', (page) => page.copyRedacted(), { id: 'held', data_url: 'data:image/png;base64,HELD' }],
  }[flow];
  const release = hold(harness, command);
  const running = start(harness.page);
  await settle();
  return async () => {
    release(answer);
    await running;
    await settle();
  };
}

module.exports = {
  parts, deferred, flush, settle, fakeBridge, fakeView, region, finding, imageInfo, makePage, loadedPage, keepBusy,
};
