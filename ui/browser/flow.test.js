// The page's flows end to end against the fake shell: image intake from every
// source, the scan and its merge with the user's review, and the export with
// its guard question.
'use strict';

const assert = require('node:assert/strict');
const {
  useBrowser, pageTest, recorded, SHOT_PATH, OTHER_PATH, waitForScan, waitForCalls, waitForHeld, waitForStatus,
  currentRegions, dragOnImage, rowOf, regionCount, callCount, lastArgs, setAnswer, hold, release, failNext, emit,
  statusText,
} = require('./page_harness.js');

useBrowser();

const DEFAULT = recorded.defaultProfile;
const PLANNED = recorded.plans[DEFAULT];
const OTHER_PROFILE = recorded.profiles.find((p) => p.id !== DEFAULT).id;
const inside = (r, x, y) => x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
// A planned value that the other profile plans too, so a rescan there and
// back brings it again unless the review says otherwise; no other box covers
// its centre, so a press there takes it.
const SHARED = PLANNED.find((r) => recorded.plans[OTHER_PROFILE].some((o) => o.value === r.value && o.category === r.category)
  && PLANNED.every((o) => o === r || !inside(o, r.x + r.w / 2, r.y + r.h / 2)));

async function rescanThroughOtherProfile(page) {
  const scans = await callCount(page, 'analyze');
  await page.selectOption('#profile-select', OTHER_PROFILE);
  await waitForScan(page, scans + 1);
  await page.selectOption('#profile-select', DEFAULT);
  await waitForScan(page, scans + 2);
}

async function selectRowOf(page, value) {
  await rowOf(page, value).click();
}

const byValue = (regions, value) => regions.filter((r) => r.value === value);

// --- the scan and the merge

pageTest('the launch file is opened, scanned and its regions listed with the detection count', async (page) => {
  await waitForScan(page);
  assert.equal(await lastArgs(page, 'open_image').then((a) => a.path), SHOT_PATH);
  assert.equal(await regionCount(page), PLANNED.length);
  const profile = recorded.profiles.find((p) => p.id === DEFAULT).name;
  const status = PLANNED.length === 1 ? `1 detection · ${profile}` : `${PLANNED.length} detections · ${profile}`;
  assert.ok((await statusText(page)).startsWith(status), await statusText(page));
  assert.equal(await page.isVisible('#canvas'), true);
  assert.equal(await page.isVisible('#empty-state'), false);
  assert.equal(await page.isVisible('#key-hint'), true);
});

pageTest('a deleted suggestion stays deleted across rescans', async (page) => {
  await waitForScan(page);
  await selectRowOf(page, SHARED.value);
  await page.keyboard.press('Delete');
  assert.equal(byValue(await currentRegions(page), SHARED.value).length, 0);
  await rescanThroughOtherProfile(page);
  assert.equal(byValue(await currentRegions(page), SHARED.value).length, 0);
});

pageTest('a moved suggestion keeps the place the user gave it across rescans', { width: 1600, height: 1100 }, async (page) => {
  await waitForScan(page);
  const planned = byValue(await currentRegions(page), SHARED.value)[0];
  const centre = [planned.x + planned.w / 2, planned.y + planned.h / 2];
  await dragOnImage(page, centre, [centre[0] + 40, centre[1] + 200]);
  await rescanThroughOtherProfile(page);
  const after = byValue(await currentRegions(page), SHARED.value);
  assert.equal(after.length, 1);
  assert.equal(after[0].id, planned.id);
  assert.ok(Math.abs(after[0].x - (planned.x + 40)) <= 0.5 && Math.abs(after[0].y - (planned.y + 200)) <= 0.5);
});

pageTest('an unedited suggestion is replaced by the fresh one under its old id', async (page) => {
  await waitForScan(page);
  const first = await currentRegions(page);
  await rescanThroughOtherProfile(page);
  const again = await currentRegions(page);
  assert.deepEqual(again.map((r) => r.id), first.map((r) => r.id));
  assert.deepEqual(again, first);
});

