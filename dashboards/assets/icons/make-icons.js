// Writes the dashboard icon table (icons.txt) and the runtime's named icons (../js/90-icons.js)
// from the drawings below: node make-icons.js. Every drawing is SVG shapes in a 24 x 24 box, drawn
// by the page with the text colour as stroke; attributes use single quotes so that an entry is one
// double-quoted script string.
'use strict';
const fs = require('fs');
const path = require('path');

const P = (d) => `<path d='${d}'/>`;
const C = (x, y, r) => `<circle cx='${x}' cy='${y}' r='${r}'/>`;
const R = (x, y, w, h, rx) => `<rect x='${x}' y='${y}' width='${w}' height='${h}'${rx ? ` rx='${rx}'` : ''}/>`;

// Fifty base drawings; the table shows each plain and with four corner badges.
const base = {
    home: P('M3 11l9-8 9 8') + P('M5 10v10h14V10') + P('M10 20v-6h4v6'),
    user: C(12, 8, 4) + P('M4 21c0-4 4-7 8-7s8 3 8 7'),
    users: C(9, 8, 3.5) + P('M2 20c0-3.5 3-6 7-6s7 2.5 7 6') + P('M16 4.5a3.5 3.5 0 0 1 0 7') + P('M18 14c2.5.6 4 2.8 4 6'),
    calendar: R(3, 5, 18, 16, 2) + P('M3 10h18M8 3v4M16 3v4'),
    clock: C(12, 12, 9) + P('M12 7v5l3 2'),
    mail: R(3, 5, 18, 14, 2) + P('M3 7l9 6 9-6'),
    phone: P('M5 3h4l2 5-2.5 1.5a11 11 0 0 0 6 6L16 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 5a2 2 0 0 1 2-2z'),
    doc: P('M6 2h8l5 5v15H6z') + P('M14 2v5h5M9 13h7M9 17h7'),
    folder: P('M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z'),
    bars: P('M4 20h16') + R(6, 11, 3, 9) + R(11, 6, 3, 14) + R(16, 14, 3, 6),
    line: P('M3 20h18') + P('M4 16l5-6 4 3 7-8'),
    pie: P('M12 3a9 9 0 1 0 9 9h-9z') + P('M15 2.5A9 9 0 0 1 21.5 9H15z'),
    cart: C(9, 20, 1.5) + C(17, 20, 1.5) + P('M2 3h3l3 12h11l2-8H6.5'),
    truck: R(2, 6, 12, 10) + P('M14 9h4l4 4v3h-8z') + C(6, 18, 2) + C(18, 18, 2),
    building: R(4, 3, 10, 18) + P('M14 9h6v12M7 7h4M7 11h4M7 15h4M9 21v-3'),
    money: R(2, 6, 20, 12, 2) + C(12, 12, 3) + P('M6 9v6M18 9v6'),
    coin: C(12, 12, 9) + P('M15 9.5c-.5-1-1.6-1.5-3-1.5-1.8 0-3 .9-3 2s1.2 1.7 3 2 3 .9 3 2-1.2 2-3 2c-1.4 0-2.5-.5-3-1.5M12 6v2M12 16v2'),
    card: R(2, 5, 20, 14, 2) + P('M2 10h20M6 15h4'),
    box: P('M3 7l9-4 9 4v10l-9 4-9-4z') + P('M3 7l9 4 9-4M12 11v10'),
    tag: P('M3 3h8l10 10-8 8L3 11z') + C(7.5, 7.5, 1.5),
    star: P('M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z'),
    heart: P('M12 20s-8-5-8-11a4.5 4.5 0 0 1 8-2.8A4.5 4.5 0 0 1 20 9c0 6-8 11-8 11z'),
    bell: P('M6 16V11a6 6 0 0 1 12 0v5l2 2H4z') + P('M10 20a2 2 0 0 0 4 0'),
    flag: P('M5 21V4M5 4h11l-2 4 2 4H5'),
    lock: R(5, 11, 14, 10, 2) + P('M8 11V7a4 4 0 0 1 8 0v4'),
    key: C(8, 15, 4) + P('M11 12l9-9M17 6l3 3M15 8l2 2'),
    gear: C(12, 12, 3) + P('M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1'),
    wrench: P('M14.5 6.5a4 4 0 0 0 5 5l-9 9a2.1 2.1 0 0 1-3-3l9-9a4 4 0 0 0-2-2z') + P('M18 3l-3 3 3 3 3-3'),
    search: C(10.5, 10.5, 6.5) + P('M15.5 15.5L21 21'),
    filter: P('M3 4h18l-7 8v7l-4 2v-9z'),
    globe: C(12, 12, 9) + P('M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18'),
    pin: P('M12 22s-7-7-7-12a7 7 0 0 1 14 0c0 5-7 12-7 12z') + C(12, 10, 2.5),
    camera: R(2, 7, 20, 13, 2) + P('M8 7l2-3h4l2 3') + C(12, 13.5, 3.5),
    image: R(3, 3, 18, 18, 2) + C(8.5, 8.5, 1.5) + P('M21 15l-5-5-11 11'),
    printer: P('M6 9V3h12v6') + R(3, 9, 18, 8, 2) + R(7, 14, 10, 7),
    cloud: P('M7 18a5 5 0 0 1-.5-10A6 6 0 0 1 18 9a4.5 4.5 0 0 1 0 9z'),
    database: P('M4 6c0-1.7 3.6-3 8-3s8 1.3 8 3-3.6 3-8 3-8-1.3-8-3zM4 6v12c0 1.7 3.6 3 8 3s8-1.3 8-3V6M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3'),
    server: R(3, 3, 18, 7, 1) + R(3, 14, 18, 7, 1) + P('M7 6.5h.01M7 17.5h.01'),
    monitor: R(2, 4, 20, 13, 2) + P('M8 21h8M12 17v4'),
    mobile: R(6, 2, 12, 20, 2) + P('M11 18h2'),
    chat: P('M4 4h16v12H9l-5 4z'),
    book: P('M4 4h6a2 2 0 0 1 2 2v14a2 2 0 0 0-2-2H4zM20 4h-6a2 2 0 0 0-2 2v14a2 2 0 0 1 2-2h6z'),
    briefcase: R(2, 7, 20, 13, 2) + P('M8 7V5a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2M2 13h20'),
    clipboard: R(5, 4, 14, 18, 2) + R(9, 2, 6, 4, 1) + P('M9 12h6M9 16h6'),
    bolt: P('M13 2L4 14h7l-1 8 9-12h-7z'),
    shield: P('M12 2l8 3v6c0 5-3.5 9-8 11-4.5-2-8-6-8-11V5z'),
    target: C(12, 12, 9) + C(12, 12, 5) + C(12, 12, 1),
    link: P('M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1 1') + P('M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1-1'),
    clip: P('M21 11l-8.5 8.5a5 5 0 0 1-7-7L14 4a3.5 3.5 0 0 1 5 5l-8.5 8.5a2 2 0 0 1-3-3L15 7'),
    trash: P('M3 6h18M8 6V4h8v2M6 6l1 15h10l1-15M10 10v7M14 10v7'),
};

