#include "service/config/StringReplacerUnit.h"

#include <utility>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "service/config/ParametryUnit.h"

namespace orvix {

namespace {

const TSRInfo kEmptyTokensData[] = {{"", ""}};

const TSRInfo kDefaultTokensData[] = {
    {"$DATA$", "aktualna data"},
    {"$CZAS$", "aktualny czas"},
    {"$OPERATOR$", "zalogowany operator"},
    {"$OPER_INICJ$", "zalogowany operator - inicjały"_w},
    {"$YYYY$", "aktualny rok - 4 cyfry"},
    {"$YY$", "aktualny rok - 2 cyfry"},
    {"$MM$", "aktualny miesiąc"_w},
    {"$DD$", "aktualny dzień"_w},
    {"$HH$", "aktualna godzina"},
    {"$NN$", "aktualna minuta"},
    {"$SS$", "aktualna sekunda"},
    {"$WLASC_NAZWA$", "dane właściciela - nazwa"_w},
    {"$WLASC_SKROT$", "dane właściciela - skrót nazwy"_w},
    {"$WLASC_KOD$", "dane właściciela - kod"_w},
    {"$WLASC_MIASTO$", "dane właściciela - miasto"_w},
    {"$WLASC_ADRES$", "dane właściciela - adres"_w},
    {"$WLASC_TELEFON$", "dane właściciela - telefon/fax"_w},
    {"$WLASC_WWW$", "dane właściciela - www/e-mail"_w},
    {"$WLASC_PELN1$", "dane właściciela - pełnomocnik 1"_w},
    {"$WLASC_PELN2$", "dane właściciela - pełnomocnik 2"_w},
    {"$WLASC_BANK$", "dane właściciela - bank"_w},
    {"$SUFIX_BAZY$", "sufix bazy replikowanej"},
    {"$TAB$", "znak tabulacji"},
};

const TSRInfo kNumberingTokensData[] = {
    {"$OPER_INICJ$", "zalogowany operator - inicjały"_w},
    {"$YYYY$", "aktualny rok - 4 cyfry"},
    {"$YY$", "aktualny rok - 2 cyfry"},
    {"$MM$", "aktualny miesiąc"_w},
    {"$DD$", "aktualny dzień"_w},
    {"$SUFIX_BAZY$", "sufix bazy replikowanej"},
    {"$OPER_DANE$", "dane z parametru \"Dodatkowe dane operatora\""},
};

const TSRInfo kTaskNumberTokensData[] = {{"$ZNR$", "numer (liczbowy) zadania"}};
const TSRInfo kProjectNumberTokensData[] = {{"$PRNR$", "numer (liczbowy) projektu"}};
const TSRInfo kOrderNumberTokensData[] = {
    {"$ZKNR$", "numer (liczbowy) zamówienia/oferty"_w},
    {"$ZKNR3$", "numer (liczbowy) zamówienia/oferty - 3 cyfry"_w},
    {"$ZKNR4$", "numer (liczbowy) zamówienia/oferty - 4 cyfry"_w},
    {"$ZKNR5$", "numer (liczbowy) zamówienia/oferty - 5 cyfr"_w},
    {"$ZKNR6$", "numer (liczbowy) zamówienia/oferty - 6 cyfr"_w},
};
const TSRInfo kCorrespondenceNumberTokensData[] = {
    {"$NR$", "numer (liczbowy) korespondencji"},
    {"$LP$", "numer kolejny korespondencji seryjnej"},
};
const TSRInfo kDocumentNumberTokensData[] = {{"$NR$", "numer (liczbowy) dokumentu"}};

// Dataset tokens: the value is the field named by the token without "$#" and the final "$".
const TSRInfo kOrderTemplateTokensData[] = {
    {"$SPECYFIKACJA$", ""},
    {"$#ZAMOWIENIE_NUMER$", ""},
    {"$#ZAMOWIENIE_NUMERSTR$", ""},
    {"$#ZAMOWIENIE_NUMEROBCY$", ""},
    {"$#ZAMOWIENIE_NUMEREXX$", ""},
    {"$#ZAMOWIENIE_STATUSSTR$", ""},
    {"$#ZAMOWIENIE_STANSTR$", ""},
    {"$#ZAMOWIENIE_DATAPRZYJECIA$", ""},
    {"$#ZAMOWIENIE_TERMINREALIZACJI$", ""},
    {"$#ZAMOWIENIE_DATAWAZNOSCI$", ""},
    {"$#ZAMOWIENIE_DATAZREALIZOWANIA$", ""},
    {"$#ZAMOWIENIE_DATAWPISU$", ""},
    {"$#ZAMOWIENIE_DATAAKCEPTACJI$", ""},
    {"$#ZAMOWIENIE_TERMINREALIZACJI$", ""},
    {"$#ZAMOWIENIE_DATAANULOWANIA$", ""},
    {"$#ZAMOWIENIE_OPIS$", ""},
    {"$#ZAMOWIENIE_UWAGI$", ""},
    {"$#ZAMOWIENIE_PRIORYTETSTR$", ""},
    {"$#ZAMOWIENIE_MAGAZYN$", ""},
    {"$#ZAMOWIENIE_KATEGORIA$", ""},
    {"$#ZAMOWIENIE_ILOSCPOZYCJI$", ""},
    {"$#ZAMOWIENIE_WAGA$", ""},
    {"$#SPEDYCJA_ADRES$", ""},
    {"$#SPEDYCJA_KOD$", ""},
    {"$#SPEDYCJA_UWAGI$", ""},
    {"$#SPEDYCJA_TRANSPORT$", ""},
    {"$#SPEDYCJA_MIASTO$", ""},
    {"$#SPEDYCJA_WOJEWODZTWO$", ""},
    {"$#SPEDYCJA_KRAJ$", ""},
    {"$#ZAMOWIENIE_FORMAPLATNOSCI$", ""},
    {"$#ZAMOWIENIE_TERMINPLATNOSCI$", ""},
    {"$#ZAMOWIENIE_ZALICZKA_PLN$", ""},
    {"$#ZAMOWIENIE_NETTO_PLN$", ""},
    {"$#ZAMOWIENIE_BRUTTO_PLN$", ""},
    {"$#KONTRAHENT_SKROTNAZWY$", ""},
    {"$#KONTRAHENT_PELNANAZWA$", ""},
    {"$#KONTRAHENT_NIP$", ""},
    {"$#KONTRAHENT_NUMERKIERUNKOWY$", ""},
    {"$#KONTRAHENT_TELEFON1$", ""},
    {"$#KONTRAHENT_TELEFON2$", ""},
    {"$#KONTRAHENT_FAX$", ""},
    {"$#KONTRAHENT_ADRES$", ""},
    {"$#KONTRAHENT_ADRESDOM$", ""},
    {"$#KONTRAHENT_ADRESMIESZKANIE$", ""},
    {"$#KONTRAHENT_KOD$", ""},
    {"$#KONTRAHENT_MIASTO$", ""},
    {"$#KONTRAHENT_WOJEWODZTWO$", ""},
    {"$#KONTRAHENT_KRAJ$", ""},
    {"$#KONTRAHENT_PROWADZACY$", ""},
    {"$#ODBIORCA_SKROTNAZWY$", ""},
    {"$#ODBIORCA_PELNANAZWA$", ""},
    {"$#ODBIORCA_NIP$", ""},
    {"$#ODBIORCA_NUMERKIERUNKOWY$", ""},
    {"$#ODBIORCA_TELEFON1$", ""},
    {"$#ODBIORCA_TELEFON2$", ""},
    {"$#ODBIORCA_FAX$", ""},
    {"$#ODBIORCA_ADRES$", ""},
    {"$#ODBIORCA_ADRESDOM$", ""},
    {"$#ODBIORCA_ADRESMIESZKANIE$", ""},
    {"$#ODBIORCA_KOD$", ""},
    {"$#ODBIORCA_MIASTO$", ""},
    {"$#ODBIORCA_WOJEWODZTWO$", ""},
    {"$#ODBIORCA_KRAJ$", ""},
    {"$#OSOBAODBIERAJACA_KONTAKT$", ""},
    {"$#OSOBAODBIERAJACA_PLECSTR$", ""},
    {"$#OSOBAODBIERAJACA_KIERUNKOWY$", ""},
    {"$#OSOBAODBIERAJACA_TELEFON$", ""},
    {"$#OSOBAODBIERAJACA_EMAIL$", ""},
    {"$#OPERATOR$", ""},
    {"$#INSTALACJA_NAZWA$", ""},
    {"$#INSTALACJA_KONTAKT$", ""},
    {"$#MIESCJEINSTALACJI_ADRES$", ""},
    {"$#MIESCJEINSTALACJI_KOD$", ""},
    {"$#MIESCJEINSTALACJI_UWAGI$", ""},
    {"$#MIESCJEINSTALACJI_MIASTO$", ""},
    {"$#MIESCJEINSTALACJI_WOJEWODZTWO$", ""},
    {"$#MIESCJEINSTALACJI_KRAJ$", ""},
    {"$#ETAP_NAZWA$", ""},
    {"$#ETAP_LP$", ""},
    {"$#PROJEKT_NAZWA$", ""},
    {"$#PROJEKT_NUMER$", ""},
    {"$#FAKTURA_NUMER_STR$", ""},
    {"$#ZAMOWIENIE_LINK$", ""},
};
const TSRInfo kOrderItemTokensData[] = {
    {"$#POZYCJA_LP$", ""},
    {"$#POZYCJA_NAZWA$", ""},
    {"$#POZYCJA_MODYFIKATOR$", ""},
    {"$#POZYCJA_ILOSC$", ""},
    {"$#POZYCJA_ILOSC_INTEGER$", ""},
    {"$#POZYCJA_ILOSCDOSTEPNA$", ""},
    {"$#POZYCJA_ILOSCPOZOSTALA$", ""},
    {"$#POZYCJA_JM$", ""},
    {"$#POZYCJA_CENANETTO_PLN$", ""},
    {"$#POZYCJA_WARTOSCNETTO_PLN$", ""},
    {"$#POZYCJA_WAGA$", ""},
    {"$#TOWAR_SKROTNAZWY$", ""},
    {"$#TOWAR_PELNANAZWA$", ""},
    {"$#TOWAR_KODKRESKOWY$", ""},
    {"$#TOWAR_PKWIU$", ""},
    {"$#TOWAR_KOD_PN$", ""},
    {"$#TOWAR_MASA$", ""},
    {"$#TOWAR_DLUGOSC$", ""},
    {"$#TOWAR_SZEROKOSC$", ""},
    {"$#TOWAR_WYSOKOSC$", ""},
    {"$#TOWAR_NAZWAORYGINALNA$", ""},
    {"$#TOWAR_WWW$", ""},
    {"$#TOWAR_GRUPA$", ""},
    {"$#TOWAR_PODGRUPA$", ""},
    {"$#URZADZENIE_NAZWA$", ""},
    {"$#URZADZENIE_NRSERYJNY1$", ""},
    {"$#URZADZENIE_NRSERYJNY2$", ""},
};
const TSRInfo kTaskTemplateTokensData[] = {
    {"$#KONTRAHENT$", ""},
    {"$#KONTRAHENTNAZWA$", ""},
    {"$#NUMER$", ""},
    {"$#NUMERSTR$", ""},
    {"$#INFO$", ""},
    {"$#ETAP$", ""},
    {"$#ZLECENIODAWCA$", ""},
    {"$#ZLECENIOBIORCA$", ""},
    {"$#TERMINZAKONCZENIA$", ""},
    {"$#TERMINROZPOCZECIA$", ""},
    {"$#UWAGI$", ""},
    {"$#WARTOSC$", ""},
    {"$#CZASROZPOCZECIA$", ""},
    {"$#CZASZAKONCZENIA$", ""},
    {"$#DATAROZPOCZECIA$", ""},
    {"$#DATAZAKONCZENIA$", ""},
    {"$#RODZAJZADANIA$", ""},
    {"$#CzasTrwania$", ""},
    {"$#POSTEP$", ""},
    {"$#UWAGISKROT$", ""},
    {"$#STATUSSTR$", ""},
    {"$#INWESTYCJA$", ""},
    {"$#PRIORYTETSTR$", ""},
    {"$#DATAWPISU$", ""},
    {"$#NazwaUrzadzenia$", ""},
    {"$#UrzadzenieNrSer1$", ""},
    {"$#UrzadzenieNrSer2$", ""},
    {"$#PRZEGLADDO$", ""},
    {"$#MIAdres$", ""},
    {"$#MIUlica$", ""},
    {"$#MIKodPocztowy$", ""},
    {"$#MIMiasto$", ""},
    {"$#MIWojewodztwo$", ""},
    {"$#MITelefony$", ""},
    {"$#MITelefon1$", ""},
    {"$#MITelefon2$", ""},
    {"$#MIUwagi$", ""},
    {"$#NazwaInstalacji$", ""},
    {"$#InsDaneKontaktowe$", ""},
    {"$#KMANAGER$", ""},
    {"$#FORMAPLATNOSCISTR$", ""},
    {"$#KTYP$", ""},
    {"$#KSTATUS$", ""},
    {"$#KPODGRUPA$", ""},
    {"$#KKIERUNEK$", ""},
    {"$#KTELEFON1$", ""},
    {"$#KTELEFON2$", ""},
    {"$#KFAX$", ""},
    {"$#KTELEFONKOMORKOWY$", ""},
    {"$#KTelefony_C$", ""},
    {"$#KKODPOCZTOWY$", ""},
    {"$#KADRES$", ""},
    {"$#KADRESDOM$", ""},
    {"$#KADRESMIESZKANIE$", ""},
    {"$#KMIASTO$", ""},
    {"$#KAdres_C$", ""},
    {"$#AKONTAKT$", ""},
    {"$#ATELEFON1$", ""},
    {"$#ATELEFON2$", ""},
    {"$#AFAX$", ""},
    {"$#AKIERUNEK$", ""},
    {"$#ATELEFONKOMORKOWY$", ""},
    {"$#AKODPOCZTOWY$", ""},
    {"$#AADRES$", ""},
    {"$#AADRESDOM$", ""},
    {"$#AADRESMIESZKANIE$", ""},
    {"$#AMIASTO$", ""},
    {"$#AEMAIL$", ""},
    {"$#ATelefony_C$", ""},
    {"$#AAdres_C$", ""},
};

// The owner tokens and the parameters they read.
struct OwnerToken {
    std::string_view token;
    std::string_view parameter;
};
constexpr OwnerToken kOwnerTokens[] = {
    {"$WLASC_NAZWA$", "C_KNF_WLASCICIEL_NAZWA"},         {"$WLASC_SKROT$", "C_KNF_WLASCICIEL_SKROT"},
    {"$WLASC_KOD$", "C_KNF_WLASCICIEL_KOD_POCZTOWY"},    {"$WLASC_MIASTO$", "C_KNF_WLASCICIEL_MIASTO"},
    {"$WLASC_ADRES$", "C_KNF_WLASCICIEL_ADRES"},         {"$WLASC_TELEFON$", "C_KNF_WLASCICIEL_TELFAX"},
    {"$WLASC_WWW$", "C_KNF_WLASCICIEL_INTERNET"},        {"$WLASC_PELN1$", "C_KNF_WLASCICIEL_PELNOMOCNIK_1"},
    {"$WLASC_PELN2$", "C_KNF_WLASCICIEL_PELNOMOCNIK_2"}, {"$WLASC_BANK$", "C_KNF_WLASCICIEL_BANK"},
    {"$SUFIX_BAZY$", "C_KNF_REPLIKACJA_SUFIKS_BAZY"},
};

struct ClockToken {
    std::string_view token;
    std::string_view format;
};
constexpr ClockToken kClockTokens[] = {
    {"$DATA$", "yyyy.mm.dd"}, {"$CZAS$", "hh:nn"}, {"$YYYY$", "yyyy"}, {"$YY$", "yy"}, {"$MM$", "mm"},
    {"$DD$", "dd"},           {"$HH$", "hh"},      {"$NN$", "nn"},     {"$SS$", "ss"},
};

// Legacy templates wrote user fields as "$#FIELD_..."; they are "$#USER..." now.
AnsiString RenameLegacyFieldTokens(std::string_view text) {
    static constexpr std::string_view kOld = "$#FIELD_";
    static constexpr std::string_view kKept = "$#FIELD_USER";
    AnsiString out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const bool at_old = text.size() - i >= kOld.size() && SameText(text.substr(i, kOld.size()), kOld);
        if (!at_old) {
            out += text[i++];
            continue;
        }
        const bool kept = text.size() - i >= kKept.size() && SameText(text.substr(i, kKept.size()), kKept);
        if (kept) {
            out.append(text.substr(i, kOld.size()));
        } else {
            out += "$#USER";
        }
        i += kOld.size();
    }
    return out;
}

int FindField(const TSRDataSet& dataset, std::string_view name) {
    for (int i = 0; i < dataset.FieldCount(); ++i)
        if (SameText(dataset.FieldName(i), name)) return i;
    return -1;
}

}  // namespace

