/* Table tile: sorting, resizing, frozen columns, the filter row, virtual rows, row rules and detail. */
(function (WQ) {
  'use strict';

  var NUM = '([-\u2212]?\\d[\\d \u00a0]*(?:[,.]\\d+)?)';
  var RANGE = new RegExp('^' + NUM + '\\s*\\.\\.\\s*' + NUM + '$');
  var CMP = new RegExp('^(>=|<=|<>|>|<|=)\\s*' + NUM + '$');
  var ONE = new RegExp('^' + NUM + '$');

  function toNum(s) { return parseFloat(s.replace(/[ \u00a0]/g, '').replace('\u2212', '-').replace(',', '.')); }
  function noBlanks(s) { return String(s).replace(/[\s\u00a0\u202f]/g, ''); }

  // The test of a column filter: `numeric` columns take a range a..b, a comparison or a number
  // against the raw value, anything else a substring of the formatted value without blanks; text
  // columns a case-insensitive substring. What is typed is only ever compared, never run.
  WQ.colFilter = function (text, numeric) {
    var t = String(text || '').replace(/^\s+|\s+$/g, ''), m, a, b, op;
    if (t === '') return null;
    if (numeric) {
      if ((m = RANGE.exec(t))) {
        a = toNum(m[1]); b = toNum(m[2]);
        return function (f, v) { return typeof v === 'number' && v >= Math.min(a, b) && v <= Math.max(a, b); };
      }
      if ((m = CMP.exec(t))) {
        op = m[1]; a = toNum(m[2]);
        return function (f, v) {
          if (typeof v !== 'number') return op === '<>';
          switch (op) {
            case '>=': return v >= a;
            case '<=': return v <= a;
            case '<>': return v !== a;
            case '>': return v > a;
            case '<': return v < a;
            default: return v === a;
          }
        };
      }
      if ((m = ONE.exec(t))) {
        a = toNum(m[1]);
        return function (f, v) { return typeof v === 'number' && v === a; };
      }
      var needle = noBlanks(t).toLowerCase();
      return function (f) { return noBlanks(f).toLowerCase().indexOf(needle) >= 0; };
    }
    var low = t.toLowerCase();
    return function (f) { return String(f).toLowerCase().indexOf(low) >= 0; };
  };
})(WQ);

