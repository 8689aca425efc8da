/* Tile kinds: kpi, gauge, stacked, text, html, image, file, links and form. */
(function (WQ) {
  'use strict';

  var esc = WQ.esc, NB = '\u00a0';

  function has(o, k) { return o !== null && o !== undefined && Object.prototype.hasOwnProperty.call(o, k); }
  function cellOf(row, name) { return name ? WQ.cell(row, name) : undefined; }
  // A number or the value of a column of the row.
  function numOrCol(v, row) {
    if (v === null || v === undefined || v === '') return null;
    return typeof v === 'number' ? v : WQ.numOf(cellOf(row, v));
  }
  // A row template as HTML: the template is text too, so all of it is escaped.
  function substRow(tpl, row) { return esc(WQ.subst(tpl, row, false)); }
  WQ.substText = substRow;

  // ---- kpi ----------------------------------------------------------------------------------

  function sparkline(values) {
    var w = 72, h = 28, lo = Infinity, hi = -Infinity, i, pts = [], n = values.length;
    for (i = 0; i < n; i++) { lo = Math.min(lo, values[i]); hi = Math.max(hi, values[i]); }
    if (n < 2) return '';
    if (hi === lo) { hi += 1; lo -= 1; }
    for (i = 0; i < n; i++) pts.push((Math.round(i / (n - 1) * (w - 2) * 10) / 10 + 1) + ',' + (Math.round((h - 2 - (values[i] - lo) / (hi - lo) * (h - 4)) * 10) / 10));
    return '<svg class="wq-spark" width="72" height="28" viewBox="0 0 72 28" aria-hidden="true"><polyline points="' + pts.join(' ') + '"/></svg>';
  }

  // "r/r", "vs poprz. okres" when a period filter the tile uses compares periods, or "vs " + caption.
  function compareLabel(def, node) {
    if (def.compareLabel) return 'vs ' + def.compareLabel;
    var fs = node && node.chain ? node.chain : [], i;
    for (i = 0; i < fs.length; i++)
      if (fs[i].type === 'period' && fs[i].def.compare === 'period' && WQ.usesFilter(def, fs[i].key)) return 'vs poprz. okres';
    return 'r/r';
  }

  function kpiValueHtml(v, def, animate) {
    var n = WQ.numOf(v), text = WQ.fmtOf(v, def, null, true);
    return '<span class="wq-kv"' + (n !== null ? ' data-n="' + n + '"' : '') + (animate && n !== null ? ' data-v="' + n + '"' : '') +
      ' data-t="' + esc(text) + '">' + esc(animate && n !== null ? WQ.fmtOf(0, def, null, true) : text) + '</span>';
  }

  // A KPI's value is fitted to its card, never cut: in smaller type down to KV_MIN px, then in a
  // shorter form (thousands, millions, billions with their unit) with the whole value in its title,
  // and where even that is too wide it wraps. Returns how a value is written: the formatter of the
  // count-up.
  var KV_PX = 28, KV_MIN = 17;
  function kpiUnit(def) {
    if (def.unit !== undefined) return WQ.str(def.unit);
    return def.format === 'money' ? 'z\u0142' : def.format === 'pct' ? '%' : def.format === 'hours' ? 'h' : '';
  }
  function kpiShort(x, def) {
    var u = kpiUnit(def);
    return WQ.valueLabel(x) + (u ? NB + u : '');
  }
  function fitKpi(span, def) {
    var mid = span.parentNode, spark = mid.querySelector('.wq-spark'), whole = span.getAttribute('data-t'), n = span.getAttribute('data-n');
    var room = mid.clientWidth - (spark ? spark.getBoundingClientRect().width + 8 : 0), shown = span.textContent, short = null, size;
    function width(text, px) { span.style.fontSize = px + 'px'; span.textContent = text; return span.scrollWidth; }
    span.style.whiteSpace = '';
    span.removeAttribute('title');
    var full = function (x) { return WQ.fmtOf(x, def, null, true); };
    if (room <= 0 || width(whole, KV_PX) <= room) { span.style.fontSize = ''; span.textContent = shown; return full; }
    size = Math.floor(KV_PX * room / span.scrollWidth);
    if (size >= KV_MIN && width(whole, size) <= room) { span.textContent = shown; return full; }
    if (n !== null && Math.abs(+n) >= 1e4) {
      short = kpiShort(+n, def);
      size = width(short, KV_PX) <= room ? KV_PX : Math.max(KV_MIN, Math.floor(KV_PX * room / span.scrollWidth));
      width(short, size);
      span.setAttribute('title', whole);
      span.setAttribute('data-t', short);
    } else width(whole, KV_MIN);
    // what still does not fit wraps rather than being cut
    if (span.scrollWidth > room) span.style.whiteSpace = 'normal';
    span.textContent = shown;
    return short ? function (x) { return kpiShort(x, def); } : full;
  }

  WQ.registerTile('kpi', {
    head: false,
    minWidth: 190,
    draw: function (def, t, width, st, node) {
      var rows = WQ.tileRows(t), fixed = has(def, 'fixed'), row = rows[0] || {}, h, v, tone, goal, prev;
      h = '<div class="wq-kpi-top">' + WQ.iconBox(def.icon, 'wq-kpi-ico') +
        '<div class="wq-kpi-tt"><div class="wq-kpi-title">' + WQ.text(def.title) + '</div>' +
        (def.subtitle ? '<div class="wq-kpi-sub">' + WQ.text(def.subtitle) + '</div>' : '') + '</div>';
      if (!fixed && !rows.length) return '<div class="wq-kpi">' + h + '</div>' + WQ.noRowsHtml() + '</div>';
      if (def.badge && def.badge.column && WQ.numOf(cellOf(row, def.badge.column)) > 0) {
        var level = def.badge.level || 'warn';
        h += '<span class="wq-badge wq-b-' + esc(level) + '">' + (level === 'bad' ? '\u26a0 ' : '') +
          (def.badge.text ? WQ.liveRow(def.badge.text, row) : esc(cellOf(row, def.badge.column))) + '</span>';
      }
      h += '</div>';
      v = fixed ? def.fixed : cellOf(row, def.value);
      // no value is no value to colour: the else rule is for values that no other rule took
      tone = v === null || v === undefined ? WQ.toneOf(null) : WQ.toneOf(def, row, WQ.numOf(v));
      h += '<div class="wq-kpi-mid">' + kpiValueHtml(v, def, !(st && st.counted));
      if (def.spark && width >= 200) {
        var sp = WQ.tileRows(node && node.data ? node.data[def.spark.source] : null), vals = [], i, x;
        for (i = 0; i < sp.length; i++) if ((x = WQ.numOf(cellOf(sp[i], def.spark.column))) !== null) vals.push(x);
        h += sparkline(vals);
      }
      h += '</div>';
      if (def.sub) h += '<div class="wq-kpi-note">' + WQ.liveRow(def.sub, row) + '</div>';
      goal = numOrCol(def.goal, row);
      var nv = WQ.numOf(v);
      if (goal !== null && nv !== null) {
        var pct = goal ? nv / goal * 100 : 0, text;
        if (def.format === 'pct') {
          var reached = def.lowerIsBetter ? nv <= goal : nv >= goal;
          text = 'cel ' + WQ.fmtOf(goal, def) + ' \u00b7 ' + (reached ? '\u2713 osi\u0105gni\u0119ty' : 'brakuje ' + WQ.num(Math.abs(goal - nv), 1) + ' pkt');
        } else {
          text = WQ.num(pct, 0) + '% celu \u00b7 ' + WQ.fmtOf(goal, def, null, true);
        }
        h += '<div class="wq-goal-bar"><i style="width:' + Math.max(0, Math.min(100, pct)).toFixed(1) + '%"></i></div><div class="wq-kpi-goal">' + esc(text) + '</div>';
      } else if (def.previous) {
        prev = cellOf(row, def.previous);
        var ch = WQ.change(nv, prev, def.format, def.lowerIsBetter, false), label = compareLabel(def, node);
        if (ch.dir === 'none')
          h += '<div class="wq-kpi-chg wq-none" data-tip="' + esc('W okresie por\u00f3wnawczym brak danych albo warto\u015b\u0107 0 \u2013 zmiany nie da si\u0119 policzy\u0107') + '">' +
            esc('\u2014 ' + label + ': brak danych') + '</div>';
        else
          h += '<div class="wq-kpi-chg ' + (ch.good === true ? 'wq-good' : ch.good === false ? 'wq-bad' : '') + '">' + esc(ch.text) + ' <span>' + esc(label) + '</span></div>';
      }
      return '<div class="wq-kpi ' + tone.cls + '"' + (tone.style ? ' data-bg="' + esc(tone.style) + '"' : '') + '>' + h + '</div>';
    },
    bind: function (el, def, t, st, node) {
      var kpi = el.querySelector('.wq-kpi'), m = kpi && /(?:^|\s)c-(\S+)/.exec(kpi.className);
      if (node && kpi) WQ.cardTone(node, m ? m[1] : '', kpi.getAttribute('data-bg'));
      var kv = el.querySelector('.wq-kv');
      if (!kv) return;
      var write = fitKpi(kv, def);
      if (!kv.hasAttribute('data-v')) { kv.textContent = kv.getAttribute('data-t'); return; }
      var span = kv;
      if (st) st.counted = true;
      var target = parseFloat(span.getAttribute('data-v')), done = span.getAttribute('data-t'), t0 = new Date().getTime();
      var raf = window.requestAnimationFrame || function (f) { return setTimeout(f, 16); };
      (function step() {
        var k = Math.min(1, (new Date().getTime() - t0) / 700);
        if (k >= 1 || !span.parentNode) { span.textContent = done; return; }
        var eased = 1 - Math.pow(1 - k, 3), x = target * eased;
        span.textContent = write(Math.abs(target) >= 100 ? Math.round(x) : Math.round(x * 10) / 10);
        raf(step);
      })();
    }
  });

  // ---- gauge --------------------------------------------------------------------------------

  function arcPath(cx, cy, r, a0, a1) {
    var x0 = cx + r * Math.cos(a0), y0 = cy + r * Math.sin(a0), x1 = cx + r * Math.cos(a1), y1 = cy + r * Math.sin(a1);
    return 'M' + x0.toFixed(1) + ' ' + y0.toFixed(1) + 'A' + r + ' ' + r + ' 0 ' + (Math.abs(a1 - a0) > Math.PI ? 1 : 0) + ' 1 ' + x1.toFixed(1) + ' ' + y1.toFixed(1);
  }

  WQ.registerTile('gauge', {
    minWidth: 180,
    draw: function (def, t, width) {
      var rows = WQ.tileRows(t);
      if (!rows.length) return WQ.noRowsHtml();
      var row = rows[0], v = WQ.numOf(cellOf(row, def.value || (t && t.columns && t.columns[0] ? t.columns[0].name : '')));
      // a row without a value has nothing to show against the maximum
      if (v === null) return WQ.noRowsHtml();
      var max = def.max === undefined ? 100 : numOrCol(def.max, row), goal = numOrCol(def.goal, row), shape = def.shape || 'arc';
      var pct = max ? (v || 0) / max * 100 : 0, k = Math.max(0, Math.min(1, pct / 100)), tone = WQ.toneOf(def, row, pct), h = '', marks = [0, 25, 50, 75, 100], i;
      var fill = 'wq-gv ' + (tone.cls || 'c-accent'), style = tone.style ? ' style="stroke:' + esc(tone.style) + ';fill:' + esc(tone.style) + '"' : '';
      if (shape === 'bar') {
        h += '<div class="wq-gbar"><div class="wq-gbar-track"><i class="' + fill + '" style="width:' + (k * 100).toFixed(1) + '%' + (tone.style ? ';background:' + esc(tone.style) : '') + '"></i>';
        if (goal !== null && max) h += '<b class="wq-gmark" style="left:' + Math.max(0, Math.min(100, goal / max * 100)).toFixed(1) + '%"></b>';
        h += '</div><div class="wq-gbar-marks">';
        // the end marks align with the bar's ends, inside the card
        for (i = 0; i < marks.length; i++)
          h += '<span' + (i === 0 ? ' class="wq-gm-first"' : i === marks.length - 1 ? ' class="wq-gm-last"' : '') + ' style="left:' + marks[i] + '%">' + marks[i] + '%</span>';
        h += '</div></div>';
      } else {
        var ring = shape === 'ring', W = 160, H = ring ? 160 : 100, cx = 80, cy = ring ? 80 : 86, r = 62;
        var a0 = ring ? -Math.PI / 2 : Math.PI, span = ring ? Math.PI * 2 - 1e-3 : Math.PI;
        h += '<svg class="wq-gsvg" width="' + W + '" height="' + H + '" viewBox="0 0 ' + W + ' ' + H + '" aria-hidden="true">' +
          '<path class="wq-gtrack" d="' + arcPath(cx, cy, r, a0, a0 + span) + '"/>' +
          (k > 0 ? '<path class="' + fill + '"' + style + ' d="' + arcPath(cx, cy, r, a0, a0 + span * k) + '"/>' : '');
        for (i = 0; i < marks.length; i++) {
          if (ring && marks[i] === 100) continue;
          var a = a0 + span * marks[i] / 100, mx = cx + (r + 12) * Math.cos(a), my = cy + (r + 12) * Math.sin(a) + 3;
          // the arc's ends: under the ends of the track, inside the picture and clear of a goal mark there
          if (!ring && (marks[i] === 0 || marks[i] === 100)) { mx = cx + (marks[i] ? r : -r); my = cy + 12; }
          h += '<text class="wq-gmk" x="' + mx.toFixed(1) + '" y="' + my.toFixed(1) + '" text-anchor="middle">' + marks[i] + '</text>';
        }
        if (goal !== null && max) {
          var ga = a0 + span * Math.max(0, Math.min(1, goal / max));
          h += '<line class="wq-gmark" x1="' + (cx + (r - 10) * Math.cos(ga)).toFixed(1) + '" y1="' + (cy + (r - 10) * Math.sin(ga)).toFixed(1) + '" x2="' +
            (cx + (r + 8) * Math.cos(ga)).toFixed(1) + '" y2="' + (cy + (r + 8) * Math.sin(ga)).toFixed(1) + '"/>';
        }
        h += '</svg>';
      }
      h += '<div class="wq-gval">' + esc(WQ.fmtOf(v, def)) + ' <span>' + esc(WQ.num(pct, 0) + '%') + '</span></div>';
      if (def.sub) h += '<div class="wq-gsub">' + WQ.liveRow(def.sub, row) + '</div>';
      return '<div class="wq-gauge wq-gs-' + esc(shape) + '">' + h + '</div>';
    }
  });

  // ---- stacked ------------------------------------------------------------------------------

  // A colour-range end: a hex colour text or a Windows colour number (blue-green-red bytes).
  WQ.rangeColour = function (v) {
    if (typeof v === 'number' && isFinite(v)) {
      var n = Math.max(0, Math.floor(v)) & 0xffffff, r = n & 255, g = (n >> 8) & 255, b = (n >> 16) & 255;
      return '#' + ((1 << 24) | (r << 16) | (g << 8) | b).toString(16).substring(1);
    }
    return WQ.hexRgb(v) ? String(v) : null;
  };

  WQ.registerTile('stacked', {
    draw: function (def, t) {
      var rows = WQ.tileRows(t), i, total = 0, vals = [], colours = [], h, c0, c1;
      if (!rows.length) return WQ.noRowsHtml();
      for (i = 0; i < rows.length; i++) { vals.push(WQ.numOf(cellOf(rows[i], def.value)) || 0); total += Math.max(0, vals[i]); }
      if (def.colorRange) { c0 = WQ.rangeColour(def.colorRange[0]); c1 = WQ.rangeColour(def.colorRange[1]); }
      for (i = 0; i < rows.length; i++)
        colours.push(c0 && c1 ? { cls: '', style: WQ.mixHex(c0, c1, rows.length > 1 ? i / (rows.length - 1) : 0) } : { cls: 'wq-c-s' + (i % 6 + 1), style: '' });
      function swatch(k, tag, extra) {
        return '<' + tag + ' class="' + colours[k].cls + '"' + (colours[k].style || extra ? ' style="' + (colours[k].style ? 'background:' + colours[k].style + ';' : '') + (extra || '') + '"' : '') + '></' + tag + '>';
      }
      h = '<div class="wq-stk"><div class="wq-stk-head"><b>Razem</b> ' + esc(WQ.fmtOf(total, def)) + (def.note ? ' <span class="wq-stk-note">' + WQ.text(def.note) + '</span>' : '') + '</div><div class="wq-stk-bar">';
      for (i = 0; i < rows.length; i++) if (vals[i] > 0 && total > 0) h += swatch(i, 'i', 'width:' + (vals[i] / total * 100).toFixed(2) + '%');
      h += '</div><table class="wq-stk-t">';
      for (i = 0; i < rows.length; i++) {
        h += '<tr><td>' + swatch(i, 'b') + esc(cellOf(rows[i], def.label)) + '</td><td class="wq-num">' + esc(WQ.fmtOf(cellOf(rows[i], def.value), def)) + '</td>' +
          (def.sub ? '<td class="wq-num wq-dim">' + esc(WQ.fmt(cellOf(rows[i], def.sub))) + '</td>' : '') + '</tr>';
      }
      return h + '</table></div>';
    }
  });

  // ---- text and html ------------------------------------------------------------------------

  function alignClass(def) { return def.align ? ' wq-al-' + esc(def.align) : ''; }

  WQ.registerTile('text', {
    minWidth: 200,
    draw: function (def, t) {
      var rows = WQ.tileRows(t);
      if (def.source && !rows.length) return WQ.noRowsHtml();
      return '<div class="wq-text' + alignClass(def) + '">' + WQ.unguard(WQ.markup(WQ.tileTemplate(def.text || '', rows[0] || {}, false, true))) + '</div>';
    }
  });

  WQ.registerTile('html', {
    draw: function (def, t) {
      var rows = WQ.tileRows(t);
      if (def.source && !rows.length) return WQ.noRowsHtml();
      // The template is the author's markup and stays raw; values from data are escaped by {{ }}.
      return '<div class="wq-html' + alignClass(def) + '">' + WQ.tileTemplate(def.template || '', rows[0] || {}, true) + '</div>';
    }
  });

  // ---- image and file -----------------------------------------------------------------------

  // Addresses a picture may come from: embedded pictures, web addresses and plain paths.
  WQ.safeImageSrc = function (src) {
    var s = String(src || '').replace(/^\s+|\s+$/g, '');
    if (/^data:image\/(png|jpe?g|gif|bmp|webp|svg\+xml);/i.test(s)) return s;
    if (/^https?:\/\//i.test(s)) return s;
    if (/^[a-z][a-z0-9+.-]*:/i.test(s)) return '';
    return s;
  };

  WQ.registerTile('image', {
    draw: function (def) {
      var src = WQ.safeImageSrc(def.src), cap = def.caption ? '<div class="wq-img-cap">' + esc(def.caption) + '</div>' : '';
      if (!src) return '<div class="wq-img wq-img-none">' + WQ.emptyHtml('Brak obrazka', 'image') + cap + '</div>';
      var zoom = !def.action && !def.noClick;
      return '<div class="wq-img' + alignClass(def) + (zoom ? ' wq-zoomable' : '') + '"><img src="' + esc(src) + '" alt="' + esc(def.caption || def.title || '') + '">' + cap + '</div>';
    },
    bind: function (el, def) {
      var img = el.querySelector('.wq-zoomable img');
      if (img) WQ.on(img, 'click', function () { WQ.lightbox(img.getAttribute('src'), def.caption || def.title || ''); });
    }
  });

  // File sizes: kilobytes with "kB", from 1 MiB megabytes with one decimal and "MB".
  WQ.fileSize = function (n) {
    n = Number(n) || 0;
    if (n >= 1048576) return WQ.num(n / 1048576, 1) + NB + 'MB';
    return WQ.num(n > 0 ? Math.max(1, Math.round(n / 1024)) : 0, 0) + NB + 'kB';
  };

  WQ.registerTile('file', {
    minWidth: 240,
    draw: function (def) {
      if (def.kind === 'error') return '<div class="wq-file wq-file-err">' + WQ.emptyHtml(def.error || 'Brak pliku', 'doc') + '</div>';
      var h = '<div class="wq-file"><span class="wq-file-ext">' + esc(def.ext || 'PLIK') + '</span><div class="wq-file-main"><div class="wq-file-name">' +
        esc(def.name || '') + '</div><div class="wq-file-meta">' + esc(WQ.fileSize(def.size)) + (def.date ? ' \u00b7 ' + esc(def.date) : '') + '</div></div>';
      if (def.link) h += '<button type="button" class="wq-btn wq-file-open" data-link="' + esc(def.link) + '">Otw\u00f3rz</button>';
      h += '</div>';
      var src = def.kind === 'image' ? WQ.safeImageSrc(def.src) : '';
      if (src) h += '<div class="wq-file-prev wq-zoomable"><img src="' + esc(src) + '" alt="' + esc(def.name || '') + '"></div>';
      return h;
    },
    bind: function (el, def) {
      var b = el.querySelector('.wq-file-open'), img = el.querySelector('.wq-file-prev img');
      if (b) WQ.on(b, 'click', function () { WQ.openRecord(b.getAttribute('data-link')); });
      if (img) WQ.on(img, 'click', function () { WQ.lightbox(img.getAttribute('src'), def.name || ''); });
    }
  });

  // ---- links --------------------------------------------------------------------------------

  WQ.registerTile('links', {
    draw: function (def) {
      var links = def.links || [], style = def.style || 'list', h = '<div class="wq-links wq-ls-' + esc(style) + '">', i, l;
      for (i = 0; i < links.length; i++) {
        l = links[i];
        h += '<button type="button" class="wq-lnk' + (l.color ? ' wq-lc-' + esc(l.color) : '') + '"' + WQ.linkAttr(l) + (l.tip ? ' data-tip="' + esc(l.tip) + '"' : '') + '>' +
          (l.icon ? WQ.icon(l.icon) : '') + '<span class="wq-lnk-t"><b>' + esc(l.label || l.tip || '') + '</b>' +
          (l.desc && style !== 'chips' ? '<small>' + esc(l.desc) + '</small>' : '') + '</span></button>';
      }
      return h + '</div>';
    }
  });

  // ---- form ---------------------------------------------------------------------------------

  var FORM_KINDS = { text: 1, memo: 1, number: 1, money: 1, date: 1, check: 1, select: 1, hidden: 1 };

  function fieldHtml(f, i) {
    var type = FORM_KINDS[f.type] ? f.type : 'text', id = 'wq-ff-' + i, val = f.value === undefined ? '' : String(f.value), h, k;
    if (type === 'hidden') return '<input type="hidden" name="' + esc(f.name) + '" value="' + esc(val) + '">';
    h = '<div class="wq-ff' + (f.half ? ' wq-ff-half' : '') + '" data-name="' + esc(f.name) + '">';
    if (type === 'check') return h + '<label><input type="checkbox" name="' + esc(f.name) + '"' + (val && val !== '0' ? ' checked' : '') + '> ' + esc(f.label || f.name) + '</label><div class="wq-ff-err"></div></div>';
    h += '<label for="' + id + '">' + esc(f.label || f.name) + (f.required ? ' <b class="wq-req">*</b>' : '') + '</label>';
    var common = ' id="' + id + '" name="' + esc(f.name) + '"' + (f.placeholder ? ' placeholder="' + esc(f.placeholder) + '"' : '') + (f.maxLength ? ' maxlength="' + (+f.maxLength) + '"' : '');
    if (type === 'memo') h += '<textarea' + common + ' rows="3">' + esc(val) + '</textarea>';
    else if (type === 'select') {
      h += '<select' + common + '><option value=""></option>';
      for (k = 0; k < (f.options || []).length; k++) h += '<option value="' + esc(f.options[k][0]) + '"' + (String(f.options[k][0]) === val ? ' selected' : '') + '>' + esc(f.options[k][1]) + '</option>';
      h += '</select>';
    } else {
      var dateVal = type === 'date' && /^\d{4}-\d{2}-\d{2}/.test(val) ? val.substring(8, 10) + '.' + val.substring(5, 7) + '.' + val.substring(0, 4) : val;
      h += '<input type="text"' + common + ' value="' + esc(dateVal) + '"' + (type === 'date' ? ' placeholder="DD.MM.RRRR"' : type === 'number' || type === 'money' ? ' inputmode="decimal"' : '') + '>';
    }
    return h + '<div class="wq-ff-err"></div></div>';
  }

  // The first failed check of one field's value, or ''.
  WQ.formCheck = function (f, value, today) {
    var v = String(value === null || value === undefined ? '' : value), t = v.replace(/^\s+|\s+$/g, ''), n, d, m;
    if (t === '') return f.required ? 'Pole \u201e' + (f.label || f.name) + '\u201d jest wymagane' : '';
    if (f.minLength > 0 && t.length < f.minLength) return 'Wpisz co najmniej ' + f.minLength + ' znak\u00f3w (jest ' + t.length + ')';
    if (f.type === 'number' || f.type === 'money') {
      n = WQ.numOf(t);
      if (n === null || !/^[-\u2212]?[\d\s\u00a0]*[.,]?\d*$/.test(t)) return 'Wpisz liczb\u0119';
      if (typeof f.min === 'number' && n < f.min) return 'Najmniej ' + WQ.num(f.min, f.min % 1 ? 2 : 0);
      if (typeof f.max === 'number' && n > f.max) return 'Najwi\u0119cej ' + WQ.num(f.max, f.max % 1 ? 2 : 0);
    }
    if (f.type === 'date') {
      m = /^(\d{1,2})[.\-\/](\d{1,2})[.\-\/](\d{4})$/.exec(t) || (/^(\d{4})-(\d{2})-(\d{2})$/.test(t) ? [0, t.substring(8, 10), t.substring(5, 7), t.substring(0, 4)] : null);
      d = m ? new Date(+m[3], +m[2] - 1, +m[1]) : null;
      if (!d || d.getDate() !== +m[1] || d.getMonth() !== +m[2] - 1) return 'Wpisz dat\u0119 jako DD.MM.RRRR';
      if (f.min === 'today' && d < new Date(today.getFullYear(), today.getMonth(), today.getDate())) return 'Data nie mo\u017ce by\u0107 wcze\u015bniejsza ni\u017c dzi\u015b';
    }
    return '';
  };

  WQ.registerTile('form', {
    minWidth: 300,
    draw: function (def) {
      var fs = def.fields || [], h = '<form class="wq-form" novalidate>', i, sub = def.submit || {};
      for (i = 0; i < fs.length; i++) h += fieldHtml(fs[i], i);
      h += '<div class="wq-form-msg" role="alert"></div><div class="wq-form-bar"><button type="submit" class="wq-btn wq-btn-p">' + (sub.icon ? WQ.icon(sub.icon) : '') +
        esc(sub.label || 'Zapisz') + '</button></div></form>';
      return h;
    },
    bind: function (el, def, t, st) {
      var form = el.querySelector('form'), fs = def.fields || [];
      if (!form) return;
      WQ.on(form, 'submit', function (e) {
        if (e.preventDefault) e.preventDefault();
        var msg = form.querySelector('.wq-form-msg'), vals = {}, bad = 0, i, box, input, err, today = WQ.now ? WQ.now() : new Date();
        for (i = 0; i < fs.length; i++) {
          input = form.elements[fs[i].name];
          if (!input) continue;
          vals[fs[i].name] = input.type === 'checkbox' ? (input.checked ? '1' : '0') : input.value;
          if (fs[i].type === 'hidden') continue;
          box = form.querySelector('.wq-ff[data-name="' + fs[i].name.replace(/[^A-Za-z0-9_]/g, '') + '"]');
          err = WQ.formCheck(fs[i], vals[fs[i].name], today);
          if (box) { WQ.setClass(box, 'wq-bad', !!err); box.querySelector('.wq-ff-err').textContent = err; }
          if (err) bad++;
        }
        if (bad) { msg.className = 'wq-form-msg wq-bad'; msg.textContent = 'Popraw zaznaczone pola'; return; }
        msg.className = 'wq-form-msg';
        msg.textContent = '';
        var send = function () {
          WQ.formPost(def, vals, function (err) {
            if (err) {
              msg.className = 'wq-form-msg wq-bad';
              msg.textContent = 'Nie uda\u0142o si\u0119 zapisa\u0107: ' + String(err).replace(/\.$/, '') + '. Dane zosta\u0142y w formularzu.';
              return;
            }
            msg.className = 'wq-form-msg wq-ok';
            msg.textContent = 'Zapisano';
            if (def.onSuccess && def.onSuccess.reset) form.reset();
          });
        };
        var s = def.submit || {};
        if (s.confirm && WQ.confirmBox) WQ.confirmBox({ title: s.title, confirm: s.confirm }, send);
        else send();
      });
    }
  });
})(WQ);
