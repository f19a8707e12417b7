// Drawing, moving and resizing boxes with the mouse, the keyboard map, undo
// and redo, zoom and the burn preview, on the canvas as chromium draws it.
'use strict';

const assert = require('node:assert/strict');
const {
  useBrowser, pageTest, recorded, waitForScan, waitForCalls, currentRegions, canvasPoint, dragOnImage,
  regionCount, callCount, LIGHT_PATH,
} = require('./page_harness.js');

useBrowser();

// Large enough that the screenshot fits at 100%: one image pixel per CSS pixel.
const ROOMY = { width: 1600, height: 1100 };
const PLANNED = recorded.plans[recorded.defaultProfile].length;
// An empty stretch of the screenshot, below its text.
const FREE = { x: 560, y: 380 };

const near = (got, want, what) => assert.ok(Math.abs(got - want) <= 0.5, `${what}: ${got}, expected ${want}`);

function assertRect(region, [x, y, w, h]) {
  near(region.x, x, 'x');
  near(region.y, y, 'y');
  near(region.w, w, 'w');
  near(region.h, h, 'h');
}

const manualRegions = (regions) => regions.filter((r) => !r.category);

async function drawBox(page, x, y, w, h, options) {
  await dragOnImage(page, [x, y], [x + w, y + h], options);
}

pageTest('the screenshot is fitted at 100% when it fits', ROOMY, async (page) => {
  await waitForScan(page);
  const { scale } = await canvasPoint(page, 0, 0);
  assert.equal(scale, 1);
});

for (const { name, size, modifier, kept, isProtected } of [
  { name: 'a 3 x 50 drag', size: [3, 50], kept: false },
  { name: 'a 50 x 3 drag', size: [50, 3], kept: false },
  { name: 'a 4 x 4 drag', size: [4, 4], kept: true, isProtected: false },
  { name: 'a drag with Alt held', size: [60, 30], modifier: 'Alt', kept: true, isProtected: true },
]) {
  pageTest(`${name} on empty canvas ${kept ? 'adds a selected box' : 'adds nothing and no undo step'}`, ROOMY, async (page) => {
    await waitForScan(page);
    await drawBox(page, FREE.x, FREE.y, size[0], size[1], { modifier });
    assert.equal(await regionCount(page), PLANNED + (kept ? 1 : 0));
    const manual = manualRegions(await currentRegions(page));
    if (kept) {
      assert.equal(manual.length, 1);
      assertRect(manual[0], [FREE.x, FREE.y, size[0], size[1]]);
      assert.deepEqual(manual[0].style, { kind: 'solid', fill: 'black' });
      assert.equal(manual[0].is_protected, isProtected);
      assert.equal(await page.textContent('#inspector .muted'), 'Manual region');
      assert.equal(await page.locator('#region-list .row.selected').count(), 1);
      assert.equal(await page.locator('#region-list .row.selected .row-lock').count(), isProtected ? 1 : 0);
    } else {
      assert.equal(manual.length, 0);
    }
    // One undo takes back the box if there is one, else the scan's merge.
    await page.keyboard.press('Control+KeyZ');
    assert.equal(await regionCount(page), kept ? PLANNED : 0);
  });
}

pageTest('moving a box by mouse can be undone and redone with both redo keys', ROOMY, async (page) => {
  await waitForScan(page);
  await drawBox(page, FREE.x, FREE.y, 80, 40);
  await dragOnImage(page, [FREE.x + 40, FREE.y + 20], [FREE.x + 70, FREE.y + 45]);
  assertRect(manualRegions(await currentRegions(page))[0], [FREE.x + 30, FREE.y + 25, 80, 40]);
  await page.keyboard.press('Control+KeyZ');
  assertRect(manualRegions(await currentRegions(page))[0], [FREE.x, FREE.y, 80, 40]);
  await page.keyboard.press('Control+Shift+KeyZ');
  assertRect(manualRegions(await currentRegions(page))[0], [FREE.x + 30, FREE.y + 25, 80, 40]);
  await page.keyboard.press('Control+KeyZ');
  await page.keyboard.press('Control+KeyY');
  assertRect(manualRegions(await currentRegions(page))[0], [FREE.x + 30, FREE.y + 25, 80, 40]);
});

pageTest('clicking a box without moving it adds no undo step', ROOMY, async (page) => {
  await waitForScan(page);
  const planned = await currentRegions(page);
  const target = planned[0];
  const p = await canvasPoint(page, target.x + target.w / 2, target.y + target.h / 2);
  await page.mouse.click(p.x, p.y);
  assert.equal(await page.locator('#region-list .row.selected').count(), 1);
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await regionCount(page), 0, 'the undo took back the scan, not the click');
});

