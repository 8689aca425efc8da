// The page as a screen reader gets it (Chromium's accessibility tree): value and tab buttons carry
// their state, filter captions name their controls, charts are pictures named by their title with a
// short text of what they show, a clickable table tile is no button holding other controls, the
// "×", "‹" and "›" buttons have names, and pivots and heatmaps are tables named by their tile.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, table } = require('./lib/harness');
const { modulePage, dashboard, staticData } = require('./modules/modules');

function page() {
    const cross = { source: 'h', uses: [], row: 'R', col: 'C', value: 'V', width: 6 };
    const def = dashboard([
        { type: 'chart', title: 'Obrót', source: 'm', uses: [], kind: 'columns', category: 'M', catFormat: 'month', series: [{ column: 'A', label: 'Obrót' }], width: 6, anchor: 'chart' },
        { type: 'table', title: 'Faktury', source: 't', uses: [], width: 6, anchor: 'table', filterRow: true, action: { type: 'open', link: 'faktura/{NR}' },
            actions: [{ std: 'maximize', label: 'Powiększ' }], more: { type: 'copyTable' },
            columns: [{ column: 'NR', title: 'Numer' }, { column: 'KWOTA', title: 'Kwota', kind: 'value', format: 'money' }],
            filters: [{ key: 'fraza', type: 'text', label: 'Szukaj', placeholder: 'wpisz…' }] },
        Object.assign({ type: 'heatmap', title: 'Godziny', anchor: 'heat' }, cross),
        Object.assign({ type: 'pivot', title: 'Zestawienie', anchor: 'pivot', values: [{ column: 'V', agg: 'sum', title: 'Suma' }], totals: 'both' }, cross),
        { type: 'calendar', title: 'Terminy', source: 'e', uses: [], start: 'START', text: 'TEMAT', width: 12, view: 'month', anchor: 'cal' },
    ], {
        notices: [{ text: 'Dane z wczoraj', color: 'warn' }],
        filters: [
            { key: 'okres', type: 'period', label: 'Okres', options: ['month', 'quarter'], default: 'month' },
            { key: 'widok', type: 'toggle', label: 'Widok', options: [['l', 'Lista'], ['k', 'Kafle']], default: 'k' },
            { key: 'klient', type: 'select', label: 'Klient', all: 'Wszyscy', options: [['K1', 'Alfa'], ['K2', 'Beta']] },
            { key: 'dzien', type: 'date', label: 'Dzień', default: '2025-03-10' },
        ],
    });
    def.tabs.push({ title: 'Klienci', sections: [{ items: [{ type: 'kpi', title: 'Klienci', source: 'k', uses: [], value: 'V' }] }] });
    return modulePage({ def, data: staticData({
        m: table(['M', 'A'], [['2025-01-01', 10], ['2025-02-01', 30], ['2025-03-01', 20]]),
        t: table(['NR', 'KWOTA'], [['FV/1', 1200], ['FV/2', 75]]),
        h: table(['R', 'C', 'V'], [['pon', '8:00', 1], ['pon', '9:00', 2], ['wt', '8:00', 3]]),
        e: table(['START', 'TEMAT'], [['2025-03-12T10:00:00', 'Spotkanie']]),
        k: table(['V'], [[7]]),
    }) }, ['cal', 'heat', 'pv', 'table']);
}

// The accessibility node of the element a selector finds: role, name, description, pressed and
// selected state, and the roles below it.
async function ax(p, selector) {
    const el = await p.page.$(selector);
    assert.ok(el, selector);
    const node = await p.page.accessibility.snapshot({ root: el, interestingOnly: false });
    const roles = [];
    const walk = (n) => { for (const c of n.children || []) { roles.push(c.role); walk(c); } };
    walk(node);
    return { role: node.role, name: node.name, description: node.description || '', pressed: node.pressed, selected: node.selected, roles };
}

