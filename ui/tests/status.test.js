'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { parts } = require('./harness.js');
const { BUSY_DELAY_MS, createStatus } = parts.status;

// A status line over a fake view, with the delayed callbacks run by hand.
function line() {
  const view = { text: null, spinner: false, setStatus(t) { view.text = t; }, setSpinner(on) { view.spinner = on; } };
  const timers = [];
  const status = createStatus(view, (cb, ms) => timers.push({ cb, ms }));
  const elapse = () => { for (const timer of timers.splice(0)) timer.cb(); };
  return { view, status, timers, elapse };
}

test('a step that ends before its delay shows nothing', () => {
  const { view, status, timers, elapse } = line();
  status.set('3 detections');
  const end = status.begin('Opening the image…');
  assert.deepEqual(timers.map((x) => x.ms), [BUSY_DELAY_MS]);
  end();
  elapse();
  assert.equal(view.text, '3 detections');
  assert.equal(view.spinner, false);
});

test('a long step shows its text and the spinner, then puts the line back', () => {
  const { view, status, elapse } = line();
  status.set('3 detections');
  const end = status.begin('Preparing the preview…');
  elapse();
  assert.equal(view.text, 'Preparing the preview…');
  assert.equal(view.spinner, true);
  end();
  end();
  assert.equal(view.text, '3 detections');
  assert.equal(status.text(), '3 detections');
  assert.equal(view.spinner, false);
});

test('a text said during a step is kept when the step ends', () => {
  const { view, status, elapse } = line();
  status.set('old');
  const end = status.begin('Preparing the export…');
  elapse();
  status.set('Export error: disk full');
  end();
  assert.equal(view.text, 'Export error: disk full');
});

test('overlapping steps never put back the text of a step that has ended', () => {
  const { view, status, elapse } = line();
  status.set('old');
  const endOpen = status.begin('Opening the image…');
  elapse();
  const endPreview = status.begin('Preparing the preview…');
  elapse();
  endOpen();
  assert.equal(view.text, 'Preparing the preview…');
  assert.equal(view.spinner, true);
  endPreview();
  assert.equal(view.text, 'old');
  assert.equal(view.spinner, false);
});

test('the scan keeps the spinner on past the end of a step, and a step without text keeps the line', () => {
  const { view, status, elapse } = line();
  status.set('Select an area to capture…');
  const end = status.begin(null);
  elapse();
  assert.equal(view.text, 'Select an area to capture…');
  assert.equal(view.spinner, true);
  status.setScanning(true);
  end();
  assert.equal(view.spinner, true);
  status.setScanning(false);
  assert.equal(view.spinner, false);
});