for (const { name, from, to, want } of [
  { name: 'the se handle outwards', from: [100, 60], to: [130, 75], want: [0, 0, 130, 75] },
  { name: 'the se handle past the top-left corner flips the box', from: [100, 60], to: [-40, -20], want: [-40, -20, 40, 20] },
  { name: 'the n handle down onto the bottom edge keeps 2 pixels', from: [50, 0], to: [50, 60], want: [0, 60, 100, 2] },
  { name: 'the w handle', from: [0, 30], to: [25, 10], want: [25, 0, 75, 60] },
]) {
  pageTest(`dragging ${name}`, ROOMY, async (page) => {
    await waitForScan(page);
    await drawBox(page, FREE.x, FREE.y, 100, 60);
    await dragOnImage(page, [FREE.x + from[0], FREE.y + from[1]], [FREE.x + to[0], FREE.y + to[1]]);
    assertRect(manualRegions(await currentRegions(page))[0], [FREE.x + want[0], FREE.y + want[1], want[2], want[3]]);
  });
}

pageTest('the pointer shows what a press would do', ROOMY, async (page) => {
  await waitForScan(page);
  await drawBox(page, FREE.x, FREE.y, 100, 60);
  const cursorAt = async (x, y) => {
    const p = await canvasPoint(page, x, y);
    await page.mouse.move(p.x, p.y);
    return page.evaluate(() => document.getElementById('canvas').style.cursor);
  };
  assert.equal(await cursorAt(FREE.x + 100, FREE.y + 60), 'nwse-resize');
  assert.equal(await cursorAt(FREE.x + 100, FREE.y), 'nesw-resize');
  assert.equal(await cursorAt(FREE.x + 50, FREE.y + 60), 'ns-resize');
  assert.equal(await cursorAt(FREE.x, FREE.y + 30), 'ew-resize');
  assert.equal(await cursorAt(FREE.x + 30, FREE.y + 30), 'move');
  assert.equal(await cursorAt(FREE.x + 200, FREE.y + 150), 'crosshair');
});

pageTest('zoom keys, buttons and Ctrl+wheel change the canvas size within its bounds', async (page) => {
  await waitForScan(page);
  const width = async () => (await page.locator('#canvas').boundingBox()).width;
  const fitted = await width();
  await page.keyboard.press('Control+Equal');
  near(await width(), Math.round(fitted * 1.25), 'zoomed in');
  await page.keyboard.press('Control+Minus');
  await page.keyboard.press('Control+Minus');
  near(await width(), Math.round(fitted / 1.25), 'zoomed out');
  await page.keyboard.press('Control+Digit0');
  near(await width(), fitted, 'fitted');
  for (let i = 0; i < 20; i += 1) await page.click('#btn-zoom-in');
  near(await width(), recorded.image.width * 8, 'zoom stops at 8');
  await page.click('#btn-zoom-fit');
  const p = await canvasPoint(page, 450, 280);
  await page.mouse.move(p.x, p.y);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  await page.waitForFunction((w) => document.getElementById('canvas').getBoundingClientRect().width > w, fitted);
  near(await width(), Math.round(fitted * 1.1), 'wheel zoom');
});

pageTest('Ctrl+A, the digit keys, Delete and Escape act on the selection', ROOMY, async (page) => {
  await waitForScan(page);
  await page.keyboard.press('Control+KeyA');
  assert.equal(await page.textContent('#inspector strong'), `${PLANNED} regions selected`);
  await page.keyboard.press('Digit2');
  const labeled = await currentRegions(page);
  assert.ok(labeled.every((r) => r.is_protected || r.style.kind === 'labeled'));
  await page.keyboard.press('Digit4');
  const hasSecret = labeled.some((r) => r.severity === 'secret' && !r.is_protected);
  assert.equal(await page.isVisible('#confirm-backdrop'), hasSecret, 'pixelate on a secret asks first');
  if (hasSecret) {
    // While the question shows, only Escape counts.
    await page.keyboard.press('Delete');
    assert.equal(await regionCount(page), PLANNED);
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#confirm-backdrop'), false);
    assert.ok((await currentRegions(page)).every((r) => r.is_protected || r.style.kind === 'labeled'));
  }
  await page.keyboard.press('Delete');
  assert.equal(await regionCount(page), 0);
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await regionCount(page), PLANNED);
  await page.keyboard.press('Control+KeyA');
  await page.keyboard.press('Escape');
  assert.equal(await page.textContent('#inspector strong'), 'No selection');
});

