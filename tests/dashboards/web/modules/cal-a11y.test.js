// Calendars to keyboard and screen-reader users: the month is a grid of weeks whose days are named
// with their month; an event's name says its time, subject and customer apart and whether it is
// done; a resource event names its day and person; the zoom buttons are named; a calendar is one Tab
// stop whose events the arrows walk. Read from Chromium's accessibility tree.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser } = require('../lib/harness');
const { modulePage, dashboard, staticData, table, RECORD_LINKS } = require('./modules');

const COLS = ['START', 'KONIEC', 'TEMAT', 'KLIENT', 'ZASOB', 'ZROBIONE'];
const ROWS = [
    ['2025-03-10 11:00', '2025-03-10 12:00', 'Odbiór reklamacji', 'Kancelaria Nowicki', 'Anna Nowak', 1],
    ['2025-03-10 09:00', '2025-03-10 09:30', 'Telefon', 'Beta Handel', 'Jan Kowalski', 0],
    ['2025-03-03 09:00', '2025-03-03 10:00', 'Przegląd', 'Alfa Serwis', 'Anna Nowak', 0],
    ['2025-03-12', '2025-03-12', 'Szkolenie', '', 'Jan Kowalski', 0],
];
const cal = (extra) => Object.assign({ type: 'calendar', width: 12, source: 'ev', uses: [], start: 'START', end: 'KONIEC', text: 'TEMAT', sub: 'KLIENT',
    group: 'ZASOB', done: 'ZROBIONE', action: { type: 'url', url: 'https://example.com/{TEMAT}' } }, extra);

function page() {
    const def = dashboard([cal({ title: 'Terminy', view: 'month', anchor: 'm' }), cal({ title: 'Zasoby', view: 'resmonth', views: ['resmonth', 'month'], anchor: 'r' })]);
    return modulePage({ def, data: staticData({ ev: table(COLS, ROWS) }), extraJs: [RECORD_LINKS] }, ['cal']);
}
// The nodes of the accessibility tree under the one named `name`, flattened with their depth.
function flat(node, out = [], depth = 0) {
    out.push({ role: node.role, name: node.name, depth });
    for (const c of node.children || []) flat(c, out, depth + 1);
    return out;
}

describe('calendars for keyboards and screen readers', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(page(), { width: 1440, height: 1200 });
        await p.waitFor(() => document.querySelectorAll('.wq-cal-ev').length >= 8, 'drawn');
    });
    after(async () => { await browser.close(); });

    it('the month is a grid of weeks, its days named with their month and year', async () => {
        const tree = flat(await p.page.accessibility.snapshot({ interestingOnly: false }));
        const grids = tree.filter((n) => n.role === 'grid');
        assert.deepEqual(grids.map((g) => g.name), ['Marzec 2025']);
        const at = tree.indexOf(grids[0]), inside = [];
        for (let i = at + 1; i < tree.length && tree[i].depth > grids[0].depth; i++) inside.push(tree[i]);
        // a header row and six weeks (24 February to 6 April)
        assert.equal(inside.filter((n) => n.role === 'row').length, 7);
        assert.deepEqual(inside.filter((n) => n.role === 'columnheader').map((n) => n.name),
            ['poniedziałek', 'wtorek', 'środa', 'czwartek', 'piątek', 'sobota', 'niedziela']);
        const days = inside.filter((n) => n.role === 'gridcell').map((n) => n.name);
        assert.equal(days.length, 42);
        assert.equal(days[0], 'poniedziałek, 24 lutego 2025');
        assert.equal(days[14], 'poniedziałek, 10 marca 2025');
        // the events of a day lie inside its cell
        const ten = inside.findIndex((n) => n.name === 'poniedziałek, 10 marca 2025'), under = [];
        for (let i = ten + 1; i < inside.length && inside[i].depth > inside[ten].depth; i++) if (inside[i].role === 'button') under.push(inside[i].name);
        assert.deepEqual(under, ['09:00, Telefon, Beta Handel, po terminie', '11:00, Odbiór reklamacji, Kancelaria Nowicki, zrobione']);
    });

    it('resource events name their day and person, the zoom buttons what they do', async () => {
        const tree = flat(await p.page.accessibility.snapshot({ interestingOnly: false }));
        const names = tree.filter((n) => n.role === 'button').map((n) => n.name);
        assert.ok(names.includes('11:00, Odbiór reklamacji, Kancelaria Nowicki, poniedziałek, 10 marca 2025, Anna Nowak, zrobione'), names.join(' | '));
        assert.ok(names.includes('Szkolenie, środa, 12 marca 2025, Jan Kowalski'), names.join(' | '));
        assert.ok(names.includes('Węższe dni') && names.includes('Szersze dni'));
        assert.ok(!names.includes('+') && !names.includes('\u2212'));
    });

    it('one Tab stop per calendar; the arrows walk its events and Enter opens one', async () => {
        // from the month calendar's last toolbar button: Tab reaches one event, the next Tab leaves the calendar
        await p.page.focus('[data-anchor="m"] [data-wq-cal="next"]');
        const stops = [];
        for (let i = 0; i < 11; i++) {
            await p.page.keyboard.press('Tab');
            stops.push(await p.eval(() => {
                const a = document.activeElement, tile = a.closest('[data-anchor]');
                return (tile ? tile.getAttribute('data-anchor') : '-') + (a.hasAttribute('data-wq-ev') ? ' event ' : ' ') + (a.getAttribute('aria-label') || a.textContent.slice(0, 40));
            }));
        }
        // the month's own controls, one event, then the next calendar's controls and one event
        assert.deepEqual(stops.filter((s) => /^\w event /.test(s)), ['m event 09:00, Przegląd, Alfa Serwis, po terminie',
            'r event 09:00, Przegląd, Alfa Serwis, poniedziałek, 3 marca 2025, Anna Nowak, po terminie'], stops.join(' | '));
        // the arrows inside the month: right to the next event, End to the last, left back
        await p.page.focus('[data-anchor="m"] .wq-cal-ev[tabindex="0"]');
        const walk = [];
        for (const key of ['ArrowRight', 'ArrowRight', 'End', 'ArrowLeft', 'Home']) {
            await p.page.keyboard.press(key);
            walk.push(await p.eval(() => document.activeElement.getAttribute('aria-label')));
        }
        assert.deepEqual(walk, ['09:00, Telefon, Beta Handel, po terminie', '11:00, Odbiór reklamacji, Kancelaria Nowicki, zrobione', 'Szkolenie',
            '11:00, Odbiór reklamacji, Kancelaria Nowicki, zrobione', '09:00, Przegląd, Alfa Serwis, po terminie']);
        // the stop moved with the walk: Tab from before the calendar (past the resource button)
        // lands on the event reached last
        await p.page.keyboard.press('ArrowRight');
        await p.page.focus('[data-anchor="m"] [data-wq-cal="next"]');
        await p.page.keyboard.press('Tab');
        await p.page.keyboard.press('Tab');
        assert.equal(await p.eval(() => document.activeElement.getAttribute('aria-label')), '09:00, Telefon, Beta Handel, po terminie');
        // Enter runs the event's action
        await p.page.keyboard.press('Enter');
        await p.waitFor(() => window.__opened.length === 1, 'opened');
        assert.deepEqual(await p.eval(() => window.__opened), ['url https://example.com/Telefon']);
        assert.deepEqual((await p.clean()).errors, []);
    });
});
