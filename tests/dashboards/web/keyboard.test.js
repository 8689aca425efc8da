// The page with the keyboard alone: Tab reaches every control the mouse uses; Enter, Space and the
// arrows use it; the focus stays on the control that was used, also when the page draws it anew
// (a chosen filter value, a sorted column, a row's detail, a section opened).
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('./lib/harness');
const { RECORD_LINKS } = require('./modules/modules');

const PERIODS = ['month', 'prevmonth', 'quarter', 'ytd', 'last12'];
const INVOICES = [[3, 'FV/3', 'Gamma', 300.5], [1, 'FV/1', 'Alfa', 1200], [2, 'FV/2', 'Beta', 75]];

function page() {
    const all = { uses: ['okres', 'klient'] };
    const def = {
        title: 'Sprzedaż', now: '2025-03-10T12:00:00',
        filters: [
            { key: 'okres', type: 'period', label: 'Okres', options: PERIODS, default: 'month' },
            { key: 'klient', type: 'select', label: 'Klient', all: 'Wszyscy', options: [['A', 'Alfa'], ['B', 'Beta'], ['G', 'Gamma']] },
        ],
        tabs: [{ title: 'T', sections: [
            { title: 'Wyniki', items: [{ type: 'kpi', title: 'Obrót', source: 'kpi', ...all, value: 'V', action: { type: 'open', link: 'faktury' }, anchor: 'kpi' }] },
            { title: 'Faktury', items: [{ type: 'table', title: 'Faktury', source: 'fv', ...all, width: 12, rowDetail: '*', anchor: 'tabela',
                columns: [{ column: 'ID', title: 'Nr', kind: 'text' }, { column: 'NR', title: 'Numer', kind: 'text' }, { column: 'KLIENT', title: 'Klient', kind: 'text' },
                    { column: 'KWOTA', title: 'Kwota', kind: 'value', format: 'money' }] }] },
            { title: 'Archiwum', collapsible: true, collapsed: true, items: [{ type: 'kpi', title: 'Zeszły rok', source: 'kpi', ...all, value: 'V', anchor: 'archiwum' }] },
            { title: 'Wykres', items: [{ type: 'chart', title: 'Faktury', source: 'fv', ...all, kind: 'columns', category: 'KLIENT', width: 12, anchor: 'wykres',
                series: [{ column: 'KWOTA', label: 'Kwota' }], action: { type: 'open', link: 'klient/{KLIENT}' } }] },
        ] }],
    };
    const sets = (make) => [].concat(...PERIODS.map((o) => ['', 'A', 'B', 'G'].map((k) => ({ p: { OKRES: o, KLIENT: k }, d: make(o, k) }))));
    const data = { at: '10.03.2025 11:58', vary: { okres: PERIODS, klient: ['A', 'B', 'G'] }, src: {
        KPI: { keys: ['OKRES', 'KLIENT'], sets: sets((o, k) => table(['V'], [[PERIODS.indexOf(o) * 10 + ['', 'A', 'B', 'G'].indexOf(k)]])) },
        FV: { keys: ['OKRES', 'KLIENT'], sets: sets(() => table(['ID', 'NR', 'KLIENT', 'KWOTA'], INVOICES)) },
    } };
    return assemblePage({ def, data, extraJs: [RECORD_LINKS] });
}

// Presses Tab until `test` (run in the page on the focused element) holds; at most `max` times.
async function tabTo(p, test, what, max = 60) {
    for (let i = 0; i < max; i++) {
        await p.page.keyboard.press('Tab');
        if (await p.eval((f) => (0, eval)(f)(document.activeElement), '(' + test + ')')) return i + 1;
    }
    throw new Error('Tab never reached ' + what);
}
const focused = () => { const a = document.activeElement; return a ? a.tagName + (a.getAttribute('data-v') ? ':' + a.getAttribute('data-v') : '') + (a.getAttribute('data-c') ? ':c' + a.getAttribute('data-c') : '') + (a.getAttribute('data-wq-row') ? ':r' + a.getAttribute('data-wq-row') : '') : ''; };

