// The process runner of the AI tools against real programs, the podman machine check against a
// script that answers as podman does on hosts where it runs in a virtual machine (none can run
// here), and prog_run_py in real containers of the run's podman peer (scripts/peers/podman.sh).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "WorkDirTestSupport.h"
#include "ai/workdir/ProgRun.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/CommandLine.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/WaitUntil.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;

// How long a test lets podman take for what a busy machine makes slow (making and removing a
// container); a condition that holds ends the wait at once.
constexpr int kSlowPodmanMs = 300000;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string Utf8(const AnsiString& text) { return Win1250ToUtf8(text); }

// ---- RunProcessCaptured ----

TEST(RunProcessCaptured, OutputsInputAndExitCodes) {
    struct Case {
        const char* name;
        std::string program;
        std::string arguments;
        std::string input_utf8;
        std::string out_utf8;
        std::string err_utf8;
        int exit_code;
    };
    const Case cases[] = {
        {"stdin comes back", "/bin/cat", "", "zażółć gęślą\njaźń", "zażółć gęślą\njaźń", "", 0},
        {"quoted arguments stay one", "/bin/sh", R"(-c "printf '%s|' ""$@""; exit 3" sh "a b" c)", "", "a b|c|", "", 3},
        {"stderr apart", "/bin/sh", R"(-c "echo out; echo ł >&2")", "", "out\n", "ł\n", 0},
        {"ended by a signal", "/bin/sh", R"(-c "kill -9 $$")", "", "", "", 128 + 9},
        {"no input at all", "/bin/cat", "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedRun run;
        ASSERT_TRUE(RunProcessCaptured(Utf8ToWin1250(c.program), Utf8ToWin1250(c.arguments), {},
                                       Utf8ToWin1250(c.input_utf8), testing::kWaitMs, nullptr, run))
            << Utf8(run.error);
        EXPECT_EQ(c.out_utf8, Utf8(run.std_out));
        EXPECT_EQ(c.err_utf8, Utf8(run.std_err));
        EXPECT_EQ(c.exit_code, run.exit_code);
        EXPECT_EQ("", run.error);
    }
}

TEST(RunProcessCaptured, MoreThanAPipeOfOutputOnBothStreamsWhileInputIsStillBeingRead) {
    // 1 MB in, echoed to both streams line by line: a runner that wrote all input before reading,
    // or read one stream to its end first, would block with the child.
    std::string input;
    for (int i = 0; input.size() < 1000000; ++i) input += "wiersz " + std::to_string(i) + "\n";
    CapturedRun run;
    ASSERT_TRUE(RunProcessCaptured({"/bin/sh", "-c", "tee /dev/stderr"}, {}, input, testing::kWaitMs, nullptr, run))
        << Utf8(run.error);
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ(input.size(), run.std_out.size());
    EXPECT_TRUE(run.std_out == input);
    EXPECT_TRUE(run.std_err == input);
}

TEST(RunProcessCaptured, WorkingFolderIsUsed) {
    TempDir dir("orvix-capture");
    CapturedRun run;
    ASSERT_TRUE(RunProcessCaptured({"/bin/pwd"}, Utf8ToWin1250(dir.path.string()), {}, 0, nullptr, run));
    EXPECT_EQ(fs::canonical(dir.path).string() + "\n", run.std_out);
}

TEST(RunProcessCaptured, TimeLimitEndsTheGroupAndKeepsWhatWasWritten) {
    TempDir dir("orvix-capture");
    const auto grandchild_pid = dir.path / "pid";
    CapturedRun run;
    // The shell has to start its sleep and write before the limit: a few seconds, which a busy
    // machine's start of a shell does not use up.
    EXPECT_FALSE(RunProcessCaptured(
        {"/bin/sh", "-c", "sleep 60 & echo $! > " + grandchild_pid.string() + "; echo started; wait"}, {}, {}, 5500,
        nullptr, run));
    EXPECT_EQ("Przekroczono limit czasu (5s).", run.error);
    EXPECT_EQ("started\n", run.std_out);
    EXPECT_EQ(1, run.exit_code);
    // The sleep the shell started went with it.
    const pid_t pid = std::stoi(ReadFile(grandchild_pid));
    EXPECT_TRUE(testing::WaitUntil([&] {
        std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        return stat.empty() || stat.find(") Z ") != std::string::npos;
    }));
}

TEST(RunProcessCaptured, AbortFlagFromAnotherThreadEndsTheProgram) {
    TempDir dir("orvix-capture");
    const auto ready = dir.path / "ready";
    std::atomic<bool> abort{false};
    std::thread setter([&] {
        testing::WaitUntil([&] { return fs::exists(ready); });
        abort = true;
    });
    CapturedRun run;
    const bool ok = RunProcessCaptured({"/bin/sh", "-c", "echo przed; touch " + ready.string() + "; exec sleep 60"}, {},
                                       {}, 0, &abort, run);
    setter.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ("Przerwano na zadanie.", run.error);
    EXPECT_EQ("przed\n", run.std_out);
    EXPECT_EQ(1, run.exit_code);
}

TEST(RunProcessCaptured, StartFailureNamesTheProgramAndTheSystemText) {
    TempDir dir("orvix-capture");
    WriteFile(dir.path / "dane.txt", "x");
    const struct {
        std::string program;
        const char* system_text;
    } cases[] = {{"/nonexistent/program", "No such file or directory"},
                 {"orvix-no-such-program-anywhere", "No such file or directory"},
                 {(dir.path / "dane.txt").string(), "Permission denied"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        CapturedRun run;
        EXPECT_FALSE(RunProcessCaptured(c.program, "-x", {}, "wejście", 1000, nullptr, run));
        EXPECT_EQ("Nie udalo sie uruchomic procesu \"" + c.program + "\": " + c.system_text, run.error);
    }
}

// Each pipe takes two descriptors: with none, two or four free, the first, second or third pipe
// cannot be made. Run in a child process, whose descriptors the test may use up.
TEST(RunProcessCapturedDeathTest, PipeFailuresNameTheirStream) {
    const struct {
        int free_fds;
        const char* message;
    } cases[] = {{0, "Nie udalo sie utworzyc potoku stdout: Too many open files"},
                 {2, "Nie udalo sie utworzyc potoku stderr: Too many open files"},
                 {4, "Nie udalo sie utworzyc potoku stdin: Too many open files"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(
            {
                // One failed start first: the sanitizers check an exception's type by reading its
                // memory through a pipe, which they could not make once the descriptors are gone.
                CapturedRun warm_up;
                RunProcessCaptured({"/nonexistent/program"}, {}, {}, 1000, nullptr, warm_up);
                struct rlimit limit {};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
                ::setrlimit(RLIMIT_NOFILE, &limit);
                std::vector<int> taken;
                for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
                for (int i = 0; i < c.free_fds; ++i) {
                    ::close(taken.back());
                    taken.pop_back();
                }
                CapturedRun run;
                bool ok = RunProcessCaptured({"/bin/true"}, {}, {}, 1000, nullptr, run);
                for (int fd : taken) ::close(fd);
                std::fprintf(stderr, "[%s]\n", run.error.c_str());
                std::fflush(stderr);
                std::_Exit(ok ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), std::string("\\[") + c.message + "\\]");
    }
}

// ---- EnsurePodmanMachine ----

// Stands in for podman where it drives a virtual machine: answers "machine list" and "machine
// start" from files and records each call's arguments.
class PodmanMachine : public ::testing::Test {
protected:
    TempDir dir{"orvix-podman-machine"};
    std::string podman = (dir.path / "podman").string();

    void SetUp() override {
        WriteFile(podman,
                  "#!/bin/sh\n"
                  "d=${0%/*}\n"
                  "echo \"$*\" >> \"$d/calls\"\n"
                  "case \"$2\" in\n"
                  "list) cat \"$d/list\"; exit $(cat \"$d/list.rc\") ;;\n"
                  "start) cat \"$d/start.err\" >&2; exit $(cat \"$d/start.rc\") ;;\n"
                  "esac\n"
                  "exit 99\n");
        ::chmod(podman.c_str(), 0755);
    }
    void Answer(const std::string& list, int list_rc, const std::string& start_err, int start_rc) {
        WriteFile(dir.path / "list", list);
        WriteFile(dir.path / "list.rc", std::to_string(list_rc));
        WriteFile(dir.path / "start.err", start_err);
        WriteFile(dir.path / "start.rc", std::to_string(start_rc));
        fs::remove(dir.path / "calls");
    }
    std::string Calls() { return ReadFile(dir.path / "calls"); }
};

TEST_F(PodmanMachine, StartsTheMachineOnlyWhenNoneRuns) {
    const std::string list_call = "machine list --format json\n";
    const std::string both_calls = list_call + "machine start\n";
    const std::string start_failed =
        "Środowisko wykonawcze jest obecnie niedostępne (maszyna Podman nie uruchomiła sie: brak maszyny). Nie "
        "próbuj ponawiać tego wywołania - poinformuj użytkownika o problemie technicznym.";
    const struct {
        const char* name;
        std::string list;
        int list_rc;
        int start_rc;
        bool ok;
        std::string calls;
        std::string error;
    } cases[] = {
        {"one running among others", R"([{"Name":"a","Running":false},{"Name":"b","Running":true}])", 0, 1, true,
         list_call, ""},
        {"none running", R"([{"Name":"a","Running":false}])", 0, 0, true, both_calls, ""},
        {"Running as text is not running", R"([{"Running":"true"}])", 0, 0, true, both_calls, ""},
        {"not a list", R"({"Running":true})", 0, 0, true, both_calls, ""},
        {"unreadable", "Running", 0, 0, true, both_calls, ""},
        {"list fails", R"([{"Running":true}])", 125, 0, true, both_calls, ""},
        {"start fails", "[]", 0, 125, false, both_calls, start_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.list, c.list_rc, "  brak maszyny\n", c.start_rc);
        AnsiString error;
        EXPECT_EQ(c.ok, EnsurePodmanMachine(podman, error));
        EXPECT_EQ(c.error, Utf8(error));
        EXPECT_EQ(c.calls, Calls());
    }
}

TEST_F(PodmanMachine, ARuntimeThatCannotBeStartedIsReportedNotRetried) {
    AnsiString error;
    EXPECT_FALSE(EnsurePodmanMachine((dir.path / "missing").string(), error));
    EXPECT_EQ(
        "Środowisko wykonawcze jest obecnie niedostępne (nie udało się sprawdzić stanu maszyny Podman: Nie "
        "udalo sie uruchomic procesu \"" +
            (dir.path / "missing").string() +
            "\": No such file or directory). Nie probuj ponawiać tego wywołania - poinformuj użytkownika o "
            "problemie technicznym.",
        Utf8(error));
}

// ---- prog_run_py ----

TEST(ProgRunPyLimits, TimeLimitDefaultsAndCeiling) {
    const struct {
        int64_t seconds;
        int ms;
    } cases[] = {{0, 30000}, {-5, 30000}, {1, 1000}, {30, 30000}, {300, 300000}, {301, 300000}, {1000, 300000}};
    for (const auto& c : cases) EXPECT_EQ(c.ms, ProgRunTimeLimitMs(c.seconds)) << c.seconds;
}

TEST(ProgRunPyLimits, RunIdsAreNewGuidTexts) {
    const std::string a = NewRunId(), b = NewRunId();
    EXPECT_NE(a, b);
    for (const std::string& id : {a, b}) {
        ASSERT_EQ(36u, id.size()) << id;
        for (size_t i = 0; i < id.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23)
                EXPECT_EQ('-', id[i]) << id;
            else
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i]))) << id;
        }
    }
}

