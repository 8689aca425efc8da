#include "ai/workdir/NetTools.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ai/workdir/WorkDir.h"
#include "ai/workdir/WorkDirInternal.h"
#include "mail/PolishCharsets.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ProcessSetting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadStop.h"
#include "service/config/Config.h"

namespace orvix {

using namespace workdir;

namespace {

constexpr int kMaxFetchRedirects = 15;
// The answer is collected up to here: beyond it no decoding can bring it under the limit, and a
// server cannot fill the caller's memory.
constexpr int64_t kCollectLimit = 4 * kWorkFileLimit;
constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";

// How often a transfer looks at the stop flag and the deadline while it waits for the server.
constexpr int kPollMs = 50;

using SteadyClock = std::chrono::steady_clock;

ProcessSetting<NetToolSettings> g_settings;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// CURLM and CURL are the same type to the compiler: the multi handle has a deleter of its own.
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// One hop's watch over its connections: which address libcurl is about to connect to, checked
// after the name was resolved, so that no answer of a name server can lead into the local network.
struct ConnectGuard {
    const NetToolOptions* options = nullptr;
    std::string refused;  // the address refused, for the error text
};

curl_socket_t OpenCheckedSocket(void* user, curlsocktype purpose, struct curl_sockaddr* address) {
    auto* guard = static_cast<ConnectGuard*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && IsPrivateAddress(&address->addr) && !guard->options->allow_private) {
        char text[INET6_ADDRSTRLEN] = {};
        int port = 0;
        if (address->family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address->addr);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (address->family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        if (!guard->options->private_allowed || !guard->options->private_allowed(text, port)) {
            guard->refused = text;
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype, address->protocol);
}

struct Request {
    AnsiString url;
    AnsiString method;  // GET, HEAD, POST, PUT or DELETE
    AnsiString body;
    std::vector<std::pair<AnsiString, AnsiString>> headers;  // in order, one per name
    AnsiString username, password;
};

struct Answer {
    long status = 0;
    AnsiString content_type;  // as sent, parameters included
    std::string body;
    bool over_limit = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    size_t bytes = size * count;
    if (static_cast<int64_t>(answer->body.size() + bytes) > kCollectLimit) {
        answer->over_limit = true;
        return 0;  // ends the transfer
    }
    answer->body.append(data, bytes);
    return bytes;
}

// Scheme, host and port of an address (empty when it does not read): credentials go only where
// they were given for.
std::string OriginOrEmpty(const std::string& url) {
    std::unique_ptr<CURLU, CurlDeleter> handle(curl_url());
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string origin;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK) {
            origin += AnsiLowerCase(text);
            curl_free(text);
        }
        origin += '|';
    }
    return origin;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One hop: false with the client's error text when no answer came.
bool PerformHop(const Request& request, bool send_credentials, const NetToolOptions& options,
                SteadyClock::time_point deadline, Answer& answer, std::string& redirect_url, AnsiString& error) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return Fail(error, "curl_easy_init");
    CURL* c = curl.get();
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    ConnectGuard guard{&options, {}};
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OpenCheckedSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &guard);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout_ms));
    // Nothing received for the read time-out ends the call (at least a byte a second keeps it going).
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(options.read_timeout_ms / 1000)));
    curl_easy_setopt(c, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    if (request.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        if (request.method == "PUT") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (request.method == "DELETE") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
    }
    std::unique_ptr<curl_slist, CurlDeleter> header_list;
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
        has_content_type = has_content_type || SameText(name, "Content-Type");
        std::string line = value.empty() ? name + ";" : name + ": " + value;  // "Name;" sends an empty value
        header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
    }
    // A body without a content type of the caller's goes out as raw bytes, not as a form.
    if (request.method == "POST" || request.method == "PUT")
        if (!has_content_type) header_list.reset(curl_slist_append(header_list.release(), "Content-Type:"));
    header_list.reset(curl_slist_append(header_list.release(), "Expect:"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    if (send_credentials && !Trim(request.username).empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, request.username.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
    }
    // The transfer runs in short steps: between them the stop flag and the deadline are looked at,
    // so neither waits for a server that trickles or hangs.
    const std::atomic<bool>* stop = options.stop != nullptr ? options.stop : ThreadStopFlag();
    std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return Fail(error, "curl_multi_init");
    struct Remove {
        CURLM* multi;
        CURL* easy;
        ~Remove() { curl_multi_remove_handle(multi, easy); }
    } remove{multi.get(), c};
    CURLcode rc = CURLE_OK;
    for (int running = 1;;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
                if (message->msg == CURLMSG_DONE) rc = message->data.result;
            break;
        }
        if (stop != nullptr && stop->load())
            return Fail(error, "Nie udalo sie wykonac zadania HTTP: przerwano na zadanie zatrzymania zadania");
        if (SteadyClock::now() >= deadline)
            return Fail(error, "Nie udalo sie wykonac zadania HTTP: przekroczono laczny limit czasu (" +
                                   std::to_string((options.deadline_ms + 999) / 1000) + " s)");
        curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (!guard.refused.empty())
        return Fail(error, "Nie udalo sie wykonac zadania HTTP: adres " + guard.refused +
                               " nalezy do sieci lokalnej lub prywatnej - polaczenia z nia sa wylaczone "
                               "(ustawienie [AI] NET_ALLOW_PRIVATE)");
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && answer.over_limit)) {
        std::string text = curl_easy_strerror(rc);
        if (error_buffer[0] != '\0') text += std::string(" (") + error_buffer + ")";
        return Fail(error, "Nie udalo sie wykonac zadania HTTP: " + Utf8OrAnsiToWin1250(text));
    }
    char* content_type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr)
        answer.content_type = content_type;
    char* location = nullptr;
    redirect_url.clear();
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        redirect_url = location;
    return true;
}

