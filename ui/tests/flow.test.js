'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { parts, makePage, loadedPage, keepBusy, deferred, settle, finding, imageInfo } = require('./harness.js');
const { SNIP_HINT } = parts.preferences;
const { makeBridge } = parts.bridge;
const { createApp } = parts.app;
const { BUSY_DELAY_MS } = parts.status;

const PROFILES = [
  { id: 'pentest-report', name: 'Pentest Report', suggest_chrome_scrub: false },
  { id: 'client-demo', name: 'Client Demo', suggest_chrome_scrub: true },
];

test('start restores panels, theme and language, then asks for models', async () => {
  const { page, bridge, view } = makePage({
    handlers: { profiles: PROFILES, take_pending_open: null, ocr_ready: false, set_tray_labels: null },
    store: { 'murkline.panel.regions': 'hidden', 'murkline.panel.inspector': 'shown', 'murkline.theme': 'hacker' },
  });
  await page.start();
  await settle();
  assert.deepEqual(view.panels, { regions: false, inspector: true });
  assert.equal(view.theme, 'hacker');
  assert.deepEqual(bridge.calls.find((c) => c.name === 'set_tray_labels').args, {
    labels: { capture: 'Capture region', paste: 'Paste from clipboard', open: 'Open image…', show: 'Show Murkline', quit: 'Quit Murkline' },
  });
  assert.deepEqual(view.profiles, {
    options: [{ id: 'pentest-report', text: 'Pentest Report' }, { id: 'client-demo', text: 'Client Demo' }],
    selected: 'pentest-report',
  });
  assert.equal(page.scan.profileId(), 'pentest-report');
  assert.equal(view.status, 'OCR models missing — Detect will not work.');
  assert.ok(view.calls.some((c) => c[0] === 'setStatus' && c[1] === 'Paste a screenshot to begin  (Ctrl+V)'));
});

test('start opens the pending file instead of asking for models', async () => {
  const { page, bridge } = makePage({
    handlers: {
      profiles: PROFILES, take_pending_open: '/home/ann/a.png', set_tray_labels: null,
      open_image: (args) => imageInfo(1, args.path), chrome_scrub_presets: [], analyze: [],
    },
  });
  await page.start();
  assert.equal(page.document.path(), '/home/ann/a.png');
  assert.ok(!bridge.names().includes('ocr_ready'));
});

test('without the bridge the page still starts', async () => {
  const view = require('./harness.js').fakeView();
  const page = createApp({ bridge: makeBridge({}), view, store: () => null });
  await page.start();
  assert.equal(view.status, 'OCR models missing — Detect will not work.');
  assert.equal(makeBridge({}).canListen, false);
  assert.equal(makeBridge({ __MURKLINE__: { invoke() {} } }).canListen, false);
});

test('the bridge passes payloads to listeners and turns throws into rejections', async () => {
  const seen = [];
  const bridge = makeBridge({
    __MURKLINE__: {
      invoke(name) { if (name === 'boom') throw 'bad'; return Promise.resolve(name); },
      listen(name, handler) { handler({ event: name, payload: { paths: ['/x.png'] } }); return Promise.resolve(() => {}); },
    },
  });
  assert.equal(await bridge.invoke('ocr_ready'), 'ocr_ready');
  await assert.rejects(bridge.invoke('boom'), (e) => e === 'bad');
  await bridge.listen('murkline://file-drop', (p) => seen.push(p));
  assert.deepEqual(seen, [{ paths: ['/x.png'] }]);
});

