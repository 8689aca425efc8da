// Toolbars on a phone: what does not fit goes into "Więcej" the same way after any number of
// resizes (an address bar hiding, a rotation) as at a fresh load of that width; there is no menu
// when nothing can move, and the page never scrolls sideways, whatever is open. The menu closes on
// a tap outside and on Escape.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');
const { sideways } = require('../lib/sideways');

const PERIODS = ['month', 'prevmonth', 'quarter', 'ytd', 'last12'];
const REGIONS = [['', 'Wszystkie'], ['E', 'Wschód'], ['W', 'Zachód'], ['X', 'Zagranica']];

// The sales page of a phone: header buttons, a period bar, a bar of regions, a multi choice and a
// date; `title` may be long enough to take two lines.
function page(title, { actions = true } = {}) {
    const uses = ['okres', 'region', 'ludzie', 'dzien'];
    const def = {
        title, now: '2025-03-10T12:00:00',
        actions: actions ? [{ std: 'copyImage', label: 'Kopiuj jako obraz', icon: 'image' }, { std: 'exportCsv', label: 'Eksport', icon: 'download' }] : undefined,
        filters: [
            { key: 'okres', type: 'period', label: 'Okres', options: PERIODS, default: 'month' },
            { key: 'region', type: 'toggle', label: 'Region', options: REGIONS, default: '' },
            { key: 'ludzie', type: 'multi', label: 'Handlowcy', options: [['1', 'Jan Kowalski'], ['2', 'Anna Nowak-Wiśniewska'], ['3', 'Piotr Zieliński']] },
            { key: 'dzien', type: 'date', label: 'Dzień', default: '2025-03-10' },
        ],
        tabs: [{ title: 'T', sections: [{ items: [
            { type: 'kpi', title: 'Obrót', source: 'a', uses, value: 'V', format: 'money', anchor: 'kpi', actions: [{ std: 'maximize', label: 'Powiększ' }] },
            { type: 'table', title: 'Faktury', source: 'b', uses, width: 12 },
        ] }] }],
    };
    const data = { at: '10.03.2025 11:58', src: { A: { keys: [], sets: [{ p: {}, d: table(['V'], [[4321]]) }] }, B: { keys: [], sets: [{ p: {}, d: table(['NR', 'KLIENT'], [['FV/1', 'Alfa Serwis Sp. z o.o.']]) }] } } };
    return assemblePage({ def, data, extraJs: ['window.__resizes = 0; window.addEventListener("resize", function () { window.__resizes++; });'] });
}
const LONG_TITLE = 'Sprzedaż, należności i windykacja oddziałów regionalnych';

