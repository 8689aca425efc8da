// Tiles of the sales dashboard whose sources return no rows for the chosen customer and sales person
// show "Brak danych dla wybranych filtrów" with its icon, and draw their rows again when the filters
// bring rows back: the table (which kept its grid of the rows before) and the map (which kept its
// Leaflet map).
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser } = require('../lib/harness');
const { modulePage } = require('../modules/modules');
const fx = require('./fixtures/invoices');

const NO_ROWS = 'Brak danych dla wybranych filtrów';

// Picks values in the header's selects, as a user does.
function choose(values) {
    for (const [key, value] of Object.entries(values)) {
        const f = WQ._s.filters.filter((x) => x.key === key)[0];
        const sel = document.querySelector('select.wq-sel[data-wq-f="' + f.id + '"]');
        sel.value = value;
        sel.dispatchEvent(new Event('change', { bubbles: true }));
    }
}

// What the body of the tile with that anchor shows: the empty box (its text and whether its icon
// has a drawing), an error, and the rows or markers it drew.
function bodyOf(anchor) {
    const b = document.querySelector('[data-anchor="' + anchor + '"] .wq-body');
    const empty = b.querySelector('.wq-empty'), svg = empty && empty.querySelector('.wq-ico svg');
    return {
        empty: empty ? empty.textContent : null, icon: !!(svg && svg.childElementCount), error: b.querySelector('.wq-err') ? b.querySelector('.wq-err').textContent : null,
        rows: b.querySelectorAll('tr.wq-tr').length, markers: b.querySelectorAll('.wq-mk').length,
        leaflet: !!b.querySelector('.leaflet-container'), zoom: !!b.querySelector('.leaflet-control-zoom'),
    };
}

// The body of the tile once it has drawn the data of that customer.
function drawnFor(anchor, klient) {
    const n = WQ._s.nodes.filter((x) => x.def.anchor === anchor)[0];
    return n.loaded && !n.wait && n.lastParams && n.lastParams.klient === klient ? window.__bodyOf(anchor) : null;
}

describe('empty states of the sales dashboard', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(modulePage({ def: fx.definition(), data: fx.staticData() }, fx.MODULES), { width: 1280 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelectorAll('[data-anchor="tabela"] tr.wq-tr').length === 35 &&
            document.querySelectorAll('[data-anchor="mapa"] .wq-mk').length === 6, 'table and map drawn');
        await p.eval((fn) => { window.__bodyOf = new Function('return ' + fn)(); }, bodyOf.toString());
    });
    after(async () => { await browser.close(); });

    // Customer K5 has no invoice of sales person H4 in March; the other kinds show the box already.
    async function emptyThenBack(anchor, whenEmpty, drawn) {
        await p.eval(choose, { klient: 'K5', handlowiec: 'H4' });
        const empty = await p.waitFor(drawnFor, anchor + ' drawn for K5 and H4', anchor, 'K5');
        assert.deepEqual(empty, { empty: NO_ROWS, icon: true, error: null, rows: 0, markers: 0, leaflet: false, zoom: false });
        assert.equal(await p.eval(() => document.querySelector('[data-anchor="pivot"] .wq-empty').textContent), NO_ROWS, 'the pivot shows the same box');
        await whenEmpty();
        await p.eval(choose, { klient: '', handlowiec: '' });
        const back = await p.waitFor(drawnFor, anchor + ' drawn again for every customer', anchor, '');
        drawn(back);
        const errors = await p.eval(() => window.__errors.concat(WQ.diagList().filter((e) => e.k === 'error').map((e) => e.m)));
        assert.deepEqual(errors.concat(p.pageErrors), []);
    }

    it('a table filtered down to no rows shows the empty box and copies no old rows, then its rows, sums and filter row again', async () => {
        // copy and CSV take what is shown: the caption line, not the rows drawn before
        const copied = () => p.eval(() => WQ.rowsOf(WQ._s.nodes.filter((x) => x.def.anchor === 'tabela')[0]).length);
        await emptyThenBack('tabela', async () => assert.equal(await copied(), 1), (s) => assert.equal(s.rows, 35));
        assert.equal(await copied(), 36);
        const after = await p.eval(() => ({
            sum: document.querySelector('[data-anchor="tabela"] tr.wq-sum').textContent.indexOf('Razem') === 0,
            inputs: document.querySelectorAll('[data-anchor="tabela"] .wq-fin').length,
        }));
        assert.deepEqual(after, { sum: true, inputs: 7 });
    });

    it('a map without points shows the empty box instead of a map with controls over nothing, then its markers again', async () => {
        await emptyThenBack('mapa', async () => {}, (s) => assert.deepEqual([s.markers, s.leaflet, s.zoom], [6, true, true]));
    });
});
