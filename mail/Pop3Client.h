// The service's POP3 client: connection with the mailbox security codes (implicit TLS, STLS
// required or when offered), login and the mailbox count. Every read has a time-out; a stop
// flag, when given, aborts any wait. The auto-responder and the script mail readers read through
// it; ConfigureIdPOP3 applies a mailbox's settings.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/SmtpClient.h"
#include "platform/net/TcpConnection.h"

namespace orvix {

class TPOP3Client {
public:
    std::string Host;
    int Port = 110;
    std::string Username;
    std::string Password;  // a secret: never logged, never part of an error text
    Pop3Tls UseTLS = Pop3Tls::kNone;
    TlsSettings Tls;
    int ConnectTimeoutMs = 120000;
    int ReadTimeoutMs = 120000;
    // A reply line longer than the limit is taken in pieces instead of failing the session.
    bool SplitLongLines = false;

    void SetStopFlag(const std::atomic<bool>* stop) { sock_.SetStopFlag(stop); }

    // Connects, negotiates TLS as UseTLS says and logs in (USER/PASS). False when any of it
    // fails; the reason is in LastReply() or Sock().
    bool Connect();
    bool Connected() const { return sock_.Connected(); }
    // QUIT when connected, then closes.
    void Disconnect();
    // The number of messages in the mailbox (STAT), -1 on failure.
    int CheckMessages();
    bool Encrypted() const { return sock_.Encrypted(); }

    // Mailbox commands. Each is true when the server answered "+OK"; otherwise ErrorText() holds
    // the server's reply or the connection's error.
    bool Stat(int& count, int64_t& size);
    // Every "number id" line of a UIDL listing.
    bool UidlListing(std::vector<std::string>& lines);
    // The single-line answers of "UIDL n" and "LIST n", without the "+OK ".
    bool UidlOf(int number, std::string& reply);
    bool ListOf(int number, std::string& reply);
    // The message's header and `lines` body lines (TOP), or the whole message (RETR), with the
    // dot-stuffing undone and CR LF line ends.
    bool Top(int number, int lines, std::string& message);
    bool Retrieve(int number, std::string& message);
    bool Delete(int number);
    std::string ErrorText() const;

    const std::string& LastReply() const { return last_reply_; }
    const TcpConnection& Sock() const { return sock_; }

private:
    bool Command(std::string_view line);
    // A command whose reply must start with "+OK".
    bool OkCommand(std::string_view line);
    bool ReadMultiline(std::string& text, std::vector<std::string>* lines);
    bool ReadReply();
    bool Refuse(std::string_view what);

    TcpConnection sock_;
    std::string last_reply_;
};

// Applies a mailbox's POP3 settings: disconnects a connected client, the TLS mode of the
// security code, host and port (the default port unless the host text names one), the login,
// long reply lines split, connect and read time-outs of 120 s.
void ConfigureIdPOP3(TPOP3Client& client, std::string_view host_text, int default_port, int security,
                     std::string_view password, std::string_view user);

}  // namespace orvix
