/*
 * Carries out the HTTP calls of scripts: ScriptHttp translates a ScriptHttpCall into the HTTP
 * layer's request, performs it and turns the outcome into True or False with an error text in
 * Windows-1250. The process-wide settings fill in what the call leaves open, such as the CA file
 * and the silence limit. UrlDownloadToFile is built on ScriptHttp with a sink that writes to a
 * temporary file, which takes the target's place only after a complete answer in the 200-299
 * range.
 */
#include "scriptlib/http/ScriptHttp.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/ProcessSetting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/text/Escape.h"
#include "service/helpers/PathMap.h"

namespace orvix::printouts {

namespace {

namespace fs = std::filesystem;

// As many as the desktop program's HTTP component follows.
constexpr int kMaxRedirects = 15;

ProcessSetting<ScriptHttpSettings> g_script_http_settings;

// Cuts the text at each CR or LF and appends the header lines in their order, without replacing a
// header already there. In "A: 1\r\nB: 2" the CR ends the first line and the LF ends an empty one,
// which is dropped because it has no colon.
void AddCustomHeaders(const AnsiString& text, std::vector<net::HttpHeader>& headers) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        AnsiString line = text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
        // One past the end stops the loop; the size itself would still pass its condition and give
        // one more empty line.
        start = end == AnsiString::npos ? text.size() + 1 : end + 1;
        const size_t colon = line.find(':');
        if (colon == AnsiString::npos) continue;
        AnsiString name = Trim(line.substr(0, colon));
        if (name.empty()) continue;
        headers.push_back({name, Trim(line.substr(colon + 1))});
    }
}

// The script's words for a header text the HTTP layer refused.
AnsiString HeaderRefusalText(const net::HttpResponse& response) {
    // The refused name may itself hold control characters, so it is escaped before it goes into
    // the message.
    if (response.failure == net::HttpFailure::kHeaderName)
        return std::string("Nazwa nagłówka żądania \""_w) + ControlCharactersEscaped(response.error_detail) +
               std::string(
                   "\" zawiera znak niedozwolony w nazwie nagłówka HTTP (dozwolone: litery, cyfry i "
                   "!#$%&'*+-.^_`|~); żądania nie wysłano."_w);
    if (response.failure == net::HttpFailure::kFramingHeader)
        return std::string("Nagłówka żądania \""_w) + response.error_detail +
               std::string("\" nie można podać: wyznacza go sam klient HTTP; żądania nie wysłano."_w);
    const std::string_view tail = response.failure == net::HttpFailure::kLineBreak
                                      ? " zawiera znak końca wiersza (CR lub LF); żądania nie wysłano."_w
                                      : " zawiera znak sterujący (NUL, VT, FF lub inny); żądania nie wysłano."_w;
    // A user name or password is named by its role; its value never enters the message. Otherwise
    // error_detail names the header.
    switch (response.line_break) {
        case net::HttpLineBreak::kUserName:
            return std::string("Nazwa użytkownika"_w) + std::string(tail);
        case net::HttpLineBreak::kPassword:
            return std::string("Hasło"_w) + std::string(tail);
        default:
            return std::string("Nagłówek żądania \""_w) + response.error_detail + "\"" + std::string(tail);
    }
}

}  // namespace

void SetScriptHttpSettings(const ScriptHttpSettings& settings) { g_script_http_settings.Set(settings); }

ScriptHttpSettings GetScriptHttpSettings() { return g_script_http_settings.Get(); }

