/*
 * Builds a dashboard page in which texts, coordinates and, if asked, numbers from the data give
 * way to invented ones. One TDashMockup serves one build and remembers the fake given to each real
 * text it masks, so a later lookup of that text returns the same fake. MaskValue fills this
 * memory, while TryGetMasked, MaskText and LeakReport only read it, so values must be masked
 * before the texts that repeat them are rewritten or checked. Fakes are drawn from a salted CRC-32
 * and thus depend on the salt and the order of calls. BuildMockupHtml attaches the object to the
 * dashboard while BuildOfflineHtml runs.
 */
#include "dashboards/mockup/DashboardMockup.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "dashboards/format/DashTable.h"
#include "dashboards/page/DashboardOffline.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/TextBuilder.h"
#include "service/helpers/TextConversions.h"

namespace orvix::dashboards {

namespace {

// Cuts at each bar and keeps empty items, so n bars give n + 1 items and even an empty text gives
// one. The list of legal forms uses this: its double bar stands for a company without any.
std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        items.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) return items;
        start = bar + 1;
    }
}

// The fake-data vocabulary, in the program's code page.
struct Vocabulary {
    std::vector<std::string> first, surname, stem, ending, legal, town, street, word;
};
const Vocabulary& Words() {
    // The lists are matched to the fields of Vocabulary by position, so reordering either side
    // means reordering the other. The object is built on the first call and shared from then on,
    // which lets callers hold references into it.
    static const Vocabulary v{
        Split("Anna|Maria|Katarzyna|Małgorzata|Agnieszka|Barbara|Ewa|Krystyna|Elżbieta|Joanna|Magdalena|Monika|"_w
              "Zofia|Teresa|Aleksandra|Natalia|Dorota|Beata|Iwona|Julia|Piotr|Krzysztof|Andrzej|Tomasz|Paweł|Jan|"_w
              "Michał|Marcin|Stanisław|Jakub|Adam|Marek|Łukasz|Grzegorz|Mateusz|Wojciech|Mariusz|Dariusz|"_w
              "Zbigniew|Rafał"_w),
        Split("Nowak|Wójcik|Kowalczyk|Mazur|Krawczyk|Kaczmarek|Zając|Król|Wieczorek|Wróbel|Pawlak|Walczak|"_w
              "Stępień|Dudek|Adamczyk|Sikora|Baran|Szewczyk|Duda|Pietrzak|Michalak|Marciniak|Bąk|Włodarczyk|Wilk|"_w
              "Kubiak|Lis|Mazurek|Kołodziej|Sobczak|Szulc|Szymczak|Sowa|Kurek|Banaś|Leśniak|Kasprzak|Błaszczyk|"_w
              "Cieślak|Kruk|Mróz|Kwiatek|Socha|Kozak|Urban|Szczepaniak|Żak|Gajda|Milczarek|Sobota|Kępa|Tracz|"_w
              "Łuczak|Rybak|Kozieł|Jaworek|Kowal|Bielak"_w),
        Split("Brzoz|Pol|Kam|Tech|Bud|Agro|Mar|Euro|Insta|Elektro|Medi|Trans|Drew|Stal|Met|Prim|Nova|Inter|Kor|"
              "Lux|Vita|Ferro|Termo|Hydro|Eko|Opti|Graf|Logi|Serw|Mega|Tele|Sol|Wod|Gal|Dom|Max|Zet|Delt|Sigm|"
              "Orion"),
        Split("ex|mar|tech|bud|med|trans|plast|sys|serwis|pak|gaz|bis|tron|net|land|pol"),
        Split(" Sp. z o.o.| S.A.| Sp. j.|| s.c.| Sp. z o.o. Sp. k."),
        Split("Kraków|Gdańsk|Poznań|Lublin|Kielce|Opole|Rzeszów|Toruń|Bydgoszcz|Olsztyn|Białystok|Częstochowa|"_w
              "Radom|Gliwice|Zabrze|Bytom|Tarnów|Płock|Elbląg|Legnica|Kalisz|Koszalin|Słupsk|Konin|Piła|Leszno|"_w
              "Gniezno|Zamość|Chełm|Przemyśl|Krosno|Sanok|Nowy Sącz|Siedlce|Łomża|Suwałki|Ełk|Ostrołęka|"_w
              "Ciechanów|Płońsk|Mława|Kutno|Sieradz|Wieluń|Jasło|Mielec|Dębica|Nysa|Brzeg|Kłodzko|Świdnica|"_w
              "Wałbrzych|Głogów|Lubin|Zgorzelec|Żary|Gorzów|Słubice|Szczecinek|Kołobrzeg|Chojnice|Tczew|Malbork|"_w
              "Iława|Ostróda|Giżycko"_w),
        Split("Lipowa|Polna|Leśna|Słoneczna|Krótka|Szkolna|Ogrodowa|Kwiatowa|Łąkowa|Brzozowa|Kościelna|Sportowa|"_w
              "Spacerowa|Klonowa|Akacjowa|Jasna|Wiśniowa|Zielona|Dworcowa|Parkowa|Kolejowa|Ogrodnicza|Topolowa|"_w
              "Sosnowa|Cicha|Nadrzeczna|Graniczna|Rzemieślnicza|Fabryczna|Przemysłowa|Wiosenna|Letnia|Jesienna|"_w
              "Złota|Srebrna|Miodowa|Jagodowa|Malinowa|Różana|Wrzosowa"_w),
        Split("termin|spotkanie|oferta|dostawa|zamówienie|projekt|klient|serwis|faktura|płatność|umowa|realizacja|"_w
              "etap|kontakt|uzgodnienie|montaż|pomiar|wycena|próbka|zgłoszenie|naprawa|przegląd|dokumentacja|"_w
              "akceptacja|zmiana|harmonogram|rozliczenie|wizyta|prezentacja|szkolenie|reklamacja|gwarancja|odbiór|"_w
              "wysyłka|magazyn|raport|notatka|do|po|na|w|z|i"_w),
    };
    return v;
}