// Real containers of the run's podman peer. podman is reached through a script that records each
// call's arguments (one per line, a blank line after each call) and then runs the real podman;
// only the machine commands, which podman has where it runs in a virtual machine, it answers
// itself: a machine that is not running and starts. A test may give it a shell hook to run first.
class ProgRunPy : public ::testing::Test {
protected:
    TempDir work{"orvix-prog-run"};
    TempDir bin{"orvix-prog-run-bin"};
    ProgRunOptions options;

    void SetUp() override {
        ::setenv("CONTAINERS_CONF", test::PeerEnv("ORVIX_TEST_PODMAN_CONF").c_str(), 1);
        ::setenv("CONTAINERS_STORAGE_CONF", test::PeerEnv("ORVIX_TEST_PODMAN_STORAGE_CONF").c_str(), 1);
        options.image = Utf8ToWin1250(test::PeerEnv("ORVIX_TEST_PODMAN_IMAGE"));
        options.podman = (bin.path / "podman").string();
        WriteFile(options.podman,
                  "#!/bin/sh\n"
                  // One write a call: a kill recorded while the run's call is written must not
                  // land between its lines.
                  "call=''; for a in \"$@\"; do call=\"$call$a\n\"; done\n"
                  // Its folder by the shell alone: the steps the call bounds in time get no outside
                  // program of the script's own, whatever a busy machine makes them take.
                  "d=${0%/*}\n"
                  "printf '%s\\n' \"$call\" >> \"$d/calls\"\n"
                  "if [ \"$1\" = machine ]; then\n"
                  "    [ \"$2\" = list ] && echo '[{\"Name\":\"m\",\"Running\":false}]'\n"
                  "    exit 0\n"
                  "fi\n"
                  "[ -f \"$d/hook\" ] && . \"$d/hook\"\n"
                  "exec podman \"$@\"\n");
        ::chmod(options.podman.c_str(), 0755);
    }

