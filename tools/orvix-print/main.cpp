// orvix-print: prints a printout of the desktop designer to a PDF file without the desktop
// program, so that an administrator can try a template and tests can drive the engine from outside.
// Both forms run through the service's printout engine with the service's script function library.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dashboards/mail/DashboardChartPng.h"
#include "dashboards/script/DashboardRTTI.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/report/PdfWriter.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Win1250.h"
#include "printouts/WydrukiDM.h"
#include "scripting/ScriptApi.h"
#include "scriptlib/ReportHelper.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"

namespace {

constexpr int kWritten = 0, kFalse = 1, kError = 2, kStopped = 3, kUsage = 64;
constexpr int kDefaultTimeLimitSeconds = 300;
// A printout stopped in a database call or while its file is written gets this long to end.
constexpr auto kStopGrace = std::chrono::seconds(5);

const char* const kHelp =
    R"(orvix-print: prints a printout of the Orvix CRM to a PDF file, as the service's script function
PrintExecute does in its PDF mode (mode 2).

usage:
  orvix-print --database DB --id N --out FILE.pdf [options]
      prints the WYDRUKI row N (with its parent, before and after templates). As the service does,
      the run writes its print-log rows (SP_DODAJWYDRUKILOG, SP_DODAJWYDRUKISEL) and commits the
      report's transaction when the printout succeeds.
  orvix-print --template FILE --out FILE.pdf [--database DB] [options]
      prints a template file of the desktop report designer (.fr3). With --database its queries
      run on that database; without one a template that reads data fails. No print log is
      written and whatever the template changed in the database is rolled back.

options:
  --database DB        a database file (opened by the embedded engine), or host:path (also
                       host/port:path) for a database on a Firebird server
  --user NAME          the login (default: ISC_USER, else SYSDBA)
  --password-file FILE the password, the file's first line; without it ISC_PASSWORD is used.
                       A password is never taken from the command line.
  --var NAME=VALUE     a parameter of the caller (a report variable of the template), repeatable
  --subject TEXT       the PDF file's subject (and title)
  --time-limit SECONDS the longest the printout may run (default 300, 0 for no limit); SIGINT and
                       SIGTERM stop it as well
  --help               this text
  --version            the program's version

The PDF method and its options (C_KNF_EXPORT_PDF_METHOD, C_KNF_EXPORT_PDF_SYNOPSE_PDFA,
C_KNF_EXPORT_PDF_EMBEDDED_FONTS, C_KNF_EXPORT_PDF_COMPRESSED, C_KNF_EXPORT_PDF_BACKGROUND,
C_KNF_EXPORT_PDF_PRINTOPTIMIZED, ...) come from the database's parameters (PARAMETRY), as for the
service; without a database their defaults apply. Texts of the command line are UTF-8. The file
appears only when the printout is complete: it is written under a temporary name beside it and
renamed at the end, so no failed or stopped run leaves a file (nor replaces one). A link at FILE
stays: the file it names is replaced. A character device (/dev/null, a terminal) and /dev/stdout
redirected to a file get the PDF where they stand; a fifo, a socket or a folder is refused.

exit codes:
  0   the PDF file was written
  1   the printout ended without a file and without an error (its script stopped it, or the
      configured PDF method wrote nothing)
  2   an error: the template cannot be read, does not prepare or had content refused (a value out
      of range, a limit reached), the database cannot be opened, ... (the reason on standard error)
  3   stopped: the time limit passed, or SIGINT/SIGTERM came
  64  bad usage
)";

// Without a database every parameter has the default the engine asks with.
class DefaultParameters : public orvix::IParametry {
public:
    orvix::Variant GetValue(std::string_view) override { return {}; }
    orvix::Variant GetValueDef(std::string_view, const orvix::Variant& def) override { return def; }
};

int Usage(const std::string& why) {
    std::cerr << "orvix-print: " << why << "\n(orvix-print --help explains the usage)\n";
    return kUsage;
}

// The whole file; false with the reason in *why. Read as the library reads a file (the open never
// waits, a socket or a folder is refused, a device is read within its bound), a pipe taken too
// (`--password-file <(...)`). Read before the stop signals are taken: a signal ends the program.
bool ReadFile(const std::string& path, std::string& out, std::string* why) {
    const orvix::FileReadResult read =
        orvix::ReadFileChecked(path, out, orvix::ThreadReadStop(), orvix::FileKinds::kFilesDevicesAndPipes);
    *why = read.reason;
    return static_cast<bool>(read);
}

