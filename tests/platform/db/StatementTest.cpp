// Statements in SQL dialect 1 with Windows-1250 text: parameters by name (repeated names, ":" in
// strings and comments), typed values both ways, blobs of any size, record iteration, stored
// procedures. Each case runs embedded and, where the wire matters, through the server.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/StoredProc.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/DbTestSupport.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;
using orvix::testing::ServerDatabaseTest;

namespace {

// Every byte Windows-1250 defines from the blank up (0x81, 0x83, 0x88, 0x90, 0x98 have no character).
std::string AllWin1250Characters() {
    std::string s;
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x7F && (b < 0x80 || kWin1250High[static_cast<size_t>(b - 0x80)] != 0))
            s.push_back(static_cast<char>(b));
    return s;
}

void ExpectPolishTextRoundTrips(Database& db) {
    const std::string polish("Zażółć gęślą jaźń – ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_w);
    const std::string all = AllWin1250Characters();
    Transaction t(db);
    t.StartTransaction();
    Statement ins(db, t, "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (:ID, :NAZWA)");
    ins.ParamByName("ID").SetInteger(1);
    ins.ParamByName("NAZWA").SetString(polish);
    ins.ExecQuery();
    ins.ParamByName("ID").SetInteger(2);
    ins.ParamByName("NAZWA").SetString(all.substr(0, 250));
    ins.ExecQuery();
    // Text inside the statement itself travels in the connection's code page too.
    Statement literal(db, t, "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (3, '" + polish + "')");
    literal.ExecQuery();
    Statement blob(db, t, "INSERT INTO ZWLOG (ID, INFO, INFOFUL) VALUES (1, :INFO, :INFOFUL)");
    blob.ParamByName("INFO").SetString(polish);
    blob.ParamByName("INFOFUL").SetString(all + polish);
    blob.ExecQuery();
    t.Commit();

    t.StartTransaction();
    Statement q(db, t, "SELECT NAZWA, OCTET_LENGTH(NAZWA), UPPER(NAZWA) FROM SLOWNIK ORDER BY ID");
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsString(), polish);
    EXPECT_EQ(q.Fields(1).AsInteger(), static_cast<int>(polish.size()));  // one byte a character
    EXPECT_EQ(q.Fields(2).AsString(), std::string("ZAŻÓŁĆ GĘŚLĄ JAŹŃ – ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_w));
    q.Next();
    EXPECT_EQ(q.Fields(0).AsString(), all.substr(0, 250));
    q.Next();
    EXPECT_EQ(q.Fields(0).AsString(), polish);
    q.Close();
    Statement b(db, t, "SELECT INFO, INFOFUL FROM ZWLOG WHERE ID = 1");
    b.ExecQuery();
    EXPECT_EQ(b.FieldByName("INFO").AsString(), polish);
    EXPECT_EQ(b.FieldByName("INFOFUL").AsString(), all + polish);
    // A Polish literal in a WHERE clause finds the row.
    Statement w(db, t, "SELECT COUNT(*) FROM SLOWNIK WHERE NAZWA = '" + polish + "'");
    w.ExecQuery();
    EXPECT_EQ(w.Fields(0).AsInteger(), 2);
}

}  // namespace

TEST_F(EmbeddedDatabaseTest, PolishTextRoundTripsByteExact) { ExpectPolishTextRoundTrips(DB()); }
TEST_F(ServerDatabaseTest, PolishTextRoundTripsByteExact) { ExpectPolishTextRoundTrips(DB()); }

TEST_F(EmbeddedDatabaseTest, CharKeepsItsPadding) {
    Transaction t(DB());
    t.StartTransaction();
    Statement q(DB(), t, "SELECT CAST('ab' AS CHAR(5)), CAST('ab' AS VARCHAR(5)) FROM RDB$DATABASE");
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsString(), "ab   ");
    EXPECT_EQ(q.Fields(0).SqlType(), sqltype::kText);
    EXPECT_EQ(q.Fields(1).AsString(), "ab");
    EXPECT_EQ(q.Fields(1).SqlType(), sqltype::kVarying);
}

