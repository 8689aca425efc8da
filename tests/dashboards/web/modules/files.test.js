// The module files as the page builder embeds them: ASCII (the builder assembles pages in
// Windows-1250), scripts that parse as ES5 and cannot end their script block, style sheets that
// cannot end their style block; the runtime's named icons.
'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const acorn = require('acorn');
const { moduleFile } = require('./modules');
const { SOURCE_DIR } = require('../lib/harness');

const OWN = ['cal.css', 'cal.js', 'chartx.css', 'gauge.css', 'heat.css', 'log.css', 'log.js', 'map.css', 'map.js', 'pv.css', 'table.css'];

describe('module files', () => {
    it('are ASCII, scripts parse as ES5, nothing closes its block', () => {
        for (const name of OWN.concat(['leaflet.js', 'leaflet.css'])) {
            const text = moduleFile(name);
            assert.ok(text.length > 0, name);
            if (!name.startsWith('leaflet.')) assert.doesNotMatch(text, /[^\x00-\x7f]/, name + ' is ASCII');
            if (name.endsWith('.js')) {
                assert.doesNotMatch(text, /<\/script/i, name);
                if (name !== 'leaflet.js') assert.doesNotThrow(() => acorn.parse(text, { ecmaVersion: 5 }), name);
            } else {
                assert.doesNotMatch(text, /<\/style/i, name);
            }
        }
    });

    it('style sheets hold only rules for wq- classes and Leaflet parts they restyle', () => {
        for (const name of OWN.filter((n) => n.endsWith('.css'))) {
            const text = moduleFile(name).replace(/\/\*[\s\S]*?\*\//g, '');
            const selectors = text.split('}').map((r) => r.split('{')[0].trim()).filter(Boolean);
            for (const sel of selectors) for (const part of sel.split(',')) {
                assert.match(part.trim(), /^(\.wq-|\.rr-)/, name + ': ' + part.trim());
            }
        }
    });

    it('named icons: the 32 names, each a drawing of shapes', () => {
        const text = fs.readFileSync(path.join(SOURCE_DIR, 'dashboards/assets/js/90-icons.js'), 'utf8');
        const sandbox = { window: { WQ: {} } };
        sandbox.WQ = sandbox.window.WQ;
        new Function('window', 'WQ', text)(sandbox.window, sandbox.WQ);
        const icons = sandbox.WQ.ICONS;
        assert.deepEqual(Object.keys(icons), ['money', 'users', 'calendar', 'alert', 'check', 'wrench', 'cart', 'chart', 'mail', 'phone', 'doc', 'plus',
            'clock', 'target', 'truck', 'arrow', 'refresh', 'send', 'star', 'building', 'filter', 'more', 'chev', 'max', 'x', 'download', 'image',
            'bell', 'pause', 'play', 'pulse', 'info']);
        for (const k of Object.keys(icons)) assert.match(icons[k], /^(<(path|circle|rect) [^<>"]*\/>)+$/, k);
    });
});