std::span<const TSRInfo> EmptyTokens() { return kEmptyTokensData; }
std::span<const TSRInfo> DefaultTokens() { return kDefaultTokensData; }
std::span<const TSRInfo> NumberingTokens() { return kNumberingTokensData; }
std::span<const TSRInfo> TaskNumberTokens() { return kTaskNumberTokensData; }
std::span<const TSRInfo> ProjectNumberTokens() { return kProjectNumberTokensData; }
std::span<const TSRInfo> OrderNumberTokens() { return kOrderNumberTokensData; }
std::span<const TSRInfo> CorrespondenceNumberTokens() { return kCorrespondenceNumberTokensData; }
std::span<const TSRInfo> DocumentNumberTokens() { return kDocumentNumberTokensData; }
std::span<const TSRInfo> OrderTemplateTokens() { return kOrderTemplateTokensData; }
std::span<const TSRInfo> OrderItemTokens() { return kOrderItemTokensData; }
std::span<const TSRInfo> TaskTemplateTokens() { return kTaskTemplateTokensData; }

struct TStringReplacer::Entry {
    AnsiString token;
    AnsiString description;
    TSRValueCallback callback;
    AnsiString value;
    TSRDataSet* dataset = nullptr;
};

TStringReplacer::TStringReplacer(std::span<const TSRInfo> callback_tokens, std::span<const TSRInfo> plain_tokens,
                                 TSRValueCallback callback, TSRDataSet* dataset)
    : clock_([] { return Now(); }) {
    RegisterTable(plain_tokens, {}, nullptr);
    RegisterTable(callback_tokens, callback, dataset);
}