// Independent parts of one hash: each part mixes the hash with its own number.
uint32_t Part(uint32_t h, uint32_t part) {
    // Unsigned arithmetic wraps here by design. Neighbouring part numbers become very different
    // masks, so a first name and a surname taken from the same hash do not move in step.
    uint32_t x = h ^ (part * 0x9E3779B9u);
    // The shifts bring high bits down, because Pick and the other users take a remainder, which
    // for some divisors looks at the low bits alone.
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The list must not be empty, since its size is the divisor. With 40 items, a hash of 45 picks
// index 5.
const std::string& Pick(const std::vector<std::string>& list, uint32_t h) { return list[h % list.size()]; }

bool HasLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast a signed char would be negative for Polish letters and the test against
        // 128 would fail. All bytes from 128 up count as letters, typographic signs included.
        const auto b = static_cast<unsigned char>(c);
        return IsAsciiLetter(b) || b >= 128;
    });
}

bool HasDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Finds a part anywhere in the name and is case-sensitive, so callers pass names already in upper
// case.
bool Contains(const std::string& name, std::initializer_list<const char*> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](const char* p) { return name.find(p) != std::string::npos; });
}

// Small ASCII letters only: Polish letters lose their marks, everything else goes.
std::string AsciiLetters(std::string_view text) {
    // The two strings are paired by position: ł stands at index 3 here and l at index 3 below.
    // That needs one byte per letter and equal lengths. "Małgorzata" becomes "malgorzata".
    static const std::string_view kPolish = "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"_w;
    static const std::string_view kPlain = "acelnoszzacelnoszz";
    std::string out;
    for (char c : text) {
        if (const size_t at = kPolish.find(c); at != std::string_view::npos) c = kPlain[at];
        c = AsciiLower(c);
        if (IsAsciiLower(c)) out += c;
    }
    return out;
}

// The whole trimmed text has to be a finite number, so "12 szt" fails at the end check. The output
// may be overwritten even when the result is false.
bool ReadNumber(std::string_view text, double& number) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    number = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(number);
}

// Rounds half to even, the platform's default, and writes without trailing zeros.
std::string RoundedText(double value, int decimals) {
    // For example 0.125 with 2 decimals is scaled to 12.5, rounded to the even 12 and returned as
    // 0.12. nearbyint follows the current rounding mode, which is half to even unless something
    // changes it.
    if (decimals <= 0) return IntToStr(static_cast<int64_t>(std::nearbyint(value)));
    const double scale = std::pow(10.0, decimals);
    return FloatToStrDot(std::nearbyint(value * scale) / scale);
}

