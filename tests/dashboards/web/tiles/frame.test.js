// The page frame: mock-up mark, engine warning, footer version line, notices remembered for a day or
// for ever, the "Więcej" menu, tooltips, toasts and the KPI count-up.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');

const NOTICES = [
    { text: 'Zwykła belka', color: 'accent' },
    { text: 'Na dziś', title: 'Przerwa', remember: 'day', color: 'bad' },
    { text: 'Na zawsze', remember: 'forever', color: 'ok' },
    { text: 'Bez zamykania', closable: false },
];

function page({ def = {}, data = {}, stateKey = 'ramka_1' } = {}) {
    return assemblePage({
        def: Object.assign({ title: 'Ramka', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items: [
            { type: 'kpi', title: 'Obrót', source: 'a', uses: [], value: 'V', format: 'money', tip: 'x' }] }] }] }, def),
        data: Object.assign({ at: '10.03.2025 11:58', vary: {}, src: { A: { keys: [], sets: [{ p: {}, d: table(['V'], [[4321]]) }] } } }, data),
        stateKey,
    });
}

// The notice hash written out from its definition: 5381, h = h * 33 + code unit within 31 bits, base 36.
function hash(title, text) {
    let h = 5381;
    for (const c of (title || '') + '\n' + text) for (let i = 0; i < c.length; i++) h = (h * 33 + c.charCodeAt(i)) % 2 ** 31;
    return h.toString(36);
}

const notices = () => [].map.call(document.querySelectorAll('.wq-notices .wq-ntc'), (n) => n.textContent);

