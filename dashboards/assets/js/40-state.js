/* Stored state (localStorage), the short-lived "_r" snapshot, themes, and the build log replay. */
(function (WQ) {
  'use strict';
  var S = WQ._s;
  var SNAP_MAX_AGE = 30 * 60 * 1000;

  // Storage that throws (private mode, full, switched off) is simply not used.
  function load(key) {
    try {
      var s = window.localStorage.getItem(key);
      return s ? JSON.parse(s) : null;
    } catch (e) { return null; }
  }
  function store(key, obj) {
    try { window.localStorage.setItem(key, JSON.stringify(obj)); return true; } catch (e) { return false; }
  }
  WQ.readState = function () {
    var st = load(S.stateKey);
    S.stored = st && typeof st === 'object' && st.v === 1 ? st : null;
    return S.stored;
  };
  WQ.saveState = function () {
    if (!S.def) return;
    var closed = {}, k, st = S.stored || {};
    for (k in S.secs) if (WQ.has(S.secs, k) && S.secs[k].def.collapsible) closed[k] = !!S.secs[k].closed;
    var out = { v: 1, tab: S.tab, vals: {}, closed: closed, tiles: tilePrefs() };
    if (st.theme !== undefined) { out.theme = st.theme; out.dark = !!st.dark; }
    if (st.bg !== undefined) out.bg = st.bg;
    S.stored = out;
    store(S.stateKey, out);
  };
  function tilePrefs() {
    var out = {};
    for (var i = 0; i < S.nodes.length; i++) {
      var n = S.nodes[i], r = S.kinds[n.def.type];
      if (r && r.prefs) { try { var p = r.prefs(n.def, n.st, n); if (p !== undefined && p !== null) out[n.secKey + '/' + n.index] = p; } catch (e) { WQ.log('error', 'prefs: ' + e.message); } }
    }
    return out;
  }

  // The snapshot for reopening the page where it was, written 250 ms after the last change.
  var snapTimer = null;
  WQ.liveSave = function () {
    if (snapTimer) clearTimeout(snapTimer);
    snapTimer = setTimeout(function () {
      snapTimer = null;
      var tiles = {};
      for (var i = 0; i < S.nodes.length; i++) {
        var n = S.nodes[i], r = S.kinds[n.def.type];
        if (r && r.snap) { try { tiles[n.id] = r.snap(n.def, n.st, n); } catch (e) { WQ.log('error', 'snap: ' + e.message); } }
      }
      store(S.stateKey + '_r', { at: new Date().getTime(), tab: S.tab, scroll: window.pageYOffset || 0, vals: WQ.filterValues(), tiles: tiles });
    }, 250);
  };
  WQ.readSnapshot = function () {
    if (String(window.location.hash || '').indexOf('wq-reload') < 0) return null;
    var s = load(S.stateKey + '_r');
    if (!s || typeof s !== 'object' || typeof s.at !== 'number') return null;
    var age = new Date().getTime() - s.at;
    if (age < 0 || age > SNAP_MAX_AGE) return null;
    WQ.log('boot', 'snapshot');
    return s;
  };
  // Values from the snapshot, each only while still valid (and allowed on a static page).
  WQ.restoreValues = function (snap) {
    if (!snap || !snap.vals) return;
    for (var i = 0; i < S.filters.length; i++) {
      var f = S.filters[i];
      if (f.def.fixed || !WQ.has(snap.vals, f.id)) continue;
      var v = WQ.str(snap.vals[f.id]);
      if (WQ.validValue(f, v) && WQ.allowed(f, v)) f.value = v;
    }
    S.restoreTiles = snap.tiles || null;
  };
  WQ.restoreClosed = function (stored) {
    var i, n, r;
    if (stored && stored.closed) for (var k in stored.closed) if (WQ.has(stored.closed, k) && S.secs[k] && S.secs[k].def.collapsible) {
      S.secs[k].closed = !!stored.closed[k];
      WQ.markSection(S.secs[k]);
    }
    for (i = 0; i < S.nodes.length; i++) {
      n = S.nodes[i]; r = S.kinds[n.def.type];
      var p = stored && stored.tiles ? stored.tiles[n.secKey + '/' + n.index] : undefined;
      if (p !== undefined && r && r.applyPrefs) { try { r.applyPrefs(n.def, p, n.st, n); } catch (e) { WQ.log('error', 'applyPrefs: ' + e.message); } }
      if (S.restoreTiles && WQ.has(S.restoreTiles, n.id) && r && r.restore) { try { r.restore(n.def, S.restoreTiles[n.id], n.st, n); } catch (e) { WQ.log('error', 'restore: ' + e.message); } }
      if (r && r.initParams) { try { r.initParams(n.def, n.st, n); } catch (e) { WQ.log('error', 'initParams: ' + e.message); } }
    }
  };

  /* Themes: the list itself comes with the tile kinds; the runtime keeps the choice. */
  WQ.THEMES = WQ.THEMES || {};
  WQ.applyTheme = function (stored) {
    var name = stored && stored.theme !== undefined ? stored.theme : S.def.theme;
    var dark = stored && stored.theme !== undefined ? !!stored.dark : !!S.def.dark;
    if (typeof WQ.resolveTheme === 'function') {
      try { var r = WQ.resolveTheme(WQ.str(name), dark); if (r) { name = r.key; dark = !!r.dark; } } catch (e) { WQ.log('error', 'theme: ' + e.message); }
    }
    S.theme = WQ.str(name);
    S.dark = dark;
    var host = WQ.byId('host');
    if (!host) return;
    host.className = host.className.replace(/\s*wq-th-\S+|\s*wq-dark/g, '') + (S.theme ? ' wq-th-' + S.theme.replace(/[^A-Za-z0-9_\-]/g, '') : '') + (dark ? ' wq-dark' : '');
    var th = WQ.THEMES[S.theme];
    if (th && typeof th.apply === 'function') { try { th.apply(host, dark); } catch (e) { WQ.log('error', 'theme: ' + e.message); } }
  };
  // A theme the user picked is remembered; the definition's theme is the default.
  WQ.setTheme = function (name, dark) {
    S.stored = S.stored || { v: 1 };
    S.stored.theme = WQ.str(name);
    S.stored.dark = !!dark;
    WQ.applyTheme(S.stored);
    if (WQ.redrawThemed) WQ.redrawThemed();
    WQ.saveState();
  };

  // The builder's log of the static data: one "load" entry per source run, before page start.
  WQ.replayBuildLog = function (st) {
    var b = st && st.build;
    if (!b) return;
    var entries = [], start = -(+b.ms || 0);
    entries.push({ t: start, k: 'load', m: 'Budowa pliku (Orvix)', reason: 'budowa pliku offline', ms: +b.ms || 0, runs: +b.runs || 0, start: WQ.str(b.start) });
    var src = st.src || {};
    for (var name in src) if (WQ.has(src, name)) {
      var sets = src[name].sets || [];
      for (var i = 0; i < sets.length; i++) {
        var m = sets[i].m;
        if (!m) continue;
        entries.push({ t: start + (+m.o || 0), k: 'load', m: name, reason: 'budowa pliku offline', ms: +m.ms || 0, timing: WQ.str(m.t), err: WQ.str(sets[i].e || '') });
      }
    }
    entries.sort(function (a, c) { return a.t - c.t; });
    // Before everything the page itself logged.
    S.diag.unshift.apply(S.diag, entries);
    if (S.diag.length > 2000) S.diag.splice(0, S.diag.length - 2000);
  };

  // The diagnostics panel opens by itself when the session asked for it.
  WQ.diagAuto = function () {
    try { return window.sessionStorage.getItem('wq-diag:' + window.location.pathname) === '1'; } catch (e) { return false; }
  };
})(WQ);
