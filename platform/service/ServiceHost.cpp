#include "platform/service/ServiceHost.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/messages/Messages.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"

namespace orvix {

namespace fs = std::filesystem;

std::optional<ServiceOptions> ParseServiceOptions(const std::vector<std::string>& args, std::string& error) {
    ServiceOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // The Windows switches keep working in either case, with or without the slash.
        std::string word = arg;
        while (!word.empty() && (word[0] == '-' || word[0] == '/')) word.erase(0, 1);
        word = AsciiLowerCase(word);
        if (word == "config") {
            auto v = value("--config");
            if (!v) return std::nullopt;
            options.config_file = *v;
        } else if (word == "foreground") {
            options.foreground = true;
        } else if (word == "silent") {
            options.silent = true;
        } else if (word == "install") {
            options.install = true;
        } else if (word == "uninstall") {
            options.uninstall = true;
        } else if (word == "help" || word == "h" || word == "?") {
            options.help = true;
        } else if (word == "version") {
            options.version = true;
        } else if (word == "user") {
            auto v = value("--user");
            if (!v) return std::nullopt;
            options.user = *v;
        } else if (word == "unit-dir") {
            auto v = value("--unit-dir");
            if (!v) return std::nullopt;
            options.unit_dir = *v;
        } else if (word == "for") {
            auto v = value("--for");
            if (!v) return std::nullopt;
            char* end = nullptr;
            double seconds = std::strtod(v->c_str(), &end);
            if (end == v->c_str() || *end != '\0' || seconds < 0) {
                error = "--for needs a number of seconds";
                return std::nullopt;
            }
            options.run_for_seconds = seconds;
        } else {
            error = "unknown option: " + arg;
            return std::nullopt;
        }
    }
    if (options.install && options.uninstall) {
        error = "--install and --uninstall exclude each other";
        return std::nullopt;
    }
    return options;
}

std::string ExecutablePath() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string ExecutableDir() {
    std::string exe = ExecutablePath();
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

namespace {

// A name as a file or unit name without collisions: each byte `keep` refuses becomes "\xNN" (as
// systemd-escape writes it), the backslash too, so that two names never give one ("a b", "a/b" and
// "a_b" stay three).
std::string Escaped(std::string_view name, bool (*keep)(unsigned char byte)) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c != '\\' && keep(byte)) {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

}  // namespace

std::string UnitNameFor(const std::string& service_name) {
    std::string name = Escaped(service_name, [](unsigned char byte) {
        return (byte < 0x80 && std::isalnum(byte)) || byte == ':' || byte == '_' || byte == '.' || byte == '-';
    });
    // A leading dot would hide the unit's file.
    if (!name.empty() && name[0] == '.') name.replace(0, 1, "\\x2e");
    if (name.empty()) name = "Orvix";
    return name + ".service";
}

namespace {

struct Account {
    std::string user;
    std::string group;
    uid_t uid = 0;
};

// An account of the machine with its uid and its primary group's name; nothing when it does not exist.
std::optional<Account> FindAccount(const std::string& user) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    Account account{user, user, found->pw_uid};
    group grp{};
    group* found_group = nullptr;
    std::vector<char> group_buffer(16384);
    if (getgrgid_r(found->pw_gid, &grp, group_buffer.data(), group_buffer.size(), &found_group) == 0 &&
        found_group != nullptr)
        account.group = found_group->gr_name;
    return account;
}

}  // namespace

namespace {

// systemd takes a number as an id: "0", "00" ...
bool RootNameOrNumber(const std::string& name) {
    return name == "root" || (!name.empty() && name.find_first_not_of('0') == std::string::npos);
}

}  // namespace

bool IsRootAccount(const std::string& user) {
    if (RootNameOrNumber(user)) return true;
    auto account = FindAccount(user);
    return account && account->uid == 0;
}

bool IsSharedAccount(const std::string& user, const std::string& group) {
    constexpr char kOverflowId[] = "65534";
    if (user == "nobody" || user == kOverflowId || group == "nogroup" || group == "nobody" || group == kOverflowId)
        return true;
    auto account = FindAccount(user);
    return account && (account->uid == 65534 || account->group == "nogroup" || account->group == "nobody");
}