TEST_F(EmbeddedDatabaseTest, DialectOneSemantics) {
    Transaction t(DB());
    t.StartTransaction();
    Statement q(DB(), t,
                "SELECT CAST('2024-03-05 10:20:30' AS DATE), 1/3, \"double quoted\", "
                "CAST(12.345 AS NUMERIC(15,2)), CAST(12.345 AS NUMERIC(9,2)) FROM RDB$DATABASE");
    q.ExecQuery();
    // DATE is a timestamp.
    EXPECT_EQ(q.Fields(0).SqlType(), sqltype::kTimestamp);
    EXPECT_DOUBLE_EQ(q.Fields(0).AsDateTime(), EncodeDateTime(2024, 3, 5, 10, 20, 30, 0));
    // Integer division gives a double.
    EXPECT_EQ(q.Fields(1).SqlType(), sqltype::kDouble);
    EXPECT_NEAR(q.Fields(1).AsDouble(), 1.0 / 3.0, 1e-12);
    EXPECT_EQ(q.Fields(1).AsString(), "0.333333333333333");
    // Double quotes delimit strings.
    EXPECT_EQ(q.Fields(2).AsString(), "double quoted");
    // NUMERIC(15,2) is a double; NUMERIC(9,2) a scaled integer.
    EXPECT_EQ(q.Fields(3).SqlType(), sqltype::kDouble);
    EXPECT_NEAR(q.Fields(3).AsDouble(), 12.345, 1e-9);
    EXPECT_EQ(q.Fields(4).SqlType(), sqltype::kLong);
    EXPECT_EQ(q.Fields(4).SqlScale(), -2);
    EXPECT_DOUBLE_EQ(q.Fields(4).AsDouble(), 12.35);
    EXPECT_EQ(q.Fields(4).AsString(), "12.35");
    EXPECT_EQ(q.Fields(4).AsInteger(), 12);
}

TEST_F(EmbeddedDatabaseTest, DateTimeParametersRoundTripToTheMillisecond) {
    const TDateTime kValues[] = {
        EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), EncodeDateTime(1899, 12, 30, 0, 0, 0, 0),
        EncodeDateTime(1850, 6, 1, 6, 0, 0, 0),       EncodeDateTime(2020, 1, 1, 8, 0, 0, 0),
        EncodeDateTime(9999, 12, 31, 12, 0, 0, 1),
    };
    Transaction t(DB());
    t.StartTransaction();
    Statement ins(DB(), t, "INSERT INTO ZWHARMONOGRAMY (ID, URUCHOMIENIE) VALUES (:ID, :U)");
    int id = 0;
    for (TDateTime v : kValues) {
        ins.ParamByName("ID").SetInteger(++id);
        ins.ParamByName("U").SetDateTime(v);
        ins.ExecQuery();
    }
    Statement q(DB(), t, "SELECT URUCHOMIENIE FROM ZWHARMONOGRAMY ORDER BY ID");
    q.ExecQuery();
    for (TDateTime v : kValues) {
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(DateTimeToMSecs(q.Fields(0).AsDateTime()), DateTimeToMSecs(v));
        q.Next();
    }
}

TEST_F(EmbeddedDatabaseTest, BreakWindowDayFractionsCastAsTheTaskQueryDoes) {
    Transaction t(DB());
    t.StartTransaction();
    Statement ins(DB(), t, "INSERT INTO ZWHARMONOGRAMY (ID, PRZERWAOD, PRZERWADO) VALUES (1, :OD, :DO)");
    ins.ParamByName("OD").SetDateTime(EncodeTime(22, 0, 0, 0));
    ins.ParamByName("DO").SetDouble(EncodeTime(6, 30, 0, 0));
    ins.ExecQuery();
    Statement q(DB(), t,
                "SELECT cast(ZWH.PRZERWAOD as numeric(15, 8) ) AS PRZERWAOD, "
                "cast(ZWH.PRZERWADO as numeric(15, 8) ) AS PRZERWADO FROM ZWHARMONOGRAMY ZWH");
    q.ExecQuery();
    EXPECT_NEAR(q.FieldByName("PRZERWAOD").AsDouble(), 22.0 / 24.0, 1e-8);
    EXPECT_NEAR(q.FieldByName("przerwado").AsDateTime(), 6.5 / 24.0, 1e-8);
}