// What each bar shows and what its menu holds, with every shown button whole, inside the screen and
// found by a finger at its centre.
function bars() {
    const vw = document.documentElement.clientWidth, out = {};
    const visible = (b) => { const r = b.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
    const fine = (b) => {
        const r = b.getBoundingClientRect(), hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        let box = b.parentElement.getBoundingClientRect();
        return r.left >= box.left - 0.5 && r.right <= box.right + 0.5 && r.left >= 0 && r.right <= vw + 0.5 && !!hit && (hit === b || b.contains(hit));
    };
    const bar = (name, items) => {
        out[name] = items.map((b) => (b.closest('.wq-more-list') ? 'menu:' : '') + (b.getAttribute('data-v') !== null ? b.getAttribute('data-v') : b.textContent));
        for (const b of items) if (!b.closest('.wq-more-list') && visible(b) && !fine(b)) out[name].push('cut:' + b.textContent);
    };
    bar('header', [].slice.call(document.querySelectorAll('.wq-head .wq-hacts .wq-btn:not(.wq-more-b)')));
    for (const key of ['okres', 'region']) bar(key, [].slice.call(document.querySelectorAll('.wq-seg[data-wq-f="' + WQ.findFilter(key).id + '"]')));
    out.menus = [].map.call(document.querySelectorAll('.wq-more-menu'), (m) => m.querySelectorAll('.wq-more-list > *').length);
    return out;
}
async function settled(p) {
    await p.settle();
    await p.tick(1300);
    await p.settle();
    await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-kpi .wq-kv'), 'drawn');
}
async function resize(p, width) {
    const before = await p.eval(() => window.__resizes);
    await p.page.setViewport({ width, height: 700 });
    await p.waitFor((w, n) => window.innerWidth === w && window.__resizes > n, 'resized to ' + width, width, before);
    await p.tick(100);
    await p.settle();
}

describe('toolbars on a phone', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    for (const width of [390, 360]) {
        it(`at ${width} px the bars after 1 to 5 resizes are those of a fresh load`, async () => {
            const fresh = await browser.open(page('Sprzedaż'), { width, height: 700, clock: 'manual' });
            await settled(fresh);
            const want = await fresh.eval(bars);
            // something waits in a menu, and nothing shown is cut
            assert.ok(want.menus.some((n) => n > 0), JSON.stringify(want));
            assert.ok(!JSON.stringify(want).includes('cut:'), JSON.stringify(want));
            const other = width === 390 ? 360 : 390;
            const rounds = [[width], [other, width], [1280, 600, width], [other, 1280, other, width], [1280, width, 600, other, width]];
            for (const widths of rounds) {
                const p = await browser.open(page('Sprzedaż'), { width: widths[0] === 1280 ? 700 : 1280, height: 700, clock: 'manual' });
                await settled(p);
                for (const w of widths) await resize(p, w);
                assert.deepEqual(await p.eval(bars), want, widths.join(' → '));
                assert.deepEqual((await p.clean()).errors, []);
            }
        });
    }

    for (const [name, title, actions] of [['a short title, no buttons', 'Sprzedaż', false], ['a two-line title', LONG_TITLE, true]]) {
        for (const width of [390, 360]) {
            it(`at ${width} px with ${name}: no empty menu and no sideways scrolling in any state`, async () => {
                const p = await browser.open(page(title, { actions }), { width, height: 700 });
                await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-kpi .wq-kv'), 'drawn');
                const states = {
                    'as loaded': async () => {},
                    'period menu open': async () => { await p.page.click('.wq-f-period .wq-more-b'); },
                    'header menu open': async () => { if (await p.eval(() => !!document.querySelector('.wq-head .wq-more-b'))) await p.page.click('.wq-head .wq-more-b'); },
                    'theme picker open': async () => { await p.page.click('#wq-theme-btn'); },
                    'multi choice open': async () => { await p.page.click('.wq-multi'); },
                    'month calendar open': async () => { await p.page.click('.wq-calb'); },
                    'tile maximised': async () => { await p.eval(() => WQ.maximize(WQ._s.nodes[0])); },
                    'after a rotation': async () => { await p.page.setViewport({ width: 700, height: width }); await p.page.setViewport({ width, height: 700 }); },
                };
                for (const [state, enter] of Object.entries(states)) {
                    await enter();
                    await p.waitFor(() => !document.querySelector('.wq-wait'), state);
                    // a resize is fitted 80 ms after it: the page is asked until it fits, then shown
                    await p.waitFor('(' + sideways + ')().beyond.length === 0', state + ' fits').catch(() => {});
                    const seen = await p.eval(sideways);
                    assert.deepEqual(seen, { vw: width, scrollWidth: width, beyond: [] }, state);
                    const menus = await p.eval(() => [].map.call(document.querySelectorAll('.wq-more-menu'), (m) => m.querySelectorAll('.wq-more-list > *').length));
                    assert.ok(menus.every((n) => n > 0), state + ': an empty menu ' + JSON.stringify(menus));
                    // back to the plain page
                    await p.page.keyboard.press('Escape');
                    await p.eval(() => { if (WQ._s.maxed) WQ.restoreMax(); });
                    await p.page.mouse.click(5, 690);
                }
                assert.deepEqual((await p.clean()).errors, []);
            });
        }
    }

    it('the menu closes on a tap outside and on Escape, which gives the focus back to its button', async () => {
        const p = await browser.open(page('Sprzedaż'), { width: 360, height: 700, touch: true });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-f-period .wq-more-b'), 'drawn');
        // a tap's click comes after its touch events: the page is asked until it shows the change
        const open = (want, what) => p.waitFor((w) => (!!document.querySelector('.wq-f-period .wq-more-menu.wq-open') &&
            getComputedStyle(document.querySelector('.wq-f-period .wq-more-list')).display !== 'none') === w, what, want);
        await p.page.tap('.wq-f-period .wq-more-b');
        await open(true, 'opened by a tap');
        await p.page.touchscreen.tap(200, 650);
        await open(false, 'closed by a tap outside');
        await p.page.tap('.wq-f-period .wq-more-b');
        await open(true, 'opened again');
        await p.page.keyboard.press('Escape');
        await open(false, 'closed by Escape');
        assert.equal(await p.eval(() => document.activeElement.classList.contains('wq-more-b') && !!document.activeElement.closest('.wq-f-period')), true);
        assert.deepEqual((await p.clean()).errors, []);
    });
});

// A bar of months (AddMonths) that does not fit keeps the months nearest today and moves the oldest
// into "Więcej", whichever is chosen; the chosen month always stays in the bar.
describe('a bar of months', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    const MONTHS = Array.from({ length: 12 }, (_, i) => ['month-' + (11 - i), '']);
    function monthsPage(chosen) {
        return assemblePage({
            def: { title: 'Sprzedaż', now: '2025-11-20T12:00:00', filters: [{ key: 'mies', type: 'period', label: 'Miesiąc', options: MONTHS, default: chosen }],
                tabs: [{ title: 'T', sections: [{ items: [{ type: 'kpi', title: 'Obrót', source: 'a', uses: [], value: 'V' }] }] }] },
            data: { at: '20.11.2025 11:58', src: { A: { keys: [], sets: [{ p: {}, d: table(['V'], [[4321]]) }] } } },
        });
    }
    for (const [width, chosen] of [[740, 'month-0'], [740, 'month-9'], [390, 'month-0'], [1024, 'month-3']]) {
        it(`at ${width} px with ${chosen} chosen keeps the latest months in the bar`, async () => {
            const p = await browser.open(monthsPage(chosen), { width, height: 700 });
            await p.waitFor(() => document.querySelector('.wq-kpi .wq-kv'), 'drawn');
            const seen = await p.eval(() => {
                const all = [].map.call(document.querySelectorAll('.wq-f-period .wq-seg'), (b) => ({ n: +b.getAttribute('data-v').split('-')[1], menu: !!b.closest('.wq-more-list'), text: b.textContent }));
                return { bar: all.filter((b) => !b.menu).map((b) => b.n), menu: all.filter((b) => b.menu).map((b) => b.n), labels: all.filter((b) => b.menu).map((b) => b.text) };
            });
            const n = +chosen.split('-')[1], what = JSON.stringify(seen);
            assert.ok(seen.menu.length > 0, 'some months wait in the menu: ' + what);
            assert.ok(seen.bar.includes(n), 'the chosen month stays: ' + what);
            // the bar holds this month and the ones before it without a gap, and the chosen one; the
            // menu all older ones, each list oldest first
            let latest = 0;
            while (seen.bar.includes(latest + 1)) latest++;
            assert.ok(seen.bar.every((m) => m <= latest || m === n), what);
            assert.ok(seen.menu.every((m) => m > latest), what);
            for (const list of [seen.bar, seen.menu]) assert.deepEqual(list.slice().sort((a, b) => b - a), list, what);
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
