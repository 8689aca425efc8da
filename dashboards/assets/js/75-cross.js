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

  // Groups `rows` by def.row × def.col; each of `columns` (value columns, '' for a bare count)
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