(function (WQ) {
  'use strict';

  var esc = WQ.esc, ROW_H = 29, BUFFER = 4, SUGGEST = 50, BIG = 300, SUM_LABEL = 'Razem';
  // Column widths: text columns at most CAP px until the tile has room; every row of a table that
  // draws all its rows (up to BIG) is measured, of a bigger one the first SAMPLE rows, the LONGEST
  // longest values and the extreme numbers; SLACK px against rounding.
  var CAP = 320, SAMPLE = 30, LONGEST = 16, SLACK = 2, MIN_W = 40;
  var HINT = 'Kliknij, aby sortowa\u0107; przeci\u0105gnij kraw\u0119d\u017a, aby zmieni\u0107 szeroko\u015b\u0107';

  // The columns of a table tile: its own, or every source column under its own name.
  function columnsOf(def, t) {
    var out = [], i, types = {};
    for (i = 0; t && t.columns && i < t.columns.length; i++) types[t.columns[i].name.toUpperCase()] = t.columns[i].type;
    if (def.columns && def.columns.length) {
      for (i = 0; i < def.columns.length; i++) out.push(def.columns[i]);
    } else {
      for (i = 0; t && t.columns && i < t.columns.length; i++) out.push({ column: t.columns[i].name, title: t.columns[i].name, kind: 'text' });
    }
    for (i = 0; i < out.length; i++) {
      var type = types[String(out[i].column).toUpperCase()] || 'text', c = {}, k;
      for (k in out[i]) if (out[i].hasOwnProperty(k)) c[k] = out[i][k];
      c.type = type;
      c.numeric = type === 'number';
      if (!c.format) c.format = type === 'number' ? 'number' : type === 'date' ? 'datetime' : 'text';
      c.kind = c.kind || 'text';
      c.i = i;
      out[i] = c;
    }
    return out;
  }

  // A cell's formatted text (filters, suggestions, copy).
  function cellText(c, row) { return WQ.fmtOf(WQ.cell(row, c.column), c, c.format); }
  function isDate(c) { return c.type === 'date' || /^(date|datetime|day|month|time)$/.test(c.format); }

  // ---- measuring ----
  // Texts are measured at the advance widths of their characters in their font (kerning only
  // narrows a text); fonts, paddings and the sizes of bars, pills and icons are read once from a
  // hidden grid styled as the tiles are. Without a canvas a character counts 7.5 px.
  var metrics = null;
  function fontOf(cs) { return cs.fontStyle + ' ' + cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily; }
  function sides(cs) {
    return (parseFloat(cs.paddingLeft) || 0) + (parseFloat(cs.paddingRight) || 0) + (parseFloat(cs.borderLeftWidth) || 0) + (parseFloat(cs.borderRightWidth) || 0);
  }
  function gridMetrics() {
    if (metrics) return metrics;
    var box = document.createElement('div'), host = WQ.byId('host') || document.body, canvas, ctx = null;
    box.className = 'wq-tbl';
    box.style.cssText = 'position:absolute;left:-10000px;top:0;visibility:hidden';
    box.innerHTML = '<div class="wq-tscroll" style="width:80px;height:80px;overflow:scroll"></div><table class="wq-tgrid"><thead><tr><th class="wq-tcol">x</th></tr></thead>' +
      '<tbody><tr class="wq-tr"><td class="wq-td"><span class="wq-fv-v">1</span><span class="wq-pill">x</span><span class="wq-pill wq-due">x</span>' +
      '<span class="wq-fbar"></span><span class="wq-check">\u2713</span>' + WQ.icon('check') + '</td></tr></tbody><tfoot><tr class="wq-sum"><td>x</td></tr></tfoot></table>';
    host.appendChild(box);
    function el(sel) { return box.querySelector(sel); }
    function cs(sel) { return window.getComputedStyle(el(sel)); }
    try { canvas = document.createElement('canvas'); ctx = canvas.getContext ? canvas.getContext('2d') : null; } catch (e) { ctx = null; }
    var sc = el('.wq-tscroll'), value = cs('.wq-fv-v');
    metrics = {
      ctx: ctx, advance: {}, scrollbar: sc.offsetWidth - sc.clientWidth,
      th: { font: fontOf(cs('th')), pad: sides(cs('th')) },
      td: { font: fontOf(cs('td')), pad: sides(cs('td')) },
      sum: { font: fontOf(cs('.wq-sum td')), pad: sides(cs('.wq-sum td')) },
      pill: { font: fontOf(cs('.wq-pill')), pad: sides(cs('.wq-pill')) },
      due: { font: fontOf(cs('.wq-due')), pad: sides(cs('.wq-due')) },
      gap: (parseFloat(value.marginLeft) || 0) + (parseFloat(value.marginRight) || 0),
      bar: el('.wq-fbar').offsetWidth, check: el('.wq-check').offsetWidth, icon: (el('.wq-td .wq-ico') || el('.wq-check')).offsetWidth
    };
    host.removeChild(box);
    return metrics;
  }
  // Advances of one font by character; every digit gets the widest digit's, as numbers are drawn
  // with tabular figures.
  function advances(font) {
    var m = metrics, adv = m.advance[font], d, x = 0;
    if (adv) return adv;
    adv = m.advance[font] = {};
    m.ctx.font = font;
    for (d = 0; d < 10; d++) x = Math.max(x, m.ctx.measureText(String(d)).width);
    for (d = 0; d < 10; d++) adv[String(d)] = x;
    return adv;
  }
  function textWidth(font, text) {
    var m = metrics, adv, w = 0, i, ch;
    text = WQ.str(text);
    if (!m.ctx) return text.length * 7.5;
    adv = advances(font);
    if (/[\ud800-\udfff\u0300-\u036f]/.test(text)) { m.ctx.font = font; return m.ctx.measureText(text).width; }
    for (i = 0; i < text.length; i++) {
      ch = text.charAt(i);
      if (adv[ch] === undefined) { m.ctx.font = font; adv[ch] = m.ctx.measureText(ch).width; }
      w += adv[ch];
    }
    return w;
  }

  // The width of what a cell shows, padding aside, as the field kinds draw it.
  function shownWidth(g, c, row) {
    var m = metrics, v = WQ.cell(row, c.column), n, t;
    switch (c.kind) {
      case 'bar': case 'stack':
        if (!c.showValue) return m.bar;
        n = 0;
        if (c.kind === 'bar') n = v;
        else for (t = 0; t < (c.stack || []).length; t++) n += Math.max(0, WQ.numOf(WQ.cell(row, c.stack[t])) || 0);
        return m.bar + m.gap + textWidth(m.td.font, WQ.fmtOf(n, c));
      case 'progress': return m.bar + m.gap + textWidth(m.td.font, WQ.num(Math.max(0, Math.min(100, WQ.numOf(v) || 0)), 0) + '%');
      case 'check': return m.check;
      case 'icon': return m.icon;
      case 'badge': return v === null || v === undefined || v === '' ? 0 : m.pill.pad + textWidth(m.pill.font, g.textAt(c, row));
      case 'due': return m.due.pad + textWidth(m.due.font, WQ.dueInfo(v, WQ.now(), c.done ? WQ.truthy(WQ.cell(row, c.done)) : false).text);
      case 'change': return textWidth(m.td.font, WQ.change(WQ.numOf(v), WQ.cell(row, c.previous), c.format, c.lowerIsBetter, true).text);
      case 'text': return textWidth(m.td.font, g.textAt(c, row));
      default: return m.gap + textWidth(m.td.font, g.textAt(c, row));
    }
  }

  // The index of a column in the table's own rows, found as WQ.cell finds it; -1 without them.
  function indexOf(g, name) {
    var t = g.data, up = WQ.str(name).toUpperCase(), j;
    if (!t) return -1;
    for (j = 0; j < t.columns.length; j++) if (t.columns[j].name === name) return j;
    for (j = 0; j < t.columns.length; j++) if (WQ.str(t.columns[j].name).toUpperCase() === up) return j;
    return -1;
  }

  // For every column, from one pass over its values: the rows whose cells decide its width (every
  // row of a table that draws them all; of a bigger one, which draws the rows in view, the first
  // rows, the rows of the longest values and those of the smallest and largest number) and, for a
  // column with a sum, the sums of its negative and of its positive numbers.
  function scanRows(g) {
    var all = g.all, cols = g.cols, big = all.length > BIG, out = [], i, j, c, a, v, x, len, k, row, at;
    for (j = 0; j < cols.length; j++) {
      c = cols[j];
      a = { rows: all, pos: 0, neg: 0, lo: null, hi: null, loV: 0, hiV: 0, longest: [] };
      out.push(a);
      if (!big && !c.sum) continue;
      at = indexOf(g, c.column);
      for (i = 0; i < all.length; i++) {
        row = all[i];
        v = at >= 0 ? g.data.rows[i][at] : WQ.cell(row, c.column);
        x = c.numeric || c.sum ? WQ.numOf(v) : null;
        if (c.sum && x !== null) { if (x > 0) a.pos += x; else a.neg += x; }
        if (!big) continue;
        if (c.numeric && x !== null) {
          if (a.lo === null || x < a.loV) { a.lo = row; a.loV = x; }
          if (a.hi === null || x > a.hiV) { a.hi = row; a.hiV = x; }
          continue;
        }
        len = v === null || v === undefined ? 0 : typeof v === 'string' ? v.length : String(v).length;
        if (a.longest.length === LONGEST && len <= a.longest[LONGEST - 1].len) continue;
        for (k = a.longest.length; k > 0 && a.longest[k - 1].len < len; k--) a.longest[k] = a.longest[k - 1];
        a.longest[k] = { len: len, row: row };
        if (a.longest.length > LONGEST) a.longest.length = LONGEST;
      }
    }
    for (j = 0; big && j < cols.length; j++) {
      a = out[j];
      a.rows = all.slice(0, SAMPLE);
      for (k = 0; k < a.longest.length; k++) a.rows.push(a.longest[k].row);
      if (a.lo) a.rows.push(a.lo, a.hi);
    }
    return out;
  }

  // The widest thing a column shows, padding included: its caption with the sort mark, its cells,
  // and in the footer its sum (any subset of the rows sums to between the negatives' and the
  // positives' sum) or, in the first column, the sum row's label.
  function naturalWidth(g, c, m, scan, sums) {
    var cell = 0, foot = 0, i;
    // the texts of all rows are formatted once, for the widths and for drawing them
    if (scan.rows === g.all && (c.kind === 'text' || c.kind === 'value' || c.kind === 'badge')) g.texts(c);
    for (i = 0; i < scan.rows.length; i++) cell = Math.max(cell, shownWidth(g, c, scan.rows[i]));
    if (c.sum) foot = Math.max(textWidth(m.sum.font, sumText(c, scan.pos)), textWidth(m.sum.font, sumText(c, scan.neg)));
    else if (sums && c.i === 0) foot = textWidth(m.sum.font, SUM_LABEL);
    return Math.ceil(Math.max(MIN_W, textWidth(m.th.font, (c.title || c.column) + ' \u25bc') + m.th.pad, cell + m.td.pad, foot ? foot + m.sum.pad : 0)) + SLACK;
  }

  // The state of one table tile: rows in their current order and filtering.
  function Grid(def, t, st) {
    this.def = def;
    this.st = st;
    this.cols = columnsOf(def, t);
    this.all = WQ.tileRows(t);
    this.data = t && t.columns && t.rows ? t : null;
    for (var i = 0; i < this.all.length; i++) this.all[i].__i = i;
    this.ctx = WQ.fieldCtx(this.cols, this.all);
    if (!st.widths) st.widths = {};
    if (!st.filters) st.filters = {};
    if (!st.open) st.open = {};
    this.text = {};
    this.apply();
  }
  Grid.prototype.texts = function (c) {
    var a = this.text[c.i], i;
    if (!a) {
      a = this.text[c.i] = [];
      for (i = 0; i < this.all.length; i++) a.push(cellText(c, this.all[i]));
    }
    return a;
  };
  // One cell's text: from the column's texts once a filter or copy made them, else formatted now.
  Grid.prototype.textAt = function (c, row) {
    var a = this.text[c.i];
    return a ? a[row.__i] : cellText(c, row);
  };
  Grid.prototype.tests = function (skip) {
    var out = [], i, f;
    for (i = 0; i < this.cols.length; i++) {
      if (i === skip) continue;
      f = WQ.colFilter(this.st.filters[this.cols[i].column], this.cols[i].numeric);
      if (f) out.push({ c: this.cols[i], f: f, texts: this.texts(this.cols[i]) });
    }
    return out;
  };
  Grid.prototype.pass = function (tests, row) {
    for (var k = 0; k < tests.length; k++) if (!tests[k].f(tests[k].texts[row.__i], WQ.cell(row, tests[k].c.column))) return false;
    return true;
  };
  Grid.prototype.activeFilters = function () {
    var n = 0, k;
    for (k in this.st.filters) if (this.st.filters.hasOwnProperty(k) && String(this.st.filters[k]).replace(/\s+/g, '') !== '') n++;
    return n;
  };
  // Filtering then sorting of the rows.
  Grid.prototype.apply = function () {
    var tests = this.tests(-1), rows = [], i, s = this.st.sort;
    for (i = 0; i < this.all.length; i++) if (!tests.length || this.pass(tests, this.all[i])) rows.push(this.all[i]);
    if (s && s.col !== undefined && this.cols[s.col]) {
      var c = this.cols[s.col], dir = s.dir === 'desc' ? -1 : 1, keys = [];
      for (i = 0; i < this.all.length; i++) {
        var v = WQ.cell(this.all[i], c.column);
        keys.push(v === null || v === undefined || v === '' ? null : c.numeric ? Number(v) : String(v).toLowerCase());
      }
      rows.sort(function (a, b) {
        var x = keys[a.__i], y = keys[b.__i];
        if (x === y) return a.__i - b.__i;
        if (x === null) return 1;
        if (y === null) return -1;
        return (x < y ? -1 : 1) * dir;
      });
    }
    this.rows = rows;
  };
  // Distinct formatted values of a column among the rows that pass the other filters.
  Grid.prototype.suggest = function (ci, typed) {
    var tests = this.tests(ci), c = this.cols[ci], texts = this.texts(c), seen = {}, list = [], i, row, f = WQ.colFilter(typed, c.numeric);
    for (i = 0; i < this.all.length; i++) {
      row = this.all[i];
      if (tests.length && !this.pass(tests, row)) continue;
      if (f && !f(texts[i], WQ.cell(row, c.column))) continue;
      if (!seen.hasOwnProperty(texts[i])) { seen[texts[i]] = 1; list.push(texts[i]); }
    }
    return { values: list.slice(0, SUGGEST), rest: Math.max(0, list.length - SUGGEST) };
  };
  Grid.prototype.width = function (c) {
    if (this.st.widths[c.column]) return this.st.widths[c.column];
    if (c.width > 0) return c.width;
    if (!this.autoW) this.fit(0);
    return this.autoW[c.i];
  };
  // Widths of the automatic columns for a table `avail` px wide: each column as wide as the widest
  // thing it shows (caption, cells, sum; text columns at most CAP), the room left over first to the
  // text columns that were cut, then over all of them in proportion, so that the table fills its tile.
  Grid.prototype.fit = function (avail) {
    var m = gridMetrics(), w = this.autoW = {}, auto = [], room = avail, total = 0, scan = scanRows(this), sums = false, i, c, a, give;
    for (i = 0; i < this.cols.length; i++) sums = sums || !!this.cols[i].sum;
    for (i = 0; i < this.cols.length; i++) {
      c = this.cols[i];
      if (this.st.widths[c.column] || c.width > 0) { room -= this.width(c); continue; }
      a = { c: c, natural: naturalWidth(this, c, m, scan[i], sums) };
      w[c.i] = c.numeric ? a.natural : Math.min(CAP, a.natural);
      total += w[c.i];
      auto.push(a);
    }
    room -= total;
    if (room < 0) this.shrink(auto, -room, m, avail);
    for (i = 0; i < auto.length && room > 0; i++) {
      give = Math.min(room, auto[i].natural - w[auto[i].c.i]);
      if (give > 0) { w[auto[i].c.i] += give; total += give; room -= give; }
    }
    for (i = 0; i < auto.length && room > 0; i++) {
      give = i === auto.length - 1 ? room : Math.floor(room * w[auto[i].c.i] / total);
      total -= w[auto[i].c.i];
      w[auto[i].c.i] += give;
      room -= give;
    }
  };
  // A table wider than its tile: its text columns give way, cut with "\u2026", down to their caption
  // (at least 80 px), each in proportion to what it can give, so that the columns after them stay
  // in view. Numbers are never cut.
  Grid.prototype.shrink = function (auto, over, m, avail) {
    var w = this.autoW, can = [], spare = 0, i, c, floor, take, left, freeze = Math.min(this.def.freeze || 0, this.cols.length);
    for (i = 0; i < auto.length; i++) {
      c = auto[i].c;
      // numbers and dates are never cut: "15.12.2\u2026" says nothing
      if (c.numeric || c.kind !== 'text' || isDate(c)) continue;
      floor = Math.min(w[c.i], Math.max(2 * MIN_W, Math.ceil(textWidth(m.th.font, (c.title || c.column) + ' \u25bc') + m.th.pad) + SLACK));
      // a frozen column never scrolls into view whole: it keeps up to two fifths of the tile
      if (this.cols.indexOf(c) < freeze) floor = Math.min(w[c.i], Math.max(floor, Math.floor(avail * 0.4)));
      if (w[c.i] > floor) { can.push({ c: c, spare: w[c.i] - floor }); spare += w[c.i] - floor; }
    }
    left = Math.min(over, spare);
    for (i = 0; i < can.length && left > 0; i++) {
      take = i === can.length - 1 ? left : Math.min(left, Math.ceil(Math.min(over, spare) * can[i].spare / spare));
      w[can[i].c.i] -= take;
      left -= take;
    }
  };
  // Whether a text cell is cut by its column's width (text columns only).
  Grid.prototype.cut = function (c, row) {
    if (c.kind !== 'text' || c.numeric) return false;
    var m = gridMetrics();
    return shownWidth(this, c, row) + m.td.pad > this.width(c);
  };
  Grid.prototype.lefts = function () {
    var out = [], x = 0, i;
    for (i = 0; i < this.cols.length; i++) { out.push(x); x += this.width(this.cols[i]); }
    return out;
  };
  // The rows of CSV and copy in their current order and filtering: each column's values as numbers,
  // dates and texts (WQ.exportCell), under the columns' titles. A stack column gives the sum of
  // its parts.
  Grid.prototype.matrix = function () {
    var head = [], rows = [], i, j, k, r, c, v, row;
    for (j = 0; j < this.cols.length; j++) head.push(this.cols[j].title || this.cols[j].column);
    for (i = 0; i < this.rows.length; i++) {
      r = [];
      row = this.rows[i];
      for (j = 0; j < this.cols.length; j++) {
        c = this.cols[j];
        if (c.kind === 'stack' && c.stack && c.stack.length) {
          for (v = null, k = 0; k < c.stack.length; k++) { var part = WQ.numOf(WQ.cell(row, c.stack[k])); if (part !== null) v = (v || 0) + part; }
          r.push(v);
        } else r.push(WQ.exportCell(WQ.cell(row, c.column), c.type, c.format));
      }
      rows.push(r);
    }
    return { head: head, rows: rows };
  };

  function ruleTone(def, row) {
    if (!def.rowRules || !def.rowRules.length) return '';
    var c = WQ.colorOf({ colorRules: def.rowRules }, null, row);
    return c && c.cls ? ' rr-' + c.cls.replace(/^c-/, '') : '';
  }

  function detailHtml(g, row) {
    var def = g.def, h = '<div class="wq-detail">', i, c, v;
    if (def.rowDetail === '*') {
      h += '<dl>';
      for (i = 0; i < g.cols.length; i++) {
        c = g.cols[i];
        v = WQ.cell(row, c.column);
        h += '<dt>' + esc(c.title || c.column) + '</dt><dd>' + esc(v === null || v === undefined || v === '' ? '\u2014' : cellText(c, row)) + '</dd>';
      }
      h += '</dl>';
    } else {
      h += WQ.unguard(esc(WQ.subst(def.rowDetail, row, false, true)).replace(/\*\*([^*]+?)\*\*/g, '<b>$1</b>').replace(/\r?\n/g, '<br>'));
    }
    if (def.action && !def.noClick) h += '<button type="button" class="wq-btn wq-detail-open" data-wq-row="' + row.__i + '">Otw\u00f3rz \u203a</button>';
    return h + '</div>';
  }

  function rowHtml(g, row, lefts, freeze) {
    // a row that opens its detail or runs the action takes the focus, and Enter or Space as a click
    var click = g.def.rowDetail || (g.def.action && !g.def.noClick);
    var h = '<tr class="wq-tr' + ruleTone(g.def, row) + (click ? ' wq-click' : '') + '" data-wq-row="' + row.__i + '"' +
      (click ? ' tabindex="0" data-wq-press="1"' + (g.def.rowDetail ? ' aria-expanded="' + !!g.st.open[row.__i] + '"' : '') : '') + '>', j, c;
    for (j = 0; j < g.cols.length; j++) {
      c = g.cols[j];
      // a frozen text keeps its whole in a title (cut, it cannot be scrolled into view), and so does
      // any text cut by its column's width, given on a tap too
      var whole = c.kind === 'text' && (j < freeze || g.cut(c, row));
      h += '<td class="wq-td' + (c.numeric && (c.kind === 'text' || c.kind === 'value') ? ' wq-num' : '') + (j < freeze ? ' wq-frz' : '') + '"' + (j < freeze ? ' style="left:' + lefts[j] + 'px"' : '') +
        (whole ? ' title="' + esc(g.textAt(c, row)) + '"' + (g.cut(c, row) ? ' data-wq-whole="1"' : '') : '') + '>' +
        (c.kind === 'text' && !c.colorRules && !c.colorFrom && !c.colorScale && !c.link ? esc(g.textAt(c, row)) : WQ.fieldCell(c, row, g.ctx)) + '</td>';
    }
    h += '</tr>';
    if (g.st.open[row.__i] && g.def.rowDetail) h += '<tr class="wq-dtr" data-d="' + row.__i + '"><td colspan="' + g.cols.length + '">' + detailHtml(g, row) + '</td></tr>';
    return h;
  }

  // The body rows in view (all of them for small tables without a fixed height).
  function bodyHtml(g, scroller) {
    var n = g.rows.length, freeze = Math.min(g.def.freeze || 0, g.cols.length), lefts = g.lefts(), h = '', i, from = 0, to = n;
    if (g.virtual) {
      var top = scroller ? scroller.scrollTop : 0, view = Math.ceil(g.height / ROW_H);
      from = Math.max(0, Math.floor(top / ROW_H) - BUFFER);
      to = Math.min(n, from + view + BUFFER * 2);
      h += '<tr class="wq-pad" style="height:' + from * ROW_H + 'px"></tr>';
    }
    for (i = from; i < to; i++) h += rowHtml(g, g.rows[i], lefts, freeze);
    if (g.virtual) h += '<tr class="wq-pad" style="height:' + (n - to) * ROW_H + 'px"></tr>';
    g.from = from;
    g.to = to;
    return h;
  }

  function sumText(c, s) { return WQ.fmtOf(s, c, c.format === 'text' ? 'number' : c.format); }

  function sumsHtml(g) {
    var any = false, h = '<tr class="wq-sum">', j, i, s, c, freeze = Math.min(g.def.freeze || 0, g.cols.length), lefts = g.lefts();
    for (j = 0; j < g.cols.length; j++) {
      c = g.cols[j];
      if (!c.sum) { h += '<td' + (j < freeze ? ' class="wq-frz" style="left:' + lefts[j] + 'px"' : '') + '>' + (j === 0 ? SUM_LABEL : '') + '</td>'; continue; }
      any = true;
      s = 0;
      for (i = 0; i < g.rows.length; i++) s += WQ.numOf(WQ.cell(g.rows[i], c.column)) || 0;
      h += '<td class="wq-num' + (j < freeze ? ' wq-frz' : '') + '"' + (j < freeze ? ' style="left:' + lefts[j] + 'px"' : '') + '>' + esc(sumText(c, s)) + '</td>';
    }
    return any ? h + '</tr>' : '';
  }

  function colgroup(g) {
    var h = '<colgroup>', j, w = 0;
    for (j = 0; j < g.cols.length; j++) { h += '<col style="width:' + g.width(g.cols[j]) + 'px">'; w += g.width(g.cols[j]); }
    g.totalW = w;
    return h + '</colgroup>';
  }

  function headHtml(g) {
    var h = '<tr>', j, c, s = g.st.sort || {}, freeze = Math.min(g.def.freeze || 0, g.cols.length), lefts = g.lefts();
    for (j = 0; j < g.cols.length; j++) {
      c = g.cols[j];
      h += '<th class="wq-tcol' + (c.numeric ? ' wq-num' : '') + (j < freeze ? ' wq-frz' : '') + (s.col === j ? ' wq-sorted wq-' + s.dir : '') + '" data-c="' + j + '" title="' + esc(HINT) + '"' +
        ' tabindex="0" data-wq-press="1" aria-sort="' + (s.col === j ? (s.dir === 'desc' ? 'descending' : 'ascending') : 'none') + '"' +
        (j < freeze ? ' style="left:' + lefts[j] + 'px"' : '') + '>' + esc(c.title || c.column) + (s.col === j ? (s.dir === 'desc' ? ' \u25bc' : ' \u25b2') : '') + '<span class="wq-rsz" data-c="' + j + '"></span></th>';
    }
    h += '</tr>';
    if (g.def.filterRow) {
      h += '<tr class="wq-frow">';
      for (j = 0; j < g.cols.length; j++) {
        c = g.cols[j];
        h += '<th class="wq-fcell' + (j < freeze ? ' wq-frz' : '') + '"' + (j < freeze ? ' style="left:' + lefts[j] + 'px"' : '') + '>' +
          (c.kind === 'text' || c.kind === 'value' ? '<input type="text" class="wq-fin" data-c="' + j + '" placeholder="filtr\u2026" aria-label="' + esc('Filtr: ' + (c.title || c.column)) + '"' +
            (c.numeric ? ' title="5553, >1000, 10..50"' : '') +
            ' value="' + esc(g.st.filters[c.column] || '') + '" autocomplete="off">' : '') + '</th>';
      }
      h += '</tr>';
    }
    return h;
  }

  function noMatchHtml(g) {
    return '<div class="wq-nomatch">\u017baden z ' + g.all.length + ' nie pasuje do filtr\u00f3w kolumn <button type="button" class="wq-btn wq-fclear">Wyczy\u015b\u0107 filtry (' + g.activeFilters() + ')</button></div>';
  }

  function drawGrid(g) {
    var body = g.rows.length ? bodyHtml(g, null) : '';
    return '<div class="wq-tbl' + (g.virtual ? ' wq-virtual' : '') + '"><div class="wq-tscroll"' + (g.height ? ' style="height:' + g.height + 'px"' : '') + '>' +
      // on paper the sums end the rows once, rather than stand at the foot of every page
      '<table class="wq-tgrid" style="width:' + 0 + 'px">' + colgroup(g) + '<thead>' + headHtml(g) + '</thead><tbody>' + body + (WQ.printing() ? sumsHtml(g) : '') +
      '</tbody><tfoot>' + (WQ.printing() ? '' : sumsHtml(g)) + '</tfoot></table>' +
      (g.rows.length ? '' : noMatchHtml(g)) + '</div>' + (g.def.rowRules ? WQ.ruleLegend({ colorRules: g.def.rowRules }) : '') + '</div>';
  }

  WQ.registerTile('table', {
    minWidth: 400,
    draw: function (def, t, w, st, node) {
      // the grid of earlier rows must not outlive them: bind and copy read it
      if (node) node.grid = null;
      if (!WQ.tileRows(t).length) return WQ.noRowsHtml();
      var g = new Grid(def, t, st || {});
      // on paper a table shows all its rows
      g.height = WQ.printing() ? 0 : def.height > 0 ? def.height : g.all.length > BIG ? 600 : 0;
      g.virtual = g.height > 0;
      g.fit(WQ.innerWidth(node, w) - (g.virtual ? gridMetrics().scrollbar : 0));
      if (node) node.grid = g;
      return drawGrid(g).replace('style="width:0px"', 'style="width:' + g.totalW + 'px"');
    },
    bind: function (el, def, t, st, node) {
      var g = node && node.grid;
      if (!g) return;
      bindGrid(el, g);
    },
    // Copy and CSV: the cells in the current order and filtering, the header first.
    textOf: function (def, t, st, node) {
      if (!node || !node.grid) return null;
      var m = node.grid.matrix();
      return [m.head].concat(m.rows);
    }
  });

  function bindGrid(el, g) {
    var scroller = el.querySelector('.wq-tscroll'), table = el.querySelector('.wq-tgrid'), tbody = table.querySelector('tbody');
    var tfoot = table.querySelector('tfoot'), pop = null, active = -1, popInput = null, timer = null;

    function redrawBody() {
      tbody.innerHTML = g.rows.length ? bodyHtml(g, scroller) : '';
      tfoot.innerHTML = sumsHtml(g);
      var nm = el.querySelector('.wq-nomatch');
      if (nm) nm.parentNode.removeChild(nm);
      if (!g.rows.length) scroller.insertAdjacentHTML('beforeend', noMatchHtml(g));
    }
    function redrawHead() {
      var keep = document.activeElement && document.activeElement.getAttribute ? document.activeElement.getAttribute('data-c') : null, pos = 0;
      if (keep !== null && document.activeElement.className === 'wq-fin') pos = document.activeElement.selectionStart;
      else keep = null;
      table.querySelector('thead').innerHTML = headHtml(g);
      var cg = table.querySelector('colgroup');
      cg.outerHTML = colgroup(g);
      table.style.width = g.totalW + 'px';
      if (keep !== null) {
        var inp = table.querySelector('.wq-fin[data-c="' + keep + '"]');
        if (inp) { inp.focus(); try { inp.setSelectionRange(pos, pos); } catch (e) { /* not a text input */ } }
      }
    }
    WQ.on(scroller, 'scroll', function () {
      if (!g.virtual) return;
      var first = Math.floor(scroller.scrollTop / ROW_H);
      if (first - BUFFER >= g.from && first + Math.ceil(g.height / ROW_H) + BUFFER <= g.to && g.from + BUFFER <= first) return;
      tbody.innerHTML = bodyHtml(g, scroller);
    });
    WQ.on(scroller, 'wheel', function (e) {
      if (e.shiftKey && e.deltaY && !e.deltaX) { scroller.scrollLeft += e.deltaY; if (e.preventDefault) e.preventDefault(); }
    });

    // sorting and resizing
    var drag = null;
    WQ.on(table, 'mousedown', function (e) {
      if (!e.target.className || String(e.target.className).indexOf('wq-rsz') < 0) return;
      var c = g.cols[+e.target.getAttribute('data-c')];
      drag = { c: c, x: e.clientX, w: g.width(c) };
      if (e.preventDefault) e.preventDefault();
    });
    WQ.on(document, 'mousemove', function (e) {
      if (!drag) return;
      g.st.widths[drag.c.column] = Math.max(40, drag.w + e.clientX - drag.x);
      redrawHead();
      tbody.innerHTML = bodyHtml(g, scroller);
      tfoot.innerHTML = sumsHtml(g);
    });
    WQ.on(document, 'mouseup', function () {
      if (drag) { drag = null; g.justResized = true; if (WQ.saveState) WQ.saveState(); }
    });
    WQ.on(table.querySelector('thead'), 'click', function (e) {
      if (g.justResized) { g.justResized = false; return; }
      var th = WQ.closest(e.target, function (x) { return x.tagName === 'TH' && x.getAttribute('data-c') !== null; }, table);
      if (!th || String(e.target.className).indexOf('wq-rsz') >= 0) return;
      var ci = +th.getAttribute('data-c'), s = g.st.sort;
      g.st.sort = { col: ci, dir: s && s.col === ci && s.dir === 'asc' ? 'desc' : 'asc' };
      g.apply();
      redrawHead();
      redrawBody();
    });

    // the filter row and its suggestions
    function closePop() { if (pop && pop.parentNode) pop.parentNode.removeChild(pop); pop = null; active = -1; popInput = null; }
    function showPop(input) {
      var ci = +input.getAttribute('data-c'), s = g.suggest(ci, input.value), h = '', i, r = input.getBoundingClientRect();
      closePop();
      if (!s.values.length) return;
      for (i = 0; i < s.values.length; i++) h += '<div class="wq-sg" data-v="' + esc(s.values[i]) + '">' + esc(s.values[i] === '' ? '\u2014' : s.values[i]) + '</div>';
      if (s.rest) h += '<div class="wq-sg-more">\u2026 i ' + s.rest + ' kolejnych \u2013 wpisz fragment</div>';
      pop = document.createElement('div');
      pop.className = 'wq-suggest';
      pop.innerHTML = h;
      pop.style.left = Math.round(r.left + (window.pageXOffset || 0)) + 'px';
      pop.style.top = Math.round(r.bottom + (window.pageYOffset || 0)) + 'px';
      pop.style.minWidth = Math.round(r.width) + 'px';
      document.body.appendChild(pop);
      popInput = input;
      WQ.on(pop, 'mousedown', function (e) {
        var it = WQ.closest(e.target, function (x) { return x.getAttribute && x.getAttribute('data-v') !== null; }, pop);
        if (it) { if (e.preventDefault) e.preventDefault(); pick(input, it.getAttribute('data-v')); }
      });
    }
    function setFilter(input) {
      g.st.filters[g.cols[+input.getAttribute('data-c')].column] = input.value;
      g.apply();
      if (g.virtual) scroller.scrollTop = 0;
      redrawBody();
      if (WQ.saveState) WQ.saveState();
    }
    function pick(input, v) { input.value = v; setFilter(input); closePop(); }
    WQ.on(table, 'input', function (e) {
      var input = e.target;
      if (input.className !== 'wq-fin') return;
      if (timer) clearTimeout(timer);
      timer = setTimeout(function () { timer = null; setFilter(input); showPop(input); }, 120);
    });
    WQ.on(table, 'focusin', function (e) { if (e.target.className === 'wq-fin') showPop(e.target); });
    WQ.on(table, 'focusout', function (e) { if (e.target === popInput) setTimeout(function () { if (document.activeElement !== popInput) closePop(); }, 0); });
    // a focused header: the arrows narrow and widen its column, as dragging its edge does
    WQ.on(table, 'keydown', function (e) {
      var th = e.target, k = e.key;
      if (!(k === 'ArrowLeft' || k === 'ArrowRight') || th.tagName !== 'TH' || th.getAttribute('data-c') === null || e.altKey || e.ctrlKey || e.metaKey) return;
      var ci = +th.getAttribute('data-c'), c = g.cols[ci];
      g.st.widths[c.column] = Math.max(40, g.width(c) + (k === 'ArrowRight' ? 16 : -16));
      redrawHead();
      tbody.innerHTML = bodyHtml(g, scroller);
      tfoot.innerHTML = sumsHtml(g);
      var again = table.querySelector('th[data-c="' + ci + '"]');
      if (again) again.focus();
      if (WQ.saveState) WQ.saveState();
      if (e.preventDefault) e.preventDefault();
    });
    WQ.on(table, 'keydown', function (e) {
      if (e.target.className !== 'wq-fin' || !pop) return;
      var items = pop.querySelectorAll('.wq-sg'), k = e.key || e.keyCode;
      if (k === 'ArrowDown' || k === 40 || k === 'ArrowUp' || k === 38) {
        active = (active + ((k === 'ArrowDown' || k === 40) ? 1 : items.length - 1)) % items.length;
        for (var i = 0; i < items.length; i++) WQ.setClass(items[i], 'wq-on', i === active);
        if (items[active].scrollIntoView) items[active].scrollIntoView({ block: 'nearest' });
        if (e.preventDefault) e.preventDefault();
      } else if (k === 'Enter' || k === 13) {
        if (active >= 0) pick(e.target, items[active].getAttribute('data-v'));
        else { if (timer) { clearTimeout(timer); timer = null; } setFilter(e.target); closePop(); }
        if (e.preventDefault) e.preventDefault();
      } else if (k === 'Escape' || k === 27) {
        closePop();
        if (e.stopPropagation) e.stopPropagation();
      }
    });
    WQ.on(el, 'click', function (e) {
      if (String(e.target.className).indexOf('wq-fclear') < 0) return;
      g.st.filters = {};
      g.apply();
      redrawHead();
      redrawBody();
    });

    // rows: a detail opens and closes under its row; the "open" button and plain rows run the card's action
    WQ.bindRows(tbody, g.all, g.def.rowDetail ? function (tr, row, e) {
      if (String(e.target.className).indexOf('wq-detail-open') >= 0) return false;
      if (tr.tagName !== 'TR') return true;
      if (g.st.open[row.__i]) delete g.st.open[row.__i]; else g.st.open[row.__i] = true;
      tbody.innerHTML = bodyHtml(g, scroller);
      return true;
    } : null);
    // a click inside an open detail is not a click on a row
    WQ.on(tbody, 'click', function (e) {
      if (String(e.target.className).indexOf('wq-detail-open') >= 0) return;
      if (WQ.closest(e.target, function (x) { return WQ.hasClass(x, 'wq-dtr'); }, tbody) && e.stopPropagation) e.stopPropagation();
    });
  }
})(WQ);
