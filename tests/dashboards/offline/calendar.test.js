// The invoice calendar that follows the period filter, on the offline page the program writes from a
// Firebird database with two years of invoices, opened from file:// in headless Chromium with every
// request blocked: whichever period is chosen, each month the calendar shows holds the invoices that
// SQL counts for that month.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Browser } = require('../web/lib/harness');

const MONTHS = ['Stycze\u0144', 'Luty', 'Marzec', 'Kwiecie\u0144', 'Maj', 'Czerwiec', 'Lipiec', 'Sierpie\u0144', 'Wrzesie\u0144',
    'Pa\u017adziernik', 'Listopad', 'Grudzie\u0144'];
// "2024-04" as the calendar's title, "Kwiecień 2024".
const titleOf = (month) => MONTHS[+month.slice(5) - 1] + ' ' + month.slice(0, 4);
// The month after "2024-12": "2025-01".
const next = (month) => { const m = +month.slice(5); return m === 12 ? (+month.slice(0, 4) + 1) + '-01' : month.slice(0, 5) + String(m + 1).padStart(2, '0'); };

// The harness's error collector, the head's first script.
const COLLECTOR = '<script>window.__errors=[];window.addEventListener("error",function(e){window.__errors.push(String(e.message||e));});</script>\n';

// What the calendar shows: its title, the events on the days of its own month (the chips and the
// count that "+N więcej" hides) and whether it says it has none.
function shown() {
    var cal = document.querySelector('.wq-cal'), n = 0;
    if (!cal) return null;
    [].forEach.call(cal.querySelectorAll('.wq-cal-cell:not(.wq-cal-out)'), function (cell) {
        n += cell.querySelectorAll('.wq-cal-ev').length;
        var more = cell.querySelector('.wq-cal-more');
        if (more) n += parseInt(more.textContent.slice(1), 10);
    });
    return { title: cal.querySelector('.wq-cal-title').textContent, events: n, empty: !!cal.querySelector('.wq-cal-empty') };
}

describe('invoice calendar following the period on the offline page', () => {
    let browser;
    let folder;
    let months;
    before(async () => {
        folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-invoice-pages-'));
        execFileSync(process.env.ORVIX_INVOICE_PAGES, [folder], { stdio: ['ignore', 'pipe', 'inherit'] });
        months = JSON.parse(fs.readFileSync(path.join(folder, 'faktury-months.json'), 'utf8'));
        browser = await Browser.launch();
    });
    after(async () => {
        if (browser) await browser.close();
        fs.rmSync(folder, { recursive: true, force: true });
    });

    // Waits for the calendar to show `month` and checks it against SQL's count.
    async function expectMonth(p, month) {
        const seen = await p.waitFor((t) => { var s = window.__shown(); return s && s.title === t ? s : null; }, titleOf(month), titleOf(month));
        assert.ok(months[month] > 0, month + ' has invoices in the database');
        assert.deepEqual(seen, { title: titleOf(month), events: months[month], empty: false }, month);
    }
    const choose = (p, label) => p.eval((l) => {
        var b = [].filter.call(document.querySelectorAll('button.wq-seg'), function (e) { return e.textContent === l; })[0];
        b.click();
        return true;
    }, label);
    const forward = (p) => p.eval(() => document.querySelector('[data-wq-cal="next"]').click());

    it('shows the invoices of every month of "12 mies." and "Kwartał" and of the month it opens on', async () => {
        const html = fs.readFileSync(path.join(folder, 'faktury.html'), 'utf8');
        const at = html.indexOf('<meta name="viewport"');
        assert.ok(at > 0);
        const p = await browser.open(html.slice(0, at) + COLLECTOR + '<script>window.__shown = ' + shown.toString() + ';</script>\n' + html.slice(at));
        // Built on 15 March 2025: the calendar opens on March.
        await expectMonth(p, '2025-03');
        // "12 mies." moves it to April 2024; every month up to March 2025 holds its invoices.
        await choose(p, '12 mies.');
        let month = '2024-04';
        await expectMonth(p, month);
        while (month !== '2025-03') {
            await forward(p);
            month = next(month);
            await expectMonth(p, month);
        }
        // "Kwartał" moves it to January 2025, 1 to 24 January included.
        await choose(p, 'Kwarta\u0142');
        await expectMonth(p, '2025-01');
        await forward(p);
        await expectMonth(p, '2025-02');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('says that the page holds no data before its window, instead of "Brak wydarzeń w tym okresie"', async () => {
        const html = fs.readFileSync(path.join(folder, 'faktury.html'), 'utf8');
        const at = html.indexOf('<meta name="viewport"');
        const p = await browser.open(html.slice(0, at) + COLLECTOR + '<script>window.__shown = ' + shown.toString() + ';</script>\n' + html.slice(at));
        // The page keeps the period chosen before. "12 mies." opens April 2024; the page's data start a
        // week before February 2024 (23.02).
        await p.waitFor(() => document.querySelector('.wq-cal-title'), 'calendar');
        await choose(p, '12 mies.');
        await expectMonth(p, '2024-04');
        const back = () => p.eval(() => document.querySelector('[data-wq-cal="prev"]').click());
        const note = (title) => p.waitFor((t) => { var c = document.querySelector('.wq-cal'), g = c && c.querySelector('.wq-cal-gap'), e = c && c.querySelector('.wq-cal-empty');
            return c && c.querySelector('.wq-cal-title').textContent === t && { gap: g ? g.textContent : null, empty: e ? e.textContent : null }; }, title, title);
        await back();
        await expectMonth(p, '2024-03');
        assert.deepEqual(await note('Marzec 2024'), { gap: null, empty: null });
        await back();
        assert.deepEqual(await note('Luty 2024'), { gap: 'Wersja statyczna pulpitu (stan na 15.03.2025 12:00) ma dane tylko od 23.02.2024 do 07.06.2025.', empty: null });
        await back();
        assert.deepEqual(await note('Stycze\u0144 2024'), { gap: null,
            empty: 'Brak danych dla tych ustawie\u0144 \u2013 wersja statyczna (stan na 15.03.2025 12:00) ma tylko ustawienia, z kt\u00f3rymi zosta\u0142a zapisana.' });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
