#include "mail/POP3Checker.h"

#include <charconv>
#include <filesystem>

#include "mail/WyslijWiadomosc.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace {

constexpr int kDefaultPort = 110;

std::string AfterFirstBlank(const std::string& line) {
    const std::size_t blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

}  // namespace

TPOP3Checker::~TPOP3Checker() { Disconnect(); }

void TPOP3Checker::SetAuthData(std::string_view aHost, std::string_view aUser, std::string_view aPass,
                               std::string_view aEmail, int aSSL) {
    if (!client_) {
        client_ = std::make_unique<TPOP3Client>();
        parsed_ = std::make_unique<TMimeMessage>();
    }
    Disconnect();
    Host = std::string(aHost);
    User = std::string(aUser);
    Password = std::string(aPass);
    Email = std::string(aEmail);
    Security = aSSL;
    Port = kDefaultPort;
    // Only the first ":" splits; a port that is not a number gives the default.
    const std::size_t colon = Host.find(':');
    if (colon != std::string::npos) {
        const std::string port_text = Host.substr(colon + 1);
        Host.erase(colon);
        int port = 0;
        auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (ec == std::errc() && ptr == port_text.data() + port_text.size() && port > 0 && port < 65536) Port = port;
    }
}

bool TPOP3Checker::Connect() {
    ErrorMsg.clear();
    if (!client_) {
        ErrorMsg = "TPOP3Checker.Connect: Nie połączono."_w;
        return false;
    }
    if (Connected()) Disconnect();
    ConfigureIdPOP3(*client_, Host, Port, Security, Password, User);
    const TMailTlsDefaults tls = MailTlsDefaults();
    client_->Tls.ca_file = tls.ca_file;
    client_->Tls.verify = !tls.no_verify;
    if (client_->Connect()) return true;
    ErrorMsg = "TPOP3Checker.Connect: " + client_->ErrorText();
    client_->Disconnect();
    return false;
}

void TPOP3Checker::Disconnect() {
    if (Connected()) client_->Disconnect();  // QUIT: deletions take effect
    uidls_.reset();
}

bool TPOP3Checker::LoadUidls() {
    if (uidls_) return true;
    uidls_ = std::make_unique<TUidlListing>();
    ErrorMsg.clear();
    if (!Connected()) {
        ErrorMsg = "TPOP3Checker._UIDLS: Nie połączono."_w;
        return false;
    }
    if (!client_->UidlListing(*uidls_)) {
        ErrorMsg = "TPOP3Checker._UIDLS: " + client_->ErrorText();
        return false;
    }
    return true;
}

int TPOP3Checker::Count() {
    ErrorMsg.clear();
    if (uidls_) return static_cast<int>(uidls_->Count());
    if (!Connected()) {
        ErrorMsg = "TPOP3Checker.MessagesCount: Nie połączono."_w;
        return -1;
    }
    int count = -1;
    int64_t size = -1;
    if (client_->Stat(count, size)) return count;
    ErrorMsg = "TPOP3Checker.MessagesCount: " + client_->ErrorText();
    return -1;
}

std::string TPOP3Checker::UIDL(int aMsgNum) {
    if (!uidls_ && !LoadUidls()) return {};
    if (aMsgNum < 1 || aMsgNum > static_cast<int>(uidls_->Count())) return {};
    return std::string(uidls_->AfterNumber(static_cast<std::size_t>(aMsgNum - 1)));
}

std::string TPOP3Checker::UIDLS() {
    if (!uidls_ && !LoadUidls()) return {};
    std::string text;
    for (std::size_t i = 0; i < uidls_->Count(); ++i) {
        text += uidls_->AfterNumber(i);
        text += "\r\n";
    }
    return text;
}

int TPOP3Checker::UIDLSSize() {
    ErrorMsg.clear();
    if (!Connected()) {
        ErrorMsg = "TPOP3Checker.UIDLSSize: Nie połączono."_w;
        return -1;
    }
    TUidlListing lines;
    if (!client_->UidlListing(lines)) {
        ErrorMsg = "TPOP3Checker.UIDLSSize: " + client_->ErrorText();
        return -1;
    }
    int size = 0;
    for (std::size_t i = 0; i < lines.Count(); ++i) size += static_cast<int>(lines.Line(i).size()) + 2;
    return size;
}

int TPOP3Checker::MailBoxSize() {
    ErrorMsg.clear();
    if (!Connected()) {
        ErrorMsg = "TPOP3Checker.MailBoxSize: Nie połączono."_w;
        return -1;
    }
    int count = -1;
    int64_t size = -1;
    if (!client_->Stat(count, size)) {
        // A refused STAT gives -1 without a text; a broken connection is reported.
        if (!client_->Connected()) ErrorMsg = "TPOP3Checker.MailBoxSize: " + client_->ErrorText();
        return -1;
    }
    return size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
}

