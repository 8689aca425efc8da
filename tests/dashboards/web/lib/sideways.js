// The page's width against the viewport's, and the elements whose visible right edge lies beyond
// the viewport: what lies in a box that scrolls or clips counts up to that box's edge. Runs in the page.
'use strict';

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

module.exports = { sideways };