test('shell events are handled like the buttons, only when listening is offered', async () => {
  const opened = [];
  const handlers = {
    open_image: (args) => { opened.push(args.path); return imageInfo(opened.length, args.path); },
    chrome_scrub_presets: [], analyze: [],
  };
  const { page, bridge } = makePage({ handlers });
  page.listenToShell();
  assert.deepEqual([...bridge.listeners.keys()].sort(),
    ['murkline://file-drop', 'open-file', 'tray://capture', 'tray://open', 'tray://paste']);
  await bridge.emit('murkline://file-drop', { paths: [] });
  await bridge.emit('murkline://file-drop', { paths: ['/a.png', '/b.png'] });
  await bridge.emit('open-file', '/c.png');
  await settle();
  assert.deepEqual(opened, ['/a.png', '/c.png']);

  const quiet = makePage({ handlers, canListen: false });
  quiet.page.listenToShell();
  assert.equal(quiet.bridge.listeners.size, 0);
});

test('the open dialog asks for images and opens the chosen path', async () => {
  const results = [null, { path: '/p/b.jpg' }, ['/p/c.jpeg']];
  const opened = [];
  const { page, bridge } = makePage({
    handlers: {
      dialog_open: () => results.shift(),
      open_image: (args) => { opened.push(args.path); return imageInfo(opened.length, args.path); },
      chrome_scrub_presets: [], analyze: [],
    },
  });
  for (let i = 0; i < 3; i += 1) await page.openDialog();
  assert.deepEqual(bridge.calls[0].args, {
    filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg'] }], multiple: false,
  });
  assert.deepEqual(opened, ['/p/b.jpg', '/p/c.jpeg']);
});

test('an intake sets up the image, loads presets and scans', async () => {
  const { page, view, bridge } = await loadedPage([finding('f1', 'email', 'a@b.example')]);
  assert.equal(page.document.revision(), 1);
  assert.equal(page.document.width(), 800);
  assert.equal(page.document.path(), '(clipboard)');
  assert.equal(page.scan.loading(), false);
  assert.equal(page.scan.failed(), false);
  assert.deepEqual(bridge.names(), ['paste_image', 'chrome_scrub_presets', 'analyze']);
  assert.deepEqual(bridge.calls[2].args, { revision: 1, profileId: '', allowlist: [] });
  assert.ok(view.calls.some((c) => c[0] === 'showImage'));
  assert.equal(view.status, '1 detection · ');
  assert.equal(view.spinner, false);
});

test('a newer intake takes over from one still loading; a paste during an export does nothing', async () => {
  const answers = [];
  const harness = makePage({
    handlers: {
      paste_image: () => { const d = deferred(); answers.push(d); return d.promise; },
      chrome_scrub_presets: [], analyze: [],
    },
  });
  const { page, bridge } = harness;
  const older = page.paste();
  const newer = page.paste();
  await settle();
  assert.equal(answers.length, 2, 'the second paste is not dropped');
  answers[0].resolve(imageInfo(1));
  await older;
  assert.equal(page.document.hasImage(), false, 'the older image arrives stale and is not shown');
  assert.equal(page.scan.loading(), true, 'the newer intake is still loading');
  answers[1].resolve(imageInfo(2));
  await newer;
  assert.equal(page.document.revision(), 2);
  assert.deepEqual(bridge.calls.filter((c) => c.name === 'analyze').map((c) => c.args.revision), [2]);
  assert.equal(page.scan.loading(), false);
  await keepBusy(harness, 'exporting');
  await page.paste();
  assert.equal(answers.length, 2);
});

test('a stale intake fails quietly; a failed newer one keeps the shown image and its scan', async () => {
  const pastes = [];
  const scans = [];
  const { page, view } = makePage({
    handlers: {
      paste_image: () => { const d = deferred(); pastes.push(d); return d.promise; },
      chrome_scrub_presets: [],
      analyze: () => { const d = deferred(); scans.push(d); return d.promise; },
    },
  });
  const first = page.paste();
  await settle();
  pastes[0].resolve(imageInfo(1));
  await settle();
  assert.equal(scans.length, 1, 'the first image is scanning');
  const second = page.paste();
  const third = page.paste();
  await settle();
  pastes[1].reject('No image on the clipboard');
  await second;
  assert.equal(view.status, 'Scanning…', 'a superseded intake says nothing');
  scans[0].resolve([finding('f1', 'email', 'a@b.example')]);
  await settle();
  assert.deepEqual(page.document.regions().map((r) => r.id), ['f1'], 'the shown image keeps its detections');
  assert.equal(view.status, 'Scanning…', 'and its count does not hide that another image is coming');
  pastes[2].reject('No image on the clipboard');
  await third;
  await first;
  assert.equal(view.status, 'No image on the clipboard');
  assert.equal(view.spinner, false);
  assert.equal(page.scan.loading(), false);
  assert.equal(page.scan.failed(), true, 'the failed paste still makes the next export ask');
});

