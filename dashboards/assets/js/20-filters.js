/* Filters: collection, current values, what a static page allows, the controls and value changes,
   and the parameters a tile sends. */
(function (WQ) {
  'use strict';
  var S = WQ._s;
  var DEFAULT_PERIODS = ['month', 'quarter', 'ytd', 'last12'];

  // Options as [{value, label, set}] whatever form the definition used. A period without a caption
  // (AddMonths writes none) is labelled by its key.
  function options(def) {
    var out = [], list = def.options, period = def.type === 'period';
    if (!list && period) list = DEFAULT_PERIODS;
    if (!list) return out;
    for (var i = 0; i < list.length; i++) {
      var o = list[i], opt;
      if (o instanceof Array) opt = { value: WQ.str(o[0]), label: o.length > 1 ? WQ.str(o[1]) : '', set: o[2] || null };
      else if (o !== null && typeof o === 'object') opt = { value: WQ.str(o.value), label: WQ.has(o, 'label') ? WQ.str(o.label) : '', set: o.set || null };
      else opt = { value: WQ.str(o), label: '', set: null };
      if (opt.label === '') opt.label = period ? WQ.periodLabel(opt.value) : opt.value;
      out.push(opt);
    }
    return out;
  }
  WQ.filterOptions = options;

  function defaultValue(def) {
    if (def.fixed) return WQ.str(def.value);
    if (WQ.has(def, 'default') && def['default'] !== null) return WQ.str(def['default']);
    if (def.type === 'period' || def.type === 'toggle') { var o = options(def); return o.length ? o[0].value : ''; }
    return '';
  }

  // Called by boot: every filter of the dashboard, its tabs, sections and tiles, in that order.
  WQ._addFilter = function (def, level, tab, sec) {
    var f = { id: 'f' + S.filters.length, def: def, key: WQ.str(def.key), type: def.type || 'select', level: level, tab: tab, sec: sec,
              opts: options(def), dflt: defaultValue(def) };
    f.value = f.dflt;
    S.filters.push(f);
    return f;
  };
  WQ.filterById = function (id) { for (var i = 0; i < S.filters.length; i++) if (S.filters[i].id === id) return S.filters[i]; return null; };
  // The filter of a key: the nearest along `chain` first, then any with that key.
  WQ.findFilter = function (key, chain) {
    var i;
    if (chain) for (i = chain.length - 1; i >= 0; i--) if (WQ.same(chain[i].key, key)) return chain[i];
    for (i = 0; i < S.filters.length; i++) if (WQ.same(S.filters[i].key, key)) return S.filters[i];
    return null;
  };
  WQ.filterValues = function () { var o = {}; for (var i = 0; i < S.filters.length; i++) o[S.filters[i].id] = S.filters[i].value; return o; };

  WQ.usesFilter = function (tdef, key) {
    if (tdef.follow && WQ.same(tdef.follow, key)) return true;
    if (tdef.uses) return WQ.inList(tdef.uses, key);
    return !WQ.inList(tdef.ignore, key);
  };
  function hasData(node) { return !!(node.def.source || (node.def.spark && node.def.spark.source)); }

  // Whether value v may be set on this page: a static page has data only for the values it was saved with.
  WQ.allowed = function (f, v) {
    v = WQ.str(v);
    if (!S.isStatic || f.def.fixed || v === f.dflt) return true;
    var vary = S.st && S.st.vary, list = vary ? (vary[f.key] || vary[f.key.toUpperCase()]) : null;
    if (list) for (var i = 0; i < list.length; i++) if (WQ.str(list[i]) === v) return true;
    for (i = 0; i < S.nodes.length; i++) {
      var n = S.nodes[i];
      if (hasData(n) && n.chain.indexOf(f) >= 0 && WQ.usesFilter(n.def, f.key)) return false;
    }
    return true;
  };
  function allowedAny(f) {
    var vary = S.st && S.st.vary;
    return vary ? (vary[f.key] || vary[f.key.toUpperCase()] || null) : null;
  }

  function optionOf(f, v) { for (var i = 0; i < f.opts.length; i++) if (f.opts[i].value === WQ.str(v)) return f.opts[i]; return null; }
  WQ.optionOf = optionOf;
  // Valid as a value of f at all (restored values are checked with this).
  WQ.validValue = function (f, v) {
    v = WQ.str(v);
    if (f.type === 'select' || f.type === 'toggle') return v === '' && f.type === 'select' ? true : !!optionOf(f, v);
    if (f.type === 'period') return !!optionOf(f, v) || (/^custom/.test(v) && WQ.isPeriod(v));
    if (f.type === 'date') return v === '' || !!WQ.pdt(v);
    if (f.type === 'number') return v === '' || isFinite(Number(v));
    if (f.type === 'check') return v === '' || v === '1' || v === '0';
    return true;
  };

  // The value as shown in titles and the header: "{@key}".
  WQ.filterDisplay = function (f) {
    var v = f.value, o;
    switch (f.type) {
      case 'period': return WQ.periodName(v || f.dflt);
      case 'check': return v === '1' ? 'tak' : v === '0' ? 'nie' : (f.def.grayed ? '' : 'nie');
      case 'date': var d = WQ.pdt(v); return d ? WQ.dmy(d) : '';
      case 'multi':
        if (!v) return WQ.str(f.def.all || 'Wszystkie');
        var chosen = v.split(',');
        if (chosen.length === 1) { o = optionOf(f, chosen[0]); return o ? o.label : chosen[0]; }
        return chosen.length + ' z ' + f.opts.length;
      case 'select': case 'toggle':
        o = optionOf(f, v);
        return o ? o.label : (v === '' ? WQ.str(f.def.all || '') : v);
      default: return v;
    }
  };

  // What a tile sends with a data request for its sources.
  WQ.nodeParams = function (node) {
    var P = {}, i, f, chain = node.chain, tdef = node.def;
    for (i = 0; i < chain.length; i++) {
      f = chain[i];
      if (!WQ.usesFilter(tdef, f.key)) continue;
      var v = f.def.fixed ? WQ.str(f.def.value) : f.value;
      P[f.key] = v;
      if (f.type === 'select' || f.type === 'toggle') {
        var o = optionOf(f, v);
        if (o && o.set) for (var k in o.set) if (WQ.has(o.set, k)) P[k] = o.set[k];
      }
      if (f.type === 'period') {
        var pv = v || f.dflt;
        if (/^custom$/.test(pv) && f.custom) pv = f.custom;
        WQ.periodParams(P, f.key, pv, f.def.compare || 'year');
      }
    }
    var r = S.kinds[tdef.type];
    if (r && r.syncParams) { try { r.syncParams(tdef, P, node.st, node); } catch (e) { WQ.log('error', 'syncParams: ' + e.message); } }
    if (tdef.params) for (var pk in tdef.params) if (WQ.has(tdef.params, pk)) {
      P[pk] = tdef.params[pk];
      if (WQ.isPeriod(WQ.str(tdef.params[pk]))) WQ.periodParams(P, pk, WQ.str(tdef.params[pk]), 'year');
    }
    return P;
  };

  /* ---- controls ---- */
  function ctlId(f) { return 'wq-' + f.id; }
  function seg(f, v, label) {
    var off = !WQ.allowed(f, v);
    return '<button type="button" class="wq-seg' + (f.value === v ? ' wq-on' : '') + (off ? ' wq-soff' : '') +
      '" data-wq-f="' + f.id + '" data-v="' + WQ.esc(v) + '" aria-pressed="' + (f.value === v) + '">' + WQ.esc(label) + '</button>';
  }
  function dateText(v) { var d = WQ.pdt(v); return d ? WQ.dmy(d) : ''; }

  // A check filter with an icon: a button whose state shows on the button itself, in shape as well
  // as colour (a check mark on the filled button for "1", the icon struck through for "0", the plain
  // icon for empty), named with its state; on a phone with its caption beside the icon, since there
  // is no pointer to hover it with.
  var CHECK_STATE = { '1': 'tak', '0': 'nie' };
  function checkButton(f, st) {
    var def = f.def, caption = WQ.str(def.label || def.tip || f.key);
    var state = WQ.has(CHECK_STATE, f.value) ? CHECK_STATE[f.value] : def.grayed ? 'wszystkie' : '';
    var name = def.grayed ? caption + ': ' + state : caption;
    return '<button type="button" class="wq-btn wq-ib wq-chk' + st + '" data-wq-f="' + f.id + '" title="' + WQ.esc(name) + '" aria-label="' + WQ.esc(name) + '"' +
      (def.grayed ? '' : ' aria-pressed="' + (f.value === '1') + '"') + '><span class="wq-chk-i">' + WQ.icon(def.icon) +
      (f.value === '0' ? '<i class="wq-chk-x"></i>' : '') + '</span>' +
      '<span class="wq-chk-t" aria-hidden="true">' + WQ.esc(caption) + '</span>' + (f.value === '1' ? '<i class="wq-chk-v">\u2713</i>' : '') + '</button>';
  }

  WQ.filterHtml = function (f) {
    var def = f.def, h = '', i, dis, id = ctlId(f);
    if (def.fixed) return '';
    // the caption names the control (a group of buttons, a select, an input) for screen readers
    var cid = id + '-c', lid = id + '-l', named = def.label ? ' id="' + cid + '"' : '';
    var label = def.label ? '<label class="wq-fl" id="' + lid + '" for="' + cid + '">' + WQ.icon(def.icon && f.type !== 'check' ? def.icon : '') + WQ.esc(def.label) + '</label>' : '';
    var tip = def.tip ? ' title="' + WQ.esc(def.tip) + '"' : '';
    switch (f.type) {
      case 'period': case 'toggle':
        for (i = 0; i < f.opts.length; i++) h += seg(f, f.opts[i].value, f.opts[i].label);
        if (f.type === 'period' && /^custom/.test(f.value)) {
          var p = WQ.period(f.value);
          h += '<input class="wq-in wq-d1" data-wq-f="' + f.id + '" data-part="1" placeholder="DD.MM.RRRR" aria-label="' + WQ.esc((def.label ? def.label + ' ' : '') + 'od') + '" value="' + (p ? WQ.esc(dateText(WQ.dayIso(p.from))) : '') + '">' +
            '<input class="wq-in wq-d2" data-wq-f="' + f.id + '" data-part="2" placeholder="DD.MM.RRRR" aria-label="' + WQ.esc((def.label ? def.label + ' ' : '') + 'do') + '" value="' + (p ? WQ.esc(dateText(WQ.dayIso(p.to))) : '') + '">';
        }
        h = '<span class="wq-segs" role="group"' + (def.label ? ' aria-labelledby="' + lid + '"' : '') + '>' + h + '</span>';
        break;
      case 'date':
        var vals = allowedAny(f);
        if (S.isStatic && vals && vals.length > 1) {
          h = '<select class="wq-sel" data-wq-f="' + f.id + '"' + named + '>';
          var seen = {};
          var all = [f.dflt].concat(vals);
          for (i = 0; i < all.length; i++) {
            var dv = WQ.str(all[i]);
            if (seen[dv]) continue;
            seen[dv] = 1;
            h += '<option value="' + WQ.esc(dv) + '"' + (dv === f.value ? ' selected' : '') + '>' + WQ.esc(dateText(dv) || dv) + '</option>';
          }
          h += '</select>';
        } else {
          dis = !allowedAny(f) && S.isStatic && !WQ.allowed(f, '\u0000') ? ' disabled' : '';
          h = '<input class="wq-in wq-date" data-wq-f="' + f.id + '"' + named + ' placeholder="DD.MM.RRRR" value="' + WQ.esc(dateText(f.value)) + '"' + dis + '>' +
            '<button type="button" class="wq-calb" data-wq-cal="' + f.id + '" title="Kalendarz" aria-label="Kalendarz"' + dis + '>' + (WQ.hasIcon('calendar') ? WQ.icon('calendar') : '&#9638;') + '</button>';
        }
        break;
      case 'number': case 'text':
        // Disabled when only the default has data; with saved values other input gets the static toast.
        dis = S.isStatic && !allowedAny(f) && !WQ.allowed(f, '\u0000') ? ' disabled' : '';
        h = '<input class="wq-in wq-' + f.type + '" data-wq-f="' + f.id + '"' + named + ' placeholder="' +
          WQ.esc(def.placeholder || (f.type === 'number' ? 'liczba' : 'szukaj\u2026')) + '" value="' + WQ.esc(f.value) + '"' + dis + '>';
        break;
      case 'select':
        h = '<select class="wq-sel" data-wq-f="' + f.id + '"' + named + '><option value="">' + WQ.esc(def.all || 'Wszystkie') + '</option>';
        for (i = 0; i < f.opts.length; i++) {
          var o = f.opts[i];
          h += '<option value="' + WQ.esc(o.value) + '"' + (o.value === f.value ? ' selected' : '') + (WQ.allowed(f, o.value) ? '' : ' disabled') + '>' + WQ.esc(o.label) + '</option>';
        }
        h += '</select>';
        break;
      case 'multi':
        h = '<button type="button" class="wq-multi" data-wq-multi="' + f.id + '"' + named + (def.label ? ' aria-labelledby="' + lid + ' ' + cid + '"' : '') +
          ' aria-haspopup="true">' + WQ.esc(WQ.filterDisplay(f)) + ' &#9662;</button>';
        break;
      case 'check':
        var st = f.value === '1' ? ' wq-on' : f.value === '0' ? ' wq-no' : '';
        if (def.icon) h = checkButton(f, st);
        // grayed: the empty state ("both") is mixed, to the eye and to screen readers
        else h = '<label class="wq-chk' + st + '"><input type="checkbox" data-wq-f="' + f.id + '"' + (f.value === '1' ? ' checked' : '') +
          (def.grayed ? ' aria-checked="' + (f.value === '1' ? 'true' : f.value === '0' ? 'false' : 'mixed') + '"' : '') + '> ' + WQ.esc(def.label || '') + '</label>';
        return '<span class="wq-f wq-f-check" id="' + id + '"' + tip + '>' + h + '</span>';
    }
    return '<span class="wq-f wq-f-' + f.type + '" id="' + id + '"' + tip + '>' + label + h + '</span>';
  };
  WQ.filtersHtml = function (list, cls) {
    var h = '';
    for (var i = 0; i < list.length; i++) h += WQ.filterHtml(list[i]);
    return h ? '<div class="wq-filters' + (cls ? ' ' + cls : '') + '">' + h + '</div>' : '';
  };
  // Replacing a control that has the focus fires its blur and change events while it leaves the
  // page; they are not the user's input and must not apply or sync the filter again.
  var syncing = false;
  // The control used keeps the focus: the chosen button, the select whose arrows changed it.
  WQ.syncControl = function (f) {
    var el = WQ.byId(ctlId(f));
    if (!el || !el.parentNode || syncing) return;
    var tmp = document.createElement('div');
    tmp.innerHTML = WQ.filterHtml(f);
    if (!tmp.firstChild) return;
    var focus = WQ.focusIn(el);
    syncing = true;
    var ctl = tmp.firstChild;
    try { el.parentNode.replaceChild(ctl, el); } finally { syncing = false; }
    WQ.mixedChecks(ctl);
    if (WQ.fitBars) WQ.fitBars(ctl.parentNode);
    WQ.refocus(ctl, focus);
  };

  var STATIC_TOAST = function () {
    return 'Wersja statyczna pulpitu (stan na ' + WQ.esc(S.st.at) + ') ma dane tylko dla ustawie\u0144 filtr\u00f3w, z kt\u00f3rymi zosta\u0142a zapisana.';
  };

  // Sets one or several filters at once: changes is a list of [filter, value]. Returns the filters changed.
  WQ.setValues = function (changes, quiet) {
    var changed = [], refused = false, i;
    for (i = 0; i < changes.length; i++) {
      var f = changes[i][0], v = WQ.str(changes[i][1]);
      if (f.def.fixed) continue;
      if (!WQ.allowed(f, v)) { refused = true; WQ.syncControl(f); continue; }
      if (f.value === v) continue;
      f.value = v;
      changed.push(f);
    }
    if (refused && !quiet) WQ.toast(STATIC_TOAST(), 'warn');
    if (!changed.length) return changed;
    for (i = 0; i < changed.length; i++) {
      WQ.syncControl(changed[i]);
      WQ.log('filter', changed[i].key + ' = ' + changed[i].value);
    }
    WQ.afterFilters(changed);
    return changed;
  };
  WQ.setFilter = function (f, v) { return WQ.setValues([[f, v]]).length > 0; };

  // Parsing typed input; null keeps the old value and marks the input.
  function typed(f, text) {
    text = WQ.str(text).replace(/^\s+|\s+$/g, '');
    if (text === '') return '';
    if (f.type === 'date') { var d = WQ.pdt(text); return d ? WQ.ymd(d) : null; }
    if (f.type === 'number') { var n = text.replace(/\s|\u00a0/g, '').replace(',', '.'); return /^-?\d+(\.\d+)?$/.test(n) ? n : null; }
    return text;
  }
  WQ.typedValue = typed;

  var typeTimers = {};
  function onInput(el, now) {
    var f = WQ.filterById(el.getAttribute('data-wq-f'));
    if (!f) return;
    var part = el.getAttribute('data-part');
    if (part) {   // the custom range of a period filter
      var box = el.parentNode, a = box.querySelector('[data-part="1"]'), b = box.querySelector('[data-part="2"]');
      var da = WQ.pdt(a.value), db = WQ.pdt(b.value);
      WQ.setClass(a, 'wq-bad', !da);
      WQ.setClass(b, 'wq-bad', !db);
      if (da && db) WQ.setFilter(f, 'custom:' + WQ.ymd(da < db ? da : db) + ':' + WQ.ymd(da < db ? db : da));
      return;
    }
    var v = typed(f, el.value);
    WQ.setClass(el, 'wq-bad', v === null);
    if (v === null) return;
    var delay = now ? 0 : f.type === 'number' ? 600 : f.type === 'text' ? (v === '' ? 0 : 400) : 0;
    if (typeTimers[f.id]) clearTimeout(typeTimers[f.id]);
    if (!delay) { WQ.setFilter(f, v); return; }
    typeTimers[f.id] = setTimeout(function () { typeTimers[f.id] = null; WQ.setFilter(f, v); }, delay);
  }

  function periodClick(f, v) {
    if (v === 'custom') {
      // A range starts as the previous period value, or the current month.
      var p = WQ.period(f.value && !/^custom/.test(f.value) ? f.value : 'month');
      v = 'custom:' + WQ.dayIso(p.from) + ':' + WQ.dayIso(p.to);
    }
    WQ.setFilter(f, v);
  }

  // A multi filter's value is a combination: it is checked as a whole when applied, not per option.
  function multiPop(f, anchor) {
    var pop = WQ.byId('wq-pop');
    var chosen = f.value ? f.value.split(',') : [];
    var h = '<div class="wq-mpop" data-wq-mf="' + f.id + '"><div class="wq-mbtns"><button type="button" data-wq-mall="1">Wszystkie</button>' +
      '<button type="button" data-wq-mall="0">Wyczy\u015b\u0107</button></div>';
    for (var i = 0; i < f.opts.length; i++) {
      var o = f.opts[i], on = !f.value || chosen.indexOf(o.value) >= 0;
      h += '<label class="wq-mo"><input type="checkbox" value="' + WQ.esc(o.value) + '"' + (on ? ' checked' : '') + '> ' + WQ.esc(o.label) + '</label>';
    }
    pop.innerHTML = h + '<div class="wq-mbtns"><button type="button" class="wq-pri" data-wq-mok="1">OK</button></div></div>';
    WQ.popBelow(pop, anchor);
    var first = pop.querySelector('input');
    if (first) first.focus();
  }
  function multiApply(box) {
    var f = WQ.filterById(box.getAttribute('data-wq-mf')), boxes = box.querySelectorAll('input[type=checkbox]'), vals = [];
    for (var i = 0; i < boxes.length; i++) if (boxes[i].checked) vals.push(boxes[i].value);
    WQ.closePop();
    WQ.setFilter(f, vals.length === boxes.length ? '' : vals.join(','));
    var b = document.querySelector('[data-wq-multi="' + f.id + '"]');
    if (b) b.focus();
  }

  // The pop-up panel (multi choice, month calendar) under its control, inside the window: it never
  // makes the page scroll sideways. Closing it gives the focus back to the control that opened it.
  var popOpener = null;
  WQ.popBelow = function (pop, anchor) {
    if (anchor) popOpener = anchor;
    pop.className = 'wq-show';
    if (!anchor) return;
    var r = anchor.getBoundingClientRect(), vw = document.documentElement.clientWidth || window.innerWidth || 0;
    var left = Math.max(4, Math.min(r.left, vw - pop.offsetWidth - 4));
    pop.style.left = Math.round(left + (window.pageXOffset || 0)) + 'px';
    pop.style.top = Math.round(r.bottom + (window.pageYOffset || 0)) + 'px';
  };
  WQ.closePop = function (refocus) {
    var pop = WQ.byId('wq-pop'), was = pop && pop.className, opener = popOpener;
    if (pop) pop.className = '';
    popOpener = null;
    if (was && refocus && opener && opener.focus) {
      if (document.documentElement.contains(opener)) opener.focus();
      else WQ.refocus(document.body, WQ.focusKey(opener));
    }
  };

  function calPop(f, anchor, month) {
    var pop = WQ.byId('wq-pop'), cur = WQ.pdt(f.value) || WQ.now();
    var m = month || new Date(cur.getFullYear(), cur.getMonth(), 1);
    var h = '<div class="wq-cal" data-wq-calf="' + f.id + '" data-m="' + WQ.ymd(m) + '"><div class="wq-calh"><button type="button" data-wq-calm="-1" title="Wstecz" aria-label="Wstecz">&lsaquo;</button><b>' +
      WQ.MIES_FULL[m.getMonth()] + ' ' + m.getFullYear() + '</b><button type="button" data-wq-calm="1" title="Dalej" aria-label="Dalej">&rsaquo;</button></div><table><tr>';
    var names = ['pn', 'wt', '\u015br', 'cz', 'pt', 'so', 'nd'], pick = WQ.ymd(WQ.pdt(f.value) || WQ.now());
    for (var i = 0; i < 7; i++) h += '<th>' + names[i] + '</th>';
    h += '</tr><tr>';
    var first = (m.getDay() + 6) % 7, days = new Date(m.getFullYear(), m.getMonth() + 1, 0).getDate();
    for (i = 0; i < first; i++) h += '<td></td>';
    for (var d = 1; d <= days; d++) {
      var day = new Date(m.getFullYear(), m.getMonth(), d), k = WQ.dayKind(day);
      h += '<td class="wq-cd wq-' + k.kind + (WQ.ymd(day) === f.value ? ' wq-on' : '') + '" data-wq-cald="' + WQ.ymd(day) + '"' +
        ' tabindex="' + (WQ.ymd(day) === pick ? '0' : '-1') + '" role="button" data-wq-press="1"' + (k.name ? ' title="' + WQ.esc(k.name) + '"' : '') + '>' + d + '</td>';
      if ((first + d) % 7 === 0 && d < days) h += '</tr><tr>';
    }
    pop.innerHTML = h + '</tr></table></div>';
    WQ.popBelow(pop, anchor);
    var day0 = pop.querySelector('[data-wq-cald][tabindex="0"]') || pop.querySelector('[data-wq-cald]');
    if (anchor && day0) day0.focus();
  }
  // Arrow keys walk the days of the month calendar.
  function calKey(ev) {
    var t = ev.target, k = ev.key, step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 }[k];
    if (!step || !t.getAttribute || !t.getAttribute('data-wq-cald')) return;
    var days = WQ.byId('wq-pop').querySelectorAll('[data-wq-cald]'), at = -1, i;
    for (i = 0; i < days.length; i++) if (days[i] === t) at = i;
    var to = days[at + step];
    if (!to) return;
    t.setAttribute('tabindex', '-1');
    to.setAttribute('tabindex', '0');
    to.focus();
    if (ev.preventDefault) ev.preventDefault();
  }

  // Grayed check boxes in their empty state under root get the browser's mixed look (a property,
  // not markup, so set once they are in the page).
  WQ.mixedChecks = function (root) {
    var boxes = root && root.querySelectorAll ? root.querySelectorAll('.wq-chk input[aria-checked]') : [];
    for (var i = 0; i < boxes.length; i++) boxes[i].indeterminate = boxes[i].getAttribute('aria-checked') === 'mixed';
  };
  // A check filter's value after a click: grayed ones cycle empty, "1", "0".
  function checkNext(f) {
    var cyc = f.def.grayed ? { '': '1', '1': '0', '0': '' } : { '': '1', '1': '', '0': '1' };
    return cyc[f.value] !== undefined ? cyc[f.value] : '1';
  }

  // One set of listeners on the document serves every control, also those redrawn later.
  WQ._bindFilters = function () {
    WQ.on(document, 'click', function (ev) {
      var t = ev.target || ev.srcElement, el;
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-f') && e.tagName === 'BUTTON'; }))) {
        var f = WQ.filterById(el.getAttribute('data-wq-f'));
        if (f.type === 'check') WQ.setFilter(f, checkNext(f));
        else if (f.type === 'period') periodClick(f, el.getAttribute('data-v'));
        else WQ.setFilter(f, el.getAttribute('data-v'));
        return;
      }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-multi'); }))) { multiPop(WQ.filterById(el.getAttribute('data-wq-multi')), el); return; }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-mall'); }))) {
        var box = WQ.closest(el, function (e) { return e.getAttribute('data-wq-mf'); });
        var all = box.querySelectorAll('input[type=checkbox]');
        for (var i = 0; i < all.length; i++) if (!all[i].disabled) all[i].checked = el.getAttribute('data-wq-mall') === '1';
        return;
      }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-mok'); }))) { multiApply(WQ.closest(el, function (e) { return e.getAttribute('data-wq-mf'); })); return; }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-cal'); }))) { calPop(WQ.filterById(el.getAttribute('data-wq-cal')), el); return; }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-calm'); }))) {
        var cal = WQ.closest(el, function (e) { return e.getAttribute('data-wq-calf'); }), m = WQ.pdt(cal.getAttribute('data-m')), key = WQ.focusKey(el);
        calPop(WQ.filterById(cal.getAttribute('data-wq-calf')), null, new Date(m.getFullYear(), m.getMonth() + (+el.getAttribute('data-wq-calm')), 1));
        WQ.refocus(WQ.byId('wq-pop'), key);
        return;
      }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-cald'); }))) {
        var cf = WQ.filterById(WQ.closest(el, function (e) { return e.getAttribute('data-wq-calf'); }).getAttribute('data-wq-calf'));
        WQ.closePop(true);
        WQ.setFilter(cf, el.getAttribute('data-wq-cald'));
        return;
      }
      var pop = WQ.byId('wq-pop');
      if (pop && pop.className && !WQ.closest(t, function (e) { return e === pop; })) WQ.closePop();
    });
    WQ.on(document, 'keydown', calKey);
    WQ.on(document, 'change', function (ev) {
      var el = ev.target || ev.srcElement, f = el.getAttribute && WQ.filterById(el.getAttribute('data-wq-f'));
      if (!f || syncing) return;
      if (el.tagName === 'SELECT') WQ.setFilter(f, el.value);
      else if (el.type === 'checkbox') WQ.setFilter(f, f.def.grayed ? checkNext(f) : el.checked ? '1' : '');
      else onInput(el, true);
    });
    WQ.on(document, 'input', function (ev) {
      var el = ev.target || ev.srcElement, f = el.getAttribute && WQ.filterById(el.getAttribute('data-wq-f'));
      if (f && el.tagName === 'INPUT' && (f.type === 'number' || f.type === 'text')) onInput(el, false);
    });
  };
})(WQ);
