// The old-browser colour path of a page that links its style sheet (WQ_CSS names it) instead of
// carrying it inline: the copy with the theme written in takes the linked file's text and the link
// is switched off; a sheet that cannot be read leaves the link as it is and says so in the log.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Browser, assemblePage, runtimeCss, table } = require('../lib/harness');

// The page with the runtime's style sheet as a file beside it, linked from the head.
function linkedPage(browser, cssName) {
    fs.writeFileSync(path.join(browser.pagesDir, 'runtime.css'), runtimeCss());
    const html = assemblePage({
        def: { title: 'Arkusz', theme: 'szmaragd', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items: [
            { type: 'kpi', title: 'A', source: 'a', uses: [], value: 'V' }] }] }] },
        data: { at: '10.03.2025 11:58', vary: {}, src: { A: { keys: [], sets: [{ p: {}, d: table(['V'], [[1]]) }] } } },
        head: '<link rel="stylesheet" href="' + cssName + '">\n<script>window.WQ_FORCE_IE = true; window.WQ_CSS = ' +
            JSON.stringify(cssName) + ';</script>\n',
    });
    const inline = '<style>\n' + runtimeCss() + '\n</style>\n';
    assert.ok(html.includes(inline));
    return html.replace(inline, '');
}

// Rules of the sheets in force that still name a custom property, and the length of their text.
const inForce = () => {
    let text = '';
    for (const s of document.styleSheets) {
        if (s.disabled) continue;
        for (const r of s.cssRules) text += r.cssText + '\n';
    }
    return { vars: (text.match(/var\(/g) || []).length, length: text.length };
};

describe('a linked style sheet on the old-browser path', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('copies the sheet WQ_CSS names with the theme written in and switches the link off', async () => {
        const p = await browser.open(linkedPage(browser, 'runtime.css'));
        await p.waitFor(() => document.querySelector('link[rel="stylesheet"]').disabled &&
            document.querySelector('.wq-kpi'), 'the link switched off');
        const seen = await p.eval(inForce);
        assert.equal(seen.vars, 0);
        assert.ok(seen.length > 5000, 'the copy holds the whole linked sheet');
        const card = await p.eval(() => getComputedStyle(document.querySelector('.wq-card')).backgroundColor);
        assert.equal(card, 'rgb(255, 255, 255)');
        await p.eval(() => WQ.setTheme('szmaragd', true));
        assert.deepEqual(await p.eval(() => getComputedStyle(document.body).backgroundColor), 'rgb(10, 23, 18)');
        assert.equal((await p.eval(inForce)).vars, 0);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('keeps the link of a sheet it cannot read and logs the address', async () => {
        const p = await browser.open(linkedPage(browser, 'brak.css'));
        const logged = await p.waitFor(() => WQ.diagList().filter((e) => e.k === 'error' && /^WQ_CSS: /.test(e.m))
            .map((e) => e.m)[0], 'the log entry');
        assert.equal(logged, 'WQ_CSS: nie wczytano arkusza brak.css');
        assert.equal(await p.eval(() => document.querySelector('link[rel="stylesheet"]').disabled), false);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});
