// Filter controls in the page with the manual clock: typing delays, invalid input, the custom range,
// the multi pop-up, a grayed check box, the date select of a static page, the header line, and the
// diagnostics panel's key.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, PROBE_KIND, table } = require('./lib/harness');

const data = {
    at: 'x',
    vary: { n: ['5', '12'], q: ['ab'], d: ['2025-03-01', '2025-03-05'], m: ['a', 'b', 'a,b'], c: ['1', '0'], okres: ['custom:2025-03-01:2025-03-31', 'custom:2025-03-02:2025-03-20', 'year'] },
    src: { S: { keys: [], sets: [{ p: {}, d: table(['A'], [[1]]) }] } },
};
function def() {
    return {
        subtitle: 'Zesp\u00f3\u0142',
        now: '2025-03-10',
        filters: [
            { key: 'okres', type: 'period', options: ['month', 'year', 'custom'], default: 'month' },
            { key: 'typ', type: 'select', options: [['1', 'Hurt']], all: 'Wszystkie' },
            { key: 'n', type: 'number' },
            { key: 'q', type: 'text' },
            { key: 'd', type: 'date', default: '2025-03-10' },
            { key: 'm', type: 'multi', options: [['a', 'A'], ['b', 'B'], ['c', 'C']] },
            { key: 'c', type: 'check', grayed: true, icon: 'alert', label: 'Pilne' },
            { key: 'dd', type: 'date' },
        ],
        tabs: [{ title: 'T', sections: [{ items: [{ type: 'probe', title: 'P', source: 's', uses: ['okres', 'n', 'q', 'd', 'm', 'c', 'dd', 'typ'] }] }] }],
    };
}
const value = (key) => WQ.findFilter(key).value;

