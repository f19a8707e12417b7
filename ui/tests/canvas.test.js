'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { parts, makePage, loadedPage, finding, region, settle } = require('./harness.js');
const { clampScale, fitScale, hitHandle, hitRegion, resizeRect } = parts.geometry;
const { createMotion, sweepPosition } = parts.motion;

test('zoom is clamped to 0.05..8 and fitting never enlarges', async () => {
  assert.equal(clampScale(0.01), 0.05);
  assert.equal(clampScale(9), 8);
  assert.equal(clampScale(NaN), 1);
  assert.equal(fitScale(1040, 840, 200, 100), 1, 'a small image stays at 100%');
  assert.equal(fitScale(1040, 840, 2000, 400), 0.5);
  assert.equal(fitScale(1040, 840, 500, 1600), 0.5);
  assert.equal(fitScale(1040, 840, 0, 0), 1);

  const { page } = await loadedPage([]);
  for (let i = 0; i < 40; i += 1) page.zoomBy(1 / 1.25);
  assert.equal(page.zoom.scale(), 0.05);
  for (let i = 0; i < 60; i += 1) page.zoomBy(1.25);
  assert.equal(page.zoom.scale(), 8);
  page.fitCanvas();
  assert.equal(page.zoom.scale(), 1);
});

test('zooming does nothing without an image', () => {
  const { page } = makePage();
  page.zoomBy(2);
  page.fitCanvas();
  assert.equal(page.zoom.scale(), 1);
});

test('handles are hit in their square grown by two screen pixels, in order', () => {
  const r = { x: 100, y: 100, w: 50, h: 20 };
  const cases = [
    [{ x: 100, y: 100 }, 1, 'nw'],
    [{ x: 94, y: 94 }, 1, 'nw'],
    [{ x: 93.9, y: 100 }, 1, null],
    [{ x: 125, y: 100 }, 1, 'n'],
    [{ x: 150, y: 110 }, 1, 'e'],
    [{ x: 150, y: 120 }, 1, 'se'],
    [{ x: 125, y: 120 }, 1, 's'],
    [{ x: 100, y: 120 }, 1, 'sw'],
    [{ x: 100, y: 110 }, 1, 'w'],
    [{ x: 125, y: 110 }, 1, null],
    // At 4x zoom the hit area is 6 screen pixels, 1.5 image pixels.
    [{ x: 101.5, y: 101.5 }, 4, 'nw'],
    [{ x: 102, y: 100 }, 4, null],
  ];
  for (const [pt, scale, expected] of cases) {
    assert.equal(hitHandle(r, pt, scale), expected, `${JSON.stringify(pt)} at ${scale}`);
  }
  // A tiny region: all handles overlap; nw wins.
  assert.equal(hitHandle({ x: 10, y: 10, w: 2, h: 2 }, { x: 11, y: 11 }, 1), 'nw');
});

test('regions are hit from the last to the first, edges inclusive', () => {
  const a = { id: 'a', x: 0, y: 0, w: 100, h: 100 };
  const b = { id: 'b', x: 50, y: 50, w: 100, h: 100 };
  const hit = (x, y) => (hitRegion([a, b], { x, y }) || {}).id || null;
  assert.equal(hit(60, 60), 'b');
  assert.equal(hit(10, 10), 'a');
  assert.equal(hit(100, 100), 'b');
  assert.equal(hit(150, 150), 'b');
  assert.equal(hit(150.01, 150), null);
});

test('resizing moves the named edges, flips past the opposite edge and keeps 2 pixels', () => {
  const orig = { x: 10, y: 10, w: 20, h: 20 };
  const cases = [
    ['se', { x: 50, y: 40 }, { x: 10, y: 10, w: 40, h: 30 }],
    ['se', { x: 0, y: 5 }, { x: 0, y: 5, w: 10, h: 5 }],
    ['se', { x: 10, y: 10 }, { x: 10, y: 10, w: 2, h: 2 }],
    ['n', { x: 999, y: 0 }, { x: 10, y: 0, w: 20, h: 30 }],
    ['w', { x: 25, y: 999 }, { x: 25, y: 10, w: 5, h: 20 }],
    ['nw', { x: 40, y: 45 }, { x: 30, y: 30, w: 10, h: 15 }],
    ['e', { x: 29.5, y: 0 }, { x: 10, y: 10, w: 19.5, h: 20 }],
  ];
  for (const [handle, pt, expected] of cases) {
    assert.deepEqual(resizeRect(orig, handle, pt), expected, `${handle} to ${JSON.stringify(pt)}`);
  }
});

