/* Periods of a period filter: their dates, the parameters with suffixes, button labels and names. */
(function (WQ) {
  'use strict';
  // Dates here are whole days counted from 1970-01-01 (UTC arithmetic, no time zone or DST in the way).
  var DAY = 86400000;
  function dn(y, m0, d) { return Math.floor(Date.UTC(y, m0, d) / DAY); }
  function parts(n) { var t = new Date(n * DAY); return { y: t.getUTCFullYear(), m0: t.getUTCMonth(), d: t.getUTCDate() }; }
  function iso(n) { var p = parts(n); return p.y + '-' + WQ.pad2(p.m0 + 1) + '-' + WQ.pad2(p.d); }
  function monthStart(y, i) { return dn(y, i, 1); }         // Date.UTC carries any month index
  function monthEnd(y, i) { return dn(y, i + 1, 1) - 1; }
  function daysIn(y, m0) { return monthEnd(y, m0) - monthStart(y, m0) + 1; }
  function isoDay(s) {
    var m = /^(\d{4})-(\d{2})-(\d{2})/.exec(WQ.str(s));
    if (!m || !WQ.validYmd(+m[1], +m[2], +m[3])) return null;
    return dn(+m[1], +m[2] - 1, +m[3]);
  }
  function fromDate(d) { return dn(d.getFullYear(), d.getMonth(), d.getDate()); }
  function earlier(days, months, n) {
    if (days > 0) return n - days;
    var p = parts(n), t = parts(monthStart(p.y, p.m0 - months));
    return dn(t.y, t.m0, Math.min(p.d, daysIn(t.y, t.m0)));
  }
  var ALIAS = { m: 'month', k: 'quarter', r: 'ytd', '12': 'last12' };

  // {from, to, end, days, months, key} for a period key on the day `ref` (a Date or day number); null if unknown.
  function period(key, ref) {
    key = WQ.str(key);
    if (WQ.has(ALIAS, key)) key = ALIAS[key];
    var day = typeof ref === 'number' ? ref : fromDate(ref || WQ.now());
    var p = parts(day), y = p.y, m0 = p.m0, q0 = Math.floor(m0 / 3) * 3;
    var monday = day - ((new Date(day * DAY).getUTCDay() + 6) % 7);
    function set(from, to, end, days, months) { return { from: from, to: to, end: end, days: days, months: months, key: key }; }
    switch (key) {
      case 'today': case 'custom': return set(day, day, day, 1, 0);
      case 'week': return set(monday, monday + 6, monday + 6, 7, 0);
      case 'wtd': return set(monday, day, monday + 6, 7, 0);
      case 'month': return set(monthStart(y, m0), monthEnd(y, m0), monthEnd(y, m0), 0, 1);
      case 'mtd': return set(monthStart(y, m0), day, monthEnd(y, m0), 0, 1);
      case 'prevmonth': return set(monthStart(y, m0 - 1), monthEnd(y, m0 - 1), monthEnd(y, m0 - 1), 0, 1);
      case 'prevquarter': return set(monthStart(y, q0 - 3), monthEnd(y, q0 - 1), monthEnd(y, q0 - 1), 0, 3);
      case 'quarter': return set(monthStart(y, q0), monthEnd(y, q0 + 2), monthEnd(y, q0 + 2), 0, 3);
      case 'qtd': return set(monthStart(y, q0), day, monthEnd(y, q0 + 2), 0, 3);
      case 'year': return set(dn(y, 0, 1), dn(y, 11, 31), dn(y, 11, 31), 0, 12);
      case 'ytd': return set(dn(y, 0, 1), day, dn(y, 11, 31), 0, 12);
      case 'last12': return set(monthStart(y, m0 - 11), monthEnd(y, m0), monthEnd(y, m0), 0, 12);
    }
    var m = /^month-(\d{1,2})$/.exec(key);
    if (m) {
      var back = +m[1], end = monthEnd(y, m0 - back);
      return set(monthStart(y, m0 - back), back > 0 ? end : day, end, 0, 1);
    }
    m = /^custom:(\d{4}-\d{2}-\d{2}):(\d{4}-\d{2}-\d{2})$/.exec(key);
    if (m) {
      var a = isoDay(m[1]), b = isoDay(m[2]);
      if (a === null || b === null) return null;
      var from = Math.min(a, b), to = Math.max(a, b);
      return set(from, to, to, to - from + 1, 0);
    }
    return null;
  }
  WQ.period = period;
  WQ.isPeriod = function (key) { return period(key, 0) !== null; };

  // name_od, name_do, name_kon and, unless compare is "none", name_od1 and name_do1, into out.
  WQ.periodParams = function (out, name, key, compare, ref) {
    var p = period(key, ref);
    if (!p) return false;
    out[name + '_od'] = iso(p.from);
    out[name + '_do'] = iso(p.to);
    out[name + '_kon'] = iso(p.end);
    if (compare === 'none') return true;
    var from1, to1;
    if (compare === 'period') { from1 = earlier(p.days, p.months, p.from); to1 = earlier(p.days, p.months, p.to); }
    else if (p.days === 7) { from1 = p.from - 364; to1 = p.to - 364; }   // the same weekdays a year back
    else { from1 = earlier(0, 12, p.from); to1 = earlier(0, 12, p.to); }
    if (p.months > 0 && parts(p.to).d === daysIn(parts(p.to).y, parts(p.to).m0)) { var t = parts(to1); to1 = monthEnd(t.y, t.m0); }
    out[name + '_od1'] = iso(from1);
    out[name + '_do1'] = iso(to1);
    return true;
  };
  WQ.dayIso = iso;
  WQ.dayOf = fromDate;

  WQ.PERIOD_LABELS = { today: 'Dzi\u015b', week: 'Tydzie\u0144', wtd: 'Tydzie\u0144 do dzi\u015b', month: 'Miesi\u0105c',
    mtd: 'Miesi\u0105c do dzi\u015b', prevmonth: 'Poprzedni miesi\u0105c', quarter: 'Kwarta\u0142', qtd: 'Kwarta\u0142 do dzi\u015b',
    prevquarter: 'Poprzedni kwarta\u0142', year: 'Rok', ytd: 'Rok do dzi\u015b', last12: '12 mies.', custom: 'Zakres' };
  // A button's label; a month some months back (AddMonths) is its name and year, "Stycze\u0144 2025".
  WQ.periodLabel = function (key, ref) {
    var k = WQ.has(ALIAS, key) ? ALIAS[key] : key, p;
    if (WQ.has(WQ.PERIOD_LABELS, k)) return WQ.PERIOD_LABELS[k];
    if (/^custom:/.test(k)) return WQ.PERIOD_LABELS.custom;
    if (/^month-\d{1,2}$/.test(k) && (p = period(k, ref))) { var f = parts(p.from); return WQ.MIES_FULL[f.m0] + ' ' + f.y; }
    return k;
  };
  var ROMAN = ['I', 'II', 'III', 'IV'];
  // The display name: "Marzec 2025", "I kwarta\u0142 2025", "Rok 2025", with " (do dzi\u015b)" for the to-date periods.
  WQ.periodName = function (key, ref) {
    var p = period(key, ref);
    if (!p) return WQ.str(key);
    var k = p.key, f = parts(p.from), t = parts(p.to), todate = /^(wtd|mtd|qtd|ytd|month-0)$/.test(k) ? ' (do dzi\u015b)' : '';
    if (k === 'today') return WQ.dmy(new Date(f.y, f.m0, f.d));
    if (k === 'week' || k === 'wtd') return 'Bie\u017c\u0105cy tydzie\u0144' + todate;
    if (k === 'last12') return 'Ostatnie 12 miesi\u0119cy';
    if (p.months === 1) return WQ.MIES_FULL[f.m0] + ' ' + f.y + todate;
    if (p.months === 3) return ROMAN[f.m0 / 3] + ' kwarta\u0142 ' + f.y + todate;
    if (p.months === 12) return 'Rok ' + f.y + todate;
    return WQ.dmy(new Date(f.y, f.m0, f.d)) + ' \u2013 ' + WQ.dmy(new Date(t.y, t.m0, t.d));
  };
})(WQ);