    test::ToolAnswer Run(const std::string& args_json) {
        auto parsed = TlkJSON::ParseJsonUtf8(args_json);
        EXPECT_TRUE(parsed && parsed->SelfType() == jsObject) << args_json;
        if (!parsed) return {};
        TlkJSONobject result;
        AnsiString error;
        bool ok = orvix::ProgRunPy(Utf8ToWin1250(work.path.string()), static_cast<TlkJSONobject&>(*parsed), result,
                                   error, options);
        if (!ok) {
            EXPECT_EQ(0, result.Count());
        }
        return {ok, ok ? TlkJSON::AsString(&result) : Utf8(error)};
    }

    // The recorded calls, each as its arguments.
    std::vector<std::vector<std::string>> Calls() {
        std::vector<std::vector<std::string>> calls(1);
        std::string text = ReadFile(bin.path / "calls");
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            if (line.empty())
                calls.emplace_back();
            else
                calls.back().push_back(line);
        }
        calls.pop_back();
        return calls;
    }

    // The command line as one text, quotes around the volumes, with --pull=never before the
    // image; split as the service splits stored command lines.
    std::vector<std::string> ExpectedRun(const std::string& run_id) {
        const std::string run_dir = (work.path / "_prog_run" / run_id).string();
        return SplitCommandLine("run -i --rm --network=none --memory=256m --cpus=1 --name " + run_id + " -v \"" +
                                run_dir + "/in:/in:ro\" -v \"" + run_dir + "/out:/out:rw\" --workdir /in " +
                                "--pull=never " + Utf8(options.image) + " python -");
    }

    // The calls after a time limit, the run's own left out (on a busy machine the limit can pass
    // before the recording script has written it: it may come after the others, or never): the
    // kill by name, then removals, each followed by the question whether the container is still
    // there. The run id, and how many removals there were.
    std::string CheckCallsAfterTimeLimit(size_t& removals) {
        auto calls = Calls();
        const auto run = std::find_if(calls.begin(), calls.end(),
                                      [](const std::vector<std::string>& c) { return !c.empty() && c[0] == "run"; });
        std::vector<std::string> run_call;
        if (run != calls.end()) {
            run_call = *run;
            calls.erase(run);
        }
        removals = 0;
        if (calls.empty() || calls[0].size() != 2 || calls[0][0] != "kill") {
            ADD_FAILURE() << "no kill first";
            return {};
        }
        const std::string run_id = calls[0][1];
        if (!run_call.empty()) {
            EXPECT_EQ(ExpectedRun(run_id), run_call);
        }
        // A call ended by its own time bound may not have been recorded, so the rounds are not
        // counted in pairs: only removals and questions of that name, a question last.
        const std::vector<std::string> rm{"rm", "-f", "-t", "0", run_id}, exists{"container", "exists", run_id};
        for (size_t i = 1; i < calls.size(); ++i) {
            if (calls[i] == rm)
                ++removals;
            else
                EXPECT_EQ(exists, calls[i]) << ::testing::PrintToString(calls);
        }
        EXPECT_EQ(exists, calls.back()) << ::testing::PrintToString(calls);
        EXPECT_GE(removals, 1u);
        return run_id;
    }

    // A container of that name from the run's image, made by the test itself (not through the
    // recording script) and not started.
    bool CreateContainer(const std::string& name) {
        CapturedRun made;
        return RunProcessCaptured(
                   {"podman", "create", "--name", name, "--pull=never", Utf8(options.image), "python", "-"}, {}, {},
                   kSlowPodmanMs, nullptr, made) &&
               made.exit_code == 0;
    }

    // What podman lists of that name, stopped containers too.
    static std::string ContainersNamed(const std::string& name) {
        CapturedRun ps;
        if (!RunProcessCaptured(
                {"podman", "ps", "-a", "--filter", "name=" + name, "--format", "{{.Names}} {{.Status}}"}, {}, {},
                kSlowPodmanMs, nullptr, ps) ||
            ps.exit_code != 0)
            return "podman ps failed: " + Utf8(ps.error + ps.std_err);
        return Utf8(Trim(ps.std_out));
    }

    bool RunFoldersGone() {
        std::error_code ec;
        return fs::is_empty(work.path / "_prog_run", ec) && !ec;
    }
};

