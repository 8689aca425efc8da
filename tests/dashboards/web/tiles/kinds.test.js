// Every built-in tile kind on one page, checked in the DOM.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser, assemblePage, table } = require('../lib/harness');
const fixture = require('./fixtures/allKinds');

// The body of the tile with that anchor.
const body = (anchor) => `[data-anchor="${anchor}"] .wq-body`;

describe('tile kinds', () => {
    let browser, p;
    before(async () => {
        browser = await Browser.launch();
        p = await browser.open(assemblePage({ def: fixture.definition(), data: fixture.staticData() }), { width: 1400 });
        await p.waitFor(() => document.querySelector('[data-anchor="table"] .wq-tgrid') && !document.querySelector('.wq-wait'), 'every tile drawn');
    });
    after(async () => { await browser.close(); });

    it('draws a column chart of 0–87 with the ticks 0, 25, 50, 75, 100', async () => {
        const ticks = await p.eval((b) => [].map.call(document.querySelectorAll(b + ' .wq-tick'), (t) => t.textContent), body('ch-cols'));
        assert.deepEqual(ticks, ['0', '25', '50', '75', '100']);
    });

    it('draws each of the ten chart kinds with its bars, points or slices', async () => {
        const counts = await p.eval(() => {
            const n = (a, c) => document.querySelectorAll(`[data-anchor="${a}"] .wq-body .${c}`).length;
            return { columns: n('ch-cols', 'wq-bar'), line: n('ch-line', 'wq-pt'), bars: n('ch-bars', 'wq-bar'), stacked: n('ch-stacked', 'wq-bar'),
                stacked100: n('ch-stacked100', 'wq-bar'), pie: n('ch-pie', 'wq-slice'), donut: n('ch-donut', 'wq-slice'), funnel: n('ch-funnel', 'wq-slice'),
                funnelbar: n('ch-funnelbar', 'wq-bar'), radar: n('ch-radar', 'wq-pt') };
        });
        // six months: two series give 12 marks (B is 7..2, all above zero), one series 6
        assert.deepEqual(counts, { columns: 4, line: 12, bars: 12, stacked: 12, stacked100: 12, pie: 6, donut: 6, funnel: 6, funnelbar: 6, radar: 12 });
    });

    it('draws a mixed column chart with its line series, right axis, dashed line, trend and goal', async () => {
        const seen = await p.eval((b) => ({
            bars: document.querySelectorAll(b + ' .wq-bar').length,
            lines: [].map.call(document.querySelectorAll(b + ' path.wq-line'), (l) => l.getAttribute('class')),
            dashed: [].map.call(document.querySelectorAll(b + ' path.wq-line'), (l) => l.getAttribute('stroke-dasharray')),
            right: document.querySelectorAll(b + ' .wq-rtick').length,
            trend: document.querySelectorAll(b + ' .wq-trend').length,
            goal: document.querySelectorAll(b + ' .wq-goal').length,
            legend: [].map.call(document.querySelectorAll(b + ' .wq-lg'), (l) => l.textContent),
        }), body('ch-mixed'));
        assert.equal(seen.bars, 6);
        assert.equal(seen.lines.length, 2);
        assert.ok(seen.lines.some((c) => /wq-right/.test(c)), 'B on the right axis');
        assert.deepEqual(seen.dashed, [null, '6 4']);
        assert.ok(seen.right >= 3);
        assert.equal(seen.trend, 1);
        assert.equal(seen.goal, 1);
        assert.deepEqual(seen.legend, ['Sprzedaż', 'Koszty (oś prawa)', 'Plan', 'Cel', 'trend']);
    });

    it('draws the forecast dashed with "prognoza" and labels cut to labelChars', async () => {
        const seen = await p.eval((b) => ({
            fc: document.querySelector(b + ' .wq-fc').getAttribute('stroke-dasharray'),
            legend: [].map.call(document.querySelectorAll(b + ' .wq-lg'), (l) => l.textContent),
            cats: [].map.call(document.querySelectorAll(b + ' .wq-cat'), (t) => t.firstChild.textContent),
        }), body('ch-fc'));
        assert.ok(seen.fc);
        assert.deepEqual(seen.legend, ['A', 'prognoza']);
        assert.ok(seen.cats.length >= 3 && seen.cats.every((c) => c.length <= 2), seen.cats.join());
        assert.equal(seen.cats[0], 'St');
    });

    it('shows the values of a category when hovering the chart', async () => {
        // the second of six categories: a sixth of the overlay in from its left
        const box = await p.eval((b) => { const r = document.querySelector(b + ' .wq-hit').getBoundingClientRect(); return { x: r.x + r.width * 1.5 / 6, y: r.y + r.height / 2 }; }, body('ch-mixed'));
        await p.page.mouse.move(box.x, box.y);
        const tip = await p.waitFor(() => { const t = document.getElementById('wq-tip'); return t.className === 'wq-show' && t.textContent; }, 'chart tooltip');
        assert.match(tip, /Luty/);
        assert.match(tip, /Sprzedaż: 15/);
        assert.match(tip, /Koszty: 6/);
    });

    it('counts a KPI up, draws its sparkline, badge and change against the previous value', async () => {
        // The count-up runs for 700 ms after the tile is drawn and ends on the text it carries.
        await p.waitFor((b) => { const v = document.querySelector(b + ' .wq-kv'); return v.textContent === v.getAttribute('data-t'); },
            'the KPI counted up', body('kpi-change'));
        const seen = await p.eval((b) => ({
            value: document.querySelector(b + ' .wq-kv').textContent,
            spark: document.querySelectorAll(b + ' .wq-spark polyline').length,
            badge: document.querySelector(b + ' .wq-badge').textContent,
            change: document.querySelector(b + ' .wq-kpi-chg').textContent,
        }), body('kpi-change'));
        assert.equal(seen.value, '1,23\u00a0mln\u00a0zł');
        assert.equal(seen.spark, 1);
        assert.equal(seen.badge, '\u26a0 3 zaległe');
        assert.equal(seen.change, '\u25b2 23,5% r/r');
    });

    it('labels the KPI change by the comparison, or says that it cannot be computed', async () => {
        const seen = await p.eval(() => ['kpi-period', 'kpi-caption', 'kpi-nodata'].map((a) => {
            const c = document.querySelector(`[data-anchor="${a}"] .wq-kpi-chg`);
            return [c.textContent, c.getAttribute('data-tip')];
        }));
        assert.deepEqual(seen, [['\u25b2 23,5% vs poprz. okres', null], ['\u25b2 23,5% vs plan', null],
            ['\u2014 r/r: brak danych', 'W okresie por\u00f3wnawczym brak danych albo warto\u015b\u0107 0 \u2013 zmiany nie da si\u0119 policzy\u0107']]);
    });

    it('draws the KPI sparkline only from 200 px of width', async () => {
        const sparks = await p.eval(() => {
            const n = WQ.nodeById(document.querySelector('[data-anchor="kpi-change"]').id.replace('wq-t-', ''));
            const r = WQ.kind('kpi');
            return [150, 199, 200, 320].map((w) => (r.draw(n.def, n.data[n.def.source], w, { counted: true }, n).match(/wq-spark/g) || []).length);
        });
        assert.deepEqual(sparks, [0, 0, 1, 1]);
    });

    it('shows the goal bar of a KPI, for pct values "✓ osiągnięty" or the missing points', async () => {
        const seen = await p.eval(() => ({
            money: document.querySelector('[data-anchor="kpi-goal"] .wq-kpi-goal').textContent,
            bar: document.querySelector('[data-anchor="kpi-goal"] .wq-goal-bar i').style.width,
            pct: document.querySelector('[data-anchor="kpi-pct"] .wq-kpi-goal').textContent,
        }));
        assert.equal(seen.money, '82% celu \u00b7 1,50\u00a0mln\u00a0zł');
        assert.equal(seen.bar, '82.3%');
        assert.equal(seen.pct, 'cel 90,0\u00a0% \u00b7 brakuje 2,5 pkt');
    });

    it('draws gauges with max from a column or a number, marks, goal and colour rules', async () => {
        const seen = await p.eval(() => ({
            arc: document.querySelector('[data-anchor="gauge"] .wq-gval').textContent,
            marks: [].map.call(document.querySelectorAll('[data-anchor="gauge"] .wq-gmk'), (m) => m.textContent),
            goal: document.querySelectorAll('[data-anchor="gauge"] .wq-gmark').length,
            tone: document.querySelector('[data-anchor="gauge"] .wq-gv').getAttribute('class'),
            bar: document.querySelector('[data-anchor="gauge-bar"] .wq-gval').textContent,
            barMarks: [].map.call(document.querySelectorAll('[data-anchor="gauge-bar"] .wq-gbar-marks span'), (m) => m.textContent),
        }));
        assert.equal(seen.arc, '72 60%');
        assert.deepEqual(seen.marks, ['0', '25', '50', '75', '100']);
        assert.equal(seen.goal, 1);
        assert.match(seen.tone, /c-ok/);
        assert.equal(seen.bar, '72 36%');
        assert.deepEqual(seen.barMarks, ['0%', '25%', '50%', '75%', '100%']);
    });

    it('keeps the marks of a bar gauge inside its bar and its card, "0%" and "100%" at its ends, apart from each other', async () => {
        for (const width of [1100, 700, 390, 360, 1400]) {
            // the tiles take their widths in the relayout that follows the resize
            await p.eval(() => WQ.diagClear());
            await p.page.setViewport({ width, height: 900 });
            await p.waitFor((w) => window.innerWidth === w && WQ.diagList().some((e) => e.k === 'layout') && !document.querySelector('.wq-wait'), 'relaid out at ' + width, width);
            const seen = await p.eval(() => {
                const track = document.querySelector('[data-anchor="gauge-bar"] .wq-gbar-track').getBoundingClientRect();
                const card = document.querySelector('[data-anchor="gauge-bar"] .wq-card').getBoundingClientRect();
                const shown = [].filter.call(document.querySelectorAll('[data-anchor="gauge-bar"] .wq-gbar-marks span'), (m) => m.getClientRects().length);
                const marks = shown.map((m) => m.getBoundingClientRect()), last = marks.length - 1;
                return { inside: marks.every((m) => m.left >= track.left - 0.5 && m.right <= track.right + 0.5 && m.right <= card.right - 1 && m.left >= card.left + 1),
                    apart: marks.every((m, i) => !i || m.left >= marks[i - 1].right + 4),
                    ends: [shown[0].textContent, Math.round(marks[0].left - track.left), shown[last].textContent, Math.round(track.right - marks[last].right)] };
            });
            assert.deepEqual(seen, { inside: true, apart: true, ends: ['0%', 0, '100%', 0] }, width + ' px');
        }
    });

    it('draws the stacked bar with "Razem", the note and a colour range', async () => {
        const seen = await p.eval((b) => ({
            head: document.querySelector(b + ' .wq-stk-head').textContent,
            parts: [].map.call(document.querySelectorAll(b + ' .wq-stk-bar i'), (i) => [i.style.width, i.style.backgroundColor]),
            rows: [].map.call(document.querySelectorAll(b + ' .wq-stk-t tr'), (r) => r.textContent),
        }), body('stacked'));
        assert.equal(seen.head, 'Razem 10 spraw');
        assert.deepEqual(seen.parts.map((x) => x[0]), ['50%', '30%', '20%']);
        assert.deepEqual(seen.parts.map((x) => x[1]), ['rgb(255, 255, 255)', 'rgb(143, 183, 226)', 'rgb(31, 111, 197)']);
        assert.deepEqual(seen.rows, ['Nowe5a', 'W toku3b', 'Zamknięte2c']);
    });

    it('draws every list field kind with due texts, badge words and numbering', async () => {
        const rows = await p.eval((b) => [].map.call(document.querySelectorAll(b + ' .wq-li'), (li) => ({
            n: li.querySelector('.wq-li-n').textContent,
            label: li.querySelector('.wq-li-label').textContent,
            due: li.querySelector('.wq-fk-due').textContent,
            dueTone: li.querySelector('.wq-due').className,
            badge: li.querySelector('.wq-fk-badge .wq-pill') ? li.querySelector('.wq-fk-badge .wq-pill').className : '',
            check: li.querySelector('.wq-fk-check').textContent,
            prog: li.querySelector('.wq-fk-progress').textContent,
            bar: li.querySelector('.wq-fbar i').style.width,
            stack: li.querySelectorAll('.wq-fstack i').length,
            change: li.querySelector('.wq-fk-change').textContent,
            icon: li.querySelectorAll('.wq-fk-icon .wq-ico').length,
            value: li.querySelector('.wq-fk-value').textContent,
        })), body('list'));
        assert.deepEqual(rows.map((r) => r.n), ['1.', '2.', '3.', '4.', '5.', '6.']);
        assert.deepEqual(rows.map((r) => r.due), ['\u26a0 3 dni po', 'dziś 14:30', 'jutro', 'wczoraj', 'bez terminu', '01.03']);
        assert.match(rows[5].dueTone, /c-ok/, 'a done row is green');
        assert.deepEqual(rows.map((r) => (r.badge.match(/c-(\w+)/) || [])[1]), ['bad', 'warn', 'muted', 'ok', 'neutral', 'bad']);
        assert.deepEqual(rows.map((r) => r.check), ['\u2713', '', '\u2713', '', '', '']);
        assert.deepEqual(rows.map((r) => r.prog), ['40%', '100%', '10%', '0%', '0%', '0%']);
        assert.deepEqual(rows.map((r) => r.bar), ['100%', '50%', '25%', '75%', '10%', '5%']);
        assert.deepEqual(rows.map((r) => r.stack), [2, 2, 1, 2, 0, 0]);
        assert.deepEqual(rows.map((r) => r.change), ['\u25b2 10,0%', '\u25bc 10,0%', 'nowe', '\u25ba 0%', '\u25ba 0%', '\u25ba 0%']);
        assert.equal(rows[0].value, '100\u00a0zł');
    });

    it('cross-tabulates heatmap and pivot against a hand-computed table', async () => {
        const seen = await p.eval(() => {
            const grid = (sel) => [].map.call(document.querySelectorAll(sel + ' tr'), (tr) => [].map.call(tr.children, (c) => c.textContent));
            return { heat: grid('[data-anchor="heat"] .wq-htab'), pivot: grid('[data-anchor="pivot"] .wq-ptab'),
                legend: document.querySelector('[data-anchor="heat"] .wq-hlegend').textContent };
        });
        assert.deepEqual(seen.heat, [['', '1', '2', 'Razem'], ['Pn', '5', '4', '9'], ['Wt', '6', '', '6'], ['Śr', '', '10', '10'], ['Razem', '11', '14', '25']]);
        assert.equal(seen.legend, 'min. 4maks. 10');
        // two values on lines: their titles beside each row's label
        const c = 'SumaLiczba';
        assert.deepEqual(seen.pivot, [['', '', '1', '2', 'Razem'], ['Pn', c, '540,0%', '420,0%', '960,0%'], ['Wt', c, '620,0%', '––', '620,0%'],
            ['Śr', c, '––', '1020,0%', '1020,0%'], ['Razem', c, '1160,0%', '1440,0%', '25100,0%']]);
    });

    it('fills text and html templates, escaping data but not the html author\'s markup', async () => {
        const seen = await p.eval(() => ({
            text: document.querySelector('[data-anchor="text"] .wq-text').innerHTML,
            align: document.querySelector('[data-anchor="text"] .wq-text').className,
            html: document.querySelector('[data-anchor="html"] .mine').innerHTML,
        }));
        assert.equal(seen.text, '<p>Witaj <b>Ala &lt;b&gt;</b></p><p>Kwota: 1&nbsp;500&nbsp;zł</p>');
        assert.match(seen.align, /wq-al-center/);
        assert.equal(seen.html, 'Ala &lt;b&gt; / <i>surowe</i>');
    });

    it('shows images (maximised on click) or "Brak obrazka", and files in kB or MB', async () => {
        const seen = await p.eval(() => ({
            none: document.querySelector('[data-anchor="image-none"] .wq-body').textContent,
            mb: document.querySelector('[data-anchor="file-mb"] .wq-file-meta').textContent,
            kb: document.querySelector('[data-anchor="file-kb"] .wq-file-meta').textContent,
            ext: document.querySelector('[data-anchor="file-mb"] .wq-file-ext').textContent,
            open: document.querySelector('[data-anchor="file-mb"] .wq-file-open').textContent,
            noOpen: document.querySelectorAll('[data-anchor="file-kb"] .wq-file-open').length,
            err: document.querySelector('[data-anchor="file-err"] .wq-body').textContent,
        }));
        assert.match(seen.none, /Brak obrazka/);
        assert.equal(seen.mb, '2,5\u00a0MB \u00b7 01.03.2025 10:00');
        assert.equal(seen.kb, '3\u00a0kB');
        assert.equal(seen.ext, 'PDF');
        assert.equal(seen.open, 'Otwórz');
        assert.equal(seen.noOpen, 0);
        assert.equal(seen.err, 'Nie masz dostępu do tego dokumentu (dokument prywatny).');
        await p.eval(() => document.querySelector('[data-anchor="image"] img').click());
        await p.waitFor(() => document.querySelector('.wq-lightbox img'), 'picture maximised');
        await p.page.keyboard.press('Escape');
        await p.waitFor(() => !document.querySelector('.wq-lightbox'), 'picture closed with Escape');
    });

    it('shows links as a list, buttons and chips, each running its action', async () => {
        const seen = await p.eval(() => ['list', 'buttons', 'chips'].map((s) => {
            const box = document.querySelector(`[data-anchor="links-${s}"] .wq-links`);
            return { cls: box.className, n: box.querySelectorAll('.wq-lnk[data-wq-act]').length, desc: box.querySelectorAll('small').length,
                icon: box.querySelectorAll('.wq-lnk .wq-ico').length, tip: box.querySelector('.wq-lnk').getAttribute('data-tip') };
        }));
        assert.deepEqual(seen.map((s) => s.cls), ['wq-links wq-ls-list', 'wq-links wq-ls-buttons', 'wq-links wq-ls-chips']);
        assert.deepEqual(seen.map((s) => s.n), [2, 2, 2]);
        assert.deepEqual(seen.map((s) => s.desc), [1, 1, 0]);
        assert.deepEqual(seen.map((s) => s.tip), ['podpowiedź', 'podpowiedź', 'podpowiedź']);
    });

    it('checks form fields and answers saving with the static refusal', async () => {
        const submit = () => p.eval(() => document.querySelector('[data-anchor="form"] button[type=submit]').click());
        const errors = () => p.eval(() => [].map.call(document.querySelectorAll('[data-anchor="form"] .wq-ff-err'), (e) => e.textContent));
        const msg = () => p.eval(() => document.querySelector('[data-anchor="form"] .wq-form-msg').textContent);
        const fill = (values) => p.eval((v) => { const f = document.querySelector('[data-anchor="form"] form'); for (const k of Object.keys(v)) f.elements[k].value = v[k]; }, values);
        await submit();
        assert.deepEqual(await errors(), ['Pole \u201eTemat\u201d jest wymagane', '', '', '']);
        assert.equal(await msg(), 'Popraw zaznaczone pola');
        await fill({ temat: 'abc', kwota: '-5', data: '09.03.2025' });
        await submit();
        assert.deepEqual(await errors(), ['Wpisz co najmniej 5 znaków (jest 3)', 'Najmniej 0', 'Data nie może być wcześniejsza niż dziś', '']);
        await fill({ temat: 'Awaria drukarki', kwota: '1 200,50', data: '10.03.2025' });
        await submit();
        const refusal = await p.waitFor(() => { const m = document.querySelector('[data-anchor="form"] .wq-form-msg').textContent; return /^Nie uda/.test(m) && m; }, 'static refusal');
        assert.equal(refusal, 'Nie udało się zapisać: Niedostępne w wersji statycznej pulpitu (stan na 10.03.2025 11:58). Dane zostały w formularzu.');
        assert.equal(await p.eval(() => document.querySelector('[data-anchor="form"] form').elements.temat.value), 'Awaria drukarki');
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});

describe('values that are NULL', () => {
    it('a gauge shows the empty state, not "— 0%"; a KPI is not coloured by its else rule, while a zero is', async () => {
        const browser = await Browser.launch();
        try {
            const rules = [{ op: '>', value: 0, color: 'ok' }, { color: 'bad', label: 'brak sprzedaży' }];
            const def = { title: 'Null', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items: [
                { type: 'gauge', title: 'Licznik', source: 'nic', uses: [], value: 'V', anchor: 'gauge' },
                { type: 'gauge', title: 'Pasek', source: 'nic', uses: [], value: 'V', shape: 'bar', anchor: 'bar' },
                { type: 'kpi', title: 'Pusty', source: 'nic', uses: [], value: 'V', colorRules: rules, anchor: 'kpi-null' },
                { type: 'kpi', title: 'Zero', source: 'zero', uses: [], value: 'V', colorRules: rules, anchor: 'kpi-zero' },
            ] }] }] };
            const data = { at: '10.03.2025 11:58', src: { NIC: { keys: [], sets: [{ p: {}, d: table(['V'], [[null]]) }] }, ZERO: { keys: [], sets: [{ p: {}, d: table(['V'], [[0]]) }] } } };
            const p = await browser.open(assemblePage({ def, data }));
            await p.waitFor(() => !document.querySelector('.wq-wait') && document.querySelectorAll('.wq-kpi').length === 2, 'drawn');
            const seen = await p.eval(() => ({
                gauges: ['gauge', 'bar'].map((a) => document.querySelector('[data-anchor="' + a + '"] .wq-body').textContent),
                kpis: ['kpi-null', 'kpi-zero'].map((a) => { const k = document.querySelector('[data-anchor="' + a + '"] .wq-kpi'); return k.className + ' ' + k.querySelector('.wq-kv').textContent; }),
            }));
            assert.deepEqual(seen, { gauges: ['Brak danych dla wybranych filtrów', 'Brak danych dla wybranych filtrów'], kpis: ['wq-kpi  \u2014', 'wq-kpi c-bad 0'] });
            assert.deepEqual((await p.clean()).errors, []);
        } finally { await browser.close(); }
    });
});

