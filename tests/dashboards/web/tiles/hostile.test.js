// Hostile data in every kind: markup, quotes, "</script>" and javascript: links are shown as text and
// never run.
'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');
const fixture = require('./fixtures/allKinds');

const BAD = ['<img src=x onerror="window.__pwned=1">', '"><svg onload="window.__pwned=2">', '</script><script>window.__pwned=3</script>',
    "'-alert(1)-'", 'javascript:window.__pwned=4'];

// Every text cell of every source replaced by a hostile text (numbers stay numbers).
function hostileData() {
    const out = {};
    let k = 0;
    for (const [name, t] of Object.entries(fixture.SOURCES)) {
        out[name] = { columns: t.columns, rows: t.rows.map((r) => r.map((v) => (typeof v === 'string' ? BAD[k++ % BAD.length] : v))) };
    }
    return fixture.staticData(out);
}

function hostileDefinition() {
    const def = fixture.definition();
    const items = def.tabs[0].sections[0].items;
    for (const it of items) {
        if (it.type === 'image') { it.src = 'javascript:window.__pwned=5'; it.caption = BAD[0]; }
        if (it.type === 'file') { it.name = BAD[1]; it.ext = BAD[0]; it.date = BAD[2]; it.link = 'javascript:window.__pwned=6'; it.error = BAD[0]; }
        if (it.type === 'links') for (const l of it.links) { l.label = BAD[0]; l.desc = BAD[1]; l.tip = BAD[2]; l.action = { type: 'url', url: 'javascript:window.__pwned=7' }; }
        if (it.type === 'form') for (const f of it.fields) { f.label = BAD[0]; f.placeholder = BAD[1]; if (f.options) f.options = [[BAD[1], BAD[0]]]; }
        if (it.type === 'chart' && it.series) it.series = it.series.map((s) => Object.assign({}, s, { label: BAD[1] }));
        if (it.type === 'kpi' && it.badge) it.badge.text = '{ZALEGLE} ' + BAD[0];
        if (it.type === 'table') Object.assign(it, { filterRow: true, rowDetail: '*', columns: [{ column: 'NAZWA', title: BAD[0], kind: 'text', link: 'javascript:window.__pwned=8' }, { column: 'STAN', title: BAD[1], kind: 'badge' }] });
        if (it.type === 'stacked') it.note = BAD[2];
        // {{{ }}} of an html tile is raw by design: the author's own markup
        if (it.type === 'html') it.template = '<p class="mine">{{IMIE}} / {{HTML}}</p>';
        if (it.type === 'heatmap') it.cellTip = '{ROW} ' + BAD[0];
    }
    def.notices = [{ text: BAD[0], title: BAD[1] }];
    def.footer = { text: BAD[2] };
    return def;
}

