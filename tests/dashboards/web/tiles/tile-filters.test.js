// Filters of a tile's own (AddFilter on a tile) have their controls in the tile, of the same kinds
// and with the same static refusals as the page's; and the buttons of AddMonths are labelled with
// their month and year. The page's today is 10 March 2025.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');
const { RECORD_LINKS } = require('../modules/modules');

// Sales by region over three months; the static data holds each region alone and all of them, for
// each month, as the builder saves the combinations of a tile's own filters.
const REGIONS = [['E', 'Wschód'], ['W', 'Zachód'], ['X', 'Zagranica']];
const MONTHS = ['month-2', 'month-1', 'month-0'];
const SALES = {
    E: { 'month-2': 1200, 'month-1': 1830.5, 'month-0': 410 },
    W: { 'month-2': 950, 'month-1': 2210, 'month-0': 0 },
    X: { 'month-2': 120, 'month-1': 75.25, 'month-0': 3300 },
};
const total = (region, month) => (region ? [region] : Object.keys(SALES)).reduce((s, r) => s + SALES[r][month], 0);

function definition() {
    return {
        title: 'Sprzedaż w regionach', now: '2025-03-10T12:00:00',
        tabs: [{ title: 'T', sections: [{ items: [
            // a chart-free KPI (no header of the runtime's) with a toggle of its own and a click action
            { type: 'kpi', title: 'Obrót regionu', source: 'obrot', uses: ['region', 'mies'], value: 'OBROT', width: 6, anchor: 'kpi',
                action: { type: 'open', link: 'https://example.test/obrot' },
                filters: [{ key: 'region', type: 'toggle', label: 'Region', options: REGIONS, all: 'Wszystkie', default: 'E' },
                    // AddMonths(3): three months without captions, the one before the current one chosen
                    { key: 'mies', type: 'period', label: 'Miesiąc', options: MONTHS.map((m) => [m, '']), default: 'month-1' }] },
            // a table with a select of its own: "all" first
            { type: 'table', title: 'Regiony', source: 'tabela', uses: ['kraj'], width: 6, anchor: 'tabela',
                filters: [{ key: 'kraj', type: 'select', label: 'Region', all: 'Wszystkie regiony', options: REGIONS }] },
        ] }] }],
    };
}

function staticData() {
    const kpi = [];
    for (const [region] of REGIONS) for (const m of MONTHS) kpi.push({ p: { REGION: region, MIES: m }, d: table(['OBROT'], [[total(region, m)]]) });
    const tab = [''].concat(REGIONS.map((r) => r[0])).map((r) => ({ p: { KRAJ: r },
        d: table(['REGION', 'OBROT'], REGIONS.filter((x) => !r || x[0] === r).map((x) => [x[1], total(x[0], 'month-0')])) }));
    // one month is missing on purpose: the page must refuse it like any other value without data
    return { at: '10.03.2025 11:58', sig: 'r', vary: { region: ['W', 'X'], mies: ['month-0'], kraj: ['E', 'W', 'X'] },
        src: { OBROT: { keys: ['REGION', 'MIES'], sets: kpi.filter((s) => s.p.MIES !== 'month-2') }, TABELA: { keys: ['KRAJ'], sets: tab } } };
}

