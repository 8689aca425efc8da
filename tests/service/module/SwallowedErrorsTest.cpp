// Database errors that the service turns into a refusal, a default or nothing keep that answer
// and leave one warning in the event log.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/DBSession.h"
#include "service/config/IBUtils.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "service/config/Uprawnienia.h"
#include "service/module/BaseUnit.h"
#include "service/module/WorkerServices.h"
#include "tests/support/DbTestSupport.h"

namespace orvix {
namespace {

using testing::ExecSql;
using testing::TempDatabase;

class TdmSwallowProbe : public TdmBase {
public:
    using TdmBase::TdmBase;
    bool SprawdzKonfiguracje() override { return true; }
    AnsiString KonfiguracjaKomunikat() override { return {}; }
    int DoWork() override { return kResultSuccess; }
};

struct Env {
    db::Database& db;
    TdmBase& module;
};

TEST(SwallowedDatabaseErrors, KeepTheSystemsAnswerAndLogOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> break_sql;  // what goes wrong in the database
        std::function<std::string(Env&)> call;
        std::string answer;
        std::string logged;  // the start of the one warning
    };
    const Case kCases[] = {
        {"lock refused",
         {"DROP PROCEDURE SP_ZALOZBLOKADE"},
         [](Env& env) {
             int lock_id = 0;
             bool taken = ZalozBlokade(env.db, 1, 5, lock_id);
             return std::to_string(taken) + " " + std::to_string(lock_id);
         },
         "0 -1",
         "ZalozBlokade(1, 5): EDatabaseError: "},
        {"right refused",
         {"DROP PROCEDURE SP_OPERATORMAUPRAWUZYTKOWNIKA"},
         [](Env& env) {
             IBThreadDB_Register(&env.db);
             bool granted = OperatorMaUprawnienie(7, 12);
             IBThreadDB_Unregister();
             return std::to_string(granted);
         },
         "0",
         "OperatorMaUprawnienie(7, 12): EDatabaseError: "},
        {"session not registered",
         {"DROP PROCEDURE SP_INITCONNECTION"},
         [](Env& env) {
             InitConnection(env.db, "ORVIX SRV - TASK", env.module.Config());
             return std::string("connected ") + std::to_string(env.db.Connected());
         },
         "connected 1",
         "InitConnection ORVIX SRV - TASK: EDatabaseError: "},
        {"scalar default",
         {},
         [](Env& env) { return std::to_string(env.module.ScalarSQL("SELECT NIEMA FROM RDB$DATABASE", -5)); },
         "-5",
         "TdmBase.ScalarSQL: EDatabaseError: "},
        {"parameter row that cannot be read keeps the default",
         {"INSERT INTO PARAMETRY (ID, NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER) "
          "VALUES (1, 'C_KNF_GRUPA_ADMIN', -1, -1, 7)",
          "ALTER FUNCTION FN_BLBSIZE (B BLOB SUB_TYPE 1 SEGMENT SIZE 80) RETURNS INTEGER AS "
          "BEGIN RETURN CAST('x' AS INTEGER); END"},
         [](Env& env) {
             TParametry set(ParametryDefinitions());
             set.BindService(env.db, 0);
             return set.GetValue("C_KNF_GRUPA_ADMIN").AsString();
         },
         "-1",
         "TParametry C_KNF_GRUPA_ADMIN: EDatabaseError: "},
        {"lock removal on a lost connection",
         {},
         [](Env& env) {
             env.db.ForceClose();
             UsunBlokade(env.db, 3);
             return std::string("done");
         },
         "done",
         "UsunBlokade(3): EDatabaseError: "},
    };
    auto sink = std::make_shared<MemorySink>();
    EventLog::Instance().AddSink(sink);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDatabase file("swallow");
        auto db = file.Connect();
        for (const auto& sql : c.break_sql) ExecSql(*db, sql);
        TModuleArgs args;
        args.config.DBHOST = "";
        args.config.DBPATH = "";
        args.config.DBFILE = file.Path();
        TdmSwallowProbe module(args);
        ASSERT_TRUE(module.Connect());
        Env env{*db, module};
        const size_t before = sink->Entries().size();
        EXPECT_EQ(c.answer, c.call(env));
        auto entries = sink->Entries();
        ASSERT_EQ(before + 1, entries.size());
        EXPECT_EQ(0u, entries.back().text.rfind(c.logged, 0)) << Win1250ToUtf8(entries.back().text);
        EXPECT_EQ(EventType::Warning, entries.back().type);
    }
    EventLog::Instance().RemoveSink(sink);
}

}  // namespace
}  // namespace orvix
