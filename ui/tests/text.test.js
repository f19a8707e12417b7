'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { parts } = require('./harness.js');
const { exportFormatFor, suggestedExportPath } = parts.export;
const { intakeFailureStatus, scanStatus } = parts.intake;
const { SNIP_HINT, cleanDictionary, languageCode, resolveSystemLanguage, storedTheme, tError, translate } = parts.preferences;
const { escapeHtml, fileName, mask, maskedMatch, pickPath, shortValue } = parts.text;

test('mask hides short values entirely and keeps two characters at each end of longer ones', () => {
  const cases = [
    ['', ''],
    [null, ''],
    ['abc', '•••'],
    ['secret', '••••••'],
    ['secret7', 'se•••t7'],
    ['hunter2-password-long', 'hu•••ng'],
    ['😀😀😀😀😀😀😀', '😀😀•••😀😀'],
  ];
  for (const [value, expected] of cases) assert.equal(mask(value), expected, String(value));
});

test('the inspector masks with at most 24 bullets and the allowlist link cuts at 16 characters', () => {
  assert.equal(maskedMatch('abcd'), '••••');
  assert.equal(maskedMatch('x'.repeat(40)), '•'.repeat(24));
  assert.equal(shortValue('a'.repeat(16)), 'a'.repeat(16));
  assert.equal(shortValue('abcdefghijklmnopqrstu'), 'abcdefghijklmnop…');
});

test('escapeHtml replaces the five markup characters', () => {
  assert.equal(escapeHtml(`<a href="x" title='y'>&</a>`),
    '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;');
  assert.equal(escapeHtml(null), '');
});

test('translate looks keys up and fills placeholders', () => {
  const dict = cleanDictionary({
    '{n} detections · {profile}': '{n} Treffer · {profile}',
    'Cancel': 'Abbrechen',
    'broken': 42,
  });
  const cases = [
    ['Cancel', undefined, 'Abbrechen'],
    ['Unknown key', undefined, 'Unknown key'],
    ['broken', undefined, 'broken'],
    ['{n} detections · {profile}', { n: 3, profile: 'Pentest Report' }, '3 Treffer · Pentest Report'],
    ['Allowlisted {value} for this session.', { value: 'a{value}b' }, 'Allowlisted a{value}b for this session.'],
    ['{error} and {error}', { error: '$& $1' }, '$& $1 and $& $1'],
    ['{missing} stays', { other: 1 }, '{missing} stays'],
    ['constructor', undefined, 'constructor'],
    ['__proto__', undefined, '__proto__'],
  ];
  for (const [key, values, expected] of cases) assert.equal(translate(dict, key, values), expected, key);
});

test('a dictionary that is not a flat object counts as none', () => {
  for (const parsed of [null, [], 'text', 7]) {
    assert.deepEqual(Object.keys(cleanDictionary(parsed)), []);
  }
});

test('system languages map onto the shipped ones', () => {
  const cases = [
    [['de-AT', 'en-US'], 'de-DE'],
    [['pt-PT'], 'pt-BR'],
    [['zh-TW'], 'zh-Hant'],
    [['zh-HK'], 'zh-Hant'],
    [['zh-Hant-TW'], 'zh-Hant'],
    [['zh-CN', 'fr-CA'], 'fr-FR'],
    [['zh-CN'], 'en'],
    [['zh'], 'en'],
    [['JA-jp'], 'ja'],
    [['it-CH'], 'it'],
    [['nl'], 'nl-NL'],
    [['es-ES'], 'es-MX'],
    [['sv-SE', 'ko-KR'], 'ko'],
    [['sv-SE'], 'en'],
    [[], 'en'],
    [undefined, 'en'],
  ];
  for (const [tags, expected] of cases) {
    assert.equal(resolveSystemLanguage(tags), expected, JSON.stringify(tags));
  }
});

test('a stored language that is not shipped counts as English; themes fall back to midnight', () => {
  assert.equal(languageCode('tlh', ['de-DE']), 'en');
  assert.equal(languageCode('../../etc', []), 'en');
  assert.equal(languageCode('system', ['ko-KR']), 'ko');
  assert.equal(languageCode('ja', ['de-DE']), 'ja');
  for (const [value, expected] of [['daylight', 'daylight'], ['hacker', 'hacker'], ['Hacker', 'midnight'], [null, 'midnight']]) {
    assert.equal(storedTheme(value), expected);
  }
});

