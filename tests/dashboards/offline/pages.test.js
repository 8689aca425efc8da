// Saved offline pages, as the program writes them from a Firebird database, opened from file:// in
// headless Chromium: they boot without any request, draw every tile with its data, switch to another
// pre-computed set and refuse a value outside the data with the static toast.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Browser } = require('../web/lib/harness');

const STATIC_TOAST = 'Wersja statyczna pulpitu (stan na 15.03.2026 12:00) ma dane tylko dla ustawie\u0144 filtr\u00f3w, ' +
    'z kt\u00f3rymi zosta\u0142a zapisana.';

// The tiles' rows by tile title.
function drawn() {
    var out = {};
    [].forEach.call(document.querySelectorAll('.offline-probe'), function (p) {
        out[p.getAttribute('data-title')] = [].map.call(p.querySelectorAll('.offline-row'), function (r) { return r.textContent; });
    });
    return out;
}

describe('saved offline pages', () => {
    let browser;
    let folder;
    before(async () => {
        folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-offline-pages-'));
        execFileSync(process.env.ORVIX_OFFLINE_PAGES, [folder], { stdio: ['ignore', 'pipe', 'inherit'] });
        browser = await Browser.launch();
    });
    after(async () => {
        if (browser) await browser.close();
        fs.rmSync(folder, { recursive: true, force: true });
    });

    // The page as saved, with the harness's error collector as the head's first script.
    const COLLECTOR = '<script>window.__errors=[];window.addEventListener("error",function(e){window.__errors.push(String(e.message||e));});</script>\n';
    const open = (name) => {
        const html = fs.readFileSync(path.join(folder, name), 'utf8');
        const at = html.indexOf('<meta name="viewport"');
        assert.ok(at > 0);
        return browser.open(html.slice(0, at) + COLLECTOR + html.slice(at));
    };

    it('boots with every tile drawn from its data, switches sets and refuses values it has no data for', async () => {
        const p = await open('sales.html');
        await p.waitFor(() => document.querySelectorAll('.offline-probe').length === 3, 'three tiles drawn');
        assert.deepEqual(await p.eval(drawn), {
            Obroty: ['P\u00f3\u0142noc | 300.5'],
            Lista: ['1 | Alfa Serwis Sp. z o.o. | 100.5 | 2026-01-10', '2 | Beta Handel | 200 | 2026-02-11'],
            Statusy: ['1 | Nowy', '2 | Zamkni\u0119ty'],
        });
        await p.eval(() => { WQ.setFilter(WQ.findFilter('REGION'), 'Po\u0142udnie'); });
        await p.waitFor(() => /Gamma/.test(document.body.textContent), 'the other region drawn');
        const south = await p.eval(drawn);
        assert.deepEqual(south.Obroty, ['Po\u0142udnie | 400.125']);
        assert.deepEqual(south.Lista, ['3 | Gamma Trans | 300.25 | 2025-01-12', '4 | Alfa Serwis Sp. z o.o. | 400.125 | 2026-03-01']);
        await p.eval(() => { WQ.setFilter(WQ.findFilter('REGION'), 'Zach\u00f3d'); });
        await p.waitToast(STATIC_TOAST);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('boots a page without sources with its empty static data and no request', async () => {
        const p = await open('empty.html');
        await p.waitFor(() => document.querySelectorAll('.offline-probe').length === 1, 'the KPI drawn');
        const seen = await p.eval(() => {
            const data = JSON.parse(document.getElementById('wq-static').textContent);
            return { src: data.src, vary: data.vary, title: document.title };
        });
        assert.deepEqual(seen, { src: {}, vary: {}, title: 'Pulpit' });
        assert.deepEqual(await p.eval(drawn), { 'Sta\u0142a': [] });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('shows hostile database and script texts as text', async () => {
        const p = await open('hostile.html');
        await p.waitFor(() => document.querySelectorAll('.offline-row').length === 3, 'the table drawn');
        const seen = await p.eval(() => ({
            rows: [].map.call(document.querySelectorAll('.offline-row'), (r) => r.textContent),
            bold: document.querySelectorAll('.offline-probe b').length,
            title: document.title,
        }));
        assert.deepEqual(seen.rows, ['1 | <!--<script>', '2 | </script><b>x</b>', '3 | cudzy"sl\\ash']);
        assert.equal(seen.bold, 0);
        assert.equal(seen.title, 'Wrogie <!--<script> dane');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('boots the mock-up without the real customers', async () => {
        const p = await open('mockup.html');
        await p.waitFor(() => document.querySelectorAll('.offline-probe').length === 3, 'three tiles drawn');
        const text = await p.eval(() => document.body.textContent);
        assert.doesNotMatch(text, /Alfa Serwis|Beta Handel|Gamma/);
        assert.equal((await p.eval(drawn)).Lista.length, 2);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
