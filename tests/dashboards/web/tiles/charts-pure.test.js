'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadRuntime } = require('../lib/runtime');

const WQ = loadRuntime();
const count = (html, cls) => (html.match(new RegExp('class="' + cls + '[ "]', 'g')) || []).length;

test('axis ticks for typical ranges', () => {
  for (const [lo, hi, ticks] of [
    [0, 87, [0, 25, 50, 75, 100]],
    [0, 100, [0, 25, 50, 75, 100]],
    [0, 1, [0, 0.25, 0.5, 0.75, 1]],
    [0, 0, [0, 0.25, 0.5, 0.75, 1]],
    [-30, 70, [-50, -25, 0, 25, 50, 75]],
    [0, 4300, [0, 2000, 4000, 6000]],
    [12, 19, [0, 5, 10, 15, 20]],
    [-8, -2, [-8, -6, -4, -2, 0]],
    [0, 0.037, [0, 0.01, 0.02, 0.03, 0.04]],
  ]) {
    assert.deepStrictEqual(Array.from(WQ.niceAxis(lo, hi).ticks), ticks, `${lo}..${hi}`);
  }
});

test('axis steps are 1, 2, 2.5, 5 or 10 times a power of ten, about four of them', () => {
  let seed = 7;
  const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  for (let n = 0; n < 2000; n++) {
    const hi = rnd() * 10 ** Math.floor(rnd() * 12 - 4), lo = rnd() < 0.3 ? -rnd() * hi : 0;
    const ax = WQ.niceAxis(lo, hi);
    const m = ax.step / 10 ** Math.floor(Math.log10(ax.step) + 1e-9);
    assert.ok([1, 2, 2.5, 5].some((x) => Math.abs(x - m) < 1e-6), `step ${ax.step} for ${lo}..${hi}`);
    const steps = Math.round((ax.max - ax.min) / ax.step);
    assert.ok(steps >= 2 && steps <= 5, `${steps} steps for ${lo}..${hi}`);
    assert.ok(ax.min <= lo && ax.max >= hi);
  }
});

test('least squares line', () => {
  assert.deepStrictEqual({ ...WQ.leastSquares([1, 3, 5, 7]) }, { a: 1, b: 2, n: 4 });
  const gap = WQ.leastSquares([2, null, 6, 8]);
  assert.ok(Math.abs(gap.a - 2) < 1e-9 && Math.abs(gap.b - 2) < 1e-9 && gap.n === 3);
  assert.strictEqual(WQ.leastSquares([5]), null);
});

const rows = ['Styczeń', 'Luty', 'Marzec', 'Kwiecień', 'Maj'].map((m, i) => ({ M: m, A: 10 + i * 5, B: 7 - i, P: 30, F: i > 2 ? 40 + i : null }));
const two = [{ column: 'A', label: 'Sprzedaż' }, { column: 'B', label: 'Koszty' }];

test('each chart kind draws its bars, points or slices', () => {
  for (const [kind, series, cls, n] of [
    ['columns', two, 'wq-bar', 10], ['line', two, 'wq-pt', 10], ['bars', two, 'wq-bar', 10],
    ['stacked', two, 'wq-bar', 10], ['stacked100', two, 'wq-bar', 10], ['pie', two.slice(0, 1), 'wq-slice', 5],
    ['donut', two.slice(0, 1), 'wq-slice', 5], ['funnel', two.slice(0, 1), 'wq-slice', 5],
    ['funnelbar', two.slice(0, 1), 'wq-bar', 5], ['radar', two, 'wq-pt', 10],
  ]) {
    const html = WQ.chartSvg({ kind, category: 'M', series }, rows, 400);
    assert.strictEqual(count(html, cls), n, kind);
  }
});

