// An offline map (no tile comes: the harness refuses every address that is not a file) says that its
// background needs a connection without covering anything of the map: eight branches, one at the
// map's centre, drawn as dots centred on their places, each the topmost element at its centre, and so
// is every control, at desktop and phone widths; the note stands under the map.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Browser } = require('../lib/harness');
const { modulePage, dashboard, staticData, table } = require('./modules');

const BRANCHES = [
    ['Warszawa', 52.2297, 21.0122], ['Kraków', 50.0647, 19.945], ['Gdańsk', 54.352, 18.6466], ['Wrocław', 51.1079, 17.0385],
    ['Poznań', 52.4064, 16.9252], ['Łódź', 51.7592, 19.456], ['Lublin', 51.2465, 22.5684], ['Szczecin', 53.4285, 14.5528],
];

describe('the offline map', () => {
    let browser;
    before(async () => { browser = await Browser.launch(); });
    after(async () => { await browser.close(); });

    // a tile of a fixed height and one of the map's own
    for (const [width, touch, height] of [[1440, false, 420], [1024, false, undefined], [390, true, 420], [360, true, undefined]]) {
        it(`at ${width} px: every point is the topmost element at its centre; the note stands under the map, whole`, async () => {
            const def = dashboard([{ type: 'map', title: 'Oddziały', width: 12, height, center: { lat: 52.2297, lng: 21.0122, zoom: 5 }, marker: { kind: 5 },
                layers: [{ title: 'Oddziały', source: 'o' }] }]);
            const p = await browser.open(modulePage({ def, data: staticData({ o: table(['NAZWA', 'LAT', 'LNG'], BRANCHES) }) }, ['leaflet', 'map']), { width, height: 900, touch });
            await p.waitFor((n) => document.querySelectorAll('.wq-mk').length === n, 'points', BRANCHES.length);
            await p.waitFor(() => { const n = document.querySelector('.wq-map-off'); return n && getComputedStyle(n).display !== 'none' && getComputedStyle(n).visibility === 'visible'; }, 'the note');
            const seen = await p.eval(() => {
                // every element takes part in the hit test, so that what it finds is what lies on top to the eye
                const all = document.createElement('style');
                all.textContent = '* { pointer-events: auto !important; }';
                document.head.appendChild(all);
                const map = document.querySelector('.leaflet-container').getBoundingClientRect(), note = document.querySelector('.wq-map-off').getBoundingClientRect();
                const off = document.querySelector('.wq-map-off'), onTop = (el) => { const r = el.getBoundingClientRect(), t = document.elementFromPoint(r.left + 4, r.bottom - 4); return !!t && el.contains(t); };
                const out = { hidden: [], centre: null, note: { below: note.top >= map.bottom - 0.5, seen: onTop(off), text: off.textContent } };
                for (const [i, m] of [...document.querySelectorAll('.wq-mk')].entries()) {
                    const r = m.querySelector('svg').getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;
                    const top = document.elementFromPoint(x, y);
                    if (!top || !m.contains(top)) out.hidden.push('point ' + i + ' under ' + (top ? top.className.baseVal || top.className : 'nothing'));
                    if (Math.abs(x - (map.left + map.width / 2)) < 2 && Math.abs(y - (map.top + map.height / 2)) < 2) out.centre = true;
                }
                for (const c of document.querySelectorAll('.leaflet-control a')) {
                    const r = c.getBoundingClientRect(), top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
                    if (!top || !c.contains(top)) out.hidden.push((c.title || c.textContent) + ' under ' + (top ? top.className : 'nothing'));
                }
                all.remove();
                return out;
            });
            assert.deepEqual(seen, { hidden: [], centre: true,
                note: { below: true, seen: true, text: 'Podkład mapy wymaga połączenia z internetem – bez niego widać tylko punkty.' } });
            assert.deepEqual((await p.clean()).errors, []);
        });
    }
});
