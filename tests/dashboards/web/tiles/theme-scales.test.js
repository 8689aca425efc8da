// Colours the page computes from the theme (the heatmap's scale and the text on it, a pivot value's
// colour range): a theme picked on the page gives what a fresh load in that theme gives, and the
// cells' text, like a section description's link, reads at 4.5:1 in all 22 variants. So does every
// other text the page draws on a colour: heatmap totals under a rule or its "else" tone, table cells
// of a colour scale, a resource calendar's weekend and holiday days.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, table } = require('../lib/harness');
const { textContrast } = require('../lib/contrast');
const { modulePage, dashboard, staticData } = require('../modules/modules');
const themes = require('./themes.json');

// Hours of five people over a working week, and their amounts: a spread from 0 to the top.
const PEOPLE = ['Anna', 'Jan', 'Piotr', 'Ewa', 'Marek'];
const DAYS = ['pon', 'wt', 'śr', 'czw', 'pt'];
const ROWS = [];
PEOPLE.forEach((who, i) => DAYS.forEach((day, j) => ROWS.push([who, day, (i * 5 + j) % 9, (i * 5 + j) * 1000, 100 - (i * 5 + j) * 4, '2025-03-' + String(3 + j).padStart(2, '0')])));

function definition(theme) {
    const cross = { source: 'godz', uses: [], row: 'KTO', col: 'DZIEN', rowOrder: PEOPLE, colOrder: DAYS, width: 6 };
    const def = dashboard([
        Object.assign({ type: 'heatmap', title: 'Skala', value: 'GODZ', anchor: 'skala' }, cross),
        Object.assign({ type: 'heatmap', title: 'Reguły', value: 'GODZ', anchor: 'reguly', totals: 'both',
            colorRules: [{ op: '>=', value: 7, color: 'bad', label: 'za dużo' }, { op: '>=', value: 5, color: 'warn' }, { op: '>=', value: 3, color: 'ok' }, { op: '>=', value: 1, color: 'accent' }] }, cross),
        Object.assign({ type: 'pivot', title: 'Kwoty', anchor: 'pivot', totals: 'both', empty: '–',
            values: [{ column: 'KWOTA', agg: 'sum', title: 'Kwota', colorRange: [0, 20000] }, { column: 'PROC', agg: 'max', title: 'Procent', colorRange: ['#ffffff', '#c4302b'] },
                { column: 'KWOTA', agg: 'sum', title: 'Udział', share: 'row', colorRange: ['#ffffff', '#1f6fc5'] }] }, cross),
        // totals over 20 are green, the others take the neutral tone (SetTotalColorElse(dcNeutral))
        Object.assign({ type: 'heatmap', title: 'Sumy', value: 'GODZ', anchor: 'sumy', totals: 'both',
            totalColorRules: [{ op: '>=', value: 20, color: 'ok' }, { color: 'neutral' }] }, cross),
        { type: 'table', title: 'Skala', source: 'godz', uses: [], width: 6, anchor: 'tabela',
            columns: [{ column: 'KTO', title: 'Kto' }, { column: 'KWOTA', title: 'Kwota', kind: 'value', colorScale: true }, { column: 'PROC', title: 'Procent', kind: 'text', colorScale: true }] },
        { type: 'calendar', title: 'Zasoby', source: 'godz', uses: [], start: 'DATA', text: 'DZIEN', group: 'KTO', view: 'resmonth', width: 12, anchor: 'zasoby' },
    ], { holidays: { '2025-03-05': 'Święto firmy', '2025-03-08': 'Dzień Kobiet' } });
    def.tabs[0].sections[0].title = 'Czas pracy';
    def.tabs[0].sections[0].desc = 'Godziny z ewidencji; zob. [zasady](#zasady) i **nadgodziny**.';
    return Object.assign(def, theme);
}
const DATA = staticData({ godz: table(['KTO', 'DZIEN', 'GODZ', 'KWOTA', 'PROC', 'DATA'], ROWS) });
const open = (browser, theme) => browser.open(modulePage({ def: definition(theme), data: DATA }, ['cal', 'heat', 'pv', 'table']), { width: 1400, height: 1400 });
const drawn = (p) => p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-htab, .wq-ptab').length === 4 &&
    document.querySelector('.wq-tgrid .wq-fv-v') && document.querySelector('.wq-cal-res .wq-cal-hol'), 'drawn');

// The computed colours of every cell of the two heatmaps and the pivot.
function cellColours() {
    return [].map.call(document.querySelectorAll('.wq-htab td, .wq-ptab .wq-pv'), (c) => {
        const cs = getComputedStyle(c);
        return c.textContent + ' ' + cs.backgroundColor + ' ' + cs.color;
    });
}
const VARIANTS = [].concat(...themes.themes.map((t) => [[t.key, false], [t.key, true]]));

