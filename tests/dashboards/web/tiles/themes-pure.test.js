'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadRuntime } = require('../lib/runtime');
const table = require('./themes.json');

const WQ = loadRuntime();

function hexRgb(h) {
  return [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16));
}
// WCAG 2 relative luminance, written out again here from the definition.
function lum(h) {
  const c = hexRgb(h).map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}
function ratio(a, b) {
  const x = lum(a), y = lum(b);
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

test('every theme variant gives the table values, -rgb triples and on- colours', () => {
  assert.strictEqual(WQ.THEME_ORDER.length, 11);
  assert.deepStrictEqual(Array.from(WQ.THEME_KEYS), table.keys);
  for (const t of table.themes) {
    for (const variant of ['light', 'dark']) {
      const got = Object.fromEntries(WQ.themeProps(t.key, variant === 'dark').map((p) => [p[0], p[1]]));
      const set = t[variant];
      for (const k of table.keys) {
        assert.strictEqual(got['--wq-' + k], set[k], `${t.key} ${variant} ${k}`);
        if (/^#[0-9a-f]{6}$/i.test(set[k])) assert.strictEqual(got['--wq-' + k + '-rgb'], hexRgb(set[k]).join(','));
        else assert.strictEqual(got['--wq-' + k + '-rgb'], undefined);
      }
      const darker = lum(set.bg) <= lum(set.text) ? set.bg : set.text;
      for (const [on, base] of [['on-ok', 'ok'], ['on-bad', 'bad'], ['on-hl', 'hl']]) {
        const want = ratio('#ffffff', set[base]) >= ratio(darker, set[base]) ? '#ffffff' : darker;
        assert.strictEqual(got['--wq-' + on], want, `${t.key} ${variant} ${on}`);
      }
    }
  }
  const labels = Array.from(WQ.THEME_ORDER, (k) => WQ.THEMES[k].label);
  assert.deepStrictEqual(labels, table.themes.map((t) => t.label));
});

test('theme keys: ciemny is the default dark, unknown keys the default', () => {
  for (const [key, dark, want] of [
    ['ciemny', false, { key: 'domyslny', dark: true }],
    ['nord', true, { key: 'nord', dark: true }],
    ['nie-ma-takiego', false, { key: 'domyslny', dark: false }],
    ['', true, { key: 'domyslny', dark: true }],
    [undefined, false, { key: 'domyslny', dark: false }],
  ]) {
    assert.deepStrictEqual({ ...WQ.resolveTheme(key, dark) }, want, String(key));
  }
});

test('the on- colour picks white or the darker of background and text', () => {
  const light = { bg: '#f4f7fb', text: '#0b1f55' }, dark = { bg: '#0d1524', text: '#e6edf7' };
  for (const [colour, set, want] of [
    ['#b3261e', light, '#ffffff'], // deep red: white reads better
    ['#ffc27a', dark, '#0d1524'], // light orange on a dark set: the background is the darker
    ['#ffffff', light, '#0b1f55'], // white on white never wins
    ['#000000', dark, '#ffffff'],
  ]) {
    assert.strictEqual(WQ.onColour(colour, set), want, colour);
  }
});

test('old-browser copy replaces every --wq- reference and keeps others', () => {
  const vals = { '--wq-bg': '#fff', '--wq-accent': '#123456' };
  for (const [css, want] of [
    ['a{color:var(--wq-accent)}', 'a{color:#123456}'],
    ['a{color:var( --wq-accent , red)}', 'a{color:#123456}'],
    ['a{border-radius:var(--wq-radius)}', 'a{border-radius:12px}'],
    ['a{border-radius:var(--wq-radius,4px)}', 'a{border-radius:12px}'],
    ['a{color:var(--wq-nope, rgba(0,0,0,.5))}', 'a{color:rgba(0,0,0,.5)}'],
    ['a{color:var(--wq-nope,var(--wq-bg))}', 'a{color:#fff}'],
    ['a{color:var(--wq-nope)}', 'a{color:inherit}'],
    ['a{box-shadow:0 1px var(--wq-x,var(--wq-y,var(--wq-accent)))}', 'a{box-shadow:0 1px #123456}'],
    ['a{width:var(--other)}', 'a{width:var(--other)}'],
  ]) {
    assert.strictEqual(WQ.inlineThemeVars(css, vals), want, css);
  }
});