// Works only on a list in ascending byte order, as SortedAdd leaves it. The lists used with it
// hold upper-case texts, so the key must be upper-cased too.
bool SortedHas(const std::vector<std::string>& sorted, const std::string& key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

void SortedAdd(std::vector<std::string>& sorted, std::string key) {
    auto at = std::lower_bound(sorted.begin(), sorted.end(), key);
    if (at == sorted.end() || *at != key) sorted.insert(at, std::move(key));
}

// Every JSON string of a text: visit(string start, end after its closing quote, value).
template <class Visit>
void ForEachJsonString(std::string_view json, Visit visit) {
    // This is a scan from quote to quote, not a parser: structure is ignored, so object keys are
    // visited as well as values, and a caller that cares must tell them apart.
    size_t i = 0;
    while (i < json.size()) {
        if (json[i] != '"') {
            ++i;
            continue;
        }
        const size_t start = i;
        std::string value;
        size_t after = i + 1;
        JsonAppendStringFrom(json, after, value);
        visit(start, after, value);
        // Continuing behind the closing quote keeps it from being taken for the opening quote of
        // the next string.
        i = after;
    }
}

}  // namespace

TDashMockup::TDashMockup(std::string_view keep, bool mask_numbers, std::string salt)
    : salt_(std::move(salt)), mask_numbers_(mask_numbers) {
    std::string list;
    for (char c : AnsiUpperCase(keep))
        if (c != ' ') list += c;
    // The commas at both ends let a search for ",NAME," match whole names only. "Nip, Miasto" is
    // stored as ",NIP,MIASTO,", and an empty list as ",,".
    keep_ = "," + list + ",";
}

uint32_t TDashMockup::Hash(std::string_view text) const {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(salt_.data()), static_cast<uInt>(salt_.size()));
    // The separator byte marks where the salt ends, so salt "a" with text "bc" does not feed the
    // same bytes as salt "ab" with text "c".
    const Bytef separator = 1;
    crc = crc32(crc, &separator, 1);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    return static_cast<uint32_t>(crc);
}

void TDashMockup::AddGeoColumn(std::string_view column) {
    const std::string name = AnsiUpperCase(Trim(column));
    // A name is recognised only between two commas, so geo_ has to begin with one for its first
    // entry to be found.
    if (name.empty() || geo_.find("," + name + ",") != std::string::npos) return;
    geo_ += name + ",";
}

void TDashMockup::AddKnownValue(std::string_view value) {
    const std::string v = Trim(value);
    // Values of up to three bytes are ignored, because LeakReport looks for these as plain
    // substrings and such short ones would turn up by chance.
    if (v.size() <= 3) return;
    for (const auto& k : known_)
        if (AnsiSameText(k, v)) return;
    known_.push_back(v);
}

bool TDashMockup::IsKept(std::string_view column) const {
    const std::string framed = "," + AnsiUpperCase(Trim(column)) + ",";
    // A blank column name gives ",,", which would match an empty keep list and exempt every
    // unnamed column from masking.
    if (framed == ",,") return false;
    return keep_.find(framed) != std::string::npos ||
           std::string_view(
               ",STATUS,STAN,ETAP,FAZA,RODZAJ,TYP,KATEGORIA,PRIORYTET,WALUTA,JM,MIESIAC,DZIEN,KWARTAL,"
               "OKRES,ROK,")
                   .find(framed) != std::string_view::npos;
}

