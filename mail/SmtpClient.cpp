#include "mail/SmtpClient.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "mail/PolishCharsets.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Base64.h"
#include "platform/text/Escape.h"
#include "platform/text/Hex.h"

namespace orvix {

namespace {

constexpr std::size_t kDataBlock = 1500;
// How long a stop request waits for the answer to a message the server already holds whole.
constexpr int kTerminatorStopGraceMs = 500;

bool Unbase64(std::string_view text, std::string& out) {
    text = TrimView(text);
    if (text.size() % 4 != 0) return false;
    out.assign(text.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    std::size_t size = static_cast<std::size_t>(n);
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;  // padding decodes to zeros
    out.resize(size);
    return true;
}

std::string LocalName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    for (const char* p = name; *p != '\0'; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '-' && *p != '.') return "localhost";
    return name;
}

std::string First100(std::string_view text) { return std::string(text.substr(0, 100)); }

}  // namespace

bool IsSafeEnvelopeAddress(std::string_view address) {
    return std::none_of(address.begin(), address.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || c == '<' || c == '>';
    });
}

bool TSMTPSend::ReadReply() {
    full_result_.clear();
    result_string_.clear();
    result_code_ = 0;
    std::string line;
    for (;;) {
        if (!sock_.ReadLine(line)) return false;
        int code = 0;
        if (line.size() >= 3) std::from_chars(line.data(), line.data() + 3, code);
        // The reply goes into error texts and logs: no control character of the server's reaches a
        // terminal raw.
        const std::string shown = ControlCharactersEscaped(line);
        if (!full_result_.empty()) full_result_ += "\r\n";
        full_result_ += shown;
        result_string_ = shown;
        result_code_ = code;
        // "250-" continues a reply; a line without a code (a broken server) ends it.
        if (line.size() < 4 || line[3] != '-' || code == 0) return true;
    }
}

bool TSMTPSend::Command(std::string_view line) {
    std::string text(line);
    text += "\r\n";
    return sock_.SendAll(text) && ReadReply();
}

bool TSMTPSend::RefuseReply(std::string_view what) {
    sock_.SetError(kNetErrorProtocol, std::string(what) + ": " + full_result_);
    return false;
}

bool TSMTPSend::FindCap(std::string_view name) const {
    const std::string wanted = UpperCase(name);
    for (const std::string& cap : caps_) {
        const std::string upper = UpperCase(cap);
        if (upper == wanted || upper.rfind(wanted + " ", 0) == 0 || upper.rfind(wanted + "=", 0) == 0) return true;
    }
    return false;
}

bool TSMTPSend::Connect() {
    sock_.SetTimeouts(TimeoutMs, TimeoutMs);
    caps_.clear();
    esmtp_ = false;
    size_announced_ = false;
    if (!sock_.Connect(TargetHost, TargetPort)) return false;
    if (FullSSL && !sock_.StartTls(TargetHost, Tls)) return false;
    if (!ReadReply()) return false;
    if (result_code_ / 100 != 2) return RefuseReply("Greeting refused");
    return Ehlo();
}

bool TSMTPSend::Ehlo() {
    caps_.clear();
    const std::string name = LocalName();
    if (!Command("EHLO " + name)) return false;
    if (result_code_ == 250) {
        esmtp_ = true;
        std::string_view all = full_result_;
        bool first = true;
        while (!all.empty()) {
            const std::size_t eol = all.find("\r\n");
            std::string_view line = all.substr(0, eol);
            all = eol == std::string_view::npos ? std::string_view{} : all.substr(eol + 2);
            if (!first && line.size() > 4) caps_.emplace_back(TrimView(line.substr(4)));
            first = false;
        }
        for (const std::string& cap : caps_)
            if (UpperCase(cap).rfind("SIZE", 0) == 0) size_announced_ = true;
        return true;
    }
    esmtp_ = false;
    if (!Command("HELO " + name)) return false;
    return result_code_ == 250 || RefuseReply("HELO refused");
}

