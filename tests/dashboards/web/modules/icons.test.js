// Icons on a page: the named icons win over the page's table, table entries by "ico" + three digits,
// "png:" names as pictures of the host's icon folder, anything else an empty drawing.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Browser, assemblePage, SOURCE_DIR } = require('../lib/harness');

// The table entries ("ico012:\"...\"") as the object DashboardIcons writes for a page.
function tableOf(codes) {
    const lines = fs.readFileSync(path.join(SOURCE_DIR, 'dashboards/assets/icons/icons.txt'), 'utf8').split('\n').filter(Boolean);
    const out = {};
    for (const l of lines) {
        const key = l.substring(0, 6);
        if (codes.includes(key)) out[key] = JSON.parse(l.substring(7));
    }
    return out;
}

describe('icons', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('looks names up among the named icons, then the page table, then "png:"', async () => {
        const icons = Object.assign(tableOf(['ico012', 'ico268']), { money: "<circle cx='1' cy='1' r='1'/>" });
        const def = { title: 'Ikony', icon: 'ico268', tabs: [{ title: 'T', sections: [{ items: [] }] }] };
        const p = await browser.open(assemblePage({ def, data: { at: '', src: {} }, icons }));
        await p.waitFor(() => document.getElementById('wq-title'), 'page');
        const seen = await p.eval(() => {
            const probe = (n) => { const d = document.createElement('div'); d.innerHTML = WQ.icon(n, 'x'); document.body.appendChild(d);
                const svg = d.querySelector('svg'), img = d.querySelector('img');
                return img ? 'img ' + img.getAttribute('src') : svg && svg.firstElementChild ? 'svg ' + svg.getBBox().width.toFixed(0) + ' ' + svg.children.length + ' ' + svg.firstElementChild.tagName :
                    svg ? 'empty' : d.innerHTML; };
            return {
                money: probe('money'), table: probe('ico012'), browser: probe('ico268'), png: ['png:12', 'png:Faktura_2-b'].map(probe),
                unknown: ['ico999x', 'ico500', 'nieznana', 'png:../x', 'png:a/b', 'png:a b', 'png:', 'png:x"y', 'png:żółw'].map(probe),
                named: Object.keys(WQ.ICONS).length,
            };
        });
        assert.match(seen.money, /^svg \d+ 3 rect$/, 'the named drawing, not the table entry of that name');
        assert.match(seen.table, /^svg \d+ 3 circle$/, 'code 12 of the table (a cart)');
        assert.match(seen.browser, /^svg \d+ 2 rect$/);
        assert.deepEqual(seen.png, ['img /icons/12.png', 'img /icons/Faktura_2-b.png'], 'any name of letters, digits, _ and -');
        assert.deepEqual(seen.unknown, Array(9).fill('empty'));
        assert.equal(seen.named, 32);
        assert.deepEqual((await p.clean()).errors, []);
    });
});