pageTest('a manual box and a chrome strip stay at the front, in their order, across rescans', { width: 1600, height: 1100 }, async (page) => {
  await waitForScan(page);
  await dragOnImage(page, [600, 400], [700, 450]);
  const preset = recorded.presets[0];
  await page.selectOption('#scrub-select', JSON.stringify(preset));
  assert.equal(await page.inputValue('#scrub-select'), '', 'the select returns to its first option');
  await rescanThroughOtherProfile(page);
  const regions = await currentRegions(page);
  assert.equal(regions.length, PLANNED.length + 2);
  assert.equal(regions[0].category, null);
  assert.equal(regions[0].chrome_title, undefined);
  assert.equal(regions[1].chrome_title, preset.title);
  assert.deepEqual([regions[1].x, regions[1].y, regions[1].w, regions[1].h], [preset.x, preset.y, preset.w, preset.h]);
  assert.ok(regions.slice(2).every((r) => r.category));
});

pageTest('a profile change during a scan starts a second scan, and only the second one counts', async (page) => {
  await waitForScan(page);
  await hold(page, 'analyze');
  await page.selectOption('#profile-select', OTHER_PROFILE);
  await waitForHeld(page, 'analyze');
  await page.selectOption('#profile-select', DEFAULT);
  await waitForCalls(page, 'analyze', 3);
  // The second scan answers first and counts; the first, answering later, is dropped.
  await waitForScan(page, 3);
  const merged = await currentRegions(page);
  await release(page, 'analyze');
  await page.waitForFunction(() => window.__fakeShell.heldCount('analyze') === 0);
  assert.deepEqual(await currentRegions(page), merged);
  assert.equal(await page.isVisible('#spinner'), false);
});

for (const { name, restyle, link } of [
  { name: 'allowlisting a value from the inspector', restyle: false, link: 0 },
  { name: '"Never redact this value again" on a box the user restyled', restyle: true, link: 1 },
]) {
  pageTest(`${name} rescans without it and shows the confirmation with the new count`, async (page) => {
    await waitForScan(page);
    await selectRowOf(page, SHARED.value);
    if (restyle) await page.keyboard.press('Digit2');
    await page.click(`#inspector [data-action="allow"] >> nth=${link}`);
    await waitForScan(page, 2);
    const left = PLANNED.filter((r) => r.value !== SHARED.value).length;
    const v = SHARED.value;
    const masked = v.length <= 6 ? '•'.repeat(v.length) : `${v.slice(0, 2)}•••${v.slice(-2)}`;
    const profile = recorded.profiles.find((p) => p.id === DEFAULT).name;
    assert.ok((await statusText(page)).startsWith(`Allowlisted ${masked} for this session. ${left} detections · ${profile}`),
      await statusText(page));
    assert.deepEqual((await lastArgs(page, 'analyze')).allowlist, [SHARED.value]);
    assert.equal(byValue(await currentRegions(page), SHARED.value).length, 0);
    assert.equal(await page.textContent('#inspector strong'), 'No selection');
  });
}

// --- intake from every source

