// Column widths of tables and pivots: every value shown, sums and totals included, is whole (a cell's
// text is cut when its scrollWidth exceeds its clientWidth), and the table takes the tile's width. The
// pages have scroll bars that take their width, as on a desktop.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');
const { modulePage } = require('../modules/modules');
const fx = require('./fixtures/invoices');

// The cut cells of a tile (their text), and how its scrolling box holds its table.
function cutCells(anchor, selector) {
    const b = document.querySelector('[data-anchor="' + anchor + '"] .wq-body');
    const cut = [].filter.call(b.querySelectorAll(selector), (c) => c.scrollWidth > c.clientWidth).map((c) => c.textContent);
    const box = b.querySelector('.wq-tscroll, .wq-pivot'), t = box.querySelector('table');
    return { cut, boxW: box.clientWidth, boxScrollW: box.scrollWidth, tableW: t.offsetWidth };
}

// The cells of the pivot's "Razem" column (the last of each row) that lie outside the visible part
// of the pivot's box.
function totalsOutside() {
    const box = document.querySelector('[data-anchor="pivot"] .wq-pivot'), b = box.getBoundingClientRect();
    return [].filter.call(box.querySelectorAll('tr > :last-child'), (c) => { const r = c.getBoundingClientRect(); return r.left < b.left - 0.5 || r.right > b.left + box.clientWidth + 0.5; })
        .map((c) => c.textContent);
}

describe('column widths of the sales dashboard', () => {
    let browser;
    before(async () => { browser = await Browser.launch({ scrollbars: true }); });
    after(async () => { await browser.close(); });

    for (const width of [1280, 1440]) {
        it(`at ${width} px the table and the pivot show their values, sums and totals whole, in the tile's width`, async () => {
            const p = await browser.open(modulePage({ def: fx.definition(), data: fx.staticData() }, fx.MODULES), { width, height: 900 });
            // a month: 35 rows; twelve months: 420 rows, drawn as they scroll into view
            for (const period of ['month', 'last12']) {
                await p.eval((v) => document.querySelector('.wq-seg[data-wq-f="' + WQ.findFilter('okres').id + '"][data-v="' + v + '"]').click(), period);
                await p.waitFor((v) => WQ.diagState().waiting === 0 && WQ._s.nodes.every((n) => !n.lastParams || n.lastParams.okres === v) &&
                    document.querySelector('[data-anchor="tabela"] tr.wq-sum'), 'drawn for ' + period, period);
                const grid = await p.eval(cutCells, 'tabela', 'td, th.wq-tcol');
                const long = fx.CUSTOMERS[5][1];
                // only the very long customer name is cut: a text column gives way at 320 px unless the tile has room
                assert.deepEqual(grid.cut.filter((t) => t !== long), [], period);
                assert.ok(grid.cut.length > 0, 'the long name is cut');
                assert.equal(grid.tableW, grid.boxW, period + ': the table fills its tile');
                assert.equal(grid.boxScrollW, grid.boxW, period + ': no sideways scrolling');
                const sums = await p.eval(() => document.querySelector('[data-anchor="tabela"] tr.wq-sum').textContent);
                assert.equal(sums, { month: 'Razem128\u00a0162\u00a0zł157\u00a0640\u00a0zł', last12: 'Razem1\u00a0691\u00a0806\u00a0zł2\u00a0080\u00a0922\u00a0zł' }[period]);
                const pivot = await p.eval(cutCells, 'pivot', 'td, th');
                assert.deepEqual(pivot.cut, [], period);
                // a month's pivot fits its tile; twelve months' amounts at 1280 px make it scroll
                if (period === 'month') assert.equal(pivot.boxScrollW, pivot.boxW, 'the pivot inside its tile');
                assert.deepEqual(await p.eval(totalsOutside), [], period + ': the "Razem" column in view');
            }
        });
    }
});

