// Runtime cases beside the main ones: the "_r" snapshot of a tab other than the first, a relayout
// that redraws some tiles and keeps others, typed filter values the static data lacks, and a `url`
// action whose target is a script address.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, PROBE_KIND, table, FIXED_NOW } = require('./lib/harness');
const fixture = require('./fixtures/threeTabs');

const STATIC_TOAST = 'Wersja statyczna pulpitu (stan na 10.03.2025 11:58) ma dane tylko dla ustawie\u0144 filtr\u00f3w, z kt\u00f3rymi zosta\u0142a zapisana.';

describe('runtime edges', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('the "_r" snapshot reopens the tab that was shown, not the first one', async () => {
        const key = 'pulpit_edge_snap_' + process.pid;
        const html = assemblePage({ def: fixture.definition(), data: fixture.staticData(), extraJs: [PROBE_KIND], stateKey: key });
        let p = await browser.open(html, { clock: 'manual' });
        await p.settle();
        await p.eval(() => { WQ.showTab(2); WQ.liveSave(); });
        await p.settle();
        await p.tick(250);
        assert.equal(await p.eval((k) => JSON.parse(localStorage.getItem(k + '_r')).tab, key), 2);
        // The stored page state points at the first tab, so only the snapshot can bring back the third.
        await p.eval((k) => { const s = JSON.parse(localStorage.getItem(k)); s.tab = 0; localStorage.setItem(k, JSON.stringify(s)); }, key);
        const rows = [['reload after a minute', 1, '#wq-reload', 2], ['reload after 31 minutes', 31, '#wq-reload', 0], ['plain open', 1, '', 0]];
        for (const [name, minutes, hash, tab] of rows) {
            p = await browser.open(html, { clock: 'manual', now: FIXED_NOW + 250 + minutes * 60000, hash });
            await p.settle();
            const seen = await p.eval(() => ({
                tab: WQ.diagState().tab,
                shown: [].map.call(document.querySelectorAll('.wq-pane'), (x) => x.style.display !== 'none'),
                drawn: [].map.call(document.querySelectorAll('.wq-pane'), (x) => x.querySelectorAll('.probe').length),
            }));
            assert.equal(seen.tab, tab, name);
            assert.deepEqual(seen.shown, [0, 1, 2].map((i) => i === tab), name);
            assert.ok(seen.drawn[tab] > 0, name + ': the tab\'s tiles are drawn');
        }
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('relayout redraws the maximised tile whose width changed and keeps the grid that did not', async () => {
        // Above the host's widest layout the grid keeps its width while the overlay follows the window.
        const data = { at: 'x', src: { S: { keys: [], sets: [{ p: {}, d: table(['A'], [[1]]) }] } } };
        const items = [{ type: 'probe', title: 'a', source: 's', width: 6 }, { type: 'probe', title: 'b', source: 's', width: 6 },
            { type: 'probe', title: 'c', source: 's', width: 12 }];
        const p = await browser.open(assemblePage({ def: { tabs: [{ title: 'A', sections: [{ items }] }] }, data, extraJs: [PROBE_KIND] }), { width: 2600 });
        await p.waitFor(() => document.querySelectorAll('.probe').length === 3, 'drawn');
        await p.waitFor(() => WQ.relayoutAll(true) === 0, 'layout settled');
        await p.eval(() => WQ.maximize('n1'));
        await p.waitFor(() => document.querySelector('#wq-max #wq-b-n1 .probe'), 'maximised');
        await p.waitFor(() => WQ.relayoutAll(true) === 0, 'maximised layout settled');
        const base = await p.eval(() => ({ draws: Object.assign({}, window.__draws), w: +document.querySelector('#wq-b-n1 .probe').getAttribute('data-width') }));
        await p.page.setViewport({ width: 2300, height: 900 });
        await p.waitFor(() => WQ.diagList().some((e) => e.k === 'layout' && e.m === 'relayout, 1 redrawn'), 'relayout of one tile');
        const seen = await p.eval(() => ({ draws: Object.assign({}, window.__draws), w: +document.querySelector('#wq-b-n1 .probe').getAttribute('data-width') }));
        assert.deepEqual(seen.draws, Object.assign({}, base.draws, { n1: base.draws.n1 + 1 }));
        assert.ok(seen.w < base.w - 200, 'the maximised tile drawn at its new width: ' + base.w + ' -> ' + seen.w);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('a typed text or number the static data lacks keeps the old value, clears the input and shows the toast', async () => {
        const def = {
            now: '2025-03-10',
            filters: [{ key: 'q', type: 'text' }, { key: 'n', type: 'number' }],
            tabs: [{ title: 'A', sections: [{ items: [{ type: 'probe', title: 'T', source: 's', uses: ['q', 'n'] }] }] }],
        };
        const sets = [['', ''], ['abc', ''], ['', '10']].map(([q, n]) => ({ p: { Q: q, N: n }, d: table(['Q', 'N'], [[q || '-', n || '-']]) }));
        const data = { at: '10.03.2025 11:58', vary: { q: ['', 'abc'], n: ['', '10'] }, src: { S: { keys: ['Q', 'N'], sets } } };
        const p = await browser.open(assemblePage({ def, data, extraJs: [PROBE_KIND] }), { clock: 'manual' });
        await p.settle();
        const cases = [
            { name: 'saved text', input: '#wq-f0 input', key: 'q', typed: 'abc', delay: 400, value: 'abc', toast: false },
            { name: 'other text', input: '#wq-f0 input', key: 'q', typed: 'xyz', delay: 400, value: 'abc', toast: true },
            { name: 'saved number', input: '#wq-f1 input', key: 'n', typed: '10', delay: 600, value: '10', toast: false },
            { name: 'other number', input: '#wq-f1 input', key: 'n', typed: '11', delay: 600, value: '10', toast: true },
        ];
        for (const c of cases) {
            await p.eval((sel) => { const i = document.querySelector(sel); i.value = ''; }, c.input);
            await p.page.type(c.input, c.typed);
            await p.tick(c.delay);
            await p.settle();
            const seen = await p.eval((sel, key) => ({ value: WQ.findFilter(key).value, input: document.querySelector(sel).value,
                toast: document.getElementById('wq-toast').className ? document.getElementById('wq-toast').textContent : '' }), c.input, c.key);
            assert.deepEqual(seen, { value: c.value, input: c.value, toast: c.toast ? STATIC_TOAST : '' }, c.name);
            if (c.toast) await p.tick(3400);
        }
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('a url action with a script address opens it as an orvix address and never runs it', async () => {
        const def = { tabs: [{ title: 'A', sections: [{ items: [
            { type: 'links', title: 'L', anchor: 'l', links: ['javascript:window.__pwned=1', 'JavaScript:window.__pwned=2', 'data:text/html,x', 'https://example.test/a']
                .map((url, i) => ({ label: 'L' + i, action: { type: 'url', url } })) },
        ] }] }] };
        const watch = 'window.__opened = []; window.open = function (u, t) { window.__opened.push(String(u)); return null; };';
        const p = await browser.open(assemblePage({ def, data: { at: 'x', src: {} }, extraJs: [watch] }));
        await p.waitFor(() => document.querySelectorAll('[data-anchor="l"] .wq-lnk').length === 4, 'links drawn');
        const where = await p.eval(() => location.href);
        await p.eval(() => [].forEach.call(document.querySelectorAll('[data-anchor="l"] .wq-lnk'), (b) => b.click()));
        await p.waitFor(() => window.__opened.length === 4, 'four opens');
        const seen = await p.eval(() => ({ opened: window.__opened, pwned: window.__pwned, href: location.href }));
        assert.deepEqual(seen.opened, ['orvix://javascript:window.__pwned=1', 'orvix://JavaScript:window.__pwned=2', 'orvix://data:text/html,x', 'https://example.test/a']);
        assert.equal(seen.pwned, undefined);
        assert.equal(seen.href, where);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});

describe('relative times', () => {
    it('count from the definition\'s now when it has one, else from the browser\'s clock', async () => {
        const browser = await Browser.launch();
        try {
            // The definition's now is 16.12.2026 12:00; the browser's clock says 11:28.
            const cases = [['2026-12-16 11:58:00', '2\u00a0min temu', 'za 30\u00a0min'], ['2026-12-16 12:30:00', 'za 30\u00a0min', 'za 1\u00a0h'],
                ['2026-12-16 12:00:30', 'za chwil\u0119', 'za 32\u00a0min'], ['2026-12-16 09:00:00', '3\u00a0h temu', '2\u00a0h temu'],
                ['2026-12-15 10:00:00', 'wczoraj', 'wczoraj'], ['2026-12-20 08:00:00', 'za 4\u00a0dni', 'za 4\u00a0dni']];
            const columns = cases.map((c, i) => 'T' + i);
            const text = columns.map((c) => '{{' + c + ':relative}}').join('|');
            for (const [now, column] of [['2026-12-16T12:00:00', 1], [undefined, 2]]) {
                const def = { title: 'Czas', now, sections: [{ items: [{ type: 'text', title: 'Kiedy', source: 'czasy', uses: [], text, width: 12 }] }] };
                const data = { at: '16.12.2026 12:00', sig: 't', vary: {}, src: { CZASY: { keys: [], sets: [{ p: {}, d: table(columns, [cases.map((c) => c[0])]) }] } } };
                const p = await browser.open(assemblePage({ def, data }), { clock: 'manual', now: Date.parse('2026-12-16T10:28:00Z') });
                await p.settle();
                const shown = await p.waitFor(() => { const t = document.querySelector('.wq-text'); return t && t.textContent; }, 'text tile');
                assert.deepEqual(shown.split('|'), cases.map((c) => c[column]), now ? 'SetNow' : 'browser clock');
                assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
            }
        } finally {
            await browser.close();
        }
    });
});
