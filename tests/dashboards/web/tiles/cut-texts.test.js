// Texts cut to fit give their whole: a table's date column keeps the width of a whole date on a phone,
// and every cut text (table cells, list labels, resource-calendar names, timeline rows, tile titles)
// carries its whole in its title and shows it on a tap; on a desktop a resource calendar has room
// for whole names.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, table } = require('../lib/harness');
const { modulePage, dashboard, staticData } = require('../modules/modules');

const NAMES = ['Przedsiębiorstwo Handlowo-Usługowe Zieliński', 'Kancelaria Prawna Nowicki i Wspólnicy', 'Alfa', 'Hurtownia Elektryczna Wiśniewski'];
const PEOPLE = ['Katarzyna Wiśniewska-Zielińska', 'Jan Kowalski', 'Małgorzata Nowakowska-Dąbrowska'];

function page() {
    const def = dashboard([
        { type: 'table', title: 'Faktury do zapłaty w bieżącym miesiącu według klientów i ich opiekunów handlowych', source: 'f', uses: [], width: 12, anchor: 'tab',
            columns: [{ column: 'KLIENT', title: 'Klient' }, { column: 'OPIEKUN', title: 'Opiekun' }, { column: 'TERMIN', title: 'Termin' },
                { column: 'KWOTA', title: 'Kwota', kind: 'value', format: 'money' }] },
        { type: 'list', title: 'Klienci', source: 'f', uses: [], label: 'KLIENT', sub: 'OPIEKUN', width: 12, anchor: 'lista',
            fields: [{ column: 'KWOTA', kind: 'value', format: 'money' }] },
        { type: 'calendar', title: 'Urlopy', source: 'u', width: 12, anchor: 'res', start: 'START', end: 'KONIEC', text: 'TEMAT', group: 'OSOBA',
            views: ['resmonth'], view: 'resmonth' },
        { type: 'timeline', title: 'Projekty', source: 'u', width: 12, anchor: 'tl', start: 'START', end: 'KONIEC', text: 'TEMAT', row: 'OSOBA' },
    ]);
    const f = table(['KLIENT', 'OPIEKUN', 'TERMIN', 'KWOTA'], NAMES.map((n, i) => [n, PEOPLE[i % 3], '2025-12-' + (15 + i), 1000 * (i + 1) + 0.5]));
    f.columns[2].type = 'date';
    const u = table(['START', 'KONIEC', 'TEMAT', 'OSOBA'], PEOPLE.map((o, i) => ['2025-03-' + String(3 + i * 4).padStart(2, '0'), '2025-03-' + String(6 + i * 4).padStart(2, '0'), 'Urlop wypoczynkowy', o]));
    return modulePage({ def, data: staticData({ f, u }) }, ['table', 'cal']);
}

// Each element of a selector: its text, whether it is cut, its title.
const cuts = (sel) => [...document.querySelectorAll(sel)].map((e) => ({ text: e.textContent, cut: e.scrollWidth > e.clientWidth + 1, title: e.getAttribute('title') }));

describe('cut texts', () => {
    let browser;
    before(async () => { browser = await Browser.launch({ scrollbars: true }); });
    after(async () => { await browser.close(); });

    const open = async (width, touch) => {
        const p = await browser.open(page(), { width, height: 900, touch });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-tgrid') && document.querySelector('.wq-cal-res') && document.querySelector('.wq-tl-grid'), 'drawn');
        return p;
    };

    it('on a phone: whole dates; every cut text has its whole in its title, and a tap shows it', async () => {
        const p = await open(390, true);
        const dates = await p.eval(cuts, '[data-anchor="tab"] tbody tr td:nth-child(3)');
        assert.deepEqual(dates.map((d) => [d.text, d.cut]), [['15.12.2025', false], ['16.12.2025', false], ['17.12.2025', false], ['18.12.2025', false]]);
        const problems = [], taps = [];
        for (const [what, sel] of [['table cells', '[data-anchor="tab"] tbody td'], ['list labels', '[data-anchor="lista"] .wq-li-label'],
            ['resource names', '[data-anchor="res"] .wq-cal-rr:not(.wq-cal-rh) .wq-cal-rl'], ['timeline rows', '[data-anchor="tl"] .wq-tl-row:not(.wq-tl-head) .wq-tl-lab'],
            ['tile titles', '.wq-ttl']]) {
            const seen = await p.eval(cuts, sel);
            const cut = seen.filter((s) => s.cut);
            if (!cut.length) problems.push(what + ': none cut at 390 px');
            for (const s of cut) if (s.title !== s.text) problems.push(what + ': "' + s.text + '" titled ' + s.title);
            if (cut.length) taps.push([what, sel, seen.findIndex((s) => s.cut), cut[0].text]);
        }
        assert.deepEqual(problems, []);
        for (const [what, sel, i, whole] of taps) {
            await p.eval((s, k) => document.querySelectorAll(s)[k].scrollIntoView({ block: 'center' }), sel, i);
            // the header has followed the scroll (it shrinks on touch screens scrolled down), so nothing moves any more
            await p.waitFor(() => document.querySelector('.wq-head').classList.contains('wq-shrunk') === (window.pageYOffset > 40), 'the header settled');
            const at = await p.eval((s, k) => {
                const e = document.querySelectorAll(s)[k];
                const r = e.getBoundingClientRect();
                // a tap lands some pixels below the point given (headless Chromium's touch): near the top of a line of text
                return { x: r.left + Math.min(20, r.width / 2), y: r.top + r.height / 4 };
            }, sel, i);
            await p.page.touchscreen.tap(at.x, at.y);
            const tip = await p.waitFor((w) => { const el = document.getElementById('wq-tip'); return el && /wq-show/.test(el.className) && el.textContent === w && el.textContent; }, what + ': the tip', whole);
            assert.equal(tip, whole, what);
        }
        assert.deepEqual((await p.clean()).errors, []);
    });

    it('on a desktop: the resources\' names whole, nothing titled that is not cut', async () => {
        const p = await open(1440, false);
        const names = await p.eval(cuts, '[data-anchor="res"] .wq-cal-rr:not(.wq-cal-rh) .wq-cal-rl');
        assert.deepEqual(names.map((n) => [n.text, n.cut, n.title]), PEOPLE.map((o) => [o, false, null]));
        assert.deepEqual((await p.clean()).errors, []);
    });
});
