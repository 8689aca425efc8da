// The calendar and timeline module in headless Chromium. The page's today is Monday 10 March 2025,
// 12:00 in Warsaw.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser } = require('../lib/harness');
const { modulePage, dashboard, staticData, table, RECORD_LINKS } = require('./modules');

const HOSTILE = '<img src=x onerror="window.__pwn=1">&';
const COLS = ['START', 'KONIEC', 'TEMAT', 'ZASOB', 'ZROBIONE', 'POSTEP'];
function cal(extra) {
    return Object.assign({ type: 'calendar', title: 'Kalendarz', width: 12, source: 'ev', start: 'START', end: 'KONIEC', text: 'TEMAT' }, extra);
}
const params = (id) => WQ.diagNode(id).params;
const clickText = (sel, text) => {
    const el = [].filter.call(document.querySelectorAll(sel), (e) => e.textContent === text)[0];
    if (!el) return false;
    el.click();
    return true;
};

describe('calendar module', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('offers the views of its set with their captions, starts in its view and sets the range before each load', async () => {
        const def = dashboard([
            cal({ views: ['month', 'week', 'workweek', 'resmonth', 'day', 'agenda'], view: 'week' }),
            cal({ title: 'Wąski', width: 3, views: ['month', 'workweek', 'resmonth'], rangeKey: 'zak' }),
        ]);
        const p = await browser.open(modulePage({ def, data: staticData({ ev: table(COLS, []) }) }, ['cal']));
        await p.waitFor(() => document.querySelectorAll('.wq-cal').length === 2, 'two calendars');
        const caps = await p.eval(() => [0, 1].map((i) => [].map.call(document.querySelectorAll('#wq-b-n' + i + ' [data-wq-view]'),
            (b) => (b.className === 'wq-on' ? '*' : '') + b.textContent)));
        assert.deepEqual(caps[0], ['Miesiąc', '*Tydzień', 'Tydzień roboczy', 'Miesiąc – zasoby', 'Dzień', 'Lista']);
        assert.deepEqual(caps[1], ['*Mies.', 'Tydz. rob.', 'Mies. zas.']);
        const cases = [
            ['Tydzień', '2025-03-10', '2025-03-16'], ['Tydzień roboczy', '2025-03-10', '2025-03-14'], ['Dzień', '2025-03-10', '2025-03-10'],
            ['Miesiąc', '2025-02-24', '2025-04-06'], ['Miesiąc – zasoby', '2025-03-01', '2025-03-31'], ['Lista', '2025-03-01', '2025-03-31'],
        ];
        assert.deepEqual(await p.eval(params, 'n0').then((x) => [x.kal_od, x.kal_do]), ['2025-03-10', '2025-03-16']);
        for (const [caption, od, to] of cases) {
            await p.eval(clickText, '#wq-b-n0 [data-wq-view]', caption);
            const got = await p.waitFor((want) => { const x = WQ.diagNode('n0').params; return x.kal_od === want && [x.kal_od, x.kal_do]; }, caption, od);
            assert.deepEqual(got, [od, to], caption);
        }
        await p.eval(() => document.querySelector('#wq-b-n0 [data-wq-cal="prev"]').click());
        assert.deepEqual(await p.waitFor(() => { const x = WQ.diagNode('n0').params; return x.kal_od === '2025-02-01' && [x.kal_od, x.kal_do]; }, 'back a month'),
            ['2025-02-01', '2025-02-28']);
        const narrow = await p.eval(params, 'n1');
        assert.deepEqual([narrow.zak_od, narrow.zak_do, narrow.kal_od], ['2025-02-24', '2025-04-06', undefined]);
    });

    it('slot clicks run slotAction with the date; a long press of 550 ms runs longAction, a moved one does not', async () => {
        const def = dashboard([cal({ views: ['month', 'week'], view: 'month', slotAction: { type: 'url', url: 'https://example.test/nowe?d={DATA}' },
            longAction: { type: 'url', url: 'https://example.test/dlugo?d={DATA}' }, action: { type: 'url', url: 'https://example.test/ev/{TEMAT}' } })]);
        const rows = [['2025-03-12 09:00', '2025-03-12 10:00', 'Spotkanie', 'A', 0, null]];
        const p = await browser.open(modulePage({ def, data: staticData({ ev: table(COLS, rows) }), extraJs: [RECORD_LINKS] }, ['cal']), { clock: 'manual', touch: true });
        await p.settle();
        await p.waitFor(() => document.querySelector('[data-wq-slot="2025-03-20"]'), 'month grid');
        await p.eval(() => document.querySelector('[data-wq-slot="2025-03-20"]').click());
        await p.eval(() => document.querySelector('[data-wq-ev]').click());
        assert.deepEqual(await p.eval(() => window.__opened.splice(0)), ['url https://example.test/nowe?d=2025-03-20', 'url https://example.test/ev/Spotkanie']);

        const cdp = await p.page.target().createCDPSession();
        const at = await p.eval(() => { const r = document.querySelector('[data-wq-slot="2025-03-18"]').getBoundingClientRect(); return [r.left + 20, r.top + 40]; });
        const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
        await touch('touchStart', at[0], at[1]);
        await p.tick(549);
        assert.deepEqual(await p.eval(() => window.__opened.slice()), []);
        await p.tick(1);
        await touch('touchEnd');
        assert.deepEqual(await p.eval(() => window.__opened.splice(0)), ['url https://example.test/dlugo?d=2025-03-18']);

        await touch('touchStart', at[0], at[1]);
        await touch('touchMove', at[0] + 40, at[1]);
        await p.tick(600);
        await touch('touchEnd');
        await p.tick(0);
        assert.deepEqual(await p.eval(() => window.__opened.slice()), [], 'a touch that moved is no long press');

        await p.eval(() => document.querySelector('[data-wq-view="week"]').click());
        await p.settle();
        await p.waitFor(() => document.querySelector('[data-wq-slot="2025-03-11T09:00"]'), 'week grid');
        await p.eval(() => document.querySelector('[data-wq-slot="2025-03-11T09:00"]').click());
        assert.deepEqual(await p.eval(() => window.__opened.splice(0)), ['url https://example.test/nowe?d=2025-03-11 09:00']);
    });

    it('follows a period filter to the start of its period', async () => {
        const def = dashboard([cal({ follow: 'okres', views: ['month', 'week'] })], {
            filters: [{ key: 'okres', type: 'period', label: 'Okres', options: [['month', 'Miesiąc'], ['prevmonth', 'Poprzedni'], ['year', 'Rok']], default: 'month' }],
        });
        const data = staticData({ ev: table(COLS, []) }, { vary: { okres: ['month', 'prevmonth', 'year'] } });
        const p = await browser.open(modulePage({ def, data }, ['cal']));
        await p.waitFor(() => document.querySelector('.wq-cal-title'), 'calendar');
        assert.equal(await p.eval(() => document.querySelector('.wq-cal-title').textContent), 'Marzec 2025');
        await p.eval(() => WQ.setFilter(WQ.findFilter('okres'), 'prevmonth'));
        await p.waitFor(() => document.querySelector('.wq-cal-title').textContent === 'Luty 2025', 'February');
        await p.eval(() => WQ.setFilter(WQ.findFilter('okres'), 'year'));
        await p.waitFor(() => document.querySelector('.wq-cal-title').textContent === 'Styczeń 2025', 'January');
        assert.equal(await p.eval(() => WQ.diagNode('n0').params.kal_od), '2024-12-30');
    });

    it('shows the captions of its colour rules as a legend under the tile, as the timeline does', async () => {
        const rules = [{ column: 'ZASOB', op: '=', value: 'Anna', color: 'ok', label: 'Zespół Anny' }, { color: 'neutral', label: 'Pozostali' }];
        const rows = [['2025-03-11', null, 'Przegląd', 'Anna', 0, null], ['2025-03-12', null, 'Serwis', 'Jan', 0, null]];
        const def = dashboard([cal({ colorRules: rules, width: 6 }), { type: 'timeline', title: 'Oś', width: 6, source: 'ev', start: 'START', end: 'KONIEC', text: 'TEMAT', colorRules: rules }]);
        const p = await browser.open(modulePage({ def, data: staticData({ ev: table(COLS, rows) }) }, ['cal']));
        await p.waitFor(() => document.querySelector('.wq-cal-ev') && document.querySelector('.wq-tl-bar'), 'drawn');
        const seen = await p.eval(() => [0, 1].map((i) => {
            const b = document.getElementById('wq-b-n' + i), lg = b.querySelector('.wq-legend'), drawing = b.querySelector('.wq-cal-m, .wq-tl-grid');
            return lg && { items: [].map.call(lg.querySelectorAll('.wq-lg'), (e) => e.className + ' ' + e.textContent), under: lg.getBoundingClientRect().top >= drawing.getBoundingClientRect().bottom };
        }));
        const want = { items: ['wq-lg c-ok Zespół Anny', 'wq-lg c-neutral Pozostali'], under: true };
        assert.deepEqual(seen, [want, want]);
        assert.deepEqual((await p.clean()).errors, []);
    });

    it('marks overdue events, collapses what does not fit, tells empty periods from empty filters; hostile texts stay text', async () => {
        const rows = [
            ['2025-03-05', '2025-03-06', 'Zaległe', 'A', 0, null], ['2025-03-05', '2025-03-06', 'Zrobione', 'A', 1, null],
            ['2025-03-12 08:00', null, 'Jeden', 'B', 0, null], ['2025-03-12 09:00', null, 'Dwa', 'B', 0, null], ['2025-03-12 10:00', null, 'Trzy', 'B', 0, null],
            ['2025-03-12 11:00', null, 'Cztery', 'B', 0, null], ['2025-03-12 12:00', null, HOSTILE, 'B', 0, null],
        ];
        const def = dashboard([cal({ done: 'ZROBIONE', search: true, views: ['month', 'day', 'agenda'] })]);
        const p = await browser.open(modulePage({ def, data: staticData({ ev: table(COLS, rows) }) }, ['cal']));
        await p.waitFor(() => document.querySelectorAll('.wq-cal-ev').length > 0, 'events');
        const seen = await p.eval(() => ({
            late: [].map.call(document.querySelectorAll('.wq-cal-late'), (e) => e.querySelector('.wq-cal-tx').textContent + '|' + e.querySelector('.wq-cal-lt').textContent),
            more: [].map.call(document.querySelectorAll('.wq-cal-more'), (e) => e.getAttribute('data-wq-more') + ' ' + e.textContent),
            empty: !!document.querySelector('.wq-cal-empty'),
        }));
        assert.deepEqual(seen.late, ['Zaległe|⚠ po terminie', 'Zaległe|⚠ po terminie'], 'in both of its days');
        assert.deepEqual(seen.more, ['2025-03-12 +2 więcej']);
        assert.equal(seen.empty, false);
        await p.eval(() => document.querySelector('.wq-cal-more').click());
        await p.waitFor(() => document.querySelector('.wq-cal-v-day'), 'the day of the "more" link');
        const texts = await p.eval(() => [].map.call(document.querySelectorAll('.wq-cal-tx'), (e) => e.textContent));
        assert.deepEqual(texts, ['Jeden', 'Dwa', 'Trzy', 'Cztery', HOSTILE]);
        assert.equal(await p.eval(() => document.querySelectorAll('img[src="x"]').length + (window.__pwn ? 1 : 0)), 0);
        await p.eval(() => { const q = document.querySelector('.wq-cal-q'); q.value = 'nic takiego'; q.dispatchEvent(new Event('input')); });
        assert.equal(await p.waitFor(() => { const e = document.querySelector('.wq-cal-empty'); return e && e.textContent; }, 'filter empty'), 'Brak wydarzeń spełniających filtr');
        await p.eval(() => { const q = document.querySelector('.wq-cal-q'); q.value = ''; q.dispatchEvent(new Event('input')); });
        await p.eval(() => document.querySelector('[data-wq-cal="next"]').click());
        assert.equal(await p.waitFor(() => { const e = document.querySelector('.wq-cal-empty'); return e && e.textContent; }, 'period empty'), 'Brak wydarzeń w tym okresie');
    });

    it('outside the dates a static page holds says so, not that there are no events', async () => {
        const rows = [['2025-01-27', null, 'Styczniowe', 'A', 0, null], ['2025-03-12', null, 'Marcowe', 'A', 0, null]];
        const def = dashboard([cal({ views: ['month', 'agenda'] })]);
        const ev = { keys: [], sets: [{ p: {}, d: table(COLS, rows) }], win: { KAL_OD: '2025-01-25', KAL_DO: '2025-06-07' } };
        const p = await browser.open(modulePage({ def, data: staticData({ ev }) }, ['cal']));
        const PART = 'Wersja statyczna pulpitu (stan na 10.03.2025 11:58) ma dane tylko od 25.01.2025 do 07.06.2025.';
        const OUT = 'Brak danych dla tych ustawie\u0144 \u2013 wersja statyczna (stan na 10.03.2025 11:58) ma tylko ustawienia, z kt\u00f3rymi zosta\u0142a zapisana.';
        const state = () => { const c = document.querySelector('.wq-cal'), t = (s) => { const e = c.querySelector(s); return e ? e.textContent : null; };
            return c && { title: t('.wq-cal-title'), gap: t('.wq-cal-gap'), empty: t('.wq-cal-empty'), events: [].map.call(c.querySelectorAll('.wq-cal-ev .wq-cal-tx'), (e) => e.textContent) }; };
        const steps = [
            // March and February 2025 lie inside; January only from the 25th; December not at all
            [null, { title: 'Marzec 2025', gap: null, empty: null, events: ['Marcowe'] }],
            ['prev', { title: 'Luty 2025', gap: null, empty: null, events: ['Styczniowe'] }],
            ['prev', { title: 'Styczeń 2025', gap: PART, empty: null, events: ['Styczniowe'] }],
            ['prev', { title: 'Grudzień 2024', gap: null, empty: OUT, events: [] }],
            ['today', { title: 'Marzec 2025', gap: null, empty: null, events: ['Marcowe'] }],
        ];
        for (const [button, want] of steps) {
            if (button) await p.eval((b) => document.querySelector('[data-wq-cal="' + b + '"]').click(), button);
            assert.deepEqual(await p.waitFor((f, t) => { const s = (0, eval)(f)(); return s && s.title === t && s; }, want.title, '(' + state + ')', want.title), want, want.title);
        }
        assert.deepEqual((await p.clean()).errors, []);
        // a page that does not say its window (a server's data) keeps "no events"
        const plain = await browser.open(modulePage({ def, data: staticData({ ev: table(COLS, rows) }) }, ['cal']));
        for (let i = 0; i < 3; i++) await plain.eval(() => document.querySelector('[data-wq-cal="prev"]').click());
        assert.deepEqual(await plain.waitFor((f) => { const s = (0, eval)(f)(); return s && s.title === 'Grudzień 2024' && s; }, 'December', '(' + state + ')'),
            { title: 'Grudzień 2024', gap: null, empty: 'Brak wydarzeń w tym okresie', events: [] });
        assert.deepEqual((await plain.clean()).errors, []);
    });

    it('resource month: a row per resource, day width steps; week: working hours and the current-time line', async () => {
        const rows = [['2025-03-03', '2025-03-04', 'Urlop', 'Nowak', 0, null], ['2025-03-10 13:00', '2025-03-10 15:00', 'Serwis', 'Kowal', 0, null]];
        const def = dashboard([
            cal({ group: 'ZASOB', views: ['resmonth'], view: 'resmonth' }),
            cal({ title: 'Tydzień', views: ['week'], view: 'week', hours: [8, 16] }),
        ]);
        const p = await browser.open(modulePage({ def, data: staticData({ ev: table(COLS, rows) }) }, ['cal']));
        await p.waitFor(() => document.querySelector('.wq-cal-res') && document.querySelector('.wq-cal-w'), 'both views');
        const res = await p.eval(() => [].map.call(document.querySelectorAll('.wq-cal-rr:not(.wq-cal-rh) .wq-cal-rl'), (e) => e.textContent));
        assert.deepEqual(res, ['Nowak', 'Kowal']);
        const widths = [];
        const dw = () => document.querySelector('.wq-cal-res').style.getPropertyValue('--wq-dw');
        for (const step of ['Szersze dni', 'Szersze dni', 'Szersze dni', 'Szersze dni', 'Szersze dni', 'Węższe dni']) {
            await p.eval((t) => document.querySelector('#wq-b-n0 [title="' + t + '"]').click(), step);
            widths.push(await p.eval(dw));
        }
        assert.deepEqual(widths, ['40px', '60px', '80px', '120px', '160px', '120px']);
        const week = await p.eval(() => ({
            hours: [].map.call(document.querySelectorAll('#wq-b-n1 .wq-cal-hr'), (e) => e.textContent),
            now: [].map.call(document.querySelectorAll('#wq-b-n1 .wq-cal-now'), (e) => e.style.top + ' ' + e.parentNode.querySelector('.wq-cal-slot').getAttribute('data-wq-slot')),
            pos: document.querySelector('#wq-b-n1 .wq-cal-pos').style.cssText,
        }));
        assert.deepEqual(week.hours, ['08:00', '09:00', '10:00', '11:00', '12:00', '13:00', '14:00', '15:00']);
        assert.deepEqual(week.now, ['50% 2025-03-10T08:00']);
        assert.match(week.pos, /top: 62\.5%; height: 25%/);
    });
});