// Corner badges: the drawing is shrunk to the upper left and a sign sits in the lower right.
const badges = [
    '',
    P('M19 15v8M15 19h8'),
    P('M15 19l2.5 2.5L22 17'),
    P('M16 16l6 6M22 16l-6 6'),
    C(19, 19, 4) + P('M19 17v2l1.5 1'),
];
function withBadge(shapes, badge) {
    return badge ? `<g transform='scale(.72)'>${shapes}</g>${badge}` : shapes;
}

// Window and arrow drawings for the codes above the badge grid.
const extra = [
    R(3, 4, 18, 16, 2) + P('M3 9h18M6 6.5h.01M9 6.5h.01'),
    R(3, 4, 18, 16, 2) + P('M3 9h18M8 13l-2 2 2 2M16 13l2 2-2 2'),
    R(3, 4, 18, 16, 2) + P('M3 9h18M9 14h6'),
    R(3, 4, 18, 16, 2) + P('M3 9h18M12 12v5M9.5 14.5h5'),
    R(3, 4, 18, 16, 2) + P('M3 9h18M9 17l6-6M11 11h4v4'),
    P('M12 3v12M7 10l5 5 5-5M4 20h16'),
    P('M12 21V9M7 14l5-5 5 5M4 4h16'),
    P('M5 12h14M13 6l6 6-6 6'),
    P('M19 12H5M11 6l-6 6 6 6'),
    P('M4 4h7M4 4v7M20 20h-7M20 20v-7M4 4l6 6M20 20l-6-6'),
    P('M14 4h6v6M20 4l-9 9') + P('M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5'),
    P('M3 12h4l3-8 4 16 3-8h4'),
    C(12, 12, 9) + P('M12 8v5M12 16h.01'),
    C(12, 12, 9) + P('M8 12l3 3 5-6'),
    C(12, 12, 9) + P('M9 9l6 6M15 9l-6 6'),
    C(12, 12, 9) + P('M10 8l6 4-6 4z'),
    C(12, 12, 9) + P('M10 9v6M14 9v6'),
    P('M4 4l16 16M20 4L4 20') + C(12, 12, 2),
    R(3, 3, 7, 7, 1) + R(14, 3, 7, 7, 1) + R(3, 14, 7, 7, 1) + R(14, 14, 7, 7, 1),
    P('M4 6h16M4 12h16M4 18h16'),
    P('M4 6h10M4 12h16M4 18h7'),
    P('M6 3v18M6 4h12l-3 4 3 4H6') + C(18, 19, 2),
    P('M3 17l6-6 4 4 8-8M15 7h6v6'),
];

