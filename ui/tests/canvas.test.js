'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { app, makePage, loadedPage, finding, region, settle } = require('./harness.js');

test('zoom is clamped to 0.05..8 and fitting never enlarges', async () => {
  assert.equal(app.clampScale(0.01), 0.05);
  assert.equal(app.clampScale(9), 8);
  assert.equal(app.clampScale(NaN), 1);
  assert.equal(app.fitScale(1040, 840, 200, 100), 1, 'a small image stays at 100%');
  assert.equal(app.fitScale(1040, 840, 2000, 400), 0.5);
  assert.equal(app.fitScale(1040, 840, 500, 1600), 0.5);
  assert.equal(app.fitScale(1040, 840, 0, 0), 1);

  const { page, state } = await loadedPage([]);
  for (let i = 0; i < 40; i += 1) page.zoomBy(1 / 1.25);
  assert.equal(state.scale, 0.05);
  for (let i = 0; i < 60; i += 1) page.zoomBy(1.25);
  assert.equal(state.scale, 8);
  page.fitCanvas();
  assert.equal(state.scale, 1);
});

test('zooming does nothing without an image', () => {
  const { page, state } = makePage();
  page.zoomBy(2);
  page.fitCanvas();
  assert.equal(state.scale, 1);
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
    assert.equal(app.hitHandle(r, pt, scale), expected, `${JSON.stringify(pt)} at ${scale}`);
  }
  // A tiny region: all handles overlap; nw wins.
  assert.equal(app.hitHandle({ x: 10, y: 10, w: 2, h: 2 }, { x: 11, y: 11 }, 1), 'nw');
});

test('regions are hit from the last to the first, edges inclusive', () => {
  const a = { id: 'a', x: 0, y: 0, w: 100, h: 100 };
  const b = { id: 'b', x: 50, y: 50, w: 100, h: 100 };
  const hit = (x, y) => (app.hitRegion([a, b], { x, y }) || {}).id || null;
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
    assert.deepEqual(app.resizeRect(orig, handle, pt), expected, `${handle} to ${JSON.stringify(pt)}`);
  }
});

test('drawing on empty canvas makes a region only from 4 x 4 image pixels', async () => {
  const { page, state } = await loadedPage([]);
  const undoDepth = state.undoStack.length;

  page.pointerDown({ x: 100, y: 100 }, {});
  page.pointerMove({ x: 103, y: 150 });
  page.pointerUp();
  assert.equal(state.regions.length, 0, 'a 3 x 50 drag is discarded');
  assert.equal(state.undoStack.length, undoDepth, 'without an undo step');

  page.pointerDown({ x: 104, y: 104 }, {});
  page.pointerMove({ x: 100, y: 100 });
  page.pointerUp();
  assert.equal(state.regions.length, 1);
  const made = state.regions[0];
  assert.deepEqual({ x: made.x, y: made.y, w: made.w, h: made.h }, { x: 100, y: 100, w: 4, h: 4 });
  assert.deepEqual(made.style, { kind: 'solid', fill: 'black' });
  assert.equal(made.is_protected, false);
  assert.deepEqual([...state.selection], [made.id]);
  assert.equal(state.undoStack.length, undoDepth + 1);
  assert.deepEqual(Object.keys(made), ['id', 'x', 'y', 'w', 'h', 'style', 'label', 'category',
    'category_display', 'severity', 'value', 'is_protected']);
});

test('Alt held at the press draws a protected region', async () => {
  const { page, state } = await loadedPage([]);
  page.pointerDown({ x: 10, y: 10 }, { alt: true });
  page.pointerMove({ x: 60, y: 30 });
  page.pointerUp();
  assert.equal(state.regions[0].is_protected, true);
});

test('a click on a region without moving leaves the undo stack but empties redo', async () => {
  const { page, state } = await loadedPage([finding('f1', 'email', 'a@b.example')]);
  page.deleteRegions(['f1']);
  page.undo();
  assert.equal(state.redoStack.length, 1);
  const undoBefore = [...state.undoStack];

  page.pointerDown({ x: 20, y: 25 }, {});
  page.pointerMove({ x: 20.5, y: 25.4 });
  page.pointerUp();
  assert.deepEqual(state.undoStack, undoBefore);
  assert.equal(state.redoStack.length, 0);
  assert.equal(state.regions[0].x, 10, 'sub-pixel jitter is put back');
  assert.deepEqual([...state.selection], ['f1']);
});

