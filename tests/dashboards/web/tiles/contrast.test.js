// Every text of the page of every tile kind, with notices of each tone, the header line, the footer
// and the version line, reaches WCAG AA (4.5:1, large text 3:1) against what lies under it, in all
// 22 theme variants, measured from the computed colours.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');
const { textContrast } = require('../lib/contrast');
const { modulePage, dashboard, staticData } = require('../modules/modules');
const fixture = require('./fixtures/themed');
const themes = require('./themes.json');

// The whole page in view: what lies under a text is found by hit testing.
async function showWhole(p) {
    const height = await p.eval(() => document.documentElement.scrollHeight);
    await p.page.setViewport({ width: 1400, height });
    await p.waitFor(() => window.innerHeight >= document.documentElement.scrollHeight - 1, 'tall viewport');
}

// Every text below its threshold, in each of the 22 theme variants.
async function lowContrast(p) {
    const low = [];
    for (const t of themes.themes) {
        for (const dark of [false, true]) {
            await p.eval((k, d) => WQ.setTheme(k, d), t.key, dark);
            const found = await p.page.evaluate('(' + textContrast.toString() + ')(document.getElementById("host"))');
            for (const f of found) low.push(`${t.key}${dark ? ' (ciemny)' : ''}: "${f.text}" (${f.cls}) ${f.ratio} < ${f.need}`);
        }
    }
    return low;
}