describe('tile kinds without rows', () => {
    it('every kind with a source shows "Brak danych dla wybranych filtrów"', async () => {
        const browser = await Browser.launch();
        try {
            const p = await browser.open(assemblePage({ def: fixture.definition(), data: fixture.emptyData() }));
            await p.waitFor(() => !document.querySelector('.wq-wait'), 'every tile drawn');
            const seen = await p.eval(() => [].map.call(document.querySelectorAll('.wq-tile'), (t) => ({
                anchor: t.getAttribute('data-anchor'), empty: !!t.querySelector('.wq-empty'), text: t.querySelector('.wq-body').textContent })));
            const withSource = new Set(fixture.definition().tabs[0].sections[0].items.filter((i) => i.source).map((i) => i.anchor));
            for (const s of seen) {
                if (!withSource.has(s.anchor)) continue;
                assert.ok(s.empty, s.anchor + ' has the empty box');
                assert.match(s.text, /Brak danych dla wybranych filtrów/, s.anchor);
            }
            assert.equal(seen.filter((s) => withSource.has(s.anchor)).length, withSource.size);
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        } finally {
            await browser.close();
        }
    });
});

describe('charts with series from the data', () => {
    it('a line chart draws one line per distinct value with its legend, as the column chart draws bars', async () => {
        const browser = await Browser.launch();
        try {
            const rows = [['sty', 'Alfa', 5], ['sty', 'Beta', 3], ['lut', 'Alfa', 6], ['lut', 'Beta', 2], ['lut', 'Gamma', 4], ['mar', 'Alfa', 7], ['mar', 'Gamma', 3]];
            const tile = (kind) => ({ type: 'chart', title: kind, source: 'klienci', uses: [], kind, category: 'M', seriesFrom: { column: 'KLIENT', value: 'KWOTA' },
                width: 6, anchor: 'sf-' + kind });
            const def = { title: 'Serie z danych', now: '2025-03-10T12:00:00', sections: [{ title: 'S', items: [tile('line'), tile('columns')] }] };
            const data = { at: '10.03.2025 11:58', sig: 't', vary: {}, src: { KLIENCI: { keys: [], sets: [{ p: {}, d: table(['M', 'KLIENT', 'KWOTA'], rows) }] } } };
            const p = await browser.open(assemblePage({ def, data }));
            await p.waitFor(() => document.querySelectorAll('.wq-chart').length === 2, 'both charts drawn');
            const seen = await p.eval(() => ['line', 'columns'].map((k) => {
                const b = `[data-anchor="sf-${k}"] .wq-body`;
                return { lines: [].map.call(document.querySelectorAll(b + ' path.wq-line'), (l) => (l.getAttribute('d').match(/[ML]/g) || []).join('')),
                    bars: document.querySelectorAll(b + ' .wq-bar').length, points: document.querySelectorAll(b + ' .wq-pt').length,
                    legend: [].map.call(document.querySelectorAll(b + ' .wq-lg'), (l) => l.textContent) };
            }));
            assert.deepEqual(seen[0], { lines: ['MLL', 'ML', 'ML'], bars: 0, points: 7, legend: ['Alfa', 'Beta', 'Gamma'] });
            assert.deepEqual(seen[1], { lines: [], bars: 7, points: 0, legend: ['Alfa', 'Beta', 'Gamma'] });
            assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
        } finally {
            await browser.close();
        }
    });
});