// The first matching test wins, so the order is part of the rules. KLIENT_EMAIL contains KLIENT
// but must become an e-mail address, and IMIENAZWISKO must be seen as a full name before the
// surname test can claim it.
TDashMockup::Class TDashMockup::ClassOf(std::string_view column) {
    const std::string n = AnsiUpperCase(Trim(column));
    if (Contains(n, {"MAIL"})) return kEmail;
    // TEL is compared as a whole name, since as a substring it would also catch HOTEL.
    if (n == "TEL" || Contains(n, {"TELEF", "KOMORK", "FAX", "NIP", "PESEL", "REGON", "KONTO", "IBAN", "KRS",
                                   "KODPOCZT", "KOD_POCZT", "DOWOD", "PASZPORT"}))
        return kDigits;
    if (Contains(n, {"IMIENAZW", "NAZWISKOIMIE", "OPERATOR", "OSOBA", "PRACOWNIK", "HANDLOWIEC", "KONTAKT", "AUTOR",
                     "WLASCICIEL", "KIEROWNIK", "SERWISANT", "PRZEDSTAWICIEL", "OPIEKUN", "ODPOWIEDZIALN", "ZLECAJ",
                     "UZYTKOWNIK", "KIEROWCA", "MONTER", "WYKONAWCA"}))
        return kFullName;
    if (Contains(n, {"NAZWISK"})) return kSurname;
    if (Contains(n, {"IMIE", "IMIONA"})) return kFirstName;
    if (Contains(n, {"MIAST", "MIEJSCOW", "POCZTA", "GMINA", "POWIAT"})) return kTown;
    if (Contains(n, {"ULICA"})) return kStreet;
    if (Contains(n, {"ADRES"})) return kAddress;
    // NAZWA must match exactly: a column such as NAZWA_TOWARU names something other than a company
    // and falls through to kUnclassified.
    if (n == "NAZWA" || n == "NAZWASKR" || n == "NAZWA_SKR" ||
        Contains(n, {"KONTRAHENT", "FIRMA", "KLIENT", "DOSTAWC", "ODBIORC", "PLATNIK", "NABYWC", "SPRZEDAWC", "PARTNER",
                     "SKROT"}))
        return kCompany;
    if (Contains(n, {"UWAG", "OPIS", "TRESC", "NOTATK", "KOMENTARZ", "TEMAT", "TYTUL", "WIADOMOSC", "INFO"}))
        return kFreeText;
    return kUnclassified;
}

// The result depends only on the class, the value and h. Each ingredient has its own part number,
// so reusing a number would tie two ingredients together, and changing one gives different fakes
// for the same salt.
std::string TDashMockup::Invent(Class cls, std::string_view value, uint32_t h) const {
    const Vocabulary& w = Words();
    const std::string first = Pick(w.first, Part(h, 1)), surname = Pick(w.surname, Part(h, 2));
    const std::string street = Pick(w.street, Part(h, 3)), town = Pick(w.town, Part(h, 4));
    const std::string house = IntToStr(1 + Part(h, 5) % 120);
    switch (cls) {
        case kFullName:
            return first + " " + surname;
        case kSurname:
            return surname;
        case kFirstName:
            return first;
        case kCompany:
            return Pick(w.stem, Part(h, 6)) + Pick(w.ending, Part(h, 7)) + Pick(w.legal, Part(h, 8));
        case kTown:
            return town;
        case kStreet:
            return "ul. " + street + " " + house;
        case kAddress: {
            char code[16];
            // Both numbers are padded with zeros, so 7 and 42 give "07-042".
            std::snprintf(code, sizeof code, "%.2d-%.3d", static_cast<int>(Part(h, 9) % 100),
                          static_cast<int>(Part(h, 10) % 1000));
            return "ul. " + street + " " + house + ", " + code + " " + town;
        }
        case kEmail:
            return AsciiLetters(first) + "." + AsciiLetters(surname) + "@example.com";
        case kDigits: {
            std::string out(value);
            // Only digits change; spaces, dashes and letters stay, so the fake keeps the length
            // and layout of the original. Each position draws from its own part, starting at 100,
            // above the numbers used for names and addresses.
            for (size_t i = 0; i < out.size(); ++i)
                if (out[i] >= '0' && out[i] <= '9')
                    out[i] = static_cast<char>('0' + Part(h, 100 + static_cast<uint32_t>(i)) % 10);
            return out;
        }
        case kFreeText: {
            std::string text;
            uint32_t n = 0;
            // Words are added until the text is at least as long as the original or reaches 400
            // bytes. The body runs at least once, so text[0] below exists even for an empty value.
            do {
                if (!text.empty()) text += ' ';
                text += Pick(w.word, Part(h, 1000 + n++));
            } while (text.size() < value.size() && text.size() < 400);
            text[0] = AnsiUpperCase(text.substr(0, 1))[0];
            return text + ".";
        }
        default:
            return std::string(value);
    }
}

