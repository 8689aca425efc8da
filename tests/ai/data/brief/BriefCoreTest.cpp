// What every brief area shares: comparisons, amounts, dates, durations, texts, links, the period
// conditions, the item collector and the parameter reading.
#include <gtest/gtest.h>

#include "ai/data/brief/AIToolsBriefCore.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/ai/data/brief/BriefTestSupport.h"

namespace orvix::testing {
namespace {

std::string U(const AnsiString& text) { return Win1250ToUtf8(text); }

TEST(BriefCore, CompareCountRoundsHalvesToEvenAndWarnsOfSmallNumbers) {
    struct Case {
        int64_t current, previous;
        const char* text;
    };
    const Case cases[] = {
        {3, 2, "+50% (3 wobec 2 - za mało danych na wniosek)"},
        {12, 20, "-40%"},
        {5, 0, "wcześniej brak zdarzeń"},
        {0, 0, ""},
        {0, 4, "-100% (0 wobec 4 - za mało danych na wniosek)"},
        {25, 10, "+150%"},
        {10, 10, "0%"},
        // 12.5, -87.5 and -62.5 go to the even neighbour.
        {9, 8, "+12% (9 wobec 8 - za mało danych na wniosek)"},
        {1, 8, "-88% (1 wobec 8 - za mało danych na wniosek)"},
        {3, 8, "-62% (3 wobec 8 - za mało danych na wniosek)"},
        {5, 12, "-58%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, U(BriefCompareCount(c.current, c.previous))) << c.current << " vs " << c.previous;
}

TEST(BriefCore, CompareMoneyAndChangeWithTheDecimalComma) {
    struct Case {
        double previous, current;
        const char* text;
    };
    const Case cases[] = {
        {0, 150.5, "wcześniej brak (teraz 150,50 zł)"},
        {200, 150, "-25% (150,00 zł wobec 200,00 zł)"},
        {-100, 0, "+100% (0,00 zł wobec -100,00 zł)"},
        {0, 0, ""},
        {0.004, -0.004, ""},
        {80, 90, "+12% (90,00 zł wobec 80,00 zł)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, U(BriefCompareMoney(c.previous, c.current))) << c.previous << " -> " << c.current;
    EXPECT_EQ("150,50 zł", U(BriefMoney(150.5)));
    EXPECT_EQ("-0,50 zł", U(BriefMoney(-0.5)));
    EXPECT_EQ("1234567,89 zł", U(BriefMoney(1234567.891)));
    EXPECT_EQ("12", U(BriefNumber(false, 12.4)));
    EXPECT_EQ("12,40 zł", U(BriefNumber(true, 12.4)));
    // Counts compare rounded; money compares as amounts.
    EXPECT_EQ("+50% (3 wobec 2 - za mało danych na wniosek)", U(BriefChange(false, 2.4, 2.6)));
    EXPECT_EQ("+8% (2,60 zł wobec 2,40 zł)", U(BriefChange(true, 2.4, 2.6)));
}

TEST(BriefCore, DatesCountDaysFromNow) {
    const TDateTime now = EncodeDateTime(2026, 8, 20, 10, 0, 0, 0);
    struct Case {
        bool with_time;
        TDateTime date;
        const char* text;
    };
    const Case cases[] = {
        {false, EncodeDateTime(2026, 8, 20, 23, 59, 0, 0), "2026-08-20 (dzisiaj)"},
        {false, EncodeDate(2026, 8, 21), "2026-08-21 (za 1 dni)"},
        {false, EncodeDate(2026, 7, 17), "2026-07-17 (34 dni temu)"},
        {false, EncodeDate(2026, 8, 19), "2026-08-19 (1 dni temu)"},
        {true, EncodeDateTime(2026, 8, 18, 9, 15, 0, 0), "2026-08-18 09:15 (2 dni temu)"},
        {false, 0, ""},
        {false, 1, ""},
        {false, 1.5, ""},
        {false, 2, "1900-01-01 (46252 dni temu)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, U(BriefDate(c.with_time, now, c.date))) << c.date;
    EXPECT_EQ(1, BriefDaysBetween(EncodeDateTime(2026, 8, 20, 0, 1, 0, 0), EncodeDateTime(2026, 8, 19, 23, 59, 0, 0)));
}

TEST(BriefCore, MinutesNamesAndLinks) {
    const std::pair<int64_t, const char*> minutes[] = {{59, "59 min"}, {60, "1 h"}, {61, "1 h 1 min"},
                                                       {0, ""},        {-5, ""},    {150, "2 h 30 min"},
                                                       {120, "2 h"},   {1, "1 min"}};
    for (const auto& [n, text] : minutes) EXPECT_EQ(text, U(BriefMinutes(n))) << n;
    EXPECT_EQ("0 min", U(BriefMinutesOrZero(0)));
    EXPECT_EQ("0 min", U(BriefMinutesOrZero(-1)));
    EXPECT_EQ("1 h 30 min", U(BriefMinutesOrZero(90)));

    EXPECT_EQ("Anna Nowak", U(BriefName(" Anna ", " Nowak ")));
    EXPECT_EQ("Nowak", U(BriefName("", "Nowak ")));
    EXPECT_EQ("", U(BriefName(" ", "")));

    EXPECT_EQ("[Oferta (pilne) (2)](orvix://52/7)", U(BriefLink(" Oferta [pilne] [2] ", 52, 7)));
    EXPECT_EQ("[otwórz](orvix://27/155)", U(BriefLink("   ", 27, 155)));
    EXPECT_EQ("[a)(b](orvix://25/1)", U(BriefLink("a][b", 25, 1)));

    EXPECT_EQ(Utf8ToWin1250("Zamówienie"), BriefDecode("Zam\xC3\xB3wienie", true));
    EXPECT_EQ("Zam\xC3\xB3wienie", BriefDecode("Zam\xC3\xB3wienie", false));
}

TEST(BriefCore, CutTextCleansBlanksAndCutsAtAWordBeyondHalf) {
    std::string words;
    while (words.size() < 1000) words += "slowo" + std::to_string(words.size() % 7) + " ";
    words.resize(1000);
    const AnsiString cut = BriefCutText(words, 400);
    ASSERT_GT(cut.size(), 203u);
    EXPECT_LE(cut.size(), 403u);
    EXPECT_EQ("...", cut.substr(cut.size() - 3));
    // The cut falls just before a blank of the original.
    const std::string kept = cut.substr(0, cut.size() - 3);
    EXPECT_EQ(' ', words[kept.size()]);
    EXPECT_EQ(words.substr(0, kept.size()), kept);

    const std::string word(500, 'x');
    EXPECT_EQ(std::string(400, 'x') + "...", BriefCutText(word, 400));
    // A blank before half the length does not count: the cut stays at the length.
    EXPECT_EQ("ab " + std::string(7, 'c') + "...", BriefCutText("ab " + std::string(20, 'c'), 10));
    EXPECT_EQ("a b c d", BriefCutText("  a\r\nb\r\tc\n\n  d  ", 0));
    EXPECT_EQ("a b c d", BriefCutText("a\r\nb\r\tc\n\n  d", 7));
    EXPECT_EQ("", BriefCutText(" \r\n ", 5));
}

TEST(BriefCore, CutQuoteKeepsTheTextBeforeQuotedMail) {
    struct Case {
        const char* text;
        const char* kept;
    };
    const Case cases[] = {
        {"Dziękuję!\r\nJan Kowalski napisał(a):\r\n> pytanie", "Dziękuję!\r\n"},
        {"Dziękuję!\nW dniu 1.08 Jan napisał(a):\n> pytanie", "Dziękuję!\n"},
        {"----- Original Message -----\r\ntreść", "----- Original Message -----\r\ntreść"},
        {"Tak.\r\n-- \r\nPodpis", "Tak."},
        {"Tak.\r\n> cytat", "Tak."},
        {"Tak.\nOd: Jan\n", "Tak."},
        {"Odpowiedź\r\n-----Original-----", "Odpowiedź\r\n"},
        {"Bez cytatu", "Bez cytatu"},
        {"", ""},
        {"   ", "   "},
        {"napisał(a): na początku", "napisał(a): na początku"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWin1250(c.kept), BriefCutQuote(Utf8ToWin1250(c.text))) << c.text;
}

TEST(BriefCore, PeriodConditionsAndTheUnknownWindow) {
    TAIBriefKontekst c;
    c.Teraz = EncodeDateTime(2026, 8, 20, 10, 0, 0, 0);
    c.Dni = 90;
    c.SetWindows();
    EXPECT_EQ("X.D >= '2026-05-22'", WarunekOkresu("X.D", c, 'O'));
    EXPECT_EQ("X.D >= '2026-02-21' AND X.D < '2026-05-22'", WarunekOkresu("X.D", c, 'P'));
    EXPECT_EQ("X.D >= '2025-05-22' AND X.D < '2025-08-20'", WarunekOkresu("X.D", c, 'R'));
    EXPECT_EQ("'1900-01-01'", BriefEmptyDateSQL());
    EXPECT_EQ("'2026-08-20'", BriefTodaySQL(c));
    EXPECT_EQ("'2026-09-19'", BriefDateSQLPlus(c, 30));
    try {
        WarunekOkresu("X.D", c, 'X');
        ADD_FAILURE() << "an unknown window was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ("WarunekOkresu: nieznany okres \"X\".", e.Message());
    }
}

class BriefCoreDb : public BriefSuite {
protected:
    TAIBriefKontekst Context(int items) {
        transaction_ = IBGetTransaction(&DB(), true, true);
        TAIBriefKontekst c;
        c.Baza = &DB();
        c.Transakcja = transaction_.get();
        c.Kontekst = Operator(104);
        c.IdObiektu = kOmega;
        c.Pozycje = items;
        c.Dni = 90;
        c.Teraz = Pinned();
        c.SetWindows();
        return c;
    }
    std::unique_ptr<db::Transaction> transaction_;
};

TEST_F(BriefCoreDb, AFutureRowCountsInTheLastWindow) {
    TAIBriefKontekst c = Context(1);
    // Task 40954 ends on 2026-08-25, after "now".
    TAIBriefQuery q = BriefOpenQuery(c, "SELECT COUNT(*) AS ILE FROM ZADANIA Z WHERE Z.IDKONTRAHENTA = :IDOBJ AND " +
                                            WarunekOkresu("Z.TERMINZAKONCZENIA", c, 'O'));
    // 40952 (06-05) and 40950 (08-10), and 40954 (08-25) and 40953 (09-01) of the future.
    EXPECT_EQ(4, BriefInt(*q, "ILE"));
}

TEST_F(BriefCoreDb, CollectItemsPutsOpenMattersFirstAndTakesEachRowOnce) {
    const AnsiString open = "Z.ID FROM ZADANIA Z WHERE Z.IDKONTRAHENTA = :IDOBJ AND Z.UKONCZONO < 100 ORDER BY Z.ID";
    const AnsiString recent = "Z.ID FROM ZADANIA Z WHERE Z.IDKONTRAHENTA = :IDOBJ ORDER BY Z.DATAWPISU DESC";
    auto to_item = [](const db::Statement& r, const TAIBriefKontekst&) {
        auto o = TlkJSONobject::NewObject();
        BriefSetInt(*o, "id", BriefInt(r, "ID"));
        return o;
    };
    struct Case {
        int items;
        bool with_open;
        const char* ids;
    };
    // Open by id: 40950 40951 40953 40954; newest first: 40954 40950 40951 40952 40953.
    const Case cases[] = {
        {1, true, "40950,40954"},                     // one open and one recent: two in all
        {4, true, "40950,40951,40954,40952"},         // 40950 is found by both queries and taken once
        {20, true, "40950,40951,40953,40954,40952"},  // ten open at most, then the others
        {3, false, "40954,40950,40951"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.items);
        TAIBriefKontekst c = Context(k.items);
        TlkJSONlist items;
        BriefCollectItems(c, items, k.with_open ? open : AnsiString(), to_item, recent);
        std::string ids;
        for (int i = 0; i < items.Count(); ++i) ids += (i ? "," : "") + JsonField(items.Child(i), "id");
        EXPECT_EQ(k.ids, ids);
        transaction_->Commit();
    }
}

TEST(BriefParams, ReadAsTextClampedOrDefaulted) {
    struct Case {
        const char* text;
        int64_t minimum, maximum, expected;
    };
    const Case cases[] = {
        {"", 1, 3650, 90},       {"abc", 1, 3650, 90}, {" 42 ", 1, 3650, 42}, {"0", 1, 3650, 1},
        {"5000", 1, 3650, 3650}, {"-3", 1, 3650, 1},   {"12.5", 1, 3650, 90}, {"99999999999", 1, 3650, 3650},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BriefParams params({{"C_KNF_AI_BRIEF_DNI", c.text}});
        EXPECT_EQ(c.expected, BriefParamInt("C_KNF_AI_BRIEF_DNI", 90, c.minimum, c.maximum));
    }
    // No parameter set on the thread: the default.
    EXPECT_EQ(20, BriefParamInt("C_KNF_AI_BRIEF_POZYCJE", 20, 1, 200));
}

}  // namespace
}  // namespace orvix::testing
