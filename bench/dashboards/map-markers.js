#!/usr/bin/env node
// A map tile of 5,000 points on a dashboard page (runtime, static data, map module on Leaflet 1.9.4)
// beside a bare page that adds the same 5,000 points as L.marker with Leaflet alone, each timed in
// the page with performance.now() from the head's first script to every marker in the document and
// laid out. Map tile requests are refused by the harness on both pages. Run by hand:
//   tests/dashboards/web/install.sh build
//   NODE_PATH=build/dash-web/node_modules taskset -c 0,1 node bench/dashboards/map-markers.js [runs]
// Prints the median of each and their ratio (goal: at most 1.5).
'use strict';
const path = require('node:path');
const { Browser, assemblePage, table } = require(path.resolve(__dirname, '../../tests/dashboards/web/lib/harness'));
const { moduleFile } = require(path.resolve(__dirname, '../../tests/dashboards/web/modules/modules'));

const runs = +(process.argv[2] || 9);
const COUNT = 5000;

// Points spread over Poland, a name each, as a fleet or customer layer would deliver them.
function points() {
    const rows = [];
    for (let i = 0; i < COUNT; i++) rows.push([49.2 + ((i * 7919) % 5000) / 1000 * 1.1, 14.3 + ((i * 104729) % 5000) / 1000 * 1.7, i + 1, 'Punkt ' + (i + 1)]);
    return rows;
}

// Stops the clock once the map tile has bound all its markers.
const MAP_DONE = `
(function () {
  var r = WQ.kind('map'), bind = r.bind;
  r.bind = function () {
    bind.apply(this, arguments);
    if (document.querySelectorAll('.wq-mk').length === ${COUNT}) { document.body.offsetHeight; window.__done = performance.now(); }
  };
})();`;

function dashboardPage(rows) {
    const def = { title: 'Mapa', now: '2025-03-10', tabs: [{ title: 'Mapa', sections: [{ items: [
        { type: 'map', title: 'Punkty', width: 12, height: 600, layers: [{ title: 'Punkty', source: 'punkty', id: 'ID' }] }] }] }] };
    const data = { at: '10.03.2025 12:00', src: { PUNKTY: { keys: [], sets: [{ p: {}, d: table(['LAT', 'LNG', 'ID', 'NAZWA'], rows) }] } } };
    return assemblePage({
        def, data, head: '<script>window.__t0 = performance.now();</script>\n',
        extraCss: moduleFile('leaflet.css') + moduleFile('map.css'),
        extraJs: [moduleFile('leaflet.js'), moduleFile('map.js'), MAP_DONE],
    });
}

function barePage(rows) {
    return '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><script>window.__t0 = performance.now();window.__errors=[];' +
        'window.addEventListener("error",function(e){window.__errors.push(String(e.message));});</script>\n' +
        '<style>' + moduleFile('leaflet.css') + '</style></head><body>\n<div id="m" style="height:600px"></div>\n' +
        '<script>' + moduleFile('leaflet.js') + '</script>\n' +
        '<script type="application/json" id="pts">' + JSON.stringify(rows) + '</script>\n' +
        '<script>var rows = JSON.parse(document.getElementById("pts").textContent), map = L.map("m");\n' +
        'L.tileLayer("https://tile.openstreetmap.org/{z}/{x}/{y}.png", { maxZoom: 19 }).addTo(map);\n' +
        'var g = L.featureGroup(), b = L.latLngBounds([]);\n' +
        'for (var i = 0; i < rows.length; i++) { L.marker([rows[i][0], rows[i][1]]).bindTooltip(rows[i][3]).addTo(g); b.extend([rows[i][0], rows[i][1]]); }\n' +
        'map.fitBounds(b, { maxZoom: 15 }); g.addTo(map);\n' +
        'document.body.offsetHeight; window.__done = performance.now();</script>\n</body></html>\n';
}

function median(list) { const s = list.slice().sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; }

(async () => {
    const rows = points();
    const pages = { dashboard: dashboardPage(rows), leaflet: barePage(rows) };
    const browser = await Browser.launch();
    const times = { dashboard: [], leaflet: [] };
    try {
        for (let i = 0; i < runs; i++) {
            for (const name of Object.keys(pages)) {
                const p = await browser.open(pages[name], { width: 1280, height: 800 });
                const ms = await p.waitFor(() => window.__done && window.__done - window.__t0, name + ' done');
                const markers = await p.eval(() => document.querySelectorAll('.leaflet-marker-icon').length);
                const clean = await p.clean();
                if (markers !== COUNT || clean.errors.length || clean.blocked.some((u) => !/^https:\/\/tile\.openstreetmap\.org\//.test(u)))
                    throw new Error(name + ': ' + markers + ' markers, ' + JSON.stringify(clean.errors));
                times[name].push(ms);
                await p.close();
            }
        }
    } finally {
        await browser.close();
    }
    const d = median(times.dashboard), l = median(times.leaflet);
    console.log(`${COUNT} points, ${runs} runs each (median)`);
    console.log(`dashboard page with the map module: ${d.toFixed(1)} ms`);
    console.log(`bare page with L.marker:            ${l.toFixed(1)} ms`);
    console.log(`ratio:                              ${(d / l).toFixed(2)} (goal <= 1.5)`);
})().catch((e) => { console.error(e); process.exit(1); });
