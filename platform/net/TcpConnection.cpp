#include "platform/net/TcpConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace orvix {

namespace {

constexpr int kStopCheckMs = 100;

bool IsIpAddress(const std::string& host) {
    in6_addr v6{};
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

std::string OpenSslErrors() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text;
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the server has gone:
// blocked for the call on this thread, and the one the call caused taken away again.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_set_);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard() {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            timespec zero{};
            sigtimedwait(&pipe_set_, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old_set_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipe_set_{};
    sigset_t old_set_{};
    bool was_pending_ = false;
};

}  // namespace

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::SetError(int code, std::string text) {
    last_error_ = code;
    last_error_text_ = std::move(text);
}

void TcpConnection::SetErrno(int err, std::string_view what) {
    SetError(err, std::string(what) + ": " + std::strerror(err));
}

void TcpConnection::SetTlsError(std::string_view what) {
    std::string detail = OpenSslErrors();
    if (ssl_ != nullptr) {
        long verify = SSL_get_verify_result(ssl_);
        if (verify != X509_V_OK) detail = X509_verify_cert_error_string(verify);
    }
    SetError(kNetErrorTls, std::string(what) + (detail.empty() ? "" : ": " + detail));
}

void TcpConnection::Close() {
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (ctx_ != nullptr) {
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
    }
    if (fd_ >= 0) {
        if (last_error_ == kNetErrorStopped) {
            // A stopped transfer is reset, not flushed: the peer must not get the rest of it.
            const linger reset{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    buffer_pos_ = 0;
}

bool TcpConnection::Stopped() const {
    if (stop_ == nullptr || !stop_->load()) return false;
    if (stop_grace_ms_ <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (!stop_seen_) stop_seen_ = now;
    return now - *stop_seen_ >= std::chrono::milliseconds(stop_grace_ms_);
}

bool TcpConnection::Wait(short events, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (Stopped()) {
            SetError(kNetErrorStopped, "Operation aborted");
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            SetError(kNetErrorTimeout, "Connection timed out");
            return false;
        }
        pollfd p{fd_, events, 0};
        const int slice = static_cast<int>(std::min<long long>(left, stop_ != nullptr ? kStopCheckMs : left));
        const int rc = ::poll(&p, 1, slice);
        if (rc > 0) return true;  // errors and hang-ups show in the call that follows
        if (rc < 0 && errno != EINTR) {
            SetErrno(errno, "poll");
            return false;
        }
    }
}

bool TcpConnection::Connect(std::string_view host, int port) {
    Close();
    ClearError();
    const std::string name(host);
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || found == nullptr) {
        SetError(kNetErrorResolve, std::string("Host not found: ") + gai_strerror(rc));
        return false;
    }
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd_ < 0) {
            SetErrno(errno, "socket");
            continue;
        }
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
            int err = 0;
            socklen_t len = sizeof err;
            if (Wait(POLLOUT, connect_ms_) && ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) == 0) {
                if (err == 0) {
                    const int one = 1;
                    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    ::freeaddrinfo(found);
                    ClearError();
                    return true;
                }
                SetErrno(err, "connect");
            }
        } else {
            SetErrno(errno, "connect");
        }
        ::close(fd_);
        fd_ = -1;
        if (last_error_ == kNetErrorStopped) break;
    }
    ::freeaddrinfo(found);
    return false;
}

