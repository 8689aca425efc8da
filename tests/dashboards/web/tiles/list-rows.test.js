// A list's rows on phones and in narrow tiles: a label, a sub line and several fields. The label keeps
// a readable width (its whole text in its title), the fields shrink or wrap below it, the sub line
// never lies under a field, and nothing leaves the card.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, table } = require('../lib/harness');
const { modulePage, dashboard, staticData } = require('../modules/modules');

const ROWS = [
    ['Przedsiębiorstwo Handlowo-Usługowe „Alfa” Sp. z o.o.', 'Warszawa, ul. Długa 12 – opiekun Anna Nowak-Wiśniewska', 1234567.5, '2025-03-01', 40, 'late'],
    ['Beta', 'Kraków', 980, '2025-03-10 14:30:00', 100, 'done'],
    ['Gamma Serwis', 'Gdańsk, Aleja Grunwaldzka 411', 45210, '2025-04-18', 5, 'today'],
];
const COLS = ['NAZWA', 'OPIS', 'KWOTA', 'TERMIN', 'POSTEP', 'STAN'];
const FIELDS = [{ column: 'KWOTA', kind: 'value', format: 'money' }, { column: 'TERMIN', kind: 'due' }, { column: 'POSTEP', kind: 'progress' }, { column: 'STAN', kind: 'badge' }];

function page(width) {
    const def = dashboard([
        { type: 'list', title: 'Klienci', source: 'l', uses: [], label: 'NAZWA', sub: 'OPIS', fields: FIELDS, width, anchor: 'lista' },
        { type: 'list', title: 'Numerowana', source: 'l', uses: [], label: 'NAZWA', sub: 'OPIS', fields: FIELDS.slice(0, 2), numbered: true, width, anchor: 'numery' },
    ]);
    return modulePage({ def, data: staticData({ l: table(COLS, ROWS) }) }, ['table']);
}

// Per row: the label's width against what its text needs, its title, and what overlaps or leaves the card.
function rows(anchor) {
    const card = document.querySelector('[data-anchor="' + anchor + '"] .wq-card').getBoundingClientRect();
    const over = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    return [].map.call(document.querySelectorAll('[data-anchor="' + anchor + '"] .wq-li'), (li) => {
        const label = li.querySelector('.wq-li-label'), sub = li.querySelector('.wq-li-sub');
        const range = document.createRange();
        range.selectNodeContents(label);
        const need = range.getBoundingClientRect().width, lr = label.getBoundingClientRect(), sr = sub.getBoundingClientRect();
        const fields = [].concat(...[].map.call(li.querySelectorAll('.wq-li-f'), (f) => [f].concat([].slice.call(f.querySelectorAll('*')))));
        const out = [];
        for (const f of fields) {
            const r = f.getBoundingClientRect();
            if (!r.width) continue;
            if (r.left < card.left - 0.5 || r.right > card.right + 0.5) out.push(f.className + ' leaves the card');
            if (over(r, sr)) out.push('sub line under ' + f.className);
            if (over(r, lr)) out.push('label under ' + f.className);
        }
        if (sr.right > card.right + 0.5) out.push('sub line leaves the card');
        return { label: label.textContent, title: label.getAttribute('title'), width: Math.round(lr.width), need: Math.round(Math.min(need, 110)), out };
    });
}

describe('list rows in narrow room', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    for (const [vw, cols] of [[1440, 4], [1366, 4], [1024, 4], [390, 12], [360, 12]]) {
        it(`at ${vw} px in a ${cols}/12 tile: the label readable and whole in its title, nothing over the sub line or beyond the card`, async () => {
            const p = await browser.open(page(cols), { width: vw, height: 900 });
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-li').length === 6, 'drawn');
            for (const anchor of ['lista', 'numery']) {
                for (const r of await p.eval(rows, anchor)) {
                    const what = anchor + ' ' + JSON.stringify(r);
                    assert.ok(r.width >= r.need, what);
                    assert.deepEqual(r.out, [], what);
                    assert.equal(r.title, r.label, what);
                }
            }
            assert.equal(await p.eval(() => document.documentElement.scrollWidth), vw);
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