int TDashMockup::FindReal(std::string_view value) const {
    // Letter case is ignored, so "KOWAL" and "Kowal" share one fake. Spaces are not trimmed, so "
    // Kowal" is a different key.
    const std::string key = AnsiUpperCase(value);
    auto at = std::lower_bound(reals_.begin(), reals_.end(), key,
                               [](const Real& r, const std::string& k) { return r.key < k; });
    return at != reals_.end() && at->key == key ? at->fake : -1;
}

// A candidate is refused if it was already issued, which would merge two real values into one, or
// if it equals a real value met earlier.
bool TDashMockup::Taken(std::string_view candidate) const {
    return SortedHas(issued_, AnsiUpperCase(candidate)) || FindReal(candidate) >= 0;
}

// Hands out an index rather than a pointer, because push_back may move the elements. Slots are
// never removed, so the index stored in a Fake stays valid.
int TDashMockup::ColumnSlot(const std::string& column) {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name == column) return static_cast<int>(i);
    columns_.push_back({column, 0});
    return static_cast<int>(columns_.size() - 1);
}

bool TDashMockup::TryGetMasked(std::string_view value, std::string& fake) const {
    if (value.empty()) return false;
    const int at = FindReal(value);
    if (at < 0) return false;
    fake = fakes_[static_cast<size_t>(at)].value;
    return true;
}

std::string TDashMockup::MaskValue(std::string_view value, std::string_view column) {
    if (Trim(value).empty()) return std::string(value);
    // The lookup comes before the test for kept columns: a text that already has a fake gets it
    // there too, otherwise the same value would show up both masked and real.
    if (std::string fake; TryGetMasked(value, fake)) return fake;
    if (IsKept(column)) return std::string(value);
    const Class cls = ClassOf(column);
    // Values with nothing to disguise pass unchanged: a digit class needs at least one digit, the
    // other classes at least one letter. A lone "-" stays as it is.
    if (cls == kDigits ? !HasDigit(value) : !HasLetter(value)) return std::string(value);
    // In a column of no known class, a value that also occurs in the definition is treated as a
    // label and left alone. This works only if ScanDefinition has run before.
    if (cls == kUnclassified && SortedHas(definition_texts_, AnsiUpperCase(value))) return std::string(value);
    const std::string column_name = AnsiUpperCase(Trim(column));
    const int slot = ColumnSlot(column_name);
    std::string fake;
    if (cls == kUnclassified) {
        std::string base = AnsiLowerCase(Trim(StringReplace(column_name, "_", " ", rfReplaceAll)));
        if (base.empty()) base = "pozycja";
        base = AnsiUpperCase(base.substr(0, 1)) + base.substr(1);
        // NAZWA_TOWARU yields "Nazwa towaru 1", "Nazwa towaru 2" and so on. The counter belongs to
        // the column and skips numbers whose text is already taken.
        do {
            fake = base + " " + IntToStr(++columns_[static_cast<size_t>(slot)].counter);
        } while (Taken(fake));
    } else {
        bool accepted = false;
        for (int attempt = 1; attempt <= 41 && !accepted; ++attempt) {
            // The attempt number is part of the hashed text, so a rejected fake is followed by a
            // new draw instead of the same one.
            fake = Invent(cls, value, Hash(IntToStr(attempt) + "\x02" + std::string(value)));
            accepted = !AnsiSameText(fake, value) && !Taken(fake);
        }
        // Small lists, such as towns, can run out of free entries. The last draw then gets a
        // number based on the count of fakes so far: with 250 stored it ends in " 251".
        if (!accepted) fake += " " + IntToStr(static_cast<int64_t>(fakes_.size()) + 1);
    }
    // Taken before push_back, so it is the position the new fake will occupy, which the Real entry
    // keeps as its link.
    const int index = static_cast<int>(fakes_.size());
    fakes_.push_back({fake, slot});
    Real real{AnsiUpperCase(value), std::string(value), index};
    // Inserting at the lower bound keeps reals_ sorted by key, which the binary search in FindReal
    // depends on.
    reals_.insert(std::lower_bound(reals_.begin(), reals_.end(), real,
                                   [](const Real& a, const Real& b) { return a.key < b.key; }),
                  std::move(real));
    SortedAdd(issued_, AnsiUpperCase(fake));
    return fake;
}

