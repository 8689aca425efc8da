// brief_get_data beside what it runs: the whole brief (all sixteen areas, as the administrator) of
// the seeded customer 40001 after a scaled seed gave it thousands of invoices, payments, orders,
// journal entries, tasks and work entries; and the same statements, recorded from one run of the
// tool with their parameters, prepared, executed and fetched (every field of every row read as
// text) through platform/db in one read-only transaction. The goal: the tool costs at most 1.5
// times the statements.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/data/brief/AIToolsBrief.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "service/config/IBUtils.h"
#include "tests/ai/data/TestViews.h"
#include "tests/ai/data/brief/BriefTestSupport.h"
#include "tests/support/FakeClock.h"

namespace {

using namespace orvix;

constexpr int kAdmin = 104;
constexpr int kCustomer = 40001;
constexpr const char* kArgs = R"({"object_type":"kontrahent","id":40001,"areas":["all"]})";

std::string Day(int days_ago) { return "CAST('2026-08-20' AS DATE) - " + std::to_string(days_ago); }

// The seeded template with the customer's history scaled up, registered for the benchmark's thread.
struct Fixture {
    orvix::testing::SeededDatabase file;
    std::unique_ptr<db::Database> database = file.Connect();
    std::shared_ptr<orvix::testing::FakeClock> clock =
        std::make_shared<orvix::testing::FakeClock>(EncodeDateTime(2026, 8, 20, 10, 0, 0, 0));
    std::vector<std::string> statements;  // recorded from one run of the tool

    void Fill(db::Transaction& transaction, const std::string& sql, int count) {
        for (int i = 0; i < count; ++i) {
            std::string text = sql;
            for (size_t at; (at = text.find("#I")) != std::string::npos;) text.replace(at, 2, std::to_string(i));
            for (size_t at; (at = text.find("#D")) != std::string::npos;) text.replace(at, 2, Day(i % 730));
            db::Statement statement(*database, transaction, text);
            statement.ExecQuery();
        }
    }

