// Every shipped translation rendered by chromium: no element left in English
// where its dictionary has a text, and the system language chosen from the
// browser's preferred languages.
'use strict';

const assert = require('node:assert/strict');
const {
  useBrowser, pageTest, waitForScan, dictionaryOf, LANGUAGE_FILES,
} = require('./page_harness.js');

useBrowser();

const CODES = LANGUAGE_FILES.map((f) => f.replace(/\.json$/, ''));

// What the page shows: its marked elements and every visible text and title.
const rendered = (page) => page.evaluate(() => {
  const visible = (el) => el && el.getClientRects().length > 0;
  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    if (text && visible(node.parentElement)) texts.push(text);
  }
  return {
    lang: document.documentElement.lang,
    marked: Array.from(document.querySelectorAll('[data-i18n]'), (el) => [el.getAttribute('data-i18n'), el.textContent]),
    // (a button whose open menu its tooltip would cover keeps only its name)
    titled: Array.from(document.querySelectorAll('[data-i18n-title]'),
      (el) => [el.getAttribute('data-i18n-title'), el.title || el.getAttribute('aria-label')]),
    zoomTitles: [document.getElementById('btn-zoom-in').title, document.getElementById('btn-zoom-out').title],
    titles: Array.from(document.querySelectorAll('[title]'), (el) => el.title),
    options: Array.from(document.querySelectorAll('option'), (o) => o.textContent),
    texts,
    status: document.getElementById('status-line').textContent,
  };
});

for (const code of CODES) {
  pageTest(`the ${code} translation renders every text of the page`, { storage: { 'murkline.appLanguage': code } },
    async (page) => {
      const dictionary = dictionaryOf(code);
      await waitForScan(page);
      // Show the inspector and the list in full: one region with a value selected.
      await page.locator('#region-list .row').first().click();
      await page.click('#btn-appearance');
      const got = await rendered(page);
      assert.equal(got.lang, code);
      for (const [key, text] of got.marked) {
        assert.ok(key in dictionary, `no translation of "${key}"`);
        assert.equal(text, dictionary[key], `text of "${key}"`);
      }
      for (const [key, title] of got.titled) {
        if (key === 'Zoom In' || key === 'Zoom Out') continue;
        assert.ok(key in dictionary, `no translation of the title "${key}"`);
        assert.equal(title, dictionary[key], `title "${key}"`);
      }
      assert.deepEqual(got.zoomTitles, [dictionary['Zoom In'], dictionary['Zoom Out']]);
      // No English text is left where the dictionary has another one.
      const untranslated = new Set(Object.keys(dictionary).filter((k) => dictionary[k] !== k && !/\{/.test(k)));
      const english = [...got.texts, ...got.titles, ...got.options].filter((text) => untranslated.has(text));
      assert.deepEqual(english, []);
      assert.ok(!got.status.startsWith('Scanning') && !/detections? ·/.test(got.status), got.status);
    });
}

for (const [locale, code] of [['de-AT', 'de-DE'], ['pt-PT', 'pt-BR'], ['zh-TW', 'zh-Hant'], ['zh-CN', 'en']]) {
  pageTest(`with the system language ${locale} the page is in ${code}`, { locale, pendingOpen: null }, async (page) => {
    await page.waitForFunction(() => document.getElementById('status-line').textContent !== '');
    assert.equal(await page.evaluate(() => document.documentElement.lang), code);
  });
}

pageTest('Korean text is drawn with real glyphs, not empty boxes', { storage: { 'murkline.appLanguage': 'ko' } }, async (page) => {
  await waitForScan(page);
  const distinct = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 48;
    canvas.height = 48;
    const ctx = canvas.getContext('2d');
    ctx.font = `32px ${getComputedStyle(document.body).fontFamily}`;
    const draw = (text) => {
      ctx.clearRect(0, 0, 48, 48);
      ctx.fillText(text, 4, 38);
      return Array.from(ctx.getImageData(0, 0, 48, 48).data).join(',');
    };
    // Without a Hangul font every syllable is the same missing-glyph box.
    return new Set(['한', '국', '어', '\u{10FFFD}'].map(draw)).size;
  });
  assert.equal(distinct, 4);
});
