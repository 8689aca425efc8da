/* What the built-in tile kinds share: rows of a tile, formatting with the tile's options, tones. */
(function (WQ) {
  'use strict';

  WQ.NO_ROWS = 'Brak danych dla wybranych filtr\u00f3w';

  // The rows of a data table (JSON table or row list).
  WQ.tileRows = function (t) {
    if (!t) return [];
    if (Object.prototype.toString.call(t) === '[object Array]') return t;
    return WQ.table(t);
  };

  WQ.noRowsHtml = function () { return WQ.emptyHtml(WQ.NO_ROWS, 'info'); };

  // The width inside a tile's body (w, its client width), whose padding what a kind draws does not cover.
  WQ.innerWidth = function (node, w) {
    var b = node ? WQ.byId('wq-b-' + node.id) : null, cs = b && w && window.getComputedStyle ? window.getComputedStyle(b) : null;
    return cs ? w - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0) : w;
  };

  // A value in the format of a definition (tile, field, column) with its decimals and unit.
  WQ.fmtOf = function (v, def, format, short) {
    var o = { short: !!short };
    if (def) {
      if (def.decimals !== undefined) o.decimals = def.decimals;
      if (def.decMin !== undefined) o.decMin = def.decMin;
      if (def.unit !== undefined) o.unit = def.unit;
    }
    return WQ.fmt(v, format || (def && def.format) || 'number', o);
  };

  WQ.numOf = function (v) {
    if (v === null || v === undefined || v === '' || typeof v === 'boolean') return null;
    var n = typeof v === 'number' ? v : parseFloat(String(v).replace(/[\s\u00a0]/g, '').replace('\u2212', '-').replace(',', '.'));
    return isFinite(n) ? n : null;
  };

  // A colour rule result as a class and an inline colour: {cls, style, label}.
  WQ.toneOf = function (def, row, value, max) {
    var c = WQ.colorOf(def, value, row, max);
    if (!c) return { cls: '', style: '', label: '' };
    return { cls: c.cls || '', style: c.color || '', label: c.label || '' };
  };

  // A theme colour's current value, for colours computed in the script (ranges, interpolation).
  WQ.themeColour = function (name) {
    var props = WQ.themeProps(WQ.theme.key, WQ.theme.dark), i;
    for (i = 0; i < props.length; i++) if (props[i][0] === '--wq-' + name) return props[i][1];
    return '#888888';
  };

  // A colour between two hex colours, t from 0 to 1.
  WQ.mixHex = function (a, b, t) {
    var x = WQ.hexRgb(a), y = WQ.hexRgb(b), i, out = '#', v;
    if (!x || !y) return a;
    t = Math.max(0, Math.min(1, t));
    for (i = 0; i < 3; i++) {
      v = Math.round(x[i] + (y[i] - x[i]) * t).toString(16);
      out += v.length < 2 ? '0' + v : v;
    }
    return out;
  };
})(WQ);
