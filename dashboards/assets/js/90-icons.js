// The named icons of the page runtime (money, users, ...): shapes of a 24 x 24 drawing stroked
// with the text colour. Written by dashboards/assets/icons/make-icons.js.
if (window.WQ) {
    WQ.ICONS = {
        money: "<rect x='2' y='6' width='20' height='12' rx='2'/><circle cx='12' cy='12' r='3'/><path d='M6 9v6M18 9v6'/>",
        users: "<circle cx='9' cy='8' r='3.5'/><path d='M2 20c0-3.5 3-6 7-6s7 2.5 7 6'/><path d='M16 4.5a3.5 3.5 0 0 1 0 7'/><path d='M18 14c2.5.6 4 2.8 4 6'/>",
        calendar: "<rect x='3' y='5' width='18' height='16' rx='2'/><path d='M3 10h18M8 3v4M16 3v4'/>",
        alert: "<path d='M12 3l10 18H2z'/><path d='M12 10v5M12 18h.01'/>",
        check: "<path d='M4 12l5 5L20 6'/>",
        wrench: "<path d='M14.5 6.5a4 4 0 0 0 5 5l-9 9a2.1 2.1 0 0 1-3-3l9-9a4 4 0 0 0-2-2z'/><path d='M18 3l-3 3 3 3 3-3'/>",
        cart: "<circle cx='9' cy='20' r='1.5'/><circle cx='17' cy='20' r='1.5'/><path d='M2 3h3l3 12h11l2-8H6.5'/>",
        chart: "<path d='M4 20h16'/><rect x='6' y='11' width='3' height='9'/><rect x='11' y='6' width='3' height='14'/><rect x='16' y='14' width='3' height='6'/>",
        mail: "<rect x='3' y='5' width='18' height='14' rx='2'/><path d='M3 7l9 6 9-6'/>",
        phone: "<path d='M5 3h4l2 5-2.5 1.5a11 11 0 0 0 6 6L16 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 5a2 2 0 0 1 2-2z'/>",
        doc: "<path d='M6 2h8l5 5v15H6z'/><path d='M14 2v5h5M9 13h7M9 17h7'/>",
        plus: "<path d='M12 5v14M5 12h14'/>",
        clock: "<circle cx='12' cy='12' r='9'/><path d='M12 7v5l3 2'/>",
        target: "<circle cx='12' cy='12' r='9'/><circle cx='12' cy='12' r='5'/><circle cx='12' cy='12' r='1'/>",
        truck: "<rect x='2' y='6' width='12' height='10'/><path d='M14 9h4l4 4v3h-8z'/><circle cx='6' cy='18' r='2'/><circle cx='18' cy='18' r='2'/>",
        arrow: "<path d='M5 12h14M13 6l6 6-6 6'/>",
        refresh: "<path d='M20 11a8 8 0 0 0-14.5-4.5L4 8M4 4v4h4'/><path d='M4 13a8 8 0 0 0 14.5 4.5L20 16M20 20v-4h-4'/>",
        send: "<path d='M22 2L11 13M22 2l-7 20-4-9-9-4z'/>",
        star: "<path d='M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z'/>",
        building: "<rect x='4' y='3' width='10' height='18'/><path d='M14 9h6v12M7 7h4M7 11h4M7 15h4M9 21v-3'/>",
        filter: "<path d='M3 4h18l-7 8v7l-4 2v-9z'/>",
        more: "<circle cx='5' cy='12' r='1'/><circle cx='12' cy='12' r='1'/><circle cx='19' cy='12' r='1'/>",
        chev: "<path d='M9 6l6 6-6 6'/>",
        max: "<path d='M15 3h6v6M9 21H3v-6M21 3l-7 7M3 21l7-7'/>",
        x: "<path d='M6 6l12 12M18 6L6 18'/>",
        download: "<path d='M12 3v12M7 10l5 5 5-5M4 20h16'/>",
        image: "<rect x='3' y='3' width='18' height='18' rx='2'/><circle cx='8.5' cy='8.5' r='1.5'/><path d='M21 15l-5-5-11 11'/>",
        bell: "<path d='M6 16V11a6 6 0 0 1 12 0v5l2 2H4z'/><path d='M10 20a2 2 0 0 0 4 0'/>",
        pause: "<rect x='6' y='4' width='4' height='16' rx='1'/><rect x='14' y='4' width='4' height='16' rx='1'/>",
        play: "<path d='M7 4l13 8-13 8z'/>",
        pulse: "<path d='M3 12h4l3-8 4 16 3-8h4'/>",
        info: "<circle cx='12' cy='12' r='9'/><path d='M12 11v6M12 7.5h.01'/>"
    };
}
