// A client TCP connection with optional TLS (OpenSSL): the transport of the mail clients. Every
// wait is bounded by a time-out and, when the owner gives one, watches a stop flag, so a task
// that is asked to stop is never left blocked in a read or write. Failures are reported through
// false and LastError()/LastErrorText(), never exceptions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace orvix {

// How the server's certificate is checked. By default against the system's CA store and the
// host name; a CA file replaces the store; verify = false accepts any certificate (for servers
// with self-signed certificates, by explicit setting only).
struct TlsSettings {
    bool verify = true;
    std::string ca_file;
};

// Error codes beside the errno values of the socket calls.
inline constexpr int kNetErrorStopped = -1;   // the stop flag was raised
inline constexpr int kNetErrorTimeout = -2;   // no progress within the time-out
inline constexpr int kNetErrorTls = -3;       // handshake, certificate or TLS record failure
inline constexpr int kNetErrorResolve = -4;   // the host name did not resolve
inline constexpr int kNetErrorClosed = -5;    // the peer closed the connection
inline constexpr int kNetErrorProtocol = -6;  // set by the protocol layer above (a refusal)

class TcpConnection {
public:
    TcpConnection() = default;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    void SetTimeouts(int connect_ms, int io_ms) {
        connect_ms_ = connect_ms;
        io_ms_ = io_ms;
    }
    // Borrowed; checked at least every 100 ms while waiting.
    void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    // How long a raised stop flag is still let wait (0: it aborts at once). A protocol gives a
    // moment where aborting would lose what the peer has already done: the answer to a message
    // the server holds whole.
    void SetStopGrace(int milliseconds) {
        stop_grace_ms_ = milliseconds;
        stop_seen_.reset();
    }

    bool Connect(std::string_view host, int port);
    // TLS over the open connection (implicit TLS right after Connect, or after STARTTLS).
    // `host` is the name checked against the certificate.
    bool StartTls(std::string_view host, const TlsSettings& settings);
    bool SendAll(std::string_view data);
    // One line without its line end (CR LF or LF). Lines longer than max_line are cut there.
    bool ReadLine(std::string& line, std::size_t max_line = 64 * 1024);
    // After a stop request the connection is reset rather than closed, so nothing still buffered
    // reaches the peer.
    void Close();

    bool Connected() const { return fd_ >= 0; }
    bool Encrypted() const { return ssl_ != nullptr; }
    // The stop flag is raised (and its grace, if any, has passed).
    bool Stopped() const;

    int LastError() const { return last_error_; }
    const std::string& LastErrorText() const { return last_error_text_; }
    // Lets the protocol layer report its own failures through the same pair.
    void SetError(int code, std::string text);
    void ClearError() { SetError(0, {}); }

private:
    // Waits until the socket is ready for `events` (POLLIN/POLLOUT); false on time-out or stop.
    bool Wait(short events, int timeout_ms);
    bool FillBuffer();
    void SetErrno(int err, std::string_view what);
    void SetTlsError(std::string_view what);

    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int connect_ms_ = 120000;
    int io_ms_ = 120000;
    const std::atomic<bool>* stop_ = nullptr;
    int stop_grace_ms_ = 0;
    mutable std::optional<std::chrono::steady_clock::time_point> stop_seen_;
    std::string buffer_;
    std::size_t buffer_pos_ = 0;
    int last_error_ = 0;
    std::string last_error_text_;
};

}  // namespace orvix
