/* Dashboard page runtime: the WQ namespace and the services every other file uses.
   Plain ES5 without modules: the page must run in old browsers and mobile web views too. */
var WQ = window.WQ || {};
(function (WQ) {
  'use strict';
  var t0 = new Date().getTime();
  // One dashboard per page: the runtime's state lives here.
  var S = WQ._s = { kinds: {}, minW: {}, acts: [], diag: [], filters: [], nodes: [], secs: {}, back: [] };

  WQ.version = 1;
  WQ.pnow = function () { return new Date().getTime() - t0; };
  WQ._t0 = function () { return t0; };

  var ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  WQ.esc = function (v) {
    if (v === null || v === undefined) return '';
    return String(v).replace(/[&<>"']/g, function (c) { return ESC[c]; });
  };
  WQ.has = function (o, k) { return o !== null && o !== undefined && Object.prototype.hasOwnProperty.call(o, k); };
  WQ.str = function (v) { return v === null || v === undefined ? '' : String(v); };
  WQ.same = function (a, b) { return WQ.str(a).toUpperCase() === WQ.str(b).toUpperCase(); };
  WQ.inList = function (list, v) {
    if (!list) return false;
    for (var i = 0; i < list.length; i++) if (WQ.same(list[i], v)) return true;
    return false;
  };
  WQ.byId = function (id) { return document.getElementById(id); };
  WQ.closest = function (el, test, stop) {
    while (el && el !== stop && el.nodeType === 1) { if (test(el)) return el; el = el.parentNode; }
    return null;
  };
  WQ.hasClass = function (el, c) { return (' ' + (el.className || '') + ' ').indexOf(' ' + c + ' ') >= 0; };
  WQ.setClass = function (el, c, on) {
    if (!el) return;
    var has = WQ.hasClass(el, c);
    if (on && !has) el.className = (el.className ? el.className + ' ' : '') + c;
    if (!on && has) el.className = (' ' + el.className + ' ').replace(' ' + c + ' ', ' ').replace(/^\s+|\s+$/g, '');
  };
  WQ.on = function (el, ev, fn) {
    if (el.addEventListener) el.addEventListener(ev, fn, false); else el.attachEvent('on' + ev, fn);
  };

  // Keyboard: a control that is redrawn (a filter's buttons, a sorted header, a row whose detail
  // opened) is found again in the new markup by what identifies it, and gets the focus back.
  var FOCUS_ATTRS = ['data-wq-f', 'data-v', 'data-part', 'data-wq-multi', 'data-wq-cal', 'data-wq-tl', 'data-wq-view', 'data-wq-scale',
    'data-c', 'data-wq-row', 'data-wq-ev', 'data-wq-slot', 'data-wq-more', 'data-wq-sec', 'data-wq-cald', 'data-wq-calm'];
  WQ.focusKey = function (el) {
    if (!el || el.nodeType !== 1 || el === document.body) return null;
    var sel = el.tagName.toLowerCase(), any = false;
    for (var i = 0; i < FOCUS_ATTRS.length; i++) {
      var v = el.getAttribute(FOCUS_ATTRS[i]);
      if (v !== null) { sel += '[' + FOCUS_ATTRS[i] + '="' + String(v).replace(/["\\]/g, '\\$&') + '"]'; any = true; }
    }
    if (!any && el.className && typeof el.className === 'string') sel += '.' + el.className.split(/\s+/)[0];
    return sel;
  };
  // The focused element's key when it lies inside `root`, else null.
  WQ.focusIn = function (root) {
    var a = document.activeElement;
    return root && a && a !== root && root.contains(a) ? WQ.focusKey(a) : null;
  };
  // Focuses the element of `key` inside `root`, unless the focus already is somewhere on the page.
  WQ.refocus = function (root, key) {
    if (!root || !key) return;
    var a = document.activeElement;
    if (a && a !== document.body && a !== document.documentElement && document.documentElement.contains(a)) return;
    var el = null;
    try { el = root.querySelector(key); } catch (e) { el = null; }
    if (el && el.focus) el.focus();
  };
  // What Tab stops at inside `root`, in order: enabled controls and elements with a tab index, shown.
  var FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]';
  WQ.focusables = function (root) {
    var all = root ? root.querySelectorAll(FOCUSABLE) : [], out = [], i, el;
    for (i = 0; i < all.length; i++) {
      el = all[i];
      if (el.disabled || el.getAttribute('tabindex') === '-1' || el.type === 'hidden') continue;
      if (!(el.offsetWidth || el.offsetHeight || (el.getClientRects && el.getClientRects().length))) continue;
      out.push(el);
    }
    return out;
  };
  // Where the focus was lost (on the page's body, or on a control now hidden), it goes to the first
  // control inside `place`, else to the place itself until a tile drawn there brings one
  // (WQ.focusDrawn).
  WQ.focusPlace = function (place) {
    var a = document.activeElement;
    S.focusWait = null;
    if (!place || (a && a !== document.body && document.documentElement.contains(a) && WQ.focusables(a.parentNode).indexOf(a) >= 0)) return;
    var first = WQ.focusables(place)[0];
    if (!first) { place.setAttribute('tabindex', '-1'); first = place; S.focusWait = place; }
    if (first.focus) first.focus();
  };
  WQ.focusDrawn = function (body) {
    var place = S.focusWait, first;
    if (!place || !place.contains(body)) return;
    if (document.activeElement !== place) { S.focusWait = null; return; }
    if ((first = WQ.focusables(place)[0])) { S.focusWait = null; first.focus(); }
  };

  // A click as the mouse makes it, for elements that the keyboard activates.
  WQ.fireClick = function (el) {
    var ev;
    if (typeof MouseEvent === 'function') ev = new MouseEvent('click', { bubbles: true, cancelable: true, view: window });
    else { ev = document.createEvent('MouseEvents'); ev.initMouseEvent('click', true, true, window, 1, 0, 0, 0, 0, false, false, false, false, 0, null); }
    el.dispatchEvent(ev);
  };

  // Diagnostics: a bounded list of what the page did, for the diagnostics panel.
  var DIAG_MAX = 2000;
  WQ.log = function (kind, text, extra) {
    var e = { t: WQ.pnow(), k: kind, m: WQ.str(text) };
    if (extra) for (var k in extra) if (WQ.has(extra, k)) e[k] = extra[k];
    S.diag.push(e);
    if (S.diag.length > DIAG_MAX) S.diag.splice(0, S.diag.length - DIAG_MAX);
    if (S.diagPanel && S.diagPanel.onEntry) { try { S.diagPanel.onEntry(e); } catch (x) { /* the panel is optional */ } }
    return e;
  };
  WQ.diagList = function () { return S.diag; };
  WQ.diagClear = function () { S.diag.length = 0; };
  WQ.diagState = function () {
    var waiting = 0, loaded = 0;
    for (var i = 0; i < S.nodes.length; i++) { if (S.nodes[i].wait > 0) waiting++; if (S.nodes[i].loaded) loaded++; }
    return { tab: S.tab, tiles: S.nodes.length, waiting: waiting, loaded: loaded, filters: WQ.filterValues ? WQ.filterValues() : {},
             isStatic: !!S.isStatic, at: S.st ? S.st.at : '' };
  };
  WQ.diagNode = function (id) {
    for (var i = 0; i < S.nodes.length; i++) if (S.nodes[i].id === id) {
      var n = S.nodes[i];
      return { id: n.id, type: n.def.type, title: n.def.title, tab: n.tab, sec: n.secKey, loaded: !!n.loaded, stale: !!n.stale,
               waiting: n.wait || 0, width: n.cols, bodyWidth: n.bodyW, params: n.lastParams || null, draws: n.draws || 0 };
    }
    return null;
  };
  WQ.registerDiag = function (panel) { S.diagPanel = panel; };

  // Tile kinds: built-in renderers and those of modules and added scripts register the same way.
  WQ.registerTile = function (kind, r) {
    if (!kind || !r || typeof r.draw !== 'function') throw new Error('registerTile: ' + kind);
    if (r.head === undefined) r.head = true;
    if (!r.minWidth) r.minWidth = 220;
    S.kinds[kind] = r;
    S.minW[kind] = r.minWidth;
  };
  WQ.kind = function (kind) { return S.kinds[kind] || null; };

  // Icons: the named drawings (WQ.ICONS), then the page's icon table (WQ_ICO), then "png:<name>" for a
  // picture of the CRM's icon folder. Drawings are bare shapes of a 24 x 24 box.
  var SVG_OPEN = '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">';
  WQ.hasIcon = function (name) {
    return !!name && ((WQ.ICONS && WQ.has(WQ.ICONS, name)) || (window.WQ_ICO && WQ.has(window.WQ_ICO, name)) || /^png:[A-Za-z0-9_-]+$/.test(name));
  };
  WQ.icon = function (name, cls) {
    if (!name) return '';
    var n = WQ.str(name), shapes = null, ico = window.WQ_ICO, m;
    if (WQ.ICONS && WQ.has(WQ.ICONS, n)) shapes = WQ.ICONS[n];
    else if (ico && WQ.has(ico, n)) shapes = ico[n];
    var inner;
    if (shapes !== null) inner = /^\s*<svg/i.test(shapes) ? shapes : SVG_OPEN + shapes + '</svg>';
    else if ((m = /^png:([A-Za-z0-9_-]+)$/.exec(n))) inner = '<img src="/icons/' + m[1] + '.png" alt="">';
    else inner = SVG_OPEN + '</svg>';
    return '<span class="wq-ico' + (cls ? ' ' + cls : '') + '" aria-hidden="true">' + inner + '</span>';
  };
  // The icon of a tile, a section or the page title, in the box that each theme draws its own way.
  WQ.iconBox = function (name, cls) {
    return name ? '<span class="wq-ibox' + (cls ? ' ' + cls : '') + '">' + WQ.icon(name) + '</span>' : '';
  };

  var toastTimer = null;
  // html is markup the runtime built; every value inside it has been escaped by the caller.
  WQ.toast = function (html, kind, ms) {
    var el = WQ.byId('wq-toast');
    if (!el) return;
    el.innerHTML = '<div class="wq-toast-in' + (kind ? ' wq-t-' + kind : '') + '">' + html + '</div>';
    el.className = 'wq-show';
    if (toastTimer) clearTimeout(toastTimer);
    toastTimer = setTimeout(function () { el.className = ''; toastTimer = null; }, ms || 3400);
    WQ.log('toast', el.textContent || el.innerText || '');
  };

  WQ.hexA = function (hex, a) {
    var h = WQ.str(hex).replace(/^#/, '');
    if (h.length === 3) h = h.charAt(0) + h.charAt(0) + h.charAt(1) + h.charAt(1) + h.charAt(2) + h.charAt(2);
    if (!/^[0-9a-fA-F]{6}$/.test(h)) return hex;
    return 'rgba(' + parseInt(h.substr(0, 2), 16) + ',' + parseInt(h.substr(2, 2), 16) + ',' + parseInt(h.substr(4, 2), 16) + ',' + a + ')';
  };

  WQ.emptyHtml = function (text, icon) {
    return '<div class="wq-empty">' + WQ.icon(icon || 'info') + '<span>' + WQ.esc(text || 'Brak danych') + '</span></div>';
  };

  // Table JSON ({columns:[{name,type}], rows:[[...]]}) as row objects keyed by column name.
  WQ.table = function (t) {
    var out = [];
    if (!t || !t.columns || !t.rows) return out;
    var names = [];
    for (var c = 0; c < t.columns.length; c++) names.push(t.columns[c].name);
    for (var r = 0; r < t.rows.length; r++) {
      var row = {}, src = t.rows[r];
      for (c = 0; c < names.length; c++) row[names[c]] = src[c] === undefined ? null : src[c];
      out.push(row);
    }
    return out;
  };
  // A row's value by column name, the exact name first, then without regard to case.
  WQ.cell = function (row, name) {
    if (!row) return undefined;
    if (WQ.has(row, name)) return row[name];
    var up = WQ.str(name).toUpperCase();
    for (var k in row) if (WQ.has(row, k) && k.toUpperCase() === up) return row[k];
    return undefined;
  };

  WQ.isTouch = function () { return ('ontouchstart' in window) || (navigator.maxTouchPoints || 0) > 0; };
  WQ.mobile = function () { return !!(S.def && S.def.mobile) || (window.innerWidth || 1000) < 640; };
})(WQ);
