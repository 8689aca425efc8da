// The diagnostics panel in headless Chromium: the key, the filters, copies, exports and the report,
// and reopening from the session.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser } = require('../lib/harness');
const { modulePage, dashboard, staticData, table } = require('./modules');

const HOSTILE = '=HYPERLINK("x");<b>"q"</b>';
// The clipboard and downloads of the page, recorded: clipboard texts and saved files (name, text).
const RECORD_IO = `
window.__clip = []; window.__saved = [];
navigator.clipboard.writeText = function (t) { window.__clip.push(t); return Promise.resolve(); };
var realCreate = URL.createObjectURL;
URL.createObjectURL = function (blob) {
  var entry = { type: blob.type, text: null };
  window.__saved.push(entry);
  blob.text().then(function (t) { entry.text = t; });
  return realCreate.call(URL, blob);
};
HTMLAnchorElement.prototype.click = function () { window.__saved[window.__saved.length - 1].name = this.download; };
`;

function page(extraSources) {
    const def = dashboard([
        { type: 'probe', title: 'Obroty', source: 'obroty', width: 6 },
        { type: 'probe', title: HOSTILE, source: HOSTILE, width: 6 },
    ]);
    const data = staticData(Object.assign({ obroty: table(['N'], [[1]]) }, extraSources || {}), {
        build: { start: '2025-03-10T11:58:01.250', ms: 5000, runs: 2 },
    });
    data.src.OBROTY.sets[0].m = { t: 'sql;dur=12,json;dur=3', o: 5, ms: 15 };
    return { def, data };
}

const PROBE = `WQ.registerTile('probe', { draw: function (def, table) { return '<div class="probe">' + WQ.table(table).length + '</div>'; } });`;
const rows = () => [].map.call(document.querySelectorAll('.wq-log-t tbody tr:not(.wq-log-tm)'), (tr) =>
    [].map.call(tr.querySelectorAll('td'), (td) => td.textContent));
const key = async (p) => {
    await p.page.keyboard.down('Control');
    await p.page.keyboard.down('Shift');
    await p.page.keyboard.press('KeyL');
    await p.page.keyboard.up('Shift');
    await p.page.keyboard.up('Control');
};

