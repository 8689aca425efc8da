/* cal.js: the calendar and timeline tile kinds. Both ask their source only for the range they
   show (rangeKey + "_od" / "_do"), keep their view and date in the tile's state, and can follow a
   period filter. */
(function (WQ) {
  'use strict';
  if (!WQ) return;

  var DAY = 86400000;
  var VIEWS = { month: ['Miesi\u0105c', 'Mies.'], week: ['Tydzie\u0144', 'Tydz.'], workweek: ['Tydzie\u0144 roboczy', 'Tydz. rob.'],
    day: ['Dzie\u0144', 'Dzie\u0144'], agenda: ['Lista', 'Lista'], resmonth: ['Miesi\u0105c \u2013 zasoby', 'Mies. zas.'] };
  var VIEW_ORDER = ['month', 'week', 'workweek', 'resmonth', 'day', 'agenda'];
  var MONTHS = ['Stycze\u0144', 'Luty', 'Marzec', 'Kwiecie\u0144', 'Maj', 'Czerwiec', 'Lipiec', 'Sierpie\u0144', 'Wrzesie\u0144',
    'Pa\u017adziernik', 'Listopad', 'Grudzie\u0144'];
  var MIES = ['sty', 'lut', 'mar', 'kwi', 'maj', 'cze', 'lip', 'sie', 'wrz', 'pa\u017a', 'lis', 'gru'];
  var WD = ['pon', 'wt', '\u015br', 'czw', 'pt', 'sob', 'ndz'];
  var WD_LONG = ['poniedzia\u0142ek', 'wtorek', '\u015broda', 'czwartek', 'pi\u0105tek', 'sobota', 'niedziela'];
  var MONTHS_OF = ['stycznia', 'lutego', 'marca', 'kwietnia', 'maja', 'czerwca', 'lipca', 'sierpnia', 'wrze\u015bnia',
    'pa\u017adziernika', 'listopada', 'grudnia'];
  var DAY_WIDTHS = [0, 40, 60, 80, 120, 160];
  var LONG_MS = 550, LONG_PX = 10, MORE_AT = 3;

  var esc = WQ.esc, ymd = WQ.ymd, pdt = WQ.pdt;
  // What the mouse clicks takes the focus, and Enter or Space as the click (the runtime's keys).
  var PRESS = ' tabindex="0" role="button" data-wq-press="1"';
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function day0(d) { return new Date(d.getFullYear(), d.getMonth(), d.getDate()); }
  function addDays(d, n) { return new Date(d.getFullYear(), d.getMonth(), d.getDate() + n); }
  function monday(d) { return addDays(d, -((d.getDay() + 6) % 7)); }
  // The ISO 8601 week: the week of the year its Thursday falls in. Days counted on calendar dates
  // (UTC), since a local day across a summer-time change is an hour short or long.
  function isoWeek(d) {
    var th = addDays(monday(d), 3), y = th.getFullYear();
    return Math.floor((Date.UTC(y, th.getMonth(), th.getDate()) - Date.UTC(y, 0, 1)) / DAY / 7) + 1;
  }
  function hasTime(v) { return /\d[T ]\d\d:\d\d/.test(String(v)) && !/[T ]00:00(:00)?$/.test(String(v)); }
  // The dashboard's today at the clock's time (the current-time line and overdue marks need both).
  function today() {
    var d = WQ.now(), c = new Date();
    return new Date(d.getFullYear(), d.getMonth(), d.getDate(), c.getHours(), c.getMinutes());
  }
  function truthy(v) { return v === true || v === 1 || /^(1|t|true|tak|y|yes)$/i.test(String(v == null ? '' : v)); }
  var col = WQ.cell;
  function num(v) {
    if (typeof v === 'number') return v;
    var n = parseFloat(WQ.str(v).replace(',', '.'));
    return isNaN(n) ? null : n;
  }
  // The event's colour: the colour column's value, else the first colour rule that holds.
  function colourOf(def, r) {
    var c = WQ.colorOf({ colorFrom: def.color, colorLabel: def.colorLabel, colorRules: def.colorRules }, null, r);
    if (!c) return '';
    return c.color || (c.cls && /^c-/.test(c.cls) ? 'var(--wq-' + c.cls.substring(2) + ')' : '');
  }
  function iconsOf(def, r) {
    var h = '', list = def.icons || [], i;
    for (i = 0; i < list.length; i++) {
      var ic = list[i];
      if (String(col(r, ic.column)) !== String(ic.value)) continue;
      h += '<span class="wq-cal-ic"' + (ic.tip ? ' title="' + esc(ic.tip) + '"' : '') +
        (ic.color ? ' style="color:var(--wq-' + esc(ic.color) + ')"' : '') + '>' + WQ.icon(ic.icon) + '</span>';
    }
    return h;
  }

  function events(def, table) {
    var out = [], rs = WQ.table(table), i;
    for (i = 0; i < rs.length; i++) {
      var r = rs[i], s = pdt(col(r, def.start));
      if (!s) continue;
      var e = pdt(col(r, def.end)) || s;
      if (e < s) e = s;
      var all = def.allDay ? truthy(col(r, def.allDay)) : !hasTime(col(r, def.start));
      out.push({ i: i, row: r, s: s, e: e, all: all, text: col(r, def.text), sub: col(r, def.sub), group: col(r, def.group),
        gid: def.groupId ? col(r, def.groupId) : col(r, def.group), done: def.done ? truthy(col(r, def.done)) : null,
        progress: def.progress ? num(col(r, def.progress)) : null, note: col(r, def.note), color: colourOf(def, r) });
    }
    out.sort(function (a, b) { return a.s - b.s || (b.all ? 1 : 0) - (a.all ? 1 : 0); });
    return out;
  }
  function overdue(ev, now) { return ev.done === false && (ev.all ? addDays(day0(ev.e), 1) : ev.e) < now; }

  // A static page holds a window of dates: a range shown outside it says so, not that it is empty.
  function staticGap(def, name, r) {
    return WQ.staticGap ? WQ.staticGap(def.source, def.rangeKey || name, r[0], r[1]) : null;
  }
  function gapNote(gap) { return gap && !gap.out ? '<div class="wq-cal-gap">' + esc(gap.text) + '</div>' : ''; }

  // ---- calendar -----------------------------------------------------------------------------
  function viewsOf(def) {
    var v = def.views && def.views.length ? def.views : [def.view || 'month'], out = [], i;
    for (i = 0; i < v.length; i++) if (VIEWS[v[i]]) out.push(v[i]);
    return out.length ? out : ['month'];
  }
  function calState(def, st) {
    if (!st.view || viewsOf(def).indexOf(st.view) < 0) st.view = VIEWS[def.view] && viewsOf(def).indexOf(def.view) >= 0 ? def.view : viewsOf(def)[0];
    if (!st.date) st.date = ymd(today());
    if (st.dw == null) st.dw = def.dayWidth > 0 ? def.dayWidth : 0;
    if (!st.hide) st.hide = {};
    if (st.q == null) st.q = '';
    return st;
  }
  function calRange(view, date) {
    var d = pdt(date) || today(), f, l;
    if (view === 'month') {
      f = monday(new Date(d.getFullYear(), d.getMonth(), 1));
      l = addDays(monday(new Date(d.getFullYear(), d.getMonth() + 1, 0)), 6);
    } else if (view === 'week') { f = monday(d); l = addDays(f, 6); }
    else if (view === 'workweek') { f = monday(d); l = addDays(f, 4); }
    else if (view === 'day') { f = day0(d); l = f; }
    else { f = new Date(d.getFullYear(), d.getMonth(), 1); l = new Date(d.getFullYear(), d.getMonth() + 1, 0); }
    return [f, l];
  }
  function calStep(view, date, dir) {
    var d = pdt(date) || today();
    if (view === 'week' || view === 'workweek') return ymd(addDays(d, 7 * dir));
    if (view === 'day') return ymd(addDays(d, dir));
    return ymd(new Date(d.getFullYear(), d.getMonth() + dir, 1));
  }
  function calTitle(view, date) {
    var r = calRange(view, date), d = pdt(date) || today();
    if (view === 'day') return WD[(d.getDay() + 6) % 7] + ' ' + pad(d.getDate()) + '.' + pad(d.getMonth() + 1) + '.' + d.getFullYear();
    if (view === 'week' || view === 'workweek')
      return pad(r[0].getDate()) + '.' + pad(r[0].getMonth() + 1) + ' \u2013 ' + pad(r[1].getDate()) + '.' + pad(r[1].getMonth() + 1) + '.' + r[1].getFullYear();
    return MONTHS[d.getMonth()] + ' ' + d.getFullYear();
  }
  function inDay(ev, d) { var n = addDays(d, 1); return ev.s < n && (ev.e > d || +ev.s === +d || (ev.e >= d && ev.all)); }
  function dayClass(d, now) {
    var k = WQ.dayKind(d), c = ' wq-cal-d';
    if (k.kind === 'holiday') c += ' wq-cal-hol';
    else if (d.getDay() === 6) c += ' wq-cal-sat';
    else if (d.getDay() === 0) c += ' wq-cal-sun';
    if (+day0(d) === +day0(now)) c += ' wq-cal-today';
    return c;
  }
  // A day as screen readers say it: "poniedzia\u0142ek, 10 marca 2025".
  function dayName(d) { return WD_LONG[(d.getDay() + 6) % 7] + ', ' + d.getDate() + ' ' + MONTHS_OF[d.getMonth()] + ' ' + d.getFullYear(); }
  // An event to a screen reader: its time, subject and second line apart, whether it is done or
  // overdue, and what the view does not say around it (`where`: the day and the resource).
  function evName(ev, late, where) {
    var parts = [], i;
    if (!ev.all) parts.push(pad(ev.s.getHours()) + ':' + pad(ev.s.getMinutes()));
    parts.push(WQ.str(ev.text));
    if (ev.sub != null && ev.sub !== '') parts.push(WQ.str(ev.sub));
    for (i = 0; where && i < where.length; i++) if (where[i]) parts.push(where[i]);
    if (ev.done) parts.push('zrobione');
    else if (late) parts.push('po terminie');
    return parts.join(', ');
  }
  function chip(def, ev, now, wide, where) {
    var late = overdue(ev, now);
    var t = (!ev.all && wide !== false ? '<span class="wq-cal-tm">' + pad(ev.s.getHours()) + ':' + pad(ev.s.getMinutes()) + '</span> ' : '');
    return '<div class="wq-cal-ev' + (ev.done ? ' wq-cal-done' : '') + (late ? ' wq-cal-late' : '') + '" data-wq-ev="' + ev.i + '"' + PRESS +
      ' aria-label="' + esc(evName(ev, late, where)) + '"' +
      (ev.color ? ' style="--wq-ev:' + esc(ev.color) + '"' : '') + ' title="' + esc(ev.text) + (ev.note ? '\n' + esc(ev.note) : '') + '">' +
      t + iconsOf(def, ev.row) + '<span class="wq-cal-tx">' + esc(ev.text) + '</span>' +
      (ev.sub ? '<span class="wq-cal-sub">' + esc(ev.sub) + '</span>' : '') +
      (ev.progress != null ? '<span class="wq-cal-pr" style="width:' + Math.max(0, Math.min(100, ev.progress)) + '%"></span>' : '') +
      (late ? '<span class="wq-cal-lt">\u26a0 po terminie</span>' : '') + '</div>';
  }
  function filtered(def, st, evs) {
    var q = String(st.q || '').toLowerCase(), out = [], i;
    for (i = 0; i < evs.length; i++) {
      var e = evs[i];
      if (e.gid != null && st.hide[String(e.gid)]) continue;
      if (q && (String(e.text) + ' ' + String(e.sub == null ? '' : e.sub) + ' ' + String(e.note == null ? '' : e.note) + ' ' +
        String(e.group == null ? '' : e.group)).toLowerCase().indexOf(q) < 0) continue;
      out.push(e);
    }
    return out;
  }
  function groups(evs) {
    var seen = {}, out = [], i;
    for (i = 0; i < evs.length; i++) {
      var g = evs[i].gid;
      if (g == null || g === '' || seen[String(g)]) continue;
      seen[String(g)] = 1;
      out.push({ id: String(g), label: evs[i].group == null ? String(g) : String(evs[i].group) });
    }
    return out;
  }

  function monthHtml(def, st, evs, now) {
    // To screen readers a grid of weeks, each day named with its month and year.
    var r = calRange('month', st.date), d = r[0], cur = (pdt(st.date) || now).getMonth(), i, j;
    var h = '<div class="wq-cal-m" role="grid" aria-label="' + esc(calTitle('month', st.date)) + '"><div class="wq-cal-wk" role="row">';
    for (i = 0; i < 7; i++) h += '<div class="wq-cal-wd" role="columnheader" aria-label="' + WD_LONG[i] + '">' + WD[i] + '</div>';
    h += '</div>';
    for (; d <= r[1]; d = addDays(d, 1)) {
      var list = [];
      for (j = 0; j < evs.length; j++) if (inDay(evs[j], d)) list.push(evs[j]);
      if (d.getDay() === 1) h += '<div class="wq-cal-wk" role="row">';
      h += '<div class="wq-cal-cell' + dayClass(d, now) + (d.getMonth() !== cur ? ' wq-cal-out' : '') + '" role="gridcell" aria-label="' + esc(dayName(d)) + '" data-wq-slot="' + ymd(d) + '"' + (def.slotAction ? PRESS : '') + '>' +
        '<div class="wq-cal-dn" aria-hidden="true">' + d.getDate() + '</div>';
      for (j = 0; j < list.length && j < MORE_AT; j++) h += chip(def, list[j], now);
      if (list.length > MORE_AT) h += '<div class="wq-cal-more" data-wq-more="' + ymd(d) + '"' + PRESS + ' aria-label="' + (list.length - MORE_AT) + ' wi\u0119cej, ' + esc(dayName(d)) + '">+' + (list.length - MORE_AT) + ' wi\u0119cej</div>';
      h += '</div>';
      if (d.getDay() === 0) h += '</div>';
    }
    return h + '</div>';
  }

  function hoursOf(def) { var h = def.hours; return h && h.length === 2 ? [h[0], h[1]] : [7, 19]; }
  function daysHtml(def, st, evs, now, view) {
    var r = calRange(view, st.date), hr = hoursOf(def), span = (hr[1] - hr[0]) * 60, days = [], d, i, j;
    for (d = r[0]; d <= r[1]; d = addDays(d, 1)) days.push(d);
    var h = '<div class="wq-cal-w" style="--wq-days:' + days.length + '"><div class="wq-cal-wh"><div class="wq-cal-gut"></div>';
    for (i = 0; i < days.length; i++)
      h += '<div class="wq-cal-wdh' + dayClass(days[i], now) + '">' + WD[(days[i].getDay() + 6) % 7] + ' ' + days[i].getDate() + '.' + pad(days[i].getMonth() + 1) + '</div>';
    h += '</div><div class="wq-cal-allday"><div class="wq-cal-gut">ca\u0142y dzie\u0144</div>';
    for (i = 0; i < days.length; i++) {
      h += '<div class="wq-cal-adc" data-wq-slot="' + ymd(days[i]) + '">';
      for (j = 0; j < evs.length; j++) if (evs[j].all && inDay(evs[j], days[i])) h += chip(def, evs[j], now, true, [dayName(days[i])]);
      h += '</div>';
    }
    h += '</div><div class="wq-cal-grid"><div class="wq-cal-gut">';
    for (i = hr[0]; i < hr[1]; i++) h += '<div class="wq-cal-hr">' + pad(i) + ':00</div>';
    h += '</div>';
    for (i = 0; i < days.length; i++) {
      h += '<div class="wq-cal-col' + dayClass(days[i], now) + '">';
      for (j = hr[0]; j < hr[1]; j++) h += '<div class="wq-cal-slot" data-wq-slot="' + ymd(days[i]) + 'T' + pad(j) + ':00"></div>';
      for (j = 0; j < evs.length; j++) {
        var e = evs[j];
        if (e.all || !inDay(e, days[i])) continue;
        var from = Math.max(0, (e.s - days[i]) / 60000 - hr[0] * 60), to = Math.min(span, (e.e - days[i]) / 60000 - hr[0] * 60);
        if (to <= from) to = Math.min(span, from + 30);
        if (from >= span) continue;
        h += '<div class="wq-cal-pos" style="top:' + (100 * from / span).toFixed(3) + '%;height:' + (100 * (to - from) / span).toFixed(3) + '%">' + chip(def, e, now, true, [dayName(days[i])]) + '</div>';
      }
      if (+day0(days[i]) === +day0(now)) {
        var mins = now.getHours() * 60 + now.getMinutes() - hr[0] * 60;
        if (mins >= 0 && mins <= span) h += '<div class="wq-cal-now" style="top:' + (100 * mins / span).toFixed(3) + '%"></div>';
      }
      h += '</div>';
    }
    return h + '</div></div>';
  }

  function agendaHtml(def, st, evs, now) {
    var r = calRange('agenda', st.date), h = '<div class="wq-cal-ag">', d, j;
    for (d = r[0]; d <= r[1]; d = addDays(d, 1)) {
      var list = [];
      for (j = 0; j < evs.length; j++) if (inDay(evs[j], d)) list.push(evs[j]);
      if (!list.length) continue;
      h += '<div class="wq-cal-agd' + dayClass(d, now) + '" data-wq-slot="' + ymd(d) + '">' + WD[(d.getDay() + 6) % 7] + ' ' + pad(d.getDate()) + '.' + pad(d.getMonth() + 1) + '.' + d.getFullYear() + '</div>';
      for (j = 0; j < list.length; j++) h += chip(def, list[j], now, true, [dayName(d)]);
    }
    return h + '</div>';
  }

  function dayWidth(st, width, n, label) {
    if (st.dw > 0) return st.dw;
    return Math.max(24, Math.floor((Math.max(width, 300) - label - 20) / n));
  }
  // The width of a text in the page's 14-px font.
  var measure = null;
  function textPx(text) {
    if (measure === null) {
      var c = document.createElement('canvas');
      measure = c.getContext ? c.getContext('2d') : false;
      if (measure) measure.font = '14px ' + ((window.getComputedStyle && getComputedStyle(document.body).fontFamily) || 'sans-serif');
    }
    return measure ? measure.measureText(String(text)).width : String(text).length * 7.5;
  }
  // The resources' column: as wide as their longest name, within a third of the tile (at least
  // 120 px, at most 240); a name cut there gives its whole on hovering and on a tap.
  function resLabelWidth(def, gs, width) {
    var longest = textPx(def.groupLabel || 'Zas\u00f3b'), i;
    for (i = 0; i < gs.length; i++) longest = Math.max(longest, textPx(gs[i].label));
    return Math.round(Math.min(Math.max(120, Math.min(240, width * 0.35)), Math.max(90, longest + 10)));
  }
  function resHtml(def, st, evs, now, width) {
    var r = calRange('resmonth', st.date), days = [], d, i, j, gs = groups(evs);
    for (d = r[0]; d <= r[1]; d = addDays(d, 1)) days.push(d);
    var lw = resLabelWidth(def, gs, width), w = dayWidth(st, width, days.length, lw);
    var h = '<div class="wq-cal-res" style="--wq-dw:' + w + 'px;--wq-rlw:' + lw + 'px"><div class="wq-cal-rr wq-cal-rh"><div class="wq-cal-rl">' +
      esc(def.groupLabel || 'Zas\u00f3b') + '</div>';
    for (i = 0; i < days.length; i++) h += '<div class="wq-cal-rd' + dayClass(days[i], now) + '">' + days[i].getDate() + '</div>';
    h += '</div>';
    if (!gs.length) gs = [{ id: null, label: '' }];
    for (i = 0; i < gs.length; i++) {
      h += '<div class="wq-cal-rr"><div class="wq-cal-rl">' + esc(gs[i].label) + '</div>';
      for (j = 0; j < days.length; j++) {
        h += '<div class="wq-cal-rc' + dayClass(days[j], now) + '" data-wq-slot="' + ymd(days[j]) + '">';
        var n = 0, more = 0;
        for (var k = 0; k < evs.length; k++) {
          var e = evs[k];
          if ((gs[i].id !== null && String(e.gid) !== gs[i].id) || !inDay(e, days[j])) continue;
          if (n < MORE_AT) h += chip(def, e, now, false, [dayName(days[j]), gs[i].label]); else more++;
          n++;
        }
        if (more) h += '<div class="wq-cal-more" data-wq-more="' + ymd(days[j]) + '"' + PRESS + ' aria-label="' + more + ' wi\u0119cej, ' + esc(dayName(days[j]) + (gs[i].label ? ', ' + gs[i].label : '')) + '">+' + more + ' wi\u0119cej</div>';
        h += '</div>';
      }
      h += '</div>';
    }
    return h + '</div>';
  }

  function calToolbar(def, st, width, gs) {
    var vs = viewsOf(def), narrow = width < 560, h = '<div class="wq-cal-bar"><span class="wq-cal-nav">' +
      '<button type="button" data-wq-cal="prev" title="Wstecz" aria-label="Wstecz">\u2039</button><button type="button" data-wq-cal="today">Dzi\u015b</button>' +
      '<button type="button" data-wq-cal="next" title="Dalej" aria-label="Dalej">\u203a</button></span><span class="wq-cal-title">' + esc(calTitle(st.view, st.date)) + '</span>';
    if (vs.length > 1) {
      h += '<span class="wq-cal-views">';
      for (var i = 0; i < vs.length; i++) {
        var cap = def.viewNames && def.viewNames[vs[i]] ? def.viewNames[vs[i]] : VIEWS[vs[i]][narrow ? 1 : 0];
        h += '<button type="button" data-wq-view="' + vs[i] + '" title="' + esc(VIEWS[vs[i]][0]) + '"' + (st.view === vs[i] ? ' class="wq-on"' : '') + '>' + esc(cap) + '</button>';
      }
      h += '</span>';
    }
    if (st.view === 'resmonth')
      h += '<span class="wq-cal-zoom"><button type="button" data-wq-cal="narrower" title="W\u0119\u017csze dni" aria-label="W\u0119\u017csze dni">\u2212</button>' +
        '<button type="button" data-wq-cal="wider" title="Szersze dni" aria-label="Szersze dni">+</button></span>';
    if (def.search) h += '<input type="search" class="wq-cal-q" placeholder="Szukaj" value="' + esc(st.q) + '">';
    if (def.group && def.groupFilter !== false && gs.length) h += '<button type="button" data-wq-cal="groups">' + esc(def.groupLabel || 'Zas\u00f3b') + '</button>';
    return h + '</div>';
  }

  function calDraw(def, table, width, st) {
    calState(def, st);
    var now = today(), all = events(def, table), evs = filtered(def, st, all), body;
    var r = calRange(st.view, st.date), inRange = [], shown = [], i;
    for (i = 0; i < all.length; i++) if (all[i].s <= addDays(r[1], 1) && all[i].e >= r[0]) inRange.push(all[i]);
    for (i = 0; i < evs.length; i++) if (evs[i].s <= addDays(r[1], 1) && evs[i].e >= r[0]) shown.push(evs[i]);
    if (st.view === 'month') body = monthHtml(def, st, shown, now);
    else if (st.view === 'agenda') body = agendaHtml(def, st, shown, now);
    else if (st.view === 'resmonth') body = resHtml(def, st, shown, now, width);
    else body = daysHtml(def, st, shown, now, st.view);
    var gap = staticGap(def, 'kal', r);
    var empty = gap && gap.out ? gap.text : !inRange.length ? 'Brak wydarze\u0144 w tym okresie' : !shown.length ? 'Brak wydarze\u0144 spe\u0142niaj\u0105cych filtr' : '';
    st._evs = all;
    return '<div class="wq-cal wq-cal-v-' + st.view + '">' + calToolbar(def, st, width, groups(all)) + gapNote(gap) +
      (empty ? '<div class="wq-cal-empty">' + WQ.emptyHtml(empty) + '</div>' : '') + body + WQ.ruleLegend(def) + '</div>';
  }

  function groupPop(def, st, anchor, redraw) {
    var gs = groups(st._evs || []), h = '<div class="wq-cal-gp"><button type="button" data-wq-gp="clear">Wyczy\u015b\u0107</button>', i;
    for (i = 0; i < gs.length; i++)
      h += '<label><input type="checkbox" data-wq-gid="' + esc(gs[i].id) + '"' + (st.hide[gs[i].id] ? '' : ' checked') + '> ' + esc(gs[i].label) + '</label>';
    h += '</div>';
    var pop = document.createElement('div');
    pop.className = 'wq-cal-pop';
    pop.innerHTML = h;
    anchor.parentNode.appendChild(pop);
    pop.addEventListener('click', function (e) {
      if (e.target.getAttribute('data-wq-gp') === 'clear') { st.hide = {}; redraw(); }
      e.stopPropagation();
    });
    pop.addEventListener('change', function (e) {
      var g = e.target.getAttribute('data-wq-gid');
      if (g == null) return;
      if (e.target.checked) delete st.hide[g]; else st.hide[g] = 1;
      redraw();
    });
  }

  // Clicks, long presses (550 ms without moving more than 10 px, or the context menu) and the
  // toolbar; a change of range reloads the tile, anything else redraws it.
  function pressHandlers(box, onLong) {
    var timer = 0, x0 = 0, y0 = 0, fired = false;
    function cancel() { if (timer) { clearTimeout(timer); timer = 0; } }
    box.addEventListener('touchstart', function (e) {
      var t = e.touches[0], target = e.target;
      fired = false; x0 = t.clientX; y0 = t.clientY; cancel();
      timer = setTimeout(function () { timer = 0; fired = true; onLong(target); }, LONG_MS);
    }, { passive: true });
    box.addEventListener('touchmove', function (e) {
      var t = e.touches[0];
      if (Math.abs(t.clientX - x0) > LONG_PX || Math.abs(t.clientY - y0) > LONG_PX) cancel();
    }, { passive: true });
    box.addEventListener('touchend', function (e) { cancel(); if (fired) { e.preventDefault(); } });
    box.addEventListener('touchcancel', cancel);
    box.addEventListener('contextmenu', function (e) {
      if (onLong(e.target)) e.preventDefault();
    });
    return function () { var f = fired; fired = false; return f; };
  }
  function closest(el, attr, stop) {
    while (el && el !== stop) { if (el.getAttribute && el.getAttribute(attr) != null) return el; el = el.parentNode; }
    return null;
  }
  function slotDate(s) { return s.length > 10 ? s.replace('T', ' ') : s; }

  function runAct(act, row, node) { if (act) WQ.doAct(act, { row: row, node: node }); }

  // One Tab stop per calendar or timeline: the arrows, Home and End walk its events (and the days and
  // "more" links that act); the one reached last keeps the stop, also when the tile is drawn again.
  function oneStop(box, st) {
    var items = box.querySelectorAll('[data-wq-press]'), i;
    if (!items.length) return;
    function indexOf(el) { for (var k = 0; k < items.length; k++) if (items[k] === el) return k; return -1; }
    st.stopAt = Math.max(0, Math.min(items.length - 1, st.stopAt || 0));
    for (i = 0; i < items.length; i++) items[i].setAttribute('tabindex', i === st.stopAt ? '0' : '-1');
    box.addEventListener('focusin', function (e) {
      var k = indexOf(e.target);
      if (k < 0 || k === st.stopAt) return;
      items[st.stopAt].setAttribute('tabindex', '-1');
      items[k].setAttribute('tabindex', '0');
      st.stopAt = k;
    });
    box.addEventListener('keydown', function (e) {
      var k = indexOf(e.target), key = e.key, to;
      if (k < 0) return;
      if (key === 'ArrowRight' || key === 'ArrowDown') to = Math.min(items.length - 1, k + 1);
      else if (key === 'ArrowLeft' || key === 'ArrowUp') to = Math.max(0, k - 1);
      else if (key === 'Home') to = 0;
      else if (key === 'End') to = items.length - 1;
      else return;
      e.preventDefault();
      items[to].focus();
    });
  }

  function calBind(el, def, table, st, node, api) {
    var box = el.querySelector('.wq-cal');
    if (!box) return;
    oneStop(box, st);
    function redraw() { api.redraw(); }
    function evRow(e) { var ev = st._evs && st._evs[+e.getAttribute('data-wq-ev')]; return ev ? ev.row : null; }
    var wasLong = pressHandlers(box, function (target) {
      if (!def.longAction) return false;
      var e = closest(target, 'data-wq-ev', box);
      if (e) { runAct(def.longAction, evRow(e), node); return true; }
      var s = closest(target, 'data-wq-slot', box);
      if (s) {
        var row = {}; row.DATA = slotDate(s.getAttribute('data-wq-slot')); row.date = row.DATA;
        runAct(def.longAction, row, node);
        return true;
      }
      return false;
    });
    // Every click inside the calendar is the calendar's: the tile's own click action belongs to its events.
    box.addEventListener('click', function (ev) {
      ev.stopPropagation();
      if (wasLong()) return;
      var t = ev.target, b = closest(t, 'data-wq-cal', box), v = closest(t, 'data-wq-view', box), m, e, s;
      var pop = box.querySelector('.wq-cal-pop');
      if (pop && !closest(t, 'data-wq-cal', box)) { pop.parentNode.removeChild(pop); }
      if (b) {
        var a = b.getAttribute('data-wq-cal');
        if (a === 'prev' || a === 'next') { st.date = calStep(st.view, st.date, a === 'prev' ? -1 : 1); api.reload(); }
        else if (a === 'today') { st.date = ymd(today()); api.reload(); }
        else if (a === 'narrower' || a === 'wider') {
          var cur = st.dw > 0 ? st.dw : 0, idx = DAY_WIDTHS.indexOf(cur);
          if (idx < 0) idx = 0;
          idx = Math.max(0, Math.min(DAY_WIDTHS.length - 1, idx + (a === 'wider' ? 1 : -1)));
          st.dw = DAY_WIDTHS[idx]; api.save(); redraw();
        } else if (a === 'groups') {
          if (pop) pop.parentNode.removeChild(pop); else groupPop(def, st, b, redraw);
        }
        return;
      }
      if (v) { st.view = v.getAttribute('data-wq-view'); api.reload(); return; }
      if ((m = closest(t, 'data-wq-more', box))) { st.date = m.getAttribute('data-wq-more'); if (viewsOf(def).indexOf('day') >= 0) st.view = 'day'; else if (viewsOf(def).indexOf('agenda') >= 0) st.view = 'agenda'; api.reload(); return; }
      if ((e = closest(t, 'data-wq-ev', box))) { runAct(def.action, evRow(e), node); return; }
      if ((s = closest(t, 'data-wq-slot', box)) && def.slotAction) {
        var row = {}; row.DATA = slotDate(s.getAttribute('data-wq-slot')); row.date = row.DATA;
        runAct(def.slotAction, row, node);
      }
    });
    var q = box.querySelector('.wq-cal-q');
    if (q) q.addEventListener('input', function () {
      st.q = q.value;
      var at = q.selectionStart;
      redraw();
      var q2 = el.querySelector('.wq-cal-q');
      if (q2) { q2.focus(); try { q2.setSelectionRange(at, at); } catch (x) { /* search inputs without selection */ } }
    });
  }

  // The range of the view before the source loads. With follow, a changed period moves the view:
  // by default to the period's start (the first period leaves the view where it is); with `anchor`
  // to the day that function gives for the period, also for the first one.
  function syncRange(def, st, params, key, rangeOf, anchor) {
    if (def.follow && params) {
      var od = params[def.follow + '_od'] || params[String(def.follow).toUpperCase() + '_OD'];
      var end = params[def.follow + '_kon'] || params[String(def.follow).toUpperCase() + '_KON'] ||
        params[def.follow + '_do'] || params[String(def.follow).toUpperCase() + '_DO'];
      if (od && od !== st.followAt) {
        if (anchor) st.date = anchor(od, end);
        else if (st.followAt !== undefined || !st.date) st.date = od;
        st.followAt = od;
      }
    }
    var r = rangeOf();
    params[key + '_od'] = ymd(r[0]);
    params[key + '_do'] = ymd(r[1]);
  }
  // The day a timeline shows for a period, as the page's data window is built: today while it lies
  // in the period, else the period's first day. So any round of the periods comes back to the view
  // of the start.
  function periodAnchor(od, end) {
    var a = pdt(od), b = pdt(end) || a, t = day0(today());
    return !a || (t >= a && t <= b) ? ymd(t) : ymd(a);
  }

  // ---- timeline -----------------------------------------------------------------------------
  var SCALES = { day: ['Dni', 14], week: ['Tygodnie', 12], month: ['Miesi\u0105ce', 6], quarter: ['Kwarta\u0142y', 4] };
  var SCALE_ZOOM = ['week', 'month', 'quarter'];
  // The row label column with its border and the grid's, and the narrowest a unit's caption stays whole
  // in (two lines of 11-px text with the unit's padding).
  var TL_LABEL_PX = 176, TL_CAPTION_PX = { day: 44, week: 60, month: 84, quarter: 72 }, TL_MS_PX = 10, TL_LINE_PX = 22;
  function tlState(def, st) {
    if (!st.scale || !SCALES[st.scale]) st.scale = SCALES[def.scale] ? def.scale : 'week';
    if (!st.date) st.date = ymd(today());
    return st;
  }
  function tlRange(scale, date) {
    var d = pdt(date) || today(), f, l, n = SCALES[scale][1];
    if (scale === 'day') { f = day0(d); l = addDays(f, n - 1); }
    else if (scale === 'week') { f = addDays(monday(d), -7); l = addDays(f, 7 * n - 1); }
    else if (scale === 'month') { f = new Date(d.getFullYear(), d.getMonth() - 1, 1); l = new Date(f.getFullYear(), f.getMonth() + n, 0); }
    else { var q = Math.floor(d.getMonth() / 3) * 3; f = new Date(d.getFullYear(), q, 1); l = new Date(f.getFullYear(), f.getMonth() + 3 * n, 0); }
    return [f, l];
  }
  function tlStep(scale, date, dir) {
    var d = pdt(date) || today(), n = SCALES[scale][1];
    if (scale === 'day') return ymd(addDays(d, dir * Math.ceil(n / 2)));
    if (scale === 'week') return ymd(addDays(d, dir * 7 * Math.ceil(n / 2)));
    if (scale === 'month') return ymd(new Date(d.getFullYear(), d.getMonth() + dir * Math.ceil(n / 2), 1));
    return ymd(new Date(d.getFullYear(), d.getMonth() + dir * 6, 1));
  }
  function tlUnits(scale, r) {
    var out = [], d = r[0];
    while (d <= r[1]) {
      var n;
      if (scale === 'day') { n = addDays(d, 1); out.push([d, n, pad(d.getDate()) + '.' + pad(d.getMonth() + 1)]); }
      else if (scale === 'week') {
        n = addDays(d, 7);
        out.push([d, n, 'tydz. ' + isoWeek(d) + ' (' + pad(d.getDate()) + '.' + pad(d.getMonth() + 1) + ')']);
      } else if (scale === 'month') { n = new Date(d.getFullYear(), d.getMonth() + 1, 1); out.push([d, n, MIES[d.getMonth()] + ' ' + d.getFullYear()]); }
      else { n = new Date(d.getFullYear(), d.getMonth() + 3, 1); out.push([d, n, ['I', 'II', 'III', 'IV'][d.getMonth() / 3] + ' kw. ' + d.getFullYear()]); }
      d = n;
    }
    return out;
  }
  // What an item says on hovering (tip) and to a screen reader (name): its text and second line, its
  // start and end (a milestone its day), its row, progress and state.
  function tlWhen(d, all, spoken) {
    var t = all || !(d.getHours() || d.getMinutes()) ? '' : ' ' + pad(d.getHours()) + ':' + pad(d.getMinutes());
    return (spoken ? d.getDate() + ' ' + MONTHS_OF[d.getMonth()] + ' ' + d.getFullYear() : pad(d.getDate()) + '.' + pad(d.getMonth() + 1) + '.' + d.getFullYear()) + t;
  }
  function tlNames(e, ms, pr, late, row) {
    var what = WQ.str(e.text) + (e.sub != null && e.sub !== '' ? ' \u2013 ' + WQ.str(e.sub) : ''), tail = [], name, tip;
    if (row) tail.push(row);
    if (pr !== null && !ms) tail.push(pr + '% wykonania');
    if (e.done) tail.push('zrobione'); else if (late) tail.push('po terminie');
    if (ms) {
      name = 'Kamie\u0144 milowy: ' + what + ', ' + tlWhen(e.s, e.all, true);
      tip = 'Kamie\u0144 milowy: ' + what + '\n' + tlWhen(e.s, e.all, false);
    } else {
      name = what + ', od ' + tlWhen(e.s, e.all, true) + ' do ' + tlWhen(e.e, e.all, true);
      tip = what + '\n' + tlWhen(e.s, e.all, false) + ' \u2013 ' + tlWhen(e.e, e.all, false);
    }
    return { name: name + (tail.length ? ', ' + tail.join(', ') : ''), tip: tip + (tail.length ? '\n' + tail.join(', ') : '') };
  }
  function tlDraw(def, table, width, st) {
    tlState(def, st);
    var now = today(), r = tlRange(st.scale, st.date), start = +r[0], end = +addDays(r[1], 1), spanMs = end - start;
    var all = events(def, table), items = [], i, j;
    for (i = 0; i < all.length; i++) if (all[i].s < end && addDays(day0(all[i].e), 1) > start) items.push(all[i]);
    var rowCol = def.row || def.group, cap = def.row ? 'Projekt / etap' : def.group ? 'Grupa / zas\u00f3b' : 'Pozycja';
    var lanes = [], byKey = {};
    for (i = 0; i < items.length; i++) {
      var k = rowCol ? col(items[i].row, rowCol) : null, key = rowCol ? String(k == null ? '' : k) : 'i' + i;
      if (!byKey.hasOwnProperty(key)) { byKey[key] = { label: rowCol ? key : String(items[i].text), items: [] }; lanes.push(byKey[key]); }
      byKey[key].items.push(items[i]);
    }
    var h = '<div class="wq-tl"><div class="wq-cal-bar"><span class="wq-cal-nav"><button type="button" data-wq-tl="prev" title="Wstecz" aria-label="Wstecz">\u2039</button>' +
      '<button type="button" data-wq-tl="today">Dzi\u015b</button><button type="button" data-wq-tl="next" title="Dalej" aria-label="Dalej">\u203a</button></span><span class="wq-cal-views">';
    for (i = 0; i < SCALE_ZOOM.length; i++)
      h += '<button type="button" data-wq-scale="' + SCALE_ZOOM[i] + '"' + (st.scale === SCALE_ZOOM[i] ? ' class="wq-on"' : '') + '>' + SCALES[SCALE_ZOOM[i]][0] + '</button>';
    h += '</span></div>';
    var gap = staticGap(def, 'tl', r);
    h += gapNote(gap);
    if (!items.length || (gap && gap.out)) return h + '<div class="wq-cal-empty">' + WQ.emptyHtml(gap && gap.out ? gap.text : 'Brak pozycji w tym okresie') + '</div></div>';
    var units = tlUnits(st.scale, r);
    // On a narrow tile a caption spans as many units as it needs to stay whole (a phone's week is a
    // few pixels wide); the ticks below still mark every unit.
    var trackPx = Math.max(60, (width || 600) - TL_LABEL_PX), span = Math.max(1, Math.ceil(TL_CAPTION_PX[st.scale] / (trackPx / units.length)));
    h += '<div class="wq-tl-grid"><div class="wq-tl-row wq-tl-head"><div class="wq-tl-lab">' + cap + '</div><div class="wq-tl-track">';
    for (i = 0; i < units.length; i += span) {
      // a short group at the end joins the one before it rather than cut its caption
      var to = units.length - (i + span) < span && i + span < units.length ? units.length : Math.min(units.length, i + span);
      var last = units[to - 1];
      var ul = (Math.max(+units[i][0], start) - start) / spanMs * 100, uw = (Math.min(+last[1], end) - Math.max(+units[i][0], start)) / spanMs * 100;
      h += '<div class="wq-tl-unit" style="left:' + ul.toFixed(3) + '%;width:' + uw.toFixed(3) + '%">' + esc(units[i][2]) + '</div>';
      if (to === units.length) break;
    }
    h += '</div></div>';
    var todayPos = (+now - start) / spanMs * 100, msHalf = TL_MS_PX / trackPx * 100;
    // Where an item lies on the track, in percent: a bar from its start (cut at the range's edges), a
    // milestone on its day.
    function place(e) {
      var s = Math.max(+e.s, start), f = Math.min(+(e.all || +e.e === +e.s ? addDays(day0(e.e), 1) : e.e), end);
      return { left: (s - start) / spanMs * 100, w: Math.max(0.4, (f - s) / spanMs * 100), day: (+e.s - start) / spanMs * 100,
        ms: def.milestone && truthy(col(e.row, def.milestone)) };
    }
    for (i = 0; i < lanes.length; i++) {
      // A milestone that would lie on a bar of its row, over its caption, goes on a line of its own under the bars.
      var spans = [], marks = [], below = false, q;
      for (j = 0; j < lanes[i].items.length; j++) { q = place(lanes[i].items[j]); (q.ms ? marks : spans).push(q); }
      for (j = 0; j < marks.length && !below; j++)
        for (q = 0; q < spans.length; q++) if (marks[j].day + msHalf > spans[q].left && marks[j].day - msHalf < spans[q].left + spans[q].w) below = true;
      // Bars of a row that overlap in time take lines of their own within the row, as a resource
      // calendar's events do: each the first line free where it starts.
      var line = {}, ends = [];
      for (j = 0; j < lanes[i].items.length; j++) {
        q = place(lanes[i].items[j]);
        if (q.ms) continue;
        for (var ln = 0; ln < ends.length && ends[ln] > q.left + 1e-9; ln++);
        ends[ln] = q.left + q.w;
        line[j] = ln;
      }
      var many = ends.length > 1, rowStyle = many ? ' style="min-height:' + (ends.length * TL_LINE_PX + 4 + (below ? 18 : 0)) + 'px"' : '';
      h += '<div class="wq-tl-row' + (below ? ' wq-tl-r2' : '') + '"' + rowStyle + '><div class="wq-tl-lab">' + esc(lanes[i].label) + '</div><div class="wq-tl-track">';
      for (j = 0; j < units.length; j++) h += '<div class="wq-tl-tick" style="left:' + ((+units[j][0] - start) / spanMs * 100).toFixed(3) + '%"></div>';
      for (j = 0; j < lanes[i].items.length; j++) {
        var e = lanes[i].items[j], at = place(e), ms = at.ms, left = at.left, w = at.w;
        var pr = e.progress != null ? Math.max(0, Math.min(100, e.progress)) : null;
        var late = e.done === false || (e.done === null && pr !== null && pr < 100) ? (+e.e < +now) : false;
        var said = tlNames(e, ms, pr, late, rowCol ? cap + ': ' + lanes[i].label : '');
        var named = ' title="' + esc(said.tip) + '" aria-label="' + esc(said.name) + '"';
        if (ms) {
          // a milestone lies on its day: one outside the range shown is not drawn (a bar is cut at the range's edge)
          if (+e.s < start || +e.s >= end) continue;
          h += '<div class="wq-tl-ms' + (late ? ' wq-cal-late' : '') + '" data-wq-ev="' + e.i + '"' + PRESS + named + ' style="left:' + at.day.toFixed(3) + '%' +
            (many && below ? ';top:' + (ends.length * TL_LINE_PX + 4) + 'px' : '') +
            (e.color ? ';--wq-ev:' + esc(e.color) : '') + '"></div>';
        } else {
          h += '<div class="wq-tl-bar' + (late ? ' wq-cal-late' : '') + (e.done ? ' wq-cal-done' : '') + '" data-wq-ev="' + e.i + '"' + PRESS + named + ' style="left:' + left.toFixed(3) + '%;width:' + w.toFixed(3) + '%' +
            (line[j] ? ';top:' + (4 + line[j] * TL_LINE_PX) + 'px' : '') +
            (e.color ? ';--wq-ev:' + esc(e.color) : '') + '">' + (pr !== null ? '<span class="wq-tl-pr" style="width:' + pr + '%"></span>' : '') +
            '<span class="wq-tl-tx">' + esc(e.text) + '</span>' + (late ? '<span class="wq-cal-lt">po terminie</span>' : '') + '</div>';
        }
      }
      if (todayPos >= 0 && todayPos <= 100) h += '<div class="wq-tl-today" style="left:' + todayPos.toFixed(3) + '%"></div>';
      h += '</div></div>';
    }
    st._evs = all;
    return h + '</div>' + WQ.ruleLegend(def) + '</div>';
  }
  function tlBind(el, def, table, st, node, api) {
    var box = el.querySelector('.wq-tl');
    if (!box) return;
    oneStop(box, st);
    box.addEventListener('click', function (ev) {
      ev.stopPropagation();
      var t = ev.target, b = closest(t, 'data-wq-tl', box), sc = closest(t, 'data-wq-scale', box), e;
      if (b) {
        var a = b.getAttribute('data-wq-tl');
        st.date = a === 'today' ? ymd(today()) : tlStep(st.scale, st.date, a === 'prev' ? -1 : 1);
        api.reload();
      } else if (sc) { st.scale = sc.getAttribute('data-wq-scale'); api.reload(); }
      else if ((e = closest(t, 'data-wq-ev', box))) {
        var item = st._evs && st._evs[+e.getAttribute('data-wq-ev')];
        if (item) runAct(def.action, item.row, node);
      }
    });
  }

  // ---- registration ---------------------------------------------------------------------------
  function register(kind, o) {
    WQ.registerTile(kind, {
      minWidth: o.minWidth,
      draw: function (def, table, width, state) { return o.draw(def, table, width, o.state(state)); },
      bind: function (el, def, table, state, node) {
        var st = o.state(state);
        var api = {
          redraw: function () {
            var focus = WQ.focusIn(el);
            el.innerHTML = o.draw(def, table, el.clientWidth || 600, st);
            o.bind(el, def, table, st, node, api);
            api.save();
            WQ.refocus(el, focus);
          },
          reload: function () { api.save(); WQ.reloadNode(node, 'widok'); },
          save: function () { WQ.saveState(); }
        };
        o.bind(el, def, table, st, node, api);
      },
      initParams: function (def, state) { o.init(def, o.state(state)); },
      syncParams: function (def, params, state) { o.sync(def, o.state(state), params); },
      prefs: function (def, state) { return o.prefs(o.state(state)); },
      applyPrefs: function (def, p, state) {
        var st = o.state(state);
        for (var k in p) if (WQ.has(p, k)) st[k] = p[k];
      }
    });
  }
  function own(state) { if (!state.cal) state.cal = {}; return state.cal; }

  register('calendar', {
    minWidth: 300, draw: calDraw, bind: calBind, state: own, init: calState,
    sync: function (def, st, params) {
      calState(def, st);
      syncRange(def, st, params, def.rangeKey || 'kal', function () { return calRange(st.view, st.date); });
    },
    prefs: function (st) { return { view: st.view, date: st.date, dw: st.dw }; }
  });
  register('timeline', {
    minWidth: 300, draw: tlDraw, bind: tlBind, state: own, init: tlState,
    sync: function (def, st, params) {
      tlState(def, st);
      syncRange(def, st, params, def.rangeKey || 'tl', function () { return tlRange(st.scale, st.date); }, periodAnchor);
    },
    // the period a remembered date belongs to comes with it: another period moves the view
    prefs: function (st) { return { scale: st.scale, date: st.date, followAt: st.followAt }; }
  });
})(window.WQ);