test('a capture shows its status even when it is then ignored', async () => {
  const harness = await loadedPage([], { handlers: { capture_screenshot: imageInfo(1, '(capture)') } });
  const { page, view, bridge } = harness;
  await keepBusy(harness, 'exporting');
  await page.capture();
  assert.equal(view.status, 'Select an area to capture…');
  assert.ok(!bridge.names().includes('capture_screenshot'));
});

test('failed intakes keep the old image and make the next export ask', async () => {
  const failures = [
    ['paste_image', 'No image on the clipboard', 'No image on the clipboard'],
    ['capture_screenshot', 'CANCELLED', 'Capture cancelled'],
    ['capture_screenshot', 'Could not open the screen snip tool. Capture with your desktop\'s screenshot tool, then paste into Murkline with Ctrl+V.', SNIP_HINT],
    ['open_image', 'Cannot read image: no such file', 'Cannot read image: no such file'],
  ];
  for (const [command, error, status] of failures) {
    let first = true;
    const asked = [];
    const { page, view } = await loadedPage([finding('f1', 'email', 'a@b.example')], {
      handlers: {
        paste_image: () => { if (first) { first = false; return imageInfo(1); } throw error; },
        capture_screenshot: () => { throw error; },
        open_image: () => { throw error; },
        dialog_ask: (args) => { asked.push(args.message); return false; },
      },
    });
    const before = JSON.stringify(page.document.regions());
    if (command === 'paste_image') await page.paste();
    else if (command === 'capture_screenshot') await page.capture();
    else await page.openPath('/nope.png');
    assert.equal(view.status, status, command);
    assert.equal(page.document.revision(), 1);
    assert.equal(JSON.stringify(page.document.regions()), before);
    assert.equal(page.scan.failed(), true);
    await page.exportImage();
    assert.deepEqual(asked, ['Automatic detection failed. Have you reviewed every sensitive area and want to export your manual redactions?']);
  }
});

test('an image that does not decode is reported and keeps the old one', async () => {
  const infos = [imageInfo(1), { revision: 2, width: 1, height: 1, data_url: 'data:text/plain,x', path: '/bad.png' }];
  const { page, view } = await loadedPage([], { handlers: { paste_image: () => infos.shift() } });
  await page.paste();
  assert.equal(view.status, 'Image loading failed: the image could not be decoded');
  assert.equal(page.document.revision(), 1);
  assert.equal(page.scan.failed(), true);
  assert.equal(page.scan.loading(), false);
});

test('only the newest scan is merged and stops the spinner', async () => {
  const answers = [];
  const { page, view } = makePage({
    handlers: {
      profiles: PROFILES,
      paste_image: imageInfo(1),
      chrome_scrub_presets: [],
      analyze: () => { const d = deferred(); answers.push(d); return d.promise; },
    },
  });
  await page.loadProfiles();
  const loading = page.paste();
  await settle();
  assert.equal(answers.length, 1);
  assert.equal(view.spinner, true);
  page.chooseProfile('client-demo');
  await settle();
  assert.equal(answers.length, 2);
  answers[0].resolve([finding('old', 'email', 'old@x.example')]);
  await settle();
  assert.equal(page.document.regions().length, 0, 'the stale result is dropped');
  assert.equal(view.spinner, true, 'and does not stop the spinner');
  answers[1].resolve([finding('new1', 'email', 'n@x.example'), finding('new2', 'ipv4', '10.1.1.1')]);
  await loading;
  await settle();
  assert.deepEqual(page.document.regions().map((r) => r.id), ['new1', 'new2']);
  assert.equal(view.spinner, false);
  assert.equal(view.status, '2 detections · Client Demo');
});