describe('a pivot wider than its tile', () => {
    let browser;
    before(async () => { browser = await Browser.launch({ scrollbars: true }); });
    after(async () => { await browser.close(); });

    // Twelve months of three regions: wider than a 700 px page, in both layouts of two values.
    const rows = [];
    for (let m = 1; m <= 12; m++) for (const r of ['Północ', 'Południe', 'Zachód']) rows.push(['2025-' + String(m).padStart(2, '0'), r, 123456.7 * m, m]);
    for (const layout of ['lines', 'columns']) {
        it(`keeps its "Razem" cells in view and whole as it scrolls (${layout})`, async () => {
            const values = [{ column: 'KWOTA', agg: 'sum', title: 'Kwota', format: 'money' }, { column: '', agg: 'count', title: 'Liczba' }];
            const def = { title: 'P', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items: [{ type: 'pivot', title: 'Regiony', source: 'p', uses: [], width: 12, anchor: 'pivot',
                row: 'REGION', col: 'MIESIAC', totals: 'both', layout: layout === 'columns' ? 'columns' : undefined, values }] }] }] };
            const data = { at: '10.03.2025 11:58', vary: {}, src: { P: { keys: [], sets: [{ p: {}, d: table(['MIESIAC', 'REGION', 'KWOTA', 'N'], rows) }] } } };
            const p = await browser.open(modulePage({ def, data }, ['heat', 'pv']), { width: 700 });
            await p.waitFor(() => document.querySelector('[data-anchor="pivot"] .wq-ptab'), 'drawn');
            const inView = () => {
                const box = document.querySelector('[data-anchor="pivot"] .wq-pivot'), b = box.getBoundingClientRect();
                // the cells of the last columns, one per value in the columns layout
                const all = box.querySelector('tbody tr').children.length, per = (all - 1) / 13, cells = [];
                for (const tr of box.querySelectorAll('tr')) {
                    let at = 0;
                    for (const c of tr.children) { if (at >= all - per) cells.push(c); at += c.colSpan; }
                }
                return { scrolls: box.scrollWidth > box.clientWidth, cells: cells.length,
                    outside: cells.filter((c) => { const r = c.getBoundingClientRect(); return r.left < b.left - 0.5 || r.right > b.left + box.clientWidth + 0.5 || c.scrollWidth > c.clientWidth; }).map((c) => c.textContent) };
            };
            const start = await p.eval(inView);
            assert.deepEqual(start, { scrolls: true, cells: start.cells, outside: [] });
            await p.eval(() => { const box = document.querySelector('[data-anchor="pivot"] .wq-pivot'); box.scrollLeft = box.scrollWidth / 2; });
            assert.deepEqual((await p.eval(inView)).outside, []);
        });
    }
});

