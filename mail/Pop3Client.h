// The service's POP3 client: connection with the mailbox security codes (implicit TLS, STLS
// required or when offered), login and the mailbox count. Every read has a time-out; a stop
// flag, when given, aborts any wait. The auto-responder and the script mail readers read through
// it; ConfigureIdPOP3 applies a mailbox's settings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/SmtpClient.h"
#include "platform/net/TcpConnection.h"

namespace orvix {

// How much a POP3 server may send: the longest line, the longest multi-line answer other than a
// message (the UIDL and LIST listings, CAPA) and the largest message (RETR, and a header by TOP).
// Section MAIL of Worker.ini (POP3_LINE_LIMIT, POP3_RESPONSE_LIMIT, POP3_MESSAGE_LIMIT); set for
// the process at its start, taken by each client when it is made.
struct TPop3Limits {
    std::size_t line = 64 * 1024;
    std::size_t response = 64 << 20;
    std::size_t message = 50 << 20;
};
void SetPop3Limits(const TPop3Limits& limits);
TPop3Limits Pop3Limits();

// A UIDL listing held compactly: its lines back to back in blocks, eight bytes of index each, so a
// mailbox of millions of messages costs about the listing's size on the wire and is never copied.
class TUidlListing {
public:
    std::size_t Count() const { return entries_.size(); }
    // A line as the server sent it ("number id"), without its line end.
    std::string_view Line(std::size_t i) const;
    // The message number at the line's start; 0 when it does not read as one.
    int Number(std::size_t i) const;
    // What follows the line's first blank (the whole line when it has none).
    std::string_view AfterNumber(std::size_t i) const;
    void Add(std::string_view line);
    void Clear();

private:
    static constexpr std::size_t kBlockBytes = 1 << 20;
    std::vector<std::string> blocks_;  // each reserved once, never moved
    std::vector<uint64_t> entries_;    // block (24 bits), offset (20 bits), length (20 bits)
};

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
    // A reply line longer than the line limit is taken in pieces instead of failing the session.
    bool SplitLongLines = false;
    TPop3Limits Limits = Pop3Limits();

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
    // Every "number id" line of a UIDL listing (within the response limit).
    bool UidlListing(TUidlListing& lines);
    // The single-line answers of "UIDL n" and "LIST n", without the "+OK ".
    bool UidlOf(int number, std::string& reply);
    bool ListOf(int number, std::string& reply);
    // The message's header and `lines` body lines (TOP), or the whole message (RETR), with the
    // dot-stuffing undone and CR LF line ends. A message the server lists as larger than the
    // message limit is not fetched (the error text says so; the session goes on); one that turns
    // out larger while it comes ends the session.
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
    // The lines of a multi-line answer up to its terminator, dot-stuffing undone, each handed to
    // `line`; more than `limit` bytes in all end the session.
    bool ReadMultiline(std::size_t limit, const std::function<void(std::string_view)>& line);
    bool ReadText(std::size_t limit, std::string& text);
    bool OverLimit(std::size_t limit);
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
