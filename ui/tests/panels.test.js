'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { parts, makePage, loadedPage, keepBusy, settle, finding, region } = require('./harness.js');
const { groupRegions, regionName, severityInfo } = parts.listModel;
const { cleanDictionary, translate } = parts.preferences;

const t = (k, v) => translate({}, k, v);

test('groups are ordered by their highest severity, then by title', () => {
  const regions = [
    region('m1'),
    finding('i1', 'ipv4', '10.0.0.1', { category_display: 'IPv4 address', severity: 'identifier' }),
    finding('s1', 'jwt', 'eyJ', { category_display: 'JSON web token', severity: 'secret' }),
    finding('c1', 'hostname', 'a.example', { category_display: 'Host name', severity: 'contextual' }),
    finding('e1', 'email', 'a@b.example', { category_display: 'E-mail address', severity: 'identifier' }),
    finding('i2', 'ipv4', '10.0.0.2', { category_display: 'IPv4 address', severity: 'identifier' }),
    region('m2', { chrome_title: 'Top Panel' }),
  ];
  const groups = groupRegions(regions, t);
  assert.deepEqual(groups.map((g) => g.title),
    ['JSON web token', 'E-mail address', 'IPv4 address', 'Host name', 'Manual / chrome']);
  assert.deepEqual(groups[2].members.map((r) => r.id), ['i1', 'i2'], 'list order inside a group');
  assert.deepEqual(groups[4].members.map((r) => r.id), ['m1', 'm2']);
  assert.equal(groups[4].category, null);
});

test('a protected member still ranks its group by severity, and a secret lifts a group', () => {
  const regions = [
    finding('a', 'uuid', 'x', { category_display: 'UUID', severity: 'contextual' }),
    finding('b', 'uuid', 'y', { category_display: 'UUID', severity: 'secret', is_protected: true }),
    finding('c', 'email', 'z', { category_display: 'E-mail address', severity: 'identifier' }),
  ];
  assert.deepEqual(groupRegions(regions, t).map((g) => g.title), ['UUID', 'E-mail address']);
});

test('severity tags, words and region names', () => {
  const cases = [
    [{ severity: 'secret' }, 'secret', 'SECRET', 'Secret'],
    [{ severity: 'identifier' }, 'identifier', 'ID', 'Identifier'],
    [{ severity: 'contextual' }, 'contextual', 'CTX', 'Contextual'],
    [{ severity: null }, 'contextual', 'CTX', 'Contextual'],
    [{ severity: 'secret', is_protected: true }, 'keep', 'KEEP', 'Protected, will not be redacted'],
  ];
  for (const [r, cls, tag, word] of cases) assert.deepEqual(severityInfo(r), { cls, tag, word });

  const dict = cleanDictionary({ 'Top Panel': 'Obere Leiste', Manual: 'Manuell' });
  const td = (k, v) => translate(dict, k, v);
  assert.equal(regionName({ label: '[EMAIL-1]', category_display: 'E-mail address' }, td), '[EMAIL-1]');
  assert.equal(regionName({ category_display: 'E-mail address' }, td), 'E-mail address');
  assert.equal(regionName({ chrome_title: 'Top Panel' }, td), 'Obere Leiste');
  assert.equal(regionName({}, td), 'Manuell');
});