describe('hostile data', () => {
    it('is shown as text in every kind and never runs', async () => {
        const browser = await Browser.launch();
        try {
            const p = await browser.open(assemblePage({ def: hostileDefinition(), data: hostileData(),
                extraJs: ['window.__opened = []; window.open = function (u) { window.__opened.push(String(u)); return null; };'] }), { width: 1400 });
            await p.waitFor(() => document.querySelector('[data-anchor="table"] .wq-tgrid') && !document.querySelector('.wq-wait'), 'every tile drawn');
            const text = await p.eval(() => document.getElementById('host').textContent);
            for (const b of BAD.slice(0, 3)) assert.ok(text.indexOf(b) >= 0, 'shown as text: ' + b);
            // click what can be clicked: links, a table link, a table row (its detail), a file's "open"
            await p.eval(() => {
                for (const b of document.querySelectorAll('.wq-lnk')) b.click();
                document.querySelector('[data-anchor="table"] a.wq-flink').click();
                document.querySelector('[data-anchor="table"] tr.wq-tr').click();
                for (const h of document.querySelectorAll('[data-tip]')) h.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: 5, clientY: 5 }));
            });
            const input = await p.eval(() => { const i = document.querySelector('[data-anchor="table"] .wq-fin'); i.focus(); return !!i; });
            assert.ok(input);
            await p.waitFor(() => document.querySelector('.wq-suggest'), 'suggestions of hostile values');
            const seen = await p.eval(() => ({
                pwned: window.__pwned,
                injected: document.querySelectorAll('#host img[src="x"], #host svg[onload], #host script, .wq-suggest img, #wq-tip img').length,
                handlers: [].filter.call(document.querySelectorAll('#host *'), (e) => [].some.call(e.attributes, (a) => /^on/i.test(a.name))).length,
                jsLinks: [].filter.call(document.querySelectorAll('#host [href], #host [src]'), (e) => /^\s*javascript:/i.test(e.getAttribute('href') || e.getAttribute('src'))).length,
                opened: window.__opened,
                detail: document.querySelector('[data-anchor="table"] .wq-detail dl').textContent,
                suggest: document.querySelector('.wq-suggest').textContent,
            }));
            assert.equal(seen.pwned, undefined);
            assert.equal(seen.injected, 0);
            assert.equal(seen.handlers, 0);
            assert.equal(seen.jsLinks, 0, 'no javascript: address in the page');
            assert.ok(seen.opened.every((u) => !/^\s*javascript:/i.test(u)), seen.opened.join());
            assert.ok(seen.detail.indexOf(BAD[0]) >= 0);
            assert.ok(seen.suggest.indexOf('<') >= 0 || seen.suggest.indexOf('javascript') >= 0 || seen.suggest.indexOf('"') >= 0);
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        } finally {
            await browser.close();
        }
    });
});

describe('markup markers in data', () => {
    it('are shown as text in text tiles and row details; the template\'s own markup still applies', async () => {
        const NAME = 'Kowalski **gruby** [klik](javascript:alert(3)) `kod` {@okres}';
        const browser = await Browser.launch();
        try {
            const def = {
                title: 'Znaczniki', now: '2025-03-10T12:00:00',
                filters: [{ key: 'okres', type: 'period', label: 'Okres', options: [['month', 'Miesiąc']], default: 'month' }],
                sections: [{ items: [
                    { type: 'text', title: 'Klient', source: 'k', uses: [], width: 6, anchor: 'text',
                        text: 'Klient: **{{NAZWA}}** ({{{NAZWA}}})\n\n[profil](https://example.com/k/{{ID}}) za {@okres}' },
                    { type: 'table', title: 'Tabela', source: 'k', uses: [], width: 12, anchor: 'table', rowDetail: 'Klient **{NAZWA}**\nNr {ID}' },
                ] }],
            };
            const data = { at: '10.03.2025 11:58', sig: 't', vary: {}, src: { K: { keys: [], sets: [{ p: {}, d: table(['NAZWA', 'ID'], [[NAME, 7]]) }] } } };
            const p = await browser.open(assemblePage({ def, data }));
            await p.waitFor(() => document.querySelector('[data-anchor="text"] .wq-text') && document.querySelector('[data-anchor="table"] tr.wq-tr'), 'drawn');
            await p.eval(() => document.querySelector('[data-anchor="table"] tr.wq-tr').click());
            await p.waitFor(() => document.querySelector('[data-anchor="table"] .wq-detail'), 'row detail');
            const seen = await p.eval(() => {
                const of = (sel) => { const e = document.querySelector(sel); return {
                    text: e.textContent, bold: [].map.call(e.querySelectorAll('b'), (b) => b.textContent),
                    links: [].map.call(e.querySelectorAll('a'), (a) => a.getAttribute('data-wq-go')),
                    code: e.querySelectorAll('code').length, live: e.querySelectorAll('[data-wq-fv]').length }; };
                return { text: of('[data-anchor="text"] .wq-text'), detail: of('[data-anchor="table"] .wq-detail') };
            });
            assert.deepEqual(seen.text, { text: 'Klient: ' + NAME + ' (' + NAME + ')profil za Marzec 2025', bold: [NAME],
                links: ['https://example.com/k/7'], code: 0, live: 1 });
            assert.deepEqual(seen.detail, { text: 'Klient ' + NAME + 'Nr 7', bold: [NAME], links: [], code: 0, live: 0 });
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        } finally {
            await browser.close();
        }
    });
});
