// By hand, on two cores:
//   NODE_PATH=build/dash-web/node_modules taskset -c 0,1 node bench/dashboards/line-chart.js
// A line chart of 2,000 points drawn by the chart tile's SVG builder beside a plain polyline
// string builder over the same points (the reference); the goal is at most 3 times its time.
'use strict';
const { Browser, assemblePage } = require('../../tests/dashboards/web/lib/harness');

(async () => {
    const browser = await Browser.launch();
    try {
        const p = await browser.open(assemblePage({ def: { title: 'Bench', tabs: [{ title: 'T', sections: [{ items: [] }] }] }, data: { at: '', src: {} } }));
        await p.waitFor(() => window.WQ && WQ.chartSvg, 'runtime');
        const r = await p.eval(() => {
            const rows = [];
            for (let i = 0; i < 2000; i++) rows.push({ D: 'd' + i, V: Math.round(Math.sin(i / 50) * 1000 + i) });
            const def = { kind: 'line', category: 'D', series: [{ column: 'V', label: 'V' }] };
            const W = 800, H = 220;
            // the reference: min/max, scale, one polyline string, nothing else
            function plain() {
                let lo = Infinity, hi = -Infinity;
                for (const r of rows) { if (r.V < lo) lo = r.V; if (r.V > hi) hi = r.V; }
                let pts = '';
                for (let i = 0; i < rows.length; i++) pts += (i ? ' ' : '') + (i * W / rows.length).toFixed(1) + ',' + (H - (rows[i].V - lo) / (hi - lo) * H).toFixed(1);
                return '<svg width="' + W + '" height="' + H + '"><polyline points="' + pts + '"/></svg>';
            }
            function ours() { return WQ.chartSvg(def, rows, W); }
            function time(fn) {
                for (let i = 0; i < 20; i++) fn();
                const runs = [];
                for (let k = 0; k < 15; k++) {
                    const t = performance.now();
                    for (let i = 0; i < 20; i++) fn();
                    runs.push((performance.now() - t) / 20);
                }
                runs.sort((a, b) => a - b);
                // the fastest batch is the one least disturbed by other work on the machine
                return { min: runs[0], median: runs[runs.length >> 1] };
            }
            const a = time(plain), b = time(ours);
            return { plainMs: a, chartMs: b, ratio: b.min / a.min, ratioMedian: b.median / a.median, chartBytes: ours().length };
        });
        console.log(JSON.stringify(r, null, 1));
        console.log(r.ratio <= 3 ? 'OK: within 3x of the plain builder' : 'OVER: ' + r.ratio.toFixed(2) + 'x the plain builder');
    } finally {
        await browser.close();
    }
})();
