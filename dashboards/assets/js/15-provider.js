/* The static data provider: an offline page's only data path, the data block the builder saved. */
(function (WQ) {
  'use strict';
  function later(fn) { setTimeout(fn, 0); }   // answers come after the current event, never inside the request

  WQ.staticProvider = function (st) {
    st = st || {};
    var at = WQ.str(st.at);
    var refusal = 'Niedost\u0119pne w wersji statycznej pulpitu (stan na ' + at + ').';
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
      return { e: 'Brak danych dla tych ustawie\u0144 \u2013 wersja statyczna (stan na ' + at +
        ') ma tylko ustawienia, z kt\u00f3rymi zosta\u0142a zapisana.' };
    }
    return {
      isStatic: true,
      at: at,
      // cb(error text or null, table, timing)
      data: function (source, params, cb) {
        var r = lookup(source, params || {});
        later(function () { cb(WQ.has(r, 'e') ? r.e : null, r.d || null, r.m || null); });
      },
      run: function (endpoint, params, cb) { later(function () { cb(refusal, null); }); },
      post: function (endpoint, body, cb) { later(function () { cb(refusal, null); }); },
      refusal: refusal
    };
  };
})(WQ);
