/* Value formatting in Polish: numbers, money, dates, durations, relative times, changes. */
(function (WQ) {
  'use strict';
  var S = WQ._s;
  var NB = '\u00a0', MINUS = '\u2212', DASH = '\u2014';
  WQ.MIES = ['sty', 'lut', 'mar', 'kwi', 'maj', 'cze', 'lip', 'sie', 'wrz', 'pa\u017a', 'lis', 'gru'];
  WQ.MIES_FULL = ['Stycze\u0144', 'Luty', 'Marzec', 'Kwiecie\u0144', 'Maj', 'Czerwiec', 'Lipiec', 'Sierpie\u0144',
    'Wrzesie\u0144', 'Pa\u017adziernik', 'Listopad', 'Grudzie\u0144'];

  function pad2(n) { return n < 10 ? '0' + n : String(n); }
  WQ.pad2 = pad2;

  // Fixed decimals, half away from zero, groups of three joined by a no-break space, decimal comma.
  WQ.num = function (x, decimals, minDecimals) {
    x = Number(x);
    if (!isFinite(x)) x = 0;
    var places = decimals > 0 ? decimals : 0;
    var abs = Math.abs(x);
    // toFixed rounds the exact binary value, halves up: the same digits as the service's e-mails.
    var s = abs.toFixed(places);
    var dot = s.indexOf('.');
    var whole = dot < 0 ? s : s.substring(0, dot), frac = dot < 0 ? '' : s.substring(dot + 1);
    var out = '';
    for (var i = 0; i < whole.length; i++) {
      if (i > 0 && (whole.length - i) % 3 === 0) out += NB;
      out += whole.charAt(i);
    }
    if (minDecimals !== undefined && minDecimals !== null && minDecimals >= 0 && minDecimals < places) {
      var keep = frac.length;
      while (keep > minDecimals && frac.charAt(keep - 1) === '0') keep--;
      frac = frac.substring(0, keep);
    }
    if (frac) out += ',' + frac;
    if (x < 0 && /[1-9]/.test(s)) out = MINUS + out;
    return out;
  };
  WQ.numAuto = function (x) { x = Number(x); return WQ.num(x, x === Math.floor(x) ? 0 : 1); };
  WQ.moneyShort = function (x) {
    x = Number(x);
    if (Math.abs(x) >= 1000000) return WQ.num(x / 1000000, 2) + NB + 'mln';
    if (Math.abs(x) >= 10000) return WQ.num(x / 1000, 0) + NB + 'tys.';
    return WQ.numAuto(x);
  };
  WQ.axisNum = function (x) {
    x = Number(x);
    if (Math.abs(x) >= 1000000) return WQ.numAuto(x / 1000000) + ' mln';
    if (Math.abs(x) >= 1000) return WQ.numAuto(x / 1000) + 'k';
    return WQ.numAuto(x);
  };
  // Chart value labels: the first precision whose label fits `room` characters.
  WQ.valueLabel = function (x, room) {
    x = Number(x);
    var a = Math.abs(x), unit = '', v = x;
    if (a >= 1e9) { v = x / 1e9; unit = NB + 'mld'; } else if (a >= 1e6) { v = x / 1e6; unit = NB + 'mln'; } else if (a >= 1e4) { v = x / 1e3; unit = NB + 'tys.'; }
    var first = WQ.num(v, unit ? 1 : (v === Math.floor(v) ? 0 : 1)) + unit;
    if (!room || first.length <= room) return first;
    return WQ.num(v, 0) + unit;
  };
  WQ.duration = function (sec) {
    sec = Number(sec);
    if (!isFinite(sec)) sec = 0;
    var b = Math.abs(sec), whole = Math.floor(b), out;
    if (b < 60) out = WQ.num(b, b === Math.floor(b) ? 0 : b < 10 ? 2 : 1) + NB + 's';
    else if (b < 3600) { out = Math.floor(whole / 60) + NB + 'min'; if (whole % 60) out += ' ' + (whole % 60) + NB + 's'; }
    else if (b < 86400) { out = Math.floor(whole / 3600) + NB + 'h'; if (Math.floor(whole % 3600 / 60)) out += ' ' + Math.floor(whole % 3600 / 60) + NB + 'min'; }
    else {
      var days = Math.floor(whole / 86400);
      out = days + NB + (days === 1 ? 'dzie\u0144' : 'dni');
      if (Math.floor(whole % 86400 / 3600)) out += ' ' + Math.floor(whole % 86400 / 3600) + NB + 'h';
    }
    return sec < 0 ? MINUS + out : out;
  };

  // Dates. A date value is a Date at local midnight (or with its time); texts are ISO or Polish.
  function valid(y, m, d) { return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= new Date(y, m, 0).getDate(); }
  WQ.validYmd = valid;
  // "yyyy-mm-dd[ T]hh:nn[:ss]" or "d.m.yyyy" (points, hyphens or slashes); null when no real date.
  WQ.pdt = function (v) {
    if (v instanceof Date) return isNaN(v.getTime()) ? null : v;
    var s = WQ.str(v).replace(/^\s+|\s+$/g, ''), m;
    if ((m = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:[T ](\d{1,2}):(\d{2})(?::(\d{2}))?(?:\.\d+)?)?/.exec(s))) {
      var y = +m[1], mo = +m[2], d = +m[3];
      if (!valid(y, mo, d)) return null;
      return new Date(y, mo - 1, d, +(m[4] || 0), +(m[5] || 0), +(m[6] || 0));
    }
    if ((m = /^(\d{1,2})[.\-\/](\d{1,2})[.\-\/](\d{4})$/.exec(s))) {
      if (!valid(+m[3], +m[2], +m[1])) return null;
      return new Date(+m[3], +m[2] - 1, +m[1]);
    }
    return null;
  };
  WQ.ymd = function (d) { return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()); };
  WQ.dmy = function (d) { return pad2(d.getDate()) + '.' + pad2(d.getMonth() + 1) + '.' + d.getFullYear(); };
  WQ.now = function () {
    var n = S.def && S.def.now ? WQ.pdt(S.def.now) : null;
    var d = n || new Date();
    return new Date(d.getFullYear(), d.getMonth(), d.getDate());
  };
  WQ.dayKind = function (d) {
    var h = S.def && S.def.holidays, key = WQ.ymd(d);
    if (h && WQ.has(h, key)) return { kind: 'holiday', name: h[key] };
    var w = d.getDay();
    return { kind: w === 6 ? 'saturday' : w === 0 ? 'sunday' : 'day', name: '' };
  };

  function isNumberish(v) { return typeof v === 'number' || (typeof v === 'string' && /^\s*-?\d+(\.\d+)?([eE][-+]?\d+)?\s*$/.test(v)); }
  function dateParts(v) {
    var m = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?/.exec(WQ.str(v));
    if (!m || +m[2] < 1 || +m[2] > 12 || +m[3] < 1) return null;
    return { y: +m[1], m: +m[2], d: +m[3], h: +(m[4] || 0), n: +(m[5] || 0), s: +(m[6] || 0) };
  }
  function dateText(p) { return pad2(p.d) + '.' + pad2(p.m) + '.' + p.y; }
  // The instant relative texts count from: the definition's `now` (a bare date at the clock's time
  // of day), else the browser's clock.
  function nowInstant() {
    var s = S.def && S.def.now ? WQ.str(S.def.now) : '', d = s ? WQ.pdt(s) : null, c = new Date();
    if (!d) return c;
    return /\d[T ]\d\d:\d\d/.test(s) ? d : new Date(d.getFullYear(), d.getMonth(), d.getDate(), c.getHours(), c.getMinutes(), c.getSeconds());
  }
  function relative(p) {
    var now = nowInstant(), then = new Date(p.y, p.m - 1, p.d, p.h, p.n, p.s);
    var diff = (then.getTime() - now.getTime()) / 1000, a = Math.abs(diff), past = diff < 0;
    var today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
    var dayDiff = Math.round((new Date(p.y, p.m - 1, p.d).getTime() - today.getTime()) / 86400000);
    if (a < 60) return past ? 'przed chwil\u0105' : 'za chwil\u0119';
    if (a < 3600 || (dayDiff === 0 && a < 86400)) {
      var t = a < 3600 ? Math.floor(a / 60) + NB + 'min' : Math.floor(a / 3600) + NB + 'h';
      return past ? t + ' temu' : 'za ' + t;
    }
    if (dayDiff === -1) return 'wczoraj';
    if (dayDiff === 1) return 'jutro';
    var days = Math.abs(dayDiff) + NB + (Math.abs(dayDiff) === 1 ? 'dzie\u0144' : 'dni');
    return dayDiff < 0 ? days + ' temu' : 'za ' + days;
  }

  // A value in a format word; opts: decimals, decMin, unit, short (tile values shorten money).
  WQ.fmt = function (v, format, opts) {
    opts = opts || {};
    if (v === null || v === undefined || v === '') return DASH;
    var f = format || 'number', p, x = Number(v), unit = opts.unit, val;
    // Numbers of the data arrive as JSON numbers; a text column's "3.000" stays text unless the
    // format itself is numeric.
    var numeric = typeof v === 'number' || isNumberish(v);
    var hasDec = typeof v === 'number' && opts.decimals !== undefined && opts.decimals !== null && opts.decimals >= 0;
    switch (f) {
      case 'money':
        if (!numeric) return WQ.str(v);
        val = hasDec ? WQ.num(x, opts.decimals, opts.decMin) : opts.short ? WQ.moneyShort(x) : WQ.num(x, 0);
        if (unit === undefined) unit = 'z\u0142';
        break;
      case 'pct':
        if (!numeric) return WQ.str(v);
        val = WQ.num(x, hasDec ? opts.decimals : 1, opts.decMin);
        if (unit === undefined) unit = '%';
        break;
      case 'hours':
        if (!numeric) return WQ.str(v);
        val = WQ.num(x, hasDec ? opts.decimals : 1, opts.decMin);
        if (unit === undefined) unit = 'h';
        break;
      case 'text': return WQ.str(v);
      case 'date': p = dateParts(v); return p ? dateText(p) : WQ.str(v);
      case 'month': p = dateParts(v); return p ? WQ.MIES[p.m - 1] + ' ' + p.y : WQ.str(v);
      case 'day': p = dateParts(v); return p ? pad2(p.d) + '.' + pad2(p.m) : WQ.str(v);
      case 'datetime':
        p = dateParts(v);
        return p ? dateText(p) + (p.h || p.n ? ' ' + pad2(p.h) + ':' + pad2(p.n) : '') : WQ.str(v);
      case 'time': p = dateParts(v); return p ? pad2(p.h) + ':' + pad2(p.n) + ':' + pad2(p.s) : WQ.str(v).substring(0, 8);
      case 'relative': p = dateParts(v); return p ? relative(p) : WQ.str(v);
      case 'duration': val = WQ.duration(x); break;
      case 'durationms': val = Math.abs(x) >= 1000 ? WQ.duration(x / 1000) : WQ.num(x, 0) + NB + 'ms'; break;
      default:
        if (typeof v !== 'number') { p = dateParts(v); return p ? dateText(p) + (p.h || p.n ? ' ' + pad2(p.h) + ':' + pad2(p.n) : '') : WQ.str(v); }
        val = hasDec ? WQ.num(x, opts.decimals, opts.decMin) : WQ.numAuto(x);
    }
    return unit ? val + NB + unit : val;
  };

  // A change against the previous value: {text, dir: 'up'|'down'|'flat'|'none', good: true|false|null}.
  WQ.change = function (cur, prev, format, lowerIsBetter, inList) {
    var c = Number(cur), p = Number(prev);
    if (prev === null || prev === undefined || prev === '' || !isFinite(p) || p === 0) {
      if (inList && c > 0) return { text: 'nowe', dir: 'none', good: null };
      return { text: DASH, dir: 'none', good: null };
    }
    var d = format === 'pct' ? c - p : (c - p) / Math.abs(p) * 100;
    var unit = format === 'pct' ? NB + 'pkt' : '%';
    if (Math.abs(d) < 0.05) return { text: '\u25ba 0' + (format === 'pct' ? unit : '%'), dir: 'flat', good: null };
    var up = d > 0;
    return { text: (up ? '\u25b2 ' : '\u25bc ') + WQ.num(Math.abs(d), 1) + unit, dir: up ? 'up' : 'down', good: lowerIsBetter ? !up : up };
  };
})(WQ);
