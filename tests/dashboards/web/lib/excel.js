// Delimited text read back the way a spreadsheet with Polish regional settings (Excel's CSV opening
// and pasting) reads it: each field's text becomes a number, a date or a text by the locale's rules
// for typed input. Decimal comma, digit groups of a space or no-break space, an optional " zł" or
// "%"; dates d.m.yyyy, d.m (this year) or yyyy-mm-dd, each optionally with h:mm[:ss]. A point is no
// decimal separator here: "45.53" stays text and "12.5" is the 12th of May.
'use strict';

// Records and fields: quotes enclose a field (doubled inside it), separators and line ends outside
// them part fields and records. A leading byte-order mark is dropped.
function split(text, sep) {
    const out = [];
    let row = [], field = '', quoted = false, i = 0;
    if (text.charCodeAt(0) === 0xfeff) i = 1;
    for (; i < text.length; i++) {
        const ch = text[i];
        if (quoted) {
            if (ch === '"' && text[i + 1] === '"') { field += '"'; i++; } else if (ch === '"') quoted = false; else field += ch;
        } else if (ch === '"' && field === '') quoted = true;
        else if (ch === sep) { row.push(field); field = ''; }
        else if (ch === '\r' || ch === '\n') {
            if (ch === '\r' && text[i + 1] === '\n') i++;
            row.push(field); out.push(row); row = []; field = '';
        } else field += ch;
    }
    if (field !== '' || row.length) { row.push(field); out.push(row); }
    return out;
}

const NUMBER = /^(-)?(\d{1,3}(?:[ \u00a0]\d{3})+|\d+)(?:,(\d+))?(?:E([-+]?\d+))?(?:[ \u00a0]?(zł|%))?$/i;
const DAY_FIRST = /^(\d{1,2})\.(\d{1,2})(?:\.(\d{4}))?(?: (\d{1,2}):(\d{2})(?::(\d{2}))?)?$/;
const YEAR_FIRST = /^(\d{4})-(\d{1,2})-(\d{1,2})(?: (\d{1,2}):(\d{2})(?::(\d{2}))?)?$/;

function realDate(y, m, d, h, n, s) {
    const t = new Date(y, m - 1, d, h || 0, n || 0, s || 0);
    return t.getFullYear() === y && t.getMonth() === m - 1 && t.getDate() === d && (h || 0) < 24 && (n || 0) < 60 && (s || 0) < 60 ? t : null;
}

// One field's value: a number, a Date, a text, or null for an empty field.
function value(text, year) {
    const t = text.trim();
    if (t === '') return null;
    let m = NUMBER.exec(t);
    if (m) {
        const x = parseFloat((m[1] || '') + m[2].replace(/[ \u00a0]/g, '') + (m[3] ? '.' + m[3] : '') + (m[4] ? 'e' + m[4] : ''));
        return m[5] === '%' ? x / 100 : x;
    }
    if ((m = DAY_FIRST.exec(t))) {
        const d = realDate(m[3] ? +m[3] : year, +m[2], +m[1], +(m[4] || 0), +(m[5] || 0), +(m[6] || 0));
        if (d) return d;
    }
    if ((m = YEAR_FIRST.exec(t))) {
        const d = realDate(+m[1], +m[2], +m[3], +(m[4] || 0), +(m[5] || 0), +(m[6] || 0));
        if (d) return d;
    }
    return text;
}

// The records of a text with fields parted by `sep` (";" for a CSV file of the Polish locale, a tab
// for what is pasted), their fields as values.
function readDelimited(text, sep, year = new Date().getFullYear()) {
    return split(text, sep).map((row) => row.map((f) => value(f, year)));
}

module.exports = { readDelimited };
