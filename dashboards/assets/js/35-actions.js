/* Actions, steps, navigation targets, the back stack, link handlers and the page's click handling. */
(function (WQ) {
  'use strict';
  var S = WQ._s;
  var SERVER_STD = { refresh: 1, browser: 1, close: 1 };

  // Registers an action for an element; returns the attribute that the element carries.
  WQ.act = function (action, ctx) {
    S.acts.push({ a: action, ctx: ctx || {} });
    return ' data-wq-act="' + (S.acts.length - 1) + '"';
  };
  function needsHost(b) {
    if (!S.isStatic) return false;
    if (b.std && WQ.has(SERVER_STD, b.std)) return true;
    return !!(b.action && b.action.type === 'script');
  }
  // Buttons of a bar (the definition's action buttons); those a static page cannot serve are left out.
  WQ.actionsHtml = function (list, ctx) {
    if (!list || !list.length) return '';
    var h = '';
    for (var i = 0; i < list.length; i++) {
      var b = list[i];
      if (needsHost(b)) continue;
      var a = b.action || (b.std ? { type: b.std } : null);
      h += '<button type="button" class="wq-btn' + (b.color ? ' wq-c-' + WQ.esc(b.color) : '') + (b.label ? '' : ' wq-ib') + '"' +
        (b.tip || b.desc ? ' title="' + WQ.esc(b.tip || b.desc) + '"' : '') + (a ? WQ.act(a, ctx) : '') + '>' + WQ.icon(b.icon) +
        (b.label ? '<span>' + WQ.esc(b.label) + '</span>' : '') + '</button>';
    }
    return h ? '<span class="wq-acts">' + h + '</span>' : '';
  };
  WQ.tileButtons = function (n) {
    var d = n.def, h = WQ.actionsHtml(d.actions, { node: n });
    if (d.more) h += '<button type="button" class="wq-btn wq-ib wq-more" title="Wi\u0119cej" aria-label="Wi\u0119cej"' + WQ.act(d.more, { node: n }) + '>&#8942;</button>';
    return h;
  };

  /* Link handlers (hosts may replace them). */
  var OPEN_AS_IS = /^(https?:|mailto:|tel:|orvix:)/i;
  // An address opened as it is only for these schemes; any other text, a javascript: or data: one
  // too, is a record link of the CRM.
  WQ.linkTarget = function (target) {
    var t = WQ.str(target).replace(/^\s+|\s+$/g, '');
    return OPEN_AS_IS.test(t) ? t : 'orvix://' + t;
  };
  WQ.onUrl = function (url) { window.open(WQ.linkTarget(url), '_blank'); };
  // Through a link handler: an address the browser refuses (no valid address: a blank in a host, a
  // broken bracket) is told as a place that cannot be reached, not left as an error of the page.
  WQ.openSafely = function (open, target) {
    try { open(target); } catch (e) {
      WQ.toast('<b>Nie mo\u017cna przej\u015b\u0107:</b> ' + WQ.esc('\u201e' + WQ.str(target) + '\u201d nie jest poprawnym adresem.'), 'warn');
      WQ.log('nav', 'link \u201e' + WQ.str(target) + '\u201d: ' + (e && e.message ? e.message : e));
    }
  };
  WQ.onOpen = function (target) {
    var t = WQ.linkTarget(target);
    if (/^https?:|^mailto:|^tel:/i.test(t)) window.open(t, '_blank'); else window.location.href = t;
  };

  /* Confirmation box */
  WQ.confirmBox = function (a, row, then) {
    var m = WQ.byId('wq-modal');
    var text = WQ.subst(WQ.esc(a.confirm), row, true);
    m.innerHTML = '<div class="wq-mbox' + (a.danger ? ' wq-danger' : '') + '"><div class="wq-mt">' + WQ.esc(a.title || 'Potwierd\u017a') + '</div>' +
      '<div class="wq-mm">' + text + '</div><div class="wq-mb"><button type="button" class="wq-btn" data-wq-no="1">Anuluj</button>' +
      '<button type="button" class="wq-btn wq-pri' + (a.danger ? ' wq-c-danger' : '') + '" data-wq-yes="1">' + WQ.esc(a.ok || 'Wykonaj') + '</button></div></div>';
    m.className = 'wq-show';
    S.modalThen = then;
    // the keyboard goes to the box, and back to what opened it
    S.modalFrom = document.activeElement;
    var b = m.querySelector(a.danger ? '[data-wq-no]' : '[data-wq-yes]');
    if (b) b.focus();
  };
  function closeModal(yes) {
    var m = WQ.byId('wq-modal'), then = S.modalThen, from = S.modalFrom;
    m.className = '';
    m.innerHTML = '';
    S.modalThen = null;
    S.modalFrom = null;
    if (from && from.focus && document.documentElement.contains(from)) from.focus();
    if (yes && then) then();
  }

  /* Filter action */
  function filterAction(a, ctx) {
    var n = ctx.node, f = WQ.findFilter(a.filter, n ? n.chain : null);
    if (!f) { stepMissing(a.filter); return; }
    var v;
    if (WQ.has(a, 'value')) v = WQ.str(a.value);
    else {
      var c = WQ.cell(ctx.row, a.field);
      if (c === undefined) {
        WQ.toast('Brak kolumny <b>' + WQ.esc(a.field) + '</b> w klikni\u0119tym elemencie \u2013 filtr nie zmieniony', 'warn');
        return;
      }
      v = WQ.str(c);
    }
    var reset = f.value === v;
    if (reset) v = f.dflt;
    if (!WQ.allowed(f, v)) { WQ.setValues([[f, v]]); return; }
    WQ.setFilter(f, v);
    if (reset) { WQ.toast('Filtr zdj\u0119ty'); return; }
    var o = WQ.optionOf(f, v);
    WQ.toast((o ? 'Pulpit zaw\u0119\u017cony do: <b>' + WQ.esc(o.label) + '</b>' : 'Zmieniono filtr \u201e' + WQ.esc(f.def.label || f.key) + '\u201d') +
      ' (kliknij ponownie, aby zdj\u0105\u0107)');
  }

  /* Copy and export of a tile's rows. A spreadsheet reads numbers and dates back from their text
     the way its locale writes them: the page is Polish, so a number has every decimal the data has
     after a decimal comma, with no unit and no grouping, and a date is dd.mm.yyyy (with hh:nn[:ss]
     when it has a time). Cells are numbers, Dates, texts or null. */
  // A value of a table column as a cell: by the column's type, or by what a numeric or date format
  // makes of a text column's value.
  var NUMERIC_FORMATS = { number: 1, money: 1, pct: 1, hours: 1, duration: 1, durationms: 1 };
  var DATE_FORMATS = { date: 1, datetime: 1, day: 1, month: 1, time: 1, relative: 1 };
  WQ.exportCell = function (v, type, format) {
    if (v === null || v === undefined || v === '') return null;
    if (typeof v === 'number') return isFinite(v) ? v : null;
    if (typeof v === 'boolean') return v ? 1 : 0;
    var n;
    if ((type === 'number' || WQ.has(NUMERIC_FORMATS, format)) && /^\s*-?\d+(\.\d+)?([eE][-+]?\d+)?\s*$/.test(v) && isFinite(n = parseFloat(v))) return n;
    if (type === 'date' || WQ.has(DATE_FORMATS, format)) { var d = /^\d{4}-\d{2}-\d{2}/.test(WQ.str(v)) ? WQ.pdt(v) : null; if (d) return d; }
    return WQ.str(v);
  };
  function rowsOf(n) {
    var r = S.kinds[n.def.type], t = n.def.source ? n.data[n.def.source] : null;
    if (r && r.textOf) { try { var x = r.textOf(n.def, t, n.st, n); if (x) return x; } catch (e) { WQ.log('error', 'textOf: ' + e.message); } }
    var out = [], cols = t && t.columns ? t.columns : [];
    var head = [];
    for (var c = 0; c < cols.length; c++) head.push(cols[c].name);
    out.push(head);
    for (var i = 0; t && t.rows && i < t.rows.length; i++) {
      var line = [];
      for (c = 0; c < cols.length; c++) line.push(WQ.exportCell(t.rows[i][c], cols[c].type, ''));
      out.push(line);
    }
    return out;
  }
  WQ.rowsOf = rowsOf;
  // A number with all its digits: the shortest text that reads back as the same double.
  function numberText(x) { return String(x).replace('.', ',').replace('e', 'E'); }
  function dateText(d) {
    var p2 = WQ.pad2, s = p2(d.getDate()) + '.' + p2(d.getMonth() + 1) + '.' + d.getFullYear();
    if (d.getHours() || d.getMinutes() || d.getSeconds()) s += ' ' + p2(d.getHours()) + ':' + p2(d.getMinutes()) + (d.getSeconds() ? ':' + p2(d.getSeconds()) : '');
    return s;
  }
  // A cell's text for the spreadsheet. A text that a spreadsheet would take for a formula (it
  // starts with =, +, -, @ or a control character) gets an apostrophe first, so that what a
  // customer typed stays text.
  function cellText(v) {
    if (v === null || v === undefined) return '';
    if (typeof v === 'number') return isFinite(v) ? numberText(v) : '';
    if (v instanceof Date) return isNaN(v.getTime()) ? '' : dateText(v);
    var s = WQ.str(v);
    return /^[=+\-@\t\r\n]/.test(s) ? "'" + s : s;
  }
  function tsv(rows) {
    var lines = [];
    for (var i = 0; i < rows.length; i++) {
      var cells = [];
      for (var j = 0; j < rows[i].length; j++) cells.push(cellText(rows[i][j]).replace(/[\t\r\n]+/g, ' '));
      lines.push(cells.join('\t'));
    }
    return lines.join('\r\n');
  }
  function csv(rows) {
    var lines = [];
    for (var i = 0; i < rows.length; i++) {
      var cells = [];
      for (var j = 0; j < rows[i].length; j++) {
        var s = cellText(rows[i][j]);
        cells.push(/[;"\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s);
      }
      lines.push(cells.join(';'));
    }
    return '\ufeff' + lines.join('\r\n') + '\r\n';
  }
  WQ.csvText = csv;
  WQ.tsvText = tsv;
  function copyText(text, done) {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(function () { done(true); }, function () { done(fallbackCopy(text)); });
    } else done(fallbackCopy(text));
  }
  function fallbackCopy(text) {
    var ta = document.createElement('textarea');
    ta.value = text;
    document.body.appendChild(ta);
    ta.select();
    var ok = false;
    try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
    document.body.removeChild(ta);
    return ok;
  }
  WQ.saveFile = function (name, blob) {
    if (window.navigator.msSaveBlob) { window.navigator.msSaveBlob(blob, name); return; }
    var a = document.createElement('a'), url = URL.createObjectURL(blob);
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    document.body.removeChild(a);
    setTimeout(function () { URL.revokeObjectURL(url); }, 1000);
  };
  function copyTable(n) {
    var rows = rowsOf(n);
    copyText(tsv(rows), function (ok) {
      if (ok) WQ.toast('Skopiowano <b>' + (rows.length - 1) + '</b> wierszy (z nag\u0142\u00f3wkiem) \u2013 wklej do Excela');
      else WQ.toast('Nie uda\u0142o si\u0119 skopiowa\u0107', 'warn');
    });
  }
  function fileName(title, dflt, ext) {
    var t = WQ.str(title).replace(/[\\\/:*?"<>|]+/g, ' ').replace(/^\s+|\s+$/g, '');
    return (t || dflt) + ext;
  }
  function exportCsv(n) {
    WQ.saveFile(fileName(n.def.title, 'tabela', '.csv'), new Blob([csv(rowsOf(n))], { type: 'text/csv;charset=utf-8' }));
  }
  function copyImage(n) {
    var tile = WQ.byId('wq-t-' + n.id), name = fileName(n.def.title, 'kafelek', '.png');
    var w = tile.offsetWidth, h = tile.offsetHeight, css = '';
    var styles = document.querySelectorAll('style');
    for (var i = 0; i < styles.length; i++) css += styles[i].textContent;
    var xml = new XMLSerializer().serializeToString(tile);
    var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="' + w + '" height="' + h + '"><foreignObject width="100%" height="100%">' +
      '<div xmlns="http://www.w3.org/1999/xhtml"><style>' + css.replace(/</g, '\\3c ') + '</style>' + xml + '</div></foreignObject></svg>';
    var img = new Image();
    img.onload = function () {
      var cv = document.createElement('canvas');
      cv.width = w; cv.height = h;
      try {
        cv.getContext('2d').drawImage(img, 0, 0);
        cv.toBlob(function (blob) {
          var save = function () { WQ.saveFile(name, blob); WQ.toast('Zapisano obraz kafelka: <b>' + WQ.esc(name) + '</b>'); };
          if (navigator.clipboard && window.ClipboardItem) {
            navigator.clipboard.write([new window.ClipboardItem({ 'image/png': blob })]).then(function () {
              WQ.toast('Skopiowano obraz kafelka \u2013 wklej (Ctrl+V)');
            }, save);
          } else save();
        }, 'image/png');
      } catch (e) { WQ.toast('Ta przegl\u0105darka nie umie zrobi\u0107 obrazu kafelka', 'warn'); }
    };
    img.onerror = function () { WQ.toast('Ta przegl\u0105darka nie umie zrobi\u0107 obrazu kafelka', 'warn'); };
    img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
  }

  /* Running an action */
  WQ.doAct = function (a, ctx) {
    ctx = ctx || {};
    if (!a) return;
    if (a.confirm && a.type !== 'script' && !ctx.confirmed) {
      WQ.confirmBox(a, ctx.row, function () { ctx.confirmed = true; WQ.doAct(a, ctx); });
      return;
    }
    var n = ctx.node, row = ctx.row;
    WQ.log('action', WQ.str(a.type), { node: n ? n.id : '' });
    switch (a.type) {
      case 'open':
        var link = WQ.subst(WQ.mobile() && a.mobileLink ? a.mobileLink : a.link, row, false);
        if (/^fly:/i.test(link)) WQ.fly(link.substring(4)); else if (link) WQ.go(link, 'open');
        break;
      case 'url': if (a.url) WQ.openSafely(function (u) { WQ.onUrl(u); }, WQ.subst(a.url, row, false)); break;
      case 'tab': WQ.showTab(a.tab); break;
      case 'refresh':
        if (n) WQ.reloadNode(n, 'od\u015bwie\u017c');
        else for (var i = 0; i < S.nodes.length; i++) if (WQ.nodeVisible(S.nodes[i]) && (!ctx.sec || S.nodes[i].secKey === ctx.sec)) WQ.loadNode(S.nodes[i], 'od\u015bwie\u017c');
        break;
      case 'maximize': if (n) WQ.maximize(n); break;
      case 'copyTable': if (n) copyTable(n); break;
      case 'copyImage': if (n) copyImage(n); break;
      case 'exportCsv': if (n) exportCsv(n); break;
      case 'filter': filterAction(a, ctx); break;
      case 'script':
        S.provider.run(a.ep, { row: row || null }, function (err) {
          if (err) WQ.toast('<b>B\u0142\u0105d:</b> ' + WQ.esc(err), 'bad');
        });
        break;
    }
    if (a.steps && a.steps.length) WQ.runSteps(a.steps, row, n);
  };

  /* Navigation */
  function norm(s) { return WQ.str(s).replace(/^\s+|\s+$/g, '').toLowerCase(); }
  function place(ti, sk, node) { return { tab: ti, sec: sk, node: node }; }
  // The place a target names, or {err: text}.
  WQ.resolve = function (target) {
    var t = WQ.str(target).replace(/^\s+|\s+$/g, ''), i, k;
    if (t.charAt(0) === '#') {
      var name = t.substring(1);
      for (i = 0; i < S.tabs.length; i++) if (S.tabs[i].anchor && S.tabs[i].anchor === name) return place(i, null, null);
      for (k in S.secs) if (WQ.has(S.secs, k) && S.secs[k].def.anchor === name) return place(S.secs[k].tab, k, null);
      for (i = 0; i < S.nodes.length; i++) if (S.nodes[i].def.anchor === name) return place(S.nodes[i].tab, S.nodes[i].secKey, S.nodes[i]);
      return { err: 'Nie ma miejsca oznaczonego \u201e#' + name + '\u201d.' };
    }
    var parts = t.split('/');
    if (parts.length < 1 || parts.length > 3 || !t) return { err: 'Nie znaleziono: \u201e' + t + '\u201d.' };
    var ti = S.tab;
    if (norm(parts[0]) !== '') {
      ti = -1;
      for (i = 0; i < S.tabs.length; i++) if (norm(S.tabs[i].title) === norm(parts[0])) { ti = i; break; }
      if (ti < 0) return { err: 'Nie ma zak\u0142adki \u201e' + WQ.str(parts[0]).replace(/^\s+|\s+$/g, '') + '\u201d.' };
    }
    if (!WQ.tabVisible(ti)) return { err: 'Zak\u0142adka \u201e' + WQ.str(S.tabs[ti].title) + '\u201d jest teraz ukryta.' };
    if (parts.length === 1) return place(ti, null, null);
    var tabTitle = WQ.str(S.tabs[ti].title);
    var secs = S.tabs[ti].sections || [];
    function tileIn(sk, title) {
      for (var j = 0; j < S.nodes.length; j++) if (S.nodes[j].tab === ti && (!sk || S.nodes[j].secKey === sk) && norm(S.nodes[j].def.title) === norm(title)) return S.nodes[j];
      return null;
    }
    if (parts.length === 2) {
      for (i = 0; i < secs.length; i++) if (norm(secs[i].title) === norm(parts[1])) return place(ti, ti + '.' + i, null);
      var tile = tileIn(null, parts[1]);
      if (tile) return place(ti, tile.secKey, tile);
      return { err: 'Na zak\u0142adce \u201e' + tabTitle + '\u201d nie ma sekcji ani kafelka \u201e' + WQ.str(parts[1]).replace(/^\s+|\s+$/g, '') + '\u201d.' };
    }
    for (i = 0; i < secs.length; i++) if (norm(secs[i].title) === norm(parts[1])) {
      var tl = tileIn(ti + '.' + i, parts[2]);
      if (tl) return place(ti, tl.secKey, tl);
    }
    return { err: 'Nie znaleziono: \u201e' + t + '\u201d.' };
  };
  function tabNamed(title) {
    for (var i = 0; i < S.tabs.length; i++) if (norm(S.tabs[i].title) === norm(title)) return true;
    return false;
  }
  function snapshot() { return { tab: S.tab, scroll: window.pageYOffset || 0, vals: WQ.filterValues() }; }
  function goPlace(p) {
    if (S.maxed) WQ.restoreMax();
    if (p.tab !== S.tab) WQ.showTab(p.tab);
    if (p.sec && S.secs[p.sec].closed) WQ.toggleSection(p.sec, false);
    var el = p.node ? WQ.byId('wq-t-' + p.node.id) : p.sec ? WQ.byId('wq-s-' + p.sec.replace('.', '-')) : WQ.byId('wq-p-' + p.tab);
    if (el && el.scrollIntoView) el.scrollIntoView();
    // a link in the tab left behind no longer holds the focus: the place reached takes it
    WQ.focusPlace(el);
    if (el) {
      WQ.setClass(el, 'wq-flash', true);
      setTimeout(function () { WQ.setClass(el, 'wq-flash', false); }, 1900);
    }
  }
  function fail(target, text) {
    WQ.toast('<b>Nie mo\u017cna przej\u015b\u0107:</b> ' + WQ.esc(text), 'warn');
    WQ.log('nav', 'SetGoTo \u201e' + target + '\u201d: ' + text);
  }
  function pushBack() {
    S.back.push(snapshot());
    if (S.back.length > 10) S.back.splice(0, S.back.length - 10);
    renderBack();
  }
  function renderBack() {
    var el = WQ.byId('wq-backs');
    if (!el) return;
    if (!S.back.length) { el.innerHTML = ''; return; }
    var last = S.back[S.back.length - 1], tt = S.tabs[last.tab] ? WQ.str(S.tabs[last.tab].title) : '';
    el.innerHTML = '<button type="button" class="wq-btn wq-back" data-wq-back="1">\u2190 Wr\u00f3\u0107' + (tt && S.tabs.length > 1 ? ': ' + WQ.esc(tt) : '') + '</button>';
  }
  WQ.onBack = function () {
    var s = S.back.pop();
    renderBack();
    if (!s) return false;
    var changes = [];
    for (var i = 0; i < S.filters.length; i++) if (WQ.has(s.vals, S.filters[i].id)) changes.push([S.filters[i], s.vals[S.filters[i].id]]);
    WQ.setValues(changes, true);
    WQ.showTab(s.tab);
    window.scrollTo(0, s.scroll);
    WQ.focusPlace(WQ.byId('wq-p-' + s.tab));
    return true;
  };
  WQ.backStack = function () { return S.back; };
  function stepMissing(key) {
    WQ.toast('<b>Brak filtra \u201e' + WQ.esc(key) + '\u201d</b> na pulpicie.', 'warn');
    WQ.log('nav', 'SetFilterValue: brak filtra \u201e' + key + '\u201d');
  }
  // Steps: filters set all at once, then the page goes to the last target (pushing the back stack).
  WQ.runSteps = function (steps, row, node) {
    var sets = [], goal = null, target = null, i;
    for (i = 0; i < steps.length; i++) if (steps[i].go) {
      target = WQ.subst(steps[i].go, row, false);
      goal = WQ.resolve(target);
      if (goal.err) { fail(target, goal.err); return; }
    }
    for (i = 0; i < steps.length; i++) {
      var s = steps[i];
      if (!WQ.has(s, 'set')) continue;
      var chain = [];
      if (goal) {
        for (var j = 0; j < S.filters.length; j++) if (S.filters[j].tab === goal.tab && S.filters[j].level === 'tab') chain.push(S.filters[j]);
        for (j = 0; j < S.filters.length; j++) if (goal.sec && S.filters[j].sec === goal.sec && S.filters[j].level === 'sec') chain.push(S.filters[j]);
      }
      var f = WQ.findFilter(s.set, chain.length ? chain : node ? node.chain : null);
      if (!f) { stepMissing(s.set); continue; }
      var v = WQ.subst(WQ.str(s.value), row, false);
      if (v === '!') v = f.value === '1' ? '' : '1';
      sets.push([f, v]);
    }
    if (goal) pushBack();
    if (sets.length) WQ.setValues(sets);
    if (goal) goPlace(goal);
  };
  // A navigation target of a link: steps ("#", "goto:", "set:"), "fly:", a place, or the link handler.
  WQ.go = function (target, why) {
    var t = WQ.str(target).replace(/^\s+|\s+$/g, '');
    if (/^(#|goto:|set:)/i.test(t)) {
      var parts = t.split(';'), steps = [];
      for (var i = 0; i < parts.length; i++) {
        var p = parts[i].replace(/^\s+|\s+$/g, '');
        if (!p) continue;
        if (p.charAt(0) === '#') steps.push({ go: p });
        else if (/^goto:/i.test(p)) steps.push({ go: p.substring(5) });
        else if (/^set:/i.test(p)) { var eq = p.indexOf('='); steps.push(eq < 0 ? { set: p.substring(4), value: '' } : { set: p.substring(4, eq), value: p.substring(eq + 1) }); }
      }
      WQ.runSteps(steps, null, null);
      return;
    }
    if (/^fly:/i.test(t)) { WQ.fly(t.substring(4)); return; }
    // A place ("Tab/Section/Tile", or a tab's title alone, as SetGoTo names them); a bare text that
    // names no tab is a record link. A tab that is hidden now says so rather than open a record.
    if (why !== 'open' && !/^[a-z][a-z0-9+.\-]*:/i.test(t) && (t.indexOf('/') > 0 || tabNamed(t))) {
      var r = WQ.resolve(t);
      if (!r.err) { pushBack(); goPlace(r); return; }
      if (t.indexOf('/') < 0) { fail(t, r.err); return; }
    }
    WQ.openSafely(function (x) { WQ.onOpen(x); }, t);
  };
  WQ.fly = function (spec) {
    var m = /^(\d+)\/(.+)$/.exec(WQ.str(spec));
    if (m && typeof WQ.select === 'function' && WQ.select(+m[1], m[2])) return;
    WQ.toast('<b>Nie mo\u017cna przej\u015b\u0107:</b> Tego punktu nie ma na widocznej mapie.', 'warn');
  };
  if (!WQ.select) WQ.select = function () { return false; };

  /* One click handler for the whole page */
  WQ._bindPage = function (host) {
    WQ.on(document, 'click', function (ev) {
      var t = ev.target || ev.srcElement, el;
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-no') || e.getAttribute('data-wq-yes'); }))) { closeModal(!!el.getAttribute('data-wq-yes')); return; }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-unmax'); }))) { WQ.restoreMax(); return; }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-back'); }))) { WQ.onBack(); return; }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-tab'); }))) { WQ.showTab(+el.getAttribute('data-wq-tab')); return; }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-sec'); }))) {
        if (!WQ.closest(t, function (e) { return e.getAttribute('data-wq-act'); }, el)) { WQ.toggleSection(el.getAttribute('data-wq-sec')); return; }
      }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-go'); }))) {
        if (ev.preventDefault) ev.preventDefault();
        WQ.go(el.getAttribute('data-wq-go'));
        return;
      }
      if ((el = WQ.closest(t, function (e) { return e.getAttribute('data-wq-act'); }))) {
        // a tile's own filters lie on its card: choosing a value is not a click on the tile
        if (WQ.closest(t, function (e) { return WQ.hasClass(e, 'wq-filters') || WQ.hasClass(e, 'wq-more-menu'); }, el)) return;
        var reg = S.acts[+el.getAttribute('data-wq-act')];
        if (!reg) return;
        var ctx = { node: reg.ctx.node, sec: reg.ctx.sec, row: reg.ctx.row };
        var rowEl = WQ.closest(t, function (e) { return e.getAttribute('data-wq-row'); }, el.parentNode);
        if (rowEl && ctx.node && ctx.node.data) ctx.row = rowAt(ctx.node, +rowEl.getAttribute('data-wq-row'));
        // A click on the tile itself substitutes the tile's first row.
        else if (!ctx.row && ctx.node && ctx.node.loaded) ctx.row = rowAt(ctx.node, 0);
        if (ev.preventDefault) ev.preventDefault();
        WQ.doAct(reg.a, ctx);
      }
    });
    WQ.on(document, 'keydown', function (ev) {
      if (ev.key === 'Escape' || ev.keyCode === 27) {
        if (WQ.byId('wq-modal').className) closeModal(false);
        else if (S.maxed) WQ.restoreMax();
        WQ.closePop(true);
      }
      WQ.trapMax(ev);
      pressKey(ev);
      if ((ev.key === 'L' || ev.key === 'l' || ev.keyCode === 76) && ev.ctrlKey && ev.shiftKey) {
        if (ev.preventDefault) ev.preventDefault();
        WQ.openDiag();
      }
    });
    WQ._bindSwipe(document);
  };
  // Enter and Space on what the mouse clicks but is no button of the browser's own (a tile with an
  // action, a table row or header, a section's title, a calendar's event): the same click. What the
  // click redraws gets the focus back.
  function pressKey(ev) {
    var t = ev.target || ev.srcElement, k = ev.key;
    if (!(k === 'Enter' || k === ' ' || k === 'Spacebar') || ev.ctrlKey || ev.altKey || ev.metaKey) return;
    if (!t || !t.getAttribute || t.getAttribute('data-wq-press') === null) return;
    if (ev.preventDefault) ev.preventDefault();
    var key = WQ.focusKey(t), scope = WQ.closest(t, function (e) { return WQ.hasClass(e, 'wq-tile') || e.id === 'wq-pop' || WQ.hasClass(e, 'wq-sec'); }) || document.body;
    WQ.fireClick(t);
    WQ.refocus(scope, key);
  }
  // A row object of the tile's main table; renderers with their own rows answer through actRow.
  function rowAt(n, i) {
    var r = S.kinds[n.def.type];
    if (r && r.actRow) { try { return r.actRow(n.def, i, n.st, n); } catch (e) { WQ.log('error', 'actRow: ' + e.message); } }
    var t = n.def.source ? n.data[n.def.source] : null;
    var rows = t ? WQ.table({ columns: t.columns, rows: t.rows && t.rows[i] ? [t.rows[i]] : [] }) : [];
    return rows[0] || null;
  }
  WQ.openDiag = function () {
    if (S.diagPanel && S.diagPanel.open) { try { S.diagPanel.open(); } catch (e) { WQ.log('error', 'diag: ' + e.message); } }
  };
})(WQ);