TStringReplacer::~TStringReplacer() = default;

void TStringReplacer::Register(std::string_view token, std::string_view description, const TSRValueCallback& callback,
                               TSRDataSet* dataset) {
    for (auto& entry : entries_)
        if (entry->token == token) {
            // The later registration wins; the token keeps its place.
            entry->description = std::string(description);
            entry->callback = callback;
            entry->dataset = dataset;
            return;
        }
    auto entry = std::make_unique<Entry>();
    entry->token = std::string(token);
    entry->description = std::string(description);
    entry->callback = callback;
    entry->dataset = dataset;
    entries_.push_back(std::move(entry));
}

void TStringReplacer::RegisterTable(std::span<const TSRInfo> table, const TSRValueCallback& callback,
                                    TSRDataSet* dataset) {
    if (table.empty() || (table.size() == 1 && table[0].token.empty())) return;
    for (const auto& info : table) Register(info.token, info.description, callback, dataset);
    if (dataset == nullptr) return;
    for (int i = 0; i < dataset->FieldCount(); ++i) {
        const AnsiString name = dataset->FieldName(i);
        const AnsiString label = dataset->DisplayLabel(i);
        if (label != name) Register("$#" + name + "$", label, callback, dataset);
    }
}

AnsiString TStringReplacer::BuiltInValue(std::string_view token, IParametry* parametry) const {
    for (const auto& clock_token : kClockTokens)
        if (token == clock_token.token) return FormatDateTime(clock_token.format, clock_());
    if (token == "$TAB$") return "\t";
    for (const auto& owner : kOwnerTokens)
        if (token == owner.token) {
            IParametry* set = parametry != nullptr ? parametry : CurrentParametry();
            if (set == nullptr) return {};
            return VarToStr(set->GetValue(owner.parameter));
        }
    return {};
}

