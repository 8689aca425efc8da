/* List tile: rows with a label, a sub-line and fields drawn by kind. */
(function (WQ) {
  'use strict';

  var DAY = 86400000;

  function dayStart(d) { return Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()); }

  function parseDate(v) {
    var m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}))?/.exec(String(v === null || v === undefined ? '' : v));
    if (!m) return null;
    return { d: new Date(+m[1], +m[2] - 1, +m[3]), time: m[4] !== undefined && (m[4] !== '00' || m[5] !== '00') ? m[4] + ':' + m[5] : '' };
  }

  function two(n) { return (n < 10 ? '0' : '') + n; }

  // The pill of a due date against `today`: its text and tone (bad, warn, muted, ok).
  WQ.dueInfo = function (value, today, done) {
    var p = parseDate(value);
    if (!p) return { text: 'bez terminu', tone: 'muted' };
    var days = Math.round((dayStart(p.d) - dayStart(today)) / DAY), t = p.time ? ' ' + p.time : '';
    var date = two(p.d.getDate()) + '.' + two(p.d.getMonth() + 1) + (p.d.getFullYear() === today.getFullYear() ? '' : '.' + p.d.getFullYear());
    var text, tone;
    if (days < -1) { text = '\u26a0 ' + (-days) + ' dni po'; tone = 'bad'; }
    else if (days === -1) { text = 'wczoraj'; tone = 'bad'; }
    else if (days === 0) { text = 'dzi\u015b' + t; tone = 'warn'; }
    else if (days === 1) { text = 'jutro' + t; tone = 'accent'; }
    else { text = date; tone = 'muted'; }
    if (done) { tone = 'ok'; if (days < 0) text = date; }
    return { text: text, tone: tone };
  };

  // Badge words and their tones.
  WQ.BADGE_WORDS = { late: 'bad', today: 'warn', later: 'muted', done: 'ok' };
})(WQ);

