#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/StaleSQLU.h"
#include "tests/support/Golden.h"

namespace orvix {
namespace {

// One row as a tab-separated UTF-8 line; synonyms as the items the comma text splits into.
std::string RowLine(const TDBInfo& info) {
    TStringList items;
    items.SetCommaText(info.SYNONYMS);
    std::string synonyms;
    for (int i = 0; i < items.Count(); ++i) synonyms += (i ? ";" : "") + items[i];
    std::string fields[] = {std::to_string(info.ID),
                            info.NAME,
                            info.GEN,
                            info.NAME2,
                            info.WYDRUK ? "1" : "0",
                            info.EVENT,
                            std::to_string(info.LOK_ID),
                            info.NAME3,
                            info.NAMESQL,
                            info.SQL_ID,
                            info.SQL_WHERE,
                            info.SQL_ORDER,
                            synonyms};
    std::string line;
    for (std::size_t i = 0; i < std::size(fields); ++i) line += (i ? "\t" : "") + Win1250ToUtf8(fields[i]);
    return line;
}

TEST(ObjectTypes, TableMatchesTheGoldenList) {
    const auto& table = DBInfoTable();
    ASSERT_EQ(table.size(), 122u);
    std::string lines;
    for (const auto& info : table) lines += RowLine(info) + "\n";
    EXPECT_TRUE(test::MatchesGolden("object_types.txt", lines));
    for (const auto& info : table) EXPECT_EQ(info.MOD_ID, -1) << info.NAME;
}

TEST(ObjectTypes, NumbersAndTableNamesAreUnique) {
    std::set<int> ids;
    std::set<std::string> names;
    for (const auto& info : DBInfoTable()) {
        EXPECT_TRUE(ids.insert(info.ID).second) << info.ID;
        EXPECT_TRUE(names.insert(info.NAME).second) << info.NAME;
    }
    for (int position = 0; position <= 100; ++position) EXPECT_EQ(DBInfoTable()[position].ID, position);
}

TEST(ObjectTypes, LookupByNumber) {
    struct Case {
        int id;
        int expected_id;
        const char* name;
        std::string name2;
    };
    const Case cases[] = {
        {0, 0, "DOKUMENTOP", "Dokumenty operatora"},
        {52, 52, "ZAMHEAD", std::string("Zamówienia - nagłówki"_w)},
        {110, 110, "PLANY", "Plany i prowizje"},  // position 110 holds 119
        {121, 121, "IMPEKSP", std::string("Powiązania importu"_w)},
        {137, 137, "SEJF", std::string("Sejf haseł"_w)},
        {101, -1, "", "Edytor FastReport"},
        {102, -1, "", "Blokada zasobu"},
        {103, -1, "", "Eksport do FK"},
        {104, -1, "", "Przeindeksowanie"},
        {105, -1, "", "Import z FK"},
        {122, -1, "", ""},
        {-5, -1, "", ""},
        {1000, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TDBInfo info = GetDBInfoByIndex(c.id);
        EXPECT_EQ(info.ID, c.expected_id);
        EXPECT_EQ(info.NAME, c.name);
        EXPECT_EQ(info.NAME2, c.name2);
        if (c.expected_id < 0) {
            EXPECT_EQ(info.GEN, "");
            EXPECT_EQ(info.EVENT, "");
        }
    }
}

TEST(ObjectTypes, LookupByTableName) {
    EXPECT_EQ(GetDBInfoByTableName("kontrahent").ID, 25);
    EXPECT_EQ(GetDBInfoByTableName("InwestycjaEtap").GEN, "ETAP_ID");
    EXPECT_EQ(GetDBInfoByTableName("TYP").GEN, "");
    TDBInfo none = GetDBInfoByTableName("NIEMA");
    EXPECT_EQ(none.ID, -1);
    EXPECT_EQ(none.MOD_ID, -1);
    EXPECT_EQ(none.NAME, "");
    EXPECT_EQ(none.NAME2, "");
}

TEST(ObjectTypes, SymbolLookup) {
    struct Case {
        std::string symbol;
        bool found;
        int id;
    };
    const Case cases[] = {
        {"  klient  ", true, 25},
        {"Oferta", true, 52},
        {"RCP", true, 118},
        {"dokument handlowy", true, 4},
        {"Dokument", true, 1},
        {"orvix", true, 1},
        {"Dokument Orvix", false, -1},  // the unquoted blank split it into two synonyms
        {std::string("usługa"_w), true, 42},
        {std::string("USŁUGA"_w), false, -1},  // only ASCII letters fold
        {"connection", true, 123},
        {"Nic takiego", false, -1},
        {"", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        auto result = FindObjectTypeBySymbol(c.symbol);
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(result.id, c.id);
        EXPECT_EQ(result.error.empty(), c.found);
    }
    EXPECT_EQ(FindObjectTypeBySymbol(" Xyz").error, "Nieznany typ obiektu \" Xyz\".");
}

TEST(ObjectTypes, HelpTextListsSynonymsWithCaptions) {
    auto help = ObjectTypesHelpText();
    const std::string prefix = "Symboliczny typ obiektu CRM. Dostepne: ";
    ASSERT_EQ(help.help_text.rfind(prefix, 0), 0u);
    EXPECT_EQ(help.help_text.substr(prefix.size(), 40), "\"Dokument\"/\"Orvix\" - Dokumenty; \"Faktura");
    EXPECT_NE(help.help_text.find("; \"Kontrahent\"/\"Klient\"/\"Podmiot\" - Kontrahenci; "), std::string::npos);
    EXPECT_EQ(help.all_synonyms.rfind("Dokument;Orvix;Faktura;Dokument handlowy;Projekt;", 0), 0u);
    EXPECT_EQ(help.all_synonyms.substr(help.all_synonyms.size() - 32), "Konfiguracja AI;Konfiguracja LLM");
}

TEST(ObjectTypes, DisplayNameSQL) {
    struct Case {
        bool goods;
        int format;
        const char* alias;
        const char* expected;
    };
    const Case cases[] = {
        {false, 0, "KH", "(KH.PELNANAZWA)"},
        {false, 1, "KH", "(KH.SKROTNAZWY)"},
        {false, 2, "KH", "(KH.PELNANAZWA || ' (' || KH.SKROTNAZWY || ')')"},
        {false, 3, "K", "(K.SKROTNAZWY || ' (' || K.PELNANAZWA || ')')"},
        {false, 4, "KH", "(KH.PELNANAZWA)"},
        {false, -1, "KH", "(KH.PELNANAZWA)"},
        {true, 0, "T2", "(T2.NAZWA)"},
        {true, 2, "TW", "(TW.NAZWA || ' (' || TW.SKROTNAZWY || ')')"},
        {true, 3, "TW", "(TW.SKROTNAZWY || ' (' || TW.NAZWA || ')')"},
        {true, 9, "TW", "(TW.NAZWA)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.goods ? TowarNameSQL(c.format, c.alias) : KontrahentNameSQL(c.format, c.alias), c.expected);
    }
}

TEST(ObjectTypes, FieldConditions) {
    TStringList none, one, several;
    one.Add("5");
    several.Add("1");
    several.Add("'a b'");
    several.Add("3");
    EXPECT_EQ(BuildFieldCondition("K.ID", none, "AND", ""), "");
    EXPECT_EQ(BuildFieldCondition("K.ID", one, "AND", "OR"), "AND K.ID = 5\r\n OR");
    EXPECT_EQ(BuildFieldCondition("K.ID", several, "AND", "OR"), "AND K.ID IN (1,\"'a b'\",3) OR");
    EXPECT_EQ(BuildOrCondition("K.ID", none), "");
    EXPECT_EQ(BuildOrCondition("K.ID", one), " ( K.ID = 5\r\n ) or ");
    EXPECT_EQ(BuildOrCondition("K.ID", several), " ( K.ID in ( 1,\"'a b'\",3 )) or ");
}

TEST(ObjectTypes, DictionaryTexts) {
    struct Case {
        AnsiString (*text)(int);
        int index;
        std::string expected;
    };
    const Case cases[] = {
        {TaskStateText, 0, std::string("Nie rozpoczęte"_w)},
        {TaskStateText, 3, std::string("Odłożone"_w)},
        {TaskStateText, 4, ""},
        {TaskStateText, -1, ""},
        {TaskPriorityText, 1, "Wysoki"},
        {TaskPriorityText, 3, ""},
        {PaymentFormText, 0, ""},
        {PaymentFormText, 1, std::string("Gotówka"_w)},
        {PaymentFormText, 9, "Pobranie"},
        {PaymentFormText, 10, ""},
        {OfferStateText, 3, "Wstrzymane"},
        {ServiceOrderStateText, 4, std::string("Zamknięte"_w)},
        {ServiceOrderStateText, 5, ""},
        {ServicePriorityText, 2, "Niski"},
        {DeliveryMethodText, 0, std::string("Odbiór własny"_w)},
        {DeliveryMethodText, 4, "Kurier - koszt odbiorcy"},
        {DeliveryMethodText, 5, ""},
        {GenderText, 0, "Kobieta"},
        {GenderText, 1, std::string("Mężczyzna"_w)},
        {GenderText, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected + " @" + std::to_string(c.index));
        EXPECT_EQ(c.text(c.index), c.expected);
    }
    EXPECT_EQ(SubtypeName(52, 0), "wszystkie");
    EXPECT_EQ(SubtypeName(25, 0), "wszystkie");
    EXPECT_EQ(SubtypeName(52, 1), "oferta");
    EXPECT_EQ(SubtypeName(52, 2), std::string("zamówienie"_w));
    EXPECT_EQ(SubtypeName(52, 3), std::string("!!! NIEOKREŚLONY !!!"_w));
    EXPECT_EQ(SubtypeName(25, 1), std::string("!!! NIEOKREŚLONY !!!"_w));
}

TEST(ObjectTypes, PhoneLine) {
    struct Case {
        const char *area, *phone1, *phone2, *fax, *mobile, *expected;
    };
    const Case cases[] = {
        {"22", "1112233", "4445566", "7778899", "600100200",
         "tel 22 1112233, 4445566\r\nfax 22 7778899\r\nGSM 600100200"},
        {"", "1112233", "4445566", "", "", "tel  1112233, 4445566"},
        {"22", " 1112233 ", " 4445566", "", "", "tel 22 1112233, 4445566"},
        {"22", "", "4445566", "", "", "tel 22 4445566"},
        {"22", "  ", "", "7778899", "", "fax 22 7778899"},
        {"", "", "", "", "600100200", "GSM 600100200"},
        {"22", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatPhoneLine(c.area, c.phone1, c.phone2, c.fax, c.mobile, "\r\n"), c.expected);
    }
}

TEST(ObjectTypes, CopyNumberFromRecordId) {
    struct Case {
        int64_t id;
        int copy;
    };
    const Case cases[] = {{-7, 0},           {0, 0},        {1, 0},        {10500000, 0}, {10500001, 1},
                          {11000000, 1},     {11000001, 2}, {11500000, 2}, {11500001, 3}, {60000001, 100},
                          {2147483647, 4274}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CopyNumberFromId(c.id), c.copy);
    }
}

}  // namespace
}  // namespace orvix
