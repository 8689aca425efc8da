// Finer cases of the tile kinds, each against values worked out by hand: the KPI goal of pct
// values, the file tile's sizes and default error, list icons, pivot shares, layouts and sorting,
// and the heatmap's colour range.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');

const NB = '\u00a0';

// R x C with sums: A 10|30 (40), B 35|20 (55), C 5|– (5); columns 50|50, total 100.
const CROSS = table(['R', 'C', 'V'], [['A', 'x', 10], ['A', 'y', 30], ['B', 'x', 20], ['B', 'y', 20], ['C', 'x', 5], ['B', 'x', 15]]);
// Heatmap cells 0, 5 and 10: the ends and the middle of the range.
const HEAT = table(['R', 'C', 'V'], [['P', 'x', 0], ['P', 'y', 5], ['Q', 'x', 10]]);

const KPI_CASES = [
    { name: 'above the goal', v: 92.5, goal: 90, text: `cel 90,0${NB}% \u00b7 \u2713 osi\u0105gni\u0119ty`, bar: '100%' },
    { name: 'on the goal', v: 90, goal: 90, text: `cel 90,0${NB}% \u00b7 \u2713 osi\u0105gni\u0119ty`, bar: '100%' },
    { name: 'below the goal', v: 87.5, goal: 90, text: `cel 90,0${NB}% \u00b7 brakuje 2,5 pkt`, bar: '97.2%' },
    { name: 'lower is better, under the goal', v: 4, goal: 5, lower: true, text: `cel 5,0${NB}% \u00b7 \u2713 osi\u0105gni\u0119ty`, bar: '80%' },
    { name: 'lower is better, over the goal', v: 6, goal: 5, lower: true, text: `cel 5,0${NB}% \u00b7 brakuje 1,0 pkt`, bar: '100%' },
];

const FILE_CASES = [
    { size: 0, meta: `0${NB}kB` },
    { size: 1, meta: `1${NB}kB` },
    { size: 1536, meta: `2${NB}kB` },
    { size: 1048575, meta: `1${NB}024${NB}kB` },
    { size: 1048576, meta: `1,0${NB}MB` },
    { size: 5767168, meta: `5,5${NB}MB` },
];

const PIVOT_VALUES = [{ column: 'V', agg: 'sum', title: 'Suma' }, { column: 'V', agg: 'sum', title: 'Wiersz', share: 'row' },
    { column: 'V', agg: 'sum', title: 'Kolumna', share: 'column' }];

function definition() {
    const items = [];
    KPI_CASES.forEach((c, i) => items.push({ type: 'kpi', title: c.name, source: 'kpi' + i, uses: [], value: 'V', goal: 'G', format: 'pct',
        lowerIsBetter: !!c.lower, width: 3, anchor: 'kpi' + i }));
    FILE_CASES.forEach((c, i) => items.push({ type: 'file', title: 'Plik ' + i, kind: 'file', name: 'p' + i, size: c.size, width: 3, anchor: 'file' + i }));
    items.push({ type: 'file', title: 'Bez pliku', kind: 'error', width: 3, anchor: 'file-err' });
    items.push({ type: 'list', title: 'Ikony', source: 'icons', uses: [], label: 'N', fields: [{ column: 'I', kind: 'icon' }], width: 4, anchor: 'icons' });
    items.push({ type: 'pivot', title: 'Kolumny', source: 'cross', uses: [], row: 'R', col: 'C', totals: 'both', empty: '\u2013', layout: 'columns',
        sortByTotal: 'desc', values: PIVOT_VALUES, width: 12, anchor: 'pv-cols' });
    items.push({ type: 'pivot', title: 'Wiersze', source: 'cross', uses: [], row: 'R', col: 'C', totals: 'right', empty: '\u2013',
        sortByTotal: 'asc', values: PIVOT_VALUES, width: 12, anchor: 'pv-lines' });
    items.push({ type: 'pivot', title: 'Bez sortowania', source: 'cross', uses: [], row: 'R', col: 'C', empty: '\u2013',
        values: [PIVOT_VALUES[0]], width: 6, anchor: 'pv-plain' });
    items.push({ type: 'heatmap', title: 'Hex', source: 'heat', uses: [], row: 'R', col: 'C', value: 'V', colorRange: ['#ffffff', '#000000'], width: 6, anchor: 'heat-hex' });
    // integer colours are Windows BGR values: 255 is red, 16711680 blue
    items.push({ type: 'heatmap', title: 'Int', source: 'heat', uses: [], row: 'R', col: 'C', value: 'V', colorRange: [255, 16711680], width: 6, anchor: 'heat-int' });
    return { title: 'Szczeg\u00f3\u0142y', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items }] }] };
}

function staticData() {
    const sources = { cross: CROSS, heat: HEAT, icons: table(['N', 'I'], [['gwiazda', 'star'], ['pusty', ''], ['dzwonek', 'bell'], ['obca', 'nieznana']]) };
    KPI_CASES.forEach((c, i) => { sources['kpi' + i] = table(['V', 'G'], [[c.v, c.goal]]); });
    const src = {};
    for (const [k, t] of Object.entries(sources)) src[k.toUpperCase()] = { keys: [], sets: [{ p: {}, d: t }] };
    return { at: '10.03.2025 11:58', vary: {}, src };
}

// The text of each cell of a table, row by row; a cell of several values joins them with "|".
function grid(sel) {
    return [].map.call(document.querySelectorAll(sel + ' tr'), (tr) => [].map.call(tr.children, (c) => {
        const parts = c.querySelectorAll('.wq-pv');
        return parts.length ? [].map.call(parts, (x) => x.textContent).join('|') : c.textContent;
    }));
}

