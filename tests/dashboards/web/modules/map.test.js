// The map module on Leaflet 1.9.4 in headless Chromium: layers, columns, markers, colours, texts,
// view, controls, selection and reloads. Map tile requests never leave the machine (the harness
// refuses every address that is not a file); the tests assert markers, never tiles.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser } = require('../lib/harness');
const { modulePage, dashboard, staticData, table, RECORD_LINKS } = require('./modules');

const MAP = ['leaflet', 'map'];
const HOSTILE = '<img src=x onerror="window.__pwn=1">"\'&';

function mapTile(extra) { return Object.assign({ type: 'map', title: 'Mapa', width: 12, height: 420 }, extra); }

// Markers of a tile: class, fill colour, symbol text and the rotation of a vehicle.
function markersOf(id) {
    return [].map.call(document.querySelectorAll('#wq-b-' + id + ' .wq-mk'), (m) => {
        const shape = m.querySelector('path[style], circle[style], rect[style]');
        const g = m.querySelector('g[transform]');
        return {
            kind: m.className.match(/wq-mk(\d)/)[1], fill: shape ? shape.style.fill : '', text: (m.querySelector('text') || {}).textContent || '',
            rotate: g ? g.getAttribute('transform') : '', arrow: !!m.querySelector('.wq-mk-dir'),
        };
    });
}

