/*
 * Turns the properties a script has set into one ScriptHttpCall and keeps the answer for it to
 * read. The GET, POST, PUT and DELETE methods all go through Send, which replaces the previous
 * answer and shares one cookie jar between requests. The body is loaded from or saved to files
 * here too, and these failures end up as False with a text in error_ or, for a missing file, as
 * False alone.
 */
#include "scriptlib/http/RestClient.h"

#include <utility>

#include "platform/rtl/FileRead.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "scriptlib/http/ScriptHttp.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix::printouts {

void TRESTClient::SetSSLVersion(int value) {
    if (value >= 0 && value <= 5) ssl_version_ = value;
}

bool TRESTClient::Send(const char* method, const AnsiString& path) {
    ScriptHttpCall call;
    call.method = method;
    // Joined as they stand: the script chooses the slashes.
    call.url = Host + path;
    // The one copy of the body: the object keeps its own for the next request.
    const bool sends_body = call.method == "POST" || call.method == "PUT";
    if (sends_body && request_) call.body = *request_;
    call.user = User;
    call.password = Pass;
    call.custom_headers = CustomHeaders;
    call.content_type = ContentType;
    // The charset is added to a given content type only: "text/xml" with "utf-8" goes out as
    // "text/xml; charset=utf-8".
    if (!ContentType.empty() && !CharSet.empty()) call.content_type += "; charset=" + CharSet;
    call.user_agent = Agent;
    call.accept = Accept;
    call.empty_accept_header = true;
    call.accept_charset = AcceptCharSet;
    call.ssl_version = ssl_version_;
    call.cookies = &cookies_;
    // Cleared before the call, so a request that gets no answer cannot show the status or body of
    // the one before.
    error_.clear();
    response_.clear();
    response_code_ = 0;
    response_text_.clear();
    response_headers_.clear();
    requested_ = true;
    net::HttpResponse answer;
    const bool ok = ScriptHttp(std::move(call), answer, error_);
    response_code_ = static_cast<int>(answer.status);
    response_text_ = answer.status_line;
    response_headers_ = answer.headers;
    // An error status keeps the page the server sent with it.
    if (ok || answer.status >= 400) response_ = std::move(answer.body);
    return ok;
}

bool TRESTClient::LoadRequestFromFile(const AnsiString& file_name) {
    if (!FileExistsEx(file_name)) return false;
    // From here a failed read leaves an empty body in place of the old one, while a missing file
    // keeps the old body.
    request_ = std::string();
    std::string bytes;
    const FileReadResult read = ReadFileChecked(LocalPath(file_name), bytes);
    if (read.failure == FileReadResult::Failure::kOpen) {
        error_ = "Cannot open file \"" + file_name + "\". " + read.reason;
        return false;
    }
    if (!read) {
        error_ = "Read error: \"" + file_name + "\" (" + read.reason + ")";
        return false;
    }
    request_ = std::move(bytes);
    return true;
}

bool TRESTClient::SaveResponseToFile(const AnsiString& file_name) {
    // A failed request sets requested_ too, so the body saved may be an empty one.
    if (file_name.empty() || !requested_) return false;
    try {
        CheckFileWritten(file_name, WriteFileChecked(LocalPath(file_name), response_));
    } catch (const Exception& e) {
        error_ = e.Message();
        return false;
    }
    return true;
}

}  // namespace orvix::printouts
