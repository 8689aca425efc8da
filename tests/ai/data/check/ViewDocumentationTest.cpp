#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/check/AIToolsDataCheck.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/Chromium.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

// The catalogue and one view whose description carries markup and whose definition lacks its
// label (a definition error).
TAIDataViewRegistry& PageViews() {
    static TAIDataViewRegistry* registry = [] {
        auto* made = new TAIDataViewRegistry();
        TAIDataCatalogueState state;
        EnsureViewsRegistered(*made, AIDataViewUnits(), state);
        TAIDataView& v =
            made->AddView("znaczniki", "Znaczniki", "z", "Opis <script>window.wstrzykniete=1</script> & co",
                          "KONTRAHENT", "KH", "", "KH.ID", "");
        AddCol(v, {.key = "ID",
                   .type = ft::kInteger,
                   .flags = "SWOGD",
                   .char_case = "Aa",
                   .caption = "ID",
                   .description = "Id <b>pogrubiony</b>."});
        return made;
    }();
    return *registry;
}

// Runs in the page after the kit: every check writes "name=value" into <pre id="wynik">.
constexpr const char* kDriver = R"JS(
<script>
window.addEventListener('load', function () { setTimeout(function () {
  var wynik = [];
  function zapisz(nazwa, wartosc) { wynik.push(nazwa + '=' + wartosc); }
  function widoczne(lista) { return lista.filter(function (e) { return !e.classList.contains('ukryty'); }); }
  function wszystkie(s) { return Array.prototype.slice.call(document.querySelectorAll(s)); }
  var karty = wszystkie('[data-dok-nazwa]');
  var linki = wszystkie('.dok-lista a');
  zapisz('nawigacja', linki.length === karty.length && linki.every(function (a, i) {
    return a.getAttribute('href') === '#' + karty[i].id; }));
  var spis = document.getElementById('spis');
  function kolumna(i) { return wszystkie('#spis tbody tr:not(.qp-grupa)').map(function (w) { return w.cells[i].textContent; }); }
  spis.tHead.rows[0].cells[1].click();
  var rosnaco = kolumna(1);
  zapisz('sortowanie', rosnaco.join(',') === rosnaco.slice().sort(function (a, b) { return a.localeCompare(b, 'pl'); }).join(','));
  spis.tHead.rows[0].cells[1].click();
  zapisz('sortowanieMalejaco', kolumna(1).join(',') === rosnaco.slice().reverse().join(','));
  var grupuj = document.querySelector('select[data-qp="grupuj"]');
  var grupyDobre = true;
  Array.prototype.forEach.call(grupuj.options, function (opcja) {
    if (!opcja.value) return;
    grupuj.value = opcja.value;
    grupuj.dispatchEvent(new Event('change'));
    var wartosci = {};
    wszystkie('#spis tbody tr:not(.qp-grupa)').forEach(function (w) { wartosci[w.getAttribute(opcja.value)] = 1; });
    var naglowki = wszystkie('#spis tr.qp-grupa');
    if (naglowki.length !== Object.keys(wartosci).length) grupyDobre = false;
    var biezaca = null;
    wszystkie('#spis tbody tr').forEach(function (w) {
      if (w.classList.contains('qp-grupa')) biezaca = w.getAttribute('data-grupa');
      else if (w.getAttribute(opcja.value) !== biezaca) grupyDobre = false;
    });
  });
  zapisz('grupowanie', grupyDobre);
  grupuj.value = '';
  grupuj.dispatchEvent(new Event('change'));
  zapisz('bezGrupowania', wszystkie('#spis tr.qp-grupa').length === 0);
  var szukaj = document.querySelector('input[data-qp="dok-szukaj"]');
  szukaj.value = 'ADRESYEMAIL';
  szukaj.dispatchEvent(new Event('input'));
  zapisz('szukajKarty', widoczne(karty.filter(function (k) { return !k.hasAttribute('data-dok-staly'); }))
    .map(function (k) { return k.id; }).join(','));
  zapisz('szukajSpis', widoczne(linki).map(function (a) { return a.textContent.split(' ')[0]; }).join(','));
  szukaj.value = '';
  szukaj.dispatchEvent(new Event('input'));
  zapisz('szukajPusty', widoczne(karty).length === karty.length);
  var filtr = document.querySelector('input[data-filtr="#k_kontrahenci"]');
  filtr.value = 'telefon';
  filtr.dispatchEvent(new Event('input'));
  zapisz('filtrKolumn', widoczne(wszystkie('#k_kontrahenci tbody tr')).map(function (w) {
    return w.cells[0].textContent; }).join(','));
  zapisz('filtrInnychTabel', widoczne(wszystkie('#k_kontakty tbody tr')).length === wszystkie('#k_kontakty tbody tr').length);
  var motyw = document.body.getAttribute('data-motyw');
  document.querySelector('[data-qp="motyw"]').click();
  zapisz('motyw', motyw + '>' + document.body.getAttribute('data-motyw') + '>' + localStorage.getItem('qp-motyw'));
  zapisz('opis', document.querySelector('#znaczniki .opis').textContent);
  zapisz('wstrzykniete', typeof window.wstrzykniete);
  zapisz('bledy', window.bledyStrony.join('|'));
  var pre = document.createElement('pre');
  pre.id = 'wynik';
  pre.textContent = '\n' + wynik.join('\n') + '\n';
  document.body.appendChild(pre);
}, 0); });
</script>
)JS";

