/* The page frame: notices, the engine warning, the mock-up mark, the theme picker, the footer's
   version line, the "more" menu, tooltips, toasts and the picture viewer. */
(function (WQ) {
  'use strict';

  var esc = WQ.esc, S = WQ._s, TOAST_MS = 3400, TIP_GAP = 14;

  function two(n) { return (n < 10 ? '0' : '') + n; }
  function byId(id) { return document.getElementById(id); }

  // ---- tooltips -----------------------------------------------------------------------------

  function tipEl() {
    var el = byId('wq-tip');
    if (!el) {
      el = document.createElement('div');
      el.id = 'wq-tip';
      document.body.appendChild(el);
    }
    return el;
  }

  // Places the tooltip 14 px from the pointer, inside the window.
  function placeTip(el, e) {
    var w = el.offsetWidth, h = el.offsetHeight, vw = window.innerWidth || document.documentElement.clientWidth;
    var vh = window.innerHeight || document.documentElement.clientHeight, x = e.clientX + TIP_GAP, y = e.clientY + TIP_GAP;
    if (x + w > vw - 2) x = Math.max(2, e.clientX - TIP_GAP - w);
    if (y + h > vh - 2) y = Math.max(2, e.clientY - TIP_GAP - h);
    el.style.left = x + 'px';
    el.style.top = y + 'px';
  }

  // `html` is markup built by the runtime with every data value escaped.
  WQ.tipShow = function (html, e) {
    var el = tipEl();
    el.innerHTML = html;
    el.className = 'wq-show';
    placeTip(el, e);
  };
  WQ.tipHide = function () {
    var el = byId('wq-tip');
    if (el) el.className = '';
  };

  var tipOwner = null;
  function tipTarget(t) {
    while (t && t.getAttribute) {
      if (t.getAttribute('data-tip') !== null) return t;
      t = t.parentNode;
    }
    return null;
  }
  function onMove(e) {
    var t = tipTarget(e.target);
    if (t) {
      var el = tipEl();
      if (t !== tipOwner) {
        tipOwner = t;
        el.textContent = t.getAttribute('data-tip');
        el.className = 'wq-show';
      }
      placeTip(el, e);
    } else if (tipOwner) {
      tipOwner = null;
      WQ.tipHide();
    }
  }

  // ---- cut texts ----------------------------------------------------------------------------

  // A text cut to fit (ending in "\u2026") carries its whole in its title, which hovering shows; on a
  // touch screen, with nothing to hover with, a tap on it shows the whole in the tooltip.
  var CUTTABLE = '.wq-ttl, .wq-li-label, .wq-li-sub, .wq-li-f .wq-pill, .wq-file-name, .wq-cal-rl, .wq-tl-lab';
  WQ.markCut = function (root) {
    var els = root && root.querySelectorAll ? root.querySelectorAll(CUTTABLE) : [], i, el, cut;
    for (i = 0; i < els.length; i++) {
      el = els[i];
      cut = el.scrollWidth > el.clientWidth + 1;
      if (cut) {
        if (!el.getAttribute('title')) { el.setAttribute('title', el.textContent); el.setAttribute('data-wq-own', '1'); }
        el.setAttribute('data-wq-whole', '1');
      } else if (el.getAttribute('data-wq-whole')) {
        el.removeAttribute('data-wq-whole');
        if (el.getAttribute('data-wq-own')) { el.removeAttribute('title'); el.removeAttribute('data-wq-own'); }
      }
    }
  };
  var tapped = null;
  function onTap(e) {
    if (!WQ.isTouch()) return;
    var el = WQ.closest(e.target, function (x) { return x.getAttribute('data-wq-whole') !== null; }, null);
    if (el && el.getAttribute('title')) {
      tapped = el;
      WQ.tipShow(esc(el.getAttribute('title')), e);
    } else if (tapped) {
      tapped = null;
      WQ.tipHide();
    }
  }

  // ---- picture viewer -----------------------------------------------------------------------

  WQ.lightbox = function (src, caption) {
    var box = document.createElement('div');
    box.className = 'wq-lightbox';
    box.setAttribute('role', 'dialog');
    box.innerHTML = '<button type="button" class="wq-lb-x" title="Zamknij" aria-label="Zamknij">\u00d7</button><img src="' + esc(WQ.safeImageSrc(src)) + '" alt="' + esc(caption) + '">' +
      (caption ? '<div class="wq-lb-cap">' + esc(caption) + '</div>' : '');
    function close() {
      if (box.parentNode) box.parentNode.removeChild(box);
      document.removeEventListener('keydown', key, true);
    }
    function key(e) { if (e.key === 'Escape' || e.keyCode === 27) { close(); if (e.stopPropagation) e.stopPropagation(); } }
    WQ.on(box, 'click', close);
    document.addEventListener('keydown', key, true);
    document.body.appendChild(box);
  };

  // ---- actions of links, files, rows --------------------------------------------------------

  var HOST_ONLY = { refresh: 1, browser: 1, close: 1 };
  // The data-wq-act attribute of a link object, empty when a static page cannot run it.
  WQ.linkAttr = function (l, ctx) {
    var a = l.action || (l.std ? { type: l.std } : null);
    if (!a) return '';
    if (S.isStatic && (a.type === 'script' || (l.std && HOST_ONLY[l.std]))) return ' disabled';
    return WQ.act(a, ctx || {});
  };
  // A cell's link: a navigation target or an address; one the browser refuses is only logged.
  WQ.openLink = function (target) {
    if (!target) return;
    try { WQ.go(target, 'link'); } catch (e) { WQ.log('error', 'link: ' + (e && e.message ? e.message : e)); }
  };
  // A record link of a file ("Otw\u00f3rz"), through the runtime's link handler.
  WQ.openRecord = function (target) { WQ.openSafely(function (x) { WQ.onOpen(x); }, target); };
  WQ.formPost = function (def, values, cb) { S.provider.post(def.endpoint, values, function (err) { cb(err || null); }); };

  // ---- notices ------------------------------------------------------------------------------

  // The hash of a notice: 5381, then h = h * 33 + code unit, kept to 31 bits; base 36.
  WQ.noticeHash = function (title, text) {
    var s = WQ.str(title) + '\n' + WQ.str(text), h = 5381, i;
    for (i = 0; i < s.length; i++) h = (h * 33 + s.charCodeAt(i)) % 2147483648;
    return h.toString(36);
  };

  var pageKey = '';
  function noticeKey(i, nt) { return 'wq-ntc:' + pageKey + ':' + i + ':' + WQ.noticeHash(nt.title, nt.text); }
  function storeGet(k) { try { return window.localStorage.getItem(k); } catch (e) { return null; } }
  function storeSet(k, v) { try { window.localStorage.setItem(k, v); } catch (e) { /* private mode: not remembered */ } }
  function today() { return WQ.ymd(WQ.now()); }

  var NOTICE_TONES = { accent: 1, ok: 1, warn: 1, bad: 1, neutral: 1 };
  WQ.noticesHtml = function (def) {
    var list = def.notices || [], h = '', i, nt, seen, tone;
    for (i = 0; i < list.length; i++) {
      nt = list[i];
      if (!nt || typeof nt !== 'object') continue;
      seen = nt.remember ? storeGet(noticeKey(i, nt)) : null;
      if (seen === 'forever' || (seen && seen === today())) continue;
      tone = NOTICE_TONES[nt.color] ? nt.color : 'warn';
      h += '<div class="wq-ntc wq-n-' + tone + '" data-ntc="' + i + '" role="status">' +
        (nt.icon ? '<span class="wq-ntc-ico' + (nt.iconColor ? ' c-' + esc(nt.iconColor) : '') + '">' + WQ.icon(nt.icon) + '</span>' : '') +
        '<div class="wq-ntc-t">' + (nt.title ? '<b>' + esc(nt.title) + '</b> ' : '') + WQ.text(nt.text) + '</div>' +
        (nt.closable === false ? '' : '<button type="button" class="wq-ntc-x" title="Zamknij" aria-label="Zamknij">\u00d7</button>') + '</div>';
    }
    var ec = def.engineCheck;
    if (ec && ec.target !== undefined) {
      h += '<div class="wq-ntc wq-n-warn wq-engine" role="status"><div class="wq-ntc-t"><b>Pulpit przygotowany dla nowszej wersji programu</b> ' +
        esc('Pulpit jest napisany dla silnika ' + ec.target + ', a ten program ma silnik ' + ec.engine +
          '. Cz\u0119\u015b\u0107 element\u00f3w mo\u017ce nie dzia\u0142a\u0107 albo wygl\u0105da\u0107 inaczej, ni\u017c zaplanowa\u0142 autor. Zaktualizuj Orvix do najnowszej wersji.') +
        '</div><button type="button" class="wq-ntc-x" title="Zamknij" aria-label="Zamknij">\u00d7</button></div>';
    }
    return h ? '<div class="wq-notices">' + h + '</div>' : '';
  };

  function bindNotices(root, def) {
    WQ.on(root, 'click', function (e) {
      if (String(e.target.className).indexOf('wq-ntc-x') < 0) return;
      var box = e.target.parentNode, i = box.getAttribute('data-ntc');
      if (i !== null) {
        var nt = def.notices[+i];
        if (nt.remember === 'forever') storeSet(noticeKey(+i, nt), 'forever');
        else if (nt.remember === 'day') storeSet(noticeKey(+i, nt), today());
      }
      box.parentNode.removeChild(box);
    });
  }

  // ---- footer -------------------------------------------------------------------------------

  // A short mark of the browser: IE, ED, CH, FF, OP, SA, AW (Android web view) or WV.
  WQ.browserMark = function (ua) {
    ua = WQ.str(ua === undefined ? navigator.userAgent : ua);
    if (/MSIE |Trident\//.test(ua)) return 'IE';
    if (/ Edge?\/|Edg\//.test(ua)) return 'ED';
    if (/OPR\/|Opera/.test(ua)) return 'OP';
    if (/; wv\)/.test(ua)) return 'AW';
    if (/Firefox\//.test(ua)) return 'FF';
    if (/Chrome\//.test(ua)) return 'CH';
    if (/Safari\//.test(ua)) return 'SA';
    return 'WV';
  };

  // yymmdd and hhnnss of a "yyyy-mm-ddThh:nn:ss" time, or of a date.
  function stamp(v) {
    var m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})/.exec(WQ.str(v)), d;
    if (m) return m[1].substring(2) + m[2] + m[3] + ' ' + m[4] + m[5] + m[6];
    d = v instanceof Date ? v : new Date();
    return String(d.getFullYear()).substring(2) + two(d.getMonth() + 1) + two(d.getDate()) + ' ' + two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds());
  }

  WQ.versionLine = function (ver, isStatic, lastLoad) {
    return WQ.str(ver.app) + ' ' + [ver.build, ver.engine, ver.script].join('.') + ' ' + stamp(isStatic ? ver.built : lastLoad) + ' ' + WQ.browserMark();
  };

  WQ.footerHtml = function (def, st) {
    if (!def.footer && !def.ver) return '';
    var h = '<footer class="wq-foot" id="wq-foot">';
    if (def.ver) h += '<span class="wq-ver" title="' + esc(WQ.str(def.ver.appName) + ' ' + WQ.str(def.ver.appFull)) + '">' + esc(WQ.versionLine(def.ver, S.isStatic, S.lastLoad)) + '</span>';
    if (def.footer && def.footer.text) h += '<div class="wq-foot-t">' + WQ.markup(def.footer.text) + '</div>';
    if (S.isStatic && st && st.at) h += '<span class="wq-at">' + (st.mockup ? 'makieta \u00b7 dane fikcyjne \u00b7 ' : '') + 'stan na ' + esc(st.at) + '</span>';
    return h + '</footer>';
  };

  // ---- theme picker -------------------------------------------------------------------------

  function swatches(th, dark) {
    var set = th[dark ? 'dark' : 'light'], keys = ['bg', 'accent', 's1', 's2', 's3', 'ok'], h = '', i;
    for (i = 0; i < keys.length; i++) h += '<i style="background:' + esc(set[keys[i]]) + '"></i>';
    return '<span class="wq-sw">' + h + '</span>';
  }

  function pickerHtml() {
    var cur = WQ.theme, h = '<div class="wq-tp-head">Motyw</div><div class="wq-tp-modes">', i, k, th;
    h += '<button type="button" role="menuitemradio" class="wq-tp-it" data-mode="light" aria-checked="' + !cur.dark + '">Jasny</button>';
    h += '<button type="button" role="menuitemradio" class="wq-tp-it" data-mode="dark" aria-checked="' + !!cur.dark + '">Ciemny</button></div>';
    for (i = 0; i < WQ.THEME_ORDER.length; i++) {
      k = WQ.THEME_ORDER[i];
      th = WQ.THEMES[k];
      h += '<button type="button" role="menuitemradio" class="wq-tp-it wq-tp-th" data-theme="' + esc(k) + '" aria-checked="' + (cur.key === k) + '" title="' + esc(th.desc) + '">' +
        swatches(th, cur.dark) + '<span>' + esc(th.label) + '</span></button>';
    }
    return h;
  }

  function openPicker(btn) {
    var pop = byId('wq-tpick');
    if (pop) { closePicker(); return; }
    pop = document.createElement('div');
    pop.id = 'wq-tpick';
    pop.className = 'wq-tpick';
    pop.setAttribute('role', 'menu');
    pop.setAttribute('aria-label', 'Motyw');
    pop.innerHTML = pickerHtml();
    var r = btn.getBoundingClientRect();
    pop.style.top = Math.round(r.bottom + (window.pageYOffset || 0) + 4) + 'px';
    pop.style.right = Math.max(4, Math.round((document.documentElement.clientWidth || 0) - r.right)) + 'px';
    document.body.appendChild(pop);
    btn.setAttribute('aria-expanded', 'true');
    var items = pop.querySelectorAll('.wq-tp-it'), i, start = 0;
    for (i = 0; i < items.length; i++) if (items[i].getAttribute('data-theme') === WQ.theme.key) start = i;
    items[start].focus();
    WQ.on(pop, 'click', function (e) {
      var it = WQ.closest(e.target, function (x) { return x.className && String(x.className).indexOf('wq-tp-it') >= 0; }, pop);
      if (it) choose(it);
    });
    WQ.on(pop, 'keydown', function (e) {
      var list = pop.querySelectorAll('.wq-tp-it'), at = -1, k = e.key, j;
      for (j = 0; j < list.length; j++) if (list[j] === document.activeElement) at = j;
      if (k === 'ArrowDown' || k === 'ArrowRight') at = (at + 1) % list.length;
      else if (k === 'ArrowUp' || k === 'ArrowLeft') at = (at - 1 + list.length) % list.length;
      else if (k === 'Home') at = 0;
      else if (k === 'End') at = list.length - 1;
      else if (k === 'Escape') { closePicker(); btn.focus(); if (e.preventDefault) e.preventDefault(); return; }
      else return;
      list[at].focus();
      if (e.preventDefault) e.preventDefault();
    });
  }
  function closePicker() {
    var pop = byId('wq-tpick'), btn = byId('wq-theme-btn');
    if (pop) pop.parentNode.removeChild(pop);
    if (btn) btn.setAttribute('aria-expanded', 'false');
  }
  function choose(it) {
    var mode = it.getAttribute('data-mode'), key = it.getAttribute('data-theme');
    WQ.setTheme(key || WQ.theme.key, mode ? mode === 'dark' : WQ.theme.dark);
    var pop = byId('wq-tpick'), focusAttr = key ? '[data-theme="' + key + '"]' : '[data-mode="' + mode + '"]';
    if (pop) {
      pop.innerHTML = pickerHtml();
      var again = pop.querySelector(focusAttr);
      if (again) again.focus();
    }
  }

  // ---- header: mock-up mark, theme button, the "more" menu, shrinking on touch screens ------------------

  function headExtras(host, def, st) {
    var title = byId('wq-title'), acts = host.querySelector('.wq-hacts');
    if (st && st.mockup && title) title.insertAdjacentHTML('afterend', '<span class="wq-mock" data-tip="Dane na tej stronie s\u0105 zmy\u015blone \u2013 makieta pulpitu">makieta</span>');
    if (acts && (def.title || (def.filters && def.filters.length))) {
      acts.insertAdjacentHTML('beforeend', '<button type="button" class="wq-tbtn" id="wq-theme-btn" aria-haspopup="menu" aria-expanded="false" title="Motyw kolorystyczny">' +
        '<span class="wq-theme-ico" aria-hidden="true"></span></button>');
      WQ.on(byId('wq-theme-btn'), 'click', function (e) { openPicker(e.currentTarget || byId('wq-theme-btn')); });
    }
  }

  // Items of a toolbar that does not fit move, last first, into a "Wi\u0119cej" menu at the end of
  // `host`, until `box` fits; the `keep` ones stay (the theme button, a filter's chosen value), and
  // months some months back (AddMonths, oldest first) go before the rest, so that the months nearest
  // today stay in the bar. The menu lists what it holds in the bar's order. Each
  // call first puts back what an earlier one moved, in its place, and only then takes its
  // candidates: so a bar holds the same after any resizes as at a fresh load of that width. There
  // is no menu when nothing can move.
  // A box is too narrow when it, or a box inside it (the bar's group of action buttons), holds more
  // than its width: what is too wide spills over its neighbours.
  function tooWide(box) {
    if (box.scrollWidth > box.clientWidth + 1) return true;
    for (var i = 0, all = box.getElementsByTagName('span'); i < all.length; i++) if (all[i].clientWidth && all[i].scrollWidth > all[i].clientWidth + 1) return true;
    return false;
  }
  function moreMenuOf(host) {
    for (var el = host.lastChild; el; el = el.previousSibling) if (el.nodeType === 1 && WQ.hasClass(el, 'wq-more-menu')) return el;
    return null;
  }
  function putBack(host) {
    var more = moreMenuOf(host), menu, el;
    if (!more) return;
    menu = more.lastChild;
    while ((el = menu.firstChild)) {
      if (el.wqNext && el.wqNext.parentNode === el.wqHome) el.wqHome.insertBefore(el, el.wqNext); else el.wqHome.appendChild(el);
    }
    host.removeChild(more);
  }
  // The order in which items leave a bar: months back by how far back they are, then the rest last first.
  function moveOrder(list) {
    var months = [], rest = [], i, m;
    for (i = list.length - 1; i >= 0; i--) {
      m = /^month-(\d+)$/.exec(list[i].getAttribute('data-v') || '');
      if (m) { list[i].wqBack = +m[1]; months.push(list[i]); } else rest.push(list[i]);
    }
    months.sort(function (a, b) { return b.wqBack - a.wqBack; });
    return months.concat(rest);
  }
  function fitBar(box, host, itemsOf, keep) {
    var focus = WQ.focusIn(host), more, menu, list = [], i, items;
    putBack(host);
    if (tooWide(box)) {
      items = itemsOf();
      for (i = 0; i < items.length; i++) if (!keep(items[i])) list.push(items[i]);
    }
    if (list.length) {
      host.insertAdjacentHTML('beforeend', '<span class="wq-more-menu"><button type="button" class="wq-btn wq-more-b" aria-haspopup="menu" aria-expanded="false">Wi\u0119cej</button>' +
        '<span class="wq-more-list" role="menu"></span></span>');
      more = host.lastChild;
      menu = more.lastChild;
      for (i = 0; i < list.length; i++) list[i].wqAt = i;
      list = moveOrder(list);
      for (i = 0; i < list.length && tooWide(box); i++) {
        var before = menu.firstChild;
        while (before && before.wqAt < list[i].wqAt) before = before.nextSibling;
        list[i].wqHome = list[i].parentNode;
        list[i].wqNext = list[i].nextSibling;
        menu.insertBefore(list[i], before);
      }
      if (!menu.firstChild) host.removeChild(more);
    }
    WQ.refocus(host, focus);
  }
  // The open menu lies over the page, inside the window, under its button; it closes on a tap
  // outside, on Escape (the focus back on its button), on scrolling and when a bar is fitted again.
  function openMore(more) {
    var list = more.lastChild, b = more.firstChild, r = b.getBoundingClientRect(), vw = document.documentElement.clientWidth || window.innerWidth;
    closeMore();
    WQ.setClass(more, 'wq-open', true);
    b.setAttribute('aria-expanded', 'true');
    list.style.left = '0px';
    list.style.top = Math.round(r.bottom + 2) + 'px';
    var w = list.offsetWidth;
    list.style.left = Math.round(Math.max(4, Math.min(r.right - w, vw - w - 4))) + 'px';
    var first = list.querySelector('button');
    if (first) first.focus();
  }
  function closeMore(refocus) {
    var open = document.querySelectorAll('.wq-more-menu.wq-open'), i;
    for (i = 0; i < open.length; i++) {
      WQ.setClass(open[i], 'wq-open', false);
      open[i].firstChild.setAttribute('aria-expanded', 'false');
      if (refocus && open[i].contains(document.activeElement)) open[i].firstChild.focus();
    }
    return open.length > 0;
  }
  WQ.closeMore = closeMore;
  function fitToolbar(bar) {
    fitBar(bar, bar, function () { return bar.querySelectorAll('.wq-btn:not(.wq-more-b)'); }, function (b) { return b.id === 'wq-theme-btn'; });
  }
  // The header's toolbar and the value buttons of the filters shown under `root`. A filter's buttons
  // are fitted to a whole line of its bar, whatever shares the line with it now: what stays then
  // fits wherever the bar places it, and the result does not depend on the other filters' menus.
  WQ.fitBars = function (root) {
    var bar = root.querySelector ? root.querySelector('.wq-head .wq-hacts') : null, segs, i;
    if (bar) fitToolbar(bar);
    WQ.mixedChecks(root);
    segs = root.querySelectorAll ? root.querySelectorAll('.wq-segs') : [];
    for (i = 0; i < segs.length; i++) (function (box) {
      var host = box.parentNode, basis = host.style.flexBasis;
      host.style.flexBasis = '100%';
      fitBar(box, host, function () { return box.querySelectorAll('.wq-seg'); }, function (b) { return WQ.hasClass(b, 'wq-on'); });
      host.style.flexBasis = basis;
    })(segs[i]);
  };
  // One set of listeners serves every menu, those made later too.
  function bindMore() {
    WQ.on(document, 'click', function (e) {
      var b = WQ.closest(e.target, function (x) { return WQ.hasClass(x, 'wq-more-b'); });
      if (b) {
        if (WQ.hasClass(b.parentNode, 'wq-open')) closeMore(); else openMore(b.parentNode);
        return;
      }
      // a value chosen in the menu, or a tap anywhere else
      closeMore(false);
    });
    WQ.on(document, 'keydown', function (e) {
      if (e.key === 'Escape' || e.keyCode === 27) { closeMore(true); return; }
      var list = WQ.closest(e.target, function (x) { return WQ.hasClass(x, 'wq-more-list'); });
      if (!list || !(e.key === 'ArrowDown' || e.key === 'ArrowUp' || e.key === 'Home' || e.key === 'End')) return;
      var items = list.querySelectorAll('button'), at = 0, i;
      for (i = 0; i < items.length; i++) if (items[i] === e.target) at = i;
      at = e.key === 'Home' ? 0 : e.key === 'End' ? items.length - 1 : (at + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length;
      items[at].focus();
      if (e.preventDefault) e.preventDefault();
    });
    WQ.on(window, 'scroll', function () { closeMore(false); });
  }

  // What the frame binds once the page is built.
  function bindFrame(def, st) {
    var host = byId('host');
    if (!host) return;
    var notes = host.querySelector('.wq-notices'), head = host.querySelector('.wq-head');
    if (notes) {
      // banners go above the header
      if (head && notes.parentNode === head.parentNode) head.parentNode.insertBefore(notes, head);
      bindNotices(notes, def);
    }
    headExtras(host, def, st);
    bindMore();
    WQ.fitBars(host);
    if (WQ.isTouch() && head) WQ.on(window, 'scroll', function () { WQ.setClass(head, 'wq-shrunk', (window.pageYOffset || 0) > 40); });
    WQ.on(document, 'mousemove', onMove);
    // before the tiles' own click handlers, some of which keep a click to themselves
    if (document.addEventListener) document.addEventListener('click', onTap, true);
    WQ.on(document, 'mousedown', function (e) {
      var pop = byId('wq-tpick');
      if (pop && !WQ.closest(e.target, function (x) { return x === pop || x.id === 'wq-theme-btn'; }, null)) closePicker();
    });
  }

  // ---- hooks into the runtime ----------------------------------------------------------------

  // The runtime asks for these while it builds the page.
  WQ.frameNotices = function (def) { return WQ.noticesHtml(def); };
  WQ.frameFooter = function (def, st) { return WQ.footerHtml(def, st); };

  // A tab's own filters are measured once the tab is shown.
  var coreShowTab = WQ.showTab;
  WQ.showTab = function (ti, quiet) {
    coreShowTab(ti, quiet);
    var pane = byId('wq-p-' + ti);
    if (pane) WQ.fitBars(pane);
  };

  var coreBoot = WQ.boot;
  WQ.boot = function (def, opts) {
    pageKey = WQ.str(opts && opts.stateKey) || window.location.pathname;
    var r = coreBoot(def, opts);
    bindFrame(def || {}, S.st || {});
    var resizeTimer = null;
    WQ.on(window, 'resize', function () {
      if (resizeTimer) clearTimeout(resizeTimer);
      resizeTimer = setTimeout(function () { var host = byId('host'); if (host) WQ.fitBars(host); }, 80);
    });
    return r;
  };
})(WQ);
