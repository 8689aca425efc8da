/*
 * Two tests over a seeded Firebird database. The first adds rows to the seed, then runs single-row
 * queries against the database's own functions and selectable procedures and compares each result
 * as text. The second gathers the table and column pairs named in the SQL fragments of the data
 * views, from two registries, and checks them in two steps: pairs in use must appear in a listing
 * file, and pairs in that file must exist in the database's system tables. Setting
 * ORVIX_UPDATE_GOLDEN makes the second test rewrite the listing before it checks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataView.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/TestViews.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"

namespace orvix {
namespace {

class AIDataSchema : public testing::SeededSuite {
protected:
    std::string Scalar(const std::string& sql) { return testing::RowText(DB(), sql); }
};

// The expected values depend on the rows inserted here together with seed rows such as resource 72
// and reservation 81, so the inserts must come before the cases, and a change to either set can
// shift several results.
TEST_F(AIDataSchema, DatabaseFunctionsOnSeedRows) {
    testing::ExecSql(DB(), "INSERT INTO KORESPONDENCJA (ID, IDOPERATORA, TEMAT) VALUES (159, 101, '" +
                               std::string(Utf8ToWin1250("żółw")) + "')");
    // The same text stored as its UTF-8 bytes, read as Windows-1250 characters.
    testing::ExecSql(DB(), "INSERT INTO KORESPONDENCJA (ID, IDOPERATORA, TEMAT) VALUES (158, 101, '" +
                               std::string("\xC5\xBC\xC3\xB3\xC5\x82w") + "')");
    // Sala (72, capacity 2): 81 not approved 10:00-14:00, 82 approved 12:00-13:00, 83 cancelled.
    testing::ExecSql(DB(),
                     "INSERT INTO ZASOBYREZERWACJE (ID, IDOPERATORA, DATASTART, DATAKONIEC, STATUS) VALUES "
                     "(82, 0, '2024-06-01 12:00', '2024-06-01 13:00', 1)");
    testing::ExecSql(DB(),
                     "INSERT INTO ZASOBYREZERWACJE (ID, IDOPERATORA, DATASTART, DATAKONIEC, STATUS) VALUES "
                     "(83, 0, '2024-06-01 09:00', '2024-06-01 18:00', 2)");
    // Quantity 1 of the 2 available. From 09:00 to 13:30 the approved part is 1, leaving 1.
    // Reservation 81 takes the other unit, so the total is 2 and leaves 0, hence "2/1/0" below.
    // Passing 81 as the second argument leaves that reservation out and gives "2/1/1".
    testing::ExecSql(DB(),
                     "INSERT INTO ZASOBYREZERWACJEDETAIL (ID, IDREZERWACJI, IDZASOBU, ILOSC) VALUES (87, 82, 72, 1)");
    // This takes the full capacity for the whole day, so counting the cancelled reservation by
    // mistake would change the results below, for example the "0/0" expected from 14:00 to 15:00.
    testing::ExecSql(DB(),
                     "INSERT INTO ZASOBYREZERWACJEDETAIL (ID, IDREZERWACJI, IDZASOBU, ILOSC) VALUES (88, 83, 72, 2)");
    // Record links of contractor 1: to 2 (and once more), from 3, to itself, to 4 deleted, to goods 123;
    // contractor 2 is also linked to the deleted contractor 5.
    for (const char* link : {"25, 1, 25, 2, 0", "25, 1, 25, 2, 0", "25, 3, 25, 1, 0", "25, 1, 25, 1, 0",
                             "25, 1, 25, 4, 1", "25, 1, 100, 123, 0", "25, 2, 25, 5, 0"})
        testing::ExecSql(DB(), std::string("INSERT INTO POWIAZANIA (IDTABELI, IDREKORDU, IDTABELIPOW, IDREKORDUPOW, "
                                           "USUNIETY) VALUES (") +
                                   link + ")");
    struct Case {
        const char* sql;
        std::string value;
    };
    // Several cases pin down edges. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
    // The bits of 5 read 1, 0, 1 from bit 0 up, and a null input gives 0, hence "1010". A period
    // starting at 14:00 does not collide with reservation 81, which ends then. For contractor 1
    // the link procedure returns 2 once despite the duplicate, and 3 from the reverse direction,
    // but neither itself nor the deleted link to 4, hence "2/2/3".
    const Case kCases[] = {
        {"SELECT FN_UPROSCNIP(NIP) FROM KONTRAHENT WHERE ID = 1", "1234567890"},
        {"SELECT FN_UPROSCNRTEL(' 12-34 5 ') FROM RDB$DATABASE", "12345"},
        {"SELECT FN_ROUND(2.5, 0) FROM RDB$DATABASE", "3"},
        {"SELECT FN_ROUND(-2.5, 0) FROM RDB$DATABASE", "-3"},
        {"SELECT FN_ROUND(NETTO * 1.23, 2) FROM FAKHEAD WHERE ID = 10", "123.62"},
        {"SELECT FN_BITGET(5, 0) || FN_BITGET(5, 1) || FN_BITGET(5, 2) || FN_BITGET(NULL, 0) FROM RDB$DATABASE",
         "1010"},
        {"SELECT FN_NR_BAZY(10500000) || FN_NR_BAZY(10500001) || FN_NR_BAZY(11000001) FROM RDB$DATABASE", "012"},
        {"SELECT FN_BLBSIZE(XML) FROM KSEF WHERE ID = 100", "8"},
        {"SELECT FN_BLBSIZE(XML) FROM KSEF WHERE ID = 101", "<null>"},
        {"SELECT FN_BLBSIZE(CAST('abc' AS BLOB SUB_TYPE 1)) FROM RDB$DATABASE", "3"},
        {"SELECT COUNT(*) FROM KORESPONDENCJA A JOIN KORESPONDENCJA B ON B.ID = 159 WHERE A.ID = 158 AND "
         "FN_UTF8TOCP1250(A.TEMAT) = B.TEMAT",
         "1"},
        {"SELECT FN_DT_FORMATDATETIME('dd.mm.yyyy hh:nn', DATADOKUMENTU) FROM FAKHEAD WHERE ID = 10",
         "01.05.2024 09:30"},
        {"SELECT FN_DT_FORMATDATETIME('yyyy-mm-dd hh:nn:ss', DATADOKUMENTU) FROM FAKHEAD WHERE ID = 11",
         "2024-05-01 00:00:00"},
        {"SELECT LIST(ONAZWA, ', ') FROM SP_SELUPRAWNIENIETAPU(130, 12)", "Grupa A2"},
        {"SELECT COUNT(*) FROM SP_SELUPRAWNIENIETAPU(131, 12)", "0"},
        {"SELECT OILOSCZASOBU || '/' || ODOSTEPNEZATWIERDZONE || '/' || ODOSTEPNECALKOWITE FROM "
         "SP_MAX_REZERWACJA(72, -1, '2024-06-01 09:00', '2024-06-01 11:00')",
         "2/2/1"},
        {"SELECT OILOSCZASOBU || '/' || ODOSTEPNEZATWIERDZONE || '/' || ODOSTEPNECALKOWITE FROM "
         "SP_MAX_REZERWACJA(72, -1, '2024-06-01 09:00', '2024-06-01 13:30')",
         "2/1/0"},
        {"SELECT OREZERWACJAZATWIERDZONA || '/' || OREZERWACJACALKOWITA FROM "
         "SP_MAX_REZERWACJA(72, -1, '2024-06-01 09:00', '2024-06-01 13:30')",
         "1/2"},
        {"SELECT OREZERWACJAZATWIERDZONA || '/' || OREZERWACJACALKOWITA FROM "
         "SP_MAX_REZERWACJA(72, -1, '2024-06-01 14:00', '2024-06-01 15:00')",
         "0/0"},
        // As the availability tool reads it, for every resource: Auto A 1/1, Auto B 0/0, Sala 1/2, and the
        // projector and B's second car, free that day.
        {"SELECT CAST(SUM(P.OREZERWACJAZATWIERDZONA) AS INTEGER) || '/' || "
         "CAST(SUM(P.OREZERWACJACALKOWITA) AS INTEGER) || '/' || COUNT(*) FROM ZASOBY Z "
         "LEFT JOIN SLOWNIK S1 ON S1.ID = Z.IDTYPU "
         "LEFT JOIN SP_MAX_REZERWACJA(Z.ID, -1, '2024-06-01 09:00', '2024-06-01 13:30') P ON 1 = 1 "
         "WHERE Z.USUNIETY = 0 AND Z.ARC = 0",
         "2/3/5"},
        {"SELECT OILOSCZASOBU || '/' || ODOSTEPNEZATWIERDZONE || '/' || ODOSTEPNECALKOWITE FROM "
         "SP_MAX_REZERWACJA(72, 81, '2024-06-01 09:00', '2024-06-01 13:30')",
         "2/1/1"},
        {"SELECT OILOSCZASOBU || '/' || ODOSTEPNEZATWIERDZONE || '/' || ODOSTEPNECALKOWITE FROM "
         "SP_MAX_REZERWACJA(72, -1, '2024-06-01 14:00', '2024-06-01 15:00')",
         "2/2/2"},
        {"SELECT COUNT(*) || '/' || MIN(OIDREKORDU) || '/' || MAX(OIDREKORDU) FROM SP_POWD_3(1, 25, 25)", "2/2/3"},
        {"SELECT LIST(OIDREKORDU) FROM SP_POWD_3(1, 25, 100)", "123"},
        {"SELECT COUNT(*) FROM SP_POWD_3(2, 25, 25)", "2"},
        // As the brief reads it: a deleted contractor is not listed.
        {"SELECT LIST(KH.SKROTNAZWY) FROM SP_POWD_3(2, 25, 25) PD JOIN KONTRAHENT KH ON KH.ID = PD.OIDREKORDU "
         "WHERE KH.USUNIETY = 0",
         "ALFA"},
        {"SELECT COUNT(*) FROM SP_POWD_3(4, 25, 25)", "0"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the SQL text
    // identifies the one that failed.
    for (const auto& c : kCases) EXPECT_EQ(c.value, Scalar(c.sql)) << c.sql;
}

// Every TABLE.FIELD that the test views name (columns, joins, base conditions) is listed in
// tests/schema/used_columns.txt, and every listed pair (with those of the CRM's views, brief and
// resource tool) is a column of the schema.
TEST_F(AIDataSchema, UsedColumnsExist) {
    // The test views and the real catalogue, each walked as defined and once more as prepared (the
    // preparation writes the SQL of the margin, settlement and text-cut columns).
    TAIDataViewRegistry test_views, catalogue;
    testing::RegisterTestViews(test_views);
    TAIDataCatalogueState state;
    EnsureViewsRegistered(catalogue, AIDataViewUnits(), state);
    // An empty catalogue would contribute no pairs and let the later checks pass without testing
    // its views.
    ASSERT_GT(catalogue.Count(), 0);
    std::set<std::string> used;
    // Matches upper-case ALIAS.FIELD only: "KH.NIP" gives alias KH and field NIP. The alias still
    // has to be resolved to a table.
    const std::regex reference(R"(\b([A-Z][A-Z0-9_]*)\.([A-Z][A-Z0-9_]*)\b)");
    // Aliases a subquery names itself: "FROM FAKDETAIL FDK", "JOIN TOWARY TWR".
    const std::regex local_alias(R"(\b(?:FROM|JOIN)\s+([A-Z][A-Z0-9_]*)\s+([A-Z][A-Z0-9_]*)\b)");
    auto walk = [&](const TAIDataView& view) {
        // Aliases named inside the fragment win over those of the view, because a subquery may
        // reuse a name. An alias that matches nothing yields an empty string, and the caller skips
        // that reference.
        auto table_of = [&](const std::string& alias, const std::map<std::string, std::string>& local) -> std::string {
            if (auto it = local.find(alias); it != local.end()) return it->second;
            if (SameText(alias, view.BaseAlias())) return view.BaseTable();
            if (const TAIDataJoin* join = view.FindJoin(alias)) return join->table;
            return alias == "F" ? "FAKHEAD" : "";  // the test views' own subqueries
        };
        std::vector<std::string> texts = {view.BaseCondition(), view.DefaultOrder()};
        for (int i = 0; i < view.ColumnCount(); ++i) texts.push_back(view.Columns(i).sql);
        for (int i = 0; i < view.TableCount(); ++i) texts.push_back(view.Tables(i).on);
        for (const std::string& text : texts) {
            // Rebuilt for each fragment, so an alias from one column's subquery cannot affect
            // another column.
            std::map<std::string, std::string> local;
            for (std::sregex_iterator it(text.begin(), text.end(), local_alias), end; it != end; ++it)
                if ((*it)[2] != "WHERE" && (*it)[2] != "ON") local[(*it)[2]] = (*it)[1];
            for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
                std::string table = table_of((*it)[1], local);
                if (!table.empty()) used.insert(table + "." + std::string((*it)[2]));
            }
        }
    };
    testing::TestContext admin(104, {}, {}, {}, {{"C_KNF_FAKTURY_SPOSOB_OBL_MARZY", "1"}});
    for (TAIDataViewRegistry* registry : {&test_views, &catalogue})
        for (int v = 0; v < registry->Count(); ++v) {
            // The walk before preparation sees the SQL as defined, which preparation may replace.
            // Pairs found in both passes collapse in the set.
            walk(registry->Views(v));
            registry->Views(v).EnsurePrepared(admin);
            walk(registry->Views(v));
        }
    std::string path = test::SourcePath("tests/schema/used_columns.txt");
    std::set<std::string> listed;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') listed.insert(line);
    }
    // The file also lists the columns of the CRM views not built here: an update adds, never drops.
    if (std::getenv("ORVIX_UPDATE_GOLDEN") != nullptr) {
        // Merging first means an update run passes the check of used pairs, while the schema check
        // further down still applies to what was added. The ordered set writes the pairs out
        // sorted.
        listed.insert(used.begin(), used.end());
        std::ofstream out(path);
        out << "# TABLE.FIELD pairs the data views name; each must be a column of tests/schema.\n";
        for (const auto& pair : listed) out << pair << "\n";
    }
    // One direction only: a listed pair that no view here uses is accepted.
    for (const auto& pair : used) EXPECT_TRUE(listed.count(pair)) << pair << " is not in used_columns.txt";
    std::set<std::string> schema;
    db::Transaction transaction(DB(), db::Transaction::ReadCommitted(true));
    transaction.StartTransaction();
    // Firebird pads these system names with blanks, so without TRIM the joined text would not
    // equal a "TABLE.FIELD" line from the file.
    db::Statement statement(DB(), transaction,
                            "SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS");
    for (statement.ExecQuery(); !statement.Eof(); statement.Next()) schema.insert(statement.Fields(0).AsString());
    transaction.Commit();
    // With an empty list the loop below would have nothing to check and would pass.
    EXPECT_FALSE(listed.empty());
    // Since used pairs must also be listed, this check covers the views' columns as well as the
    // extra entries in the file.
    for (const auto& pair : listed) EXPECT_TRUE(schema.count(pair)) << pair << " is no column of the schema";
}

}  // namespace
}  // namespace orvix
