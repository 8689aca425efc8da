/* Modules from the module address of a page that names one (WQ_LIB, with WQ_VER): before the tabs
   are built, the style sheets and scripts that the page's tile kinds need and the page does not
   embed are fetched from there. That is downloaded code, so a file runs only when its version and
   SHA-256 are those that the program which wrote the page knows of its own module files (WQ_MODS);
   anything else is logged and dropped. The fetch is synchronous, so the hash is computed here, in
   plain script: WebCrypto answers only asynchronously and only in secure contexts. */
(function (WQ) {
  'use strict';
  var OF_KIND = { calendar: ['cal'], timeline: ['cal'], table: ['table'], list: ['table'], pivot: ['pv', 'heat'],
    heatmap: ['heat'], gauge: ['gauge'], chart: ['chartx'], map: ['leaflet', 'map'] };
  var ORDER = ['cal', 'chartx', 'gauge', 'heat', 'leaflet', 'log', 'map', 'pv', 'table'];
  var SCRIPTED = { cal: 1, leaflet: 1, log: 1, map: 1 };
  var tried = {};        // module name: fetched or refused once, never again
  var lastStyle = null;  // fetched style sheets follow the main one in module order, before added CSS

  var K = [0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2];

  // The text's UTF-8 bytes; null when it holds a lone surrogate, which has no UTF-8 form (two texts
  // must never share a hash).
  function utf8(text) {
    var out = [], i, c, d;
    for (i = 0; i < text.length; i++) {
      c = text.charCodeAt(i);
      if (c < 0x80) out.push(c);
      else if (c < 0x800) out.push(0xc0 | c >> 6, 0x80 | c & 63);
      else if (c < 0xd800 || c >= 0xe000) out.push(0xe0 | c >> 12, 0x80 | c >> 6 & 63, 0x80 | c & 63);
      else {
        d = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
        if (c >= 0xdc00 || d < 0xdc00 || d >= 0xe000) return null;
        c = 0x10000 + (c - 0xd800 << 10) + (d - 0xdc00);
        i++;
        out.push(0xf0 | c >> 18, 0x80 | c >> 12 & 63, 0x80 | c >> 6 & 63, 0x80 | c & 63);
      }
    }
    return out;
  }

  // SHA-256 of the text's UTF-8 bytes as 64 hex digits; null for a text without a UTF-8 form.
  WQ.sha256 = function (text) {
    var b = utf8(WQ.str(text));
    if (!b) return null;
    var n = b.length, words = [], W = new Array(64), i, j;
    b.push(0x80);
    while (b.length % 64 !== 56) b.push(0);
    for (i = 0; i < b.length; i += 4) words.push(b[i] << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3]);
    words.push(Math.floor(n / 0x20000000), n * 8 >>> 0);
    var H = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];
    for (j = 0; j < words.length; j += 16) {
      for (i = 0; i < 16; i++) W[i] = words[j + i];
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
    var hex = '';
    for (i = 0; i < 8; i++) hex += ('0000000' + (H[i] >>> 0).toString(16)).slice(-8);
    return hex;
  };

  function fetchText(url) {
    var x = new XMLHttpRequest();
    x.open('GET', url, false);
    x.send(null);
    if (x.status >= 200 && x.status < 300) return x.responseText;
    throw new Error('HTTP ' + x.status);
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

  // Fetches, checks and runs the modules that the tile kinds of `nodes` need and the page lacks.
  WQ.loadModules = function (nodes) {
    var lib = window.WQ_LIB, ver = WQ.str(window.WQ_VER), known = window.WQ_MODS || {}, wanted = {}, missing = [], i, j;
    if (!lib) return;
    for (i = 0; i < nodes.length; i++) {
      var ms = OF_KIND[nodes[i].def.type] || [];
      for (j = 0; j < ms.length; j++) wanted[ms[j]] = 1;
    }
    for (i = 0; i < ORDER.length; i++)
      if (wanted[ORDER[i]] && !tried[ORDER[i]] && !WQ.inList(known['in'], ORDER[i])) missing.push(ORDER[i]);
    if (!missing.length) return;
    for (i = 0; i < missing.length; i++) tried[missing[i]] = 1;
    var base = WQ.str(lib).replace(/\/*$/, '/');
    WQ.log('boot', 'Doczytanie z Orvixa wygl\u0105du i kodu kafelk\u00f3w (modu\u0142y): ' + missing.join(', '));
    if (!known.h || !known.v) {
      WQ.log('error', 'Modu\u0142y ' + missing.join(', ') + ' odrzucone: strona nie zna skr\u00f3t\u00f3w modu\u0142\u00f3w programu.');
      return;
    }
    if (ver !== WQ.str(known.v)) {
      WQ.log('error', 'Modu\u0142y ' + missing.join(', ') + ' odrzucone: ' + base + ' podaje wersj\u0119 \u201e' + ver +
        '\u201d, a strona zna modu\u0142y wersji \u201e' + WQ.str(known.v) + '\u201d.');
      return;
    }
    for (i = 0; i < missing.length; i++) {
      var m = missing[i], files = SCRIPTED[m] ? [m + '.css', m + '.js'] : [m + '.css'], texts = [], refused = '';
      for (j = 0; j < files.length && !refused; j++) {
        var url = base + files[j] + '?v=' + encodeURIComponent(ver), text = null;
        try { text = fetchText(url); } catch (e) { refused = 'nie uda\u0142o si\u0119 pobra\u0107 ' + url + ' (' + (e && e.message || e) + ')'; break; }
        if (!WQ.has(known.h, files[j])) refused = 'program nie zna pliku ' + files[j];
        else if (WQ.sha256(text) !== WQ.str(known.h[files[j]]))
          refused = url + ' ma inn\u0105 tre\u015b\u0107 ni\u017c ' + files[j] + ' wersji ' + ver + ' programu';
        texts.push(text);
      }
      if (refused) { WQ.log('error', 'Modu\u0142 \u201e' + m + '\u201d odrzucony: ' + refused + '.'); continue; }
      addStyle(texts[0]);
      if (texts.length > 1) addScript(texts[1]);
    }
  };
})(WQ);
