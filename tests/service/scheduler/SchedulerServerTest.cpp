// Through the Firebird server: the reader login, and events raised by another process.
#include "platform/db/Statement.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/PassDM.h"
#include "service/helpers/DebugLog.h"
#include "service/scheduler/Lista.h"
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

// A database on the server that the scheduler reaches: the reader login (its password the
// setting's default), the stored administrator password and the administrators' group. Answers
// the administrator's connection to it.
std::unique_ptr<db::Database> ReachableServerDatabase(const ServerDatabase& server) {
    auto admin = server.Connect();
    TSecrets secrets;
    EnsureServerLogin(server, secrets.reader_user, secrets.reader_password);
    InsertPassword(*admin, Server().sysdba_password.c_str());
    ExecSql(*admin,
            "INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
            "VALUES (9001, 'C_KNF_GRUPA_ADMIN', 7, -1, -1)");
    return admin;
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
    auto admin = ReachableServerDatabase(server);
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

// Through the server, on the CRM's own types: a schedule's interval is a date-time (1899-12-30
// 01:00 is one hour) that sets the runs, and the notice of a failed run reaches the administrators
// through SP_DODAJWIADOMOSC, whose subject and body come before the table and kind.
TEST_F(SchedulerTest, ThroughTheServerAnHourlyScheduleRunsAndAFailedRunNoticesTheAdministrators) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    ServerDatabase server("sched-hourly");
    auto admin = ReachableServerDatabase(server);
    // First run 2 h 10 min ago, every hour: the next run is 50 minutes ahead.
    const TDateTime first = ObetnijDoMinuty(clock_->Now()) - 130.0 / 1440;
    const TDateTime next = ObetnijDoMinuty(clock_->Now()) + 50.0 / 1440;
    ExecSql(*admin,
            "INSERT INTO ZWHARMONOGRAMY (ID, NAZWA, URUCHOMIENIE, INTERWAL, DNITYGODNIA, AKTYWNY, USUNIETY) "
            "VALUES (1, 'H', '" +
                FormatDateTime("yyyy-mm-dd hh:nn:ss", first) + "', '1899-12-30 01:00', 254, 1, 0)");
    ExecSql(*admin,
            "INSERT INTO ZWZADANIA (ID, NAZWA, TYP, PARAMETRY, IDHARMONOGRAMU, SERWER, POWIADAMIANIE, IDNEXT, "
            "TIMEOUT, AKTYWNE, USUNIETY) VALUES (61, 'Godzinne', " +
                std::to_string(static_cast<int>(kProbeType)) +
                ", 'result=1;err=zly wynik', 1, 'TESTHOST', 1, -1, 0, 1, 0)");
    WriteIni(Server().Address() + ":", server.Path());
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    auto rows = [&](const std::string& prefix) {
        std::vector<ZwlogRow> found;
        for (const auto& row : ReadZwlog(*admin))
            if (row.info.rfind(prefix, 0) == 0) found.push_back(row);
        return found;
    };
    const auto loaded = rows(std::string("Pobrano listę zadań"_w));
    ASSERT_EQ(1u, loaded.size());
    EXPECT_EQ(DefaultDateTimeText(next) + " Godzinne", loaded[0].infoful);

    // Not a minute early; at its time it runs, fails and tells the administrators.
    Advance(49 * 60);
    ASSERT_TRUE(WaitPasses());
    EXPECT_EQ(0, ProbeStarts());
    Advance(60);
    ASSERT_TRUE(WaitUntil([&] { return !rows(std::string("Zakończono z błędem"_w)).empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return orvix::testing::Scalar(*admin, "SELECT COUNT(*) FROM WIADOMOSCBODY") == 1; }));
    const std::string subject = RowText(*admin, "SELECT TEMAT FROM WIADOMOSCHEAD");
    EXPECT_EQ(0u, subject.rfind(std::string("Błąd podczas wykonywania zadania: \"Godzinne\" ["_w), 0))
        << Win1250ToUtf8(subject);
    EXPECT_EQ("7|1|-1|0|-1|1",
              RowText(*admin, "SELECT IDGRUPY, PRIORYTET, IDTABELI, IDRODZAJU, IDOBIEKTU, IDTYPU FROM WIADOMOSCHEAD"));
    EXPECT_EQ(1, orvix::testing::Scalar(*admin,
                                        "SELECT COUNT(*) FROM WIADOMOSCBODY B JOIN WIADOMOSCHEAD H ON H.ID = B.IDHEAD "
                                        "WHERE B.TRESC CONTAINING 'zly wynik' AND B.TRESC CONTAINING 'Baza danych: '"));
    EXPECT_TRUE(rows(std::string("Wyjątek systemowy"_w)).empty());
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