describe('the page in the accessibility tree', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(page(), { width: 1440, height: 900 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-chart svg') && document.querySelector('.wq-ptab') && document.querySelector('.wq-cal-m'), 'drawn');
    });
    after(async () => { await browser.close(); });

    it('period and toggle buttons are pressed or not, tabs are a tab list with the chosen one selected', async () => {
        const seg = (key, v) => `.wq-seg[data-wq-f="${'f' + ['okres', 'widok'].indexOf(key)}"][data-v="${v}"]`;
        assert.deepEqual([await ax(p, seg('okres', 'month')), await ax(p, seg('okres', 'quarter'))].map((n) => [n.role, n.name, n.pressed]),
            [['button', 'Miesiąc', true], ['button', 'Kwartał', false]]);
        assert.deepEqual([await ax(p, seg('widok', 'k')), await ax(p, seg('widok', 'l'))].map((n) => [n.role, n.name, n.pressed]),
            [['button', 'Kafle', true], ['button', 'Lista', false]]);
        await p.page.click(seg('okres', 'quarter'));
        await p.waitFor(() => WQ.findFilter('okres').value === 'quarter', 'quarter');
        assert.deepEqual([(await ax(p, seg('okres', 'month'))).pressed, (await ax(p, seg('okres', 'quarter'))).pressed], [false, true]);
        const bar = await ax(p, '#wq-tabs');
        assert.equal(bar.role, 'tablist');
        // the tree tells a selected tab only
        assert.deepEqual([await ax(p, '#wq-tb-0'), await ax(p, '#wq-tb-1')].map((n) => [n.role, n.name, n.selected === true]), [['tab', 'Tab', true], ['tab', 'Klienci', false]]);
        assert.deepEqual([(await ax(p, '#wq-p-0')).role, (await ax(p, '#wq-p-0')).name], ['tabpanel', 'Tab']);
    });

    it('filter captions name their controls, a tile\'s filter too; the table\'s column filters are named by their column', async () => {
        assert.deepEqual(await ax(p, 'select.wq-sel').then((n) => [n.role, n.name]), ['combobox', 'Klient']);
        assert.deepEqual(await ax(p, '.wq-segs').then((n) => [n.role, n.name]), ['group', 'Okres']);
        assert.deepEqual(await ax(p, 'input.wq-date').then((n) => [n.role, n.name]), ['textbox', 'Dzień']);
        assert.deepEqual(await ax(p, '.wq-calb').then((n) => [n.role, n.name]), ['button', 'Kalendarz']);
        assert.deepEqual(await ax(p, '.wq-tfilters input').then((n) => [n.role, n.name]), ['textbox', 'Szukaj']);
        assert.deepEqual(await ax(p, '.wq-fin[data-c="1"]').then((n) => [n.role, n.name]), ['textbox', 'Filtr: Kwota']);
    });

    it('a chart is a picture named by its title, with a short text of what it shows', async () => {
        const chart = await ax(p, '[data-anchor="chart"] svg');
        assert.deepEqual([chart.role, chart.name], ['image', 'Obrót']);
        assert.equal(chart.description, 'Wykres kolumnowy, 3 kategorie: sty 2025 – mar 2025. Obrót: od 10 do 30.');
    });

    it('a clickable table tile is no button holding other controls; its rows take the keyboard', async () => {
        const buttons = await p.eval(() => [].filter.call(document.querySelectorAll('[role="button"]'),
            (b) => b.querySelector('button, input, select, textarea, a[href], [tabindex]')).map((b) => b.className));
        assert.deepEqual(buttons, []);
        assert.equal(await p.eval(() => document.querySelector('[data-anchor="table"] tr.wq-tr').getAttribute('tabindex')), '0');
    });

    it('"×", "‹", "›" and "⋮" buttons say what they do', async () => {
        assert.equal((await ax(p, '.wq-ntc-x')).name, 'Zamknij');
        assert.equal((await ax(p, '[data-anchor="table"] .wq-more')).name, 'Więcej');
        assert.deepEqual([(await ax(p, '[data-wq-cal="prev"]')).name, (await ax(p, '[data-wq-cal="next"]')).name], ['Wstecz', 'Dalej']);
        await p.page.click('.wq-calb');
        await p.waitFor(() => document.querySelector('#wq-pop.wq-show [data-wq-calm]'), 'month calendar');
        assert.deepEqual([(await ax(p, '[data-wq-calm="-1"]')).name, (await ax(p, '[data-wq-calm="1"]')).name], ['Wstecz', 'Dalej']);
        await p.page.keyboard.press('Escape');
        await p.eval(() => WQ.maximize(WQ._s.nodes[1]));
        await p.waitFor(() => document.querySelector('.wq-maxx'), 'maximised');
        assert.equal((await ax(p, '.wq-maxx')).name, 'Zamknij');
        await p.eval(() => WQ.restoreMax());
    });

    it('a pivot and a heatmap are tables named by their tile, with column and row headers', async () => {
        for (const [sel, name] of [['.wq-htab', 'Godziny'], ['.wq-ptab', 'Zestawienie']]) {
            const t = await ax(p, sel);
            assert.deepEqual([t.role, t.name], ['table', name]);
            for (const role of ['row', 'columnheader', 'rowheader', 'cell']) assert.ok(t.roles.includes(role), sel + ' ' + role);
        }
        assert.deepEqual((await p.clean()).errors, []);
    });
});
