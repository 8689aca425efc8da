/*
 * Drives the worker's service object inside the test process, with no database server: each test
 * writes an ini file or names a missing one, builds a TService1 on it and, in some, starts and
 * stops it. Results are read from three places: the service's own getters, the event-log entries
 * caught by the fixture's memory sink, and the debug_service.log in the temporary folder. The
 * event log, the mail TLS defaults and the SyncQueue are shared by the whole process, so tests put
 * back or drain what they change. The last test swaps in a stub service to check how RunService
 * handles a failing start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "mail/WyslijWiadomosc.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Win1250.h"
#include "service/scheduler/ServiceModule.h"
#include "tests/support/TempDir.h"
#include "workers/TaskModules.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace service_module_test {

// Each test gets its own temporary folder and its own sink, so counts and file contents start from
// nothing.
class ServiceModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        sink_ = std::make_shared<MemorySink>();
        EventLog::Instance().AddSink(sink_);
    }
    // The event log outlives the fixture; a sink left registered would go on collecting the
    // entries of later tests.
    void TearDown() override { EventLog::Instance().RemoveSink(sink_); }
    std::string WriteIni(const std::string& text) {
        // Binary mode keeps the caller's line ends as given. The temporary stream closes at the
        // end of this statement, so the file is complete before its path is returned. A second
        // call in the same test replaces the first text.
        std::ofstream(dir_ / "Worker.ini", std::ios::binary) << text;
        return (dir_ / "Worker.ini").string();
    }
    // Gives the text of each debug line without its time stamp and closing CR, so tests can
    // compare whole sequences whatever the clock says.
    std::vector<std::string> DebugLines() {
        std::ifstream in(dir_ / "debug_service.log", std::ios::binary);
        std::vector<std::string> texts;
        std::string line;
        while (std::getline(in, line)) {
            EXPECT_FALSE(line.empty());
            EXPECT_EQ(line.back(), '\r');  // lines end with CR LF
            // "dd.mm.yyyy hh:nn:ss text" (the time is left out at midnight)
            EXPECT_GT(line.size(), 12u);
            // A date, a space, one character of text and the CR make 13 characters, the shortest
            // line that can be cut up below.
            if (line.size() <= 12) continue;
            // With a time, the colon after the hour is at index 13 and the text starts at 20; with
            // the date alone it starts at 11. "01.02.2024 10:20:30 Stop" plus CR is 25 characters,
            // so 25 - 20 - 1 = 4 are taken: "Stop".
            size_t text_at = line[13] == ':' ? 20 : 11;
            texts.push_back(line.substr(text_at, line.size() - text_at - 1));
        }
        return texts;
    }

    test::TempDir temp_{"orvix-svc"};
    // Initialised from temp_, so it must stay declared after it.
    const fs::path dir_ = temp_.path;
    std::shared_ptr<MemorySink> sink_;
};

}  // namespace service_module_test

using namespace service_module_test;

TEST_F(ServiceModuleTest, MailCertificateSettingsApplyToEverySender) {
    const TMailTlsDefaults saved = MailTlsDefaults();
    RegisterTaskModules();
    TService1 service(
        WriteIni("[DB]\r\nDBFILE=x.fdb\r\n[MAIL]\r\nTLS_CA_FILE=/etc/orvix/ca.pem\r\nTLS_NO_VERIFY=1\r\n"));
    ASSERT_TRUE(service.ConfigRead());
    const TMailTlsDefaults applied = MailTlsDefaults();
    // The checks work on the copy, so the process-wide defaults can go back at once.
    SetMailTlsDefaults(saved);
    EXPECT_EQ(applied.ca_file, "/etc/orvix/ca.pem");
    EXPECT_TRUE(applied.no_verify);
    // A mailbox message takes them over.
    SetMailTlsDefaults(applied);
    // The message takes the defaults when it is constructed: they are restored on the next line,
    // yet its Tls must still hold the ini's values. The flag changes sense on the way, no_verify
    // true becoming verify false.
    TWyslijWiadomoscRec message({}, {}, {}, {}, {}, {}, {}, {}, u"", u"", false, 0, "", "", "", "");
    SetMailTlsDefaults(saved);
    EXPECT_EQ(message.Tls.ca_file, "/etc/orvix/ca.pem");
    EXPECT_FALSE(message.Tls.verify);
}

TEST_F(ServiceModuleTest, MissingConfigurationIsReportedOnceAndKeepsTheDesignTimeName) {
    const std::string missing = (dir_ / "missing.ini").string();
    const std::string text = "Nie można wczytać pliku konfiguracyjnego "_wa + missing + ": No such file or directory";
    TService1 service(missing);
    EXPECT_FALSE(service.ConfigRead());
    EXPECT_EQ(service.Name(), "Service1");
    EXPECT_EQ(service.Config().DIR, "");
    EXPECT_EQ(service.ConfigurationError(), text);
    EXPECT_EQ(sink_->Count(text), 1u);
    // It still starts and stops.
    service.Start();
    service.Stop(false);
    // Starting and stopping must not report the unreadable file a second time.
    EXPECT_EQ(sink_->Count(text), 1u);
    EXPECT_EQ(sink_->Count(std::string("Zatrzymanie usługi"_w)), 1u);
}

// What a newcomer's Worker.ini gets wrong is said once at creation, naming the file or folder and
// the reason: an error for a configuration that cannot serve (ConfigurationError, which --install
// refuses), a warning for a working folder that is not there.
TEST_F(ServiceModuleTest, ConfigurationProblemsNameTheFileOrFolderAndTheReason) {
    // A directory under an ini name exists but cannot be read as a file, which gives another
    // system reason than a missing one.
    const fs::path folder_ini = dir_ / "folder.ini";
    fs::create_directories(folder_ini);
    const std::string ini = (dir_ / "Worker.ini").string();
    const std::string missing_dir = (dir_ / "brak").string();
    const std::string no_database =
        "Plik konfiguracyjny "_wa + ini + " nie wskazuje bazy danych: DBPATH i DBFILE w sekcji [DB] są puste"_wa;
    struct Case {
        const char* name;
        std::string file_text;  // written to Worker.ini; empty: the folder is the configuration
        std::string error;      // empty: none
        std::string warning;    // about the working folder; empty: none
    };
    const Case kCases[] = {
        {"a folder in the file's place", "",
         "Nie można wczytać pliku konfiguracyjnego "_wa + folder_ini.string() + ": Is a directory", ""},
        {"no section DB", "[WORKER]\nNAME=OrvixBezBazy\n", no_database, ""},
        {"a host without a path", "[DB]\nDBHOST=127.0.0.1:\n", no_database, ""},
        {"the file alone", "[DB]\nDBHOST=\nDBFILE=crm.fdb\n", "", ""},
        {"the path alone", "[DB]\nDBPATH=/srv/bazy/crm.fdb\n", "", ""},
        {"a whole name in the host", "[DB]\nDBHOST=serwer:/srv/bazy/crm.fdb\n", "", ""},
        {"a working folder that is missing", "[DB]\nDBFILE=/srv/crm.fdb\nDIR=" + missing_dir + "\n", "",
         "Katalog roboczy "_wa + missing_dir + " (DIR) nie istnieje"},
        {"a working folder no PATHMAP entry covers", "[DB]\nDBFILE=/srv/crm.fdb\nDIR=C:\\Orvix\\\n", "",
         std::string("Katalog roboczy C:\\Orvix\\ (DIR) nie jest dostępny na tym komputerze: nie obejmuje go "
                     "żaden wpis sekcji [PATHMAP]"_w)},
        {"a working folder that is there", "[DB]\nDBFILE=/srv/crm.fdb\nDIR=" + dir_.string() + "\n", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The sink gathers the entries of all cases; those from this index on belong to the
        // current one.
        const size_t before = sink_->Entries().size();
        const std::string file = c.file_text.empty() ? folder_ini.string() : WriteIni(c.file_text);
        TService1 service(file);
        EXPECT_EQ(service.ConfigurationError(), c.error);
        std::vector<std::string> errors, warnings;
        const auto entries = sink_->Entries();
        for (size_t i = before; i < entries.size(); ++i) {
            const auto& e = entries[i];
            if (e.type == EventType::Error) errors.push_back(e.text);
            if (e.type == EventType::Warning) warnings.push_back(e.text);
        }
        // Comparing whole lists also fails on a repeated message or an unexpected extra one, which
        // a search for the text would let through.
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

TEST_F(ServiceModuleTest, StopWritesItsDebugLinesAndTheStopEvent) {
    std::string ini = WriteIni("[DB]\nDIR=" + dir_.string() + "\n[WORKER]\nNAME=Orvix Test\n");
    // The tests that read debug_service.log first put an empty debug_service.txt in the folder DIR
    // names, before the service is created.
    std::ofstream(dir_ / "debug_service.txt") << "";
    TService1 service(ini);
    EXPECT_EQ(service.Name(), "Orvix Test");
    service.Start();
    service.Stop(false);
    EXPECT_EQ(DebugLines(), (std::vector<std::string>{"Stop", "Stop 3", "Stop 4"}));
    auto entries = sink_->Entries();
    ASSERT_FALSE(entries.empty());
    // The stop event has to be the last entry, written under the name from the ini rather than the
    // built-in one.
    EXPECT_EQ(entries.back().text, "Zatrzymanie usługi"_w);
    EXPECT_EQ(entries.back().type, EventType::Information);
    EXPECT_EQ(entries.back().source, "Orvix Test");
    EXPECT_FALSE(service.SchedulerAbandoned());
}

TEST_F(ServiceModuleTest, ShutdownWritesDebugLinesButNoEvents) {
    std::string ini = WriteIni("[DB]\nDIR=" + dir_.string() + "\n");
    std::ofstream(dir_ / "debug_service.txt") << "";
    TService1 service(ini);
    service.Start();
    service.Stop(true);
    EXPECT_EQ(DebugLines(), (std::vector<std::string>{"Stop Shutdown", "Stop 3", "Stop 4"}));
    // A shutdown differs from a plain stop in two ways: its first debug line, and this missing
    // event.
    EXPECT_EQ(sink_->Count(std::string("Zatrzymanie usługi"_w)), 0u);
}

TEST_F(ServiceModuleTest, SchedulerNotEndingInTimeIsLeftAndReported) {
    std::string ini = WriteIni("[DB]\nDIR=" + dir_.string() + "\n");
    std::ofstream(dir_ / "debug_service.txt") << "";
    TService1 service(ini);
    // Keeps the test short, since Stop is meant to run out of time here.
    service.SetStopWaitMs(200);
    // The main thread is busy: the scheduler's first event-log line blocks it in a synchronised call.
    SyncQueue& sync = SyncQueue::Instance();
    // Makes this thread the one that has to serve synchronised calls. Until it calls
    // ProcessPending, the scheduler stays blocked.
    sync.SetMainThread();
    service.Start();
    while (sync.Pending() == 0) std::this_thread::yield();
    // The loop above has seen a queued call, so the scheduler is surely held when Stop begins to
    // wait; without it the thread might still end in time.
    service.Stop(false);
    EXPECT_TRUE(service.SchedulerAbandoned());
    // The timeout path has its own lines, and "Stop 3" and "Stop 4" do not appear.
    EXPECT_EQ(DebugLines(),
              (std::vector<std::string>{"Stop", "Stop WaitForSingleObject 1", "Stop WaitForSingleObject 2"}));
    EXPECT_EQ(sink_->Count(std::string("Timeout podczas zatrzymywania usługi"_w)), 1u);
    EXPECT_EQ(sink_->Count(std::string("Zatrzymanie usługi"_w)), 1u);
    // Runs the queued call and so frees the scheduler thread. It must come before
    // ReclaimAbandoned, which would otherwise wait for a thread that is itself waiting for this
    // one.
    sync.ProcessPending();
    EXPECT_TRUE(service.ReclaimAbandoned(5000));
    sync.Quit();
}

namespace {

// A service whose start fails the way a missing thread does.
class UnstartableService : public ServiceModule {
public:
    std::string Name() const override { return "OrvixNoThread"; }
    std::string DisplayName() const override { return Name(); }
    void Start() override { throw EThread("Thread creation error: Resource temporarily unavailable"); }
    // Counted so the test can show that a service which never started is not stopped either.
    void Stop(bool) override { ++stops; }
    int stops = 0;
};

}  // namespace

TEST_F(ServiceModuleTest, AServiceThatCannotStartSaysWhyAndEndsWithAFailureCode) {
    UnstartableService service;
    // RunService turns the exception into exit code 1 instead of letting it out, and logs it as
    // the step, the exception class and its message.
    EXPECT_EQ(1, RunService(service, ServiceOptions{}));
    EXPECT_EQ(0, service.stops);
    auto entries = sink_->Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("OrvixNoThread", entries[0].source);
    EXPECT_EQ(EventType::Error, entries[0].type);
    EXPECT_EQ("Start: EThread: Thread creation error: Resource temporarily unavailable", entries[0].text);
}
