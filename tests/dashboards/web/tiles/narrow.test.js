// The sales dashboard on a phone and on a desktop screen: nothing on the page is wider than the
// viewport, so the page never scrolls sideways, even with a customer whose name is hostile markup
// followed by a very long name chosen in the header's select. What lies in a box that scrolls or
// clips (a table, a map) counts up to that box's edge.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser } = require('../lib/harness');
const { modulePage } = require('../modules/modules');
const fx = require('./fixtures/invoices');

// The page's width and the elements whose visible right edge lies beyond the viewport.
function sideways() {
    const vw = document.documentElement.clientWidth, out = [];
    for (const el of document.querySelectorAll('body *')) {
        const r = el.getBoundingClientRect();
        if (!r.width || !r.height) continue;
        let right = r.right;
        for (let a = el.parentElement; a && a !== document.body; a = a.parentElement)
            if (getComputedStyle(a).overflowX !== 'visible') right = Math.min(right, a.getBoundingClientRect().right);
        if (right > vw + 0.5) out.push(el.tagName.toLowerCase() + '.' + String(el.className) + ' ends at ' + Math.round(right));
    }
    return { vw, scrollWidth: document.documentElement.scrollWidth, beyond: out.slice(0, 10) };
}

describe('page no wider than the viewport', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    for (const width of [390, 360, 1280]) {
        it(`at ${width} px, with the longest customer chosen: no sideways scrolling, the select inside the screen`, async () => {
            const html = modulePage({ def: fx.definition(), data: fx.staticData(), extraJs: ['window.__alerts = 0; window.alert = function () { window.__alerts++; };'] }, fx.MODULES);
            const p = await browser.open(html, { width, height: 800 });
            await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelector('[data-anchor="tabela"] tr.wq-tr') && document.querySelector('[data-anchor="mapa"] .wq-mk'), 'drawn');
            assert.deepEqual(await p.eval(sideways), { vw: width, scrollWidth: width, beyond: [] });
            await p.eval(() => {
                const sel = document.querySelector('select.wq-sel[data-wq-f="' + WQ.findFilter('klient').id + '"]');
                sel.value = 'K6';
                sel.dispatchEvent(new Event('change', { bubbles: true }));
            });
            await p.waitFor(() => WQ.diagState().waiting === 0 && WQ._s.nodes.every((n) => !n.lastParams || n.lastParams.klient === 'K6') &&
                document.querySelectorAll('[data-anchor="tabela"] tr.wq-tr').length > 0, 'drawn for K6');
            assert.deepEqual(await p.eval(sideways), { vw: width, scrollWidth: width, beyond: [] });
            // the closed select cuts the text it shows; the option keeps it whole, as text
            const sel = await p.eval(() => {
                const s = document.querySelector('select.wq-sel[data-wq-f="' + WQ.findFilter('klient').id + '"]'), r = s.getBoundingClientRect();
                return { left: r.left >= 0, right: r.right <= document.documentElement.clientWidth, text: s.options[s.selectedIndex].textContent, img: !!document.querySelector('#host img[src="x"]'), alerts: window.__alerts };
            });
            assert.deepEqual(sel, { left: true, right: true, text: fx.CUSTOMERS[5][1], img: false, alerts: 0 });
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
