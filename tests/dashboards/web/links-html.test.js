// Links whose text is no valid address (a blank in a host, a broken bracket, a bad escape), from a
// links tile, a text tile, a table cell and a url action: the usual "Nie można przejść" notice, no
// error of the page. And an html tile's placeholders: {{column}} escaped, {{{column}}} raw, a
// {column} of one brace left as written (it is no placeholder of a tile template).
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('./lib/harness');

const BAD = ['Faktura 12/2025', 'https://[::1', 'http://%zz'];

function page() {
    const def = {
        title: 'Linki', now: '2025-03-10',
        tabs: [{ title: 'T', sections: [{ items: [
            { type: 'links', title: 'Linki', width: 6, anchor: 'links', links: [
                { label: 'Faktura', action: { type: 'open', link: BAD[0] } }, { label: 'Serwer', action: { type: 'url', url: BAD[1] } }] },
            { type: 'text', title: 'Tekst', width: 6, anchor: 'text', text: 'Zobacz [adres](' + BAD[2] + ').' },
            { type: 'table', title: 'Dokumenty', source: 'd', uses: [], width: 6, anchor: 'table',
                columns: [{ column: 'NAZWA', title: 'Dokument', kind: 'text', link: '{ADRES}' }] },
            { type: 'html', title: 'Karta', source: 'k', width: 6, anchor: 'html',
                template: '<p class="k">{{NAZWA}} | {{{OPIS}}} | {NAZWA} | {{KWOTA:money}} | {{BRAK}}</p>' },
        ] }] }],
    };
    const data = { at: '10.03.2025 11:58', vary: {}, src: {
        D: { keys: [], sets: [{ p: {}, d: table(['NAZWA', 'ADRES'], [['Umowa', 'https://[::1/umowa']]) }] },
        K: { keys: [], sets: [{ p: {}, d: table(['NAZWA', 'OPIS', 'KWOTA'], [['<b>Alfa</b> & syn', '<i>opis</i>', 1234.5]]) }] },
    } };
    return assemblePage({ def, data });
}

describe('links that are no address, and an html tile\'s placeholders', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(page());
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="table"] .wq-tgrid') && document.querySelector('.k'), 'drawn');
    });
    after(async () => { await browser.close(); });

    for (const [what, selector, target] of [
        ['a links tile\'s open link', '[data-anchor="links"] .wq-lnk:nth-child(1)', BAD[0]],
        ['a links tile\'s url', '[data-anchor="links"] .wq-lnk:nth-child(2)', BAD[1]],
        ['a text tile\'s link', '[data-anchor="text"] a', BAD[2]],
        ['a table cell\'s link', '[data-anchor="table"] tbody td a', 'https://[::1/umowa'],
    ]) {
        it(`${what}: the notice, no page error`, async () => {
            await p.page.click(selector);
            await p.waitToast('Nie można przejść: „' + target + '” nie jest poprawnym adresem.');
            assert.deepEqual((await p.clean()).errors, []);
        });
    }

    it('an html tile: {{column}} escaped, {{{column}}} raw, {column} as written, a missing column empty', async () => {
        const html = await p.eval(() => document.querySelector('.k').innerHTML);
        assert.equal(html, '&lt;b&gt;Alfa&lt;/b&gt; &amp; syn | <i>opis</i> | {NAZWA} | 1&nbsp;235&nbsp;zł | ');
    });
});
