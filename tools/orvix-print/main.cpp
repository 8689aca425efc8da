// orvix-print: renders a printout to a PDF file without the desktop program, so that an
// administrator can try a template and tests can drive the engine from outside.
//   orvix-print --database DB --id N --out FILE.pdf [--user NAME] [--var NAME=VALUE ...] [--subject TEXT]
//               [--time-limit SECONDS]
//   orvix-print --template FILE.fr3 --out FILE.pdf [--var NAME=VALUE ...] [--time-limit SECONDS]
// With --id the WYDRUKI row runs through the printout engine as a PDF export (its logs written,
// its transaction committed); a template file alone is prepared without a database. --var values
// are the caller's parameters (report variables). Exit code 0 when the file was written, 1 when
// the printout gave false or its preparation reported errors (content skipped, limits reached),
// 2 on an error (its text on stderr), 3 when the time limit (300 s unless given; 0: none) or
// SIGINT/SIGTERM stopped it, 64 on bad usage. Only a complete printout leaves a file: it is
// written under a temporary name and renamed when done.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Database.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "printouts/WydrukiDM.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"

namespace {

constexpr int kDefaultTimeLimitSeconds = 300;
constexpr int kExitStopped = 3;
// A printout stopped in a database call or while its file is written gets this long to end.
constexpr auto kStopGrace = std::chrono::seconds(5);

int Usage() {
    std::cerr << "usage: orvix-print --database DB --id N --out FILE.pdf [--user NAME] [--var NAME=VALUE ...] "
                 "[--subject TEXT] [--time-limit SECONDS]\n"
                 "       orvix-print --template FILE --out FILE.pdf [--var NAME=VALUE ...] [--time-limit SECONDS]\n";
    return 64;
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
        thread_ = std::thread([this, seconds] { Run(seconds); });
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
    // 0 while not stopped, else kExitStopped; the reason is on stderr.
    int Stopped() const { return stopped_.load() ? kExitStopped : 0; }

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
                std::error_code ec;
                std::filesystem::remove(partial_file_, ec);
                std::fflush(nullptr);
                _exit(kExitStopped);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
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

// The printout's file under its own name only when complete.
int Finish(bool ok, const std::vector<std::string>& errors, const std::string& partial, const std::string& out,
           const Watchdog& watchdog) {
    for (const auto& e : errors) std::cerr << orvix::Win1250ToUtf8(e) << "\n";
    std::error_code ec;
    if (const int stopped = watchdog.Stopped()) {
        std::filesystem::remove(partial, ec);
        return stopped;
    }
    if (!ok || !errors.empty()) {
        std::filesystem::remove(partial, ec);
        if (ok) std::cerr << "orvix-print: the preparation reported errors; no file written\n";
        return 1;
    }
    std::filesystem::rename(partial, out, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        std::cerr << "orvix-print: cannot write " << out << "\n";
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string database, template_file, out, user = "SYSDBA", subject;
    int id = 0;
    int time_limit = kDefaultTimeLimitSeconds;
    std::vector<std::string> names;
    std::vector<orvix::Variant> values;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--database")
            database = next();
        else if (a == "--id")
            id = std::atoi(next().c_str());
        else if (a == "--template")
            template_file = next();
        else if (a == "--out")
            out = next();
        else if (a == "--user")
            user = next();
        else if (a == "--subject")
            subject = orvix::Utf8ToWin1250(next());
        else if (a == "--time-limit") {
            const std::string seconds = next();
            if (seconds.empty() || seconds.find_first_not_of("0123456789") != std::string::npos) return Usage();
            time_limit = std::atoi(seconds.c_str());
        } else if (a == "--var") {
            std::string nv = orvix::Utf8ToWin1250(next());
            size_t eq = nv.find('=');
            if (eq == std::string::npos || eq == 0) return Usage();
            names.push_back(nv.substr(0, eq));
            values.emplace_back(nv.substr(eq + 1));
        } else
            return Usage();
    }
    if (out.empty() || (id == 0) == template_file.empty() || (id != 0 && database.empty())) return Usage();
    // Beside the target, so the rename stays on one file system; a PDF name all the same.
    const std::string partial = out + ".part.pdf";
    Watchdog watchdog(time_limit, partial);
    try {
        if (!template_file.empty()) {
            std::ifstream in(template_file, std::ios::binary);
            if (!in) throw orvix::Exception("cannot open " + template_file);
            std::stringstream xml;
            xml << in.rdbuf();
            orvix::report::Report report(nullptr);
            for (size_t i = 0; i < names.size(); ++i) report.SetVariable(names[i], values[i]);
            orvix::report::Template t = orvix::report::ReadTemplate(xml.str());
            watchdog.Watch(&report.Engine());
            bool ok = report.Prepare(t);
            watchdog.Watch(nullptr);
            if (ok && report.Errors().empty() && !watchdog.Stopped()) {
                orvix::report::PdfOptions opt;
                opt.author = opt.creator = opt.producer = "Orvix CRM Support System";
                opt.subject = opt.title = subject;
                orvix::report::WritePdf(report.Prepared(), opt, partial);
            }
            return Finish(ok, report.Errors(), partial, out, watchdog);
        }
        orvix::db::Database db(database);
        db.Params().user_name = user;
        db.Connect();
        orvix::TParametry params(orvix::ParametryDefinitions());
        params.BindService(db, 0);
        bool ok = false;
        std::vector<std::string> errors;
        {
            orvix::printouts::TWydrukiDM dm(db, params, ".");
            orvix::printouts::PrintRequest rq;
            rq.id_wydruku = id;
            rq.mode = 2;
            rq.param_names = names;
            if (!names.empty()) rq.param_values = orvix::Variant::ArrayOf(values);
            rq.file_name = partial;
            rq.subject = subject;
            watchdog.Watch(&dm.Report().Engine());
            ok = dm.PrintExecute(rq);
            watchdog.Watch(nullptr);
            errors = dm.Report().Errors();
        }
        params.SetDatabase(nullptr);
        db.Disconnect();
        orvix::db::ShutdownClient();
        return Finish(ok, errors, partial, out, watchdog);
    } catch (const orvix::Exception& e) {
        watchdog.Watch(nullptr);
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        std::cerr << orvix::Win1250ToUtf8(e.Message()) << "\n";
        return watchdog.Stopped() ? kExitStopped : 2;
    }
}
