#!/usr/bin/env node
// Boot time of a dashboard page: 40 tiles on 3 tabs with a 5,000-row table, from the page's start to
// every tile of the shown tab drawn (measured in the page with performance.now() from the head's
// first script), beside the same
// page whose boot only writes its JSON as text. Run by hand, on two cores as the goal is stated:
//   tests/dashboards/web/install.sh build
//   NODE_PATH=build/dash-web/node_modules taskset -c 0,1 node bench/dashboards/page-boot.js [runs]
// Prints the median of each and their ratio (goal: at most 4).
'use strict';
const path = require('node:path');
const { Browser, assemblePage, table } = require(path.resolve(__dirname, '../../tests/dashboards/web/lib/harness'));

const runs = +(process.argv[2] || 9);

// Draws what a table shows on screen: the rows that fit (formatted), and counts the tiles drawn.
const BENCH_KIND = `
window.__drawn = 0;
WQ.registerTile('bench', {
  draw: function (def, t) {
    var rows = WQ.table(t), h = '<table class="b">', n = Math.min(rows.length, 40);
    for (var i = 0; i < n; i++) {
      var r = rows[i];
      h += '<tr><td>' + WQ.esc(r.NAZWA) + '</td><td>' + WQ.fmt(r.KWOTA, 'money') + '</td><td>' + WQ.fmt(r.DATA, 'date') + '</td></tr>';
    }
    window.__drawn++;
    if (window.__drawn === window.__want) { document.body.offsetHeight; window.__done = performance.now(); }
    return h + '</table><div>' + rows.length + '</div>';
  }
});
window.__want = window.__want || 14;`;

function page() {
    const big = [];
    for (let i = 0; i < 5000; i++) big.push(['Klient ' + i, i * 13.37, '2025-0' + (1 + (i % 9)) + '-1' + (i % 10), i % 7]);
    const small = (n) => table(['NAZWA', 'KWOTA', 'DATA'], Array.from({ length: n }, (_, i) => ['Poz. ' + i, i * 100.5, '2025-03-0' + (1 + (i % 9))]));
    const src = { DUZA: { keys: [], sets: [{ p: {}, d: table(['NAZWA', 'KWOTA', 'DATA', 'TYP'], big) }] } };
    const tabs = [];
    let tile = 0;
    for (let t = 0; t < 3; t++) {
        const items = [];
        const count = t === 0 ? 14 : 13;
        for (let i = 0; i < count; i++, tile++) {
            const source = t === 0 && i === 0 ? 'duza' : 'z' + tile;
            if (source !== 'duza') src['Z' + tile] = { keys: ['OKRES'], sets: [{ p: { OKRES: 'month' }, d: small(20) }] };
            items.push({ type: 'bench', title: 'Kafel ' + tile, source, width: i === 0 ? 12 : 4 });
        }
        tabs.push({ title: 'Zak\u0142adka ' + (t + 1), sections: [{ title: 'Sekcja', items }] });
    }
    const def = { title: 'Benchmark', now: '2025-03-10', filters: [{ key: 'okres', type: 'period', default: 'month' }], tabs };
    return { def, data: { at: '10.03.2025 12:00', src } };
}

const BASELINE_BOOT = `
WQ.boot = function (def, opts) {
  var el = document.getElementById(opts.staticEl);
  document.getElementById('host').textContent = JSON.stringify(def) + el.textContent;
  document.body.offsetHeight;
  window.__done = performance.now();
};`;

function median(list) { const s = list.slice().sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; }

(async () => {
    const { def, data } = page();
    // Both clocks start when the page's head runs, so the browser's own navigation is not counted.
    const head = '<script>window.__t0 = performance.now();</script>\n';
    const runtime = assemblePage({ def, data, extraJs: [BENCH_KIND], head });
    const baseline = assemblePage({ def, data, extraJs: [BASELINE_BOOT], head });
    // The same page built for a screenshot: every tab shown and drawn.
    const capture = assemblePage({ def, data: Object.assign({}, data, { capture: true }), extraJs: ['window.__want = 40;', BENCH_KIND], head });
    const browser = await Browser.launch();
    const times = { runtime: [], baseline: [], capture: [] };
    try {
        for (let i = 0; i < runs; i++) {
            for (const [name, html] of [['runtime', runtime], ['baseline', baseline], ['capture', capture]]) {
                const p = await browser.open(html);
                const ms = await p.waitFor(() => window.__done && window.__done - window.__t0, name + ' done');
                const clean = await p.clean();
                if (clean.errors.length || clean.blocked.length) throw new Error(name + ': ' + JSON.stringify(clean));
                times[name].push(ms);
            }
        }
    } finally {
        await browser.close();
    }
    const r = median(times.runtime), b = median(times.baseline);
    console.log(`page size ${(runtime.length / 1024).toFixed(0)} KiB, ${runs} runs each (median)`);
    console.log(`runtime boot to tiles drawn: ${r.toFixed(1)} ms`);
    console.log(`JSON written as text:        ${b.toFixed(1)} ms`);
    console.log(`ratio:                       ${(r / b).toFixed(2)} (goal <= 4)`);
    console.log(`all 40 tiles (capture page): ${median(times.capture).toFixed(1)} ms, ratio ${(median(times.capture) / b).toFixed(2)}`);
})().catch((e) => { console.error(e); process.exit(1); });