describe('map module', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    it('draws layers from sources: split, columns in any case, decimal commas, missing rows, lines, fixed shapes, switcher', async () => {
        const pojazdy = table(['lat', 'Lng', 'id', 'Nazwa', 'kurs', 'predkosc', 'TRASA'], [
            ['52,2297', '21,0122', 1, 'Auto 1', 90, 42, 'A'],
            ['52.25', '21.05', 2, 'Auto 2', 45, 0, 'A'],
            [0, 0, 3, 'Na zero', 0, 0, 'B'],
            [null, '21.1', 4, 'Bez szerokości', 0, 0, 'B'],
            ['x', '21.1', 5, 'Nie liczba', 0, 0, 'B'],
        ]);
        const klienci = table(['SZER', 'DLUG', 'NAZWA', 'MIASTO'], [
            [50.06, 19.94, 'Kraków 1', 'Kraków'], [50.07, 19.95, 'Kraków 2', 'Kraków'], [51.1, 17.03, 'Wrocław', 'Wrocław'], [52.4, 16.9, 'Bez miasta', ''],
        ]);
        const def = dashboard([
            mapTile({ title: 'Flota', missing: 'Bez położenia: {N} poz.', marker: { kind: 4, size: 1 }, layers: [
                { title: 'Auta', source: 'pojazdy', lines: 'TRASA' },
                { title: 'Stałe', points: [
                    { lat: 52.0, lng: 21.0, row: { NAZWA: 'Biuro' } },
                    { lat: 52.1, lng: 21.1, row: {}, shape: 'circle', r: 500 },
                    { lat: 0, lng: 0, row: {}, shape: 'line', pts: [[52.0, 21.0], [52.1, 21.2]] },
                    { lat: 0, lng: 0, row: {}, shape: 'line', pts: [[52.0, 21.0]] },
                    { lat: 0, lng: 0, row: {}, shape: 'polygon', pts: [[52.0, 21.0], [52.1, 21.2], [52.2, 21.0]] },
                    { lat: 0, lng: 0, row: {}, shape: 'polygon', pts: [[52.0, 21.0], [52.1, 21.2]] },
                ] },
            ] }),
            mapTile({ title: 'Klienci', split: 'miasto', layers: [{ title: 'Klienci', source: 'klienci', lat: 'szer', lng: 'dlug' }] }),
        ]);
        const p = await browser.open(modulePage({ def, data: staticData({ pojazdy, klienci }) }, MAP));
        await p.waitFor(() => document.querySelectorAll('#wq-b-n1 .wq-mk').length === 4, 'the split map drawn');
        await p.waitFor(() => document.querySelectorAll('#wq-b-n0 .wq-mk').length === 3, 'the fleet map drawn');
        const seen = await p.eval(() => {
            const b = document.getElementById('wq-b-n0');
            const labels = (id) => [].map.call(document.querySelectorAll('#wq-b-' + id + ' .leaflet-control-layers-overlays label'),
                (l) => l.textContent.replace(/\s+/g, ' ').trim());
            return {
                missing: b.querySelector('.wq-map-miss').textContent,
                paths: b.querySelectorAll('.leaflet-overlay-pane path').length,
                fleet: labels('n0'), split: labels('n1'),
                toggle: document.querySelector('#wq-b-n0 .leaflet-control-layers-toggle').title,
            };
        });
        // Auto 1 and 2 and the office; the rows at 0/0, without latitude and with text count as missing.
        assert.equal(seen.missing, 'Bez położenia: 3 poz.');
        // Route A (two points), the circle, one line and one polygon; the short ones are left out.
        assert.equal(seen.paths, 4);
        assert.deepEqual(seen.fleet, ['Auta (2)', 'Stałe (4)']);
        assert.deepEqual(seen.split, ['Kraków (2)', 'Wrocław (1)', '(brak) (1)']);
        assert.equal(seen.toggle, 'Warstwy');
        const marks = await p.eval(markersOf, 'n0');
        assert.deepEqual(marks.map((m) => [m.kind, m.rotate, m.arrow]), [
            ['4', 'rotate(90 15 15)', true], ['4', 'rotate(45 15 15)', false], ['4', 'rotate(0 15 15)', false]]);
        assert.deepEqual(await p.clean().then((c) => c.errors), []);
    });

    it('colours markers from integers in Windows order, hex, tone words and s1–s6, else the series colour', async () => {
        const cases = [
            [255, '#ff0000'], ['16711680', '#0000ff'], ['#0a0', '#0a0'], ['#123456', '#123456'],
            ['bad', 'var(--wq-bad,#b3261e)'], ['s3', 'var(--wq-s3,#12877f)'], ['nonsense', 'var(--wq-s1,#1f6fc5)'], [null, 'var(--wq-s1,#1f6fc5)'],
        ];
        const rows = cases.map((c, i) => [52 + i / 100, 21, c[0], 'P' + i]);
        const def = dashboard([mapTile({ layers: [{ title: 'K', source: 'k' }], marker: { kind: 5, size: 1 } })]);
        const p = await browser.open(modulePage({ def, data: staticData({ k: table(['LAT', 'LNG', 'KOLOR', 'NAZWA'], rows) }) }, MAP));
        await p.waitFor((n) => document.querySelectorAll('#wq-b-n0 .wq-mk').length === n, 'markers', cases.length);
        const fills = await p.eval(() => [].map.call(document.querySelectorAll('#wq-b-n0 .wq-mk circle'), (c) => c.getAttribute('style')));
        assert.deepEqual(fills.map((style) => /fill:([^;]+);/.exec(style)[1]), cases.map((c) => c[1]));
    });

    it('marker kinds and symbols: six drawings, symbols cut after 12 characters, sizes scale', async () => {
        const points = [0, 1, 2, 3, 4, 5].map((k) => ({ lat: 52, lng: 21 + k / 10, row: { SYMBOL: k === 1 ? 'Bardzo długi symbol' : 'S' + k },
            marker: { kind: k, size: k === 5 ? 2 : 1 } }));
        const def = dashboard([mapTile({ layers: [{ title: 'A', points }] })]);
        const p = await browser.open(modulePage({ def, data: staticData({}) }, MAP));
        await p.waitFor(() => document.querySelectorAll('#wq-b-n0 .wq-mk').length === 6, 'markers');
        const seen = await p.eval(() => [].map.call(document.querySelectorAll('#wq-b-n0 .wq-mk'), (m) => [
            m.className.match(/wq-mk(\d)/)[1], (m.querySelector('text') || {}).textContent || '', m.querySelector('svg').getAttribute('width')]));
        assert.deepEqual(seen.map((s) => s[0]), ['0', '1', '2', '3', '4', '5']);
        assert.equal(seen[1][1], 'Bardzo długi…');
        assert.deepEqual([seen[0][1], seen[2][1], seen[3][1], seen[4][1]], ['S0', 'S2', 'S3', 'S4']);
        assert.equal(seen[5][2], '28', 'a dot of size 2 is twice as large');
    });

    it('tooltips and popups: template, else DYMEK, else name; HTML template, else markdown, else OPIS; hostile values stay text', async () => {
        const cols = ['LAT', 'LNG', 'ID', 'NAZWA', 'DYMEK', 'OPIS', 'X'];
        const rows = [[52.0, 21.0, 1, HOSTILE, 'dymek ' + HOSTILE, 'opis **mocny** ' + HOSTILE, HOSTILE]];
        const def = dashboard([
            mapTile({ title: 'T1', layers: [{ title: 'a', source: 'p', tooltip: 'Tip {X} {BRAK}', tooltipPerm: true, popupHtml: '<i class="own">{X}</i>', popup: 'nie to' }] }),
            mapTile({ title: 'T2', layers: [{ title: 'b', source: 'p', tooltipPerm: true, popup: '**{X}** {OPIS}' }] }),
            mapTile({ title: 'T3', layers: [{ title: 'c', source: 'q', tooltipPerm: true }] }),
        ]);
        const q = table(['LAT', 'LNG', 'NAZWA', 'OPIS'], [[52.0, 21.0, 'Tylko nazwa', 'linia 1\nlinia 2']]);
        const p = await browser.open(modulePage({ def, data: staticData({ p: table(cols, rows), q }) }, MAP));
        await p.waitFor(() => document.querySelectorAll('.leaflet-tooltip').length === 3, 'three permanent tooltips');
        const tips = await p.eval(() => [].map.call(document.querySelectorAll('.leaflet-tooltip'), (t) => t.textContent));
        assert.deepEqual(tips, ['Tip ' + '<img src=x onerror="window.__pwn=1">"\'&' + ' {BRAK}', 'dymek ' + HOSTILE, 'Tylko nazwa']);
        const popups = [];
        for (const id of ['n0', 'n1', 'n2']) {
            await p.eval((i) => document.querySelector('#wq-b-' + i + ' .wq-mk').dispatchEvent(new MouseEvent('click', { bubbles: true })), id);
            popups.push(await p.waitFor(() => {
                const c = document.querySelector('.leaflet-popup-content');
                if (!c) return null;
                const body = c.querySelector('.wq-map-pb');
                return { title: (c.querySelector('.wq-map-pt') || {}).textContent, tags: [].map.call(body.querySelectorAll('*'), (e) => e.tagName + '.' + e.className),
                    text: body.textContent, width: c.getBoundingClientRect().width };
            }, 'popup of ' + id));
            await p.eval(() => document.querySelector('.leaflet-popup-close-button').click());
            await p.waitFor(() => !document.querySelector('.leaflet-popup'), 'popup closed');
        }
        assert.deepEqual(popups.map((x) => [x.title, x.tags, x.text]), [
            [HOSTILE, ['I.own'], HOSTILE],
            // the value's own "**mocny**" stays text: the template's bold is the only one
            [HOSTILE, ['B.'], HOSTILE + ' opis **mocny** ' + HOSTILE],
            ['Tylko nazwa', ['BR.'], 'linia 1linia 2'],
        ]);
        // Leaflet gives the content its measured width plus one pixel of slack.
        for (const pp of popups) assert.ok(pp.width >= 180 && pp.width <= 321, 'popup width ' + pp.width);
        assert.equal(await p.eval(() => window.__pwn), undefined);
        assert.equal(await p.eval(() => document.querySelectorAll('img[src="x"]').length), 0);
    });

    it('clicks run the action, else the row link, else the record link, through the link handlers', async () => {
        const rows = [[52.0, 21.0, 'https://example.test/a', null, null], [52.1, 21.1, 'javascript:alert(1)', null, null], [52.2, 21.2, null, 7, 345], [52.3, 21.3, null, null, null]];
        const def = dashboard([
            mapTile({ title: 'A', layers: [{ title: 'a', source: 'p' }] }),
            mapTile({ title: 'B', layers: [{ title: 'b', source: 'p', action: { type: 'url', url: 'https://example.test/r/{IDREKORDU}' } }] }),
        ]);
        const p = await browser.open(modulePage({ def, data: staticData({ p: table(['LAT', 'LNG', 'LINK', 'IDTABELI', 'IDREKORDU'], rows) }), extraJs: [RECORD_LINKS] }, MAP));
        await p.waitFor(() => document.querySelectorAll('.wq-mk').length === 8, 'markers');
        await p.eval(() => document.querySelectorAll('.wq-mk').forEach((m) => m.dispatchEvent(new MouseEvent('click', { bubbles: true }))));
        const opened = await p.waitFor(() => window.__opened.length >= 7 && window.__opened, 'clicks');
        assert.deepEqual(opened, ['open https://example.test/a', 'open orvix://javascript:alert(1)', 'open orvix://7/345',
            'url https://example.test/r/—', 'url https://example.test/r/—', 'url https://example.test/r/345', 'url https://example.test/r/—']);
    });

    it('view: fits the points (max zoom 15), Poland at zoom 6 without points, the centre when given; "Pokaż wszystkie punkty"', async () => {
        const def = dashboard([
            mapTile({ title: 'Jeden', layers: [{ title: 'a', source: 'one' }] }),
            mapTile({ title: 'Pusto', layers: [{ title: 'a', source: 'none' }] }),
            mapTile({ title: 'Środek', center: { lat: 50, lng: 20, zoom: 9 }, layers: [{ title: 'a', source: 'one' }] }),
            mapTile({ title: 'Dwa', layers: [{ title: 'a', source: 'two' }] }),
        ]);
        // rows without coordinates leave no point to fit (a source without rows shows the empty box)
        const none = table(['LAT', 'LNG'], [[null, 21.0], [0, 0]]);
        const data = staticData({ one: table(['LAT', 'LNG'], [[52.2, 21.0]]), none, two: table(['LAT', 'LNG'], [[54.35, 18.65], [50.06, 19.94]]) });
        const p = await browser.open(modulePage({ def, data }, MAP));
        await p.waitFor(() => document.querySelectorAll('.wq-map').length === 4 && document.querySelectorAll('.wq-mk').length === 4, 'maps');
        const views = await p.eval(() => ['n0', 'n1', 'n2', 'n3'].map((k) => WQ._mapState[k].map).map((m) => ({ z: m.getZoom(), c: m.getCenter() })));
        assert.equal(views[0].z, 15);
        assert.deepEqual([views[1].z, +views[1].c.lat.toFixed(2), +views[1].c.lng.toFixed(2)], [6, 52.07, 19.48]);
        assert.deepEqual([views[2].z, views[2].c.lat, views[2].c.lng], [9, 50, 20]);
        assert.ok(views[3].z < 15);
        const inside = () => {
            const st = WQ._mapState.n3;
            const b = st.map.getBounds();
            return b.contains([54.35, 18.65]) && b.contains([50.06, 19.94]);
        };
        assert.ok(await p.eval(inside), 'both points visible');
        await p.eval(() => WQ._mapState.n3.map.setView([40, 0], 10, { animate: false }));
        assert.ok(!(await p.eval(inside)));
        await p.eval(() => document.querySelectorAll('.wq-map-all')[3].click());
        await p.waitFor(inside, 'fitted again');
    });

    it('"Moja pozycja" shows "Tu jesteś" at the position the browser reports', async () => {
        const def = dashboard([mapTile({ locate: true, layers: [{ title: 'a', source: 'one' }] })]);
        const p = await browser.open(modulePage({ def, data: staticData({ one: table(['LAT', 'LNG'], [[52.2, 21.0]]) }) }, MAP));
        const cdp = await p.page.target().createCDPSession();
        await cdp.send('Browser.grantPermissions', { permissions: ['geolocation'] }).catch(() => null);
        await p.page.setGeolocation({ latitude: 50.0614, longitude: 19.9366, accuracy: 10 });
        await p.waitFor(() => document.querySelector('.wq-map-loc'), 'locate button');
        assert.equal(await p.eval(() => document.querySelector('.wq-map-loc').title), 'Moja pozycja');
        await p.eval(() => document.querySelector('.wq-map-loc').click());
        await p.waitFor(() => [].some.call(document.querySelectorAll('.leaflet-tooltip'), (t) => t.textContent === 'Tu jesteś'), '"Tu jesteś"');
        const at = await p.eval(() => { const c = WQ._mapState.n0.me.getLatLng(); return [c.lat, c.lng]; });
        assert.deepEqual(at, [50.0614, 19.9366]);
    });

    it('"fly:" selects a point on a visible map and opens it; an unknown point gives the toast', async () => {
        const def = dashboard([mapTile({ layers: [{ title: 'a', source: 'p', id: 'NR' }] })]);
        const rows = [[52.0, 21.0, 'A1', 'Pierwszy', 'o pierwszym'], [54.0, 18.0, 'B2', 'Drugi', 'o drugim']];
        const p = await browser.open(modulePage({ def, data: staticData({ p: table(['LAT', 'LNG', 'NR', 'NAZWA', 'OPIS'], rows) }) }, MAP));
        await p.waitFor(() => document.querySelectorAll('.wq-mk').length === 2, 'markers');
        await p.eval(() => WQ.go('fly:0/B2'));
        const title = await p.waitFor(() => { const t = document.querySelector('.leaflet-popup-content .wq-map-pt'); return t && t.textContent; }, 'popup');
        assert.equal(title, 'Drugi');
        const c = await p.eval(() => { const m = WQ._mapState.n0.map; return [m.getCenter().lat, m.getCenter().lng, m.getZoom()]; });
        assert.deepEqual(c.map((x) => +x.toFixed(3)), [54, 18, 15]);
        await p.eval(() => WQ.go('fly:0/ZZ'));
        await p.waitFor(() => /Tego punktu nie ma na widocznej mapie\./.test(document.getElementById('wq-toast').textContent), 'toast');
    });

    it('a reload moves points that have an ID, replaces the others and removes points that disappeared', async () => {
        const def = dashboard([mapTile({ layers: [{ title: 'a', source: 'p', id: 'ID' }] })], {
            filters: [{ key: 'wersja', type: 'select', label: 'Wersja', options: [['1', 'Pierwsza'], ['2', 'Druga']], default: '1' }],
        });
        const v1 = table(['LAT', 'LNG', 'ID', 'NAZWA'], [[52.0, 21.0, 1, 'Jedzie'], [52.5, 21.5, 2, 'Znika']]);
        const v2 = table(['LAT', 'LNG', 'ID', 'NAZWA'], [[52.2, 21.2, 1, 'Jedzie']]);
        const data = staticData({ p: { keys: ['WERSJA'], sets: [{ p: { WERSJA: '1' }, d: v1 }, { p: { WERSJA: '2' }, d: v2 }] } }, { vary: { wersja: ['1', '2'] } });
        const p = await browser.open(modulePage({ def, data }, MAP));
        await p.waitFor(() => document.querySelectorAll('.wq-mk').length === 2, 'two markers');
        await p.eval(() => { WQ._mapState.n0.points['0/1'].__mark = 'same'; });
        await p.eval(() => WQ.setFilter(WQ.findFilter('wersja'), '2'));
        await p.waitFor(() => document.querySelectorAll('.wq-mk').length === 1, 'one marker left');
        const pos = await p.waitFor(() => {
            const st = WQ._mapState.n0, m = st.points['0/1'], ll = m.getLatLng();
            return ll.lat === 52.2 && ll.lng === 21.2 && { same: m.__mark === 'same', lat: ll.lat };
        }, 'the point moved to its new place');
        assert.deepEqual(pos, { same: true, lat: 52.2 });
    });

    it('without Leaflet the tile says so; no request leaves the machine but map tiles, which are refused', async () => {
        // Two layers: the layer switch shows, with its picture.
        const def = dashboard([mapTile({ layers: [{ title: 'a', source: 'one' }, { title: 'b', source: 'two' }] })]);
        const data = staticData({ one: table(['LAT', 'LNG'], [[52.2, 21.0]]), two: table(['LAT', 'LNG'], [[52.3, 21.1]]) });
        const bare = await browser.open(modulePage({ def, data }, ['map']));
        const text = await bare.waitFor(() => { const e = document.querySelector('.wq-map-nolib'); return e && e.textContent; }, 'the note');
        assert.equal(text, 'Brak biblioteki mapy (Leaflet).');
        const p = await browser.open(modulePage({ def, data }, MAP));
        await p.waitFor(() => document.querySelectorAll('.wq-mk').length === 2, 'markers');
        await p.waitFor(() => document.querySelectorAll('.leaflet-tile').length > 0, 'tile images asked for');
        const seen = await p.waitFor(() => {
            const off = document.querySelector('.wq-map-off'), toggle = document.querySelector('.leaflet-control-layers-toggle');
            return off && getComputedStyle(off).display !== 'none' && getComputedStyle(off).visibility === 'visible' && toggle && { off: off.textContent, picture: getComputedStyle(toggle).backgroundImage.slice(0, 27) };
        }, 'the offline note');
        // Whatever the page asked for, besides itself (a file beside the page is no request the harness refuses).
        const asked = await p.eval(() => performance.getEntriesByType('resource').map((e) => e.name));
        for (const url of asked) assert.match(url, /^https:\/\/tile\.openstreetmap\.org\/\d+\/\d+\/\d+\.png$/);
        assert.deepEqual(seen, { off: 'Podkład mapy wymaga połączenia z internetem – bez niego widać tylko punkty.', picture: 'url("data:image/png;base64,' });
        // The layer switch opens with its layers and their point counts.
        await p.page.hover('.leaflet-control-layers');
        assert.equal(await p.waitFor(() => document.querySelector('.leaflet-control-layers-expanded') && document.querySelectorAll('.leaflet-control-layers-overlays label').length, 'layer list'), 2);
        const { errors, blocked } = await p.clean();
        assert.deepEqual(errors, []);
        assert.ok(blocked.length > 0);
        for (const url of blocked) assert.match(url, /^https:\/\/tile\.openstreetmap\.org\/\d+\/\d+\/\d+\.png$/);
    });
    it('popups are 180 to 320 px wide, whatever the length of their text', async () => {
        const cases = [['one word', 'x', 180], ['a long text', 'słowo '.repeat(120), 320], ['a long word', 'w'.repeat(200), 320]];
        const rows = cases.map((c, i) => [52 + i / 10, 21, c[0], c[1]]);
        const def = dashboard([mapTile({ layers: [{ title: 'a', source: 'p' }] })]);
        const p = await browser.open(modulePage({ def, data: staticData({ p: table(['LAT', 'LNG', 'NAZWA', 'OPIS'], rows) }) }, MAP));
        await p.waitFor((n) => document.querySelectorAll('#wq-b-n0 .wq-mk').length === n, 'markers', cases.length);
        for (let i = 0; i < cases.length; i++) {
            await p.eval((k) => document.querySelectorAll('#wq-b-n0 .wq-mk')[k].dispatchEvent(new MouseEvent('click', { bubbles: true })), i);
            const width = await p.waitFor((name) => { const c = document.querySelector('.leaflet-popup-content');
                return c && c.querySelector('.wq-map-pt').textContent === name && c.getBoundingClientRect().width; }, 'popup of ' + cases[i][0], cases[i][0]);
            // Leaflet gives the content its measured width plus one pixel of slack.
            assert.equal(Math.round(width) - 1, cases[i][2], cases[i][0]);
            await p.eval(() => document.querySelector('.leaflet-popup-close-button').click());
            await p.waitFor(() => !document.querySelector('.leaflet-popup'), 'popup closed');
        }
        assert.deepEqual((await p.clean()).errors, []);
    });
});