void TStringReplacer::CustomToken(std::string_view, IParametry*, AnsiString&) {}

AnsiString TStringReplacer::Replace(std::string_view text, IParametry* parametry) {
    for (auto& entry : entries_) {
        if (entry->callback) continue;
        entry->value.clear();
        if (entry->token.find('#') == std::string::npos) entry->value = BuiltInValue(entry->token, parametry);
        CustomToken(entry->token, parametry, entry->value);
    }
    for (auto& entry : entries_) {
        if (entry->dataset == nullptr) continue;
        entry->value.clear();
        if (entry->dataset->IsEmpty() || entry->token.rfind("$#", 0) != 0 || entry->token.size() < 3) continue;
        const int field = FindField(*entry->dataset, std::string_view(entry->token).substr(2, entry->token.size() - 3));
        if (field < 0) continue;
        entry->value =
            entry->dataset->IsMemo(field) ? entry->dataset->AsString(field) : entry->dataset->DisplayText(field);
    }
    AnsiString result = RenameLegacyFieldTokens(text);
    for (const auto& entry : entries_) {
        if (entry->token.empty()) continue;
        const bool from_callback = entry->callback && entry->token.find("$#") == std::string::npos;
        const AnsiString value = from_callback ? entry->callback(entry->token) : entry->value;
        result = StringReplace(result, entry->token, value, rfReplaceAll | rfIgnoreCase);
    }
    return result;
}

int TStringReplacer::Count() const { return static_cast<int>(entries_.size()); }

AnsiString TStringReplacer::Item(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    const auto& entry = *entries_[static_cast<std::size_t>(index)];
    return entry.token + "=" + entry.description;
}

void TStringReplacer::SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }

AnsiString ReplaceTokens(std::string_view text, std::span<const TSRInfo> callback_tokens,
                         std::span<const TSRInfo> plain_tokens, TSRValueCallback callback, TSRDataSet* dataset) {
    TStringReplacer replacer(callback_tokens, plain_tokens, std::move(callback), dataset);
    return replacer.Replace(text);
}

}  // namespace orvix
