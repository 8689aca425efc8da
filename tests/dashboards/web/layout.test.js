// Layout in the page: minimum widths, runs spread over rows, "auto" tiles, new rows, relayout after a
// resize, maximise and Escape, swipe between tabs on a touch screen.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, PROBE_KIND, table } = require('./lib/harness');
const { loadRuntime } = require('./lib/runtime');

const data = { at: 'x', src: { S: { keys: [], sets: [{ p: {}, d: table(['A'], [[1]]) }] } } };
const probe = (title, width, extra) => Object.assign({ type: 'probe', title, source: 's', width }, extra || {});
const page = (items, tabs) => ({ tabs: tabs || [{ title: 'A', sections: [{ items }] }] });
// Tile widths in percent of the grid, by tile id.
const widths = () => WQ._s.nodes.map((n) => { var el = document.getElementById('wq-t-' + n.id); return Math.round(el.getBoundingClientRect().width / el.parentNode.getBoundingClientRect().width * 1000) / 10; });
const tops = () => WQ._s.nodes.map((n) => Math.round(document.getElementById('wq-t-' + n.id).getBoundingClientRect().top));

describe('layout', () => {
    it('widths as fractions of a row (pure)', () => {
        const WQ = loadRuntime();
        const it2 = (want, min) => ({ want, min });
        const rows = [
            ['fits', [it2(4, 200), it2(4, 200), it2(4, 200)], 1200, [1 / 3, 1 / 3, 1 / 3]],
            ['3 narrower than 400 at 1200 widens to 4', [it2(3, 400)], 1200, [1 / 3]],
            ['2 of min 500 at 1000 widens to 6', [it2(2, 500)], 1000, [1 / 2]],
            ['nothing fits: 12', [it2(1, 5000)], 1000, [1]],
            ['five of 3 spread over two rows', [it2(3, 10), it2(3, 10), it2(3, 10), it2(3, 10), it2(3, 10)], 1200, [1 / 3, 1 / 3, 1 / 3, 1 / 3, 1 / 3]],
            ['auto share a row', [it2('auto', 200), it2('auto', 200), it2('auto', 200)], 1200, [1 / 3, 1 / 3, 1 / 3]],
            ['seven auto of 300 at 1200: rows of 4 and 3 become 4 and 3', Array(7).fill(it2('auto', 300)), 1200, Array(7).fill(1 / 4)],
            ['a new row breaks a run', [it2(6, 10), { br: true }, it2(6, 10)], 1200, [1 / 2, null, 1 / 2]],
        ];
        for (const [name, items, px, want] of rows) assert.deepEqual(Array.from(WQ.layoutWidths(items, px)), want, name);
        assert.equal(WQ.fitColumns(3, 400, 1200), 4);
        assert.equal(WQ.fitColumns(4, 500, 1200), 6);
        assert.equal(WQ.fitColumns(5, 500, 1200), 5);
        assert.equal(WQ.fitColumns(5, 501, 1200), 6);
        assert.equal(WQ.fitColumns(6, 700, 1200), 12);
    });

    describe('in the browser', () => {
        let browser;
        before(async () => { browser = await Browser.launch(); });
        after(async () => { await browser.close(); });

        it('minimum widths, runs, auto tiles and new rows', async () => {
            const items = [
                probe('a', 3, { minWidth: 400 }), probe('b', 3, { minWidth: 400 }), probe('c', 3, { minWidth: 400 }), probe('d', 3, { minWidth: 400 }),
                probe('e', 'auto', { newRow: true }), probe('f', 'auto'),
                probe('g', 6, { newRow: true }),
            ];
            const p = await browser.open(assemblePage({ def: page(items), data, extraJs: [PROBE_KIND] }), { width: 1224 });
            await p.waitFor(() => document.querySelectorAll('.probe').length === 7, 'drawn');
            await p.waitFor(() => WQ.relayoutAll(true) === 0, 'layout settled');
            const w = await p.eval(widths), t = await p.eval(tops);
            // 3 columns of a 1200 px grid are 300 px < 400: widened to 4, then 4 tiles of 4 spread as 2 rows of 2.
            assert.deepEqual(w, [50, 50, 50, 50, 50, 50, 50]);
            assert.ok(t[0] === t[1] && t[2] === t[3] && t[2] > t[0], 'a b | c d');
            assert.ok(t[4] === t[5] && t[4] > t[2], 'auto tiles on a new row together');
            assert.ok(t[6] > t[4], 'newRow');
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        });

        it('relayout after a resize redraws only tiles whose width changed', async () => {
            const items = [probe('a', 6), probe('b', 6), probe('c', 12)];
            const tabs = [{ title: 'A', sections: [{ items }] }, { title: 'B', sections: [{ items: [probe('d', 12)] }] }];
            const p = await browser.open(assemblePage({ def: page(null, tabs), data, extraJs: [PROBE_KIND] }), { width: 2400 });
            await p.waitFor(() => document.querySelectorAll('#wq-p-0 .probe').length === 3, 'drawn');
            await p.waitFor(() => WQ.relayoutAll(true) === 0, 'layout settled');
            const base = await p.eval(() => Object.assign({}, window.__draws));
            // Above the page's widest layout nothing changes width.
            await p.page.setViewport({ width: 2300, height: 900 });
            await p.waitFor(() => WQ.diagList().some((e) => e.k === 'layout' && e.m === 'relayout, 0 redrawn'), 'relayout after resize');
            assert.deepEqual(await p.eval(() => Object.assign({}, window.__draws)), base);
            await p.page.setViewport({ width: 1000, height: 900 });
            await p.waitFor((b) => window.__draws.n0 > b.n0 && window.__draws.n2 > b.n2, 'redrawn', base);
            const after1 = await p.eval(() => ({ draws: Object.assign({}, window.__draws), w: document.querySelector('#wq-b-n0 .probe').getAttribute('data-width') }));
            assert.equal(after1.draws.n3, undefined, 'the hidden tab is not drawn');
            assert.ok(+after1.w < 600, 'drawn at the new width');
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        });

        it('maximise into the overlay; Escape and the close button restore', async () => {
            const items = [probe('a', 6, { actions: [{ icon: 'max', tip: 'Powi\u0119ksz', std: 'maximize' }] }), probe('b', 6)];
            const p = await browser.open(assemblePage({ def: page(items), data, extraJs: [PROBE_KIND] }), { width: 1200 });
            await p.waitFor(() => document.querySelectorAll('.probe').length === 2, 'drawn');
            const small = await p.eval(() => +document.querySelector('#wq-b-n0 .probe').getAttribute('data-width'));
            for (const how of ['escape', 'button']) {
                await p.page.click('#wq-t-n0 .wq-btn[title="Powi\u0119ksz"]');
                await p.waitFor(() => document.querySelector('#wq-max #wq-t-n0 .probe'), 'maximised');
                const big = await p.eval(() => +document.querySelector('#wq-b-n0 .probe').getAttribute('data-width'));
                assert.ok(big > small * 1.5, `drawn wide (${big} vs ${small})`);
                if (how === 'escape') await p.page.keyboard.press('Escape'); else await p.page.click('.wq-maxx');
                await p.waitFor(() => !document.getElementById('wq-max') && document.querySelector('#wq-s-0-0 .wq-grid #wq-t-n0'), 'restored by ' + how);
                assert.equal(await p.eval(() => document.querySelector('#wq-s-0-0 .wq-grid').firstElementChild.id), 'wq-t-n0', 'back in its place');
            }
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        });

        it('a horizontal swipe changes tab; steep, short or slow ones do not', async () => {
            const tabs = ['A', 'B', 'C'].map((t) => ({ title: t, sections: [{ items: [probe(t, 12)] }] }));
            tabs[1].showIf = { key: 'w', value: 'x' };
            const def = { filters: [{ key: 'w', type: 'toggle', options: [['x', 'X'], ['y', 'Y']], default: 'y' }], tabs };
            const p = await browser.open(assemblePage({ def, data, extraJs: [PROBE_KIND] }), { width: 400, touch: true, clock: 'manual' });
            await p.settle();
            const cdp = await p.page.createCDPSession();
            // touchEnd carries no points through CDP; the runtime reads changedTouches, so move first.
            const swipeMoved = async (x0, y0, x1, y1, ms) => {
                await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: x0, y: y0 }] });
                await p.tick(ms);
                await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: x1, y: y1 }] });
                await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
            };
            const rows = [
                ['too short', 300, 300, 240, 300, 100, 0],
                ['too steep', 300, 300, 200, 380, 100, 0],
                ['too slow', 300, 300, 150, 300, 700, 0],
                ['left: next visible tab (B hidden)', 300, 300, 150, 330, 100, 2],
                ['left at the last tab: stays', 300, 300, 150, 300, 100, 2],
                ['right: previous visible', 150, 300, 300, 300, 100, 0],
            ];
            for (const [name, x0, y0, x1, y1, ms, tab] of rows) {
                await swipeMoved(x0, y0, x1, y1, ms);
                await p.settle();
                assert.equal(await p.eval(() => WQ._s.tab), tab, name);
            }
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        });
    });
});