describe('a long list', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('of 10 000 rows scrolls in a box of its own and draws only the rows in view', async () => {
        const rows = Array.from({ length: 10000 }, (_, i) => ['Pozycja ' + (i + 1), 'Opis pozycji ' + (i + 1) + ' dłuższy niż wiersz kafelka, który musi zostać ucięty', i * 3, i % 3 ? 'later' : 'late']);
        const def = { title: 'Długa lista', now: '2025-03-10T12:00:00', tabs: [{ title: 'T', sections: [{ items: [
            { type: 'list', title: 'Wizyty', source: 'w', uses: [], label: 'NAZWA', sub: 'OPIS', numbered: true, anchor: 'lista', width: 6,
                fields: [{ column: 'KWOTA', kind: 'bar' }, { column: 'STAN', kind: 'badge' }], action: { type: 'url', url: 'https://x.invalid/{NAZWA}' } },
            { type: 'kpi', title: 'Obok', source: 'k', uses: [], value: 'V', width: 6 }] }] }] };
        const data = { at: '10.03.2025 11:58', src: { W: { keys: [], sets: [{ p: {}, d: table(['NAZWA', 'OPIS', 'KWOTA', 'STAN'], rows) }] },
            K: { keys: [], sets: [{ p: {}, d: table(['V'], [[1]]) }] } } };
        const p = await browser.open(assemblePage({ def, data }), { width: 1280, height: 900 });
        await p.waitFor(() => document.querySelector('[data-anchor="lista"] .wq-li') && document.querySelector('.wq-kpi'), 'drawn');
        const look = () => p.eval(() => {
            const box = document.querySelector('[data-anchor="lista"] .wq-lbox'), lis = box.querySelectorAll('.wq-li'), br = box.getBoundingClientRect();
            const inView = [].filter.call(lis, (li) => { const r = li.getBoundingClientRect(); return r.bottom > br.top + 1 && r.top < br.bottom - 1; });
            const heights = new Set([].map.call(lis, (li) => li.offsetHeight));
            return { page: document.documentElement.scrollHeight, box: Math.round(br.height), drawn: lis.length, heights: heights.size,
                first: inView[0] && inView[0].querySelector('.wq-li-n').textContent + ' ' + inView[0].querySelector('.wq-li-label').textContent,
                last: inView.length && inView[inView.length - 1].querySelector('.wq-li-n').textContent + ' ' + inView[inView.length - 1].querySelector('.wq-li-label').textContent,
                lastRow: inView.length && inView[inView.length - 1].getAttribute('data-wq-row') };
        });
        const top = await look();
        assert.ok(top.page < 1200, JSON.stringify(top));
        assert.equal(top.box, 600);
        assert.ok(top.drawn < 60, JSON.stringify(top));
        assert.equal(top.heights, 1, 'the rows are one line each');
        assert.equal(top.first, '1. Pozycja 1');
        // the middle and the end: the rows there are drawn, numbered by their place
        await p.eval(() => { const b = document.querySelector('[data-anchor="lista"] .wq-lbox'); b.scrollTop = b.scrollHeight / 2; });
        await p.waitFor(() => parseInt(document.querySelector('[data-anchor="lista"] .wq-li .wq-li-n').textContent, 10) > 4000, 'middle drawn');
        const middle = await look();
        const at = +middle.first.split('.')[0];
        assert.ok(at > 4900 && at < 5100, JSON.stringify(middle));
        assert.equal(middle.first, at + '. Pozycja ' + at);
        await p.eval(() => { const b = document.querySelector('[data-anchor="lista"] .wq-lbox'); b.scrollTop = b.scrollHeight; });
        await p.waitFor(() => /Pozycja 10000$/.test(document.querySelector('[data-anchor="lista"] .wq-li:last-of-type .wq-li-label').textContent), 'end drawn');
        const end = await look();
        assert.equal(end.last, '10000. Pozycja 10000');
        // the longest number keeps clear of its label
        assert.equal(await p.eval(() => [].filter.call(document.querySelectorAll('[data-anchor="lista"] .wq-li'), (li) => {
            const n = li.querySelector('.wq-li-n'), r = document.createRange();
            r.selectNodeContents(n);
            return r.getBoundingClientRect().right > li.querySelector('.wq-li-label').getBoundingClientRect().left;
        }).length), 0);
        assert.equal(end.lastRow, '9999');
        assert.ok(end.drawn < 60 && end.page === top.page, JSON.stringify(end));
        // a search narrows the list and starts at its top
        await p.page.type('[data-anchor="lista"] .wq-lsearch input', 'Pozycja 777');
        await p.waitFor(() => document.querySelectorAll('[data-anchor="lista"] .wq-li').length === 11, 'searched');
        assert.deepEqual(await p.eval(() => [].map.call(document.querySelectorAll('[data-anchor="lista"] .wq-li-label'), (l) => l.textContent).slice(0, 2)),
            ['Pozycja 777', 'Pozycja 7770']);
        assert.deepEqual(await p.clean(), { errors: [], blocked: [] });
    });
});

