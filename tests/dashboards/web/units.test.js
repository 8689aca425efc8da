// The runtime's pure functions over the case tables the service's C++ side is tested with
// (tests/dashboards/cases): the page must give the same periods and numbers as the e-mails.
// The page writes negative numbers with the minus sign U+2212 where the e-mail has "-".
'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { SOURCE_DIR } = require('./lib/harness');
const { loadRuntime } = require('./lib/runtime');

const cases = (name) => JSON.parse(fs.readFileSync(path.join(SOURCE_DIR, 'tests/dashboards/cases', name), 'utf8'));
const WQ = loadRuntime();
// Objects made in the runtime's context have that context's prototypes.
const plain = (x) => (x === null || x === undefined ? x : JSON.parse(JSON.stringify(x)));
const minus = (s) => s.replace(/(^|\s)-(?=\d)/g, '$1\u2212');
// The service's format numbers, in its order.
const WORDS = ['number', 'money', 'pct', 'hours', 'date', 'text', 'month', 'day', 'datetime', 'duration', 'durationms', 'time', 'relative'];

function day(iso) { const [y, m, d] = iso.slice(0, 10).split('-').map(Number); return Math.floor(Date.UTC(y, m - 1, d) / 86400000); }

describe('periods', () => {
    const table = cases('periods.json');
    it('every key of the table gives the same dates as the service', () => {
        for (const [key, ref, from, to, end] of table.periods) {
            const out = {};
            const ok = WQ.periodParams(out, 'okres', key, 'none', day(ref));
            if (from === null) { assert.equal(ok, false, key); continue; }
            assert.deepEqual([out.okres_od, out.okres_do, out.okres_kon], [from, to, end], `${key} on ${ref}`);
        }
    });
    it('compare ranges (year, period, none) match', () => {
        const modes = ['year', 'period', 'none'];
        for (const [key, ref, mode, from1, to1] of table.compare) {
            const out = {};
            assert.ok(WQ.periodParams(out, 'k', key, modes[mode], day(ref)), key);
            assert.deepEqual([out.k_od1 ?? null, out.k_do1 ?? null], [from1, to1], `${key} on ${ref} compare ${modes[mode]}`);
        }
    });
    it('names and labels', () => {
        const ref = day('2025-03-10');
        const rows = [
            ['month', 'Marzec 2025'], ['mtd', 'Marzec 2025 (do dzi\u015b)'], ['prevmonth', 'Luty 2025'], ['quarter', 'I kwarta\u0142 2025'],
            ['prevquarter', 'IV kwarta\u0142 2024'], ['qtd', 'I kwarta\u0142 2025 (do dzi\u015b)'], ['year', 'Rok 2025'], ['ytd', 'Rok 2025 (do dzi\u015b)'],
            ['r', 'Rok 2025 (do dzi\u015b)'], ['last12', 'Ostatnie 12 miesi\u0119cy'], ['week', 'Bie\u017c\u0105cy tydzie\u0144'],
            ['wtd', 'Bie\u017c\u0105cy tydzie\u0144 (do dzi\u015b)'], ['month-2', 'Stycze\u0144 2025'], ['custom:2025-03-09:2025-03-01', '01.03.2025 \u2013 09.03.2025'],
        ];
        for (const [key, name] of rows) assert.equal(WQ.periodName(key, ref), name, key);
        assert.equal(WQ.periodLabel('12'), '12 mies.');
        assert.equal(WQ.periodLabel('custom:2025-01-01:2025-01-02'), 'Zakres');
    });
});

