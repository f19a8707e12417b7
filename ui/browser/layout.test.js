// The page's layout, themes and motion preference as chromium renders them.
'use strict';

const assert = require('node:assert/strict');
const {
  useBrowser, pageTest, waitForScan, waitForCalls, waitForStatus, hold, setAnswer, failNext, dictionaryOf, SHOT_PATH,
} = require('./page_harness.js');

useBrowser();

const panelWidths = (page) => page.evaluate(() => ({
  left: document.getElementById('regions').getBoundingClientRect().width,
  right: document.getElementById('inspector').getBoundingClientRect().width,
  hint: getComputedStyle(document.querySelector('.burn-hint')).display,
}));

for (const [width, left, right, hintShown] of [
  [1100, 230, 280, false],
  [1101, 264, 320, false],
  [1180, 264, 320, false],
  [1181, 264, 320, true],
]) {
  pageTest(`at ${width} px the side panels are ${left} and ${right} px and the key hint is ${hintShown ? 'shown' : 'hidden'}`,
    { width }, async (page) => {
      await waitForScan(page);
      const got = await panelWidths(page);
      assert.equal(got.left, left);
      assert.equal(got.right, right);
      assert.equal(got.hint !== 'none', hintShown);
      // The page fills the window and never scrolls.
      const overflow = await page.evaluate(() => ({
        x: document.documentElement.scrollWidth - window.innerWidth,
        y: document.documentElement.scrollHeight - window.innerHeight,
      }));
      assert.deepEqual(overflow, { x: 0, y: 0 });
    });
}

const THEMES = {
  midnight: {
    ground: '#0c0d10', panel: '#15161b', ink: '#c7ccd4', accent: '#ec8a3a', keep: '#46c46e',
    danger: '#e5484d', secret: '#ff4d33', scheme: 'dark',
  },
  daylight: {
    ground: '#f1f1f4', panel: '#fbfbfc', ink: '#2a2d33', accent: '#d9772a', keep: '#25a052',
    danger: '#e5484d', secret: '#d6331f', scheme: 'light',
  },
  hacker: {
    ground: '#000', panel: '#050606', ink: '#b9d8c4', accent: '#33e673', keep: '#46c46e',
    danger: '#e5484d', secret: '#ff4d33', scheme: 'dark',
  },
};

const themeLook = (page) => page.evaluate(() => {
  const css = getComputedStyle(document.documentElement);
  const v = (name) => css.getPropertyValue(`--${name}`).trim();
  return {
    theme: document.documentElement.getAttribute('data-theme'),
    ground: v('ground'), panel: v('panel'), ink: v('ink'), accent: v('accent'), keep: v('keep'),
    danger: v('danger'), secret: v('secret'), scheme: css.colorScheme,
    ticked: Array.from(document.querySelectorAll('[data-theme-choice]'))
      .filter((b) => getComputedStyle(b.querySelector('.tick')).visibility !== 'hidden'
        && getComputedStyle(b.querySelector('.tick')).opacity !== '0')
      .map((b) => b.getAttribute('data-theme-choice')),
    icon: document.getElementById('theme-icon').innerHTML,
    body: getComputedStyle(document.body).backgroundColor,
  };
});

pageTest('each theme chosen from the appearance menu applies its colours, ticks itself and is remembered', async (page) => {
  await waitForScan(page);
  const icons = new Set();
  for (const [theme, colours] of Object.entries(THEMES)) {
    await page.click('#btn-appearance');
    assert.equal(await page.isVisible('#appearance-menu'), true);
    await page.click(`[data-theme-choice="${theme}"]`);
    assert.equal(await page.isVisible('#appearance-menu'), false, 'choosing a theme closes the menu');
    const look = await themeLook(page);
    const { ticked, icon, body, theme: shown, ...vars } = look;
    assert.equal(shown, theme);
    assert.deepEqual(vars, colours);
    assert.deepEqual(ticked, [theme]);
    icons.add(icon);
    assert.equal(await page.evaluate(() => localStorage.getItem('murkline.theme')), theme);
  }
  assert.equal(icons.size, 3, 'every theme has its own icon');
  await page.reload();
  await waitForScan(page);
  assert.equal((await themeLook(page)).theme, 'hacker');
});

for (const [stored, shown] of [['daylight', 'daylight'], ['sepia', 'midnight'], [null, 'midnight']]) {
  pageTest(`a stored theme ${stored || 'of none'} shows ${shown}`, { storage: stored ? { 'murkline.theme': stored } : {} },
    async (page) => {
      await waitForScan(page);
      assert.equal((await themeLook(page)).theme, shown);
    });
}

pageTest('a click outside the appearance menu closes it', async (page) => {
  await waitForScan(page);
  await page.click('#btn-appearance');
  assert.equal(await page.isVisible('#appearance-menu'), true);
  await page.click('#status-bar');
  assert.equal(await page.isVisible('#appearance-menu'), false);
});

pageTest('the appearance button shows no tooltip over its own open menu', async (page) => {
  await waitForScan(page);
  const button = page.locator('#btn-appearance');
  await page.click('#btn-appearance');
  assert.equal(await button.getAttribute('title'), null);
  assert.equal(await button.getAttribute('aria-label'), 'Appearance');
  // A language chosen in the open menu re-translates the page and leaves it so.
  await page.selectOption('#language-select', 'de-DE');
  await page.waitForFunction(() => document.documentElement.lang === 'de-DE');
  assert.equal(await button.getAttribute('title'), null);
  await page.click('#status-bar');
  assert.equal(await button.getAttribute('title'), dictionaryOf('de-DE').Appearance);
});

