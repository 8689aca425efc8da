// "{@key}" in the titles and texts that tiles draw themselves (KPI title, subtitle and sub line, a
// gauge's sub line, a donut's centre text, a stacked bar's note) shows the filter's display value, as
// it does in chart titles and footers, and follows the filter's changes. A value from the data that
// reads "{@key}" stays text.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, table } = require('../lib/harness');
const { modulePage, dashboard, staticData } = require('../modules/modules');

function definition() {
    const own = { source: 'v', uses: [] };
    return dashboard([
        { type: 'kpi', title: 'Obrót {@okres}', subtitle: 'Klient: {@klient}', ...own, value: 'V', sub: 'w okresie: {@okres}; {NAZWA}', anchor: 'kpi' },
        { type: 'gauge', title: 'Plan', ...own, value: 'V', max: 200, sub: 'cel na {@okres} ({NAZWA})', anchor: 'gauge' },
        { type: 'chart', title: 'Udział {@okres}', footer: 'Stan: {@klient}', ...own, kind: 'donut', category: 'NAZWA', series: [{ column: 'V', label: 'Obrót' }],
            centerText: '{@klient}', anchor: 'donut', width: 6 },
        { type: 'stacked', title: 'Etapy', ...own, label: 'NAZWA', value: 'V', note: 'w okresie: {@okres}', anchor: 'stacked' },
    ], {
        filters: [
            { key: 'okres', type: 'period', label: 'Okres', options: ['month', 'quarter'], default: 'month' },
            { key: 'klient', type: 'select', label: 'Klient', all: 'Wszyscy', options: [['K1', 'Alfa'], ['K2', 'Beta']] },
        ],
    });
}
const DATA = staticData({ v: table(['NAZWA', 'V'], [['{@okres}', 120], ['Beta', 30]]) });

// The texts each tile shows, by anchor.
function texts() {
    const out = {};
    for (const a of ['kpi', 'gauge', 'donut', 'stacked']) {
        const t = document.querySelector('[data-anchor="' + a + '"]');
        out[a] = {
            title: (t.querySelector('.wq-ttl, .wq-kpi-title') || {}).textContent,
            sub: [].map.call(t.querySelectorAll('.wq-tsub, .wq-kpi-sub, .wq-kpi-note, .wq-gsub, .wq-stk-note, .wq-tf, text.wq-center'), (e) => e.textContent),
        };
    }
    return out;
}

describe('filter names in the texts of tiles', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('show the filters\' display values and follow their changes; data values stay as they are', async () => {
        const p = await browser.open(modulePage({ def: definition(), data: DATA }, ['gauge']), { width: 1280 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-kv') && document.querySelector('text.wq-center'), 'drawn');
        assert.deepEqual(await p.eval(texts), {
            kpi: { title: 'Obrót Marzec 2025', sub: ['Klient: Wszyscy', 'w okresie: Marzec 2025; {@okres}'] },
            gauge: { title: 'Plan', sub: ['cel na Marzec 2025 ({@okres})'] },
            donut: { title: 'Udział Marzec 2025', sub: ['Wszyscy', 'Stan: Wszyscy'] },
            stacked: { title: 'Etapy', sub: ['w okresie: Marzec 2025'] },
        });
        await p.eval(() => WQ.setValues([[WQ.findFilter('okres'), 'quarter'], [WQ.findFilter('klient'), 'K2']]));
        await p.waitFor(() => /kwartał/.test(document.querySelector('[data-anchor="stacked"] .wq-stk-note').textContent), 'changed');
        assert.deepEqual(await p.eval(texts), {
            kpi: { title: 'Obrót I kwartał 2025', sub: ['Klient: Beta', 'w okresie: I kwartał 2025; {@okres}'] },
            gauge: { title: 'Plan', sub: ['cel na I kwartał 2025 ({@okres})'] },
            donut: { title: 'Udział I kwartał 2025', sub: ['Beta', 'Stan: Beta'] },
            stacked: { title: 'Etapy', sub: ['w okresie: I kwartał 2025'] },
        });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
