// orvix-script-db FILE --database DB [--config FILE] [--user NAME] [--password-file FILE]
// [--var NAME=VALUE ...]: orvix-script's form with a database (orvix-script runs this program when
// given --database), for an administrator who tries a task's script by hand. The script runs as a
// Pascal-script task (type 7) runs it: the task module prepares the engine (the script API, the
// function library with its request objects, WYDRUK_WORKER = 1), the AI client has the system
// tools, and Worker.ini's settings (the registry store's place too) are in effect as in the
// service. Besides, the connection is registered for the script's thread as the user-tool task
// registers its own, so dashboard sources, option lists and row rules can be tried too. The script
// file is read as UTF-8 when it is valid UTF-8 as a whole, else as Windows-1250; what the run
// prints is UTF-8; the verdict the script set (WORKER_RESULT, WORKER_INFO) follows on standard error
// and gives the exit code. The password never comes from the command line. SIGINT or SIGTERM stops the
// script at its next line as a task's stop does, cancelling a statement it waits in, and ends the
// program (exit code 3); a second one ends it before that.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/data/tools/AIDataTools.h"
#include "ai/tools/AIToolsStandard.h"
#include "dashboards/mail/DashboardChartPng.h"
#include "dashboards/script/DashboardRTTI.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/RunConnections.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "scripting/ScriptApi.h"
#include "service/config/Config.h"
#include "service/config/IBUtils.h"
#include "service/module/ModuleFactory.h"
#include "service/module/TaskTypes.h"
#include "tools/orvix-script/ScriptTool.h"
#include "workers/DataModulePascalScript.h"
#include "workers/TaskModules.h"

namespace {

constexpr int kUsage = 64, kNoInput = 66, kError = 2, kWarning = 4, kTimeLimit = 5;

int Usage(const char* why) {
    std::fprintf(stderr,
                 "orvix-script: %s\nusage: orvix-script FILE --database DB [--config FILE] [--user NAME] "
                 "[--password-file FILE] [--var NAME[=VALUE] ...]\n"
                 "  the script runs as a Pascal-script task runs it, with the settings of --config (default:\n"
                 "  Worker.ini beside the program, when there is one); the password comes from --password-file\n"
                 "  (its first line) or ISC_PASSWORD, never the command line\n",
                 why);
    return kUsage;
}

// SIGINT and SIGTERM are taken by a thread of their own and blocked in every other one (set before
// any thread starts, the database client's too): the database client's own handlers never see
// them, and no system call of the script's thread is cut short, whose EINTR the client's code,
// reading errno after calls that succeeded, takes for a call to repeat without end. The first
// signal asks the script to stop; the second ends the program.
std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_stop{false};
// The script reached a line after the first signal: it ends there.
std::atomic<bool> g_stop_seen{false};
// The run's connections: the task's and those the script opens itself (its TIBDatabase). A script
// waiting in a statement reaches no line until the statement ends, however long that takes: what
// they run is cancelled when the script has not reached a line shortly after the first signal, and
// again while it still has not (a statement begun just after a cancel). A script that reaches its
// lines is not cancelled at all: over the network a cancel that meets a request just being sent can
// leave that request unanswered.
const auto g_run_connections = std::make_shared<orvix::db::RunConnections>();
constexpr auto kFirstCancelAfter = std::chrono::milliseconds(100);
constexpr auto kCancelEvery = std::chrono::milliseconds(250);

// Held from the first moment, before the libraries' start-up: orvix-script holds them before it
// runs this program, and a signal while this one loads waits for the thread that takes it.
__attribute__((constructor(101))) void HoldStopSignalsFromTheStart() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
}