namespace {

// A value of the unit file: a line break or another control character would end the setting
// and start another one.
const std::string& UnitValue(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw Exception("A unit file cannot hold a control character: " + text);
    return text;
}

// "%" starts a specifier everywhere in a unit file.
std::string Specifiers(const std::string& text) {
    std::string out;
    for (char c : UnitValue(text)) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

// One word of a command line or a path list: quoted, so a blank or a quote in it cannot split it or
// change the command; "$" would name a variable in ExecStart.
std::string UnitWord(const std::string& text, bool in_command) {
    std::string out = "\"";
    for (char c : Specifiers(text)) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '$' && in_command) out.push_back('$');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

std::string UnitFileText(const std::string& display_name, const std::string& exe, const std::string& config_file,
                         const std::string& user, const std::string& group,
                         const std::vector<std::string>& writable_folders) {
    if (IsRootAccount(user) || RootNameOrNumber(group))
        throw Exception("The service never runs as root: its unit names an account of its own");
    if (IsSharedAccount(user, group))
        throw Exception("The service never runs as nobody or nogroup: its unit names an account of its own");
    std::string text;
    text += "[Unit]\n";
    text += "Description=" + Specifiers(display_name) + "\n";
    text += "After=network-online.target firebird3.0.service\n";
    text += "Wants=network-online.target\n\n";
    text += "[Service]\n";
    // READY=1 comes once the scheduler thread runs, STOPPING=1 when the stop sequence begins.
    text += "Type=notify\n";
    text += "NotifyAccess=main\n";
    text += "ExecStart=" + UnitWord(exe, true) + " --config " + UnitWord(config_file, true) + "\n";
    text += "User=" + Specifiers(user) + "\n";
    text += "Group=" + Specifiers(group) + "\n";
    // A worker that cannot reconnect exits non-zero; systemd brings the service back.
    text += "Restart=on-failure\n";
    text += "RestartSec=5\n";
    // Above the 11 s the stop sequence waits for the scheduler.
    text += "TimeoutStopSec=20\n";
    text += "KillMode=mixed\n";
    // The working folder when Worker.ini names none (markers, debug logs, .orvix-windows/).
    text += std::string("StateDirectory=") + kStateDirectoryName + "\n";
    text += "StateDirectoryMode=0750\n";
    text += "UMask=0027\n";
    // "-": a folder that is missing (a share not mounted yet) does not keep the service from starting.
    for (const auto& folder : writable_folders) text += "ReadWritePaths=-" + UnitWord(folder, false) + "\n";
    text +=
        "NoNewPrivileges=yes\n"
        "ProtectSystem=strict\n"
        "ProtectHome=yes\n"
        "PrivateTmp=yes\n"
        "PrivateDevices=yes\n"
        "ProtectKernelTunables=yes\n"
        "ProtectKernelModules=yes\n"
        "ProtectKernelLogs=yes\n"
        "ProtectControlGroups=yes\n"
        "ProtectClock=yes\n"
        "ProtectHostname=yes\n"
        "ProtectProc=invisible\n"
        "RestrictNamespaces=yes\n"
        "RestrictRealtime=yes\n"
        "RestrictSUIDSGID=yes\n"
        "LockPersonality=yes\n"
        "MemoryDenyWriteExecute=yes\n"
        "RemoveIPC=yes\n"
        "SystemCallArchitectures=native\n"
        "SystemCallFilter=@system-service\n"
        "CapabilityBoundingSet=\n"
        "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n\n";
    text += "[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

namespace {

bool SystemdRunning() { return fs::exists("/run/systemd/system"); }

// Runs a program found on PATH with an argument vector (no shell); its exit code, -1 when it could
// not run. What it prints goes to *output when given, else to our own output.
int RunCommand(std::vector<std::string> argv, std::string* output = nullptr) {
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (output && pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        close(fds[1]);
        char buf[512];
        ssize_t n;
        while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
        close(fds[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// systemctl's output; its exit code in *exit_code when given.
std::string RunSystemctl(const std::vector<std::string>& args, int* exit_code = nullptr) {
    std::vector<std::string> argv = {"systemctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    const int code = RunCommand(std::move(argv), &output);
    if (exit_code != nullptr) *exit_code = code;
    return output;
}

// systemctl's exit code; 0 on a machine that systemd does not run, where there is nothing to tell.
int Systemctl(const std::vector<std::string>& args) {
    if (!SystemdRunning()) return 0;
    int code = 0;
    RunSystemctl(args, &code);
    return code;
}

std::string ConfigFileOf(const ServiceOptions& options) {
    std::string config = options.config_file.empty() ? ExecutableDir() + "Worker.ini" : options.config_file;
    std::error_code ec;
    auto absolute = fs::absolute(config, ec);
    return ec ? config : absolute.string();
}

// The account the unit runs as: --user's, which must exist, or the default one, made when missing.
std::optional<Account> ServiceAccount(const ServiceOptions& options) {
    const std::string user = options.user.empty() ? kServiceAccount : options.user;
    auto refuse_root = [&] {
        std::fprintf(stderr,
                     "Refused: the service never runs as root (uid 0). Name its own system account with --user, or "
                     "leave --user out for the account \"%s\".\n",
                     kServiceAccount);
        return std::nullopt;
    };
    if (IsRootAccount(user)) return refuse_root();
    auto account = FindAccount(user);
    if (!account && options.user.empty()) {
        int rc = RunCommand({"useradd", "--system", "--user-group", "--home-dir",
                             std::string("/var/lib/") + kStateDirectoryName, "--shell", "/usr/sbin/nologin", user});
        if (rc != 0) {
            std::fprintf(stderr, "Cannot create the account %s: useradd ended with %d\n", user.c_str(), rc);
            return std::nullopt;
        }
        account = FindAccount(user);
        if (!account) {
            std::fprintf(stderr, "Cannot create the account %s: it is still missing after useradd\n", user.c_str());
            return std::nullopt;
        }
        if (!options.silent) std::printf("System account %s created\n", user.c_str());
    } else if (!account) {
        std::fprintf(stderr, "The account %s does not exist: create it, or leave --user out for \"%s\"\n", user.c_str(),
                     kServiceAccount);
        return std::nullopt;
    }
    if (account->uid == 0) return refuse_root();
    if (IsSharedAccount(account->user, account->group)) {
        // Whatever the service writes would belong to every daemon run as that account, and theirs
        // to the service.
        std::fprintf(stderr,
                     "Refused: the account %s (group %s) is shared by many daemons, which could then reach the "
                     "service's files and it theirs. Name its own system account with --user, or leave --user out "
                     "for the account \"%s\".\n",
                     account->user.c_str(), account->group.c_str(), kServiceAccount);
        return std::nullopt;
    }
    return account;
}

// Worker.ini holds passwords: only root (who edits it) and the service's group (which reads it) should
// read it, and the service need not be able to change its own configuration.
void WarnWhenReadableByOthers(const std::string& config_file, const Account& account) {
    struct stat st {};
    if (::stat(config_file.c_str(), &st) != 0 || (st.st_mode & S_IROTH) == 0) return;
    std::fprintf(stderr,
                 "Warning: %s can be read by every user of this machine and may hold passwords; make it root's, "
                 "readable by the service's group alone: chown root:%s %s; chmod 0640 %s\n",
                 config_file.c_str(), account.group.c_str(), config_file.c_str(), config_file.c_str());
}

// The unit's sandbox hides some folders from the service: a path there, fine for a run by hand,
// is not found once the unit runs it.
void WarnOfHiddenPaths(const std::vector<std::pair<std::string, std::string>>& paths) {
    struct Hidden {
        const char* folder;
        const char* setting;
        const char* effect;
    };
    static const Hidden kHidden[] = {
        {"/tmp", "PrivateTmp=yes", "gives the service an empty /tmp of its own"},
        {"/var/tmp", "PrivateTmp=yes", "gives the service an empty /var/tmp of its own"},
        {"/home", "ProtectHome=yes", "keeps home folders out of the service's reach"},
        {"/root", "ProtectHome=yes", "keeps home folders out of the service's reach"},
        {"/run/user", "ProtectHome=yes", "keeps home folders out of the service's reach"},
    };
    for (const auto& [what, path] : paths) {
        const std::string normal = fs::path(path).lexically_normal().string();
        for (const Hidden& hidden : kHidden) {
            const std::string folder = hidden.folder;
            if (normal != folder && normal.rfind(folder + "/", 0) != 0) continue;
            std::fprintf(stderr,
                         "Warning: %s %s is under %s, which the unit's %s %s: the installed service will not find "
                         "it there. Move it to a folder the unit reaches (see \"Installing as a systemd service\" "
                         "in the README).\n",
                         what.c_str(), path.c_str(), folder.c_str(), hidden.setting, hidden.effect);
            break;
        }
    }
}

}  // namespace

int InstallService(const ServiceModule& module, const ServiceOptions& options) {
    // The warnings first: a mistyped key may be what a refusal comes from.
    for (const std::string& warning : module.ConfigurationWarnings())
        std::fprintf(stderr, "Warning: %s\n", Win1250ToUtf8(warning).c_str());
    // A unit on a configuration that cannot serve would start a service that never runs a task,
    // its reason only in the log.
    const std::string config_error = module.ConfigurationError();
    if (!config_error.empty()) {
        std::fprintf(stderr, "Cannot install the service: %s\n", Win1250ToUtf8(config_error).c_str());
        return 1;
    }
    auto account = ServiceAccount(options);
    if (!account) return 1;
    std::string config_file = ConfigFileOf(options);
    WarnWhenReadableByOthers(config_file, *account);
    std::vector<std::pair<std::string, std::string>> used = {{"the program", ExecutablePath()},
                                                             {"the configuration", config_file}};
    if (const std::string database = module.LocalDatabaseFile(); !database.empty())
        used.emplace_back("the database", database);
    for (const std::string& folder : module.WritableFolders()) used.emplace_back("the folder", folder);
    WarnOfHiddenPaths(used);
    std::string text;
    try {
        text = UnitFileText(Win1250ToUtf8(module.DisplayName()), ExecutablePath(), config_file, account->user,
                            account->group, module.WritableFolders());
    } catch (const Exception& e) {
        std::fprintf(stderr, "Cannot install the service: %s\n", ExceptionText(e).c_str());
        return 1;
    }
    std::string unit = UnitNameFor(module.Name());
    fs::path path = fs::path(options.unit_dir) / unit;
    std::error_code ec;
    fs::create_directories(options.unit_dir, ec);
    // Whole or not at all; a link there stays, a fifo is refused instead of waited on.
    if (std::string why; !ReplaceFile(path, text, &why, 0644)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    const std::string name = Win1250ToUtf8(module.Name());
    for (const std::vector<std::string>& command : {std::vector<std::string>{"daemon-reload"}, {"enable", unit}}) {
        if (const int code = Systemctl(command); code != 0) {
            // The unit stays: once systemctl's complaint is dealt with, "systemctl enable" finishes the job.
            std::fprintf(stderr, "Service %s is not installed: %s is written, but systemctl %s ended with %d\n",
                         name.c_str(), path.c_str(), command.front().c_str(), code);
            return 1;
        }
    }
    if (!options.silent)
        std::printf("Service %s installed: %s (runs as %s)\n", name.c_str(), path.c_str(), account->user.c_str());
    return 0;
}

int UninstallService(const ServiceModule& module, const ServiceOptions& options) {
    std::string unit = UnitNameFor(module.Name());
    fs::path path = fs::path(options.unit_dir) / unit;
    Systemctl({"disable", "--now", unit});
    std::error_code ec;
    bool removed = fs::remove(path, ec);
    Systemctl({"daemon-reload"});
    const std::string name = Win1250ToUtf8(module.Name());
    if (!removed) {
        std::fprintf(stderr, "Service %s is not installed (%s)\n", name.c_str(), path.c_str());
        return 1;
    }
    if (!options.silent) std::printf("Service %s uninstalled\n", name.c_str());
    return 0;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// The pid a lock file holds: digits ended by a line break, of a process that still exists.
pid_t LockHolder(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 1 || text[got - 1] != '\n') return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (end != text + got - 1 || pid <= 0) return 0;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

InstanceLock::Outcome InstanceLock::Take(const std::string& file) {
    Outcome out;
    auto fail = [&](State state, int error_number) {
        out.state = state;
        out.error = std::strerror(error_number);
        return out;
    };
    // O_NONBLOCK: a fifo planted at the path must not hang the start.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        const int first = errno;
        if (first == ENOENT || first == ENOTDIR) return fail(State::kUnavailable, first);
        if (first != EACCES && first != EPERM && first != EROFS) return fail(State::kBlocked, first);
        // A file another account made (the service started by hand as root, then by its unit) still
        // takes the lock when it can only be read; its pid then stays the earlier one's.
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        // No file, and none can be made: the folder's fault, told by the first failure.
        if (fd < 0)
            return fail(errno == ENOENT ? State::kUnavailable : State::kBlocked, errno == ENOENT ? first : errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.state = State::kBlocked;
        out.error = "not a regular file";
        return out;
    }
    // Neither this account's nor root's: that account could delete the file while the lock is held,
    // and a second start would then lock a new one beside the first.
    const bool foreign = st.st_uid != ::geteuid() && st.st_uid != 0;
    const bool locked = LockFile(fd, false);
    if (!locked && errno == EWOULDBLOCK) {
        out.state = State::kHeldElsewhere;
        // What another account wrote in its file names no process this service should be told of.
        if (foreign) {
            out.foreign_file = true;
            out.owner = st.st_uid;
            ::close(fd);
            return out;
        }
        // The holder writes its pid just after it took the lock: a reader that comes between the
        // two finds the file empty, or the pid of the holder before it. A short wait finds the
        // new one.
        for (int attempt = 0; attempt < 50 && (out.holder = LockHolder(fd)) == 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(fd);
        return out;
    }
    if (!locked) {
        const int error_number = errno;
        ::close(fd);
        return fail(State::kBlocked, error_number);
    }
    if (foreign) {
        ::close(fd);
        out.state = State::kForeign;
        out.owner = st.st_uid;
        return out;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds all the same; only a refused second start cannot name this process.
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return out;
}

std::string InstanceLockFile(const std::string& folder, const std::string& service_name) {
    const std::string name = Escaped(Win1250ToUtf8(AnsiLowerCase(service_name)),
                                     [](unsigned char byte) { return byte != '/' && byte > ' ' && byte != 0x7F; });
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + ".orvix-" + name + ".pid";
}

namespace {

std::string AccountName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
    return std::to_string(uid);
}

constexpr std::string_view kCannotLock = "Nie można założyć blokady instancji "_w;
constexpr std::string_view kNotKeptBack = "): drugie uruchomienie z tą konfiguracją nie zostanie powstrzymane"_w;

}  // namespace

bool LockServiceInstance(const ServiceModule& module, const ServiceOptions& options, InstanceLock& lock) {
    const std::string folder = module.InstanceFolder();
    if (folder.empty()) return true;
    const std::string file = InstanceLockFile(folder, module.Name());
    const std::string file_text = Utf8OrAnsiToWin1250(file);
    const InstanceLock::Outcome outcome = lock.Take(file);
    std::string text;
    switch (outcome.state) {
        case InstanceLock::State::kHeld:
            return true;
        case InstanceLock::State::kUnavailable:
            EventLog::Instance().Write(module.Name(),
                                       std::string(kCannotLock) + file_text + " (" +
                                           Utf8OrAnsiToWin1250(outcome.error) + std::string(kNotKeptBack),
                                       EventType::Warning);
            return true;
        case InstanceLock::State::kBlocked:
            text = std::string(kCannotLock) + file_text + " (" + Utf8OrAnsiToWin1250(outcome.error) +
                   std::string("): uruchomienie odrzucono, bo drugie mogłoby działać równolegle"_w);
            break;
        case InstanceLock::State::kForeign:
            text = std::string("Plik blokady instancji "_w) + file_text + std::string(" należy do innego konta ("_w) +
                   Utf8OrAnsiToWin1250(AccountName(outcome.owner)) +
                   std::string(
                       "), które mogłoby go usunąć i wpuścić drugie uruchomienie: uruchomienie odrzucono. "
                       "Usuń ten plik; usługa założy własny"_w);
            break;
        case InstanceLock::State::kHeldElsewhere:
            if (outcome.foreign_file)
                text = std::string("Blokadę instancji "_w) + file_text +
                       std::string(" trzyma proces innego konta ("_w) +
                       Utf8OrAnsiToWin1250(AccountName(outcome.owner)) + std::string("): uruchomienie odrzucono"_w);
            else
                text = std::string("Usługa "_w) + module.Name() + std::string(" już działa w katalogu roboczym "_w) +
                       Utf8OrAnsiToWin1250(folder) + " (PID " +
                       (outcome.holder > 0 ? std::to_string(outcome.holder) : std::string("nieznany"_w)) +
                       std::string("): to uruchomienie odrzucono"_w);
            break;
    }
    EventLog::Instance().Write(module.Name(), text, EventType::Error);
    if (!options.foreground && !JournalAvailable()) std::fprintf(stderr, "%s\n", Win1250ToUtf8(text).c_str());
    return false;
}

void BlockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A child process we start must not die of a broken pipe in our place, nor we of theirs.
    std::signal(SIGPIPE, SIG_IGN);
}

bool SystemIsShuttingDown() {
    if (!SystemdRunning()) return false;
    return RunSystemctl({"is-system-running"}).rfind("stopping", 0) == 0;
}

namespace {

// Some 30 years: a longer --for would overflow the clock's count and means the same.
constexpr double kLongestRunFor = 1e9;

std::atomic<bool> g_service_running{false};
std::atomic<int> g_requested_exit{0};

}  // namespace

void RequestServiceStop(int exit_code) {
    g_requested_exit = exit_code;
    // To the process, not to this thread: the control thread waits for it with sigwait.
    if (g_service_running) ::kill(::getpid(), SIGTERM);
}

int RunService(ServiceModule& module, const ServiceOptions& options) {
    BlockStopSignals();
    SyncQueue& sync = SyncQueue::Instance();
    sync.SetMainThread();
    g_service_running = true;

    // A service that cannot start (no thread for its scheduler) says why and ends with a
    // failure code, so that the service manager sees the failure.
    int exit_code = 0;
    auto start_failed = [&](const std::exception& e) {
        EventLog::Instance().Write(module.Name(), "Start: " + ExceptionClassName(e) + ": " + ExceptionText(e),
                                   EventType::Error);
        exit_code = 1;
    };
    // The control thread plays the service thread: it starts the module, waits for a stop
    // signal and runs the stop sequence while the main thread serves synchronised calls.
    auto control_thread = [&] {
        try {
            module.Start();
            sd_notify(0, "READY=1");
        } catch (const std::exception& e) {
            start_failed(e);
            // Through the main thread: a quit that came before its loop began would be lost.
            sync.Synchronize([&sync] { sync.Quit(); });
            return;
        }
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGHUP);
        bool shutting_down = false;
        // One deadline for the whole run: a HUP (or an interrupted wait) does not start the time anew.
        const auto run_until =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(std::min(options.run_for_seconds.value_or(0), kLongestRunFor)));
        for (;;) {
            int sig = 0;
            if (options.run_for_seconds) {
                const auto left =
                    std::max(run_until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
                const auto left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                timespec timeout{};
                timeout.tv_sec = static_cast<time_t>(left_ns / 1000000000);
                timeout.tv_nsec = static_cast<long>(left_ns % 1000000000);
                sig = sigtimedwait(&set, nullptr, &timeout);
                if (sig < 0 && errno == EINTR) continue;
                if (sig < 0) break;  // the time is up
            } else if (sigwait(&set, &sig) != 0) {
                continue;
            }
            if (sig == SIGHUP) continue;  // no reload on HUP: the service reads its file at start
            shutting_down = sig == SIGTERM && g_requested_exit == 0 && SystemIsShuttingDown();
            break;
        }
        sd_notify(0, "STOPPING=1");
        module.Stop(shutting_down);
        sync.Quit();
    };
    std::thread control;
    try {
        control = StartThread(control_thread);
    } catch (const std::exception& e) {
        start_failed(e);
        return exit_code;
    }
    sync.Run();
    control.join();
    g_service_running = false;
    if (g_requested_exit != 0) exit_code = g_requested_exit;
    return exit_code;
}

}  // namespace orvix