describe('colours computed from the theme', () => {
    // a browser keeps one page open: the fresh loads have a browser of their own
    let browser, second;
    before(async () => { browser = await Browser.launch(); second = await Browser.launch(); });
    after(async () => { await browser.close(); await second.close(); });

    it('a picked theme draws the scales as a fresh load in it does, their text and the description link at 4.5:1 in all 22 variants', async () => {
        const p = await open(browser, {});
        await drawn(p);
        const low = [];
        for (const [key, dark] of VARIANTS) {
            // one of them through the picker itself, the others through what the picker calls
            if (key === 'nord' && !dark) {
                await p.page.click('#wq-theme-btn');
                await p.page.click('.wq-tpick [data-mode="light"]');
                await p.page.click('.wq-tpick [data-theme="nord"]');
            } else await p.eval((k, d) => WQ.setTheme(k, d), key, dark);
            await p.waitFor((k, d) => WQ.theme.key === k && WQ.theme.dark === d, key, key, dark);
            const picked = await p.eval(cellColours);
            const fresh = await open(second, { theme: key, dark });
            await drawn(fresh);
            // the whole page in view: what lies under a text is found by hit testing
            const height = await fresh.eval(() => document.documentElement.scrollHeight);
            if (height > 1400) {
                await fresh.page.setViewport({ width: 1400, height });
                await fresh.waitFor(() => window.innerHeight >= document.documentElement.scrollHeight - 1, 'tall viewport');
            }
            assert.deepEqual(picked, await fresh.eval(cellColours), key + (dark ? ' dark' : ''));
            for (const sel of ['[data-anchor="skala"] .wq-heat', '[data-anchor="reguly"] .wq-heat', '[data-anchor="sumy"] .wq-heat', '.wq-pivot', '.wq-desc',
                '[data-anchor="tabela"] .wq-tbl', '.wq-cal-rh'])
                for (const f of await fresh.page.evaluate('(' + textContrast.toString() + ')(document.querySelector(' + JSON.stringify(sel) + '))'))
                    low.push(`${key}${dark ? ' (ciemny)' : ''} ${sel}: "${f.text}" ${f.ratio} < ${f.need}`);
        }
        assert.deepEqual(low, []);
        assert.deepEqual((await p.clean()).errors, []);
    });

    it('a pivot value\'s colour range: numbers are the values of its ends, colours span the value\'s smallest and largest cell', async () => {
        const p = await open(browser, {});
        await drawn(p);
        const light = themes.themes[0].light;
        const rgb = (hex) => { const h = hex.replace('#', ''); return `rgb(${parseInt(h.slice(0, 2), 16)}, ${parseInt(h.slice(2, 4), 16)}, ${parseInt(h.slice(4, 6), 16)})`; };
        const mix = (a, b, t) => rgb([0, 2, 4].map((i) => Math.round(parseInt(a.slice(1 + i, 3 + i), 16) + (parseInt(b.slice(1 + i, 3 + i), 16) - parseInt(a.slice(1 + i, 3 + i), 16)) * t).toString(16).padStart(2, '0')).join(''));
        const cells = await p.eval(() => [].map.call(document.querySelectorAll('.wq-ptab tbody tr'), (tr) => [].map.call(tr.querySelectorAll('.wq-pv'), (d) => d.getAttribute('style') ? getComputedStyle(d).backgroundColor : '')));
        // rows: the five people, then the totals; each cell holds the amount, the percentage and the
        // amount's share of its row, whose colours span the shares shown (0 % to Anna's Friday, 40 %)
        const amount = (i, j) => (i * 5 + j) * 1000, pct = (i, j) => 100 - (i * 5 + j) * 4;
        const rowTotal = (i) => [0, 1, 2, 3, 4].reduce((s, j) => s + amount(i, j), 0);
        for (let i = 0; i < 5; i++) for (let j = 0; j < 5; j++) {
            const [a, b, c] = [cells[i][j * 3], cells[i][j * 3 + 1], cells[i][j * 3 + 2]];
            assert.equal(a, mix(light.soft, light.accent, Math.min(1, amount(i, j) / 20000)), `amount ${PEOPLE[i]} ${DAYS[j]}`);
            assert.equal(b, mix('#ffffff', '#c4302b', (pct(i, j) - 4) / 96), `percentage ${PEOPLE[i]} ${DAYS[j]}`);
            assert.equal(c, mix('#ffffff', '#1f6fc5', (amount(i, j) / rowTotal(i) * 100 - 0) / 40), `share ${PEOPLE[i]} ${DAYS[j]}`);
        }
        // the totals ("Razem" column and row) sum other cells: not on the scale
        assert.deepEqual(cells[0].slice(15), ['', '', '']);
        assert.deepEqual(cells[5], Array(18).fill(''));
        assert.deepEqual((await p.clean()).errors, []);
    });
});