std::string TDashMockup::MaskNumber(std::string_view number, std::string_view column) const {
    if (Trim(number).empty()) return std::string(number);
    const std::string name = AnsiUpperCase(Trim(column));
    // Coordinates are handled before mask_numbers_ is looked at, so they are shifted even when
    // other numbers are left as they are.
    if (!name.empty() && geo_.find("," + name + ",") != std::string::npos) {
        double value = 0;
        if (!ReadNumber(number, value)) value = 0;
        // The remainder 0 to 4000 becomes a shift of -0.02 to 0.02. A remainder of 2500 gives
        // 0.005, turning 52.23 into 52.235. The number itself is hashed, so equal coordinates in
        // one column move together.
        const double shift = (static_cast<int>(Hash(name + "\x03" + std::string(number)) % 4001) - 2000) * 0.00001;
        return RoundedText(value + shift, 6);
    }
    if (!mask_numbers_ || IsKept(column)) return std::string(number);
    // Identifiers, calendar parts and ordinal numbers keep their value, as scaling would break
    // links between tables and the order of rows. The ID test is a prefix test, the others compare
    // the whole name.
    if (name.rfind("ID", 0) == 0 ||
        std::string_view(",ROK,MIESIAC,MC,DZIEN,TYDZIEN,KWARTAL,GODZINA,NR,LP,KOLEJNOSC,SORT,POZYCJA,")
                .find("," + name + ",") != std::string_view::npos)
        return std::string(number);
    double value = 0;
    if (!ReadNumber(number, value)) return std::string(number);
    // The number is left out of the hash, so a column has one factor from 0.7 to 1.3 and its
    // proportions survive. With a remainder of 100 the factor is 0.8, and "250.50" becomes 200.4.
    const double factor = 0.7 + (Hash(name + "\x04" + "mnoznik") % 601) * 0.001;
    const size_t dot = number.find('.');
    const int decimals = dot == std::string_view::npos ? 0 : static_cast<int>(Trim(number.substr(dot + 1)).size());
    return RoundedText(value * factor, decimals);
}

void TDashMockup::ScanDefinition(std::string_view json) {
    ForEachJsonString(json, [this](size_t, size_t, const std::string& value) {
        // Texts that already have a fake are left out, so option values masked earlier by Prepare
        // count as data and not as labels.
        if (HasLetter(value) && FindReal(value) < 0) SortedAdd(definition_texts_, AnsiUpperCase(value));
    });
}

std::string TDashMockup::MaskText(std::string_view json) const {
    TAITextBuilder out(static_cast<int>(json.size()) + 1024);
    size_t copied = 0;
    ForEachJsonString(json, [&](size_t start, size_t after, const std::string& value) {
        // A string followed by a colon, with or without white space between, is an object key.
        // Keys stay untouched even if they equal a real value, because scripts look fields up by
        // them.
        size_t next = after;
        while (next < json.size() &&
               (json[next] == ' ' || json[next] == '\t' || json[next] == '\r' || json[next] == '\n'))
            ++next;
        std::string fake;
        if ((next < json.size() && json[next] == ':') || !TryGetMasked(value, fake)) return;
        // Copies the untouched stretch since the last replacement, then the fake with fresh
        // quoting. Only a string that equals a real value as a whole is replaced; one that merely
        // contains it is left for LeakReport to find.
        out.Append(json.substr(copied, start - copied));
        out.Append(JsonStr(fake));
        copied = after;
    });
    out.Append(json.substr(copied));
    return out.GetText();
}

