// The daemon host in place of the Windows service framework: command line, install and
// uninstall as a sandboxed systemd unit run by the service's own account, readiness and stop
// reported to systemd, signals turned into the service's stop sequence, and the main thread
// running synchronised calls while the stop waits.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvix {

// What the host drives; the service module implements it.
class ServiceModule {
public:
    virtual ~ServiceModule() = default;
    virtual std::string Name() const = 0;  // unit and syslog name
    virtual std::string DisplayName() const = 0;
    virtual void Start() = 0;                   // on the control thread; returns at once
    virtual void Stop(bool shutting_down) = 0;  // on the control thread; may block
    // Folders the service writes to besides its state folder, as its configuration names them
    // (UTF-8): the unit opens them for writing.
    virtual std::vector<std::string> WritableFolders() const { return {}; }
};

// The system account the unit runs as unless --user names another; --install creates it.
inline constexpr char kServiceAccount[] = "orvix";
// The unit's folder under /var/lib (StateDirectory=), the working folder when Worker.ini names none.
inline constexpr char kStateDirectoryName[] = "orvix";

struct ServiceOptions {
    std::string config_file;  // empty: Worker.ini beside the executable
    bool foreground = false;  // also log to the console
    bool silent = false;      // no messages from install and uninstall
    bool install = false;
    bool uninstall = false;
    std::optional<double> run_for_seconds;  // stop by itself after this time
    std::string unit_dir = "/etc/systemd/system";
    std::string user;  // --user: the unit's account; empty: kServiceAccount
};

// Parses the command line; on a bad option returns nullopt and puts the reason in error.
std::optional<ServiceOptions> ParseServiceOptions(const std::vector<std::string>& args, std::string& error);

// The folder of the running executable, with a trailing '/'.
std::string ExecutableDir();
std::string ExecutablePath();

// A systemd unit name made from the service name: characters systemd does not take in a
// unit name become '_'.
std::string UnitNameFor(const std::string& service_name);
// The unit --install writes (texts in UTF-8): run by the given account and group, readiness by
// sd_notify, systemd's sandbox, the state folder and the further folders opened for writing.
// Raises Exception for an account of uid 0 and for a text that cannot stand in a unit (a line
// break or another control character).
std::string UnitFileText(const std::string& display_name, const std::string& exe, const std::string& config_file,
                         const std::string& user, const std::string& group,
                         const std::vector<std::string>& writable_folders);

// True for "root" and for any account or number of uid 0.
bool IsRootAccount(const std::string& user);

// Installs or removes the unit; messages go to stdout unless silent, refusals and warnings to
// stderr. The install refuses an account of uid 0 and creates the default account when it is
// missing (useradd, found on PATH). Returns the exit code.
int InstallService(const ServiceModule& module, const ServiceOptions& options);
int UninstallService(const ServiceModule& module, const ServiceOptions& options);

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread and every thread made after it.
// Call first thing in main, before any thread starts.
void BlockStopSignals();

// True while the machine is going down (systemd reports "stopping").
bool SystemIsShuttingDown();

// Runs the service until SIGTERM/SIGINT (or run_for_seconds): Start, then the main
// thread's synchronised-call loop, then Stop on the control thread. Under systemd it reports
// READY=1 once Start has returned and STOPPING=1 when the stop begins. Returns the exit code.
int RunService(ServiceModule& module, const ServiceOptions& options);

}  // namespace orvix
