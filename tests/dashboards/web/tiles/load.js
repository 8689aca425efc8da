// Loads the page's main script (every asset file in name order) into a fresh context for the
// pure-function tests; the DOM-free parts run without a browser.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const jsDir = path.join(__dirname, '..', '..', '..', '..', 'dashboards', 'assets', 'js');


function loadWQ(extra) {
  const ctx = { console, Math, Date, JSON, parseFloat, parseInt, isFinite, String, Number, Array, Object, RegExp, setTimeout, clearTimeout };
  const noop = () => {};
  const el = () => ({ style: { setProperty: noop }, addEventListener: noop, className: '' });
  ctx.window = ctx;
  ctx.addEventListener = noop;
  ctx.navigator = { userAgent: 'node', maxTouchPoints: 0 };
  ctx.location = { pathname: '/t.html', hash: '' };
  // Only what the scripts touch while loading; the tests call pure functions.
  ctx.document = { addEventListener: noop, documentElement: el(), body: el(), getElementById: () => null, querySelectorAll: () => [] };
  Object.assign(ctx, extra || {});
  vm.createContext(ctx);
  const files = fs.readdirSync(jsDir).filter((f) => f.endsWith('.js')).sort();
  for (const f of files) vm.runInContext(fs.readFileSync(path.join(jsDir, f), 'utf8'), ctx, { filename: f });
  return ctx.WQ;
}

module.exports = { loadWQ, jsDir };
