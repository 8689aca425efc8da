/* Heatmap and pivot tiles: a cross-tabulation of the rows by a row and a column column. */
(function (WQ) {
  'use strict';

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function newStats() { return { count: 0, ncount: 0, sum: 0, min: null, max: null, first: undefined }; }
  function addTo(st, v) {
    st.count++;
    if (st.first === undefined && v !== null && v !== undefined) st.first = v;
    var n = isNum(v) ? v : (typeof v === 'string' && v !== '' && isFinite(+v) ? +v : null);
    if (n === null) return;
    st.ncount++;
    st.sum += n;
    st.min = st.min === null ? n : Math.min(st.min, n);
    st.max = st.max === null ? n : Math.max(st.max, n);
  }

  // A cell's value under an aggregation; null when it has nothing to show.
  WQ.aggOf = function (st, agg) {
    if (!st || !st.count) return null;
    switch (agg || 'sum') {
      case 'count': return st.count;
      case 'min': return st.min;
      case 'max': return st.max;
      case 'avg': return st.ncount ? st.sum / st.ncount : null;
      case 'first': return st.first === undefined ? null : st.first;
      default: return st.ncount ? st.sum : null;
    }
  };

  // Keys in the order of the list (listed values present first), then by appearance; all-number
  // keys without a list ascending.
  function orderKeys(seen, list) {
    var out = [], used = {}, i, k;
    if (list && list.length) {
      for (i = 0; i < list.length; i++) {
        k = String(list[i]);
        if (seen.index.hasOwnProperty(k) && !used[k]) { out.push(k); used[k] = 1; }
      }
      for (i = 0; i < seen.keys.length; i++) if (!used[seen.keys[i]]) out.push(seen.keys[i]);
      return out;
    }
    out = seen.keys.slice();
    var allNum = out.length > 0;
    for (i = 0; i < out.length; i++) if (!isNum(seen.raw[out[i]])) allNum = false;
    if (allNum) out.sort(function (a, b) { return seen.raw[a] - seen.raw[b]; });
    return out;
  }

  // Groups `rows` by def.row x def.col; each of `columns` (value columns, '' for a bare count)
  // gets its statistics per cell, per row, per column and overall.
  WQ.crossTab = function (def, rows, columns) {
    var R = { keys: [], index: {}, raw: {} }, C = { keys: [], index: {}, raw: {} }, cells = {}, rowT = {}, colT = {}, all = [], i, j, r, c, k;
    function see(s, v) {
      var key = v === null || v === undefined ? '' : String(v);
      if (!s.index.hasOwnProperty(key)) { s.index[key] = s.keys.length; s.keys.push(key); s.raw[key] = v; }
      return key;
    }
    function stats(map, key) {
      var a = map[key], n;
      if (!a) { a = map[key] = []; for (n = 0; n < columns.length; n++) a.push(newStats()); }
      return a;
    }
    for (j = 0; j < columns.length; j++) all.push(newStats());
    for (i = 0; i < rows.length; i++) {
      r = see(R, rows[i][def.row]);
      c = see(C, rows[i][def.col]);
      k = r + '\u0001' + c;
      var a = stats(cells, k), rt = stats(rowT, r), ct = stats(colT, c);
      for (j = 0; j < columns.length; j++) {
        var v = columns[j] ? rows[i][columns[j]] : 1;
        addTo(a[j], v); addTo(rt[j], v); addTo(ct[j], v); addTo(all[j], v);
      }
    }
    return {
      rows: orderKeys(R, def.rowOrder), cols: orderKeys(C, def.colOrder), rawRow: R.raw, rawCol: C.raw,
      cell: function (r, c, j) { var a = cells[r + '\u0001' + c]; return a ? a[j || 0] : null; },
      rowTotal: function (r, j) { return rowT[r] ? rowT[r][j || 0] : null; },
      colTotal: function (c, j) { return colT[c] ? colT[c][j || 0] : null; },
      total: function (j) { return all[j || 0]; }
    };
  };
})(WQ);

