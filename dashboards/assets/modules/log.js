/* log.js: the diagnostics panel over the runtime's diagnostics list. Ctrl+Shift+L opens and closes
   it; it remembers being open per page path for the browser tab. Everything it shows or exports is
   data written as text. */
(function (WQ) {
  'use strict';
  if (!WQ || !WQ.registerDiag) return;

  var TITLE = 'Log dzia\u0142ania pulpitu \u2013 Ctrl+Shift+L w\u0142\u0105cza i wy\u0142\u0105cza';
  var KINDS = [['', 'Wszystko'], ['boot', 'Uruchomienie'], ['load', 'Dane'], ['event', 'Zdarzenia bazy'],
    ['layout', 'Uk\u0142ad'], ['form', 'Formularze'], ['error', 'B\u0142\u0119dy']];
  var PARTS = { queue: 'kolejka', sql: 'SQL', fetch: 'pobranie', json: 'JSON', script: 'skrypt', rest: 'reszta partii',
    transfer: 'transfer', parse: 'parsowanie', draw: 'rysowanie' };
  var COLS = [['time', 'Czas'], ['ms', '+ms'], ['actor', 'Kto'], ['level', 'Poziom'], ['tile', 'Kafelek'],
    ['src', '\u0179r\u00f3d\u0142o'], ['reason', 'Pow\u00f3d'], ['text', 'Opis'], ['dur', 'Czas trwania [ms]']];
  var KEY = 'wq-diag:' + (location.pathname || '/');
  var el = null, timer = 0, shown = -1;
  var filt = { kind: '', tile: '', min: 0, q: '' };

  function pad(n, w) { n = String(n); while (n.length < (w || 2)) n = '0' + n; return n; }
  function clock(t) {
    if (t == null || t === '') return '';
    var d = new Date(t);
    if (isNaN(d.getTime())) return String(t);
    return pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds()) + '.' + pad(d.getMilliseconds(), 3);
  }
  function entries() { return (WQ.diagList && WQ.diagList()) || []; }

  var KIND_OF = { boot: 'boot', tab: 'boot', load: 'load', tile: 'load', event: 'event', layout: 'layout', form: 'form' };
  var BY_USER = { action: 1, filter: 1, nav: 1, toast: 1 };
  // An entry of the runtime's list ({t, k, m} and what its writer added) as the panel shows it.
  function view(e) {
    var err = e.k === 'error' || !!e.err, build = e.reason === 'budowa pliku offline';
    var node = e.node && WQ.diagNode ? WQ.diagNode(e.node) : null;
    return {
      time: clock((WQ._t0 ? WQ._t0() : 0) + (+e.t || 0)), ms: Math.round(+e.t || 0),
      actor: build ? 'Orvix' : BY_USER[e.k] ? 'u\u017cytkownik' : 'strona', level: err ? 'b\u0142\u0105d' : 'info',
      tile: node ? (node.title || node.id) : (e.node || ''), src: e.k === 'load' ? WQ.str(e.m) : WQ.str(e.src),
      reason: WQ.str(e.reason), text: WQ.str(e.m) + (e.err ? ': ' + e.err : '') + (e.rows != null ? ' (' + e.rows + ' wierszy)' : ''),
      dur: e.ms != null ? Math.round(+e.ms) : '', kind: err ? 'error' : (KIND_OF[e.k] || WQ.str(e.k)), timing: WQ.str(e.timing)
    };
  }
  function isError(v) { return v.kind === 'error'; }

  function visible() {
    var all = entries(), out = [], q = filt.q.toLowerCase(), i;
    for (i = 0; i < all.length; i++) {
      var v = view(all[i]);
      if (filt.kind && v.kind !== filt.kind) continue;
      if (filt.tile && v.tile !== filt.tile) continue;
      if (filt.min > 0 && !(Number(v.dur) >= filt.min)) continue;
      if (q && (v.actor + ' ' + v.tile + ' ' + v.src + ' ' + v.reason + ' ' + v.text).toLowerCase().indexOf(q) < 0) continue;
      out.push(v);
    }
    return out;
  }

  // "sql;dur=12,draw;dur=3" -> [["SQL", 12], ["rysowanie", 3]].
  function timing(t) {
    var out = [], items = String(t || '').split(','), i;
    for (i = 0; i < items.length; i++) {
      var m = /^\s*([a-z]+)\s*;\s*dur=([\d.]+)/i.exec(items[i]);
      if (m) out.push([PARTS[m[1].toLowerCase()] || m[1], Math.round(parseFloat(m[2]))]);
    }
    return out;
  }

  function tsv(list) {
    var lines = [], i, j, h = [];
    for (j = 0; j < COLS.length; j++) h.push(COLS[j][1]);
    lines.push(h.join('\t'));
    for (i = 0; i < list.length; i++) {
      var r = [];
      for (j = 0; j < COLS.length; j++) r.push(String(list[i][COLS[j][0]]).replace(/[\t\r\n]+/g, ' '));
      lines.push(r.join('\t'));
    }
    return lines.join('\n');
  }

  function sources(list) {
    var by = {}, order = [], i, lines = ['\u0179r\u00f3d\u0142o\tWczyta\u0144\t\u0141\u0105cznie [ms]\tNajd\u0142u\u017cej [ms]'];
    for (i = 0; i < list.length; i++) {
      var v = list[i];
      if (!v.src) continue;
      if (!by[v.src]) { by[v.src] = { n: 0, sum: 0, max: 0 }; order.push(v.src); }
      var d = Number(v.dur) || 0;
      by[v.src].n++; by[v.src].sum += d; by[v.src].max = Math.max(by[v.src].max, d);
    }
    for (i = 0; i < order.length; i++) {
      var s = by[order[i]];
      lines.push(order[i].replace(/[\t\r\n]+/g, ' ') + '\t' + s.n + '\t' + s.sum + '\t' + s.max);
    }
    return lines.join('\n');
  }

  function slowest(list) {
    var by = {}, names = [], i, lines = ['Kafelek\tNajd\u0142u\u017cej [ms]'];
    for (i = 0; i < list.length; i++) {
      var v = list[i], d = Number(v.dur) || 0;
      if (!v.tile) continue;
      if (!(v.tile in by)) names.push(v.tile);
      by[v.tile] = Math.max(by[v.tile] || 0, d);
    }
    names.sort(function (a, b) { return by[b] - by[a]; });
    for (i = 0; i < names.length && i < 10; i++) lines.push(names[i].replace(/[\t\r\n]+/g, ' ') + '\t' + by[names[i]]);
    return lines.join('\n');
  }

  function report() {
    var all = [], i, raw = entries();
    for (i = 0; i < raw.length; i++) all.push(view(raw[i]));
    var errs = [];
    for (i = 0; i < all.length; i++) if (isError(all[i])) errs.push(all[i]);
    return ['=== Diagnostyka pulpitu Orvix ===', 'Strona: ' + location.pathname, 'Przegl\u0105darka: ' + navigator.userAgent,
      'Wpis\u00f3w: ' + all.length + ', b\u0142\u0119d\u00f3w: ' + errs.length, '', '--- B\u0142\u0119dy ---', tsv(errs), '', '--- \u0179r\u00f3d\u0142a ---', sources(all),
      '', '--- Najwolniejsze kafelki ---', slowest(all), '', '--- Wszystkie wpisy ---', tsv(all)].join('\n');
  }

  // CSV cells are always quoted; a cell that a spreadsheet would read as a formula keeps a leading
  // apostrophe so that it stays text.
  function csvCell(v) {
    var s = String(v == null ? '' : v);
    if (/^[=+\-@\t\r]/.test(s)) s = "'" + s;
    return '"' + s.replace(/"/g, '""') + '"';
  }
  function csv(list) {
    var lines = [], i, j, h = [];
    for (j = 0; j < COLS.length; j++) h.push(csvCell(COLS[j][1]));
    lines.push(h.join(';'));
    for (i = 0; i < list.length; i++) {
      var r = [];
      for (j = 0; j < COLS.length; j++) r.push(csvCell(list[i][COLS[j][0]]));
      lines.push(r.join(';'));
    }
    return '\ufeff' + lines.join('\r\n') + '\r\n';
  }
  function json(list) {
    var out = [], i, j;
    for (i = 0; i < list.length; i++) {
      var o = {};
      for (j = 0; j < COLS.length; j++) o[COLS[j][0]] = list[i][COLS[j][0]];
      o.kind = list[i].kind;
      o.timing = list[i].timing;
      out.push(o);
    }
    return JSON.stringify(out, null, 1);
  }

  function toast(t) { if (WQ.toast) WQ.toast(t); }
  function copy(text, what) {
    function done() { toast('Skopiowano: ' + WQ.esc(what)); }
    function fallback() {
      var ta = document.createElement('textarea');
      ta.value = text; ta.style.position = 'fixed'; ta.style.opacity = '0';
      document.body.appendChild(ta); ta.select();
      var ok = false;
      try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
      document.body.removeChild(ta);
      if (ok) done(); else toast('Schowek jest niedost\u0119pny w tej przegl\u0105darce.');
    }
    panel.lastCopy = text;
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).then(done, fallback);
    else fallback();
  }
  function save(name, text, type) {
    panel.lastSave = { name: name, text: text };
    var blob = new Blob([text], { type: type });
    if (window.navigator.msSaveBlob) { window.navigator.msSaveBlob(blob, name); return; }
    var a = document.createElement('a');
    a.href = URL.createObjectURL(blob); a.download = name;
    document.body.appendChild(a); a.click();
    setTimeout(function () { URL.revokeObjectURL(a.href); document.body.removeChild(a); }, 0);
  }

  function tiles() {
    var all = entries(), seen = {}, out = [], i;
    for (i = 0; i < all.length; i++) {
      var t = view(all[i]).tile;
      if (t && !seen[t]) { seen[t] = 1; out.push(t); }
    }
    return out.sort();
  }

  function bar() {
    var h = '<select class="wq-log-kind" title="Rodzaj">', i;
    for (i = 0; i < KINDS.length; i++)
      h += '<option value="' + KINDS[i][0] + '"' + (filt.kind === KINDS[i][0] ? ' selected' : '') + '>' + KINDS[i][1] + '</option>';
    h += '</select><select class="wq-log-tile" title="Kafelek"><option value="">Wszystkie kafelki</option>';
    var ts = tiles();
    for (i = 0; i < ts.length; i++)
      h += '<option value="' + WQ.esc(ts[i]) + '"' + (filt.tile === ts[i] ? ' selected' : '') + '>' + WQ.esc(ts[i]) + '</option>';
    h += '</select><input class="wq-log-min" type="number" min="0" placeholder="min. ms" title="Najkr\u00f3tszy czas trwania [ms]" value="' +
      (filt.min || '') + '"><input class="wq-log-q" type="search" placeholder="szukaj\u2026" value="' + WQ.esc(filt.q) + '">';
    var btns = [['tab', 'Kopiuj widoczne'], ['err', 'Kopiuj b\u0142\u0119dy'], ['src', 'Kopiuj \u017ar\u00f3d\u0142a'], ['slow', 'Najwolniejsze kafelki'],
      ['rep', 'Raport diagnostyczny'], ['csv', 'Zapisz CSV'], ['json', 'Zapisz JSON'], ['clr', 'Wyczy\u015b\u0107 log']];
    for (i = 0; i < btns.length; i++) h += '<button type="button" class="wq-log-b" data-wq-log="' + btns[i][0] + '">' + btns[i][1] + '</button>';
    return h;
  }

  function rowsHtml(list) {
    var h = '<table class="wq-log-t"><thead><tr>', i, j;
    for (j = 0; j < COLS.length; j++) h += '<th>' + COLS[j][1] + '</th>';
    h += '</tr></thead><tbody>';
    for (i = 0; i < list.length; i++) {
      var v = list[i], parts = timing(v.timing);
      h += '<tr class="wq-log-' + WQ.esc(v.kind) + (isError(v) ? ' wq-log-err' : '') + '">';
      for (j = 0; j < COLS.length; j++) h += '<td class="wq-log-c-' + COLS[j][0] + '">' + WQ.esc(v[COLS[j][0]]) + '</td>';
      h += '</tr>';
      if (parts.length) {
        var p = '';
        for (j = 0; j < parts.length; j++) p += '<span class="wq-log-part">' + WQ.esc(parts[j][0]) + ' ' + parts[j][1] + ' ms</span>';
        h += '<tr class="wq-log-tm"><td colspan="' + COLS.length + '">' + p + '</td></tr>';
      }
    }
    if (!list.length) h += '<tr><td colspan="' + COLS.length + '" class="wq-log-none">Brak wpis\u00f3w spe\u0142niaj\u0105cych filtr</td></tr>';
    return h + '</tbody></table>';
  }

  function render() {
    if (!el) return;
    var list = visible();
    el.querySelector('.wq-log-bar').innerHTML = bar();
    el.querySelector('.wq-log-body').innerHTML = rowsHtml(list);
    el.querySelector('.wq-log-count').innerHTML = list.length + ' / ' + entries().length;
    shown = entries().length;
  }
  function refreshRows() {
    if (!el) return;
    var list = visible();
    el.querySelector('.wq-log-body').innerHTML = rowsHtml(list);
    el.querySelector('.wq-log-count').innerHTML = list.length + ' / ' + entries().length;
    shown = entries().length;
  }

  function onAction(what) {
    var list = visible();
    if (what === 'tab') copy(tsv(list), 'widoczne wpisy');
    else if (what === 'err') {
      var errs = [], all = entries(), i;
      for (i = 0; i < all.length; i++) if (isError(view(all[i]))) errs.push(view(all[i]));
      copy(tsv(errs), 'b\u0142\u0119dy');
    } else if (what === 'src') copy(sources(list), 'tabela \u017ar\u00f3de\u0142');
    else if (what === 'slow') copy(slowest(list), 'najwolniejsze kafelki');
    else if (what === 'rep') copy(report(), 'raport diagnostyczny');
    else if (what === 'csv') save('log-pulpitu.csv', csv(list), 'text/csv;charset=utf-8');
    else if (what === 'json') save('log-pulpitu.json', json(list), 'application/json');
    else if (what === 'clr') { if (WQ.diagClear) WQ.diagClear(); render(); }
  }

  function remember(on) {
    try {
      if (on) sessionStorage.setItem(KEY, '1'); else sessionStorage.removeItem(KEY);
    } catch (e) { /* storage off: the panel just is not reopened */ }
  }

  function open() {
    if (el) return;
    el = document.createElement('div');
    el.className = 'wq-log';
    el.setAttribute('role', 'dialog');
    el.setAttribute('aria-label', TITLE);
    el.innerHTML = '<div class="wq-log-head"><span class="wq-log-title">' + WQ.esc(TITLE) + '</span>' +
      '<span class="wq-log-count"></span><button type="button" class="wq-log-x" title="Zamknij" aria-label="Zamknij">\u00d7</button></div>' +
      '<div class="wq-log-bar"></div><div class="wq-log-body"></div>';
    document.body.appendChild(el);
    el.addEventListener('click', function (e) {
      var t = e.target;
      if (t.className === 'wq-log-x') { close(); return; }
      var a = t.getAttribute && t.getAttribute('data-wq-log');
      if (a) onAction(a);
    });
    el.addEventListener('change', function (e) {
      var t = e.target;
      if (t.className === 'wq-log-kind') filt.kind = t.value;
      else if (t.className === 'wq-log-tile') filt.tile = t.value;
      else return;
      refreshRows();
    });
    el.addEventListener('input', function (e) {
      var t = e.target;
      if (t.className === 'wq-log-min') filt.min = Math.max(0, parseFloat(t.value) || 0);
      else if (t.className === 'wq-log-q') filt.q = t.value;
      else return;
      refreshRows();
    });
    render();
    remember(true);
    // New entries arrive from the runtime at any time; the open panel follows them.
    timer = setInterval(function () { if (entries().length !== shown) refreshRows(); }, 500);
  }
  function close() {
    if (!el) return;
    clearInterval(timer);
    el.parentNode.removeChild(el);
    el = null;
    remember(false);
  }

  var panel = {
    open: open, close: close,
    toggle: function () { if (el) close(); else open(); },
    isOpen: function () { return !!el; },
    refresh: function () { if (el) refreshRows(); },
    onEntry: function () { /* the open panel's timer picks new entries up in batches */ },
    report: report, lastCopy: '', lastSave: null
  };

  // The key toggles the panel; the runtime's own handler only opens it, so it does not see the key.
  window.addEventListener('keydown', function (e) {
    if (e.ctrlKey && e.shiftKey && !e.altKey && (e.key === 'L' || e.key === 'l' || e.keyCode === 76)) {
      e.preventDefault();
      e.stopPropagation();
      panel.toggle();
    }
  }, true);

  // The runtime reopens the panel at boot when the session asks for it (wq-diag:<path>).
  WQ.registerDiag(panel);
})(window.WQ);
