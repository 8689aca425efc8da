#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Exception.h"
#include "service/config/IBUtils.h"
#include "service/helpers/TextBuilder.h"
#include "tests/support/DbTestSupport.h"

namespace orvix {
namespace {

using testing::EmbeddedDatabaseTest;
using testing::ExecSql;

std::string ErrorOf(auto call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(ThreadDatabaseRegistry, EachThreadSeesOnlyItsOwnConnection) {
    db::Database first, second;
    EXPECT_EQ(IBThreadDB_Get(), nullptr);
    IBThreadDB_Register(&first);
    IBThreadDB_Register(&second);  // the second replaces the first
    EXPECT_EQ(IBThreadDB_Get(), &second);
    std::thread([&] { EXPECT_EQ(IBThreadDB_Get(), nullptr); }).join();
    IBThreadDB_Unregister();  // one unregister removes it
    EXPECT_EQ(IBThreadDB_Get(), nullptr);
    IBThreadDB_Unregister();  // nothing registered: nothing happens
    EXPECT_EQ(ErrorOf([] { IBThreadDB_Register(nullptr); }), "IBThreadDB_Register: aDatabase = nil.");
}

TEST(ThreadDatabaseRegistry, SeventeenThreadsKeepTheirOwnWhileOthersUnregister) {
    constexpr int kThreads = 17;
    std::vector<db::Database> databases(kThreads);
    std::barrier all_registered(kThreads + 1), some_left(kThreads + 1);
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            IBThreadDB_Register(&databases[i]);
            all_registered.arrive_and_wait();
            // The even threads leave; the last pair takes each free place, so the others must
            // still find their own connection.
            if (i % 2 == 0) IBThreadDB_Unregister();
            some_left.arrive_and_wait();
            if (i % 2 == 1 && IBThreadDB_Get() != &databases[i]) wrong[i] = 1;
            if (i % 2 == 1) IBThreadDB_Unregister();
        });
    all_registered.arrive_and_wait();
    some_left.arrive_and_wait();
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST(QueryHelpers, MissingObjectsAreNamed) {
    db::Database database;
    EXPECT_EQ(ErrorOf([] { IBGetTransaction(nullptr, true, true); }), "IBGetTransaction: aDatabase = nil.");
    EXPECT_EQ(ErrorOf([] { IBGetSQL(nullptr, nullptr, "SELECT 1 FROM RDB$DATABASE"); }), "IBGetSQL: aDatabase = nil.");
    EXPECT_EQ(ErrorOf([&] { IBGetSQL(&database, nullptr, ""); }), "IBGetSQL: aTransaction = nil.");
    EXPECT_EQ(ErrorOf([&] { IBGenId(&database, "  ", nullptr, 1); }), "IBGenId: pusta nazwa generatora");
}

class QueryHelpersDb : public EmbeddedDatabaseTest {};

TEST_F(QueryHelpersDb, GeneratorValuesInOwnOrGivenTransaction) {
    EXPECT_EQ(IBGenId(&DB(), "ZWLOG_ID", nullptr, 0), 0);
    EXPECT_EQ(IBGenId(&DB(), "ZWLOG_ID", nullptr, 1), 1);
    EXPECT_EQ(IBGenId(&DB(), "zwlog_id", nullptr, 5), 6);
    auto tr = IBGetTransaction(&DB(), false, true);
    EXPECT_EQ(IBGenId(&DB(), "ZWLOG_ID", tr.get(), 1), 7);
    EXPECT_TRUE(tr->Active());  // the caller's transaction is left to the caller
    tr->Commit();
    EXPECT_EQ(IBGenId(&DB(), "ZWLOG_ID", nullptr, 0), 7);
    EXPECT_THROW(IBGenId(&DB(), "NIE_MA_TAKIEGO", nullptr, 1), Exception);
}

TEST_F(QueryHelpersDb, GeneratorNameMustBeAnIdentifier) {
    for (const char* name : {"ZWLOG_ID, 1) FROM RDB$DATABASE UNION SELECT 1", "ZWLOG_ID;", "\"ZWLOG_ID\"", "1ZWLOG",
                             "ZWLOG ID", "ZWLOG_ID--"}) {
        SCOPED_TRACE(name);
        std::string error = ErrorOf([&] { IBGenId(&DB(), name, nullptr, 1); });
        EXPECT_EQ(error, "IBGenId: niepoprawna nazwa generatora \"" + std::string(name) + "\"");
    }
    EXPECT_EQ(IBGenId(&DB(), "ZWLOG_ID", nullptr, 0), 0);  // nothing was run
}

TEST_F(QueryHelpersDb, TransactionsAndStatements) {
    auto read_only = IBGetTransaction(&DB(), true, false);
    EXPECT_FALSE(read_only->Active());
    EXPECT_EQ(read_only->Params(), (std::vector<std::string>{"read_committed", "rec_version", "nowait", "read"}));
    read_only->StartTransaction();
    auto insert = IBGetSQL(&DB(), read_only.get(), "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (1, 'x')");
    EXPECT_THROW(insert->ExecQuery(), Exception);  // a read-only transaction refuses writes
    read_only->Rollback();

    auto writing = IBGetTransaction(&DB(), false, true);
    EXPECT_EQ(writing->Params(), (std::vector<std::string>{"read_committed", "rec_version", "nowait"}));
    auto statement = IBGetSQL(&DB(), writing.get(), "");
    EXPECT_EQ(statement->SQL(), "");
    statement->SetSQL("INSERT INTO SLOWNIK (ID, NAZWA) VALUES (1, 'x')");
    statement->ExecQuery();
    writing->Commit();
}

TEST_F(QueryHelpersDb, ColumnsAsJson) {
    ExecSql(DB(),
            "CREATE TABLE JSONTEST (I INTEGER, S SMALLINT, B NUMERIC(18,0), N2 NUMERIC(15,2), N4 NUMERIC(4,2), "
            "D DOUBLE PRECISION, F FLOAT, T TIMESTAMP, C VARCHAR(20), CH CHAR(3), "
            "BT BLOB SUB_TYPE 1, BB BLOB SUB_TYPE 0)");
    ExecSql(DB(),
            "INSERT INTO JSONTEST VALUES (7, -3, 1234567890, 12.5, 1.25, 0.1, 2.5, '2024-03-05 00:00:00', "
            "'a\"b\\c', 'ab', 'tekst', 'bin')");
    ExecSql(DB(), "INSERT INTO JSONTEST (I, T) VALUES (NULL, '2024-12-31 23:59:58')");
    auto tr = IBGetTransaction(&DB(), true, true);
    auto q = IBGetSQL(&DB(), tr.get(), "SELECT * FROM JSONTEST ORDER BY T");
    q->ExecQuery();
    struct Case {
        const char* column;
        int kind;
        const char* json;
    };
    const Case cases[] = {
        {"I", 0, "7"},
        {"S", 0, "-3"},
        {"N2", 0, "12.5"},  // dialect 1: a double
        {"N4", 0, "1.25"},  // a scaled small integer
        {"D", 0, "0.1"},
        {"F", 0, "2.5"},
        {"T", 1, "\"2024-03-05\""},  // midnight: the date alone
        {"C", 3, "\"a\\\"b\\\\c\""},
        {"CH", 3, "\"ab \""},
        {"BT", 3, "\"tekst\""},
        {"BB", 4, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const db::Field& field = q->FieldByName(c.column);
        EXPECT_EQ(IBFieldJSONKind(field), c.kind);
        TAITextBuilder builder;
        IBFieldToJSON(builder, field, IBFieldJSONKind(field));
        EXPECT_EQ(builder.GetText(), c.json);
    }
    EXPECT_EQ(IBFieldScale(q->FieldByName("N4")), -2);
    EXPECT_EQ(IBFieldSubType(q->FieldByName("BT")), 1);
    q->Next();
    ASSERT_FALSE(q->Eof());
    TAITextBuilder builder;
    IBFieldToJSON(builder, q->FieldByName("I"), 0);
    builder.Append(",");
    IBFieldToJSON(builder, q->FieldByName("T"), 1);
    EXPECT_EQ(builder.GetText(), "null,\"2024-12-31 23:59:58\"");
    q->Close();
    tr->Commit();
}

}  // namespace
}  // namespace orvix
