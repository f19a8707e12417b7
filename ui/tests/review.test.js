'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { ReviewDecisions } = require('../review.js');
const { finding, region } = require('./harness.js');

const copy = (v) => JSON.parse(JSON.stringify(v));
const ids = (list) => list.map((r) => r.id);

// Each scan gives its findings fresh ids, as the program does.
function scan(n, findings) {
  return findings.map(([category, value, x], i) => finding(`scan${n}-${i}`, category, value, { x: x || 10 }));
}

test('a first merge takes every planned region with its own id', () => {
  const decisions = new ReviewDecisions();
  const planned = scan(1, [['email', 'a@b.example'], ['ipv4', '10.0.0.1', 300]]);
  const result = decisions.merge(planned, []);
  assert.deepEqual(ids(result), ['scan1-0', 'scan1-1']);
  assert.deepEqual(result, planned);
});

test('an unedited suggestion is replaced by the fresh one under its old id', () => {
  const decisions = new ReviewDecisions();
  const first = decisions.merge(scan(1, [['email', 'a@b.example']]), []);
  const second = scan(2, [['email', 'a@b.example']]);
  second[0].label = '[EMAIL-1]';
  const result = decisions.merge(second, copy(first));
  assert.equal(result.length, 1);
  assert.equal(result[0].id, 'scan1-0');
  assert.equal(result[0].label, '[EMAIL-1]', 'the fresh suggestion is taken');
});

test('a deleted suggestion stays deleted across rescans until an undo brings it back', () => {
  const decisions = new ReviewDecisions();
  const first = decisions.merge(scan(1, [['email', 'a@b.example'], ['ipv4', '10.0.0.1', 300]]), []);
  const afterDelete = first.filter((r) => r.id !== 'scan1-0');
  const second = decisions.merge(scan(2, [['email', 'a@b.example'], ['ipv4', '10.0.0.1', 300]]), copy(afterDelete));
  assert.deepEqual(ids(second), ['scan1-1']);
  const third = decisions.merge(scan(3, [['email', 'a@b.example'], ['ipv4', '10.0.0.1', 300]]), copy(second));
  assert.deepEqual(ids(third), ['scan1-1'], 'still gone on the next scan');

  // Undo restores the deleted region; the next scan keeps it.
  const undone = copy(first);
  const fourth = decisions.merge(scan(4, [['email', 'a@b.example'], ['ipv4', '10.0.0.1', 300]]), undone);
  assert.deepEqual(ids(fourth), ['scan1-0', 'scan1-1']);
});

test('edits win over the fresh suggestion', () => {
  const edits = [
    ['moved', (r) => { r.x += 40; r.y += 5; }],
    ['restyled', (r) => { r.style.kind = 'blur'; }],
    ['refilled', (r) => { r.style.fill = 'white'; }],
    ['protected', (r) => { r.is_protected = true; }],
    ['label emptied', (r) => { r.label = null; }],
  ];
  for (const [name, edit] of edits) {
    const decisions = new ReviewDecisions();
    const planned = scan(1, [['email', 'a@b.example']]);
    planned[0].label = '[EMAIL-1]';
    const page = copy(decisions.merge(planned, []));
    edit(page[0]);
    const fresh = scan(2, [['email', 'a@b.example']]);
    fresh[0].label = '[EMAIL-2]';
    const result = decisions.merge(fresh, copy(page));
    assert.deepEqual(result, page, name);
  }
});

test('manual regions and chrome strips stay at the front in their order', () => {
  const decisions = new ReviewDecisions();
  const strip = region('strip', { chrome_title: 'Top Panel', h: 32 });
  const manual = region('manual', { x: 500 });
  const first = decisions.merge(scan(1, [['email', 'a@b.example']]), [strip, manual]);
  assert.deepEqual(ids(first), ['strip', 'manual', 'scan1-0']);
  const second = decisions.merge(scan(2, [['ipv4', '10.0.0.1', 300], ['email', 'a@b.example']]), copy(first));
  assert.deepEqual(ids(second), ['strip', 'manual', 'scan2-0', 'scan1-0']);
});

test('a suggestion the scan no longer plans stays only when the user edited it', () => {
  const decisions = new ReviewDecisions();
  const first = copy(decisions.merge(scan(1, [['email', 'a@b.example'], ['ipv4', '10.0.0.1', 300]]), []));
  first[0].style.kind = 'pixelate';
  // Both values allowlisted: the scan plans nothing.
  const result = decisions.merge([], copy(first));
  assert.deepEqual(ids(result), ['scan1-0']);
  assert.equal(result[0].style.kind, 'pixelate');
});

test('two identical findings in one scan keep distinct ids', () => {
  const decisions = new ReviewDecisions();
  const twins = [finding('a', 'email', 'x@y.example'), finding('b', 'email', 'x@y.example')];
  const first = decisions.merge(twins, []);
  assert.deepEqual(ids(first), ['a', 'b']);
  const again = decisions.merge([finding('c', 'email', 'x@y.example'), finding('d', 'email', 'x@y.example')], copy(first));
  assert.deepEqual(ids(again), ['a', 'b']);
  assert.equal(new Set(ids(again)).size, again.length);
});

test('the merge keeps its own copies, so page edits do not leak into them', () => {
  const decisions = new ReviewDecisions();
  const page = decisions.merge(scan(1, [['email', 'a@b.example']]), []);
  page[0].x = 999; // the page edits the very object it was given
  const result = decisions.merge(scan(2, [['email', 'a@b.example']]), page);
  assert.equal(result[0].x, 999, 'the edit is recognised as an edit');
});
