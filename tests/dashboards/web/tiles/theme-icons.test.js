// Themes in the page, beyond their colour values: the icons of tiles, sections and the title drawn
// as each theme's description says, light and dark, and form controls in the variant's colours.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage } = require('../lib/harness');
const themed = require('./fixtures/themed');
const themes = require('./themes.json');

const channels = (hex) => [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16));
const rgb = (hex) => 'rgb(' + channels(hex).join(', ') + ')';
// A computed colour as [r, g, b, alpha].
const parse = (css) => { const m = /^rgba?\(([^)]*)\)$/.exec(css); const v = m[1].split(',').map(Number); return v.length === 3 ? v.concat(1) : v; };
const TRANSPARENT = 'rgba(0, 0, 0, 0)';
const lum = (c) => { const s = c.slice(0, 3).map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)); return 0.2126 * s[0] + 0.7152 * s[1] + 0.0722 * s[2]; };
const contrast = (a, b) => { const x = lum(parse(a)), y = lum(parse(b)); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
// A tint of `hex`: its channels under an alpha between 0 and 1.
const tintOf = (css, hex) => { const c = parse(css); return c[3] > 0 && c[3] < 1 && c.slice(0, 3).join() === channels(hex).join(); };

// The computed look of an icon box and of its drawing.
function boxLook(box) {
    const cs = getComputedStyle(box), svg = box.querySelector('svg'), ss = getComputedStyle(svg);
    const closed = svg.querySelector('rect, circle');
    return { radius: cs.borderTopLeftRadius, bg: cs.backgroundColor, image: cs.backgroundImage, color: cs.color,
        border: cs.borderTopStyle === 'none' ? 0 : parseFloat(cs.borderTopWidth), borderColor: cs.borderTopColor,
        stroke: ss.stroke, strokeWidth: parseFloat(ss.strokeWidth), fill: closed ? getComputedStyle(closed).fill : null,
        height: box.getBoundingClientRect().height };
}
// The six KPI tiles that open the grid, a chart's header, the section bar and the page title.
function looks() {
    const all = (sel) => [].map.call(document.querySelectorAll(sel), window.__boxLook);
    return { kpis: all('.wq-k-kpi .wq-ibox').slice(0, 6), header: all('.wq-k-chart .wq-th > .wq-ibox')[0],
        section: all('.wq-sh > .wq-ibox')[0], title: all('.wq-h1 > .wq-ibox')[0] };
}

// What each description promises of its icons, checked on the first KPI box (b), all six (six) and
// the variant's colours (c).
const ICON_STYLES = {
    domyslny: (b, six, c) => { // the small tinted box
        assert.equal(b.radius, '8px'); assert.equal(b.bg, rgb(c.soft)); assert.equal(b.color, rgb(c.accent));
    },
    szmaragd: (b, six, c) => { // "ikony w zaokrąglonych, zabarwionych pudełkach"
        assert.ok(/px$/.test(b.radius) && parseFloat(b.radius) >= 10, 'rounded box: ' + b.radius);
        assert.ok(tintOf(b.bg, c.accent), 'tinted with the accent: ' + b.bg);
        assert.equal(b.color, rgb(c.accent));
    },
    grafit: (b, six, c) => { // "cienkie, szare ikony"
        assert.equal(b.bg, TRANSPARENT); assert.equal(b.color, rgb(c.text2));
        const [r, g, bl] = parse(b.color);
        assert.ok(Math.max(r, g, bl) - Math.min(r, g, bl) <= 12, 'grey: ' + b.color);
        assert.ok(b.strokeWidth <= 1.5, 'thin: ' + b.strokeWidth);
    },
    zachod: (b, six, c) => { // "ikony w kółkach"
        assert.equal(b.radius, '50%'); assert.equal(b.bg, rgb(c.accent)); assert.equal(b.color, rgb(c['on-accent']));
    },
    ametyst: (b, six, c) => { // "ikony na pełnym, gradientowym pudełku"
        assert.match(b.image, /^linear-gradient\(/);
        assert.ok(b.image.includes(rgb(c.accent)) && b.image.includes(rgb(c.s5)), b.image);
        assert.notEqual(b.radius, '50%'); assert.equal(b.color, rgb(c['on-accent']));
    },
    laguna: (b, six, c) => { // "ikony dwutonowe"
        assert.equal(b.bg, TRANSPARENT); assert.equal(b.stroke, rgb(c.accent));
        assert.ok(b.fill && b.fill !== 'none' && parse(b.fill).slice(0, 3).join() !== parse(b.stroke).slice(0, 3).join(), 'second tone: ' + b.fill);
    },
    nord: (b, six, c) => { // "ikony w kolorach serii wykresu"
        assert.deepEqual(six.map((x) => x.color), ['s1', 's2', 's3', 's4', 's5', 's6'].map((k) => rgb(c[k])));
        assert.equal(b.bg, TRANSPARENT);
    },
    piasek: (b, six, c) => { // "ikony w obrysowanych kółkach"
        assert.equal(b.radius, '50%'); assert.equal(b.bg, TRANSPARENT);
        assert.ok(b.border >= 1, 'outlined'); assert.equal(b.borderColor, rgb(c.accent));
    },
    kontrast: (b, six, c) => { // "wyraźne ramki"
        assert.ok(b.border >= 2, 'clear frame: ' + b.border); assert.equal(b.borderColor, rgb(c.text)); assert.equal(b.color, rgb(c.text));
    },
    roza: (b, six, c) => { // "ikony w różanych kółkach"
        assert.equal(b.radius, '50%'); assert.ok(tintOf(b.bg, c.accent), 'rose tint: ' + b.bg); assert.equal(b.color, rgb(c.accent));
    },
    pastel: (b, six, c) => { // "każda ikona w pudełku innego koloru"
        assert.deepEqual(six.map((x) => x.bg), ['s1', 's2', 's3', 's4', 's5', 's6'].map((k) => rgb(c[k])));
        assert.equal(new Set(six.map((x) => x.bg)).size, 6);
        assert.ok(contrast(b.color, b.image === 'none' ? b.bg : rgb(c.card)) >= 3, 'glyph readable on its box');
    },
};

// The controls of the header's filters, the table's filter row and the date button.
function controls() {
    const pick = (sel) => {
        const el = document.querySelector(sel), cs = getComputedStyle(el);
        return { sel, bg: cs.backgroundColor, color: cs.color, border: cs.borderTopColor, scheme: cs.colorScheme,
            placeholder: el.placeholder ? getComputedStyle(el, '::placeholder').color : null };
    };
    const seg = getComputedStyle(document.querySelector('.wq-seg.wq-on'));
    return { list: ['.wq-f-select .wq-sel', '.wq-f-date .wq-in', '.wq-f-number .wq-in', '.wq-f-text .wq-in', '.wq-multi', '.wq-calb', '.wq-fin'].map(pick),
        seg: { bg: seg.backgroundColor, color: seg.color } };
}

describe('theme icons and form controls', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(assemblePage({ def: themed.definition(), data: themed.staticData(),
            extraJs: ['window.__boxLook = ' + boxLook.toString() + ';'] }));
        await p.waitFor(() => !document.querySelector('.wq-wait') && document.querySelector('.wq-fin'), 'page drawn');
    });
    after(async () => { await browser.close(); });

    it('draws the icons of tiles, sections and the title as each theme says, light and dark', async () => {
        assert.deepEqual(Object.keys(ICON_STYLES), themes.themes.map((t) => t.key));
        let height = null;
        const seen = [];
        for (const t of themes.themes) {
            for (const dark of [false, true]) {
                const name = `${t.key} ${dark ? 'dark' : 'light'}`, c = t[dark ? 'dark' : 'light'];
                await p.eval((k, d) => WQ.setTheme(k, d), t.key, dark);
                const got = await p.eval(looks);
                assert.equal(got.kpis.length, 6, name);
                seen.push({ name, key: t.key, got, c });
                try {
                    ICON_STYLES[t.key](got.kpis[0], got.kpis, c);
                } catch (e) {
                    e.message = name + ': ' + e.message;
                    throw e;
                }
                // The bars and tile headers draw the same kind of box; a theme does not move the layout.
                const shape = (b) => [b.radius, b.border, b.image === 'none', b.strokeWidth, b.height];
                for (const other of [got.header, got.section, got.title]) assert.deepEqual(shape(other), shape(got.kpis[0]), name);
                if (height === null) height = got.kpis[0].height;
                assert.ok(Math.abs(got.kpis[0].height - height) <= 1, `${name}: box ${got.kpis[0].height}px, default ${height}px`);
            }
        }
        // No theme's drawing passes for another's: the themes do not all draw one box.
        for (const v of seen) {
            for (const key of Object.keys(ICON_STYLES)) {
                if (key !== v.key) assert.throws(() => ICON_STYLES[key](v.got.kpis[0], v.got.kpis, v.c), assert.AssertionError, `${v.name} passes as ${key}`);
            }
        }
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('draws the form controls in the variant\'s colours with its color-scheme', async () => {
        for (const t of themes.themes) {
            for (const dark of [false, true]) {
                const c = t[dark ? 'dark' : 'light'], name = `${t.key} ${dark ? 'dark' : 'light'}`;
                await p.eval((k, d) => WQ.setTheme(k, d), t.key, dark);
                const got = await p.eval(controls);
                for (const el of got.list) {
                    const what = `${name} ${el.sel}`;
                    assert.deepEqual([el.bg, el.color, el.border], [rgb(c.card), rgb(c.text), rgb(c.line)], what);
                    if (dark) assert.notEqual(el.bg, 'rgb(255, 255, 255)', what);
                    assert.ok(contrast(el.color, el.bg) >= 4.5, `${what}: text ${el.color} on ${el.bg}`);
                    assert.equal(el.scheme, dark ? 'dark' : 'light', what);
                    if (el.placeholder !== null) {
                        assert.equal(el.placeholder, rgb(c.text2), what);
                        assert.ok(contrast(el.placeholder, el.bg) >= 4.5, `${what}: hint ${el.placeholder} on ${el.bg}`);
                    }
                }
                assert.ok(contrast(got.seg.color, got.seg.bg) >= 3, `${name}: chosen period ${got.seg.color} on ${got.seg.bg}`);
            }
        }
        // The date field's month pop-up too.
        await p.eval(() => WQ.setTheme('nord', true));
        await p.eval(() => document.querySelector('.wq-calb').click());
        const pop = await p.waitFor(() => {
            const el = document.getElementById('wq-pop');
            return el.className === 'wq-show' && el.querySelector('.wq-cal') && { bg: getComputedStyle(el).backgroundColor, color: getComputedStyle(el).color };
        }, 'calendar pop-up');
        const nord = themes.themes.find((t) => t.key === 'nord').dark;
        assert.deepEqual(pop, { bg: rgb(nord.card), color: rgb(nord.text) });
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });

    it('keeps the icon drawings in the copy of the style sheets for old browsers', async () => {
        const old = await browser.open(assemblePage({ def: Object.assign(themed.definition(), { theme: 'zachod' }), data: themed.staticData(),
            extraJs: ['window.WQ_FORCE_IE = true;', 'window.__boxLook = ' + boxLook.toString() + ';'] }));
        await old.waitFor(() => !document.querySelector('.wq-wait') && document.querySelector('.wq-fin'), 'page drawn');
        for (const [key, dark] of [['zachod', false], ['szmaragd', true], ['pastel', false]]) {
            await old.eval((k, d) => WQ.setTheme(k, d), key, dark);
            const got = await old.eval(looks), t = themes.themes.find((x) => x.key === key);
            ICON_STYLES[key](got.kpis[0], got.kpis, t[dark ? 'dark' : 'light']);
        }
        assert.deepEqual(await old.clean(), { errors: [], blocked: [] });
    });
});