// Why the PDF cannot be made at `target`, as the system says it; empty when its folder takes it.
// Asked before the printout runs, so the answer names the file asked for, not its temporary name.
std::string TargetProblem(const std::filesystem::path& target) {
    using Kind = orvix::WriteTarget::Kind;
    const orvix::WriteTarget resolved = orvix::ResolveWriteTarget(target);
    if (resolved.kind == Kind::kRefused) {
        if (S_ISDIR(resolved.mode)) return std::strerror(EISDIR);
        if (resolved.mode == 0) return std::strerror(resolved.error_number);
        return std::string("it is ") + orvix::FileKindOf(resolved.mode) + ", not a regular file";
    }
    // Written as a plain write does (/dev/null, a terminal), or through the descriptor (/dev/stdout).
    if (resolved.kind == Kind::kDevice || resolved.kind == Kind::kDescriptor) return {};
    // The file a link names is replaced beside itself: its folder is the one that must take it.
    const std::filesystem::path& file = resolved.path;
    struct stat st {};
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

bool ParseInt(const std::string& text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < -2147483647L || v > 2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

// Ends a printout whose script runs too long or that is asked to stop: a thread of its own waits
// for SIGINT or SIGTERM (blocked in every other thread) until the time limit, then stops the
// script engine again and again until the printout has returned; one that does not return in time
// is ended here, its partial file removed.
class Watchdog {
public:
    Watchdog(int seconds, std::string partial_file) : partial_file_(std::move(partial_file)) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        thread_ = orvix::StartThread([this, seconds] { Run(seconds); });
    }
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The engine whose script is to be stopped; null while there is none.
    void Watch(orvix::script::Engine* engine) {
        std::lock_guard lock(mutex_);
        engine_ = engine;
    }
    bool Stopped() const { return stopped_.load(); }
    const std::atomic<bool>* StopFlag() const { return &stopped_; }

private:
    void Run(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done_.load()) {
            timespec slice{0, 50 * 1000 * 1000};
            const int sig = sigtimedwait(&signals_, nullptr, &slice);
            if (sig > 0) {
                Stop(std::string("stopped by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
                break;
            }
            if (seconds > 0 && std::chrono::steady_clock::now() >= deadline) {
                Stop("stopped after the time limit of " + std::to_string(seconds) + " s");
                break;
            }
        }
        if (!stopped_.load()) return;
        // Execute clears a stop given before it runs: the stop is given until the printout returns.
        const auto given_up = std::chrono::steady_clock::now() + kStopGrace;
        while (!done_.load()) {
            {
                std::lock_guard lock(mutex_);
                if (engine_ != nullptr) engine_->Stop();
            }
            if (std::chrono::steady_clock::now() >= given_up) {
                std::cerr << "orvix-print: the printout did not end after the stop; ended\n";
                RemovePartialFiles();
                std::fflush(nullptr);
                _exit(kStopped);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The partial file and the PDF writer's own temporary file beside it, whose name begins with it.
    void RemovePartialFiles() const {
        const std::filesystem::path partial(partial_file_);
        const std::string prefix = partial.filename().string() + ".~";
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        const auto folder = partial.has_parent_path() ? partial.parent_path() : std::filesystem::path(".");
        std::error_code removed;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(it->path(), removed);
    }
    void Stop(const std::string& why) {
        std::cerr << "orvix-print: " << why << "; no file written\n";
        stopped_ = true;
    }

    sigset_t signals_;
    std::string partial_file_;
    std::mutex mutex_;
    orvix::script::Engine* engine_ = nullptr;
    std::atomic<bool> done_{false};
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

// The printout's file under its own name only when it is complete; else its partial file goes with
// `file`.
int Finish(int code, orvix::AtomicFile& file, const Watchdog& watchdog) {
    if (watchdog.Stopped()) code = kStopped;
    if (code != kWritten) return code;
    std::string error;
    if (!file.Commit(&error)) {
        std::cerr << "orvix-print: cannot write " << file.Target().string() << ": " << error << "\n";
        return kError;
    }
    return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
    orvix::scripting::AddScriptApiModule();
    orvix::dashboards::AddDashboardModule();
    orvix::dashboards::InstallChartPngHook();
    std::string database, template_file, out, user, password_file, subject;
    int id = 0, time_limit = kDefaultTimeLimitSeconds;
    bool has_id = false;
    std::vector<std::string> names;
    std::vector<orvix::Variant> values;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kHelp;
            return kWritten;
        }
        if (a == "--version") {
            std::cout << "orvix-print " << ORVIX_PROGRAM_VERSION << "\n";
            return kWritten;
        }
        if (a == "--password")
            return Usage("the password is never given on the command line: use --password-file or ISC_PASSWORD");
        static const std::set<std::string> kValueOptions = {"--database",      "--id",      "--time-limit",
                                                            "--template",      "--out",     "--user",
                                                            "--password-file", "--subject", "--var"};
        if (kValueOptions.count(a) == 0) return Usage("unknown option " + a);
        if (i + 1 >= argc) return Usage(a + " needs a value");
        std::string value = argv[++i];
        if (a == "--database")
            database = value;
        else if (a == "--id") {
            if (!ParseInt(value, id) || id <= 0) return Usage("--id needs a positive number");
            has_id = true;
        } else if (a == "--time-limit") {
            if (!ParseInt(value, time_limit) || time_limit < 0) return Usage("--time-limit needs a number of seconds");
        } else if (a == "--template")
            template_file = value;
        else if (a == "--out")
            out = value;
        else if (a == "--user")
            user = value;
        else if (a == "--password-file")
            password_file = value;
        else if (a == "--subject")
            subject = orvix::Utf8ToWin1250(value);
        else {
            std::string nv = orvix::Utf8ToWin1250(value);
            size_t eq = nv.find('=');
            if (eq == std::string::npos || eq == 0) return Usage("--var needs NAME=VALUE");
            names.push_back(nv.substr(0, eq));
            values.emplace_back(nv.substr(eq + 1));
        }
    }
    if (out.empty()) return Usage("--out is required");
    if (has_id == !template_file.empty()) return Usage("give either --id or --template");
    if (has_id && database.empty()) return Usage("--id needs --database");

    std::string xml, why;
    if (!template_file.empty() && !ReadFile(template_file, xml, &why)) {
        std::cerr << "orvix-print: cannot read the template file " << template_file << ": " << why << "\n";
        return kError;
    }
    if (const std::string problem = TargetProblem(out); !problem.empty()) {
        std::cerr << "orvix-print: cannot write " << out << ": " << problem << "\n";
        return kError;
    }
    std::string password;
    if (!password_file.empty()) {
        std::string text;
        if (!ReadFile(password_file, text, &why)) {
            std::cerr << "orvix-print: cannot read the password file " << password_file << ": " << why << "\n";
            return kError;
        }
        password = text.substr(0, text.find_first_of("\r\n"));
    } else if (const char* env = std::getenv("ISC_PASSWORD")) {
        password = env;
    }
    if (user.empty()) user = std::getenv("ISC_USER") ? std::getenv("ISC_USER") : "SYSDBA";

    // Beside the target, so the rename stays on one file system; a PDF name all the same.
    orvix::AtomicFile file(out);
    const std::string partial = file.Partial().string();
    Watchdog watchdog(time_limit, partial);
    // The library's waits (a file a template's script reads) hear the stop as a task's do.
    orvix::SetThreadStopFlag(watchdog.StopFlag());
    int code = kError;
    try {
        orvix::report::FontConfigurationLoad fonts;  // while the database connects
        orvix::db::DatabaseParams params;
        params.user_name = user;
        params.password = password;
        orvix::db::Database db(database, params);
        orvix::TParametry parametry(orvix::ParametryDefinitions());
        DefaultParameters defaults;
        if (!database.empty()) {
            db.Connect();
            parametry.BindService(db, 0);
        }
        {
            orvix::printouts::TWydrukiDM dm(
                db, database.empty() ? static_cast<orvix::IParametry&>(defaults) : parametry, ".");
            // The catalogue of script functions, as the service's printouts have it.
            auto library = orvix::printouts::TReportHelper::Create(dm, true);
            orvix::printouts::PrintRequest rq;
            rq.id_wydruku = id;
            rq.mode = 2;
            rq.param_names = names;
            if (!names.empty()) rq.param_values = orvix::Variant::ArrayOf(values);
            rq.file_name = partial;
            rq.subject = subject;
            if (!template_file.empty()) rq.template_text = &xml;
            watchdog.Watch(&dm.Report().Engine());
            bool ok = dm.PrintExecute(rq);
            watchdog.Watch(nullptr);
            // What the engine skipped (unknown kinds and the like) is worth the administrator's eye.
            for (const auto& e : dm.Report().Errors())
                std::cerr << "orvix-print: warning: " << orvix::Win1250ToUtf8(e) << "\n";
            code = ok ? kWritten : kFalse;
            if (ok && dm.Report().ContentRefused()) {
                // A value out of range or a limit reached: the file would not show the template.
                std::cerr << "orvix-print: the template had content refused; no file written\n";
                code = kError;
            }
        }
        parametry.SetDatabase(nullptr);
        if (db.Connected()) db.Disconnect();
        orvix::db::ShutdownClient();
    } catch (const orvix::Exception& e) {
        watchdog.Watch(nullptr);
        const auto* db_error = dynamic_cast<const orvix::db::EDatabaseError*>(&e);
        const std::string advice = db_error != nullptr ? orvix::db::HeldOpenAdvice(*db_error, database) : "";
        std::cerr << "orvix-print: " << (advice.empty() ? orvix::Win1250ToUtf8(e.Message()) : advice) << "\n";
        code = kError;
    }
    return Finish(code, file, watchdog);
}
