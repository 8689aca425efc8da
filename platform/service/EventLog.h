// The service's own life log: the journal under systemd, syslog otherwise, under the service
// name; the console when running in the foreground, and an in-memory sink that tests read.
// Texts come in Windows-1250.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvix {

enum class EventType : int { Success = 0, Error = 1, Warning = 2, Information = 4 };

struct EventLogEntry {
    std::string source;  // the service name
    EventType type;
    std::string text;  // Windows-1250, as written
};

class EventLogSink {
public:
    virtual ~EventLogSink() = default;
    virtual void Write(const EventLogEntry& entry) = 0;
};

// syslog(3) with the service name as ident.
class SyslogSink : public EventLogSink {
public:
    void Write(const EventLogEntry& entry) override;
};

// The journal's native protocol: one entry per event (a text of several lines included), MESSAGE
// in UTF-8 with LF line ends, PRIORITY as the syslog sink's, SYSLOG_IDENTIFIER = the service name.
class JournalSink : public EventLogSink {
public:
    void Write(const EventLogEntry& entry) override;
};

// True when systemd started the process (INVOCATION_ID) and the journal's socket answers.
bool JournalAvailable();

// The system's log for this process: the journal when available, syslog otherwise; never both.
std::shared_ptr<EventLogSink> MakeSystemLogSink();

// One line per entry on stderr, UTF-8.
class ConsoleSink : public EventLogSink {
public:
    void Write(const EventLogEntry& entry) override;
};

class MemorySink : public EventLogSink {
public:
    void Write(const EventLogEntry& entry) override;
    std::vector<EventLogEntry> Entries() const;
    // The number of entries whose text equals the given one.
    size_t Count(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    std::vector<EventLogEntry> entries_;
};

class EventLog {
public:
    static EventLog& Instance();

    void AddSink(std::shared_ptr<EventLogSink> sink);
    void RemoveSink(const std::shared_ptr<EventLogSink>& sink);
    void Write(const std::string& source, const std::string& text, EventType type);

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<EventLogSink>> sinks_;
};

const char* EventTypeName(EventType type);

// The source of the process's own lines: the service's name (Worker.ini NAME), "Orvix" until set.
void SetEventLogSource(std::string_view name);
std::string EventLogSource();

// The one way to log an error that the service deliberately turns into a refusal, a default
// value or nothing (docs/ERRORS.md). Call it inside the catch block: it writes the exception
// being handled once, as a warning under EventLogSource(): context + ": " + class + ": " + text.
// The context names the operation, never a secret. Never raises.
void LogSwallowed(std::string_view context) noexcept;

}  // namespace orvix