TEST_F(EmbeddedDatabaseTest, RepeatedNamedParametersTakeOneValue) {
    Transaction t(DB());
    t.StartTransaction();
    Statement ins(DB(), t, "INSERT INTO ZWZADANIA (ID, IDNEXT, NAZWA) VALUES (:ID, :NEXT, :NAZWA)");
    for (auto [id, next] : {std::pair{1, 5}, {2, 1}, {3, 7}, {5, 9}}) {
        ins.ParamByName("ID").SetInteger(id);
        ins.ParamByName("next").SetInteger(next);  // names are case-insensitive
        ins.ParamByName("NAZWA").SetString("t" + std::to_string(id));
        ins.ExecQuery();
    }
    Statement q(DB(), t, "SELECT ID FROM ZWZADANIA WHERE ID = :X OR IDNEXT = :X OR ID = :Y ORDER BY ID");
    EXPECT_EQ(q.ParamCount(), 2);
    q.ParamByName("X").SetInteger(1);
    q.ParamByName("Y").SetInteger(3);
    std::vector<int> ids;
    for (q.ExecQuery(); !q.Eof(); q.Next()) ids.push_back(q.FieldByName("ID").AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(q.RowsAffected(), 3);
}

TEST_F(EmbeddedDatabaseTest, ColonInStringsAndCommentsIsNoParameter) {
    Transaction t(DB());
    t.StartTransaction();
    Statement q(DB(), t,
                "SELECT ':NOT1', \":NOT2\", CAST(:REAL AS VARCHAR(10)) /* :NOT3 */ FROM RDB$DATABASE -- :NOT4\n"
                "WHERE 'it''s :NOT5' <> ''");
    EXPECT_EQ(q.ParamCount(), 1);
    EXPECT_EQ(q.FindParam("NOT1"), nullptr);
    q.ParamByName("REAL").SetString("yes");
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsString(), ":NOT1");
    EXPECT_EQ(q.Fields(1).AsString(), ":NOT2");
    EXPECT_EQ(q.Fields(2).AsString(), "yes");
    EXPECT_THROW(q.ParamByName("NOT3"), EDatabaseError);
}

TEST_F(EmbeddedDatabaseTest, TypedParametersAndFieldConversions) {
    Transaction t(DB());
    t.StartTransaction();
    Statement ins(DB(), t,
                  "INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, WARTFLOAT, WARTSTRING, DATADOD) "
                  "VALUES (:ID, :NAME, :I, :F, :S, :D)");
    ins.ParamByName("ID").SetInt64(10);
    ins.ParamByName("NAME").SetString("C_KNF_TEST");
    ins.ParamByName("I").SetString("42");  // text converts to the column's type
    ins.ParamByName("F").SetDouble(2.5);
    ins.ParamByName("S").SetInteger(-7);
    ins.ParamByName("D").SetNull();
    ins.ExecQuery();
    EXPECT_EQ(ins.RowsAffected(), 1);
    ins.ParamByName("ID").SetInteger(11);
    ins.ParamByName("NAME").SetString("C_KNF_NULLS");
    ins.ParamByName("I").Clear();
    ins.ParamByName("F").SetNull();
    ins.ParamByName("S").SetNull();
    ins.ParamByName("D").SetDateTime(EncodeDate(2020, 1, 2));
    ins.ExecQuery();

    Statement q(DB(), t, "SELECT WARTINTEGER, WARTFLOAT, WARTSTRING, DATADOD, IDOPERATORA FROM PARAMETRY ORDER BY ID");
    q.ExecQuery();
    EXPECT_EQ(q.FieldByName("WARTINTEGER").AsInteger(), 42);
    EXPECT_EQ(q.FieldByName("WARTINTEGER").AsString(), "42");
    EXPECT_DOUBLE_EQ(q.FieldByName("WARTFLOAT").AsDouble(), 2.5);
    EXPECT_EQ(q.FieldByName("WARTFLOAT").AsInteger(), 2);
    EXPECT_EQ(q.FieldByName("WARTSTRING").AsString(), "-7");
    EXPECT_EQ(q.FieldByName("WARTSTRING").AsInteger(), -7);
    EXPECT_TRUE(q.FieldByName("DATADOD").IsNull());
    EXPECT_EQ(q.FieldByName("IDOPERATORA").AsInteger(), -1);  // the column default
    q.Next();
    EXPECT_TRUE(q.FieldByName("WARTINTEGER").IsNull());
    EXPECT_EQ(q.FieldByName("WARTINTEGER").AsInteger(), 0);
    EXPECT_EQ(q.FieldByName("WARTSTRING").AsString(), "");
    EXPECT_DOUBLE_EQ(q.FieldByName("DATADOD").AsDateTime(), EncodeDate(2020, 1, 2));
    EXPECT_EQ(q.FieldByName("DATADOD").AsString(), "2020-01-02 00:00:00");
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_THROW(q.FieldByName("WARTINTEGER").AsInteger(), EDatabaseError);  // no current row
    EXPECT_THROW(q.FieldByName("NO_SUCH"), EDatabaseError);
}

