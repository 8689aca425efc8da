#!/usr/bin/env node
// Filter switches on the sales dashboard of the page tests (420 invoices; KPIs, charts, a pivot, a
// list, a table with a filter row and sums, a map and a calendar): the time from a changed filter to
// every tile drawn again and the page laid out, measured in the page with performance.now(). The
// switches go round period, customer and sales person, twelve months (420 table rows) and a choice
// without rows among them. Run by hand:
//   tests/dashboards/web/install.sh build
//   NODE_PATH=build/dash-web/node_modules taskset -c 0,1 node bench/dashboards/filter-switch.js [rounds]
// Prints the median and the 90th percentile of all switches and the median of each kind of switch.
'use strict';
const path = require('node:path');
const { Browser } = require(path.resolve(__dirname, '../../tests/dashboards/web/lib/harness'));
const { modulePage } = require(path.resolve(__dirname, '../../tests/dashboards/web/modules/modules'));
const fx = require(path.resolve(__dirname, '../../tests/dashboards/web/tiles/fixtures/invoices'));

const rounds = +(process.argv[2] || 15);
// Filter values of each switch: [okres, klient, handlowiec].
const SWITCHES = [['last12', '', ''], ['month', '', ''], ['month', 'K1', ''], ['month', 'K5', 'H4'], ['prevmonth', 'K6', 'H2'], ['last12', 'K3', ''], ['month', '', '']];

// Sets the filters at once and resolves with the milliseconds until no tile waits and the page has
// been laid out; the static data answers after the current event, so the first check comes later.
function switchTo(values) {
    return new Promise((resolve) => {
        const t0 = performance.now();
        WQ.setValues([[WQ.findFilter('okres'), values[0]], [WQ.findFilter('klient'), values[1]], [WQ.findFilter('handlowiec'), values[2]]]);
        (function check() {
            if (WQ.diagState().waiting > 0) { setTimeout(check, 0); return; }
            void document.body.offsetHeight;
            resolve(performance.now() - t0);
        })();
    });
}

function median(list) { const s = list.slice().sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; }
function pct(list, q) { const s = list.slice().sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * q))]; }

(async () => {
    const browser = await Browser.launch({ scrollbars: true });
    const all = [], byKind = {};
    try {
        const p = await browser.open(modulePage({ def: fx.definition(), data: fx.staticData() }, fx.MODULES), { width: 1440, height: 900 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-tgrid'), 'drawn');
        for (let r = 0; r < rounds; r++) {
            for (const s of SWITCHES) {
                const ms = await p.eval(switchTo, s);
                if (r === 0) continue; // the first round warms up
                all.push(ms);
                (byKind[s.join('/')] = byKind[s.join('/')] || []).push(ms);
            }
        }
        const clean = await p.clean();
        if (clean.errors.length || clean.blocked.some((u) => !/tile\.openstreetmap\.org/.test(u))) throw new Error(JSON.stringify(clean));
    } finally {
        await browser.close();
    }
    console.log(`${all.length} switches (${rounds - 1} rounds): median ${median(all).toFixed(1)} ms, 90th percentile ${pct(all, 0.9).toFixed(1)} ms`);
    for (const [k, list] of Object.entries(byKind)) console.log(`  ${k.padEnd(18)} ${median(list).toFixed(1)} ms`);
})().catch((e) => { console.error(e); process.exit(1); });
