// Category labels of every chart kind are thinned by their measured width: twelve months
// ("sty 2025") never run into each other on a line, column or stacked chart at laptop and phone
// widths, the first label clears the axis' "0", a radar's labels keep apart, and a long funnel stage
// label stays inside its picture.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, table } = require('../lib/harness');
const { modulePage, dashboard, staticData } = require('../modules/modules');

const MONTHS = Array.from({ length: 12 }, (_, i) => ['2025-' + String(i + 1).padStart(2, '0') + '-01', 20000 + ((i * 7919) % 13) * 3100, 9000 + i * 800]);
const STAGES = [['Zapytania ofertowe od klientów z kampanii wiosennej', 1200], ['Oferty wysłane', 640], ['Negocjacje handlowe z działem zakupów klienta', 210], ['Umowy', 95]];

function page(width) {
    const base = { source: 'm', uses: [], category: 'M', catFormat: 'month', series: [{ column: 'A', label: 'Obrót' }, { column: 'B', label: 'Koszty' }], width };
    const def = dashboard([
        Object.assign({ type: 'chart', title: 'Linia', kind: 'line', anchor: 'line' }, base),
        Object.assign({ type: 'chart', title: 'Kolumny', kind: 'columns', anchor: 'columns' }, base),
        Object.assign({ type: 'chart', title: 'Stos', kind: 'stacked', anchor: 'stacked' }, base),
        Object.assign({ type: 'chart', title: 'Radar', kind: 'radar', anchor: 'radar' }, base),
        { type: 'chart', title: 'Lejek', kind: 'funnel', source: 'f', uses: [], category: 'ETAP', series: [{ column: 'ILE', label: 'Ile' }], width, anchor: 'funnel' },
    ]);
    return modulePage({ def, data: staticData({ m: table(['M', 'A', 'B'], MONTHS), f: table(['ETAP', 'ILE'], STAGES) }) }, ['chartx']);
}

// The category labels of a chart: pairs that overlap (or come closer than 2 px), labels over the
// axis' "0", texts beyond the picture, and how many are shown.
function labels(anchor) {
    const svg = document.querySelector('[data-anchor="' + anchor + '"] svg'), s = svg.getBoundingClientRect(), out = [];
    const near = (a, b, gap) => a.left < b.right + gap && b.left < a.right + gap && a.top < b.bottom && b.top < a.bottom;
    const cats = [].map.call(svg.querySelectorAll('text.wq-cat'), (t) => ({ text: t.firstChild.textContent, r: t.getBoundingClientRect() }));
    for (let i = 0; i < cats.length; i++) for (let j = i + 1; j < cats.length; j++) if (near(cats[i].r, cats[j].r, 2)) out.push(cats[i].text + ' / ' + cats[j].text);
    const zero = [].filter.call(svg.querySelectorAll('text.wq-tick'), (t) => t.textContent === '0')[0];
    if (zero) for (const c of cats) if (near(zero.getBoundingClientRect(), c.r, 2)) out.push('0 / ' + c.text);
    for (const t of svg.querySelectorAll('text')) {
        const r = t.getBoundingClientRect();
        if (r.left < s.left - 0.5 || r.right > s.right + 0.5) out.push('outside: ' + t.textContent);
    }
    return { out, shown: cats.length, cut: cats.filter((c) => /…$/.test(c.text)).length };
}

describe('category labels', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    for (const [vw, cols] of [[1440, 6], [1366, 6], [1440, 4], [390, 12], [360, 12]]) {
        it(`at ${vw} px in a ${cols}/12 tile: month labels apart and clear of the "0", radar labels apart, funnel labels inside`, async () => {
            const p = await browser.open(page(cols), { width: vw, height: 900 });
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-chart svg').length === 5, 'drawn');
            for (const anchor of ['line', 'columns', 'stacked', 'radar', 'funnel']) {
                const seen = await p.eval(labels, anchor);
                assert.deepEqual(seen.out, [], anchor);
                // thinned, not emptied: at least every fourth month on the axis
                if (anchor !== 'funnel') assert.ok(seen.shown >= 3, anchor + ' ' + JSON.stringify(seen));
            }
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