for (const theme of ['midnight', 'daylight', 'hacker']) {
  pageTest(`the open lists of the selects take the ${theme} colours`, { storage: { 'murkline.theme': theme } }, async (page) => {
    await waitForScan(page);
    const look = await page.evaluate(() => {
      const css = getComputedStyle(document.documentElement);
      const probe = document.createElement('div');
      probe.style.color = css.getPropertyValue('--panel-2');
      document.body.append(probe);
      const panel = getComputedStyle(probe).color;
      probe.remove();
      return {
        panel,
        scheme: css.colorScheme,
        options: ['profile-select', 'language-select', 'scrub-select'].map((id) => {
          const o = getComputedStyle(document.getElementById(id).options[0]);
          return [o.backgroundColor, getComputedStyle(document.getElementById(id)).colorScheme];
        }),
      };
    });
    for (const [background, scheme] of look.options) {
      assert.equal(background, look.panel);
      assert.equal(scheme, look.scheme);
    }
  });
}

pageTest('a long status wraps in full beside the key hint', { storage: { 'murkline.appLanguage': 'de-DE' } }, async (page) => {
  await waitForScan(page);
  const hint = 'Could not open the screen snip tool. Capture with your desktop\'s screenshot tool, then paste into Murkline with Ctrl+V.';
  await failNext(page, 'capture_screenshot', hint);
  await page.click('#btn-capture');
  const german = dictionaryOf('de-DE')[hint];
  await waitForStatus(page, new RegExp(`^${german.slice(0, 20)}`));
  const got = await page.evaluate(() => {
    const line = document.getElementById('status-line');
    const box = line.getBoundingClientRect();
    const keys = document.getElementById('key-hint');
    const bar = document.getElementById('status-bar').getBoundingClientRect();
    return {
      text: line.textContent,
      clipped: line.scrollWidth > line.clientWidth || line.scrollHeight > line.clientHeight,
      overlap: keys.getBoundingClientRect().width > 0 && box.right > keys.getBoundingClientRect().left,
      inWindow: bar.bottom <= window.innerHeight && box.bottom <= bar.bottom,
      keysTitle: keys.title,
      pageScrolls: document.documentElement.scrollHeight > window.innerHeight,
    };
  });
  assert.deepEqual(got, {
    text: german, clipped: false, overlap: false, inWindow: true, pageScrolls: false,
    keysTitle: dictionaryOf('de-DE')['[space] preview   [1-4] style   [Alt] protect'],
  });
});

const animations = (page) => page.evaluate(() => Array.from(
  document.querySelectorAll('.block-cursor, #spinner'),
  (el) => getComputedStyle(el).animationName,
));

for (const reducedMotion of [false, true]) {
  pageTest(`the cursors and the spinner ${reducedMotion ? 'stand still' : 'animate'} ${reducedMotion ? 'with' : 'without'} reduced motion`,
    { reducedMotion, pendingOpen: null }, async (page) => {
      await hold(page, 'analyze');
      await setAnswer(page, 'dialogOpen', SHOT_PATH);
      await page.click('#btn-open');
      await waitForCalls(page, 'analyze', 1);
      assert.equal(await page.isVisible('#spinner'), true);
      const names = await animations(page);
      assert.ok(names.length >= 3);
      for (const name of names) assert.equal(name === 'none', reducedMotion, `animation ${name}`);
      await page.evaluate(() => window.__fakeShell.release('analyze'));
      await waitForScan(page);
    });
}

pageTest('before an image the empty state is shown and the image controls are off', { pendingOpen: null }, async (page) => {
  await page.waitForFunction(() => document.getElementById('status-line').textContent !== '');
  assert.equal(await page.isVisible('#empty-state'), true);
  assert.equal(await page.isVisible('#canvas'), false);
  assert.equal(await page.isVisible('#key-hint'), false);
  for (const id of ['btn-export', 'btn-zoom-in', 'btn-zoom-out', 'btn-zoom-fit', 'scrub-select']) {
    assert.equal(await page.isDisabled(`#${id}`), true, id);
  }
  assert.equal(await page.textContent('#status-line'), 'Paste a screenshot to begin  (Ctrl+V)');
});

pageTest('the panel toggles hide their panels, widen the canvas column and are remembered', async (page) => {
  await waitForScan(page);
  const canvasWidth = () => page.evaluate(() => document.getElementById('canvas-wrap').getBoundingClientRect().width);
  const wide = await canvasWidth();
  await page.click('#btn-toggle-regions');
  await page.keyboard.press('Control+Alt+KeyI');
  assert.equal(await page.isVisible('#regions'), false);
  assert.equal(await page.isVisible('#inspector'), false);
  assert.equal(await canvasWidth(), wide + 264 + 320);
  for (const id of ['btn-toggle-regions', 'btn-toggle-inspector']) {
    assert.equal(await page.evaluate((i) => document.getElementById(i).classList.contains('on'), id), false);
  }
  await page.reload();
  await waitForScan(page);
  assert.equal(await page.isVisible('#regions'), false);
  assert.equal(await page.isVisible('#inspector'), false);
  await page.click('#btn-toggle-inspector');
  assert.equal(await page.isVisible('#inspector'), true);
});
