/* map.js: the map tile kind, drawn with Leaflet. Layers come from their sources (optionally split
   by a column's value), fixed markers and shapes from the definition; markers are small SVG
   drawings; the map keeps its Leaflet object across reloads so that points move instead of
   jumping. */
(function (WQ) {
  'use strict';
  if (!WQ) return;

  var COLS = ['LAT', 'LNG', 'ID', 'IDREKORDU', 'IDTABELI', 'NAZWA', 'DYMEK', 'OPIS', 'KOLOR', 'SYMBOL',
    'ROZMIAR', 'KURS', 'PREDKOSC', 'LINK', 'PROMIEN'];
  var TONES = { ok: 1, warn: 1, bad: 1, accent: 1, muted: 1, neutral: 1 };
  var FALLBACK = { ok: '#1c7c3a', warn: '#8a4a0a', bad: '#b3261e', accent: '#1f6fc5', muted: '#8a94a6',
    neutral: '#b9bfca', s1: '#1f6fc5', s2: '#d9730d', s3: '#12877f', s4: '#7b4fc9', s5: '#c2477f', s6: '#7d8a1f' };
  var POLAND = [52.07, 19.48];
  var OSM = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
  var OSM_ATTR = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a>';
  var OFFLINE_NOTE = 'Podk\u0142ad mapy wymaga po\u0142\u0105czenia z internetem \u2013 bez niego wida\u0107 tylko punkty.';
  var MOVE_MS = 900;
  var maps = {}; // tile key -> live map state

  var esc = WQ.esc;

  // A number from a cell: numbers as they are, texts with a decimal point or comma; else null.
  function num(v) {
    if (typeof v === 'number') return isFinite(v) ? v : null;
    if (v == null) return null;
    var s = String(v).replace(/\s/g, '').replace(',', '.');
    if (!/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(s)) return null;
    return parseFloat(s);
  }

  // A map colour: what the runtime reads as a colour (an integer in Windows order, a hex colour, a
  // tone word) or a series colour s1 to s6; null for anything else.
  function colour(v) {
    var w = WQ.str(v).replace(/^\s+|\s+$/g, '').toLowerCase();
    if (/^s[1-6]$/.test(w)) return 'var(--wq-' + w + ',' + FALLBACK[w] + ')';
    var c = WQ.colorValue(v);
    if (!c) return null;
    if (c.color) return c.color;
    var t = c.cls.replace(/^c-/, '');
    return 'var(--wq-' + t + ',' + (FALLBACK[t] || '#8a94a6') + ')';
  }

  // Row objects from the table JSON, with the columns found case-insensitively.
  function rowsOf(table) { return WQ.table(table); }
  function keyFinder(row, own) {
    var map = {}, k;
    for (k in row) if (Object.prototype.hasOwnProperty.call(row, k)) map[k.toUpperCase()] = k;
    return function (name) {
      var want = (own && own[name]) || name;
      return map[String(want).toUpperCase()];
    };
  }
  function cell(row, find, name) {
    var k = find(name);
    return k === undefined ? undefined : row[k];
  }

  // Row templates with the values escaped; the template's own text is escaped too unless it is
  // the popup's HTML.
  function fill(tpl, row, markup) { return WQ.subst(markup ? tpl : esc(tpl), row, true); }
  // A markdown-like template: the values' own markers stay text.
  function marked(tpl, row) { return WQ.unguard(mark(WQ.subst(esc(tpl), row, true, true))); }
  // Markdown-like text: escaped, **bold**, line breaks.
  function mark(html) {
    return html.replace(/\*\*([^*]+)\*\*/g, '<b>$1</b>').replace(/\r?\n/g, '<br>');
  }

  function look(def, layer, point) {
    var out = {}, src = [def, layer || {}, point || {}], i, k;
    var keys = ['marker', 'color', 'colorFrom', 'symbol', 'tooltip', 'tooltipPerm', 'popup', 'popupHtml',
      'weight', 'dash', 'fill'];
    for (i = 0; i < src.length; i++)
      for (k = 0; k < keys.length; k++) if (src[i][keys[k]] !== undefined) out[keys[k]] = src[i][keys[k]];
    return out;
  }

  function shortSym(s) {
    s = String(s == null ? '' : s);
    return s.length > 12 ? s.substr(0, 12) + '\u2026' : s;
  }

  // The six marker kinds as SVG; the anchor is where the point lies.
  function markerIcon(kind, col, sym, size, heading, speed) {
    var z = size > 0 ? size : 1, st = 'fill:' + col + ';stroke:#fff;stroke-width:1.5', t = esc(sym), html, w, h, ax, ay;
    var fs = 'font:600 11px/1 sans-serif';
    if (kind === 5) {
      w = h = Math.round(14 * z); ax = ay = w / 2;
      html = '<svg width="' + w + '" height="' + h + '" viewBox="0 0 14 14"><circle cx="7" cy="7" r="5.5" style="' + st + '"/></svg>';
    } else if (kind === 1 || kind === 3) {
      var tw = Math.max(8, t ? sym.length * 7 + 10 : 0);
      w = Math.round((16 + tw) * z); h = Math.round(20 * z); ay = h / 2;
      var dx = kind === 1 ? 8 : tw + 8;
      ax = kind === 1 ? 8 * z : (tw + 8) * z;
      html = '<svg width="' + w + '" height="' + h + '" viewBox="0 0 ' + (16 + tw) + ' 20">' +
        '<circle cx="' + dx + '" cy="10" r="5" style="' + st + '"/>' +
        (t ? '<rect x="' + (kind === 1 ? 15 : 1) + '" y="2" width="' + tw + '" height="16" rx="4" style="fill:#fff;stroke:' + col + '"/>' +
          '<text x="' + (kind === 1 ? 20 : 6) + '" y="14" style="' + fs + ';fill:#222">' + t + '</text>' : '') + '</svg>';
    } else if (kind === 4) {
      w = h = Math.round(30 * z); ax = ay = w / 2;
      var rot = num(heading) || 0, arrow = (num(speed) || 0) > 0;
      html = '<svg width="' + w + '" height="' + h + '" viewBox="0 0 30 30"><g transform="rotate(' + rot + ' 15 15)">' +
        (arrow ? '<path class="wq-mk-dir" d="M15 0l5 7h-10z" style="fill:' + col + '"/>' : '') +
        '<rect x="9" y="7" width="12" height="17" rx="3" style="' + st + '"/></g>' +
        (t ? '<text x="15" y="29" text-anchor="middle" style="' + fs + ';fill:#222">' + t + '</text>' : '') + '</svg>';
    } else {
      var up = kind === 2;
      w = Math.round(26 * z); h = Math.round(34 * z); ax = w / 2; ay = up ? 0 : h;
      var d = up ? 'M13 0l8 10a11 11 0 1 1-16 0z' : 'M13 34l-8-10a11 11 0 1 1 16 0z';
      var cy = up ? 19 : 13;
      html = '<svg width="' + w + '" height="' + h + '" viewBox="0 0 26 34"><path d="' + d + '" style="' + st + '"/>' +
        (t ? '<text x="13" y="' + (cy + 4) + '" text-anchor="middle" style="' + fs + ';fill:#fff">' + t + '</text>' : '') + '</svg>';
    }
    return L.divIcon({ className: 'wq-mk wq-mk' + kind, html: html, iconSize: [w, h], iconAnchor: [ax, ay],
      tooltipAnchor: [0, 0], popupAnchor: [0, kind === 0 ? -h : 0] });
  }

  // A click of a point: the layer's or tile's action, else the row's LINK, else the record link.
  function clickOf(st, def, layer, point, row, find) {
    var act = (point && point.action) || layer.action || def.action;
    if (act && act.type !== 'none') return function () { WQ.doAct(act, { row: row, node: st.node }); };
    var link = cell(row, find, 'LINK');
    if (link) return function () { WQ.openRecord(String(link)); };
    var t = cell(row, find, 'IDTABELI'), r = cell(row, find, 'IDREKORDU');
    if (t != null && t !== '' && r != null && r !== '') return function () { WQ.openRecord(t + '/' + r); };
    return null;
  }

  function bindTexts(m, lk, row, find) {
    var name = cell(row, find, 'NAZWA'), tip;
    if (lk.tooltip) tip = fill(lk.tooltip, row);
    else if (cell(row, find, 'DYMEK') != null && cell(row, find, 'DYMEK') !== '') tip = esc(cell(row, find, 'DYMEK'));
    else if (name != null && name !== '') tip = esc(name);
    if (tip) m.bindTooltip(tip, { permanent: !!lk.tooltipPerm, direction: 'auto', className: 'wq-map-tip' });
    var body = null;
    if (lk.popupHtml) body = fill(lk.popupHtml, row, true);
    else if (lk.popup) body = marked(lk.popup, row);
    else if (cell(row, find, 'OPIS') != null && cell(row, find, 'OPIS') !== '') body = mark(esc(cell(row, find, 'OPIS')));
    if (body != null) {
      m.bindPopup((name != null && name !== '' ? '<div class="wq-map-pt">' + esc(name) + '</div>' : '') +
        '<div class="wq-map-pb">' + body + '</div>', { minWidth: 180, maxWidth: 320, className: 'wq-map-pop' });
    }
  }

  function shapeStyle(lk, col) {
    var o = { color: col, weight: lk.weight > 0 ? lk.weight : 3 };
    if (lk.dash) o.dashArray = '6 6';
    if (lk.fill >= 0) o.fillOpacity = lk.fill;
    return o;
  }
  function latlngs(pts) {
    var out = [], i;
    for (i = 0; pts && i < pts.length; i++) {
      var a = num(pts[i][0]), b = num(pts[i][1]);
      if (a !== null && b !== null) out.push([a, b]);
    }
    return out;
  }

  function layerRows(ld, tables) {
    return ld.source ? rowsOf(tables[ld.source] || tables[String(ld.source).toUpperCase()]) : [];
  }

  // Whether the layers have anything to draw: rows of their sources or fixed markers and shapes.
  function hasContent(def, tables) {
    var defs = def.layers || [], i;
    for (i = 0; i < defs.length; i++) if ((defs[i].points && defs[i].points.length) || layerRows(defs[i], tables).length) return true;
    return false;
  }

  // The layers a tile shows: each definition layer, split by the map's split column when set.
  function buildLayers(def, tables) {
    var out = [], defs = def.layers || [], missing = 0, i, j;
    for (i = 0; i < defs.length; i++) {
      var ld = defs[i], rows = layerRows(ld, tables);
      var parts = [{ title: ld.title || '', rows: rows }];
      if (def.split && ld.source) {
        var byVal = {}, order = [];
        parts = [];
        for (j = 0; j < rows.length; j++) {
          var f = keyFinder(rows[j]), v = cell(rows[j], f, def.split);
          v = v == null || v === '' ? '(brak)' : String(v);
          if (!byVal.hasOwnProperty(v)) { byVal[v] = { title: v, rows: [] }; order.push(v); }
          byVal[v].rows.push(rows[j]);
        }
        for (j = 0; j < order.length; j++) parts.push(byVal[order[j]]);
      }
      for (j = 0; j < parts.length; j++) {
        var L1 = { index: i, def: ld, title: parts[j].title, rows: parts[j].rows, fixed: j === 0 ? (ld.points || []) : [],
          series: 's' + (out.length % 6 + 1), key: i + ':' + parts[j].title, count: 0 };
        out.push(L1);
      }
    }
    for (i = 0; i < out.length; i++) {
      var rs = out[i].rows;
      for (j = 0; j < rs.length; j++) {
        var fd = keyFinder(rs[j], { LAT: out[i].def.lat, LNG: out[i].def.lng });
        var la = num(cell(rs[j], fd, 'LAT')), ln = num(cell(rs[j], fd, 'LNG'));
        if (la === null || ln === null || (la === 0 && ln === 0)) missing++;
      }
    }
    return { layers: out, missing: missing };
  }

  // A point's identity across reloads: its layer and its ID.
  function pointKey(layer, id) { return layer.index + '/' + id; }

  function moveTo(m, to) {
    var from = m.getLatLng(), t0 = Date.now();
    if (m._wqAnim) cancelAnimationFrame(m._wqAnim);
    function step() {
      var k = Math.min(1, (Date.now() - t0) / MOVE_MS);
      m.setLatLng([from.lat + (to[0] - from.lat) * k, from.lng + (to[1] - from.lng) * k]);
      m._wqAnim = k < 1 ? requestAnimationFrame(step) : 0;
    }
    m._wqAnim = requestAnimationFrame(step);
  }

  function fitAll(st) {
    var b = st.bounds;
    if (b && b.isValid()) st.map.fitBounds(b, { paddingTopLeft: [30, 52], paddingBottomRight: [30, 22], maxZoom: 15 });
    else st.map.setView(POLAND, 6);
  }

  function locate(st) {
    if (!navigator.geolocation) { WQ.toast('Ta przegl\u0105darka nie podaje po\u0142o\u017cenia.', 'warn'); return; }
    navigator.geolocation.getCurrentPosition(function (p) {
      var ll = [p.coords.latitude, p.coords.longitude];
      if (st.me) st.map.removeLayer(st.me);
      st.me = L.circleMarker(ll, { radius: 8, color: '#fff', weight: 2, fillColor: '#1f6fc5', fillOpacity: 1, className: 'wq-map-me' })
        .bindTooltip('Tu jeste\u015b', { permanent: true, direction: 'top', className: 'wq-map-tip' }).addTo(st.map);
      st.map.setView(ll, Math.max(st.map.getZoom(), 14));
    }, function (e) {
      WQ.toast('Nie uda\u0142o si\u0119 ustali\u0107 po\u0142o\u017cenia: ' + esc(e && e.message || 'b\u0142\u0105d'), 'warn');
    }, { enableHighAccuracy: true, maximumAge: 30000, timeout: 27000 });
  }

  function controls(st, def) {
    var Bar = L.Control.extend({
      options: { position: 'topleft' },
      onAdd: function () {
        var box = L.DomUtil.create('div', 'leaflet-bar wq-map-bar');
        function btn(cls, title, fn) {
          var a = L.DomUtil.create('a', cls, box);
          a.href = '#'; a.title = title; a.setAttribute('role', 'button'); a.setAttribute('aria-label', title);
          L.DomEvent.on(a, 'click', function (e) { L.DomEvent.stop(e); fn(); });
        }
        btn('wq-map-all', 'Poka\u017c wszystkie punkty', function () { fitAll(st); });
        if (def.locate) btn('wq-map-loc', 'Moja pozycja', function () { locate(st); });
        L.DomEvent.disableClickPropagation(box);
        return box;
      }
    });
    new Bar().addTo(st.map);
    L.control.scale({ imperial: false }).addTo(st.map);
  }

  // The note about missing map tiles stands under the map, never over its points or controls.
  // In a tile of a fixed height the note's line is kept while it is hidden: the map, which fills
  // what the lines under it leave, keeps its size and view when the note comes.
  function offlineNote(st) {
    if (!st.off) return;
    if (st.def.height > 0) { st.off.style.display = ''; st.off.style.visibility = st.noTiles ? '' : 'hidden'; }
    else st.off.style.display = st.noTiles ? '' : 'none';
  }

  function newMap(el, def) {
    var touch = WQ.isTouch();
    var map = L.map(el, { scrollWheelZoom: false, dragging: !touch, tap: false, zoomControl: true, attributionControl: true });
    // Clicks on the map are the map's: the tile's click action runs for points only.
    L.DomEvent.on(el, 'click', L.DomEvent.stopPropagation);
    map.on('click', function () { map.scrollWheelZoom.enable(); });
    var tiles = L.tileLayer(def.tiles || OSM, { maxZoom: def.tiles ? 22 : 19, attribution: def.tiles ? esc(def.attr || '') : OSM_ATTR }).addTo(map);
    var st = { map: map, groups: [], points: {}, def: def, first: true, noTiles: false };
    // Without a connection the tiles never come and the map is a grey box: the line under the map
    // says why, until one comes.
    tiles.on('tileerror', function () { st.noTiles = true; offlineNote(st); });
    tiles.on('tileload', function () { st.noTiles = false; offlineNote(st); });
    controls(st, def);
    return st;
  }

  // Draws the layers into the live map; a point that has an ID and was there before moves.
  function update(st, def, tables) {
    var map = st.map, built = buildLayers(def, tables), old = st.points, next = {}, i, j;
    for (i = 0; i < st.groups.length; i++) map.removeLayer(st.groups[i].group);
    if (st.switcher) { map.removeControl(st.switcher); st.switcher = null; }
    st.groups = []; st.byRecord = {}; st.bounds = L.latLngBounds([]);
    for (i = 0; i < built.layers.length; i++) {
      var ly = built.layers[i], ld = ly.def, group = L.featureGroup(), markers = [], lines = {}, lineOrder = [];
      // Bounds are kept by hand: a circle's own bounds need a map that has a view already.
      ly.bounds = L.latLngBounds([]);
      for (j = 0; j < ly.rows.length; j++) {
        var row = ly.rows[j], find = keyFinder(row, { LAT: ld.lat, LNG: ld.lng, ID: ld.id });
        var la = num(cell(row, find, 'LAT')), ln = num(cell(row, find, 'LNG'));
        if (la === null || ln === null || (la === 0 && ln === 0)) continue;
        var m = addPoint(st, def, ld, ly, row, find, [la, ln], null, group, old, next);
        markers.push(m);
        if (ld.lines) {
          var lv = cell(row, keyFinder(row), ld.lines);
          if (lv != null && lv !== '') {
            if (!lines.hasOwnProperty(lv)) { lines[lv] = []; lineOrder.push(lv); }
            lines[lv].push([la, ln]);
          }
        }
      }
      var lk = look(def, ld, null), lcol = colour(lk.color) || colour(ly.series);
      for (j = 0; j < lineOrder.length; j++)
        if (lines[lineOrder[j]].length >= 2) L.polyline(lines[lineOrder[j]], shapeStyle(lk, lcol)).addTo(group);
      var fixed = 0;
      for (j = 0; j < ly.fixed.length; j++) if (addFixed(st, def, ld, ly, ly.fixed[j], group, old, next)) fixed++;
      ly.count = markers.length + fixed;
      if (ld.visible !== false) {
        group.addTo(map);
        if (ly.bounds.isValid()) st.bounds.extend(ly.bounds);
      }
      st.groups.push({ group: group, layer: ly });
    }
    for (var k in old) if (old.hasOwnProperty(k) && !next.hasOwnProperty(k)) old[k].remove();
    st.points = next;
    if (st.groups.length > 1) {
      var over = {};
      for (i = 0; i < st.groups.length; i++)
        over[esc(st.groups[i].layer.title) + ' <span class="wq-map-n">(' + st.groups[i].layer.count + ')</span>'] = st.groups[i].group;
      st.switcher = L.control.layers(null, over, { collapsed: true, position: 'topright' }).addTo(map);
      var tog = st.switcher.getContainer().querySelector('.leaflet-control-layers-toggle');
      if (tog) { tog.title = 'Warstwy'; tog.setAttribute('aria-label', 'Warstwy'); }
      var list = st.switcher.getContainer().querySelector('.leaflet-control-layers-list');
      if (list) list.insertAdjacentHTML('afterbegin', '<div class="wq-map-lh">Warstwy</div>');
    }
    st.missing = built.missing;
    if (st.first) {
      st.first = false;
      if (def.center) map.setView([num(def.center.lat), num(def.center.lng)], def.center.zoom || 12);
      else fitAll(st);
    }
  }

  function addPoint(st, def, ld, ly, row, find, ll, point, group, old, next) {
    var lk = look(def, ld, point);
    var colFrom = lk.colorFrom ? cell(row, keyFinder(row), lk.colorFrom) : cell(row, find, 'KOLOR');
    var col = colour(colFrom) || colour(lk.color) || colour(ly.series);
    var mk = lk.marker || {}, kind = typeof mk.kind === 'number' ? mk.kind : 0;
    var size = (num(cell(row, find, 'ROZMIAR')) || 1) * (mk.size > 0 ? mk.size : 1);
    var sym = lk.symbol ? WQ.subst(lk.symbol, row, false) : cell(row, find, 'SYMBOL');
    var icon = markerIcon(kind, col, shortSym(sym), size, cell(row, find, 'KURS'), cell(row, find, 'PREDKOSC'));
    var id = cell(row, find, 'ID'), key = id != null && id !== '' ? pointKey(ly, id) : null, m;
    if (key && old[key] && !next[key]) {
      m = old[key];
      delete old[key];
      if (m.options.icon.options.html !== icon.options.html) m.setIcon(icon);
      m.unbindTooltip(); m.unbindPopup(); m.off('click');
      var at = m.getLatLng();
      if (at.lat !== ll[0] || at.lng !== ll[1]) moveTo(m, ll);
    } else {
      m = L.marker(ll, { icon: icon, keyboard: false });
    }
    bindTexts(m, lk, row, find);
    var click = clickOf(st, def, ld, point, row, find);
    if (click) m.on('click', click);
    m.addTo(group);
    ly.bounds.extend(ll);
    if (key) next[key] = m;
    var t = cell(row, find, 'IDTABELI'), r = cell(row, find, 'IDREKORDU');
    if (t != null && t !== '' && r != null && r !== '') st.byRecord[t + '/' + r] = m;
    if (key) st.byRecord[key] = st.byRecord[key] || m;
    return m;
  }

  function addFixed(st, def, ld, ly, p, group, old, next) {
    var row = p.row || {}, find = keyFinder(row), lk = look(def, ld, p);
    var col = colour(lk.color) || colour(cell(row, find, 'KOLOR')) || colour(ly.series), shape = null;
    var la = num(p.lat), ln = num(p.lng);
    if (p.shape === 'circle') {
      if (la === null || ln === null) return false;
      var radius = num(p.r) || num(cell(row, find, 'PROMIEN')) || 100;
      shape = L.circle([la, ln], L.extend({ radius: radius }, shapeStyle(lk, col)));
      ly.bounds.extend(L.latLng(la, ln).toBounds(radius * 2));
    } else if (p.shape === 'line') {
      var pl = latlngs(p.pts);
      if (pl.length < 2) return false;
      shape = L.polyline(pl, shapeStyle(lk, col));
      ly.bounds.extend(pl);
    } else if (p.shape === 'polygon') {
      var pg = latlngs(p.pts);
      if (pg.length < 3) return false;
      shape = L.polygon(pg, shapeStyle(lk, col));
      ly.bounds.extend(pg);
    }
    if (shape) {
      bindTexts(shape, lk, row, find);
      var click = clickOf(st, def, ld, p, row, find);
      if (click) shape.on('click', click);
      shape.addTo(group);
      return true;
    }
    if (la === null || ln === null) return false;
    addPoint(st, def, ld, ly, row, find, [la, ln], p, group, old, next);
    return true;
  }

  function missingNote(def, st) {
    if (!def.missing || !st.missing) return '';
    return esc(String(def.missing).replace(/\{N\}/g, String(st.missing)));
  }

  WQ.registerTile('map', {
    minWidth: 260,
    draw: function (def, table, width, state, node) {
      if (!window.L) return '<div class="wq-map-nolib">Brak biblioteki mapy (Leaflet).</div>';
      if (!hasContent(def, (node && node.data) || {})) return WQ.noRowsHtml();
      // a tile of a fixed height: the map fills its body above the lines under it (on paper it keeps that height)
      var h = def.height > 0 ? def.height : 360;
      return '<div class="wq-map' + (def.height > 0 ? ' wq-map-fill' : '') + '" data-wq-map="' + esc(node.id) + '" style="height:' + h + 'px"></div>' +
        '<div class="wq-map-off" role="note" style="display:none">' + esc(OFFLINE_NOTE) + '</div><div class="wq-map-miss"></div>';
    },
    bind: function (el, def, table, state, node) {
      if (!window.L) return;
      var box = el.querySelector ? el.querySelector('.wq-map') : null;
      if (!box) return;
      var key = box.getAttribute('data-wq-map'), st = maps[key];
      var tables = (node && node.data) || {};
      if (st) {
        box.parentNode.replaceChild(st.map.getContainer(), box);
        st.map.invalidateSize();
      } else {
        st = maps[key] = newMap(box, def);
      }
      st.def = def;
      st.node = node;
      st.off = el.querySelector('.wq-map-off');
      offlineNote(st);
      update(st, def, tables);
      var miss = el.querySelector('.wq-map-miss');
      if (miss) miss.innerHTML = missingNote(def, st);
    }
  });

  // Selection of a point on a visible map by layer number (from 0) and point ID, or by record key
  // (object type "/" record id): the map flies to it and opens its popup or tooltip.
  WQ.select = function (layer, id) {
    var want = layer + '/' + id;
    for (var k in maps) {
      if (!maps.hasOwnProperty(k)) continue;
      var st = maps[k], c = st.map.getContainer();
      if (st.def.follow === false || !c.offsetParent) continue;
      var m = st.byRecord && st.byRecord[want];
      if (!m) continue;
      st.map.flyTo(m.getLatLng(), Math.max(st.map.getZoom(), 15), { duration: 0.8 });
      st.map.once('moveend', function () {
        if (m.getPopup()) m.openPopup(); else if (m.getTooltip()) m.openTooltip();
      });
      return true;
    }
    return false;
  };
  WQ._mapState = maps;
})(window.WQ);
