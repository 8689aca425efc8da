#include "service/config/uTransLogManager.h"

#include <algorithm>
#include <atomic>

#include "platform/db/Error.h"
#include "platform/messages/Messages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/EventLog.h"

namespace orvix {

namespace {

std::atomic<TTransLog*> g_current_log{nullptr};

constexpr std::string_view kClassName = "TTimedTransaction";

}  // namespace

TTransLog::TTransLog() { g_current_log.store(this); }

TTransLog::~TTransLog() {
    TTransLog* self = this;
    g_current_log.compare_exchange_strong(self, nullptr);
}

TTransLog* TTransLog::Current() { return g_current_log.load(); }

void TTransLog::SetTextSink(TextSink sink) {
    std::lock_guard lock(mutex_);
    text_sink_ = std::move(sink);
}

void TTransLog::SetListSink(bool keep) {
    std::lock_guard lock(mutex_);
    keep_list_ = keep;
}

void TTransLog::SetWindow(MessageQueue* window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

std::vector<TLogObject> TTransLog::Entries() const {
    std::lock_guard lock(mutex_);
    return list_;
}

int TTransLog::Register(TTimedTransaction* transaction, std::string_view class_name, std::string_view text) {
    std::lock_guard lock(mutex_);
    transactions_.push_back(transaction);
    const int sequence = next_sequence_++;
    WriteLocked(sequence, text.empty() ? "$ADD$ [CC:" + std::string(class_name) + "]" : std::string(text));
    return sequence;
}

void TTransLog::Unregister(TTimedTransaction* transaction, std::string_view class_name, std::string_view text) {
    std::lock_guard lock(mutex_);
    std::erase(transactions_, transaction);
    WriteLocked(transaction->Sequence(),
                text.empty() ? "$REMOVE$ [CC:" + std::string(class_name) + "]" : std::string(text));
}

void TTransLog::Write(int sequence, std::string_view text) {
    std::lock_guard lock(mutex_);
    WriteLocked(sequence, text);
}

void TTransLog::WriteLocked(int sequence, std::string_view text) {
    const AnsiString line =
        "T: " + std::to_string(CurrentThreadId()) + " ID: " + std::to_string(sequence) + " - " + std::string(text);
    const TDateTime now = Now();
    if (text_sink_) text_sink_(FormatDateTime("dd-MM-yyyy hh:mm:ss:zzz", now) + " " + line);
    if (keep_list_) list_.push_back({0, line, now});
    if (window_ != nullptr) window_->Post({kTransLogNewLine, 1, 0, 0});
}

TTimedTransaction::TTimedTransaction(db::Database& database, std::vector<std::string> params,
                                     std::string_view component_name, std::string_view owner_name,
                                     std::string_view owner_class)
    : db::Transaction(database, std::move(params)), log_(TTransLog::Current()) {
    if (log_ == nullptr) return;
    std::string text = "$CREATE$ [CC:" + std::string(kClassName) + "] ";
    if (!component_name.empty()) text += "[CN:" + std::string(component_name) + "] ";
    if (!owner_name.empty())
        text += "[ON:" + std::string(owner_name) + "] ";
    else if (!owner_class.empty())
        text += "[OC:" + std::string(owner_class) + "] ";
    sequence_ = log_->Register(this, kClassName, text);
}

TTimedTransaction::~TTimedTransaction() {
    if (log_ != nullptr && TTransLog::Current() == log_)
        log_->Unregister(this, kClassName, "$DESTROY$ lifeTime: " + std::to_string(MsSince(started_)));
}

int64_t TTimedTransaction::MsSince(Clock::time_point from) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
}

void TTimedTransaction::Report(std::string_view text, std::string_view info) {
    if (log_ == nullptr || TTransLog::Current() != log_) return;
    std::string line(text);
    if (!info.empty()) line += " I: " + std::string(info);
    log_->Write(sequence_, line);
}

int64_t TTimedTransaction::ServerTransactionId() {
    if (!Active()) return 0;
    if (server_id_ != 0) return server_id_;
    try {
        server_id_ = TransactionId();
    } catch (const db::EDatabaseError&) {
        LogSwallowed("TTimedTransaction.ServerTransactionId");
        return 0;  // a diagnostic line without the id rather than a failed transaction
    }
    return server_id_;
}

void TTimedTransaction::TimedStart(std::string_view info) {
    const auto begin = Clock::now();
    StartTransaction();
    started_ = begin;
    const int64_t ms = MsSince(begin);
    Report("[$START$] TransactionId: " + std::to_string(ServerTransactionId()) + " time: " + std::to_string(ms), info);
}

void TTimedTransaction::TimedEnd(void (db::Transaction::*end)(), std::string_view label, std::string_view info) {
    const auto begin = Clock::now();
    (this->*end)();
    server_id_ = 0;  // a retained transaction goes on under a new server number too
    Report("[$" + std::string(label) + "$] time: " + std::to_string(MsSince(begin)) +
               " lifeTime: " + std::to_string(MsSince(started_)),
           info);
}

void TTimedTransaction::TimedCommit(std::string_view info) { TimedEnd(&db::Transaction::Commit, "COMMIT", info); }

void TTimedTransaction::TimedRollback(std::string_view info) { TimedEnd(&db::Transaction::Rollback, "ROLLBACK", info); }

void TTimedTransaction::TimedCommitRetaining(std::string_view info) {
    TimedEnd(&db::Transaction::CommitRetaining, "COMMITRETAINING", info);
}

void TTimedTransaction::TimedRollbackRetaining(std::string_view info) {
    TimedEnd(&db::Transaction::RollbackRetaining, "ROLLBACKRETAINING", info);
}

}  // namespace orvix
