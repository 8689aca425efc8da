// The dashboard page tests' harness: the runtime's script and style sheet as the program embeds them,
// a page assembled the way the offline builder lays it out, and headless Chromium driven by
// puppeteer-core with a profile per browser, the Warsaw time zone, a fixed clock and no network.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { clockSource } = require('./clock');

const SOURCE_DIR = process.env.ORVIX_SOURCE_DIR || path.resolve(__dirname, '../../../..');
const ASSETS = path.join(SOURCE_DIR, 'dashboards/assets');
const CHROMIUM = process.env.ORVIX_CHROMIUM || '/usr/bin/chromium';
// How long a wait for the page lasts before it fails: a busy machine's Chromium decides how long a
// page takes to start, load and draw, so the bound only ends a broken case.
const WAIT_MS = +(process.env.ORVIX_WAIT_MS || 120000);
// The instant the page clock starts at: 10 March 2025, 12:00 in Warsaw.
const FIXED_NOW = Date.parse('2025-03-10T11:00:00Z');

// The files of a folder joined in file-name order, as DashboardJs() and DashboardCss() are.
function joined(folder, ext) {
    const dir = path.join(ASSETS, folder);
    return fs.readdirSync(dir).filter((n) => n.endsWith(ext)).sort().map((n) => fs.readFileSync(path.join(dir, n), 'utf8')).join('');
}
const runtimeJs = () => joined('js', '.js');
const runtimeCss = () => joined('css', '.css');

