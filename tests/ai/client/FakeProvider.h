// A local language-model service of our own for the AI client's tests (scripts/peers/fake-llm.py):
// started per suite on a free port, over plain HTTP or TLS with a throwaway CA, driven by scripted
// turns and recording every request.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "json/uLkJSON.h"

namespace orvix::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    std::unique_ptr<TlkJSONbase> headers;
    std::string Header(const std::string& lower_name) const;
};

class FakeProvider {
public:
    // Raises std::runtime_error when the server does not come up.
    explicit FakeProvider(bool tls = false);
    ~FakeProvider();
    FakeProvider(const FakeProvider&) = delete;
    FakeProvider& operator=(const FakeProvider&) = delete;

    std::string Url(const std::string& path) const;
    int Port() const { return port_; }
    // Appends turns (a JSON list, see the script).
    void Script(const std::string& turns_json);
    void Reset();
    std::vector<RecordedRequest> Requests();
    const std::string& CaFile() const { return ca_file_; }
    const std::string& Folder() const { return folder_; }

private:
    void Start();
    void Stop();
    std::string Control(const std::string& method, const std::string& path, const std::string& body);

    bool tls_;
    std::string folder_;
    std::string ca_file_;
    int port_ = 0;
    int pid_ = -1;
    int stdin_fd_ = -1;
};

// The body of an HTTP GET or POST to a local URL (test-side client); the status through *status.
std::string HttpCall(const std::string& method, const std::string& url, const std::string& body, long* status = nullptr,
                     const std::string& ca_file = {});

}  // namespace orvix::testing
