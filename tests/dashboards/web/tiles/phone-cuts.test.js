// On a phone (390 px, touch): a frozen table column keeps a good part of the tile and the whole of a
// cut text in its title; a scrolled pivot's cells stay apart from its held "Razem" cells; bar and
// funnel-bar categories are cut with "…" and a tap on one shows its whole name.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, table } = require('../lib/harness');
const { modulePage, dashboard, staticData } = require('../modules/modules');

const CUSTOMERS = ['Kancelaria Prawna Nowicki i Wspólnicy', 'Przedsiębiorstwo Handlowo-Usługowe Zieliński', 'Alfa', 'Gamma i Synowie Spółka Akcyjna',
    'Hurtownia Elektryczna Wiśniewski', 'Beta'];

function page() {
    const months = ['2025-01-01', '2025-02-01', '2025-03-01', '2025-04-01', '2025-05-01', '2025-06-01'];
    const sales = [];
    CUSTOMERS.forEach((k, i) => months.forEach((m, j) => sales.push([k, m, 100000 + ((i * 6 + j) * 7919) % 600000])));
    const def = dashboard([
        { type: 'table', title: 'Klienci', source: 'k', uses: [], width: 12, anchor: 'tab', freeze: 1,
            columns: [{ column: 'KLIENT', title: 'Klient' }, { column: 'MIASTO', title: 'Miasto' }, { column: 'OPIEKUN', title: 'Opiekun' },
                { column: 'OBROT', title: 'Obrót', kind: 'value', format: 'money' }, { column: 'SALDO', title: 'Saldo', kind: 'value', format: 'money' }] },
        { type: 'pivot', title: 'Sprzedaż', source: 's', uses: [], width: 12, anchor: 'pv', row: 'KLIENT', col: 'M', colFormat: 'month', totals: 'both',
            values: [{ column: 'KWOTA', agg: 'sum', title: 'Kwota', format: 'money' }] },
        { type: 'chart', title: 'Obrót', source: 'k', uses: [], kind: 'bars', category: 'KLIENT', width: 12, anchor: 'bars', series: [{ column: 'OBROT', label: 'Obrót', format: 'money' }] },
        { type: 'chart', title: 'Lejek', source: 'k', uses: [], kind: 'funnelbar', category: 'KLIENT', width: 12, anchor: 'funnelbar', series: [{ column: 'OBROT', label: 'Obrót' }] },
    ]);
    const rows = CUSTOMERS.map((k, i) => [k, ['Warszawa', 'Kraków', 'Gdańsk'][i % 3], ['Anna Nowak', 'Jan Kowalski'][i % 2], 900000 - i * 120000, 12000 * i]);
    return modulePage({ def, data: staticData({ k: table(['KLIENT', 'MIASTO', 'OPIEKUN', 'OBROT', 'SALDO'], rows), s: table(['KLIENT', 'M', 'KWOTA'], sales) }) }, ['table', 'pv', 'heat', 'chartx']);
}

describe('on a phone', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(page(), { width: 390, height: 844, touch: true });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-tgrid') && document.querySelector('.wq-ptab') && document.querySelectorAll('.wq-chart svg').length === 2, 'drawn');
    });
    after(async () => { await browser.close(); });

    it('a frozen column keeps two fifths of the tile and the whole of a cut text in its title', async () => {
        const seen = await p.eval(() => {
            const box = document.querySelector('[data-anchor="tab"] .wq-tscroll'), cells = [...box.querySelectorAll('td.wq-frz')];
            return { share: cells[0].getBoundingClientRect().width / box.clientWidth, scrolls: box.scrollWidth > box.clientWidth,
                cells: cells.map((c) => ({ text: c.textContent, cut: c.scrollWidth > c.clientWidth, title: c.getAttribute('title') })) };
        });
        assert.ok(seen.scrolls, 'the table is wider than a phone');
        assert.ok(seen.share >= 0.38, 'frozen column: ' + Math.round(seen.share * 100) + '% of the box');
        assert.ok(seen.cells.some((c) => c.cut), 'some names are cut');
        for (const c of seen.cells) if (c.cut) assert.equal(c.title, c.text);
    });

    it('a scrolled pivot: the held "Razem" cells stand apart from the cells that pass under them', async () => {
        await p.eval(() => { const box = document.querySelector('[data-anchor="pv"] .wq-pivot'); box.scrollLeft = box.scrollWidth / 2 - 37; });
        const seen = await p.eval(() => {
            const out = [];
            for (const tr of document.querySelectorAll('[data-anchor="pv"] tbody tr')) {
                const held = tr.querySelector('.wq-prt'), h = held.getBoundingClientRect(), text = held.querySelector('.wq-pv') || held;
                const range = document.createRange();
                range.selectNodeContents(text);
                const t = range.getBoundingClientRect();
                // a cell scrolled under the held one: its text runs on to the held cell's edge
                const under = [...tr.querySelectorAll('td:not(.wq-prt)')].some((c) => { const r = c.getBoundingClientRect(); return r.left < h.left && r.right > h.left + 2; });
                out.push({ row: tr.querySelector('th').textContent, under, gap: Math.round(t.left - h.left) });
            }
            return out;
        });
        assert.ok(seen.some((r) => r.under), JSON.stringify(seen));
        for (const r of seen) assert.ok(r.gap >= 6, r.row + ': ' + r.gap + ' px between the held cell\'s edge and its text');
    });

    for (const anchor of ['bars', 'funnelbar']) {
        it(`${anchor}: a cut category ends with "…", and a tap on it shows the whole name`, async () => {
            const labels = await p.eval((a) => [...document.querySelectorAll('[data-anchor="' + a + '"] text.wq-cat')].map((t) => t.firstChild.nodeValue), anchor);
            const cut = labels.filter((l, i) => l !== CUSTOMERS[i]);
            assert.ok(cut.length >= 2, labels.join(' | '));
            labels.forEach((l, i) => { if (l !== CUSTOMERS[i]) assert.ok(l.endsWith('\u2026') && CUSTOMERS[i].startsWith(l.slice(0, -1).trim()), l); });
            const i = labels.findIndex((l, k) => l !== CUSTOMERS[k]);
            const at = await p.eval((a, k) => {
                const t = document.querySelectorAll('[data-anchor="' + a + '"] text.wq-cat')[k];
                t.scrollIntoView({ block: 'center' });
                const r = t.getBoundingClientRect();
                return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
            }, anchor, i);
            await p.page.touchscreen.tap(at.x, at.y);
            const tip = await p.waitFor((name) => { const el = document.getElementById('wq-tip'); return el && /wq-show/.test(el.className) && el.textContent.indexOf(name) >= 0 && el.textContent; }, 'tip', CUSTOMERS[i]);
            assert.ok(tip.startsWith(CUSTOMERS[i]), tip);
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
