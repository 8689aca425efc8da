// The static data path in the page: what a tile shows for each answer of the provider, static
// filters (allowed values, refusals, stale hidden tiles) and the parameters a tile sends.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, PROBE_KIND, table } = require('./lib/harness');
const fixture = require('./fixtures/threeTabs');

const loads = () => WQ.diagList().filter((e) => e.k === 'tile' && /^load /.test(e.m)).map((e) => e.node);
const STATIC_TOAST = 'Wersja statyczna pulpitu (stan na 10.03.2025 11:58) ma dane tylko dla ustawie\u0144 filtr\u00f3w, z kt\u00f3rymi zosta\u0142a zapisana.';

describe('static data', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });
    const open = (def, data, opts) => browser.open(assemblePage({ def: def || fixture.definition(), data: data || fixture.staticData(), extraJs: [PROBE_KIND] }), opts);

    it('shows error, missing-set and missing-source texts in place of the tile body', async () => {
        const def = fixture.definition();
        def.tabs[0].sections[0].items.push({ type: 'probe', title: 'Brak', source: 'nieznane', width: 6 });
        const p = await open(def);
        await p.waitFor(() => document.querySelector('#wq-b-n3 .wq-err'), 'missing source tile');
        assert.equal(await p.eval(() => document.querySelector('#wq-b-n3').textContent), 'Brak danych \u017ar\u00f3d\u0142a \u201enieznane\u201d w wersji statycznej.');
        // typ 2 has an "e" set; typ 3 is in no set of OBROTY, but it is not allowed either: set it past the check.
        await p.eval(() => { WQ.setFilter(WQ.findFilter('typ'), '2'); });
        await p.waitFor(() => document.querySelector('#wq-b-n0 .wq-err'), 'error set shown');
        assert.equal(await p.eval(() => document.querySelector('#wq-b-n0').textContent), 'B\u0142\u0105d zapytania: dzielenie przez zero');
        assert.equal(await p.eval(() => document.querySelector('#wq-b-n1 .probe').getAttribute('data-rows')), '1', 'other tiles unaffected');
        await p.eval(() => { var f = WQ.findFilter('typ'); f.value = '3'; WQ.afterFilters([f]); });
        await p.waitFor(() => /Brak danych dla/.test(document.querySelector('#wq-b-n0').textContent), 'missing set');
        assert.equal(await p.eval(() => document.querySelector('#wq-b-n0').textContent),
            'Brak danych dla tych ustawie\u0144 \u2013 wersja statyczna (stan na 10.03.2025 11:58) ma tylko ustawienia, z kt\u00f3rymi zosta\u0142a zapisana.');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('answers a request after it returns, and refuses script runs with the toast', async () => {
        const p = await open();
        await p.waitFor(() => document.querySelector('#wq-t-n0 .probe'), 'boot');
        const sync = await p.eval(() => {
            var got = null;
            WQ._s.provider.data('obroty', { okres: 'month', typ: '', firma: '77' }, function (e, t) { got = t; });
            return got;
        });
        assert.equal(sync, null);
        await p.eval(() => WQ.doAct({ type: 'script', ep: 'x' }, {}));
        assert.equal(await p.waitToast('B\u0142\u0105d: Niedost\u0119pne w wersji statycznej pulpitu (stan na 10.03.2025 11:58).'),
            '<div class="wq-toast-in wq-t-bad"><b>B\u0142\u0105d:</b> Niedost\u0119pne w wersji statycznej pulpitu (stan na 10.03.2025 11:58).</div>');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('an allowed value reloads only the tiles that use the filter; hidden ones load when shown', async () => {
        const p = await open();
        await p.waitFor(() => document.querySelectorAll('#wq-p-0 .probe').length === 3, 'first tab');
        await p.eval(() => WQ.showTab(1));
        await p.waitFor(() => document.querySelector('#wq-b-n3 .probe'), 'second tab');
        await p.eval(() => WQ.showTab(0));
        const before = (await p.eval(loads)).length;
        await p.page.select('#wq-f1 select', '1');
        await p.waitFor(() => document.querySelector('#wq-b-n1 .probe').textContent === '1', 'klienci for typ 1');
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe').textContent === '2025-03 | 100', 'obroty for typ 1');
        const after1 = (await p.eval(loads)).slice(before);
        assert.deepEqual(after1.sort(), ['n0', 'n1'], 'the tile without data and hidden tiles do not load');
        assert.deepEqual(await p.eval(() => [WQ.diagNode('n3').stale, WQ.diagNode('n4').loaded]), [true, false], 'hidden tile stale; closed section never loaded');
        await p.eval(() => WQ.showTab(1));
        await p.waitFor(() => document.querySelector('#wq-b-n3 .probe').textContent === '1 | Telefon', 'stale tile loads when shown');
        assert.equal(await p.eval(() => document.querySelector('#wq-b-n4 .probe')), null, 'closed section stays unloaded');
        await p.eval(() => document.querySelector('[data-wq-sec="1.1"]').click());
        await p.waitFor(() => document.querySelector('#wq-b-n4 .probe'), 'opened section loads');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('a value outside the data keeps the old one, resets the control and shows the toast', async () => {
        const p = await open();
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot');
        const states = await p.eval(() => ({
            soff: [].map.call(document.querySelectorAll('#wq-f0 .wq-seg'), (b) => b.textContent + (b.className.indexOf('wq-soff') >= 0 ? ':off' : '')),
            disabled: [].map.call(document.querySelectorAll('#wq-f1 option'), (o) => o.textContent + (o.disabled ? ':off' : '')),
            inputs: ['wq-f3', 'wq-f5'].map((id) => document.querySelector('#' + id + ' input').disabled),
        }));
        assert.deepEqual(states.soff, ['Miesi\u0105c', 'Rok', 'Zakres:off']);
        assert.deepEqual(states.disabled, ['Wszystkie', 'Hurt', 'Detal', 'Eksport:off']);
        assert.deepEqual(states.inputs, [false, false], 'no tile with data uses szukaj or limit: any value is allowed');
        // Force the disabled option as a user agent without disabled support would.
        await p.eval(() => { var s = document.querySelector('#wq-f1 select'); s.options[3].disabled = false; s.value = '3'; s.dispatchEvent(new Event('change', { bubbles: true })); });
        assert.equal(await p.waitToast(STATIC_TOAST), '<div class="wq-toast-in wq-t-warn">' + STATIC_TOAST + '</div>');
        assert.deepEqual(await p.eval(() => [WQ.findFilter('typ').value, document.querySelector('#wq-f1 select').value]), ['', '']);
        await p.eval(() => document.querySelector('#wq-f0 .wq-seg.wq-soff').click());
        assert.equal(await p.eval(() => WQ.findFilter('okres').value), 'month');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('a tile sends its filters with uses, ignore, follow, option sets, period suffixes and params', async () => {
        const def = {
            now: '2025-03-10',
            filters: [
                { key: 'okres', type: 'period', options: ['month', 'ytd', 'last12'], default: 'month' },
                { key: 'cmp', type: 'period', default: 'week', compare: 'none' },
                { key: 'typ', type: 'select', options: [{ value: '1', label: 'Moje', set: { OPIEKUN: '5' } }, ['2', 'Inne']] },
                { key: 'szukaj', type: 'text' },
            ],
            tabs: [{ title: 'A', sections: [{ items: [
                { type: 'probe', title: 'uses', source: 's', uses: ['okres', 'typ'] },
                { type: 'probe', title: 'ignore', source: 's', ignore: ['okres', 'cmp', 'typ'] },
                { type: 'probe', title: 'follow', source: 's', uses: [], follow: 'cmp' },
                { type: 'probe', title: 'params', source: 's', uses: [], params: { rok: '2024', zakres: 'prevmonth' } },
            ] }] }],
        };
        const data = { at: 'x', vary: { typ: ['1', '2'], szukaj: ['abc'] }, src: { S: { keys: [], sets: [{ p: {}, d: table(['A'], [[1]]) }] } } };
        const p = await open(def, data);
        await p.waitFor(() => document.querySelectorAll('.probe').length === 4, 'all drawn');
        await p.eval(() => WQ.setValues([[WQ.findFilter('typ'), '1'], [WQ.findFilter('szukaj'), 'abc']]));
        await p.waitFor(() => WQ.diagNode('n0').params.typ === '1' && WQ.diagNode('n1').params.szukaj === 'abc', 'reloaded');
        const params = await p.eval(() => [0, 1, 2, 3].map((i) => WQ.diagNode('n' + i).params));
        assert.deepEqual(params[0], { okres: 'month', okres_od: '2025-03-01', okres_do: '2025-03-31', okres_kon: '2025-03-31', okres_od1: '2024-03-01', okres_do1: '2024-03-31', typ: '1', OPIEKUN: '5' });
        assert.deepEqual(params[1], { szukaj: 'abc' });
        assert.deepEqual(params[2], { cmp: 'week', cmp_od: '2025-03-10', cmp_do: '2025-03-16', cmp_kon: '2025-03-16' });
        assert.deepEqual(params[3], { rok: '2024', zakres: 'prevmonth', zakres_od: '2025-02-01', zakres_do: '2025-02-28', zakres_kon: '2025-02-28', zakres_od1: '2024-02-01', zakres_do1: '2024-02-29' });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('a renderer that throws shows its error in the tile and the log; copyImage answers with a toast', async () => {
        const kinds = "WQ.registerTile('zly', { draw: function () { throw new Error('zepsuty <b>renderer</b>'); } });";
        const d = { tabs: [{ title: 'A', sections: [{ items: [
            { type: 'zly', title: 'Zły', source: 's' }, { type: 'probe', title: 'Dobry', source: 's', actions: [{ label: 'Obraz', std: 'copyImage' }] }] }] }] };
        const data2 = { at: 'x', src: { S: { keys: [], sets: [{ p: {}, d: table(['A'], [[1]]) }] } } };
        const p = await browser.open(assemblePage({ def: d, data: data2, extraJs: [PROBE_KIND, kinds] }));
        await p.waitFor(() => document.querySelector('#wq-b-n0 .wq-err') && document.querySelector('#wq-b-n1 .probe'), 'both drawn');
        assert.equal(await p.eval(() => document.querySelector('#wq-b-n0').innerHTML), '<div class="wq-err">zepsuty &lt;b&gt;renderer&lt;/b&gt;</div>');
        assert.equal(await p.eval(() => WQ.diagList().filter((e) => e.k === 'error').pop().m), 'Kafelek \u201eZ\u0142y\u201d: zepsuty <b>renderer</b>');
        const cdp = await p.page.createCDPSession();
        await cdp.send('Browser.grantPermissions', { permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
        await p.page.bringToFront();
        await p.page.click('#wq-t-n1 .wq-btn');
        const toast = await p.waitToastText(/./);
        // Chromium with the clipboard granted takes the image itself.
        assert.equal(toast, 'Skopiowano obraz kafelka \u2013 wklej (Ctrl+V)');
        const png = await p.eval(async () => { const items = await navigator.clipboard.read(); const blob = await items[0].getType('image/png'); return [items[0].types.join(), blob.size > 100]; });
        assert.deepEqual(png, ['image/png', true]);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('one request per source and parameter set, shared by the tiles that need it', async () => {
        const d = { filters: [{ key: 'a', type: 'toggle', options: [['1', 'A'], ['2', 'B']] }], tabs: [{ title: 'A', sections: [{ items: [
            { type: 'probe', title: 'x', source: 's', uses: ['a'] }, { type: 'probe', title: 'y', source: 'S', uses: ['a'] },
            { type: 'probe', title: 'z', source: 's', uses: [] }, { type: 'probe', title: 'w', source: 's', uses: [], spark: { source: 's' } }] }] }] };
        const data2 = { at: 'x', src: { S: { keys: [], sets: [{ p: {}, d: table(['A'], [[1]]) }] } } };
        const p = await browser.open(assemblePage({ def: d, data: data2, extraJs: [PROBE_KIND] }), { clock: 'manual' });
        await p.settle();
        assert.equal(await p.eval(() => document.querySelectorAll('.probe').length), 4);
        // Two parameter sets ({a: 1} and {}), so two requests for four tiles.
        assert.equal(await p.eval(() => WQ.diagList().filter((e) => e.k === 'load' && /^s$/i.test(e.m)).length), 2);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