    Fixture() {
        orvix::testing::ApplyBriefSeed(*database);
        IBThreadDB_Register(database.get());
        db::Transaction transaction(*database);
        transaction.StartTransaction();
        const std::string k = std::to_string(kCustomer);
        Fill(transaction,
             "INSERT INTO FAKHEAD (ID, NUMER, NUMER_STR, IDTYPU, IDRODZAJ, IDOPERATORA, IDMANAGERA, IDKONTRAHENTA, "
             "IDODBIORCY, DATADOKUMENTU, TERMINZAPLATY, NETTO, VAT, RABATNETTO, RABATVAT, ZAOKRAGL, WARTOPAKWYD, "
             "WARTOPAKZWR, WPLATA, ROZLICZONO, USUNIETY, ARC) VALUES (100000 + #I, #I, 'B/' || #I, CASE WHEN MOD(#I, "
             "9) = 0 "
             "THEN 1 ELSE 2 END, 0, 101, 101, " +
                 k +
                 ", 0, #D, #D + 14, 100 + #I, 23, 0, 0, 0, "
                 "0, 0, CASE WHEN MOD(#I, 3) = 0 THEN 0 ELSE 123 + #I END, 0, 0, 0)",
             5000);
        Fill(transaction,
             "INSERT INTO FAKWPLATY (ID, IDHEAD, IDOPERATORA, IDTYPU, KWOTA, DATAWPLATY, OPIS, USUNIETY, ARC) VALUES "
             "(100000 + #I, 100000 + #I, 101, 2, 123 + #I, #D + 20, 'wpłata', 0, 0)",
             3000);
        Fill(transaction,
             "INSERT INTO ZAMHEAD (ID, IDOPERATORA, IDKONTRAHENTA, IDMAGAZYNU, NUMERSTR, NUMER, STATUS, STAN, "
             "DATAPRZYJECIA, DATAWAZNOSCI, TERMINREALIZACJI, DATAAKCEPTACJI, DATAANULACJI, NETTO, RABAT, ZAKUPNETTO, "
             "OPIS, USUNIETY, ARC) VALUES (100000 + #I, 101, " +
                 k +
                 ", 1, 'Z/' || #I, #I, MOD(#I, 4), MOD(#I, 5), #D, "
                 "#D + 30, #D + 20, #D + 5, #D + 6, 500, -10, 300, 'Opis zamówienia numer ' || #I, 0, 0)",
             1000);
        Fill(
            transaction,
            "INSERT INTO KORESPONDENCJA (ID, IDOPERATORA, TEMAT, DATAAKCJI, IDTYPAKCJI, PRIORYTET, UTF, USUNIETY, ARC) "
            "VALUES (100000 + #I, 101, 'Temat wiadomości ' || #I, #D, MOD(#I, 7), MOD(#I, 2), 0, 0, 0)",
            5000);
        Fill(transaction,
             "INSERT INTO KORESPONDENCJADZIENNIK (ID, IDKORESPONDENCJI, IDKONTRAHENTA, IDADRESATA, IDADRESATFIRMA, "
             "IDTYPU, FAKTTIMER, UWAGI, UTF, USUNIETY, ARC) VALUES (100000 + #I, 100000 + #I, " +
                 k +
                 ", 40900, 101, "
                 "MOD(#I, 2), MOD(#I, 30), 'Dzień dobry, w nawiązaniu do rozmowy przesyłam szczegóły oferty numer ' || "
                 "#I || "
                 "'.' || ASCII_CHAR(10) || 'Jan napisał(a):' || ASCII_CHAR(10) || '> cytat', 0, 0, 0)",
             5000);
        Fill(transaction,
             "INSERT INTO ZADANIA (ID, NUMERSTR, IDKONTRAHENTA, IDRODZAJZADANIA, INFO, UWAGI, PRYWATNE, "
             "IDZLECENIODAWCY, "
             "IDZLECENIOBIORCY, DATAWPISU, TERMINROZPOCZECIA, TERMINZAKONCZENIA, DATAUKONCZENIA, UKONCZONO, STATUS, "
             "PRIORYTET, WARTOSC, FAKTTIMER, USUNIETY, ARC) VALUES (100000 + #I, 'ZB/' || #I, " +
                 k +
                 ", 40980, "
                 "'zadanie ' || #I, 'Uwagi do zadania ' || #I, 0, 101, 101, #D, #D + 1, CASE WHEN MOD(#I, 3) = 0 THEN "
                 "NULL "
                 "ELSE #D + 10 END, #D + 5, MOD(#I, 5) * 25, CASE WHEN MOD(#I, 11) = 0 THEN 3 ELSE 0 END, MOD(#I, 3), "
                 "10, MOD(#I, 60), 0, 0)",
             3000);
        Fill(transaction,
             "INSERT INTO ZADANIAPRACE (ID, IDZADANIA, IDOPERATORA, DATA, FAKTTIMER, STAWKA, IDCZYNNOSCI, UWAGI, "
             "USUNIETY) VALUES (100000 + #I, 100000 + #I, 101 + MOD(#I, 3), #D, 15 + MOD(#I, 90), 100, 40981, 'praca', "
             "0)",
             2000);
        transaction.Commit();
        // One run records the statements the tool opens.
        TAIToolBriefGetData tool(clock);
        tool.SetStatementTrace([this](const db::Statement& statement) { statements.push_back(statement.SQL()); });
        std::string error;
        Run(tool, error);
    }
    ~Fixture() { IBThreadDB_Unregister(); }

    size_t Run(TAIToolBriefGetData& tool, std::string& error) {
        tool.SetCallContext(kAdmin, -1, false, false, "");
        AnsiString text, image;
        bool is_error = false;
        tool.RunTool(kArgs, text, image, is_error);
        if (is_error) error = text;
        return text.size();
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_BriefTool(benchmark::State& state) {
    Fixture& fixture = Shared();
    TAIToolBriefGetData tool(fixture.clock);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        bytes = fixture.Run(tool, error);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
    state.counters["statements"] = static_cast<double>(fixture.statements.size());
}
BENCHMARK(BM_BriefTool)->Unit(benchmark::kMillisecond);

void BM_BriefStatements(benchmark::State& state) {
    Fixture& fixture = Shared();
    db::Database& database = *fixture.database;
    size_t fields = 0;
    for (auto _ : state) {
        fields = 0;
        db::Transaction transaction(database, db::Transaction::ReadCommitted(true));
        transaction.StartTransaction();
        for (const std::string& sql : fixture.statements) {
            db::Statement statement(database, transaction, sql);
            if (db::Param* p = statement.FindParam("IDOBJ")) p->SetInteger(kCustomer);
            if (db::Param* p = statement.FindParam("PUSTA")) p->SetDateTime(2);
            if (db::Param* p = statement.FindParam("DALEKA")) p->SetDateTime(EncodeDate(2999, 12, 31));
            for (statement.ExecQuery(); !statement.Eof(); statement.Next())
                for (int i = 0; i < statement.FieldCount(); ++i) fields += statement.Fields(i).AsString().size();
            statement.Close();
        }
        transaction.Commit();
    }
    state.counters["statements"] = static_cast<double>(fixture.statements.size());
    state.counters["text_bytes"] = static_cast<double>(fields);
}
BENCHMARK(BM_BriefStatements)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
