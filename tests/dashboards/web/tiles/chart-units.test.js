// Chart value labels shortened to fit keep the unit of their format on every bar, at desktop and
// phone widths; a chart's tip names its series, goal and forecast by their titles (as the legend
// does), whatever the letter case of the columns the definition names.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, table } = require('../lib/harness');
const { modulePage, dashboard, staticData } = require('../modules/modules');

const MONTHS = ['2025-01-01', '2025-02-01', '2025-03-01', '2025-04-01', '2025-05-01', '2025-06-01', '2025-07-01', '2025-08-01'];
const SALES = [9500, 48300, 1234567, 12345678, 985000, 23400, 7654321, 310000];

function page() {
    const def = dashboard([
        { type: 'chart', title: 'Obrót', source: 'm', uses: [], kind: 'columns', category: 'M', catFormat: 'month', width: 6, anchor: 'money',
            series: [{ column: 'OBROT', label: 'Obrót', format: 'money' }], valueLabels: 'money' },
        { type: 'chart', title: 'Sprzedaż i plan', source: 'm', uses: [], kind: 'line', category: 'm', catFormat: 'month', width: 6, anchor: 'tip',
            series: [{ column: 'Obrot', label: 'Obrót', format: 'money' }], goal: 'plan', goalCaption: 'Plan', forecast: 'Prognoza', forecastCaption: 'Prognoza sprzedaży' },
    ]);
    const rows = MONTHS.map((m, i) => [m, SALES[i], 500000 + i * 1000, i > 5 ? 400000 : null, i + 3]);
    return modulePage({ def, data: staticData({ m: table(['M', 'OBROT', 'PLAN', 'PROGNOZA', 'LICZBA'], rows) }) }, ['chartx']);
}

describe('chart labels and tips', () => {
    let browser;
    before(async () => { browser = await Browser.launch({ scrollbars: true }); });
    after(async () => { await browser.close(); });

    for (const [width, touch] of [[1440, false], [1024, false], [390, true], [360, true]]) {
        it(`at ${width} px: every value label shown carries its unit`, async () => {
            const p = await browser.open(page(), { width, height: 900, touch });
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-chart svg').length === 2, 'drawn');
            const labels = await p.eval(() => [...document.querySelectorAll('[data-anchor="money"] text.wq-vl')].map((t) => t.textContent));
            assert.ok(labels.length >= 4, labels.join(' | '));
            assert.deepEqual(labels.filter((l) => !/\u00a0zł$/.test(l)), [], labels.join(' | '));
            assert.deepEqual((await p.clean()).errors, []);
        });
    }

    it('the tip names the series, the goal and the forecast by their titles', async () => {
        const p = await browser.open(page(), { width: 1440, height: 900 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-chart svg').length === 2, 'drawn');
        // the line of sales is drawn: the columns were found whatever their letter case
        assert.equal(await p.eval(() => { const l = document.querySelector('[data-anchor="tip"] path.wq-line'); return l ? (l.getAttribute('d').match(/[ML]/g) || []).length : 0; }), MONTHS.length);
        const at = await p.eval(() => { const r = document.querySelector('[data-anchor="tip"] .wq-hit').getBoundingClientRect(); return { x: r.left + r.width * 15 / 16, y: r.top + r.height / 2 }; });
        await p.page.mouse.move(at.x, at.y);
        const tip = await p.waitFor(() => { const t = document.getElementById('wq-tip'); return /wq-show/.test(t.className) && [...t.querySelectorAll('div')].map((d) => d.textContent); }, 'the tip');
        assert.deepEqual(tip, ['Obrót: 310\u00a0000\u00a0zł', 'Plan: 507\u00a0000\u00a0zł', 'Prognoza sprzedaży: 400\u00a0000\u00a0zł', 'LICZBA: 10']);
        assert.deepEqual((await p.clean()).errors, []);
    });
});