describe('tile details', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(assemblePage({ def: definition(), data: staticData() }), { width: 1400 });
        await p.waitFor(() => document.querySelector('[data-anchor="heat-int"] .wq-htab') && document.querySelector('[data-anchor="kpi0"] .wq-kpi-goal'), 'tiles drawn');
    });
    after(async () => { await browser.close(); });

    it('shows the goal of pct KPIs as "✓ osiągnięty" or the missing points, both ways round', async () => {
        const seen = await p.eval((n) => Array.from({ length: n }, (_, i) => ({
            text: document.querySelector(`[data-anchor="kpi${i}"] .wq-kpi-goal`).textContent,
            bar: document.querySelector(`[data-anchor="kpi${i}"] .wq-goal-bar i`).style.width,
        })), KPI_CASES.length);
        assert.deepEqual(seen, KPI_CASES.map((c) => ({ text: c.text, bar: c.bar })));
    });

    it('gives file sizes in kB below 1 MiB and in MB from it, "PLIK" by default and "Brak pliku" for an error without text', async () => {
        const seen = await p.eval((n) => ({
            meta: Array.from({ length: n }, (_, i) => document.querySelector(`[data-anchor="file${i}"] .wq-file-meta`).textContent),
            ext: document.querySelector('[data-anchor="file0"] .wq-file-ext').textContent,
            err: document.querySelector('[data-anchor="file-err"] .wq-body').textContent,
            errIcon: document.querySelectorAll('[data-anchor="file-err"] .wq-empty .wq-ico').length,
        }), FILE_CASES.length);
        assert.deepEqual(seen.meta, FILE_CASES.map((c) => c.meta));
        assert.equal(seen.ext, 'PLIK');
        assert.equal(seen.err, 'Brak pliku');
        assert.equal(seen.errIcon, 1);
    });

    it('draws a list icon field for rows that name an icon and nothing for an empty one', async () => {
        const seen = await p.eval(() => [].map.call(document.querySelectorAll('[data-anchor="icons"] .wq-li'), (li) => {
            const svg = li.querySelector('.wq-ico svg');
            return [li.querySelector('.wq-li-label').textContent, svg ? svg.children.length > 0 : null];
        }));
        assert.deepEqual(seen, [['gwiazda', true], ['pusty', null], ['dzwonek', true], ['obca', false]]);
    });

    it('cross-tabulates pivot shares of row and column, in columns sorted by the total', async () => {
        const cols = await p.eval(grid, '[data-anchor="pv-cols"] .wq-ptab');
        const T = '\u2013';
        assert.deepEqual(cols, [
            ['', 'x', 'y', 'Razem'],
            ['', 'Suma', 'Wiersz', 'Kolumna', 'Suma', 'Wiersz', 'Kolumna', 'Suma', 'Wiersz', 'Kolumna'],
            ['B', '35', '63,6%', '70,0%', '20', '36,4%', '40,0%', '55', '100,0%', '55,0%'],
            ['A', '10', '25,0%', '20,0%', '30', '75,0%', '60,0%', '40', '100,0%', '40,0%'],
            ['C', '5', '100,0%', '10,0%', T, T, T, '5', '100,0%', '5,0%'],
            ['Razem', '50', '50,0%', '100,0%', '50', '50,0%', '100,0%', '100', '100,0%', '100,0%'],
        ]);
        const lines = await p.eval(grid, '[data-anchor="pv-lines"] .wq-ptab');
        assert.deepEqual(lines, [
            ['', '', 'x', 'y', 'Razem'],
            ['C', 'SumaWierszKolumna', '5|100,0%|10,0%', `${T}|${T}|${T}`, '5|100,0%|5,0%'],
            ['A', 'SumaWierszKolumna', '10|25,0%|20,0%', '30|75,0%|60,0%', '40|100,0%|40,0%'],
            ['B', 'SumaWierszKolumna', '35|63,6%|70,0%', '20|36,4%|40,0%', '55|100,0%|55,0%'],
        ]);
        const plain = await p.eval(grid, '[data-anchor="pv-plain"] .wq-ptab');
        assert.deepEqual(plain, [['', 'x', 'y'], ['A', '10', '30'], ['B', '35', '20'], ['C', '5', T]]);
    });

    it('colours heatmap cells between the ends of its colour range, hex or Windows colours', async () => {
        const seen = await p.eval(() => ['heat-hex', 'heat-int'].map((a) => ({
            cells: [].map.call(document.querySelectorAll(`[data-anchor="${a}"] .wq-htab td`), (td) => [td.textContent, td.style.backgroundColor, td.style.color]),
            legend: document.querySelector(`[data-anchor="${a}"] .wq-hlegend i`).style.backgroundImage,
            words: document.querySelector(`[data-anchor="${a}"] .wq-hlegend`).textContent,
        })));
        const white = 'rgb(255, 255, 255)', black = 'rgb(0, 0, 0)';
        assert.deepEqual(seen[0].cells.filter((c) => c[0]).map((c) => c.slice(0, 2)), [['0', white], ['5', 'rgb(128, 128, 128)'], ['10', black]]);
        assert.equal(seen[0].cells.find((c) => c[0] === '10')[2], white, 'text on black is white');
        assert.equal(seen[0].legend, `linear-gradient(to right, ${white}, ${black})`);
        assert.equal(seen[0].words, 'min. 0maks. 10');
        assert.deepEqual(seen[1].cells.filter((c) => c[0]).map((c) => c.slice(0, 2)),
            [['0', 'rgb(255, 0, 0)'], ['5', 'rgb(128, 0, 128)'], ['10', 'rgb(0, 0, 255)']]);
        assert.deepEqual((await p.clean()).errors, []);
    });
});
