// The CSV file ("Excel") and the copied rows of a money table, read back as a spreadsheet with Polish
// regional settings reads them: amounts come back as numbers to the grosz and add up to the data's
// sum and the table's own, dates as dates, texts as texts, under the columns' titles, in the rows'
// current order and filtering. A text a spreadsheet would run as a formula stays text.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Browser, assemblePage, WAIT_MS } = require('../lib/harness');
const { readDelimited } = require('../lib/excel');

// 600 invoices with amounts in grosze from 0,01 zł to 9 999 999,99 zł; the first ones as the review
// met them.
function invoices() {
    const rows = [];
    let seed = 105;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    const customers = ['Alfa sp. z o.o.', 'Beta; "Handel"', '=HYPERLINK("http://x.example";"klik")', 'Gamma i Synowie', '-Delta-', 'Kowalski Jan'];
    for (let i = 0; i < 600; i++) {
        const grosze = i === 0 ? 4553 : i === 1 ? 388160512 : i === 2 ? 1 : next() % (i % 7 === 0 ? 999999999 : 2000000);
        const day = new Date(2025, 0, 1 + (next() % 300));
        const iso = day.getFullYear() + '-' + String(day.getMonth() + 1).padStart(2, '0') + '-' + String(day.getDate()).padStart(2, '0');
        rows.push(['FV/' + (i + 1) + '/2025', customers[i % customers.length], i % 10 === 3 ? iso + ' 14:35:00' : iso, grosze / 100]);
    }
    return rows;
}
const ROWS = invoices();
const COLUMNS = [
    { column: 'NUMER', title: 'Numer', kind: 'text' }, { column: 'KLIENT', title: 'Klient', kind: 'text' },
    { column: 'DATA', title: 'Data wystawienia', kind: 'text' },
    { column: 'KWOTA', title: 'Kwota brutto', kind: 'value', format: 'money', sum: true },
];

function page() {
    const d = {
        columns: [{ name: 'NUMER', type: 'text' }, { name: 'KLIENT', type: 'text' }, { name: 'DATA', type: 'date' }, { name: 'KWOTA', type: 'number' }],
        rows: ROWS,
    };
    return assemblePage({
        def: { title: 'Faktury', now: '2025-03-10', tabs: [{ title: 'T', sections: [{ items: [
            { type: 'table', title: 'Faktury', source: 'f', uses: [], width: 12, anchor: 'f', filterRow: true, columns: COLUMNS,
                actions: [{ std: 'copyTable', label: 'Kopiuj' }, { std: 'exportCsv', label: 'CSV' }] },
        ] }] }] },
        data: { at: '10.03.2025 11:58', vary: {}, src: { F: { keys: [], sets: [{ p: {}, d }] } } },
    });
}

const grosze = (x) => Math.round(x * 100);
const localDate = (text) => { const [y, m, d, h = 0, n = 0, s = 0] = text.split(/[- :]/).map(Number); return new Date(y, m - 1, d, h, n, s).getTime(); };

describe('export of a money table', () => {
    let browser, p, downloads;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(page(), { width: 1280 });
        await p.waitFor(() => document.querySelector('[data-anchor="f"] tr.wq-tr'), 'table drawn');
        const cdp = await p.page.createCDPSession();
        await cdp.send('Browser.grantPermissions', { permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
        downloads = fs.mkdtempSync(path.join(browser.pagesDir, 'dl-'));
        await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
        await p.page.bringToFront();
        // amounts over 1 000 zł, the largest first
        await p.eval(() => {
            const input = document.querySelector('[data-anchor="f"] .wq-fin[data-c="3"]');
            input.value = '>1000';
            input.dispatchEvent(new Event('input', { bubbles: true }));
        });
        await p.waitFor(() => WQ.nodeById('n0').grid.st.filters.KWOTA === '>1000', 'filtered');
        for (let i = 0; i < 2; i++) await p.eval(() => document.querySelector('[data-anchor="f"] th.wq-tcol[data-c="3"]').click());
        await p.waitFor(() => { const s = WQ.nodeById('n0').grid.st.sort; return s && s.dir === 'desc'; }, 'sorted');
    });
    after(async () => { await browser.close(); });

    // The rows the table shows, as the data has them.
    const shown = () => ROWS.filter((r) => r[3] > 1000).sort((a, b) => b[3] - a[3]);

    function check(records, what) {
        const want = shown();
        assert.deepEqual(records[0], ['Numer', 'Klient', 'Data wystawienia', 'Kwota brutto'], what + ': the titles');
        const body = records.slice(1);
        assert.equal(body.length, want.length, what + ': the rows');
        const problems = [];
        body.forEach((r, i) => {
            const w = want[i];
            if (r[0] !== w[0]) problems.push(i + ': number ' + r[0]);
            const guarded = /^[=+\-@]/.test(w[1]) ? "'" + w[1] : w[1];
            if (r[1] !== guarded) problems.push(i + ': customer ' + r[1]);
            if (!(r[2] instanceof Date) || r[2].getTime() !== localDate(w[2])) problems.push(i + ': date ' + r[2]);
            if (typeof r[3] !== 'number' || grosze(r[3]) !== grosze(w[3])) problems.push(i + ': amount ' + JSON.stringify(r[3]) + ' for ' + w[3]);
        });
        assert.deepEqual(problems.slice(0, 10), [], what);
        const sum = body.reduce((s, r) => s + grosze(r[3]), 0);
        assert.equal(sum, want.reduce((s, r) => s + grosze(r[3]), 0), what + ': the sum to the grosz');
        return sum;
    }

    it('the CSV file: numbers, dates and texts as the data has them, adding up to the table\'s sum', async () => {
        await p.eval(() => [...document.querySelectorAll('[data-anchor="f"] .wq-btn')].find((b) => b.textContent === 'CSV').click());
        const file = path.join(downloads, 'Faktury.csv');
        const done = () => fs.existsSync(file) && fs.statSync(file).size > 0 && !fs.readdirSync(downloads).some((n) => n.endsWith('.crdownload'));
        const started = Date.now();
        while (!done() && Date.now() - started < WAIT_MS) await new Promise((r) => setTimeout(r, 20));
        const text = fs.readFileSync(file, 'utf8');
        assert.equal(text.charCodeAt(0), 0xfeff, 'UTF-8 with a byte-order mark');
        const sum = check(readDelimited(text, ';', 2025), 'CSV');
        // the table's own sum row says the same
        const total = await p.eval(() => document.querySelector('[data-anchor="f"] tr.wq-sum td.wq-num').textContent);
        assert.equal(total.replace(/[^\d,]/g, ''), String(Math.round(sum / 100)), 'sum row ' + total);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('the copied rows: the same, tab-separated', async () => {
        await p.eval(() => [...document.querySelectorAll('[data-anchor="f"] .wq-btn')].find((b) => b.textContent === 'Kopiuj').click());
        await p.waitToast(/^Skopiowano \d+ wierszy/);
        const text = await p.eval(() => navigator.clipboard.readText());
        check(readDelimited(text, '\t', 2025), 'copy');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
