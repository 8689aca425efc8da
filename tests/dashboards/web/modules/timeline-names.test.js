// A timeline's items to screen readers and on hovering: a bar says its text, start, end and row (with
// its progress and whether it is done or overdue), a milestone its name and day. Read from
// Chromium's accessibility tree and from the items' titles.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser } = require('../lib/harness');
const { modulePage, dashboard, staticData, table } = require('./modules');

const COLS = ['START', 'KONIEC', 'TEMAT', 'ETAP', 'PROJEKT', 'POSTEP', 'KAMIEN', 'ZROBIONE'];
const ROWS = [
    ['2025-03-03', '2025-03-21', 'Fundamenty', 'etap I', 'Dom', 40, 0, 0],
    ['2025-03-14', '2025-03-14', 'Odbiór', null, 'Dom', null, 1, 0],
    ['2025-02-24 08:00', '2025-03-07 16:30', 'Projekt', null, 'Garaż', 100, 0, 1],
    ['2025-03-04', '2025-03-06', 'Zamówienie', null, 'Garaż', 20, 0, 0],
];

describe('timeline items named', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        const def = dashboard([{ type: 'timeline', title: 'Budowy', width: 12, source: 'tl', uses: [], start: 'START', end: 'KONIEC', text: 'TEMAT', sub: 'ETAP',
            row: 'PROJEKT', progress: 'POSTEP', milestone: 'KAMIEN', done: 'ZROBIONE' }]);
        p = await browser.open(modulePage({ def, data: staticData({ tl: table(COLS, ROWS) }) }, ['cal']), { width: 1440, height: 900 });
        await p.waitFor(() => document.querySelectorAll('.wq-tl-bar').length === 3 && document.querySelector('.wq-tl-ms'), 'drawn');
    });
    after(async () => { await browser.close(); });

    it('to a screen reader: start, end and row of each bar, the day and name of a milestone', async () => {
        const names = [];
        const walk = (n) => { if (n.role === 'button' && n.name) names.push(n.name); for (const c of n.children || []) walk(c); };
        walk(await p.page.accessibility.snapshot({ root: await p.page.$('.wq-tl-grid'), interestingOnly: false }));
        assert.deepEqual(names, [
            'Projekt, od 24 lutego 2025 08:00 do 7 marca 2025 16:30, Projekt / etap: Garaż, 100% wykonania, zrobione',
            'Zamówienie, od 4 marca 2025 do 6 marca 2025, Projekt / etap: Garaż, 20% wykonania, po terminie',
            'Fundamenty – etap I, od 3 marca 2025 do 21 marca 2025, Projekt / etap: Dom, 40% wykonania',
            'Kamień milowy: Odbiór, 14 marca 2025, Projekt / etap: Dom',
        ]);
    });

    it('on hovering: the same in the items\' titles', async () => {
        const titles = await p.eval(() => [...document.querySelectorAll('.wq-tl-bar, .wq-tl-ms')].map((e) => e.title));
        assert.deepEqual(titles, [
            'Projekt\n24.02.2025 08:00 – 07.03.2025 16:30\nProjekt / etap: Garaż, 100% wykonania, zrobione',
            'Zamówienie\n04.03.2025 – 06.03.2025\nProjekt / etap: Garaż, 20% wykonania, po terminie',
            'Fundamenty – etap I\n03.03.2025 – 21.03.2025\nProjekt / etap: Dom, 40% wykonania',
            'Kamień milowy: Odbiór\n14.03.2025\nProjekt / etap: Dom',
        ]);
        assert.deepEqual((await p.clean()).errors, []);
    });
});
