// A page that takes its modules from a module address (WQ_LIB, WQ_VER), as a host serves it: the
// program's invoice page without module files, served with the module files by a local HTTP server
// and opened in headless Chromium. A module runs only when its files are those whose SHA-256 and
// version the program wrote into the page; anything else is logged and never runs.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { Browser, TestPage, assemblePage, table } = require('../web/lib/harness');
const { moduleFile } = require('../web/modules/modules');

const COLLECTOR = '<script>window.__errors=[];window.addEventListener("error",function(e){window.__errors.push(String(e.message||e));});</script>\n';
const FETCH_LINE = 'Doczytanie z Orvixa wygl\u0105du i kodu kafelk\u00f3w (modu\u0142y): cal';
const TAMPERED = '\nwindow.__tampered = 1;';

describe('modules from the module address', () => {
    let browser;
    let folder;
    let server;
    let base;
    let requests;
    let serve;  // the page's globals and the files as the server hands them out, per test
    let manifest;  // what the program tells its pages of its module files
    before(async () => {
        folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-modlib-pages-'));
        execFileSync(process.env.ORVIX_INVOICE_PAGES, [folder], { stdio: ['ignore', 'pipe', 'inherit'] });
        const page = fs.readFileSync(path.join(folder, 'faktury-host.html'), 'utf8');
        const at = page.indexOf('<meta name="viewport"');
        assert.ok(at > 0);
        server = http.createServer((req, res) => {
            // The browser's own look for an icon is no request of the page.
            if (req.url !== '/favicon.ico') requests.push(req.url);
            const url = new URL(req.url, base);
            if (url.pathname === '/pulpit.html') {
                res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
                if (serve.page) return res.end(serve.page(serve.globals));
                return res.end(page.slice(0, at) + COLLECTOR + '<script>' + serve.globals + '</script>\n' + page.slice(at));
            }
            const name = url.pathname.replace(/^\/lib\//, '');
            if (serve.raw && serve.raw[name]) return serve.raw[name](req, res);
            if (!/^\/lib\/[a-z]+\.(css|js)$/.test(url.pathname) || !fs.existsSync(path.join(process.env.ORVIX_SOURCE_DIR, 'dashboards/assets/modules', name))) {
                res.writeHead(404);
                return res.end();
            }
            res.writeHead(200, { 'Content-Type': (name.endsWith('.js') ? 'text/javascript' : 'text/css') + '; charset=utf-8' });
            return res.end((serve.files[name] || ((t) => t))(moduleFile(name)));
        });
        await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
        base = 'http://127.0.0.1:' + server.address().port + '/';
        manifest = /var WQ_MODS = [^\n]*;/.exec(page)[0];
        browser = await Browser.launch();
    });
    after(async () => {
        if (browser) await browser.close();
        if (server) server.close();
        fs.rmSync(folder, { recursive: true, force: true });
    });

    async function open(globals, files, more) {
        requests = [];
        serve = Object.assign({ globals, files: files || {} }, more);
        const page = await browser.browser.newPage();
        await page.emulateTimezone('Europe/Warsaw');
        await page.setViewport({ width: 1280, height: 900 });
        const tp = new TestPage(page, base + 'pulpit.html', browser);
        page.on('pageerror', (err) => tp.pageErrors.push(String(err && err.message || err)));
        if (browser.last) await browser.last.close().catch(() => {});
        browser.last = page;
        await page.goto(base + 'pulpit.html', { waitUntil: 'load' });
        return tp;
    }
    const lib = (ver) => 'var WQ_LIB = ' + JSON.stringify(base + 'lib') + '; var WQ_VER = ' + JSON.stringify(ver) + ';';
    const file = (name) => base + 'lib/' + name + '?v=1.0.0.1';

    it('fetches the missing calendar module, checks it and draws the calendar with it', async () => {
        const p = await open(lib('1.0.0.1'));
        const seen = await p.waitFor(() => document.querySelector('.wq-cal-title') && (function () {
            return { log: WQ.diagList().filter((e) => /modu/i.test(e.m)).map((e) => e.k + ': ' + e.m),
                title: document.querySelector('.wq-cal-title').textContent,
                grid: getComputedStyle(document.querySelector('.wq-cal-m')).display };
        })(), 'the calendar drawn');
        assert.deepEqual(seen, { log: ['boot: ' + FETCH_LINE], title: 'Marzec 2025', grid: 'grid' });
        assert.deepEqual(requests, ['/pulpit.html', '/lib/cal.css?v=1.0.0.1', '/lib/cal.js?v=1.0.0.1']);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('logs and never runs modules whose files or version differ from what the page knows', async () => {
        const cases = [
            { name: 'a script with a line added: longer than the program\'s', ver: '1.0.0.1', files: { 'cal.js': (t) => t + TAMPERED },
                error: 'Modu\u0142 \u201ecal\u201d odrzucony: nie uda\u0142o si\u0119 pobra\u0107 ' + file('cal.js') + ' (wi\u0119kszy ni\u017c plik programu, ' +
                    Buffer.byteLength(moduleFile('cal.js')) + ' B).',
                requests: ['/lib/cal.css?v=1.0.0.1', '/lib/cal.js?v=1.0.0.1'] },
            { name: 'a script with a line in place of another of the same length', ver: '1.0.0.1', files: { 'cal.js': (t) => TAMPERED + t.slice(TAMPERED.length) },
                error: 'Modu\u0142 \u201ecal\u201d odrzucony: ' + file('cal.js') + ' ma inn\u0105 tre\u015b\u0107 ni\u017c cal.js wersji 1.0.0.1 programu.',
                requests: ['/lib/cal.css?v=1.0.0.1', '/lib/cal.js?v=1.0.0.1'] },
            { name: 'a style sheet changed: its script is not fetched', ver: '1.0.0.1', files: { 'cal.css': (t) => t.replace('display: grid', 'display: flex') },
                error: 'Modu\u0142 \u201ecal\u201d odrzucony: ' + file('cal.css') + ' ma inn\u0105 tre\u015b\u0107 ni\u017c cal.css wersji 1.0.0.1 programu.',
                requests: ['/lib/cal.css?v=1.0.0.1'] },
            { name: 'another version: nothing is fetched', ver: '1.0.0.2', files: { 'cal.js': (t) => t + TAMPERED },
                error: 'Modu\u0142y cal odrzucone: ' + base + 'lib/ podaje wersj\u0119 \u201e1.0.0.2\u201d, a strona zna modu\u0142y wersji \u201e1.0.0.1\u201d.',
                requests: [] },
        ];
        for (const c of cases) {
            const p = await open(lib(c.ver), c.files);
            const seen = await p.waitFor(() => /odrzucony/.test(document.querySelector('.wq-body').textContent) && (function () {
                return { log: WQ.diagList().filter((e) => /modu/i.test(e.m)).map((e) => e.k + ': ' + e.m),
                    calendars: document.querySelectorAll('.wq-cal').length, body: document.querySelector('.wq-body').textContent,
                    tampered: !!window.__tampered, styles: document.querySelectorAll('style').length };
            })(), c.name);
            assert.deepEqual(seen, { log: ['boot: ' + FETCH_LINE, 'error: ' + c.error], calendars: 0,
                body: 'Modu\u0142 \u201ecal\u201d tego kafelka zosta\u0142 odrzucony: ' + c.error.replace(/^.*? odrzucon[ye]: /, ''), tampered: false, styles: 1 }, c.name);
            assert.deepEqual(requests, ['/pulpit.html'].concat(c.requests), c.name);
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] }, c.name);
        }
    });

    // A calendar, which needs the module, beside a KPI and a text, which need none, with the
    // program's own manifest.
    function mixedPage(globals) {
        const def = { title: 'Moduły', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items: [
            { type: 'kpi', title: 'Obrót', source: 'kpi', uses: [], value: 'V', width: 4 },
            { type: 'text', title: 'Opis', text: 'Tekst bez modułu', width: 4 },
            { type: 'calendar', title: 'Kalendarz', source: 'ev', uses: [], start: 'START', text: 'TEMAT', width: 12 }] }] }] };
        const data = { at: '10.03.2025 11:58', src: { KPI: { keys: [], sets: [{ p: {}, d: table(['V'], [[4321]]) }] },
            EV: { keys: [], sets: [{ p: {}, d: table(['START', 'TEMAT'], [['2025-03-11', 'Spotkanie']]) }] } } };
        return assemblePage({ def, data, head: '<script>' + manifest + '\n' + globals + '</script>\n' });
    }
    const HUGE = 300 * 1024 * 1024;
    // Sends blanks in pieces of `size` bytes up to `total` bytes, `delay` ms apart, with or without
    // telling the length first; counts what went out until the browser hung up.
    function stream(total, { length, size, delay, sent }) {
        return (req, res) => {
            const piece = Buffer.alloc(size, 0x20);
            res.writeHead(200, Object.assign({ 'Content-Type': 'text/css' }, length ? { 'Content-Length': String(total) } : {}));
            let left = total, closed = false;
            res.on('close', () => { closed = true; });
            (function more() {
                if (closed || left <= 0) return res.end();
                const n = Math.min(left, piece.length);
                left -= n;
                sent.bytes += n;
                if (res.write(piece.subarray(0, n))) setTimeout(more, delay); else res.once('drain', more);
            })();
        };
    }

    it('refuses an oversized or trickling module file, logs why, and draws the tiles that need no module', async () => {
        const cases = [
            { name: '300 MiB, its length told', length: true, delay: 0, why: 'wi\u0119kszy ni\u017c plik programu, ' + Buffer.byteLength(moduleFile('cal.css')) + ' B)' },
            { name: '300 MiB, its length not told', length: false, delay: 0, why: 'wi\u0119kszy ni\u017c plik programu, ' + Buffer.byteLength(moduleFile('cal.css')) + ' B)' },
            { name: 'a trickle of 8 bytes every half second', length: false, trickle: true, why: 'brak pe\u0142nej odpowiedzi w ci\u0105gu 10 s' },
        ];
        for (const c of cases) {
            const sent = { bytes: 0 };
            // a trickle stays below the file's size: only time can stop it
            const total = c.trickle ? 1024 : HUGE;
            const how = c.trickle ? { size: 8, delay: 500 } : { size: 64 * 1024, delay: 0 };
            const p = await open(lib('1.0.0.1'), {}, { page: mixedPage, raw: { 'cal.css': stream(total, Object.assign({ length: c.length, sent }, how)) } });
            // the tiles without a module are drawn while the module is on its way
            const early = await p.waitFor(() => document.querySelector('.wq-kpi') && /4321/.test(document.querySelector('.wq-kpi').textContent.replace(/\s/g, '')) &&
                /Tekst bez modu/.test(document.body.textContent) &&
                { pending: WQ.modulesPending() }, c.name + ': tiles without a module');
            // a trickle holds up neither the page nor its other tiles
            if (c.trickle) assert.deepEqual(early, { pending: true }, c.name);
            const seen = await p.waitFor(() => /odrzucony/.test(document.querySelector('.wq-k-calendar .wq-body').textContent) && {
                log: WQ.diagList().filter((e) => /modu/i.test(e.m)).map((e) => e.k + ': ' + e.m),
                body: document.querySelector('.wq-k-calendar .wq-body').textContent,
                calendars: document.querySelectorAll('.wq-cal').length,
            }, c.name + ': refused');
            const logged = 'error: Modu\u0142 \u201ecal\u201d odrzucony: ';
            assert.equal(seen.log.length, 2, c.name + ': ' + JSON.stringify(seen.log));
            assert.equal(seen.log[0], 'boot: ' + FETCH_LINE, c.name);
            assert.ok(seen.log[1].startsWith(logged + 'nie uda\u0142o si\u0119 pobra\u0107 ' + file('cal.css') + ' (' + c.why), c.name + ': ' + seen.log[1]);
            assert.equal(seen.body, 'Modu\u0142 \u201ecal\u201d tego kafelka zosta\u0142 odrzucony: ' + seen.log[1].slice(logged.length), c.name);
            assert.equal(seen.calendars, 0, c.name);
            assert.deepEqual(requests, ['/pulpit.html', '/lib/cal.css?v=1.0.0.1'], c.name);
            // the page stopped reading long before the end
            assert.ok(sent.bytes < total / 4, c.name + ': ' + sent.bytes + ' bytes sent');
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] }, c.name);
        }
    });
});
