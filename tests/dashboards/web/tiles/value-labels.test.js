// Chart value labels lie on nothing but the picture's free space: never over another bar or another
// label, on every kind that has them (columns with one or two series, bars, funnel bars, funnels), at
// desktop, tablet and phone widths and on A4 paper; what is shown is a whole value (shortened to
// tys. or mln, never losing a digit). Prints are read back with poppler: their words (pdftotext)
// and the ink under them (pdftoppm).
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { Browser, table } = require('../lib/harness');
const { modulePage, dashboard, staticData } = require('../modules/modules');
const themes = require('./themes.json');

const LIGHT = themes.themes.find((t) => t.key === 'domyslny').light;
// Twelve months of sales in the hundreds of thousands, neighbours of unlike heights.
const MONTHS = Array.from({ length: 12 }, (_, i) => '2025-' + String(i + 1).padStart(2, '0') + '-01');
const SALES = [272968, 152340, 189450, 114020, 273410, 98760, 231880, 205110, 120430, 262790, 188250, 144870];
const COSTS = [198400, 160220, 120300, 150810, 201330, 110450, 180960, 90220, 140110, 210730, 170640, 99420];
const STAGES = [['Zapytania ofertowe', 412300], ['Oferty wysłane', 288140], ['Negocjacje handlowe', 153990], ['Umowy podpisane', 82410]];

function page() {
    const series = [{ column: 'OBROT', label: 'Obrót', format: 'money' }];
    const def = dashboard([
        { type: 'chart', title: 'Obrót miesięcznie', source: 'mies', uses: [], kind: 'columns', category: 'M', catFormat: 'month', width: 12, anchor: 'auto', series, valueLabels: 'auto' },
        { type: 'chart', title: 'Obrót w złotych', source: 'mies', uses: [], kind: 'columns', category: 'M', catFormat: 'month', width: 6, anchor: 'money', series, valueLabels: 'money' },
        { type: 'chart', title: 'Obrót i koszty', source: 'mies', uses: [], kind: 'columns', category: 'M', catFormat: 'month', width: 6, anchor: 'two', valueLabels: 'money',
            series: series.concat([{ column: 'KOSZTY', label: 'Koszty', format: 'money' }]) },
        { type: 'chart', title: 'Obrót poziomo', source: 'mies', uses: [], kind: 'bars', category: 'M', catFormat: 'month', width: 6, anchor: 'bars',
            series: series.concat([{ column: 'KOSZTY', label: 'Koszty', format: 'money' }]) },
        { type: 'chart', title: 'Lejek słupkowy', source: 'etapy', uses: [], kind: 'funnelbar', category: 'ETAP', width: 6, anchor: 'funnelbar', series: [{ column: 'ILE', label: 'Kwota', format: 'money' }] },
        { type: 'chart', title: 'Lejek', source: 'etapy', uses: [], kind: 'funnel', category: 'ETAP', width: 6, anchor: 'funnel', series: [{ column: 'ILE', label: 'Kwota', format: 'money' }] },
    ]);
    const data = staticData({ mies: table(['M', 'OBROT', 'KOSZTY'], MONTHS.map((m, i) => [m, SALES[i], COSTS[i]])), etapy: table(['ETAP', 'ILE'], STAGES) });
    return modulePage({ def, data }, ['chartx']);
}
const KINDS = ['auto', 'money', 'two', 'bars', 'funnelbar', 'funnel'];

