#include "ai/workdir/NetTools.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "ai/workdir/WorkDir.h"
#include "ai/workdir/WorkDirInternal.h"
#include "mail/PolishCharsets.h"
#include "platform/net/Http.h"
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

ProcessSetting<NetToolSettings> g_settings;

// Refuses a connection to this machine or its network unless the options allow it; checked after
// the name was resolved, so that no answer of a name server can lead into the local network.
bool MayConnect(const NetToolOptions& options, const struct sockaddr* address, std::string& refused) {
    if (!IsPrivateAddress(address) || options.allow_private) return true;
    char text[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    if (options.private_allowed && options.private_allowed(text, port)) return true;
    refused = text;
    return false;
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
            // A line break would let one element smuggle in further header lines; a NUL would cut
            // it short; no other control character may stand in a header line.
            if (colon == AnsiString::npos || !net::HttpHeaderTextAllowed(element)) continue;
            AnsiString name = Trim(element.substr(0, colon)), value = Trim(element.substr(colon + 1));
            if (name.empty()) continue;
            // The client frames the message itself: a length of the model's would let the body
            // pass as a second request.
            if (net::HttpIsFramingHeader(name))
                return Fail(error, "Naglowka \"" + name + "\" nie mozna podac - wyznacza go sam klient HTTP.");
            set_header(name, value);
        }
    }
    request.username = ArgText(args, "username");
    request.password = ArgText(args, "password");
    if (request.method == "POST" || request.method == "PUT") request.body = ArgText(args, "body");
    return true;
}

// Sends the request and follows redirects: 303 turns the next request into a GET without a body,
// the others keep method and body; credentials go only to the origin they were given for. An
// answer outside 200-299 that is not followed gives its status and no body.
bool Perform(const Request& request, const NetToolOptions& options, Answer& answer, AnsiString& error) {
    net::HttpRequest http;
    http.url = request.url;
    http.method = request.method;
    http.body = request.body;
    for (const auto& [name, value] : request.headers) http.headers.push_back({name, value});
    http.user_agent = kUserAgent;
    if (!Trim(request.username).empty()) {
        http.auth = net::HttpAuth::kBasic;
        http.username = request.username;
        http.password = request.password;
    }
    http.max_redirects = kMaxFetchRedirects;
    http.tls_exactly_12 = true;
    http.ca_file = options.ca_file;
    http.connect_timeout_ms = options.connect_timeout_ms;
    http.silence_ms = std::max(1, options.read_timeout_ms);
    http.deadline_ms = std::max(1, options.deadline_ms);
    http.max_body = kCollectLimit;
    const std::atomic<bool>* stop = options.stop != nullptr ? options.stop : ThreadStopFlag();
    http.aborted = [stop] { return stop != nullptr && stop->load(); };
    http.may_connect = [&options](const struct sockaddr* address, std::string& refused) {
        return MayConnect(options, address, refused);
    };
    net::HttpResponse response;
    const bool answered = net::HttpPerform(http, response);
    answer = Answer{};
    if (!answered) {
        const AnsiString prefix = "Nie udalo sie wykonac zadania HTTP: ";
        switch (response.failure) {
            case net::HttpFailure::kAborted:
                return Fail(error, prefix + "przerwano na zadanie zatrzymania zadania");
            case net::HttpFailure::kDeadline:
                return Fail(error, prefix + "przekroczono laczny limit czasu (" +
                                       std::to_string((options.deadline_ms + 999) / 1000) + " s)");
            case net::HttpFailure::kRefused:
                return Fail(error, prefix + "adres " + response.refused +
                                       " nalezy do sieci lokalnej lub prywatnej - polaczenia z nia sa wylaczone "
                                       "(ustawienie [AI] NET_ALLOW_PRIVATE)");
            default: {
                std::string text = response.error_text;
                if (!response.error_detail.empty()) text += " (" + response.error_detail + ")";
                return Fail(error, prefix + Utf8OrAnsiToWin1250(text));
            }
        }
    }
    answer.status = response.status;
    answer.content_type = response.content_type;
    if (answer.status >= 200 && answer.status <= 299) {
        answer.body = std::move(response.body);
        answer.over_limit = response.over_limit;
    }
    return true;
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
               in(0x64400000, 10) ||  // carrier-grade NAT 100.64/10: the provider's network
               in(0xAC100000, 12) ||  // 172.16/12
               in(0xC0A80000, 16) ||  // 192.168/16
               in(0xA9FE0000, 16) ||  // link-local 169.254/16
               in(0xE0000000, 4) ||   // multicast 224/4: whoever listens on the local network
               ip == 0xFFFFFFFF ||    // limited broadcast
               // Special-purpose ranges no public host has: protocol assignments, the three
               // documentation networks (a machine may number its own network from them) and
               // benchmarking.
               in(0xC0000000, 24) ||  // 192.0.0.0/24
               in(0xC0000200, 24) ||  // 192.0.2.0/24
               in(0xC6336400, 24) ||  // 198.51.100.0/24
               in(0xCB007100, 24) ||  // 203.0.113.0/24
               in(0xC6120000, 15);    // 198.18.0.0/15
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
    // 64:ff9b::/96, the NAT64 prefix: a translator passes it on to any IPv4 address, its own
    // network's included.
    static constexpr uint8_t kNat64[12] = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(ip.s6_addr, kNat64, sizeof kNat64) == 0) return true;
    // 64:ff9b:1::/48, translation inside one's own network, and 2001:db8::/32, documentation.
    static constexpr uint8_t kLocalNat64[6] = {0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01};
    static constexpr uint8_t kDocumentation[4] = {0x20, 0x01, 0x0D, 0xB8};
    if (std::memcmp(ip.s6_addr, kLocalNat64, sizeof kLocalNat64) == 0 ||
        std::memcmp(ip.s6_addr, kDocumentation, sizeof kDocumentation) == 0)
        return true;
    return IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_UNSPECIFIED(&ip) || IN6_IS_ADDR_LINKLOCAL(&ip) ||
           IN6_IS_ADDR_SITELOCAL(&ip) || IN6_IS_ADDR_MULTICAST(&ip) ||
           (ip.s6_addr[0] & 0xFE) == 0xFC;  // unique-local fc00::/7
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

}  // namespace orvix
