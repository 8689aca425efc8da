#include "ai/data/AIDataCatalogue.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "ai/data/AIDataQuery.h"
#include "ai/data/views/AIToolsDataViewDokumenty.h"
#include "ai/data/views/AIToolsDataViewFaktury.h"
#include "ai/data/views/AIToolsDataViewKSeF.h"
#include "ai/data/views/AIToolsDataViewKontrahenci.h"
#include "ai/data/views/AIToolsDataViewKorespondencja.h"
#include "ai/data/views/AIToolsDataViewMagazyn.h"
#include "ai/data/views/AIToolsDataViewPlany.h"
#include "ai/data/views/AIToolsDataViewProjekty.h"
#include "ai/data/views/AIToolsDataViewSerwis.h"
#include "ai/data/views/AIToolsDataViewSlowniki.h"
#include "ai/data/views/AIToolsDataViewSystem.h"
#include "ai/data/views/AIToolsDataViewTowary.h"
#include "ai/data/views/AIToolsDataViewZadania.h"
#include "ai/data/views/AIToolsDataViewZamowienia.h"
#include "ai/data/views/AIToolsDataViewZasoby.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

constexpr std::string_view kKeyAliasTexts[] = {
#include "ai/data/AIDataKeyAliases.inc"
};

// Views whose base-table field sits under another key on purpose.
constexpr std::string_view kN02Exceptions[] = {"fakhead.NUMERLP",
                                               "maghead.NUMERLP",
                                               "zamhead.NUMERLP",
                                               "fakhead.OPERATORDOK",
                                               "fakwplaty.OPERATORDOK",
                                               "fakdetail.VATSTAWKA",
                                               "dokumenty.NAZWA",
                                               "dokumenty.WERSJA",
                                               "dokumenty.EDYCJA",
                                               "kolory.NAZWA",
                                               "kolory.KOLORWINDOWS",
                                               "korespondencja.KIERUNEK",
                                               "wiadomoschead.RODZAJ",
                                               "operator.KOMUNIKATOR",
                                               "operator.STANOWISKOOPIS",
                                               "operator.FILIAOPIS",
                                               "polaczenia.SCIEZKA",
                                               "projekty.PRODUKTOPIS",
                                               "przeglady.CZASMINUT",
                                               "urzadzenia.IDSTATUSU",
                                               "zamhead.NETTOPRZEDRABATEM",
                                               "zamhead.IDKONTAKTU",
                                               "zasobyrezerwacje.LICZBAPOZYCJI"};
constexpr std::string_view kEnglishWords[] = {"OPIEKUN", "NAME", "CODE", "DATE", "TYPE", "COUNT"};
constexpr std::string_view kBaseKeys[] = {"IDTYPU", "IDTYP",    "IDNAZWY",  "IDGRUPY",   "IDHEAD",
                                          "STATUS", "IDSTATUS", "IDRODZAJ", "IDMANAGERA"};

bool IsFieldChar(char c) { return IsAsciiUpper(c) || IsAsciiDigit(c) || c == '_'; }

// "ALIAS.FIELD" (upper case): the alias and the field, or nothing.
std::optional<std::pair<AnsiString, AnsiString>> AliasField(const AnsiString& upper_sql) {
    size_t dot = upper_sql.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= upper_sql.size()) return std::nullopt;
    AnsiString alias = upper_sql.substr(0, dot), field = upper_sql.substr(dot + 1);
    if (!std::all_of(alias.begin(), alias.end(), [](char c) { return IsFieldChar(c) || c == '$'; }) ||
        !std::all_of(field.begin(), field.end(), IsFieldChar))
        return std::nullopt;
    return std::pair{alias, field};
}

bool PlainField(const TAIDataColumn& column) {
    auto parts = AliasField(UpperCase(Trim(column.sql)));
    return parts && parts->second == UpperCase(column.key);
}

