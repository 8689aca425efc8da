#include "platform/db/Database.h"

#include <locale.h>

#include <algorithm>

#include "platform/db/AsciiText.h"
#include "platform/db/Events.h"
#include "platform/db/FbApi.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"

namespace orvix::db {

namespace detail {

namespace {

locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

Utf8FileNames::Utf8FileNames() {
    if (locale_t utf8 = Utf8Locale()) previous_ = uselocale(utf8);
}

Utf8FileNames::~Utf8FileNames() {
    if (previous_) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace detail

namespace {

// The file name and the strings of the DPB go to the client library in UTF-8, flagged as such:
// unflagged, the library reads them in the process's locale, which cannot hold Polish letters.
detail::ParamBuffer BuildDpb(const DatabaseParams& p, const CreateOptions* create, int dialect) {
    detail::ParamBuffer dpb(isc_dpb_version1);
    dpb.AddString(isc_dpb_utf8_filename, {});  // a flag: an empty value
    if (!p.user_name.empty()) dpb.AddString(isc_dpb_user_name, Win1250ToUtf8(p.user_name));
    if (!p.password.empty()) dpb.AddString(isc_dpb_password, Win1250ToUtf8(p.password));
    if (!p.lc_ctype.empty()) dpb.AddString(isc_dpb_lc_ctype, p.lc_ctype);
    if (!p.sql_role_name.empty()) dpb.AddString(isc_dpb_sql_role_name, Win1250ToUtf8(p.sql_role_name));
    if (p.connect_timeout > 0) dpb.AddInt(isc_dpb_connect_timeout, static_cast<uint32_t>(p.connect_timeout));
    if (create) {
        dpb.AddInt(isc_dpb_sql_dialect, static_cast<uint32_t>(dialect));
        if (!create->default_charset.empty()) dpb.AddString(isc_dpb_set_db_charset, create->default_charset);
        dpb.AddInt(isc_dpb_page_size, static_cast<uint32_t>(create->page_size));
        dpb.AddInt(isc_dpb_force_write, create->forced_writes ? 1 : 0);
    }
    return dpb;
}

}  // namespace

void DatabaseParams::Set(std::string_view name, std::string value) {
    std::string key = AsciiLowerCase(detail::Trim(name));
    if (key.rfind("isc_dpb_", 0) == 0) key = key.substr(8);
    if (key == "user_name")
        user_name = std::move(value);
    else if (key == "password")
        password = std::move(value);
    else if (key == "lc_ctype")
        lc_ctype = std::move(value);
    else if (key == "sql_role_name")
        sql_role_name = std::move(value);
    else
        throw EDatabaseError("Unsupported database parameter \"" + std::string(name) + "\"");
}

void DatabaseParams::SetLine(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        Set(line, std::string());
        return;
    }
    Set(line.substr(0, eq), std::string(line.substr(eq + 1)));
}

DatabaseParams DatabaseParams::FromLines(const std::vector<std::string>& lines) {
    DatabaseParams p;
    for (const auto& l : lines)
        if (!detail::Trim(l).empty()) p.SetLine(l);
    return p;
}

Database::Database(std::string database_name, DatabaseParams params)
    : name_(std::move(database_name)), params_(std::move(params)) {}

Database::~Database() {
    if (Connected()) {
        try {
            Disconnect();
        } catch (const EDatabaseError&) {
            // A failed detach in a destructor: ForceClose drops the handle.
            LogSwallowed("Database " + name_ + ": detach");
            ForceClose();
        }
    } else {
        ReleaseChildren(true);
    }
    // Objects that outlive their database only raise from now on.
    std::lock_guard lock(children_mutex_);
    for (Transaction* t : transactions_) t->database_ = nullptr;
    for (Statement* s : statements_) s->database_ = nullptr;
    for (Events* e : events_) e->database_ = nullptr;
}

std::string Database::BuildName(std::string_view host, std::string_view path, std::string_view file) {
    std::string name;
    name.reserve(host.size() + path.size() + file.size());
    name.append(host).append(path).append(file);
    return name;
}

bool Database::IsRemoteName(std::string_view n) {
    if (n.rfind("inet://", 0) == 0 || n.rfind("inet4://", 0) == 0 || n.rfind("inet6://", 0) == 0 ||
        n.rfind("wnet://", 0) == 0 || n.rfind("xnet://", 0) == 0)
        return true;
    if (n.rfind("\\\\", 0) == 0) return true;
    size_t colon = n.find(':');
    if (colon == std::string_view::npos) return false;
    // "C:\..." or "C:/..." is a Windows drive, not a host.
    if (colon == 1 && n.size() > 2 && (n[2] == '\\' || n[2] == '/')) return false;
    return colon > 0;
}

void Database::SetDatabaseName(std::string name) {
    if (Connected()) throw EDatabaseError("Cannot change the database name of an open connection");
    name_ = std::move(name);
}

void Database::Adopt(Firebird::IAttachment* attachment) {
    detail::Status st;
    unsigned int h = 0;
    fb_get_database_handle(st.get(), &h, attachment);
    if (st.Failed()) {
        detail::ObjectStatus os;
        attachment->detach(os.get());
        if (os.Failed()) attachment->release();
        detail::Raise(st.vector);
    }
    attachment_ = attachment;
    raw_handle_ = h;
    handle_.store(h);
    connection_id_ = -1;
}

void Database::Forget() noexcept {
    attachment_ = nullptr;
    raw_handle_ = 0;
    handle_.store(0);
    connection_id_ = -1;
}

namespace {

// The dispatcher routes a name to the remote provider or to the embedded engine.
template <typename Call>
Firebird::IAttachment* WithDispatcher(Call call) {
    detail::PrepareIcuLookup();
    Firebird::IProvider* dispatcher = Firebird::fb_get_master_interface()->getDispatcher();
    detail::ObjectStatus os;
    Firebird::IAttachment* attachment = call(dispatcher, os);
    dispatcher->release();
    os.Check();
    return attachment;
}

}  // namespace

void Database::Connect() {
    if (Connected()) return;
    if (name_.empty()) throw EDatabaseError("Database name is missing");
    detail::ParamBuffer dpb = BuildDpb(params_, nullptr, dialect_);
    detail::Utf8FileNames utf8;
    Adopt(WithDispatcher([&](Firebird::IProvider* p, detail::ObjectStatus& os) {
        return p->attachDatabase(os.get(), Win1250ToUtf8(name_).c_str(), dpb.usize(),
                                 reinterpret_cast<const unsigned char*>(dpb.data()));
    }));
}

void Database::CreateDatabase(const CreateOptions& options) {
    if (Connected()) throw EDatabaseError("CreateDatabase needs a closed connection");
    if (name_.empty()) throw EDatabaseError("Database name is missing");
    detail::ParamBuffer dpb = BuildDpb(params_, &options, dialect_);
    detail::Utf8FileNames utf8;
    Adopt(WithDispatcher([&](Firebird::IProvider* p, detail::ObjectStatus& os) {
        return p->createDatabase(os.get(), Win1250ToUtf8(name_).c_str(), dpb.usize(),
                                 reinterpret_cast<const unsigned char*>(dpb.data()));
    }));
}

void Database::ReleaseChildren(bool forced) {
    std::vector<Events*> events;
    std::vector<Statement*> statements;
    std::vector<Transaction*> transactions;
    {
        std::lock_guard lock(children_mutex_);
        events = events_;
        statements = statements_;
        transactions = transactions_;
    }
    // Events first: their thread must not touch the attachment while it goes away.
    for (Events* e : events) e->UnregisterEvents(forced);
    for (Statement* s : statements) {
        if (forced || !Connected())
            s->Invalidate();
        else
            s->Unprepare();
    }
    for (Transaction* t : transactions) {
        if (!t->Active()) continue;
        if (forced || !Connected()) {
            t->Invalidate();
            continue;
        }
        try {
            t->Rollback();
        } catch (const EDatabaseError&) {
            LogSwallowed("Database " + name_ + ": rollback before detach");
            t->Invalidate();  // the detach below reports the connection's state
        }
    }
}

void Database::Disconnect() {
    if (!Connected()) return;
    ReleaseChildren(false);
    detail::ObjectStatus os;
    attachment_->detach(os.get());  // releases the interface when it succeeds
    if (os.Failed()) {
        EDatabaseError error = os.Error();
        attachment_->release();  // drops the attachment with our last reference
        Forget();
        throw error;
    }
    Forget();
}

void Database::ForceClose() noexcept {
    ReleaseChildren(true);
    if (attachment_) {
        // On a broken connection the detach fails; releasing our reference then drops what the
        // client still holds, which is all a forced close can do.
        detail::ObjectStatus os;
        attachment_->detach(os.get());
        if (os.Failed()) attachment_->release();
    }
    Forget();
}

void Database::DropDatabase() {
    if (!Connected()) throw EDatabaseError("DropDatabase needs an open connection");
    ReleaseChildren(false);
    detail::ObjectStatus os;
    attachment_->dropDatabase(os.get());  // releases the interface when it succeeds
    os.Check();
    Forget();
}

bool Database::TestConnected() noexcept {
    if (!Connected()) return false;
    detail::Status st;
    fb_ping(st.get(), &raw_handle_);
    if (st.Failed()) {
        ForceClose();
        return false;
    }
    return true;
}

int64_t Database::ConnectionId() {
    if (!Connected()) throw EDatabaseError("Database not connected");
    if (connection_id_ >= 0) return connection_id_;
    static const char items[] = {isc_info_attachment_id, isc_info_end};
    unsigned char buffer[64];
    detail::Status st;
    isc_database_info(st.get(), &raw_handle_, sizeof items, items, sizeof buffer, reinterpret_cast<char*>(buffer));
    detail::Check(st);
    if (buffer[0] != isc_info_attachment_id) throw EDatabaseError("Attachment id not reported");
    int len = static_cast<int>(detail::ReadInfoInt(buffer + 1, 2));
    connection_id_ = detail::ReadInfoInt(buffer + 3, len);
    return connection_id_;
}

namespace {

bool CancelWith(unsigned int handle, unsigned short kind) noexcept {
    if (handle == 0) return false;
    detail::Status st;
    fb_cancel_operation(st.get(), &handle, kind);
    return !st.Failed();
}

}  // namespace

bool Database::CancelOperation() noexcept { return CancelWith(handle_.load(), fb_cancel_raise); }

bool Database::AbortConnection() noexcept { return CancelWith(handle_.load(), fb_cancel_abort); }

void Database::Register(Transaction* t) {
    std::lock_guard lock(children_mutex_);
    transactions_.push_back(t);
}
void Database::Unregister(Transaction* t) {
    std::lock_guard lock(children_mutex_);
    std::erase(transactions_, t);
}
void Database::Register(Statement* s) {
    std::lock_guard lock(children_mutex_);
    statements_.push_back(s);
}
void Database::Unregister(Statement* s) {
    std::lock_guard lock(children_mutex_);
    std::erase(statements_, s);
}
void Database::Register(Events* e) {
    std::lock_guard lock(children_mutex_);
    events_.push_back(e);
}
void Database::Unregister(Events* e) {
    std::lock_guard lock(children_mutex_);
    std::erase(events_, e);
}

bool ShutdownClient(unsigned timeout_ms) noexcept { return fb_shutdown(timeout_ms, fb_shutrsn_app_stopped) == 0; }

}  // namespace orvix::db

// Under AddressSanitizer: the Firebird client and engine keep some allocations for the life of the
// process (authentication's big numbers, engine pools). They are not leaks of ours, and
// LeakSanitizer would fail every program that opens a database. Any executable linking this layer
// gets the suppressions (they live here because every such program links this unit).
#if defined(__SANITIZE_ADDRESS__)
// The engine and its plugins are loaded with dlopen and use thread-local storage. LeakSanitizer's
// exit-time scan of such dynamic TLS blocks, as GCC 12's runtime records them, can read a bogus
// block address and crash the check now and then ("Tracer caught signal 11" in
// ScanRangeForPointers). Not recording them keeps the check sound for our code: what only
// Firebird's TLS points to is Firebird's, and suppressed below anyway.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\n"
           "leak:libEngine12.so\n"
           "leak:libfbintl.so\n"
           "leak:libSrp.so\n"
           "leak:libLegacy_Auth.so\n"
           "leak:libtommath.so\n"
           "leak:libicuuc.so\n"
           "leak:libicui18n.so\n";
}
#endif
