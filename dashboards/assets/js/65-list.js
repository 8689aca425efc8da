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
