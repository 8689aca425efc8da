// The files the programs' command lines name (the script, the template, the password file, the
// configuration, orvix-mkdb's extra scripts), given what is no file to read: a fifo nobody writes to,
// /dev/zero and a socket. Each program ends with its error instead of waiting for a writer or reading
// without end, and the stop signal ends a read of a terminal that never ends by itself. A pipe still
// gives what its writer wrote.
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TricklingTerminal.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using orvix::ChildProcess;
using orvix::test::TempDir;

// Only ends a program that would hang.
constexpr int kBoundMs = 60000;

struct Ended {
    bool ended = false;
    int exit_code = -1;
    std::string err;
};

// The program under a bound of its memory, so that one that reads without end fails instead of
// taking the machine's (not under the sanitizers, whose shadow memory the bound would refuse).
std::vector<std::string> Bounded(std::vector<std::string> argv) {
#if !defined(ORVIX_ADDRESS_SANITIZER) && !defined(__SANITIZE_THREAD__)
    argv.insert(argv.begin(), {"prlimit", "--data=2147483648", "--"});
#endif
    return argv;
}

Ended RunBounded(const std::vector<std::string>& argv) {
    auto child = ChildProcess::Spawn(Bounded(argv));
    Ended run;
    run.ended = child->Wait(kBoundMs);
    if (!run.ended) {
        child->KillGroup();
        return run;
    }
    child->ReadPipes();
    run.exit_code = child->ExitCode();
    run.err = child->TakeError();
    return run;
}

TEST(ToolReaders, WhatIsNoFileEndsTheProgramWithItsError) {
    TempDir dir("orvix-tool-readers");
    const fs::path fifo = dir.path / "kolejka", zero = dir.path / "zera", socket = dir.path / "gniazdo";
    ASSERT_TRUE(orvix::test::MakeFifo(fifo));
    fs::create_symlink("/dev/zero", zero);
    orvix::test::BoundSocket bound(socket);
    ASSERT_TRUE(bound.Bound());
    const std::string script = dir.Write("s.pas", "begin WriteLn('ran'); end.");
    const std::string out = (dir.path / "w.pdf").string();
    // No database is reached or made: each file is read before the program connects.
    const std::string database = (dir.path / "brak.fdb").string();

    struct Reader {
        const char* name;
        std::vector<std::string> argv;  // F stands for the file under test
        int exit_code;
        std::string error;        // what standard error says, the file's name after it
        bool files_only = false;  // a configuration: a regular file or nothing
    };
    const Reader kReaders[] = {
        {"orvix-script FILE", {ORVIX_SCRIPT_TOOL, "F"}, 66, "orvix-script: cannot open "},
        {"orvix-script FILE --database",
         {ORVIX_SCRIPT_TOOL, "F", "--database", database},
         66,
         "orvix-script: cannot open "},
        {"orvix-script --password-file",
         {ORVIX_SCRIPT_TOOL, script, "--database", database, "--password-file", "F"},
         2,
         "orvix-script: cannot read the password file "},
        {"orvix-script --config",
         {ORVIX_SCRIPT_TOOL, script, "--database", database, "--config", "F"},
         66,
         "orvix-script: cannot read the configuration ",
         true},
        {"orvix-mkdb --extra", {ORVIX_MKDB_EXE, database, "--extra", "F"}, 1, "orvix-mkdb: Cannot read "},
        {"orvix-print --template",
         {ORVIX_PRINT_TOOL, "--template", "F", "--out", out},
         2,
         "orvix-print: cannot read the template file "},
        {"orvix-print --password-file",
         {ORVIX_PRINT_TOOL, "--template", script, "--out", out, "--database", database, "--password-file", "F"},
         2,
         "orvix-print: cannot read the password file "},
    };
    struct Target {
        fs::path path;
        std::string reason, files_only_reason;  // after the file's name
    };
    const Target kTargets[] = {
        {fifo, "Nothing was written to the pipe", "Not a regular file but a fifo"},
        {zero, "More than 16 MiB from a character device", "Not a regular file but a character device"},
        {socket, "Not a regular file but a socket", "Not a regular file but a socket"},
    };
    for (const Reader& reader : kReaders) {
        for (const Target& target : kTargets) {
            SCOPED_TRACE(std::string(reader.name) + " of " + target.path.filename().string());
            std::vector<std::string> argv = reader.argv;
            for (std::string& a : argv)
                if (a == "F") a = target.path.string();
            const Ended run = RunBounded(argv);
            ASSERT_TRUE(run.ended) << "the read did not end";
            EXPECT_EQ(reader.exit_code, run.exit_code) << run.err;
            const std::string& reason = reader.files_only ? target.files_only_reason : target.reason;
            EXPECT_NE(std::string::npos, run.err.find(reader.error + target.path.string() + ": " + reason)) << run.err;
            EXPECT_FALSE(fs::exists(out));
            EXPECT_FALSE(fs::exists(database));
        }
    }
}

