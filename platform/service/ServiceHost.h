// The daemon host in place of the Windows service framework: command line, install and
// uninstall as a sandboxed systemd unit run by the service's own account, readiness and stop
// reported to systemd, signals turned into the service's stop sequence, and the main thread
// running synchronised calls while the stop waits.
#pragma once

#include <sys/types.h>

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
    // The database file the service opens itself (an embedded database), as an absolute path in
    // UTF-8; empty when a server opens it.
    virtual std::string LocalDatabaseFile() const { return {}; }
    // The folder (UTF-8) whose instance lock lets one process at a time run this service (its
    // working folder); empty: the service takes no such lock.
    virtual std::string InstanceFolder() const { return {}; }
    // Why the configuration cannot serve the service (its file unreadable, no database named), in
    // Windows-1250; empty when it can. --install refuses to write a unit then.
    virtual std::string ConfigurationError() const { return {}; }
    // What the configuration holds that the service passes over or cannot use as written (unknown
    // keys, a missing working folder), in Windows-1250: logged when it is read, told by --install.
    virtual std::vector<std::string> ConfigurationWarnings() const { return {}; }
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
    bool help = false;                      // --help: the usage, nothing else
    bool version = false;                   // --version: the program's version, nothing else
    std::optional<double> run_for_seconds;  // stop by itself after this time
    std::string unit_dir = "/etc/systemd/system";
    std::string user;  // --user: the unit's account; empty: kServiceAccount
};

// Parses the command line; on a bad option returns nullopt and puts the reason in error.
std::optional<ServiceOptions> ParseServiceOptions(const std::vector<std::string>& args, std::string& error);

// The folder of the running executable, with a trailing '/'.
std::string ExecutableDir();
std::string ExecutablePath();

// A systemd unit name made from the service name: each byte systemd does not take in a unit name
// (and a backslash, and a leading dot) becomes "\xNN" as systemd-escape writes it, so that two
// service names never share one unit.
std::string UnitNameFor(const std::string& service_name);
// The unit --install writes (texts in UTF-8): run by the given account and group, readiness by
// sd_notify, systemd's sandbox, the state folder and the further folders opened for writing.
// Raises Exception for an account of uid 0, for a shared account (IsSharedAccount) and for a text
// that cannot stand in a unit (a line break or another control character).
std::string UnitFileText(const std::string& display_name, const std::string& exe, const std::string& config_file,
                         const std::string& user, const std::string& group,
                         const std::vector<std::string>& writable_folders);

// True for "root" and for any account or number of uid 0.
bool IsRootAccount(const std::string& user);
// True for the accounts many daemons share: the user "nobody" (uid 65534) and the groups
// "nogroup" and "nobody" (gid 65534), by name or number.
bool IsSharedAccount(const std::string& user, const std::string& group);

// Installs or removes the unit; messages go to stdout unless silent, refusals and warnings to
// stderr. The install refuses an account of uid 0 and a shared one, and creates the default
// account when it is missing (useradd, found on PATH). Returns the exit code.
int InstallService(const ServiceModule& module, const ServiceOptions& options);
int UninstallService(const ServiceModule& module, const ServiceOptions& options);

// Keeps a second process from running the same service on the same folder, as a service manager
// runs one service of a name at a time: an exclusive flock on a file in that folder, which holds
// the holder's pid for the refusal's message. The kernel drops the lock when the holder ends,
// however it ends, so a crash leaves no stale lock; the file itself stays (removing it would let
// a process that opened it before lock a file no one else sees).
class InstanceLock {
public:
    enum class State {
        kHeld,
        kHeldElsewhere,
        kUnavailable,  // the folder cannot hold the file: it is missing, or read-only and holds none
        kBlocked,      // something at the file's path cannot be locked (a link, a folder, a file unreadable here)
        kForeign,      // the file, not held, belongs to another account (neither this process's nor root's)
    };
    struct Outcome {
        State state = State::kHeld;
        pid_t holder = 0;  // kHeldElsewhere: the running holder's pid, 0 when it cannot be told
        // kHeldElsewhere: the file belongs to another account (neither this process's nor root's),
        // whose word on the holder is not taken.
        bool foreign_file = false;
        uid_t owner = 0;    // kForeign and a foreign kHeldElsewhere: the file's owner
        std::string error;  // kUnavailable, kBlocked: the reason
    };
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Outcome Take(const std::string& file);

private:
    int fd_ = -1;
};

// The lock file of a service in its folder: ".orvix-" + the service's name (Windows-1250) in lower
// case, as a service manager compares names without case, in UTF-8 (a '/', a blank, a control
// character or a backslash as "\xNN", so that two names never share one file) + ".pid".
std::string InstanceLockFile(const std::string& folder, const std::string& service_name);

// Takes the module's instance lock for as long as `lock` lives. False when the start is refused:
// another process holds the lock, or something at the lock's path keeps it from being taken. The
// refusal goes to the event log (and to stderr when the console has no sink and the journal does not
// take it). A folder that cannot hold the lock file (missing, or read-only) is logged as a warning
// and the service goes on.
bool LockServiceInstance(const ServiceModule& module, const ServiceOptions& options, InstanceLock& lock);

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread and every thread made after it.
// Call first thing in main, before any thread starts.
void BlockStopSignals();

// True while the machine is going down (systemd reports "stopping").
bool SystemIsShuttingDown();

// Ends RunService as a failure: the stop sequence runs as after SIGTERM, and RunService returns
// exit_code. Any thread; nothing happens outside RunService.
void RequestServiceStop(int exit_code);

// Runs the service until SIGTERM/SIGINT (or run_for_seconds): Start, then the main
// thread's synchronised-call loop, then Stop on the control thread. Under systemd it reports
// READY=1 once Start has returned and STOPPING=1 when the stop begins. Returns the exit code.
int RunService(ServiceModule& module, const ServiceOptions& options);

}  // namespace orvix