test('a failed scan keeps the regions and says why', async () => {
  let fail = false;
  const { page, view } = await loadedPage([finding('f1', 'email', 'a@b.example')], {
    handlers: { analyze: () => { if (fail) throw 'OCR engine error: model broken'; return [finding('f1', 'email', 'a@b.example')]; } },
  });
  fail = true;
  await page.runPipeline();
  assert.equal(view.status, 'OCR failed — OCR engine error: model broken. Review manually before exporting.');
  assert.equal(page.scan.failed(), true);
  assert.deepEqual(page.document.regions().map((r) => r.id), ['f1']);
  assert.equal(view.spinner, false);
});

test('a private key finding adds the review note to the status', async () => {
  const { view } = await loadedPage([finding('k', 'privateKey', '-----BEGIN', { severity: 'secret' })]);
  assert.equal(view.status, '1 detection · ' + ' · Private key: review the full block, including clipped lines.');
});

function exportHandlers(extra = {}) {
  const log = [];
  const handlers = Object.assign({
    open_image: (args) => imageInfo(1, args.path),
    prepare_export: (args) => { log.push(['prepare', args]); return { id: 'snap-1', data_url: 'data:image/png;base64,BURN' }; },
    dialog_save: (args) => { log.push(['save', args]); return '/out/login-redacted.JPEG'; },
    export_image: (args) => { log.push(['export', args]); return null; },
    copy_redacted: (args) => { log.push(['copy', args]); return null; },
    finish_export: (args) => { log.push(['finish', args]); return null; },
  }, extra);
  return { log, handlers };
}

async function exportingPage(planned, extra, options = {}) {
  const { log, handlers } = exportHandlers(extra);
  const harness = await loadedPage(planned, Object.assign({ handlers }, options));
  if (options.path) await harness.page.openPath(options.path);
  return Object.assign(harness, { log });
}

test('export suggests a path beside the source, burns, writes, copies and releases', async () => {
  const h = await exportingPage([finding('f1', 'email', 'a@b.example')], {}, { path: 'C:\\shots\\login.PNG' });
  h.page.select(['f1']);
  await h.page.exportImage();
  const steps = h.log.map((e) => e[0]);
  assert.deepEqual(steps, ['prepare', 'save', 'export', 'copy', 'finish']);
  assert.deepEqual(h.log[0][1], { revision: 1, regions: h.page.document.regions() });
  assert.deepEqual(h.log[1][1], {
    defaultPath: 'C:\\shots\\login-redacted-1700000000000.png',
    filters: [{ name: 'PNG', extensions: ['png'] }, { name: 'JPEG', extensions: ['jpg', 'jpeg'] }],
  });
  assert.deepEqual(h.log[2][1], { snapshotId: 'snap-1', format: 'jpeg', quality: 0.9, outPath: '/out/login-redacted.JPEG' });
  assert.equal(h.view.status, 'Exported login-redacted.JPEG · copied to clipboard');
  assert.equal(h.page.document.selectionSize(), 0, 'the sweep clears the selection');
  assert.equal(h.page.motion.burnProgress(), 1);
  assert.equal(h.page.motion.sweep(), -1);
  assert.equal(h.page.exporter.running(), false);
  assert.equal(h.view.inert, false);
  assert.ok(h.page.exporter.cachedBurn(), 'the burned pixels stay for the fade back');
  assert.deepEqual(h.timers.filter((x) => x.ms === 500).length, 1);
  h.timers.find((x) => x.ms === 500).cb();
  assert.equal(h.page.motion.burnTarget(), 0);
});

test('a pasted image is suggested as Screenshot', async () => {
  const h = await exportingPage([], { dialog_save: () => '/home/ann/Screenshot-redacted.png' });
  await h.page.exportImage();
  const args = (name) => h.bridge.calls.find((c) => c.name === name).args;
  assert.equal(args('dialog_save').defaultPath, 'Screenshot-redacted-1700000000000.png');
  assert.equal(args('export_image').format, 'png');
});