describe('page frame', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('marks a mock-up page with its tip and footer, and shows the version line', async () => {
        const p = await browser.open(page({
            def: { footer: { text: 'Dział **sprzedaży**' }, ver: { app: 'S', appName: 'Orvix SRV', appFull: '3.1.2.4711', build: '4711', engine: 122, engineAt: '01.11.2026 15:15', script: 7, built: '2025-03-09T08:05:09' } },
            data: { mockup: true },
        }));
        await p.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
        const seen = await p.eval(() => ({
            mark: document.querySelector('.wq-head .wq-mock').textContent,
            tip: document.querySelector('.wq-head .wq-mock').getAttribute('data-tip'),
            ver: document.querySelector('.wq-foot .wq-ver').textContent,
            text: document.querySelector('.wq-foot .wq-foot-t').innerHTML,
            at: document.querySelector('.wq-foot .wq-at').textContent,
            foot: document.querySelectorAll('.wq-foot').length,
        }));
        assert.equal(seen.mark, 'makieta');
        assert.equal(seen.tip, 'Dane na tej stronie s\u0105 zmy\u015blone \u2013 makieta pulpitu');
        assert.equal(seen.ver, 'S 4711.122.7 250309 080509 CH');
        assert.equal(seen.text, '<p>Dział <b>sprzedaży</b></p>');
        assert.equal(seen.at, 'makieta \u00b7 dane fikcyjne \u00b7 stan na 10.03.2025 11:58');
        assert.equal(seen.foot, 1);
        const hover = async (sel) => {
            const b = await p.eval((q) => { const r = document.querySelector(q).getBoundingClientRect(); return { x: Math.round(r.x + 3), y: Math.round(r.y + 3) }; }, sel);
            await p.page.mouse.move(b.x, b.y);
            return b;
        };
        await hover('.wq-mock');
        assert.equal(await p.waitFor(() => { const t = document.getElementById('wq-tip'); return t.className === 'wq-show' && t.textContent; }, 'tooltip'),
            'Dane na tej stronie s\u0105 zmy\u015blone \u2013 makieta pulpitu');
        // the tip follows the pointer 14 px away and stays inside the window
        await p.eval(() => { const s = document.createElement('span'); s.setAttribute('data-tip', 'lewy'); s.textContent = 'lewy'; s.style.cssText = 'position:fixed;left:40px;top:200px'; document.body.appendChild(s); });
        const box = await hover('span[data-tip="lewy"]');
        const tip = await p.waitFor(() => { const t = document.getElementById('wq-tip'); return t.textContent === 'lewy' && { x: t.getBoundingClientRect().x, y: t.getBoundingClientRect().y }; }, 'tooltip at the pointer');
        assert.deepEqual(tip, { x: box.x + 14, y: box.y + 14 });
        await p.eval(() => { const s = document.createElement('span'); s.setAttribute('data-tip', 'x'.repeat(200)); s.textContent = 'brzeg'; s.style.cssText = 'position:fixed;right:0;bottom:0'; document.body.appendChild(s); });
        await p.page.mouse.move(1275, 895);
        const edge = await p.waitFor(() => { const t = document.getElementById('wq-tip'); const r = t.getBoundingClientRect(); return t.textContent.length === 200 && { right: r.right, bottom: r.bottom }; }, 'tooltip at the edge');
        assert.ok(edge.right <= 1280 && edge.bottom <= 900, JSON.stringify(edge));
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('shows the engine warning byte for byte, and no mock-up mark on a real page', async () => {
        const p = await browser.open(page({ def: { engineCheck: { target: 130, engine: 122 } } }));
        await p.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
        const seen = await p.eval(() => ({ warn: document.querySelector('.wq-engine .wq-ntc-t').textContent, mock: document.querySelectorAll('.wq-mock').length,
            at: document.querySelector('.wq-foot') ? document.querySelector('.wq-foot').textContent : null }));
        assert.equal(seen.warn, 'Pulpit przygotowany dla nowszej wersji programu Pulpit jest napisany dla silnika 130, a ten program ma silnik 122. ' +
            'Cz\u0119\u015b\u0107 element\u00f3w mo\u017ce nie dzia\u0142a\u0107 albo wygl\u0105da\u0107 inaczej, ni\u017c zaplanowa\u0142 autor. Zaktualizuj Orvix do najnowszej wersji.');
        assert.equal(seen.mock, 0);
        assert.equal(seen.at, null, 'no footer without footer or version');
        await p.eval(() => document.querySelector('.wq-engine .wq-ntc-x').click());
        assert.equal(await p.eval(() => document.querySelectorAll('.wq-engine').length), 0);
    });

    it('remembers a closed notice for the day or for ever under its storage key', async () => {
        const key = 'ramka_ntc_' + Date.now();
        const p = await browser.open(page({ def: { notices: NOTICES }, stateKey: key }));
        await p.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
        assert.deepEqual(await p.eval(notices), ['Zwykła belka×', 'Przerwa Na dziś×', 'Na zawsze×', 'Bez zamykania']);
        assert.equal(await p.eval(() => document.querySelector('.wq-notices').nextElementSibling.className), 'wq-head', 'above the header');
        await p.eval(() => { for (const i of [2, 1, 0]) document.querySelectorAll('.wq-notices .wq-ntc')[i].querySelector('.wq-ntc-x').click(); });
        assert.deepEqual(await p.eval(notices), ['Bez zamykania']);
        const stored = await p.eval(() => Object.keys(localStorage).filter((k) => k.indexOf('wq-ntc:') === 0).sort().map((k) => [k, localStorage.getItem(k)]));
        assert.deepEqual(stored, [[`wq-ntc:${key}:1:${hash('Przerwa', 'Na dziś')}`, '2025-03-10'], [`wq-ntc:${key}:2:${hash('', 'Na zawsze')}`, 'forever']]);

        const sameDay = await browser.open(page({ def: { notices: NOTICES }, stateKey: key }));
        await sameDay.waitFor(() => document.querySelector('.wq-kpi'), 'reloaded');
        assert.deepEqual(await sameDay.eval(notices), ['Zwykła belka×', 'Bez zamykania']);
        const nextDay = await browser.open(page({ def: { notices: NOTICES, now: '2025-03-11T08:00:00' }, stateKey: key }));
        await nextDay.waitFor(() => document.querySelector('.wq-kpi'), 'next day');
        assert.deepEqual(await nextDay.eval(notices), ['Zwykła belka×', 'Przerwa Na dziś×', 'Bez zamykania']);
        const otherText = NOTICES.map((n, i) => (i === 2 ? Object.assign({}, n, { text: 'Na zawsze, nowa treść' }) : n));
        const changed = await browser.open(page({ def: { notices: otherText }, stateKey: key }));
        await changed.waitFor(() => document.querySelector('.wq-kpi'), 'changed text');
        assert.deepEqual(await changed.eval(notices), ['Zwykła belka×', 'Na zawsze, nowa treść×', 'Bez zamykania'], 'a new text is a new notice');
    });

    it('hides a toast after 3.4 s and counts a KPI up from 0 over 700 ms', async () => {
        const p = await browser.open(page(), { clock: 'manual' });
        await p.settle();
        await p.waitFor(() => document.querySelector('.wq-kv'), 'kpi drawn');
        const first = await p.eval(() => document.querySelector('.wq-kv').textContent);
        assert.equal(first, '0\u00a0zł');
        await p.tick(350);
        const mid = await p.waitFor(() => { const t = document.querySelector('.wq-kv').textContent; return t !== '0\u00a0zł' && t; }, 'counting');
        assert.notEqual(mid, '4\u00a0321\u00a0zł');
        await p.tick(400);
        await p.waitFor(() => document.querySelector('.wq-kv').textContent === '4\u00a0321\u00a0zł', 'counted up');
        await p.eval(() => WQ.toast('Gotowe'));
        assert.equal(await p.toastText(), 'Gotowe');
        await p.tick(3399);
        assert.equal(await p.toastText(), 'Gotowe');
        await p.tick(1);
        assert.equal(await p.toastText(), '');
    });

    it('tells in the header the time of the page\'s data, with no stray separator', async () => {
        // the page clock reads 10.03.2025 12:00
        const cases = [
            { name: 'saved today, no subtitle', def: {}, at: '10.03.2025 11:58', line: 'dane z 11:58' },
            { name: 'saved on an earlier day', def: {}, at: '09.03.2025 17:30', line: 'dane z 09.03.2025 17:30' },
            { name: 'with a subtitle', def: { subtitle: 'Dział handlowy' }, at: '10.03.2025 08:05', line: 'Dział handlowy · dane z 08:05' },
            { name: 'a footer tells the time instead', def: { subtitle: 'Dział handlowy', footer: { text: 'Stopka' } }, at: '10.03.2025 08:05', line: 'Dział handlowy' },
            { name: 'a footer and nothing else', def: { footer: { text: 'Stopka' } }, at: '10.03.2025 08:05', line: '' },
        ];
        for (const c of cases) {
            const p = await browser.open(page({ def: c.def, data: { at: c.at } }));
            await p.waitFor(() => document.querySelector('.wq-kpi'), c.name);
            assert.equal(await p.eval(() => document.getElementById('wq-sub').textContent), c.line, c.name);
        }
    });

    it('sets the footer text on the line of the version and the data time', async () => {
        const p = await browser.open(page({ def: { footer: { text: 'Dział **sprzedaży**' }, ver: { app: 'S', build: '4711', engine: 122, script: 7, built: '2025-03-09T08:05:09' } } }));
        await p.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
        const tops = await p.eval(() => ['.wq-ver', '.wq-foot-t', '.wq-at'].map((q) => {
            const el = document.querySelector('.wq-foot ' + q), r = document.createRange();
            r.selectNodeContents(el);
            return Math.round(r.getClientRects()[0].top);
        }));
        // the version's monospace font may sit a pixel apart
        assert.ok(Math.max(...tops) - Math.min(...tops) <= 2, JSON.stringify(tops));
    });

    it('moves toolbar buttons that do not fit into a "Więcej" menu', async () => {
        const actions = Array.from({ length: 8 }, (_, i) => ({ label: 'Przycisk numer ' + (i + 1), action: { type: 'tab', tab: 0 } }));
        const narrow = await browser.open(page({ def: { actions } }), { width: 520 });
        await narrow.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
        const seen = await narrow.eval(() => ({
            more: document.querySelector('.wq-more-b') && document.querySelector('.wq-more-b').textContent,
            inMenu: document.querySelectorAll('.wq-more-list .wq-btn').length,
            fits: document.querySelector('.wq-hacts').scrollWidth <= document.querySelector('.wq-hacts').clientWidth + 1,
        }));
        assert.equal(seen.more, 'Więcej');
        assert.ok(seen.inMenu >= 1 && seen.inMenu <= 8, String(seen.inMenu));
        assert.ok(seen.fits);
        const wide = await browser.open(page({ def: { actions: actions.slice(0, 2) } }), { width: 1280 });
        await wide.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
        assert.equal(await wide.eval(() => document.querySelectorAll('.wq-more-menu').length), 0);
    });
});

// A desktop browser draws classic scroll bars: the tab bar holds its tabs whole, with no scroll bar
// of its own, and the chosen tab's mark lies on the bar's line.
describe('tab bar with classic scroll bars', () => {
    let browser;
    before(async () => { browser = await Browser.launch({ scrollbars: true }); });
    after(async () => { await browser.close(); });

    for (const width of [1440, 1366]) {
        it(`at ${width} px shows no scroll bar and every tab whole`, async () => {
            const tab = (title) => ({ title, sections: [{ items: [{ type: 'kpi', title: 'Obrót', source: 'a', uses: [], value: 'V' }] }] });
            const p = await browser.open(page({ def: { tabs: [tab('Sprzedaż'), tab('Klienci'), tab('Należności')] } }), { width, height: 800 });
            await p.waitFor(() => document.querySelector('.wq-kpi .wq-kv'), 'drawn');
            const bar = await p.eval(() => {
                const nav = document.getElementById('wq-tabs'), r = nav.getBoundingClientRect(), cs = getComputedStyle(nav);
                const inside = r.bottom - parseFloat(cs.borderBottomWidth);
                const on = document.querySelector('.wq-tab.wq-on'), mark = getComputedStyle(on);
                return {
                    // scroll bars take room from the client box: none either way
                    bars: [nav.offsetWidth - nav.clientWidth - parseFloat(cs.borderLeftWidth) - parseFloat(cs.borderRightWidth),
                        nav.offsetHeight - nav.clientHeight - parseFloat(cs.borderTopWidth) - parseFloat(cs.borderBottomWidth)],
                    scrolls: nav.scrollHeight > nav.clientHeight,
                    whole: [].every.call(nav.querySelectorAll('.wq-tab'), (t) => { const q = t.getBoundingClientRect(); return q.top >= r.top && q.bottom <= r.bottom + 0.5 && q.right <= r.right; }),
                    mark: mark.borderBottomWidth !== '0px' && mark.borderBottomColor !== 'rgba(0, 0, 0, 0)' && on.getBoundingClientRect().bottom > inside - 0.5,
                };
            });
            assert.deepEqual(bar, { bars: [0, 0], scrolls: false, whole: true, mark: true });
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