pageTest('a second launch, a drop and the tray open each bring in a new image and start afresh', { width: 1600, height: 1100 }, async (page) => {
  await waitForScan(page);
  await dragOnImage(page, [600, 400], [700, 450]);
  assert.equal(await regionCount(page), PLANNED.length + 1);
  await emit(page, 'open-file', OTHER_PATH);
  await waitForScan(page, 2);
  assert.equal((await lastArgs(page, 'open_image')).path, OTHER_PATH);
  assert.equal(await regionCount(page), PLANNED.length, 'the manual box went with the old image');
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await regionCount(page), 0, 'the history starts with the new image');

  await emit(page, 'murkline://file-drop', { paths: [] });
  await emit(page, 'murkline://file-drop', { paths: [SHOT_PATH, OTHER_PATH] });
  await waitForScan(page, 3);
  assert.equal((await lastArgs(page, 'open_image')).path, SHOT_PATH);

  await setAnswer(page, 'dialogOpen', [OTHER_PATH]);
  await emit(page, 'tray://open');
  await waitForScan(page, 4);
  assert.equal((await lastArgs(page, 'open_image')).path, OTHER_PATH);
  assert.deepEqual((await lastArgs(page, 'dialog_open')).filters, [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg'] }]);
});

// Each source of a new image, acting while the first scan of another runs.
for (const { source, act, path } of [
  { source: 'a second launch', act: (page) => emit(page, 'open-file', OTHER_PATH), path: OTHER_PATH },
  {
    source: 'Ctrl+V',
    act: async (page) => {
      await setAnswer(page, 'clipboardImage', OTHER_PATH);
      await page.keyboard.press('Control+KeyV');
    },
    path: '(clipboard)',
  },
  {
    source: 'the tray Paste',
    act: async (page) => {
      await setAnswer(page, 'clipboardImage', OTHER_PATH);
      await emit(page, 'tray://paste');
    },
    path: '(clipboard)',
  },
  {
    source: 'the tray Open',
    act: async (page) => {
      await setAnswer(page, 'dialogOpen', OTHER_PATH);
      await emit(page, 'tray://open');
    },
    path: OTHER_PATH,
  },
  { source: 'a drop', act: (page) => emit(page, 'murkline://file-drop', { paths: [OTHER_PATH] }), path: OTHER_PATH },
]) {
  pageTest(`${source} during the first scan of another image opens the new one`, { pendingOpen: null }, async (page) => {
    await page.waitForFunction(() => window.__fakeShell.listening('open-file'));
    await hold(page, 'analyze');
    await emit(page, 'open-file', SHOT_PATH);
    await waitForHeld(page, 'analyze');
    await act(page);
    await waitForScan(page, 2);
    // The first image's scan answers last, for an image no longer shown.
    await release(page, 'analyze');
    await page.waitForFunction(() => window.__fakeShell.heldCount('analyze') === 0);
    const profile = recorded.profiles.find((p) => p.id === DEFAULT).name;
    assert.ok((await statusText(page)).startsWith(`${PLANNED.length} detections · ${profile}`), await statusText(page));
    assert.equal(await regionCount(page), PLANNED.length);
    await currentRegions(page);
    assert.equal((await lastArgs(page, 'prepare_export')).revision, 2, 'the page works on the new image');
    await setAnswer(page, 'dialogSave', null);
    await page.click('#btn-export');
    const base = path === '(clipboard)' ? 'Screenshot' : path.replace(/\.PNG$/, '');
    await page.waitForFunction((b) => (window.__fakeShell.last('dialog_save') || {}).defaultPath?.startsWith(`${b}-redacted-`), base);
  });
}

pageTest('of two images opened one after the other, only the newer one is shown and scanned', { pendingOpen: null }, async (page) => {
  await page.waitForFunction(() => window.__fakeShell.listening('open-file'));
  await page.evaluate(() => window.__fakeShell.hold('open_image', 2));
  await emit(page, 'open-file', SHOT_PATH);
  await emit(page, 'open-file', OTHER_PATH);
  await page.waitForFunction(() => window.__fakeShell.heldCount('open_image') === 2);
  await release(page, 'open_image');
  await release(page, 'open_image');
  await waitForScan(page, 1);
  assert.equal(await callCount(page, 'analyze'), 1);
  assert.equal((await lastArgs(page, 'analyze')).revision, 2);
  assert.equal(await callCount(page, 'chrome_scrub_presets'), 1);
});

for (const { name, act, status } of [
  { name: 'a paste with an empty clipboard', act: (page) => page.keyboard.press('Control+KeyV'), status: 'No image on the clipboard' },
  { name: 'a cancelled capture', act: (page) => page.click('#btn-capture'), status: 'Capture cancelled' },
  { name: 'opening a missing file', act: (page) => emit(page, 'open-file', '/home/user/gone.png'), status: null },
]) {
  pageTest(`${name} keeps the image and its regions and makes the next export ask first`, async (page) => {
    await waitForScan(page);
    const regions = await regionCount(page);
    await act(page);
    const want = status || recorded.errors.openMissing.replace('{path}', '/home/user/gone.png');
    await waitForStatus(page, new RegExp(`^${want.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`));
    assert.equal(await regionCount(page), regions);
    assert.equal(await page.isVisible('#canvas'), true);
    await setAnswer(page, 'dialogAsk', false);
    const asks = await callCount(page, 'dialog_ask');
    await page.click('#btn-export');
    await waitForCalls(page, 'dialog_ask', asks + 1);
  });
}

// --- export

pageTest('BURN suggests a name beside the source, writes the chosen JPEG, copies it and releases it', async (page) => {
  await waitForScan(page);
  await setAnswer(page, 'dialogSave', '/home/user/out/login.JPEG');
  await page.click('#btn-export');
  await waitForCalls(page, 'finish_export', 1);
  const save = await lastArgs(page, 'dialog_save');
  assert.match(save.defaultPath, /^\/home\/user\/shots\/terminal-redacted-\d{13}\.png$/);
  assert.deepEqual(save.filters, [{ name: 'PNG', extensions: ['png'] }, { name: 'JPEG', extensions: ['jpg', 'jpeg'] }]);
  const written = await lastArgs(page, 'export_image');
  const prepared = await lastArgs(page, 'prepare_export');
  assert.deepEqual({ ...written, snapshotId: undefined }, {
    snapshotId: undefined, format: 'jpeg', quality: 0.9, outPath: '/home/user/out/login.JPEG',
  });
  assert.equal((await lastArgs(page, 'copy_redacted')).snapshotId, written.snapshotId);
  assert.equal((await lastArgs(page, 'finish_export')).snapshotId, written.snapshotId);
  assert.equal(prepared.regions.length, PLANNED.length);
  assert.equal(await statusText(page), 'Exported login.JPEG · copied to clipboard');
});

pageTest('a pasted image is suggested as Screenshot and written as PNG', async (page) => {
  await waitForScan(page);
  await setAnswer(page, 'clipboardImage', SHOT_PATH);
  await page.keyboard.press('Control+KeyV');
  await waitForScan(page, 2);
  await setAnswer(page, 'dialogSave', '/home/user/out/pasted.png');
  await page.keyboard.press('Control+Shift+KeyE');
  await waitForCalls(page, 'finish_export', 1);
  assert.match((await lastArgs(page, 'dialog_save')).defaultPath, /^Screenshot-redacted-\d{13}\.png$/);
  assert.equal((await lastArgs(page, 'export_image')).format, 'png');
});

pageTest('cancelling the save dialog writes nothing and still releases the prepared export', async (page) => {
  await waitForScan(page);
  await setAnswer(page, 'dialogSave', null);
  const status = await statusText(page);
  await page.click('#btn-export');
  await waitForCalls(page, 'finish_export', 1);
  assert.equal(await callCount(page, 'export_image'), 0);
  assert.equal(await callCount(page, 'copy_redacted'), 0);
  assert.equal(await statusText(page), status);
});

for (const answer of [false, true]) {
  pageTest(`after a failed scan the export asks first and ${answer ? 'goes on with yes' : 'stops on no'}`, async (page) => {
    await waitForScan(page);
    await failNext(page, 'analyze', 'the detection model could not run');
    await page.selectOption('#profile-select', OTHER_PROFILE);
    await waitForStatus(page, /^OCR failed — the detection model could not run\. Review manually before exporting\.$/);
    await setAnswer(page, 'dialogAsk', answer);
    await setAnswer(page, 'dialogSave', '/home/user/out/manual.png');
    await page.click('#btn-export');
    await waitForCalls(page, 'dialog_ask', 1);
    assert.equal((await lastArgs(page, 'dialog_ask')).message,
      'Automatic detection failed. Have you reviewed every sensitive area and want to export your manual redactions?');
    if (answer) {
      await waitForCalls(page, 'finish_export', 1);
      assert.equal(await callCount(page, 'export_image'), 1);
    } else {
      await page.waitForFunction(() => !document.body.classList.contains('is-inert'));
      assert.equal(await callCount(page, 'prepare_export'), 0);
    }
  });
}

pageTest('an export while a scan runs is refused with a status', async (page) => {
  await waitForScan(page);
  await hold(page, 'analyze');
  await page.selectOption('#profile-select', OTHER_PROFILE);
  await waitForHeld(page, 'analyze');
  await page.click('#btn-export');
  assert.equal(await statusText(page), 'Wait for loading, scanning, or the current export to finish.');
  assert.equal(await callCount(page, 'prepare_export'), 0);
  await release(page, 'analyze');
  await waitForScan(page, 2);
});

pageTest('during an export the page is inert and swallows keys; a failed write reports and releases', async (page) => {
  await waitForScan(page);
  await setAnswer(page, 'dialogSave', '/home/user/out/full-disk.png');
  await hold(page, 'export_image');
  await failNext(page, 'export_image', 'io error: No space left on device');
  await page.click('#btn-export');
  await waitForHeld(page, 'export_image');
  assert.equal(await page.evaluate(() => document.body.classList.contains('is-inert')), true);
  await page.keyboard.press('Control+KeyA');
  await page.keyboard.press('Delete');
  await page.keyboard.press('Control+KeyV');
  assert.equal(await callCount(page, 'paste_image'), 0);
  await release(page, 'export_image');
  await waitForCalls(page, 'finish_export', 1);
  await waitForStatus(page, /^Export error: io error: No space left on device$/);
  assert.equal(await callCount(page, 'copy_redacted'), 0);
  assert.equal(await regionCount(page), PLANNED.length);
  assert.equal(await page.evaluate(() => document.body.classList.contains('is-inert')), false);
});

for (const reducedMotion of [false, true]) {
  pageTest(`${reducedMotion ? 'with reduced motion the export writes at once' : 'the export sweeps the burn band across first'}`,
    { reducedMotion }, async (page) => {
      await waitForScan(page);
      await selectRowOf(page, SHARED.value);
      await setAnswer(page, 'dialogSave', '/home/user/out/still.png');
      await page.click('#btn-export');
      await waitForCalls(page, 'finish_export', 1);
      assert.equal(await statusText(page), 'Exported still.png · copied to clipboard');
      // The sweep starts by clearing the selection; without it the selection stays.
      assert.equal(await page.locator('#region-list .row.selected').count(), reducedMotion ? 1 : 0);
    });
}

// --- long steps say that work is going on

const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);