TEST(ViewDocumentation, PageWorksInChromium) {
    test::TempDir dir("orvix-viewdoc");
    std::string page = ViewDocumentationHtml(PageViews(), EncodeDateTime(2025, 3, 4, 5, 6, 0, 0));
    // The errors of the page's own scripts are collected before the kit runs.
    const std::string head = "<head>";
    page.insert(page.find(head) + head.size(),
                "<script>window.bledyStrony=[];window.onerror=function(m){window.bledyStrony.push(String(m));};"
                "</script>");
    page.insert(page.rfind("</body>"), kDriver);
    const auto path = dir.path / "widoki.html";
    test::WriteFile(path, page);
    std::map<std::string, std::string> results =
        test::DriverResults(test::ChromiumRun({"--dump-dom"}, "file://" + path.string()));
    ASSERT_FALSE(results.empty()) << "the driver wrote no results";
    const std::map<std::string, std::string> expected = {
        {"nawigacja", "true"},
        {"sortowanie", "true"},
        {"sortowanieMalejaco", "true"},
        {"grupowanie", "true"},
        {"bezGrupowania", "true"},
        // A table named in the SQL of a column of kontakty and joined by korespondencja; the
        // overview stays.
        {"szukajKarty", "kontakty,korespondencja"},
        {"szukajSpis", "przeglad,kontakty,korespondencja"},
        {"szukajPusty", "true"},
        // The row of the area code mentions phones in its description.
        {"filtrKolumn", "KIERUNEK,TELEFON1,TELEFON2,TELEFONKOMORKOWY"},
        {"filtrInnychTabel", "true"},
        {"motyw", "jasny>ciemny>ciemny"},
        {"opis", "Opis <script>window.wstrzykniete=1</script> & co"},
        {"wstrzykniete", "undefined"},
        {"bledy", ""},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value, results[name]);
    }
}

TEST(ViewDocumentation, TilesAndEscaping) {
    // With a definition error the tile says so; the catalogue alone has none.
    std::string with_error = Win1250ToUtf8(Utf8ToWin1250(ViewDocumentationHtml(PageViews(), Now())));
    EXPECT_NE(std::string::npos, with_error.find("<div class=\"kafel zly\"><b>"));
    TAIDataViewRegistry catalogue;
    TAIDataCatalogueState state;
    EnsureViewsRegistered(catalogue, AIDataViewUnits(), state);
    std::string clean = ViewDocumentationHtml(catalogue, Now());
    EXPECT_NE(std::string::npos, clean.find("<div class=\"kafel dob\"><b>0</b><span>błędów definicji</span></div>"));
    EXPECT_NE(std::string::npos, clean.find("<div class=\"kafel\"><b>" + std::to_string(catalogue.Count()) +
                                            "</b><span>widoków</span></div>"));
    // Texts of the views never reach the page as markup.
    EXPECT_EQ(std::string::npos, with_error.find("<script>window.wstrzykniete"));
    EXPECT_NE(std::string::npos, with_error.find("Opis &lt;script&gt;window.wstrzykniete=1&lt;/script&gt; &amp; co"));
    // No address outside the page.
    EXPECT_EQ(std::string::npos, clean.find("http://"));
    EXPECT_EQ(std::string::npos, clean.find("https://"));
}

}  // namespace
}  // namespace orvix
