// KPI values of 7 to 13 digits at desktop and phone widths: each is shown whole, in smaller type or in
// a shorter form with the whole value in its title, never cut by its card; a short value keeps its
// full size.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');

const AMOUNTS = [1234567.89, 67442292.49, 123456789.01, 9876543210.55, 12345678901.2, 987654321098.76, 1234567890123.45];
function page() {
    const items = [];
    AMOUNTS.forEach((a, i) => {
        items.push({ type: 'kpi', title: 'Przychód ' + (i + 1), source: 'k', value: 'V' + i, format: 'money', decimals: 2, width: 3, anchor: 'm' + i });
        items.push({ type: 'kpi', title: 'Sztuk ' + (i + 1), source: 'k', value: 'V' + i, format: 'number', width: 3, anchor: 'n' + i,
            spark: { source: 's', column: 'X' } });
    });
    items.push({ type: 'kpi', title: 'Mała kwota', source: 'k', value: 'MALA', format: 'money', width: 3, anchor: 'mala' });
    const cols = AMOUNTS.map((_, i) => 'V' + i).concat(['MALA']);
    return assemblePage({
        def: { title: 'Wskaźniki', now: '2025-03-10', tabs: [{ title: 'T', sections: [{ items }] }] },
        data: { at: '10.03.2025 11:58', vary: {}, src: {
            K: { keys: [], sets: [{ p: {}, d: table(cols, [AMOUNTS.concat([45.53])]) }] },
            S: { keys: [], sets: [{ p: {}, d: table(['X'], [[1], [3], [2], [5]]) }] },
        } },
    });
}

describe('KPI values fitted to their cards', () => {
    let browser;
    before(async () => { browser = await Browser.launch({ scrollbars: true }); });
    after(async () => { await browser.close(); });

    for (const [width, touch] of [[1024, false], [1366, false], [1440, false], [390, true], [360, true]]) {
        it(`at ${width} px: every value whole, none cut`, async () => {
            const p = await browser.open(page(), { width, height: 900, touch });
            // the count-up has ended on every value
            await p.waitFor(() => { const v = [...document.querySelectorAll('.wq-kv')]; return v.length === 15 && v.every((e) => e.textContent === e.getAttribute('data-t')); }, 'values shown');
            const seen = await p.eval(() => [...document.querySelectorAll('.wq-tile')].map((t) => {
                const n = WQ.nodeById(t.id.slice(5)), kv = t.querySelector('.wq-kv'), mid = kv.parentNode.getBoundingClientRect(), r = kv.getBoundingClientRect();
                const v = WQ.tileRows(n.data.k)[0][n.def.value];
                return { tile: n.def.anchor, whole: WQ.fmtOf(v, n.def, null, true), text: kv.textContent, title: kv.getAttribute('title'),
                    px: parseFloat(getComputedStyle(kv).fontSize), cut: kv.scrollWidth > kv.clientWidth + 1 || r.right > mid.right + 1 || r.left < mid.left - 1,
                    card: t.querySelector('.wq-card').scrollWidth > t.querySelector('.wq-card').clientWidth + 1 };
            }));
            const problems = [];
            for (const s of seen) {
                if (s.cut || s.card) problems.push(s.tile + ': cut (' + s.text + ' at ' + s.px + ' px)');
                if (s.px < 17) problems.push(s.tile + ': ' + s.px + ' px');
                if (s.text !== s.whole && !(s.title === s.whole && /\u00a0(tys\.|mln|mld)/.test(s.text)))
                    problems.push(s.tile + ': "' + s.text + '" for ' + s.whole + ' (title ' + s.title + ')');
            }
            const small = seen.find((s) => s.tile === 'mala');
            if (small.px !== 28 || small.text !== small.whole) problems.push('a short value: ' + small.text + ' at ' + small.px + ' px');
            assert.deepEqual(problems, []);
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