test('a reversible style on a secret waits for confirmation', async () => {
  const planned = [
    finding('s', 'jwt', 'eyJhbGciOi', { severity: 'secret' }),
    finding('e', 'email', 'a@b.example', { x: 300 }),
  ];
  for (const answer of ['confirm', 'cancel', 'escape']) {
    const { page, view } = await loadedPage(planned);
    page.selectAll();
    const depth = page.history.undoDepth();
    page.keyDown({ code: 'Digit3', key: '3' }, {});
    assert.equal(view.confirmShown, true, answer);
    assert.deepEqual(page.editing.pendingStyle(), { ids: ['s', 'e'], kind: 'blur' });
    // While the question is open, other keys do nothing.
    page.keyDown({ code: 'Digit1', key: '1' }, {});
    page.keyDown({ code: 'Delete', key: 'Delete' }, {});
    assert.equal(page.document.regions().length, 2);
    if (answer === 'confirm') page.confirmUnsafe();
    else if (answer === 'cancel') page.cancelUnsafe();
    else page.keyDown({ code: 'Escape', key: 'Escape' }, {});
    assert.equal(view.confirmShown, false);
    assert.equal(page.editing.pendingStyle(), null);
    const kinds = page.document.regions().map((r) => r.style.kind);
    assert.deepEqual(kinds, answer === 'confirm' ? ['blur', 'blur'] : ['solid', 'solid'], answer);
    assert.equal(page.history.undoDepth(), depth + (answer === 'confirm' ? 1 : 0));
  }
});

test('labeled and solid never ask, and protected regions keep their style', async () => {
  const planned = [
    finding('s', 'jwt', 'eyJhbGciOi', { severity: 'secret' }),
    finding('p', 'email', 'a@b.example', { x: 300, is_protected: true, style: { kind: 'solid', fill: 'white' } }),
  ];
  const { page, view } = await loadedPage(planned);
  page.selectAll();
  page.keyDown({ code: 'Digit2', key: '2' }, {});
  assert.equal(view.confirmShown, false);
  assert.deepEqual(page.document.regions().map((r) => r.style), [
    { kind: 'labeled', fill: 'black' }, { kind: 'solid', fill: 'white' }]);

  const depth = page.history.undoDepth();
  page.requestStyle(['p'], 'pixelate');
  assert.equal(page.history.undoDepth(), depth, 'a protected region alone: nothing happens');
  assert.equal(page.document.regions()[1].style.kind, 'solid');
  page.requestStyle(['p', 's'], 'pixelate');
  assert.equal(view.confirmShown, true, 'the secret among the targets asks');
});

test('fill and protect changes are undoable edits', async () => {
  const { page } = await loadedPage([finding('f', 'email', 'a@b.example')]);
  const depth = page.history.undoDepth();
  page.setFill('f', 'grey');
  page.setProtected('f', true);
  page.setFill('f', 'purple');
  assert.deepEqual(page.document.regions()[0].style, { kind: 'solid', fill: 'grey' });
  assert.equal(page.document.regions()[0].is_protected, true);
  assert.equal(page.history.undoDepth(), depth + 2);
  page.undo();
  page.undo();
  assert.deepEqual(page.document.regions()[0].style, { kind: 'solid', fill: 'black' });
  assert.equal(page.document.regions()[0].is_protected, false);
});

test('allowlisting masks the value in the status and rescans with it', async () => {
  const cases = [
    ['abcdefghijklmnopqrstu', 'Allowlisted ab•••tu for this session.'],
    ['secret', 'Allowlisted •••••• for this session.'],
  ];
  for (const [value, status] of cases) {
    let scans = 0;
    const { page, view, bridge } = await loadedPage([], {
      handlers: { analyze: () => (++scans === 1 ? [finding('f', 'email', value)] : []) },
    });
    page.select(['f']);
    page.allowValue(value);
    assert.equal(page.document.selectionSize(), 0);
    assert.equal(view.calls.filter((c) => c[0] === 'setStatus').map((c) => c[1]).includes(status), true);
    await settle();
    assert.deepEqual(bridge.calls.at(-1).args.allowlist, [value]);
    assert.equal(page.document.regions().length, 0, 'the unedited suggestion disappears');
  }
  const { page, bridge } = await loadedPage([]);
  const calls = bridge.calls.length;
  page.allowValue('');
  assert.equal(bridge.calls.length, calls);
});