TEST_F(EmbeddedDatabaseTest, BadConversionsAreErrorsNotCrashes) {
    Transaction t(DB());
    t.StartTransaction();
    Statement q(DB(), t, "SELECT 'abc', CAST('2020-01-01' AS DATE), 3000000000.0 FROM RDB$DATABASE");
    q.ExecQuery();
    EXPECT_THROW(q.Fields(0).AsInteger(), EDatabaseError);
    EXPECT_THROW(q.Fields(0).AsDouble(), EDatabaseError);
    EXPECT_THROW(q.Fields(0).AsDateTime(), EDatabaseError);
    EXPECT_THROW(q.Fields(1).AsInteger(), EDatabaseError);
    EXPECT_THROW(q.Fields(2).AsInteger(), EDatabaseError);  // beyond 32 bits
    EXPECT_EQ(q.Fields(2).AsInt64(), 3000000000LL);
    Statement ins(DB(), t, "INSERT INTO SLOWNIK (ID) VALUES (:ID)");
    ins.ParamByName("ID").SetString("not a number");
    EXPECT_THROW(ins.ExecQuery(), EDatabaseError);
}

TEST_F(EmbeddedDatabaseTest, RowsAffectedByInsertUpdateDelete) {
    Transaction t(DB());
    t.StartTransaction();
    Statement ins(DB(), t,
                  "INSERT INTO SLOWNIK (TYP, NAZWA) SELECT 1, RDB$RELATION_NAME FROM RDB$RELATIONS "
                  "WHERE RDB$RELATION_NAME IN ('ZWLOG', 'ZWZADANIA', 'SLOWNIK')");
    ins.ExecQuery();
    EXPECT_EQ(ins.Type(), StatementType::Insert);
    EXPECT_EQ(ins.RowsAffected(), 3);
    Statement upd(DB(), t, "UPDATE SLOWNIK SET TYP = 2 WHERE NAZWA STARTING WITH 'ZW'");
    upd.ExecQuery();
    EXPECT_EQ(upd.Type(), StatementType::Update);
    EXPECT_EQ(upd.RowsAffected(), 2);
    Statement del(DB(), t, "DELETE FROM SLOWNIK");
    del.ExecQuery();
    EXPECT_EQ(del.Type(), StatementType::Delete);
    EXPECT_EQ(del.RowsAffected(), 3);
}

TEST_F(EmbeddedDatabaseTest, GeneratorsAndInsertReturning) {
    Transaction t(DB());
    t.StartTransaction();
    EXPECT_EQ(ScalarInt64(DB(), t, "SELECT GEN_ID(ZWLOG_ID, 1) FROM RDB$DATABASE"), 1);
    EXPECT_EQ(ScalarInt64(DB(), t, "SELECT GEN_ID(ZWLOG_ID, 1) FROM RDB$DATABASE"), 2);
    EXPECT_EQ(ScalarInt64(DB(), t, "SELECT GEN_ID(BAZA_NR, 0), GEN_ID(BAZA_TYP, 0) FROM RDB$DATABASE"), 0);
    Statement q(DB(), t, "INSERT INTO SLOWNIK (NAZWA) VALUES ('x') RETURNING ID");
    q.ExecQuery();
    EXPECT_EQ(q.Type(), StatementType::ExecProcedure);
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1);  // the trigger took SLOWNIK_ID
}