(function (WQ) {
  'use strict';

  var esc = WQ.esc;

  function truthy(v) {
    if (v === null || v === undefined || v === '' || v === false || v === 0) return false;
    var s = String(v).toLowerCase();
    return s !== '0' && s !== 'false' && s !== 'n' && s !== 'nie' && s !== 'f';
  }
  WQ.truthy = truthy;

  function tone(f, row, v, max) {
    var c = WQ.toneOf(f, row, v, max);
    return { cls: c.cls ? ' ' + c.cls : '', style: c.style ? ' style="color:' + esc(c.style) + '"' : '', bg: c.style ? ' style="background:' + esc(c.style) + '"' : '',
      bgRule: c.style ? ';background:' + esc(c.style) : '' };
  }

  // Largest value of a column, for bars and the colour scale.
  WQ.colMax = function (rows, col) {
    var m = 0, i, n;
    for (i = 0; i < rows.length; i++) if ((n = WQ.numOf(WQ.cell(rows[i], col))) !== null && n > m) m = n;
    return m;
  };

  // One field (list field or table column) of a row as HTML; ctx holds the column maxima.
  WQ.fieldHtml = function (f, row, ctx) {
    var v = WQ.cell(row, f.column), n = WQ.numOf(v), kind = f.kind || 'value', t, h, i, p, max = ctx && ctx.max ? ctx.max[f.column] : 0;
    switch (kind) {
      case 'text':
        t = tone(f, row, v, max);
        return '<span class="wq-fv-t' + t.cls + '"' + t.style + '>' + esc(f.format ? WQ.fmtOf(v, f) : WQ.str(v === null ? '\u2014' : v)) + '</span>';
      case 'bar':
        t = tone(f, row, n, max);
        p = max > 0 && n > 0 ? Math.min(100, n / max * 100) : 0;
        return '<span class="wq-fbar"><i class="' + (t.cls || ' c-accent') + '" style="width:' + p.toFixed(1) + '%' + t.bgRule + '"></i></span>' +
          (f.showValue ? '<span class="wq-fv-v">' + esc(WQ.fmtOf(v, f)) + '</span>' : '');
      case 'progress':
        p = Math.max(0, Math.min(100, n || 0));
        t = tone(f, row, n, 100);
        return '<span class="wq-fprog' + (p >= 100 ? ' wq-done' : '') + '"><i class="' + (t.cls || (p >= 100 ? ' c-ok' : ' c-accent')) + '" style="width:' + p.toFixed(1) + '%' + t.bgRule + '"></i></span>' +
          '<span class="wq-fv-v">' + esc(WQ.num(p, 0) + '%') + '</span>';
      case 'badge':
        if (v === null || v === '') return '';
        t = tone(f, row, n !== null ? n : v, max);
        if (!t.cls && !t.bg) t.cls = ' c-' + (WQ.BADGE_WORDS[String(v).toLowerCase()] || 'neutral');
        return '<span class="wq-pill' + t.cls + '"' + t.bg + '>' + esc(f.format ? WQ.fmtOf(v, f) : v) + '</span>';
      case 'due':
        var d = WQ.dueInfo(v, WQ.now(), f.done ? truthy(WQ.cell(row, f.done)) : false);
        return '<span class="wq-pill wq-due c-' + d.tone + '">' + esc(d.text) + '</span>';
      case 'check':
        return truthy(v) ? '<span class="wq-check c-ok">\u2713</span>' : '';
      case 'icon':
        return v ? WQ.icon(String(v)) : '';
      case 'stack':
        h = '<span class="wq-fstack">';
        var parts = f.stack || [], tot = 0;
        for (i = 0; i < parts.length; i++) tot += Math.max(0, WQ.numOf(WQ.cell(row, parts[i])) || 0);
        var scale = ctx && ctx.stackMax ? ctx.stackMax[f.column] : tot;
        for (i = 0; i < parts.length; i++) {
          p = Math.max(0, WQ.numOf(WQ.cell(row, parts[i])) || 0);
          if (p > 0 && scale > 0) h += '<i class="wq-c-s' + (i % 6 + 1) + '" style="width:' + (p / scale * 100).toFixed(1) + '%" data-tip="' + esc(parts[i] + ': ' + WQ.fmtOf(p, f)) + '"></i>';
        }
        return h + '</span>' + (f.showValue ? '<span class="wq-fv-v">' + esc(WQ.fmtOf(tot, f)) + '</span>' : '');
      case 'change':
        var ch = WQ.change(n, WQ.cell(row, f.previous), f.format, f.lowerIsBetter, true);
        return '<span class="wq-chg' + (ch.good === true ? ' c-ok' : ch.good === false ? ' c-bad' : '') + '">' + esc(ch.text) + '</span>';
      default:
        t = tone(f, row, n !== null ? n : v, max);
        return '<span class="wq-fv-v' + t.cls + '"' + t.style + '>' + esc(WQ.fmtOf(v, f)) + '</span>';
    }
  };

  // Column maxima of bar, colour-scale and stack fields.
  WQ.fieldCtx = function (fields, rows) {
    var ctx = { max: {}, stackMax: {} }, i, j, f, s, k;
    for (i = 0; i < fields.length; i++) {
      f = fields[i];
      if (f.kind === 'bar' || f.colorScale) ctx.max[f.column] = WQ.colMax(rows, f.column);
      if (f.kind === 'stack') {
        var m = 0;
        for (j = 0; j < rows.length; j++) {
          s = 0;
          for (k = 0; k < (f.stack || []).length; k++) s += Math.max(0, WQ.numOf(WQ.cell(rows[j], f.stack[k])) || 0);
          if (s > m) m = s;
        }
        ctx.stackMax[f.column] = m;
      }
    }
    return ctx;
  };

  // A field's cell wrapped in its link, when it has one; the address goes through the link handler.
  WQ.fieldCell = function (f, row, ctx) {
    var h = WQ.fieldHtml(f, row, ctx);
    if (!f.link) return h;
    return '<a href="#" class="wq-flink" data-link="' + esc(WQ.subst(f.link, row, false)) + '"' + (f.linkTip ? ' data-tip="' + esc(WQ.subst(f.linkTip, row, false)) + '"' : '') + '>' + h + '</a>';
  };

  var SEARCH_FROM = 12;

  function listRows(def, rows, q) {
    if (!q) return rows;
    var out = [], i, j, s, low = q.toLowerCase();
    for (i = 0; i < rows.length; i++) {
      s = WQ.str(WQ.cell(rows[i], def.label)) + ' ' + WQ.str(WQ.cell(rows[i], def.sub));
      for (j = 0; j < (def.fields || []).length; j++) s += ' ' + WQ.str(WQ.cell(rows[i], def.fields[j].column));
      if (s.toLowerCase().indexOf(low) >= 0) out.push(rows[i]);
    }
    return out;
  }

  // The items of rows[from, to), numbered from their place among `rows`; `all` are the tile's rows.
  function listItems(def, rows, all, ctx, from, to) {
    var fields = def.fields || [], h = '', i, j, digits = String(rows.length).length;
    // numbers from 100 on need more room than the column's usual width
    var nw = digits > 2 ? ' style="width:' + (digits + 1) + 'ch"' : '';
    for (i = from; i < to; i++) {
      h += '<li class="wq-li' + (def.action && !def.noClick ? ' wq-click" tabindex="0" role="button" data-wq-press="1' : '') + '" data-wq-row="' + (rows === all ? i : WQ.indexOfRow(all, rows[i])) + '">' +
        (def.numbered ? '<span class="wq-li-n"' + nw + '>' + (i + 1) + '.</span>' : '') +
        '<div class="wq-li-main"><div class="wq-li-label" title="' + esc(WQ.cell(rows[i], def.label)) + '">' + esc(WQ.cell(rows[i], def.label)) + '</div>' +
        (def.sub ? '<div class="wq-li-sub">' + esc(WQ.cell(rows[i], def.sub)) + '</div>' : '') + '</div>';
      if (fields.length) {
        h += '<div class="wq-li-fs">';
        for (j = 0; j < fields.length; j++) h += '<div class="wq-li-f wq-fk-' + esc(fields[j].kind || 'value') + '">' + WQ.fieldCell(fields[j], rows[i], ctx) + '</div>';
        h += '</div>';
      }
      h += '</li>';
    }
    return h;
  }

  WQ.indexOfRow = function (rows, row) {
    if (row.__i !== undefined) return row.__i;
    for (var i = 0; i < rows.length; i++) rows[i].__i = i;
    return row.__i;
  };

  function stackLegend(fields) {
    var h = '', i, k;
    for (i = 0; i < fields.length; i++) if (fields[i].kind === 'stack')
      for (k = 0; k < (fields[i].stack || []).length; k++) h += '<span class="wq-lg"><i class="wq-c-s' + (k % 6 + 1) + '"></i>' + esc(fields[i].stack[k]) + '</span>';
    return h ? '<div class="wq-legend">' + h + '</div>' : '';
  }

  // A long list scrolls in a box of its own, and only the items in view (and a few around them)
  // are drawn, between two spacers; the items are one line each, so they are all as tall as the first.
  var BIG = 300, BOX_H = 600, AROUND = 6;
  function bodyHtml(def, v, top) {
    var n = v.shown.length, from = 0, to = n;
    if (v.big) {
      from = Math.max(0, Math.floor(top / v.rowH) - AROUND);
      to = Math.min(n, Math.ceil((top + BOX_H) / v.rowH) + AROUND);
    }
    v.from = from;
    v.to = to;
    return (from ? '<li class="wq-lpad" style="height:' + from * v.rowH + 'px"></li>' : '') + listItems(def, v.shown, v.rows, v.ctx, from, to) +
      (to < n ? '<li class="wq-lpad" style="height:' + (n - to) * v.rowH + 'px"></li>' : '');
  }
  function listView(def, rows, q) {
    return { rows: rows, shown: listRows(def, rows, q), ctx: WQ.fieldCtx(def.fields || [], rows), big: rows.length > BIG && !WQ.printing(), rowH: def.sub ? 45 : 31 };
  }

  // Where the fields leave a label less than LABEL_MIN px (or less than its text needs, when that is
  // shorter), every row of the list puts its fields on a line of their own under the label; they wrap
  // there when one line cannot hold them. All rows alike, so the list reads as one.
  var LABEL_MIN = 126, FIT_ROWS = 60;
  function fitRows(ol) {
    if (!ol) return;
    WQ.setClass(ol, 'wq-lwrap', false);
    var items = ol.querySelectorAll('.wq-li'), wrap = false, i, main, label;
    for (i = 0; i < items.length && i < FIT_ROWS && !wrap; i++) {
      main = items[i].querySelector('.wq-li-main');
      label = items[i].querySelector('.wq-li-label');
      if (!items[i].querySelector('.wq-li-fs') || !main || !label) continue;
      wrap = main.clientWidth < Math.min(LABEL_MIN, label.scrollWidth) || items[i].scrollWidth > items[i].clientWidth + 1;
    }
    WQ.setClass(ol, 'wq-lwrap', wrap);
  }

  WQ.registerTile('list', {
    minWidth: 260,
    draw: function (def, t, w, st) {
      var rows = WQ.tileRows(t);
      if (!rows.length) return WQ.noRowsHtml();
      var q = st && st.q ? st.q : '', v = listView(def, rows, q), list = '<ol class="wq-list">' + bodyHtml(def, v, 0) + '</ol>';
      return (rows.length > SEARCH_FROM ? '<div class="wq-lsearch"><input type="search" placeholder="wpisz fragment" value="' + esc(q) + '"></div>' : '') +
        stackLegend(def.fields || []) + (v.big ? '<div class="wq-lbox" style="max-height:' + BOX_H + 'px">' + list + '</div>' : list);
    },
    bind: function (el, def, t, st) {
      var rows = WQ.tileRows(t), input = el.querySelector('.wq-lsearch input'), ol = el.querySelector('.wq-list'), box = el.querySelector('.wq-lbox');
      var v = listView(def, rows, input ? input.value : '');
      function redraw() { ol.innerHTML = bodyHtml(def, v, box ? box.scrollTop : 0); }
      fitRows(ol);
      function measure() {
        var li = ol.querySelector('.wq-li'), h = li ? li.offsetHeight : 0;
        if (h > 0 && h !== v.rowH) { v.rowH = h; redraw(); }
      }
      if (input) WQ.on(input, 'input', function () {
        if (st) st.q = input.value;
        v.shown = listRows(def, rows, input.value);
        if (box) box.scrollTop = 0;
        redraw();
      });
      if (box) {
        measure();
        WQ.on(box, 'scroll', function () {
          var first = Math.floor(box.scrollTop / v.rowH), last = Math.ceil((box.scrollTop + BOX_H) / v.rowH);
          if (first >= v.from && (last <= v.to || v.to === v.shown.length)) return;
          redraw();
        });
      }
      WQ.bindRows(el, rows);
    }
  });

  // Clicks in a list or table body: a field link opens its target. A row click is the runtime's:
  // the card's action runs with the row of data-wq-row, unless onRow (a row detail) takes it.
  WQ.bindRows = function (el, rows, onRow) {
    WQ.on(el, 'click', function (e) {
      var a = WQ.closest(e.target, function (x) { return x.getAttribute && x.getAttribute('data-link') !== null; }, el);
      if (a) {
        if (e.preventDefault) e.preventDefault();
        if (e.stopPropagation) e.stopPropagation();
        WQ.openLink(a.getAttribute('data-link'));
        return;
      }
      if (!onRow) return;
      var li = WQ.closest(e.target, function (x) { return x.getAttribute && x.getAttribute('data-wq-row') !== null; }, el);
      if (li && onRow(li, rows[+li.getAttribute('data-wq-row')], e) && e.stopPropagation) e.stopPropagation();
    });
  };
})(WQ);