TEST_F(ProgRunPy, ScriptReadsAnInputFileAndReturnsAnOutputFileWithoutNetwork) {
    WriteFile(work.path / "dane.csv", "ilość;cena\n2;10\n3;5\n");
    const std::string code =
        "import csv, socket\\n"
        "rows = list(csv.DictReader(open('dane.csv', encoding='utf-8'), delimiter=';'))\\n"
        "total = sum(int(r['ilość']) * int(r['cena']) for r in rows)\\n"
        "open('/out/wynik.csv', 'w', encoding='utf-8').write('suma;' + str(total) + '\\\\n')\\n"
        "print('łącznie', total)\\n"
        "print(sorted(n for _, n in socket.if_nameindex()))\\n";
    const std::string args = R"({"code":")" + code + R"(","input_files":["dane.csv"],"timeout":300})";

    auto first = Run(args);
    ASSERT_TRUE(first.ok) << first.text;
    EXPECT_EQ(R"({"output_files":[{"filename":"wynik.csv","size_bytes":8,"overwritten":false}],)"
              R"("stdout":"łącznie 35\n['lo']\n","stderr":"","exit_code":0})",
              first.text);
    EXPECT_EQ("suma;35\n", ReadFile(work.path / "wynik.csv"));

    WriteFile(work.path / "wynik.csv", "stara treść");
    auto second = Run(args);
    ASSERT_TRUE(second.ok) << second.text;
    EXPECT_NE(std::string::npos, second.text.find(R"("overwritten":true)")) << second.text;
    EXPECT_EQ("suma;35\n", ReadFile(work.path / "wynik.csv"));

    // The command line of each run, and nothing else was called; the run folders are gone.
    auto calls = Calls();
    ASSERT_EQ(2u, calls.size());
    for (const auto& call : calls) {
        ASSERT_EQ(18u, call.size());
        EXPECT_EQ(ExpectedRun(call[7]), call);
    }
    EXPECT_NE(calls[0][7], calls[1][7]);
    EXPECT_TRUE(RunFoldersGone());
}

