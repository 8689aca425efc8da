#include "mail/Pop3Client.h"

#include <charconv>

#include "platform/rtl/ProcessSetting.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"

namespace orvix {

namespace {

ProcessSetting<TPop3Limits> g_limits;

// A reply quoted in an error text: enough to tell what the server said, never a flood of its
// bytes into the task log, nor its control characters raw onto a terminal.
constexpr std::size_t kReplyEchoLimit = 256;

std::string ReplyEcho(std::string_view reply) {
    if (reply.size() <= kReplyEchoLimit) return ControlCharactersEscaped(reply);
    return ControlCharactersEscaped(reply.substr(0, kReplyEchoLimit)) + "... (" + std::to_string(reply.size()) +
           " bytes)";
}

}  // namespace

void SetPop3Limits(const TPop3Limits& limits) { g_limits.Set(limits); }

TPop3Limits Pop3Limits() { return g_limits.Get(); }

std::string_view TUidlListing::Line(std::size_t i) const {
    const uint64_t entry = entries_[i];
    return std::string_view(blocks_[entry >> 40]).substr((entry >> 20) & 0xFFFFF, entry & 0xFFFFF);
}

int TUidlListing::Number(std::size_t i) const {
    const std::string_view line = Line(i);
    int number = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), number);
    return ec == std::errc() ? number : 0;
}

std::string_view TUidlListing::AfterNumber(std::size_t i) const {
    const std::string_view line = Line(i);
    const std::size_t blank = line.find(' ');
    return blank == std::string_view::npos ? line : line.substr(blank + 1);
}

void TUidlListing::Add(std::string_view line) {
    // The index has room for lines of up to a mebibyte; the client's line limit stays far below.
    line = line.substr(0, 0xFFFFF);
    if (blocks_.empty() || blocks_.back().size() + line.size() > kBlockBytes) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockBytes, line.size()));
    }
    std::string& block = blocks_.back();
    entries_.push_back((static_cast<uint64_t>(blocks_.size() - 1) << 40) | (static_cast<uint64_t>(block.size()) << 20) |
                       line.size());
    block.append(line);
}

void TUidlListing::Clear() {
    blocks_.clear();
    entries_.clear();
}

bool TPOP3Client::ReadReply() {
    // Without splitting, a line over the limit fails the session rather than being misread.
    const std::size_t limit = SplitLongLines ? Limits.line : Limits.line * 16;
    if (!sock_.ReadLine(last_reply_, limit)) return false;
    if (!SplitLongLines && last_reply_.size() >= limit) return Refuse("Reply line too long");
    return true;
}

bool TPOP3Client::Command(std::string_view line) {
    std::string text(line);
    text += "\r\n";
    return sock_.SendAll(text) && ReadReply();
}

bool TPOP3Client::Refuse(std::string_view what) {
    sock_.SetError(kNetErrorProtocol, std::string(what) + ": " + ReplyEcho(last_reply_));
    return false;
}

bool TPOP3Client::Connect() {
    // A line break in the login would be a command of its own.
    if (!IsSafeEnvelopeAddress(Username) ||
        Password.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        sock_.SetError(kNetErrorProtocol, "Invalid characters in the login");
        return false;
    }
    sock_.SetTimeouts(ConnectTimeoutMs, ReadTimeoutMs);
    if (!sock_.Connect(Host, Port)) return false;
    if (UseTLS == Pop3Tls::kImplicit && !sock_.StartTls(Host, Tls)) return false;
    if (!ReadReply()) return false;
    if (last_reply_.rfind("+OK", 0) != 0) return Refuse("Greeting refused");
    if (UseTLS == Pop3Tls::kRequired || UseTLS == Pop3Tls::kExplicit) {
        // CAPA tells whether STLS is there; a server without CAPA is taken to lack it.
        bool offered = false;
        if (!Command("CAPA")) return false;
        if (last_reply_.rfind("+OK", 0) == 0) {
            if (!ReadMultiline(Limits.response, [&](std::string_view capability) {
                    if (capability == "STLS") offered = true;
                }))
                return false;
        }
        if (offered) {
            if (!Command("STLS")) return false;
            if (last_reply_.rfind("+OK", 0) != 0) {
                if (UseTLS == Pop3Tls::kRequired) return Refuse("STLS refused");
            } else if (!sock_.StartTls(Host, Tls)) {
                return false;
            }
        } else if (UseTLS == Pop3Tls::kRequired) {
            sock_.SetError(kNetErrorTls, "The server does not offer STLS; TLS is required");
            return false;
        }
    }
    if (!Command("USER " + Username)) return false;
    if (last_reply_.rfind("+OK", 0) != 0) return Refuse("Login refused");
    if (!Command("PASS " + Password)) return false;
    if (last_reply_.rfind("+OK", 0) != 0) return Refuse("Login refused");
    return true;
}

void TPOP3Client::Disconnect() {
    if (sock_.Connected()) Command("QUIT");
    sock_.Close();
}

int TPOP3Client::CheckMessages() {
    if (!Command("STAT") || last_reply_.rfind("+OK ", 0) != 0) return -1;
    int count = -1;
    const char* begin = last_reply_.data() + 4;
    const char* end = last_reply_.data() + last_reply_.size();
    auto [ptr, ec] = std::from_chars(begin, end, count);
    return ec == std::errc() ? count : -1;
}