std::string TDashMockup::LeakReport(std::string_view definition, std::string_view other) const {
    std::vector<std::string> lines;
    auto add = [&lines](std::string line) {
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
    };
    auto check = [&](std::string_view text, const std::string& where) {
        for (const Real& r : reals_) {
            // Left out are values too short or without letters, which would match by chance, and
            // values equal to an issued fake, where a hit could just as well be the fake.
            if (r.value.size() <= 3 || !HasLetter(r.value) || SortedHas(issued_, r.key)) continue;
            if (text.find(r.value) == std::string_view::npos) continue;
            const Fake& fake = fakes_[static_cast<size_t>(r.fake)];
            add("„"_wa + r.value + "” – kolumna "_wa + columns_[static_cast<size_t>(fake.column)].name + ", " + where);
        }
        for (const auto& k : known_)
            if (text.find(k) != std::string_view::npos) add("„"_wa + k + "” – wartość zastrzeżona, "_wa + where);
    };
    const std::string in_definition = "definicja pulpitu";
    ForEachJsonString(definition, [&](size_t, size_t, const std::string& value) {
        // A string that is itself an issued fake is not searched, since an invented full name may
        // contain a surname that is also real.
        if (!SortedHas(issued_, AnsiUpperCase(value))) check(value, in_definition);
    });
    check(other, "tytuł albo własne CSS / JS"_wa);
    std::string report;
    // At most five findings are listed: with eight, five are shown and the last line says 3 more.
    // Without findings the report is empty.
    for (size_t i = 0; i < lines.size() && i < 5; ++i) report += "\n• "_wa + lines[i];
    if (lines.size() > 5) report += "\n… i jeszcze "_wa + IntToStr(static_cast<int64_t>(lines.size() - 5));
    return report;
}

void TDashMockup::Prepare(TDashboard& d) {
    for (const auto& obj : d.objects) {
        if (auto* layer = dynamic_cast<TDashboardMapLayer*>(obj.get())) {
            AddGeoColumn(layer->lat_column);
            AddGeoColumn(layer->lng_column);
            // Added for each map layer besides its configured columns; AddGeoColumn drops the
            // duplicates.
            AddGeoColumn("LAT");
            AddGeoColumn("LNG");
        } else if (auto* f = dynamic_cast<TDashboardFilter*>(obj.get())) {
            const TDashboardSource* s = f->options_source.empty() ? nullptr : d.FindSource(f->options_source);
            // Options from a fixed source, or from none, are not registered as real data.
            if (!s || s->fixed) continue;
            const std::string value_column = f->value_column.empty() ? f->key : f->value_column;
            const std::string caption_column = f->caption_column.empty() ? f->key : f->caption_column;
            // The returned fakes are dropped on purpose: the call is made to record each option
            // under its column, so that TryGetMasked and MaskText can replace it later.
            for (const auto& v : f->option_values) MaskValue(v, value_column);
            for (size_t i = 0; i < f->option_captions.size() && i < f->option_values.size(); ++i)
                MaskValue(f->option_captions[i], caption_column);
        } else if (auto* field = dynamic_cast<TDashboardFormField*>(obj.get())) {
            const TDashboardSource* s = field->option_source.empty() ? nullptr : d.FindSource(field->option_source);
            if (!s || s->fixed) continue;
            const std::string value_column = field->value_column.empty() ? field->name : field->value_column;
            const std::string caption_column = field->caption_column.empty() ? field->name : field->caption_column;
            for (const std::string& entry : field->options) {
                // ["value","caption"]: the entry's strings, the value first.
                size_t at = entry.size() > 0 && entry[0] == '[' ? 1 : 0;
                // An entry is either a bare string or an array beginning with one; one that starts
                // with anything else, such as a number, is skipped.
                if (at >= entry.size() || entry[at] != '"') continue;
                std::string value;
                ++at;
                JsonAppendStringFrom(entry, at, value);
                MaskValue(value, value_column);
                // In ["7","Anna"] decoding the value leaves the position on the comma at 4, the
                // quote is at 5, and the step of two lands on the A. The caption is found only
                // when its quote directly follows the comma.
                if (at + 1 < entry.size() && entry[at + 1] == '"') {
                    std::string caption;
                    at += 2;
                    JsonAppendStringFrom(entry, at, caption);
                    MaskValue(caption, caption_column);
                }
            }
        }
    }
}

