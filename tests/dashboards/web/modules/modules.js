// The front-end modules for the page tests: their files as the program embeds them (Leaflet from the
// build tree's npm tarball), and pages that carry them the way the offline builder embeds them.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { assemblePage, SOURCE_DIR, table } = require('../lib/harness');

const MODULES = path.join(SOURCE_DIR, 'dashboards/assets/modules');
// Leaflet is unpacked at configure time into <build>/_deps/leaflet; the tests find the build tree
// through the packages folder they run with (<build>/dash-web/node_modules).
function leafletDist() {
    if (process.env.ORVIX_LEAFLET_DIST) return process.env.ORVIX_LEAFLET_DIST;
    for (const p of (process.env.NODE_PATH || '').split(path.delimiter).filter(Boolean)) {
        const dist = path.resolve(p, '../../_deps/leaflet/page');
        if (fs.existsSync(path.join(dist, 'leaflet.js'))) return dist;
    }
    throw new Error('leaflet dist not found: configure the build (it fetches leaflet@1.9.4) or set ORVIX_LEAFLET_DIST');
}

function moduleFile(name) {
    const file = name.startsWith('leaflet.') ? path.join(leafletDist(), name) : path.join(MODULES, name);
    return fs.readFileSync(file, 'utf8');
}
const HAS_SCRIPT = { cal: 1, leaflet: 1, log: 1, map: 1 };

// A page with the named modules ("cal", "leaflet", "map", "log", ...) after the main style sheet and
// script, in the order given.
function modulePage(opts, modules) {
    const css = modules.map((m) => moduleFile(m + '.css')).join('\n');
    const js = modules.filter((m) => HAS_SCRIPT[m]).map((m) => moduleFile(m + '.js'));
    return assemblePage(Object.assign({}, opts, { extraCss: css + (opts.extraCss || ''), extraJs: js.concat(opts.extraJs || []) }));
}

// A one-tab dashboard holding the given tiles.
function dashboard(items, more) {
    return Object.assign({ title: 'Pulpit', now: '2025-03-10T12:00:00', tabs: [{ title: 'Tab', sections: [{ items }] }] }, more || {});
}
// Static data with one set per source: { name: table | {keys, sets} }.
function staticData(sources, more) {
    const src = {};
    for (const name of Object.keys(sources)) {
        const s = sources[name];
        src[name.toUpperCase()] = s.sets ? s : { keys: [], sets: [{ p: {}, d: s }] };
    }
    return Object.assign({ at: '10.03.2025 11:58', sig: 't', src }, more || {});
}

// Records what the page hands to its link handlers and actions instead of leaving the page.
const RECORD_LINKS = `
window.__opened = [];
WQ.onOpen = function (t) { window.__opened.push('open ' + WQ.linkTarget(t)); };
WQ.onUrl = function (t) { window.__opened.push('url ' + WQ.linkTarget(t)); };
`;

module.exports = { modulePage, moduleFile, dashboard, staticData, table, leafletDist, RECORD_LINKS };
