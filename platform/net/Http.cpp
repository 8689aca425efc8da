#include "platform/net/Http.h"

#include <curl/curl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace orvix::net {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a transfer looks at the stop check, the silence and the deadline while it waits.
constexpr int kPollMs = 50;

// A body of unknown length beyond this is kept in pieces of this size, joined once when it is
// complete: one buffer grown as it comes would hold its old and its new copy at once.
constexpr size_t kPieceBytes = size_t{1} << 20;

// One piece, mapped apart from the heap: unmapping it gives its memory back at once, so the pieces
// already joined are not still held while the rest are copied (freed heap blocks stay resident).
class BodyPiece {
public:
    BodyPiece() = default;
    BodyPiece(BodyPiece&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    BodyPiece& operator=(BodyPiece&&) = delete;
    ~BodyPiece() { Release(); }

    // False when no memory could be mapped.
    bool Map() {
        void* data = ::mmap(nullptr, kPieceBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) return false;
        data_ = static_cast<char*>(data);
        return true;
    }
    bool Full() const { return size_ == kPieceBytes; }
    // Takes what fits of `data`; the count taken.
    size_t Append(std::string_view data) {
        const size_t taken = std::min(data.size(), kPieceBytes - size_);
        std::copy_n(data.data(), taken, data_ + size_);
        size_ += taken;
        return taken;
    }
    std::string_view View() const { return {data_, size_}; }
    void Release() {
        if (data_ != nullptr) ::munmap(data_, kPieceBytes);
        data_ = nullptr;
        size_ = 0;
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One hop's state, shared with libcurl's call-backs.
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    CURL* curl = nullptr;
    curl_off_t last_bytes = -1;
    SteadyClock::time_point last_activity;
    bool sink_failed = false;
    bool sized = false;             // the announced length was looked at
    std::vector<BodyPiece> pieces;  // what came after the body's first piece
    size_t piece_bytes = 0;
};

// The body whole: each piece is let go as soon as it is copied, so no more than one piece is held
// twice.
void JoinPieces(Transfer& t) {
    if (t.pieces.empty()) return;
    std::string& body = t.response->body;
    body.reserve(body.size() + t.piece_bytes);
    for (BodyPiece& piece : t.pieces) {
        body.append(piece.View());
        piece.Release();
    }
    t.pieces.clear();
    t.piece_bytes = 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t->last_activity = SteadyClock::now();
    if (t->request->sink) {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        if (!t->request->sink(status, std::string_view(data, bytes))) {
            t->sink_failed = true;
            return 0;
        }
        return bytes;
    }
    std::string& body = t->response->body;
    const int64_t limit = t->request->max_body;
    size_t room = 0;
    if (limit > 0 && !t->sized) {
        t->sized = true;
        // A plain answer says its length: one that is too long ends before any of it is kept, any
        // other gets its buffer at once instead of growing (and being copied) as it comes. A
        // decoded answer's length is not the announced one.
        curl_off_t announced = -1;
        if (t->request->accept_encoding.empty() &&
            curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0) {
            if (announced > limit) {
                t->response->over_limit = true;
                return 0;
            }
            room = static_cast<size_t>(announced);
        }
    }
    if (limit > 0 && static_cast<int64_t>(body.size() + t->piece_bytes + bytes) > limit) {
        t->response->over_limit = true;
        return 0;  // ends the transfer
    }
    try {
        if (room > 0) body.reserve(room);
        if (body.size() + bytes <= std::max(body.capacity(), kPieceBytes) && t->pieces.empty()) {
            body.append(data, bytes);
        } else {
            for (std::string_view rest(data, bytes); !rest.empty();) {
                if (t->pieces.empty() || t->pieces.back().Full()) {
                    t->pieces.emplace_back();
                    if (!t->pieces.back().Map()) return 0;  // libcurl's write error
                }
                rest.remove_prefix(t->pieces.back().Append(rest));
            }
            t->piece_bytes += bytes;
        }
    } catch (const std::bad_alloc&) {
        return 0;  // libcurl's write error; nothing may be thrown through its frames
    }
    return bytes;
}

// At the end of an answer's headers: an announced length above the limit ends the transfer before
// the body is waited for (a server that announces much and then sends nothing would otherwise hold
// the call until its silence limit). Answers without a body (HEAD, 1xx, 204, 304) announce the
// length of another; a decoded answer's length is not the announced one.
bool AnnouncedOverLimit(const Transfer& t) {
    const int64_t limit = t.request->max_body;
    if (limit <= 0 || t.request->sink || !t.request->accept_encoding.empty() || t.request->method == "HEAD")
        return false;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status == 204 || status == 304) return false;
    curl_off_t announced = -1;
    return curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > limit;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    t->last_activity = SteadyClock::now();
    // Each status line (a challenge answered, a 100 Continue) starts the answer's headers afresh.
    if (line.rfind("HTTP/", 0) == 0) {
        t->response->status_line = std::string(TrimView(line));
        t->response->headers.clear();
    } else if (!TrimView(line).empty()) {
        std::string_view text = line;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
        t->response->headers.append(text).append("\r\n");
    } else if (AnnouncedOverLimit(*t)) {
        t->response->over_limit = true;
        return 0;  // ends the transfer: libcurl's write error
    }
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    if (down + up != t->last_bytes) {
        t->last_bytes = down + up;
        t->last_activity = SteadyClock::now();
    }
    return t->request->aborted && t->request->aborted() ? 1 : 0;
}

struct ConnectCheck {
    const HttpRequest* request = nullptr;
    std::string refused;
};

curl_socket_t OpenChecked(void* user, curlsocktype purpose, struct curl_sockaddr* address) {
    auto* check = static_cast<ConnectCheck*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && check->request->may_connect) {
        std::string refused;
        if (!check->request->may_connect(&address->addr, refused)) {
            check->refused = refused.empty() ? std::string("?") : refused;
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype, address->protocol);
}

struct Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    ~Handles() {
        if (multi != nullptr) {
            if (easy != nullptr) curl_multi_remove_handle(multi, easy);
            curl_multi_cleanup(multi);
        }
        if (easy != nullptr) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

bool Fail(HttpResponse& response, HttpFailure failure, CURLcode code, std::string detail = {}) {
    response.failure = failure;
    response.curl_code = static_cast<int>(code);
    response.error_text = curl_easy_strerror(code);
    response.error_detail = std::move(detail);
    return false;
}

// OpenSSL reads the TLS files by their names, with an open that waits and to their end: a fifo
// nobody writes to, or a device such as /dev/zero, would hold the call for good. What is no regular
// file is refused here; a file that is missing or may not be read is left to libcurl, which says so.
bool TlsFilesReadable(const HttpRequest& request, HttpResponse& response) {
    const std::pair<const std::string*, CURLcode> files[] = {{&request.ca_file, CURLE_SSL_CACERT_BADFILE},
                                                             {&request.client_cert, CURLE_SSL_CERTPROBLEM},
                                                             {&request.client_key, CURLE_SSL_CERTPROBLEM}};
    for (const auto& [file, code] : files) {
        struct stat st {};
        if (file->empty() || ::stat(file->c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
        return Fail(response, HttpFailure::kTransport, code,
                    *file + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file"));
    }
    return true;
}

bool IsPkcs12(const std::string& file) {
    const auto ends = [&](std::string_view suffix) {
        if (file.size() < suffix.size()) return false;
        for (size_t i = 0; i < suffix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(file[file.size() - suffix.size() + i])) != suffix[i])
                return false;
        return true;
    };
    return ends(".p12") || ends(".pfx");
}

// The current hop of a request: what changes as redirects are followed. The body is the request's
// own (not copied), or none once a redirect turned the request into a GET.
struct Hop {
    std::string url;
    std::string method;
    std::string_view body;
    std::vector<HttpHeader> headers;
};

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A header's name as far as it can be shown: up to its first control character.
std::string ShownName(std::string_view name) {
    const auto bad = std::find_if(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    return std::string(name.begin(), bad);
}

// Credentials of the origin they were given for, whoever set them.
bool IsCredentialHeader(const HttpHeader& header) {
    const std::string_view name = TrimView(header.name);
    return header.credential || SameName(name, "Authorization") || SameName(name, "Proxy-Authorization") ||
           SameName(name, "Cookie");
}

// Every text that becomes part of a header line, checked before anything is sent: libcurl writes
// them as they are, so a CR or LF would end the line and let the rest pass as further headers or as
// a second request, and a NUL would cut the text where it stands.
bool RefuseBadHeaderTexts(const HttpRequest& request, HttpResponse& response) {
    auto refuse = [&](HttpFailure failure, HttpLineBreak where, std::string name, const char* text) {
        response.failure = failure;
        response.line_break = where;
        response.curl_code = static_cast<int>(CURLE_BAD_FUNCTION_ARGUMENT);
        response.error_text = text;
        response.error_detail = std::move(name);
        return false;
    };
    auto check = [&](std::string_view text, HttpLineBreak where, std::string name) {
        if (HasLineBreak(text))
            return refuse(HttpFailure::kLineBreak, where, std::move(name), "Line break (CR or LF) in a request header");
        if (!HttpHeaderTextAllowed(text))
            return refuse(HttpFailure::kControlCharacter, where, std::move(name),
                          "Control character in a request header");
        return true;
    };
    for (const auto& header : request.headers)
        if (!check(header.name, HttpLineBreak::kHeader, ShownName(header.name)) ||
            !check(header.value, HttpLineBreak::kHeader, ShownName(header.name)))
            return false;
    // A name must be a token: a blank, a colon or a quote in it would make a line that servers
    // read as another header, or refuse.
    for (const auto& header : request.headers)
        if (!HttpHeaderNameAllowed(TrimView(header.name)))
            return refuse(HttpFailure::kHeaderName, HttpLineBreak::kHeader, std::string(TrimView(header.name)),
                          "Header name that is not an HTTP token");
    for (const auto& header : request.headers)
        if (HttpIsFramingHeader(header.name))
            return refuse(HttpFailure::kFramingHeader, HttpLineBreak::kNone, std::string(TrimView(header.name)),
                          "Header set by the HTTP client itself");
    return check(request.user_agent, HttpLineBreak::kHeader, "User-Agent") &&
           check(request.accept_encoding, HttpLineBreak::kHeader, "Accept-Encoding") &&
           check(request.username, HttpLineBreak::kUserName, "user name") &&
           check(request.password, HttpLineBreak::kPassword, "password");
}

bool PerformHop(const HttpRequest& request, const Hop& hop, bool same_origin, SteadyClock::time_point deadline,
                HttpCookieJar* jar, HttpResponse& response, std::string& location) {
    Handles h;
    h.easy = curl_easy_init();
    if (h.easy == nullptr) return Fail(response, HttpFailure::kTransport, CURLE_FAILED_INIT);
    CURL* c = h.easy;
    char error_buffer[CURL_ERROR_SIZE] = {};
    Transfer transfer{&request, &response, c, -1, SteadyClock::now(), false};
    ConnectCheck connect_check{&request, {}};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (!request.accept_encoding.empty()) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, request.accept_encoding.c_str());
    if (request.connect_timeout_ms > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout_ms));
    long tls = CURL_SSLVERSION_TLSv1_2;
    if (request.tls_exactly_12) tls |= CURL_SSLVERSION_MAX_TLSv1_2;
    curl_easy_setopt(c, CURLOPT_SSLVERSION, tls);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
    if (!request.client_cert.empty() || !request.client_key.empty()) {
        if (!request.client_cert.empty()) {
            curl_easy_setopt(c, CURLOPT_SSLCERT, request.client_cert.c_str());
            curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, IsPkcs12(request.client_cert) ? "P12" : "PEM");
        }
        if (!request.client_key.empty()) {
            curl_easy_setopt(c, CURLOPT_SSLKEY, request.client_key.c_str());
            curl_easy_setopt(c, CURLOPT_SSLKEYTYPE, "PEM");
        }
        // Always given, even empty: without it OpenSSL would ask the terminal for the password.
        curl_easy_setopt(c, CURLOPT_KEYPASSWD, request.client_key_password.c_str());
    }
    if (request.may_connect) {
        curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OpenChecked);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &connect_check);
        // "" turns off the proxies that http_proxy and its kin name.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    const bool sends_body = hop.method == "POST" || hop.method == "PUT";
    if (hop.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (sends_body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
        // Never null: libcurl would read the body from standard input instead.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, hop.body.empty() ? "" : hop.body.data());
        if (hop.method == "PUT") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (hop.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
    bool has_content_type = false;
    for (const auto& header : hop.headers) {
        if (!same_origin && IsCredentialHeader(header)) continue;
        has_content_type = has_content_type || SameName(header.name, "Content-Type");
        const std::string name(TrimView(header.name));
        std::string line = header.value.empty() ? name + ";" : name + ": " + header.value;
        h.headers = curl_slist_append(h.headers, line.c_str());
    }
    // A body without a content type of the caller's goes out as raw bytes, not as a form.
    if (sends_body && !has_content_type) h.headers = curl_slist_append(h.headers, "Content-Type:");
    h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);
    if (request.auth != HttpAuth::kNone && same_origin && !request.username.empty()) {
        long methods = request.auth == HttpAuth::kBasic ? static_cast<long>(CURLAUTH_BASIC)
                                                        : static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST);
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, methods);
        curl_easy_setopt(c, CURLOPT_USERNAME, request.username.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
    }
    if (jar != nullptr) {
        curl_easy_setopt(c, CURLOPT_SHARE, static_cast<CURLSH*>(jar->handle()));
        curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    }

    // The transfer runs in short steps: between them the stop check, the silence and the deadline
    // are looked at, so that none waits for a server that trickles or hangs.
    h.multi = curl_multi_init();
    if (h.multi == nullptr || curl_multi_add_handle(h.multi, c) != CURLM_OK)
        return Fail(response, HttpFailure::kTransport, CURLE_FAILED_INIT);
    CURLcode rc = CURLE_OK;
    for (int running = 1;;) {
        if (curl_multi_perform(h.multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(h.multi, &left))
                if (message->msg == CURLMSG_DONE) rc = message->data.result;
            break;
        }
        const auto ended = [&](HttpFailure failure, CURLcode code) {
            JoinPieces(transfer);
            return Fail(response, failure, code);
        };
        if (request.aborted && request.aborted()) return ended(HttpFailure::kAborted, CURLE_ABORTED_BY_CALLBACK);
        const auto now = SteadyClock::now();
        if (now >= deadline) return ended(HttpFailure::kDeadline, CURLE_OPERATION_TIMEDOUT);
        if (request.silence_ms > 0 && now - transfer.last_activity > std::chrono::milliseconds(request.silence_ms))
            return ended(HttpFailure::kSilence, CURLE_OPERATION_TIMEDOUT);
        curl_multi_poll(h.multi, nullptr, 0, kPollMs, nullptr);
    }
    JoinPieces(transfer);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    // An address refused is only skipped: when another address of the name answered, the request
    // ran there and its answer is the call's.
    if (!connect_check.refused.empty() && rc == CURLE_COULDNT_CONNECT) {
        response.refused = connect_check.refused;
        return Fail(response, HttpFailure::kRefused, CURLE_COULDNT_CONNECT);
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && request.aborted && request.aborted())
        return Fail(response, HttpFailure::kAborted, rc);
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && response.over_limit))
        return Fail(response, HttpFailure::kTransport, rc, error_buffer);
    char* content_type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr)
        response.content_type = content_type;
    char* redirect = nullptr;
    location.clear();
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr) location = redirect;
    return true;
}

}  // namespace