test('moving drags every selected region by the pointer offset, without clamping', async () => {
  const planned = [finding('f1', 'email', 'a@b.example'), finding('f2', 'ipv4', '10.0.0.9', { x: 300 })];
  const { page, state } = await loadedPage(planned);
  page.selectAll();
  page.pointerDown({ x: 20, y: 25 }, {});
  page.pointerMove({ x: -480, y: 30 });
  page.pointerUp();
  assert.deepEqual(state.regions.map((r) => [r.x, r.y]), [[-490, 25], [-200, 25]]);
  page.undo();
  assert.deepEqual(state.regions.map((r) => [r.x, r.y]), [[10, 20], [300, 20]]);
});

test('shift-click toggles selection without starting a move', async () => {
  const planned = [finding('f1', 'email', 'a@b.example'), finding('f2', 'ipv4', '10.0.0.9', { x: 300 })];
  const { page, state } = await loadedPage(planned);
  page.pointerDown({ x: 20, y: 25 }, {});
  page.pointerUp();
  page.pointerDown({ x: 320, y: 25 }, { shift: true });
  assert.equal(state.drag, null);
  assert.deepEqual([...state.selection].sort(), ['f1', 'f2']);
  page.pointerDown({ x: 20, y: 25 }, { shift: true });
  assert.deepEqual([...state.selection], ['f2']);
});

test('handles work only for a single selection', async () => {
  const planned = [finding('f1', 'email', 'a@b.example'), finding('f2', 'ipv4', '10.0.0.9', { x: 300 })];
  const { page, state } = await loadedPage(planned);
  page.select(['f1']);
  page.pointerDown({ x: 110, y: 36 }, {}); // se corner of f1
  assert.equal(state.drag.type, 'resize');
  page.pointerMove({ x: 0, y: 0 });
  page.pointerUp();
  assert.deepEqual(['x', 'y', 'w', 'h'].map((k) => state.regions[0][k]), [0, 0, 10, 20], 'flipped over the corner');

  page.select(['f1', 'f2']);
  page.pointerDown({ x: 10, y: 0 }, {}); // where f1's ne handle would be
  assert.equal(state.drag.type, 'move', 'counts as a press on the region');
  page.pointerUp();
  page.select(['f1', 'f2']);
  page.pointerDown({ x: -4, y: -4 }, {}); // outside f1 (now at 0,0), within its nw handle's reach
  assert.equal(state.drag.type, 'draw');
  assert.equal(state.selection.size, 0, 'a press on empty canvas clears the selection');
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
  assert.equal(empty.state.drag, null);

  const { page, state } = await loadedPage([]);
  state.sweep = 0.3;
  page.pointerDown({ x: 1, y: 1 }, {});
  assert.equal(state.drag, null);
});

test('the undo history keeps at most 100 snapshots', async () => {
  const { page, state } = await loadedPage([]);
  state.undoStack = [];
  for (let i = 0; i < 101; i += 1) {
    state.regions = [region(`r${i}`)];
    page.pushUndo();
  }
  assert.equal(state.undoStack.length, 100);
  assert.equal(JSON.parse(state.undoStack[0])[0].id, 'r1', 'the oldest was dropped');

  // A click without movement at the limit loses nothing.
  state.regions = [region('top')];
  const before = [...state.undoStack];
  page.pointerDown({ x: 20, y: 25 }, {});
  page.pointerUp();
  assert.deepEqual(state.undoStack, before);
});

test('undo and redo restore snapshots and drop vanished selections', async () => {
  const { page, state } = await loadedPage([finding('f1', 'email', 'a@b.example')]);
  page.select(['f1']);
  page.deleteRegions(['f1']);
  assert.equal(state.regions.length, 0);
  assert.equal(state.selection.size, 0);
  page.undo();
  assert.deepEqual(state.regions.map((r) => r.id), ['f1']);
  page.select(['f1']);
  page.redo();
  assert.equal(state.regions.length, 0);
  assert.equal(state.selection.size, 0);
  page.redo(); // nothing left to redo
  assert.equal(state.regions.length, 0);
  page.undo();
  page.undo();
  assert.equal(state.regions.length, 0, 'the scan itself is undone');
  page.undo(); // empty stack: nothing happens
  assert.equal(state.regions.length, 0);
});