int TPOP3Checker::MsgSize(int aMsgNum) {
    ErrorMsg.clear();
    const std::string prefix = "TPOP3Checker.MsgSize(" + std::to_string(aMsgNum) + "): ";
    if (!Connected()) {
        ErrorMsg = prefix + std::string("Nie połączono."_w);
        return 0;
    }
    std::string reply;
    if (!client_->ListOf(aMsgNum, reply)) {
        ErrorMsg = prefix + client_->ErrorText();
        return 0;
    }
    // "+OK n size"
    const std::string size_text = AfterFirstBlank(reply);
    int size = -1;
    auto [ptr, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    return reply.empty() || ec != std::errc() ? -1 : size;
}

bool TPOP3Checker::CorrectMsgNum(std::string_view aUIDL, int& aMsgNum) {
    ErrorMsg.clear();
    const std::string prefix = "TPOP3Checker.CorrectMsgNum(" + std::to_string(aMsgNum) + "): ";
    if (!Connected()) {
        ErrorMsg = prefix + std::string("Nie podłączono."_w);
        return false;
    }
    std::string reply;
    if (client_->UidlOf(aMsgNum, reply) && reply.find(aUIDL) != std::string::npos) return true;
    if (!client_->Connected()) {
        ErrorMsg = prefix + client_->ErrorText();
        return false;
    }
    TUidlListing lines;
    if (!client_->UidlListing(lines)) {
        ErrorMsg = prefix + client_->ErrorText();
        return false;
    }
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        if (lines.AfterNumber(i) != aUIDL) continue;
        int number = 0;
        const std::string_view line = lines.Line(i);
        auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), number);
        if (ec != std::errc()) continue;
        aMsgNum = number;
        return true;
    }
    return false;
}

bool TPOP3Checker::Fetch(const char* operation, int number, bool whole, std::string_view temp_dir) {
    ClearMessageRecord(Message);
    ErrorMsg.clear();
    auto prefix = [&] { return std::string("TPOP3Checker.") + operation + "(" + std::to_string(number) + "): "; };
    if (!Connected()) {
        ErrorMsg = prefix() + std::string("Nie podłączono."_w);
        return false;
    }
    if (!uidls_) {
        ErrorMsg = prefix() + std::string("lista UIDL nie została pobrana!"_w);
        return false;
    }
    if (number < 1 || number > static_cast<int>(uidls_->Count())) {
        ErrorMsg = prefix() + std::string("numer wiadomości poza zakresem!"_w);
        return false;
    }
    const std::string uidl(uidls_->AfterNumber(static_cast<std::size_t>(number - 1)));
    if (!CorrectMsgNum(uidl, number)) {
        ErrorMsg = prefix() + std::string("wiadomość nie została odnaleziona na serwerze!"_w);
        return false;
    }
    try {
        parsed_->Clear();
        std::string raw;
        const bool fetched = whole ? client_->Retrieve(number, raw) : client_->Top(number, 0, raw);
        if (!fetched) {
            ErrorMsg = prefix() + client_->ErrorText();
            return false;
        }
        std::string error;
        if (!ParseMimeMessage(raw, !whole, *parsed_, error)) {
            ErrorMsg = prefix() + error;
            return false;
        }
        std::error_code ec;
        const bool save = whole && !Trim(temp_dir).empty() && std::filesystem::is_directory(LocalPath(temp_dir), ec);
        ConvertMessage(*parsed_, save, false, !whole, whole ? temp_dir : std::string_view(), Message);
        return true;
    } catch (const std::exception& e) {
        ErrorMsg = prefix() + ExceptionText(e);
        return false;
    }
}

bool TPOP3Checker::RetrieveHeader(int aMsgNum) { return Fetch("RetrieveHeader", aMsgNum, false, {}); }

bool TPOP3Checker::RetrieveMessage(int aMsgNum, std::string_view aTempDir) {
    return Fetch("RetrieveMessage", aMsgNum, true, aTempDir);
}

bool TPOP3Checker::DeleteMessage(int aMsgNum) {
    ErrorMsg.clear();
    if (!Connected()) {
        ErrorMsg = "TPOP3Checker.DeleteMessage: Nie połączono."_w;
        return false;
    }
    if (client_->Delete(aMsgNum)) return true;
    ErrorMsg = "TPOP3Checker.DeleteMessage(" + std::to_string(aMsgNum) + "): " + client_->ErrorText();
    return false;
}

}  // namespace orvix