std::string MockupLeakMessage(std::string_view report) {
    // The report is joined right after the colon because each of its lines already begins with a
    // line break.
    return "Makieta NIE powstała – zostałyby w niej prawdziwe dane:"_wa + std::string(report) + "\n\n" +
           "To teksty złożone w skrypcie poza źródłami pulpitu (tytuł, AddText, AddHtml, podpisy) albo wartość z bazy "_wa +
           "taka sama jak napis w skrypcie. Usuń je ze skryptu albo dodaj kolumnę do D.SetMockupKeep, jeśli to nie są "_wa +
           "dane osobowe.";
}

std::string MockupTableJson(TDashMockup& mockup, std::string_view json, std::string_view source) {
    if (Trim(json).empty()) return {};
    TDashTable table;
    // Data that cannot be read as a table stops the build, because passing it on would put it into
    // the page unmasked.
    if (!table.LoadFromJson(json))
        throw Exception("Makieta: dane źródła „"_wa + std::string(source) +
                        "” nie są tabelą (kolumny i wiersze) – makieta nie powstała."_wa);
    std::string out = "{\"columns\":[";
    for (int c = 0; c < table.ColumnCount(); ++c) {
        if (c) out += ',';
        out += "{\"name\":" + JsonStr(table.ColumnName(c)) + ",\"type\":" + JsonStr(table.ColumnType(c)) + "}";
    }
    out += "],\"rows\":[";
    for (int r = 0; r < table.RowCount(); ++r) {
        if (r) out += ',';
        out += '[';
        for (int c = 0; c < table.CellCount(r); ++c) {
            if (c) out += ',';
            // A row may have more cells than there are columns. The extra ones are treated as text
            // without a column name, so they are still masked.
            const bool known = c < table.ColumnCount();
            const std::string name = known ? table.ColumnName(c) : std::string();
            const std::string type = known ? table.ColumnType(c) : std::string("text");
            if (table.IsNull(r, c) || type == "binary")
                out += "null";
            else if (type == "number")
                out += mockup.MaskNumber(table.Cell(r, c), name);
            else if (type == "date")
                out += JsonStr(table.Cell(r, c));
            else
                out += JsonStr(mockup.MaskValue(table.Cell(r, c), name));
        }
        out += ']';
    }
    return out + "]}";
}

std::string NewMockupSalt(const void* instance) {
    // A hook, if set, decides the salt; a constant one makes repeated builds give the same fakes.
    // Otherwise a random number, the clock and the address of the dashboard together make the salt
    // differ between builds.
    if (Hooks().mockup_salt) return Hooks().mockup_salt();
    std::random_device random;
    return IntToStr(static_cast<int64_t>(random())) + "." +
           IntToStr(std::chrono::system_clock::now().time_since_epoch().count()) + "." +
           IntToStr(static_cast<int64_t>(reinterpret_cast<uintptr_t>(instance)));
}

std::string BuildMockupHtml(TDashboard& d, std::string_view tabs, const PageAssets& assets) {
    // The dashboard has a single active_mockup pointer, so a nested build would overwrite it and
    // then clear it while the outer one still needs it.
    if (d.active_mockup) throw Exception("Makieta: budowa makiety tego pulpitu już trwa."_wa);
    TDashMockup mockup(d.mockup_keep, d.mockup_numbers, NewMockupSalt(&d));
    // Cleared whatever way the build leaves.
    struct Active {
        TDashboard& d;
        Active(TDashboard& dashboard, TDashMockup& m) : d(dashboard) {
            d.active_mockup = &m;
            d.mockup = true;
        }
        ~Active() {
            d.active_mockup = nullptr;
            d.mockup = false;
        }
    } active(d, mockup);
    // The page is complete before the locals are destroyed. active goes first, being declared
    // after mockup, so the dashboard never points to a destroyed object.
    return BuildOfflineHtml(d, tabs, false, assets);
}

std::string SaveMockupHtml(TDashboard& d, std::string_view file_name, std::string_view tabs, const PageAssets& assets) {
    // The page is built before the file is written, so an exception during the build means nothing
    // is saved.
    const std::string page = BuildMockupHtml(d, tabs, assets);
    const std::string path = DashboardOutputPath(d, file_name, ".html", "Makieta");
    SaveDashboardFile(path, page);
    return path;
}

}  // namespace orvix::dashboards