// A pipe, as `--password-file <(...)` and `orvix-script /dev/stdin` give one, is read to its end.
TEST(ToolReaders, APipeGivesWhatItsWriterWrote) {
    auto child = ChildProcess::Spawn(
        {"/bin/sh", "-c",
         std::string("printf \"begin WriteLn('z potoku'); end.\" | ") + ORVIX_SCRIPT_TOOL + " /dev/stdin"});
    ASSERT_TRUE(child->Wait(kBoundMs));
    child->ReadPipes();
    EXPECT_EQ(0, child->ExitCode()) << child->TakeError();
    EXPECT_EQ("z potoku\n", child->TakeOutput());
}

// The stop signal ends a read of a command line's file that never ends by itself: the --database form
// of orvix-script with exit code 3, nothing run; orvix-print, which reads its files before it takes
// the signals, by the signal itself, no PDF.
TEST(ToolReaders, StopSignalEndsAReadOfTheCommandLinesFile) {
    TempDir dir("orvix-tool-readers-stop");
    const std::string script = dir.Write("s.pas", "begin WriteLn('ran'); end.");
    const std::string database = (dir.path / "brak.fdb").string();
    const std::string out = (dir.path / "w.pdf").string();
    struct Case {
        const char* name;
        std::vector<std::string> argv;  // T stands for the terminal
        bool by_the_signal;             // ended by SIGTERM itself, not with exit code 3
    };
    const Case kCases[] = {
        {"orvix-script: the script file", {ORVIX_SCRIPT_TOOL, "T", "--database", database}, false},
        {"orvix-script: the password file",
         {ORVIX_SCRIPT_TOOL, script, "--database", database, "--password-file", "T"},
         false},
        {"orvix-print: the template", {ORVIX_PRINT_TOOL, "--template", "T", "--out", out}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orvix::test::TricklingTerminal terminal;
        ASSERT_TRUE(terminal.Ready());
        std::vector<std::string> argv = c.argv;
        for (std::string& a : argv)
            if (a == "T") a = terminal.Path().string();
        auto child = ChildProcess::Spawn(Bounded(argv));
        ASSERT_TRUE(orvix::testing::WaitUntil([&] { return terminal.Taken() >= 3; }))
            << "the program does not read the terminal";
        ::kill(child->Pid(), SIGTERM);
        if (!child->Wait(kBoundMs)) {
            ADD_FAILURE() << "the read did not end on the stop";
            child->KillGroup();
            continue;
        }
        child->ReadPipes();
        const std::string err = child->TakeError();
        EXPECT_EQ("", child->TakeOutput());
        EXPECT_FALSE(std::filesystem::exists(out));
        if (c.by_the_signal) {
            EXPECT_EQ(SIGTERM, child->TermSignal()) << err;
            continue;
        }
        EXPECT_EQ(3, child->ExitCode()) << err;
        EXPECT_NE(std::string::npos, err.find("orvix-script: stopped by SIGTERM")) << err;
    }
}

}  // namespace