// Every value label of the page: on a bar, on another label, outside its picture, or not a whole
// value of its chart; and how many each chart shows.
function labelProblems() {
    const out = [], shown = {};
    const over = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    // the forms a value may take: in full, shortened with one decimal or none, with its unit or not
    const forms = (v) => { const a = WQ.valueLabel(v), b = WQ.valueLabel(v, 1), f = WQ.fmtOf(v, {}, 'money'); return [f, a, b, a + '\u00a0zł', b + '\u00a0zł']; };
    for (const chart of document.querySelectorAll('.wq-chart')) {
        const anchor = chart.closest('[data-anchor]').getAttribute('data-anchor'), svg = chart.querySelector('svg'), s = svg.getBoundingClientRect();
        const bars = [...svg.querySelectorAll('rect.wq-bar')].map((r) => r.getBoundingClientRect());
        const texts = [...svg.querySelectorAll('text.wq-vl, text.wq-slice-t')], boxes = texts.map((t) => t.getBoundingClientRect());
        const all = JSON.parse(chart.closest('[data-anchor]').getAttribute('data-values') || '[]');
        shown[anchor] = texts.length;
        texts.forEach((t, i) => {
            const text = t.firstChild.nodeValue, r = boxes[i];
            if (t.classList.contains('wq-vl') && bars.some((b) => over(r, b))) out.push(anchor + ': "' + text + '" over a bar');
            boxes.forEach((q, j) => { if (j > i && over(r, q)) out.push(anchor + ': "' + text + '" over "' + texts[j].firstChild.nodeValue + '"'); });
            if (r.left < s.left - 0.5 || r.right > s.right + 0.5 || r.top < s.top - 0.5 || r.bottom > s.bottom + 0.5) out.push(anchor + ': "' + text + '" outside');
            // a funnel stage's text ends with its value; a funnel bar's may add the share
            const value = t.classList.contains('wq-slice-t') ? text.replace(/^.*: /, '') : text.replace(/ · [\d,]+%$/, '');
            if (!all.some((v) => forms(v).includes(value)) && !/^[\d,]+%$/.test(value)) out.push(anchor + ': "' + text + '" is no whole value');
        });
    }
    return { out, shown };
}

async function open(browser, width, height) {
    const p = await browser.open(page(), { width, height });
    await p.waitFor((n) => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-chart svg').length === n, 'drawn', KINDS.length);
    // each chart's values, for telling a whole label from a cut one
    await p.eval((sales, costs, stages) => {
        const set = (a, v) => document.querySelector('[data-anchor="' + a + '"]').setAttribute('data-values', JSON.stringify(v));
        for (const a of ['auto', 'money', 'bars']) set(a, sales);
        set('two', sales.concat(costs));
        set('funnelbar', stages);
        set('funnel', stages);
    }, SALES, COSTS, STAGES.map((s) => s[1]));
    return p;
}

// The words of each page with their boxes in pixels of a DPI picture.
function pdfWords(pdf, dpi) {
    const xml = execFileSync('pdftotext', ['-bbox-layout', pdf, '-'], { encoding: 'utf8' }), k = dpi / 72, pages = [];
    for (const pg of xml.split('<page ').slice(1)) {
        const list = [];
        for (const m of pg.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g))
            list.push({ text: m[5].replace(/&amp;/g, '&'), l: +m[1] * k, t: +m[2] * k, r: +m[3] * k, b: +m[4] * k });
        pages.push(list);
    }
    return pages;
}
function pdfPictures(pdf, dir, dpi) {
    execFileSync('pdftoppm', ['-r', String(dpi), pdf, path.join(dir, 'p')]);
    return fs.readdirSync(dir).filter((n) => /^p-\d+\.ppm$/.test(n)).sort((a, b) => parseInt(a.slice(2)) - parseInt(b.slice(2))).map((n) => {
        const buf = fs.readFileSync(path.join(dir, n));
        const head = buf.subarray(0, 40).toString('latin1').split(/\s+/);
        const w = +head[1], h = +head[2], start = head.slice(0, 4).join('\n').length + 1;
        return { w, h, data: buf.subarray(start) };
    });
}
// Pixels of a box near a colour.
function inked(pic, b, hex) {
    const want = [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16));
    let n = 0;
    for (let y = Math.max(0, Math.floor(b.t)); y < Math.min(pic.h, Math.ceil(b.b)); y++)
        for (let x = Math.max(0, Math.floor(b.l)); x < Math.min(pic.w, Math.ceil(b.r)); x++) {
            const i = (y * pic.w + x) * 3;
            if (Math.abs(pic.data[i] - want[0]) + Math.abs(pic.data[i + 1] - want[1]) + Math.abs(pic.data[i + 2] - want[2]) < 40) n++;
        }
    return n;
}

