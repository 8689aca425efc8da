// Themes in the page: the computed colours of all 22 variants against the table, the "on-" colours,
// body classes, the start theme of a definition, the old-browser copy and the theme picker.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');
const themes = require('./themes.json');

const hexRgb = (h) => [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16));
// WCAG 2 relative luminance and contrast, written out here from the definition.
const lum = (h) => {
    const c = hexRgb(h).map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
};
const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };

function expected(set) {
    const out = {};
    for (const k of themes.keys) {
        out['--wq-' + k] = set[k];
        if (/^#[0-9a-f]{6}$/i.test(set[k])) out['--wq-' + k + '-rgb'] = hexRgb(set[k]).join(',');
    }
    const darker = lum(set.bg) <= lum(set.text) ? set.bg : set.text;
    for (const [on, base] of [['on-ok', 'ok'], ['on-bad', 'bad'], ['on-hl', 'hl']]) {
        const v = ratio('#ffffff', set[base]) >= ratio(darker, set[base]) ? '#ffffff' : darker;
        out['--wq-' + on] = v;
        out['--wq-' + on + '-rgb'] = hexRgb(v).join(',');
    }
    return out;
}

function page(def = {}, extraJs = []) {
    return assemblePage({
        def: Object.assign({ title: 'Motywy', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items: [
            { type: 'kpi', title: 'A', source: 'a', uses: [], value: 'V' }] }] }] }, def),
        data: { at: '10.03.2025 11:58', vary: {}, src: { A: { keys: [], sets: [{ p: {}, d: table(['V'], [[1]]) }] } } },
        extraJs,
        stateKey: 'motywy_' + Math.random().toString(36).slice(2),
    });
}

const rootVars = (names) => {
    const cs = getComputedStyle(document.documentElement), out = {};
    for (const n of names) out[n] = cs.getPropertyValue(n).trim();
    return out;
};

