// The table tile: sorting, resizing, frozen columns, the filter row, row rules, row detail, virtual
// rows, sums, copy and CSV.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');

const PEOPLE = table(['N', 'NAZWA', 'KWOTA', 'MIASTO'], [
    [1, 'Jan Kowalski', 5553, 'Kraków'], [2, 'Anna Nowak', 1000, 'Gdańsk'], [3, 'Beta', 1000.5, null], [4, 'Ewa Kowalska', 10, 'Łódź'],
    [5, 'Piotr Zieliński', 50, 'Kraków'], [6, 'Zero', 0, 'Poznań'], [7, 'Minus', -2, 'Opole'], [8, 'Duży', 12345.67, 'Kraków'],
]);

function page(items, data) {
    const src = {};
    for (const [k, t] of Object.entries(data)) src[k.toUpperCase()] = { keys: [], sets: [{ p: {}, d: t }] };
    return assemblePage({
        def: { title: 'Tabele', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items }] }] },
        data: { at: '10.03.2025 11:58', vary: {}, src },
        // what the page asked the browser to open, instead of opening it
        extraJs: ['window.__opened = []; window.open = function (u) { window.__opened.push(String(u)); return null; };'],
    });
}

const COLS = [
    { column: 'N', title: 'Nr', kind: 'text' }, { column: 'NAZWA', title: 'Klient', kind: 'text' },
    { column: 'KWOTA', title: 'Kwota', kind: 'value', format: 'money', sum: true }, { column: 'MIASTO', title: 'Miasto', kind: 'text' },
];

const visibleN = () => [].map.call(document.querySelectorAll('[data-anchor="t"] tr.wq-tr'), (tr) => +tr.children[0].textContent);

