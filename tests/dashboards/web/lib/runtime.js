// The runtime's script in a plain node context, for its pure functions (formatting, periods,
// templates, the static provider): no page, no document.
'use strict';
const vm = require('node:vm');
const { runtimeJs } = require('./harness');

function loadRuntime(extra = {}) {
    const context = Object.assign({ console, setTimeout, clearTimeout, setInterval, clearInterval, encodeURIComponent, navigator: {} }, extra);
    context.window = context;
    vm.createContext(context);
    vm.runInContext(runtimeJs(), context, { filename: 'dashboard.js' });
    return context.WQ;
}

module.exports = { loadRuntime };