// The arguments of both tools into a request, or the argument errors.
bool BuildRequest(const TlkJSONobject& args, Request& request, AnsiString& error) {
    request.url = Trim(ArgText(args, "url"));
    AnsiString method_arg = ArgText(args, "method");
    request.method = UpperCase(Trim(method_arg));
    if (request.method.empty()) request.method = "GET";
    static constexpr std::string_view kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE"};
    if (std::find(std::begin(kMethods), std::end(kMethods), request.method) == std::end(kMethods))
        return Fail(error, "Nieobslugiwana metoda \"" + method_arg + "\" (dozwolone: GET, POST, PUT, DELETE, HEAD).");
    auto set_header = [&](const AnsiString& name, const AnsiString& value) {
        for (auto& header : request.headers)
            if (SameText(header.first, name)) {
                header.second = value;
                return;
            }
        request.headers.emplace_back(name, value);
    };
    AnsiString content_type = ArgText(args, "content_type");
    if (!Trim(content_type).empty()) {
        AnsiString lower = AnsiLowerCase(content_type);
        if (lower.compare(0, 5, "text/") == 0 && lower.find("charset") == AnsiString::npos)
            content_type += "; charset=ISO-8859-1";
        set_header("Content-Type", content_type);
    }
    if (const TlkJSONbase* headers = args.FieldByName(u"headers");
        headers != nullptr && headers->SelfType() == jsList) {
        const auto& list = static_cast<const TlkJSONlist&>(*headers);
        for (int i = 0; i < list.Count(); ++i) {
            AnsiString element = list.GetString(i);
            size_t colon = element.find(':');
            // A line break would let one element smuggle in further header lines.
            if (colon == AnsiString::npos || element.find_first_of("\r\n") != AnsiString::npos) continue;
            AnsiString name = Trim(element.substr(0, colon)), value = Trim(element.substr(colon + 1));
            if (name.empty()) continue;
            set_header(name, value);
        }
    }
    request.username = ArgText(args, "username");
    request.password = ArgText(args, "password");
    if (request.method == "POST" || request.method == "PUT") request.body = ArgText(args, "body");
    return true;
}

// Sends the request and follows redirects: 303 turns the next request into a GET without a body,
// the others keep method and body. An answer outside 200-299 that is not followed gives its
// status and no body.
bool Perform(Request request, const NetToolOptions& options, Answer& answer, AnsiString& error) {
    const std::string origin = OriginOrEmpty(request.url);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(1, options.deadline_ms));
    for (int hop = 0;; ++hop) {
        answer = Answer{};
        std::string redirect_url;
        bool same_origin = !origin.empty() && OriginOrEmpty(request.url) == origin;
        if (!PerformHop(request, same_origin, options, deadline, answer, redirect_url, error)) return false;
        if (IsRedirect(answer.status) && !redirect_url.empty()) {
            if (hop == kMaxFetchRedirects) return Fail(error, "Nie udalo sie wykonac zadania HTTP: Too many redirects");
            if (answer.status == 303) {
                request.method = request.method == "HEAD" ? "HEAD" : "GET";
                request.body.clear();
            }
            request.url = redirect_url;
            continue;
        }
        if (answer.status < 200 || answer.status > 299) {
            answer.body.clear();
            answer.over_limit = false;
        }
        return true;
    }
}

AnsiString MediaType(const AnsiString& content_type) { return Trim(content_type.substr(0, content_type.find(';'))); }

