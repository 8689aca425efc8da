// Labels of charts, gauges and the timeline at desktop and phone widths: each lies whole inside its
// picture or box, none covers another, and money value labels are shortened so that they fit.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser } = require('../lib/harness');
const { modulePage, dashboard, staticData, table } = require('../modules/modules');

const MONTHS = Array.from({ length: 12 }, (_, i) => `2025-${String(i + 1).padStart(2, '0')}`);
const AMOUNTS = [182345.5, 245120, 198765.4, 251200, 120400.99, 239999, 187654, 232100, 176543.2, 248800, 210000, 254321];
const STAGES = [['Kontakt', 289], ['Spotkanie', 248], ['Oferta', 201], ['Negocjacje', 123], ['Umowa', 77]];
const LONG = ['Przedsiębiorstwo Handlowe Alfa', 'Beta Budownictwo i Remonty', 'Gamma Transport Międzynarodowy', 'Delta'];
const TL = ['START', 'KONIEC', 'TEMAT'];

function page() {
    const def = dashboard([
        { type: 'gauge', title: 'Cel na maksimum', source: 'g', uses: [], value: 'V', max: 100, goal: 100, width: 3, anchor: 'gauge' },
        { type: 'gauge', title: 'Cel na zerze', source: 'g', uses: [], value: 'V', max: 100, goal: 0, width: 3, anchor: 'gauge0' },
        { type: 'chart', title: 'Lejek', source: 'f', uses: [], kind: 'funnelbar', category: 'ETAP', series: [{ column: 'ILE', label: 'Szanse' }], width: 6, anchor: 'funnelbar' },
        { type: 'chart', title: 'Obrót', source: 'm', uses: [], kind: 'columns', category: 'MIESIAC', catFormat: 'month', valueLabels: 'money', changeLabels: true,
            series: [{ column: 'BRUTTO', label: 'Brutto', format: 'money' }], width: 12, anchor: 'columns' },
        { type: 'chart', title: 'Klienci', source: 'k', uses: [], kind: 'bars', category: 'KLIENT', labelChars: 18, series: [{ column: 'BRUTTO', label: 'Brutto', format: 'money' }], width: 6, anchor: 'bars' },
        { type: 'timeline', title: 'Oś', source: 'tl', uses: [], start: 'START', end: 'KONIEC', text: 'TEMAT', scale: 'week', width: 12, anchor: 'timeline' },
    ]);
    const data = staticData({
        g: table(['V'], [[72]]),
        f: table(['ETAP', 'ILE'], STAGES),
        m: table(['MIESIAC', 'BRUTTO'], MONTHS.map((m, i) => [m, AMOUNTS[i]])),
        k: table(['KLIENT', 'BRUTTO'], LONG.map((k, i) => [k, 250000 - i * 40000])),
        tl: table(TL, [['2025-03-03', '2025-04-20', 'Budowa'], ['2025-04-01', '2025-05-10', 'Odbiór']]),
    });
    return modulePage({ def, data }, ['cal']);
}