describe('table tile', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(page([
            { type: 'table', title: 'Klienci', source: 'ludzie', uses: [], width: 12, anchor: 't', filterRow: true, freeze: 1, columns: COLS,
                rowRules: [{ column: 'KWOTA', op: '>', value: 5000, color: 'bad', label: 'duże' }, { column: 'MIASTO', op: '=', value: 'Kraków', color: 'ok', label: 'Kraków' }] },
        ], { ludzie: PEOPLE }), { width: 560 });
        await p.waitFor(() => document.querySelectorAll('[data-anchor="t"] tr.wq-tr').length === 8, 'table drawn');
    });
    after(async () => { await browser.close(); });

    async function filter(col, text) {
        await p.eval((c, t) => {
            const input = document.querySelector(`[data-anchor="t"] .wq-fin[data-c="${c}"]`);
            input.value = t;
            input.dispatchEvent(new Event('input', { bubbles: true }));
        }, col, text);
        // the filter applies shortly after typing stops
        await p.waitFor((c, t) => { const g = WQ.nodeById('n0').grid; return g.st.filters[g.cols[c].column] === t; }, 'filter ' + text, col, text);
        return p.eval(visibleN);
    }

    it('applies the numeric and text grammar of the filter row', async () => {
        for (const [col, typed, want] of [
            [2, '5553', [1]], [2, '>1000', [1, 3, 8]], [2, '10..50', [4, 5]], [2, '<>0', [1, 2, 3, 4, 5, 7, 8]],
            [2, '1 000,5', [3]], [2, '>= 1000', [1, 2, 3, 8]], [2, '\u22122', [7]], [2, '53zł', [1]], [2, '55', []],
            [1, 'kowal', [1, 4]], [1, 'KOWAL', [1, 4]], [1, 'an k', [1]], [1, '.*', []], [1, '<b>', []],
            [3, 'krak', [1, 5, 8]], [2, '', [1, 2, 3, 4, 5, 6, 7, 8]],
        ]) {
            if (col !== 2) await filter(2, '');
            if (col !== 1) await filter(1, '');
            if (col !== 3) await filter(3, '');
            assert.deepEqual(await filter(col, typed), want, `"${typed}"`);
        }
    });

    it('says when no row passes and clears the filters with one button', async () => {
        await filter(3, 'krak');
        assert.deepEqual(await filter(2, '<0'), []);
        const seen = await p.eval(() => document.querySelector('[data-anchor="t"] .wq-nomatch').textContent);
        assert.equal(seen, 'Żaden z 8 nie pasuje do filtrów kolumn Wyczyść filtry (2)');
        await p.eval(() => document.querySelector('[data-anchor="t"] .wq-fclear').click());
        assert.deepEqual(await p.eval(visibleN), [1, 2, 3, 4, 5, 6, 7, 8]);
        assert.equal(await p.eval(() => document.querySelector('[data-anchor="t"] .wq-fin[data-c="3"]').value), '');
    });

    it('suggests the values of rows that pass the other filters, with keys', async () => {
        await filter(1, 'kow');
        await p.eval(() => document.querySelector('[data-anchor="t"] .wq-fin[data-c="3"]').focus());
        const list = await p.waitFor(() => document.querySelector('.wq-suggest') && [].map.call(document.querySelectorAll('.wq-suggest .wq-sg'), (s) => s.textContent), 'suggestions');
        assert.deepEqual(list, ['Kraków', 'Łódź']);
        await p.page.keyboard.press('ArrowDown');
        await p.page.keyboard.press('ArrowDown');
        await p.page.keyboard.press('Enter');
        await p.waitFor(() => !document.querySelector('.wq-suggest'), 'suggestions closed');
        assert.deepEqual(await p.eval(visibleN), [4]);
        await p.eval(() => { const i = document.querySelector('[data-anchor="t"] .wq-fin[data-c="3"]'); i.blur(); i.focus(); });
        await p.waitFor(() => document.querySelector('.wq-suggest'), 'suggestions again');
        await p.page.keyboard.press('Escape');
        await p.waitFor(() => !document.querySelector('.wq-suggest'), 'Escape closes them');
        await filter(1, '');
        await filter(3, '');
    });

    it('sorts by a header click, both ways, and copies rows in that order and filtering', async () => {
        const click = (c) => p.eval((x) => document.querySelector(`[data-anchor="t"] th.wq-tcol[data-c="${x}"]`).click(), c);
        await click(2);
        assert.deepEqual(await p.eval(visibleN), [7, 6, 4, 5, 2, 3, 1, 8]);
        await click(2);
        assert.deepEqual(await p.eval(visibleN), [8, 1, 3, 2, 5, 4, 6, 7]);
        await filter(2, '>1000');
        const rows = await p.eval(() => WQ.rowsOf(WQ.nodeById('n0')));
        // numbers as numbers with all their decimals, an empty cell empty
        assert.deepEqual(rows, [['Nr', 'Klient', 'Kwota', 'Miasto'], [8, 'Duży', 12345.67, 'Kraków'], [1, 'Jan Kowalski', 5553, 'Kraków'],
            [3, 'Beta', 1000.5, null]]);
        const csv = await p.eval(() => WQ.csvText(WQ.rowsOf(WQ.nodeById('n0'))));
        assert.deepEqual(csv.split('\r\n').slice(1, 4), ['8;Duży;12345,67;Kraków', '1;Jan Kowalski;5553;Kraków', '3;Beta;1000,5;']);
        const sum = await p.eval(() => document.querySelector('[data-anchor="t"] tr.wq-sum').textContent);
        assert.equal(sum, 'Razem18\u00a0899\u00a0zł', 'sums follow the filter');
        await filter(2, '');
    });

    it('colours rows by the first rule that holds and shows the rule legend', async () => {
        const seen = await p.eval(() => ({
            rows: [].map.call(document.querySelectorAll('[data-anchor="t"] tr.wq-tr'), (tr) => [+tr.children[0].textContent, (tr.className.match(/rr-(\w+)/) || [])[1] || '']),
            legend: document.querySelector('[data-anchor="t"] .wq-legend').textContent,
        }));
        const tone = Object.fromEntries(seen.rows);
        assert.deepEqual(tone, { 1: 'bad', 2: '', 3: '', 4: '', 5: 'ok', 6: '', 7: '', 8: 'bad' });
        assert.equal(seen.legend, 'dużeKraków');
    });

    it('resizes a column by dragging its edge and keeps frozen columns on horizontal scroll', async () => {
        const before = await p.eval(() => document.querySelector('[data-anchor="t"] th[data-c="1"]').getBoundingClientRect().width);
        const h = await p.eval(() => { const r = document.querySelector('[data-anchor="t"] .wq-rsz[data-c="1"]').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; });
        await p.page.mouse.move(h.x, h.y);
        await p.page.mouse.down();
        await p.page.mouse.move(h.x + 300, h.y, { steps: 4 });
        await p.page.mouse.up();
        const after = await p.eval(() => document.querySelector('[data-anchor="t"] th[data-c="1"]').getBoundingClientRect().width);
        assert.ok(Math.abs(after - before - 300) < 2, `${before} → ${after}`);
        const cells = () => p.eval(() => {
            const row = document.querySelector('[data-anchor="t"] tr.wq-tr');
            return { first: row.children[0].getBoundingClientRect().left, second: row.children[1].getBoundingClientRect().left,
                moved: document.querySelector('[data-anchor="t"] .wq-tscroll').scrollLeft };
        });
        await p.eval(() => { document.querySelector('[data-anchor="t"] .wq-tscroll').scrollLeft = 0; });
        const at0 = await cells();
        await p.eval(() => { document.querySelector('[data-anchor="t"] .wq-tscroll').scrollLeft = 250; });
        const at1 = await p.waitFor(() => new Promise((done) => requestAnimationFrame(() => done(true))), 'a frame').then(cells);
        const seen = { moved: at1.moved - at0.moved, frozen: at1.first - at0.first, other: at1.second - at0.second };
        assert.ok(seen.moved > 100, 'the table scrolls sideways');
        assert.equal(seen.frozen, 0, 'the frozen column stays');
        assert.equal(seen.other, -seen.moved, 'the other columns move');
    });
});

