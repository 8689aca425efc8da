/*
 * Drives Firebird's service manager: backup, restore, sweep and online validation, and the reading
 * of their output. Attach comes first; a Start method then builds a Request and hands its bytes to
 * Start, and the output is fetched with ReadLine, ReadChunk or ReadOutput. They share handle_,
 * which is zero while detached and makes Start and the queries throw. Text is Windows-1250 on the
 * caller's side and UTF-8 in requests.
 */
#include "platform/db/Services.h"

#include "platform/db/FbApi.h"
#include "platform/rtl/Win1250.h"

namespace orvix::db {

namespace {

// Action requests: an action byte, then arguments with two-byte lengths or four-byte numbers.
class Request {
public:
    explicit Request(unsigned char action) { bytes_.push_back(static_cast<char>(action)); }
    // Text in Windows-1250, sent in UTF-8 (the attachment says so).
    void String(unsigned char tag, const AnsiString& text) {
        const std::string value = Win1250ToUtf8(text);
        bytes_.push_back(static_cast<char>(tag));
        // Measured after the conversion, since one Windows-1250 letter may take several bytes in
        // UTF-8. The low byte goes first: 300 bytes are written as 0x2C 0x01.
        uint16_t n = static_cast<uint16_t>(value.size());
        bytes_.push_back(static_cast<char>(n & 0xFF));
        bytes_.push_back(static_cast<char>(n >> 8));
        bytes_.append(value, 0, n);
    }
    // The four bytes follow the tag directly, with no length byte as in ParamBuffer::AddInt. A
    // page size of 4096 goes out as 00 10 00 00.
    void Number(unsigned char tag, uint32_t value) {
        bytes_.push_back(static_cast<char>(tag));
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    void Flag(unsigned char tag) { bytes_.push_back(static_cast<char>(tag)); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace

ServiceManager::ServiceManager(std::string host, std::string user_name, std::string password)
    : host_(std::move(host)), user_(std::move(user_name)), password_(std::move(password)) {}

ServiceManager::~ServiceManager() { Detach(); }

// Host "srv" gives "srv:service_mgr"; an empty host gives the bare name, which means the local
// service manager.
std::string ServiceManager::ServiceName(const std::string& host) {
    return host.empty() ? "service_mgr" : host + ":service_mgr";
}

void ServiceManager::Attach() {
    // Attaching twice is harmless: the second call keeps the existing handle.
    if (handle_) return;
    std::string spb;
    spb.push_back(static_cast<char>(isc_spb_version));
    spb.push_back(static_cast<char>(isc_spb_current_version));
    // Attach parameters have one-byte lengths, unlike the two-byte ones in Request. Length and
    // data are cut at the same 255 bytes, so the next tag is still found in its place.
    auto add = [&spb](unsigned char tag, const std::string& v) {
        spb.push_back(static_cast<char>(tag));
        spb.push_back(static_cast<char>(v.size() > 255 ? 255 : v.size()));
        spb.append(v, 0, 255);
    };
    // File names and the other strings of this attachment's requests go in UTF-8 (see Utf8FileNames).
    spb.push_back(static_cast<char>(isc_spb_utf8_filename));
    // A zero length: this tag has no value.
    spb.push_back(0);
    if (!user_.empty()) add(isc_spb_user_name, Win1250ToUtf8(user_));
    if (!password_.empty()) add(isc_spb_password, Win1250ToUtf8(password_));
    std::string name = Win1250ToUtf8(ServiceName(host_));
    detail::Status st;
    // Lives to the end of the function and so covers the attach call below.
    detail::Utf8FileNames utf8;
    detail::PrepareIcuLookup();
    isc_service_attach(st.get(), 0, name.c_str(), &handle_, static_cast<unsigned short>(spb.size()), spb.data());
    if (st.Failed()) {
        // Zeroed before the throw, so that the object counts as detached and Attach can be tried
        // again.
        handle_ = 0;
        detail::Raise(st.vector);
    }
}

// The status is ignored and the handle is forgotten even if the call fails, so this can run in the
// destructor and be called repeatedly.
void ServiceManager::Detach() noexcept {
    if (!handle_) return;
    detail::Status st;
    isc_service_detach(st.get(), &handle_);
    handle_ = 0;
}

// Returns once the service has accepted the request; the action itself goes on in the server. A
// refusal throws but leaves the handle attached.
void ServiceManager::Start(const std::string& request) {
    if (!handle_) throw EDatabaseError("Service manager not attached");
    detail::Status st;
    detail::Utf8FileNames utf8;
    isc_service_start(st.get(), &handle_, nullptr, static_cast<unsigned short>(request.size()), request.data());
    detail::Check(st);
}

void ServiceManager::StartBackup(const BackupOptions& options) {
    if (options.backup_files.empty()) throw EDatabaseError("No backup file given");
    Request r(isc_action_svc_backup);
    r.String(isc_spb_dbname, options.database);
    // One entry per file, in the caller's order.
    for (const auto& f : options.backup_files) r.String(isc_spb_bkp_file, f);
    r.Number(isc_spb_options, options.options);
    if (options.verbose) r.Flag(isc_spb_verbose);
    Start(r.bytes());
}

void ServiceManager::StartRestore(const RestoreOptions& options) {
    if (options.backup_files.empty()) throw EDatabaseError("No backup file given");
    Request r(isc_action_svc_restore);
    for (const auto& f : options.backup_files) r.String(isc_spb_bkp_file, f);
    r.String(isc_spb_dbname, options.database);
    r.Number(isc_spb_options, options.options);
    // Zero or less leaves the entry out, so the request names no page size.
    if (options.page_size > 0) r.Number(isc_spb_res_page_size, static_cast<uint32_t>(options.page_size));
    if (options.verbose) r.Flag(isc_spb_verbose);
    Start(r.bytes());
}

void ServiceManager::StartSweep(const std::string& database) {
    Request r(isc_action_svc_repair);
    r.String(isc_spb_dbname, database);
    // A sweep is the repair action with this one option set.
    r.Number(isc_spb_options, isc_spb_rpr_sweep_db);
    Start(r.bytes());
}

void ServiceManager::StartOnlineValidation(const std::string& database) {
    Request r(isc_action_svc_validate);
    r.String(isc_spb_dbname, database);
    Start(r.bytes());
}

// One query for the running action's output: `item` is isc_info_svc_line (one line) or
// isc_info_svc_to_eof (as much as the buffer holds, where "truncated" means more is coming).
ServiceManager::Output ServiceManager::QueryOutput(unsigned char item_wanted, size_t buffer_size, std::string& text,
                                                   int timeout_seconds) {
    if (!handle_) throw EDatabaseError("Service manager not attached");
    // Cleared first, so the caller never sees the previous answer's text, even if the query
    // throws.
    text.clear();
    std::string send;
    // Zero or less sends no timeout item. Otherwise the seconds follow the tag as four bytes, low
    // byte first.
    if (timeout_seconds > 0) {
        send.push_back(static_cast<char>(isc_info_svc_timeout));
        for (int i = 0; i < 4; ++i) send.push_back(static_cast<char>((timeout_seconds >> (8 * i)) & 0xFF));
    }
    const char request[] = {static_cast<char>(item_wanted)};
    // The size is passed on as 16 bits, so buffer_size must stay below 65536.
    std::vector<unsigned char> buf(buffer_size);
    detail::Status st;
    isc_service_query(st.get(), &handle_, nullptr, static_cast<unsigned short>(send.size()), send.data(),
                      sizeof request, request, static_cast<unsigned short>(buf.size()),
                      reinterpret_cast<char*>(buf.data()));
    detail::Check(st);
    const unsigned char* p = buf.data();
    const unsigned char* end = buf.data() + buf.size();
    bool pending = false;
    while (p < end && *p != isc_info_end) {
        unsigned char item = *p++;
        if (item == item_wanted) {
            // The answer is an item byte, a two-byte length and the data. For "abc" the length
            // bytes are 03 00, so p moves on by 2 and then by 3, to the next item.
            int len = static_cast<int>(detail::ReadInfoInt(p, 2));
            p += 2;
            // File names in it come in UTF-8, like those the requests sent.
            text = Utf8OrAnsiToWin1250(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(len)));
            p += len;
        } else if (item == isc_info_svc_timeout || item == isc_info_data_not_ready ||
                   (item == isc_info_truncated && item_wanted == isc_info_svc_to_eof)) {
            pending = true;
        } else {
            break;  // a truncated line or anything unknown: what we have is the answer
        }
    }
    // Text wins over a pending mark, so a chunk that came with "truncated" is delivered first. An
    // empty answer without such a mark counts as the end.
    if (!text.empty()) return Output::Line;
    if (pending) return Output::Pending;
    return Output::End;
}

ServiceManager::Output ServiceManager::ReadLine(std::string& line, int timeout_seconds) {
    return QueryOutput(isc_info_svc_line, 16384, line, timeout_seconds);
}

ServiceManager::Output ServiceManager::ReadChunk(std::string& text, int timeout_seconds) {
    return QueryOutput(isc_info_svc_to_eof, 32000, text, timeout_seconds);
}

// Without a callback the lines are read and dropped. When the callback returns false the service
// is detached, so Attach is needed before the next request.
void ServiceManager::ReadOutput(const std::function<bool(const std::string& line)>& on_line) {
    std::string line;
    while (ReadLine(line) == Output::Line) {
        if (on_line && !on_line(line)) {
            Detach();
            return;
        }
    }
}

std::string ServiceManager::ServerVersion() {
    if (!handle_) throw EDatabaseError("Service manager not attached");
    const char request[] = {isc_info_svc_server_version};
    unsigned char buf[512];
    detail::Status st;
    isc_service_query(st.get(), &handle_, nullptr, 0, nullptr, sizeof request, request, sizeof buf,
                      reinterpret_cast<char*>(buf));
    detail::Check(st);
    // The item byte is at 0, its length at 1 and 2, and the text from 3 on. An answer that starts
    // with another item gives an empty string.
    if (buf[0] != isc_info_svc_server_version) return std::string();
    int len = static_cast<int>(detail::ReadInfoInt(buf + 1, 2));
    return std::string(reinterpret_cast<const char*>(buf + 3), static_cast<size_t>(len));
}

}  // namespace orvix::db