AnsiString NoBlanks(std::string_view text) {
    AnsiString out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

struct Address {
    AnsiString source;   // TABLE.FIELD
    AnsiString field;    // FIELD
    AnsiString address;  // path ">" source
};

std::optional<Address> SemanticAddress(const TAIDataView& view, const TAIDataColumn& column) {
    if (!column.prepare_tag.empty()) return std::nullopt;
    AnsiString upper = UpperCase(Trim(column.sql));
    AnsiString alias, field;
    if (auto parts = AliasField(upper)) {
        std::tie(alias, field) = *parts;
    } else {
        AnsiString packed = NoBlanks(upper);
        size_t dot = packed.find('.');
        if (dot == std::string::npos) return std::nullopt;
        alias = packed.substr(0, dot);
        if (packed != alias + ".IMIE||''||" + alias + ".NAZWISKO") return std::nullopt;
        field = "IMIE+NAZWISKO";
    }
    if (SameText(alias, view.BaseAlias())) return std::nullopt;
    const TAIDataJoin* join = view.FindJoin(alias);
    if (join == nullptr) return std::nullopt;
    Address out;
    out.field = field;
    out.source = UpperCase(join->table) + "." + field;
    AnsiString path;
    for (int steps = 0; steps < 6 && join != nullptr; ++steps) {
        AnsiString on = NoBlanks(UpperCase(join->on));
        AnsiString own = UpperCase(join->alias) + ".ID";
        AnsiString other;
        if (on.compare(0, own.size() + 1, own + "=") == 0)
            other = on.substr(own.size() + 1);
        else if (on.size() > own.size() + 1 && on.compare(on.size() - own.size() - 1, own.size() + 1, "=" + own) == 0)
            other = on.substr(0, on.size() - own.size() - 1);
        auto parts = AliasField(other);
        if (!parts) return std::nullopt;
        auto [parent, fk] = *parts;
        bool at_base = SameText(parent, view.BaseAlias());
        bool base_key = std::find(std::begin(kBaseKeys), std::end(kBaseKeys), fk) != std::end(kBaseKeys);
        AnsiString step = at_base && base_key ? UpperCase(view.BaseTable()) + "." + fk : fk;
        path = path.empty() ? step : step + "/" + path;
        if (at_base) {
            out.address = path + ">" + out.source;
            return out;
        }
        join = view.FindJoin(parent);
    }
    return std::nullopt;
}

AnsiString ViewPrefix(const TAIDataView& view) { return view.Code() + ": "; }
AnsiString ColumnPrefix(const TAIDataView& view, const TAIDataColumn& column) {
    return view.Code() + "." + column.key + ": ";
}

bool ValidKey(std::string_view key) {
    if (key.empty() || !IsAsciiUpper(key[0])) return false;
    return std::all_of(key.begin(), key.end(), IsFieldChar);
}

}  // namespace

std::span<const std::string_view> AIDataKeyAliasTexts() { return kKeyAliasTexts; }

// In catalogue order: a unit registers its views after those of the units above it (the order
// decides the view list the model sees and which of two equal names the naming rules report).
constexpr TAIDataViewUnit kViewUnits[] = {
    RegisterKontrahenciViews,     // kontakty, kontrahenci, kontrahenttowary
    RegisterTowaryViews,          // towary, stanymag
    RegisterKSeFViews,            // ksef
    RegisterFakturyViews,         // fakhead, fakdetail, fakwplaty
    RegisterKorespondencjaViews,  // korespondencja, wiadomoschead
    RegisterZadaniaViews,         // zadania, zadaniaprace, zadaniatowary, notatki
    RegisterProjektyViews,        // projekty, etapy, inwestycjatowary, grupyinwestycji
    RegisterZamowieniaViews,      // zamhead, zamdetail
    RegisterZasobyViews,          // zasoby, zasobyrezerwacje, zasobyrezerwacjedetail
    RegisterSerwisViews,          // instalacje, urzadzenia, przeglady
    RegisterSystemViews,          // polaczenia, sesje, operator, zwzadania, zwharmonogramy, zwlog
    RegisterDokumentyViews,       // dokumenty, zalaczniki
    RegisterPlanyViews,           // plany, planypozycje, planywagi, planymnozniki
    RegisterMagazynViews,         // maghead, magdetail
    RegisterSlownikiViews,        // kolory, slownik
};

std::span<const TAIDataViewUnit> AIDataViewUnits() { return kViewUnits; }

void EnsureViewsRegistered(TAIDataViewRegistry& registry, std::span<const TAIDataViewUnit> units,
                           TAIDataCatalogueState& state) {
    std::lock_guard guard(state.lock);
    if (state.registered) return;
    state.registered = true;
    for (TAIDataViewUnit unit : units) unit(registry);
    RegisterViewKeyAliases(registry);
}

void EnsureViewsRegistered() {
    static TAIDataCatalogueState state;
    EnsureViewsRegistered(AIDataViews(), AIDataViewUnits(), state);
}