describe('table rows: detail, actions, links and 100,000 rows', () => {
    let browser, p;
    const big = table(['N', 'TEKST'], Array.from({ length: 100000 }, (_, i) => [i, 'wiersz ' + i]));
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(page([
            { type: 'table', title: 'Szczegóły', source: 'ludzie', uses: [], width: 12, anchor: 'star', rowDetail: '*', columns: COLS },
            { type: 'table', title: 'Wzór', source: 'ludzie', uses: [], width: 12, anchor: 'tpl', rowDetail: '**{NAZWA}**\nz miasta {MIASTO}',
                action: { type: 'url', url: 'https://example.com/k?id={N}' }, columns: COLS },
            { type: 'table', title: 'Akcja', source: 'ludzie', uses: [], width: 12, anchor: 'act', action: { type: 'url', url: 'https://example.com/a/{N}' },
                columns: [{ column: 'N', title: 'Nr', kind: 'text', link: 'https://example.com/n/{N}' }, { column: 'NAZWA', kind: 'text', title: 'Klient' }] },
            { type: 'table', title: 'Duża', source: 'duza', uses: [], width: 12, anchor: 'big', filterRow: true },
            { type: 'list', title: 'Długa lista', source: 'lista', uses: [], width: 6, anchor: 'long', label: 'NAZWA', fields: [{ column: 'N', kind: 'value' }] },
            { type: 'list', title: 'Krótka lista', source: 'ludzie', uses: [], width: 6, anchor: 'short', label: 'NAZWA', fields: [] },
        ], { ludzie: PEOPLE, duza: big, lista: table(['N', 'NAZWA'], Array.from({ length: 20 }, (_, i) => [i, (i % 2 ? 'Nowak ' : 'Kowalski ') + i])) }));
        await p.waitFor(() => document.querySelectorAll('[data-anchor="big"] tr.wq-tr').length > 0 && document.querySelectorAll('[data-anchor="act"] tr.wq-tr').length === 8, 'tables drawn');
    });
    after(async () => { await browser.close(); });

    it('opens a "*" detail with every column and "—" for empty values, and closes it', async () => {
        await p.eval(() => document.querySelectorAll('[data-anchor="star"] tr.wq-tr')[2].click());
        const dl = await p.waitFor(() => { const d = document.querySelector('[data-anchor="star"] .wq-detail'); return d && [].map.call(d.querySelectorAll('dt,dd'), (x) => x.textContent); }, 'detail');
        assert.deepEqual(dl, ['Nr', '3', 'Klient', 'Beta', 'Kwota', '1\u00a0001\u00a0zł', 'Miasto', '\u2014']);
        await p.eval(() => document.querySelectorAll('[data-anchor="star"] tr.wq-tr')[2].click());
        await p.waitFor(() => !document.querySelector('[data-anchor="star"] .wq-detail'), 'detail closed');
    });

    it('fills a detail template with bold and line breaks and ends it with "Otwórz ›"', async () => {
        await p.eval(() => document.querySelectorAll('[data-anchor="tpl"] tr.wq-tr')[0].click());
        const html = await p.waitFor(() => { const d = document.querySelector('[data-anchor="tpl"] .wq-detail'); return d && d.innerHTML; }, 'detail');
        assert.equal(html, '<b>Jan Kowalski</b><br>z miasta Kraków<button type="button" class="wq-btn wq-detail-open" data-wq-row="0">Otwórz ›</button>');
        assert.deepEqual(await p.eval(() => window.__opened), [], 'opening the detail runs no action');
        await p.eval(() => document.querySelector('[data-anchor="tpl"] .wq-detail-open').click());
        assert.deepEqual(await p.eval(() => window.__opened), ['https://example.com/k?id=1']);
    });

    it('runs the table action on a row click and opens a column link from its cell', async () => {
        await p.eval(() => { window.__opened = []; document.querySelectorAll('[data-anchor="act"] tr.wq-tr')[1].children[1].click(); });
        await p.eval(() => document.querySelectorAll('[data-anchor="act"] tr.wq-tr')[3].querySelector('a.wq-flink').click());
        assert.deepEqual(await p.eval(() => window.__opened), ['https://example.com/a/2', 'https://example.com/n/4']);
    });

    it('suggests at most 50 values and says how many more there are', async () => {
        await p.eval(() => document.querySelector('[data-anchor="big"] .wq-fin[data-c="1"]').focus());
        const seen = await p.waitFor(() => document.querySelector('.wq-suggest') && {
            n: document.querySelectorAll('.wq-suggest .wq-sg').length,
            first: document.querySelector('.wq-suggest .wq-sg').textContent,
            more: document.querySelector('.wq-suggest .wq-sg-more').textContent }, 'suggestions');
        assert.deepEqual(seen, { n: 50, first: 'wiersz 0', more: '\u2026 i 99950 kolejnych \u2013 wpisz fragment' });
        await p.page.keyboard.press('Escape');
        await p.eval(() => document.querySelector('[data-anchor="big"] .wq-fin[data-c="1"]').blur());
    });

    it('offers a search in long lists only', async () => {
        const seen = await p.eval(() => ({ long: document.querySelector('[data-anchor="long"] .wq-lsearch input').placeholder,
            short: document.querySelectorAll('[data-anchor="short"] .wq-lsearch').length }));
        assert.deepEqual(seen, { long: 'wpisz fragment', short: 0 });
        await p.eval(() => { const i = document.querySelector('[data-anchor="long"] .wq-lsearch input'); i.value = 'NOWAK 1'; i.dispatchEvent(new Event('input', { bubbles: true })); });
        const labels = await p.waitFor(() => { const l = [].map.call(document.querySelectorAll('[data-anchor="long"] .wq-li-label'), (e) => e.textContent); return l.length < 20 && l; }, 'searched');
        assert.deepEqual(labels, ['Nowak 1', 'Nowak 11', 'Nowak 13', 'Nowak 15', 'Nowak 17', 'Nowak 19']);
    });

    it('keeps only the rows in view of 100,000 in the DOM, also after scrolling', async () => {
        const count = () => p.eval(() => document.querySelectorAll('[data-anchor="big"] tr.wq-tr').length);
        const first = () => p.eval(() => +document.querySelector('[data-anchor="big"] tr.wq-tr').getAttribute('data-wq-row'));
        const inView = Math.ceil(600 / 29);
        assert.ok(await count() <= inView + 8, String(await count()));
        assert.equal(await p.eval(() => document.querySelector('[data-anchor="big"] .wq-tscroll').clientHeight), 600);
        await p.eval(() => { document.querySelector('[data-anchor="big"] .wq-tscroll').scrollTop = 50000 * 29; });
        await p.waitFor(() => { const r = document.querySelector('[data-anchor="big"] tr.wq-tr'); return r && +r.getAttribute('data-wq-row') > 49000; }, 'rows around 50,000');
        assert.ok((await first()) <= 50000 && (await first()) >= 50000 - 8);
        assert.ok(await count() <= inView + 8);
        const top = await p.eval(() => {
            const sc = document.querySelector('[data-anchor="big"] .wq-tscroll');
            const row = document.querySelector('[data-anchor="big"] tr.wq-tr[data-wq-row="50000"]');
            return Math.round(row.getBoundingClientRect().top - sc.getBoundingClientRect().top);
        });
        assert.ok(top >= 29 && top <= 29 * 3, 'row 50,000 sits under the header: ' + top);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
