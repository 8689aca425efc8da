// By hand, on two cores:
//   NODE_PATH=build/dash-web/node_modules taskset -c 0,1 node bench/dashboards/table-scroll.js
// A table tile of 100,000 rows scrolled by 1,000 rows at a time: the script work of each scroll
// (the table's handler redrawing the rows in view) and the frame that follows it.
'use strict';
const { Browser, assemblePage, table } = require('../../tests/dashboards/web/lib/harness');

const STEPS = +(process.env.STEPS || 99);

(async () => {
    const rows = Array.from({ length: 100000 }, (_, i) => [i, 'Klient ' + i, (i * 7919) % 100000 / 10, '2025-03-' + String(1 + (i % 28)).padStart(2, '0'), i % 3 ? 'Kraków' : 'Gdańsk']);
    const def = { title: 'Bench', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items: [{ type: 'table', title: 'Duża', source: 'd', uses: [], width: 12, freeze: 1, filterRow: true,
        rowRules: [{ column: 'KWOTA', op: '>', value: 9000, color: 'bad' }],
        columns: [{ column: 'N', title: 'Nr', kind: 'text' }, { column: 'NAZWA', title: 'Klient', kind: 'text' }, { column: 'KWOTA', title: 'Kwota', kind: 'value', format: 'money', sum: true },
            { column: 'DATA', title: 'Data', kind: 'due' }, { column: 'MIASTO', title: 'Miasto', kind: 'text' }] }] }] }] };
    const data = { at: '10.03.2025 11:58', vary: {}, src: { D: { keys: [], sets: [{ p: {}, d: table(['N', 'NAZWA', 'KWOTA', 'DATA', 'MIASTO'], rows) }] } } };
    const browser = await Browser.launch();
    try {
        const p = await browser.open(assemblePage({ def, data }));
        await p.waitFor(() => document.querySelector('tr.wq-tr'), 'table drawn');
        const r = await p.eval(async (steps) => {
            const sc = document.querySelector('.wq-tscroll');
            let t0 = 0;
            const work = [], frames = [];
            sc.addEventListener('scroll', () => { t0 = performance.now(); }, true);
            for (let i = 1; i <= steps; i++) {
                // the runtime's handler was added at bind time, so this one runs after it
                const done = new Promise((res) => sc.addEventListener('scroll', () => res(performance.now() - t0), { once: true }));
                sc.scrollTop = i * 1000 * 29;
                work.push(await done);
                const f0 = performance.now();
                await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
                frames.push(performance.now() - f0);
                if (+document.querySelector('tr.wq-tr').getAttribute('data-wq-row') < i * 1000 - 8) throw new Error('rows not redrawn at step ' + i);
            }
            const each = work.map((x) => Math.round(x * 10) / 10);
            work.sort((a, b) => a - b);
            return { steps, max: work[work.length - 1], median: work[work.length >> 1], p95: work[Math.floor(work.length * 0.95)],
                rowsInDom: document.querySelectorAll('tr.wq-tr').length, frameMedian: frames.sort((a, b) => a - b)[frames.length >> 1], each };
        }, STEPS);
        const each = r.each;
        delete r.each;
        console.log(JSON.stringify(r, null, 1));
        if (process.env.VERBOSE) console.log(each.join(' '));
        console.log(r.max < 16 ? 'OK: every scroll step under 16 ms of script work' : 'OVER: a scroll step took ' + r.max.toFixed(2) + ' ms');
    } finally {
        await browser.close();
    }
})();