describe('timeline module', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    const TL = ['START', 'KONIEC', 'TEMAT', 'GRUPA', 'PROJEKT', 'POSTEP', 'KAMIEN'];
    function tl(extra) { return Object.assign({ type: 'timeline', title: 'Oś', width: 12, source: 'tl', start: 'START', end: 'KONIEC', text: 'TEMAT', progress: 'POSTEP', milestone: 'KAMIEN' }, extra); }

    it('rows by row or group, progress, milestones, overdue marks, the today line, scales and their ranges', async () => {
        const rows = [
            ['2025-03-03', '2025-03-07', 'Projekt', 'Ekipa A', 'Dom', 40, 0], ['2025-03-10', '2025-03-20', 'Budowa', 'Ekipa A', 'Dom', 10, 0],
            ['2025-03-14', '2025-03-14', 'Odbiór', 'Ekipa B', 'Garaż', null, 1], ['2025-03-04', '2025-03-06', HOSTILE, 'Ekipa B', 'Garaż', 100, 0],
        ];
        const def = dashboard([tl({ row: 'PROJEKT' }), tl({ title: 'Grupy', group: 'GRUPA', scale: 'month', rangeKey: 'oś' }), tl({ title: 'Pozycje' })]);
        const p = await browser.open(modulePage({ def, data: staticData({ tl: table(TL, rows) }) }, ['cal']));
        await p.waitFor(() => document.querySelectorAll('.wq-tl-grid').length === 3, 'three timelines');
        const seen = await p.eval(() => [0, 1, 2].map((i) => {
            const b = document.getElementById('wq-b-n' + i);
            return {
                labels: [].map.call(b.querySelectorAll('.wq-tl-lab'), (e) => e.textContent),
                bars: b.querySelectorAll('.wq-tl-bar').length, ms: b.querySelectorAll('.wq-tl-ms').length,
                late: [].map.call(b.querySelectorAll('.wq-tl-bar.wq-cal-late .wq-tl-tx'), (e) => e.textContent),
                progress: [].map.call(b.querySelectorAll('.wq-tl-pr'), (e) => e.style.width),
                today: b.querySelectorAll('.wq-tl-today').length, scale: (b.querySelector('[data-wq-scale].wq-on') || {}).textContent,
            };
        }));
        assert.deepEqual(seen[0].labels, ['Projekt / etap', 'Dom', 'Garaż']);
        assert.deepEqual(seen[1].labels, ['Grupa / zasób', 'Ekipa A', 'Ekipa B']);
        assert.deepEqual(seen[2].labels[0], 'Pozycja');
        assert.equal(seen[2].labels.length, 5);
        assert.deepEqual([seen[0].bars, seen[0].ms], [3, 1]);
        assert.deepEqual(seen[0].late, ['Projekt']);
        assert.deepEqual(seen[0].progress, ['40%', '10%', '100%']);
        assert.deepEqual([seen[0].today, seen[0].scale, seen[1].scale], [2, 'Tygodnie', 'Miesiące']);
        assert.equal(await p.eval(() => document.querySelectorAll('img[src="x"]').length), 0);
        const ranges = [['Tygodnie', '2025-03-03', '2025-05-25'], ['Miesiące', '2025-02-01', '2025-07-31'], ['Kwartały', '2025-01-01', '2025-12-31']];
        for (const [caption, od, to] of ranges) {
            await p.eval(clickText, '#wq-b-n0 [data-wq-scale]', caption);
            const got = await p.waitFor((w) => { const x = WQ.diagNode('n0').params; return x.tl_od === w && [x.tl_od, x.tl_do]; }, caption, od);
            assert.deepEqual(got, [od, to]);
        }
        const own = await p.eval(params, 'n1');
        assert.deepEqual([own['oś_od'], own['oś_do']], ['2025-02-01', '2025-07-31']);
    });

    it('overlapping items of a row take lines of their own: no bar over another, captions and overdue marks whole', async () => {
        const rows = [
            // Dom: the build runs late and overlaps the acceptance; the painting follows the build
            ['2025-03-01', '2025-03-08', 'Budowa ścian', 'Ekipa A', 'Dom', 60, 0], ['2025-03-05', '2025-03-25', 'Odbiór', 'Ekipa B', 'Dom', 10, 0],
            ['2025-03-08', '2025-03-12', 'Malowanie', 'Ekipa A', 'Dom', 0, 0], ['2025-03-20', '2025-03-20', 'Termin', 'Ekipa A', 'Dom', null, 1],
            ['2025-03-03', '2025-03-07', 'Projekt', 'Ekipa B', 'Garaż', 100, 0],
        ];
        const def = dashboard([tl({ row: 'PROJEKT' })]);
        for (const width of [1440, 1366, 740, 390, 360]) {
            const p = await browser.open(modulePage({ def, data: staticData({ tl: table(TL, rows) }) }, ['cal']), { width, height: 800 });
            await p.waitFor(() => document.querySelectorAll('.wq-tl-bar').length === 4, 'timeline');
            const seen = await p.eval(() => {
                const itemText = (x) => x.title.split('\n')[0].replace(/^Kamień milowy: /, '');
                const out = [], over = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
                const rows = [...document.querySelectorAll('.wq-tl-row:not(.wq-tl-head)')];
                rows.forEach((row) => {
                    const r = row.getBoundingClientRect(), label = row.querySelector('.wq-tl-lab').textContent;
                    const marks = [...row.querySelectorAll('.wq-tl-bar, .wq-tl-ms')];
                    marks.forEach((m, i) => {
                        const b = m.getBoundingClientRect(), name = itemText(m);
                        if (b.top < r.top - 0.5 || b.bottom > r.bottom + 0.5) out.push(label + ': ' + name + ' outside its row');
                        marks.forEach((n, j) => { if (j > i && over(b, n.getBoundingClientRect())) out.push(label + ': ' + name + ' under ' + itemText(n)); });
                        // what a bar shows is on top where it lies: its caption, its overdue mark
                        for (const part of m.querySelectorAll('.wq-tl-tx, .wq-cal-lt')) {
                            const q = part.getBoundingClientRect(), x = Math.min(q.left + 3, b.right - 2), y = (q.top + q.bottom) / 2;
                            const hit = document.elementFromPoint(x, y);
                            if (!hit || !m.contains(hit)) out.push(label + ': ' + part.textContent + ' covered');
                        }
                    });
                });
                return { out, late: document.querySelectorAll('.wq-tl-bar .wq-cal-lt').length, heights: rows.map((row) => Math.round(row.getBoundingClientRect().height)) };
            });
            assert.deepEqual(seen.out, [], width + ' px');
            assert.equal(seen.late, 1, width + ' px: the build is overdue');
            // the row of three overlapping bars holds two lines and the milestone under them
            assert.ok(seen.heights[0] >= 2 * 22 + 18 && seen.heights[1] < 40, width + ' px: ' + seen.heights);
            assert.deepEqual((await p.clean()).errors, []);
        }
    });

    it('labels weeks with their ISO 8601 numbers, in summer time too and in years of 53 weeks', async () => {
        // ISO week of a calendar date, on UTC dates: the week of the year that holds its Thursday.
        const isoWeek = (ymd) => {
            const t = new Date(ymd + 'T00:00:00Z');
            t.setUTCDate(t.getUTCDate() - (t.getUTCDay() + 6) % 7 + 3);
            return 1 + Math.floor((t - Date.UTC(t.getUTCFullYear(), 0, 1)) / 864e5 / 7);
        };
        const plusDays = (ymd, n) => new Date(Date.parse(ymd + 'T00:00:00Z') + n * 864e5).toISOString().slice(0, 10);
        // 2026 starts on a Thursday and has 53 weeks; 2020 is a leap year with 53 weeks.
        for (const [now, last] of [['2026-01-05', '2027-01-04'], ['2020-01-06', '2021-01-04']]) {
            const def = dashboard([tl({})], { now: now + 'T12:00:00' });
            const p = await browser.open(modulePage({ def, data: staticData({ tl: table(TL, [['2019-01-01', '2028-12-31', 'Całość', 'A', 'X', 0, 0]]) }) }, ['cal']));
            const labels = {};
            for (let from = null; !labels[last];) {
                const seen = await p.waitFor((f) => {
                    const od = WQ.diagNode('n0').params.tl_od, units = document.querySelectorAll('.wq-tl-unit');
                    return od !== f && units.length && { od, units: [].map.call(units, (u) => u.textContent) };
                }, 'weeks after ' + from, from);
                seen.units.forEach((text, i) => { labels[plusDays(seen.od, 7 * i)] = text; });
                from = seen.od;
                await p.eval(() => document.querySelector('[data-wq-tl="next"]').click());
            }
            const mondays = Object.keys(labels).sort();
            assert.ok(mondays.length >= 53, String(mondays.length));
            for (const monday of mondays)
                assert.equal(labels[monday], 'tydz. ' + isoWeek(monday) + ' (' + monday.slice(8) + '.' + monday.slice(5, 7) + ')', monday);
            const year = now.slice(0, 4);
            assert.equal(labels[year + '-12-28'], 'tydz. 53 (28.12)');
            assert.equal(labels[last], 'tydz. 1 (04.01)');
            if (year === '2026') assert.deepEqual(['2026-03-23', '2026-03-30', '2026-06-29', '2026-10-19', '2026-10-26'].map((d) => labels[d]),
                ['tydz. 13 (23.03)', 'tydz. 14 (30.03)', 'tydz. 27 (29.06)', 'tydz. 43 (19.10)', 'tydz. 44 (26.10)']);
            assert.deepEqual((await p.clean()).errors, []);
        }
    });

    it('says "Brak pozycji w tym okresie" when nothing falls in the range', async () => {
        const def = dashboard([tl({})]);
        const p = await browser.open(modulePage({ def, data: staticData({ tl: table(TL, [['2020-01-01', '2020-01-02', 'Dawno', 'A', 'X', 0, 0]]) }) }, ['cal']));
        const text = await p.waitFor(() => { const e = document.querySelector('.wq-tl .wq-cal-empty'); return e && e.textContent; }, 'empty');
        assert.equal(text, 'Brak pozycji w tym okresie');
        assert.deepEqual((await p.clean()).errors, []);
    });
    it('outside the dates a static page holds says so, not "Brak pozycji w tym okresie"', async () => {
        const tlData = { keys: [], sets: [{ p: {}, d: table(TL, [['2025-02-03', '2025-04-30', 'Budowa', 'A', 'Dom', 10, 0]]) }], win: { TL_OD: '2025-02-01', TL_DO: '2026-04-30' } };
        const p = await browser.open(modulePage({ def: dashboard([tl({})]), data: staticData({ tl: tlData }) }, ['cal']));
        const state = () => { const b = document.querySelector('.wq-tl'), t = (s) => { const e = b && b.querySelector(s); return e ? e.textContent : null; };
            return b && { od: WQ.diagNode('n0').params.tl_od, gap: t('.wq-cal-gap'), empty: t('.wq-cal-empty'), bars: b.querySelectorAll('.wq-tl-bar').length }; };
        const PART = 'Wersja statyczna pulpitu (stan na 10.03.2025 11:58) ma dane tylko od 01.02.2025 do 30.04.2026.';
        const OUT = 'Brak danych dla tych ustawie\u0144 \u2013 wersja statyczna (stan na 10.03.2025 11:58) ma tylko ustawienia, z kt\u00f3rymi zosta\u0142a zapisana.';
        // twelve weeks from a week before today's; each step moves six weeks
        for (const [button, want] of [[null, { od: '2025-03-03', gap: null, empty: null, bars: 1 }], ['prev', { od: '2025-01-20', gap: PART, empty: null, bars: 1 }],
            ['prev', { od: '2024-12-09', gap: PART, empty: null, bars: 1 }], ['prev', { od: '2024-10-28', gap: null, empty: OUT, bars: 0 }]]) {
            if (button) await p.eval(() => document.querySelector('[data-wq-tl="prev"]').click());
            assert.deepEqual(await p.waitFor((f, od) => { const s = (0, eval)(f)(); return s && s.od === od && s; }, want.od, '(' + state + ')', want.od), want, want.od);
        }
        assert.deepEqual((await p.clean()).errors, []);
    });
    it('follows a period filter: today while the period holds it, else the period\'s start; any round comes back to the view of the start', async () => {
        const def = dashboard([tl({ follow: 'okres' })], {
            filters: [{ key: 'okres', type: 'period', label: 'Okres', options: [['month', 'Miesiąc'], ['prevmonth', 'Poprzedni'], ['year', 'Rok'], ['prevquarter', 'Kwartał']], default: 'month' }],
        });
        const data = staticData({ tl: table(TL, [['2025-03-03', '2025-03-07', 'Projekt', 'Ekipa A', 'Dom', 40, 0]]) }, { vary: { okres: ['month', 'prevmonth', 'year', 'prevquarter'] } });
        for (const start of ['month', 'prevmonth']) {
            const p = await browser.open(modulePage({ def: Object.assign({}, def, { filters: [Object.assign({}, def.filters[0], { default: start })] }), data }, ['cal']));
            await p.waitFor(() => document.querySelector('.wq-tl-grid'), 'timeline');
            // The week scale starts one week before the week of its date: today (10 March) gives
            // 3 March, 1 February gives 20 January, 1 October 23 September.
            const at = { month: '2025-03-03', year: '2025-03-03', prevmonth: '2025-01-20', prevquarter: '2024-09-23' };
            const boot = await p.waitFor(() => WQ.diagNode('n0').params && WQ.diagNode('n0').params.tl_od, 'at boot');
            assert.equal(boot, at[start], 'at boot with ' + start);
            for (const value of ['year', 'prevquarter', 'month', 'prevmonth', start]) {
                await p.eval((v) => WQ.setFilter(WQ.findFilter('okres'), v), value);
                const od = await p.waitFor((w) => WQ.diagNode('n0').params.tl_od === w && w, 'tl_od ' + at[value], at[value]);
                assert.equal(od, at[value], start + ' then ' + value);
            }
            assert.deepEqual((await p.clean()).errors, []);
        }
    });

    it('draws no milestone outside the range shown, and nothing over the row labels', async () => {
        // the range of weeks is 3 March to 25 May: milestones before it, on its first day and after it
        const rows = [['2025-01-15', '2025-01-15', 'Umowa', 'Ekipa A', 'Dom', null, 1], ['2025-02-27', '2025-03-06', 'Zaliczka', 'Ekipa A', 'Dom', null, 1],
            ['2025-03-03', '2025-03-03', 'Start', 'Ekipa B', 'Garaż', null, 1], ['2025-06-30', '2025-06-30', 'Odbiór', 'Ekipa B', 'Garaż', null, 1],
            ['2025-02-10', '2025-03-20', 'Fundamenty', 'Ekipa B', 'Garaż', 50, 0]];
        const p = await browser.open(modulePage({ def: dashboard([tl({ row: 'PROJEKT', width: 6 })]), data: staticData({ tl: table(TL, rows) }) }, ['cal']), { width: 1280 });
        await p.waitFor(() => document.querySelector('.wq-tl-grid .wq-tl-bar'), 'timeline');
        const seen = await p.eval(() => {
            const itemText = (x) => x.title.split('\n')[0].replace(/^Kamień milowy: /, '');
            const labs = [].map.call(document.querySelectorAll('.wq-tl-lab'), (e) => e.getBoundingClientRect());
            const over = [];
            for (const el of document.querySelectorAll('.wq-tl-ms, .wq-tl-bar')) {
                const r = el.getBoundingClientRect(), track = el.closest('.wq-tl-track').getBoundingClientRect();
                // what is seen of it: the track clips what lies beyond it
                const left = Math.max(r.left, track.left), right = Math.min(r.right, track.right);
                if (right <= left) continue;
                for (const l of labs) if (left < l.right - 0.5 && l.left < right - 0.5 && r.top < l.bottom && l.top < r.bottom) over.push(itemText(el));
                if (document.elementFromPoint((left + right) / 2, (r.top + r.bottom) / 2).closest('.wq-tl-lab')) over.push('hit ' + itemText(el));
            }
            return { ms: [].map.call(document.querySelectorAll('.wq-tl-ms'), (e) => itemText(e)), over };
        });
        assert.deepEqual(seen, { ms: ['Start'], over: [] });
        assert.deepEqual((await p.clean()).errors, []);
    });

    for (const width of [1280, 390]) {
        it(`at ${width} px draws a milestone clear of the captions of the bars in its row, on its day`, async () => {
            // "Odbiór" two days into a long bar's caption, "Przegląd" in the middle of that bar, "Start" alone
            const rows = [['2025-03-10', '2025-04-20', 'Wdrożenie systemu sprzedaży', 'Ekipa A', 'Dom', 30, 0], ['2025-03-12', '2025-03-12', 'Odbiór', 'Ekipa A', 'Dom', null, 1],
                ['2025-04-01', '2025-04-01', 'Przegląd', 'Ekipa A', 'Dom', null, 1], ['2025-03-04', '2025-03-04', 'Start', 'Ekipa B', 'Garaż', null, 1]];
            const p = await browser.open(modulePage({ def: dashboard([tl({ row: 'PROJEKT' })]), data: staticData({ tl: table(TL, rows) }) }, ['cal']), { width });
            await p.waitFor(() => document.querySelectorAll('.wq-tl-grid .wq-tl-ms').length === 3, 'timeline');
            const seen = await p.eval(() => {
                const itemText = (x) => x.title.split('\n')[0].replace(/^Kamień milowy: /, '');
                const over = [], days = {};
                const caps = [].map.call(document.querySelectorAll('.wq-tl-tx'), (t) => {
                    // the caption as seen: its bar clips it
                    const r = t.getBoundingClientRect(), b = t.closest('.wq-tl-bar').getBoundingClientRect();
                    return { text: t.textContent, left: Math.max(r.left, b.left), right: Math.min(r.right, b.right), top: r.top, bottom: r.bottom };
                });
                const track = document.querySelector('.wq-tl-row:not(.wq-tl-head) .wq-tl-track').getBoundingClientRect();
                for (const m of document.querySelectorAll('.wq-tl-ms')) {
                    const r = m.getBoundingClientRect();
                    for (const c of caps) if (r.left < c.right && c.left < r.right && r.top < c.bottom && c.top < r.bottom) over.push(itemText(m) + ' over ' + c.text);
                    // the range of weeks starts on 3 March: the diamond's middle on its day
                    days[itemText(m)] = Math.round(((r.left + r.right) / 2 - track.left) / track.width * 84 * 10) / 10;
                    if (r.bottom > m.closest('.wq-tl-row').getBoundingClientRect().bottom + 0.5) over.push(itemText(m) + ' below its row');
                }
                return { over, days };
            });
            assert.deepEqual(seen.over, []);
            for (const [title, day] of [['Odbiór', 9], ['Przegląd', 29], ['Start', 1]]) assert.ok(Math.abs(seen.days[title] - day) < 0.6, title + ' ' + JSON.stringify(seen.days));
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
