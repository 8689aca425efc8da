// Actions and navigation in the page: filter actions and their toasts, steps, the back stack,
// navigation failures, copy and CSV export, the confirmation box, buttons a static page hides.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Browser, assemblePage, PROBE_KIND, table, WAIT_MS } = require('./lib/harness');
const { RECORD_LINKS } = require('./modules/modules');

const rows = table(['ID', 'NAZWA', 'TYP'], [[1, 'Alfa', '1'], [2, 'Beta; "B"', '2'], [3, 'Gamma', '9']]);
const data = { at: '10.03.2025 11:58', vary: { typ: ['1', '2', '9'], pilne: ['1'] }, src: { S: { keys: [], sets: [{ p: {}, d: rows }] } } };
function def() {
    return {
        title: 'Akcje',
        filters: [
            { key: 'typ', type: 'select', label: 'Typ', options: [['1', 'Hurt'], ['2', 'Detal']] },
            { key: 'pilne', type: 'check', label: 'Pilne' },
        ],
        actions: [
            { icon: 'refresh', tip: 'Od\u015bwie\u017c', std: 'refresh' }, { label: 'W przegl\u0105darce', std: 'browser' },
            { label: 'Zamknij', std: 'close' }, { label: 'Skrypt', action: { type: 'script', ep: 'a1' } },
            { label: 'Kroki', action: { type: 'none', steps: [{ set: 'pilne', value: '!' }, { set: 'typ', value: '2' }, { go: 'Druga/Sekcja B' }] } },
            { label: 'Brak', action: { type: 'none', steps: [{ set: 'nieznany', value: '1' }] } },
            { label: 'Usu\u0144', action: { type: 'url', url: 'https://crm.example/usun?id=7', title: 'Usuwanie', confirm: 'Na pewno?', ok: 'Usu\u0144', danger: true } },
        ],
        tabs: [
            { title: 'Pierwsza', sections: [{ title: 'Sekcja A', items: [
                { type: 'probe', title: 'Lista', source: 's', width: 12, uses: [], rowAction: { type: 'filter', filter: 'typ', field: 'TYP' },
                  actions: [{ label: 'Kopiuj', std: 'copyTable' }, { label: 'CSV', std: 'exportCsv' }] },
                { type: 'probe', title: 'Bez kolumny', source: 's', width: 12, uses: [], rowAction: { type: 'filter', filter: 'typ', field: 'RODZAJ' } },
            ] }] },
            { title: 'Druga', anchor: 'druga', sections: [{ title: 'Sekcja B', items: [{ type: 'probe', title: 'Kafel', source: 's', width: 12, uses: [] }] }] },
            { title: 'Ukryta', showIf: { key: 'pilne', value: '1' }, sections: [{ items: [] }] },
        ],
    };
}

