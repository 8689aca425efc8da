// A pivot of two values in its default layout (the values on lines of one cell) says which line is
// which: beside each row's label the values' titles, line for line, on screen and on paper; to a
// screen reader each cell names its lines.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { Browser, table } = require('../lib/harness');
const { modulePage, dashboard, staticData } = require('../modules/modules');

const PEOPLE = ['Anna Nowak', 'Jan Kowalski', 'Ewa Wiśniewska'];
const ROWS = [];
PEOPLE.forEach((who, p) => ['2025-01-01', '2025-02-01', '2025-03-01'].forEach((m, i) => {
    for (let k = 0; k <= (p + i) % 3; k++) ROWS.push([who, m, 10000 + p * 3100 + i * 770 + k * 1234]);
}));

function page() {
    const def = dashboard([{ type: 'pivot', title: 'Sprzedaż handlowców', source: 'f', uses: [], row: 'KTO', col: 'M', colFormat: 'month', totals: 'both', width: 12, anchor: 'pv',
        values: [{ column: 'NETTO', agg: 'sum', title: 'Netto', format: 'money' }, { agg: 'count', title: 'Faktur' }] }]);
    return modulePage({ def, data: staticData({ f: table(['KTO', 'M', 'NETTO'], ROWS) }) }, ['pv', 'heat']);
}

describe('pivot values on lines', () => {
    let browser, dir;
    before(async () => { browser = await Browser.launch(); dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-pvl-')); });
    after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

    for (const width of [1440, 390]) {
        it(`at ${width} px: each line of a cell has its value's title beside the row's label, at its height`, async () => {
            const p = await browser.open(page(), { width, height: 900 });
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-ptab'), 'drawn');
            const seen = await p.eval(() => {
                const out = [];
                for (const tr of document.querySelectorAll('.wq-ptab tbody tr')) {
                    const label = tr.querySelector('th').textContent, lines = [...tr.querySelectorAll('td.wq-pcell')].pop().children;
                    // the visible words at the height of each line, left of the first value cell
                    const first = tr.querySelector('td.wq-pcell').getBoundingClientRect();
                    [...lines].forEach((line, k) => {
                        const r = line.getBoundingClientRect(), y = (r.top + r.bottom) / 2;
                        const words = [];
                        for (const el of tr.querySelectorAll('th, td:not(.wq-pcell), td:not(.wq-pcell) *')) {
                            if (el.children.length) continue;
                            const b = el.getBoundingClientRect();
                            if (b.top <= y && b.bottom >= y && b.right <= first.left + 0.5 && getComputedStyle(el).visibility !== 'hidden') words.push(el.textContent.trim());
                        }
                        out.push(label + ' / ' + k + ': ' + words.filter((w) => w && w !== label).join(' '));
                    });
                }
                return out;
            });
            const want = [];
            for (const label of PEOPLE.concat(['Razem'])) want.push(label + ' / 0: Netto', label + ' / 1: Faktur');
            assert.deepEqual(seen, want);
            assert.deepEqual((await p.clean()).errors, []);
        });
    }

    it('to a screen reader: each cell names its lines by the values\' titles', async () => {
        const p = await browser.open(page(), { width: 1440, height: 900 });
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-ptab'), 'drawn');
        const cells = [];
        const walk = (n) => { if (n.role === 'cell' || n.role === 'gridcell') cells.push(n.name); (n.children || []).forEach(walk); };
        walk(await p.page.accessibility.snapshot({ interestingOnly: false }));
        // three people by three months and their total, and the bottom totals
        assert.equal(cells.length, 16, cells.join(' | '));
        for (const name of cells) assert.match(name, /^Netto [\d\u00a0 ]+zł, Faktur \d+$/);
    });

    for (const landscape of [false, true]) {
        it(`on A4 ${landscape ? 'landscape' : 'portrait'}: the titles print on the lines of their values`, async () => {
            const p = await browser.open(page(), { width: 1440, height: 900 });
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('.wq-ptab'), 'drawn');
            const pdf = path.join(dir, (landscape ? 'l' : 'p') + '.pdf');
            fs.writeFileSync(pdf, await p.page.pdf({ format: 'A4', landscape, margin: { top: '10mm', bottom: '10mm', left: '10mm', right: '10mm' } }));
            const xml = execFileSync('pdftotext', ['-bbox-layout', pdf, '-'], { encoding: 'utf8' });
            const words = [...xml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map((m) => ({ text: m[5], l: +m[1], t: +m[2], b: +m[4] }));
            // each "zł" of a value line has "Netto" on its line to the left, each count "Faktur"
            const caps = (name) => words.filter((w) => w.text === name);
            assert.equal(caps('Netto').length, PEOPLE.length + 1);
            assert.equal(caps('Faktur').length, PEOPLE.length + 1);
            const zl = words.filter((w) => w.text === 'zł');
            assert.equal(zl.length, (PEOPLE.length + 1) * 4);
            for (const w of zl) assert.ok(caps('Netto').some((c) => c.l < w.l && Math.abs((c.t + c.b) / 2 - (w.t + w.b) / 2) < 3), 'no "Netto" left of the line at ' + w.t);
        });
    }
});
