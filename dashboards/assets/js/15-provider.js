/* The static data provider: an offline page's only data path, the data block the builder saved. */
(function (WQ) {
  'use strict';
  function later(fn) { setTimeout(fn, 0); }   // answers come after the current event, never inside the request

  WQ.staticProvider = function (st) {
    st = st || {};
    var at = WQ.str(st.at);
    var refusal = 'Niedost\u0119pne w wersji statycznej pulpitu (stan na ' + at + ').';
    var missing = 'Brak danych dla tych ustawie\u0144 \u2013 wersja statyczna (stan na ' + at + ') ma tylko ustawienia, z kt\u00f3rymi zosta\u0142a zapisana.';
    function lookup(source, params) {
      var src = st.src || {}, name = WQ.str(source), entry = src[name.toUpperCase()];
      if (!entry) return { e: 'Brak danych \u017ar\u00f3d\u0142a \u201e' + name + '\u201d w wersji statycznej.' };
      var want = {};
      for (var k in params) if (WQ.has(params, k) && params[k] !== null && params[k] !== undefined) want[k.toUpperCase()] = WQ.str(params[k]);
      var keys = entry.keys || [], sets = entry.sets || [];
      for (var i = 0; i < sets.length; i++) {
        var p = {}, sp = sets[i].p || {};
        for (var pk in sp) if (WQ.has(sp, pk)) p[pk.toUpperCase()] = sp[pk];
        var ok = true;
        for (var j = 0; j < keys.length && ok; j++) {
          var key = WQ.str(keys[j]).toUpperCase();
          ok = WQ.str(p[key]) === (WQ.has(want, key) ? want[key] : '');
        }
        if (ok) return WQ.has(sets[i], 'e') ? { e: WQ.str(sets[i].e), m: sets[i].m } : { d: sets[i].d, m: sets[i].m };
      }
      return { e: missing };
    }
    return {
      isStatic: true,
      at: at,
      // The answer at once, {e: error text} or {d: table}: what printing draws from (a page laid
      // out for paper is printed before any later answer could come).
      now: function (source, params) { return lookup(source, params || {}); },
      // cb(error text or null, table, timing)
      data: function (source, params, cb) {
        var r = lookup(source, params || {});
        later(function () { cb(WQ.has(r, 'e') ? r.e : null, r.d || null, r.m || null); });
      },
      // The dates the data of a calendar or timeline window `name` cover: {from, to} (yyyy-mm-dd) or null.
      window: function (source, name) {
        var entry = (st.src || {})[WQ.str(source).toUpperCase()], w = entry && entry.win, key = WQ.str(name).toUpperCase();
        return w && w[key + '_OD'] && w[key + '_DO'] ? { from: WQ.str(w[key + '_OD']), to: WQ.str(w[key + '_DO']) } : null;
      },
      run: function (endpoint, params, cb) { later(function () { cb(refusal, null); }); },
      post: function (endpoint, body, cb) { later(function () { cb(refusal, null); }); },
      refusal: refusal,
      missing: missing
    };
  };

  // What a tile that shows the days first..last (Dates) of window `name` of its source must say
  // about a static page's data: null when the page holds them all, else {out, text}.
  WQ.staticGap = function (source, name, first, last) {
    var p = WQ._s.provider, w = p && p.window ? p.window(source, name) : null, from, to;
    if (!w || !(from = WQ.pdt(w.from)) || !(to = WQ.pdt(w.to))) return null;
    if (last < from || first > to) return { out: true, text: p.missing };
    if (first < from || last > to)
      return { out: false, text: 'Wersja statyczna pulpitu (stan na ' + p.at + ') ma dane tylko od ' + WQ.dmy(from) + ' do ' + WQ.dmy(to) + '.' };
    return null;
  };
})(WQ);
