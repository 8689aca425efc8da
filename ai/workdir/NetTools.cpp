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

namespace {

// The ranges of the IANA IPv4 special-purpose address registry that are not globally reachable, and
// multicast: this machine, its networks, and addresses no public host has. 192.0.0.0/24 goes whole,
// its two anycast addresses with it.
struct V4Range {
    uint32_t net;
    int bits;
};
constexpr V4Range kNotGlobalV4[] = {
    {0x00000000, 8},   // "this network": 0.0.0.0 reaches this machine
    {0x0A000000, 8},   // private
    {0x64400000, 10},  // shared (carrier-grade NAT): the provider's network
    {0x7F000000, 8},   // loopback
    {0xA9FE0000, 16},  // link-local
    {0xAC100000, 12},  // private
    {0xC0000000, 24},  // IETF protocol assignments
    {0xC0000200, 24},  // documentation
    {0xC0586300, 24},  // 6to4 relay anycast, deprecated
    {0xC0A80000, 16},  // private
    {0xC6120000, 15},  // benchmarking
    {0xC6336400, 24},  // documentation
    {0xCB007100, 24},  // documentation
    {0xE0000000, 4},   // multicast: whoever listens on the local network
    {0xF0000000, 4},   // reserved, and the limited broadcast 255.255.255.255
};

bool NotGlobalV4(uint32_t ip) {
    return std::any_of(std::begin(kNotGlobalV4), std::end(kNotGlobalV4),
                       [ip](const V4Range& r) { return (ip >> (32 - r.bits)) == (r.net >> (32 - r.bits)); });
}

// The same for the IPv6 registry: the first bytes of each prefix and its length.
struct V6Range {
    uint8_t prefix[12];
    int bits;
};
constexpr V6Range kNotGlobalV6[] = {
    // 64:ff9b::/96, the NAT64 prefix, is taken whole: a translator passes it on to any IPv4 address,
    // its own network's included.
    {{0x00, 0x64, 0xFF, 0x9B}, 96},
    {{0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01}, 48},  // translation inside one's own network
    {{0x01, 0x00}, 64},                          // discard-only 100::/64
    {{0x01, 0x00, 0, 0, 0, 0, 0, 0x01}, 64},     // the dummy prefix 100:0:0:1::/64
    {{0x20, 0x01}, 23},                          // IETF protocol assignments (their global parts come first)
    {{0x20, 0x01, 0x0D, 0xB8}, 32},              // documentation
    {{0x3F, 0xFF}, 20},                          // documentation
    {{0x5F, 0x00}, 16},                          // segment routing identifiers
    {{0xFC}, 7},                                 // unique-local
    {{0xFE, 0x80}, 10},                          // link-local
    {{0xFE, 0xC0}, 10},                          // site-local, deprecated
    {{0xFF}, 8},                                 // multicast
};

bool HasPrefix(const in6_addr& ip, const uint8_t* prefix, int bits) {
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const uint8_t mask = bits >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - bits));
        if ((ip.s6_addr[i] & mask) != (prefix[i] & mask)) return false;
    }
    return true;
}

uint32_t V4At(const in6_addr& ip, int byte) {
    uint32_t v4 = 0;
    std::memcpy(&v4, ip.s6_addr + byte, 4);
    return ntohl(v4);
}

bool NotGlobalV6(const in6_addr& ip) {
    static constexpr uint8_t kZero[12] = {};
    static constexpr uint8_t kTranslated[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    // IPv4 in IPv6 clothes is judged as the IPv4 address it reaches: mapped (::ffff:a.b.c.d), the
    // deprecated compatible form (::a.b.c.d), translated (::ffff:0:a.b.c.d), 6to4 (2002:aabb:ccdd::/48)
    // and Teredo (2001::/32: its server, and its client's address stored inverted).
    if (IN6_IS_ADDR_V4MAPPED(&ip) || IN6_IS_ADDR_V4COMPAT(&ip) || std::memcmp(ip.s6_addr, kTranslated, 12) == 0)
        return NotGlobalV4(V4At(ip, 12));
    if (ip.s6_addr[0] == 0x20 && ip.s6_addr[1] == 0x02) return NotGlobalV4(V4At(ip, 2));
    if (ip.s6_addr[0] == 0x20 && ip.s6_addr[1] == 0x01 && ip.s6_addr[2] == 0 && ip.s6_addr[3] == 0)
        return NotGlobalV4(V4At(ip, 4)) || NotGlobalV4(~V4At(ip, 12));
    if (std::memcmp(ip.s6_addr, kZero, 12) == 0) return true;  // :: and ::1 (and ::0.0.0.1)
    // The parts of 2001::/23 the registry gives as globally reachable: three anycast addresses of
    // 2001:1::/48, AMT 2001:3::/32 and AS112 2001:4:112::/48. The ORCHID identifiers there (2001:10::/28,
    // 2001:20::/28, 2001:30::/28) name hosts and are not routed as addresses.
    static constexpr uint8_t kAnycast[15] = {0x20, 0x01, 0x00, 0x01};
    if (std::memcmp(ip.s6_addr, kAnycast, 15) == 0 && ip.s6_addr[15] >= 1 && ip.s6_addr[15] <= 3) return false;
    static constexpr uint8_t kAmt[6] = {0x20, 0x01, 0x00, 0x03}, kAs112[6] = {0x20, 0x01, 0x00, 0x04, 0x01, 0x12};
    if (HasPrefix(ip, kAmt, 32) || HasPrefix(ip, kAs112, 48)) return false;
    return std::any_of(std::begin(kNotGlobalV6), std::end(kNotGlobalV6),
                       [&ip](const V6Range& r) { return HasPrefix(ip, r.prefix, r.bits); });
}

}  // namespace

bool IsPrivateAddress(const struct sockaddr* address) {
    if (address->sa_family == AF_INET)
        return NotGlobalV4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6) return NotGlobalV6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return false;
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