test('cancelling the save dialog writes nothing and still releases the export', async () => {
  const h = await exportingPage([], { dialog_save: () => null });
  h.log.length = 0;
  await h.page.exportImage();
  assert.deepEqual(h.bridge.names().slice(-3), ['prepare_export', 'dialog_save', 'finish_export']);
  assert.equal(h.page.exporter.running(), false);
});

test('with reduced motion the file is written without the sweep', async () => {
  const h = await exportingPage([finding('f1', 'email', 'a@b.example')], {}, { env: { reducedMotion: () => true } });
  h.page.select(['f1']);
  await h.page.exportImage();
  assert.ok(h.log.some((e) => e[0] === 'export'));
  assert.equal(h.page.motion.burnProgress(), 0);
  assert.equal(h.timers.filter((x) => x.ms !== BUSY_DELAY_MS).length, 0, 'no sweep, no timers');
  assert.equal(h.page.document.selectionSize(), 1);
});

test('a failed write shows the export error and the overlays come back', async () => {
  const h = await exportingPage([], { export_image: () => { throw 'io error: permission denied'; } });
  await h.page.exportImage();
  assert.equal(h.view.status, 'Export error: io error: permission denied');
  assert.ok(!h.bridge.names().includes('copy_redacted'));
  assert.equal(h.bridge.names().at(-1), 'finish_export');
  assert.deepEqual(h.timers.filter((x) => x.ms === 500).length, 1);
  h.timers.find((x) => x.ms === 500).cb();
  assert.equal(h.page.motion.burnTarget(), 0);
  assert.equal(h.view.inert, false);
});

test('a failed copy after a good write says so', async () => {
  const h = await exportingPage([], { copy_redacted: () => { throw 'clipboard unavailable'; } });
  await h.page.exportImage();
  assert.equal(h.view.status, 'Image saved; clipboard copy failed. You can retry Copy.');
});

test('a failed prepare reports the error and releases nothing', async () => {
  const h = await exportingPage([], { prepare_export: () => { throw 'Image changed — review it before exporting'; } });
  await h.page.exportImage();
  assert.equal(h.view.status, 'Export error: Image changed — review it before exporting');
  assert.ok(!h.bridge.names().includes('finish_export'));
  assert.equal(h.page.exporter.running(), false);
});

test('a burned export that fails to decode still releases the prepared export', async () => {
  const h = await exportingPage([], { prepare_export: { id: 'snap-9', data_url: 'garbage' } });
  await h.page.exportImage();
  assert.equal(h.view.status, 'Export error: the image could not be decoded');
  assert.deepEqual(h.bridge.calls.at(-1), { name: 'finish_export', args: { snapshotId: 'snap-9' } });
});

test('the export guard refuses while busy and asks after a failed scan', async () => {
  const empty = makePage();
  await empty.page.exportImage();
  assert.equal(empty.view.status, 'Wait for loading, scanning, or the current export to finish.');

  for (const flow of ['loading', 'processing', 'exporting']) {
    const h = await exportingPage([]);
    await keepBusy(h, flow);
    const prepared = () => h.bridge.names().filter((n) => n === 'prepare_export').length;
    const before = prepared();
    await h.page.exportImage();
    assert.equal(h.view.status, 'Wait for loading, scanning, or the current export to finish.', flow);
    assert.equal(prepared(), before, flow);
  }

  for (const answer of [true, false]) {
    const h = await exportingPage([], { dialog_ask: answer, analyze: () => { throw 'OCR engine error'; } });
    assert.equal(h.page.scan.failed(), true);
    await h.page.exportImage();
    assert.equal(h.bridge.names().includes('prepare_export'), answer);
  }
});

