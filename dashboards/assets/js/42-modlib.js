/* Modules from the module address of a page that names one (WQ_LIB, with WQ_VER): the style sheets
   and scripts that the page's tile kinds need and the page does not embed are fetched from there
   while the page boots; tiles of those kinds wait for them. That is downloaded code, so a file runs
   only when its version, length and SHA-256 are those that the program which wrote the page knows
   of its own module files (WQ_MODS); anything else is logged and dropped. The hash is computed
   here, in plain script: WebCrypto answers only in secure contexts. */
(function (WQ) {
  'use strict';
  var OF_KIND = { calendar: ['cal'], timeline: ['cal'], table: ['table'], list: ['table'], pivot: ['pv', 'heat'],
    heatmap: ['heat'], gauge: ['gauge'], chart: ['chartx'], map: ['leaflet', 'map'] };
  var ORDER = ['cal', 'chartx', 'gauge', 'heat', 'leaflet', 'log', 'map', 'pv', 'table'];
  var SCRIPTED = { cal: 1, leaflet: 1, log: 1, map: 1 };
  var tried = {};        // module name: fetched or refused once, never again
  var status = {};       // module name: true while fetched, '' once in, the reason when refused
  var FETCH_MS = 10000;  // a module file that takes longer is refused
  var lastStyle = null;  // fetched style sheets follow the main one in module order, before added CSS

  var K = [0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2];

  function block(H, W) {
    var i;
    for (i = 16; i < 64; i++) {
      var x = W[i - 15], y = W[i - 2];
      W[i] = (W[i - 16] + ((x >>> 7 | x << 25) ^ (x >>> 18 | x << 14) ^ x >>> 3) + W[i - 7] +
        ((y >>> 17 | y << 15) ^ (y >>> 19 | y << 13) ^ y >>> 10)) | 0;
    }
    var a = H[0], bb = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7];
    for (i = 0; i < 64; i++) {
      var t1 = (h + ((e >>> 6 | e << 26) ^ (e >>> 11 | e << 21) ^ (e >>> 25 | e << 7)) + (e & f ^ ~e & g) + K[i] + W[i]) | 0;
      var t2 = (((a >>> 2 | a << 30) ^ (a >>> 13 | a << 19) ^ (a >>> 22 | a << 10)) + (a & bb ^ a & c ^ bb & c)) | 0;
      h = g; g = f; f = e; e = (d + t1) | 0; d = c; c = bb; bb = a; a = (t1 + t2) | 0;
    }
    H[0] = (H[0] + a) | 0; H[1] = (H[1] + bb) | 0; H[2] = (H[2] + c) | 0; H[3] = (H[3] + d) | 0;
    H[4] = (H[4] + e) | 0; H[5] = (H[5] + f) | 0; H[6] = (H[6] + g) | 0; H[7] = (H[7] + h) | 0;
  }

  // SHA-256 of the text's UTF-8 bytes as 64 hex digits; null when the text holds a lone surrogate,
  // which has no UTF-8 form (two texts must never share a hash). The bytes are encoded and hashed
  // one 64-byte block at a time: a module may be large.
  WQ.sha256 = function (text) {
    var s = WQ.str(text), H = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];
    var W = new Array(64), n = 0, i, c, d;
    function put(b) {
      var k = n & 63;
      W[k >> 2] = k & 3 ? W[k >> 2] | b << 24 - 8 * (k & 3) : b << 24;
      if (++n % 64 === 0) block(H, W);
    }
    for (i = 0; i < s.length; i++) {
      c = s.charCodeAt(i);
      if (c < 0x80) put(c);
      else if (c < 0x800) { put(0xc0 | c >> 6); put(0x80 | c & 63); }
      else if (c < 0xd800 || c >= 0xe000) { put(0xe0 | c >> 12); put(0x80 | c >> 6 & 63); put(0x80 | c & 63); }
      else {
        d = i + 1 < s.length ? s.charCodeAt(i + 1) : 0;
        if (c >= 0xdc00 || d < 0xdc00 || d >= 0xe000) return null;
        c = 0x10000 + (c - 0xd800 << 10) + (d - 0xdc00);
        i++;
        put(0xf0 | c >> 18); put(0x80 | c >> 12 & 63); put(0x80 | c >> 6 & 63); put(0x80 | c & 63);
      }
    }
    var bytes = n;
    put(0x80);
    while (n % 64 !== 56) put(0);
    W[14] = Math.floor(bytes / 0x20000000);
    W[15] = bytes * 8 >>> 0;
    block(H, W);
    var hex = '';
    for (i = 0; i < 8; i++) hex += ('0000000' + (H[i] >>> 0).toString(16)).slice(-8);
    return hex;
  };

  // Fetches a module file of at most `max` bytes within FETCH_MS, without blocking the page: one
  // that says or turns out to be larger is dropped unread. done(null, text) or done(reason).
  function fetchText(url, max, done) {
    var x = new XMLHttpRequest(), over = 'wi\u0119kszy ni\u017c plik programu, ' + max + ' B', settled = false;
    function end(err, text) {
      if (settled) return;
      settled = true;
      if (err && x.readyState !== 4) x.abort();
      done(err, text);
    }
    x.open('GET', url, true);
    x.timeout = FETCH_MS;
    x.onreadystatechange = function () {
      if (x.readyState === 2 && +(x.getResponseHeader('Content-Length') || 0) > max) end(over);
      else if (x.readyState === 4 && x.status) {
        if (x.status < 200 || x.status >= 300) end('HTTP ' + x.status);
        else if (x.responseText.length > max) end(over);
        else end(null, x.responseText);
      }
    };
    x.onprogress = function (e) { if (e.loaded > max) end(over); };
    x.ontimeout = function () { end('brak pe\u0142nej odpowiedzi w ci\u0105gu ' + FETCH_MS / 1000 + ' s'); };
    x.onerror = function () { end('b\u0142\u0105d sieci'); };
    x.send(null);
  }
  function head() { return document.head || document.getElementsByTagName('head')[0]; }
  function addStyle(css) {
    var el = document.createElement('style'), after = lastStyle || document.getElementsByTagName('style')[0];
    el.type = 'text/css';
    if (el.styleSheet) el.styleSheet.cssText = css; else el.appendChild(document.createTextNode(css));
    if (after && after.parentNode) after.parentNode.insertBefore(el, after.nextSibling); else head().appendChild(el);
    lastStyle = el;
  }
  function addScript(js) {
    var el = document.createElement('script');
    el.text = js;
    head().appendChild(el);
  }

  // What keeps a tile kind from being drawn: true while one of its modules is being fetched, the
  // reason why one was refused, else ''.
  WQ.moduleWait = function (kind) {
    var ms = OF_KIND[kind] || [], i;
    for (i = 0; i < ms.length; i++) if (status[ms[i]] === true) return true;
    for (i = 0; i < ms.length; i++) if (status[ms[i]]) return 'Modu\u0142 \u201e' + ms[i] + '\u201d tego kafelka zosta\u0142 odrzucony: ' + status[ms[i]] + '.';
    return '';
  };
  WQ.modulesPending = function () { for (var m in status) if (status[m] === true) return true; return false; };

  // Fetches, checks and runs, one after another, the modules that the tile kinds of `nodes` need and
  // the page lacks; then done(). The page goes on meanwhile: tiles of the kinds that wait are drawn
  // once their modules are in or refused.
  WQ.loadModules = function (nodes, done) {
    var lib = window.WQ_LIB, ver = WQ.str(window.WQ_VER), known = window.WQ_MODS || {}, wanted = {}, missing = [], i, j;
    done = done || function () {};
    if (!lib) return done();
    for (i = 0; i < nodes.length; i++) {
      var ms = OF_KIND[nodes[i].def.type] || [];
      for (j = 0; j < ms.length; j++) wanted[ms[j]] = 1;
    }
    for (i = 0; i < ORDER.length; i++)
      if (wanted[ORDER[i]] && !tried[ORDER[i]] && !WQ.inList(known['in'], ORDER[i])) missing.push(ORDER[i]);
    if (!missing.length) return done();
    for (i = 0; i < missing.length; i++) tried[missing[i]] = 1;
    var base = WQ.str(lib).replace(/\/*$/, '/');
    WQ.log('boot', 'Doczytanie z Orvixa wygl\u0105du i kodu kafelk\u00f3w (modu\u0142y): ' + missing.join(', '));
    var whole = '';
    if (!known.h || !known.n || !known.v) whole = 'strona nie zna skr\u00f3t\u00f3w modu\u0142\u00f3w programu';
    else if (ver !== WQ.str(known.v))
      whole = base + ' podaje wersj\u0119 \u201e' + ver + '\u201d, a strona zna modu\u0142y wersji \u201e' + WQ.str(known.v) + '\u201d';
    if (whole) {
      WQ.log('error', 'Modu\u0142y ' + missing.join(', ') + ' odrzucone: ' + whole + '.');
      for (i = 0; i < missing.length; i++) status[missing[i]] = whole;
      return done();
    }
    for (i = 0; i < missing.length; i++) status[missing[i]] = true;
    var at = 0;
    (function next() {
      if (at === missing.length) return done();
      var m = missing[at++], files = SCRIPTED[m] ? [m + '.css', m + '.js'] : [m + '.css'], texts = [];
      function refuse(why) {
        status[m] = why;
        WQ.log('error', 'Modu\u0142 \u201e' + m + '\u201d odrzucony: ' + why + '.');
        next();
      }
      (function file(k) {
        if (k === files.length) {
          try {
            addStyle(texts[0]);
            if (texts.length > 1) addScript(texts[1]);
            status[m] = '';
          } catch (e) { return refuse(e && e.message || String(e)); }
          return next();
        }
        var name = files[k], url = base + name + '?v=' + encodeURIComponent(ver);
        if (!WQ.has(known.h, name) || !(known.n[name] >= 0)) return refuse('program nie zna pliku ' + name);
        fetchText(url, +known.n[name], function (err, text) {
          if (err) return refuse('nie uda\u0142o si\u0119 pobra\u0107 ' + url + ' (' + err + ')');
          var hash = null;
          try { hash = WQ.sha256(text); } catch (e) { /* no hash: refused below */ }
          if (hash !== WQ.str(known.h[name])) return refuse(url + ' ma inn\u0105 tre\u015b\u0107 ni\u017c ' + name + ' wersji ' + ver + ' programu');
          texts.push(text);
          file(k + 1);
        });
      })(0);
    })();
  };
})(WQ);
