// The built-in definition table: its counts, the keys every definition carries and the defaults
// that the service's own code relies on.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Win1250.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"

namespace orvix {
namespace {

struct Parsed {
    std::string raw;
    TStringList keys;
};

std::vector<Parsed> ParseAll() {
    std::vector<Parsed> out;
    for (std::string_view raw : ParametryDefinitions()) {
        Parsed p;
        p.raw = std::string(raw);
        p.keys.SetCommaText(raw);
        out.push_back(std::move(p));
    }
    return out;
}

int CountWhere(const std::vector<Parsed>& defs, std::string_view key, std::string_view value) {
    int n = 0;
    for (const auto& d : defs)
        if (d.keys.IndexOfName(key) >= 0 && d.keys.Values(key) == value) ++n;
    return n;
}

TEST(ParametryTable, CountsOfTheKeys) {
    const auto defs = ParseAll();
    ASSERT_EQ(kParametryDefinitionCount, static_cast<int>(defs.size()));
    struct Case {
        const char* key;
        const char* value;
        int count;
    };
    const Case kCases[] = {
        {"TYPE", "0", 264},        {"TYPE", "1", 502},      {"TYPE", "2", 11},     {"TYPE", "3", 198},
        {"TYPE", "4", 89},         {"LEVEL", "2", 1057},    {"LEVEL", "1", 5},     {"LEVEL", "0", 2},
        {"IDOPERATORA", "1", 458}, {"IDREPKOPIE", "1", 50}, {"READONCE", "0", 24}, {"VISIBLE", "0", 14},
        {"READONLY", "1", 6},      {"PARENT", "1", 442},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        EXPECT_EQ(c.count, CountWhere(defs, c.key, c.value));
    }
    int with_onvalidate = 0, with_parent = 0;
    std::set<std::string> categories;
    for (const auto& d : defs) {
        with_onvalidate += d.keys.IndexOfName("ONVALIDATE") >= 0;
        with_parent += d.keys.IndexOfName("PARENT") >= 0;
        categories.insert(d.keys.Values("CATEGORY"));
    }
    EXPECT_EQ(1022, with_onvalidate);
    EXPECT_EQ(747, with_parent);
    EXPECT_EQ(82u, categories.size());
}

TEST(ParametryTable, SubtypesByType) {
    const auto defs = ParseAll();
    std::map<std::pair<std::string, std::string>, int> counts;
    for (const auto& d : defs) ++counts[{d.keys.Values("TYPE"), d.keys.Values("SUBTYPE")}];
    const std::map<std::pair<std::string, std::string>, int> expected = {
        {{"0", "0"}, 262}, {{"0", "1"}, 2},  {{"1", "1"}, 216}, {{"1", "5"}, 50},  {{"1", "6"}, 124}, {{"1", "9"}, 13},
        {{"1", "10"}, 99}, {{"2", "2"}, 7},  {{"2", "8"}, 4},   {{"3", "4"}, 144}, {{"3", "7"}, 38},  {{"3", "12"}, 4},
        {{"3", "14"}, 6},  {{"3", "15"}, 2}, {{"3", "19"}, 4},  {{"4", "4"}, 1},   {{"4", "7"}, 50},  {{"4", "11"}, 16},
        {{"4", "13"}, 9},  {{"4", "16"}, 8}, {{"4", "17"}, 1},  {{"4", "20"}, 1},  {{"4", "21"}, 3},
    };
    EXPECT_EQ(expected, counts);
}

TEST(ParametryTable, EveryDefinitionIsWellFormed) {
    const char* kAlways[] = {"NAME",    "IDOPERATORA", "IDREPKOPIE", "LEVEL",    "FULLNAME", "HINT",     "TYPE",
                             "SUBTYPE", "READONCE",    "VISIBLE",    "READONLY", "DEFAULT",  "CATEGORY", "VALUES"};
    std::set<std::string> upper_names;
    for (const auto& d : ParseAll()) {
        const std::string name = d.keys.Values("NAME");
        SCOPED_TRACE(name);
        EXPECT_EQ("NAME", d.keys.Names(0));
        for (const char* key : kAlways) EXPECT_GE(d.keys.IndexOfName(key), 0) << key;
        // The set cuts the name from the raw text: it must equal the NAME key.
        const auto eq = d.raw.find('=');
        const auto end = d.raw.find("\",");
        ASSERT_NE(std::string::npos, end);
        EXPECT_EQ(name, d.raw.substr(eq + 1, end - eq - 1));
        EXPECT_LE(name.size(), 50u);
        EXPECT_NE('_', name.front());
        EXPECT_TRUE(upper_names.insert(name).second) << "duplicate";
        if (d.keys.Values("PARENT") == "1") {
            EXPECT_EQ("1", d.keys.Values("IDOPERATORA"));
            EXPECT_EQ("2", d.keys.Values("LEVEL"));
        }
    }
}

TEST(ParametryTable, DefaultsTheServiceReadsAndTheOutsideKeys) {
    std::map<std::string, std::string> defaults;
    for (const auto& d : ParseAll()) defaults[d.keys.Values("NAME")] = d.keys.Values("DEFAULT");
    struct Case {
        const char* name;
        std::string def;
    };
    const Case kCases[] = {
        {"C_KNF_GRUPA_ADMIN", "-1"},
        {"C_KNF_INWES_FORMAT_NUMERACJI", "$PRNR$/$MM$/$YY$$SUFIX_BAZY$"},
        {"C_KNF_NUMERACJA_KORESPONDENCJI", "ORVIX/$NR$/$LP$$YYYY$$MM$$DD$$SUFIX_BAZY$"},
        {"C_KNF_AI_DEFSYSTEMTOOLS", "ai_load_tools,kb_list_topics,ai_update_chat,data_list_views"},
        {"C_KNF_POCZTA_RESPONDER_FILTR_ADRESATOW", "daemon@, noreply@"},
        {"C_KNF_ZAMOWIENIA_ILOSC_FORMAT", ",0.0000"},
        {"C_KNF_SERWIS_DATAWAZNOSCI_LBL", std::string("Data ważności"_w)},
        {"C_KNF_OGOLNE_TEMP", "$Orvix"},
        {"C_KNF_KONTAKTY_IMIONA_MESKIE", "BARNABA\r\nBONAWENTURA\r\nKUBA\r\nKOSMA\r\n"},
        // No real keys of the outside services exist here; an administrator sets them.
        {"C_KNF_MAPS_MAPQUESTAPI_KEY_PRIV", ""},
        {"C_KNF_MAPS_GEOAPIFYAPI_KEY_PRIV", ""},
        {"C_KNF_BIR_KEY_PRIV", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults.count(c.name));
        EXPECT_EQ(c.def, defaults[c.name]);
    }
    TStringList types;
    types.SetText(defaults["C_KNF_TYP_SLOWNIKOWY"]);
    EXPECT_EQ(69, types.Count());
    EXPECT_EQ(std::string("Kategorie sejfu"), types[68]);
    EXPECT_EQ(std::string("Źródła informacji"_w), types[21]);
    EXPECT_NE('\n', defaults["C_KNF_TYP_SLOWNIKOWY"].back());
    types.SetText(defaults["C_KNF_TYP_SLOWNIKOWY_UZYTKOWNIKA"]);
    EXPECT_EQ(50, types.Count());
    EXPECT_EQ(std::string("Typ słownikowy 50"_w), types[49]);
}

TEST(ParametryTable, BriefParametersCarryTheirNamesCategoryAndAreaList) {
    struct Case {
        const char* name;
        std::string_view full_name;
        const char* default_value;
    };
    const Case cases[] = {
        {"C_KNF_AI_BRIEF_DNI", "Podsumowania AI - zakres dni", "90"},
        {"C_KNF_AI_BRIEF_POZYCJE", "Podsumowania AI - liczba pozycji w obszarze", "20"},
        {"C_KNF_AI_BRIEF_TRESC", "Podsumowania AI - długość treści"_w, "400"},
        {"C_KNF_AI_BRIEF_OBSZARY", "Podsumowania AI - obszary", "65535"},
    };
    std::map<std::string, Parsed> by_name;
    for (auto& d : ParseAll()) by_name[d.keys.Values("NAME")] = d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1u, by_name.count(c.name));
        const TStringList& keys = by_name[c.name].keys;
        EXPECT_EQ(std::string(c.full_name), keys.Values("FULLNAME"));
        EXPECT_EQ(std::string(c.full_name), keys.Values("HINT"));
        EXPECT_EQ("AI - podsumowania (brief)", keys.Values("CATEGORY"));
        EXPECT_EQ(c.default_value, keys.Values("DEFAULT"));
    }
    // Bit n of the area set is the n-th label.
    TStringList labels;
    labels.SetCommaText(by_name["C_KNF_AI_BRIEF_OBSZARY"].keys.Values("VALUES"));
    const std::string_view want[] = {"Korespondencja",
                                     "Zadania",
                                     "Oferty i zamówienia"_w,
                                     "Faktury",
                                     "Serwis: instalacje, urządzenia, przeglądy"_w,
                                     "Rezerwacje zasobów"_w,
                                     "Projekty",
                                     "Wpłaty"_w,
                                     "Czas pracy",
                                     "Załączniki"_w,
                                     "Osoby kontaktowe",
                                     "Pola dodatkowe",
                                     "Kontrahenci powiązani"_w,
                                     "Centrala i filie",
                                     "Dokumenty KSeF",
                                     "Towary kontrahenta"};
    ASSERT_EQ(16, labels.Count());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(std::string(want[i]), labels[i]) << i;
    for (const char* name : {"C_KNF_AI_BRIEF_DNI", "C_KNF_AI_BRIEF_POZYCJE", "C_KNF_AI_BRIEF_TRESC"})
        EXPECT_EQ("", by_name[name].keys.Values("VALUES")) << name;
}

TEST(ParametryTable, BuiltSetHoldsShadowsOfTheParentRule) {
    TParametry set(ParametryDefinitions());
    EXPECT_EQ(1506, set.Count());
    EXPECT_TRUE(set.Exists("_C_KNF_AI_CHAT_AIKONF"));
    EXPECT_FALSE(set.Exists("_C_KNF_GRUPA_ADMIN"));
    EXPECT_TRUE(set.Exists("c_knf_grupa_admin"));
}

}  // namespace
}  // namespace orvix
