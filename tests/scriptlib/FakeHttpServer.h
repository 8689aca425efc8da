// A local HTTP server of the tests standing in for an outside service that cannot be reached from
// here (geocoders, the business registry): one connection at a time on 127.0.0.1, each request kept
// whole, each answered as the test's answer function says (200 with a body unless it says more).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvix::printouts::test {

// Serve fills one of these from the raw bytes of a connection. When the connection ends before the
// blank line after the headers, only target is set, from whatever had arrived; headers and body
// stay empty.
struct FakeRequest {
    std::string target;   // as sent in the request line
    std::string headers;  // the header lines, CR LF each
    std::string body;
};

// An answer; a body alone (converted implicitly) is a 200 JSON answer.
struct FakeReply {
    FakeReply(std::string text = {}) : body(std::move(text)) {}
    // A string literal needs this second constructor: going through std::string would take two
    // user-defined conversions, and C++ applies only one implicitly.
    FakeReply(const char* text) : body(text) {}
    int status = 200;
    std::string content_type = "application/json";
    // Serve pastes this text in unchanged before its own Connection line, so a missing CR LF would
    // run two header lines together.
    std::string headers;  // more header lines, CR LF after each
    std::string body;
    bool drop = false;  // the connection closed without an answer
};

class FakeHttpServer {
public:
    // Port 0 in addr lets the kernel choose a free port, which getsockname then reads back for
    // Url. The socket listens before the constructor returns, so a client may connect at once and
    // wait in the queue until Serve accepts it.
    FakeHttpServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 8);
        // Started in the constructor body, when the members are all built, because Serve uses
        // mutex_, answer_ and requests_, which are declared after thread_.
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeHttpServer() {
        // The shutdown makes a blocked accept fail, which is how Serve learns to return; the join
        // then also waits for a connection still being served.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void Reply(std::string body) {
        Answer([body = std::move(body)](const FakeRequest&) { return body; });
    }
    // Holds from the next request recorded until it is replaced. The function runs on the server
    // thread with mutex_ held, so it must not call Answer, Reply, Requests or Targets of the same
    // server.
    void Answer(std::function<FakeReply(const FakeRequest&)> answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    // Returns a copy taken under the lock. A request is recorded before its answer is sent, so a
    // client that has its answer finds its request here.
    std::vector<FakeRequest> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> Targets() {
        std::vector<std::string> targets;
        for (const auto& r : Requests()) targets.push_back(r.target);
        return targets;
    }

private:
    void Serve() {
        while (true) {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string data;
            char buf[4096];
            size_t head_end = std::string::npos;
            size_t wanted = 0;
            while (true) {
                // Runs until the end of the headers is found, and then fixes the full size once.
                // With head_end 60 and "Content-Length: 5", wanted is 60 + 4 + 5 = 69; the 16
                // skips the header name, colon and space. A match past head_end belongs to the
                // body and does not count.
                if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
                    const size_t at = data.find("Content-Length: ");
                    wanted =
                        head_end + 4 +
                        (at != std::string::npos && at < head_end ? std::strtoul(data.c_str() + at + 16, nullptr, 10)
                                                                  : 0);
                }
                // Tested before reading, since a client that has sent everything waits for the
                // answer and another read would block.
                if (head_end != std::string::npos && data.size() >= wanted) break;
                const ssize_t n = read(client, buf, sizeof buf);
                if (n <= 0) break;
                data.append(buf, static_cast<size_t>(n));
            }
            FakeRequest request;
            const size_t start = data.find(' ') + 1;
            // For "GET /a?b=1 HTTP/1.1" start is 4 and the next space is at 10, which gives the
            // six characters "/a?b=1".
            request.target = data.substr(start, data.find(' ', start) - start);
            const size_t first_line = data.find("\r\n");
            // Without header lines first_line equals head_end and both fields stay empty.
            // Otherwise the length head_end - first_line, counted from first_line + 2, takes in
            // the CR LF of the last header.
            if (head_end != std::string::npos && first_line < head_end) {
                request.headers = data.substr(first_line + 2, head_end - first_line);
                request.body = data.substr(head_end + 4);
            }
            FakeReply answer;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                answer = answer_(request);
            }
            if (answer.drop) {
                close(client);
                continue;
            }
            const std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                                      "\r\nContent-Type: " + answer.content_type +
                                      "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n" +
                                      answer.headers + "Connection: close\r\n\r\n" + answer.body;
            // A write may take only part of the reply, so the loop goes on from what was sent and
            // gives up when the client is gone.
            for (size_t sent = 0; sent < reply.size();) {
                const ssize_t n = write(client, reply.data() + sent, reply.size() - sent);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            close(client);
        }
    }
    static const char* Reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 400:
                return "Bad Request";
            case 403:
                return "Forbidden";
            case 500:
                return "Internal Server Error";
            default:
                return "Status";
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::function<FakeReply(const FakeRequest&)> answer_ = [](const FakeRequest&) { return FakeReply("{}"); };
    std::vector<FakeRequest> requests_;
};

// A loopback address where nothing listens: a request there is refused.
inline std::string ClosedUrl() {
    // Binding to port 0 reserves a free port and closing the socket gives it back. The socket
    // never listened, so a connection there finds no server.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    close(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

}  // namespace orvix::printouts::test