describe('column widths of a table', () => {
    let browser;
    before(async () => { browser = await Browser.launch({ scrollbars: true }); });
    after(async () => { await browser.close(); });

    function page(rows, columns, extra, filters) {
        const def = { title: 'T', now: '2025-03-10T12:00:00', filters, tabs: [{ title: 'T', sections: [{ items: [Object.assign({ type: 'table', title: 'Tabela', source: 't', uses: [], width: 12, anchor: 't', columns }, extra)] }] }] };
        const sets = rows.sets || [{ p: {}, d: rows }];
        return assemblePage({ def, data: { at: '10.03.2025 11:58', vary: rows.vary || {}, src: { T: { keys: rows.keys || [], sets } } } });
    }

    it('keeps to its tile when its rows bring the page\'s scroll bar, and when they take it away', async () => {
        const rows = (n) => table(['N', 'NAZWA', 'KWOTA'], Array.from({ length: n }, (_, i) => [i + 1, 'Klient ' + i, 1000 + i]));
        const data = { keys: ['ILE'], vary: { ile: ['3', '40'] }, sets: [{ p: { ILE: '3' }, d: rows(3) }, { p: { ILE: '40' }, d: rows(40) }] };
        const columns = [{ column: 'N', title: 'Nr', kind: 'text' }, { column: 'NAZWA', title: 'Klient', kind: 'text' }, { column: 'KWOTA', title: 'Kwota', kind: 'value', format: 'money', sum: true }];
        // the page's timers run only when told to: past the relayouts after boot, then none
        const p = await browser.open(page(data, columns, { uses: ['ile'] }, [{ key: 'ile', type: 'toggle', label: 'Ile', options: ['3', '40'], default: '3' }]),
            { width: 800, height: 600, clock: 'manual' });
        await p.settle();
        await p.tick(1500);
        for (const n of ['40', '3', '40']) {
            await p.eval((v) => document.querySelector('.wq-seg[data-v="' + v + '"]').click(), n);
            await p.settle();
            const seen = await p.eval(() => {
                const s = document.querySelector('[data-anchor="t"] .wq-tscroll');
                return { ile: WQ.nodeById('n0').lastParams.ile, rows: s.querySelectorAll('tr.wq-tr').length, pageScrolls: document.documentElement.scrollHeight > document.documentElement.clientHeight,
                    boxW: s.clientWidth, boxScrollW: s.scrollWidth, tableW: s.querySelector('table').offsetWidth };
            });
            assert.deepEqual(seen, { ile: n, rows: +n, pageScrolls: n === '40', boxW: seen.boxW, boxScrollW: seen.boxW, tableW: seen.boxW });
        }
    });

    it('of 2,500 rows: the widest values near the end are whole when they scroll into view', async () => {
        const rows = Array.from({ length: 2500 }, (_, i) => [i + 1, 'Klient ' + i, (i % 97) * 10.5]);
        rows[2400] = [2401, 'Klient o nazwie dłuższej niż pozostałe', 98765432.1];
        const p = await browser.open(page(table(['N', 'NAZWA', 'KWOTA'], rows), [{ column: 'N', title: 'Nr', kind: 'text' }, { column: 'NAZWA', title: 'Klient', kind: 'text' },
            { column: 'KWOTA', title: 'Kwota', kind: 'value', format: 'money', sum: true }]), { width: 700 });
        await p.waitFor(() => document.querySelector('[data-anchor="t"] tr.wq-tr'), 'drawn');
        await p.eval(() => { const s = document.querySelector('[data-anchor="t"] .wq-tscroll'); s.scrollTop = 2395 * 29; s.dispatchEvent(new Event('scroll')); });
        await p.waitFor(() => document.querySelector('[data-anchor="t"] tr.wq-tr[data-wq-row="2400"]'), 'row 2401 drawn');
        const seen = await p.eval(cutCells, 't', 'td, th.wq-tcol');
        assert.deepEqual(seen.cut, []);
        assert.equal(await p.eval(() => document.querySelector('[data-anchor="t"] tr.wq-tr[data-wq-row="2400"]').textContent), '2\u00a0401Klient o nazwie dłuższej niż pozostałe98\u00a0765\u00a0432\u00a0zł');
    });

    it('wider than its tile at 1440 px: the text columns give way, so the last columns and every number stay whole in view', async () => {
        const long = (w, i) => w + ' ' + 'Przedsiębiorstwo Handlowo-Usługowe Import-Eksport nr '.repeat(2) + i;
        const rows = Array.from({ length: 12 }, (_, i) => [i + 1, long('Klient', i), long('Adres', i), long('Uwagi', i), 'FV/2025/03/' + (i + 1), 1234567.89 + i, 23, 1518518.5 + i]);
        const columns = [{ column: 'N', title: 'Nr', kind: 'text' }, { column: 'KLIENT', title: 'Klient', kind: 'text' }, { column: 'ADRES', title: 'Adres', kind: 'text' },
            { column: 'UWAGI', title: 'Uwagi', kind: 'text' }, { column: 'NR', title: 'Numer faktury', kind: 'text' }, { column: 'NETTO', title: 'Netto', kind: 'value', format: 'money', sum: true },
            { column: 'VAT', title: 'Stawka VAT', kind: 'value', format: 'pct' }, { column: 'BRUTTO', title: 'Brutto', kind: 'value', format: 'money', sum: true }];
        const p = await browser.open(page(table(['N', 'KLIENT', 'ADRES', 'UWAGI', 'NR', 'NETTO', 'VAT', 'BRUTTO'], rows), columns), { width: 1440 });
        await p.waitFor(() => document.querySelector('[data-anchor="t"] tr.wq-sum'), 'drawn');
        const seen = await p.eval(cutCells, 't', 'td, th.wq-tcol');
        assert.equal(seen.boxScrollW, seen.boxW, 'no sideways scrolling');
        assert.equal(seen.tableW, seen.boxW, 'the table fills its tile');
        // only the long texts are cut; the numbers, the invoice numbers and every caption are whole
        assert.deepEqual(seen.cut.filter((t) => !/^(Klient|Adres|Uwagi) /.test(t)), []);
        const last = await p.eval(() => {
            const s = document.querySelector('[data-anchor="t"] .wq-tscroll').getBoundingClientRect(), th = document.querySelector('[data-anchor="t"] th[data-c="7"]').getBoundingClientRect();
            return th.right <= s.right + 0.5 && th.left >= s.left;
        });
        assert.equal(last, true, 'the last column lies in view');
    });

    it('sums stay whole when a column filter leaves the positive amounts, whose sum is larger than all of them', async () => {
        const rows = [[1, 'Sprzedaż', 912345.5], [2, 'Korekta', -900000], [3, 'Sprzedaż', 87654.5], [4, 'Korekta', -99000]];
        const p = await browser.open(page(table(['N', 'RODZAJ', 'KWOTA'], rows), [{ column: 'N', title: 'Nr', kind: 'text' }, { column: 'RODZAJ', title: 'Rodzaj', kind: 'text' },
            { column: 'KWOTA', title: 'Kwota', kind: 'value', format: 'money', sum: true }], { filterRow: true }), { width: 700 });
        await p.waitFor(() => document.querySelector('[data-anchor="t"] tr.wq-sum'), 'drawn');
        assert.equal(await p.eval(() => document.querySelector('[data-anchor="t"] tr.wq-sum').textContent), 'Razem1\u00a0000\u00a0zł');
        for (const typed of ['>0', '<0']) {
            await p.eval((t) => {
                const input = document.querySelector('[data-anchor="t"] .wq-fin[data-c="2"]');
                input.value = t;
                input.dispatchEvent(new Event('input', { bubbles: true }));
            }, typed);
            const want = typed === '>0' ? 'Razem1\u00a0000\u00a0000\u00a0zł' : 'Razem\u2212999\u00a0000\u00a0zł';
            await p.waitFor((w) => document.querySelector('[data-anchor="t"] tr.wq-sum').textContent === w, 'sum of ' + typed, want);
            assert.deepEqual((await p.eval(cutCells, 't', 'tfoot td')).cut, [], typed);
        }
    });
});
