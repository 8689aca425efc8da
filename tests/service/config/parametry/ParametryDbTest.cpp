// TParametry against a real CRM database with seeded PARAMETRY rows.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "tests/support/DbTestSupport.h"

namespace orvix {
namespace {

class ParametryDb : public testing::EmbeddedDatabaseTest {
protected:
    // A row: NAME, IDOPERATORA, IDREPKOPIE and the value columns as SQL literals.
    void Row(int id, const std::string& name, int operator_id, int copy, const std::string& wint,
             const std::string& wfloat = "NULL", const std::string& wstring = "NULL",
             const std::string& wblob = "NULL") {
        testing::ExecSql(DB(),
                         "INSERT INTO PARAMETRY (ID, NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER, WARTFLOAT, "
                         "WARTSTRING, WARTBLOBSTRING) VALUES (" +
                             std::to_string(id) + ", '" + name + "', " + std::to_string(operator_id) + ", " +
                             std::to_string(copy) + ", " + wint + ", " + wfloat + ", " + wstring + ", " + wblob + ")");
    }
    std::unique_ptr<TParametry> ServiceSet(int copy) {
        auto set = std::make_unique<TParametry>(ParametryDefinitions());
        set->BindService(DB(), copy);
        return set;
    }
};

TEST_F(ParametryDb, GlobalRowsByType) {
    Row(1, "C_KNF_GRUPA_ADMIN", -1, -1, "7");
    Row(2, "C_KNF_AI_LOGAILOG", -1, -1, "2");  // only 1 is true
    Row(3, "C_KNF_ODSETKI_USTAWOWE", -1, -1, "NULL", "11.25");
    Row(4, "C_KNF_WLASCICIEL_NAZWA", -1, -1, "NULL", "NULL", std::string("'Firma Łódź'"_w));
    Row(5, "C_KNF_POCZTA_HTML_SUFFIX", -1, -1, "NULL", "NULL", "'ignored'", "'<p>stopka</p>'");
    Row(6, "C_KNF_LOGO_FIRMY", -1, -1, "NULL", "NULL", "'logo.png'", "'PNG-CONTENT'");
    Row(7, "C_KNF_ORVIX_SRV_SQLSCRIPT_MODE", 5, -1, "1");  // an operator's row is not the global one
    auto set = ServiceSet(1);
    struct Case {
        const char* name;
        Variant expected;
    };
    const Case kCases[] = {
        {"c_knf_grupa_admin", Variant(int32_t{7})},
        {"C_KNF_AI_LOGAILOG", Variant(false)},
        {"C_KNF_AI_LOGAICHAT", Variant(true)},  // no row: default "1"
        {"C_KNF_ODSETKI_USTAWOWE", Variant(11.25)},
        {"C_KNF_WLASCICIEL_NAZWA", Variant(std::string("Firma Łódź"_w))},
        {"C_KNF_POCZTA_HTML_SUFFIX", Variant("<p>stopka</p>")},
        {"C_KNF_LOGO_FIRMY", Variant("logo.png")},  // a file kept in the database: its name
        {"C_KNF_ORVIX_SRV_SQLSCRIPT_MODE", Variant(false)},
        {"C_KNF_AI_BRIEF_DNI", Variant(int32_t{90})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Variant v = set->GetValue(c.name);
        EXPECT_EQ(c.expected.VarType(), v.VarType());
        EXPECT_TRUE(VarEquals(c.expected, v)) << VarToStr(v);
    }
    EXPECT_EQ(1, set->RowId("C_KNF_GRUPA_ADMIN"));
    EXPECT_EQ(-1, set->RowId("C_KNF_AI_LOGAICHAT"));
}

TEST_F(ParametryDb, PerOperatorWithParentFallsBackToGlobalThenDefault) {
    Row(1, "C_KNF_AI_CHAT_AIKONF", 5, -1, "50");
    // The global value of a parameter with a parent is the shadow's row.
    Row(2, "_C_KNF_AI_CHAT_AIKONF", -1, -1, "10");
    Row(3, "C_KNF_AI_ZGODA_SESJA", 5, -1, "0");
    auto set = ServiceSet(1);
    struct Case {
        const char* name;
        int operator_id;
        int expected;
    };
    const Case kCases[] = {
        {"operator's own row", 5, 50},
        {"no row of the operator: the global row", 6, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TParametry fresh(ParametryDefinitions());
        fresh.BindService(DB(), 1);
        fresh.SetContextValue("IDOPERATORA", c.operator_id);
        EXPECT_EQ(c.expected, fresh.GetValue("C_KNF_AI_CHAT_AIKONF").AsInteger());
    }
    TParametry other(ParametryDefinitions());
    other.BindService(DB(), 1);
    other.SetContextValue("IDOPERATORA", 6);
    EXPECT_EQ(2, other.GetValue("C_KNF_AI_ZGODA_SESJA").AsInteger()) << "neither row: the default";
    // The service's own sets read the global row of every parameter.
    EXPECT_EQ(10, set->GetValue("C_KNF_AI_CHAT_AIKONF").AsInteger());
}

TEST_F(ParametryDb, PerDatabaseCopyRows) {
    Row(1, "C_KNF_REPLIKACJA_SUFIKS_BAZY", -1, 2, "NULL", "NULL", "'/K2'");
    Row(2, "C_KNF_REPLIKACJA_SUFIKS_BAZY", -1, -1, "NULL", "NULL", "'/WSPOLNY'");
    Row(3, "C_KNF_GRUPA_ADMIN", -1, 2, "99");  // not per copy: this row is never read
    Row(4, "C_KNF_GRUPA_ADMIN", -1, -1, "3");
    auto copy2 = ServiceSet(2);
    EXPECT_EQ("/K2", copy2->GetValue("C_KNF_REPLIKACJA_SUFIKS_BAZY").AsString());
    EXPECT_EQ(3, copy2->GetValue("C_KNF_GRUPA_ADMIN").AsInteger());
    auto copy3 = ServiceSet(3);
    EXPECT_EQ("", copy3->GetValue("C_KNF_REPLIKACJA_SUFIKS_BAZY").AsString()) << "no row of copy 3: the default";
}

TEST_F(ParametryDb, ReadOnceAndReadAgain) {
    Row(1, "C_KNF_MAPS_MAPQUESTAPI_KEY", -1, -1, "NULL", "NULL", "'A'");
    Row(2, "C_KNF_WLASCICIEL_NAZWA", -1, -1, "NULL", "NULL", "'Pierwsza'");
    auto set = ServiceSet(1);
    EXPECT_EQ("A", set->GetValue("C_KNF_MAPS_MAPQUESTAPI_KEY").AsString());
    EXPECT_EQ("Pierwsza", set->GetValue("C_KNF_WLASCICIEL_NAZWA").AsString());
    testing::ExecSql(DB(), "UPDATE PARAMETRY SET WARTSTRING = 'B' WHERE ID = 1");
    testing::ExecSql(DB(), "UPDATE PARAMETRY SET WARTSTRING = 'Druga' WHERE ID = 2");
    EXPECT_EQ("B", set->GetValue("C_KNF_MAPS_MAPQUESTAPI_KEY").AsString());
    EXPECT_EQ("Pierwsza", set->GetValue("C_KNF_WLASCICIEL_NAZWA").AsString()) << "read once: cached";
    testing::ExecSql(DB(), "DELETE FROM PARAMETRY WHERE ID = 1");
    EXPECT_EQ("A", set->GetValue("C_KNF_MAPS_MAPQUESTAPI_KEY").AsString()) << "the first read, not the default";
}

TEST_F(ParametryDb, UnreadableRowKeepsTheDefaultAndUnboundSetRaises) {
    TParametry set(ParametryDefinitions());
    EXPECT_THROW(set.GetValue("C_KNF_GRUPA_ADMIN"), db::EDatabaseError);
    Row(1, "C_KNF_GRUPA_ADMIN", -1, -1, "7");
    set.BindService(DB(), 1);
    // A select that fails on the row: the error is swallowed and the default stays.
    set.SetSelectSQL(
        "SELECT ID, CAST('x' AS INTEGER) AS WARTINTEGER FROM PARAMETRY WHERE NAME=:NAME AND "
        "IDOPERATORA=:IDOPERATORA AND IDREPKOPIE=:IDREPKOPIE");
    EXPECT_EQ(-1, set.GetValue("C_KNF_GRUPA_ADMIN").AsInteger());
}

TEST_F(ParametryDb, IdleReadTransactionIsCommittedAndStartedAgain) {
    Row(1, "C_KNF_MAPS_MAPQUESTAPI_KEY", -1, -1, "NULL", "NULL", "'A'");
    auto now = std::chrono::steady_clock::now();
    auto set = ServiceSet(1);
    set->SetTickSource([&now] { return now; });
    // The set's read transaction is the attachment's only other one.
    auto read_transaction = [this] {
        db::Transaction probe(DB());
        probe.StartTransaction();
        const int64_t id = db::ScalarInt64(DB(), probe,
                                           "SELECT MIN(MON$TRANSACTION_ID) FROM MON$TRANSACTIONS WHERE "
                                           "MON$ATTACHMENT_ID = CURRENT_CONNECTION AND MON$TRANSACTION_ID <> "
                                           "CURRENT_TRANSACTION",
                                           -1);
        probe.Commit();
        return id;
    };
    set->GetValue("C_KNF_MAPS_MAPQUESTAPI_KEY");
    const int64_t first = read_transaction();
    ASSERT_GT(first, 0);
    now += TParametry::kIdleCommit - std::chrono::milliseconds(1);
    set->GetValue("C_KNF_MAPS_MAPQUESTAPI_KEY");
    EXPECT_EQ(first, read_transaction()) << "reads share one transaction";
    now += TParametry::kIdleCommit;
    set->GetValue("C_KNF_MAPS_MAPQUESTAPI_KEY");
    EXPECT_GT(read_transaction(), first) << "an hour idle: committed and started anew";
}

}  // namespace
}  // namespace orvix
