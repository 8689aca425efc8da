// Orvix internal pages: the page library (namespace QP) over plain DOM, no framework, nothing fetched.
var QP_IKONY = {
  widok: '<rect x="2" y="3" width="12" height="10" rx="1"/><path d="M2 6h12M6 6v7"/>',
  dokumentacja: '<path d="M4 2h6l3 3v9H4z"/><path d="M10 2v3h3M6 8h5M6 11h5"/>',
  upr: '<circle cx="6" cy="7" r="3"/><path d="M9 7h5M12 7v3"/>',
  uprOdczyt: '<path d="M1 8s3-5 7-5 7 5 7 5-3 5-7 5-7-5-7-5z"/><circle cx="8" cy="8" r="2"/>',
  motyw: '<circle cx="8" cy="8" r="5"/><path d="M8 3v10"/>',
  szukaj: '<circle cx="7" cy="7" r="4"/><path d="M10 10l4 4"/>',
  tabela: '<rect x="2" y="2" width="12" height="12"/><path d="M2 6h12M2 10h12M6 2v12"/>',
  kopiuj: '<rect x="5" y="5" width="8" height="9"/><path d="M3 11V2h8"/>'
};
var QP = (function () {
  'use strict';
  var KLUCZ_MOTYWU = 'qp-motyw';
  function esc(tekst) {
    return String(tekst == null ? '' : tekst).replace(/&/g, '&amp;').replace(/</g, '&lt;')
      .replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }
  // Polish plural: 1 widok, 2-4 widoki, 5+ widokow (12-14 too).
  function odmiana(n, jeden, kilka, wiele) {
    var d = n % 10, s = n % 100;
    if (n === 1) return jeden;
    if (d >= 2 && d <= 4 && (s < 12 || s > 14)) return kilka;
    return wiele;
  }
  function liczba(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
  }
  function ikona(nazwa) {
    var sciezki = QP_IKONY[nazwa];
    if (!sciezki) return '';
    return '<span class="qp-ik"><svg viewBox="0 0 16 16">' + sciezki + '</svg></span>';
  }
  function wszystkie(selektor, w) {
    return Array.prototype.slice.call((w || document).querySelectorAll(selektor));
  }
  function tekstKomorki(wiersz, kolumna) {
    var komorka = wiersz.cells[kolumna];
    return komorka ? komorka.textContent.trim() : '';
  }
  function wierszeDanych(tabela) {
    var cialo = tabela.tBodies[0];
    if (!cialo) return [];
    return Array.prototype.slice.call(cialo.rows).filter(function (w) { return !w.classList.contains('qp-grupa'); });
  }
  // Theme: the body's data-motyw, remembered in the browser.
  function ustawMotyw(motyw) {
    document.body.setAttribute('data-motyw', motyw);
    try { localStorage.setItem(KLUCZ_MOTYWU, motyw); } catch (e) { /* storage may be off for file pages */ }
    wszystkie('[data-qp="motyw"]').forEach(function (p) {
      p.innerHTML = ikona('motyw') + (motyw === 'ciemny' ? 'jasny' : 'ciemny');
    });
  }
  function motyw() { return document.body.getAttribute('data-motyw') || 'jasny'; }
  function przelaczMotyw() { ustawMotyw(motyw() === 'ciemny' ? 'jasny' : 'ciemny'); }
  function sortuj(tabela, kolumna, typ) {
    var naglowek = tabela.tHead.rows[0].cells[kolumna];
    var rosnaco = !naglowek.classList.contains('rosn');
    wszystkie('th', tabela.tHead).forEach(function (th) { th.classList.remove('rosn', 'mal'); });
    naglowek.classList.add(rosnaco ? 'rosn' : 'mal');
    usunGrupy(tabela);
    var wiersze = wierszeDanych(tabela);
    wiersze.sort(function (a, b) {
      var x = tekstKomorki(a, kolumna), y = tekstKomorki(b, kolumna), wynik;
      if (typ === 'n') wynik = (parseFloat(x.replace(',', '.')) || 0) - (parseFloat(y.replace(',', '.')) || 0);
      else wynik = x.localeCompare(y, 'pl');
      return rosnaco ? wynik : -wynik;
    });
    wiersze.forEach(function (w) { tabela.tBodies[0].appendChild(w); });
  }
  function usunGrupy(tabela) {
    wszystkie('tr.qp-grupa', tabela).forEach(function (w) { w.parentNode.removeChild(w); });
  }
  // Groups rows by an attribute whose value is "order|label".
  function grupuj(tabela, atrybut) {
    usunGrupy(tabela);
    if (!atrybut) return;
    var wiersze = wierszeDanych(tabela), grupy = {}, kolejnosc = [];
    wiersze.forEach(function (w) {
      var wartosc = w.getAttribute(atrybut) || '';
      if (!grupy[wartosc]) { grupy[wartosc] = []; kolejnosc.push(wartosc); }
      grupy[wartosc].push(w);
    });
    kolejnosc.sort(function (a, b) { return a.localeCompare(b, 'pl', { numeric: true }); });
    var kolumny = tabela.tHead ? tabela.tHead.rows[0].cells.length : 1;
    kolejnosc.forEach(function (wartosc) {
      var naglowek = document.createElement('tr');
      naglowek.className = 'qp-grupa';
      naglowek.setAttribute('data-grupa', wartosc);
      var komorka = document.createElement('td');
      komorka.colSpan = kolumny;
      var etykieta = wartosc.indexOf('|') >= 0 ? wartosc.slice(wartosc.indexOf('|') + 1) : wartosc;
      komorka.textContent = etykieta + ' (' + grupy[wartosc].length + ')';
      naglowek.appendChild(komorka);
      tabela.tBodies[0].appendChild(naglowek);
      grupy[wartosc].forEach(function (w) { tabela.tBodies[0].appendChild(w); });
    });
  }
  function filtrujTabele(tabela, tekst) {
    var szukane = tekst.trim().toLowerCase();
    wierszeDanych(tabela).forEach(function (w) {
      w.classList.toggle('ukryty', szukane !== '' && w.textContent.toLowerCase().indexOf(szukane) < 0);
    });
  }
  function zbudujSpis() {
    var lista = document.querySelector('.dok-lista');
    if (!lista) return;
    var html = '';
    wszystkie('[data-dok-nazwa]').forEach(function (karta) {
      html += '<a href="#' + esc(karta.id) + '" data-cel="' + esc(karta.id) + '">' + esc(karta.id) +
        (karta.hasAttribute('data-dok-staly') ? '' : ' <small>' + esc(karta.getAttribute('data-dok-nazwa')) + '</small>') +
        '</a>';
    });
    lista.innerHTML = html;
  }
  // The navigation search: the list, the contents table and the cards (the fixed card stays).
  function szukajWDokumencie(tekst) {
    var szukane = tekst.trim().toLowerCase(), widoczne = 0, razem = 0;
    wszystkie('[data-dok-nazwa]').forEach(function (karta) {
      if (karta.hasAttribute('data-dok-staly')) return;
      razem++;
      var trafia = szukane === '' || karta.textContent.toLowerCase().indexOf(szukane) >= 0;
      karta.classList.toggle('ukryty', !trafia);
      var link = document.querySelector('.dok-lista a[data-cel="' + karta.id + '"]');
      if (link) link.classList.toggle('ukryty', !trafia);
      var wiersz = document.querySelector('#spis a[href="#' + karta.id + '"]');
      if (wiersz) wiersz.closest('tr').classList.toggle('ukryty', !trafia);
      if (trafia) widoczne++;
    });
    wszystkie('.dok-licznik').forEach(function (l) {
      l.textContent = szukane === '' ? '' : widoczne + ' z ' + razem;
    });
    return widoczne;
  }
  function podswietlSql(sql) {
    return esc(sql).replace(/\b(SELECT|FROM|WHERE|JOIN|LEFT|ON|AND|OR|CASE|WHEN|THEN|ELSE|END|AS|COALESCE)\b/g,
      '<span class="sql-slowo">$1</span>');
  }
  function podswietl(tekst, szukane) {
    var html = esc(tekst);
    if (!szukane) return html;
    var wzor = new RegExp(esc(szukane).replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'gi');
    return html.replace(wzor, function (m) { return '<mark>' + m + '</mark>'; });
  }
  // Minimal Markdown: paragraphs, **bold**, `code`, [label](link).
  function markdown(tekst) {
    return esc(tekst).split(/\n{2,}/).map(function (akapit) {
      return '<p>' + akapit.replace(/\*\*([^*]+)\*\*/g, '<b>$1</b>').replace(/`([^`]+)`/g, '<code>$1</code>')
        .replace(/\[([^\]]+)\]\(([^)\s]+)\)/g, '<a href="$2">$1</a>').replace(/\n/g, '<br>') + '</p>';
    }).join('');
  }
  function kopiuj(tekst) {
    if (navigator.clipboard && navigator.clipboard.writeText) return navigator.clipboard.writeText(tekst);
    var pole = document.createElement('textarea');
    pole.value = tekst;
    document.body.appendChild(pole);
    pole.select();
    try { document.execCommand('copy'); } finally { document.body.removeChild(pole); }
    return Promise.resolve();
  }
  function start() {
    var zapisany = null;
    try { zapisany = localStorage.getItem(KLUCZ_MOTYWU); } catch (e) { /* storage may be off */ }
    ustawMotyw(zapisany === 'ciemny' ? 'ciemny' : motyw());
    wszystkie('[data-ik]').forEach(function (el) { el.insertAdjacentHTML('afterbegin', ikona(el.getAttribute('data-ik'))); });
    wszystkie('[data-qp="motyw"]').forEach(function (p) { p.addEventListener('click', przelaczMotyw); });
    wszystkie('table.sort').forEach(function (tabela) {
      if (!tabela.tHead) return;
      Array.prototype.forEach.call(tabela.tHead.rows[0].cells, function (th, i) {
        var typ = th.getAttribute('data-sort');
        if (typ) th.addEventListener('click', function () { sortuj(tabela, i, typ); });
      });
    });
    wszystkie('select[data-qp="grupuj"]').forEach(function (wybor) {
      wybor.addEventListener('change', function () {
        var tabela = document.querySelector(wybor.getAttribute('data-tabela'));
        if (tabela) grupuj(tabela, wybor.value);
      });
    });
    wszystkie('input[data-filtr]').forEach(function (pole) {
      pole.addEventListener('input', function () {
        var tabela = document.querySelector(pole.getAttribute('data-filtr'));
        if (tabela) filtrujTabele(tabela, pole.value);
      });
    });
    zbudujSpis();
    wszystkie('input[data-qp="dok-szukaj"]').forEach(function (pole) {
      pole.addEventListener('input', function () { szukajWDokumencie(pole.value); });
      pole.addEventListener('keydown', function (e) {
        if (e.key === 'Escape') { pole.value = ''; szukajWDokumencie(''); }
        if (e.key === 'Enter') {
          var pierwsza = wszystkie('.dok-lista a:not(.ukryty)')[0];
          if (pierwsza) location.hash = pierwsza.getAttribute('href');
        }
      });
    });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
  return {
    esc: esc, odmiana: odmiana, liczba: liczba, ikona: ikona, ustawMotyw: ustawMotyw, motyw: motyw,
    przelaczMotyw: przelaczMotyw, sortuj: sortuj, grupuj: grupuj, filtrujTabele: filtrujTabele,
    zbudujSpis: zbudujSpis, szukajWDokumencie: szukajWDokumencie, podswietlSql: podswietlSql,
    podswietl: podswietl, markdown: markdown, kopiuj: kopiuj
  };
})();