bool ScriptHttp(ScriptHttpCall call, net::HttpResponse& response, AnsiString& error) {
    error.clear();
    // One copy serves the whole call, so the limit named in the error text is the one that was
    // applied, even if the settings change meanwhile.
    const ScriptHttpSettings settings = GetScriptHttpSettings();
    net::HttpRequest request;
    request.url = call.url;
    request.method = call.method;
    request.body = std::move(call.body);
    if (!call.accept.empty() || call.empty_accept_header) request.headers.push_back({"Accept", call.accept});
    if (!call.accept_charset.empty()) request.headers.push_back({"Accept-Charset", call.accept_charset});
    if (!call.content_type.empty()) request.headers.push_back({"Content-Type", call.content_type});
    AddCustomHeaders(call.custom_headers, request.headers);
    request.user_agent = call.user_agent;
    request.accept_encoding = call.accept_encoding;
    // A password without a user name is not used.
    if (!call.user.empty()) {
        request.auth = net::HttpAuth::kOnChallenge;
        request.username = call.user;
        request.password = call.password;
    }
    request.max_redirects = kMaxRedirects;
    request.post_redirect_becomes_get = true;
    request.tls_exactly_12 = call.ssl_version == 5;
    // The setting is Windows-1250 text and is converted; a path given by the call is passed on as
    // it stands.
    request.ca_file = call.ca_file.empty() ? Win1250ToUtf8(settings.ca_file) : call.ca_file;
    request.client_cert = call.client_cert;
    request.client_key = call.client_key;
    request.client_key_password = call.client_key_password;
    request.connect_timeout_ms = call.connect_timeout_ms;
    // A server that stops sending must not hold the script (and its task) for good.
    request.silence_ms = call.silence_ms > 0 ? call.silence_ms : settings.silence_ms;
    // Looked up once, on the calling thread; without a flag the call is never aborted this way.
    const std::atomic<bool>* stop = ThreadStopFlag();
    request.aborted = [stop] { return stop != nullptr && stop->load(); };
    request.cookies = call.cookies;
    request.cookies_per_call = true;
    request.sink = std::move(call.sink);
    // A body written to a file as it comes holds no memory; one kept here is bounded.
    if (!request.sink) request.max_body = settings.body_limit;
    if (!net::HttpPerform(request, response)) {
        if (response.failure == net::HttpFailure::kLineBreak ||
            response.failure == net::HttpFailure::kControlCharacter ||
            response.failure == net::HttpFailure::kHeaderName || response.failure == net::HttpFailure::kFramingHeader) {
            error = HeaderRefusalText(response);
            return false;
        }
        error = Utf8OrAnsiToWin1250(response.error_detail.empty() ? response.error_text
                                                                  : response.error_text + ": " + response.error_detail);
        return false;
    }
    if (response.over_limit) {
        // Swapping with an empty string gives the memory back, which clear() need not do; the body
        // may have grown to the whole limit.
        std::string().swap(response.body);
        error = std::string("Odpowiedź serwera HTTP przekracza limit "_w) + std::to_string(settings.body_limit) +
                std::string(" bajtów ([SCRIPT] HTTP_BODY_LIMIT); pobieranie przerwano."_w);
        return false;
    }
    // Any status below 400 counts as success here, a 3xx that was not followed included, so
    // callers that need a 2xx must check for it.
    if (response.status >= 400) {
        error = ControlCharactersEscaped(response.status_line);
        return false;
    }
    return true;
}

bool UrlDownloadToFile(const AnsiString& source, const AnsiString& dest) {
    const fs::path target = LocalPath(dest);
    if (target.empty()) return false;
    // The old file goes (a link stays, the file it names goes); a device stays to take the download,
    // a fifo, a socket or a folder is never removed nor written.
    if (!RemoveOldFileChecked(target)) return false;
    // Written beside the target under a name of its own, then renamed over it.
    AtomicFile file(target, 0644);
    // The old file is already gone at this point, so a failure from here on leaves no file at the
    // target.
    if (!file.Open(nullptr)) return false;
    bool write_failed = false;
    ScriptHttpCall call;
    call.url = source;
    call.user_agent = kScriptUserAgent;
    call.sink = [&](long status, std::string_view data) {
        // Such a page is accepted but not written: after a 302 followed by a 200, the file holds
        // the bytes of the 200 alone.
        if (status < 200 || status > 299) return true;  // a redirect's or an error's page
        write_failed = !file.Write(data, nullptr);
        return !write_failed;
    };
    net::HttpResponse response;
    AnsiString error;
    const bool answered = ScriptHttp(std::move(call), response, error);
    // The status is checked again because ScriptHttp is content with a 304, which would otherwise
    // commit an empty file. Commit stands last so that it runs only when everything before it
    // held.
    const bool committed =
        answered && !write_failed && response.status >= 200 && response.status <= 299 && file.Commit(nullptr);
    std::error_code ec;
    // The old file was removed first, so a regular file found now is not a leftover of it. For
    // other targets, such as a device, existence proves nothing and the outcome of the commit
    // counts. With ec, a failed check gives False instead of an exception.
    return NamesRegularFile(target) ? fs::is_regular_file(target, ec) : committed;
}

}  // namespace orvix::printouts
