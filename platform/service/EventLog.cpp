#include "platform/service/EventLog.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "platform/rtl/Exception.h"
#include "platform/rtl/ProcessSetting.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

const char* EventTypeName(EventType type) {
    switch (type) {
        case EventType::Success:
            return "success";
        case EventType::Error:
            return "error";
        case EventType::Warning:
            return "warning";
        case EventType::Information:
            return "information";
    }
    return "unknown";
}

namespace {

int SyslogPriority(EventType type) {
    switch (type) {
        case EventType::Error:
            return LOG_ERR;
        case EventType::Warning:
            return LOG_WARNING;
        case EventType::Success:
        case EventType::Information:
            return LOG_INFO;
    }
    return LOG_INFO;
}

}  // namespace

void SyslogSink::Write(const EventLogEntry& entry) {
    // openlog keeps the ident pointer, so the name must outlive the call: keep our own copy, in UTF-8
    // as the log's readers show it.
    static std::mutex mutex;
    static std::string ident;
    std::lock_guard lock(mutex);
    if (std::string utf8 = Win1250ToUtf8(entry.source); ident != utf8) {
        ident = std::move(utf8);
        openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
    }
    std::string text = Win1250ToUtf8(entry.text);
    syslog(SyslogPriority(entry.type), "%s", text.c_str());
}

void JournalSink::Write(const EventLogEntry& entry) {
    std::string message = "MESSAGE=";
    // Windows line ends would make the journal show the text as a blob.
    for (char c : Win1250ToUtf8(entry.text))
        if (c != '\r') message.push_back(c);
    std::string priority = "PRIORITY=" + std::to_string(SyslogPriority(entry.type));
    std::string identifier = "SYSLOG_IDENTIFIER=" + Win1250ToUtf8(entry.source);
    iovec fields[] = {
        {message.data(), message.size()}, {priority.data(), priority.size()}, {identifier.data(), identifier.size()}};
    sd_journal_sendv(fields, 3);
}

bool JournalAvailable() {
    const char* invocation = std::getenv("INVOCATION_ID");
    if (invocation == nullptr || *invocation == '\0') return false;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    static constexpr char kJournalSocket[] = "/run/systemd/journal/socket";
    std::copy(std::begin(kJournalSocket), std::end(kJournalSocket), address.sun_path);
    bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

std::shared_ptr<EventLogSink> MakeSystemLogSink() {
    if (JournalAvailable()) return std::make_shared<JournalSink>();
    return std::make_shared<SyslogSink>();
}

void ConsoleSink::Write(const EventLogEntry& entry) {
    std::string line =
        Win1250ToUtf8(entry.source) + " [" + EventTypeName(entry.type) + "] " + Win1250ToUtf8(entry.text) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void MemorySink::Write(const EventLogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<EventLogEntry> MemorySink::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

size_t MemorySink::Count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const EventLogEntry& e) { return e.text == text; }));
}

EventLog& EventLog::Instance() {
    static EventLog* log = new EventLog;  // written to until the very end of the process
    return *log;
}

void EventLog::AddSink(std::shared_ptr<EventLogSink> sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void EventLog::RemoveSink(const std::shared_ptr<EventLogSink>& sink) {
    std::lock_guard lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void EventLog::Write(const std::string& source, const std::string& text, EventType type) {
    std::vector<std::shared_ptr<EventLogSink>> sinks;
    {
        std::lock_guard lock(mutex_);
        sinks = sinks_;
    }
    EventLogEntry entry{source, type, text};
    for (auto& sink : sinks) sink->Write(entry);
}

namespace {

ProcessSetting<std::string> g_source("Orvix");

}  // namespace

void SetEventLogSource(std::string_view name) { g_source.Set(std::string(name)); }

std::string EventLogSource() { return g_source.Get(); }

void LogSwallowed(std::string_view context) noexcept {
    try {
        std::string class_name = "Exception";
        std::string text;
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::bad_alloc&) {
                class_name = "EOutOfMemory";
                text = "Out of memory";
            } catch (const std::exception& e) {
                class_name = ExceptionClassName(e);
                text = ExceptionText(e);
            } catch (...) {
                text = "unknown error";
            }
        }
        EventLog::Instance().Write(EventLogSource(), std::string(context) + ": " + class_name + ": " + text,
                                   EventType::Warning);
    } catch (...) {
        // error-policy: nowhere left to report to; a failing log must not turn a handled error into
        // a new one.
    }
}

}  // namespace orvix
