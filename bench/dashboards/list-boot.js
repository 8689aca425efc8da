#!/usr/bin/env node
// A page whose list tile holds 10,000 rows (label, sub-line, a bar and a badge per row) beside a few
// KPIs: the time from the page's start to the list drawn and laid out, the page's height, and the
// time of a period switch that draws the list again (10,000 other rows). Measured in the page with
// performance.now(). Run by hand, on two cores:
//   tests/dashboards/web/install.sh build
//   NODE_PATH=build/dash-web/node_modules taskset -c 0,1 node bench/dashboards/list-boot.js [runs]
// Prints the medians.
'use strict';
const path = require('node:path');
const { Browser, assemblePage, table } = require(path.resolve(__dirname, '../../tests/dashboards/web/lib/harness'));

const runs = +(process.argv[2] || 9);
const ROWS = 10000;

function rows(period) {
    return Array.from({ length: ROWS }, (_, i) => ['Wizyta ' + (i + 1) + (period === 'prevmonth' ? ' (luty)' : ''), 'Klient ' + (i % 40) + ', handlowiec ' + (i % 7),
        (i * 37) % 1000, ['late', 'today', 'later', 'done'][i % 4]]);
}

function page() {
    const uses = { uses: ['okres'] };
    const items = [{ type: 'list', title: 'Wizyty', source: 'wizyty', ...uses, label: 'NAZWA', sub: 'OPIS', numbered: true, width: 8,
        fields: [{ column: 'ILE', kind: 'bar' }, { column: 'STAN', kind: 'badge' }] }];
    for (let i = 0; i < 4; i++) items.push({ type: 'kpi', title: 'Wska\u017anik ' + (i + 1), source: 'kpi', ...uses, value: 'V', width: 4 });
    const def = { title: 'Wizyty', now: '2025-03-10T12:00:00', filters: [{ key: 'okres', type: 'period', options: ['month', 'prevmonth'], default: 'month' }],
        tabs: [{ title: 'T', sections: [{ items }] }] };
    const set = (p, d) => ({ p: { OKRES: p }, d });
    const src = {
        WIZYTY: { keys: ['OKRES'], sets: [set('month', table(['NAZWA', 'OPIS', 'ILE', 'STAN'], rows('month'))), set('prevmonth', table(['NAZWA', 'OPIS', 'ILE', 'STAN'], rows('prevmonth')))] },
        KPI: { keys: ['OKRES'], sets: [set('month', table(['V'], [[1]])), set('prevmonth', table(['V'], [[2]]))] },
    };
    return { def, data: { at: '10.03.2025 12:00', vary: { okres: ['month', 'prevmonth'] }, src } };
}

// Marks the moment the list is drawn and the page laid out.
const MARK = `
var drawNode = WQ.drawNode;
WQ.drawNode = function (n) {
  drawNode(n);
  if (n.def.type === 'list' && document.querySelector('.wq-li')) { void document.body.offsetHeight; window.__done = window.__done || performance.now(); }
};`;

function switchTo(value) {
    return new Promise((resolve) => {
        const t0 = performance.now();
        WQ.setValues([[WQ.findFilter('okres'), value]]);
        (function check() {
            if (WQ.diagState().waiting > 0) { setTimeout(check, 0); return; }
            void document.body.offsetHeight;
            resolve(performance.now() - t0);
        })();
    });
}

function median(list) { const s = list.slice().sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; }

(async () => {
    const { def, data } = page();
    const html = assemblePage({ def, data, extraJs: [MARK], head: '<script>window.__t0 = performance.now();</script>\n' });
    const browser = await Browser.launch();
    const boot = [], height = [], sw = [];
    try {
        for (let i = 0; i < runs; i++) {
            const p = await browser.open(html, { width: 1440, height: 900 });
            boot.push(await p.waitFor(() => window.__done && window.__done - window.__t0, 'list drawn'));
            height.push(await p.eval(() => document.documentElement.scrollHeight));
            for (const v of ['prevmonth', 'month']) sw.push(await p.eval(switchTo, v));
            const clean = await p.clean();
            if (clean.errors.length || clean.blocked.length) throw new Error(JSON.stringify(clean));
        }
    } finally {
        await browser.close();
    }
    console.log(`page size ${(html.length / 1024).toFixed(0)} KiB, list of ${ROWS} rows, ${runs} runs (median)`);
    console.log(`boot to list drawn: ${median(boot).toFixed(1)} ms`);
    console.log(`page height:        ${median(height)} px`);
    console.log(`period switch:      ${median(sw).toFixed(1)} ms`);
})().catch((e) => { console.error(e); process.exit(1); });
