// The service module: reads Worker.ini when created, starts the scheduler thread and runs
// the stop sequence.
#pragma once

#include <memory>
#include <string>

#include "platform/service/EventLog.h"
#include "platform/service/ServiceHost.h"
#include "service/config/Config.h"
#include "service/scheduler/MainThread.h"

namespace orvix {

class TService1 : public ServiceModule {
public:
    static constexpr int kStopWaitMs = 11000;

    // Reads the configuration file (empty: Worker.ini beside the executable).
    explicit TService1(std::string ini_file = {});
    ~TService1() override;

    std::string Name() const override { return name_; }
    std::string DisplayName() const override { return display_name_; }
    void Start() override { ServiceStart(); }
    void Stop(bool shutting_down) override { StopScheduler(shutting_down); }
    // DIR when the file names it, and the folders of the accepted PATHMAP entries.
    std::vector<std::string> WritableFolders() const override;
    // The database name when it is a file path here, which the embedded engine opens in this process.
    std::string LocalDatabaseFile() const override;
    // The working folder; none without Worker.ini, whose service never connects and runs no task.
    std::string InstanceFolder() const override;
    // The error logged at creation about the configuration; empty when there was none.
    std::string ConfigurationError() const override { return config_error_; }
    // The warnings logged at creation about the configuration.
    std::vector<std::string> ConfigurationWarnings() const override { return config_warnings_; }

    void ServiceStart();
    void StopScheduler(bool shutting_down);
    void LogCallback(const std::string& text, EventType kind);
    bool DebugEnabled() const;

    const TConfig& Config() const { return config_; }
    bool ConfigRead() const { return config_read_; }
    // True when the scheduler did not end within the wait and was left running.
    bool SchedulerAbandoned() const { return abandoned_ != nullptr; }
    void SetStopWaitMs(int ms) { stop_wait_ms_ = ms; }  // tests
    // Waits for an abandoned scheduler to end and frees it (tests; a service just exits).
    bool ReclaimAbandoned(int timeout_ms);

private:
    void Debug(const std::string& text);

    TConfig config_;
    bool config_read_ = false;
    std::string config_error_;
    std::vector<std::string> config_warnings_;
    std::string name_ = "Service1";
    std::string display_name_ = "Service1";
    std::unique_ptr<ThMainThread> scheduler_;
    ThMainThread* abandoned_ = nullptr;  // never freed: its thread may still run
    int stop_wait_ms_ = kStopWaitMs;
};

}  // namespace orvix