// The texts of each tile in the picture's own coordinates or the box's, and what lies beyond.
function labelProblems() {
    const out = [], boxes = (anchor, sel) => {
        const svg = document.querySelector(`[data-anchor="${anchor}"] svg`), vb = svg.viewBox.baseVal;
        // boxes as drawn (a turned label's too), in the picture's units
        const s = svg.getBoundingClientRect(), kx = vb.width / s.width, ky = vb.height / s.height;
        return [].map.call(svg.querySelectorAll(sel), (t) => { const b = t.getBoundingClientRect(); return { t: t.textContent, x: (b.left - s.left) * kx, y: (b.top - s.top) * ky, r: (b.right - s.left) * kx, b: (b.bottom - s.top) * ky, W: vb.width, H: vb.height }; });
    };
    const inside = (anchor, list) => { for (const b of list) if (b.x < -0.5 || b.y < -0.5 || b.r > b.W + 0.5 || b.b > b.H + 0.5) out.push(`${anchor}: "${b.t}" beyond the picture (${b.x.toFixed(1)}..${b.r.toFixed(1)} of ${b.W}, ${b.y.toFixed(1)}..${b.b.toFixed(1)} of ${b.H})`); };
    const apart = (anchor, list) => {
        for (let i = 0; i < list.length; i++) for (let j = i + 1; j < list.length; j++) {
            const a = list[i], b = list[j];
            if (a.x < b.r - 0.5 && b.x < a.r - 0.5 && a.y < b.b - 0.5 && b.y < a.b - 0.5) out.push(`${anchor}: "${a.t}" covers "${b.t}"`);
        }
    };
    for (const g of ['gauge', 'gauge0']) {
        const marks = boxes(g, '.wq-gmk');
        inside(g, marks);
        const line = document.querySelector(`[data-anchor="${g}"] line.wq-gmark`).getBBox(), half = 1;
        apart(g, marks.concat([{ t: 'cel', x: line.x - half, y: line.y - half, r: line.x + line.width + half, b: line.y + line.height + half }]));
        if (marks.length !== 5) out.push(`${g}: ${marks.length} marks`);
    }
    const fb = boxes('funnelbar', '.wq-vl, .wq-cat');
    inside('funnelbar', fb);
    apart('funnelbar', fb);
    const cols = boxes('columns', '.wq-vl, .wq-chg, .wq-cat');
    inside('columns', cols);
    apart('columns', cols);
    const bars = boxes('bars', '.wq-vl, .wq-cat');
    inside('bars', bars);
    apart('bars', bars);
    for (const u of document.querySelectorAll('[data-anchor="timeline"] .wq-tl-unit'))
        if (u.scrollWidth > u.clientWidth + 1 || u.scrollHeight > u.clientHeight + 1) out.push(`timeline: "${u.textContent}" cut (${u.scrollWidth}x${u.scrollHeight} in ${u.clientWidth}x${u.clientHeight})`);
    return out;
}

describe('labels that fit', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    for (const width of [1440, 1280, 390]) {
        it(`at ${width} px: gauge marks, funnel-bar values, column value and change labels, bar categories and week headers`, async () => {
            const p = await browser.open(page(), { width, height: 900 });
            await p.waitFor(() => !document.querySelector('.wq-wait') && document.querySelector('[data-anchor="timeline"] .wq-tl-unit') &&
                document.querySelectorAll('[data-anchor="columns"] .wq-bar').length === 12, 'drawn');
            assert.deepEqual(await p.eval(labelProblems), []);
            const seen = await p.eval(() => ({
                values: [].map.call(document.querySelectorAll('[data-anchor="columns"] .wq-vl'), (t) => t.textContent),
                changes: document.querySelectorAll('[data-anchor="columns"] .wq-chg').length,
                funnel: [].map.call(document.querySelectorAll('[data-anchor="funnelbar"] .wq-vl'), (t) => t.textContent),
                weeks: document.querySelectorAll('[data-anchor="timeline"] .wq-tl-unit').length,
            }));
            // amounts shortened; on a desktop every month keeps its value and nearly every change its label
            for (const v of seen.values) assert.match(v, /^\d+(,\d)?\u00a0tys\.(\u00a0zł)?$/, v);
            if (width >= 1280) {
                assert.equal(seen.values.length, 12, JSON.stringify(seen.values));
                assert.ok(seen.changes >= 6, String(seen.changes));
            }
            assert.deepEqual(seen.funnel, ['289', '248 · 85,8%', '201 · 69,6%', '123 · 42,6%', '77 · 26,6%']);
            // a desktop heads every week; a phone heads every few weeks, each caption whole
            if (width >= 1280) assert.ok(seen.weeks >= 12, String(seen.weeks));
            else assert.ok(seen.weeks >= 2 && seen.weeks < 12, String(seen.weeks));
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        });
    }
});
