// Diagnostic timing of database transactions: TTimedTransaction measures its start, commits and
// rollbacks and reports them, with the thread and the server's transaction id, to the process's
// transaction log. Nothing in the service creates either, so the facility stays inert unless a
// diagnostic build or a test sets up a log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

class MessageQueue;
class TTimedTransaction;

// One log entry.
struct TLogObject {
    int kind = 0;
    AnsiString text;
    TDateTime time = 0;
};

// The window message a log window is notified with for every new line (wParam 1, lParam 0).
inline constexpr uint32_t kTransLogNewLine = 21025;

class TTransLog {
public:
    using TextSink = std::function<void(const AnsiString& line)>;

    // The new log becomes the process's log; timed transactions created later report to it.
    TTransLog();
    ~TTransLog();
    TTransLog(const TTransLog&) = delete;
    TTransLog& operator=(const TTransLog&) = delete;

    // The process's log, or nullptr when none exists.
    static TTransLog* Current();

    // Sinks, each optional: a text sink gets "dd-MM-yyyy hh:mm:ss:zzz " + line, the list keeps
    // every line as a TLogObject, the window queue is notified of each line.
    void SetTextSink(TextSink sink);
    void SetListSink(bool keep);
    void SetWindow(MessageQueue* window);
    std::vector<TLogObject> Entries() const;

    // Registering hands out the sequence number (from 1). An empty text logs "$ADD$ [CC:class]"
    // or "$REMOVE$ [CC:class]".
    int Register(TTimedTransaction* transaction, std::string_view class_name, std::string_view text = {});
    void Unregister(TTimedTransaction* transaction, std::string_view class_name, std::string_view text = {});
    // Writes "T: " + thread id + " ID: " + sequence + " - " + text.
    void Write(int sequence, std::string_view text);

private:
    void WriteLocked(int sequence, std::string_view text);

    mutable std::mutex mutex_;
    std::vector<TTimedTransaction*> transactions_;
    int next_sequence_ = 1;
    TextSink text_sink_;
    bool keep_list_ = false;
    std::vector<TLogObject> list_;
    MessageQueue* window_ = nullptr;
};

class TTimedTransaction : public db::Transaction {
public:
    // Registers with the process's log, naming the component and its owner when they have names.
    TTimedTransaction(db::Database& database, std::vector<std::string> params, std::string_view component_name = {},
                      std::string_view owner_name = {}, std::string_view owner_class = {});
    ~TTimedTransaction() override;

    // Timed operations; info, when given, is appended as " I: " + info.
    void TimedStart(std::string_view info = {});
    void TimedCommit(std::string_view info = {});
    void TimedRollback(std::string_view info = {});
    // The transaction goes on after these; its lifetime still counts from the last start.
    void TimedCommitRetaining(std::string_view info = {});
    void TimedRollbackRetaining(std::string_view info = {});

    // The server's id of the current transaction, read once per transaction; 0 when inactive.
    int64_t ServerTransactionId();
    int Sequence() const { return sequence_; }

private:
    using Clock = std::chrono::steady_clock;
    void Report(std::string_view text, std::string_view info);
    // Runs one of the transaction's ends and writes "[$label$] time: .. lifeTime: ..".
    void TimedEnd(void (db::Transaction::*end)(), std::string_view label, std::string_view info);
    int64_t MsSince(Clock::time_point from) const;

    TTransLog* log_ = nullptr;
    int sequence_ = 0;
    Clock::time_point started_{};
    int64_t server_id_ = 0;
};

}  // namespace orvix
