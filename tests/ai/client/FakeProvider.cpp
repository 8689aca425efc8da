#include "FakeProvider.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

namespace orvix::testing {

namespace {

void Run(const std::vector<std::string>& argv) {
    std::string output;
    if (RunProgram(argv, &output) != 0) throw std::runtime_error("failed: " + argv[0] + " " + argv[1] + "\n" + output);
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& lower_name) const {
    if (!headers || headers->SelfType() != jsObject) return {};
    auto* object = static_cast<TlkJSONobject*>(headers.get());
    std::u16string name(lower_name.begin(), lower_name.end());
    auto* value = object->FieldByName(name);
    if (value == nullptr || value->SelfType() != jsString) return {};
    return WideToUtf8(static_cast<TlkJSONstring*>(value)->Value());
}

std::string HttpCall(const std::string& method, const std::string& url, const std::string& body, long* status,
                     const std::string& ca_file) {
    CURL* curl = curl_easy_init();
    std::string out;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    CURLcode code = curl_easy_perform(curl);
    long http_status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http_status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) throw std::runtime_error("HttpCall " + url + ": " + curl_easy_strerror(code));
    if (status != nullptr) *status = http_status;
    return out;
}

FakeProvider::FakeProvider(bool tls) : tls_(tls) {
    try {
        Start();
    } catch (...) {
        Stop();
        throw;
    }
}

void FakeProvider::Start() {
    folder_ = UniquePath("fake-llm", "");
    std::filesystem::create_directories(folder_);
    std::vector<std::string> argv = {"/usr/bin/python3", test::SourcePath("scripts/peers/fake-llm.py"), "--port-file",
                                     folder_ + "/port"};
    if (tls_) {
        // A throwaway CA and a server certificate for 127.0.0.1 and localhost.
        ca_file_ = folder_ + "/ca.pem";
        Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", folder_ + "/ca.key", "-out", ca_file_, "-days", "2", "-subj", "/CN=Orvix test CA"});
        Run({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", folder_ + "/server.key", "-out", folder_ + "/server.csr", "-subj", "/CN=localhost"});
        {
            std::ofstream ext(folder_ + "/ext.cnf");
            ext << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        }
        Run({"/usr/bin/openssl", "x509", "-req", "-in", folder_ + "/server.csr", "-CA", ca_file_, "-CAkey",
             folder_ + "/ca.key", "-CAcreateserial", "-out", folder_ + "/server.pem", "-days", "2", "-extfile",
             folder_ + "/ext.cnf"});
        argv.insert(argv.end(), {"--cert", folder_ + "/server.pem", "--key", folder_ + "/server.key"});
    }
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    stdin_fd_ = pipe_fds[1];
    if (rc != 0) throw std::runtime_error("cannot start fake-llm.py");
    pid_ = pid;
    // Python's start on a busy machine decides how long this takes: the bound only ends a broken start.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(folder_ + "/port");
        if (in >> port_) return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("fake-llm.py ended at start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("fake-llm.py did not report its port");
}

FakeProvider::~FakeProvider() { Stop(); }

void FakeProvider::Stop() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    stdin_fd_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string FakeProvider::Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string FakeProvider::Control(const std::string& method, const std::string& path, const std::string& body) {
    long status = 0;
    std::string out = HttpCall(method, Url(path), body, &status, ca_file_);
    if (status != 200) throw std::runtime_error("fake-llm control " + path + ": " + out);
    return out;
}

void FakeProvider::Script(const std::string& turns_json) { Control("POST", "/_script", turns_json); }
void FakeProvider::Reset() { Control("POST", "/_reset", "{}"); }

std::vector<RecordedRequest> FakeProvider::Requests() {
    auto root = TlkJSON::ParseJsonUtf8(Control("GET", "/_requests", {}));
    std::vector<RecordedRequest> out;
    if (!root) return out;
    for (int i = 0; i < root->Count(); ++i) {
        auto* item = static_cast<TlkJSONobject*>(root->Child(i));
        RecordedRequest r;
        r.method = item->GetUtf8String("method");
        r.path = item->GetUtf8String("path");
        r.body = item->GetUtf8String("body");
        r.headers = TlkJSON::ParseJsonUtf8(TlkJSON::AsString(item->FieldByName(u"headers")));
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace orvix::testing