// The body decoded by the charset the answer declares (ISO-8859-1 when it declares none).
AnsiString DecodeByDeclaredCharset(const Answer& answer) {
    int code_page = -1;
    AnsiString lower = AnsiLowerCase(answer.content_type);
    if (size_t at = lower.find("charset="); at != AnsiString::npos) {
        AnsiString name = lower.substr(at + 8);
        name = Trim(name.substr(0, name.find(';')));
        code_page = CodePageOfCharset(name);
    }
    WideString text;
    if (code_page <= 0 || !DecodeCodePage(answer.body, code_page, text)) {
        text.clear();
        for (char c : answer.body) text.push_back(static_cast<unsigned char>(c));
    }
    return WideToWin1250(text);
}

}  // namespace

void SetNetToolSettings(const NetToolSettings& settings) { g_settings.Set(settings); }

NetToolSettings GetNetToolSettings() { return g_settings.Get(); }

void RegisterNetToolSettings() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        AddConfigListener([](const TConfig& config) {
            SetNetToolSettings({config.AI_NET_DEADLINE * 1000, config.AI_NET_ALLOW_PRIVATE});
        });
    });
}

bool IsPrivateAddress(const struct sockaddr* address) {
    auto private_v4 = [](uint32_t ip) {
        const auto in = [ip](uint32_t net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
        return in(0x00000000, 8) ||   // 0.0.0.0/8, which reaches this machine
               in(0x7F000000, 8) ||   // loopback
               in(0x0A000000, 8) ||   // 10/8
               in(0xAC100000, 12) ||  // 172.16/12
               in(0xC0A80000, 16) ||  // 192.168/16
               in(0xA9FE0000, 16);    // link-local 169.254/16
    };
    if (address->sa_family == AF_INET)
        return private_v4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family != AF_INET6) return false;
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&ip) || IN6_IS_ADDR_V4COMPAT(&ip)) {
        uint32_t v4 = 0;
        std::memcpy(&v4, ip.s6_addr + 12, 4);
        return private_v4(ntohl(v4));
    }
    return IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_UNSPECIFIED(&ip) || IN6_IS_ADDR_LINKLOCAL(&ip) ||
           IN6_IS_ADDR_SITELOCAL(&ip) || (ip.s6_addr[0] & 0xFE) == 0xFC;  // unique-local fc00::/7
}

bool NetFetchUrl(const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error, const NetToolOptions& options) {
    if (Trim(ArgText(args, "url")).empty()) return Fail(error, "Podaj adres URL.");
    Request request;
    if (!BuildRequest(args, request, error)) return false;
    Answer answer;
    if (!Perform(request, options, answer, error)) return false;
    if (answer.over_limit) return Fail(error, "Odpowiedz przekracza limit rozmiaru (10MB).");
    AnsiString content = request.method == "DELETE" ? DecodeByDeclaredCharset(answer) : std::move(answer.body);
    if (static_cast<int64_t>(content.size()) > kWorkFileLimit)
        return Fail(error, "Odpowiedz przekracza limit rozmiaru (10MB).");
    result.AddInt(u"status", static_cast<int32_t>(answer.status));
    AddText(result, u"contentType", MediaType(answer.content_type));
    AddText(result, u"content", content);
    result.AddInt(u"bytesRead", static_cast<int32_t>(content.size()));
    return true;
}

bool NetSaveUrl(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error,
                const NetToolOptions& options) {
    if (Trim(ArgText(args, "url")).empty()) return Fail(error, "Podaj adres URL.");
    AnsiString file_name = ArgText(args, "filename"), path;
    if (Trim(file_name).empty()) return Fail(error, "Podaj nazwe pliku docelowego w katalogu roboczym.");
    if (!ResolveWorkFileName(work_dir, file_name, path, error)) return false;
    if (WorkDirectoryExists(path))
        return Fail(error, "Nazwa \"" + file_name + "\" wskazuje na istniejacy katalog, nie plik.");
    Request request;
    if (!BuildRequest(args, request, error)) return false;
    Answer answer;
    if (!Perform(request, options, answer, error)) return false;
    std::string bytes =
        request.method == "DELETE" ? AnsiToUtf8Text(DecodeByDeclaredCharset(answer)) : std::move(answer.body);
    if (answer.over_limit || static_cast<int64_t>(bytes.size()) > kWorkFileLimit)
        return Fail(error, "Odpowiedz przekracza limit rozmiaru (10MB).");
    AnsiString write_error;
    if (!WriteWholeFile(path, bytes, write_error)) return Fail(error, "Nie udalo sie zapisac pliku: " + write_error);
    result.AddInt(u"status", static_cast<int32_t>(answer.status));
    AddText(result, u"contentType", MediaType(answer.content_type));
    result.AddInt(u"bytesWritten", static_cast<int32_t>(bytes.size()));
    AddText(result, u"filename", file_name);
    return true;
}

bool NetLocalServerTool(AnsiString& error) {
    return Fail(error, "Ta funkcja dziala wylacznie w pelnej aplikacji Orvix.exe.");
}

}  // namespace orvix
