'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadRuntime } = require('../lib/runtime');

const WQ = loadRuntime();

test('numeric filter-row grammar', () => {
  // [typed, formatted value, raw value, passes]
  for (const [typed, f, v, want] of [
    ['5553', '5\u00a0553', 5553, true], ['5553', '5\u00a0554', 5554, false],
    ['>1000', '1\u00a0000,5', 1000.5, true], ['>1000', '1\u00a0000', 1000, false],
    ['>=1000', '1\u00a0000', 1000, true], ['<=0', '\u22121', -1, true], ['< 5', '5', 5, false],
    ['10..50', '10', 10, true], ['10..50', '50', 50, true], ['10..50', '50,1', 50.1, false], ['50..10', '20', 20, true],
    ['<>0', '0', 0, false], ['<>0', '3', 3, true], ['<>0', '\u2014', null, true], ['=7', '7', 7, true],
    ['1 000,5', '1\u00a0000,5', 1000.5, true], ['1 000,5', '1\u00a0000', 1000, false], ['-2', '\u22122', -2, true],
    ['00 zł', '1\u00a0000 zł', 1000, true], ['1000zł', '1\u00a0000 zł', 1000, true], ['abc', '1\u00a0000', 1000, false],
    ['>1000', '\u2014', null, false], ['5553', '\u2014', null, false],
    ['.*', '1', 1, false], ['<script>', '<script>', null, true],
  ]) {
    assert.strictEqual(WQ.colFilter(typed, true)(f, v), want, `${typed} on ${f}`);
  }
});

test('text filter-row: case-insensitive substring, typed text taken literally', () => {
  for (const [typed, f, want] of [
    ['kow', 'Jan Kowalski', true], ['KOW', 'jan kowalski', true], ['an k', 'Jan Kowalski', true],
    ['xyz', 'Jan Kowalski', false], ['.*', 'Jan', false], ['a.c', 'abc', false], ['(', 'x (y)', true],
    ['<b>', 'a <b> c', true], ['>1000', '1000', false],
  ]) {
    assert.strictEqual(WQ.colFilter(typed, false)(f, f), want, `${typed} on ${f}`);
  }
  assert.strictEqual(WQ.colFilter('   ', false), null);
});

test('due-date pills', () => {
  const today = new Date(2025, 2, 12);
  for (const [value, done, text, tone] of [
    ['2025-03-09', false, '\u26a0 3 dni po', 'bad'],
    ['2025-03-11', false, 'wczoraj', 'bad'],
    ['2025-03-12', false, 'dzi\u015b', 'warn'],
    ['2025-03-12 14:30:00', false, 'dzi\u015b 14:30', 'warn'],
    ['2025-03-13 00:00:00', false, 'jutro', 'accent'],
    ['2025-03-13 08:05:00', false, 'jutro 08:05', 'accent'],
    ['2025-03-20', false, '20.03', 'muted'],
    ['2026-01-02', false, '02.01.2026', 'muted'],
    [null, false, 'bez terminu', 'muted'],
    ['', true, 'bez terminu', 'muted'],
    ['2025-03-09', true, '09.03', 'ok'],
    ['2025-03-12', true, 'dzi\u015b', 'ok'],
  ]) {
    assert.deepStrictEqual({ ...WQ.dueInfo(value, today, done) }, { text, tone }, `${value} ${done}`);
  }
});

test('cross-tabulation against a hand-computed table', () => {
  const rows = [
    { R: 'Wt', C: 2, V: 10 }, { R: 'Pn', C: 1, V: 4 }, { R: 'Pn', C: 2, V: 6 }, { R: 'Wt', C: 1, V: null },
    { R: 'Pn', C: 1, V: 2 }, { R: 'Śr', C: 10, V: 'x' },
  ];
  const x = WQ.crossTab({ row: 'R', col: 'C', rowOrder: ['Pn', 'Nd'] }, rows, ['V']);
  assert.deepStrictEqual(Array.from(x.rows), ['Pn', 'Wt', 'Śr']);
  assert.deepStrictEqual(Array.from(x.cols), ['1', '2', '10']); // numeric keys ascending
  const cell = (r, c, agg) => WQ.aggOf(x.cell(r, c), agg);
  for (const [r, c, agg, want] of [
    ['Pn', '1', 'sum', 6], ['Pn', '1', 'count', 2], ['Pn', '1', 'avg', 3], ['Pn', '1', 'min', 2], ['Pn', '1', 'max', 4],
    ['Pn', '1', 'first', 4], ['Wt', '1', 'sum', null], ['Wt', '1', 'count', 1], ['Wt', '10', 'count', null],
    ['Śr', '10', 'first', 'x'], ['Śr', '10', 'sum', null],
  ]) {
    assert.strictEqual(cell(r, c, agg), want, `${r}/${c}/${agg}`);
  }
  assert.strictEqual(WQ.aggOf(x.rowTotal('Pn'), 'sum'), 12);
  assert.strictEqual(WQ.aggOf(x.rowTotal('Wt'), 'avg'), 10);
  assert.strictEqual(WQ.aggOf(x.colTotal('1'), 'count'), 3);
  assert.strictEqual(WQ.aggOf(x.total(), 'sum'), 22);
  assert.strictEqual(WQ.aggOf(x.total(), 'count'), 6);
  const appear = WQ.crossTab({ row: 'R', col: 'C' }, rows, ['']);
  assert.deepStrictEqual(Array.from(appear.rows), ['Wt', 'Pn', 'Śr']);
});