HttpCookieJar::HttpCookieJar() {
    GlobalInit();
    CURLSH* share = curl_share_init();
    if (share != nullptr) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    share_ = share;
}

HttpCookieJar::~HttpCookieJar() {
    if (share_ != nullptr) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

bool HttpTimedOut(const HttpResponse& response) { return response.curl_code == CURLE_OPERATION_TIMEDOUT; }

bool HttpCouldNotConnect(const HttpResponse& response) {
    return response.curl_code == CURLE_COULDNT_CONNECT || response.curl_code == CURLE_COULDNT_RESOLVE_HOST;
}

std::string HttpOrigin(const std::string& url) {
    GlobalInit();
    CURLU* handle = curl_url();
    std::string origin;
    if (handle != nullptr && curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* text = nullptr;
            if (curl_url_get(handle, part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK &&
                text != nullptr) {
                for (const char* p = text; *p != '\0'; ++p)
                    origin += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
                curl_free(text);
            }
            origin += '|';
        }
    }
    curl_url_cleanup(handle);
    return origin;
}

std::string HttpHeaderValue(std::string_view headers, std::string_view name) {
    std::string value;
    while (!headers.empty()) {
        size_t end = headers.find('\n');
        std::string_view line = headers.substr(0, end);
        headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameName(TrimView(line.substr(0, colon)), name))
            value = std::string(TrimView(line.substr(colon + 1)));
    }
    return value;
}

