/* Themes: eleven colour sets in light and dark, applied as --wq-* properties on the root. */
(function (WQ) {
  'use strict';

  // One row per theme: key, label, description, the light and the dark values in KEYS order.
  var KEYS = "bg card line grid shadow text text2 text3 accent accent-h on-accent soft hover track hl hl-soft s1 s2 s3 s4 s5 s6 cmp cmp2 neutral q1 q2 q3 q4 q5 ok ok-bg warn warn-bg bad bad-bg okf warnf badf tip-bg tip-text tip-dim sat hol".split(' ');
  var DATA = [
    ["domyslny", "Klasyczny", "Obecny motyw Orvixa: granat i b\u0142\u0119kit, spokojny i uniwersalny.",
      "#f4f7fb #ffffff #e6ebf2 #edf1f7 rgba(11,31,85,.08) #0b1f55 #5a6477 #8a94a6 #1f6fc5 #185ca6 #ffffff #eaf1fb #f5f8fd #edf2f9 #b35309 #f0c9a0 #1f6fc5 #d9730d #12877f #7b4fc9 #c2477f #7d8a1f #b7cdea #dbe6f4 #b9bfca #eef3fa #c9daf0 #8fb3e0 #4f86cc #1f5fae #1c7c3a #e6f4ea #8a4a0a #fdf0e1 #b3261e #fbe7e6 #2e9d57 #e0a526 #d64a3f #0b1f55 #ffffff #b7c6e2 #1d5fc4 #c4302b",
      "#0d1524 #16213a #26324d #1f2a42 rgba(0,0,0,.35) #e6edf7 #9fb0c8 #6f7f99 #4c9aff #6aabff #0d1524 #1d3050 #1b2844 #22304c #ffa94d #7a5530 #5aa2ff #f5a04a #3cc2b5 #a98bf0 #ef7fb0 #b5c046 #35507a #2a3b5a #4b5973 #1b2945 #1f3f6e #2b5ea0 #4a86d0 #7fb2ff #5fd38a #173a2a #ffc27a #3d2c14 #ff8a80 #45201e #4fc47e #f2b84b #ff7b72 #e6edf7 #0d1524 #4a5a75 #7fb0ff #ff8f86"],
    ["szmaragd", "Szmaragd", "G\u0142\u0119boka ziele\u0144 z nut\u0105 z\u0142ota; ikony w zaokr\u0105glonych, zabarwionych pude\u0142kach.",
      "#f2f7f4 #ffffff #dfeae4 #e9f1ec rgba(10,60,40,.08) #0c2a1f #4b6358 #76897f #0f7a54 #0b6041 #ffffff #e2f3ea #f3faf6 #e5efe9 #a8650f #efd6a8 #0f7a54 #d4880f #2a6fb0 #8150c0 #c2476f #8a6d3b #a9d8c1 #d3ece0 #adb8b2 #e9f6ef #bfe5d0 #7fc8a3 #36a174 #0d6e4b #17753f #e3f4e8 #8a4a0a #fdf0e1 #b3261e #fbe7e6 #2e9d57 #e0a526 #d64a3f #0c2a1f #ffffff #a9c7b8 #1d5fc4 #c4302b",
      "#0a1712 #11231b #1f3a2e #183026 rgba(0,0,0,.4) #e3f1ea #9dbcad #6f8f80 #34c78a #52d49c #06140e #143a2a #16291f #1b3328 #f2b84b #6b5220 #34c78a #f2b84b #5aa9f0 #b38cf2 #f07fa6 #d0a86e #2c5a46 #22473a #496458 #15291f #1b4a35 #22724f #2fa272 #6fe0ad #5fd38a #173a2a #ffc27a #3d2c14 #ff8a80 #45201e #4fc47e #f2b84b #ff7b72 #e3f1ea #0a1712 #4b6a5b #7fb0ff #ff8f86"],
    ["grafit", "Grafit", "Minimalizm: czer\u0144, biel i szaro\u015bci, kolor tylko w danych; cienkie, szare ikony.",
      "#f4f4f5 #ffffff #e4e4e7 #ececef rgba(9,9,11,.07) #18181b #52525b #7c7c85 #18181b #3f3f46 #ffffff #ededf0 #f7f7f8 #ececef #c2410c #f3cdb4 #3f3f46 #2f7de1 #e07a2f #12a08e #a855c8 #c29a18 #d4d4d8 #e7e7ea #b0b0b6 #f1f1f3 #d4d4d8 #a1a1aa #62626b #27272a #1c7c3a #e6f4ea #8a4a0a #fdf0e1 #b3261e #fbe7e6 #2e9d57 #e0a526 #d64a3f #18181b #ffffff #a1a1aa #1d5fc4 #c4302b",
      "#09090b #141417 #27272a #1f1f23 rgba(0,0,0,.5) #f4f4f5 #a1a1aa #7a7a84 #f4f4f5 #c9c9cf #09090b #232327 #1b1b1f #242428 #fb923c #6b3a17 #e4e4e7 #60a5fa #fb923c #2dd4bf #c084fc #facc15 #3f3f46 #2e2e33 #515158 #1c1c20 #33333a #55555e #8e8e98 #e4e4e7 #5fd38a #15301f #ffc27a #352712 #ff8a80 #3d1d1b #4fc47e #f2b84b #ff7b72 #f4f4f5 #09090b #52525b #7fb0ff #ff8f86"],
    ["zachod", "Zach\u00f3d s\u0142o\u0144ca", "Ciep\u0142a pomara\u0144cz i kremowe t\u0142o, akcenty szafranu i stalowego b\u0142\u0119kitu; ikony w k\u00f3\u0142kach.",
      "#fbf6f1 #ffffff #f0e4d8 #f5ece2 rgba(90,40,10,.08) #2d1a0e #6b5446 #8f7768 #c2410c #9a3412 #ffffff #fdeee2 #fdf8f3 #f5ebe1 #b4235a #f1c3d3 #d9531e #2f6f9f #3d8f7a #8e3b76 #e3a21a #7d8a24 #f1c4a8 #f8e1d2 #bcada4 #fdf0e6 #fbd3b5 #f5a372 #e2703a #b5461a #1f7a3e #e5f3e8 #8a5a00 #fdf3d8 #b3261e #fbe7e6 #2e9d57 #e8b119 #d64a3f #2d1a0e #ffffff #d9bfae #1d5fc4 #c4302b",
      "#16100c #211812 #3a2b21 #2e2219 rgba(0,0,0,.45) #f6ebe2 #c2ab9b #937e6f #ff8c4b #ffa36e #1a0f08 #3b2518 #2a1e16 #33251b #ff7aa8 #6b2d44 #ff8c4b #6fb3e6 #5cc6a8 #d98cc8 #f5c451 #c3cf6a #5a3d2b #43301f #65554a #2a1c13 #4f2c19 #8a4420 #d06a2e #ffb07a #6fd695 #1a3524 #ffd27a #3d3014 #ff8a80 #47201d #56c985 #f5c451 #ff7b72 #f6ebe2 #16100c #6b5446 #7fb0ff #ff8f86"],
    ["ametyst", "Ametyst", "Fiolet i indygo w nowoczesnym stylu aplikacji SaaS; ikony na pe\u0142nym, gradientowym pude\u0142ku.",
      "#f6f5fb #ffffff #e7e4f3 #efedf7 rgba(40,20,90,.08) #1e1640 #5b5577 #827c9c #6d4ae0 #5234c4 #ffffff #efeafd #f8f6fe #eeebf7 #d9730d #f3d2ae #6d4ae0 #e08a1e #1f9aa8 #d6457f #3a7fd6 #8aa326 #cfc3f5 #e6e0fa #b4b0c4 #f1edfd #d6ccf8 #ad99ef #8466e3 #5a37c9 #1c7c3a #e6f4ea #8a4a0a #fdf0e1 #b3261e #fbe7e6 #2e9d57 #e0a526 #d64a3f #1e1640 #ffffff #bcb4e0 #1d5fc4 #c4302b",
      "#0f0c1d #18142b #2b2545 #221d38 rgba(0,0,0,.45) #ece9fb #aaa3cc #7e779e #9d86ff #b3a1ff #120d24 #2a2150 #1f1a36 #262040 #ffb057 #6b4a22 #9d86ff #ffab4d #3fcad6 #ff7eb0 #6aa6ff #b9d25a #3f3670 #302a55 #554f70 #1e1838 #33296a #5343a8 #7e68e6 #bfb0ff #5fd38a #163527 #ffc27a #3a2a16 #ff8a80 #421f24 #4fc47e #f2b84b #ff7b72 #ece9fb #0f0c1d #5b5577 #7fb0ff #ff8f86"],
    ["laguna", "Laguna", "Morska ziele\u0144 i turkus z koralowym kontrapunktem; ikony dwutonowe.",
      "#f0f7f8 #ffffff #dcebee #e7f1f3 rgba(8,60,70,.08) #0b2b33 #4a6870 #728d94 #0e7c86 #0a626a #ffffff #dff2f3 #f2f9fa #e3eff1 #c2410c #f5cdb2 #0e8a94 #f07c3c #2b5fae #c99512 #9b4dca #d2497a #a8d9dc #d2ecee #aabbbf #e6f5f6 #b5e1e4 #6fc3c9 #24a0aa #0a6f78 #1c7c3a #e6f4ea #8a4a0a #fdf0e1 #b3261e #fbe7e6 #2e9d57 #e0a526 #d64a3f #0b2b33 #ffffff #a8c9cf #1d5fc4 #c4302b",
      "#081a1e #0f252b #1d3c43 #173138 rgba(0,0,0,.45) #e0f3f5 #98bec5 #6a8f96 #3cc9cf #5fd8dd #04181b #123a40 #132e34 #183840 #ff9f6b #6b3a22 #3cc9cf #ff9a6b #6f9ff0 #f2cc5b #c08cf0 #f07fa6 #245258 #1c4046 #46656b #10292e #154a50 #1a7279 #26a5ac #7fe3e7 #5fd38a #173a2a #ffc27a #3d2c14 #ff8a80 #45201e #4fc47e #f2b84b #ff7b72 #e0f3f5 #081a1e #4a6870 #7fb0ff #ff8f86"],
    ["nord", "Nord", "Ch\u0142odna skandynawska paleta (szron i zorza); ikony w kolorach serii wykresu.",
      "#e9edf2 #fbfcfd #d8dee9 #e3e8ef rgba(46,52,64,.10) #2e3440 #4c566a #6f7a8e #4f739e #415f85 #ffffff #e1e8f1 #f1f4f8 #e2e7ee #b0603c #efcdb9 #5e81ac #c7704f #9a6f95 #6f9a55 #c9a53d #b54f59 #c3d1e2 #dde5ee #a7aeba #e8eef5 #c9d8e8 #9bb7d4 #6f93bd #4c6f9a #37703d #e5efe0 #80590c #f8f0dc #a33d46 #f6e3e5 #8fb573 #e2bd62 #bf616a #2e3440 #eceff4 #a9b3c4 #1d5fc4 #c4302b",
      "#242933 #2e3440 #3b4252 #353c4a rgba(0,0,0,.35) #eceff4 #c0c8d6 #98a2b5 #88c0d0 #9fcfdc #242933 #37465a #353c4a #3b4252 #ebcb8b #6e6243 #88c0d0 #d08770 #b48ead #a3be8c #ebcb8b #bf616a #4c566a #434c5e #6e7686 #333b49 #3f5268 #5e81ac #81a1c1 #a9d3df #a3be8c #35413a #ebcb8b #4a4433 #e5959c #4a3338 #a3be8c #ebcb8b #bf616a #eceff4 #2e3440 #4c566a #93bdff #ffa39b"],
    ["piasek", "Piasek i terakota", "Ziemiste barwy: piasek, terakota, oliwka, ochra; ikony w obrysowanych k\u00f3\u0142kach.",
      "#f6f1ea #fffdf9 #e9dfd1 #efe7dc rgba(70,45,20,.09) #2b2118 #6a5a4a #8b7a68 #b4532a #94421f #ffffff #f6e6da #faf5ef #efe6da #2f6690 #bcd2e2 #b4532a #3f6e8c #d09a2c #5b7a3a #8a4f6e #2f8a7e #e3c7b3 #efe0d3 #b9aea2 #f8ede3 #edcfb8 #dca47f #c4754a #963f1c #3f7132 #e8f0df #8a5a00 #fbefd6 #a8321f #f8e3dd #6b9a47 #d9a531 #c9543b #2b2118 #fdf8f2 #cbb9a5 #1d5fc4 #c4302b",
      "#1a1510 #241d16 #3a3026 #2f271f rgba(0,0,0,.45) #f3e9dc #c3b19c #948370 #e08a5f #eaa17c #1a1510 #3e2a1e #2c241c #342a21 #7fb0d4 #2d4a60 #e08a5f #7fb0d4 #e8bd5a #a5c177 #d08fb1 #5fbfae #54402f #42342a #675a4c #2a2119 #4d3222 #7d4a2c #bd6c40 #f0a57c #9ccc7e #26341e #f2c46b #3e3118 #f08a78 #48231d #8fbf6a #e8bd5a #e76f5a #f3e9dc #1a1510 #6a5a4a #7fb0ff #ff8f86"],
    ["kontrast", "Wysoki kontrast", "Czer\u0144 i biel, wyra\u017ane ramki, paleta bezpieczna dla daltonist\u00f3w; dla s\u0142abszego wzroku i jasnych sal.",
      "#f0f0f0 #ffffff #6b6b6b #cccccc rgba(0,0,0,.18) #000000 #2e2e2e #555555 #0040c1 #002f8f #ffffff #dfe8ff #eef3ff #d9d9d9 #a63c00 #ffd2b3 #0060a8 #c77c00 #007a5a #cc4c00 #a8467f #1a1a1a #8c8c8c #bfbfbf #999999 #e8eefc #a9c1f0 #5b86d9 #1f53b8 #002a80 #0a6b2c #dcf2e3 #7a4000 #ffecc7 #a50e0e #fde0e0 #1a8a42 #d99400 #d0271d #000000 #ffffff #cfcfcf #1d5fc4 #c4302b",
      "#000000 #0d0d0d #8a8a8a #3a3a3a rgba(0,0,0,.6) #ffffff #e0e0e0 #b3b3b3 #ffd60a #ffe45c #000000 #2b2600 #1c1c1c #2e2e2e #4dd2ff #0f4a5c #56b4e9 #ffb000 #33c69a #ff7a45 #e58ac2 #f0f0f0 #6e6e6e #474747 #717171 #1a1a1a #3d3a10 #7a6f00 #c9b000 #ffe45c #6ee79a #06301a #ffd166 #3a2c00 #ff8f8f #3d0b0b #3ddc84 #ffc233 #ff5c5c #ffffff #000000 #404040 #7fb0ff #ff8f86"],
    ["roza", "R\u00f3\u017ca", "Elegancki pudrowy r\u00f3\u017c, malina i \u015bliwka; w ciemnym wariancie bak\u0142a\u017can. Ikony w r\u00f3\u017canych k\u00f3\u0142kach.",
      "#fbf4f6 #ffffff #f1dfe5 #f6e9ee rgba(90,20,50,.08) #3a1530 #74506a #977a8e #b8336a #932854 #ffffff #fbe6ee #fdf6f8 #f5e8ed #6b3fa0 #d9c6ee #c2386f #6b4c9a #1f7f80 #e59a3c #4d86c9 #7d9a5a #efbfd2 #f7dfe8 #c1afbb #fcebf1 #f5c7d8 #e991b3 #d25a8a #a02a5c #1f7a4a #e3f3ea #8a4f0a #fcefdf #b42318 #fce4e2 #3a9d6a #e3a33a #d9463b #3a1530 #ffffff #dcb9cd #1d5fc4 #c4302b",
      "#1a0f17 #251621 #3e2536 #321d2c rgba(0,0,0,.45) #f8e9f1 #d0a9c1 #a07f93 #f07aa8 #f595bb #1a0f17 #43203a #2f1b2a #3a2334 #c6a6f5 #4b3570 #f07aa8 #b99af0 #6fd6d0 #f5b870 #7fa6ec #a8c98a #5c3350 #45283d #6f5565 #2d1828 #52203f #87305f #cf5a8f #ffa3c8 #6fd8a0 #173327 #ffc98a #3d2b17 #ff8a80 #4a1c1f #52c78a #f2b45b #ff6b6b #f8e9f1 #1a0f17 #74506a #7fb0ff #ff8f86"],
    ["pastel", "Pastel", "Lawenda i pastelowe serie (w ciemnym wariancie \"mokka\"); ka\u017cda ikona w pude\u0142ku innego koloru.",
      "#eef0f6 #fbfbfe #dde0ea #e7e9f1 rgba(60,60,110,.08) #3f4263 #5f6380 #80849e #5061e0 #3f4fc7 #ffffff #e8eafd #f5f6fc #e6e8f1 #d4600b #fad2b6 #6c7cf5 #f08a4b #2fa7a0 #d46bc0 #c99a1c #5aa832 #c9cff8 #e2e5fb #b1b4c4 #eceefd #cdd2fa #a3acf5 #7684ee #4c5bd6 #2a7226 #e4f3df #8f5a07 #fcf0da #b71c3c #fbe3e8 #52b043 #eab04a #e0506e #3f4263 #ffffff #c3c6dc #1d5fc4 #c4302b",
      "#181825 #1f1f30 #313248 #28293c rgba(0,0,0,.4) #cdd6f4 #a6adc8 #80859e #b4befe #c8cffe #181825 #2c2d4a #262739 #2c2d42 #fab387 #5e4234 #8fb2f8 #f7ae84 #8edbcf #efb8e0 #f3d99a #a3dd9c #45475a #363849 #595c72 #232438 #353a66 #5560a8 #8a95e6 #c3cbff #a6e3a1 #1f3326 #f9e2af #3a3222 #f38ba8 #3f2230 #8fd68a #f2cf7f #f07a98 #cdd6f4 #181825 #585b70 #7fb0ff #ff8f86"]
  ];
  var WHITE = '#ffffff';

  function valuesOf(text) {
    var v = text.split(' '), o = {}, i;
    for (i = 0; i < KEYS.length; i++) o[KEYS[i]] = v[i];
    return o;
  }

  WQ.THEME_KEYS = KEYS;
  WQ.THEMES = {};
  WQ.THEME_ORDER = [];
  (function () {
    for (var i = 0; i < DATA.length; i++) {
      WQ.THEME_ORDER.push(DATA[i][0]);
      WQ.THEMES[DATA[i][0]] = { key: DATA[i][0], label: DATA[i][1], desc: DATA[i][2], light: valuesOf(DATA[i][3]), dark: valuesOf(DATA[i][4]),
        apply: applyTo(DATA[i][0]) };
    }
  })();

  function themeByKey(key) { return Object.prototype.hasOwnProperty.call(WQ.THEMES, key) ? WQ.THEMES[key] : null; }

  // "ciemny" is the default theme in dark; a key naming no theme is the default one.
  WQ.resolveTheme = function (key, dark) {
    if (key === 'ciemny') return { key: 'domyslny', dark: true };
    return { key: themeByKey(key) ? key : 'domyslny', dark: !!dark };
  };

  // Channels of #rgb / #rrggbb, or null for anything else (rgba shadows).
  WQ.hexRgb = function (c) {
    var m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(String(c || ''));
    if (!m) return null;
    var h = m[1];
    if (h.length === 3) h = h.charAt(0) + h.charAt(0) + h.charAt(1) + h.charAt(1) + h.charAt(2) + h.charAt(2);
    return [parseInt(h.substr(0, 2), 16), parseInt(h.substr(2, 2), 16), parseInt(h.substr(4, 2), 16)];
  };

  // WCAG relative luminance and contrast ratio.
  WQ.luminance = function (c) {
    var rgb = WQ.hexRgb(c), s = [0, 0, 0], i, v;
    if (!rgb) return 0;
    for (i = 0; i < 3; i++) {
      v = rgb[i] / 255;
      s[i] = v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * s[0] + 0.7152 * s[1] + 0.0722 * s[2];
  };
  WQ.contrast = function (a, b) {
    var la = WQ.luminance(a), lb = WQ.luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  };

  // The text colour on `colour`: white when it contrasts at least as well as the darker of the
  // set's background and text, else that darker colour.
  WQ.onColour = function (colour, set) {
    var dark = WQ.luminance(set.bg) <= WQ.luminance(set.text) ? set.bg : set.text;
    return WQ.contrast(WHITE, colour) >= WQ.contrast(dark, colour) ? WHITE : dark;
  };

  // Text on a colour the script computed (a heatmap cell): the on-colour rule above, or black or
  // white, whichever reads better, where that rule falls short of 4.5:1. One of the two always reaches it.
  WQ.textOn = function (colour, set) {
    var c = WQ.onColour(colour, set);
    if (WQ.contrast(c, colour) >= 4.5) return c;
    return WQ.contrast('#000000', colour) >= WQ.contrast(WHITE, colour) ? '#000000' : WHITE;
  };

  // A text colour like `colour` that reads at 4.5:1 on each of the backgrounds: `colour` itself, or
  // the first step of it towards `text` that does (links and "more" on tinted rows and days).
  WQ.inkOn = function (colour, backs, text) {
    var c = colour, k, i, ok;
    for (k = 0; k <= 10; k++) {
      c = WQ.mixHex(colour, text, k / 10);
      for (ok = true, i = 0; i < backs.length && ok; i++) if (backs[i] && /^#/.test(backs[i])) ok = WQ.contrast(c, backs[i]) >= 4.5;
      if (ok) return c;
    }
    return c;
  };

  // Every property a theme variant sets on the root, as [name, value] pairs. Besides the set's own
  // colours: the on- colours it lacks, and the text on the colour scale's steps (cells of a colour
  // scale), which must read at 4.5:1 on them.
  WQ.themeProps = function (key, dark) {
    var r = WQ.resolveTheme(key, dark), set = themeByKey(r.key)[r.dark ? 'dark' : 'light'];
    var vals = {}, out = [], k, rgb, pairs = [['on-ok', 'ok'], ['on-bad', 'bad'], ['on-hl', 'hl']], i;
    for (k in set) if (set.hasOwnProperty(k)) vals[k] = set[k];
    for (i = 0; i < pairs.length; i++) if (!vals[pairs[i][0]]) vals[pairs[i][0]] = WQ.onColour(vals[pairs[i][1]], vals);
    for (i = 2; i <= 5; i++) vals['on-q' + i] = WQ.textOn(vals['q' + i], vals);
    if (!vals['link']) vals['link'] = WQ.inkOn(vals.accent, [vals.card, vals.grid, vals.soft, vals.track, vals['ok-bg'], vals['warn-bg'], vals['bad-bg']], vals.text);
    for (k in vals) {
      if (!vals.hasOwnProperty(k)) continue;
      out.push(['--wq-' + k, vals[k]]);
      rgb = WQ.hexRgb(vals[k]);
      if (rgb) out.push(['--wq-' + k + '-rgb', rgb.join(',')]);
    }
    return out;
  };

  // Finds the closing parenthesis of the call opened just before `from`.
  function closing(s, from) {
    var depth = 1, i;
    for (i = from; i < s.length; i++) {
      if (s.charAt(i) === '(') depth++;
      else if (s.charAt(i) === ')' && --depth === 0) return i;
    }
    return -1;
  }

  // Style sheet text with every var(--wq-NAME[, fallback]) replaced by the theme's value; a missing
  // radius is 12px, other missing names their fallback or inherit.
  WQ.inlineThemeVars = function (css, vals) {
    var out = '', pos = 0, at, end, inner, comma, name, fb, v;
    for (;;) {
      at = css.indexOf('var(', pos);
      if (at < 0) break;
      end = closing(css, at + 4);
      if (end < 0) break;
      inner = css.substring(at + 4, end);
      comma = inner.indexOf(',');
      name = (comma < 0 ? inner : inner.substring(0, comma)).replace(/^\s+|\s+$/g, '');
      if (name.indexOf('--wq-') !== 0) {
        out += css.substring(pos, at + 4);
        pos = at + 4;
        continue;
      }
      fb = comma < 0 ? null : inner.substring(comma + 1).replace(/^\s+|\s+$/g, '');
      v = vals[name];
      if (v === undefined || v === '') {
        if (name === '--wq-radius') v = '12px';
        else v = fb !== null && fb !== '' ? WQ.inlineThemeVars(fb, vals) : 'inherit';
      }
      out += css.substring(pos, at) + v;
      pos = end + 1;
    }
    return out + css.substring(pos);
  };

  function supportsVars() {
    if (window.WQ_FORCE_IE) return false;
    return !!(window.CSS && CSS.supports && CSS.supports('--wq-a', '0'));
  }

  // A page that links its style sheet instead of carrying it names the sheet's address in the
  // global WQ_CSS: the old-browser copy takes that file's text too, read once, and the link is
  // switched off once the copy holds it. Pages with their styles inline give no WQ_CSS.
  var linked = { text: null, loading: false, vals: null };
  function linkedCss() {
    var url = window.WQ_CSS, xhr;
    if (!url || linked.text !== null || linked.loading) return linked.text || '';
    linked.loading = true;
    xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () {
      if (xhr.readyState !== 4) return;
      linked.loading = false;
      // A file: address answers with status 0.
      linked.text = xhr.status === 200 || (xhr.status === 0 && xhr.responseText) ? xhr.responseText : '';
      if (!linked.text) WQ.log('error', 'WQ_CSS: nie wczytano arkusza ' + url);
      if (linked.vals) applyOldBrowser(linked.vals);
    };
    try { xhr.open('GET', url, true); xhr.send(null); } catch (e) { xhr.onreadystatechange = null; linked.loading = false; linked.text = ''; }
    return '';
  }
  function disableLinked() {
    var links = document.getElementsByTagName('link'), a = document.createElement('a'), i;
    a.href = window.WQ_CSS;
    for (i = 0; i < links.length; i++) if (/(^|\s)stylesheet(\s|$)/i.test(links[i].rel) && links[i].href === a.href) links[i].disabled = true;
  }

  // The old-browser path: a copy of the page's style sheets with the values written in; the
  // originals are disabled so nothing refers to a custom property any more.
  function applyOldBrowser(vals) {
    var sheets = document.querySelectorAll('style:not(#wq-ie-css)'), text = linkedCss(), i, el;
    linked.vals = vals;
    if (text) {
      text += '\n';
      disableLinked();
    }
    for (i = 0; i < sheets.length; i++) {
      if (sheets[i].getAttribute('data-wq-orig') === null) sheets[i].setAttribute('data-wq-orig', '1');
      text += (sheets[i].wqText || (sheets[i].wqText = sheets[i].textContent)) + '\n';
      sheets[i].disabled = true;
      if (sheets[i].sheet) sheets[i].sheet.disabled = true;
    }
    el = document.getElementById('wq-ie-css');
    if (!el) {
      el = document.createElement('style');
      el.id = 'wq-ie-css';
      document.getElementsByTagName('head')[0].appendChild(el);
    }
    el.textContent = WQ.inlineThemeVars(text, vals);
  }

  function applyTo(key) { return function (host, dark) { WQ.paintTheme(key, dark); }; }

  WQ.theme = { key: 'domyslny', dark: false };

  // Applies a theme variant: every colour on the root, the body classes, the old-browser copy.
  WQ.paintTheme = function (key, dark) {
    var r = WQ.resolveTheme(key, dark), props = WQ.themeProps(r.key, r.dark), root = document.documentElement;
    var vals = {}, i, cls, body = document.body;
    for (i = 0; i < props.length; i++) {
      root.style.setProperty(props[i][0], props[i][1]);
      vals[props[i][0]] = props[i][1];
    }
    // Native parts of the controls (drop-down lists, scrollbars) follow the variant.
    root.style.colorScheme = r.dark ? 'dark' : 'light';
    if (body) {
      cls = body.className.replace(/(^|\s)wq-(th-\S+|dark)(?=\s|$)/g, '').replace(/^\s+|\s+$/g, '');
      body.className = (cls ? cls + ' ' : '') + 'wq-th-' + r.key + (r.dark ? ' wq-dark' : '');
    }
    if (!supportsVars()) applyOldBrowser(vals);
    WQ.theme = r;
    return r;
  };
})(WQ);