for (const { step, held, start, text, end } of [
  {
    step: 'opening an image',
    held: 'open_image',
    start: (page) => emit(page, 'open-file', OTHER_PATH),
    text: 'Opening the image…',
    end: async (page) => {
      await waitForScan(page, 2);
      return `${PLANNED.length} detections · ${recorded.profiles.find((p) => p.id === DEFAULT).name}`;
    },
  },
  {
    step: 'the Space preview',
    held: 'burn_preview',
    start: (page) => page.keyboard.down('Space'),
    text: 'Preparing the preview…',
    end: async (page, before) => {
      await page.keyboard.up('Space');
      return before;
    },
  },
  {
    step: 'the clipboard step of an export',
    held: 'copy_redacted',
    start: async (page) => {
      await setAnswer(page, 'dialogSave', '/home/user/out/big.png');
      await page.click('#btn-export');
    },
    text: 'Copying to the clipboard…',
    end: async (page) => {
      await waitForCalls(page, 'finish_export', 1);
      return 'Exported big.png · copied to clipboard';
    },
  },
]) {
  pageTest(`${step} shows the spinner and says what is going on until it ends`, async (page) => {
    await waitForScan(page);
    const before = await statusText(page);
    await hold(page, held);
    await start(page);
    await waitForHeld(page, held);
    await waitForStatus(page, exactly(text));
    assert.equal(await page.isVisible('#spinner'), true);
    await release(page, held);
    const after = await end(page, before);
    await page.waitForFunction(() => document.getElementById('spinner').hidden);
    assert.ok((await statusText(page)).startsWith(after), await statusText(page));
  });
}

pageTest('the mapping export and a new session', async (page) => {
  await waitForScan(page);
  await setAnswer(page, 'dialogSave', '/home/user/out/map.csv');
  await page.click('#btn-mapping');
  await waitForStatus(page, /^Mapping exported$/);
  assert.deepEqual(await lastArgs(page, 'write_text_file'), { path: '/home/user/out/map.csv', contents: 'label,code,key,value,category\n' });
  assert.equal((await lastArgs(page, 'dialog_save')).defaultPath, 'murkline-session-mapping.csv');
  await page.click('#btn-clear-session');
  await waitForStatus(page, /^New session — pseudonyms reset$/);
  const regions = await currentRegions(page);
  assert.ok(regions.every((r) => r.label === null));
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await regionCount(page), PLANNED.length, 'a new session empties the history');
});
