// Page-wide behaviour: templates and markup, live filter names, stored state and the "_r" snapshot,
// capture mode, the diagnostics list, and hostile data that must stay text.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, PROBE_KIND, table, FIXED_NOW } = require('./lib/harness');
const fixture = require('./fixtures/threeTabs');

// A kind that shows its row and tile templates, as text and html tiles do.
const TEMPLATE_KIND = `
WQ.registerTile('tpl', {
  draw: function (def, t) {
    var rows = WQ.table(t), h = '';
    for (var i = 0; i < rows.length; i++) h += '<div class="tr">' + WQ.subst(def.row, rows[i], true) + '</div>';
    return h + '<div class="tt">' + WQ.tileTemplate(def.tile, rows[0] || {}, true) + '</div>' + (def.text ? '<div class="md">' + WQ.markup(def.text) + '</div>' : '');
  }
});`;

describe('page', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('templates, markup and "{@key}" names follow the filter', async () => {
        const d = {
            now: '2025-03-10',
            filters: [{ key: 'okres', type: 'period', options: ['month', 'ytd'], default: 'month' }, { key: 'pilne', type: 'check' }],
            tabs: [{ title: 'T', sections: [{ title: 'Okres: {@okres}', desc: 'Pierwszy **gruby** i `kod`\ndruga linia\n\n[Do karty](goto:T/Karta) {@pilne}', items: [
                { type: 'tpl', title: 'Karta', source: 's', uses: [], row: '{NAZWA}: {KWOTA:money} <a href="x?q={NAZWA:url}">{BRAK}</a> {PUSTE}', tile: '{{NAZWA}}|{{{HTML}}}|{{KWOTA:pct}}|{{NIC}}' },
            ] }] }],
        };
        const data = { at: 'x', vary: { okres: ['ytd'], pilne: ['1'] }, src: { S: { keys: [], sets: [{ p: {}, d: table(['NAZWA', 'KWOTA', 'HTML', 'PUSTE'], [['A&B c', 1234.5, '<i>ok</i>', null]]) }] } } };
        const p = await browser.open(assemblePage({ def: d, data, extraJs: [TEMPLATE_KIND] }));
        await p.waitFor(() => document.querySelector('#wq-b-n0 .tt'), 'drawn');
        const got = await p.eval(() => ({ tr: document.querySelector('.tr').innerHTML.replace(/&nbsp;/g, '\u00a0'), tt: document.querySelector('.tt').innerHTML.replace(/&nbsp;/g, '\u00a0'),
            desc: document.querySelector('.wq-desc').innerHTML, title: document.querySelector('.wq-st').textContent }));
        assert.equal(got.tr, 'A&amp;B c: 1\u00a0235\u00a0z\u0142 <a href="x?q=A%26B%20c">{BRAK}</a> \u2014');
        assert.equal(got.tt, 'A&amp;B c|<i>ok</i>|1\u00a0234,5\u00a0%|');
        assert.equal(got.desc, '<p>Pierwszy <b>gruby</b> i <code>kod</code><br>druga linia</p><p><a href="#" class="wq-link" data-wq-go="goto:T/Karta">Do karty</a> ' +
            '<span class="wq-fv" data-wq-fv="pilne">nie</span></p>');
        assert.equal(got.title, 'Okres: Marzec 2025');
        await p.eval(() => document.querySelector('#wq-f0 .wq-seg:nth-child(2)').click());
        await p.waitFor(() => document.querySelector('.wq-st').textContent === 'Okres: Rok 2025 (do dzi\u015b)', 'section title follows');
        await p.eval(() => WQ.setFilter(WQ.findFilter('pilne'), '1'));
        await p.waitFor(() => document.querySelector('[data-wq-fv="pilne"]').textContent === 'tak', 'check name follows');
        // The flash lasts 1.9 s on the page's own timer: read it in the same step as the click.
        assert.equal(await p.eval(() => { document.querySelector('.wq-link').click(); return document.getElementById('wq-t-n0').className.indexOf('wq-flash') >= 0; }), true,
            'link goes to the tile');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('stored state v 1 restores tab, closed sections and theme; other shapes and broken storage are ignored', async () => {
        const key = 'pulpit_state_' + process.pid;
        const html = assemblePage({ def: fixture.definition(), data: fixture.staticData(), extraJs: [PROBE_KIND], stateKey: key });
        let p = await browser.open(html);
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot');
        await p.eval(() => { WQ.showTab(1); WQ.toggleSection('1.1', false); WQ.toggleSection('0.0', true); WQ.setTheme('nord', true); });
        const stored = await p.eval((k) => JSON.parse(localStorage.getItem(k)), key);
        assert.deepEqual(stored, { v: 1, tab: 1, vals: {}, closed: { '1.1': false }, tiles: {}, theme: 'nord', dark: true });
        p = await browser.open(html);
        await p.waitFor(() => document.querySelector('#wq-b-n4 .probe'), 'reopened on the second tab with the section open');
        assert.deepEqual(await p.eval(() => [WQ._s.tab, document.getElementById('host').className]), [1, 'wq-host wq-static wq-th-nord wq-dark']);
        for (const bad of ['{"v":2,"tab":2}', 'not json', '[1]']) {
            await p.eval((k, v) => localStorage.setItem(k, v), key, bad);
            p = await browser.open(html);
            await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot on the first tab for ' + bad);
            assert.equal(await p.eval(() => WQ._s.tab), 0, bad);
        }
        // Storage that throws: the page starts from the definition.
        const broken = html.replace('<script>\n', '<script>\nObject.defineProperty(window, "localStorage", { get: function () { throw new Error("off"); } });\n');
        p = await browser.open(broken);
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot without storage');
        await p.eval(() => WQ.showTab(1));
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('the "_r" snapshot reopens tab, scroll and values with #wq-reload when younger than 30 minutes', async () => {
        const key = 'pulpit_snap_' + process.pid;
        const d = fixture.definition();
        for (let i = 0; i < 30; i++) d.tabs[0].sections[0].items.push({ type: 'probe', title: 'x' + i, width: 12, height: 100 });
        const html = assemblePage({ def: d, data: fixture.staticData(), extraJs: [PROBE_KIND], stateKey: key });
        let p = await browser.open(html, { clock: 'manual' });
        await p.settle();
        await p.eval(() => { WQ.setFilter(WQ.findFilter('typ'), '1'); window.scrollTo(0, 700); WQ.liveSave(); });
        await p.tick(249);
        assert.equal(await p.eval((k) => localStorage.getItem(k + '_r'), key), null, 'not before 250 ms');
        await p.tick(1);
        const snap = await p.eval((k) => JSON.parse(localStorage.getItem(k + '_r')), key);
        assert.equal(snap.at, FIXED_NOW + 250);
        assert.deepEqual([snap.tab, snap.scroll, snap.vals.f1], [0, 700, '1']);
        const rows = [['29 minutes', 29, '#wq-reload', '1'], ['31 minutes', 31, '#wq-reload', ''], ['no fragment', 1, '', '']];
        for (const [name, minutes, hash, typ] of rows) {
            p = await browser.open(html, { clock: 'manual', now: FIXED_NOW + 250 + minutes * 60000, hash });
            await p.settle();
            assert.equal(await p.eval(() => WQ.findFilter('typ').value), typ, name);
            if (typ) assert.equal(await p.eval(() => window.pageYOffset), 700, name);
        }
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('capture shows every tab, loads all and sets WQ_READY and the title', async () => {
        const data = Object.assign(fixture.staticData(), { capture: true });
        const p = await browser.open(assemblePage({ def: fixture.definition(), data, extraJs: [PROBE_KIND] }));
        await p.waitFor(() => document.title === 'WQ-READY', 'ready title');
        const got = await p.eval(() => ({ ready: window.WQ_READY, drawn: document.querySelectorAll('.probe').length,
            heads: [].map.call(document.querySelectorAll('.wq-ct'), (h) => h.textContent), hidden: [].filter.call(document.querySelectorAll('.wq-pane'), (x) => x.style.display === 'none').length }));
        // Every tile but the one in the closed section.
        assert.deepEqual(got, { ready: true, drawn: 5, heads: ['Obroty', 'Zadania', 'Mapa'], hidden: 0 });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('diagnostics: build log before page start, at most 2000 entries', async () => {
        const p = await browser.open(assemblePage({ def: fixture.definition(), data: fixture.staticData(), extraJs: [PROBE_KIND] }));
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot');
        const first = await p.eval(() => WQ.diagList().slice(0, 3));
        assert.deepEqual(first.map((e) => [e.t, e.k, e.m, e.reason]), [
            [-420, 'load', 'Budowa pliku (Orvix)', 'budowa pliku offline'], [-415, 'load', 'OBROTY', 'budowa pliku offline'], [first[2].t, 'boot', 'start', undefined]]);
        assert.ok(first[2].t >= 0);
        const capped = await p.eval(() => { for (var i = 0; i < 2500; i++) WQ.log('test', 'e' + i); var l = WQ.diagList(); return [l.length, l[l.length - 1].m, l[0].m]; });
        assert.deepEqual(capped, [2000, 'e2499', 'e500']);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('hostile data is shown as text and never runs', async () => {
        const evil = '<img src=x onerror="window.__pwned=1">';
        const d = {
            title: 'Ataki </script><script>window.__pwned=2</script>',
            filters: [{ key: 'k', type: 'select', label: 'K"\'', options: [['1', evil], ['2', '</script>']] }],
            tabs: [{ title: evil, sections: [{ title: '{@k}', items: [
                { type: 'tpl', title: 'T', source: 's', uses: [], row: '{A}', tile: '{{A}}', action: { type: 'open', link: '{L}' }, rowAction: { type: 'filter', filter: 'k', field: 'K' } },
                { type: 'probe', title: 'E', source: 'e', uses: [] },
            ] }] }],
        };
        const data = { at: evil, vary: { k: ['1', '2'] }, src: {
            S: { keys: [], sets: [{ p: {}, d: table(['A', 'L', 'K'], [[evil + '"\'</script>', 'javascript:window.__pwned=3', '1']]) }] },
            E: { keys: [], sets: [{ p: {}, e: evil }] } } };
        const p = await browser.open(assemblePage({ def: d, data, extraJs: [TEMPLATE_KIND, PROBE_KIND] }));
        await p.waitFor(() => document.querySelector('#wq-b-n0 .tt') && document.querySelector('#wq-b-n1 .wq-err'), 'drawn');
        await p.eval(() => WQ.setFilter(WQ.findFilter('k'), '1'));
        await p.eval(() => WQ.doAct({ type: 'filter', filter: 'k', value: '2' }, {}));
        await p.waitToast(/Pulpit zaw/);
        await p.eval((e) => WQ.doAct({ type: 'filter', filter: 'k', field: e }, { row: {} }), evil);
        await p.eval(() => { window.__opened = []; WQ.onOpen = function (t) { window.__opened.push(WQ.linkTarget(t)); }; document.querySelector('#wq-t-n0 .wq-card').click(); });
        const got = await p.eval(() => ({ pwned: window.__pwned || 0, imgs: document.querySelectorAll('img').length, err: document.querySelector('#wq-b-n1').textContent,
            row: document.querySelector('.tr').textContent, opened: window.__opened, sec: document.querySelector('.wq-st').textContent, title: document.getElementById('wq-title').textContent }));
        assert.deepEqual(got, { pwned: 0, imgs: 0, err: evil, row: evil + '"\'</script>', opened: ['orvix://javascript:window.__pwned=3'], sec: '</script>',
            title: 'Ataki </script><script>window.__pwned=2</script>' });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
