// Loads the page's main script (every asset file in name order) into a fresh context for the
// pure-function tests; the DOM-free parts run without a browser.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const jsDir = path.join(__dirname, '..', '..', '..', '..', 'dashboards', 'assets', 'js');

function loadWQ(extra) {
  const ctx = { console, Math, Date, JSON, parseFloat, parseInt, isFinite, String, Number, Array, Object, RegExp };
  ctx.window = ctx;
  Object.assign(ctx, extra || {});
  vm.createContext(ctx);
  const files = fs.readdirSync(jsDir).filter((f) => f.endsWith('.js')).sort();
  if (!files.some((f) => f < '50')) vm.runInContext('var WQ = {};', ctx);
  for (const f of files) vm.runInContext(fs.readFileSync(path.join(jsDir, f), 'utf8'), ctx, { filename: f });
  if (!ctx.WQ.esc) {
    vm.runInContext("WQ.esc = function (s) { return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/\"/g, '&quot;').replace(/'/g, '&#39;'); };", ctx);
  }
  return ctx.WQ;
}

module.exports = { loadWQ, jsDir };