describe('actions', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });
    const open = (d, opts) => browser.open(assemblePage({ def: d || def(), data, extraJs: [PROBE_KIND] }), opts);
    const clickRow = (p, tile, i) => p.eval((t, n) => document.querySelectorAll('#wq-b-' + t + ' .probe-row')[n].click(), tile, i);

    it('a static page hides script, refresh, browser and close buttons', async () => {
        const p = await open();
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot');
        assert.deepEqual(await p.eval(() => [].map.call(document.querySelectorAll('.wq-head .wq-btn'), (b) => b.textContent || b.title)),
            ['Kroki', 'Brak', 'Usu\u0144']);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('filter action: set with its toast, reset on the second click, missing column', async () => {
        const p = await open();
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot');
        await clickRow(p, 'n0', 0);
        assert.equal(await p.waitToast('Pulpit zaw\u0119\u017cony do: Hurt (kliknij ponownie, aby zdj\u0105\u0107)'),
            '<div class="wq-toast-in">Pulpit zaw\u0119\u017cony do: <b>Hurt</b> (kliknij ponownie, aby zdj\u0105\u0107)</div>');
        assert.equal(await p.eval(() => WQ.findFilter('typ').value), '1');
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'redrawn');
        await clickRow(p, 'n0', 0);
        await p.waitToast('Filtr zdj\u0119ty');
        assert.equal(await p.eval(() => WQ.findFilter('typ').value), '');
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'redrawn');
        await clickRow(p, 'n0', 2);
        assert.equal(await p.waitToast('Zmieniono filtr \u201eTyp\u201d (kliknij ponownie, aby zdj\u0105\u0107)'),
            '<div class="wq-toast-in">Zmieniono filtr \u201eTyp\u201d (kliknij ponownie, aby zdj\u0105\u0107)</div>');
        await p.waitFor(() => document.querySelector('#wq-b-n1 .probe'), 'redrawn');
        await clickRow(p, 'n1', 0);
        assert.equal(await p.waitToast('Brak kolumny RODZAJ w klikni\u0119tym elemencie \u2013 filtr nie zmieniony'),
            '<div class="wq-toast-in wq-t-warn">Brak kolumny <b>RODZAJ</b> w klikni\u0119tym elemencie \u2013 filtr nie zmieniony</div>');
        assert.equal(await p.eval(() => WQ.findFilter('typ').value), '9');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('steps: "!" toggles a check filter, filters apply at once, then the page goes there and back', async () => {
        const p = await open();
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot');
        await p.page.evaluate(() => window.scrollTo(0, 0));
        await p.eval(() => [].filter.call(document.querySelectorAll('.wq-btn'), (b) => b.textContent === 'Kroki')[0].click());
        await p.waitFor(() => WQ._s.tab === 1, 'went to the second tab');
        assert.deepEqual(await p.eval(() => [WQ.findFilter('pilne').value, WQ.findFilter('typ').value, document.getElementById('wq-backs').textContent]),
            ['1', '2', '\u2190 Wr\u00f3\u0107: Pierwsza']);
        const filterLogs = await p.eval(() => WQ.diagList().filter((e) => e.k === 'filter').length);
        assert.equal(filterLogs, 2);
        await p.eval(() => [].filter.call(document.querySelectorAll('.wq-btn'), (b) => b.textContent === 'Kroki')[0].click());
        await p.waitFor(() => WQ.findFilter('pilne').value === '', '"!" toggled back');
        await p.eval(() => document.querySelector('[data-wq-back]').click());
        await p.waitFor(() => WQ.findFilter('pilne').value === '1', 'back restores the values');
        assert.equal(await p.eval(() => WQ._s.tab), 1);
        // At most 10 entries.
        const depth = await p.eval(() => { for (var i = 0; i < 14; i++) WQ.go(i % 2 ? '#druga' : 'Pierwsza/Sekcja A'); return WQ.backStack().length; });
        assert.equal(depth, 10);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('navigation failures: toast and log texts', async () => {
        const p = await open();
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot');
        const rows2 = [
            ['#nigdzie', 'Nie ma miejsca oznaczonego \u201e#nigdzie\u201d.'],
            ['goto:Trzecia', 'Nie ma zak\u0142adki \u201eTrzecia\u201d.'],
            ['goto:Ukryta', 'Zak\u0142adka \u201eUkryta\u201d jest teraz ukryta.'],
            ['goto:Pierwsza/Nic', 'Na zak\u0142adce \u201ePierwsza\u201d nie ma sekcji ani kafelka \u201eNic\u201d.'],
            ['goto:Pierwsza/Sekcja A/Nic', 'Nie znaleziono: \u201ePierwsza/Sekcja A/Nic\u201d.'],
        ];
        for (const [target, text] of rows2) {
            await p.eval((t) => WQ.go(t), target);
            assert.equal(await p.waitToast('Nie mo\u017cna przej\u015b\u0107: ' + text), '<div class="wq-toast-in wq-t-warn"><b>Nie mo\u017cna przej\u015b\u0107:</b> ' + text + '</div>');
            const target2 = target.replace(/^goto:/, '');
            assert.equal(await p.eval(() => WQ.diagList().filter((e) => e.k === 'nav').pop().m), 'SetGoTo \u201e' + target2 + '\u201d: ' + text);
        }
        // Matching is case-insensitive on trimmed titles; a tile title alone is found in the tab.
        await p.eval(() => WQ.go('goto: druga / KAFEL '));
        await p.waitFor(() => WQ._s.tab === 1, 'tile found');
        await p.eval(() => WQ.go('Brak'));
        await p.eval(() => [].filter.call(document.querySelectorAll('.wq-btn'), (b) => b.textContent === 'Brak')[0].click());
        await p.waitToast('Brak filtra \u201enieznany\u201d na pulpicie.');
        assert.equal(await p.eval(() => WQ.diagList().filter((e) => e.k === 'nav').pop().m), 'SetFilterValue: brak filtra \u201enieznany\u201d');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('a text link to a bare tab title goes to that tab as SetGoTo does; other bare texts are record links', async () => {
        const d = def();
        d.tabs[0].sections[0].items.unshift({ type: 'text', title: 'Opis', width: 12,
            text: 'Zob. [szczegóły](Druga), [ukrytą](Ukryta) albo [rekord](KLIENT:7) i [nic](Trzecia).' });
        const p = await browser.open(assemblePage({ def: d, data, extraJs: [PROBE_KIND, RECORD_LINKS] }));
        await p.waitFor(() => document.querySelector('.wq-text .wq-link') && document.querySelector('#wq-b-n1 .probe'), 'boot');
        const link = (label) => p.eval((l) => [].filter.call(document.querySelectorAll('.wq-text .wq-link'), (a) => a.textContent === l)[0].click(), label);
        await link('szczegóły');
        await p.waitFor(() => WQ._s.tab === 1, 'the tab "Druga" shown');
        const byLink = await p.eval(() => ({ tab: WQ._s.tab, back: WQ.backStack().map((s) => s.tab), opened: window.__opened.slice() }));
        // the same as the step of SetGoTo('Druga'), from the first tab
        await p.eval(() => { WQ.onBack(); });
        await p.waitFor(() => WQ._s.tab === 0, 'back');
        await p.eval(() => WQ.runSteps([{ go: 'Druga' }], null, null));
        await p.waitFor(() => WQ._s.tab === 1, 'by the step');
        assert.deepEqual(byLink, await p.eval(() => ({ tab: WQ._s.tab, back: WQ.backStack().map((s) => s.tab), opened: window.__opened.slice() })));
        assert.deepEqual(byLink, { tab: 1, back: [0], opened: [] });
        // a hidden tab says so; a text that names no tab is a record link of the CRM
        await p.eval(() => { WQ.onBack(); });
        await p.waitFor(() => WQ._s.tab === 0, 'back again');
        await link('ukrytą');
        await p.waitToast('Nie można przejść: Zakładka „Ukryta” jest teraz ukryta.');
        await link('rekord');
        await link('nic');
        assert.deepEqual(await p.eval(() => ({ tab: WQ._s.tab, opened: window.__opened })), { tab: 0, opened: ['open orvix://KLIENT:7', 'open orvix://Trzecia'] });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('copyTable puts the rows with a header line on the clipboard; exportCsv saves them with BOM and ";"', async () => {
        const p = await open();
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot');
        const cdp = await p.page.createCDPSession();
        await cdp.send('Browser.grantPermissions', { permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
        const downloads = fs.mkdtempSync(path.join(browser.pagesDir, 'dl-'));
        await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
        await p.page.bringToFront();
        await p.page.click('#wq-t-n0 .wq-btn:nth-child(1)');
        assert.equal(await p.waitToast('Skopiowano 3 wierszy (z nag\u0142\u00f3wkiem) \u2013 wklej do Excela'),
            '<div class="wq-toast-in">Skopiowano <b>3</b> wierszy (z nag\u0142\u00f3wkiem) \u2013 wklej do Excela</div>');
        assert.equal(await p.eval(() => navigator.clipboard.readText()), 'ID\tNAZWA\tTYP\r\n1\tAlfa\t1\r\n2\tBeta; "B"\t2\r\n3\tGamma\t9');
        await p.page.click('#wq-t-n0 .wq-btn:nth-child(2)');
        const file = path.join(downloads, 'Lista.csv');
        // Chromium reserves the name with an empty file and renames the finished download over it.
        const done = () => fs.existsSync(file) && fs.statSync(file).size > 0 &&
            !fs.readdirSync(downloads).some((name) => name.endsWith('.crdownload'));
        const started = Date.now();
        while (!done() && Date.now() - started < WAIT_MS) await new Promise((r) => setTimeout(r, 20));
        assert.equal(fs.readFileSync(file, 'utf8'), '\ufeffID;NAZWA;TYP\r\n1;Alfa;1\r\n2;"Beta; ""B""";2\r\n3;Gamma;9\r\n');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('confirmation box: title, text, "Anuluj", the ok caption, danger; url opens only after yes', async () => {
        const p = await open();
        await p.waitFor(() => document.querySelector('#wq-b-n0 .probe'), 'boot');
        await p.eval(() => { window.__opened = []; window.open = function (u) { window.__opened.push(u); }; });
        const clickDelete = () => p.eval(() => [].filter.call(document.querySelectorAll('.wq-btn'), (b) => b.textContent === 'Usu\u0144')[0].click());
        await clickDelete();
        const box = await p.waitFor(() => document.getElementById('wq-modal').className === 'wq-show' && {
            cls: document.querySelector('.wq-mbox').className, title: document.querySelector('.wq-mt').textContent,
            text: document.querySelector('.wq-mm').textContent, buttons: [].map.call(document.querySelectorAll('.wq-mb .wq-btn'), (b) => b.textContent + '|' + b.className),
        }, 'confirm box');
        assert.deepEqual(box, { cls: 'wq-mbox wq-danger', title: 'Usuwanie', text: 'Na pewno?', buttons: ['Anuluj|wq-btn', 'Usu\u0144|wq-btn wq-pri wq-c-danger'] });
        await p.page.click('[data-wq-no]');
        assert.deepEqual(await p.eval(() => [window.__opened.length, document.getElementById('wq-modal').className]), [0, '']);
        await clickDelete();
        await p.waitFor(() => document.querySelector('[data-wq-yes]'), 'box again');
        await p.page.click('[data-wq-yes]');
        assert.deepEqual(await p.eval(() => window.__opened), ['https://crm.example/usun?id=7']);
        // Defaults: "Potwierd\u017a" and "Wykonaj".
        await p.eval(() => WQ.doAct({ type: 'tab', tab: 1, confirm: 'Przej\u015b\u0107 do {NAZWA}?' }, { row: { NAZWA: '<i>x</i>' } }));
        assert.deepEqual(await p.eval(() => [document.querySelector('.wq-mt').textContent, document.querySelector('.wq-mm').innerHTML, document.querySelector('[data-wq-yes]').textContent]),
            ['Potwierd\u017a', 'Przej\u015b\u0107 do &lt;i&gt;x&lt;/i&gt;?', 'Wykonaj']);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