bool TSMTPSend::StartTls() {
    if (!Command("STARTTLS")) return false;
    if (result_code_ != 220) return RefuseReply("STARTTLS refused");
    return sock_.StartTls(TargetHost, Tls) && Ehlo();
}

bool TSMTPSend::Login() {
    auth_done_ = false;
    if (!Connect()) return false;
    if (AutoTLS && !FullSSL) {
        if (!FindCap("STARTTLS")) {
            if (RequireTLS) {
                sock_.SetError(kNetErrorTls, "The server does not offer STARTTLS; TLS is required");
                return false;
            }
        } else if (!StartTls()) {
            if (RequireTLS || sock_.LastError() == kNetErrorStopped) return false;
            // The opportunistic mode goes on without TLS, on a fresh connection when the failed
            // handshake left the old one unusable.
            const bool handshake_failed = sock_.LastError() != kNetErrorProtocol;
            if (handshake_failed) {
                sock_.Close();
                if (!Connect()) return false;
            }
            sock_.ClearError();
        }
    }
    if (Username.empty() && Password.empty()) return true;
    return Authenticate();
}

std::string TSMTPSend::AuthMechanisms() const {
    std::string mechanisms;
    for (const std::string& cap : caps_) {
        const std::string upper = UpperCase(cap);
        if (upper.rfind("AUTH ", 0) == 0 || upper.rfind("AUTH=", 0) == 0) mechanisms += " " + upper.substr(5) + " ";
    }
    return mechanisms;
}

namespace {
bool Offers(const std::string& mechanisms, std::string_view m) {
    return mechanisms.find(" " + std::string(m) + " ") != std::string::npos;
}
}  // namespace

bool TSMTPSend::AuthOffered() const {
    const std::string mechanisms = AuthMechanisms();
    return Offers(mechanisms, "CRAM-MD5") || Offers(mechanisms, "PLAIN") || Offers(mechanisms, "LOGIN");
}

bool TSMTPSend::Authenticate() {
    const std::string mechanisms = AuthMechanisms();
    // No mechanism we speak: the session goes on unauthenticated and the caller decides.
    if (Offers(mechanisms, "CRAM-MD5")) return AuthCramMd5();
    if (Offers(mechanisms, "PLAIN")) return AuthPlain();
    if (Offers(mechanisms, "LOGIN")) return AuthLogin();
    return true;
}

bool TSMTPSend::AuthCramMd5() {
    if (!Command("AUTH CRAM-MD5")) return false;
    std::string challenge;
    if (result_code_ != 334 ||
        !Unbase64(std::string_view(result_string_).substr(std::min<std::size_t>(4, result_string_.size())), challenge))
        return RefuseReply("Authentication refused");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_len = 0;
    HMAC(EVP_md5(), Password.data(), static_cast<int>(Password.size()),
         reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest, &digest_len);
    const std::string response =
        Username + " " + BinToHex(std::string_view(reinterpret_cast<const char*>(digest), digest_len), true);
    if (!Command(EncodeBase64(response))) return false;
    if (result_code_ != 235) return RefuseReply("Authentication refused");
    auth_done_ = true;
    return true;
}

bool TSMTPSend::AuthPlain() {
    std::string token;
    token += '\0';
    token += Username;
    token += '\0';
    token += Password;
    if (!Command("AUTH PLAIN " + EncodeBase64(token))) return false;
    if (result_code_ != 235) return RefuseReply("Authentication refused");
    auth_done_ = true;
    return true;
}

bool TSMTPSend::AuthLogin() {
    if (!Command("AUTH LOGIN")) return false;
    if (result_code_ != 334) return RefuseReply("Authentication refused");
    if (!Command(EncodeBase64(Username))) return false;
    if (result_code_ != 334) return RefuseReply("Authentication refused");
    if (!Command(EncodeBase64(Password))) return false;
    if (result_code_ != 235) return RefuseReply("Authentication refused");
    auth_done_ = true;
    return true;
}