describe('controls', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('number applies 600 ms and text 400 ms after typing stops, a cleared text at once', async () => {
        const p = await browser.open(assemblePage({ def: def(), data, extraJs: [PROBE_KIND] }), { clock: 'manual' });
        await p.settle();
        await p.page.type('#wq-f2 input', '12');
        await p.tick(599);
        assert.equal(await p.eval(value, 'n'), '');
        await p.tick(1);
        assert.equal(await p.eval(value, 'n'), '12');
        await p.page.type('#wq-f3 input', 'ab');
        await p.tick(399);
        assert.equal(await p.eval(value, 'q'), '');
        await p.tick(1);
        assert.equal(await p.eval(value, 'q'), 'ab');
        await p.eval(() => { var i = document.querySelector('#wq-f3 input'); i.value = ''; i.dispatchEvent(new Event('input', { bubbles: true })); });
        assert.equal(await p.eval(value, 'q'), '', 'cleared: at once');
        // A bad number marks the input and keeps the value.
        await p.eval(() => { var i = document.querySelector('#wq-f2 input'); i.value = '1x'; i.dispatchEvent(new Event('input', { bubbles: true })); });
        await p.tick(1000);
        assert.deepEqual(await p.eval(() => [WQ.findFilter('n').value, document.querySelector('#wq-f2 input').className]), ['12', 'wq-in wq-number wq-bad']);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('date: a select of the saved dates on a static page; typed dates must be real', async () => {
        const p = await browser.open(assemblePage({ def: def(), data, extraJs: [PROBE_KIND] }), { clock: 'manual' });
        await p.settle();
        assert.deepEqual(await p.eval(() => [].map.call(document.querySelectorAll('#wq-f4 option'), (o) => o.value + '=' + o.textContent)),
            ['2025-03-10=10.03.2025', '2025-03-01=01.03.2025', '2025-03-05=05.03.2025']);
        // dd has no saved values but no tile... it is used by a tile with data: disabled.
        assert.equal(await p.eval(() => document.querySelector('#wq-f7 input').disabled), true);
        const rows = [['31.02.2025', null], ['2025-02-30', null], ['5/3/2025', '2025-03-05'], ['1-3-2025', '2025-03-01'], ['2025-03-05', '2025-03-05']];
        for (const [text, iso] of rows) {
            const got = await p.eval((t) => WQ.typedValue(WQ.findFilter('d'), t), text);
            assert.equal(got, iso, text);
        }
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('custom range starts as the previous period; its inputs refuse unreal dates', async () => {
        const p = await browser.open(assemblePage({ def: def(), data, extraJs: [PROBE_KIND] }), { clock: 'manual' });
        await p.settle();
        await p.eval(() => [].filter.call(document.querySelectorAll('#wq-f0 .wq-seg'), (b) => b.textContent === 'Zakres')[0].click());
        await p.settle();
        assert.deepEqual(await p.eval(() => [WQ.findFilter('okres').value, document.querySelector('#wq-f0 .wq-d1').value, document.querySelector('#wq-f0 .wq-d2').value]),
            ['custom:2025-03-01:2025-03-31', '01.03.2025', '31.03.2025']);
        await p.eval(() => { var i = document.querySelector('#wq-f0 .wq-d2'); i.value = '30.02.2025'; i.dispatchEvent(new Event('change', { bubbles: true })); });
        assert.deepEqual(await p.eval(() => [WQ.findFilter('okres').value, document.querySelector('#wq-f0 .wq-d2').className]), ['custom:2025-03-01:2025-03-31', 'wq-in wq-d2 wq-bad']);
        await p.eval(() => { var i = document.querySelector('#wq-f0 .wq-d2'); i.value = '02.03.2025'; document.querySelector('#wq-f0 .wq-d1').value = '20.03.2025'; i.dispatchEvent(new Event('change', { bubbles: true })); });
        assert.equal(await p.eval(value, 'okres'), 'custom:2025-03-02:2025-03-20', 'ends swapped');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('multi pop-up, grayed check cycle and the header line', async () => {
        const p = await browser.open(assemblePage({ def: def(), data, extraJs: [PROBE_KIND] }), { clock: 'manual' });
        await p.settle();
        assert.equal(await p.eval(() => document.getElementById('wq-sub').textContent), 'Zesp\u00f3\u0142 \u00b7 Marzec 2025 \u00b7 wszystkie \u00b7 dane z 12:00');
        const multi = async (fn) => { await p.page.click('#wq-f5 button'); await p.eval(fn); await p.page.click('[data-wq-mok]'); await p.settle(); return p.eval(value, 'm'); };
        assert.equal(await multi(() => { document.querySelector('#wq-pop input[value="c"]').click(); }), 'a,b');
        assert.equal(await p.eval(() => document.querySelector('#wq-f5 button').textContent), '2 z 3 \u25be');
        assert.equal(await multi(() => document.querySelector('[data-wq-mall="1"]').click()), '', 'all chosen is empty');
        assert.equal(await multi(() => { document.querySelector('[data-wq-mall="0"]').click(); document.querySelector('#wq-pop input[value="a"]').click(); }), 'a');
        assert.equal(await p.eval(() => document.querySelector('#wq-f5 button').textContent), 'A \u25be');
        const cycle = [];
        for (let i = 0; i < 3; i++) { await p.page.click('#wq-f6 button'); await p.settle(); cycle.push(await p.eval(value, 'c')); }
        assert.deepEqual(cycle, ['1', '0', '']);
        await p.eval(() => WQ.setFilter(WQ.findFilter('okres'), 'year'));
        assert.equal(await p.eval(() => document.getElementById('wq-sub').textContent), 'Zesp\u00f3\u0142 \u00b7 Rok 2025 \u00b7 wszystkie \u00b7 dane z 12:00');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('a grayed check box without an icon: empty, "1", "0", empty again, with the data of each; empty is mixed', async () => {
        const set = (c, a) => ({ p: { c }, d: table(['A'], [[a]]) });
        const d = { now: '2025-03-10', filters: [{ key: 'c', type: 'check', grayed: true, label: 'Pilne' }],
            tabs: [{ title: 'T', sections: [{ items: [{ type: 'probe', title: 'P', source: 's', uses: ['c'] }] }] }] };
        const sets = { at: 'x', vary: { c: ['1', '0'] }, src: { S: { keys: ['c'], sets: [set('', 'obie'), set('1', 'pilne'), set('0', 'zwykłe')] } } };
        const p = await browser.open(assemblePage({ def: d, data: sets, extraJs: [PROBE_KIND] }));
        const state = async () => {
            const seen = await p.eval(() => {
                const box = document.querySelector('#wq-f0 input');
                return { value: WQ.findFilter('c').value, aria: box.getAttribute('aria-checked'), checked: box.checked, shown: document.querySelector('.probe').textContent,
                    dash: box.indeterminate };
            });
            const node = (await p.page.accessibility.snapshot({ interestingOnly: true })).children.find((n) => n.role === 'checkbox');
            return Object.assign(seen, { ax: node && node.checked });
        };
        await p.waitFor(() => document.querySelector('.probe'), 'drawn');
        const states = [await state()];
        for (let i = 0; i < 3; i++) {
            await p.page.click('#wq-f0 input');
            await p.waitFor((n) => document.querySelector('.probe') && document.querySelector('.probe').textContent !== n, 'redrawn', states[states.length - 1].shown);
            states.push(await state());
        }
        assert.deepEqual(states, [
            { value: '', aria: 'mixed', checked: false, shown: 'obie', dash: true, ax: 'mixed' },
            { value: '1', aria: 'true', checked: true, shown: 'pilne', dash: false, ax: true },
            { value: '0', aria: 'false', checked: false, shown: 'zwykłe', dash: false, ax: false },
            { value: '', aria: 'mixed', checked: false, shown: 'obie', dash: true, ax: 'mixed' },
        ]);
        // the keyboard takes the same turns
        await p.page.focus('#wq-f0 input');
        await p.page.keyboard.press('Space');
        await p.waitFor(() => WQ.findFilter('c').value === '1', 'Space: "1"');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('Ctrl+Shift+L opens the registered diagnostics panel; the session flag opens it at boot', async () => {
        const panel = 'WQ.registerDiag({ open: function () { window.__diagOpen = (window.__diagOpen || 0) + 1; } });';
        const html = assemblePage({ def: def(), data, extraJs: [PROBE_KIND, panel] });
        let p = await browser.open(html);
        await p.waitFor(() => document.querySelector('.probe'), 'boot');
        await p.page.keyboard.down('Control');
        await p.page.keyboard.down('Shift');
        await p.page.keyboard.press('KeyL');
        await p.page.keyboard.up('Shift');
        await p.page.keyboard.up('Control');
        assert.equal(await p.waitFor(() => window.__diagOpen, 'panel opened'), 1);
        await p.eval(() => sessionStorage.setItem('wq-diag:' + location.pathname, '1'));
        await p.page.reload({ waitUntil: 'load' });
        assert.equal(await p.waitFor(() => window.__diagOpen, 'panel opened at boot'), 1);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('date input: month calendar from Monday with holidays and weekends, picking a day, bad input kept out', async () => {
        const d = { now: '2025-03-10', holidays: { '2025-03-08': 'Dzie\u0144 Kobiet' }, filters: [{ key: 'dd', type: 'date', default: '2025-03-10' }],
            tabs: [{ title: 'T', sections: [{ items: [{ type: 'probe', title: 'Bez danych' }] }] }] };
        const p = await browser.open(assemblePage({ def: d, data: { at: 'x' }, extraJs: [PROBE_KIND] }), { clock: 'manual' });
        await p.settle();
        await p.page.click('#wq-f0 .wq-calb');
        const cal = await p.eval(() => ({
            head: document.querySelector('.wq-calh b').textContent,
            first: [].map.call(document.querySelectorAll('.wq-cal tr:nth-child(2) td'), (td) => td.textContent + (td.className ? ':' + td.className : '')),
            holiday: document.querySelector('[data-wq-cald="2025-03-08"]').className + '|' + document.querySelector('[data-wq-cald="2025-03-08"]').title,
            today: document.querySelector('[data-wq-cald="2025-03-10"]').className,
        }));
        assert.equal(cal.head, 'Marzec 2025');
        // 1 March 2025 is a Saturday: five empty cells, then Saturday and Sunday.
        assert.deepEqual(cal.first, ['', '', '', '', '', '1:wq-cd wq-saturday', '2:wq-cd wq-sunday']);
        assert.equal(cal.holiday, 'wq-cd wq-holiday|Dzie\u0144 Kobiet');
        assert.equal(cal.today, 'wq-cd wq-day wq-on');
        await p.page.click('[data-wq-calm="1"]');
        assert.equal(await p.eval(() => document.querySelector('.wq-calh b').textContent), 'Kwiecie\u0144 2025');
        await p.page.click('[data-wq-cald="2025-04-15"]');
        await p.settle();
        assert.deepEqual(await p.eval(() => [WQ.findFilter('dd').value, document.querySelector('#wq-f0 input').value, document.getElementById('wq-pop').className]),
            ['2025-04-15', '15.04.2025', '']);
        await p.eval(() => { var i = document.querySelector('#wq-f0 input'); i.value = '31.04.2025'; i.dispatchEvent(new Event('change', { bubbles: true })); });
        assert.deepEqual(await p.eval(() => [WQ.findFilter('dd').value, document.querySelector('#wq-f0 input').className]), ['2025-04-15', 'wq-in wq-date wq-bad']);
        await p.eval(() => { var i = document.querySelector('#wq-f0 input'); i.value = '2.5.2025'; i.dispatchEvent(new Event('change', { bubbles: true })); });
        assert.equal(await p.eval(() => WQ.findFilter('dd').value), '2025-05-02');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
