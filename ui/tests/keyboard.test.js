'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { parts } = require('./harness.js');
const { keyAction } = parts.input;

const KEY_OF = { Space: ' ', Digit1: '1', Digit2: '2', Digit3: '3', Digit4: '4' };

// "Ctrl+Shift+KeyE", "Meta+KeyZ", "Delete", "Space" ...
function press(spec, extra = {}) {
  const parts = spec.split('+');
  const last = parts.pop();
  const ev = { ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, repeat: false };
  for (const p of parts) ev[{ Ctrl: 'ctrlKey', Meta: 'metaKey', Shift: 'shiftKey', Alt: 'altKey' }[p]] = true;
  if (['Delete', 'Backspace', 'Escape', 'Enter'].includes(last)) {
    ev.key = last;
    ev.code = last;
  } else {
    ev.code = last;
    ev.key = KEY_OF[last] || last.replace(/^Key/, '').toLowerCase();
  }
  return Object.assign(ev, extra);
}

const idle = { exporting: false, confirmOpen: false, inTextField: false, textSelected: false, hasSelection: false };

test('the keyboard map', () => {
  const cases = [
    // [keys, context, action, browser default suppressed]
    ['Ctrl+Shift+KeyE', {}, 'export', true],
    ['Meta+Shift+KeyE', {}, 'export', true],
    ['Ctrl+Shift+Digit2', {}, 'capture', true],
    ['Ctrl+Alt+KeyI', {}, 'toggleInspector', true],
    ['Ctrl+KeyO', {}, 'open', true],
    ['Ctrl+KeyV', {}, 'paste', true],
    ['Ctrl+KeyC', {}, 'copy', true],
    ['Ctrl+KeyC', { textSelected: true }, null, false],
    ['Ctrl+KeyZ', {}, 'undo', true],
    ['Ctrl+Shift+KeyZ', {}, 'redo', true],
    ['Ctrl+KeyY', {}, 'redo', true],
    ['Ctrl+Digit0', {}, 'fit', true],
    ['Ctrl+Equal', {}, 'zoomIn', true],
    ['Ctrl+NumpadAdd', {}, 'zoomIn', true],
    ['Ctrl+Minus', {}, 'zoomOut', true],
    ['Ctrl+NumpadSubtract', {}, 'zoomOut', true],
    ['Ctrl+KeyA', {}, 'selectAll', true],
    ['Space', {}, 'previewOn', true],
    ['Delete', { hasSelection: true }, 'delete', false],
    ['Backspace', { hasSelection: true }, 'delete', false],
    ['Delete', {}, null, false],
    ['Digit1', { hasSelection: true }, 'style:solid', false],
    ['Digit2', { hasSelection: true }, 'style:labeled', false],
    ['Digit3', { hasSelection: true }, 'style:blur', false],
    ['Digit4', { hasSelection: true }, 'style:pixelate', false],
    ['Digit3', {}, null, false],
    ['Alt+Digit3', { hasSelection: true }, null, false],
    ['Digit5', { hasSelection: true }, null, false],
    ['Numpad3', { hasSelection: true }, null, false],
    ['Escape', {}, 'escape', false],
    ['KeyX', {}, null, false],
    // Text fields keep ordinary keys; the global shortcuts still work.
    ['Ctrl+Shift+Digit2', { inTextField: true }, 'capture', true],
    ['Ctrl+KeyO', { inTextField: true }, 'open', true],
    ['Ctrl+KeyV', { inTextField: true }, null, false],
    ['Ctrl+KeyZ', { inTextField: true }, null, false],
    ['Space', { inTextField: true }, null, false],
    ['Delete', { inTextField: true, hasSelection: true }, null, false],
    // The style confirmation: only Escape is handled.
    ['Escape', { confirmOpen: true }, 'cancelConfirm', false],
    ['Delete', { confirmOpen: true, hasSelection: true }, null, false],
    ['Digit1', { confirmOpen: true, hasSelection: true }, null, false],
    ['Ctrl+Shift+KeyE', { confirmOpen: true }, null, false],
    ['Ctrl+KeyV', { confirmOpen: true }, null, false],
    // During an export every key is swallowed.
    ['Space', { exporting: true }, null, true],
    ['Escape', { exporting: true }, null, true],
    ['Ctrl+Shift+KeyE', { exporting: true, confirmOpen: true }, null, true],
    ['KeyX', { exporting: true }, null, true],
  ];
  for (const [keys, ctx, action, prevent] of cases) {
    const got = keyAction(press(keys), Object.assign({}, idle, ctx));
    assert.deepEqual(got, { action, prevent }, `${keys} ${JSON.stringify(ctx)}`);
  }
});

test('keys are recognised by position, not by the character they type', () => {
  // A German layout types "z" on KeyY and "y" on KeyZ; Shift+2 types "@" or a quote.
  assert.equal(keyAction(press('Ctrl+KeyZ', { key: 'y' }), idle).action, 'undo');
  assert.equal(keyAction(press('Ctrl+Shift+Digit2', { key: '"' }), idle).action, 'capture');
  assert.equal(keyAction(press('Ctrl+KeyA', { key: 'q' }), idle).action, 'selectAll');
});

test('an auto-repeated Space does not start the preview again but is still suppressed', () => {
  assert.deepEqual(keyAction(press('Space', { repeat: true }), idle), { action: null, prevent: true });
});