test('copy goes through the same frame without dialog or sweep', async () => {
  const h = await exportingPage([]);
  await h.page.copyRedacted();
  assert.deepEqual(h.log.map((e) => e[0]), ['prepare', 'copy', 'finish']);
  assert.equal(h.view.status, 'Redacted image copied to clipboard');
  assert.equal(h.timers.filter((x) => x.ms !== BUSY_DELAY_MS).length, 0, 'no sweep, no timers');
});

test('the page is inert while an export runs', async () => {
  const gate = deferred();
  const h = await exportingPage([], { export_image: () => gate.promise });
  const running = h.page.exportImage();
  await settle(40);
  assert.equal(h.view.inert, true);
  assert.equal(h.page.exporter.running(), true);
  assert.deepEqual(h.page.keyDown({ code: 'Space', key: ' ' }, {}), { action: null, prevent: true });
  gate.resolve(null);
  await running;
  assert.equal(h.view.inert, false);
});

test('the mapping export saves the session CSV', async () => {
  const written = [];
  const saves = ['/home/ann/map.csv', null];
  const { page, bridge, view } = makePage({
    handlers: {
      session_csv: 'label,code\n',
      dialog_save: () => saves.shift(),
      write_text_file: (args) => { written.push(args); return null; },
    },
  });
  await page.exportMapping();
  assert.deepEqual(bridge.calls[1].args, { defaultPath: 'murkline-session-mapping.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] });
  assert.deepEqual(written, [{ path: '/home/ann/map.csv', contents: 'label,code\n' }]);
  assert.equal(view.status, 'Mapping exported');
  view.status = null;
  await page.exportMapping();
  assert.equal(written.length, 1, 'cancelled: nothing written');
  assert.equal(view.status, null);
});

test('a new session empties the history and the labels', async () => {
  const planned = [finding('f1', 'email', 'a@b.example', { label: '[EMAIL-1]' })];
  const harness = await loadedPage(planned, { handlers: { session_clear: null } });
  const { page, view, bridge } = harness;
  assert.ok(page.history.canUndo());
  await page.newSession();
  assert.equal(page.document.regions()[0].label, null);
  assert.equal(page.history.undoDepth(), 0);
  assert.equal(view.status, 'New session — pseudonyms reset');

  await keepBusy(harness, 'processing');
  const calls = bridge.calls.length;
  await page.newSession();
  assert.equal(bridge.calls.length, calls, 'ignored while scanning');
});

test('a failed session clear changes nothing', async () => {
  const planned = [finding('f1', 'email', 'a@b.example', { label: '[EMAIL-1]' })];
  const { page, view } = await loadedPage(planned, { handlers: { session_clear: () => { throw 'nope'; } } });
  const status = view.status;
  await page.newSession();
  assert.equal(page.document.regions()[0].label, '[EMAIL-1]');
  assert.equal(view.status, status);
});

test('a new image replaces regions and history but keeps the allowlist', async () => {
  const infos = [imageInfo(1), imageInfo(2)];
  const { page, bridge } = await loadedPage([finding('f1', 'email', 'a@b.example', { value: 'abcdefgh' })], {
    handlers: { paste_image: () => infos.shift() },
  });
  page.allowValue('abcdefgh');
  await settle();
  await page.paste();
  assert.equal(page.document.revision(), 2);
  assert.deepEqual(bridge.calls.at(-1).args, { revision: 2, profileId: '', allowlist: ['abcdefgh'] });
  assert.equal(page.history.undoDepth(), 1, 'only the new scan');
  assert.equal(page.history.redoDepth(), 0);
});

test('an export still lands when the window gets no animation frames', async () => {
  let clock = 0;
  const h = await exportingPage([], {}, {
    env: {
      now: () => clock,
      raf: () => {},
      setTimeout: (cb, ms) => setImmediate(() => { clock += ms; cb(); }),
    },
  });
  await h.page.exportImage();
  assert.deepEqual(h.log.map((e) => e[0]), ['prepare', 'save', 'export', 'copy', 'finish']);
  assert.equal(h.page.motion.sweep(), -1);
});