TEST_F(ProgRunPy, WhereTheRuntimeNeedsAMachineItIsStartedBeforeTheScript) {
    options.check_machine = true;
    auto answer = Run(R"j({"code":"print(2 ** 10)","timeout":300})j");
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(R"({"output_files":[],"stdout":"1024\n","stderr":"","exit_code":0})", answer.text);
    auto calls = Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"machine", "list", "--format", "json"}), calls[0]);
    EXPECT_EQ((std::vector<std::string>{"machine", "start"}), calls[1]);
    EXPECT_EQ("run", calls[2].at(0));
}

TEST_F(ProgRunPy, FailingScriptIsAResultWithItsErrorOutput) {
    // /in is read-only and the script's current folder.
    auto answer = Run(R"({"code":"print('przed')\nopen('wynik.txt', 'w')\n","timeout":300})");
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_NE(std::string::npos, answer.text.find(R"({"output_files":[],"stdout":"przed\n","stderr":")"))
        << answer.text;
    EXPECT_NE(std::string::npos, answer.text.find("Read-only file system")) << answer.text;
    EXPECT_NE(std::string::npos, answer.text.find(R"("exit_code":1})")) << answer.text;
    EXPECT_FALSE(fs::exists(work.path / "wynik.txt"));
    EXPECT_TRUE(RunFoldersGone());
}

TEST_F(ProgRunPy, OnlyRegularFilesWithGoodNamesComeBack) {
    const std::string code =
        "import os\\n"
        "open('/out/dobry.txt', 'w').write('ok')\\n"
        "os.symlink('/etc/passwd', '/out/link.txt')\\n"
        "os.mkdir('/out/folder')\\n"
        "os.mkfifo('/out/potok')\\n"
        "open('/out/nazwa.', 'w').write('x')\\n"
        "open('/out/con', 'w').write('x')\\n";
    auto answer = Run(R"({"code":")" + code + R"(","timeout":300})");
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(R"({"output_files":[{"filename":"dobry.txt","size_bytes":2,"overwritten":false}],)"
              R"("stdout":"","stderr":"","exit_code":0,"skipped_files":[)"
              R"({"filename":"con","reason":"Nazwa pliku odpowiada zarezerwowanej nazwie urządzenia Windows (CON)."},)"
              R"({"filename":"folder","reason":"To nie jest zwykły plik."},)"
              R"({"filename":"link.txt","reason":"To nie jest zwykły plik."},)"
              R"({"filename":"nazwa.","reason":"Nazwa pliku nie może kończyć się kropką ani spacją."},)"
              R"({"filename":"potok","reason":"To nie jest zwykły plik."}]})",
              answer.text);
    EXPECT_EQ("ok", ReadFile(work.path / "dobry.txt"));
    for (const char* name : {"link.txt", "folder", "potok", "con"}) EXPECT_FALSE(fs::exists(work.path / name));
    EXPECT_TRUE(RunFoldersGone());
}

TEST_F(ProgRunPy, TimeLimitKillsTheContainerByName) {
    // The script outlives the limit by far; whatever podman did meanwhile, the container is gone
    // when the call returns: the call's own wait for the removal is given what a busy machine's
    // podman may take.
    options.removal_ms = kSlowPodmanMs;
    auto answer = Run(R"({"code":"import time\nprint('start', flush=True)\ntime.sleep(6)\n","timeout":1})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(
        "Przekroczono limit czasu (1s). Jśsli operacja z natury wymaga więcej czasu, rozważ podział na "
        "mniejsze kroki zamiast ponawiania identycznego kodu.",
        answer.text);
    // Killed by name, then removed, as a container not started yet cannot be killed.
    size_t removals = 0;
    const std::string run_id = CheckCallsAfterTimeLimit(removals);
    ASSERT_FALSE(run_id.empty());
    EXPECT_EQ("", ContainersNamed(run_id));
    EXPECT_TRUE(RunFoldersGone());
}

TEST_F(ProgRunPy, TimeLimitRemovesTheContainerWhateverItsFirstRemovalMissed) {
    // podman's client hangs until the limit ends it; the container it would have made is made by
    // a process of its own, which the end of the client does not reach, started by the kill: as
    // a client ended between creating and starting the container leaves it created, which neither
    // the kill nor --rm reaches. Every question whether it exists waits for it to be made.
    // Bounded only so that a broken case ends: a busy machine's podman may take minutes to make it.
    auto wait_for = [](const std::string& mark) {
        return "i=0; while [ ! -e \"$d/" + mark + "\" ] && [ $i -lt 4800 ]; do sleep 0.1; i=$((i + 1)); done; ";
    };
    auto hook = [&](const std::string& before_making, const std::string& rm, const std::string& before_question) {
        return "d=${0%/*}\n"
               "case \"$1\" in\n"
               "run) exec sleep 60 ;;\n"
               "kill) (setsid env -u " +
               std::string(kProcessTreeVariable) + " sh -c '" + before_making +
               "podman create --name \"$2\" --pull=never " + Utf8(options.image) +
               " python - > /dev/null 2>&1; : > \"$1/created\"' sh \"$d\" \"$2\" < /dev/null > /dev/null 2>&1 &) ;;\n"
               "rm) " +
               rm +
               " ;;\n"
               "container) " +
               before_question + wait_for("created") +
               ";;\n"
               "esac\n";
    };
    const struct {
        const char* name;
        std::string hook;
    } cases[] = {
        // As on a machine too slow for the removal's time: the first one is ended before it did anything.
        {"the first removal runs out of its time",
         hook("", "[ -e \"$d/slowed\" ] || { : > \"$d/slowed\"; exec sleep 60; }", "")},
        // Made only once the first removal has ended, by itself or by its time bound: the question
        // that follows each removal marks it, so no mark waits for podman to finish within a bound.
        {"the container appears after the first removal",
         hook("d=$1; " + wait_for("removed"), "", ": > \"$d/removed\"; ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : {"calls", "slowed", "removed", "created"}) fs::remove(bin.path / file);
        WriteFile(bin.path / "hook", c.hook);
        auto answer = Run(R"j({"code":"print(1)","timeout":1})j");
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(std::string::npos, answer.text.find("Przekroczono limit czasu (1s).")) << answer.text;
        // Where podman was slower than the call's own wait, the removal goes on behind it.
        EXPECT_TRUE(testing::WaitUntil([] { return orvix::ProgRunPendingRemovals() == 0; }, kSlowPodmanMs));
        size_t removals = 0;
        const std::string run_id = CheckCallsAfterTimeLimit(removals);
        ASSERT_FALSE(run_id.empty());
        EXPECT_GE(removals, 2u);
        EXPECT_TRUE(testing::WaitUntil([&] { return fs::exists(bin.path / "created"); }));
        EXPECT_EQ("", ContainersNamed(run_id));
        EXPECT_TRUE(RunFoldersGone());
        CapturedRun ignored;  // what a failed case left
        RunProcessCaptured({"podman", "rm", "-f", "-t", "0", run_id}, {}, {}, kSlowPodmanMs, nullptr, ignored);
    }
}

TEST_F(ProgRunPy, ARemovalPodmanHasNotFinishedWhenTheCallReturnsIsFinishedBehindIt) {
    // podman cannot remove nor answer until "back" exists: the call's own wait ends first. The
    // container of the run's name is made by the test once the call has returned, outside every
    // step the call bounds in time, and before the removal behind the call can reach it.
    options.removal_ms = 500;
    WriteFile(bin.path / "hook",
              "d=${0%/*}\n"
              "case \"$1\" in\n"
              "run) exec sleep 60 ;;\n"
              "rm|container) [ -e \"$d/back\" ] || exit 125 ;;\n"
              "esac\n");
    auto answer = Run(R"j({"code":"print(1)","timeout":1})j");
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(std::string::npos, answer.text.find("Przekroczono limit czasu (1s).")) << answer.text;
    auto calls = Calls();
    const auto kill = std::find_if(calls.begin(), calls.end(),
                                   [](const std::vector<std::string>& c) { return c.size() == 2 && c[0] == "kill"; });
    ASSERT_NE(kill, calls.end());
    const std::string run_id = (*kill)[1];
    EXPECT_EQ(1u, orvix::ProgRunPendingRemovals());
    ASSERT_TRUE(CreateContainer(run_id));
    EXPECT_TRUE(fs::is_regular_file(work.path / "_prog_run" / (run_id + ".remove")));
    EXPECT_NE("", ContainersNamed(run_id));

    WriteFile(bin.path / "back", "");
    EXPECT_TRUE(testing::WaitUntil([] { return orvix::ProgRunPendingRemovals() == 0; }, kSlowPodmanMs));
    EXPECT_EQ("", ContainersNamed(run_id));
    EXPECT_TRUE(RunFoldersGone());
}

TEST_F(ProgRunPy, TheNextRunTakesUpTheRemovalsAnEndedProcessRecorded) {
    // A process that ended with a removal pending left its record; the next run in that work
    // directory removes the container. Records it did not make itself are passed over.
    const fs::path records = work.path / "_prog_run";
    fs::create_directories(records);
    const std::string recorded = orvix::NewRunId(), linked = orvix::NewRunId(), foreign = orvix::NewRunId();
    ASSERT_TRUE(CreateContainer(recorded));
    ASSERT_TRUE(CreateContainer(linked));
    ASSERT_TRUE(CreateContainer(foreign));
    WriteFile(records / (recorded + ".remove"), "");
    WriteFile(bin.path / "elsewhere", "");
    fs::create_symlink(bin.path / "elsewhere", records / (linked + ".remove"));
    WriteFile(records / (foreign + ".remove"), "");
    ASSERT_EQ(0, ::chown((records / (foreign + ".remove")).c_str(), 65534, 65534));
    WriteFile(records / "--all.remove", "");

    auto answer = Run(R"j({"code":"print(1)","timeout":300})j");
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_TRUE(testing::WaitUntil([] { return orvix::ProgRunPendingRemovals() == 0; }, kSlowPodmanMs));
    EXPECT_EQ("", ContainersNamed(recorded));
    EXPECT_FALSE(fs::exists(records / (recorded + ".remove")));
    for (const std::string& kept : {linked, foreign}) {
        EXPECT_NE("", ContainersNamed(kept)) << kept;
        CapturedRun ignored;
        RunProcessCaptured({"podman", "rm", "-f", "-t", "0", kept}, {}, {}, kSlowPodmanMs, nullptr, ignored);
    }
    // podman was asked to remove the recorded container and nothing else.
    for (const auto& call : Calls()) {
        if (call.at(0) == "rm") {
            EXPECT_EQ(recorded, call.back()) << ::testing::PrintToString(call);
        }
    }
}

TEST_F(ProgRunPy, RefusalsBeforeAnyContainerStarts) {
    WriteFile(work.path / "jest.txt", "x");
    const struct {
        const char* name;
        std::string args;
        std::string error;
    } cases[] = {
        {"no code", R"({"code":"  \n "})", "Podaj kod w języku Python do wykonania."},
        {"input name with a slash", R"j({"code":"print(1)","input_files":["jest.txt","a/b.txt"]})j",
         "Nazwa pliku nie może zawierać \"\\\" ani \"/\" - katalog roboczy jest płaski, bez podkatalogów, użyj "
         "samej nazwy pliku."},
        {"input file missing", R"j({"code":"print(1)","input_files":["brak.txt"]})j",
         "Plik \"brak.txt\" nie istnieje w katalogu roboczym."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = Run(c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(c.error, answer.text);
    }
    // An image name that podman would take for an option.
    options.image = "--privileged";
    auto image = Run(R"j({"code":"print(1)"})j");
    EXPECT_FALSE(image.ok);
    EXPECT_EQ("Nazwa obrazu kontenera jest nieprawidłowa: \"--privileged\".", image.text);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(fs::exists(work.path / "_prog_run"));
}

TEST_F(ProgRunPy, WorkDirectoryWithAColonIsRefused) {
    // A colon would split the volume given to podman into other fields.
    const fs::path odd = work.path / "a:b";
    fs::create_directory(odd);
    auto parsed = TlkJSON::ParseJsonUtf8(R"j({"code":"print(1)"})j");
    TlkJSONobject result;
    AnsiString error;
    EXPECT_FALSE(
        orvix::ProgRunPy(Utf8ToWin1250(odd.string()), static_cast<TlkJSONobject&>(*parsed), result, error, options));
    EXPECT_EQ("Ścieżka katalogu roboczego nie może zawierać znaku \":\" - kontener nie może jej użyć.", Utf8(error));
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(fs::exists(odd / "_prog_run"));
}

TEST_F(ProgRunPy, MissingRuntimeGivesTheStartFailure) {
    options.podman = (bin.path / "not-installed").string();
    auto answer = Run(R"j({"code":"print(1)"})j");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ("Nie udalo sie uruchomic procesu \"" + options.podman + "\": No such file or directory", answer.text);
    EXPECT_TRUE(RunFoldersGone());
}

}  // namespace
}  // namespace orvix
