/* Boot: the page skeleton, tabs, sections and tiles, loading through the provider, capture. */
(function (WQ) {
  'use strict';
  var S = WQ._s;
  var HAS_CONTROLS = { table: 1, list: 1, chart: 1, calendar: 1, timeline: 1, map: 1, form: 1, links: 1, file: 1 };
  var EMPTY_H = { kpi: 64, chart: 250, heatmap: 200, pivot: 240, table: 300, list: 240, stacked: 200, gauge: 190, calendar: 560, timeline: 360 };

  function secKey(ti, si) { return ti + '.' + si; }

  // Walks the definition: filters in order (dashboard, tabs, sections, tiles), tiles as nodes.
  function collect(def) {
    var i, j, tabs = def.tabs || [{ title: def.title || '', sections: def.sections || [], _implicit: true }];
    S.tabs = tabs;
    S.dashFilters = [];
    for (i = 0; def.filters && i < def.filters.length; i++) S.dashFilters.push(WQ._addFilter(def.filters[i], 'dash', -1, null));
    var tabF = [], secF = [];
    for (i = 0; i < tabs.length; i++) {
      tabF[i] = [];
      for (j = 0; tabs[i].filters && j < tabs[i].filters.length; j++) tabF[i].push(WQ._addFilter(tabs[i].filters[j], 'tab', i, null));
    }
    for (i = 0; i < tabs.length; i++) {
      secF[i] = [];
      var secs = tabs[i].sections || [];
      for (j = 0; j < secs.length; j++) {
        secF[i][j] = [];
        for (var k = 0; secs[j].filters && k < secs[j].filters.length; k++) secF[i][j].push(WQ._addFilter(secs[j].filters[k], 'sec', i, secKey(i, j)));
      }
    }
    S.tabFilters = tabF;
    S.secFilters = secF;
    for (i = 0; i < tabs.length; i++) {
      var ss = tabs[i].sections || [];
      for (j = 0; j < ss.length; j++) {
        var key = secKey(i, j), sec = ss[j];
        S.secs[key] = { key: key, tab: i, index: j, def: sec, closed: !!(sec.collapsible && sec.collapsed) };
        var chain = S.dashFilters.concat(tabF[i], secF[i][j]);
        addItems(sec.items || [], i, key, chain, [tabs[i], sec], null);
      }
    }
  }
  function addItems(items, tab, sk, chain, parents, group) {
    for (var i = 0; i < items.length; i++) {
      var it = items[i];
      if (it.type === 'group') { addItems(it.items || [], tab, sk, chain, parents.concat([it]), it); continue; }
      var own = [];
      for (var k = 0; it.filters && k < it.filters.length; k++) own.push(WQ._addFilter(it.filters[k], 'tile', tab, sk));
      var n = { id: 'n' + S.nodes.length, def: it, tab: tab, secKey: sk, chain: chain.concat(own), own: own, group: group,
                index: i, data: {}, st: {}, wait: 0, draws: 0 };
      // Refresh interval and event codes along the chain (own value, group, section, tab, dashboard policy).
      var lv = [it].concat(parents.slice().reverse()), ev = [];
      n.refresh = null;
      for (k = 0; k < lv.length; k++) {
        if (n.refresh === null && typeof lv[k].refresh === 'number') n.refresh = lv[k].refresh;
        if (lv[k].events) ev = ev.concat(lv[k].events);
      }
      if (n.refresh === null && S.def.refreshPolicy) n.refresh = S.def.refreshPolicy.interval || 0;
      if (S.def.events) ev = ev.concat(S.def.events);
      n.events = ev;
      S.nodes.push(n);
    }
  }

  /* ---- markup ---- */
  function tileMinWidth(def) {
    if (def.minWidth) return def.minWidth;
    return S.minW[def.type] || 220;
  }
  WQ.tileMinWidth = tileMinWidth;
  function tileHtml(n) {
    var d = n.def, r = S.kinds[d.type], head = !r || r.head !== false, h = '';
    var cls = 'wq-tile wq-k-' + WQ.esc(d.type) + (d.bg ? ' wq-bg-' + WQ.esc(d.bg) : '');
    if (head) {
      h += '<div class="wq-th">' + WQ.iconBox(d.icon) + '<div class="wq-tt"><div class="wq-ttl">' + WQ.text(d.title || '') + '</div>' +
        (d.subtitle ? '<div class="wq-tsub">' + WQ.text(d.subtitle) + '</div>' : '') + '</div>' + WQ.tileButtons(n) + '</div>';
    }
    // the tile's own filters, under its header, with the controls of the page's filters
    h += WQ.filtersHtml(n.own, 'wq-tfilters');
    var bh = d.height && d.height > 0 && !/^(chart|heatmap|pivot|table)$/.test(d.type) ? ' style="height:' + d.height + 'px;overflow:auto"' : '';
    var eh = d.source ? (d.type === 'chart' && d.height > 0 ? d.height + 30 : (EMPTY_H[d.type] || 200)) : 0;
    h += '<div class="wq-body" id="wq-b-' + n.id + '"' + bh + '>' + (eh ? '<div class="wq-wait" style="height:' + eh + 'px"></div>' : '') + '</div>';
    if (d.footer) h += '<div class="wq-tf">' + WQ.text(d.footer) + '</div>';
    if (d.tip) h = h.replace('class="wq-ttl"', 'class="wq-ttl" title="' + WQ.esc(d.tip) + '"');
    // A tile with an action is clicked anywhere; the keyboard reaches it as one button only where it
    // holds no controls of its own (a button holding buttons, inputs or rows is not one to a screen
    // reader): tables and lists take the action on their rows, charts on their categories.
    var controls = HAS_CONTROLS[d.type] || (d.actions && d.actions.length) || d.more || n.own.length || (d.type === 'text' && /\]\(/.test(WQ.str(d.text)));
    var click = d.action && !d.noClick ? WQ.act(d.action, { node: n }) + (controls ? '' : ' tabindex="0" role="button" data-wq-press="1"') : '';
    return '<div class="' + cls + '" id="wq-t-' + n.id + '"' + (d.anchor ? ' data-anchor="' + WQ.esc(d.anchor) + '"' : '') + '><div class="wq-card"' + click + '>' + h + '</div></div>';
  }
  function itemsHtml(items, sk, mode) {
    var h = '';
    for (var i = 0; i < items.length; i++) {
      var it = items[i];
      if (it.type === 'group') {
        if (it.newRow) h += '<div class="wq-br"></div>';
        h += '<div class="wq-group wq-g-' + WQ.esc(it.mode || 'grid') + '" data-wq-w="' + WQ.esc(it.width || 12) + '"' + (it.minWidth ? ' data-wq-min="' + (+it.minWidth) + '"' : '') + '>' +
          (it.title ? '<div class="wq-gt">' + WQ.text(it.title) + '</div>' : '') + '<div class="wq-grid">' + itemsHtml(it.items || [], sk, it.mode) + '</div></div>';
        continue;
      }
      if (it.newRow) h += '<div class="wq-br"></div>';
      for (var k = 0; k < S.nodes.length; k++) if (S.nodes[k].def === it) { h += tileHtml(S.nodes[k]); break; }
    }
    return h;
  }
  function sectionHtml(ti, si) {
    var sec = S.secs[secKey(ti, si)], d = sec.def, h = '';
    if (d.title || d.collapsible) {
      h += '<div class="wq-sh' + (d.collapsible ? ' wq-coll' : '') + '"' +
        (d.collapsible ? ' data-wq-sec="' + sec.key + '" tabindex="0" role="button" data-wq-press="1" aria-expanded="' + !sec.closed + '"' : '') + '>' +
        (d.collapsible ? '<span class="wq-chev">&#9662;</span>' : '') + WQ.iconBox(d.icon) + '<span class="wq-st">' + WQ.text(d.title || '') + '</span>' +
        WQ.actionsHtml(d.actions, {}) + '</div>';
    }
    if (d.desc) h += '<div class="wq-desc">' + WQ.markup(d.desc) + '</div>';
    h += WQ.filtersHtml(S.secFilters[ti][si]);
    h += '<div class="wq-grid">' + itemsHtml(d.items || [], sec.key) + '</div>';
    return '<section class="wq-sec' + (sec.closed ? ' wq-closed' : '') + '" id="wq-s-' + ti + '-' + si + '"' + (d.anchor ? ' data-anchor="' + WQ.esc(d.anchor) + '"' : '') + '>' + h + '</section>';
  }
  function paneHtml(ti) {
    var t = S.tabs[ti], h = WQ.filtersHtml(S.tabFilters[ti]) + WQ.actionsHtml(t.actions, {});
    for (var j = 0; t.sections && j < t.sections.length; j++) h += sectionHtml(ti, j);
    return '<div class="wq-pane" id="wq-p-' + ti + '" style="display:none"' + (t.anchor ? ' data-anchor="' + WQ.esc(t.anchor) + '"' : '') +
      (S.tabs.length > 1 ? ' role="tabpanel" aria-labelledby="wq-tb-' + ti + '"' : '') + '>' +
      (S.capture && S.tabs.length > 1 ? '<h2 class="wq-ct">' + WQ.text(t.title) + '</h2>' : '') + h + '</div>';
  }
  function tabsHtml() {
    if (S.tabs.length < 2) return '';
    var h = '';
    for (var i = 0; i < S.tabs.length; i++)
      h += '<button type="button" class="wq-tab" id="wq-tb-' + i + '" data-wq-tab="' + i + '" role="tab" aria-selected="false" aria-controls="wq-p-' + i + '">' +
        WQ.icon(S.tabs[i].icon) + WQ.text(S.tabs[i].title) + '</button>';
    return '<nav class="wq-tabs" id="wq-tabs" role="tablist">' + h + '</nav>';
  }
  // The header's second line: subtitle, dashboard-level period names and select labels, time of data.
  WQ.headerLine = function () {
    var parts = [], d = S.def, i;
    if (d.subtitle) parts.push(WQ.esc(d.subtitle));
    for (i = 0; i < S.dashFilters.length; i++) {
      var f = S.dashFilters[i];
      if (f.def.fixed) continue;
      if (f.type === 'period') parts.push(WQ.esc(WQ.filterDisplay(f)));
      if (f.type === 'select') { var o = WQ.optionOf(f, f.value); parts.push(WQ.esc(o ? o.label : WQ.str(f.def.all || 'Wszystkie').toLowerCase())); }
    }
    var when = d.footer ? '' : dataTime();
    if (when) parts.push('dane z ' + WQ.esc(when));
    return WQ.liveNames(parts.join(' \u00b7 '));
  };
  // A static page's data are as old as its "stan na" time (only hours and minutes when that is
  // today); a live page's are those of the last load.
  function dataTime() {
    var m = S.isStatic && /^(\d{2}\.\d{2}\.\d{4}) (\d{2}:\d{2})/.exec(WQ.str(S.st.at));
    if (m) return m[1] === WQ.dmy(WQ.now()) ? m[2] : m[0];
    return S.lastLoad ? WQ.pad2(S.lastLoad.getHours()) + ':' + WQ.pad2(S.lastLoad.getMinutes()) : '';
  }
  function updateHeader() { var el = WQ.byId('wq-sub'); if (el) el.innerHTML = WQ.headerLine(); }
  WQ.updateHeader = updateHeader;
  // The page frame (notices, footer, header extras) may come with the tile kinds' files.
  function frame(name, dflt) {
    if (typeof WQ[name] !== 'function') return dflt;
    try { return WQ.str(WQ[name](S.def, S.st)); } catch (e) { WQ.log('error', name + ': ' + e.message); return dflt; }
  }
  function pageHtml() {
    var d = S.def;
    var h = '<header class="wq-head"><div class="wq-h1">' + WQ.iconBox(d.icon) + '<h1 id="wq-title">' + WQ.text(d.title || 'Pulpit') + '</h1>' +
      '<div class="wq-hacts">' + WQ.actionsHtml(d.actions, {}) + '<span id="wq-backs"></span></div></div>' +
      '<div class="wq-sub" id="wq-sub"></div>' + frame('frameHeadExtra', '') + '</header>';
    var i, notices = '';
    if (d.notices) for (i = 0; i < d.notices.length; i++) {
      var nt = d.notices[i];
      notices += '<div class="wq-notice wq-n-' + WQ.esc(nt.level || nt.kind || 'info') + '">' + WQ.markup(typeof nt === 'string' ? nt : nt.text) + '</div>';
    }
    h += frame('frameNotices', notices);
    h += tabsHtml() + WQ.filtersHtml(S.dashFilters) + '<main id="wq-panes">';
    for (i = 0; i < S.tabs.length; i++) h += paneHtml(i);
    h += '</main>';
    h += frame('frameFooter', d.footer && d.footer.text ? '<footer class="wq-foot">' + WQ.markup(d.footer.text) + '</footer>' : '');
    return h;
  }

  /* ---- visibility ---- */
  function shown(o) {
    if (!o || !o.showIf) return true;
    var f = WQ.findFilter(o.showIf.key);
    return !f || WQ.str(f.value) === WQ.str(o.showIf.value);
  }
  WQ.tabVisible = function (ti) { return shown(S.tabs[ti]); };
  WQ.nodeVisible = function (n) {
    if (!S.capture && n.tab !== S.tab) return false;
    if (!WQ.tabVisible(n.tab)) return false;
    var sec = S.secs[n.secKey];
    if (sec.closed || !shown(sec.def)) return false;
    return shown(n.def);
  };
  function applyShowIf() {
    for (var i = 0; i < S.tabs.length; i++) { var b = WQ.byId('wq-tb-' + i); if (b) b.style.display = shown(S.tabs[i]) ? '' : 'none'; }
    for (var k in S.secs) if (WQ.has(S.secs, k)) {
      var s = S.secs[k], el = WQ.byId('wq-s-' + s.tab + '-' + s.index);
      if (el) el.style.display = shown(s.def) ? '' : 'none';
    }
    for (i = 0; i < S.nodes.length; i++) { var t = WQ.byId('wq-t-' + S.nodes[i].id); if (t) t.style.display = shown(S.nodes[i].def) ? '' : 'none'; }
  }

  /* ---- loading ---- */
  function nodeSources(n) {
    var list = [], d = n.def;
    if (d.source) list.push(d.source);
    if (d.spark && d.spark.source && !WQ.inList(list, d.spark.source)) list.push(d.spark.source);
    // A map draws its layers' tables too.
    if (d.layers) for (var i = 0; i < d.layers.length; i++) { var ls = d.layers[i] && d.layers[i].source; if (ls && !WQ.inList(list, ls)) list.push(ls); }
    return list;
  }
  WQ.nodeSources = nodeSources;
  // One request per distinct source and parameter set in a pass, shared by every tile that needs it.
  var pending = {};
  function request(source, params, cb) {
    var key = source.toUpperCase() + '\u0001' + JSON.stringify(params);
    if (pending[key]) { pending[key].push(cb); return; }
    pending[key] = [cb];
    var t = WQ.pnow();
    S.provider.data(source, params, function (err, table, timing) {
      var cbs = pending[key];
      delete pending[key];
      WQ.log('load', source, { ms: WQ.pnow() - t, err: err || '', rows: table && table.rows ? table.rows.length : 0, timing: timing });
      for (var i = 0; i < cbs.length; i++) cbs[i](err, table);
    });
  }
  WQ.loadNode = function (n, reason) {
    var srcs = nodeSources(n);
    n.stale = false;
    if (!srcs.length) { n.loaded = true; WQ.drawNode(n); return; }
    var P = WQ.nodeParams(n), gen = (n.gen || 0) + 1;
    n.gen = gen;
    n.lastParams = P;
    n.wait = srcs.length;
    n.err = null;
    WQ.log('tile', 'load ' + n.id + ' (' + (reason || '') + ')', { node: n.id });
    for (var i = 0; i < srcs.length; i++) (function (src) {
      request(src, P, function (err, table) {
        if (n.gen !== gen) return;
        if (err && !n.err) n.err = err;
        n.data[src] = table;
        if (--n.wait === 0) {
          n.loaded = true;
          S.lastLoad = new Date();
          updateHeader();
          WQ.drawNode(n);
          restoreScroll();
          settleWidths();
        }
      });
    })(srcs[i]);
  };
  // Printing: the sections of the shown tab that are closed print their tiles too (their titles
  // alone would say nothing of what they hold). The print style shows them; their tiles that are not
  // current are drawn at once from the page's data.
  WQ.drawClosedForPrint = function () {
    if (!S.provider || !S.provider.now) return;
    for (var i = 0; i < S.nodes.length; i++) {
      var n = S.nodes[i], sec = S.secs[n.secKey];
      if (n.tab !== S.tab || !sec.closed || n.wait || (n.loaded && !n.stale) || !WQ.tabVisible(n.tab) || !shown(sec.def) || !shown(n.def)) continue;
      var srcs = nodeSources(n), P = WQ.nodeParams(n), j, r;
      n.gen = (n.gen || 0) + 1;
      n.lastParams = P;
      n.err = null;
      n.stale = false;
      for (j = 0; j < srcs.length; j++) {
        r = S.provider.now(srcs[j], P);
        if (WQ.has(r, 'e') && !n.err) n.err = r.e;
        n.data[srcs[j]] = r.d || null;
      }
      n.loaded = true;
      WQ.log('tile', 'load ' + n.id + ' (wydruk)', { node: n.id });
      WQ.drawNode(n);
    }
  };
  // Once no tile waits, those whose width changed meanwhile are drawn again: tiles drawn taller or
  // shorter can bring or take away the page's scroll bar, and the widths of the tiles drawn before.
  function settleWidths() {
    for (var i = 0; i < S.nodes.length; i++) if (S.nodes[i].wait > 0) return;
    WQ.relayoutAll(true);
  }
  // The snapshot's scroll position, applied again once the tiles shown at start have their height.
  function restoreScroll() {
    if (S.pendingScroll === undefined) return;
    for (var i = 0; i < S.nodes.length; i++) if (S.nodes[i].wait > 0) return;
    window.scrollTo(0, S.pendingScroll);
    S.pendingScroll = undefined;
  }
  WQ.reloadNode = function (n, reason) {
    if (typeof n === 'string') n = WQ.nodeById(n);
    if (!n) return;
    if (WQ.nodeVisible(n)) WQ.loadNode(n, reason || 'reload'); else n.stale = true;
  };
  WQ.nodeById = function (id) { for (var i = 0; i < S.nodes.length; i++) if (S.nodes[i].id === id) return S.nodes[i]; return null; };
  // The tone of a tile's whole card (a KPI's colour rule): a tone word, or a colour of its own.
  // Each drawing starts plain; the kind sets the tone again when its value takes one.
  WQ.cardTone = function (n, tone, colour) {
    var body = WQ.byId('wq-b-' + n.id), card = body ? body.parentNode : null;
    if (!card) return;
    card.className = card.className.replace(/(^|\s)wq-kt-\S+/g, '') + (tone ? ' wq-kt-' + tone : '');
    card.style.background = colour || '';
  };
  WQ.errorHtml = function (text) { return '<div class="wq-err">' + WQ.esc(text) + '</div>'; };
  WQ.drawNode = function (n) {
    var body = WQ.byId('wq-b-' + n.id);
    if (!body) return;
    var r = S.kinds[n.def.type], mods = WQ.moduleWait(n.def.type);
    // its modules are still on their way: drawn when they come
    if (mods === true) { n.modWait = true; return; }
    n.draws++;
    n.themeDrawn = S.theme + (S.dark ? '/dark' : '');
    WQ.cardTone(n, '', '');
    if (n.err) { body.innerHTML = WQ.errorHtml(n.err); return; }
    if (!r) { body.innerHTML = WQ.errorHtml(mods || 'Nieznany rodzaj kafelka: ' + n.def.type); return; }
    var table = n.def.source ? n.data[n.def.source] : null, focus = WQ.focusIn(body);
    try {
      n.bodyW = body.clientWidth || n.bodyW || 0;
      body.innerHTML = r.draw(n.def, table, n.bodyW, n.st, n);
      if (r.bind) r.bind(body, n.def, table, n.st, n);
    } catch (e) {
      body.innerHTML = WQ.errorHtml(e && e.message ? e.message : String(e));
      WQ.log('error', 'Kafelek \u201e' + WQ.str(n.def.title) + '\u201d: ' + (e && e.message ? e.message : e), { node: n.id });
    }
    WQ.refocus(body, focus);
    WQ.focusDrawn(body);
    if (WQ.markCut) WQ.markCut(body.parentNode);
  };
  // Tiles whose colours the script computes from the theme (heatmap scales, colour ranges) are drawn
  // again in a newly chosen theme; the others follow it through the style sheet.
  WQ.redrawThemed = function () {
    var now = S.theme + (S.dark ? '/dark' : ''), n, r;
    for (var i = 0; i < S.nodes.length; i++) {
      n = S.nodes[i];
      r = S.kinds[n.def.type];
      if (r && r.themed && n.loaded && !n.wait && n.themeDrawn !== now) WQ.drawNode(n);
    }
  };
  // Loads what is visible and not loaded yet (or stale).
  WQ.loadVisible = function (reason) {
    for (var i = 0; i < S.nodes.length; i++) {
      var n = S.nodes[i];
      if ((!n.loaded || n.stale) && !n.wait && WQ.nodeVisible(n)) WQ.loadNode(n, reason);
    }
  };

  // After filters changed: header, live names, state, showIf, then reloads of the tiles that use them.
  WQ.afterFilters = function (changed) {
    updateHeader();
    WQ.updateLiveNames();
    applyShowIf();
    for (var i = 0; i < S.nodes.length; i++) {
      var n = S.nodes[i], hit = false;
      for (var j = 0; j < changed.length && !hit; j++) hit = n.chain.indexOf(changed[j]) >= 0 && WQ.usesFilter(n.def, changed[j].key);
      if (!hit) continue;
      if (WQ.nodeVisible(n)) WQ.loadNode(n, 'filtr'); else n.stale = true;
    }
    if (WQ.tabVisible && !WQ.tabVisible(S.tab)) WQ.showTab(firstVisibleTab());
    WQ.loadVisible('pokazany');
    WQ.saveState();
    WQ.liveSave();
  };
  function firstVisibleTab() { for (var i = 0; i < S.tabs.length; i++) if (WQ.tabVisible(i)) return i; return 0; }

  WQ.showTab = function (ti, quiet) {
    ti = +ti;
    if (!(ti >= 0 && ti < S.tabs.length)) return;
    S.tab = ti;
    for (var i = 0; i < S.tabs.length; i++) {
      var p = WQ.byId('wq-p-' + i), b = WQ.byId('wq-tb-' + i);
      if (p) p.style.display = S.capture || i === ti ? '' : 'none';
      WQ.setClass(b, 'wq-on', i === ti);
      if (b) b.setAttribute('aria-selected', i === ti ? 'true' : 'false');
    }
    WQ.log('tab', 'tab ' + ti);
    WQ.relayoutAll(true);
    WQ.loadVisible('zak\u0142adka');
    if (!quiet) { WQ.saveState(); WQ.liveSave(); }
  };
  // A section's closed mark, on the section and on its title's button.
  WQ.markSection = function (s) {
    var el = WQ.byId('wq-s-' + s.tab + '-' + s.index), head = el ? el.querySelector('[data-wq-sec]') : null;
    WQ.setClass(el, 'wq-closed', s.closed);
    if (head) head.setAttribute('aria-expanded', s.closed ? 'false' : 'true');
  };
  WQ.toggleSection = function (key, closed) {
    var s = S.secs[key];
    if (!s) return;
    s.closed = closed === undefined ? !s.closed : !!closed;
    WQ.markSection(s);
    if (!s.closed) { WQ.relayoutAll(true); WQ.loadVisible('sekcja'); }
    WQ.saveState();
  };

  /* ---- boot ---- */
  WQ.boot = function (def, opts) {
    opts = opts || {};
    S.def = def || {};
    S.stateKey = WQ.str(opts.stateKey || 'wq-state');
    WQ.log('boot', 'start');
    var stored = WQ.readState();
    var st = opts['static'];
    if (!st) {
      var el = WQ.byId(opts.staticEl || 'wq-static');
      try { st = el ? JSON.parse(el.textContent || el.innerHTML || '{}') : {}; } catch (e) { st = {}; WQ.log('error', 'wq-static: ' + e.message); }
    }
    S.st = st || {};
    S.isStatic = true;
    S.capture = !!S.st.capture;
    S.provider = WQ.staticProvider(S.st);
    WQ.replayBuildLog(S.st);
    collect(S.def);
    WQ.loadModules(S.nodes, function () {
      for (var i = 0; i < S.nodes.length; i++) {
        var n = S.nodes[i];
        if (n.modWait) { n.modWait = false; WQ.drawNode(n); }
      }
      settleWidths();
    });
    var snap = WQ.readSnapshot();
    WQ.restoreValues(snap, stored);
    var host = WQ.byId('host');
    if (!host) throw new Error('WQ.boot: no #host');
    host.className = 'wq-host' + (S.isStatic ? ' wq-static' : '') + (S.capture ? ' wq-capture' : '');
    WQ.applyTheme(stored);
    host.innerHTML = pageHtml();
    updateHeader();
    applyShowIf();
    WQ._bindFilters();
    WQ._bindPage(host);
    WQ.restoreClosed(stored);
    var tab = snap && snap.tab !== undefined ? snap.tab : stored && stored.tab !== undefined ? stored.tab : 0;
    if (!(tab >= 0 && tab < S.tabs.length) || !WQ.tabVisible(tab)) tab = firstVisibleTab();
    WQ.log('boot', 'skeleton');
    if (S.capture) { capture(); return; }
    WQ.showTab(tab, true);
    if (snap && snap.scroll) { S.pendingScroll = snap.scroll; window.scrollTo(0, snap.scroll); restoreScroll(); }
    WQ.startLayoutTimers();
    WQ.bindPrint();
    WQ.log('boot', 'ready');
    if (WQ.diagAuto()) WQ.openDiag();
  };

  // Capture: every pane shown, all visible tiles loaded, then the ready flag the screenshot step waits for.
  function capture() {
    S.tab = 0;
    for (var i = 0; i < S.tabs.length; i++) { var p = WQ.byId('wq-p-' + i); if (p) p.style.display = WQ.tabVisible(i) ? '' : 'none'; }
    WQ.relayoutAll(true);
    WQ.loadVisible('capture');
    var timer = setInterval(function () {
      for (var j = 0; j < S.nodes.length; j++) if (S.nodes[j].wait > 0) return;
      if (WQ.modulesPending()) return;
      clearInterval(timer);
      WQ.relayoutAll();
      window.WQ_READY = true;
      document.title = 'WQ-READY';
      WQ.log('boot', 'capture ready');
    }, 40);
  }
})(WQ);
