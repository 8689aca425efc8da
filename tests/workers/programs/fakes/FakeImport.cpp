// An import program for the tests of the import task. Its script is the first line of
// fake-import-<ID>.script in its working folder; it logs to fake-import-<ID>.log. Items
// (comma-separated):
//   d:MS    waits before it opens its window        L:N  answers WM_START with lock N
//   m:TEXT  information   o:TEXT rejected record    x    information of 255 'y'
//   p, n, c progress, next stage, caption           t    another import runs
//   b:TEXT  error (the end)                         R:N  the end, wParam N
//   g       waits for the file go<n> (n = 1, 2, ...)
//   S       answers a stop with the end (R:0)       H    ignores the close request (hung)
//   F       starts another process of itself that only waits
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/messages/ProgramChannel.h"

using namespace orvix;

namespace {

constexpr uint32_t kUser = 0x0400;
std::string g_log;
std::vector<std::string> g_items;
bool g_obey_stop = false, g_hung = false;
int g_lock = 0;
int g_service = -1;  // the service's connection to our window
int g_worker = -1;   // our connection to the worker's window
int g_listen = -1;
std::string g_dir;

void LogLine(const std::string& line) { std::ofstream(g_log, std::ios::app) << line << "\n"; }

void Reply(int64_t value) {
    ProgramFrameBytes bytes = EncodeProgramFrame({0, 0, value, ""});
    SendPacket(g_service, bytes.data(), bytes.size());
}

void ToWorker(uint32_t message, int64_t wparam, const std::string& text = "") {
    ProgramFrameBytes bytes = EncodeProgramFrame({message, wparam, 0, text});
    if (!SendPacket(g_worker, bytes.data(), bytes.size())) LogLine("send failed");
}

void Play(int64_t worker_window);

// Handles what the service sends, for up to timeout_ms.
void Service(int timeout_ms) {
    if (g_service < 0) {
        pollfd p{g_listen, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return;
        g_service = ::accept(g_listen, nullptr, nullptr);
        return;
    }
    bool closed = false;
    auto frame = DecodeProgramFrame(ReceivePacket(g_service, kProgramFrameSize, timeout_ms, closed));
    if (closed) {
        ::close(g_service);
        g_service = -1;
        return;
    }
    if (!frame) return;
    switch (frame->message) {
        case kUser + 2:
            LogLine("ini " + std::to_string(frame->lparam));
            Reply(0);
            break;
        case kUser + 3:
            LogLine("start " + std::to_string(frame->wparam) + " " + std::to_string(frame->lparam));
            Reply(g_lock);
            g_worker = ConnectNamedSocket(WorkerWindowPath(g_dir, static_cast<uint64_t>(frame->lparam)));
            LogLine(g_worker >= 0 ? "connected" : "no worker window");
            Play(frame->lparam);
            break;
        case kUser + 4:
            LogLine("stop");
            if (g_obey_stop) ToWorker(kUser + 101, 0);
            break;
        case kUser + 5:
            LogLine("ack");
            Reply(0);
            break;
        case kUser + 6:
            LogLine("close");
            std::exit(0);
        case 0x0010:
            LogLine("wmclose");
            if (g_hung) break;
            Reply(0);
            std::exit(0);
        default:
            LogLine("message " + std::to_string(frame->message));
    }
}

void Play(int64_t) {
    int go = 0;
    for (const auto& item : g_items) {
        const std::string value = item.size() > 2 ? item.substr(2) : "";
        switch (item[0]) {
            case 'm':
                ToWorker(kUser + 10, 0, value);
                break;
            case 'o':
                ToWorker(kUser + 11, 0, value);
                break;
            case 'x':
                ToWorker(kUser + 10, 0, std::string(255, 'y'));
                break;
            case 'p':
                ToWorker(kUser + 102, 0);
                break;
            case 'n':
                ToWorker(kUser + 103, 0);
                break;
            case 'c':
                ToWorker(kUser + 105, 0);
                break;
            case 't':
                ToWorker(kUser + 104, 0);
                break;
            case 'b':
                ToWorker(kUser + 106, 0, value);
                break;
            case 'R':
                ToWorker(kUser + 101, std::atoi(value.c_str()));
                break;
            case 'g': {
                const std::string file = g_dir + "/go" + std::to_string(++go);
                while (::access(file.c_str(), F_OK) != 0) Service(10);
                break;
            }
            case 'F': {
                const pid_t child = ::fork();
                if (child == 0) {
                    // Only a process of the same program: the window stays with the parent.
                    ::close(g_listen);
                    ::close(g_service);
                    ::close(g_worker);
                    for (;;) ::pause();
                }
                LogLine("forked " + std::to_string(child));
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string id;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("-ID=", 0) == 0) id = arg.substr(4);
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr || id.empty()) return 64;
    g_dir = cwd;
    g_log = g_dir + "/fake-import-" + id + ".log";
    std::string args;
    for (int i = 1; i < argc; ++i) args += (i > 1 ? "|" : "") + std::string(argv[i]);
    LogLine("pid " + std::to_string(getpid()));
    LogLine("args " + args);
    if (argc < 2 || std::string(argv[1]) != "-trofek") {
        LogLine("no handshake");
        return 2;
    }
    std::ifstream script(g_dir + "/fake-import-" + id + ".script");
    std::string line;
    std::getline(script, line);
    std::stringstream items(line);
    for (std::string item; std::getline(items, item, ',');) {
        if (item.empty()) continue;
        if (item[0] == 'd')
            ::usleep(static_cast<useconds_t>(std::atoi(item.c_str() + 2)) * 1000);
        else if (item[0] == 'L')
            g_lock = std::atoi(item.c_str() + 2);
        else if (item[0] == 'S')
            g_obey_stop = true;
        else if (item[0] == 'H')
            g_hung = true;
        else
            g_items.push_back(item);
    }
    std::string exe = argv[0];
    exe = exe.substr(exe.rfind('/') + 1);
    if (!EnsurePrivateFolder(ProgramWindowFolder(g_dir))) return 65;
    g_listen = ListenNamedSocket(ProgramWindowPath(g_dir, exe, std::atoi(id.c_str())));
    if (g_listen < 0) return 66;
    LogLine("window");
    for (;;) Service(1000);
}