(function (WQ) {
  'use strict';

  var esc = WQ.esc;

  // A cross table is named by its tile for screen readers.
  function tableName(def) { return def.title ? ' aria-label="' + esc(def.title) + '"' : ''; }
  function keyLabel(raw, format) { return raw === null || raw === undefined || raw === '' ? '\u2014' : format ? WQ.fmt(raw, format) : WQ.str(raw); }

  // ---- heatmap ------------------------------------------------------------------------------

  function rangeEnds(def) {
    var r = def.colorRange, a = r ? WQ.rangeColour(r[0]) : null, b = r ? WQ.rangeColour(r[1]) : null;
    return a && b ? [a, b] : [WQ.themeColour('soft'), WQ.themeColour('accent')];
  }
  // The text colour on a cell's colour, readable (4.5:1) in the theme shown.
  function textOn(bg) { return WQ.textOn(bg, { bg: WQ.themeColour('bg'), text: WQ.themeColour('text') }); }
  // The fill colour that the style sheet gives a rule's tone in a cell.
  var TONE_FILL = { ok: 'okf', warn: 'warnf', bad: 'badf', accent: 'accent', neutral: 'neutral', muted: 'track' };
  function toneText(cls) {
    var m = /^c-(\w+)$/.exec(cls || '');
    return m && TONE_FILL[m[1]] ? textOn(WQ.themeColour(TONE_FILL[m[1]])) : '';
  }

  WQ.registerTile('heatmap', {
    minWidth: 320,
    // its scale and the text on it are computed from the theme's colours
    themed: true,
    draw: function (def, t) {
      var rows = WQ.tileRows(t);
      if (!rows.length) return WQ.noRowsHtml();
      var agg = def.agg || (def.value ? 'sum' : 'count'), cols = [def.value || ''], x, i, j, v, st, lo = Infinity, hi = -Infinity;
      if (def.totalColumn) cols.push(def.totalColumn === '*' ? '' : def.totalColumn);
      if (def.norm && def.norm.column) cols.push(def.norm.column);
      var ruleCol = def.colorRules && def.colorRules.length && def.colorRules[0].column ? def.colorRules[0].column : '', rj = cols.length;
      if (ruleCol) cols.push(ruleCol);
      x = WQ.crossTab(def, rows, cols);
      for (i = 0; i < x.rows.length; i++) for (j = 0; j < x.cols.length; j++) {
        v = WQ.aggOf(x.cell(x.rows[i], x.cols[j], 0), agg);
        if (typeof v === 'number') { lo = Math.min(lo, v); hi = Math.max(hi, v); }
      }
      var ends = rangeEnds(def), rules = def.colorRules && def.colorRules.length, right = def.totals === 'right' || def.totals === 'both';
      var bottom = def.totals === 'bottom' || def.totals === 'both', tAgg = def.totalAgg || agg, tj = def.totalColumn ? 1 : 0, nj = def.totalColumn ? 2 : 1;
      var fs = def.cellFontSize > 0 ? ' style="font-size:' + (+def.cellFontSize) + 'px"' : '';
      function cellHtml(stats, rk, ck, isTotal, ruleStats) {
        var val = WQ.aggOf(stats, isTotal ? tAgg : agg), n = stats ? stats.count : 0, style = '', cls = 'wq-hc', text, tip = '';
        if (val === null) return '<td class="wq-hc wq-hempty"></td>';
        var ctx = { ROW: rk, COL: ck, V: WQ.fmtOf(val, def), N: n }, tt;
        if (ruleCol) ctx[ruleCol] = WQ.aggOf(ruleStats, agg);
        if (isTotal) {
          // a total's tone fills its cell as a rule's does, its text readable on that fill
          var tc = def.totalColorRules ? WQ.colorOf({ colorRules: def.totalColorRules }, val, ctx) : null;
          cls += ' wq-htot' + (tc && tc.cls ? ' ' + tc.cls : '');
          if (tc && (tt = toneText(tc.cls))) style = 'color:' + tt + ';';
        } else if (rules || def.colorFrom) {
          var c = WQ.colorOf(def, val, ctx), tc;
          if (c && c.cls) { cls += ' ' + c.cls; if ((tc = toneText(c.cls))) style = 'color:' + tc + ';'; }
          if (c && c.color) style = 'background:' + c.color + ';color:' + textOn(c.color) + ';';
        } else if (typeof val === 'number') {
          var k = hi > lo ? (val - lo) / (hi - lo) : 1, bg = WQ.mixHex(ends[0], ends[1], k);
          style = 'background:' + bg + ';color:' + textOn(bg) + ';';
        }
        text = def.cellCaption ? WQ.substText(def.cellCaption, ctx) : esc(ctx.V);
        if (def.cellTip) tip = ' data-tip="' + esc(WQ.subst(def.cellTip, ctx, false)) + '"';
        return '<td class="' + cls + '"' + (style ? ' style="' + esc(style) + '"' : '') + tip + '>' + text + '</td>';
      }
      var h = '<div class="wq-heat"><table class="wq-htab"' + fs + tableName(def) + '><thead><tr><th></th>';
      for (j = 0; j < x.cols.length; j++) h += '<th scope="col">' + esc(keyLabel(x.rawCol[x.cols[j]], def.colFormat)) + '</th>';
      if (right) h += '<th scope="col" class="wq-htot">' + esc(def.totalTitle || 'Razem') + '</th>';
      if (def.norm && def.norm.column) h += '<th scope="col">' + esc(def.norm.title || def.norm.column) + '</th>';
      h += '</tr></thead><tbody>';
      for (i = 0; i < x.rows.length; i++) {
        var rk = keyLabel(x.rawRow[x.rows[i]], def.rowFormat);
        h += '<tr><th scope="row">' + esc(rk) + '</th>';
        for (j = 0; j < x.cols.length; j++) h += cellHtml(x.cell(x.rows[i], x.cols[j], 0), rk, keyLabel(x.rawCol[x.cols[j]], def.colFormat), false, ruleCol ? x.cell(x.rows[i], x.cols[j], rj) : null);
        if (right) h += cellHtml(x.rowTotal(x.rows[i], tj), rk, 'Razem', true);
        if (def.norm && def.norm.column) {
          st = x.rowTotal(x.rows[i], nj);
          var norm = WQ.aggOf(st, 'first'), tot = WQ.aggOf(x.rowTotal(x.rows[i], tj), tAgg), diff = norm === null || tot === null ? null : tot - Number(norm);
          var nc = diff !== null && def.normColorRules ? WQ.colorOf({ colorRules: def.normColorRules }, diff, {}) : null, nt = nc ? toneText(nc.cls) : '';
          h += '<td class="wq-hc wq-hnorm' + (nc && nc.cls ? ' ' + nc.cls : '') + '"' + (nt ? ' style="color:' + esc(nt) + '"' : '') + '>' + esc(diff === null ? '\u2014' : (diff > 0 ? '+' : '') + WQ.fmtOf(diff, def)) + '</td>';
        }
        h += '</tr>';
      }
      if (bottom) {
        h += '<tr class="wq-htot"><th scope="row">' + esc(def.totalTitle || 'Razem') + '</th>';
        for (j = 0; j < x.cols.length; j++) h += cellHtml(x.colTotal(x.cols[j], tj), 'Razem', keyLabel(x.rawCol[x.cols[j]], def.colFormat), true);
        if (right) h += cellHtml(x.total(tj), 'Razem', 'Razem', true);
        h += '</tr>';
      }
      h += '</tbody></table>';
      if (rules) h += WQ.ruleLegend(def);
      else if (hi >= lo) h += '<div class="wq-hlegend"><span>min. ' + esc(WQ.fmtOf(lo, def)) + '</span><i style="background:linear-gradient(to right,' + esc(ends[0]) + ',' + esc(ends[1]) + ')"></i><span>maks. ' + esc(WQ.fmtOf(hi, def)) + '</span></div>';
      return h + '</div>';
    }
  });

  // ---- pivot --------------------------------------------------------------------------------

  // A pivot value's colour range: numbers are the values at its two ends, coloured from the theme's
  // soft colour to its accent; two colours ("#rrggbb") span the smallest and largest of `shown`, what
  // the value's cells show. Null when the range gives no scale.
  function pivotScale(pv, shown) {
    var r = pv.colorRange, lo = null, hi = null, ends, i;
    if (!r || r.length < 2) return null;
    var a = WQ.numOf(r[0]), b = WQ.numOf(r[1]);
    if (typeof r[0] === 'number' && typeof r[1] === 'number' && a !== null && b !== null) {
      lo = a; hi = b;
      ends = [WQ.themeColour('soft'), WQ.themeColour('accent')];
    } else {
      ends = [WQ.rangeColour(r[0]), WQ.rangeColour(r[1])];
      if (!ends[0] || !ends[1]) return null;
      for (i = 0; i < shown.length; i++) if (typeof shown[i] === 'number') { lo = lo === null ? shown[i] : Math.min(lo, shown[i]); hi = hi === null ? shown[i] : Math.max(hi, shown[i]); }
      if (lo === null) return null;
    }
    return function (val) {
      var t = hi === lo ? 1 : (val - lo) / (hi - lo), bg = WQ.mixHex(ends[0], ends[1], Math.max(0, Math.min(1, t)));
      return 'background:' + bg + ';color:' + textOn(bg);
    };
  }

  WQ.registerTile('pivot', {
    minWidth: 320,
    // a colour range is computed from the theme's colours
    themed: true,
    draw: function (def, t) {
      var rows = WQ.tileRows(t);
      if (!rows.length) return WQ.noRowsHtml();
      var vals = def.values || [], cols = [], i, j, k, x;
      for (k = 0; k < vals.length; k++) cols.push(vals[k].agg === 'count' ? '' : vals[k].column);
      x = WQ.crossTab(def, rows, cols);
      var right = def.totals === 'right' || def.totals === 'both', bottom = def.totals === 'bottom' || def.totals === 'both', asCols = def.layout === 'columns' && vals.length > 1;
      var rowKeys = x.rows.slice(), scales = [];
      // what a value's cell shows: the value, or its share of the row, column or total in percent
      function shownOf(k, v, rk, ck) {
        var pv = vals[k], base;
        if (!pv.share) return v;
        if (pv.share === 'row') base = WQ.aggOf(rk === null ? x.total(k) : x.rowTotal(rk, k), pv.agg);
        else if (pv.share === 'column') base = WQ.aggOf(ck === null ? x.total(k) : x.colTotal(ck, k), pv.agg);
        else base = WQ.aggOf(x.total(k), pv.agg);
        return base ? v / base * 100 : null;
      }
      for (k = 0; k < vals.length; k++) {
        var inside = [];
        for (i = 0; i < x.rows.length; i++) for (j = 0; j < x.cols.length; j++) {
          var cv = WQ.aggOf(x.cell(x.rows[i], x.cols[j], k), vals[k].agg);
          if (typeof cv === 'number') inside.push(shownOf(k, cv, x.rows[i], x.cols[j]));
        }
        scales.push(pivotScale(vals[k], inside));
      }
      if (def.sortByTotal && vals.length) {
        var dir = def.sortByTotal === 'asc' ? 1 : -1;
        rowKeys.sort(function (a, b) { return ((WQ.aggOf(x.rowTotal(a, 0), vals[0].agg) || 0) - (WQ.aggOf(x.rowTotal(b, 0), vals[0].agg) || 0)) * dir; });
      }
      function one(k, stats, rk, ck, tot) {
        var pv = vals[k], v = WQ.aggOf(stats, pv.agg), text, cls = 'wq-pv', style = '', shown;
        if (v === null) return { text: esc(pv.empty !== undefined ? pv.empty : def.empty !== undefined ? def.empty : '\u2013'), cls: cls + ' wq-pempty', style: '' };
        shown = shownOf(k, v, rk, ck);
        if (pv.share) text = shown !== null ? WQ.num(shown, 1) + '%' : '\u2014';
        else text = WQ.fmtOf(v, pv);
        var c = WQ.colorOf(pv, v, {});
        if (c && c.cls) cls += ' ' + c.cls + (pv.colorBg ? ' wq-pbg' : '');
        if (c && c.color) style = (pv.colorBg ? 'background:' : 'color:') + c.color;
        // the range colours the cells inside the table, where no rule did; totals sum other cells
        else if (!(c && c.cls) && !tot && scales[k] && typeof shown === 'number') { cls += ' wq-prange'; style = scales[k](shown); }
        return { text: esc(text), cls: cls, style: style };
      }
      // tot: a total cell; ofRight: one of the "Razem" column
      function cell(stats, rk, ck, tot, ofRight) {
        var parts = [], k, mark = (tot ? ' wq-ptot' : '') + (ofRight ? ' wq-prt' : '');
        for (k = 0; k < vals.length; k++) parts.push(one(k, stats(k), rk, ck, tot));
        if (asCols) {
          var h = '';
          for (k = 0; k < parts.length; k++) h += '<td class="' + parts[k].cls + mark + '"' + (parts[k].style ? ' style="' + esc(parts[k].style) + '"' : '') + '>' + parts[k].text + '</td>';
          return h;
        }
        var inner = '', named = [];
        for (k = 0; k < parts.length; k++) {
          inner += '<div class="' + parts[k].cls + '"' + (parts[k].style ? ' style="' + esc(parts[k].style) + '"' : '') + '>' + parts[k].text + '</div>';
          named.push(captions[k] + ' ' + parts[k].text);
        }
        // several values on lines: to a screen reader each line with its value's title
        return '<td class="wq-pcell' + mark + '"' + (lines ? ' aria-label="' + named.join(', ') + '"' : '') + '>' + inner + '</td>';
      }
      // Several values on lines of one cell: a column of their titles beside the row's label, line
      // for line (screen readers get the titles in each cell's name instead).
      var lines = !asCols && vals.length > 1, captions = [], capCol = '';
      for (k = 0; k < vals.length; k++) captions.push(esc(vals[k].title || vals[k].column));
      if (lines) capCol = '<td class="wq-pcap" aria-hidden="true"><div>' + captions.join('</div><div>') + '</div></td>';
      var span = asCols ? ' colspan="' + vals.length + '" scope="colgroup"' : ' scope="col"', h = '<div class="wq-pivot"><table class="wq-ptab"' + tableName(def) + '><thead><tr><th></th>' +
        (lines ? '<td class="wq-pcap" aria-hidden="true"></td>' : '');
      for (j = 0; j < x.cols.length; j++) h += '<th' + span + '>' + esc(keyLabel(x.rawCol[x.cols[j]], def.colFormat)) + '</th>';
      if (right) h += '<th' + span + ' class="wq-ptot wq-prt">Razem</th>';
      h += '</tr>';
      if (asCols) {
        h += '<tr><th></th>';
        for (j = 0; j < x.cols.length + (right ? 1 : 0); j++) for (k = 0; k < vals.length; k++) h += '<th scope="col" class="wq-pvh' + (j === x.cols.length ? ' wq-prt' : '') + '">' + esc(vals[k].title || vals[k].column) + '</th>';
        h += '</tr>';
      }
      h += '</thead><tbody>';
      for (i = 0; i < rowKeys.length; i++) {
        var rk = rowKeys[i];
        h += '<tr><th scope="row">' + esc(keyLabel(x.rawRow[rk], def.rowFormat)) + '</th>' + capCol;
        for (j = 0; j < x.cols.length; j++) h += cell(function (k) { return x.cell(rk, x.cols[j], k); }, rk, x.cols[j], false);
        if (right) h += cell(function (k) { return x.rowTotal(rk, k); }, rk, null, true, true);
        h += '</tr>';
      }
      if (bottom) {
        h += '<tr class="wq-ptot"><th scope="row">Razem</th>' + capCol;
        for (j = 0; j < x.cols.length; j++) h += cell(function (k) { return x.colTotal(x.cols[j], k); }, null, x.cols[j], true);
        if (right) h += cell(function (k) { return x.total(k); }, null, null, true, true);
        h += '</tr>';
      }
      return h + '</tbody></table></div>';
    },
    // A pivot wider than its tile scrolls with its "Razem" column held at the right edge, whole: each
    // of its cells (one per value in the columns layout) as far from the edge as the cells right of it.
    bind: function (el) {
      var box = el.querySelector('.wq-pivot'), t = box ? box.querySelector('.wq-ptab') : null, rows = [], i, j, cells, right;
      if (!t || t.offsetWidth <= box.clientWidth) return;
      WQ.setClass(box, 'wq-pscroll', true);
      for (i = 0; i < t.rows.length; i++) {
        cells = t.rows[i].querySelectorAll('.wq-prt');
        // the first held cell of a row keeps the cells scrolled under it apart: a rule and a gap
        if (cells.length) WQ.setClass(cells[0], 'wq-prt0', true);
        rows.push({ cells: cells, widths: [].map.call(cells, function (c) { return c.offsetWidth; }) });
      }
      for (i = 0; i < rows.length; i++)
        for (j = rows[i].cells.length - 1, right = 0; j >= 0; j--) { rows[i].cells[j].style.right = right + 'px'; right += rows[i].widths[j]; }
    }
  });
})(WQ);