describe('formats', () => {
    const t = cases('formats.json');
    it('fixed decimals, automatic, money, axis and decimals with a minimum', () => {
        for (const [dec, x, text] of t.fixed) assert.equal(WQ.num(x, dec), minus(text), `num ${x} ${dec}`);
        for (const [x, text] of t.auto) assert.equal(WQ.numAuto(x), minus(text), `auto ${x}`);
        for (const [x, text] of t.money) assert.equal(WQ.moneyShort(x), minus(text), `money ${x}`);
        for (const [x, text] of t.axis) assert.equal(WQ.axisNum(x), minus(text), `axis ${x}`);
        for (const [dec, min, x, text] of t.decimals) assert.equal(WQ.num(x, dec, min), minus(text), `decimals ${x} ${dec} ${min}`);
        for (const [x, text] of t.duration) assert.equal(WQ.duration(x), minus(text), `duration ${x}`);
    });
    it('values by format word (templates: full money)', () => {
        for (const [cell, isNull, isNumber, format, text] of t.value) {
            const word = WORDS[format] || 'number';
            if (word === 'relative') continue;   // the page shows times relative to now (below)
            const v = isNull ? null : isNumber && cell !== '' && !isNaN(Number(cell)) ? Number(cell) : cell;
            assert.equal(WQ.fmt(v, word), minus(text), `${cell} as ${word}`);
        }
    });
    it('field decimals and minimum override the defaults', () => {
        for (const [cell, isNumber, min, dec, format, text] of t.field) {
            const v = isNumber && !isNaN(Number(cell)) ? Number(cell) : cell;
            assert.equal(WQ.fmt(v, WORDS[format], { decimals: dec, decMin: min }), minus(text), `${cell} ${dec}/${min} ${WORDS[format]}`);
        }
    });
    it('page-only forms: short money in tiles, units, empty values, changes', () => {
        const rows = [
            [2500000, 'money', { short: true }, '2,50\u00a0mln\u00a0z\u0142'], [12345, 'money', { short: true }, '12\u00a0tys.\u00a0z\u0142'],
            [12345, 'money', {}, '12\u00a0345\u00a0z\u0142'], [-3.25, 'hours', {}, '\u22123,3\u00a0h'], [5, 'number', { unit: 'szt.' }, '5\u00a0szt.'],
            ['', 'money', {}, '\u2014'], [null, 'date', {}, '\u2014'], [undefined, 'pct', {}, '\u2014'], [0, 'number', {}, '0'],
        ];
        for (const [v, f, o, text] of rows) assert.equal(WQ.fmt(v, f, o), text, `${v} ${f}`);
        const ch = [
            [110, 100, 'number', false, '\u25b2 10,0%', 'up', true], [90, 100, 'number', true, '\u25bc 10,0%', 'down', true],
            [100.01, 100, 'number', false, '\u25ba 0%', 'flat', null], [12.5, 10, 'pct', false, '\u25b2 2,5\u00a0pkt', 'up', true],
            [5, 0, 'number', false, '\u2014', 'none', null], [5, null, 'number', false, '\u2014', 'none', null],
        ];
        for (const [c, p, f, lower, text, dir, good] of ch) assert.deepEqual(plain(WQ.change(c, p, f, lower)), { text, dir, good }, `${c} vs ${p}`);
        assert.equal(WQ.change(5, 0, 'number', false, true).text, 'nowe');
    });
});

