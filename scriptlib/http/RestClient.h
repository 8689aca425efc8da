// TRESTClient: the HTTP client scripts create and drive themselves (a base address, credentials,
// headers and a body; GET, POST, PUT and DELETE; the status, headers and body of the answer).
// One object belongs to one script on one thread; its cookies live as long as it does.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/net/Http.h"
#include "platform/rtl/Win1250.h"

namespace orvix::printouts {

class TRESTClient {
public:
    AnsiString Host, User, Pass, Agent, CustomHeaders, ContentType, CharSet, Accept, AcceptCharSet;

    int SSLVersion() const { return ssl_version_; }
    // Values outside 0 to 5 are ignored.
    void SetSSLVersion(int value);
    const AnsiString& Error() const { return error_; }
    int ResponseCode() const { return response_code_; }
    const AnsiString& ResponseText() const { return response_text_; }
    const AnsiString& ResponseHeaders() const { return response_headers_; }
    // The body of the last answer (an error page too); empty before the first request.
    const std::string& Response() const { return response_; }
    // The request body as text; empty when there is none.
    AnsiString Request() const { return request_.value_or(std::string()); }
    void SetRequest(AnsiString text) { request_ = std::move(text); }

    bool GET(const AnsiString& path) { return Send("GET", path); }
    bool POST(const AnsiString& path) { return Send("POST", path); }
    bool PUT(const AnsiString& path) { return Send("PUT", path); }
    bool DELETE(const AnsiString& path) { return Send("DELETE", path); }
    bool LoadRequestFromFile(const AnsiString& file_name);
    bool SaveResponseToFile(const AnsiString& file_name);

private:
    bool Send(const char* method, const AnsiString& path);

    int ssl_version_ = 1;
    AnsiString error_;
    int response_code_ = 0;
    AnsiString response_text_, response_headers_;
    std::string response_;
    bool requested_ = false;
    std::optional<std::string> request_;
    net::HttpCookieJar cookies_;
};

}  // namespace orvix::printouts
