// Booting fixture pages from file:// in headless Chromium: skeleton, tiles through the registry,
// no network, no script error.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, PROBE_KIND } = require('./lib/harness');
const fixture = require('./fixtures/threeTabs');

describe('boot', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('boots three tabs with every filter kind, draws the first tab, no request and no error', async () => {
        const p = await browser.open(assemblePage({ def: fixture.definition(), data: fixture.staticData(), extraJs: [PROBE_KIND] }));
        await p.waitFor(() => document.querySelectorAll('#wq-p-0 .probe').length === 3, 'the first tab drawn');
        const seen = await p.eval(() => ({
            tabs: [].map.call(document.querySelectorAll('.wq-tab'), (b) => b.textContent),
            kinds: [].map.call(document.querySelectorAll('.wq-filters .wq-f'), (e) => e.className.replace('wq-f wq-f-', '')),
            first: document.querySelector('#wq-t-n0 .probe').textContent,
            hiddenDrawn: document.querySelectorAll('#wq-p-1 .probe, #wq-p-2 .probe').length,
            title: document.getElementById('wq-title').textContent,
            section: document.querySelector('#wq-s-0-0 .wq-st').textContent,
        }));
        assert.deepEqual(seen.tabs, ['Obroty', 'Zadania', 'Mapa']);
        assert.deepEqual(seen.kinds, ['period', 'select', 'multi', 'text', 'date', 'number', 'check', 'toggle']);
        assert.equal(seen.first, '2025-03 | 1000', 'the first matching set wins');
        assert.equal(seen.hiddenDrawn, 0, 'hidden tabs are not drawn');
        assert.equal(seen.title, 'Sprzeda\u017c');
        assert.equal(seen.section, 'Bie\u017c\u0105ce Marzec 2025');
        await p.eval(() => WQ.showTab(2));
        await p.waitFor(() => document.querySelector('#wq-p-2 .probe[data-rows="3"]'), 'third tab drawn');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
