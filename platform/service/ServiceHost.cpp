#include "platform/service/ServiceHost.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/messages/Messages.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Threads.h"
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
        for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

std::string UnitNameFor(const std::string& service_name) {
    std::string name;
    for (char c : service_name) {
        auto u = static_cast<unsigned char>(c);
        bool ok = (u < 0x80 && std::isalnum(u)) || c == ':' || c == '_' || c == '.' || c == '-';
        name.push_back(ok ? c : '_');
    }
    if (name.empty()) name = "Orvix";
    return name + ".service";
}

std::string UnitFileText(const std::string& display_name, const std::string& exe, const std::string& config_file) {
    auto quote = [](const std::string& s) {
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        return out + "\"";
    };
    std::string text;
    text += "[Unit]\n";
    text += "Description=" + display_name + "\n";
    text += "After=network.target\n\n";
    text += "[Service]\n";
    text += "Type=simple\n";
    text += "ExecStart=" + quote(exe) + " --config " + quote(config_file) + "\n";
    // A worker that cannot reconnect exits non-zero; systemd brings the service back.
    text += "Restart=on-failure\n";
    text += "RestartSec=5\n";
    text += "TimeoutStopSec=15\n";
    text += "KillMode=mixed\n\n";
    text += "[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

namespace {

bool SystemdRunning() { return fs::exists("/run/systemd/system"); }

// Runs systemctl with an argument vector (no shell) and returns what it printed.
std::string RunSystemctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"systemctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "systemctl", &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    if (rc == 0) {
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    return output;
}

void Systemctl(const std::vector<std::string>& args) {
    if (!SystemdRunning()) return;
    RunSystemctl(args);
}

std::string ConfigFileOf(const ServiceOptions& options) {
    std::string config = options.config_file.empty() ? ExecutableDir() + "Worker.ini" : options.config_file;
    std::error_code ec;
    auto absolute = fs::absolute(config, ec);
    return ec ? config : absolute.string();
}

}  // namespace

int InstallService(const ServiceModule& module, const ServiceOptions& options) {
    std::string unit = UnitNameFor(module.Name());
    fs::path path = fs::path(options.unit_dir) / unit;
    std::error_code ec;
    fs::create_directories(options.unit_dir, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << UnitFileText(module.DisplayName(), ExecutablePath(), ConfigFileOf(options));
    out.close();
    if (!out) {
        std::fprintf(stderr, "Cannot write %s\n", path.c_str());
        return 1;
    }
    Systemctl({"daemon-reload"});
    Systemctl({"enable", unit});
    if (!options.silent) std::printf("Service %s installed: %s\n", module.Name().c_str(), path.c_str());
    return 0;
}

int UninstallService(const ServiceModule& module, const ServiceOptions& options) {
    std::string unit = UnitNameFor(module.Name());
    fs::path path = fs::path(options.unit_dir) / unit;
    Systemctl({"disable", "--now", unit});
    std::error_code ec;
    bool removed = fs::remove(path, ec);
    Systemctl({"daemon-reload"});
    if (!removed) {
        std::fprintf(stderr, "Service %s is not installed (%s)\n", module.Name().c_str(), path.c_str());
        return 1;
    }
    if (!options.silent) std::printf("Service %s uninstalled\n", module.Name().c_str());
    return 0;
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

int RunService(ServiceModule& module, const ServiceOptions& options) {
    BlockStopSignals();
    SyncQueue& sync = SyncQueue::Instance();
    sync.SetMainThread();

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
        for (;;) {
            int sig = 0;
            if (options.run_for_seconds) {
                timespec timeout{};
                timeout.tv_sec = static_cast<time_t>(*options.run_for_seconds);
                timeout.tv_nsec = static_cast<long>((*options.run_for_seconds - timeout.tv_sec) * 1e9);
                sig = sigtimedwait(&set, nullptr, &timeout);
                if (sig < 0 && errno == EINTR) continue;
                if (sig < 0) break;  // the time is up
            } else if (sigwait(&set, &sig) != 0) {
                continue;
            }
            if (sig == SIGHUP) continue;  // no reload on HUP: the service reads its file at start
            shutting_down = sig == SIGTERM && SystemIsShuttingDown();
            break;
        }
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
    return exit_code;
}

}  // namespace orvix