TEST_F(EmbeddedDatabaseTest, PlanAndPreparedReuseAcrossTransactions) {
    Transaction t1(DB());
    t1.StartTransaction();
    Statement q(DB(), t1, "SELECT COUNT(*) FROM ZWLOG WHERE DATA < :D");
    q.ParamByName("D").SetDateTime(Now());
    q.Prepare();
    EXPECT_NE(q.Plan().find("ZWLOG_DATA"), std::string::npos) << q.Plan();
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    t1.Commit();  // closes the cursor, keeps the prepared statement
    EXPECT_FALSE(q.Open());
    EXPECT_TRUE(q.Prepared());
    Transaction t2(DB());
    t2.StartTransaction();
    q.SetTransaction(t2);
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

TEST_F(EmbeddedDatabaseTest, StatementNeedsAnActiveTransaction) {
    Transaction t(DB());
    Statement q(DB(), t, "SELECT 1 FROM RDB$DATABASE");
    try {
        q.ExecQuery();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Transaction is not active");
    }
}

// ---- Blobs ----

namespace {

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

void ExpectLargeBlobRoundTrips(Database& db) {
    const std::string data = RandomBytes(5 * 1024 * 1024 + 17, 42);
    Transaction t(db);
    t.StartTransaction();
    Statement ins(db, t, "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK) VALUES (:ID, :N, :PLIK)");
    ins.ParamByName("ID").SetInteger(1);
    ins.ParamByName("N").SetString("from memory");
    ins.ParamByName("PLIK").SetBlob(data);
    ins.ExecQuery();
    std::istringstream in(data);
    ins.ParamByName("ID").SetInteger(2);
    ins.ParamByName("N").SetString("streamed");
    ins.ParamByName("PLIK").SetBlobFromStream(in);
    ins.ExecQuery();
    t.Commit();

    t.StartTransaction();
    Statement q(db, t, "SELECT ID, PLIK, OCTET_LENGTH(PLIK) FROM DOKUMENTY ORDER BY ID");
    q.ExecQuery();
    for (int id = 1; id <= 2; ++id) {
        ASSERT_FALSE(q.Eof());
        EXPECT_TRUE(q.FieldByName("PLIK").IsBlob());
        EXPECT_EQ(q.Fields(2).AsInt64(), static_cast<int64_t>(data.size()));
        std::string read = q.FieldByName("PLIK").AsString();
        EXPECT_EQ(read.size(), data.size());
        EXPECT_TRUE(read == data) << "blob " << id << " differs";
        std::ostringstream out;
        q.FieldByName("PLIK").SaveToStream(out);
        EXPECT_TRUE(out.str() == data);
        BlobReader reader(db, t, q.FieldByName("PLIK").AsBlobId());
        EXPECT_EQ(reader.TotalLength(), static_cast<int64_t>(data.size()));
        q.Next();
    }
}

}  // namespace

TEST_F(EmbeddedDatabaseTest, FiveMegabyteBlobRoundTrips) { ExpectLargeBlobRoundTrips(DB()); }
TEST_F(ServerDatabaseTest, FiveMegabyteBlobRoundTrips) { ExpectLargeBlobRoundTrips(DB()); }

TEST_F(EmbeddedDatabaseTest, StreamedBlobNamedTwiceIsReadOnce) {
    std::string data;
    for (int i = 0; i < 100000; ++i) data.push_back(static_cast<char>('a' + i % 26));
    Transaction t(DB());
    t.StartTransaction();
    std::istringstream in(data);
    Statement ins(DB(), t, "INSERT INTO POCZTAKONF (ID, STOPKA, AUTORESPONDER_TRESC) VALUES (1, :B, :B)");
    ins.ParamByName("B").SetBlobFromStream(in);
    ins.ExecQuery();
    Statement q(DB(), t, "SELECT STOPKA, AUTORESPONDER_TRESC FROM POCZTAKONF");
    q.ExecQuery();
    EXPECT_TRUE(q.Fields(0).AsString() == data);
    EXPECT_TRUE(q.Fields(1).AsString() == data);
}

TEST_F(EmbeddedDatabaseTest, BlobWriterAndEmptyAndNullBlobs) {
    Transaction t(DB());
    t.StartTransaction();
    BlobWriter w(DB(), t, 1);
    w.Write(std::string("treść "_w));
    w.Write(std::string("zadania"_w));
    BlobId id = w.Close();
    Statement ins(DB(), t, "INSERT INTO ZWLOG (ID, INFOFUL) VALUES (:ID, :B)");
    ins.ParamByName("ID").SetInteger(1);
    ins.ParamByName("B").SetBlobId(id);
    ins.ExecQuery();
    ins.ParamByName("ID").SetInteger(2);
    ins.ParamByName("B").SetString("");
    ins.ExecQuery();
    ins.ParamByName("ID").SetInteger(3);
    ins.ParamByName("B").SetNull();
    ins.ExecQuery();
    Statement q(DB(), t, "SELECT INFOFUL, FN_BLBSIZE(INFOFUL) FROM ZWLOG ORDER BY ID");
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsString(), std::string("treść zadania"_w));
    EXPECT_EQ(q.Fields(1).AsInteger(), 13);
    q.Next();
    EXPECT_FALSE(q.Fields(0).IsNull());
    EXPECT_EQ(q.Fields(0).AsString(), "");
    q.Next();
    EXPECT_TRUE(q.Fields(0).IsNull());
    EXPECT_EQ(q.Fields(0).AsString(), "");
}

