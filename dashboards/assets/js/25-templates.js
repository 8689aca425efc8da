/* Templates, text markup, live filter names ("{@key}") and colour rules. */
(function (WQ) {
  'use strict';
  var S = WQ._s;
  var FORMATS = { number: 1, money: 1, pct: 1, hours: 1, text: 1, date: 1, month: 1, day: 1, datetime: 1, duration: 1, durationms: 1, time: 1, relative: 1 };

  // Markup markers inside values from the data are text: while the template's own markup is
  // applied they stand as private-use characters, which WQ.unguard turns back afterwards.
  var MARKERS = '*`[](){', GUARD_AT = 0xE000;
  function guard(v) {
    return v.replace(/[*`\[\](){]/g, function (c) { return String.fromCharCode(GUARD_AT + MARKERS.indexOf(c)); });
  }
  WQ.unguard = function (html) {
    return WQ.str(html).replace(/[\uE000-\uE006]/g, function (c) { return MARKERS.charAt(c.charCodeAt(0) - GUARD_AT); });
  };

  // Row templates: {col}, {col:format}, {col:url}; a column the row lacks stays as written, null is "\u2014".
  // With `marked` the values are guarded for markup applied afterwards (then WQ.unguard).
  WQ.subst = function (tpl, row, escape, marked) {
    return WQ.str(tpl).replace(/\{([^{}:]+)(?::([a-z]+))?\}/g, function (all, name, word) {
      if (name.charAt(0) === '@') return all;
      var v = WQ.cell(row, name);
      if (v === undefined) return all;
      var out;
      if (word === 'url') out = v === null ? '' : encodeURIComponent(WQ.str(v));
      else if (word && WQ.has(FORMATS, word)) out = WQ.fmt(v, word);
      else if (word) return all;
      else out = v === null ? '\u2014' : WQ.str(v);
      if (marked) out = guard(out);
      return escape && word !== 'url' ? WQ.esc(out) : out;
    });
  };

  // Tile templates of text and html tiles, over the first row: {{col}}, {{col:format}} (escaped when
  // asked) and {{{col}}} (never escaped); a missing value is empty; `marked` as for WQ.subst.
  WQ.tileTemplate = function (tpl, row, escape, marked) {
    return WQ.str(tpl).replace(/\{\{\{([^{}]+)\}\}\}|\{\{([^{}:]+)(?::([a-z]+))?\}\}/g, function (all, raw, name, word) {
      if (raw !== undefined) { var r = WQ.cell(row, raw); return r === undefined || r === null ? '' : marked ? guard(WQ.str(r)) : WQ.str(r); }
      var v = WQ.cell(row, name);
      if (v === undefined || v === null) return '';
      var out = word && WQ.has(FORMATS, word) ? WQ.fmt(v, word) : WQ.str(v);
      if (marked) out = guard(out);
      return escape ? WQ.esc(out) : out;
    });
  };

  // "{@key}" in an already escaped text: a live span with the filter's display value (a tspan inside
  // an SVG text, where `tag` says so).
  WQ.liveNames = function (html, tag) {
    tag = tag || 'span';
    return WQ.str(html).replace(/\{@([A-Za-z0-9_]+)\}/g, function (all, key) {
      var f = WQ.findFilter(key);
      if (!f) return all;
      return '<' + tag + ' class="wq-fv" data-wq-fv="' + WQ.esc(f.key) + '">' + WQ.esc(WQ.filterDisplay(f)) + '</' + tag + '>';
    });
  };
  WQ.text = function (t) { return WQ.liveNames(WQ.esc(t)); };
  // A row template as HTML with live filter names: the row's values are text, a "{@key}" among them too.
  WQ.liveRow = function (tpl, row, tag) { return WQ.unguard(WQ.liveNames(WQ.esc(WQ.subst(tpl, row, false, true)), tag)); };
  WQ.updateLiveNames = function () {
    var els = document.querySelectorAll ? document.querySelectorAll('[data-wq-fv]') : [];
    for (var i = 0; i < els.length; i++) {
      var f = WQ.findFilter(els[i].getAttribute('data-wq-fv'));
      if (f) els[i].innerHTML = WQ.esc(WQ.filterDisplay(f));
    }
  };

  // Text markup: blank lines part paragraphs, **bold**, `code`, [text](target) links, line breaks kept.
  WQ.markup = function (text) {
    var paras = WQ.str(text).replace(/\r\n?/g, '\n').split(/\n[ \t]*\n/), out = '';
    for (var i = 0; i < paras.length; i++) {
      var p = paras[i].replace(/^\n+|\n+$/g, '');
      if (!p) continue;
      var h = WQ.esc(p);
      h = h.replace(/\*\*([^*]+?)\*\*/g, '<b>$1</b>').replace(/`([^`]+?)`/g, '<code>$1</code>');
      h = h.replace(/\[([^\]]+)\]\(([^)\s]+)\)/g, function (all, label, target) {
        return '<a href="#" class="wq-link" data-wq-go="' + target + '">' + label + '</a>';
      });
      out += '<p>' + WQ.liveNames(h).replace(/\n/g, '<br>') + '</p>';
    }
    return out;
  };

  /* Colours */
  var TONES = { ok: 1, warn: 1, bad: 1, accent: 1, muted: 1, neutral: 1 };
  // A colour value of a cell: {cls} for a tone word, {color} for a hex or Windows colour, or null.
  WQ.colorValue = function (v) {
    var s = WQ.str(v).replace(/^\s+|\s+$/g, '');
    if (!s) return null;
    if (WQ.has(TONES, s.toLowerCase())) return { cls: 'c-' + s.toLowerCase() };
    if (/^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.test(s)) return { color: s };
    if (/^\d+$/.test(s)) {
      var n = parseInt(s, 10) & 0xffffff, r = n & 255, g = (n >> 8) & 255, b = (n >> 16) & 255;
      var hex = function (x) { return (x < 16 ? '0' : '') + x.toString(16); };
      return { color: '#' + hex(r) + hex(g) + hex(b) };
    }
    return null;
  };
  function holds(op, a, b) {
    var na = Number(a), nb = Number(b), num = a !== null && a !== '' && b !== null && b !== '' && isFinite(na) && isFinite(nb);
    var x = num ? na : WQ.str(a), y = num ? nb : WQ.str(b);
    switch (op) {
      case '<': return x < y;
      case '<=': return x <= y;
      case '>': return x > y;
      case '>=': return x >= y;
      case '=': return x === y;
      case '<>': return x !== y;
    }
    return true;
  }
  // The colour of a value: {cls, color, label} or null. o: colorFrom, colorLabel, colorRules, colorScale.
  WQ.colorOf = function (o, value, row, max) {
    if (!o) return null;
    if (o.colorFrom) {
      var c = WQ.colorValue(WQ.cell(row, o.colorFrom));
      if (c) { if (o.colorLabel) c.label = WQ.str(WQ.cell(row, o.colorLabel)); return c; }
    }
    var rules = o.colorRules || o.rules;
    if (rules) for (var i = 0; i < rules.length; i++) {
      var r = rules[i], v = r.column ? WQ.cell(row, r.column) : value;
      if (!r.op || holds(r.op, v, r.value)) return { cls: 'c-' + WQ.str(r.color || r.tone || 'neutral'), label: WQ.str(r.label) };
    }
    if (o.colorScale && max > 0 && isFinite(Number(value))) {
      var q = Math.min(4, Math.max(1, Math.ceil(Number(value) / max * 4)));
      return { cls: 'q' + (q + 1) };
    }
    return null;
  };
  WQ.ruleLegend = function (o) {
    var rules = o && (o.colorRules || o.rules), h = '';
    if (!rules) return '';
    for (var i = 0; i < rules.length; i++) if (rules[i].label)
      h += '<span class="wq-lg c-' + WQ.esc(rules[i].color || 'neutral') + '"><i></i>' + WQ.esc(rules[i].label) + '</span>';
    return h ? '<div class="wq-legend">' + h + '</div>' : '';
  };
})(WQ);
