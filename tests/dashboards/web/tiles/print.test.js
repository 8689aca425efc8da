// Printing (A4 portrait and landscape, backgrounds off as browsers print by default) a dashboard
// shown in a dark theme: the paper gets light colours, every chart its marks, legends their colour
// swatches, a bar gauge its bar, every value whole (KPI values, every row and column of a table taller
// and wider than its box, pivot and heatmap totals), and no controls. The PDF is read back with
// poppler: its words with their boxes (pdftotext) and its pages as pictures (pdftoppm). Afterwards
// the page is as it was.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { Browser } = require('../lib/harness');
const { modulePage } = require('../modules/modules');
const fx = require('./fixtures/printed');
const themes = require('./themes.json');

const DPI = 100, PT = DPI / 72;
const LIGHT = themes.themes.find((t) => t.key === 'domyslny').light;

// The words of every page, with their boxes in pixels of the pictures.
function words(pdf) {
    const xml = execFileSync('pdftotext', ['-bbox-layout', pdf, '-'], { encoding: 'utf8' });
    const pages = [];
    for (const page of xml.split('<page ').slice(1)) {
        const list = [];
        for (const m of page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g))
            list.push({ text: m[5].replace(/&amp;/g, '&').replace(/\u00a0/g, ' '), l: +m[1] * PT, t: +m[2] * PT, r: +m[3] * PT, b: +m[4] * PT });
        pages.push(list);
    }
    return pages;
}
// The pages as RGB pictures (binary PPM).
function pictures(pdf, dir) {
    execFileSync('pdftoppm', ['-r', String(DPI), pdf, path.join(dir, 'p')]);
    return fs.readdirSync(dir).filter((n) => /^p-\d+\.ppm$/.test(n)).sort((a, b) => parseInt(a.slice(2)) - parseInt(b.slice(2))).map((n) => {
        const buf = fs.readFileSync(path.join(dir, n));
        let pos = 0;
        const token = () => { while (/\s/.test(String.fromCharCode(buf[pos]))) pos++; let s = ''; while (!/\s/.test(String.fromCharCode(buf[pos]))) s += String.fromCharCode(buf[pos++]); return s; };
        assert.equal(token(), 'P6');
        const w = +token(), h = +token();
        token();
        return { w, h, data: buf.subarray(pos + 1) };
    });
}
const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16));
// Pixels in a box of a picture that are near a colour, or (without one) darker than the paper.
function count(pic, box, colour) {
    const want = colour ? rgb(colour) : null;
    let n = 0;
    for (let y = Math.max(0, Math.floor(box.t)); y < Math.min(pic.h, Math.ceil(box.b)); y++) {
        for (let x = Math.max(0, Math.floor(box.l)); x < Math.min(pic.w, Math.ceil(box.r)); x++) {
            const i = (y * pic.w + x) * 3, p = [pic.data[i], pic.data[i + 1], pic.data[i + 2]];
            if (want ? Math.abs(p[0] - want[0]) + Math.abs(p[1] - want[1]) + Math.abs(p[2] - want[2]) < 40 : p[0] + p[1] + p[2] < 3 * 170) n++;
        }
    }
    return n;
}
// The darkest ink in a box, as the mean of its channels.
function darkest(pic, box) {
    let d = 255;
    for (let y = Math.floor(box.t); y < Math.ceil(box.b); y++) for (let x = Math.floor(box.l); x < Math.ceil(box.r); x++) {
        const i = (y * pic.w + x) * 3;
        d = Math.min(d, (pic.data[i] + pic.data[i + 1] + pic.data[i + 2]) / 3);
    }
    return d;
}
// Where a text of one or more words stands: [{page, words}], in reading order.
function find(pages, text) {
    const want = text.split(' '), out = [];
    pages.forEach((list, page) => {
        for (let i = 0; i + want.length <= list.length; i++)
            if (want.every((w, k) => list[i + k].text === w)) out.push({ page, words: list.slice(i, i + want.length) });
    });
    return out;
}
const box = (ws) => ({ l: Math.min(...ws.map((w) => w.l)), t: Math.min(...ws.map((w) => w.t)), r: Math.max(...ws.map((w) => w.r)), b: Math.max(...ws.map((w) => w.b)) });

// Values that must come out whole: every word inked, its right end too.
const INVOICES = fx.staticData().src.FAKTURY.sets[0].d.rows;
const money = (v) => String(v).replace(/\B(?=(\d{3})+(?!\d))/g, ' ') + ' zł';
const WHOLE = ['864 tys. zł', '37,5 %', '183 tys. zł', '81%', '293 760 zł', '361 327 zł', '7 852 632', '129', '135']
    .concat(INVOICES.map((r) => r[0]), INVOICES.map((r) => money(r[7])));