void RegisterViewKeyAliases(TAIDataViewRegistry& registry) {
    for (std::string_view text : kKeyAliasTexts) {
        size_t colon = text.find(':');
        TAIDataView* view = registry.FindView(text.substr(0, colon));
        if (view == nullptr) continue;
        std::string_view rest = text.substr(colon + 1);
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            std::string_view item = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            size_t equals = item.find('=');
            if (equals == std::string_view::npos) continue;
            std::string_view old_key = item.substr(0, equals), new_key = item.substr(equals + 1);
            if (view->FindColumn(old_key) == nullptr && view->FindColumn(new_key) != nullptr)
                view->AddKeyAlias(old_key, new_key);
        }
    }
}

void CheckViewDefinition(const TAIDataView& view, TStringList& errors, TStringList& warnings, TStringList& notes) {
    AnsiString v = ViewPrefix(view);
    if (!view.LabelColumn().empty()) {
        const TAIDataColumn* label = view.FindColumn(view.LabelColumn());
        if (label == nullptr || !label->selectable)
            errors.Add(v + "[R05] kolumna-etykieta \"" + view.LabelColumn() +
                       "\" nie istnieje albo nie jest wybieralna (S we fladze SWOGD).");
    } else {
        errors.Add(v + AnsiString("[R05] nie ustawiono kolumny-etykiety - dopisz View.SetLabelColumn('KLUCZ') na końcu "
                                  "RegisterXxxView."_w));
    }
    bool any_default = false, any_in_search = false;
    const TAIDataColumn* search = nullptr;
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TAIDataColumn& c = view.Columns(i);
        any_default = any_default || (c.is_default && c.selectable);
        any_in_search = any_in_search || c.in_search;
        if (SameText(c.key, "SZUKAJ")) search = &c;
    }
    if (!any_default) errors.Add(v + AnsiString("[R06] brak choć jednej kolumny domyślnej (D we fladze SWOGD)."_w));
    if (search == nullptr)
        errors.Add(v + "[R07] brak wymaganej kolumny \"SZUKAJ\" (AddSearchCol).");
    else if (!search->filterable)
        errors.Add(v + AnsiString("[R07] kolumna \"SZUKAJ\" musi być filtrowalna (W we fladze SWOGD)."_w));
    if (search != nullptr && !any_in_search)
        errors.Add(v + AnsiString("[R08] kolumna \"SZUKAJ\" nie ma żadnej kolumny składowej - twórz ją wyłącznie przez "
                                  "AddSearchCol."_w));
    if (Trim(view.Caption()).empty()) errors.Add(v + "[R01] pusta nazwa widoku (Caption).");
    if (Trim(view.Description()).empty())
        errors.Add(v + "[R02] pusty opis widoku (Description) - model wybiera widok po opisie.");
    if (Trim(view.Synonyms()).empty()) errors.Add(v + AnsiString("[R03] brak słów kluczowych widoku (Synonyms)."_w));
    if (Trim(view.ExportRight()).empty() && Trim(view.NoExportRightReason()).empty())
        errors.Add(v +
                   AnsiString("[R04] brak uprawnienia eksportu (SetExportRight) - kod z DM.GridToExcel rejestru; jeśli "
                              "rejestr go nie ma, zadeklaruj View.SetNoExportRight('powód')."_w));
    if (Trim(view.ViewRight()).empty() && Trim(view.PublicReason()).empty())
        warnings.Add(
            v + AnsiString("[R09] widok bez uprawnienia (SetViewRight) - widzi go każdy operator. Jeśli to celowe, "
                           "zadeklaruj View.SetPublic('powód')."_w));
    if (!view.HasPermissionWhere() && Trim(view.NoRowRuleReason()).empty())
        warnings.Add(v +
                     AnsiString("[R10] widok bez reguły wierszowej (SetPermissionWhere). Jeśli to celowe, zadeklaruj "
                                "View.SetNoRowRule('powód')."_w));
    bool has_link = false;
    for (int i = 0; i < view.ColumnCount(); ++i) has_link = has_link || SameText(view.Columns(i).key, "LINK");
    if (!has_link && Trim(view.NoLinkReason()).empty())
        warnings.Add(
            v + AnsiString("[R11] brak kolumny LINK (AddLinkColumn) - model nie poda linku do rekordu. Jeśli obiekt "
                           "nie ma adresu orvix://, zadeklaruj View.SetNoLink('powód')."_w));

    std::vector<AnsiString> undescribed_extra;
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TAIDataColumn& c = view.Columns(i);
        AnsiString p = ColumnPrefix(view, c);
        bool extra = c.additional_field;
        auto rule = [&](TStringList& list, const AnsiString& text) {
            if (extra)
                notes.Add(p + text + " (pole dodatkowe)");
            else
                list.Add(p + text);
        };
        if (!ValidKey(c.key))
            rule(errors, AnsiString("[R20] klucz spoza wzorca A-Z, 0-9, \"_\" (zaczyna się literą)."_w));
        if (AIDataIsReservedWord(c.key))
            rule(errors,
                 AnsiString("[R29] klucz to słowo zastrzeżone Firebirda - jako alias pola wyniku da błąd -104 \"Token "
                            "unknown\"; zmień klucz (np. PLAN -> NAZWAPLANU)."_w));
        if (Trim(c.caption).empty()) rule(errors, "[R21] pusta etykieta kolumny (Caption).");
        if (Trim(c.description).empty()) {
            if (extra)
                undescribed_extra.push_back(c.key);
            else
                errors.Add(p + "[R22] pusty opis kolumny (Description).");
        }
        if (!Trim(c.allowed_values).empty()) {
            bool bad = false;
            std::string_view rest = c.allowed_values;
            while (true) {
                size_t comma = rest.find(',');
                AnsiString item = Trim(rest.substr(0, comma));
                if (item.empty() || item[0] == '=') bad = true;
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
            if (bad)
                errors.Add(p + AnsiString("[R23] błędny format AllowedValues (\"kod=etykieta,kod2=etykieta2\"): \""_w) +
                           c.allowed_values + "\".");
        }
        if (c.is_default && !c.selectable)
            errors.Add(p + AnsiString("[R24] kolumna domyślna (D), ale niewybieralna (s) - D bez S nie ma sensu."_w));
        if (c.binary) {
            const TAIDataColumn* file = view.FindColumn(c.file_name_column);
            if (file == nullptr || !file->selectable)
                errors.Add(
                    p +
                    AnsiString(
                        "[R25] kolumna binarna wskazuje nieistniejącą albo niewybieralną kolumnę nazwy pliku \""_w) +
                    c.file_name_column + "\".");
        } else if (AIDataKindOfType(c.field_type) == 7) {
            warnings.Add(
                p +
                AnsiString("[R26] typ pola spoza znanych kategorii (string/integer/number/boolean/date/datetime/time) "
                           "- model dostanie wartość jako tekst."_w));
        }
        if (!c.selectable && !c.filterable && !c.binary)
            warnings.Add(p + AnsiString("[R27] kolumna ani wybieralna, ani filtrowalna - do niczego nie służy."_w));
        AnsiString caption = Trim(c.caption);
        if (!caption.empty()) {
            for (int j = 0; j < i; ++j) {
                const TAIDataColumn& earlier = view.Columns(j);
                if (!AnsiSameText(Trim(earlier.caption), caption)) continue;
                if (extra || earlier.additional_field)
                    notes.Add(p + "[R28] ta sama nazwa co kolumna " + earlier.key + " (\"" + caption +
                              AnsiString("\") - model ich nie odróżni; zmień nazwę pola dodatkowego."_w));
                else
                    warnings.Add(p + "[R28] ta sama etykieta co kolumna " + earlier.key + " (\"" + caption +
                                 AnsiString("\") - model ich nie odróżni."_w));
                break;
            }
        }
    }
    if (!undescribed_extra.empty()) {
        AnsiString keys;
        for (const auto& key : undescribed_extra) keys += (keys.empty() ? "" : ", ") + key;
        notes.Add(v + "[R22] pola dodatkowe bez opisu (" + IntToStr(static_cast<int64_t>(undescribed_extra.size())) +
                  AnsiString(") - model zna tylko ich nazwę; uzupełnij \"Opis\" w definicji pola dodatkowego: "_w) +
                  keys + ".");
    }
}

