#include "platform/db/Transaction.h"

#include <algorithm>
#include <charconv>

#include "platform/db/Database.h"
#include "platform/db/FbApi.h"
#include "platform/db/Statement.h"
#include "platform/rtl/Ascii.h"

namespace orvix::db {

namespace {

struct Word {
    const char* name;
    unsigned char code;
};
constexpr Word kWords[] = {
    {"concurrency", isc_tpb_concurrency},
    {"consistency", isc_tpb_consistency},
    {"read_committed", isc_tpb_read_committed},
    {"rec_version", isc_tpb_rec_version},
    {"no_rec_version", isc_tpb_no_rec_version},
    {"wait", isc_tpb_wait},
    {"nowait", isc_tpb_nowait},
    {"read", isc_tpb_read},
    {"write", isc_tpb_write},
    {"no_auto_undo", isc_tpb_no_auto_undo},
    {"ignore_limbo", isc_tpb_ignore_limbo},
    {"autocommit", isc_tpb_autocommit},
};

std::string Normalise(std::string_view word) {
    std::string w;
    for (char c : word) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        w.push_back(AsciiLower(c));
    }
    if (w.rfind("isc_tpb_", 0) == 0) w = w.substr(8);
    return w;
}

}  // namespace

std::vector<std::string> Transaction::ReadCommitted(bool read_only) {
    std::vector<std::string> p = {"read_committed", "rec_version", "nowait"};
    if (read_only) p.push_back("read");
    return p;
}

Transaction::Transaction(Database& database) : Transaction(database, ReadCommitted(false)) {}

Transaction::Transaction(Database& database, std::vector<std::string> params)
    : database_(&database), params_(std::move(params)) {
    database_->Register(this);
}

Transaction::~Transaction() {
    if (Active() && database_ && database_->Connected()) {
        detail::Status st;
        CloseCursors();
        isc_rollback_transaction(st.get(), &raw_handle_);  // errors: nothing to report to
    }
    for (Statement* s : statements_) s->transaction_ = nullptr;
    if (database_) database_->Unregister(this);
}

std::string Transaction::BuildTpb() const {
    std::string tpb(1, static_cast<char>(isc_tpb_version3));
    for (const auto& raw : params_) {
        std::string w = Normalise(raw);
        if (w.empty()) continue;
        if (w.rfind("lock_timeout=", 0) == 0) {
            // Seconds as a plain number; anything else is a word this layer does not know.
            uint32_t seconds = 0;
            const char* first = w.data() + 13;
            const char* last = w.data() + w.size();
            auto [end, error] = std::from_chars(first, last, seconds);
            if (first == last || error != std::errc() || end != last)
                throw EDatabaseError("Unknown transaction parameter \"" + raw + "\"");
            tpb.push_back(static_cast<char>(isc_tpb_lock_timeout));
            tpb.push_back(4);
            for (int i = 0; i < 4; ++i) tpb.push_back(static_cast<char>((seconds >> (8 * i)) & 0xFF));
            continue;
        }
        const Word* found = nullptr;
        for (const auto& k : kWords)
            if (w == k.name) found = &k;
        if (!found) throw EDatabaseError("Unknown transaction parameter \"" + raw + "\"");
        tpb.push_back(static_cast<char>(found->code));
    }
    return tpb;
}

void Transaction::StartTransaction() {
    if (!database_) throw EDatabaseError("The transaction's database no longer exists");
    if (Active()) throw EDatabaseError("Transaction is already active");
    if (!database_->Connected()) throw EDatabaseError("Database not connected");
    std::string tpb = BuildTpb();
    detail::Status st;
    isc_start_transaction(st.get(), &raw_handle_, 1, database_->HandlePtr(), static_cast<unsigned>(tpb.size()),
                          tpb.data());
    detail::Check(st);
}

int64_t Transaction::TransactionId() {
    if (!Active()) throw EDatabaseError("Transaction is not active");
    static const char items[] = {isc_info_tra_id, isc_info_end};
    unsigned char buffer[32]{};
    detail::Status st;
    isc_transaction_info(st.get(), &raw_handle_, sizeof items, items, sizeof buffer, reinterpret_cast<char*>(buffer));
    detail::Check(st);
    const int length = buffer[0] == isc_info_tra_id ? static_cast<int>(detail::ReadInfoInt(buffer + 1, 2)) : 0;
    if (length <= 0 || length > 8) throw EDatabaseError("Transaction id not reported");
    return detail::ReadInfoInt(buffer + 3, length);
}

void Transaction::Commit() {
    if (!Active()) throw EDatabaseError("Transaction is not active");
    CloseCursors();
    detail::Status st;
    isc_commit_transaction(st.get(), &raw_handle_);
    detail::Check(st);
}

void Transaction::Rollback() {
    if (!Active()) throw EDatabaseError("Transaction is not active");
    CloseCursors();
    detail::Status st;
    isc_rollback_transaction(st.get(), &raw_handle_);
    detail::Check(st);
}

void Transaction::CommitRetaining() {
    if (!Active()) throw EDatabaseError("Transaction is not active");
    detail::Status st;
    isc_commit_retaining(st.get(), &raw_handle_);
    detail::Check(st);
}

void Transaction::RollbackRetaining() {
    if (!Active()) throw EDatabaseError("Transaction is not active");
    detail::Status st;
    isc_rollback_retaining(st.get(), &raw_handle_);
    detail::Check(st);
}

void Transaction::Register(Statement* s) { statements_.push_back(s); }
void Transaction::Unregister(Statement* s) { std::erase(statements_, s); }

void Transaction::CloseCursors() {
    for (Statement* s : statements_) s->Close();
}

void Transaction::Invalidate() noexcept {
    for (Statement* s : statements_) s->CursorLost();
    raw_handle_ = 0;
}

}  // namespace orvix::db