test('animation frames run only while something moves', () => {
  const base = () => Object.assign(app.createState(), { img: {}, regions: [] });
  const cases = [
    ['idle, no regions', {}, false, false],
    ['marching ants', { regions: [{ is_protected: false }] }, false, true],
    ['ants stop with reduced motion', { regions: [{ is_protected: false }] }, true, false],
    ['only protected regions', { regions: [{ is_protected: true }] }, false, false],
    ['burned result fully shown', { regions: [{ is_protected: false }], burnProgress: 1, burnTarget: 1 }, false, false],
    ['scanning', { processing: true }, true, true],
    ['sweeping', { sweep: 0.2 }, true, true],
    ['fading', { burnTarget: 1 }, true, true],
    ['no image', { img: null, processing: true }, false, false],
  ];
  for (const [name, fields, reduced, expected] of cases) {
    const state = Object.assign(base(), fields);
    assert.equal(app.advanceFrame(state, 16, reduced), expected, name);
  }
});

test('the cross-fade moves by dt / 150 ms without overshooting', () => {
  const state = Object.assign(app.createState(), { img: {}, burnTarget: 1 });
  app.advanceFrame(state, 75, false);
  assert.equal(state.burnProgress, 0.5);
  app.advanceFrame(state, 100, false);
  assert.equal(state.burnProgress, 1);
  state.burnTarget = 0;
  app.advanceFrame(state, 30, false);
  assert.ok(Math.abs(state.burnProgress - 0.8) < 1e-9);
  assert.equal(app.advanceFrame(state, 1000, true), false);
  assert.equal(state.burnProgress, 0);
});

test('the burn band starts fast and lands softly', () => {
  assert.equal(app.sweepPosition(0), 0);
  assert.equal(app.sweepPosition(950), 1);
  assert.equal(app.sweepPosition(5000), 1);
  assert.ok(app.sweepPosition(475) > 0.75);
});

test('the burn preview uses a cached bitmap per revision and regions', async () => {
  let previews = 0;
  const { page, state } = await loadedPage([finding('f1', 'email', 'a@b.example')], {
    handlers: { burn_preview: () => { previews += 1; return 'data:image/png;base64,BURNED'; } },
  });
  await page.setPreview(true);
  assert.equal(state.burnTarget, 1);
  await page.setPreview(false);
  assert.equal(state.burnTarget, 0);
  await page.setPreview(true);
  assert.equal(previews, 1, 'holding Space again without edits does not ask again');
  page.setFill('f1', 'white');
  await page.setPreview(true);
  assert.equal(previews, 2);
});

test('releasing Space before the bitmap arrives leaves the preview off', async () => {
  let answer;
  const { page, state } = await loadedPage([], {
    handlers: { burn_preview: () => new Promise((resolve) => { answer = resolve; }) },
  });
  const pressed = page.setPreview(true);
  await settle();
  await page.setPreview(false);
  answer('data:image/png;base64,BURNED');
  await pressed;
  assert.equal(state.burnTarget, 0);
});

test('a failed preview shows nothing and changes nothing', async () => {
  const { page, state } = await loadedPage([finding('f1', 'email', 'a@b.example')], {
    handlers: { burn_preview: () => { throw 'Image changed'; } },
  });
  const before = JSON.stringify(state.regions);
  await page.setPreview(true);
  assert.equal(state.burnTarget, 0);
  assert.equal(state.burned, null);
  assert.equal(JSON.stringify(state.regions), before);
});

test('an edit made while the preview is burned is not cached under the new regions', async () => {
  let answer;
  const { page, state } = await loadedPage([finding('f1', 'email', 'a@b.example')], {
    handlers: { burn_preview: () => new Promise((resolve) => { answer = resolve; }) },
  });
  const pending = page.burnedImage();
  await settle();
  page.setFill('f1', 'grey');
  answer('data:image/png;base64,OLD');
  const image = await pending;
  assert.ok(image, 'the image is still returned');
  assert.equal(state.burned, null);
});

test('undo in the middle of a drag ends the drag without touching the history again', async () => {
  const { page, state } = await loadedPage([finding('f1', 'email', 'a@b.example')]);
  page.setFill('f1', 'grey');
  const depth = state.undoStack.length;
  page.pointerDown({ x: 20, y: 25 }, {});
  page.undo(); // Ctrl+Z while the button is still down
  page.pointerUp();
  assert.equal(state.undoStack.length, depth, 'only the press snapshot was undone');
  assert.equal(state.redoStack.length, 1);
  assert.equal(state.drag, null);
});
