// The HTTP requests of scripts (HTTPGet, HTTPPost, UrlDownloadToFile, TRESTClient) over the
// service's HTTP layer: http and https only, redirects followed, basic or digest authentication
// answered on challenge, verified TLS (1.2 or later; exactly 1.2 for the method index 5), the
// calling task's stop request ending a transfer at once, a body kept in memory only up to the
// [SCRIPT] limit (one going to a file is written as it comes), a server silent for longer than the
// [SCRIPT] silence limit ending the call, no header value with a line break.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/net/Http.h"
#include "platform/rtl/Win1250.h"

namespace orvix::printouts {

constexpr int64_t kDefaultScriptHttpBodyLimit = int64_t{256} * 1024 * 1024;
constexpr int64_t kDefaultScriptHttpSilenceMs = int64_t{300} * 1000;

// Worker.ini [SCRIPT] HTTP_TLS_CA_FILE: CA certificates (PEM) that servers named by scripts are
// checked against in place of the system's store (a private server's CA). HTTP_BODY_LIMIT: the
// largest answer body kept in memory, in bytes here. HTTP_SILENCE_LIMIT: the longest a call waits
// for a byte when the script set no time-out of its own, in milliseconds here.
struct ScriptHttpSettings {
    std::string ca_file;
    int64_t body_limit = kDefaultScriptHttpBodyLimit;
    int64_t silence_ms = kDefaultScriptHttpSilenceMs;
};
void SetScriptHttpSettings(const ScriptHttpSettings& settings);
ScriptHttpSettings GetScriptHttpSettings();

constexpr const char* kScriptUserAgent = "Orvix CRM Support System";

struct ScriptHttpCall {
    AnsiString url;
    std::string method = "GET";
    std::string body;
    AnsiString user, password;
    // Header lines as scripts write them, "Name: value" each; a line without a colon (or with an
    // empty name) is dropped. Every other header text here (and the user name and password) must
    // hold no CR or LF: the request is refused before anything is sent.
    AnsiString custom_headers;
    int ssl_version = 1;  // 5: TLS 1.2 only; any other: 1.2 or later
    AnsiString content_type, accept, accept_charset, user_agent;
    // An empty `accept` goes out as an empty Accept header instead of libcurl's "*/*".
    bool empty_accept_header = false;
    std::string accept_encoding;            // codings offered; the answer decoded (net::HttpRequest)
    net::HttpCookieJar* cookies = nullptr;  // none: cookies kept for the call's redirects only
    // CA certificates (PEM) of this call in place of the [SCRIPT] setting; empty: the setting.
    std::string ca_file;
    // The client certificate, its key and the key's password (net::HttpRequest says the forms).
    std::string client_cert, client_key, client_key_password;
    int64_t connect_timeout_ms = 0;  // 0: libcurl's own
    int64_t silence_ms = 0;          // the longest wait for a byte; 0: the [SCRIPT] setting
    // Receives the body as it comes instead of the response (no limit applies then).
    std::function<bool(long status, std::string_view data)> sink;
};

// Sends the call (taken by value: a call moved in hands its body over uncopied). True for an answer
// below 400; otherwise `error` holds libcurl's text of the failure, the refusal of a header text
// with a line break, the limit a body went over (the body then dropped), or the status line of the
// error answer (whose body stays in the response).
bool ScriptHttp(ScriptHttpCall call, net::HttpResponse& response, AnsiString& error);

// Downloads `source` into `dest` (a path through the path map): written beside the target and
// renamed over it, so that a failed download leaves no partial file; an answer outside 200-299
// writes nothing. False when the target exists and cannot be deleted; otherwise whether the
// target exists afterwards.
bool UrlDownloadToFile(const AnsiString& source, const AnsiString& dest);

}  // namespace orvix::printouts
