// Printing (A4 portrait and landscape) a tab where a long list stands alone on its line, under a
// table of the whole width or under KPI tiles (which take two lines on upright paper): the list takes
// the paper's width, so every page it runs over is used across (its right-most text beyond two thirds
// of the width on every page but the last), and every row prints, none cut off after the last page. A tab whose section was saved closed prints that section's tiles, and the page is as it was
// afterwards. The PDF is read back with poppler.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { Browser, table } = require('../lib/harness');
const { modulePage, staticData } = require('../modules/modules');

const DPI = 50;
const DEPTS = ['handlowego', 'serwisu', 'księgowości', 'magazynu'];
const TASKS = Array.from({ length: 212 }, (_, i) => ['Zadanie ' + (i + 1) + ' działu ' + DEPTS[i % 4], ['Alfa Serwis', 'Beta Handel', 'Gamma i Synowie'][i % 3], 900 + ((i * 7919) % 97) * 130]);
const CALLS = Array.from({ length: 140 }, (_, i) => ['Telefon ' + (i + 1) + ' do klienta ' + ['Delta', 'Epsilon', 'Zeta'][i % 3], 'Opiekun ' + (i % 5 + 1),
    '2025-03-' + String(10 + i % 20).padStart(2, '0')]);

function definition() {
    const list = (title, source, width, anchor, label, sub, fields) => ({ type: 'list', title, source, uses: [], label, sub, width, anchor, fields });
    return {
        title: 'Wydruki', now: '2025-03-10T12:00:00',
        tabs: [
            { title: 'Zadania', sections: [{ title: 'Zadania', items: [
                { type: 'table', title: 'Podsumowanie', source: 'sum', uses: [], width: 12, columns: [{ column: 'DZIAL', title: 'Dział' }, { column: 'N', title: 'Zadań' }] },
                list('Zadania działów', 'zad', 6, 'zadania', 'TEMAT', 'KLIENT', [{ column: 'KWOTA', kind: 'value', format: 'money' }]),
            ] }] },
            { title: 'Telefony', sections: [{ title: 'Telefony', items: [
                { type: 'kpi', title: 'Telefony', source: 'ile', value: 'N', width: 3 }, { type: 'kpi', title: 'Oddzwonić', source: 'ile', value: 'M', width: 3 },
                { type: 'kpi', title: 'Opiekunowie', source: 'ile', value: 'O', width: 3 }, { type: 'kpi', title: 'Działy', source: 'ile', value: 'D', width: 3 },
                list('Telefony do oddzwonienia', 'tel', 4, 'telefony', 'TEMAT', 'OPIEKUN', [{ column: 'TERMIN', kind: 'value', format: 'date' }]),
            ] }] },
            { title: 'Zwinięte', sections: [
                { title: 'Otwarta', items: [{ type: 'kpi', title: 'Otwarte zadania', source: 'ile', value: 'N', width: 3 }] },
                { title: 'Archiwum', collapsible: true, collapsed: true, anchor: 'archiwum', items: [
                    { type: 'kpi', title: 'Zamknięte zadania', source: 'ile', value: 'M', width: 3, anchor: 'zamkniete' },
                    { type: 'table', title: 'Zamknięte w marcu', source: 'sum', uses: [], width: 9, columns: [{ column: 'DZIAL', title: 'Dział' }, { column: 'N', title: 'Zadań' }] },
                ] },
            ] },
        ],
    };
}
function data() {
    return staticData({
        zad: table(['TEMAT', 'KLIENT', 'KWOTA'], TASKS),
        tel: table(['TEMAT', 'OPIEKUN', 'TERMIN'], CALLS),
        sum: table(['DZIAL', 'N'], DEPTS.map((d, i) => ['Dział ' + d, 53 - i])),
        ile: table(['N', 'M', 'O', 'D'], [[212, 140, 5, 4]]),
    });
}