// Controls and what only they show.
const CONTROLS = ['Kopiuj jako obraz', 'Kwartał', '12 mies.', 'Okres', 'Wszyscy', 'CSV', 'Klienci', 'Więcej'];

describe('printing', () => {
    let browser, p, dir;
    before(async () => {
        browser = await Browser.launch();
        dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-print-'));
        p = await browser.open(modulePage({ def: fx.definition({ dark: true }), data: fx.staticData() }, ['heat', 'pv', 'table', 'gauge', 'chartx']), { width: 1440, height: 900 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-ptab') && document.querySelector('.wq-htab') && document.querySelector('.wq-kv'), 'drawn');
    });
    after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

    const screen = () => p.eval(() => ({ dark: WQ.theme.dark && document.body.classList.contains('wq-dark'), chart: document.querySelector('[data-anchor="kolumny"] svg').getAttribute('width'),
        box: document.querySelector('[data-anchor="faktury"] .wq-tscroll').style.height, rows: document.querySelectorAll('[data-anchor="faktury"] tr.wq-tr').length }));

    for (const landscape of [false, true]) {
        it(`on A4 ${landscape ? 'landscape' : 'portrait'}: light colours, charts with their marks, swatches and the gauge's bar, every value whole, no controls`, async () => {
            const was = await screen();
            assert.equal(was.dark, true);
            const pdf = path.join(dir, (landscape ? 'landscape' : 'portrait') + '.pdf');
            fs.writeFileSync(pdf, await p.page.pdf({ format: 'A4', landscape, margin: { top: '10mm', bottom: '10mm', left: '10mm', right: '10mm' } }));
            const pages = words(pdf), pics = pictures(pdf, fs.mkdtempSync(path.join(dir, 'pic-')));
            const problems = [];
            const one = (text) => { const f = find(pages, text); if (f.length !== 1) problems.push(text + ' found ' + f.length + ' times'); return f[0]; };

            // light colours: the title prints dark
            const title = one('Sprzedaż');
            if (title && darkest(pics[title.page], box(title.words)) > 90) problems.push('the title prints pale');
            // every value whole, its last word inked to its right end
            for (const text of WHOLE) {
                const at = find(pages, text);
                if (!at.length) { problems.push('missing: ' + text); continue; }
                for (const f of at) {
                    const last = f.words[f.words.length - 1], end = { l: last.r - Math.max(2, (last.r - last.l) * 0.35), t: last.t, r: last.r, b: last.b };
                    if (f.words.some((w) => count(pics[f.page], w) < 3) || count(pics[f.page], end) < 2) problems.push('not inked: ' + text);
                }
            }
            // no controls
            for (const text of CONTROLS) if (find(pages, text).length) problems.push('a control printed: ' + text);
            // the columns and the line between each chart's title and its legend, in their series' colours
            for (const [name, legend, colours, least] of [['Obrót i koszty', 'Koszty', [LIGHT.s1, LIGHT.s2], 800], ['Marża miesięczna', 'Marża %', [LIGHT.s3], 150]]) {
                const t = one(name), l = one(legend);
                if (!t || !l) continue;
                if (t.page !== l.page) { problems.push(name + ' split over pages'); continue; }
                const area = { l: box(t.words).l, t: box(t.words).b, r: box(t.words).l + pics[t.page].w * (landscape ? 0.45 : 0.45), b: box(l.words).t };
                for (const c of colours) { const n = count(pics[t.page], area, c); if (n < least) problems.push(name + ': ' + n + ' px of ' + c); }
            }
            // legend swatches left of their captions
            for (const [caption, colour] of [['Obrót', LIGHT.s1], ['Koszty', LIGHT.s2], ['Marża %', LIGHT.s3]]) {
                const at = find(pages, caption).filter((f) => count(pics[f.page], { l: box(f.words).l - 18, t: box(f.words).t, r: box(f.words).l - 1, b: box(f.words).b }, colour) >= 20);
                if (!at.length) problems.push('no swatch before ' + caption);
            }
            // the bar gauge's bar, in its rule's colour, between its title and its value
            const g = one('Plan roczny'), v = one('81%');
            if (g && v && count(pics[g.page], { l: box(g.words).l, t: box(g.words).b, r: box(g.words).l + 150 * PT, b: box(v.words).t }, LIGHT.okf) < 150) problems.push('no gauge bar');
            assert.deepEqual(problems, []);

            // back on screen as before: the dark variant, the chart as wide as before, the table in its box
            await p.waitFor((w) => { const n = document.querySelector('[data-anchor="kolumny"] svg'); return WQ.theme.dark && n && n.getAttribute('width') === w; }, 'back on screen', was.chart);
            assert.deepEqual(await screen(), was);
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        });
    }
});