describe('diagnostics panel', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('Ctrl+Shift+L opens and closes it; it reopens by itself in the same tab until closed', async () => {
        const { def, data } = page();
        const html = modulePage({ def, data, extraJs: [PROBE] }, ['log']);
        const p = await browser.open(html, { file: require('node:path').join(browser.pagesDir, 'diag.html') });
        const tiles = () => document.querySelectorAll('.probe, .wq-err').length === 2;
        await p.waitFor(tiles, 'tiles');
        assert.equal(await p.eval(() => !!document.querySelector('.wq-log')), false);
        await key(p);
        const title = await p.waitFor(() => { const t = document.querySelector('.wq-log-title'); return t && t.textContent; }, 'open');
        assert.equal(title, 'Log działania pulpitu – Ctrl+Shift+L włącza i wyłącza');
        await p.page.reload({ waitUntil: 'load' });
        await p.waitFor(() => document.querySelector('.wq-log'), 'reopened after a reload');
        await key(p);
        await p.waitFor(() => !document.querySelector('.wq-log'), 'closed');
        await p.page.reload({ waitUntil: 'load' });
        await p.waitFor(tiles, 'tiles again');
        assert.equal(await p.eval(() => !!document.querySelector('.wq-log')), false);
        assert.deepEqual((await p.clean()).errors, []);
    });

    // A page whose hostile source failed after 40 ms, with the diagnostics panel open.
    const openHostilePanel = async () => {
        const { def, data } = page({ [HOSTILE]: table(['N'], [[2], [3]]) });
        data.src[HOSTILE.toUpperCase()].sets[0].m = { t: 'sql;dur=40', o: 9, ms: 40 };
        data.src[HOSTILE.toUpperCase()].sets[0].e = 'Błąd <i>zapytania</i>';
        const p = await browser.open(modulePage({ def, data, extraJs: [PROBE, RECORD_IO] }, ['log']));
        await p.waitFor(() => document.querySelectorAll('.probe, .wq-err').length === 2, 'tiles');
        await p.eval(() => WQ.openDiag());
        await p.waitFor(() => document.querySelector('.wq-log-t'), 'panel');
        return p;
    };

    it('filters by kind, tile, duration and text; copies and exports hold the visible entries as text', async () => {
        const p = await openHostilePanel();
        const select = (cls, value) => p.eval((c, v) => { const s = document.querySelector(c); s.value = v; s.dispatchEvent(new Event('change', { bubbles: true })); }, cls, value);
        const type = (cls, value) => p.eval((c, v) => { const s = document.querySelector(c); s.value = v; s.dispatchEvent(new Event('input', { bubbles: true })); }, cls, value);

        await select('.wq-log-kind', 'load');
        const loads = await p.eval(rows);
        assert.ok(loads.length >= 4, 'build entries and page loads');
        assert.ok(loads.every((r) => /Orvix|strona/.test(r[2])), 'loads only');
        const build = loads.filter((r) => r[6] === 'budowa pliku offline');
        assert.deepEqual(build.map((r) => [r[2], r[5], r[8]]), [['Orvix', 'Budowa pliku (Orvix)', '5000'], ['Orvix', 'OBROTY', '15']]);
        assert.match(await p.eval(() => document.querySelector('.wq-log-tm').textContent), /SQL 12 ms.*JSON 3 ms/);
        await select('.wq-log-kind', 'error');
        assert.deepEqual((await p.eval(rows)).map((r) => r[3]), (await p.eval(rows)).map(() => 'błąd'));
        const errs = await p.eval(rows);
        assert.ok(errs.some((r) => r[2] === 'Orvix' && r[5] === HOSTILE.toUpperCase() && r[7].indexOf('Błąd <i>zapytania</i>') >= 0), 'the build error as text');
        assert.ok(errs.some((r) => r[2] === 'strona' && r[5] === HOSTILE), 'the page load of the tile: ' + JSON.stringify(errs));
        await select('.wq-log-kind', '');
        await select('.wq-log-tile', 'Obroty');
        const ofTile = await p.eval(rows);
        assert.ok(ofTile.length >= 1 && ofTile.every((r) => r[4] === 'Obroty'), 'entries of one tile');
        await select('.wq-log-tile', '');
        await type('.wq-log-min', '2000');
        assert.deepEqual((await p.eval(rows)).map((r) => r[8]), ['5000']);
        await type('.wq-log-min', '');
        await type('.wq-log-q', 'hyperlink');
        const found = await p.eval(rows);
        assert.ok(found.length >= 1 && found.every((r) => r.join(' ').toLowerCase().indexOf('hyperlink') >= 0));
        assert.equal(await p.eval(() => document.querySelectorAll('.wq-log b, .wq-log i').length), 0, 'no markup from values');

        await p.eval(() => document.querySelector('[data-wq-log="tab"]').click());
        await p.eval(() => document.querySelector('[data-wq-log="csv"]').click());
        await p.eval(() => document.querySelector('[data-wq-log="json"]').click());
        await p.eval(() => document.querySelector('[data-wq-log="rep"]').click());
        const io = await p.waitFor(() => window.__clip.length === 2 && window.__saved.length === 2 && window.__saved.every((s) => s.text !== null) &&
            { clip: window.__clip, saved: window.__saved }, 'copies and files');
        const visible = found.length;
        assert.equal(io.clip[0].split('\n').length, visible + 1, 'header and the visible entries');
        assert.ok(io.clip[0].startsWith('Czas\t+ms\tKto'));
        assert.ok(io.clip[1].startsWith('=== Diagnostyka pulpitu Orvix ===\n'));
        const [csv, json] = io.saved;
        assert.equal(csv.name, 'log-pulpitu.csv');
        const lines = csv.text.replace(/^\ufeff/, '').split('\r\n').filter(Boolean);
        assert.equal(lines.length, visible + 1);
        assert.ok(lines.slice(1).some((l) => l.indexOf('"\'=HYPERLINK(""X"");<B>""Q""</B>"') >= 0), 'quoted, formula kept as text: ' + lines.join(' / '));
        for (const l of lines) assert.match(l, /^("([^"]|"")*";)*"([^"]|"")*"$/);
        assert.equal(json.name, 'log-pulpitu.json');
        const parsed = JSON.parse(json.text);
        assert.equal(parsed.length, visible);
        assert.ok(parsed.some((e) => e.src === HOSTILE.toUpperCase()));

        // The page goes on logging (a layout pass may come after the click): what was there before is gone.
        await p.eval(() => {
            window.__clearedAt = WQ.pnow();
            document.querySelector('[data-wq-log="clr"]').click();
            setTimeout(() => WQ.log('layout', 'układ po wyczyszczeniu'), 0);
        });
        await p.waitFor(() => {
            const list = WQ.diagList();
            return list.every((e) => e.t >= window.__clearedAt) && document.querySelector('.wq-log-count').textContent.endsWith(' / ' + list.length);
        }, 'cleared');
        assert.equal(await p.eval(() => window.__pwn), undefined);
    });
    it('copies errors, sources and slowest tiles, and the report holds the same blocks after its first line', async () => {
        const p = await openHostilePanel();
        const copies = {};
        for (const what of ['err', 'src', 'slow', 'rep']) {
            await p.eval((w) => document.querySelector('.wq-log-b[data-wq-log="' + w + '"]').click(), what);
            copies[what] = await p.waitFor((n) => window.__clip.length === n && window.__clip[n - 1], 'copy ' + what, Object.keys(copies).length + 1);
        }
        const lines = (t) => t.split('\n');
        const err = lines(copies.err), src = lines(copies.src), slow = lines(copies.slow);
        assert.ok(err.length >= 2 && err.slice(1).every((l) => /zapytania/.test(l)), copies.err);
        assert.equal(src[0], 'Źródło\tWczytań\tŁącznie [ms]\tNajdłużej [ms]');
        // the two saved sources with their recorded times, among the page's own entries
        assert.ok(src.some((l) => /^obroty\t1\t15\t15$/i.test(l)), copies.src);
        assert.ok(src.some((l) => l.indexOf('HYPERLINK') >= 0 && /\t1\t40\t40$/.test(l)), copies.src);
        assert.equal(slow[0], 'Kafelek\tNajdłużej [ms]');
        const slowMs = slow.slice(1).map((l) => +l.split('\t')[1]);
        assert.ok(slowMs.length >= 2 && slowMs.every((v, i) => i === 0 || slowMs[i - 1] >= v), 'slowest first: ' + slowMs);
        for (const [head, block] of [['--- Błędy ---', copies.err], ['--- Źródła ---', copies.src], ['--- Najwolniejsze kafelki ---', copies.slow]])
            assert.ok(copies.rep.indexOf(head + '\n' + block + '\n\n') > 0, head);
        assert.match(lines(copies.rep)[3], /^Wpisów: \d+, błędów: [1-9]\d*$/);
        assert.deepEqual((await p.clean()).errors, []);
    });
});