test('drawing on empty canvas makes a region only from 4 x 4 image pixels', async () => {
  const { page } = await loadedPage([]);
  const undoDepth = page.history.undoDepth();

  page.pointerDown({ x: 100, y: 100 }, {});
  page.pointerMove({ x: 103, y: 150 });
  page.pointerUp();
  assert.equal(page.document.regions().length, 0, 'a 3 x 50 drag is discarded');
  assert.equal(page.history.undoDepth(), undoDepth, 'without an undo step');

  page.pointerDown({ x: 104, y: 104 }, {});
  page.pointerMove({ x: 100, y: 100 });
  page.pointerUp();
  assert.equal(page.document.regions().length, 1);
  const made = page.document.regions()[0];
  assert.deepEqual({ x: made.x, y: made.y, w: made.w, h: made.h }, { x: 100, y: 100, w: 4, h: 4 });
  assert.deepEqual(made.style, { kind: 'solid', fill: 'black' });
  assert.equal(made.is_protected, false);
  assert.deepEqual(page.document.selectedIds(), [made.id]);
  assert.equal(page.history.undoDepth(), undoDepth + 1);
  assert.deepEqual(Object.keys(made), ['id', 'x', 'y', 'w', 'h', 'style', 'label', 'category',
    'category_display', 'severity', 'value', 'is_protected']);
});

test('Alt held at the press draws a protected region', async () => {
  const { page } = await loadedPage([]);
  page.pointerDown({ x: 10, y: 10 }, { alt: true });
  page.pointerMove({ x: 60, y: 30 });
  page.pointerUp();
  assert.equal(page.document.regions()[0].is_protected, true);
});

test('a click on a region without moving leaves the undo stack but empties redo', async () => {
  const { page } = await loadedPage([finding('f1', 'email', 'a@b.example')]);
  page.deleteRegions(['f1']);
  page.undo();
  assert.equal(page.history.redoDepth(), 1);
  const undoBefore = page.history.snapshots();

  page.pointerDown({ x: 20, y: 25 }, {});
  page.pointerMove({ x: 20.5, y: 25.4 });
  page.pointerUp();
  assert.deepEqual(page.history.snapshots(), undoBefore);
  assert.equal(page.history.redoDepth(), 0);
  assert.equal(page.document.regions()[0].x, 10, 'sub-pixel jitter is put back');
  assert.deepEqual(page.document.selectedIds(), ['f1']);
});

test('moving drags every selected region by the pointer offset, without clamping', async () => {
  const planned = [finding('f1', 'email', 'a@b.example'), finding('f2', 'ipv4', '10.0.0.9', { x: 300 })];
  const { page } = await loadedPage(planned);
  page.selectAll();
  page.pointerDown({ x: 20, y: 25 }, {});
  page.pointerMove({ x: -480, y: 30 });
  page.pointerUp();
  assert.deepEqual(page.document.regions().map((r) => [r.x, r.y]), [[-490, 25], [-200, 25]]);
  page.undo();
  assert.deepEqual(page.document.regions().map((r) => [r.x, r.y]), [[10, 20], [300, 20]]);
});

test('shift-click toggles selection without starting a move', async () => {
  const planned = [finding('f1', 'email', 'a@b.example'), finding('f2', 'ipv4', '10.0.0.9', { x: 300 })];
  const { page } = await loadedPage(planned);
  page.pointerDown({ x: 20, y: 25 }, {});
  page.pointerUp();
  page.pointerDown({ x: 320, y: 25 }, { shift: true });
  assert.equal(page.input.dragKind(), null);
  assert.deepEqual(page.document.selectedIds().sort(), ['f1', 'f2']);
  page.pointerDown({ x: 20, y: 25 }, { shift: true });
  assert.deepEqual(page.document.selectedIds(), ['f2']);
});

