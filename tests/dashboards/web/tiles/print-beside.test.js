// Printing a tab where a long list sits beside a short chart: the list takes the paper's width (a
// line of its own), so every page but the last is filled and the rows use the whole width; the map
// prints without its zoom, fit and layer buttons and its offline note, the form without its button,
// the sections without their chevrons. The PDF is read back with poppler.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { Browser } = require('../lib/harness');
const { modulePage } = require('../modules/modules');
const fx = require('./fixtures/beside');

const DPI = 50, MM = DPI / 25.4;

function pages(pdf, dir) {
    const xml = execFileSync('pdftotext', ['-bbox-layout', pdf, '-'], { encoding: 'utf8' }), k = DPI / 72;
    const words = xml.split('<page ').slice(1).map((pg) => [...pg.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
        .map((m) => ({ text: m[5], l: +m[1] * k, t: +m[2] * k, r: +m[3] * k, b: +m[4] * k })));
    execFileSync('pdftoppm', ['-r', String(DPI), '-gray', pdf, path.join(dir, 'p')]);
    const pics = fs.readdirSync(dir).filter((n) => /^p-\d+\.pgm$/.test(n)).sort((a, b) => parseInt(a.slice(2)) - parseInt(b.slice(2))).map((n) => {
        const buf = fs.readFileSync(path.join(dir, n)), head = buf.subarray(0, 30).toString('latin1').split(/\s+/);
        return { w: +head[1], h: +head[2], data: buf.subarray(head.slice(0, 4).join('\n').length + 1) };
    });
    return { words, pics };
}
// The lowest row of a picture with ink on it.
function lowestInk(pic) {
    for (let y = pic.h - 1; y >= 0; y--) for (let x = 0; x < pic.w; x++) if (pic.data[y * pic.w + x] < 170) return y;
    return -1;
}

describe('printing a long list beside a short tile', () => {
    let browser, dir, p;
    before(async () => {
        browser = await Browser.launch();
        dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-beside-'));
        p = await browser.open(modulePage({ def: fx.definition(), data: fx.staticData() }, ['table', 'chartx', 'leaflet', 'map']), { width: 1440, height: 900 });
        await p.waitFor((n) => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-li').length === n && document.querySelector('.wq-k-map .wq-mk'), 'drawn', fx.TASKS.length);
        // no network: the map says its tiles are missing, on screen
        await p.waitFor(() => { const n = document.querySelector('.wq-map-off'); return n && getComputedStyle(n).display !== 'none' && getComputedStyle(n).visibility === 'visible'; }, 'offline note');
    });
    after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

    for (const [landscape, most] of [[false, 10], [true, 14]]) {
        it(`on A4 ${landscape ? 'landscape' : 'portrait'}: pages filled, rows across the paper, no controls`, async () => {
            const pdf = path.join(dir, (landscape ? 'l' : 'p') + '.pdf');
            fs.writeFileSync(pdf, await p.page.pdf({ format: 'A4', landscape, margin: { top: '10mm', bottom: '10mm', left: '10mm', right: '10mm' } }));
            const { words, pics } = pages(pdf, fs.mkdtempSync(path.join(dir, 'pic-')));
            const problems = [];
            assert.ok(pics.length <= most, pics.length + ' pages');
            // no blank page; a page the list runs on from is filled to its last tenth (a tile that
            // does not fit below the list's end starts a page of its own)
            const tasks = words.map((list) => list.some((w) => w.text === 'Zadanie'));
            pics.forEach((pic, i) => {
                const low = lowestInk(pic), bottom = pic.h - 10 * MM;
                if (low < 0) problems.push('page ' + (i + 1) + ' blank');
                else if (tasks[i] && tasks[i + 1] && low < bottom - (bottom - 10 * MM) * 0.1) problems.push('page ' + (i + 1) + ' ends at ' + Math.round(low / bottom * 100) + '%');
            });
            // every task printed once, its amount at the paper's right side
            let rows = 0;
            words.forEach((list, n) => list.forEach((w, i) => {
                if (w.text !== 'Zadanie') return;
                rows++;
                const amount = list.slice(i).find((x) => x.text === 'zł');
                if (!amount || amount.r < pics[n].w * 0.75) problems.push('page ' + (n + 1) + ': a task\'s amount ' + (amount ? 'at ' + Math.round(amount.r / pics[n].w * 100) + '% of the width' : 'missing'));
            }));
            if (rows !== fx.TASKS.length) problems.push(rows + ' tasks printed');
            // no controls: zoom, fit, layers, the offline note, the form's button, chevrons
            const all = words.flat().map((w) => w.text);
            for (const text of ['+', '\u2212', '\u2922', 'Podkład', 'Zapisz', '\u25be']) if (all.includes(text)) problems.push('printed: ' + text);
            for (const title of ['Kwoty', 'Mapa', 'Zgłoszenie', 'Temat']) if (!all.includes(title)) problems.push('missing: ' + title);
            assert.deepEqual(problems, []);
            assert.deepEqual((await p.clean()).errors, []);
        });
    }

    it('afterwards the page is as it was: the list beside the chart', async () => {
        const seen = await p.eval(() => ['lista', 'wykres'].map((a) => document.querySelector('[data-anchor="' + a + '"]').style.width));
        assert.deepEqual(seen, ['50%', '50%']);
    });
});
