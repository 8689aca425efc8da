#include "tests/support/SchedulerFixture.h"

#include <cstdio>

#include "platform/db/Statement.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/PassDM.h"
#include "service/scheduler/Lista.h"

namespace orvix::testing {

void SchedulerTest::SetUp() {
    // Five seconds into a minute, so runs planned a minute ahead fall due after 55 seconds.
    clock_ = std::make_shared<FakeClock>(ObetnijDoMinuty(orvix::Now()) + 5.0 / 86400);
    sink_ = std::make_shared<MemorySink>();
    dir_ = std::filesystem::path(UniquePath("sched", ""));
    std::filesystem::create_directories(dir_);
    file_ = std::make_unique<TempDatabase>("sched");
    conn_ = file_->Connect();
    Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
        "VALUES (9001, 'C_KNF_GRUPA_ADMIN', 7, -1, -1)");
    ResetProbeState();
    PassDM().Reset();  // the password is read once per process
    RegisterProbeModule();
    WriteIni("", file_->Path());
}

void SchedulerTest::TearDown() {
    StopScheduler();
    if (HasFailure()) {
        // What the service said, for the failure's story.
        for (const auto& entry : sink_->Entries())
            std::fprintf(stderr, "event log %d: %s\n", static_cast<int>(entry.type), Win1250ToUtf8(entry.text).c_str());
        try {
            if (conn_)
                for (const auto& row : ReadZwlog(*conn_))
                    std::fprintf(stderr, "ZWLOG %d task %d: %s | %s\n", row.id, row.task_id,
                                 Win1250ToUtf8(row.info).c_str(), Win1250ToUtf8(row.infoful).c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ZWLOG not read: %s\n", e.what());
        }
    }
    ReleaseDeafModules();
    EXPECT_TRUE(thWokerBase::WaitForAllThreads(20000));
    conn_.reset();
    file_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void SchedulerOnServerTest::SetUp() {
    SchedulerTest::SetUp();
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    Prepare(Server());
}

void SchedulerOnServerTest::TearDown() {
    StopScheduler();
    conn_.reset();
    database_.reset();
    SchedulerTest::TearDown();
}

void SchedulerOnServerTest::Prepare(const ServerInfo& server) {
    database_ = std::make_unique<ServerDatabase>("sched", "planer", server);
    TSecrets secrets;
    EnsureServerLogin(*database_, secrets.reader_user, secrets.reader_password);
    Reconnect();
    Sql("INSERT INTO PARAMETRY (ID, NAME, WARTSTRING, IDOPERATORA, IDREPKOPIE) VALUES (9100, "
        "'C_KNF_SYSDBA_PASSWORD', '" +
        server.sysdba_password + "', -1, GEN_ID(BAZA_NR, 0))");
    Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
        "VALUES (9001, 'C_KNF_GRUPA_ADMIN', 7, -1, -1)");
    WriteIni(server.Address() + ":", database_->Path());
}

void SchedulerTest::WriteIni(const std::string& host, const std::string& full_path, const std::string& db_lines) {
    std::filesystem::path p(full_path);
    ini_ = (dir_ / "Worker.ini").string();
    std::ofstream(ini_, std::ios::binary) << "[DB]\nDBHOST=" << host << "\nDBPATH=" << p.parent_path().string()
                                          << "/\nDBFILE=" << p.filename().string() << "\nDIR=" << dir_.string() << "\n"
                                          << db_lines << "[WORKER]\nNAME=OrvixTest\nCOMPUTERNAME=TESTHOST\n";
}

void SchedulerTest::StartScheduler() {
    TConfig config;
    config.ini_file = ini_;
    SchedulerOptions options;
    options.clock = clock_;
    options.make_worker = make_worker_;
    auto sink = sink_;
    scheduler_ = std::make_unique<ThMainThread>(
        config,
        [sink](const std::string& text, EventType kind) {
            sink->Write({"OrvixTest", kind, text});
        },
        options);
    ASSERT_TRUE(scheduler_->WaitStarted(kWaitMs));
}

void SchedulerTest::StopScheduler() {
    if (!scheduler_) return;
    scheduler_->Terminate();
    EXPECT_TRUE(scheduler_->WaitFor(kWaitMs));
    scheduler_.reset();
}

void SchedulerTest::InsertTask(const TaskRow& t) {
    TDateTime first = clock_->Now() + t.first_run_offset;
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement h(*conn_, tr,
                    "INSERT INTO ZWHARMONOGRAMY (ID, NAZWA, URUCHOMIENIE, INTERWAL, DNITYGODNIA, PRZERWAOD, PRZERWADO, "
                    "AKTYWNY, USUNIETY) VALUES (:ID, 'H', :U, :I, :D, :PO, :PD, 1, 0)");
    h.ParamByName("ID").SetInteger(t.id);
    h.ParamByName("U").SetDateTime(first);
    h.ParamByName("I").SetDateTime(t.interval);  // a date-time: its distance from 1899-12-30
    h.ParamByName("D").SetInteger(t.days);
    h.ParamByName("PO").SetDouble(t.break_from);
    h.ParamByName("PD").SetDouble(t.break_to);
    h.ExecQuery();
    db::Statement z(*conn_, tr,
                    "INSERT INTO ZWZADANIA (ID, NAZWA, TYP, OPCJE, PARAMETRY, IDHARMONOGRAMU, SERWER, POWIADAMIANIE, "
                    "WYKLUCZENIA, IDNEXT, TIMEOUT, AKTYWNE, USUNIETY) VALUES (:ID, :N, :T, 0, :P, :ID, :S, :POW, :W, "
                    ":NX, :TO, 1, 0)");
    z.ParamByName("ID").SetInteger(t.id);
    z.ParamByName("N").SetString(Utf8ToWin1250(t.name));
    z.ParamByName("T").SetInteger(t.typ);
    z.ParamByName("P").SetString(Utf8ToWin1250(t.parameters));
    z.ParamByName("S").SetString(t.server);
    z.ParamByName("POW").SetInteger(t.notifications);
    z.ParamByName("W").SetString(t.exclusions);
    z.ParamByName("NX").SetInteger(t.next);
    z.ParamByName("TO").SetInteger(t.timeout);
    z.ExecQuery();
    tr.Commit();
}

void SchedulerTest::InsertTool(int id, const std::string& script) {
    const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text=")" + script +
                            R"("><TfrxReportPage Name="P"/></TfrxReport>)";
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement st(*conn_, tr, "INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK) VALUES (:ID, 'Narzędzie', :W)");
    st.ParamByName("ID").SetInteger(id);
    st.ParamByName("W").SetBlob(xml);
    st.ExecQuery();
    tr.Commit();
}