describe('the keyboard alone', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('chooses filter values with Space, arrows and Enter in the "Więcej" menu, the focus kept on the control used', async () => {
        const p = await browser.open(page(), { width: 1280, height: 800 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-kv'), 'drawn');
        const value = (key) => p.eval((k) => WQ.findFilter(k).value, key);
        // Space on a period button
        await tabTo(p, (a) => a.getAttribute('data-v') === 'quarter', 'the quarter');
        await p.page.keyboard.press('Space');
        await p.waitFor(() => WQ.findFilter('okres').value === 'quarter', 'quarter chosen');
        assert.equal(await p.eval(focused), 'BUTTON:quarter');
        await p.page.keyboard.press('Tab');
        await p.page.keyboard.press('Enter');
        await p.waitFor(() => WQ.findFilter('okres').value === 'ytd', 'ytd chosen');
        assert.equal(await p.eval(focused), 'BUTTON:ytd');
        // arrows in the select
        await tabTo(p, (a) => a.tagName === 'SELECT', 'the select');
        await p.page.keyboard.press('ArrowDown');
        await p.waitFor(() => WQ.findFilter('klient').value === 'A', 'Alfa chosen');
        assert.equal(await p.eval(focused), 'SELECT');
        await p.page.keyboard.press('ArrowDown');
        await p.waitFor(() => WQ.findFilter('klient').value === 'B', 'Beta chosen');
        assert.equal(await p.eval(focused), 'SELECT');
        assert.equal(await value('okres'), 'ytd');

        // on a phone the periods wait in "Więcej": Enter opens it, the arrows walk it, Enter chooses
        await p.page.setViewport({ width: 360, height: 800 });
        await p.waitFor(() => document.querySelector('.wq-f-period .wq-more-b'), 'a menu at 360 px');
        await p.eval(() => document.activeElement.blur());
        await tabTo(p, (a) => a.classList.contains('wq-more-b') && !!a.closest('.wq-f-period'), '"Więcej"');
        await p.page.keyboard.press('Enter');
        const inMenu = await p.eval(() => [].map.call(document.querySelectorAll('.wq-f-period .wq-more-list .wq-seg'), (b) => b.getAttribute('data-v')));
        assert.ok(inMenu.length > 0);
        assert.equal(await p.eval(focused), 'BUTTON:' + inMenu[0]);
        await p.page.keyboard.press('ArrowDown');
        const target = inMenu[1 % inMenu.length];
        assert.equal(await p.eval(focused), 'BUTTON:' + target);
        await p.page.keyboard.press('Enter');
        await p.waitFor((v) => WQ.findFilter('okres').value === v, 'chosen from the menu', target);
        assert.equal(await p.eval(focused), 'BUTTON:' + target);
        assert.equal(await p.eval(() => !!document.activeElement.closest('.wq-more-list') || !!document.querySelector('.wq-more-menu.wq-open')), false, 'chosen in the bar, the menu closed');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('sorts a table, opens and closes a row\'s detail, runs a tile\'s action and opens a closed section', async () => {
        const p = await browser.open(page(), { width: 1280, height: 900 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="tabela"] tr.wq-tr'), 'drawn');
        const firstColumn = () => [].map.call(document.querySelectorAll('[data-anchor="tabela"] tbody tr.wq-tr'), (tr) => tr.cells[0].textContent).join(',');
        // the tile with an action: Enter runs it
        await tabTo(p, (a) => !!a.closest('[data-anchor="kpi"]') && a.classList.contains('wq-card'), 'the KPI tile');
        await p.page.keyboard.press('Enter');
        assert.deepEqual(await p.eval(() => window.__opened.splice(0)), ['open orvix://faktury']);
        // headers: Enter sorts up, Space down, the focus stays on the header
        await tabTo(p, (a) => a.tagName === 'TH' && a.getAttribute('data-c') === '0', 'the first header');
        await p.page.keyboard.press('Enter');
        assert.equal(await p.eval(firstColumn), '1,2,3');
        assert.equal(await p.eval(focused), 'TH:c0');
        await p.page.keyboard.press(' ');
        assert.equal(await p.eval(firstColumn), '3,2,1');
        assert.equal(await p.eval(() => document.activeElement.getAttribute('aria-sort')), 'descending');
        // arrows widen the focused column
        const width = () => document.querySelector('[data-anchor="tabela"] col').style.width;
        const before = parseFloat(await p.eval(width));
        await p.page.keyboard.press('ArrowRight');
        assert.equal(parseFloat(await p.eval(width)), before + 16);
        assert.equal(await p.eval(focused), 'TH:c0');
        // a row: Enter opens its detail, Space closes it
        await tabTo(p, (a) => a.tagName === 'TR', 'the first row');
        const row = await p.eval(focused);
        await p.page.keyboard.press('Enter');
        assert.equal(await p.eval(() => document.querySelectorAll('[data-anchor="tabela"] .wq-dtr').length), 1);
        assert.equal(await p.eval(focused), row);
        assert.equal(await p.eval(() => document.activeElement.getAttribute('aria-expanded')), 'true');
        await p.page.keyboard.press(' ');
        assert.equal(await p.eval(() => document.querySelectorAll('[data-anchor="tabela"] .wq-dtr').length), 0);
        assert.equal(await p.eval(focused), row);
        // the closed section: its title takes the focus; Enter opens it and its tile loads
        assert.equal(await p.eval(() => WQ.diagNode(WQ._s.nodes[2].id).loaded), false);
        await tabTo(p, (a) => a.getAttribute('data-wq-sec') !== null, 'the closed section');
        assert.equal(await p.eval(() => document.activeElement.getAttribute('aria-expanded')), 'false');
        await p.page.keyboard.press('Enter');
        await p.waitFor(() => !document.querySelector('#wq-s-0-2').classList.contains('wq-closed') && document.querySelector('[data-anchor="archiwum"] .wq-kv'), 'opened and loaded');
        assert.equal(await p.eval(() => document.activeElement.getAttribute('aria-expanded')), 'true');
        await p.page.keyboard.press('Space');
        assert.equal(await p.eval(() => document.querySelector('#wq-s-0-2').classList.contains('wq-closed')), true);
        // a chart's categories: the arrows show one after another, Enter runs the action for it
        await tabTo(p, (a) => a.tagName === 'svg' && !!a.closest('[data-anchor="wykres"]'), 'the chart');
        for (const k of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowLeft']) await p.page.keyboard.press(k);
        assert.equal(await p.eval(() => document.getElementById('wq-tip').textContent.indexOf('Alfa')), 0, 'the second category shown');
        await p.page.keyboard.press('Enter');
        assert.deepEqual(await p.eval(() => window.__opened.splice(0)), ['open orvix://klient/Alfa']);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});

// The maximised tile is a dialog: it takes the focus on its close button, Tab and Shift+Tab stay in
// it, and Escape gives the focus back to the button that opened it. A text link that shows another
// tab puts the focus on that tab's first control, as the back button does on the way back.
describe('the keyboard and what opens over or instead of the page', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    function twoTabs() {
        const def = {
            title: 'Sprzedaż', now: '2025-03-10T12:00:00',
            filters: [{ key: 'klient', type: 'select', label: 'Klient', all: 'Wszyscy', options: [['A', 'Alfa'], ['B', 'Beta']] }],
            tabs: [
                { title: 'Przegląd', sections: [{ items: [
                    { type: 'text', title: 'Opis', width: 12, text: 'Szczegóły na zakładce [klienci](Klienci/Klienci).' },
                    { type: 'table', title: 'Faktury', source: 'fv', uses: [], width: 12, filterRow: true, anchor: 'tabela',
                        actions: [{ std: 'maximize', label: 'Powiększ' }, { std: 'copyTable', label: 'Kopiuj' }] },
                ] }] },
                { title: 'Klienci', sections: [{ items: [{ type: 'table', title: 'Klienci', source: 'fv', uses: [], width: 12, anchor: 'klienci' }] }] },
            ],
        };
        const data = { at: '10.03.2025 11:58', src: { FV: { keys: [], sets: [{ p: {}, d: table(['ID', 'NR', 'KLIENT', 'KWOTA'], INVOICES) }] } } };
        return assemblePage({ def, data, extraJs: [RECORD_LINKS] });
    }
    const where = () => { const a = document.activeElement; return { tag: a.tagName, text: (a.getAttribute('aria-label') || a.textContent || '').trim().slice(0, 20), inMax: !!a.closest('#wq-max') }; };

    it('a maximised tile keeps the focus inside until Escape gives it back to "Powiększ"', async () => {
        const p = await browser.open(twoTabs(), { width: 1280, height: 800 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="tabela"] tr.wq-tr'), 'drawn');
        await tabTo(p, (a) => a.textContent === 'Powiększ', '"Powiększ"');
        await p.page.keyboard.press('Enter');
        await p.waitFor(() => document.getElementById('wq-max'), 'maximised');
        assert.deepEqual(await p.eval(where), { tag: 'BUTTON', text: 'Zamknij', inMax: true });
        assert.deepEqual(await p.eval(() => { const d = document.getElementById('wq-max'); return [d.getAttribute('role'), d.getAttribute('aria-modal'), d.getAttribute('aria-label')]; }),
            ['dialog', 'true', 'Faktury']);
        // round the dialog both ways: every stop lies inside it
        const stops = new Set();
        for (let i = 0; i < 14; i++) {
            await p.page.keyboard.press('Tab');
            const w = await p.eval(where);
            assert.ok(w.inMax, 'Tab ' + (i + 1) + ': ' + JSON.stringify(w));
            stops.add(w.tag + ':' + w.text);
        }
        assert.ok(stops.has('BUTTON:Zamknij') && stops.has('BUTTON:Kopiuj'), JSON.stringify([...stops]));
        for (let i = 0; i < 6; i++) {
            await p.page.keyboard.down('Shift');
            await p.page.keyboard.press('Tab');
            await p.page.keyboard.up('Shift');
            assert.ok((await p.eval(where)).inMax, 'Shift+Tab ' + (i + 1));
        }
        // on a column filter the first Escape closes its suggestions, the next one the dialog
        if (await p.eval(() => !!document.querySelector('.wq-suggest'))) await p.page.keyboard.press('Escape');
        await p.page.keyboard.press('Escape');
        await p.waitFor(() => !document.getElementById('wq-max'), 'restored');
        assert.deepEqual(await p.eval(where), { tag: 'BUTTON', text: 'Powiększ', inMax: false });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('a text link to another tab puts the focus on that tab\'s first control, and so does the way back', async () => {
        const p = await browser.open(twoTabs(), { width: 1280, height: 800 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="tabela"] tr.wq-tr'), 'drawn');
        await tabTo(p, (a) => a.classList.contains('wq-link'), 'the link');
        await p.page.keyboard.press('Enter');
        await p.waitFor(() => WQ._s.tab === 1 && document.querySelector('[data-anchor="klienci"] th'), 'the tab "Klienci"');
        assert.equal(await p.eval(() => document.activeElement === document.querySelector('#wq-p-1 [data-anchor="klienci"] th[data-c="0"]')), true,
            await p.eval(() => document.activeElement.outerHTML.slice(0, 80)));
        // back: the button goes away with the step it undid
        await tabTo(p, (a) => a.classList.contains('wq-back'), '"Wróć"', 80);
        await p.page.keyboard.press('Enter');
        await p.waitFor(() => WQ._s.tab === 0, 'back');
        assert.equal(await p.eval(() => document.activeElement !== document.body && !!document.activeElement.closest('#wq-p-0')), true,
            await p.eval(() => document.activeElement.outerHTML.slice(0, 80)));
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