// Codes of our choosing: 0..249 for the badge grid, then 260..279, 900, 950 and 999 for the rest;
// 268 (the default icon of "show in a browser") is the window with an arrow out of it.
const codes = [];
for (let c = 0; c < 250; ++c) codes.push(c);
for (let c = 260; c < 280; ++c) codes.push(c);
codes.push(900, 950, 999);

const names = Object.keys(base);
const drawings = [];
badges.forEach((badge) => names.forEach((name) => drawings.push(withBadge(base[name], badge))));
const extraOrder = [0, 1, 2, 3, 5, 6, 7, 8, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22];
extraOrder.forEach((i) => drawings.push(extra[i]));
if (drawings.length !== codes.length) throw new Error(`drawings ${drawings.length} != codes ${codes.length}`);

const pad = (n) => String(n).padStart(3, '0');
const lines = codes.map((code, i) => `ico${pad(code)}:"${drawings[i]}"`);
fs.writeFileSync(path.join(__dirname, 'icons.txt'), lines.join('\n') + '\n');

// The named icons of the runtime.
const named = {
    money: base.money, users: base.users, calendar: base.calendar, alert: P('M12 3l10 18H2z') + P('M12 10v5M12 18h.01'),
    check: P('M4 12l5 5L20 6'), wrench: base.wrench, cart: base.cart, chart: base.bars, mail: base.mail,
    phone: base.phone, doc: base.doc, plus: P('M12 5v14M5 12h14'), clock: base.clock, target: base.target,
    truck: base.truck, arrow: P('M5 12h14M13 6l6 6-6 6'), refresh: P('M20 11a8 8 0 0 0-14.5-4.5L4 8M4 4v4h4') +
    P('M4 13a8 8 0 0 0 14.5 4.5L20 16M20 20v-4h-4'), send: P('M22 2L11 13M22 2l-7 20-4-9-9-4z'), star: base.star,
    building: base.building, filter: base.filter, more: C(5, 12, 1) + C(12, 12, 1) + C(19, 12, 1),
    chev: P('M9 6l6 6-6 6'), max: P('M15 3h6v6M9 21H3v-6M21 3l-7 7M3 21l7-7'), x: P('M6 6l12 12M18 6L6 18'),
    download: P('M12 3v12M7 10l5 5 5-5M4 20h16'), image: base.image, bell: base.bell,
    pause: R(6, 4, 4, 16, 1) + R(14, 4, 4, 16, 1), play: P('M7 4l13 8-13 8z'), pulse: P('M3 12h4l3-8 4 16 3-8h4'),
    info: C(12, 12, 9) + P('M12 11v6M12 7.5h.01'),
};
if (Object.keys(named).length !== 32) throw new Error('named icons: ' + Object.keys(named).length);
const js = '// The named icons of the page runtime (money, users, ...): shapes of a 24 x 24 drawing stroked\n' +
    '// with the text colour. Written by dashboards/assets/icons/make-icons.js.\n' +
    'if (window.WQ) {\n    WQ.ICONS = {\n' +
    Object.keys(named).map((k) => `        ${k}: "${named[k]}"`).join(',\n') + '\n    };\n}\n';
fs.writeFileSync(path.join(__dirname, '..', 'js', '90-icons.js'), js);