describe('dates and templates', () => {
    it('parses dates in both forms, refusing unreal ones', () => {
        const rows = [['2025-03-10', '2025-03-10'], ['10.03.2025', '2025-03-10'], ['1-3-2025', '2025-03-01'], ['29/02/2024', '2024-02-29'],
            ['29.02.2025', null], ['2025-13-01', null], ['10.03.25', null], ['', null], ['abc', null]];
        for (const [text, iso] of rows) { const d = WQ.pdt(text); assert.equal(d ? WQ.ymd(d) : null, iso, text); }
    });
    it('row templates: formats, url, missing columns and nulls, escaping', () => {
        const row = { ID: 7, NAZWA: '<b>A&B</b>', KWOTA: 1234.5, PUSTE: null, Q: 'a b/c' };
        const rows = [
            ['{NAZWA} ({ID})', false, '<b>A&B</b> (7)'], ['{NAZWA}', true, '&lt;b&gt;A&amp;B&lt;/b&gt;'], ['{kwota:money}', false, '1\u00a0235\u00a0z\u0142'],
            ['{Q:url}', true, 'a%20b%2Fc'], ['{BRAK}-{PUSTE}', false, '{BRAK}-\u2014'], ['x{ID:nieznany}', false, 'x{ID:nieznany}'],
        ];
        for (const [tpl, esc, out] of rows) assert.equal(WQ.subst(tpl, row, esc), out, tpl);
        assert.equal(WQ.tileTemplate('{{NAZWA}}|{{{NAZWA}}}|{{KWOTA:money}}|{{BRAK}}', row, true), '&lt;b&gt;A&amp;B&lt;/b&gt;|<b>A&B</b>|1\u00a0235\u00a0z\u0142|');
    });
    it('colour rules: colorFrom forms, operators, scale', () => {
        const o = { colorRules: [{ op: '>=', value: 90, color: 'ok', label: 'Dobrze' }, { op: '<', value: 0, color: 'bad' }, { column: 'S', op: '=', value: 'X', color: 'warn' }] };
        assert.deepEqual(plain(WQ.colorOf(o, 95, {})), { cls: 'c-ok', label: 'Dobrze' });
        assert.deepEqual(plain(WQ.colorOf(o, -1, {})), { cls: 'c-bad', label: '' });
        assert.deepEqual(plain(WQ.colorOf(o, 5, { S: 'X' })), { cls: 'c-warn', label: '' });
        assert.equal(WQ.colorOf(o, 5, { S: 'Y' }), null);
        assert.deepEqual(plain(WQ.colorOf({ colorRules: [{ color: 'muted' }] }, 1, {})), { cls: 'c-muted', label: '' });
        const from = (v) => plain(WQ.colorOf({ colorFrom: 'C' }, 0, { C: v }));
        assert.deepEqual(from('#abc'), { color: '#abc' });
        assert.deepEqual(from('255'), { color: '#ff0000' }, 'Windows colour order: red in the low byte');
        assert.deepEqual(from('16711680'), { color: '#0000ff' });
        assert.deepEqual(from('warn'), { cls: 'c-warn' });
        assert.equal(from('javascript:x'), null);
        assert.deepEqual(plain(WQ.colorOf({ colorScale: true }, 80, {}, 100)), { cls: 'q5' });
        assert.deepEqual(plain(WQ.colorOf({ colorScale: true }, 10, {}, 100)), { cls: 'q2' });
    });
    it('link targets: only known schemes open as they are', () => {
        const rows = [['https://a.pl/x', 'https://a.pl/x'], ['HTTP://A', 'HTTP://A'], ['mailto:a@b.pl', 'mailto:a@b.pl'], ['tel:123', 'tel:123'],
            ['orvix://70/1', 'orvix://70/1'], ['70/15?id=1', 'orvix://70/15?id=1'], ['javascript:alert(1)', 'orvix://javascript:alert(1)'],
            ['data:text/html,x', 'orvix://data:text/html,x'], ['file:///etc/passwd', 'orvix://file:///etc/passwd']];
        for (const [t, out] of rows) assert.equal(WQ.linkTarget(t), out, t);
    });
});

describe('static provider', () => {
    const data = {
        at: '10.03.2025 11:58',
        src: { S: { keys: ['A', 'B'], sets: [{ p: { A: '1', B: '' }, d: { columns: [{ name: 'X' }], rows: [[1]] } }, { p: { a: '1', b: 'x' }, e: 'zepsute' },
            { p: { A: '1', B: '' }, d: { columns: [{ name: 'X' }], rows: [[2]] } }] } },
    };
    const ask = (source, params) => new Promise((resolve) => {
        let sync = true;
        WQ.staticProvider(data).data(source, params, (err, table) => resolve({ err, table, sync }));
        sync = false;
    });
    it('answers after the request returns, from the first matching set', async () => {
        const rows = [
            ['s', { a: 1, b: null }, null, [[1]]], ['S', { A: '1', B: '', C: 'extra' }, null, [[1]]], ['S', { a: '1', b: 'x' }, 'zepsute', null],
            ['S', { a: '2' }, 'Brak danych dla tych ustawie\u0144 \u2013 wersja statyczna (stan na 10.03.2025 11:58) ma tylko ustawienia, z kt\u00f3rymi zosta\u0142a zapisana.', null],
            ['Inne', {}, 'Brak danych \u017ar\u00f3d\u0142a \u201eInne\u201d w wersji statycznej.', null],
        ];
        for (const [source, params, err, rows2] of rows) {
            const r = await ask(source, params);
            assert.equal(r.sync, false, 'never inside the request');
            assert.equal(r.err, err, JSON.stringify(params));
            assert.deepEqual(r.table ? r.table.rows : null, rows2);
        }
    });
    it('refuses script runs and posts', async () => {
        const p = WQ.staticProvider(data);
        for (const call of ['run', 'post']) {
            const err = await new Promise((resolve) => p[call]('ep', {}, (e) => resolve(e)));
            assert.equal(err, 'Niedost\u0119pne w wersji statycznej pulpitu (stan na 10.03.2025 11:58).');
        }
    });
});