test('handles work only for a single selection', async () => {
  const planned = [finding('f1', 'email', 'a@b.example'), finding('f2', 'ipv4', '10.0.0.9', { x: 300 })];
  const { page } = await loadedPage(planned);
  page.select(['f1']);
  page.pointerDown({ x: 110, y: 36 }, {}); // se corner of f1
  assert.equal(page.input.dragKind(), 'resize');
  page.pointerMove({ x: 0, y: 0 });
  page.pointerUp();
  assert.deepEqual(['x', 'y', 'w', 'h'].map((k) => page.document.regions()[0][k]), [0, 0, 10, 20], 'flipped over the corner');

  page.select(['f1', 'f2']);
  page.pointerDown({ x: 10, y: 0 }, {}); // where f1's ne handle would be
  assert.equal(page.input.dragKind(), 'move', 'counts as a press on the region');
  page.pointerUp();
  page.select(['f1', 'f2']);
  page.pointerDown({ x: -4, y: -4 }, {}); // outside f1 (now at 0,0), within its nw handle's reach
  assert.equal(page.input.dragKind(), 'draw');
  assert.equal(page.document.selectionSize(), 0, 'a press on empty canvas clears the selection');
  page.pointerUp();
});

test('cursors follow handles, regions and empty canvas', async () => {
  const { page } = await loadedPage([finding('f1', 'email', 'a@b.example')]);
  assert.equal(page.cursorAt({ x: 500, y: 500 }), 'crosshair');
  assert.equal(page.cursorAt({ x: 50, y: 25 }), 'move');
  page.select(['f1']);
  const cases = [[{ x: 10, y: 20 }, 'nwse-resize'], [{ x: 110, y: 20 }, 'nesw-resize'],
    [{ x: 60, y: 36 }, 'ns-resize'], [{ x: 110, y: 28 }, 'ew-resize']];
  for (const [pt, cursor] of cases) assert.equal(page.cursorAt(pt), cursor);
});

test('the mouse is ignored without an image and while the band sweeps', async () => {
  const empty = makePage();
  empty.page.pointerDown({ x: 1, y: 1 }, {});
  assert.equal(empty.page.input.dragKind(), null);

  const { page } = await loadedPage([]);
  page.motion.startSweep();
  page.pointerDown({ x: 1, y: 1 }, {});
  assert.equal(page.input.dragKind(), null);
});

test('the undo history keeps at most 100 snapshots', async () => {
  const { page } = await loadedPage([]);
  page.history.clear();
  for (let i = 0; i < 101; i += 1) {
    page.document.replaceRegions([region(`r${i}`)]);
    page.pushUndo();
  }
  assert.equal(page.history.undoDepth(), 100);
  assert.equal(JSON.parse(page.history.snapshots()[0])[0].id, 'r1', 'the oldest was dropped');

  // A click without movement at the limit loses nothing.
  page.document.replaceRegions([region('top')]);
  const before = page.history.snapshots();
  page.pointerDown({ x: 20, y: 25 }, {});
  page.pointerUp();
  assert.deepEqual(page.history.snapshots(), before);
});

test('undo and redo restore snapshots and drop vanished selections', async () => {
  const { page } = await loadedPage([finding('f1', 'email', 'a@b.example')]);
  page.select(['f1']);
  page.deleteRegions(['f1']);
  assert.equal(page.document.regions().length, 0);
  assert.equal(page.document.selectionSize(), 0);
  page.undo();
  assert.deepEqual(page.document.regions().map((r) => r.id), ['f1']);
  page.select(['f1']);
  page.redo();
  assert.equal(page.document.regions().length, 0);
  assert.equal(page.document.selectionSize(), 0);
  page.redo(); // nothing left to redo
  assert.equal(page.document.regions().length, 0);
  page.undo();
  page.undo();
  assert.equal(page.document.regions().length, 0, 'the scan itself is undone');
  page.undo(); // empty stack: nothing happens
  assert.equal(page.document.regions().length, 0);
});

