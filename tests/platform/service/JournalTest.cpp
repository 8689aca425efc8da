// The event log under systemd: the service started as systemd starts it (INVOCATION_ID set, the
// journal's socket at /run/systemd/journal/socket) sends each entry to the journal in its native
// protocol and nothing to syslog; started otherwise, it writes to syslog (/dev/log) alone. The
// test's sockets stand in for both, bound into a bubblewrap view of the machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tests/support/Datagrams.h"
#include "tests/support/Files.h"
#include "tests/support/Spawned.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace journal_test {

using orvix::test::Datagram;
using orvix::test::DatagramSocket;
using orvix::test::JournalFields;
using orvix::test::SpawnedProgram;

constexpr char kBwrap[] = "/usr/bin/bwrap";

struct Entry {
    std::string priority;
    std::string identifier;
    std::string message;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.priority << ", " << e.identifier << ", \"" << e.message << "\"}";
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kBwrap)) FAIL() << "bubblewrap (bwrap) is missing: scripts/install-deps.sh installs it";
        fs::create_directories(dir_ / "journal");
        journal_ = std::make_unique<DatagramSocket>(dir_ / "journal" / "socket");
        syslog_ = std::make_unique<DatagramSocket>(dir_ / "log");
        ASSERT_TRUE(journal_->Bound() && syslog_->Bound());
    }

    // The service in a view of the machine whose journal socket and /dev/log are the test's. The view
    // has a /run of its own: a machine without systemd running has no /run/systemd to mount over.
    std::unique_ptr<SpawnedProgram> Start(const std::vector<std::string>& args, bool under_systemd) {
        std::vector<std::string> argv = {kBwrap};
        for (const auto& a : orvix::test::BwrapRootWithoutTmp()) argv.push_back(a);
        argv.insert(
            argv.end(),
            {"--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp",
             // The program itself and the sanitizers' suppressions, wherever the trees are (/tmp too).
             "--ro-bind", fs::path(ORVIX_WORKER_EXE).parent_path().string(),
             fs::path(ORVIX_WORKER_EXE).parent_path().string(), "--ro-bind", orvix::test::SourcePath("scripts"),
             orvix::test::SourcePath("scripts"), "--bind", dir_.string(), dir_.string(), "--tmpfs", "/run", "--bind",
             (dir_ / "journal").string(), "/run/systemd/journal", "--bind", (dir_ / "log").string(), "/dev/log",
             "--unshare-ipc", "--unshare-uts", "--unshare-net", "--die-with-parent", "--new-session"});
        if (under_systemd) argv.insert(argv.end(), {"--setenv", "INVOCATION_ID", "6f1b5d0c9a8e4c2db1f3a5e7c9d0b2a4"});
        argv.push_back(ORVIX_WORKER_EXE);
        argv.insert(argv.end(), args.begin(), args.end());
        // The test run's Firebird client folder is in the /tmp the view hides: the engine uses the
        // machine's own, as under systemd.
        return std::make_unique<SpawnedProgram>(argv, dir_ / "out.txt",
                                                std::vector<std::string>{"INVOCATION_ID", "FIREBIRD", "FIREBIRD_LOCK"});
    }

    // SIGTERM to the service itself (bubblewrap's child), then its clean end.
    static void Stop(SpawnedProgram& service) {
        pid_t worker = orvix::test::FindDescendant(service.Pid(), "orvix-worker");
        ASSERT_NE(worker, 0);
        ASSERT_EQ(::kill(worker, SIGTERM), 0);
        ASSERT_EQ(service.Wait(orvix::testing::kWaitMs), 0) << service.Output();
    }

    // What reached a socket until now (after the program ended: all it sent).
    static std::vector<Datagram> Drain(DatagramSocket& socket) {
        std::vector<Datagram> all;
        while (auto d = socket.Receive(0)) all.push_back(*d);
        return all;
    }
    static Entry ToEntry(const Datagram& d) {
        auto fields = JournalFields(d.bytes);
        auto one = [&](const char* key) {
            return fields.count(key) == 1 ? fields.find(key)->second : "(" + std::to_string(fields.count(key)) + ")";
        };
        return {one("PRIORITY"), one("SYSLOG_IDENTIFIER"), one("MESSAGE")};
    }
    std::vector<Entry> JournalEntries() {
        std::vector<Entry> entries;
        for (const auto& d : Drain(*journal_)) entries.push_back(ToEntry(d));
        return entries;
    }

    orvix::test::TempDir temp_{"orvix-journal"};
    const fs::path dir_ = temp_.path;
    std::unique_ptr<DatagramSocket> journal_;
    std::unique_ptr<DatagramSocket> syslog_;
};

}  // namespace journal_test

using namespace journal_test;