function escapeScriptEnd(text) { return String(text).replace(/<\/(script)/gi, '<\\/$1'); }
function escapeClosingTags(json) { return String(json).replace(/<\//g, '<\\/'); }
function htmlEscape(text) { return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;'); }

// An error collector, the head's first script: every error and rejected promise of the page.
const ERROR_COLLECTOR = '<script>window.__errors=[];window.addEventListener("error",function(e){window.__errors.push(String(e.message||e));});' +
    'window.addEventListener("unhandledrejection",function(e){window.__errors.push("rejection: "+String(e.reason&&e.reason.message||e.reason));});</script>\n';

// The page as the offline builder assembles it: skeleton, style sheet, main script, the scripts a
// dashboard adds, the static data block and the boot call.
// Each page gets a state key of its own unless a test shares one on purpose: a browser's pages share
// localStorage.
let pageSerial = 0;
function assemblePage({ def, data, stateKey = 'pulpit_t' + (++pageSerial) + '_' + process.pid + '_s', extraJs = [], extraCss = '', icons = null, title, head = '' } = {}) {
    const t = title !== undefined ? title : (def && def.title) || 'Pulpit';
    let html = '<!DOCTYPE html>\n<html lang="pl"><head><meta charset="utf-8"><meta http-equiv="X-UA-Compatible" content="IE=edge">\n';
    html += ERROR_COLLECTOR + head;
    html += '<meta name="viewport" content="width=device-width, initial-scale=1">\n';
    html += '<title>' + htmlEscape(t) + '</title>\n<style>\n' + runtimeCss() + '\n</style>\n';
    if (extraCss) html += '<style>\n' + extraCss + '</style>\n';
    html += '</head><body>\n<div id="host"></div><div id="wq-tip"></div><div id="wq-toast"></div><div id="wq-modal"></div><div id="wq-pop"></div>\n';
    if (icons) html += '<script>var WQ_ICO=' + escapeClosingTags(JSON.stringify(icons)) + ';</script>\n';
    html += '<script>\n' + escapeScriptEnd(runtimeJs()) + '\n</script>\n';
    for (const js of [].concat(extraJs)) html += '<script>\n' + escapeScriptEnd(js) + '\n</script>\n';
    html += '<script type="application/json" id="wq-static">' + escapeClosingTags(JSON.stringify(data || {})) + '</script>\n';
    html += '<script>WQ.boot(' + escapeClosingTags(JSON.stringify(def || {})) + ',\n{"stateKey":' + JSON.stringify(stateKey) + ',"staticEl":"wq-static"});</script>\n</body></html>\n';
    return html;
}

// A test renderer that the pages add, the way a dashboard's own script registers a kind: it counts
// its draws per tile and shows the table's first cell or row count.
const PROBE_KIND = `
window.__draws = {};
WQ.registerTile('probe', {
  minWidth: 200,
  draw: function (def, table, width, st, node) {
    window.__draws[node.id] = (window.__draws[node.id] || 0) + 1;
    var rows = WQ.table(table);
    var h = '<div class="probe" data-rows="' + rows.length + '" data-width="' + width + '">';
    for (var i = 0; i < rows.length && i < 50; i++) {
      var r = rows[i], cells = [];
      for (var k in r) cells.push(WQ.esc(r[k]));
      h += '<div class="probe-row"' + (def.rowAction ? WQ.act(def.rowAction, { node: node }) : '') + ' data-wq-row="' + i + '">' + cells.join(' | ') + '</div>';
    }
    return h + '</div>';
  }
});
`;

// Table JSON from column names and rows; a column of numbers only is typed "number".
function table(columns, rows) {
    return {
        columns: columns.map((name, i) => ({ name, type: rows.length && rows.every((r) => typeof r[i] === 'number' || r[i] === null) ? 'number' : 'text' })),
        rows,
    };
}

// The number of keys in a page's localStorage; null when the page is gone or has none to read.
async function storageSize(page) {
    if (!page || page.isClosed()) return null;
    try {
        return await page.evaluate(() => localStorage.length);
    } catch (e) {
        return null;
    }
}

class Browser {
    // scrollbars: drawn and taking their width, as on a desktop, instead of hidden (puppeteer's default).
    static async launch({ scrollbars = false } = {}) {
        const puppeteer = require('puppeteer-core');
        const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-web-profile-'));
        const browser = await puppeteer.launch({
            executablePath: CHROMIUM,
            headless: true,
            ignoreDefaultArgs: scrollbars ? ['--hide-scrollbars'] : [],
            userDataDir: profile,
            timeout: WAIT_MS,
            env: Object.assign({}, process.env, { TZ: 'Europe/Warsaw' }),
            args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', '--allow-file-access-from-files',
                // Pages of earlier tests must not slow the timers of the one under test.
                '--overscroll-history-navigation=0', '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
        });
        const b = new Browser();
        b.browser = browser;
        b.profile = profile;
        b.pagesDir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvix-web-pages-'));
        b.count = 0;
        return b;
    }

    async close() {
        try { await this.browser.close(); } finally {
            fs.rmSync(this.profile, { recursive: true, force: true });
            fs.rmSync(this.pagesDir, { recursive: true, force: true });
        }
    }

    // Writes the html to a file of its own and opens it; returns a TestPage.
    // Under load Chromium now and then gives a new page an empty localStorage that stays empty
    // while the browser holds the keys (the next page sees them). The pages never remove a key,
    // so a store smaller than the last page left is the browser's: the page is opened again.
    async open(html, options = {}) {
        const stored = await storageSize(this.last);
        for (let attempt = 1; ; ++attempt) {
            const tp = await this.openOnce(html, options);
            if (stored === null || attempt === 5 || (await storageSize(tp.page)) >= stored) return tp;
        }
    }

    async openOnce(html, { clock = 'fixed', now = FIXED_NOW, width = 1280, height = 900, hash = '', touch = false, file = null } = {}) {
        const name = file || path.join(this.pagesDir, 'page' + (++this.count) + '.html');
        fs.writeFileSync(name, html);
        const page = await this.browser.newPage();
        page.setDefaultTimeout(WAIT_MS);
        const tp = new TestPage(page, name, this);
        await page.emulateTimezone('Europe/Warsaw');
        await page.setViewport({ width, height, hasTouch: touch, isMobile: false });
        await page.evaluateOnNewDocument(clockSource(now, clock));
        await page.evaluateOnNewDocument(TOAST_RECORDER);
        await page.setRequestInterception(true);
        page.on('request', (req) => {
            const url = req.url();
            if (/^(file|data|blob|about):/i.test(url)) return req.continue();
            tp.blocked.push(url);
            return req.abort('blockedbyclient');
        });
        page.on('pageerror', (err) => tp.pageErrors.push(String(err && err.message || err)));
        if (this.last) await this.last.close().catch(() => {});
        this.last = page;
        await page.goto('file://' + name + hash, { waitUntil: 'load' });
        return tp;
    }
}

// Keeps every toast the page shows, so a test under a busy machine still sees one that the
// page's real timer hid before the next poll.
const TOAST_RECORDER = `(${function () {
    var shown = window.__toasts = [];
    new MutationObserver(function (records) {
        var el = document.getElementById('wq-toast');
        if (!el || !/\bwq-show\b/.test(el.className)) return;
        for (var i = 0; i < records.length; i++) {
            if (records[i].target === el || el.contains(records[i].target)) {
                shown.push({ html: el.innerHTML, text: el.textContent });
                return;
            }
        }
    }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
}.toString()})();`;

class TestPage {
    constructor(page, file, browser) {
        this.page = page;
        this.file = file;
        this.browser = browser;
        this.blocked = [];
        this.pageErrors = [];
    }
    eval(fn, ...args) { return this.page.evaluate(fn, ...args); }
    // Waits until fn (run in the page) returns a truthy value; returns it. Fails with `what`.
    // Polls from Node: under the manual clock the page's own timers stand still, so an in-page
    // poller (waitForFunction) would check once and never again.
    async waitFor(fn, what, ...args) {
        const deadline = Date.now() + WAIT_MS;
        let lastError = null;
        for (;;) {
            try {
                const h = await this.page.evaluateHandle(fn, ...args);
                if (await h.evaluate((v) => !!v)) return await h.jsonValue();
                await h.dispose();
                lastError = null;
            } catch (e) {
                lastError = e; // a navigation in flight, or the condition threw
            }
            if (Date.now() >= deadline) break;
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        let errs = this.pageErrors.slice();
        try { errs = errs.concat(await this.errors()); } catch (x) { /* the page may be gone */ }
        let diag = '';
        try { diag = await this.page.evaluate(() => JSON.stringify(window.WQ && WQ.diagList ? WQ.diagList().slice(-8) : null)); } catch (x) { /* gone */ }
        throw new Error('timed out waiting for ' + (what || fn.toString()) + ' after ' + WAIT_MS + ' ms' +
            (lastError ? ' (last check threw: ' + lastError.message + ')' : '') +
            (errs.length ? '; page errors: ' + errs.join(' | ') : '') + '; last log: ' + diag);
    }
    // Manual clock: runs the timers due within ms.
    tick(ms) { return this.page.evaluate((m) => window.__clock.tick(m), ms); }
    // Manual clock: runs zero-delay timers until none is left (answers of the static provider).
    async settle() {
        for (let i = 0; i < 100; i++) if (!(await this.tick(0))) return;
        throw new Error('settle: timers keep coming');
    }
    errors() { return this.page.evaluate(() => window.__errors.slice()); }
    toastText() { return this.page.evaluate(() => { var t = document.getElementById('wq-toast'); return t.className ? t.textContent : ''; }); }
    // Waits for a toast, shown since the last one waited for, whose text is `text` (or matches the
    // RegExp); returns its inner HTML.
    async waitToast(text) {
        const re = text instanceof RegExp ? [text.source, text.flags] : null;
        const found = await this.waitFor((t, r, from) => {
            var list = window.__toasts || [];
            for (var i = from; i < list.length; i++) {
                if (r ? new RegExp(r[0], r[1]).test(list[i].text) : list[i].text === t) return { at: i, html: list[i].html, text: list[i].text };
            }
            return null;
        }, 'toast ' + text, re ? null : text, re, this.toastsSeen || 0);
        this.toastsSeen = found.at + 1;
        return found.html;
    }
    // The text of the toast waitToast found last.
    async waitToastText(text) {
        await this.waitToast(text);
        return this.eval((i) => window.__toasts[i].text, this.toastsSeen - 1);
    }
    async clean() {
        return { errors: (await this.errors()).concat(this.pageErrors), blocked: this.blocked.slice() };
    }
    close() { return this.page.close(); }
}

module.exports = { assemblePage, Browser, TestPage, table, runtimeJs, runtimeCss, PROBE_KIND, FIXED_NOW, SOURCE_DIR, WAIT_MS };
