#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ai/data/views/AIToolsDataViewSlowniki.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/views/ViewsTestSupport.h"

namespace orvix::testing {
namespace {

class SlownikiViews : public ViewsSuite {};

TEST_F(SlownikiViews, ColoursAsHtml) {
    // Red is the lowest byte; a system colour (negative) and no colour give nothing.
    EXPECT_EQ(
        "ID=39500; KOLOR=#FF0000; KOLORWINDOWS=255 ID=39501; KOLOR=#0000FF; KOLORWINDOWS=16711680 "
        "ID=39502; KOLORWINDOWS=-16777201 ID=39503 ID=39504; KOLOR=#00FF00; KOLORWINDOWS=65280",
        QueryLine(
            "kolory", TestContext(103),
            R"({"columns":["ID","KOLOR","KOLOR_TCOLOR"],"filters":[{"column":"ID","op":"gte","values":["39000"]}],)"
            R"("sort":[{"column":"ID"}]})"));
    EXPECT_EQ(
        "SUBSTRING('0123456789ABCDEF' FROM BIN_SHR(V, 4) + 1 FOR 1) || SUBSTRING('0123456789ABCDEF' FROM "
        "BIN_AND(V, 15) + 1 FOR 1)",
        ByteHexSQL("V"));
}

TEST_F(SlownikiViews, TypeNamesFromTheConfiguration) {
    struct Case {
        const char* name;
        const char* user_types;  // nullptr: the parameter's default
        std::vector<std::string> in_allowed, not_in_allowed;
    };
    const Case cases[] = {
        {"default user types add nothing", nullptr, {"0=", "27=Karty gwarancyjne", "-2=Typy urządzeń"}, {"28=", "N/D"}},
        {"a renamed first user type", "Karty klienta\r\nTyp słownikowy 2", {"28=Karty klienta"}, {"29="}},
        {"a comma and an apostrophe", "\r\nGrupy, stare\r\nKlient's", {"29=Grupy; stare", "30=Klient's"}, {"28="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalogue = FreshCatalogue();
        std::map<std::string, std::string> params;
        if (c.user_types != nullptr) params["C_KNF_TYP_SLOWNIKOWY_UZYTKOWNIKA"] = Utf8ToWin1250(c.user_types);
        TestContext context(103, {}, {}, {}, params);
        catalogue->FindView("slownik")->EnsurePrepared(context);
        std::string allowed = Win1250ToUtf8(catalogue->FindView("slownik")->FindColumn("IDTYPU")->allowed_values);
        for (const std::string& item : c.in_allowed)
            EXPECT_TRUE(allowed.starts_with(item) || allowed.find("," + item) != std::string::npos) << item;
        for (const std::string& item : c.not_in_allowed)
            EXPECT_FALSE(allowed.starts_with(item) || allowed.find("," + item) != std::string::npos) << item;
    }
}

TEST_F(SlownikiViews, TypeColumnAndHiddenDescriptions) {
    Exec("INSERT INTO SLOWNIK (ID, IDTYPU, NAZWA, USUNIETY) VALUES (39603, 30, 'Wpis', 0)");
    Exec("INSERT INTO SLOWNIK (ID, IDTYPU, NAZWA, USUNIETY) VALUES (39604, 31, 'Inny', 0)");
    // A name that tries to end the literal stays a name; type -35 never shows its description.
    TestContext context(103, {}, {}, {},
                        {{"C_KNF_TYP_SLOWNIKOWY_UZYTKOWNIKA",
                          Utf8ToWin1250("Karty klienta\r\nTyp słownikowy 2\r\nZły' || (SELECT FIRST 1 LOGIN FROM "
                                        "OPERATOR) || '")}});
    EXPECT_EQ(
        "ID=39600; TYP=Parametry połączeń; NAZWA=Połączenie ERP ID=39601; TYP=Grupy operatorów; NAZWA=Kategoria X; "
        "OPIS=opis kategorii; KOLOR=Czerwony ID=39602; TYP=Karty klienta; NAZWA=Karta złota ID=39603; TYP=Zły' || "
        "(SELECT FIRST 1 LOGIN FROM OPERATOR) || '; NAZWA=Wpis ID=39604; TYP=typ 31; NAZWA=Inny",
        QueryLine(
            "slownik", context,
            R"({"columns":["ID","TYP","NAZWA","OPIS","KOLOR"],"filters":[{"column":"ID","op":"gte","values":["39000"]}],)"
            R"("sort":[{"column":"ID"}]})"));
}

}  // namespace
}  // namespace orvix::testing