bool TSMTPSend::MailFrom(std::string_view address, int64_t size) {
    if (!IsSafeEnvelopeAddress(address)) {
        sock_.SetError(kNetErrorProtocol, "Invalid sender address");
        return false;
    }
    std::string line = "MAIL FROM:<" + std::string(address) + ">";
    if (size_announced_ && size > 0) line += " SIZE=" + std::to_string(size);
    return Command(line) && result_code_ / 100 == 2;
}

bool TSMTPSend::MailTo(std::string_view address) {
    if (!IsSafeEnvelopeAddress(address)) {
        sock_.SetError(kNetErrorProtocol, "Invalid recipient address");
        return false;
    }
    return Command("RCPT TO:<" + std::string(address) + ">") && result_code_ / 100 == 2;
}

bool TSMTPSend::Quit() {
    const bool ok = Command("QUIT") && result_code_ / 100 == 2;
    sock_.Close();
    return ok;
}

std::string TSMTPSend::EnhCodeString() const {
    // "c.s.d" right after the reply code.
    std::string_view text = result_string_;
    if (text.size() < 9) return {};
    text.remove_prefix(4);
    const std::size_t end = text.find(' ');
    const std::string_view code = text.substr(0, end);
    int cls = 0, subject = 0, detail = 0;
    auto parse = [](std::string_view part, int& value) {
        if (part.empty()) return false;
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return ec == std::errc() && ptr == part.data() + part.size();
    };
    const std::size_t d1 = code.find('.');
    const std::size_t d2 = d1 == std::string_view::npos ? d1 : code.find('.', d1 + 1);
    if (d2 == std::string_view::npos || !parse(code.substr(0, d1), cls) ||
        !parse(code.substr(d1 + 1, d2 - d1 - 1), subject) || !parse(code.substr(d2 + 1), detail))
        return {};
    const char* class_text = cls == 2   ? "Success"
                             : cls == 4 ? "Persistent Transient Failure"
                             : cls == 5 ? "Permanent Failure"
                                        : nullptr;
    static const char* const kSubjects[] = {"Other or Undefined Status",
                                            "Addressing Status",
                                            "Mailbox Status",
                                            "Mail System Status",
                                            "Network and Routing Status",
                                            "Mail Delivery Protocol Status",
                                            "Message Content or Media Status",
                                            "Security or Policy Status"};
    if (class_text == nullptr || subject < 0 || subject > 7) return {};
    struct Detail {
        int subject, detail;
        const char* text;
    };
    static const Detail kDetails[] = {
        {1, 1, "Bad destination mailbox address"},
        {1, 2, "Bad destination system address"},
        {1, 3, "Bad destination mailbox address syntax"},
        {1, 7, "Bad sender's mailbox address syntax"},
        {1, 8, "Bad sender's system address"},
        {2, 1, "Mailbox disabled, not accepting messages"},
        {2, 2, "Mailbox full"},
        {2, 3, "Message length exceeds administrative limit"},
        {3, 4, "Message too big for system"},
        {4, 7, "Delivery time expired"},
        {5, 2, "Syntax error"},
        {5, 3, "Too many recipients"},
        {6, 0, "Other or undefined media error"},
        {7, 0, "Other or undefined security status"},
        {7, 1, "Delivery not authorized, message refused"},
        {7, 8, "Authentication credentials invalid"},
    };
    std::string out = std::string(class_text) + "-" + kSubjects[subject];
    for (const Detail& d : kDetails)
        if (d.subject == subject && d.detail == detail) out += std::string("-") + d.text;
    return out;
}

void ParseHostPort(std::string& host, int& port, int default_port) {
    port = default_port;
    const std::size_t colon = host.find(':');
    if (colon == std::string::npos) return;
    std::string_view digits = TrimView(std::string_view(host).substr(colon + 1));
    int value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && ptr == digits.data() + digits.size() && !digits.empty()) port = value;
    host.resize(colon);
}