describe('contrast of every text', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('reaches AA in every theme variant', async () => {
        const def = Object.assign(fixture.definition(), {
            subtitle: 'Podtytuł pulpitu',
            notices: ['accent', 'ok', 'warn', 'bad', 'neutral'].map((color) => ({ title: 'Uwaga', text: 'Belka ' + color, color })),
            footer: { text: 'Stopka **pulpitu**' },
            ver: { app: 'S', appName: 'Orvix SRV', appFull: '3.1.2.4711', build: '4711', engine: 122, script: 7, built: '2025-03-09T08:05:09' },
        });
        const p = await browser.open(assemblePage({ def, data: fixture.staticData() }), { width: 1400, height: 900 });
        await p.waitFor(() => !document.querySelector('.wq-wait') && document.querySelector('.wq-tgrid'), 'drawn');
        await showWhole(p);
        const texts = await p.eval(() => document.getElementById('host').innerText.length);
        assert.ok(texts > 1000, 'the page holds its texts');
        assert.deepEqual(await lowContrast(p), []);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('reaches AA on a maximised tile and its close button in every theme variant', async () => {
        const p = await browser.open(assemblePage({ def: fixture.definition(), data: fixture.staticData() }), { width: 1400, height: 900 });
        await p.waitFor(() => !document.querySelector('.wq-wait') && document.querySelector('.wq-kv'), 'drawn');
        await p.eval(() => WQ.maximize(WQ._s.nodes.filter((n) => n.def.type === 'kpi')[0]));
        await p.waitFor(() => document.querySelector('#wq-max .wq-kv'), 'maximised');
        const low = [];
        for (const t of themes.themes) {
            for (const dark of [false, true]) {
                await p.eval((k, d) => WQ.setTheme(k, d), t.key, dark);
                const found = await p.page.evaluate('(' + textContrast.toString() + ')(document.getElementById("wq-max"))');
                for (const f of found) low.push(`${t.key}${dark ? ' (ciemny)' : ''}: "${f.text}" (${f.cls}) ${f.ratio} < ${f.need}`);
            }
        }
        assert.deepEqual(low, []);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('reaches AA in the calendar and timeline module in every theme variant', async () => {
        const cols = ['START', 'KONIEC', 'TEMAT', 'ZASOB', 'ZROBIONE', 'POSTEP'];
        const rows = [['2025-03-10T09:00:00', '2025-03-10T10:30:00', 'Spotkanie', 'Anna', 0, 40],
            ['2025-03-04T00:00:00', '2025-03-04T00:00:00', 'Zaległe', 'Jan', 0, null], ['2025-03-12T00:00:00', '2025-03-14T00:00:00', 'Zrobione', 'Anna', 1, 100]];
        const ev = { start: 'START', end: 'KONIEC', text: 'TEMAT', done: 'ZROBIONE', progress: 'POSTEP', source: 'ev', uses: [] };
        const def = dashboard([
            Object.assign({ type: 'calendar', title: 'Miesiąc', width: 6, view: 'month' }, ev),
            Object.assign({ type: 'calendar', title: 'Tydzień', width: 6, view: 'week' }, ev),
            Object.assign({ type: 'timeline', title: 'Oś', width: 12, scale: 'week', group: 'ZASOB' }, ev),
            Object.assign({ type: 'calendar', title: 'Pusty', width: 6, view: 'agenda', source: 'pusty' }, ev, { source: 'pusty' }),
        ]);
        const p = await browser.open(modulePage({ def, data: staticData({ ev: table(cols, rows), pusty: table(cols, []) }) }, ['cal']), { width: 1400, height: 900 });
        await p.waitFor(() => !document.querySelector('.wq-wait') && document.querySelectorAll('.wq-cal, .wq-tl').length === 4 &&
            document.querySelector('.wq-cal-empty') && document.querySelector('.wq-cal-gut'), 'drawn');
        await showWhole(p);
        assert.deepEqual(await lowContrast(p), []);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('reaches AA on weekend days with more events than they show and in rows painted by row rules, in every theme variant', async () => {
        // five events on Saturday and on Sunday: each day shows three and "+2 więcej"
        const cols = ['START', 'KONIEC', 'TEMAT', 'ZASOB'];
        const rows = [];
        for (const day of ['2025-03-15', '2025-03-16']) for (let i = 0; i < 5; i++) rows.push([day + 'T' + String(8 + i).padStart(2, '0') + ':00:00', day + 'T' + String(8 + i).padStart(2, '0') + ':30:00', 'Dyżur ' + (i + 1), 'Anna']);
        const ev = { start: 'START', end: 'KONIEC', text: 'TEMAT', group: 'ZASOB', source: 'ev', uses: [] };
        // a row for each tone a rule paints, with a link and a plain cell
        const tones = ['ok', 'warn', 'bad', 'accent', 'muted', 'neutral'];
        const def = dashboard([
            Object.assign({ type: 'calendar', title: 'Miesiąc', width: 6, view: 'month' }, ev),
            Object.assign({ type: 'calendar', title: 'Zasoby', width: 6, view: 'resmonth' }, ev),
            { type: 'table', title: 'Reguły', source: 'tab', uses: [], width: 12, anchor: 'rules',
                rowRules: tones.map((color) => ({ column: 'TON', op: '=', value: color, color, label: color })),
                columns: [{ column: 'NR', title: 'Nr', kind: 'text', link: 'https://example.com/n/{NR}' }, { column: 'TON', title: 'Ton' }, { column: 'KWOTA', title: 'Kwota', kind: 'value', format: 'money' }] },
        ]);
        const tab = table(['NR', 'TON', 'KWOTA'], tones.map((t, i) => ['FV/' + (i + 1), t, 1000 * (i + 1)]));
        const p = await browser.open(modulePage({ def, data: staticData({ ev: table(cols, rows), tab }) }, ['cal', 'table']), { width: 1400, height: 900 });
        await p.waitFor(() => !document.querySelector('.wq-wait') && document.querySelectorAll('.wq-cal-sat .wq-cal-more, .wq-cal-sun .wq-cal-more').length >= 2 &&
            document.querySelectorAll('[data-anchor="rules"] tr[class*="rr-"]').length === 6 && document.querySelectorAll('[data-anchor="rules"] tr a').length === 6, 'drawn');
        await showWhole(p);
        assert.deepEqual(await lowContrast(p), []);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
