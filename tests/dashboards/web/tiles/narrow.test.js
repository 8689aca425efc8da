// The sales dashboard on a phone and on a desktop screen: nothing on the page is wider than the
// viewport, so the page never scrolls sideways, even with a customer whose name is hostile markup
// followed by a very long name chosen in the header's select. What lies in a box that scrolls or
// clips (a table, a map) counts up to that box's edge.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');
const { modulePage } = require('../modules/modules');
const fx = require('./fixtures/invoices');
const { sideways } = require('../lib/sideways');

describe('page no wider than the viewport', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    for (const width of [390, 360, 1280]) {
        it(`at ${width} px, with the longest customer chosen: no sideways scrolling, the select inside the screen`, async () => {
            const html = modulePage({ def: fx.definition(), data: fx.staticData(), extraJs: ['window.__alerts = 0; window.alert = function () { window.__alerts++; };'] }, fx.MODULES);
            const p = await browser.open(html, { width, height: 800 });
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="tabela"] tr.wq-tr') && document.querySelector('[data-anchor="mapa"] .wq-mk'), 'drawn');
            assert.deepEqual(await p.eval(sideways), { vw: width, scrollWidth: width, beyond: [] });
            await p.eval(() => {
                const sel = document.querySelector('select.wq-sel[data-wq-f="' + WQ.findFilter('klient').id + '"]');
                sel.value = 'K6';
                sel.dispatchEvent(new Event('change', { bubbles: true }));
            });
            await p.waitFor(() => WQ.diagState().waiting === 0 && WQ._s.nodes.every((n) => !n.lastParams || n.lastParams.klient === 'K6') &&
                document.querySelectorAll('[data-anchor="tabela"] tr.wq-tr').length > 0, 'drawn for K6');
            assert.deepEqual(await p.eval(sideways), { vw: width, scrollWidth: width, beyond: [] });
            // the closed select cuts the text it shows; the option keeps it whole, as text
            const sel = await p.eval(() => {
                const s = document.querySelector('select.wq-sel[data-wq-f="' + WQ.findFilter('klient').id + '"]'), r = s.getBoundingClientRect();
                return { left: r.left >= 0, right: r.right <= document.documentElement.clientWidth, text: s.options[s.selectedIndex].textContent, img: !!document.querySelector('#host img[src="x"]'), alerts: window.__alerts };
            });
            assert.deepEqual(sel, { left: true, right: true, text: fx.CUSTOMERS[5][1], img: false, alerts: 0 });
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});

// A phone's header: a long title, a copy button beside the theme button, and six period values with
// the long ones chosen. What does not fit goes into "Więcej"; what stays is whole and can be tapped.
describe('period buttons and header buttons on a phone', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    const PERIODS = ['month', 'prevmonth', 'quarter', 'last12', 'year', 'ytd'];
    function phonePage(chosen) {
        return assemblePage({
            def: { title: 'Sprzedaż i należności', now: '2025-03-10T12:00:00',
                actions: [{ std: 'copyImage', label: 'Kopiuj jako obraz', icon: 'image' }],
                filters: [{ key: 'okres', type: 'period', label: 'Okres', options: PERIODS, default: chosen }],
                tabs: [{ title: 'T', sections: [{ items: [{ type: 'kpi', title: 'Obrót', source: 'a', uses: [], value: 'V', format: 'money' }] }] }] },
            data: { at: '10.03.2025 11:58', src: { A: { keys: [], sets: [{ p: {}, d: table(['V'], [[4321]]) }] } } },
        });
    }
    // Each period button: whether the finger finds it at its centre, whether it lies whole inside
    // its bar and the screen, its height, and whether it waits in the "Więcej" menu.
    function periodButtons() {
        const vw = document.documentElement.clientWidth;
        return [].map.call(document.querySelectorAll('.wq-f-period .wq-seg'), (b) => {
            const r = b.getBoundingClientRect(), box = b.parentElement.getBoundingClientRect();
            const hit = r.width > 0 && document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return { v: b.getAttribute('data-v'), on: b.classList.contains('wq-on'), inMenu: !!b.closest('.wq-more-list'), tappable: !!hit && (hit === b || b.contains(hit)),
                whole: r.left >= box.left - 0.5 && r.right <= box.right + 0.5 && r.left >= 0 && r.right <= vw, h: Math.round(r.height) };
        });
    }
    // Pairs of header buttons (and the title) whose boxes overlap, and buttons beyond the screen.
    function headerClash() {
        const vw = document.documentElement.clientWidth, els = [document.getElementById('wq-title')].concat([].filter.call(document.querySelectorAll('.wq-head button'),
            (b) => b.getBoundingClientRect().width > 0)), out = [];
        const rs = els.map((e) => e.getBoundingClientRect());
        for (let i = 0; i < els.length; i++) {
            if (rs[i].left < 0 || rs[i].right > vw + 0.5) out.push(els[i].textContent + ' beyond the screen');
            for (let j = i + 1; j < els.length; j++)
                if (rs[i].left < rs[j].right - 0.5 && rs[j].left < rs[i].right - 0.5 && rs[i].top < rs[j].bottom - 0.5 && rs[j].top < rs[i].bottom - 0.5)
                    out.push((els[i].textContent || els[i].title) + ' / ' + (els[j].textContent || els[j].title));
        }
        return out;
    }

    for (const width of [390, 360]) {
        for (const chosen of ['last12', 'ytd']) {
            it(`at ${width} px with "${chosen}" chosen: every period reachable, the chosen one shown, nothing overlaps`, async () => {
                const p = await browser.open(phonePage(chosen), { width, height: 700 });
                await p.waitFor(() => document.querySelector('.wq-kpi'), 'drawn');
                assert.deepEqual(await p.eval(headerClash), []);
                const first = await p.eval(periodButtons);
                assert.deepEqual(first.map((b) => b.v).sort(), PERIODS.slice().sort());
                const shown = first.filter((b) => !b.inMenu);
                assert.ok(shown.some((b) => b.on), 'the chosen value stays in the bar');
                for (const b of shown) assert.ok(b.tappable && b.whole, JSON.stringify(b));
                // one line each
                assert.equal(new Set(shown.map((b) => b.h)).size, 1, JSON.stringify(shown));
                assert.ok(shown[0].h < 40, JSON.stringify(shown[0]));
                assert.equal(await p.eval(() => document.documentElement.scrollWidth), width);
                // every value: tapped where it is, from the menu when it waits there
                for (const v of PERIODS) {
                    const inMenu = await p.eval((val) => !!document.querySelector('.wq-more-list .wq-seg[data-v="' + val + '"]'), v);
                    if (inMenu) {
                        await p.page.click('.wq-f-period .wq-more-b');
                        const item = await p.eval((val) => {
                            const b = document.querySelector('.wq-more-list .wq-seg[data-v="' + val + '"]'), r = b.getBoundingClientRect();
                            return { hit: document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === b, inside: r.left >= 0 && r.right <= document.documentElement.clientWidth };
                        }, v);
                        assert.deepEqual(item, { hit: true, inside: true }, v);
                    }
                    await p.page.click('.wq-f-period .wq-seg[data-v="' + v + '"]');
                    await p.waitFor((val) => WQ.findFilter('okres').value === val && document.querySelector('.wq-f-period .wq-seg.wq-on').getAttribute('data-v') === val, 'chosen ' + v, v);
                    const now = await p.eval(periodButtons);
                    const on = now.find((b) => b.on);
                    assert.ok(on && !on.inMenu && on.tappable && on.whole, v + ': ' + JSON.stringify(now));
                    assert.deepEqual(await p.eval(headerClash), [], v);
                }
                assert.deepEqual((await p.clean()).errors, []);
            });
        }
    }
});
