/* Table tile: sorting, resizing, frozen columns, the filter row, virtual rows, row rules and detail. */
(function (WQ) {
  'use strict';

  var NUM = '([-\u2212]?\\d[\\d \u00a0]*(?:[,.]\\d+)?)';
  var RANGE = new RegExp('^' + NUM + '\\s*\\.\\.\\s*' + NUM + '$');
  var CMP = new RegExp('^(>=|<=|<>|>|<|=)\\s*' + NUM + '$');
  var ONE = new RegExp('^' + NUM + '$');

  function toNum(s) { return parseFloat(s.replace(/[ \u00a0]/g, '').replace('\u2212', '-').replace(',', '.')); }
  function noBlanks(s) { return String(s).replace(/[\s\u00a0\u202f]/g, ''); }

  // The test of a column filter: `numeric` columns take a range a..b, a comparison or a number
  // against the raw value, anything else a substring of the formatted value without blanks; text
  // columns a case-insensitive substring. What is typed is only ever compared, never run.
  WQ.colFilter = function (text, numeric) {
    var t = String(text || '').replace(/^\s+|\s+$/g, ''), m, a, b, op;
    if (t === '') return null;
    if (numeric) {
      if ((m = RANGE.exec(t))) {
        a = toNum(m[1]); b = toNum(m[2]);
        return function (f, v) { return typeof v === 'number' && v >= Math.min(a, b) && v <= Math.max(a, b); };
      }
      if ((m = CMP.exec(t))) {
        op = m[1]; a = toNum(m[2]);
        return function (f, v) {
          if (typeof v !== 'number') return op === '<>';
          switch (op) {
            case '>=': return v >= a;
            case '<=': return v <= a;
            case '<>': return v !== a;
            case '>': return v > a;
            case '<': return v < a;
            default: return v === a;
          }
        };
      }
      if ((m = ONE.exec(t))) {
        a = toNum(m[1]);
        return function (f, v) { return typeof v === 'number' && v === a; };
      }
      var needle = noBlanks(t).toLowerCase();
      return function (f) { return noBlanks(f).toLowerCase().indexOf(needle) >= 0; };
    }
    var low = t.toLowerCase();
    return function (f) { return String(f).toLowerCase().indexOf(low) >= 0; };
  };
})(WQ);