// The words of every page with their boxes, in pixels of a DPI picture, and the pages' widths.
function pages(pdf) {
    const xml = execFileSync('pdftotext', ['-bbox-layout', pdf, '-'], { encoding: 'utf8' }), k = DPI / 72;
    return xml.split('<page ').slice(1).map((pg) => ({
        w: +/width="([\d.]+)"/.exec(pg)[1] * k,
        words: [...pg.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
            .map((m) => ({ text: m[5].replace(/&amp;/g, '&'), l: +m[1] * k, t: +m[2] * k, r: +m[3] * k, b: +m[4] * k })),
    }));
}

describe('printing long tiles alone on their line and closed sections', () => {
    let browser, dir, p;
    before(async () => {
        browser = await Browser.launch();
        dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-alone-'));
        p = await browser.open(modulePage({ def: definition(), data: data() }, ['table']), { width: 1440, height: 900 });
        await p.waitFor((n) => WQ.diagState().waiting === 0 && document.querySelectorAll('[data-anchor="zadania"] .wq-li').length === n, 'drawn', TASKS.length);
    });
    after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

    const print = async (name, landscape) => {
        const pdf = path.join(dir, name + (landscape ? '-l' : '-p') + '.pdf');
        fs.writeFileSync(pdf, await p.page.pdf({ format: 'A4', landscape, margin: { top: '10mm', bottom: '10mm', left: '10mm', right: '10mm' } }));
        return pages(pdf);
    };

    for (const [tab, anchor, rows, first] of [[0, 'zadania', TASKS, 'Zadanie'], [1, 'telefony', CALLS, 'Telefon']]) {
        for (const landscape of [false, true]) {
            it(`tab ${tab}, A4 ${landscape ? 'landscape' : 'portrait'}: the list alone on its line uses the paper's width on every page`, async () => {
                await p.eval((t, a) => { WQ.showTab(t); return document.querySelector('[data-anchor="' + a + '"]').style.width; }, tab, anchor);
                await p.waitFor((a, n) => document.querySelectorAll('[data-anchor="' + a + '"] .wq-li').length === n, 'list drawn', anchor, rows.length);
                const was = await p.eval((a) => document.querySelector('[data-anchor="' + a + '"]').style.width, anchor);
                const got = await print('tab' + tab, landscape);
                const problems = [];
                // every row printed once
                const printed = got.reduce((n, pg) => n + pg.words.filter((w) => w.text === first).length, 0);
                if (printed !== rows.length) {
                    const all = got.map((pg) => pg.words.map((w) => w.text).join(' ')).join(' ');
                    problems.push(printed + ' rows printed of ' + rows.length + ', missing: ' + rows.map((r) => r[0]).filter((t) => !all.includes(t + ' ')).join(', ') + ' last page: ' + got[got.length - 1].words.map((w) => w.text).join(' '));
                }
                assert.ok(got.length >= 2, got.length + ' pages');
                got.forEach((pg, i) => { if (!pg.words.length) problems.push('page ' + (i + 1) + ' blank'); });
                got.slice(0, -1).forEach((pg, i) => {
                    const right = Math.max(...pg.words.map((w) => w.r));
                    if (right < pg.w * 2 / 3) problems.push('page ' + (i + 1) + ': text ends at ' + Math.round(right / pg.w * 100) + '% of the width');
                });
                assert.deepEqual(problems, []);
                // afterwards the list is as wide as it was on the screen
                assert.equal(await p.eval((a) => document.querySelector('[data-anchor="' + a + '"]').style.width, anchor), was);
                assert.deepEqual((await p.clean()).errors, []);
            });
        }
    }

    for (const landscape of [false, true]) {
        it(`A4 ${landscape ? 'landscape' : 'portrait'}: a section saved closed prints its tiles, and is closed again afterwards`, async () => {
            await p.eval(() => WQ.showTab(2));
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="archiwum"]').classList.contains('wq-closed'), 'closed section');
            const text = (await print('closed', landscape)).map((pg) => pg.words.map((w) => w.text).join(' ')).join(' ');
            for (const want of ['Archiwum', 'Zamknięte zadania', ' 140 ', 'Zamknięte w marcu', 'Dział księgowości 51', 'Otwarte zadania 212'])
                assert.ok(text.includes(want), 'printed: ' + want + ' in ' + text);
            const after = await p.eval(() => ({ closed: document.querySelector('[data-anchor="archiwum"]').classList.contains('wq-closed'),
                shown: document.querySelector('[data-anchor="zamkniete"]').offsetParent !== null }));
            assert.deepEqual(after, { closed: true, shown: false });
            // opened by the user, the section shows the tiles it printed
            await p.eval(() => document.querySelector('[data-anchor="archiwum"] [data-wq-sec]').click());
            await p.waitFor(() => { const t = document.querySelector('[data-anchor="zamkniete"] .wq-kv'); return t && t.textContent === '140'; }, 'opened');
            await p.eval(() => document.querySelector('[data-anchor="archiwum"] [data-wq-sec]').click());
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