bool HttpHeaderTextAllowed(std::string_view text) {
    // HTAB is the one control character a header line may hold.
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool HttpHeaderNameAllowed(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// libcurl writes these from the request itself: one of the caller's beside them would frame the
// message twice, and a server reading the other length takes the rest of the body for a request.
bool HttpIsFramingHeader(std::string_view name) {
    name = TrimView(name);
    return SameName(name, "Content-Length") || SameName(name, "Transfer-Encoding") || SameName(name, "Host");
}

bool HttpPerform(const HttpRequest& request, HttpResponse& response) {
    GlobalInit();
    const std::string origin = HttpOrigin(request.url);
    const auto deadline = request.deadline_ms > 0 ? SteadyClock::now() + std::chrono::milliseconds(request.deadline_ms)
                                                  : SteadyClock::time_point::max();
    std::unique_ptr<HttpCookieJar> call_jar;
    HttpCookieJar* jar = request.cookies;
    if (jar == nullptr && request.cookies_per_call) {
        call_jar = std::make_unique<HttpCookieJar>();
        jar = call_jar.get();
    }
    response = HttpResponse{};
    if (!RefuseBadHeaderTexts(request, response)) return false;
    if (!TlsFilesReadable(request, response)) return false;
    // libcurl takes the address as a C string: a NUL would cut it short and send what stands before.
    if (request.url.find('\0') != std::string::npos)
        return Fail(response, HttpFailure::kTransport, CURLE_URL_MALFORMAT, "NUL in the address");
    Hop hop{request.url, request.method, request.body, request.headers};
    for (int redirects = 0;; ++redirects) {
        response = HttpResponse{};
        response.url = hop.url;
        std::string location;
        const bool same_origin = !origin.empty() && HttpOrigin(hop.url) == origin;
        if (!PerformHop(request, hop, same_origin, deadline, jar, response, location)) return false;
        if (request.max_redirects <= 0 || !IsRedirect(response.status) || location.empty()) return true;
        if (redirects == request.max_redirects) {
            response.failure = HttpFailure::kTooManyRedirects;
            response.error_text = "Too many redirects";
            return false;
        }
        const bool to_get = response.status == 303 || (request.post_redirect_becomes_get && hop.method == "POST" &&
                                                       (response.status == 301 || response.status == 302));
        if (to_get) {
            if (hop.method != "HEAD") hop.method = "GET";
            hop.body = {};
            std::erase_if(hop.headers, [](const HttpHeader& h) { return SameName(h.name, "Content-Type"); });
        }
        hop.url = location;
    }
}

}  // namespace orvix::net