class StopSignals {
public:
    StopSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        thread_ = orvix::StartThread([this] { Run(); });
    }
    ~StopSignals() {
        done_ = true;
        thread_.join();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void Run() {
        auto next_cancel = std::chrono::steady_clock::time_point::max();
        while (!done_.load()) {
            timespec slice{0, 20 * 1000 * 1000};
            const int sig = sigtimedwait(&signals_, nullptr, &slice);
            if (sig > 0) {
                if (g_stop_signal.exchange(sig) != 0) {
                    std::fputs("orvix-script: ended by a second signal\n", stderr);
                    _exit(orvix::script_tool::kStopped);
                }
                g_stop = true;
                next_cancel = std::chrono::steady_clock::now() + kFirstCancelAfter;
            } else if (!g_stop_seen.load() && std::chrono::steady_clock::now() >= next_cancel) {
                g_run_connections->CancelAll();
                next_cancel = std::chrono::steady_clock::now() + kCancelEvery;
            }
        }
    }
    sigset_t signals_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// As a task's stop: the script ends before its next line, with WORKER_RESULT 4 (stopped).
void StopAtNextLine(orvix::script::Engine& engine) {
    if (!g_stop.load(std::memory_order_relaxed) || engine.StopRequested()) return;
    g_stop_seen = true;
    engine.Stop();
    engine.SetVariable("WORKER_RESULT", int32_t{4});
}

// A stop that came while a file of the command line was read (a terminal that does not end): no run.
int StoppedBeforeTheRun() {
    std::fprintf(stderr, "orvix-script: stopped by %s\n", g_stop_signal.load() == SIGINT ? "SIGINT" : "SIGTERM");
    return orvix::script_tool::kStopped;
}

// The task's connection in the run's list while the script runs.
struct RunConnection {
    explicit RunConnection(orvix::db::Database& database) : database(database) { g_run_connections->Add(&database); }
    ~RunConnection() { g_run_connections->Remove(&database); }
    RunConnection(const RunConnection&) = delete;
    RunConnection& operator=(const RunConnection&) = delete;
    orvix::db::Database& database;
};

// The thread's entry in the per-thread database registry, removed however the run ends.
struct ThreadDatabase {
    explicit ThreadDatabase(orvix::db::Database& database) { orvix::IBThreadDB_Register(&database); }
    ~ThreadDatabase() { orvix::IBThreadDB_Unregister(); }
    ThreadDatabase(const ThreadDatabase&) = delete;
    ThreadDatabase& operator=(const ThreadDatabase&) = delete;
};

// The verdict a script that ran to its end set, as a task takes it: printed on standard error when
// it set one (WORKER_RESULT other than 0, or a WORKER_INFO), and the exit code: 0 success, 4
// warning, 5 time limit, 3 stopped, 2 error (2 and any other value).
int Verdict(const orvix::script::Engine& engine) {
    int result = 0;
    std::string info;
    try {
        result = engine.GetVariable("WORKER_RESULT").AsInteger();
        info = orvix::VarToStr(engine.GetVariable("WORKER_INFO"));
    } catch (const orvix::Exception& e) {
        std::fprintf(stderr, "orvix-script: WORKER_RESULT or WORKER_INFO cannot be read: %s\n",
                     orvix::Win1250ToUtf8(e.Message()).c_str());
        return kError;
    }
    struct Kind {
        const char* name;
        int code;
    };
    const Kind kind = result == 0   ? Kind{"success", 0}
                      : result == 1 ? Kind{"warning", kWarning}
                      : result == 3 ? Kind{"time limit", kTimeLimit}
                      : result == 4 ? Kind{"stopped", orvix::script_tool::kStopped}
                                    : Kind{"error", kError};
    if (result != 0 || !info.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "orvix-script: WORKER_RESULT=%d (%s)\n", result, kind.name);
        if (!info.empty()) std::fprintf(stderr, "orvix-script: WORKER_INFO=%s\n", orvix::Win1250ToUtf8(info).c_str());
    }
    return kind.code;
}

}  // namespace