describe('filters of a tile', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('are drawn in the tile, and their values show the data of those values', async () => {
        const p = await browser.open(assemblePage({ def: definition(), data: staticData(), extraJs: [RECORD_LINKS] }), { width: 1280, height: 800 });
        const kpiText = () => document.querySelector('[data-anchor="kpi"] .wq-kv').textContent;
        const shown = (v) => WQ.fmtOf(v, {}, null, true);
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="tabela"] tr.wq-tr'), 'drawn');
        // the controls lie in their tiles, none at the page's level
        const where = await p.eval(() => ({
            kpi: [].map.call(document.querySelectorAll('[data-anchor="kpi"] .wq-seg'), (b) => b.getAttribute('data-v') + (b.classList.contains('wq-on') ? '*' : '')),
            table: [].map.call(document.querySelectorAll('[data-anchor="tabela"] select.wq-sel option'), (o) => o.textContent),
            page: document.querySelectorAll('#host > .wq-filters, .wq-pane > .wq-filters').length,
        }));
        assert.deepEqual(where, { kpi: ['E*', 'W', 'X', 'month-2', 'month-1*', 'month-0'], table: ['Wszystkie regiony', 'Wschód', 'Zachód', 'Zagranica'], page: 0 });
        const waitKpi = (want) => p.waitFor((w) => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="kpi"] .wq-kv').textContent === w, 'KPI ' + want, want);
        await waitKpi(await p.eval(shown, total('E', 'month-1')));
        // every value of the toggle and of the period: the KPI is the sum of that region and month
        for (const [region, month] of [['W', 'month-1'], ['X', 'month-1'], ['X', 'month-0'], ['W', 'month-0']]) {
            await p.page.click(`[data-anchor="kpi"] .wq-seg[data-v="${region}"]`);
            await p.page.click(`[data-anchor="kpi"] .wq-seg[data-v="${month}"]`);
            await waitKpi(await p.eval(shown, total(region, month)));
        }
        // the tile's click action did not run for a click on its filters
        assert.deepEqual(await p.eval(() => window.__opened), []);
        // a value the page has no data for is refused with the static toast, the control reset
        await p.page.click('[data-anchor="kpi"] .wq-seg[data-v="month-2"]');
        await p.waitToast(/ma dane tylko dla ustawień filtrów/);
        assert.equal(await p.eval(() => document.querySelector('[data-anchor="kpi"] .wq-seg.wq-on[data-wq-f="' + WQ.findFilter('mies').id + '"]').getAttribute('data-v')), 'month-0');
        assert.equal(await p.eval(kpiText), await p.eval(shown, total('W', 'month-0')));
        // the table's select: one region, then all of them again
        for (const [value, rows] of [['X', [['Zagranica', 3300]]], ['', REGIONS.map((r) => [r[1], total(r[0], 'month-0')])]]) {
            await p.page.select('[data-anchor="tabela"] select.wq-sel', value);
            const want = await p.eval((rs) => rs.map((r) => r[0] + '|' + WQ.fmtOf(r[1], {}, 'number')), rows);
            await p.waitFor((w) => WQ.diagState().waiting === 0 && JSON.stringify([].map.call(document.querySelectorAll('[data-anchor="tabela"] tr.wq-tr'),
                (tr) => [].map.call(tr.cells, (c) => c.textContent).join('|'))) === JSON.stringify(w), 'table ' + value, want);
        }
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('AddMonths buttons read the month and its year; the header names the chosen month', async () => {
        const six = ['month-5', 'month-4', 'month-3', 'month-2', 'month-1', 'month-0'];
        const def = { title: 'Miesiące', now: '2025-03-10T12:00:00',
            filters: [{ key: 'okres', type: 'period', label: 'Miesiąc', options: six.map((m) => [m, '']), default: 'month-1' }],
            tabs: [{ title: 'T', sections: [{ items: [{ type: 'kpi', title: 'Obrót', source: 'a', uses: ['okres'], value: 'V' }] }] }] };
        const data = { at: '10.03.2025 11:58', vary: { okres: six }, src: { A: { keys: ['OKRES'], sets: six.map((m, i) => ({ p: { OKRES: m }, d: table(['V'], [[i]]) })) } } };
        const p = await browser.open(assemblePage({ def, data }), { width: 1440, height: 700 });
        await p.waitFor(() => document.querySelector('.wq-kpi .wq-kv'), 'drawn');
        const buttons = () => [].map.call(document.querySelectorAll('.wq-f-period .wq-seg'), (b) => b.textContent + (b.classList.contains('wq-on') ? '*' : ''));
        assert.deepEqual(await p.eval(buttons), ['Październik 2024', 'Listopad 2024', 'Grudzień 2024', 'Styczeń 2025', 'Luty 2025*', 'Marzec 2025']);
        assert.equal(await p.eval(() => document.getElementById('wq-sub').textContent.split(' · ')[0]), 'Luty 2025');
        await p.page.click('.wq-f-period .wq-seg[data-v="month-0"]');
        await p.waitFor(() => document.getElementById('wq-sub').textContent.indexOf('Marzec 2025 (do dziś)') === 0, 'the current month to date');
        assert.equal(await p.eval(() => document.querySelector('.wq-f-period .wq-seg.wq-on').textContent), 'Marzec 2025');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