// No Worker.ini: an error, then the scheduler's warning that it cannot connect, then the stop.
TEST_F(JournalTest, UnderSystemdAnErrorAWarningAndTheStopReachTheJournalAlone) {
    auto service = Start({"--config", "/nonexistent/Worker.ini"}, true);
    std::vector<Entry> entries;
    while (entries.size() < 2) {
        auto d = journal_->Receive(orvix::testing::kWaitMs);
        ASSERT_TRUE(d) << service->Output();
        entries.push_back(ToEntry(*d));
    }
    Stop(*service);
    for (const auto& e : JournalEntries()) entries.push_back(e);
    const std::string retry = "Błąd połączenia, następna proba: ";
    ASSERT_EQ(entries.size(), 3u);
    // The service keeps its first name when it has no Worker.ini.
    EXPECT_EQ(entries[0], (Entry{"3", "Service1",
                                 "Nie można wczytać pliku konfiguracyjnego /nonexistent/Worker.ini: No such file or "
                                 "directory"}));
    EXPECT_EQ(entries[1].priority, "4");
    EXPECT_EQ(entries[1].identifier, "Service1");
    EXPECT_EQ(entries[1].message.rfind(retry, 0), 0u) << entries[1].message;
    EXPECT_EQ(entries[2], (Entry{"6", "Service1", "Zatrzymanie usługi"}));
    EXPECT_TRUE(Drain(*syslog_).empty());
}

TEST_F(JournalTest, UnderSystemdWarningsAndMultiLineTextsAreOneEntryEach) {
    std::string ini = temp_.Write("Worker.ini", "[DB]\nDBHOST=\nDBPATH=" + dir_.string() +
                                                    "/brak/\nDBFILE=baza.fdb\nDIR=" + dir_.string() +
                                                    "/\n[WORKER]\nNAME=OrvixJ\n[PATHMAP]\nD:\\Zle=wzgledna\n");
    auto service = Start({"--config", ini, "--foreground"}, true);
    // The database cannot be opened: the connection's error, several lines from Firebird, is one
    // entry; then the stop.
    std::vector<Entry> entries;
    auto multi_line = [&] {
        for (const auto& e : entries)
            if (e.message.find('\n') != std::string::npos) return true;
        return false;
    };
    while (!multi_line()) {
        auto d = journal_->Receive(orvix::testing::kWaitMs);
        ASSERT_TRUE(d) << service->Output() << ::testing::PrintToString(entries);
        entries.push_back(ToEntry(*d));
    }
    Stop(*service);
    for (const auto& e : JournalEntries()) entries.push_back(e);

    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries.front(),
              (Entry{"4", "OrvixJ",
                     "PATHMAP: D:\\Zle=wzgledna: wpis pominięty (potrzebny dysk lub udział UNC i bezwzględna ścieżka "
                     "folderu)"}));
    EXPECT_EQ(entries.back(), (Entry{"6", "OrvixJ", "Zatrzymanie usługi"}));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.message);
        EXPECT_EQ(e.identifier, "OrvixJ");
        EXPECT_TRUE(e.priority == "4" || e.priority == "6");
        EXPECT_EQ(e.message.find('\r'), std::string::npos);
    }
    // The console still gets every entry with --foreground.
    EXPECT_NE(service->Output().find("OrvixJ [information] Zatrzymanie usługi"), std::string::npos);
    EXPECT_TRUE(Drain(*syslog_).empty());
}

TEST_F(JournalTest, WithoutSystemdTheEntriesGoToSyslogAlone) {
    auto service = Start({"--config", "/nonexistent/Worker.ini"}, false);
    std::vector<std::string> lines;
    while (lines.size() < 2) {
        auto d = syslog_->Receive(orvix::testing::kWaitMs);
        ASSERT_TRUE(d) << service->Output();
        lines.push_back(d->bytes);
    }
    Stop(*service);
    for (const auto& d : Drain(*syslog_)) lines.push_back(d.bytes);
    EXPECT_TRUE(Drain(*journal_).empty());
    ASSERT_EQ(lines.size(), 3u);
    // Facility daemon (3): error 3 * 8 + 3, warning 3 * 8 + 4, information 3 * 8 + 6.
    struct Case {
        const char* prefix;
        const char* text;
    };
    const Case kCases[] = {{"<27>", "]: Nie można wczytać pliku konfiguracyjnego"},
                           {"<28>", "]: Błąd połączenia, następna proba: "},
                           {"<30>", "]: Zatrzymanie usługi"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind(kCases[i].prefix, 0), 0u);
        EXPECT_NE(lines[i].find(" Service1["), std::string::npos);
        EXPECT_NE(lines[i].find(kCases[i].text), std::string::npos);
    }
}

// The service's name is Windows-1250 inside, like all its text: the syslog identifier and the
// console's lines carry it in UTF-8, as the journal does.
TEST_F(JournalTest, ANameWithPolishLettersIsUtf8InSyslogAndOnTheConsole) {
    const std::string ini = temp_.Write("Worker.ini", "[DB]\nDIR=" + dir_.string() + "\n[WORKER]\nNAME=Usługa Łódź\n");
    auto service = Start({"--config", ini, "--foreground"}, false);
    auto first = syslog_->Receive(orvix::testing::kWaitMs);
    ASSERT_TRUE(first) << service->Output();
    Stop(*service);
    EXPECT_NE(first->bytes.find(" Usługa Łódź["), std::string::npos) << first->bytes;
    EXPECT_NE(service->Output().find("Usługa Łódź [error] Plik konfiguracyjny " + ini), std::string::npos)
        << service->Output();
}