describe('themes in the page', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('gives every theme variant its colours, -rgb triples, on- colours and body classes', async () => {
        const p = await browser.open(page());
        await p.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
        for (const t of themes.themes) {
            for (const dark of [false, true]) {
                const want = expected(t[dark ? 'dark' : 'light']);
                await p.eval((k, d) => WQ.setTheme(k, d), t.key, dark);
                const got = await p.eval(rootVars, Object.keys(want));
                assert.deepEqual(got, want, `${t.key} ${dark ? 'dark' : 'light'}`);
                const cls = await p.eval(() => document.body.className.split(/\s+/).filter((c) => /^wq-(th-|dark$)/.test(c)));
                assert.deepEqual(cls, dark ? ['wq-th-' + t.key, 'wq-dark'] : ['wq-th-' + t.key]);
            }
        }
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('starts with the definition\'s theme: "ciemny" is the default dark, an unknown key the default', async () => {
        for (const [def, key, dark] of [
            [{ theme: 'ciemny' }, 'domyslny', true], [{ theme: 'nie-ma-takiego' }, 'domyslny', false],
            [{ theme: 'nord', dark: true }, 'nord', true], [{}, 'domyslny', false],
        ]) {
            const p = await browser.open(page(def));
            await p.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
            const set = themes.themes.find((t) => t.key === key)[dark ? 'dark' : 'light'];
            assert.deepEqual(await p.eval(rootVars, ['--wq-bg', '--wq-accent']), { '--wq-bg': set.bg, '--wq-accent': set.accent }, JSON.stringify(def));
            assert.equal(await p.eval(() => document.body.className.match(/wq-th-\S+/)[0]), 'wq-th-' + key);
            assert.equal(await p.eval(() => /\bwq-dark\b/.test(document.body.className)), dark);
            const bg = await p.eval(() => getComputedStyle(document.body).backgroundColor);
            assert.equal(bg, 'rgb(' + hexRgb(set.bg).join(', ') + ')');
            await p.close();
        }
    });

    it('writes the theme into a copy of the style sheets for old browsers', async () => {
        const p = await browser.open(page({ theme: 'szmaragd' }, ['window.WQ_FORCE_IE = true;']));
        await p.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
        const seen = await p.eval(() => {
            let text = '';
            for (const s of document.styleSheets) {
                if (s.disabled) continue;
                for (const r of s.cssRules) text += r.cssText + '\n';
            }
            const card = getComputedStyle(document.querySelector('.wq-card'));
            return { vars: (text.match(/var\(/g) || []).length, length: text.length, radius: card.borderTopLeftRadius, cardBg: card.backgroundColor };
        });
        assert.equal(seen.vars, 0);
        assert.ok(seen.length > 5000, 'the copy holds the whole style sheet');
        assert.equal(seen.radius, '12px', 'a missing radius becomes 12px');
        assert.equal(seen.cardBg, 'rgb(255, 255, 255)');
        await p.eval(() => WQ.setTheme('szmaragd', true));
        const dark = await p.eval(() => ({ bg: getComputedStyle(document.body).backgroundColor,
            vars: [].reduce.call(document.styleSheets, (n, s) => n + (s.disabled ? 0 : [].filter.call(s.cssRules, (r) => /var\(/.test(r.cssText)).length), 0) }));
        assert.deepEqual(dark, { bg: 'rgb(10, 23, 18)', vars: 0 });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('picks a theme with the keyboard: arrows, Home, End, Enter and Escape; the choice is remembered', async () => {
        const html = page({ theme: 'grafit' });
        const p = await browser.open(html);
        await p.waitFor(() => document.querySelector('.wq-kpi'), 'page drawn');
        assert.equal(await p.eval(() => document.getElementById('wq-theme-btn').title), 'Motyw kolorystyczny');
        await p.eval(() => document.getElementById('wq-theme-btn').click());
        const focused = () => p.eval(() => document.activeElement.getAttribute('data-theme') || document.activeElement.getAttribute('data-mode'));
        const items = await p.waitFor(() => document.getElementById('wq-tpick') && [].map.call(document.querySelectorAll('#wq-tpick .wq-tp-it'), (b) => b.textContent), 'picker');
        assert.deepEqual(items, ['Jasny', 'Ciemny', 'Klasyczny', 'Szmaragd', 'Grafit', 'Zachód słońca', 'Ametyst', 'Laguna', 'Nord', 'Piasek i terakota', 'Wysoki kontrast', 'Róża', 'Pastel']);
        assert.equal(await p.eval(() => document.querySelector('#wq-tpick .wq-tp-head').textContent), 'Motyw');
        assert.equal(await focused(), 'grafit');
        for (const [key, want] of [['ArrowDown', 'zachod'], ['ArrowUp', 'grafit'], ['End', 'pastel'], ['ArrowDown', 'light'], ['Home', 'light'], ['ArrowUp', 'pastel'], ['ArrowLeft', 'roza']]) {
            await p.page.keyboard.press(key);
            assert.equal(await focused(), want, key);
        }
        await p.page.keyboard.press('Enter');
        await p.waitFor(() => /\bwq-th-roza\b/.test(document.body.className), 'róża applied');
        await p.page.keyboard.press('Home');
        await p.page.keyboard.press('ArrowDown');
        await p.page.keyboard.press('Enter');
        await p.waitFor(() => /\bwq-dark\b/.test(document.body.className), 'dark applied');
        assert.match(await p.eval(() => document.body.className), /wq-th-roza/);
        await p.page.keyboard.press('Escape');
        await p.waitFor(() => !document.getElementById('wq-tpick') && document.activeElement.id === 'wq-theme-btn', 'closed, focus back on the button');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        const again = await browser.open(html);
        await again.waitFor(() => document.querySelector('.wq-kpi'), 'reloaded');
        assert.match(await again.eval(() => document.body.className), /wq-th-roza wq-dark/);
    });
});
