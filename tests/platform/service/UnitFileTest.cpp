// The systemd unit --install writes: its text, its quoting, and what systemd-analyze says of it and
// of the example drop-ins in docs/systemd/.
#include <gtest/gtest.h>
#include <pwd.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "platform/rtl/Exception.h"
#include "platform/service/ServiceHost.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace unit_file_test {

using orvix::UnitFileText;
using orvix::test::ReadFile;
using orvix::test::RunProgram;
using orvix::test::SourcePath;

constexpr char kSystemdAnalyze[] = "/usr/bin/systemd-analyze";

// The unit of the default installation: the executable and Worker.ini in /opt/orvix.
std::string DefaultUnit(const std::string& exe = "/opt/orvix/orvix-worker") {
    return UnitFileText("Orvix", exe, "/opt/orvix/Worker.ini", "orvix", "orvix", {});
}

std::string LineOf(const std::string& text, const std::string& key) {
    auto at = text.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// The overall exposure systemd-analyze security gives, -1 when its answer has none.
double Exposure(const std::string& report) {
    std::smatch m;
    if (!std::regex_search(report, m, std::regex(R"(Overall exposure level for \S+: ([0-9.]+) (\S+))"))) return -1;
    return std::stod(m[1]);
}

}  // namespace unit_file_test

using namespace unit_file_test;

TEST(UnitFile, DefaultUnitMatchesGolden) {
    EXPECT_TRUE(orvix::test::MatchesGolden("orvix-worker.service", DefaultUnit()));
}

// A blank, a quote, a backslash, "%" (a specifier) or "$" (a variable) in a path stays part of its
// word; a line break cannot start a setting of its own.
TEST(UnitFile, PathsStayWholeWords) {
    struct Case {
        const char* exe;
        const char* exec_start;
    };
    const Case kCases[] = {
        {"/opt/orvix/orvix-worker", R"(ExecStart="/opt/orvix/orvix-worker" --config "/etc/W.ini")"},
        {"/opt/Orvix CRM/orvix-worker", R"(ExecStart="/opt/Orvix CRM/orvix-worker" --config "/etc/W.ini")"},
        {"/opt/a\" --config \"/tmp/x/w", R"(ExecStart="/opt/a\" --config \"/tmp/x/w" --config "/etc/W.ini")"},
        {"/opt/a\\b", R"(ExecStart="/opt/a\\b" --config "/etc/W.ini")"},
        {"/opt/100%/w$HOME", R"(ExecStart="/opt/100%%/w$$HOME" --config "/etc/W.ini")"},
        {"/opt/zażółć/orvix-worker", R"(ExecStart="/opt/zażółć/orvix-worker" --config "/etc/W.ini")"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(LineOf(UnitFileText("Orvix", c.exe, "/etc/W.ini", "orvix", "orvix", {}), "ExecStart"), c.exec_start);
    }
    std::string text = UnitFileText("50% Orvix", "/w", "/c", "orvix", "orvix", {"/srv/a b", "/srv/100%"});
    EXPECT_EQ(LineOf(text, "Description"), "Description=50%% Orvix");
    EXPECT_NE(text.find("ReadWritePaths=-\"/srv/a b\"\nReadWritePaths=-\"/srv/100%%\"\n"), std::string::npos) << text;
    for (auto [exe, config, folder] : {std::tuple{"/w\nUser=root", "/c", "/d"}, std::tuple{"/w", "/c\r", "/d"},
                                       std::tuple{"/w", "/c", "/d\nExecStartPre=/bin/sh"}}) {
        EXPECT_THROW(UnitFileText("Orvix", exe, config, "orvix", "orvix", {folder}), orvix::Exception);
    }
}

TEST(UnitFile, RootIsRefused) {
    EXPECT_THROW(UnitFileText("Orvix", "/w", "/c", "root", "root", {}), orvix::Exception);
    EXPECT_THROW(UnitFileText("Orvix", "/w", "/c", "0", "orvix", {}), orvix::Exception);
    EXPECT_THROW(UnitFileText("Orvix", "/w", "/c", "orvix", "root", {}), orvix::Exception);
    EXPECT_THROW(UnitFileText("Orvix", "/w", "/c", "000", "orvix", {}), orvix::Exception);
    EXPECT_THROW(UnitFileText("Orvix", "/w", "/c", "orvix", "00", {}), orvix::Exception);
    EXPECT_TRUE(orvix::IsRootAccount("root"));
    EXPECT_FALSE(orvix::IsRootAccount("daemon"));
    EXPECT_FALSE(orvix::IsRootAccount("1000"));
    EXPECT_FALSE(orvix::IsRootAccount("orvix-brak"));
}

TEST(UnitFile, AccountsSharedByManyDaemonsAreRefused) {
    struct Case {
        const char* user;
        const char* group;
        bool shared;
    };
    const Case kCases[] = {
        {"nobody", "nogroup", true}, {"orvix", "nogroup", true},  {"orvix", "nobody", true},
        {"65534", "orvix", true},    {"orvix", "65534", true},    {"_apt", "_apt", getpwnam("_apt") != nullptr},
        {"orvix", "orvix", false},   {"daemon", "daemon", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.user) + ":" + c.group);
        EXPECT_EQ(c.shared, orvix::IsSharedAccount(c.user, c.group));
        if (c.shared)
            EXPECT_THROW(UnitFileText("Orvix", "/w", "/c", c.user, c.group, {}), orvix::Exception);
        else
            EXPECT_NO_THROW(UnitFileText("Orvix", "/w", "/c", c.user, c.group, {}));
    }
}