pageTest('holding Space shows the burned pixels the program sent and releasing shows the boxes again', ROOMY, async (page) => {
  await waitForScan(page);
  await drawBox(page, FREE.x, FREE.y, 120, 60);
  await page.keyboard.press('Escape');
  const pixel = () => page.evaluate(({ x, y }) => {
    const canvas = document.getElementById('canvas');
    const ratio = canvas.width / canvas.getBoundingClientRect().width;
    return Array.from(canvas.getContext('2d').getImageData(Math.round(x * ratio), Math.round(y * ratio), 1, 1).data);
  }, { x: FREE.x + 60, y: FREE.y + 30 });
  const bare = await pixel();
  const before = await callCount(page, 'burn_preview');
  await page.keyboard.down('Space');
  await waitForCalls(page, 'burn_preview', before + 1);
  await page.waitForFunction(({ x, y }) => {
    const canvas = document.getElementById('canvas');
    const [r, g, b] = canvas.getContext('2d').getImageData(x, y, 1, 1).data;
    return r === 0 && g === 0 && b === 0;
  }, { x: FREE.x + 60, y: FREE.y + 30 });
  await page.keyboard.up('Space');
  await page.waitForFunction((want) => {
    const canvas = document.getElementById('canvas');
    const got = canvas.getContext('2d').getImageData(want.x, want.y, 1, 1).data;
    return want.bare.every((v, i) => Math.abs(v - got[i]) <= 2);
  }, { x: FREE.x + 60, y: FREE.y + 30, bare });
  // Holding Space again without an edit uses the burned pixels already held.
  await page.keyboard.down('Space');
  await page.keyboard.up('Space');
  assert.equal(await callCount(page, 'burn_preview'), before + 1);
});

pageTest('the selection outline shows on a light screenshot as on a dark one', { ...ROOMY, pendingOpen: LIGHT_PATH }, async (page) => {
  await waitForScan(page);
  await drawBox(page, FREE.x, FREE.y, 160, 80);
  assert.equal(await page.locator('#region-list .row.selected').count(), 1);
  // Down through the top edge, a quarter along it (away from the handles):
  // the light outline needs a dark line beside it to show on a light page.
  const column = await page.evaluate(async ({ x, y }) => {
    // after the frame that draws the new selection
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const canvas = document.getElementById('canvas');
    const ratio = canvas.width / canvas.getBoundingClientRect().width;
    const data = canvas.getContext('2d').getImageData(Math.round(x * ratio), Math.round((y - 8) * ratio), 1,
      Math.round(12 * ratio)).data;
    const light = [];
    for (let i = 0; i < data.length; i += 4) light.push(0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2]);
    return light;
  }, { x: FREE.x + 40, y: FREE.y });
  assert.ok(Math.min(...column) < 80, `no dark edge by the outline: ${column.map(Math.round)}`);
  assert.ok(Math.max(...column) > 200, 'the light outline and the page');
});

pageTest('a box picked on the canvas scrolls the list to its row', { width: 1280, height: 600 }, async (page) => {
  await waitForScan(page);
  const plan = recorded.plans[recorded.defaultProfile];
  // The row of each region, in the list's order; take the one furthest down.
  const ids = await page.$$eval('#region-list .row', (rows) => rows.map((r) => r.getAttribute('data-region-id')));
  const regions = await currentRegions(page);
  const last = regions.find((r) => r.id === ids.at(-1));
  const rowShown = () => page.evaluate((id) => {
    const list = document.getElementById('region-list').getBoundingClientRect();
    const row = document.querySelector(`#region-list [data-region-id="${id}"]`).getBoundingClientRect();
    return row.top >= list.top - 0.5 && row.bottom <= list.bottom + 0.5;
  }, last.id);
  assert.equal(await rowShown(), false, 'the list needs scrolling for the test to mean anything');
  // Its centre, where no other box of the plan lies.
  const centre = [last.x + last.w / 2, last.y + last.h / 2];
  assert.ok(plan.filter((r) => centre[0] >= r.x && centre[0] <= r.x + r.w && centre[1] >= r.y && centre[1] <= r.y + r.h).length === 1);
  const at = await canvasPoint(page, ...centre);
  await page.mouse.click(at.x, at.y);
  assert.equal(await page.locator('#region-list .row.selected').getAttribute('data-region-id'), last.id);
  assert.equal(await rowShown(), true);
});

pageTest('a row picked in the list scrolls a zoomed canvas to its box', async (page) => {
  await waitForScan(page);
  for (let i = 0; i < 6; i += 1) await page.keyboard.press('Control+Equal');
  const regions = await currentRegions(page);
  const far = regions.reduce((a, b) => (b.x + b.y > a.x + a.y ? b : a));
  const boxShown = () => page.evaluate((r) => {
    const area = document.getElementById('canvas-scroll');
    const view = area.getBoundingClientRect();
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    const scale = canvas.width / r.imageWidth;
    const left = canvas.left + r.x * scale;
    const top = canvas.top + r.y * scale;
    return left >= view.left && top >= view.top && left + r.w * scale <= view.left + area.clientWidth
      && top + r.h * scale <= view.top + area.clientHeight;
  }, { ...far, imageWidth: recorded.image.width });
  assert.equal(await boxShown(), false, 'the zoomed canvas needs scrolling for the test to mean anything');
  await page.locator(`#region-list [data-region-id="${far.id}"]`).click();
  assert.equal(await boxShown(), true);
});
