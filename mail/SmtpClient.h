// The service's SMTP client: connection with the mailbox security codes, capabilities, login
// (CRAM-MD5, PLAIN, LOGIN in that order of preference), the envelope commands and the data phase
// with its progress log. Every read has a time-out; a stop flag, when given, aborts any wait.
// Used by the outgoing-mail path (TWyslijWiadomoscRec) of every sender in the service.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/TcpConnection.h"

namespace orvix {

class TSMTPSend {
public:
    std::string TargetHost;
    int TargetPort = 25;
    std::string Username;
    std::string Password;     // a secret: never logged, never part of an error text
    bool FullSSL = false;     // TLS from the first byte
    bool AutoTLS = false;     // STARTTLS when the server offers it
    bool RequireTLS = false;  // with AutoTLS: no TLS means no session
    TlsSettings Tls;
    int TimeoutMs = 60000;

    void SetStopFlag(const std::atomic<bool>* stop) { sock_.SetStopFlag(stop); }

    // Connects, greets, negotiates TLS and logs in when a user or password is set. False when
    // any of it fails; the reason is in Sock().
    bool Login();
    // True when the server accepted an AUTH exchange.
    bool AuthDone() const { return auth_done_; }
    // True when the server announced a login mechanism this client speaks.
    bool AuthOffered() const;
    bool MailFrom(std::string_view address, int64_t size);
    bool MailTo(std::string_view address);
    bool Quit();
    // Sends a command line and reads the reply; false for a broken connection.
    bool Command(std::string_view line);
    bool ReadReply();

    bool FindCap(std::string_view name) const;

    int ResultCode() const { return result_code_; }
    // The last line of the last reply.
    const std::string& ResultString() const { return result_string_; }
    // Every line of the last reply, joined with CR LF.
    const std::string& FullResult() const { return full_result_; }
    // The description of the enhanced status code (RFC 3463) of the last reply, when it has one.
    std::string EnhCodeString() const;

    TcpConnection& Sock() { return sock_; }
    const TcpConnection& Sock() const { return sock_; }

private:
    bool Connect();
    bool Ehlo();
    bool StartTls();
    bool Authenticate();
    // The announced AUTH mechanisms, upper case, each framed by blanks.
    std::string AuthMechanisms() const;
    bool AuthCramMd5();
    bool AuthPlain();
    bool AuthLogin();
    bool RefuseReply(std::string_view what);

    TcpConnection sock_;
    std::vector<std::string> caps_;
    bool esmtp_ = false;
    bool auth_done_ = false;
    bool size_announced_ = false;
    int result_code_ = 0;
    std::string result_string_;
    std::string full_result_;
};

// Applies a mailbox's SMTP settings: host and port (default 25) from the host text, the login
// and the security code (0 plain, 1 implicit TLS, 2 and 4 STARTTLS required, 3 STARTTLS when
// offered and plain after a failed handshake).
void ConfigureSmtpClient(TSMTPSend& client, std::string_view host_text, std::string_view user, int security,
                         std::string_view password);

// "host:port" into host and port; the default when there is no ":" or the port is not a number.
void ParseHostPort(std::string& host, int& port, int default_port);

// The TLS mode of a POP3 mailbox security code.
enum class Pop3Tls { kNone, kImplicit, kRequired, kExplicit };
Pop3Tls Pop3TlsMode(int security);

// The data phase: DATA, the lines (dot-stuffed, CR LF, in blocks below 1500 bytes) and the
// terminator. `log` gets the progress texts and the reply codes; on_phase hears 0 (DATA), 1 (the
// lines) and 2 (the terminator) as each begins.
bool SendMessageData(TSMTPSend& client, const std::vector<std::string>& lines, std::string& log,
                     const std::function<void(int)>& on_phase = {});

// The text of a session left without a login at step `step` (a mailbox must log in to send):
// "(step) ", the server's full last reply and, on a line of its own, why: the server offers no
// login this client speaks, or no user and password were given.
std::string NotAuthenticatedText(int step, const TSMTPSend& client);

// The diagnostic text of a refused step: the server's reply, the connection's error, the reply
// code and text, the enhanced status and the data-phase log.
std::string SmtpErrorText(int step, const TSMTPSend& client, std::string_view log);

// True when an address can go into a command or header as it is: no control characters, no
// angle brackets.
bool IsSafeEnvelopeAddress(std::string_view address);

}  // namespace orvix
