// orvix-worker: the Orvix CRM back-office service.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "ai/data/tools/AIDataTools.h"
#include "ai/tools/AIToolsStandard.h"
#include "dashboards/mail/DashboardChartPng.h"
#include "dashboards/script/DashboardRTTI.h"
#include "platform/db/Database.h"
#include "platform/process/ChildProcess.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "platform/service/ServiceHost.h"
#include "scripting/ScriptApi.h"
#include "service/scheduler/ServiceModule.h"
#include "workers/TaskModules.h"

using namespace orvix;

namespace {

constexpr char kUsage[] =
    "usage: orvix-worker [--config FILE] [--foreground] [--for SECONDS]\n"
    "       orvix-worker --install|--uninstall [--silent] [--config FILE] [--unit-dir DIR] [--user NAME]\n"
    "       orvix-worker --help | --version\n";

constexpr char kHelp[] = R"(
Runs the service until SIGTERM or SIGINT: the scheduler reads its tasks from the CRM database that
Worker.ini names and runs them. SIGHUP is ignored (the configuration is read at the start).

options:
  --config FILE    the configuration file (default: Worker.ini beside the program)
  --foreground     the event log on standard error too (it always goes to the journal or syslog)
  --for SECONDS    stop by itself after this time, as after SIGTERM
  --install        write the systemd unit named after the service (NAME of Worker.ini) and enable
                   it; refused when the configuration cannot be read or names no database
  --uninstall      disable and remove that unit
  --unit-dir DIR   the folder of the unit (default /etc/systemd/system)
  --user NAME      the account the unit runs as (default orvix, made by --install when missing;
                   never root, nobody or nogroup)
  --silent         no messages from --install and --uninstall but errors
  --help           this text
  --version        the program's version

exit codes:
  0   the service stopped on SIGTERM, SIGINT or --for; the unit was installed or uninstalled
  1   the service did not start or did not stop in time (the reason in the event log), or
      --install/--uninstall failed (the reason on standard error)
  2   bad usage
)";

}  // namespace

int main(int argc, char** argv) {
    BlockStopSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ParseServiceOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "orvix-worker: %s\n%s(orvix-worker --help explains the options)\n", error.c_str(), kUsage);
        return 2;
    }
    if (options->help) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (options->version) {
        std::printf("orvix-worker %s\n", ORVIX_PROGRAM_VERSION);
        return 0;
    }
    // The unit always runs the service as its own account: what a run as root leaves in the working
    // folder, that account may not be able to change.
    if (!options->install && !options->uninstall && ::geteuid() == 0) {
        std::fprintf(stderr,
                     "orvix-worker: warning: running as root. Under its systemd unit the service runs as its own "
                     "account; files this run makes in its working folder (debug logs, the registry store) belong "
                     "to root. ");
        // The hint names an account only where there is one to run as.
        if (::getpwnam(kServiceAccount) != nullptr)
            std::fprintf(stderr, "Run it as the service's account instead (runuser -u %s -- orvix-worker ...).\n",
                         kServiceAccount);
        else
            std::fprintf(stderr,
                         "Install the service first (orvix-worker --install creates its account %s), then run it as "
                         "that account (runuser -u %s -- orvix-worker ...).\n",
                         kServiceAccount, kServiceAccount);
    }
    if (options->foreground) EventLog::Instance().AddSink(std::make_shared<ConsoleSink>());
    EventLog::Instance().AddSink(MakeSystemLogSink());

    // Programs the tasks start that lose their parent (or leave it on purpose) become this process's
    // children: a stop still finds them, and their ends are reaped here rather than by init.
    if (!BecomeChildSubreaper()) std::fprintf(stderr, "orvix-worker: PR_SET_CHILD_SUBREAPER refused\n");

    // Before the service reads its configuration: mail and the AI network tools take settings from it.
    RegisterTaskModules();
    scripting::AddScriptApiModule();
    dashboards::AddDashboardModule();
    dashboards::InstallChartPngHook();
    RegisterAISystemTools();
    RegisterAIDataTools();
    TService1 service(options->config_file);
    if (options->install) return InstallService(service, *options);
    if (options->uninstall) return UninstallService(service, *options);
    // Started by hand, the administrator looks at the terminal, not at the log, for what is wrong with
    // the configuration (with --foreground the log is on the terminal already).
    if (!options->foreground && ::isatty(STDERR_FILENO)) {
        for (const std::string& warning : service.ConfigurationWarnings())
            std::fprintf(stderr, "orvix-worker: warning: %s\n", Win1250ToUtf8(warning).c_str());
        if (const std::string error = service.ConfigurationError(); !error.empty())
            std::fprintf(stderr, "orvix-worker: error: %s (the service runs on without a database)\n",
                         Win1250ToUtf8(error).c_str());
    }

    // One process at a time runs a service on its working folder; the lock lasts as long as this
    // process, also when it leaves below without running destructors.
    InstanceLock instance;
    if (!LockServiceInstance(service, *options, instance)) return 1;
    int rc = RunService(service, *options);
    if (service.SchedulerAbandoned()) {
        // A thread still runs: leave without running destructors under its feet.
        std::fflush(nullptr);
        _exit(1);
    }
    db::ShutdownClient();
    return rc;
}
