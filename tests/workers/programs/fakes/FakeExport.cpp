// An export program for the tests of the export task. It reports on the descriptor -HANDLE= names
// and plays the items of -SCRIPT= (comma-separated), logging to -CTL=/log what it was told:
//   h:TEXT  hello (window 4242)      i:TEXT, w:TEXT, e:TEXT  information, warning, error
//   k:N     a record of kind N       l  an information of 300 'x' (cut to 255)
//   s       a record of 100 bytes    g  waits for the file -CTL=/go<n> (n = 1, 2, ...)
//   E:N     the end record, code N   q  waits for the stop and ends
//   r       never ends, not even when asked to stop     c  crashes
// Every record waits for the service's answer and logs it ("reply N"); a stop logs "stop".
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/messages/ProgramChannel.h"

using namespace orvix;

namespace {

std::string g_ctl;
int g_fd = -1;

void LogLine(const std::string& line) { std::ofstream(g_ctl + "/log", std::ios::app) << line << "\n"; }

enum class Got { kAnswer, kStop, kNothing };

// Reads what the service sends for up to timeout_ms, until a record's answer or a stop.
Got ReadAnswer(int timeout_ms) {
    for (;;) {
        bool closed = false;
        std::string packet = ReceivePacket(g_fd, kAppRecordSize, timeout_ms, closed);
        if (closed) {
            LogLine("closed");
            std::exit(3);
        }
        if (packet.empty()) return Got::kNothing;
        auto record = DecodeAppRecord(packet);
        if (!record) continue;
        if (record->kind == static_cast<int32_t>(kWmCopyData)) {
            LogLine("reply " + std::to_string(record->value));
            return Got::kAnswer;
        }
        LogLine(record->kind == 1024 + 108 ? "stop" : "message " + std::to_string(record->kind));
        if (record->kind == 1024 + 108) return Got::kStop;
    }
}

void Send(int32_t kind, int32_t value, const std::string& text) {
    AppRecordBytes bytes = EncodeAppRecord({kind, value, text});
    if (!SendPacket(g_fd, bytes.data(), bytes.size())) std::exit(4);
    ReadAnswer(10000);
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

int main(int argc, char** argv) {
    std::string script, args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        args += (i > 1 ? "|" : "") + arg;
        if (arg.rfind("-CTL=", 0) == 0) g_ctl = arg.substr(5);
        if (arg.rfind("-SCRIPT=", 0) == 0) script = arg.substr(8);
        if (arg.rfind("-HANDLE=", 0) == 0) g_fd = std::atoi(arg.c_str() + 8);
    }
    if (g_ctl.empty() || g_fd < 0) return 64;
    LogLine("pid " + std::to_string(getpid()));
    LogLine("args " + args);
    std::stringstream items(script);
    int go = 0;
    for (std::string item; std::getline(items, item, ',');) {
        const std::string value = item.size() > 2 ? item.substr(2) : "";
        switch (item[0]) {
            case 'h':
                Send(2, 4242, value);
                break;
            case 'i':
                Send(5, 0, value);
                break;
            case 'w':
                Send(6, 0, value);
                break;
            case 'e':
                Send(7, 0, value);
                break;
            case 'k':
                Send(std::atoi(value.c_str()), 0, "k");
                break;
            case 'E':
                Send(8, std::atoi(value.c_str()), "");
                break;
            case 'l':
                Send(5, 0, std::string(300, 'x'));
                break;
            case 's': {
                char shortRecord[100] = {5};
                SendPacket(g_fd, shortRecord, sizeof shortRecord);
                ReadAnswer(10000);
                break;
            }
            case 'g': {
                const std::string file = g_ctl + "/go" + std::to_string(++go);
                while (!FileExists(file)) ReadAnswer(10);
                break;
            }
            case 'q':
                while (ReadAnswer(1000) != Got::kStop) {
                }
                return 0;
            case 'r':
                for (;;) ReadAnswer(1000);
            case 'c':
                ::kill(::getpid(), SIGKILL);  // no core file, no goodbye
                return 70;
            default:
                return 65;
        }
    }
    return 0;
}
