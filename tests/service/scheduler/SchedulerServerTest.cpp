// Through the Firebird server: the reader login, and events raised by another process.
#include "platform/db/Statement.h"
#include "platform/rtl/Win1250.h"
#include "service/config/PassDM.h"
#include "tests/support/SchedulerFixture.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

void InsertPassword(db::Database& conn, const char* value) {
    db::Transaction tr(conn);
    tr.StartTransaction();
    db::Statement q(conn, tr,
                    "INSERT INTO PARAMETRY (ID, NAME, WARTSTRING, IDOPERATORA, IDREPKOPIE) "
                    "VALUES (9100, 'C_KNF_SYSDBA_PASSWORD', :V, -1, GEN_ID(BAZA_NR, 0))");
    if (value) q.ParamByName("V").SetString(value);
    q.ExecQuery();
    tr.Commit();
}

}  // namespace

TEST_F(SchedulerTest, PasswordReaderFallsBackToTheDefaultForABlankValue) {
    struct Case {
        const char* name;
        bool row;
        const char* value;
        std::string expected;
    };
    const Case kCases[] = {
        {"stored value", true, "sekret", "sekret"},
        {"blank value", true, "   ", TSecrets{}.sysdba_default_password},
        {"null value", true, nullptr, TSecrets{}.sysdba_default_password},
        {"no row", false, nullptr, TSecrets{}.sysdba_default_password},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_SYSDBA_PASSWORD'");
        if (c.row) InsertPassword(*conn_, c.value);
        PassDM().Reset();
        TConfig config;
        ASSERT_TRUE(PassDM().ReadSysdbaPassword("", file_->Path(), config.secrets, config)) << PassDM().LastError();
        EXPECT_EQ(c.expected, PassDM().Password());
    }
    // Read once per process: a later change is not seen.
    Sql("UPDATE PARAMETRY SET WARTSTRING = 'inne' WHERE NAME = 'C_KNF_SYSDBA_PASSWORD'");
    TConfig config;
    ASSERT_TRUE(PassDM().ReadSysdbaPassword("", file_->Path(), config.secrets, config));
    EXPECT_EQ(TSecrets{}.sysdba_default_password, PassDM().Password());
    // The reader logs in with the reader login.
    for (const auto& call : ReadTestCalls(*conn_, "SP_INITCONNECTION")) {
        if (call.args.find("CONFIG") != std::string::npos) {
            EXPECT_EQ("PLANER", call.user_name);
        }
    }
}

TEST_F(SchedulerTest, ThroughTheServerThePasswordComesFromParametryAndPingsFromAnotherProcessAreAnswered) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    ServerDatabase server("sched-srv");
    auto admin = server.Connect();
    TSecrets secrets;
    // The reader login on the server; its password is the setting's default.
    EnsureServerLogin(server, secrets.reader_user, secrets.reader_password);
    InsertPassword(*admin, Server().sysdba_password.c_str());
    ExecSql(*admin,
            "INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
            "VALUES (9001, 'C_KNF_GRUPA_ADMIN', 7, -1, -1)");
    WriteIni(Server().Address() + ":", server.Path());
    StartScheduler();
    // Connecting needs the stored password: the built-in default is not the server's.
    ASSERT_TRUE(WaitLoaded());
    EventRecorder replies(*admin, {"ZWPING_REPLY"});
    // The peer's exit code is not asserted: under the leak checker the client library's own
    // allocations make it non-zero. The reply is what shows that the ping arrived.
    std::string output;
    RunProgram({DbPeerPath(), "post", server.Name(), "SYSDBA", Server().sysdba_password, "ZWPING"}, &output);
    EXPECT_TRUE(replies.WaitFor("ZWPING_REPLY")) << output;
    size_t config_sessions = 0;
    for (const auto& call : ReadTestCalls(*admin, "SP_INITCONNECTION"))
        if (call.args.find("ORVIX SRV - CONFIG") != std::string::npos) {
            ++config_sessions;
            EXPECT_EQ(Utf8ToWin1250("PLANER"), call.user_name);
        }
    EXPECT_EQ(1u, config_sessions);
    StopScheduler();
}

TEST_F(SchedulerTest, BuiltInLoginsAreSettings) {
    // Another reader login and another default password, given as settings, are the ones used.
    Sql("GRANT SELECT ON PARAMETRY TO CZYTELNIK");
    Sql("GRANT EXECUTE ON PROCEDURE SP_INITCONNECTION TO CZYTELNIK");
    Sql("GRANT USAGE ON GENERATOR BAZA_NR TO CZYTELNIK");
    Sql("DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_SYSDBA_PASSWORD'");
    InsertPassword(*conn_, "  ");
    TConfig config;
    config.secrets.reader_user = "CZYTELNIK";
    config.secrets.reader_password = "inne-haslo";
    config.secrets.sysdba_default_password = "zmienione";
    PassDM().Reset();
    ASSERT_TRUE(PassDM().ReadSysdbaPassword("", file_->Path(), config.secrets, config)) << PassDM().LastError();
    EXPECT_EQ("zmienione", PassDM().Password());
    size_t reader_sessions = 0;
    for (const auto& call : ReadTestCalls(*conn_, "SP_INITCONNECTION"))
        if (call.args.find("ORVIX SRV - CONFIG") != std::string::npos) {
            ++reader_sessions;
            EXPECT_EQ("CZYTELNIK", call.user_name);
        }
    EXPECT_EQ(1u, reader_sessions);

    // A login without the grants is refused: the reader fails and keeps nothing.
    config.secrets.reader_user = "OBCY";
    PassDM().Reset();
    EXPECT_FALSE(PassDM().ReadSysdbaPassword("", file_->Path(), config.secrets, config));
    EXPECT_EQ("", PassDM().Password());
    EXPECT_NE(std::string::npos, PassDM().LastError().find("no permission")) << PassDM().LastError();
}
