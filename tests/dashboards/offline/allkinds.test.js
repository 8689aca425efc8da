// A saved offline page that the program wrote from a Firebird database with a tile of every kind,
// opened from file:// in headless Chromium with the real renderers and modules: each tile draws the
// rows of its source, the diagnostics list holds no error and nothing but map tiles is asked for.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Browser } = require('../web/lib/harness');

const NOW = Date.parse('2026-03-15T11:00:00Z'); // the dashboard's own "now", 12:00 in Warsaw
const CLIENTS = ['Alfa Serwis Sp. z o.o.', 'Beta Handel', 'Gamma Trans', 'Alfa Serwis Sp. z o.o.'];
const COLLECTOR = '<script>window.__errors=[];window.addEventListener("error",function(e){window.__errors.push(String(e.message||e));});</script>\n';

// What each tile shows of its rows, by tile title; each check reads the body of one tile.
const KINDS = [
    ['Obroty', 'kpi', (b) => b.querySelector('.wq-kv').textContent.replace(/\s/g, ' '), '1 000,9 zł'],
    ['Wg klienta', 'chart', (b) => b.querySelectorAll('.wq-bar').length, 4],
    ['Licznik', 'gauge', (b) => /50\s*%/.test(b.querySelector('.wq-gval').textContent), true],
    ['Tabela', 'table', (b) => [].map.call(b.querySelectorAll('tr.wq-tr'), (tr) => tr.children[2].textContent), 'CLIENTS'],
    ['Lista', 'list', (b) => [].map.call(b.querySelectorAll('.wq-li-label'), (l) => l.textContent), 'CLIENTS'],
    ['Struktura', 'stacked', (b) => b.querySelectorAll('.wq-stk-bar i').length, 4],
    ['', 'text', (b) => b.querySelector('.wq-text').innerHTML, '<p>Razem <b>4</b> pozycji</p>'],
    ['Ciepło', 'heatmap', (b) => [].map.call(b.querySelectorAll('.wq-htab tr'), (tr) => [].map.call(tr.children, (c) => c.textContent).join('|')),
        ['|Pompa|Zawór|Filtr', 'Północ|100,5|200|', 'Południe|300,3||400,1']],
    ['Zestawienie', 'pivot', (b) => [].map.call(b.querySelectorAll('.wq-ptab tr'), (tr) => [].map.call(tr.children, (c) => c.textContent).join('|')),
        ['|2025|2026', 'Północ|–|300,5', 'Południe|300,3|400,1']],
    ['Skróty', 'links', (b) => [].map.call(b.querySelectorAll('.wq-lnk'), (l) => l.textContent), ['Strona firmy', 'Tabela niżej']],
    ['Kalendarz', 'calendar', (b) => [].map.call(b.querySelectorAll('.wq-cal-tx'), (e) => e.textContent), ['Alfa Serwis Sp. z o.o.']],
    // Only the rows inside the shown months (February to July) get a bar.
    ['Harmonogram', 'timeline', (b) => [].map.call(b.querySelectorAll('.wq-tl-row:not(.wq-tl-head)'), (r) =>
        r.querySelector('.wq-tl-lab').textContent + ':' + r.querySelectorAll('.wq-tl-bar').length), ['Beta Handel:1', 'Alfa Serwis Sp. z o.o.:1']],
    ['Mapa', 'map', (b) => b.querySelectorAll('.wq-mk').length, 4],
];

describe('saved page of every tile kind', () => {
    let browser, folder, p;
    const requests = [];
    before(async () => {
        folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-all-kinds-'));
        execFileSync(process.env.ORVIX_OFFLINE_PAGES, [folder], { stdio: ['ignore', 'pipe', 'inherit'] });
        const file = path.join(folder, 'allkinds.html');
        const html = fs.readFileSync(file, 'utf8');
        const at = html.indexOf('<meta name="viewport"');
        assert.ok(at > 0);
        browser = await Browser.launch();
        p = await browser.open(html.slice(0, at) + COLLECTOR + html.slice(at), { now: NOW, width: 1600, height: 1200, file: path.join(folder, 'otwarta.html') });
        p.page.on('request', (r) => requests.push(r.url()));
    });
    after(async () => {
        if (browser) await browser.close();
        fs.rmSync(folder, { recursive: true, force: true });
    });

    it('draws every kind from its rows with the real renderers', async () => {
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-mk').length === 4 && document.querySelector('.wq-cal-tx'), 'every tile drawn');
        const kinds = await p.eval(() => WQ._s.nodes.map((n) => [n.def.title || '', n.def.type]));
        assert.deepEqual(kinds, KINDS.map((k) => [k[0], k[1]]));
        for (const [title, kind, check, want] of KINDS) {
            const got = await p.waitFor((t, k, fn, w) => {
                const n = WQ._s.nodes.filter((x) => (x.def.title || '') === t && x.def.type === k)[0];
                const b = document.getElementById('wq-b-' + n.id);
                const v = b && new Function('return ' + fn)()(b);
                return JSON.stringify(v) === JSON.stringify(w) ? { v } : null;
            }, kind + ' "' + title + '"', title, kind, check.toString(), want === 'CLIENTS' ? CLIENTS : want).catch((e) => ({ e: e.message }));
            assert.ok(got && !got.e, kind + ': ' + (got && got.e));
        }
    });

    it('logs no error, opens the diagnostics panel and asks for nothing but map tiles', async () => {
        const errors = await p.eval(() => WQ.diagList().filter((e) => e.k === 'error').map((e) => e.m));
        assert.deepEqual(errors, []);
        await p.page.keyboard.down('Control');
        await p.page.keyboard.down('Shift');
        await p.page.keyboard.press('KeyL');
        await p.page.keyboard.up('Shift');
        await p.page.keyboard.up('Control');
        await p.waitFor(() => document.querySelector('.wq-log'), 'diagnostics panel');
        const clean = await p.clean();
        assert.deepEqual(clean.errors, []);
        assert.deepEqual(clean.blocked.filter((u) => !/^https:\/\/tile\.openstreetmap\.org\/\d+\/\d+\/\d+\.png$/.test(u)), []);
        assert.deepEqual(requests.filter((u) => !/^(file|data):/.test(u) && !/^https:\/\/tile\.openstreetmap\.org\//.test(u)), []);
    });
});
