// Text helpers every part of the page shares: markup escaping, masking of
// matched values, error texts and the paths the program's dialogs answer.
(function (page) {
  'use strict';

  function escapeHtml(text) {
    return String(text == null ? '' : text)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  }

  // Characters are counted as code points so a value never gets split
  // inside a surrogate pair.
  function chars(text) {
    return Array.from(String(text));
  }

  function mask(value) {
    if (!value) return '';
    const c = chars(value);
    if (c.length <= 6) return '•'.repeat(c.length);
    return c.slice(0, 2).join('') + '•••' + c.slice(-2).join('');
  }

  function maskedMatch(value) {
    return '•'.repeat(Math.min(chars(value).length, 24));
  }

  function shortValue(value) {
    const c = chars(value);
    return c.length > 16 ? c.slice(0, 16).join('') + '…' : String(value);
  }

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function deepCopy(value) {
    return JSON.parse(JSON.stringify(value));
  }

  function fileName(path) {
    const parts = String(path).split(/[\\/]/);
    return parts[parts.length - 1];
  }

  // A dialog answers a path text, an object with a path, or a list of them.
  function pickPath(result) {
    if (Array.isArray(result)) return result.length ? pickPath(result[0]) : null;
    if (typeof result === 'string') return result || null;
    if (result && typeof result === 'object' && typeof result.path === 'string') {
      return result.path || null;
    }
    return null;
  }

  page.text = { escapeHtml, mask, maskedMatch, shortValue, errorText, deepCopy, fileName, pickPath };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));
