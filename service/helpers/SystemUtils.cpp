/*
 * Ends processes, reads and writes typed registry values, and writes event log lines. The RegRead
 * functions meet in ReadTyped and the RegWrite functions in WriteTyped, where exceptions are
 * caught, so a caller sees a default or nothing at all. KillProcess asks first and forces later,
 * while KillProcessByName goes straight to TerminateProcess. Log lines take their source name at
 * the moment of writing, so SetServiceNameSetting has to come before the lines that should carry
 * the name.
 */
#include "service/helpers/SystemUtils.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/process/ProcessList.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

// The process state letter, or 0 when it is gone.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The program's name stands in parentheses and may itself hold spaces or ")", so the last ")"
    // is the one that closes it. In "12 (a) b) S 1" the state is two characters after it: "S".
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// A zombie keeps its /proc entry until its parent collects it. Counting it as ended spares a child
// of this service the full wait and a pointless SIGKILL.
bool Ended(pid_t pid) {
    char state = ProcessState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

}  // namespace

void KillProcess(pid_t pid) {
    // For kill, 0 and negative numbers mean process groups or every process, so they must not get
    // through.
    if (pid <= 0 || pid == ::getpid()) return;
    // A pidfd pins the process, so a pid reused meanwhile is never signalled.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    struct stat st {};
    // The owner of /proc/<pid> tells whose process it is; no entry means it is already gone.
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 || st.st_uid != ::geteuid()) {
        if (pidfd >= 0) ::close(pidfd);
        return;
    }
    // Where the kernel offers no pidfd the descriptor is negative, and the signal goes by number
    // instead.
    auto send = [&](int sig) {
        return pidfd >= 0 ? ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0 : ::kill(pid, sig) == 0;
    };
    // A failed SIGTERM means that the process has gone or may not be signalled, so there is
    // nothing to wait for.
    if (!send(SIGTERM)) {
        if (pidfd >= 0) ::close(pidfd);
        return;
    }
    constexpr int kCloseWaitMs = 100;
    const auto start = std::chrono::steady_clock::now();
    while (!Ended(pid) && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kCloseWaitMs)) {
        if (pidfd >= 0) {
            // The pidfd becomes readable when the process ends, so the wait stops early; the 10 ms
            // limit lets the loop check its deadline.
            pollfd fd{pidfd, POLLIN, 0};
            ::poll(&fd, 1, 10);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Returns without waiting for SIGKILL to take effect, so the process may still be visible for
    // a moment.
    if (!Ended(pid)) send(SIGKILL);
    if (pidfd >= 0) ::close(pidfd);
}

int KillProcessByName(std::string_view exe_name) {
    int ended = 0;
    for (const auto& process : ListOwnProcesses())
        if (ExecutableNameMatches(process.exe_name, exe_name) && TerminateProcess(process.pid)) ++ended;
    return ended;
}

namespace {

// DWORDs and doubles are stored little-endian, as the Windows registry holds them.
std::string Bytes(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }

// Size 0 accepts data of any length. Otherwise a wrong length counts as a missing value, which
// keeps the fixed-size memcpy in RegReadInt and RegReadFloat within the data.
std::optional<RegValue> ReadTyped(std::string_view key, std::string_view name, uint32_t root, RegType type,
                                  std::size_t size) {
    try {
        auto v = RegistryStore::Default().Read(root, key, name);
        if (!v || v->type != type || (size != 0 && v->data.size() != size)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        LogSwallowed("RegRead " + std::string(key) + " " + std::string(name));
        return std::nullopt;
    }
}

// A failed write raises nothing, as the callers expect, but it is never lost without a word: the
// value a script meant to keep is gone, and the administrator reads why in the service's log.
void WriteTyped(std::string_view key, std::string_view name, uint32_t root, RegValue value) {
    // A refusal by the store comes back as false with a text and is reported as an error event; an
    // exception goes to LogSwallowed instead.
    try {
        RegistryStore& store = RegistryStore::Default();
        std::string error;
        if (!store.Write(root, key, name, value, &error))
            ReportToEventLog("RegWrite " + std::string(key) + " " + std::string(name) +
                                 ": the value is not stored in the registry store " +
                                 Utf8OrAnsiToWin1250(store.File().string()) + " (" + Utf8OrAnsiToWin1250(error) + ")",
                             EventType::Error);
    } catch (const std::exception&) {
        LogSwallowed("RegWrite " + std::string(key) + " " + std::string(name));
    }
}

}  // namespace

int32_t RegReadInt(std::string_view key, std::string_view name, int32_t def, uint32_t root) {
    auto v = ReadTyped(key, name, root, RegType::DWord, 4);
    if (!v) return def;
    int32_t out = 0;
    // Copied in the machine's own byte order, which matches the stored one on a little-endian
    // processor: FF FF FF FF reads as -1.
    std::memcpy(&out, v->data.data(), 4);
    return out;
}

bool RegReadBool(std::string_view key, std::string_view name, bool def, uint32_t root) {
    // Any number other than 0 is true, so a value written as 2 by someone else reads as true.
    return RegReadInt(key, name, def ? 1 : 0, root) != 0;
}

AnsiString RegReadStr(std::string_view key, std::string_view name, std::string_view def, uint32_t root) {
    auto v = ReadTyped(key, name, root, RegType::String, 0);
    // A stored empty text is an answer of its own and does not bring the default.
    return v ? v->data : AnsiString(def);
}

double RegReadFloat(std::string_view key, std::string_view name, double def, uint32_t root) {
    // A double has no registry type of its own; it is kept as 8 bytes of Binary, and RegWriteFloat
    // must use the same form.
    auto v = ReadTyped(key, name, root, RegType::Binary, 8);
    if (!v) return def;
    double out = 0;
    std::memcpy(&out, v->data.data(), 8);
    return out;
}

void RegWriteInt(std::string_view key, std::string_view name, int32_t value, uint32_t root) {
    WriteTyped(key, name, root, {RegType::DWord, Bytes(&value, 4)});
}

void RegWriteBool(std::string_view key, std::string_view name, bool value, uint32_t root) {
    RegWriteInt(key, name, value ? 1 : 0, root);
}

void RegWriteStr(std::string_view key, std::string_view name, std::string_view value, uint32_t root) {
    WriteTyped(key, name, root, {RegType::String, std::string(value)});
}

void RegWriteFloat(std::string_view key, std::string_view name, double value, uint32_t root) {
    WriteTyped(key, name, root, {RegType::Binary, Bytes(&value, 8)});
}

AnsiString GetComputerNameStr() {
    char buf[128] = {};
    // The last byte is left out of the size and stays zero, so the text ends even when the name
    // fills the buffer.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    std::string host = buf;  // up to the first NUL
    // Without a dot, find gives npos and the whole name stays; "srv1.lan" becomes "SRV1".
    host = host.substr(0, host.find('.'));
    return UpperCase(host);
}

AnsiString HostComputerName() { return GetComputerNameStr(); }

void SetServiceNameSetting(std::string_view name) { SetEventLogSource(name); }

void ReportToEventLog(std::string_view text, EventType type) {
    EventLog::Instance().Write(EventLogSource(), std::string(text), type);
}

void ShowErrorBox(std::string_view text, std::string_view caption) {
    ReportToEventLog(caption.empty() ? std::string(text) : std::string(caption) + ": " + std::string(text),
                     EventType::Error);
}

}  // namespace orvix