bool TPOP3Client::OkCommand(std::string_view line) {
    sock_.ClearError();
    if (!Command(line)) return false;
    if (last_reply_.rfind("+OK", 0) == 0) return true;
    sock_.SetError(kNetErrorProtocol, ReplyEcho(last_reply_));
    return false;
}

std::string TPOP3Client::ErrorText() const {
    return sock_.LastErrorText().empty() ? ReplyEcho(last_reply_) : sock_.LastErrorText();
}

bool TPOP3Client::ReadMultiline(std::size_t limit, const std::function<void(std::string_view)>& line) {
    std::string piece;
    std::size_t total = 0;
    for (;;) {
        if (!sock_.ReadLine(piece, Limits.line)) return false;
        if (piece == ".") return true;
        total += piece.size() + 2;
        if (total > limit) return OverLimit(limit);
        // A line that starts with the terminator's dot was sent with one dot more.
        line(piece.rfind("..", 0) == 0 ? std::string_view(piece).substr(1) : std::string_view(piece));
    }
}

bool TPOP3Client::ReadText(std::size_t limit, std::string& text) {
    text.clear();
    return ReadMultiline(limit, [&](std::string_view line) {
        text += line;
        text += "\r\n";
    });
}

bool TPOP3Client::OverLimit(std::size_t limit) {
    // The rest of the answer is still on its way: the session cannot go on.
    sock_.Close();
    sock_.SetError(kNetErrorProtocol, std::string("Odpowiedź serwera POP3 przekracza limit "_w) +
                                          std::to_string(limit) + std::string(" bajtów; połączenie przerwano."_w));
    return false;
}

bool TPOP3Client::Stat(int& count, int64_t& size) {
    count = -1;
    size = -1;
    if (!OkCommand("STAT")) return false;
    const char* p = last_reply_.data() + 3;
    const char* end = last_reply_.data() + last_reply_.size();
    while (p < end && *p == ' ') ++p;
    auto [after_count, ec1] = std::from_chars(p, end, count);
    p = after_count;
    while (p < end && *p == ' ') ++p;
    auto [after_size, ec2] = std::from_chars(p, end, size);
    if (ec1 == std::errc() && ec2 == std::errc()) return true;
    sock_.SetError(kNetErrorProtocol, "Unreadable STAT reply: " + ReplyEcho(last_reply_));
    return false;
}

bool TPOP3Client::UidlListing(TUidlListing& lines) {
    lines.Clear();
    return OkCommand("UIDL") && ReadMultiline(Limits.response, [&](std::string_view line) { lines.Add(line); });
}

namespace {

std::string AfterOk(const std::string& reply) {
    std::string_view rest = std::string_view(reply).substr(3);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return std::string(rest);
}

}  // namespace

bool TPOP3Client::UidlOf(int number, std::string& reply) {
    reply.clear();
    if (!OkCommand("UIDL " + std::to_string(number))) return false;
    reply = AfterOk(last_reply_);
    return true;
}

bool TPOP3Client::ListOf(int number, std::string& reply) {
    reply.clear();
    if (!OkCommand("LIST " + std::to_string(number))) return false;
    reply = AfterOk(last_reply_);
    return true;
}

bool TPOP3Client::Top(int number, int lines, std::string& message) {
    message.clear();
    return OkCommand("TOP " + std::to_string(number) + " " + std::to_string(lines)) &&
           ReadText(Limits.message, message);
}

bool TPOP3Client::Retrieve(int number, std::string& message) {
    message.clear();
    // The size the server lists keeps a message over the limit from being fetched at all.
    std::string listed;
    int64_t size = 0;
    if (ListOf(number, listed)) {
        const std::size_t blank = listed.find(' ');
        const char* begin = listed.data() + (blank == std::string::npos ? listed.size() : blank + 1);
        auto [end, ec] = std::from_chars(begin, listed.data() + listed.size(), size);
        if (ec == std::errc() && size > static_cast<int64_t>(Limits.message)) {
            sock_.SetError(kNetErrorProtocol, std::string("Wiadomość nr "_w) + std::to_string(number) + " ma " +
                                                  std::to_string(size) + std::string(" bajtów, więcej niż limit "_w) +
                                                  std::to_string(Limits.message) +
                                                  std::string(" bajtów: pominięto ją."_w));
            return false;
        }
    }
    return OkCommand("RETR " + std::to_string(number)) && ReadText(Limits.message, message);
}

bool TPOP3Client::Delete(int number) { return OkCommand("DELE " + std::to_string(number)); }

void ConfigureIdPOP3(TPOP3Client& client, std::string_view host_text, int default_port, int security,
                     std::string_view password, std::string_view user) {
    if (client.Connected()) client.Disconnect();
    client.UseTLS = Pop3TlsMode(security);
    std::string host(host_text);
    int port = default_port;
    ParseHostPort(host, port, default_port);
    client.Host = host;
    client.Port = port;
    client.Username = user;
    client.Password = password;
    client.SplitLongLines = true;
    client.ConnectTimeoutMs = 120000;
    client.ReadTimeoutMs = 120000;
}

}  // namespace orvix