test('allowlisting drops the boxes of the value the user restyled too, and keeps the confirmation before the count', async () => {
  const planned = [
    finding('f', 'email', 'Me@Example.org'),
    finding('g', 'email', 'me@example.org', { x: 300 }),
    finding('h', 'ipv4', '10.0.0.1', { x: 500 }),
  ];
  const { page, view } = await loadedPage([], {
    handlers: { analyze: ({ allowlist }) => planned.filter((r) => !allowlist.length || r.category !== 'email') },
  });
  await page.runPipeline();
  page.select(['f']);
  page.applyStyle(['f'], 'labeled');
  page.setProtected('g', true);
  page.allowValue('me@example.org');
  await settle();
  assert.deepEqual(page.document.regions().map((r) => r.id), ['h'], 'edited boxes of the value, in any letter case, are gone');
  assert.equal(view.status, 'Allowlisted me•••rg for this session. 1 detection · ');
  page.undo();
  page.undo();
  assert.deepEqual(page.document.regions().map((r) => r.id).sort(), ['f', 'g', 'h'], 'and come back with undo');
});

test('deleting a whole group is one undo step; deleting nothing is none', async () => {
  const planned = [
    finding('a', 'email', 'a@b.example'),
    finding('b', 'ipv4', '10.0.0.1', { x: 300 }),
    finding('c', 'email', 'c@d.example', { x: 500 }),
  ];
  const { page } = await loadedPage(planned);
  const depth = page.history.undoDepth();
  page.deleteGroup('email');
  assert.deepEqual(page.document.regions().map((r) => r.id), ['b']);
  page.deleteRegions(['zzz']);
  assert.equal(page.history.undoDepth(), depth + 1);
  page.undo();
  assert.deepEqual(page.document.regions().map((r) => r.id), ['a', 'b', 'c']);
});

test('chrome scrub presets become unselected strips', async () => {
  const presets = [
    { id: 'topPanel', title: 'Top Panel', x: 0, y: 0, w: 800, h: 32 },
    { id: 'taskbar', title: 'Taskbar / Dock', x: 0, y: 520, w: 800, h: 80 },
  ];
  const { page, view } = await loadedPage([], { handlers: { chrome_scrub_presets: presets } });
  assert.deepEqual(view.scrub.map((o) => o.text), ['Top Panel', 'Taskbar / Dock']);
  const depth = page.history.undoDepth();
  page.addScrubStrip(view.scrub[1].value);
  assert.equal(page.history.undoDepth(), depth + 1);
  assert.equal(page.document.selectionSize(), 0);
  const strip = page.document.regions()[0];
  assert.deepEqual([strip.x, strip.y, strip.w, strip.h], [0, 520, 800, 80]);
  assert.deepEqual(strip.style, { kind: 'solid', fill: 'black' });
  assert.equal(strip.chrome_title, 'Taskbar / Dock');
  assert.equal(strip.is_protected, false);
  assert.ok(view.calls.some((c) => c[0] === 'resetScrub'));
  page.addScrubStrip('');
  page.addScrubStrip('{broken');
  assert.equal(page.document.regions().length, 1);
});

test('failed presets disable the chrome scrub', async () => {
  const { view } = await loadedPage([], { handlers: { chrome_scrub_presets: () => { throw 'No image loaded'; } } });
  assert.equal(view.scrub, null);
});

test('Delete, digits, select-all and Escape act on the selection', async () => {
  const planned = [finding('a', 'email', 'a@b.example'), finding('b', 'ipv4', '10.0.0.1', { x: 300 })];
  const { page, view } = await loadedPage(planned);
  page.keyDown({ code: 'KeyA', key: 'a', ctrlKey: true }, {});
  assert.equal(page.document.selectionSize(), 2);
  page.keyDown({ code: 'Digit4', key: '4' }, {});
  assert.deepEqual(page.document.regions().map((r) => r.style.kind), ['pixelate', 'pixelate']);
  page.toggleMenu();
  page.keyDown({ code: 'Escape', key: 'Escape' }, {});
  assert.equal(page.document.selectionSize(), 0);
  assert.equal(view.menu, false);
  page.select(['a']);
  page.keyDown({ code: 'Delete', key: 'Delete' }, {});
  assert.deepEqual(page.document.regions().map((r) => r.id), ['b']);
  page.keyDown({ code: 'KeyZ', key: 'z', ctrlKey: true }, {});
  assert.deepEqual(page.document.regions().map((r) => r.id), ['a', 'b']);
});

