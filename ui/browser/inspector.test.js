// The region list and the inspector, clicked as a user does.
'use strict';

const assert = require('node:assert/strict');
const {
  useBrowser, pageTest, recorded, waitForScan, currentRegions, regionCount, rowOf: row,
} = require('./page_harness.js');

useBrowser();

const PLANNED = recorded.plans[recorded.defaultProfile];
const SECRET = PLANNED.find((r) => r.severity === 'secret');
const NOT_SECRET = PLANNED.find((r) => r.severity !== 'secret' && r.value);
const RANK = { secret: 3, identifier: 2, contextual: 1 };

const regionOf = async (page, value) => (await currentRegions(page)).find((r) => r.value === value);

pageTest('the list groups the regions by detector, highest severity first, manual boxes last', { width: 1600, height: 1100 }, async (page) => {
  await waitForScan(page);
  await page.mouse.move(0, 0);
  const canvas = await page.locator('#canvas').boundingBox();
  await page.mouse.move(canvas.x + 600, canvas.y + 400);
  await page.mouse.down();
  await page.mouse.move(canvas.x + 680, canvas.y + 450, { steps: 3 });
  await page.mouse.up();
  const groups = await page.evaluate(() => Array.from(document.querySelectorAll('#region-list .group'), (g) => ({
    title: g.querySelector('.group-title').textContent,
    count: Number(g.querySelector('.group-count').textContent),
    tags: Array.from(g.querySelectorAll('.tag'), (t) => t.className.replace('tag ', '')),
  })));
  assert.equal(groups.at(-1).title, 'Manual / chrome');
  const titleRank = new Map();
  for (const r of PLANNED) {
    const rank = RANK[r.severity] || 0;
    titleRank.set(r.category_display, Math.max(rank, titleRank.get(r.category_display) || 0));
  }
  const ranks = groups.slice(0, -1).map((g) => titleRank.get(g.title));
  assert.deepEqual(ranks, [...ranks].sort((a, b) => b - a));
  assert.equal(groups.reduce((n, g) => n + g.count, 0), PLANNED.length + 1);
});

pageTest('the inspector masks the match until Reveal and shows its detector, severity and pseudonym', async (page) => {
  await waitForScan(page);
  await row(page, SECRET.value).click();
  const match = () => page.textContent('#inspector .match');
  assert.equal(await match(), '•'.repeat(Math.min(SECRET.value.length, 24)));
  await page.click('#inspector [data-action="reveal"]');
  assert.equal(await match(), SECRET.value);
  assert.equal(await page.textContent('#inspector [data-action="reveal"]'), 'Hide');
  const rows = await page.evaluate(() => Object.fromEntries(Array.from(
    document.querySelectorAll('#inspector .insp-row'),
    (r) => [r.querySelector('.insp-label').textContent, r.querySelector('.insp-value').textContent],
  )));
  assert.equal(rows.Detector, SECRET.category_display);
  assert.equal(rows.Category, SECRET.category);
  assert.equal(rows.Severity, 'Secret');
  if (SECRET.label) assert.equal(rows.Pseudonym, SECRET.label);
  // Another selection hides the value again.
  await row(page, NOT_SECRET.value).click();
  await row(page, SECRET.value).click();
  assert.equal(await match(), '•'.repeat(Math.min(SECRET.value.length, 24)));
});

for (const confirm of [false, true]) {
  pageTest(`Blur on a secret asks first and ${confirm ? 'Apply Anyway blurs it' : 'Cancel leaves it'}`, async (page) => {
    await waitForScan(page);
    await row(page, SECRET.value).click();
    const before = (await regionOf(page, SECRET.value)).style.kind;
    await page.click('#inspector [data-style="blur"]');
    assert.equal(await page.isVisible('#confirm-backdrop'), true);
    await page.click(confirm ? '#btn-unsafe-confirm' : '#btn-unsafe-cancel');
    assert.equal(await page.isVisible('#confirm-backdrop'), false);
    assert.equal((await regionOf(page, SECRET.value)).style.kind, confirm ? 'blur' : before);
    assert.equal(await page.isVisible('#inspector .warning'), confirm);
  });
}

pageTest('a style on a value that is no secret applies without a question', async (page) => {
  await waitForScan(page);
  await row(page, NOT_SECRET.value).click();
  await page.click('#inspector [data-style="pixelate"]');
  assert.equal(await page.isVisible('#confirm-backdrop'), false);
  assert.equal((await regionOf(page, NOT_SECRET.value)).style.kind, 'pixelate');
  assert.equal(await page.isVisible('#inspector [data-fill]'), false, 'no colour for a reversible style');
});

pageTest('the colour and the protect switch change the region, each one undo step', async (page) => {
  await waitForScan(page);
  await row(page, NOT_SECRET.value).click();
  const original = await regionOf(page, NOT_SECRET.value);
  await page.click('#inspector [data-style="solid"]');
  await page.selectOption('#inspector [data-fill]', 'white');
  assert.equal((await regionOf(page, NOT_SECRET.value)).style.fill, 'white');
  await page.click('#inspector label.switch');
  const kept = await regionOf(page, NOT_SECRET.value);
  assert.equal(kept.is_protected, true);
  assert.equal(await row(page, NOT_SECRET.value).locator('.tag').textContent(), 'KEEP');
  assert.equal(await row(page, NOT_SECRET.value).locator('.row-lock').count(), 1);
  // A protected region ignores the style keys.
  await page.keyboard.press('Digit3');
  assert.equal((await regionOf(page, NOT_SECRET.value)).style.kind, 'solid');
  // The changed select gave up the focus, so the keys reach the page.
  await page.keyboard.press('Control+KeyZ');
  assert.equal((await regionOf(page, NOT_SECRET.value)).is_protected, false);
  await page.keyboard.press('Control+KeyZ');
  assert.equal((await regionOf(page, NOT_SECRET.value)).style.fill, original.style.fill);
});

pageTest('a group is removed in one step from its head', async (page) => {
  await waitForScan(page);
  const group = page.locator('#region-list .group').first();
  const count = Number(await group.locator('.group-count').textContent());
  await group.locator('.group-head').hover();
  await group.locator('[data-remove-group]').click();
  assert.equal(await regionCount(page), PLANNED.length - count);
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await regionCount(page), PLANNED.length);
});
