// orvix-worker: the Orvix CRM back-office service.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "ai/data/tools/AIDataTools.h"
#include "ai/tools/AIToolsStandard.h"
#include "dashboards/mail/DashboardChartPng.h"
#include "dashboards/script/DashboardRTTI.h"
#include "platform/db/Database.h"
#include "platform/process/ChildProcess.h"
#include "platform/service/EventLog.h"
#include "platform/service/ServiceHost.h"
#include "scripting/ScriptApi.h"
#include "service/scheduler/ServiceModule.h"
#include "workers/TaskModules.h"

using namespace orvix;

int main(int argc, char** argv) {
    BlockStopSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ParseServiceOptions(args, error);
    if (!options) {
        std::fprintf(
            stderr,
            "orvix-worker: %s\n"
            "usage: orvix-worker [--config FILE] [--foreground] [--for SECONDS]\n"
            "       orvix-worker --install|--uninstall [--silent] [--config FILE] [--unit-dir DIR] [--user NAME]\n",
            error.c_str());
        return 2;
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