test('releasing Space ends the preview unless typing or exporting', async () => {
  const harness = await loadedPage([], { handlers: { burn_preview: 'data:image/png;base64,B' } });
  const { page } = harness;
  await page.setPreview(true);
  page.keyUp({ code: 'Space' }, { inTextField: true });
  assert.equal(page.motion.burnTarget(), 1);
  const finishExport = await keepBusy(harness, 'exporting');
  page.keyUp({ code: 'Space' }, {});
  assert.equal(page.motion.burnTarget(), 1);
  await finishExport();
  assert.equal(page.exporter.running(), false);
  page.keyUp({ code: 'Space' }, {});
  await settle();
  assert.equal(page.motion.burnTarget(), 0);
});

test('themes and panels are stored', async () => {
  const { page, storage, view } = makePage({ handlers: {} });
  page.toggleMenu();
  page.chooseTheme('daylight');
  assert.equal(storage['murkline.theme'], 'daylight');
  assert.equal(view.theme, 'daylight');
  assert.equal(view.menu, false);
  page.restorePanels();
  page.togglePanel('inspector');
  assert.equal(storage['murkline.panel.inspector'], 'hidden');
  assert.equal(view.panels.inspector, false);
  page.togglePanel('inspector');
  assert.equal(storage['murkline.panel.inspector'], 'shown');
  assert.equal(page.preferences.panelShown('inspector'), true);
});

test('languages load their dictionary; failures fall back to English quietly', async () => {
  const fetched = [];
  const dictionaries = {
    'i18n/de-DE.json': { 'Capture region': 'Bereich aufnehmen', 'Pentest Report': 'Pentest-Bericht' },
    'i18n/ja.json': Promise.reject(new SyntaxError('Unexpected token')),
    'i18n/fr-FR.json': ['not', 'an', 'object'],
  };
  const { page, bridge, storage } = makePage({
    handlers: { set_tray_labels: null, profiles: [{ id: 'pentest-report', name: 'Pentest Report', suggest_chrome_scrub: false }] },
    env: {
      fetchJson: (url) => { fetched.push(url); return Promise.resolve(dictionaries[url]); },
      systemLanguages: () => ['de-AT', 'en-US'],
    },
  });
  dictionaries['i18n/ja.json'].catch(() => {});
  await page.loadLanguage('system');
  await settle();
  assert.equal(page.preferences.language(), 'de-DE');
  assert.equal(page.t('Capture region'), 'Bereich aufnehmen');
  assert.equal(bridge.calls.find((c) => c.name === 'set_tray_labels').args.labels.capture, 'Bereich aufnehmen');
  assert.equal(page.profileText(), 'Pentest-Bericht');

  for (const choice of ['ja', 'fr-FR', 'en', 'xx-YY']) {
    await page.chooseLanguage(choice);
    assert.equal(page.t('Capture region'), 'Capture region', choice);
  }
  assert.equal(storage['murkline.appLanguage'], 'xx-YY');
  assert.deepEqual(fetched, ['i18n/de-DE.json', 'i18n/ja.json', 'i18n/fr-FR.json']);
  assert.equal(page.preferences.languageChoice(), 'en');
});

test('a slow language load does not override a newer choice', async () => {
  let releaseGerman;
  const { page } = makePage({
    handlers: { set_tray_labels: null, profiles: [] },
    env: {
      fetchJson: (url) => (url.includes('de-DE')
        ? new Promise((resolve) => { releaseGerman = () => resolve({ Cancel: 'Abbrechen' }); })
        : Promise.resolve({ Cancel: 'Annuler' })),
    },
  });
  const german = page.loadLanguage('de-DE');
  await settle();
  await page.loadLanguage('fr-FR');
  releaseGerman();
  await german;
  assert.equal(page.t('Cancel'), 'Annuler');
  assert.equal(page.preferences.language(), 'fr-FR');
});