// ---- Stored procedures ----

TEST_F(EmbeddedDatabaseTest, StoredProcedureWithOutputs) {
    Transaction t(DB());
    t.StartTransaction();
    StoredProc sp(DB(), t, "SP_ZALOZBLOKADE");
    EXPECT_EQ(sp.InputNames(), (std::vector<std::string>{"ATYPOBIEKTU", "AIDOBIEKTU", "AIDSESJI"}));
    sp.ParamByName("ATYPOBIEKTU").SetInteger(25);
    sp.ParamByName("AIDOBIEKTU").SetInteger(100);
    sp.ParamByName("AIDSESJI").SetInteger(-1);
    sp.ExecProc();
    int first = sp.FieldByName("OIDBLOKADY").AsInteger();
    EXPECT_GT(first, 0);
    sp.ExecProc();  // the record is locked now
    EXPECT_EQ(sp.FieldByName("OIDBLOKADY").AsInteger(), -1);
    t.Commit();
    auto calls = orvix::testing::ReadTestCalls(DB(), "SP_ZALOZBLOKADE");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, "25|100|-1");
    EXPECT_EQ(calls[0].user_name, "SYSDBA");
}

TEST_F(EmbeddedDatabaseTest, SelectableStoredProcedureAndUnsetInputsAreNull) {
    orvix::testing::ExecSql(DB(), "INSERT INTO OPERATORZYPODWLADNI (IDOPERATORA, IDPODWLADNEGO) VALUES (7, 9)");
    orvix::testing::ExecSql(DB(), "INSERT INTO OPERATORZYPODWLADNI (IDOPERATORA, IDPODWLADNEGO) VALUES (7, 8)");
    Transaction t(DB());
    t.StartTransaction();
    StoredProc sp(DB(), t, "sp_seloperatorzypodwladni");
    sp.ParamByName("AIDOPERATORA").SetInteger(7);
    std::vector<int> ids;
    for (sp.Open(); !sp.Eof(); sp.Next()) ids.push_back(sp.FieldByName("OIDPODWLADNEGO").AsInteger());
    sp.Close();
    EXPECT_EQ(ids, (std::vector<int>{8, 9}));
    t.Commit();
    auto calls = orvix::testing::ReadTestCalls(DB(), "SP_SELOPERATORZYPODWLADNI");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, "7|<null>");
}

TEST_F(EmbeddedDatabaseTest, UnknownStoredProcedureIsAnError) {
    Transaction t(DB());
    t.StartTransaction();
    StoredProc sp(DB(), t, "SP_NO_SUCH");
    EXPECT_THROW(sp.ExecProc(), EDatabaseError);
}