describe('chart value labels', () => {
    let browser, dir;
    before(async () => { browser = await Browser.launch(); dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-vl-')); });
    after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

    for (const [width, height] of [[1440, 900], [1024, 768], [740, 390], [390, 844], [360, 740]]) {
        it(`at ${width} px: over no bar nor label, inside the picture, whole values, most months labelled`, async () => {
            const p = await open(browser, width, height);
            const seen = await p.eval(labelProblems);
            assert.deepEqual(seen.out, []);
            // shortening and moving keep labels: a wide chart labels every month, a phone at least a third
            assert.ok(seen.shown.auto >= (width >= 1024 ? 12 : 4), 'labels of the wide chart: ' + seen.shown.auto);
            for (const k of ['bars', 'funnelbar', 'funnel']) assert.ok(seen.shown[k] >= (k === 'bars' ? 12 : 4) * (width >= 740 || k !== 'bars' ? 1 : 0.5), k + ': ' + seen.shown[k]);
            assert.deepEqual((await p.clean()).errors, []);
        });
    }

    for (const landscape of [false, true]) {
        it(`on A4 ${landscape ? 'landscape' : 'portrait'}: the labels print whole and on no bar`, async () => {
            const p = await open(browser, 1440, 900);
            const pdf = path.join(dir, (landscape ? 'l' : 'p') + '.pdf'), dpi = 100;
            fs.writeFileSync(pdf, await p.page.pdf({ format: 'A4', landscape, margin: { top: '10mm', bottom: '10mm', left: '10mm', right: '10mm' } }));
            const pages = pdfWords(pdf, dpi), pics = pdfPictures(pdf, fs.mkdtempSync(path.join(dir, 'pic-')), dpi);
            const problems = [];
            // the shortened amounts: a number before "tys." must be one of the values' (no lost digit)
            const thousands = new Set(SALES.concat(COSTS).flatMap((v) => [String(Math.round(v / 1000)), (v / 1000).toFixed(1).replace('.', ',')]));
            let shortened = 0;
            pages.forEach((list, n) => list.forEach((w, i) => {
                if (w.text !== 'tys.' || i === 0) return;
                const before = list[i - 1];
                shortened++;
                if (!thousands.has(before.text)) problems.push('page ' + (n + 1) + ': "' + before.text + ' tys." is no value');
                // no bar under the label: its words carry no bar colour
                const b = { l: before.l, t: before.t, r: w.r, b: w.b };
                for (const c of [LIGHT.s1, LIGHT.s2]) if (inked(pics[n], b, c) > 3) problems.push('page ' + (n + 1) + ': "' + before.text + ' tys." on a bar');
            }));
            // amounts in full right of the bars: no bar under them either (a funnel's stages, drawn
            // on their shapes, name their stage before the amount)
            let full = 0;
            pages.forEach((list, n) => list.forEach((w, i) => {
                if (w.text !== 'zł') return;
                let k = i;
                while (k > 0 && /^\d+$/.test(list[k - 1].text) && list[k].l - list[k - 1].r < 8) k--;
                if (k === i || (k > 0 && /:$/.test(list[k - 1].text))) return;
                full++;
                const b = { l: list[k].l, t: Math.min(list[k].t, w.t), r: w.r, b: Math.max(list[k].b, w.b) };
                for (const c of [LIGHT.s1, LIGHT.s2]) if (inked(pics[n], b, c) > 3) problems.push('page ' + (n + 1) + ': "' + list.slice(k, i + 1).map((x) => x.text).join(' ') + '" on a bar');
            }));
            assert.deepEqual(problems, []);
            // every column chart keeps its labels on paper, the bars and funnel bars theirs
            assert.ok(shortened >= 30, 'shortened labels printed: ' + shortened);
            assert.ok(full >= 16, 'amounts printed: ' + full);
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
