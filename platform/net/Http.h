// HTTP(S) requests over libcurl with the rules every caller of the service shares: http and https
// only (redirects too), redirects followed here hop by hop so that credentials stay with the
// origin they were given for, verified TLS 1.2 or later, a limit on silence, on the whole call and
// on the body, a stop check while the transfer waits, and no header text with a line break (it
// would end its header line and start another header or a second request) or another control
// character, nor a header of the caller's that frames the message. The AI client, the AI network
// tools, the script functions and the script REST client call it; each request uses a fresh handle.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::net {

struct HttpHeader {
    std::string name;
    std::string value;  // empty: sent as "Name;" (an empty value)
    // Dropped when a redirect leaves the first request's origin (a key, a token). Authorization,
    // Proxy-Authorization and Cookie are dropped so whatever this says.
    bool credential = false;
};

// Cookies kept across the requests that share the jar (one script object's); a request without
// a jar keeps them only across its own redirects when it asks to.
class HttpCookieJar {
public:
    HttpCookieJar();
    ~HttpCookieJar();
    HttpCookieJar(const HttpCookieJar&) = delete;
    HttpCookieJar& operator=(const HttpCookieJar&) = delete;
    void* handle() const { return share_; }

private:
    void* share_ = nullptr;
};

enum class HttpAuth {
    kNone,
    kBasic,        // sent with the first request
    kOnChallenge,  // basic or digest, as the server's challenge asks
};

struct HttpRequest {
    std::string url;
    std::string method = "GET";  // GET, HEAD, POST, PUT, DELETE
    std::string body;            // sent with POST and PUT
    std::vector<HttpHeader> headers;
    std::string user_agent;  // empty: none
    // Codings offered in Accept-Encoding ("gzip,deflate"); the answer is decoded. Empty: no
    // header, the body as it came.
    std::string accept_encoding;
    std::string username, password;
    HttpAuth auth = HttpAuth::kNone;
    // Redirects followed at most (0: an answer 3xx is the answer); going over is kTooManyRedirects.
    int max_redirects = 0;
    // 301 and 302 turn a POST into a GET as 303 does (browsers' way); otherwise only 303 does.
    bool post_redirect_becomes_get = false;
    // TLS 1.2 only (else 1.2 or later).
    bool tls_exactly_12 = false;
    // PEM file of the CAs a server is checked against (a local path); empty: the system's store.
    std::string ca_file;
    // A client certificate offered to servers that ask: PEM, or PKCS#12 (key inside) when the file
    // ends in ".p12" or ".pfx"; the key file (PEM) when the key is apart, and the key's password.
    std::string client_cert;
    std::string client_key;
    std::string client_key_password;
    int64_t connect_timeout_ms = 0;  // 0: libcurl's own
    int64_t silence_ms = 0;          // the longest time without a byte either way; 0: no limit
    int64_t deadline_ms = 0;         // the whole call, redirects included; 0: no limit
    // Bytes collected at most (a plain answer announcing more ends at once); beyond that over_limit.
    // 0: no limit.
    int64_t max_body = 0;
    // Looked at between the short steps of a transfer: true ends the call (kAborted).
    std::function<bool()> aborted;
    // Asked before each connection, after the name was resolved: false skips that address. The
    // call fails with kRefused (naming the address in `refused`) only when no other address of the
    // name could be connected to. A request with this check goes direct, never through a proxy of
    // the environment: the address checked would be the proxy's.
    std::function<bool(const struct sockaddr* address, std::string& refused)> may_connect;
    HttpCookieJar* cookies = nullptr;
    bool cookies_per_call = false;  // without a jar: cookies kept across this call's redirects
    // Receives the body of each hop instead of collecting it (status of that hop first); false
    // ends the transfer as a failure.
    std::function<bool(long status, std::string_view data)> sink;
};

enum class HttpFailure {
    kNone,
    kAborted,
    kSilence,
    kDeadline,
    kRefused,
    kTooManyRedirects,
    kTransport,  // libcurl's error: curl_code, error_text and error_detail
    // A header's name or value, the user agent, the user name or the password held CR or LF:
    // nothing was sent. `line_break` says which, error_detail names it.
    kLineBreak,
    // The same for NUL or another control character (HTAB aside): NUL would cut the text short,
    // the others are not allowed in a header line.
    kControlCharacter,
    // A header's name that is not an HTTP token (letters, digits and !#$%&'*+-.^_`|~ only; blanks
    // around it aside): nothing was sent; error_detail names it.
    kHeaderName,
    // A header the layer writes itself (Content-Length, Transfer-Encoding, Host) among the
    // request's headers: a second length would let the body pass as a second request. Nothing was
    // sent; error_detail names the header.
    kFramingHeader,
};

// Which text held the character refused (kLineBreak, kControlCharacter).
enum class HttpLineBreak { kNone, kHeader, kUserName, kPassword };

struct HttpResponse {
    long status = 0;
    std::string status_line;  // "HTTP/1.1 404 Not Found"
    std::string headers;      // the answer's header lines as received, CR LF after each
    std::string body;
    std::string content_type;  // as sent, parameters included
    std::string url;           // the address of the last request made
    bool over_limit = false;   // the body went over max_body: the transfer ended there
    HttpFailure failure = HttpFailure::kNone;
    int curl_code = 0;
    std::string error_text;    // libcurl's text of the code
    std::string error_detail;  // libcurl's detail, may be empty
    std::string refused;       // the address a may_connect refused
    HttpLineBreak line_break = HttpLineBreak::kNone;
};

// Sends the request and follows redirects. False when no final answer came (failure says why);
// an error status is an answer. An address holding NUL fails as libcurl's malformed address.
bool HttpPerform(const HttpRequest& request, HttpResponse& response);

// libcurl's kinds of a failed call: time-out (silence, deadline, connection); no connection made
// (refused, unresolved name).
bool HttpTimedOut(const HttpResponse& response);
bool HttpCouldNotConnect(const HttpResponse& response);

// Scheme, host and port of an address, lower case ("https|example.com|443|"); empty when it does
// not read.
std::string HttpOrigin(const std::string& url);

// The value of one header of `headers` (raw lines), trimmed; empty when missing.
std::string HttpHeaderValue(std::string_view headers, std::string_view name);

// Whether a text may stand in a header line: no NUL, CR, LF nor another control character (HTAB
// aside). HttpPerform refuses a request with such a text (kLineBreak, kControlCharacter).
bool HttpHeaderTextAllowed(std::string_view text);
// Whether a header's name is an HTTP token (RFC 9110): HttpPerform refuses a request with another
// (kHeaderName).
bool HttpHeaderNameAllowed(std::string_view name);
// Content-Length, Transfer-Encoding and Host (spaces around the name aside): the headers the layer
// writes itself, refused among a request's (kFramingHeader).
bool HttpIsFramingHeader(std::string_view name);

}  // namespace orvix::net