int main(int argc, char** argv) {
    namespace tool = orvix::script_tool;
    using orvix::Utf8OrAnsiToWin1250;
    StopSignals stop_signals;
    // The script's own connections join the run's list, as in a task's worker thread.
    orvix::db::SetThreadRunConnections(g_run_connections);
    // The library's waits (Sleep, HTTP, mail) end on the stop as well.
    orvix::SetThreadStopFlag(&g_stop);
    // What the service registers at its start, before it reads its configuration.
    orvix::RegisterTaskModules();
    orvix::scripting::AddScriptApiModule();
    orvix::dashboards::AddDashboardModule();
    orvix::dashboards::InstallChartPngHook();
    orvix::RegisterAISystemTools();
    orvix::RegisterAIDataTools();
    // A console run has no service log: what the service would log there (a registry value not
    // stored, an error turned into a default) is shown on stderr.
    orvix::EventLog::Instance().AddSink(std::make_shared<orvix::ConsoleSink>());
    if (argc < 2) return Usage("no script file");
    std::string database, config_file, user, password_file;
    std::vector<std::string> var_options;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password") return Usage("the password is never given on the command line");
        if (a != "--database" && a != "--config" && a != "--user" && a != "--password-file" && a != "--var")
            return Usage(("unknown option " + a).c_str());
        if (i + 1 >= argc) return Usage((a + " needs a value").c_str());
        const std::string value = argv[++i];
        if (a == "--database")
            database = value;
        else if (a == "--config")
            config_file = value;
        else if (a == "--user")
            user = value;
        else if (a == "--password-file")
            password_file = value;
        else
            var_options.push_back(value);
    }
    if (database.empty()) return Usage("--database needs a database");
    std::string bytes, why;
    bool stopped = false;
    if (!tool::ReadFile(argv[1], bytes, why, &stopped)) {
        if (stopped) return StoppedBeforeTheRun();
        std::fprintf(stderr, "orvix-script: cannot open %s: %s\n", argv[1], why.c_str());
        return kNoInput;
    }
    const std::string text = orvix::Utf8OrWin1250File(bytes).text;
    std::string password;
    if (!password_file.empty()) {
        std::string first;
        if (!tool::ReadFile(password_file.c_str(), first, why, &stopped)) {
            if (stopped) return StoppedBeforeTheRun();
            std::fprintf(stderr, "orvix-script: cannot read the password file %s: %s\n", password_file.c_str(),
                         why.c_str());
            return kError;
        }
        password = first.substr(0, first.find_first_of("\r\n"));
    } else if (const char* env = std::getenv("ISC_PASSWORD")) {
        password = env;
    }
    if (user.empty()) user = std::getenv("ISC_USER") ? std::getenv("ISC_USER") : "SYSDBA";

    orvix::TConfig config;
    config.ini_file = config_file.empty() ? orvix::DefaultWorkerIniPath() : config_file;
    why.clear();
    if (!orvix::ReadWorkerIni(config, &why)) {
        if (!config_file.empty()) {
            std::fprintf(stderr, "orvix-script: cannot read the configuration %s: %s\n", config_file.c_str(),
                         why.c_str());
            return kNoInput;
        }
        // No Worker.ini beside the program: its defaults, the working folder as a file without DIR gives it.
        config.DIR = orvix::Utf8ToWin1250(orvix::DefaultWorkingDir());
    }
    // The database and login of the command line, in the configuration's Windows-1250: before the
    // configuration is announced, so that what opens connections of its own (the in-memory table's
    // LoadFromSQL) opens this database too.
    config.DBHOST.clear();
    config.DBPATH.clear();
    config.DBFILE = Utf8OrAnsiToWin1250(database);
    config.DBUSER = Utf8OrAnsiToWin1250(user);
    config.DBPASSWORD = Utf8OrAnsiToWin1250(password);
    orvix::ApplyWorkerConfig(config, [](const std::string& line) {
        std::fprintf(stderr, "orvix-script: %s\n", orvix::Win1250ToUtf8(line).c_str());
    });
    // The scripts' registry values in the service's store, whatever folder the tool starts in.
    orvix::SetRegistryLocation(config);

    int code = kError;
    try {
        orvix::TModuleArgs args;
        args.config = config;
        args.parameters = text;
        std::unique_ptr<orvix::TdmBase> module = orvix::CreateTaskModule(orvix::kTypSkryptPascal, args);
        auto* task = dynamic_cast<orvix::TdmPascalScript*>(module.get());
        if (!task) throw orvix::Exception("no module for Pascal-script tasks");
        // As the worker thread does before the task's work: connect, then bind the parameters.
        if (!task->Connect()) throw orvix::Exception("the database does not answer");
        task->BindParameters();
        {
            ThreadDatabase registered(task->BazaDanych());
            RunConnection cancellable(task->BazaDanych());
            task->PrepareScript();
            orvix::script::Engine& engine = task->Script();
            engine.SetLineHook([](orvix::script::Engine& e, int, int) { StopAtNextLine(e); });
            tool::Vars vars;
            bool given = true;
            for (const auto& nv : var_options) given = given && tool::AddVar(engine, vars, nv, tool::Console::kUtf8);
            code = given ? tool::Run(engine, argv[1], text, vars, tool::Console::kUtf8) : tool::kUsage;
            if (code == 0) code = Verdict(engine);
            // A run the stop reached ended early, at its next line or sooner: a wait cut short may
            // have failed the script or let it run to its end.
            const int sig = g_stop_signal.load();
            if (sig != 0 && code != tool::kCompileError) {
                std::fprintf(stderr, "orvix-script: stopped by %s\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
                // A stopped run ends at once, however busy the machine: the connections are given up
                // rather than closed, and the database rolls back what the script left uncommitted,
                // as for any connection that breaks.
                std::fflush(stdout);
                std::fflush(stderr);
                _exit(tool::kStopped);
            }
        }
        task->Disconnect();
    } catch (const orvix::Exception& e) {
        std::fflush(stdout);
        const auto* db_error = dynamic_cast<const orvix::db::EDatabaseError*>(&e);
        const std::string advice = db_error != nullptr ? orvix::db::HeldOpenAdvice(*db_error, database) : "";
        std::fprintf(stderr, "orvix-script: %s\n",
                     advice.empty() ? orvix::Win1250ToUtf8(e.Message()).c_str() : advice.c_str());
        code = kError;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "orvix-script: %s\n", e.what());
        code = kError;
    }
    orvix::db::ShutdownClient();
    return code;
}
