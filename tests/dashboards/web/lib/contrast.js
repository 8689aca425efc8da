// WCAG 2 contrast of every text of a page, from computed colours: each text node's colour against
// what lies under the middle of its first line (the nearest element or SVG shape with a colour,
// semi-transparent ones laid over what lies below them; an SVG text with a halo of its own stroke,
// that stroke). Runs in the page; returns the texts below
// the AA threshold: 4.5, or 3 for large text (24 px, or 18.66 px bold).
'use strict';

function textContrast(root) {
    const parse = (c) => {
        const m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(c || '');
        return m ? [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : +m[4]] : null;
    };
    const over = (top, below) => top.slice(0, 3).map((v, i) => v * top[3] + below[i] * (1 - top[3])).concat([1]);
    const lum = (c) => {
        const l = c.slice(0, 3).map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
        return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
    };
    const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
    const SHAPES = { rect: 1, path: 1, circle: 1, ellipse: 1, polygon: 1 };
    // The colour an element paints under a point, with its opacity, or null when it paints none there.
    function paint(el) {
        const cs = getComputedStyle(el);
        let c = null;
        if (el instanceof SVGElement) {
            if (!SHAPES[el.tagName.toLowerCase()] || cs.fill === 'none' || /^url/.test(cs.fill)) return null;
            c = parse(cs.fill);
            if (c) c[3] *= +cs.fillOpacity;
        } else {
            c = parse(cs.backgroundColor);
        }
        if (!c || c[3] === 0) return null;
        for (let a = el; a && a.nodeType === 1; a = a.parentNode) c[3] *= +getComputedStyle(a).opacity;
        return c;
    }
    function background(el, x, y) {
        const layers = [];
        for (const e of document.elementsFromPoint(x, y)) {
            // what the text's element holds lies above its text; the element itself below
            if (e !== el && el.contains(e)) continue;
            const c = paint(e);
            if (c) { layers.push(c); if (c[3] >= 1) break; }
        }
        // nothing painted: the page's own background
        let bg = parse(getComputedStyle(document.body).backgroundColor) || [255, 255, 255, 1];
        if (bg[3] < 1) bg = over(bg, [255, 255, 255, 1]);
        for (let i = layers.length - 1; i >= 0; i--) bg = over(layers[i], bg);
        return bg;
    }
    const out = [];
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        const el = t.parentElement;
        if (!t.nodeValue.trim() || !el || el.closest('script,style,title,.wq-soff,[disabled],option')) continue;
        const range = document.createRange();
        range.selectNodeContents(t);
        const r = [].find.call(range.getClientRects(), (q) => q.width > 0.5 && q.height > 0.5);
        if (!r) continue;
        const cs = getComputedStyle(el);
        if (cs.visibility !== 'visible') continue;
        let fg = parse(el instanceof SVGElement ? cs.fill : cs.color);
        if (!fg) continue;
        let alpha = 1;
        for (let a = el; a && a.nodeType === 1; a = a.parentNode) alpha *= +getComputedStyle(a).opacity;
        if (alpha === 0) continue;
        const x = r.left + Math.min(r.width / 2, 8), y = r.top + r.height / 2;
        if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) continue;
        // the text's own element must be what is seen there
        const top = document.elementFromPoint(x, y);
        if (top && top !== el && !el.contains(top) && !top.contains(el)) continue;
        // an SVG text drawn over a halo of its own stroke reads against that stroke
        const halo = el instanceof SVGElement && /^stroke/.test(cs.paintOrder) && parseFloat(cs.strokeWidth) >= 2 && parse(cs.stroke);
        const bg = halo && halo[3] === 1 ? halo : background(el, x, y);
        fg = over([fg[0], fg[1], fg[2], fg[3] * alpha], bg);
        const size = parseFloat(cs.fontSize), bold = +cs.fontWeight >= 700;
        const need = size >= 24 || (size >= 18.66 && bold) ? 3 : 4.5;
        const got = ratio(fg, bg);
        if (got < need) out.push({ text: t.nodeValue.trim().slice(0, 30), cls: String(el.getAttribute('class') || el.tagName).slice(0, 40), ratio: Math.round(got * 100) / 100, need });
    }
    return out;
}

module.exports = { textContrast };
