//@piece globals
// Page variables: the map, every marker in order, the records' data, live markers and routes.
var map;
var markers = [];
var data = {};
var byId = {};
var byIdR = {};
var byRec = {};
//@piece select
// The entry the desktop client calls when one record is selected in a register. The client's
// setting "Nazwa funkcji wejścia interaktywnej strony" can name another function, and a script
// can override this one in CustomHEAD.
function onSelect(tableId, recordId) {
  flyToId(tableId, recordId, null, true);
}
function flyToId(tableId, recordId, zoom, open) {
  var m = byRec[tableId + '_' + recordId];
  if (m) {
    map.flyTo(m.getLatLng(), zoom == null ? map.getZoom() : zoom, {duration: 1});
    if (open) m.openPopup();
    return;
  }
  var t = data[tableId];
  var rec = t ? t[recordId] : null;
  if (rec && rec.pos) flyToPos(rec.pos, tableId, zoom, open);
}
function flyToPos(pos, tableId, zoom, open) {
  if (!pos) return;
  map.flyTo(pos, zoom == null ? map.getZoom() : zoom, {animate: true, duration: 1});
  if (open) {
    var m = findMarkerByPos(pos, tableId);
    if (m) m.openPopup();
  }
}
//@piece smooth
// Refreshed markers glide to their new place; one timer drives every move.
var _mvDur = {{MOVE_ANIM_MS}};
var _mvTick = 40;
var _mvMinPx = 5;
var _mvMoves = [];
var _mvTimer = null;
function _mvStep() {
  var now = Date.now();
  for (var i = _mvMoves.length - 1; i >= 0; i--) {
    var mv = _mvMoves[i];
    var k = (now - mv.start) / mv.dur;
    if (k >= 1) {
      mv.m.setLatLng(mv.to);
      _mvMoves.splice(i, 1);
      continue;
    }
    var step = Math.floor(k * mv.steps);
    if (step === mv.step) continue;
    mv.step = step;
    var f = step / mv.steps;
    mv.m.setLatLng([mv.from.lat + (mv.to.lat - mv.from.lat) * f, mv.from.lng + (mv.to.lng - mv.from.lng) * f]);
  }
  if (_mvMoves.length === 0 && _mvTimer) {
    clearInterval(_mvTimer);
    _mvTimer = null;
  }
}
function smoothMove(m, lat, lon) {
  for (var i = _mvMoves.length - 1; i >= 0; i--)
    if (_mvMoves[i].m === m) _mvMoves.splice(i, 1);
  var from = m.getLatLng();
  var to = L.latLng(lat, lon);
  if (from.lat === to.lat && from.lng === to.lng) return;
  if (_mvDur <= 0 || Math.abs(to.lat - from.lat) > 0.05 || Math.abs(to.lng - from.lng) > 0.05) {
    m.setLatLng(to);
    return;
  }
  var px = map.latLngToContainerPoint(from).distanceTo(map.latLngToContainerPoint(to));
  if (px < _mvMinPx) {
    m.setLatLng(to);
    return;
  }
  var steps = Math.max(1, Math.min(Math.floor(_mvDur / _mvTick), Math.round(px)));
  _mvMoves.push({m: m, from: from, to: to, start: Date.now(), dur: _mvDur, steps: steps, step: 0});
  if (!_mvTimer) _mvTimer = setInterval(_mvStep, _mvTick);
}
//@piece find
function findMarkerById(recordId, tableId) {
  var m = byRec[tableId + '_' + recordId];
  if (m) return m;
  var t = data[tableId];
  var rec = t ? t[recordId] : null;
  return rec ? findMarkerByPos(rec.pos, tableId) : null;
}
function findMarkerByPos(pos, tableId) {
  if (!pos) return null;
  var p = L.latLng(pos);
  for (var i = 0; i < markers.length; i++) {
    var m = markers[i];
    var ll = m.getLatLng();
    if (ll.lat !== p.lat || ll.lng !== p.lng) continue;
    var t = m.options.tableId;
    if (tableId == null || t == null || t == tableId) return m;
  }
  return null;
}
//@piece marker
// Marker icons drawn as inline SVG: labels pointing down (0), left (1), up (2), right (3) and a
// round badge (4) with a heading pointer while moving.
var _maxSymbol = {{MAX_SYMBOL}};
function _svgText(s) {
  return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
function marker(options) {
  var o = options || {};
  var size = o.size == null ? 1.0 : o.size;
  if (size === 'sm') size = 1.0;
  else if (size === 'md') size = 1.25;
  else if (size === 'lg') size = 1.5;
  size = Number(size);
  if (!(size > 0)) size = 1.0;
  var c1 = o.primaryColor || '#228BB8';
  var c2 = o.secondaryColor || '#228BB8';
  var symbol = o.symbol == null ? '' : String(o.symbol);
  var type = Number(o.type);
  if ([0, 1, 2, 3, 4].indexOf(type) < 0) type = 0;
  var svg, w, h, anchor, popupAnchor, tooltipAnchor;
  if (type === 4) {
    var moving = o.moving === true;
    var box = ((moving ? 28.5 : 13.5) + 3) * 2;
    var c = box / 2;
    w = Math.round(box * size);
    h = w;
    var half = Math.round(w / 2);
    var r = Math.round(13.5 * size);
    anchor = [half, half];
    popupAnchor = [0, -r];
    tooltipAnchor = [r, 0];
    svg = '<svg xmlns="http://www.w3.org/2000/svg" width="' + w + '" height="' + h + '" viewBox="0 0 ' + box + ' ' +
          box + '">';
    if (moving)
      svg += '<g transform="rotate(' + Number(o.heading || 0) + ' ' + c + ' ' + c + ')"><path d="M' + (c - 7) + ',' +
             c + ' L' + c + ',' + (c - 28.5) + ' L' + (c + 7) + ',' + c + ' Z" fill="' + _svgText(c1) +
             '" stroke="white" stroke-width="1.5"/></g>';
    svg += '<circle cx="' + c + '" cy="' + c + '" r="13.5" fill="' + _svgText(c1) + '" stroke="white" ' +
           'stroke-width="1.5"/><circle cx="' + c + '" cy="' + c + '" r="9.5" fill="' + _svgText(c2) + '"/>' +
           '<text x="' + c + '" y="' + (c + 3.5) + '" text-anchor="middle" font-family="Arial" font-size="10px" ' +
           'font-weight="bold" fill="white">' + _svgText(symbol) + '</text></svg>';
  } else {
    var font = '13px Arial';
    var across = type === 0 || type === 2;
    var bw = across ? 30 : 45;
    var bh = across ? 45 : 30;
    if (symbol.length > _maxSymbol) symbol = symbol.substring(0, _maxSymbol) + '...';
    if (symbol.length > 0) bw += getTextWidth(symbol, font) - getTextWidth(symbol.charAt(0), font);
    w = Math.round(bw * size);
    h = Math.round(bh * size);
    var w2 = Math.round(w / 2), h2 = Math.round(h / 2), h3 = Math.round(h / 3);
    // The label's box in drawing units, and the point's three corners.
    var lx = 1.5, ly = 1.5, lw = bw - 3, lh = bh - 3, pt;
    if (type === 0) {
      lh = 27;
      pt = [[bw / 2 - 7, 28], [bw / 2 + 7, 28], [bw / 2, bh]];
      anchor = [w2, h];
      popupAnchor = [0, -h];
      tooltipAnchor = [w2, -2 * h3];
    } else if (type === 2) {
      ly = bh - 28.5;
      lh = 27;
      pt = [[bw / 2 - 7, 17], [bw / 2 + 7, 17], [bw / 2, 0]];
      anchor = [w2, 0];
      popupAnchor = [0, 0];
      tooltipAnchor = [w2, 2 * h3];
    } else if (type === 1) {
      lx = 16.5;
      lw = bw - 18;
      pt = [[17, bh / 2 - 7], [17, bh / 2 + 7], [0, bh / 2]];
      anchor = [0, h2];
      popupAnchor = [0, 0];
      tooltipAnchor = [w, 0];
    } else {
      lw = bw - 18;
      pt = [[bw - 17, bh / 2 - 7], [bw - 17, bh / 2 + 7], [bw, bh / 2]];
      anchor = [w, h2];
      popupAnchor = [0, 0];
      tooltipAnchor = [-w, 0];
    }
    svg = '<svg xmlns="http://www.w3.org/2000/svg" width="' + w + '" height="' + h + '" viewBox="0 0 ' + bw + ' ' +
          bh + '"><polygon points="' + pt.join(' ') + '" fill="' + _svgText(c1) + '" stroke="white" ' +
          'stroke-width="1.5"/><rect x="' + lx + '" y="' + ly + '" width="' + lw + '" height="' + lh +
          '" rx="13.5" fill="' + _svgText(c1) + '" stroke="white" stroke-width="1.5"/><rect x="' + (lx + 4) +
          '" y="' + (ly + 4) + '" width="' + (lw - 8) + '" height="' + (lh - 8) + '" rx="9.5" fill="' +
          _svgText(c2) + '"/><text x="' + (lx + lw / 2) + '" y="' + (ly + lh / 2 + 4.5) + '" text-anchor="middle" ' +
          'font-family="Arial" font-size="13px" font-weight="bold" fill="white">' + _svgText(symbol) +
          '</text></svg>';
  }
  return L.divIcon({className: '', html: svg, iconSize: [w, h], iconAnchor: anchor, popupAnchor: popupAnchor,
                    tooltipAnchor: tooltipAnchor});
}
//@piece width
function getTextWidth(text, font) {
  var canvas = getTextWidth.canvas || (getTextWidth.canvas = document.createElement('canvas'));
  var context = canvas.getContext('2d');
  context.font = font;
  return context.measureText(text).width;
}
//@piece button
L.Control.btn = L.Control.extend({
  options: {position: 'topleft', text: '', tooltip: '', href: '#', action: function() {}},
  onAdd: function(map) {
    var bar = L.DomUtil.create('div', 'leaflet-bar');
    var link = L.DomUtil.create('a', '', bar);
    link.innerHTML = this.options.text;
    link.href = this.options.href;
    link.title = this.options.tooltip;
    var control = this;
    if (!this.options.href || this.options.href === '#') {
      L.DomEvent.disableClickPropagation(link);
      L.DomEvent.on(link, 'click', function(e) {
        L.DomEvent.stop(e);
        control.options.action.call(control);
        map.getContainer().focus();
      });
    }
    return bar;
  }
});
//@piece live-objects
// Values of the live feed are text, never mark-up: the templates carry the mark-up.
function fillTpl(t, d) {
  if (!t) return '';
  return String(t).replace(/\$([A-Za-z]+)\$/g, function(all, name) {
    var v = d ? d[name] : undefined;
    if (v === undefined || v === null) return '';
    return String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  });
}
function _lvOptions(o, known) {
  var opts = {};
  for (var k in o)
    if (Object.prototype.hasOwnProperty.call(o, k) && known.indexOf(k) < 0) opts[k] = o[k];
  opts.id = o.id;
  opts.tableId = o.t;
  opts.recordId = o.r;
  return opts;
}
function Lvmarker(pos, o) {
  var opts = _lvOptions(o, ['ico', 'fix', 'id', 't', 'r', 'tip', 'tipOpt', 'pop']);
  opts.icon = liveIcon(o.ico, o.fix);
  var m = L.marker(pos, opts);
  m._ico = o.ico;
  m._fix = o.fix;
  if (o.tip) {
    m._tip = o.tip;
    m.bindTooltip(fillTpl(o.tip, o.fix), o.tipOpt);
  }
  if (o.pop) {
    m._pop = o.pop;
    m.bindPopup(fillTpl(o.pop, o.fix));
  }
  byId[o.id] = m;
  if (o.t >= 0 && o.r >= 0) byRec[o.t + '_' + o.r] = m;
  return m;
}
function Lvpolyline(pts, o) {
  var opts = _lvOptions(o, ['id', 't', 'r', 'tip', 'pop', 'color']);
  if (o.color) opts.color = o.color;
  var p = L.polyline(pts, opts);
  if (o.tip) {
    p._tip = o.tip;
    p.bindTooltip(fillTpl(o.tip, null));
  }
  if (o.pop) {
    p._pop = o.pop;
    p.bindPopup(fillTpl(o.pop, null));
  }
  byIdR[o.id] = p;
  return p;
}
function liveIcon(o, d) {
  var c = L.extend({}, o);
  if (Number(c.type) === 4) {
    var h = d && d.heading != null ? Number(d.heading) : -1;
    if (!(h >= 0)) h = -1;
    c.heading = h < 0 ? 0 : h;
    c.moving = !!(d && Number(d.speed) > 0 && h >= 0);
  }
  return marker(c);
}
//@piece live-feed
function _lvRefill(x, d) {
  if (x._pop) {
    if (x.getPopup()) x.setPopupContent(fillTpl(x._pop, d));
    else x.bindPopup(fillTpl(x._pop, d));
  }
  if (x._tip) {
    if (x.getTooltip()) x.setTooltipContent(fillTpl(x._tip, d));
    else x.bindTooltip(fillTpl(x._tip, d));
  }
}
function applyLive(payload) {
  if (!payload) return;
  (Array.isArray(payload.markers) ? payload.markers : []).forEach(function(e) {
    var m = e ? byId[e.id] : null;
    if (!m) return;
    m._fix = e;
    m.setIcon(liveIcon(m._ico, e));
    if (e.lat != null && e.lng != null) smoothMove(m, Number(e.lat), Number(e.lng));
    _lvRefill(m, e);
  });
  (Array.isArray(payload.routes) ? payload.routes : []).forEach(function(e) {
    var p = e ? byIdR[e.id] : null;
    if (!p) return;
    p.setLatLngs((Array.isArray(e.points) ? e.points : []).map(function(q) {
      return [q.lat, q.lng];
    }));
    _lvRefill(p, e);
  });
}
var _liveUrl = '{{LIVE_URL}}';
function fetchLive() {
  fetch(_liveUrl + '?t=' + Date.now())
      .then(function(r) {
        return r.status === 200 ? r.json() : null;
      })
      .then(function(p) {
        if (p) applyLive(p);
      })
      .catch(function() {});
}
//@piece locator
// A "locate me" control of our own where the GEOLET plugin is not supplied: the browser's
// position, shown as a dot, the map centred on it.
L.Control.Geolet = L.Control.extend({
  options: {position: 'bottomright', title: ''},
  onAdd: function(map) {
    var bar = L.DomUtil.create('div', 'leaflet-bar');
    var link = L.DomUtil.create('a', '', bar);
    link.href = '#';
    link.title = this.options.title;
    link.setAttribute('role', 'button');
    link.innerHTML = '&#8982;';
    var dot = null;
    L.DomEvent.disableClickPropagation(link);
    L.DomEvent.on(link, 'click', function(e) {
      L.DomEvent.stop(e);
      map.locate({setView: true, maxZoom: 16});
    });
    map.on('locationfound', function(e) {
      if (dot) dot.setLatLng(e.latlng);
      else dot = L.circleMarker(e.latlng, {radius: 6}).addTo(map);
    });
    return bar;
  }
});
L.geolet = function(options) {
  return new L.Control.Geolet(options);
};