// A KPI's colour rule colours its whole card, to its edges and corners, not a box inside it; the card
// goes back to the card colour when the value no longer takes the rule.
describe('KPI colour rule', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('colours the whole card, and leaves it when the value takes no rule', async () => {
        const rules = [{ op: '>=', value: 100, color: 'ok', label: 'plan' }, { op: '>', value: 0, color: 'warn' }];
        const def = { title: 'Kolory', now: '2025-03-10T12:00:00',
            filters: [{ key: 'rok', type: 'select', label: 'Rok', options: [['2024', '2024'], ['2025', '2025']], default: '2025' }],
            tabs: [{ title: 'T', sections: [{ items: [
                { type: 'kpi', title: 'Reguła', source: 'v', uses: ['rok'], value: 'V', colorRules: rules, anchor: 'rule' },
                { type: 'kpi', title: 'Kolor z kolumny', source: 'v', uses: ['rok'], value: 'V', colorFrom: 'KOLOR', anchor: 'from' },
            ] }] }] };
        const sets = [['2025', 120, '#ffe0e0'], ['2024', -5, '']].map(([rok, v, k]) => ({ p: { ROK: rok }, d: table(['V', 'KOLOR'], [[v, k]]) }));
        const data = { at: '10.03.2025 11:58', vary: { rok: ['2024', '2025'] }, src: { V: { keys: ['ROK'], sets } } };
        const p = await browser.open(assemblePage({ def, data }));
        // the colour seen at the card's corners and middle, and the card's own colour
        const seen = () => p.eval(() => ['rule', 'from'].map((a) => {
            const card = document.querySelector('[data-anchor="' + a + '"] .wq-card'), r = card.getBoundingClientRect();
            const at = (x, y) => { let e = document.elementFromPoint(x, y), c; while (e && (c = getComputedStyle(e).backgroundColor) === 'rgba(0, 0, 0, 0)') e = e.parentElement; return c; };
            const probe = getComputedStyle(document.documentElement);
            return { card: getComputedStyle(card).backgroundColor, corners: [at(r.left + 4, r.top + 4), at(r.right - 4, r.bottom - 4), at(r.left + r.width / 2, r.top + r.height / 2)],
                okBg: probe.getPropertyValue('--wq-ok-bg').trim(), cardBg: probe.getPropertyValue('--wq-card').trim() };
        }));
        const rgb = (hex) => 'rgb(' + [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16)).join(', ') + ')';
        await p.waitFor(() => WQ.diagState().waiting === 0 && document.querySelectorAll('.wq-kv').length === 2, 'drawn');
        let [rule, from] = await seen();
        assert.deepEqual({ card: rule.card, corners: rule.corners }, { card: rgb(rule.okBg), corners: Array(3).fill(rgb(rule.okBg)) });
        assert.deepEqual({ card: from.card, corners: from.corners }, { card: rgb('#ffe0e0'), corners: Array(3).fill(rgb('#ffe0e0')) });
        // no rule holds for -5 and no colour is given: the cards are plain again
        await p.eval(() => WQ.setFilter(WQ.findFilter('rok'), '2024'));
        await p.waitFor(() => WQ.diagState().waiting === 0 && /5/.test(document.querySelector('[data-anchor="rule"] .wq-kv').textContent), 'drawn for 2024');
        [rule, from] = await seen();
        for (const k of [rule, from]) assert.deepEqual({ card: k.card, corners: k.corners }, { card: rgb(k.cardBg), corners: Array(3).fill(rgb(k.cardBg)) });
        assert.deepEqual((await p.clean()).errors, []);
    });
});