test('series from a column: one series per distinct value', () => {
  const data = [{ M: 'a', S: 'x', V: 1 }, { M: 'a', S: 'y', V: 2 }, { M: 'b', S: 'x', V: 3 }, { M: 'b', S: 'x', V: 4 }];
  const m = WQ.chartModel({ category: 'M', seriesFrom: { column: 'S', value: 'V' } }, data);
  assert.deepStrictEqual(Array.from(m.series, (s) => [s.name, Array.from(s.values)]), [['x', [1, 7]], ['y', [2, null]]]);
});

test('series from a column draw one series per distinct value in every chart kind', () => {
  // three customers over three months; Beta has no February
  const data = [['sty', 'Alfa', 5], ['sty', 'Beta', 3], ['sty', 'Gamma', 1], ['lut', 'Alfa', 6], ['lut', 'Gamma', 2],
    ['mar', 'Alfa', 7], ['mar', 'Beta', 4], ['mar', 'Gamma', 3]].map(([M, S, V]) => ({ M, S, V }));
  const legend = (html) => Array.from(html.matchAll(/<span class="wq-lg[^"]*"><i[^>]*><\/i>([^<]*)<\/span>/g), (m) => m[1]);
  for (const [kind, cls, marks] of [
    ['line', 'wq-line', 3], ['columns', 'wq-bar', 8], ['bars', 'wq-bar', 8], ['stacked', 'wq-bar', 8],
    ['stacked100', 'wq-bar', 8], ['radar', 'wq-radar', 3],
  ]) {
    const html = WQ.chartSvg({ kind, category: 'M', seriesFrom: { column: 'S', value: 'V' } }, data, 400);
    assert.strictEqual(count(html, cls), marks, kind);
    assert.deepStrictEqual(legend(html), ['Alfa', 'Beta', 'Gamma'], kind);
  }
  const line = WQ.chartSvg({ kind: 'line', category: 'M', seriesFrom: { column: 'S', value: 'V' } }, data, 400);
  const paths = Array.from(line.matchAll(/<path class="wq-line [^"]*" d="([^"]*)"/g), (m) => m[1]);
  // a missing value breaks the line: Beta is two single points, the others run through all three months
  assert.deepStrictEqual(paths.map((d) => (d.match(/[ML]/g) || []).join('')), ['MLL', 'MM', 'MLL']);
});

test('a mixed column chart draws its line series, right axis and dashed line', () => {
  const def = { kind: 'columns', category: 'M', series: [...two, { column: 'P', label: 'Plan' }],
    seriesKinds: { B: 'line', P: 'line' }, seriesAxis: { B: 'right' }, seriesLines: { P: 'dash' } };
  const html = WQ.chartSvg(def, rows, 400);
  assert.strictEqual(count(html, 'wq-bar'), 5);
  assert.strictEqual(count(html, 'wq-line'), 2);
  assert.match(html, /class="wq-line [^"]*wq-right"/);
  assert.match(html, /class="wq-line [^"]*wq-dash" stroke-dasharray/);
  assert.ok(count(html, 'wq-tick wq-rtick') >= 3);
  assert.strictEqual(WQ.chartSvg({ kind: 'columns', category: 'M', series: two }, rows, 400).indexOf('wq-rtick'), -1);
});

test('trend from three points, forecast, goal and value labels', () => {
  const base = { kind: 'columns', category: 'M', series: two.slice(0, 1), trend: true };
  assert.strictEqual(count(WQ.chartSvg(base, rows.slice(0, 2), 400), 'wq-trend'), 0);
  assert.strictEqual(count(WQ.chartSvg(base, rows.slice(0, 3), 400), 'wq-trend'), 1);
  const fc = WQ.chartSvg({ ...base, trend: false, forecast: 'F' }, rows, 400);
  assert.match(fc, /class="wq-fc" stroke-dasharray/);
  assert.match(fc, />prognoza</);
  assert.match(WQ.chartSvg({ ...base, forecast: 'F', forecastCaption: 'plan Q3' }, rows, 400), />plan Q3</);
  const goal = WQ.chartSvg({ ...base, goal: 30, goalCaption: 'Cel' }, rows, 400);
  assert.strictEqual(count(goal, 'wq-goal'), 1);
  assert.match(goal, />Cel</);
  assert.strictEqual(count(WQ.chartSvg({ ...base, goal: 'P' }, rows, 400), 'wq-goal'), 1);
  assert.strictEqual(count(WQ.chartSvg({ ...base, valueLabels: 'auto' }, rows, 400), 'wq-vl'), 5);
  assert.strictEqual(count(WQ.chartSvg({ ...base, changeLabels: 'above' }, rows, 400), 'wq-chg'), 4);
});

test('category labels are cut to labelChars and thinned to fit', () => {
  const cats = (html) => Array.from(html.matchAll(/class="wq-cat"[^>]*>([^<]*)</g), (m) => m[1]);
  assert.deepStrictEqual(cats(WQ.chartSvg({ category: 'M', series: two }, rows, 400)), ['Sty', 'Lut', 'Mar', 'Kwi', 'Maj']);
  assert.deepStrictEqual(cats(WQ.chartSvg({ category: 'M', series: two, labelChars: 5 }, rows, 400)), ['Stycz', 'Luty', 'Marze', 'Kwiec', 'Maj']);
  const many = Array.from({ length: 60 }, (_, i) => ({ M: 'D' + i, A: i }));
  const shown = cats(WQ.chartSvg({ kind: 'line', category: 'M', series: two.slice(0, 1) }, many, 500));
  assert.ok(shown.length < 60 && shown.length >= 5, String(shown.length));
  assert.strictEqual(shown[0], 'D0');
});

test('data text in a chart is escaped', () => {
  const bad = [{ M: '<img src=x onerror=alert(1)>', A: 1 }, { M: '"quote\'', A: 2 }];
  const html = WQ.chartSvg({ kind: 'pie', category: 'M', series: [{ column: 'A', label: '</script><b>' }], labelChars: 40 }, bad, 300);
  assert.ok(!/<img|<\/script|<b>/.test(html), html);
  assert.match(html, /&lt;img src=x/);
});

// An SVG arc whose end is its start draws nothing; every arc of a slice must get somewhere.
function arcsThatGoNowhere(d) {
  const tokens = d.match(/[MLAZ]|-?\d+(?:\.\d+)?/g);
  let at = null, start = null, bad = 0;
  for (let i = 0; i < tokens.length;) {
    const cmd = tokens[i++];
    if (cmd === 'M' || cmd === 'L') { at = tokens.slice(i, i + 2).join(' '); if (cmd === 'M') start = at; i += 2; }
    else if (cmd === 'A') { const end = tokens.slice(i + 5, i + 7).join(' '); if (end === at) bad++; at = end; i += 7; }
    else if (cmd === 'Z') at = start;
  }
  return bad;
}

test('a slice that is the whole pie or donut is a full ring, not a line', () => {
  const one = [{ M: 'Jedyny', A: 42 }], zeros = [{ M: 'A', A: 0 }, { M: 'B', A: 17 }, { M: 'C', A: 0 }];
  for (const [kind, data] of [['pie', one], ['donut', one], ['pie', zeros], ['donut', zeros]]) {
    for (const width of [120, 300, 777]) {
      const html = WQ.chartSvg({ kind, category: 'M', series: [{ column: 'A', label: 'Kwota' }] }, data, width);
      const paths = [...html.matchAll(/<path class="wq-slice[^"]*"[^>]* d="([^"]+)"/g)].map((m) => m[1]);
      assert.strictEqual(paths.length, 1, `${kind} ${width}`);
      assert.strictEqual(arcsThatGoNowhere(paths[0]), 0, `${kind} ${width}: ${paths[0]}`);
      assert.strictEqual((paths[0].match(/A/g) || []).length, kind === 'donut' ? 4 : 2, `${kind} ${width}`);
    }
  }
});
