// Charts draw nothing over anything else: a chart of many categories grows to hold them rather than
// spill over its box and its legend, and value labels stay clear of the lines drawn with columns.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, table } = require('../lib/harness');
const { modulePage, dashboard, staticData } = require('../modules/modules');

// 25 customers with their sales: the categories of the bar charts.
const CUSTOMERS = Array.from({ length: 25 }, (_, i) => ['Klient numer ' + (i + 1), 1000 + ((i * 7919) % 25) * 830]);

// The texts and shapes of a chart that leave its picture, the pairs of category labels that
// overlap, and whether the legend lies below the picture.
function spill(anchor) {
    const box = document.querySelector('[data-anchor="' + anchor + '"] .wq-chart'), svg = box.querySelector('svg'), s = svg.getBoundingClientRect();
    const out = [], over = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    for (const el of svg.querySelectorAll('text, rect.wq-bar, polygon')) {
        const r = el.getBoundingClientRect();
        if (r.top < s.top - 0.5 || r.bottom > s.bottom + 0.5 || r.left < s.left - 0.5 || r.right > s.right + 0.5) out.push('outside: ' + el.textContent);
    }
    const cats = [].map.call(svg.querySelectorAll('text.wq-cat, text.wq-slice-t'), (t) => t.getBoundingClientRect());
    for (let i = 0; i < cats.length; i++) for (let j = i + 1; j < cats.length; j++) if (over(cats[i], cats[j])) out.push('labels ' + i + ' and ' + j);
    const legend = box.querySelector('.wq-legend');
    if (legend && legend.getBoundingClientRect().top < s.bottom - 0.5) out.push('legend under the picture');
    return { out, cats: cats.length };
}

// Value labels whose box a line, its dots or the trend and goal cross, and whether they are drawn
// after the lines (over them).
function labelsOnLines(anchor) {
    const svg = document.querySelector('[data-anchor="' + anchor + '"] svg'), out = [];
    const segs = [];
    for (const path of svg.querySelectorAll('path.wq-line, path.wq-goal, path.wq-fc')) {
        const pts = [];
        for (const m of path.getAttribute('d').matchAll(/([ML])([-\d.]+) ([-\d.]+)/g)) pts.push({ move: m[1] === 'M', x: +m[2], y: +m[3] });
        for (let i = 1; i < pts.length; i++) if (!pts[i].move) segs.push([pts[i - 1], pts[i]]);
    }
    for (const l of svg.querySelectorAll('line.wq-trend')) segs.push([{ x: +l.getAttribute('x1'), y: +l.getAttribute('y1') }, { x: +l.getAttribute('x2'), y: +l.getAttribute('y2') }]);
    const dots = [].map.call(svg.querySelectorAll('circle'), (c) => ({ x: +c.getAttribute('cx'), y: +c.getAttribute('cy'), r: +c.getAttribute('r') }));
    // a segment crosses a box when it passes through it: sampled finely enough for 11-px text
    const crosses = (b, p, q) => { for (let k = 0; k <= 200; k++) { const x = p.x + (q.x - p.x) * k / 200, y = p.y + (q.y - p.y) * k / 200; if (x > b.x && x < b.x + b.width && y > b.y && y < b.y + b.height) return true; } return false; };
    const labels = svg.querySelectorAll('text.wq-vl');
    for (const t of labels) {
        const b = t.getBBox();
        if (segs.some(([p, q]) => crosses(b, p, q))) out.push('line through ' + t.textContent);
        if (dots.some((d) => d.x + d.r > b.x && d.x - d.r < b.x + b.width && d.y + d.r > b.y && d.y - d.r < b.y + b.height)) out.push('dot on ' + t.textContent);
        const last = svg.querySelectorAll('path.wq-line, path.wq-goal, line.wq-trend, circle');
        if (last.length && (t.compareDocumentPosition(last[last.length - 1]) & Node.DOCUMENT_POSITION_FOLLOWING)) out.push('drawn under the lines: ' + t.textContent);
    }
    return { out, labels: labels.length };
}

describe('charts that do not spill', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    for (const width of [1440, 390]) {
        it(`at ${width} px, 25 categories in the default height: bars, funnel bars and a funnel grow to hold them`, async () => {
            const base = { source: 'klienci', uses: [], category: 'KLIENT', series: [{ column: 'OBROT', label: 'Obrót', format: 'money' }], width: 6 };
            const def = dashboard(['bars', 'funnelbar', 'funnel', 'columns'].map((kind) => Object.assign({ type: 'chart', title: kind, kind, anchor: kind }, base)));
            const p = await browser.open(modulePage({ def, data: staticData({ klienci: table(['KLIENT', 'OBROT'], CUSTOMERS) }) }, ['chartx']), { width, height: 900 });
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-chart svg').length === 4, 'drawn');
            for (const kind of ['bars', 'funnelbar', 'funnel', 'columns']) {
                const seen = await p.eval(spill, kind);
                assert.deepEqual(seen.out, [], kind);
                assert.ok(seen.cats > 0 || kind === 'funnelbar', kind + ': labels drawn');
            }
            // the bars keep a whole label per category
            assert.equal(await p.eval(() => document.querySelectorAll('[data-anchor="bars"] text.wq-cat').length), 25);
            assert.deepEqual((await p.clean()).errors, []);
        });
    }

    it('value labels of columns lie clear of the plan line, its dots, the trend and the goal, over them', async () => {
        const months = ['2024-10', '2024-11', '2024-12', '2025-01', '2025-02', '2025-03'];
        // the plan lies just above the sales: where the labels of the columns would go
        const rows = months.map((m, i) => [m, 40000 + i * 9000, 44000 + i * 9000 + (i % 2) * 2500]);
        const def = dashboard([{ type: 'chart', title: 'Sprzedaż i plan', source: 'sp', uses: [], kind: 'columns', category: 'MIES', catFormat: 'month', width: 8, anchor: 'plan',
            series: [{ column: 'SPRZEDAZ', label: 'Sprzedaż', format: 'money' }, { column: 'PLAN', label: 'Plan', format: 'money' }], seriesKinds: { PLAN: 'line' },
            valueLabels: 'money', trend: true, goal: 90000 }]);
        for (const width of [1440, 700]) {
            const p = await browser.open(modulePage({ def, data: staticData({ sp: table(['MIES', 'SPRZEDAZ', 'PLAN'], rows) }) }, ['chartx']), { width, height: 800 });
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="plan"] path.wq-line'), 'drawn');
            const seen = await p.eval(labelsOnLines, 'plan');
            assert.deepEqual(seen.out, [], width + ' px');
            assert.ok(seen.labels >= 4, width + ' px: most columns keep their label (' + seen.labels + ')');
            assert.deepEqual((await p.clean()).errors, []);
        }
    });
});