test('animation frames run only while something moves', () => {
  const ants = [{ is_protected: false }];
  const cases = [
    // [name, scene, what the motion has been told, reduced motion, another frame wanted]
    ['idle, no regions', {}, null, false, false],
    ['marching ants', { regions: ants }, null, false, true],
    ['ants stop with reduced motion', { regions: ants }, null, true, false],
    ['only protected regions', { regions: [{ is_protected: true }] }, null, false, false],
    ['burned result fully shown', { regions: ants }, (m) => m.landSweep(), false, false],
    ['scanning', { processing: true }, null, true, true],
    ['sweeping', {}, (m) => { m.startSweep(); m.moveSweep(100); }, true, true],
    ['fading', {}, (m) => m.showBurned(true), true, true],
    ['no image', { hasImage: false, processing: true }, null, false, false],
  ];
  for (const [name, scene, told, reduced, expected] of cases) {
    const motion = createMotion();
    if (told) told(motion);
    const shown = Object.assign({ hasImage: true, processing: false, regions: [] }, scene);
    assert.equal(motion.advance(16, reduced, shown), expected, name);
  }
});

test('the cross-fade moves by dt / 150 ms without overshooting', () => {
  const motion = createMotion();
  const scene = { hasImage: true, processing: false, regions: [] };
  motion.showBurned(true);
  motion.advance(75, false, scene);
  assert.equal(motion.burnProgress(), 0.5);
  motion.advance(100, false, scene);
  assert.equal(motion.burnProgress(), 1);
  motion.showBurned(false);
  motion.advance(30, false, scene);
  assert.ok(Math.abs(motion.burnProgress() - 0.8) < 1e-9);
  assert.equal(motion.advance(1000, true, scene), false);
  assert.equal(motion.burnProgress(), 0);
});

test('the burn band starts fast and lands softly', () => {
  assert.equal(sweepPosition(0), 0);
  assert.equal(sweepPosition(950), 1);
  assert.equal(sweepPosition(5000), 1);
  assert.ok(sweepPosition(475) > 0.75);
});

test('the burn preview uses a cached bitmap per revision and regions', async () => {
  let previews = 0;
  const { page } = await loadedPage([finding('f1', 'email', 'a@b.example')], {
    handlers: { burn_preview: () => { previews += 1; return 'data:image/png;base64,BURNED'; } },
  });
  await page.setPreview(true);
  assert.equal(page.motion.burnTarget(), 1);
  await page.setPreview(false);
  assert.equal(page.motion.burnTarget(), 0);
  await page.setPreview(true);
  assert.equal(previews, 1, 'holding Space again without edits does not ask again');
  page.setFill('f1', 'white');
  await page.setPreview(true);
  assert.equal(previews, 2);
});

test('releasing Space before the bitmap arrives leaves the preview off', async () => {
  let answer;
  const { page } = await loadedPage([], {
    handlers: { burn_preview: () => new Promise((resolve) => { answer = resolve; }) },
  });
  const pressed = page.setPreview(true);
  await settle();
  await page.setPreview(false);
  answer('data:image/png;base64,BURNED');
  await pressed;
  assert.equal(page.motion.burnTarget(), 0);
});

test('a failed preview shows nothing and changes nothing', async () => {
  const { page } = await loadedPage([finding('f1', 'email', 'a@b.example')], {
    handlers: { burn_preview: () => { throw 'Image changed'; } },
  });
  const before = JSON.stringify(page.document.regions());
  await page.setPreview(true);
  assert.equal(page.motion.burnTarget(), 0);
  assert.equal(page.exporter.cachedBurn(), null);
  assert.equal(JSON.stringify(page.document.regions()), before);
});

test('an edit made while the preview is burned is not cached under the new regions', async () => {
  let answer;
  const { page } = await loadedPage([finding('f1', 'email', 'a@b.example')], {
    handlers: { burn_preview: () => new Promise((resolve) => { answer = resolve; }) },
  });
  const pending = page.burnedImage();
  await settle();
  page.setFill('f1', 'grey');
  answer('data:image/png;base64,OLD');
  const image = await pending;
  assert.ok(image, 'the image is still returned');
  assert.equal(page.exporter.cachedBurn(), null);
});

test('undo in the middle of a drag ends the drag without touching the history again', async () => {
  const { page } = await loadedPage([finding('f1', 'email', 'a@b.example')]);
  page.setFill('f1', 'grey');
  const depth = page.history.undoDepth();
  page.pointerDown({ x: 20, y: 25 }, {});
  page.undo(); // Ctrl+Z while the button is still down
  page.pointerUp();
  assert.equal(page.history.undoDepth(), depth, 'only the press snapshot was undone');
  assert.equal(page.history.redoDepth(), 1);
  assert.equal(page.input.dragKind(), null);
});
