/* Layout: the 12-column grid with minimum widths, relayout on resize, maximise, swipe between tabs. */
(function (WQ) {
  'use strict';
  var S = WQ._s;
  var STANDARD = [1, 2, 3, 4, 6, 12];

  // The columns an item takes: its width, widened to the next standard width while narrower than its minimum.
  WQ.fitColumns = function (want, minPx, gridPx) {
    var c = Math.max(1, Math.min(12, Math.round(want)));
    if (gridPx * c / 12 >= minPx) return c;
    for (var i = 0; i < STANDARD.length; i++) if (STANDARD[i] > c && gridPx * STANDARD[i] / 12 >= minPx) return STANDARD[i];
    return 12;
  };

  function itemInfo(el) {
    var id = el.id && el.id.indexOf('wq-t-') === 0 ? el.id.substring(5) : null, n = id ? WQ.nodeById(id) : null;
    if (n) return { el: el, node: n, want: n.def.width === undefined || n.def.width === null ? 'auto' : n.def.width, min: WQ.tileMinWidth(n.def) };
    if (WQ.hasClass(el, 'wq-group')) {
      var w = el.getAttribute('data-wq-w');
      return { el: el, node: null, want: w === 'auto' ? 'auto' : +w || 12, min: +(el.getAttribute('data-wq-min') || 0) };
    }
    return null;
  }

  // Widths of the children of one grid, as fractions of the row. Runs of equal widths (and of "auto"
  // items) that wrap are spread evenly over the rows they need.
  WQ.layoutWidths = function (items, gridPx) {
    var out = [], i = 0;
    while (i < items.length) {
      var it = items[i];
      if (it.br) { out.push(null); i++; continue; }
      var auto = it.want === 'auto', cols = auto ? 0 : WQ.fitColumns(+it.want, it.min, gridPx);
      var j = i + 1;
      while (j < items.length && !items[j].br) {
        var a2 = items[j].want === 'auto';
        if (a2 !== auto || (!auto && WQ.fitColumns(+items[j].want, items[j].min, gridPx) !== cols)) break;
        j++;
      }
      var n = j - i, perRow;
      if (auto) {
        var minPx = 0;
        for (var k = i; k < j; k++) minPx = Math.max(minPx, items[k].min || 0);
        perRow = Math.max(1, Math.min(n, Math.floor(gridPx / Math.max(minPx, 1))));
      } else perRow = Math.max(1, Math.floor(12 / cols));
      var frac;
      if (n > perRow) { var rows = Math.ceil(n / perRow); frac = 1 / Math.ceil(n / rows); }
      else frac = auto ? 1 / n : cols / 12;
      for (k = i; k < j; k++) out.push(frac);
      i = j;
    }
    return out;
  };

  function layoutGrid(grid) {
    var kids = grid.children, items = [], els = [];
    for (var i = 0; i < kids.length; i++) {
      if (WQ.hasClass(kids[i], 'wq-br')) { items.push({ br: true }); els.push(null); continue; }
      var info = itemInfo(kids[i]);
      if (info && kids[i].style.display !== 'none') { items.push(info); els.push(info); }
    }
    var px = grid.clientWidth;
    if (!px) return;
    var widths = WQ.layoutWidths(items, px);
    for (i = 0; i < items.length; i++) {
      if (!els[i]) continue;
      var w = (Math.floor(widths[i] * 1e6) / 1e4) + '%';
      if (els[i].el.style.width !== w) els[i].el.style.width = w;
      if (els[i].node) els[i].node.cols = Math.round(widths[i] * 12 * 100) / 100;
    }
    for (i = 0; i < items.length; i++) if (els[i] && !els[i].node) {
      var inner = els[i].el.querySelector('.wq-grid');
      if (inner) layoutGrid(inner);
    }
  }

  // Lays out every visible grid; tiles whose body width changed are drawn again (every shown tile with `all`).
  WQ.relayoutAll = function (quiet, all) {
    var grids = document.querySelectorAll('#wq-panes section > .wq-grid'), redrawn = 0;
    for (var i = 0; i < grids.length; i++) if (grids[i].offsetParent !== null || S.capture) layoutGrid(grids[i]);
    for (i = 0; i < S.nodes.length; i++) {
      var n = S.nodes[i];
      if (!n.loaded || n.wait || n.maxed) continue;
      var b = WQ.byId('wq-b-' + n.id);
      if (!b || b.offsetParent === null) continue;
      var w = b.clientWidth;
      if (w && (all || Math.abs(w - (n.bodyW || 0)) >= 1)) { WQ.drawNode(n); redrawn++; }
    }
    // on paper (a resize comes while printing too) the paper's rules again
    if (S.print) fitWhole();
    if (!quiet || redrawn) WQ.log('layout', 'relayout, ' + redrawn + ' redrawn', { redrawn: redrawn });
    return redrawn;
  };

  /* Printing: the page in its theme's light colours (a dark variant's pale text would print on white
     paper), every tile of the tab shown drawn anew for the paper's width and whole (tables with all
     their rows; what is still wider than its tile scaled down to it); the print style sheet hides the
     controls. Afterwards the page is as it was. Browsers announce printing before they lay the
     page out for the paper (beforeprint) and once they have (the print media query): both redraw. */
  var beforePrint = null;
  WQ.printing = function () { return !!S.print; };
  WQ.printMode = function (on) {
    if (on) {
      if (!beforePrint) beforePrint = { theme: S.theme, dark: S.dark };
      S.print = true;
      WQ.applyTheme({ theme: beforePrint.theme, dark: false });
    } else {
      if (!beforePrint) return;
      S.print = false;
      WQ.applyTheme(beforePrint);
      beforePrint = null;
    }
    WQ.setClass(document.documentElement, 'wq-printing', on);
    if (on) WQ.drawClosedForPrint();
    WQ.relayoutAll(true, true);
  };
  // A tile whose content is wider than it (a pivot of many columns on portrait paper) takes a line of
  // its own; what is still wider is shown scaled to its width. So does a tile that runs on far past
  // the tiles beside it (a long list beside a chart), and a long tile with nothing beside it: on
  // paper either would leave the rest of every page beside it blank.
  function fitWhole() {
    var i, n, b, tile, shown = [];
    for (i = 0; i < S.nodes.length; i++) {
      n = S.nodes[i]; b = WQ.byId('wq-b-' + n.id); tile = WQ.byId('wq-t-' + n.id);
      if (!b || b.offsetParent === null || !b.clientWidth || !n.loaded || n.wait) continue;
      shown.push({ n: n, tile: tile, top: tile.offsetTop, h: wholeHeight(tile), parent: tile.parentNode });
    }
    for (i = 0; i < shown.length; i++) {
      var t = shown[i], beside = 0;
      for (var j = 0; j < shown.length; j++)
        if (j !== i && shown[j].parent === t.parent && Math.abs(shown[j].top - t.top) < 2) beside = Math.max(beside, shown[j].h);
      var long = beside ? t.h > Math.max(2 * beside, beside + RUN_ON) : t.h > RUN_ON;
      if (long && t.tile.style.width !== '100%') { t.tile.style.width = '100%'; WQ.drawNode(t.n); }
    }
    for (i = 0; i < shown.length; i++) {
      n = shown[i].n; b = WQ.byId('wq-b-' + n.id); tile = shown[i].tile;
      if (overflow(n, b) > 1 && tile.style.width !== '100%') { tile.style.width = '100%'; WQ.drawNode(n); }
      var inner = b.firstElementChild, over = overflow(n, b);
      if (inner && over > 1) inner.style.zoom = Math.floor((1 - over / (inner.scrollWidth || 1)) * 1000) / 1000;
    }
  }
  // How far (px) a tile may run on past the tiles beside it and keep its place among them on paper.
  var RUN_ON = 400;
  // A tile's height with all it holds shown, as on paper: its card without the stretch of its line
  // (the tiles of a line are as tall as the tallest), with what its boxes scroll. Browsers announce
  // printing while the page still has the screen's style (beforeprint), and lay out the pages from
  // what that left.
  function wholeHeight(tile) {
    var card = tile.firstElementChild || tile, body = card.querySelector('.wq-body'), h, i, kids, boxes;
    if (!body) return card.offsetHeight;
    h = card.offsetHeight - body.offsetHeight;
    for (kids = body.children, i = 0; i < kids.length; i++) h += kids[i].offsetHeight;
    for (boxes = body.querySelectorAll(SCROLLERS), i = 0; i < boxes.length; i++) h += Math.max(0, boxes[i].scrollHeight - boxes[i].clientHeight);
    return h;
  }
  var SCROLLERS = '.wq-tscroll, .wq-lbox, .wq-heat, .wq-pivot, .wq-cal-res';
  // How much wider than its tile's body a tile's content is.
  function overflow(n, b) {
    var inner = b.firstElementChild;
    return inner ? (inner.scrollWidth || inner.offsetWidth) - WQ.innerWidth(n, b.clientWidth) : 0;
  }
  WQ.bindPrint = function () {
    // Chromium reports the screen's media once more after beforeprint, and lays the pages out from
    // what that leaves: printing announced by the event ends with afterprint only.
    var announced = false;
    WQ.on(window, 'beforeprint', function () { announced = true; WQ.printMode(true); });
    WQ.on(window, 'afterprint', function () { announced = false; WQ.printMode(false); });
    var mq = window.matchMedia ? window.matchMedia('print') : null, onChange = function (e) { if (e.matches || !announced) WQ.printMode(!!e.matches); };
    if (mq && mq.addEventListener) mq.addEventListener('change', onChange);
    else if (mq && mq.addListener) mq.addListener(onChange);
  };

  var resizeTimer = null;
  WQ.startLayoutTimers = function () {
    WQ.on(window, 'resize', function () {
      if (resizeTimer) clearTimeout(resizeTimer);
      resizeTimer = setTimeout(function () { resizeTimer = null; WQ.relayoutAll(); }, 80);
    });
    setTimeout(function () { WQ.relayoutAll(true); }, 300);
    setTimeout(function () { WQ.relayoutAll(true); }, 1200);
  };

  /* Maximise: the tile moves into an overlay and back. The overlay is a dialog: it takes the focus on
     its close button and keeps it, and gives it back to what opened it. */
  WQ.maximize = function (n) {
    if (typeof n === 'string') n = WQ.nodeById(n);
    if (!n || S.maxed) return;
    var tile = WQ.byId('wq-t-' + n.id), ov = document.createElement('div'), from = document.activeElement;
    S.maxFrom = from && from !== document.body ? from : null;
    ov.id = 'wq-max';
    ov.className = 'wq-max';
    ov.setAttribute('role', 'dialog');
    ov.setAttribute('aria-modal', 'true');
    ov.setAttribute('aria-label', WQ.str(n.def.title) || 'Kafelek');
    ov.innerHTML = '<button type="button" class="wq-maxx" data-wq-unmax="1" title="Zamknij" aria-label="Zamknij">&times;</button>';
    var mark = document.createElement('span');
    mark.id = 'wq-max-mark';
    tile.parentNode.insertBefore(mark, tile);
    ov.appendChild(tile);
    document.body.appendChild(ov);
    S.maxed = n;
    WQ.setClass(tile, 'wq-maxed', true);
    if (n.loaded) WQ.drawNode(n);
    ov.firstChild.focus();
    WQ.log('layout', 'maximize ' + n.id);
  };
  // Tab and Shift+Tab go round the overlay's controls.
  WQ.trapMax = function (ev) {
    var ov = WQ.byId('wq-max');
    if (!ov || !S.maxed || ev.key !== 'Tab') return;
    var list = WQ.focusables(ov), a = document.activeElement, at = list.indexOf(a);
    if (!list.length) return;
    if (at < 0 || (ev.shiftKey && at === 0) || (!ev.shiftKey && at === list.length - 1)) {
      list[ev.shiftKey ? list.length - 1 : 0].focus();
      if (ev.preventDefault) ev.preventDefault();
    }
  };
  WQ.restoreMax = function () {
    var n = S.maxed;
    if (!n) return;
    var tile = WQ.byId('wq-t-' + n.id), mark = WQ.byId('wq-max-mark'), ov = WQ.byId('wq-max');
    mark.parentNode.insertBefore(tile, mark);
    mark.parentNode.removeChild(mark);
    ov.parentNode.removeChild(ov);
    WQ.setClass(tile, 'wq-maxed', false);
    S.maxed = null;
    if (n.loaded) WQ.drawNode(n);
    var from = S.maxFrom;
    S.maxFrom = null;
    if (from && from.focus && document.documentElement.contains(from)) from.focus();
    else WQ.focusPlace(tile);
  };

  /* Swipe: at least 70 px across, no steeper than 1:1.6, within 700 ms, to the next visible tab. */
  WQ.swipeTab = function (dir) {
    var t = S.tab;
    for (var k = 0; k < S.tabs.length; k++) {
      t += dir;
      if (t < 0 || t >= S.tabs.length) return false;
      if (WQ.tabVisible(t)) { WQ.showTab(t); return true; }
    }
    return false;
  };
  WQ._bindSwipe = function (host) {
    var sx = 0, sy = 0, st = 0, on = false;
    WQ.on(host, 'touchstart', function (e) {
      if (!e.touches || e.touches.length !== 1) { on = false; return; }
      sx = e.touches[0].clientX; sy = e.touches[0].clientY; st = new Date().getTime(); on = true;
    });
    WQ.on(host, 'touchend', function (e) {
      if (!on || !e.changedTouches || !e.changedTouches.length) return;
      on = false;
      var dx = e.changedTouches[0].clientX - sx, dy = e.changedTouches[0].clientY - sy, dt = new Date().getTime() - st;
      if (Math.abs(dx) >= 70 && Math.abs(dy) * 1.6 <= Math.abs(dx) && dt < 700) WQ.swipeTab(dx < 0 ? 1 : -1);
    });
  };
})(WQ);