void CheckViewNaming(const TAIDataView& view, TStringList& warnings) {
    struct Entry {
        AnsiString first, second, view;
    };
    std::vector<Entry> firsts, seconds;  // (address, key, view) and (key, source, view)
    const TAIDataViewRegistry& registry = view.Registry();
    for (int v = 0; v < registry.Count(); ++v) {
        const TAIDataView& other = registry.Views(v);
        for (int i = 0; i < other.ColumnCount(); ++i) {
            const TAIDataColumn& c = other.Columns(i);
            if (c.additional_field) continue;
            auto address = SemanticAddress(other, c);
            if (!address) continue;
            firsts.push_back({address->address, UpperCase(c.key), other.Code()});
            seconds.push_back({UpperCase(c.key), address->source, other.Code()});
        }
    }
    auto joined = [](const std::vector<const Entry*>& entries, bool by_second) {
        AnsiString out;
        for (const Entry* e : entries)
            out += (out.empty() ? "" : ", ") + (by_second ? e->second : e->second) + " w " + e->view;
        return out;
    };
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TAIDataColumn& c = view.Columns(i);
        if (c.additional_field) continue;
        AnsiString k = UpperCase(c.key);
        AnsiString p = ColumnPrefix(view, c);
        bool plain = PlainField(c);
        AnsiString upper_sql = UpperCase(Trim(c.sql));
        if (k.find('_') != std::string::npos && !plain) {
            AnsiString without;
            for (char ch : k)
                if (ch != '_') without += ch;
            warnings.Add(
                p +
                AnsiString("[N01] podkreślenie w kluczu - klucz to wielkie litery i cyfry (wyjątek: klucz równy polu "
                           "bazy z \"_\"), np. "_w) +
                without + ".");
        }
        if (auto parts = AliasField(upper_sql);
            parts && SameText(parts->first, view.BaseAlias()) && parts->second != k) {
            AnsiString id = view.Code() + "." + c.key;
            if (std::find(std::begin(kN02Exceptions), std::end(kN02Exceptions), id) == std::end(kN02Exceptions))
                warnings.Add(p + "[N02] pole bazy " + parts->second + " pod kluczem " + c.key +
                             AnsiString(" - klucz ma być nazwą pola (albo wyjątek w C_N02_WYJATKI z powodem)."_w));
        }
        if (auto address = SemanticAddress(view, c)) {
            size_t j = std::count_if(firsts.begin(), firsts.end(),
                                     [&](const Entry& e) { return e.first == address->address && e.second == k; });
            std::vector<const Entry*> other_keys;
            for (const Entry& e : firsts) {
                if (e.first != address->address || e.second == k) continue;
                size_t uses = std::count_if(firsts.begin(), firsts.end(), [&](const Entry& f) {
                    return f.first == address->address && f.second == e.second;
                });
                if (uses >= j) other_keys.push_back(&e);
            }
            if (!other_keys.empty())
                warnings.Add(p + AnsiString("[N03] ta sama kolumna źródłowa ("_w) + address->address +
                             ") w innych widokach ma inny klucz: " + joined(other_keys, false) + ".");
            std::vector<const Entry*> other_sources;
            for (const Entry& e : seconds)
                if (e.first == k && e.second != address->source) other_sources.push_back(&e);
            if (!other_sources.empty())
                warnings.Add(p + "[N04] klucz " + c.key + " to tu " + address->source + ", a w innych widokach: " +
                             joined(other_sources, true) + AnsiString(" - ten sam klucz ma znaczyć to samo."_w));
            if (address->field.compare(0, 2, "ID") == 0 && k.compare(0, 2, "ID") != 0)
                warnings.Add(
                    p + "[N05] identyfikator (" + address->source +
                    AnsiString(
                        ") w kluczu bez \"ID\" na początku - kolejność id + obiekt, np. IDMANAGERAKONTRAHENTA."_w));
        }
        if (!plain && k.size() > 2 && (k.compare(k.size() - 2, 2, "ID") == 0 || k.find("_ID") != std::string::npos))
            warnings.Add(
                p + AnsiString(
                        "[N05] \"ID\" na końcu klucza - kolejność id + obiekt (IDKONTRAHENTA, nie KONTRAHENTID)."_w));
        int t = c.field_type;
        if (c.sql.find("#PARAM#") != std::string::npos && (t == 2 || t == 3 || t == 4 || t == 25) &&
            k.compare(0, 2, "ID") != 0)
            warnings.Add(
                p + AnsiString("[N06] kolumna-predykat przyjmuje identyfikator - klucz ma zaczynać się od \"ID\" (np. "
                               "IDWYKONAWCY), żeby model wiedział, że podaje ID."_w));
        if (!plain)
            for (std::string_view word : kEnglishWords)
                if (k.find(word) != std::string::npos)
                    warnings.Add(p + AnsiString("[N07] słowo \""_w) + AnsiString(word) +
                                 "\" w kluczu - nazwy po polsku, z bazy (np. PROWADZACY zamiast OPIEKUN).");
    }
}

}  // namespace orvix