std::string SchedulerTest::ScalarText(const std::string& sql) {
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement q(*conn_, tr, sql);
    q.ExecQuery();
    std::string v = q.Eof() ? std::string() : q.Fields(0).AsString();
    q.Close();
    tr.Commit();
    return v;
}

void SchedulerTest::PostEvent(const std::string& name) {
    db::Transaction tr(*conn_);
    tr.StartTransaction();
    db::Statement q(*conn_, tr, "EXECUTE PROCEDURE EVENT(:N)");
    q.ParamByName("N").SetString(name);
    q.ExecQuery();
    tr.Commit();
}

ZwlogRow SchedulerTest::FindLogRow(int task_id, const std::string& info_prefix) {
    ZwlogRow last;
    for (const auto& row : Log(task_id))
        if (row.info.rfind(info_prefix, 0) == 0) last = row;
    return last;
}

bool SchedulerTest::WaitLogRow(int task_id, const std::string& info_prefix, int timeout_ms) {
    return WaitUntil([&] { return FindLogRow(task_id, info_prefix).id != 0; }, timeout_ms);
}

bool SchedulerTest::WaitEnded(int task_id) {
    // The end is written before the worker's thread ends and the scheduler lets the task go: a
    // start asked for in between is refused as "already running".
    return WaitUntil([&] {
        return Scalar("SELECT COUNT(*) FROM ZWZADANIA WHERE OSTATNIKONIEC IS NOT NULL AND ID = " +
                      std::to_string(task_id)) == 1 &&
               (!scheduler_ || !scheduler_->TaskRunning(task_id));
    });
}

bool SchedulerTest::WaitLoaded(int loads) {
    return WaitUntil([&] { return scheduler_ && scheduler_->LoadCount() >= loads; }) &&
           scheduler_->WaitPasses(1, kWaitMs);
}

bool SchedulerTest::WaitEventsArmed(int timeout_ms) {
    EventRecorder replies(*conn_, {"ZWPING_REPLY"});
    return WaitUntil(
        [&] {
            PostEvent("ZWPING");
            return replies.WaitFor("ZWPING_REPLY", 1, std::chrono::milliseconds(300));
        },
        timeout_ms);
}

size_t SchedulerTest::EventLogCount(const std::string& prefix) {
    size_t n = 0;
    for (const auto& e : sink_->Entries()) n += e.text.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

}  // namespace orvix::testing
