/*
 * Runs hand-written SQL through the query executor against a seeded database and checks what comes
 * back: text rows, saved files, column types or an error text. The statements are wrapped straight
 * into a compiled query, so the view compiler plays no part here. A failure is expected as a false
 * result with a message in the error argument, not as an exception. The last test leaves the
 * seeded fixture and works on a fresh thread that has no database.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ai/data/AIDataExec.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "service/helpers/IsoDateTime.h"
#include "tests/ai/data/TestViews.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"

namespace orvix {
namespace {

// Fills only the SQL and the parameters; everything else in the compiled query keeps its default,
// so these tests can't rely on output column data.
TAIDataCompiledQuery Query(std::string sql, std::vector<TAIDataParam> params = {}) {
    TAIDataCompiledQuery query;
    query.sql = std::move(sql);
    query.params = std::move(params);
    return query;
}

class AIDataExec : public testing::SeededSuite {};

// Each value goes through a SELECT of one cast from the one-row RDB$DATABASE, so the text that
// returns shows what was really bound. Numbers are forgiving: " 42 " gives 42, while "12abc" or a
// value beyond 32 bits gives 0 without an error. Booleans and dates are strict and make the call
// fail with a message that quotes the input.
TEST_F(AIDataExec, BindsParametersByTheirType) {
    struct Case {
        const char* name;
        int type;
        const char* value;
        const char* result;  // the bound value as the database shows it, or the error text
        bool ok;
    };
    const Case kCases[] = {
        {"boolean tak", 5, "tak", "1", true},
        {"boolean TRUE", 5, " TRUE ", "1", true},
        {"boolean nie", 5, "Nie", "0", true},
        {"boolean yes", 5, "yes",
         "Nie udalo sie odczytac wartosci logicznej \"yes\" (oczekiwane: \"1\"/\"0\", \"true\"/\"false\" albo "
         "\"tak\"/\"nie\").",
         false},
        {"decimal comma", 6, "1,5", "1,5", true},
        {"decimal point", 6, "1.5", "1,5", true},
        {"number that is no number", 6, "abc", "0", true},
        {"integer that is no number", 3, "abc", "0", true},
        {"integer", 3, " 42 ", "42", true},
        {"integer with a sign", 3, "-7", "-7", true},
        {"integer with a plus", 3, "+5", "5", true},
        {"hexadecimal x prefix is no number", 3, "x12", "0", true},
        {"hexadecimal 0x prefix is no number", 3, "0x12", "0", true},
        {"hexadecimal $ prefix is no number", 3, "$12", "0", true},
        {"digits then letters", 3, "12abc", "0", true},
        {"beyond 32 bits", 3, "4294967296", "0", true},
        {"date only is midnight", 11, "2024-05-01", "2024-05-01 00:00:00", true},
        {"one-digit hour is midnight", 11, "2024-05-01 9:30", "2024-05-01 00:00:00", true},
        {"hh:mm", 11, "2024-05-01 09:30", "2024-05-01 09:30:00", true},
        {"hh:mm:ss with T", 11, "2024-05-01T09:30:15", "2024-05-01 09:30:15", true},
        {"date type drops the time", 9, "2024-05-01 09:30", "2024-05-01 00:00:00", true},
        {"month 13", 11, "2024-13-01",
         "Nie udalo sie odczytac daty/godziny \"2024-13-01\" (oczekiwany format ISO: \"RRRR-MM-DD\" albo "
         "\"RRRR-MM-DD GG:MM:SS\").",
         false},
        {"30th of February", 9, "2023-02-30",
         "Nie udalo sie odczytac daty/godziny \"2023-02-30\" (oczekiwany format ISO: \"RRRR-MM-DD\" albo "
         "\"RRRR-MM-DD GG:MM:SS\").",
         false},
        {"day.month.year", 11, "01.05.2024",
         "Nie udalo sie odczytac daty/godziny \"01.05.2024\" (oczekiwany format ISO: \"RRRR-MM-DD\" albo "
         "\"RRRR-MM-DD GG:MM:SS\").",
         false},
        {"text as it is", 1, " o'hara ", " o'hara ", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Types 9 and 11 are both read back as timestamps; type 9 merely loses its time, so 09:30
        // turns into 00:00:00.
        bool moment = c.type == 9 || c.type == 11;
        std::string expr = moment ? "CAST(:P0 AS TIMESTAMP)" : c.type == 1 ? "CAST(:P0 AS VARCHAR(20))" : ":P0";
        // The cast gives the parameter a type, which the server can't work out for a bare
        // parameter in a select list. Booleans are read back as INTEGER, which is why "tak" is
        // expected as 1.
        std::string cast = c.type == 6   ? "DOUBLE PRECISION"
                           : c.type == 1 ? "VARCHAR(20)"
                           : moment      ? "TIMESTAMP"
                                         : "INTEGER";
        auto query =
            Query("SELECT CAST(" + expr + " AS " + cast + ") AS V FROM RDB$DATABASE", {{"P0", c.value, c.type}});
        std::vector<TStringList> rows;
        AnsiString error;
        bool ok = AIDataExecQuery(query, rows, error);
        ASSERT_EQ(c.ok, ok) << Win1250ToUtf8(error);
        if (!ok) {
            // The whole message is compared, and a refused value must leave the row list empty.
            EXPECT_EQ(c.result, error);
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(1u, rows.size());
        std::string value = rows[0].Values("V");
        if (moment) {
            // The table holds ISO text but rows carry the DateTimeToStr format, so the expected
            // moment is parsed and formatted the same way before the two are compared.
            TDateTime expected = 0;
            ASSERT_TRUE(TryParseIsoDateTime(c.result, expected));
            EXPECT_EQ(DateTimeToStr(expected), value);
        } else {
            EXPECT_EQ(c.result, value);
        }
    }
}

// The join condition holds only for contractor 1, so contractor 2 gets NULL in both FAKHEAD
// columns. PUSTE is an empty string in both rows and has no entry in either, so a reader of the
// row can't tell an empty field from NULL.
TEST_F(AIDataExec, NullAndEmptyFieldsHaveNoEntry) {
    std::vector<TStringList> rows;
    AnsiString error;
    ASSERT_TRUE(
        AIDataExecQuery(Query("SELECT K.ID, K.NIP, '' AS PUSTE, F.NETTO, F.DATADOKUMENTU FROM KONTRAHENT K "
                              "LEFT JOIN FAKHEAD F ON F.ID = 10 AND K.ID = 1 WHERE K.ID IN (1, 2) ORDER BY K.ID"),
                        rows, error))
        << error;
    ASSERT_EQ(2u, rows.size());
    // Values arrive as display text, with a decimal comma and day.month.year dates.
    EXPECT_EQ("ID=1\r\nNIP=123-456-78-90\r\nNETTO=100,5\r\nDATADOKUMENTU=01.05.2024 09:30:00\r\n", rows[0].Text());
    EXPECT_EQ("ID=2\r\n", rows[1].Text());
}

// The key and blob columns are named in lower case and still match ID and XML. Rows 100 and 103
// are written and listed as saved, 101 has a path but a NULL blob and goes to the second list, and
// 102 has no path and appears in neither.
TEST_F(AIDataExec, SavesFilesAndListsNullBlobs) {
    std::string dir = testing::UniquePath("aidata-files", "");
    std::filesystem::create_directories(dir);
    std::map<AnsiString, std::string> paths = {
        {"100", dir + "/k1.xml"}, {"101", dir + "/k2.xml"}, {"103", dir + "/k4.xml"}};
    TStringList without_file, saved;
    AnsiString error;
    ASSERT_TRUE(AIDataExecSaveBlobs(Query("SELECT ID, XML FROM KSEF ORDER BY ID"), "id", "xml", &without_file, error,
                                    saved, paths))
        << error;
    EXPECT_EQ("100,103", saved.CommaText());
    EXPECT_EQ("101", without_file.CommaText());
    EXPECT_EQ("<a>1</a>", test::ReadFile(dir + "/k1.xml"));
    EXPECT_EQ("<d>4</d>", test::ReadFile(dir + "/k4.xml"));
    // A NULL blob must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/k2.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/k3.xml"));  // no path for 102
    std::filesystem::remove_all(dir);
}

// WHERE 1 = 0 yields no rows, so the types must come from the statement's metadata, not from
// values. NUMERIC(4,2) is stored as a scaled SMALLINT, yet it has to report 6 like the other
// fractional types and not 2 like S. Text and binary blobs stay apart as 16 and 15.
TEST_F(AIDataExec, ColumnTypesOfEachDatabaseType) {
    TStringList types;
    AnsiString error;
    ASSERT_TRUE(AIDataQueryColumnTypes(
        Query("SELECT CAST('a' AS VARCHAR(5)) AS V, CAST('a' AS CHAR(3)) AS C, CAST(1 AS INTEGER) AS I, "
              "CAST(1 AS SMALLINT) AS S, CAST(1 AS NUMERIC(15,2)) AS N, CAST(1 AS NUMERIC(4,2)) AS N4, "
              "CAST(1 AS DOUBLE PRECISION) AS D, CAST(1 AS FLOAT) AS F, CURRENT_TIMESTAMP AS T, "
              "K.UWAGI AS MEMO, X.XML AS BIN "
              "FROM KONTRAHENT K, KSEF X WHERE 1 = 0"),
        types, error))
        << error;
    EXPECT_EQ("V=1,C=1,I=3,S=2,N=6,N4=6,D=6,F=6,T=11,MEMO=16,BIN=15", types.CommaText());
}

// Covers an unknown column and a statement that doesn't parse. For the first, the message has to
// contain the column's name, so the caller can tell what to correct.
TEST_F(AIDataExec, DatabaseErrorsComeBackAsText) {
    std::vector<TStringList> rows;
    AnsiString error;
    EXPECT_FALSE(AIDataExecQuery(Query("SELECT BRAK FROM KONTRAHENT"), rows, error));
    EXPECT_NE(std::string::npos, error.find("BRAK")) << error;
    TStringList types;
    EXPECT_FALSE(AIDataQueryColumnTypes(Query("SELECT FROM"), types, error));
    EXPECT_FALSE(error.empty());
}

// On its face the statement is a plain SELECT, but the procedure inside it writes. The read-only
// transaction has to refuse it, and the record of test calls must show no run of the procedure.
TEST_F(AIDataExec, ReadOnlyTransactionRefusesAWritingProcedure) {
    std::vector<TStringList> rows;
    AnsiString error;
    EXPECT_FALSE(AIDataExecQuery(Query("SELECT (SELECT FIRST 1 ID FROM SP_GETPOCZTAKONF(1, 0)) AS X FROM RDB$DATABASE"),
                                 rows, error));
    EXPECT_NE(std::string::npos, error.find("read-only")) << error;
    EXPECT_TRUE(testing::ReadTestCalls(DB(), "SP_GETPOCZTAKONF").empty());
}

TEST(AIDataExecNoDatabase, EveryCallAnswersTheNoDatabaseText) {
    const AnsiString kText = AnsiString(
        "Brak połączenia z bazą danych w tym kontekście wykonania - narzędzia danych działają w Orvixie i w programach "
        "towarzyszących, a w OrvixWWW wyłącznie wewnątrz wydruku FastReport."_w);
    // A new thread has no database attached, which is what makes the calls refuse. The join() at
    // the end keeps kText alive for the lambda that holds it by reference.
    std::thread([&] {
        auto query = Query("SELECT 1 FROM RDB$DATABASE");
        std::vector<TStringList> rows;
        TStringList list, saved;
        AnsiString error;
        EXPECT_EQ(nullptr, AIDataThreadDatabase(error));
        EXPECT_EQ(kText, error);
        // Cleared before the next call, so that a text left by the previous one can't satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(AIDataExecQuery(query, rows, error));
        EXPECT_EQ(kText, error);
        error.clear();
        EXPECT_FALSE(AIDataExecSaveBlobs(query, "ID", "X", &list, error, saved, {}));
        EXPECT_EQ(kText, error);
        error.clear();
        EXPECT_FALSE(AIDataQueryColumnTypes(query, list, error));
        EXPECT_EQ(kText, error);
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(0, list.Count());
    }).join();
}

}  // namespace
}  // namespace orvix