bool TcpConnection::StartTls(std::string_view host, const TlsSettings& settings) {
    if (fd_ < 0) {
        SetError(ENOTCONN, "Not connected");
        return false;
    }
    ERR_clear_error();
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (ctx_ == nullptr) {
        SetTlsError("TLS context");
        return false;
    }
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    if (settings.verify) {
        const bool loaded = settings.ca_file.empty()
                                ? SSL_CTX_set_default_verify_paths(ctx_) == 1
                                : SSL_CTX_load_verify_locations(ctx_, settings.ca_file.c_str(), nullptr) == 1;
        if (!loaded) {
            SetTlsError("Cannot load the CA certificates");
            return false;
        }
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    }
    ssl_ = SSL_new(ctx_);
    if (ssl_ == nullptr) {
        SetTlsError("TLS session");
        return false;
    }
    SSL_set_fd(ssl_, fd_);
    const std::string name(host);
    if (IsIpAddress(name)) {
        if (settings.verify) X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, name.c_str());
        if (settings.verify) SSL_set1_host(ssl_, name.c_str());
    }
    for (;;) {
        int rc = 0;
        {
            SigpipeGuard guard;
            rc = SSL_connect(ssl_);
        }
        if (rc == 1) break;
        const int err = SSL_get_error(ssl_, rc);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            if (!Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, io_ms_)) return false;
            continue;
        }
        SetTlsError("TLS handshake failed");
        return false;
    }
    buffer_.clear();
    buffer_pos_ = 0;
    return true;
}

bool TcpConnection::SendAll(std::string_view data) {
    if (fd_ < 0) {
        SetError(ENOTCONN, "Not connected");
        return false;
    }
    while (!data.empty()) {
        if (Stopped()) {
            SetError(kNetErrorStopped, "Operation aborted");
            return false;
        }
        if (ssl_ != nullptr) {
            ERR_clear_error();
            const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
            int rc = 0;
            {
                SigpipeGuard guard;
                rc = SSL_write(ssl_, data.data(), chunk);
            }
            if (rc > 0) {
                data.remove_prefix(static_cast<std::size_t>(rc));
                continue;
            }
            const int err = SSL_get_error(ssl_, rc);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                if (!Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, io_ms_)) return false;
                continue;
            }
            SetTlsError("TLS write failed");
            return false;
        }
        const ssize_t rc = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (rc > 0) {
            data.remove_prefix(static_cast<std::size_t>(rc));
        } else if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!Wait(POLLOUT, io_ms_)) return false;
        } else if (rc < 0 && errno != EINTR) {
            SetErrno(errno, "send");
            return false;
        }
    }
    return true;
}

bool TcpConnection::FillBuffer() {
    if (buffer_pos_ > 0) {
        buffer_.erase(0, buffer_pos_);
        buffer_pos_ = 0;
    }
    char chunk[16384];
    for (;;) {
        if (Stopped()) {
            SetError(kNetErrorStopped, "Operation aborted");
            return false;
        }
        if (ssl_ != nullptr) {
            ERR_clear_error();
            int rc = 0;
            {
                SigpipeGuard guard;  // a read may write (a key update)
                rc = SSL_read(ssl_, chunk, sizeof chunk);
            }
            if (rc > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(rc));
                return true;
            }
            const int err = SSL_get_error(ssl_, rc);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                if (!Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, io_ms_)) return false;
                continue;
            }
            if (err == SSL_ERROR_ZERO_RETURN) {
                SetError(kNetErrorClosed, "Connection closed by the server");
            } else {
                SetTlsError("TLS read failed");
            }
            return false;
        }
        const ssize_t rc = ::recv(fd_, chunk, sizeof chunk, 0);
        if (rc > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(rc));
            return true;
        }
        if (rc == 0) {
            SetError(kNetErrorClosed, "Connection closed by the server");
            return false;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!Wait(POLLIN, io_ms_)) return false;
        } else if (errno != EINTR) {
            SetErrno(errno, "recv");
            return false;
        }
    }
}

bool TcpConnection::ReadLine(std::string& line, std::size_t max_line) {
    line.clear();
    if (fd_ < 0) {
        SetError(ENOTCONN, "Not connected");
        return false;
    }
    for (;;) {
        const std::size_t eol = buffer_.find('\n', buffer_pos_);
        const std::size_t end = eol == std::string::npos ? buffer_.size() : eol;
        if (eol != std::string::npos || end - buffer_pos_ >= max_line) {
            const std::size_t take = std::min(end - buffer_pos_, max_line);
            line.assign(buffer_, buffer_pos_, take);
            buffer_pos_ += take;
            if (buffer_pos_ == eol) ++buffer_pos_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (!FillBuffer()) return false;
    }
}

}  // namespace orvix