// Service names map to unit names and lock files without collisions: "a/b", "a b" and "a_b" are
// three services, each byte a name cannot hold written as systemd-escape writes it ("\xNN"); names
// that differ only in case share a lock file, as a service manager compares names without case.
// systemd takes every unit name made so.
TEST(UnitFile, ServiceNamesMapToUnitsAndLockFilesWithoutCollisions) {
    struct Case {
        const char* name;
        const char* unit;
        const char* lock;
    };
    const Case kCases[] = {
        {"Orvix", "Orvix.service", ".orvix-orvix.pid"},    {"a/b", "a\\x2fb.service", ".orvix-a\\x2fb.pid"},
        {"a b", "a\\x20b.service", ".orvix-a\\x20b.pid"},  {"a_b", "a_b.service", ".orvix-a_b.pid"},
        {"A_B", "A_B.service", ".orvix-a_b.pid"},          {"a\\x20b", "a\\x5cx20b.service", ".orvix-a\\x5cx20b.pid"},
        {"a\tb", "a\\x09b.service", ".orvix-a\\x09b.pid"}, {".ukryta", "\\x2eukryta.service", ".orvix-.ukryta.pid"},
        {"a.b-c", "a.b-c.service", ".orvix-a.b-c.pid"},
    };
    std::set<std::string> units, locks;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.unit, orvix::UnitNameFor(c.name));
        EXPECT_EQ(std::string("/srv/x/") + c.lock, orvix::InstanceLockFile("/srv/x", c.name));
        units.insert(c.unit);
        locks.insert(c.lock);
    }
    EXPECT_EQ(std::size(kCases), units.size());
    EXPECT_EQ(std::size(kCases) - 1, locks.size());  // "A_B" is "a_b"

    if (!fs::exists(kSystemdAnalyze)) FAIL() << "systemd-analyze is missing: scripts/install-deps.sh installs it";
    orvix::test::TempDir dir("orvix-unit");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.unit);
        std::string out;
        const std::string path = dir.Write(c.unit, UnitFileText("Orvix", ORVIX_WORKER_EXE, "/c", "orvix", "orvix", {}));
        EXPECT_EQ(0, RunProgram({kSystemdAnalyze, "verify", path}, &out)) << out;
    }
}

// Both units (the default one and a second instance with folders of its own) pass systemd-analyze
// verify without a word and its offline security check at exposure 2.5; each example drop-in
// verifies too and costs what the closing lines print.
TEST(UnitFile, SystemdAnalyzeAcceptsTheUnitsAndTheDropIns) {
    if (!fs::exists(kSystemdAnalyze)) FAIL() << "systemd-analyze is missing: scripts/install-deps.sh installs it";
    orvix::test::TempDir dir("orvix-unit");
    // verify wants an executable that exists.
    const std::string units[][2] = {
        {"Orvix.service", DefaultUnit(ORVIX_WORKER_EXE)},
        {"Drugi.service", UnitFileText("Drugi", ORVIX_WORKER_EXE, "/opt/orvix/drugi/Worker.ini", "orvix", "orvix",
                                       {"/srv/drugi/", "/srv/dane"})},
    };
    double default_exposure = -1;
    for (const auto& [name, text] : units) {
        SCOPED_TRACE(name);
        std::string path = dir.Write(name, text);
        std::string out;
        EXPECT_EQ(RunProgram({kSystemdAnalyze, "verify", path}, &out), 0) << out;
        EXPECT_EQ(out, "");
        out.clear();
        EXPECT_EQ(RunProgram({kSystemdAnalyze, "security", "--offline=true", "--threshold=25", path}, &out), 0) << out;
        double exposure = Exposure(out);
        EXPECT_GE(exposure, 0) << out;
        EXPECT_LE(exposure, 2.5) << out;
        EXPECT_NE(out.find(" OK "), std::string::npos) << out;
        if (name == std::string("Orvix.service")) {
            default_exposure = exposure;
            std::cout << out;
        }
    }
    const fs::path drop_ins = SourcePath("docs/systemd");
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(drop_ins)) {
        if (entry.path().extension() != ".conf") continue;
        SCOPED_TRACE(entry.path().filename().string());
        fs::path unit_dir = dir.path / entry.path().stem();
        fs::create_directories(unit_dir / "Orvix.service.d");
        orvix::test::WriteFile(unit_dir / "Orvix.service", units[0][1]);
        fs::copy_file(entry.path(), unit_dir / "Orvix.service.d" / entry.path().filename());
        std::string out;
        EXPECT_EQ(RunProgram({kSystemdAnalyze, "verify", (unit_dir / "Orvix.service").string()}, &out), 0) << out;
        EXPECT_EQ(out, "");
        out.clear();
        RunProgram({kSystemdAnalyze, "security", "--offline=true", (unit_dir / "Orvix.service").string()}, &out);
        double exposure = Exposure(out);
        // A drop-in widens the sandbox for its feature, so the exposure can only grow.
        EXPECT_GT(exposure, default_exposure) << out;
        std::cout << "With " << entry.path().filename().string() << ": exposure " << exposure << "\n";
        ++checked;
    }
    EXPECT_EQ(checked, 3u);
}