void ConfigureSmtpClient(TSMTPSend& client, std::string_view host_text, std::string_view user, int security,
                         std::string_view password) {
    std::string host(host_text);
    int port = 25;
    ParseHostPort(host, port, 25);
    client.TargetHost = host;
    client.TargetPort = port;
    client.Username = user;
    client.Password = password;
    client.FullSSL = security == 1;
    client.AutoTLS = security == 2 || security == 3 || security == 4;
    // SSL 3.0 cannot be spoken any more; code 4 negotiates TLS 1.2 or later like code 2, and
    // neither sends the login in clear when the server offers no STARTTLS.
    client.RequireTLS = security == 2 || security == 4;
}

Pop3Tls Pop3TlsMode(int security) {
    switch (security) {
        case 1:
            return Pop3Tls::kImplicit;
        case 2:
        case 4:
            return Pop3Tls::kRequired;
        case 3:
            return Pop3Tls::kExplicit;
        default:
            return Pop3Tls::kNone;
    }
}

std::string NotAuthenticatedText(int step, const TSMTPSend& client) {
    std::string text = "(" + std::to_string(step) + ") " + client.FullResult();
    if (client.Username.empty() && client.Password.empty())
        text += "\r\n" + std::string("Nie podano użytkownika ani hasła do serwera SMTP."_w);
    else if (!client.AuthOffered())
        text += "\r\n" + std::string("Serwer SMTP nie oferuje logowania (AUTH CRAM-MD5, PLAIN ani LOGIN)."_w);
    return text;
}

bool SendMessageData(TSMTPSend& client, const std::vector<std::string>& lines, std::string& log,
                     const std::function<void(int)>& on_phase) {
    auto phase = [&](int n) {
        if (on_phase) on_phase(n);
    };
    phase(0);
    log = "Sending DATA ... ";
    if (!client.Command("DATA")) return false;
    log += std::to_string(client.ResultCode()) + "\r\n";
    if (client.ResultCode() != 354) return false;
    phase(1);
    std::string buffer;
    buffer.reserve(kDataBlock + 2);
    for (const std::string& line : lines) {
        const bool stuffed = !line.empty() && line.front() == '.';
        if (buffer.size() + line.size() + (stuffed ? 1 : 0) >= kDataBlock) {
            if (!client.Sock().SendAll(buffer)) return false;
            buffer.clear();
        }
        if (stuffed) buffer += '.';
        buffer += line;
        buffer += "\r\n";
    }
    if (!buffer.empty() && !client.Sock().SendAll(buffer)) return false;
    phase(2);
    log = "Sending terminator ... ";
    // The server now holds the whole message: its answer decides whether the message was taken.
    // A stop request waits for it a moment (a working server answers at once), so that a message
    // taken is known as sent and not sent again; a server that hangs is left after the moment.
    client.Sock().SetStopGrace(kTerminatorStopGraceMs);
    const bool answered = client.Command(".");
    client.Sock().SetStopGrace(0);
    if (!answered) return false;
    log += std::to_string(client.ResultCode()) + "\r\n";
    if (client.ResultCode() / 100 == 2) return true;
    const std::string_view full = TrimView(client.FullResult());
    if (!full.empty()) log += std::string(full) + "\r\n";
    return false;
}

std::string SmtpErrorText(int step, const TSMTPSend& client, std::string_view log) {
    std::string text = "(" + std::to_string(step) + ") ";
    if (!TrimView(client.FullResult()).empty()) text += " FRT: " + First100(client.FullResult());
    if (!TrimView(client.Sock().LastErrorText()).empty()) text += " LED: " + First100(client.Sock().LastErrorText());
    text += " RC: " + std::to_string(client.ResultCode());
    if (!TrimView(client.ResultString()).empty()) text += " RS: " + First100(client.ResultString());
    const std::string ecs = client.EnhCodeString();
    if (!TrimView(ecs).empty()) text += " ECS: " + First100(ecs);
    if (!TrimView(log).empty()) text += "\r\nLog: " + std::string(TrimView(log));
    return std::string(TrimView(text));
}

}  // namespace orvix