test('error texts from the program are mapped to translations', () => {
  const dict = cleanDictionary({
    'No image loaded': 'Kein Bild geladen',
    [SNIP_HINT]: 'Schnipsel-Hinweis',
    'Capture cancelled': 'Aufnahme abgebrochen',
    'No image on the clipboard': 'Kein Bild in der Zwischenablage',
  });
  const t = (k, v) => translate(dict, k, v);
  const snip = "Could not open the screen snip tool. Capture with your desktop's screenshot tool, then paste into Murkline with Ctrl+V.";
  assert.equal(SNIP_HINT, snip);
  const cases = [
    ['No image loaded', 'Kein Bild geladen'],
    ['No image loaded ', 'No image loaded '],
    ['io error: disk full', 'io error: disk full'],
    [`launch failed: ${snip}`, 'Schnipsel-Hinweis'],
    [new Error('No image loaded'), 'Kein Bild geladen'],
  ];
  for (const [message, expected] of cases) assert.equal(tError(message, t), expected, String(message));

  const intake = [
    ['CANCELLED', 'Aufnahme abgebrochen'],
    ['capture CANCELLED by user', 'Aufnahme abgebrochen'],
    ['No image on the clipboard', 'Kein Bild in der Zwischenablage'],
    ['Malformed capture image', 'Malformed capture image'],
    ['No image loaded', 'Kein Bild geladen'],
  ];
  for (const [message, expected] of intake) assert.equal(intakeFailureStatus(message, t), expected, message);
});

test('the scan status counts the returned regions and notes private keys', () => {
  const t = (k, v) => translate({}, k, v);
  const r = (category) => ({ category });
  const note = ' · Private key: review the full block, including clipped lines.';
  const cases = [
    [[], 'No detections — review manually before exporting'],
    [[r('email')], '1 detection · Pentest Report'],
    [[r('privateKey')], '1 detection · Pentest Report' + note],
    [[r('email'), r('ipv4'), r('uuid')], '3 detections · Pentest Report'],
    [[r('email'), r('privateKey')], '2 detections · Pentest Report' + note],
  ];
  for (const [regions, expected] of cases) assert.equal(scanStatus(regions, 'Pentest Report', t), expected);
});

test('the suggested export path sits beside the source and drops one image extension', () => {
  const ms = 1765879200123;
  const cases = [
    ['C:\\shots\\login.PNG', 'C:\\shots\\login-redacted-1765879200123.png'],
    ['/home/ann/shots/a.jpeg', '/home/ann/shots/a-redacted-1765879200123.png'],
    ['/home/ann/shots/a.JpG', '/home/ann/shots/a-redacted-1765879200123.png'],
    ['/home/ann/shots/a.png.png', '/home/ann/shots/a.png-redacted-1765879200123.png'],
    ['/home/ann/shots/a.bmp', '/home/ann/shots/a.bmp-redacted-1765879200123.png'],
    ['/home/ann/shots/apng', '/home/ann/shots/apng-redacted-1765879200123.png'],
    ['(clipboard)', 'Screenshot-redacted-1765879200123.png'],
    ['(capture)', 'Screenshot-redacted-1765879200123.png'],
    [null, 'Screenshot-redacted-1765879200123.png'],
    ['', 'Screenshot-redacted-1765879200123.png'],
  ];
  for (const [path, expected] of cases) assert.equal(suggestedExportPath(path, ms), expected, String(path));
});

test('the export format follows the chosen extension; the file name is the last component', () => {
  const formats = [
    ['/x/out.JPEG', 'jpeg'], ['/x/out.jpg', 'jpeg'], ['/x/out.png', 'png'],
    ['/x/out', 'png'], ['/x/out.jpg.png', 'png'], ['/x/outjpg', 'png'],
  ];
  for (const [path, expected] of formats) assert.equal(exportFormatFor(path), expected, path);
  assert.equal(fileName('C:\\shots\\a-redacted.png'), 'a-redacted.png');
  assert.equal(fileName('/home/ann/b.png'), 'b.png');
  assert.equal(fileName('plain.png'), 'plain.png');
});

test('dialog results give a path from a text, an object or a list', () => {
  const cases = [
    ['/a.png', '/a.png'], [{ path: '/b.png' }, '/b.png'], [['/c.png', '/d.png'], '/c.png'],
    [[{ path: '/e.png' }], '/e.png'], [null, null], [undefined, null], ['', null], [[], null], [{}, null],
  ];
  for (const [result, expected] of cases) assert.equal(pickPath(result), expected, JSON.stringify(result));
});
