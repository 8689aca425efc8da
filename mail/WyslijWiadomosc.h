// One outgoing message and its delivery: the caller fills a TWyslijWiadomoscRec from a
// mailbox's settings and calls Send once; Send composes the MIME message and hands it to the
// mailbox's SMTP server. The auto-responder, the bulk mailer and the script mail functions all
// send through here. Also the folder removal and version text that Send relies on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/SmtpClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// The columns of a mailbox configuration that sending uses (Windows-1250 texts).
struct TSmtpSkrzynka {
    AnsiString SMTP;
    AnsiString LOGINSMTP;
    AnsiString PASWDSMTP;  // decoded: a secret
    int32_t SSLSMTP = 0;
    AnsiString EMAIL;
    AnsiString EMAILNADAWCA;
    AnsiString EMAILUDW;
    // Certificate checking of the SMTP server: a CA file in place of the system's store, and the
    // opt-out for a server with a self-signed certificate.
    std::string TlsCaFile;
    bool TlsNoVerify = false;

    // Any mailbox record that has these columns (the configuration row of the service).
    template <class Box>
    static TSmtpSkrzynka Of(const Box& box) {
        TSmtpSkrzynka out;
        out.SMTP = box.SMTP;
        out.LOGINSMTP = box.LOGINSMTP;
        out.PASWDSMTP = box.PASWDSMTP;
        out.SSLSMTP = box.SSLSMTP;
        out.EMAIL = box.EMAIL;
        out.EMAILNADAWCA = box.EMAILNADAWCA;
        out.EMAILUDW = box.EMAILUDW;
        return out;
    }
};

// The process-wide certificate settings that apply where a mailbox gives none.
struct TMailTlsDefaults {
    std::string ca_file;
    bool no_verify = false;
};
void SetMailTlsDefaults(const TMailTlsDefaults& defaults);
TMailTlsDefaults MailTlsDefaults();

using TTextList = std::vector<AnsiString>;

// The moment a message is composed at: the local time and its offset from UTC.
struct TMailTime {
    TDateTime local = 0;
    int utc_offset_minutes = 0;
    static TMailTime Now();
};

class TWyslijWiadomoscRec {
public:
    TWyslijWiadomoscRec(const TSmtpSkrzynka& box, const TTextList& to_names, const TTextList& to_addresses,
                        const TTextList& cc_names, const TTextList& cc_addresses, const TTextList& bcc_names,
                        const TTextList& bcc_addresses, const TTextList& attachments, const WideString& subject,
                        const WideString& text_body, bool read_receipt, int priority, const AnsiString& organization,
                        const AnsiString& temp_dir, const std::string& html_body, const std::string& html_charset,
                        const TTextList* inline_images = nullptr);

    AnsiString SmtpHost;
    AnsiString SmtpUser;
    AnsiString SmtpPassword;
    int SmtpSecurity = 0;
    TlsSettings Tls;
    int SmtpTimeoutMs = 60000;
    TTextList ToNames, ToAddresses, CcNames, CcAddresses, BccNames, BccAddresses, Attachments, InlineImages;
    WideString Subject;
    WideString TextBody;
    bool ReadReceipt = false;
    int Priority = 0;
    AnsiString FromName;
    AnsiString FromAddress;
    AnsiString Organization;
    AnsiString TempDir;
    std::string HtmlBody;
    std::string HtmlCharset;

    // The stop flag of the calling task: a raised flag aborts the send, the data phase included.
    void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

    // Never raises: sent is true only when the server accepted the message, and error_text
    // (Windows-1250) is empty then. owner_token keeps concurrent senders' folders apart.
    void Send(int64_t owner_token, int& line_count, AnsiString& error_text, bool& sent);

    // Send with the clock and boundaries given, for a reproducible message text.
    void Send(int64_t owner_token, const TMailTime& time, std::string_view boundary_seed, int& line_count,
              AnsiString& error_text, bool& sent);

    // The encoded message of the last Send (its lines without line ends).
    const std::vector<std::string>& EncodedLines() const { return lines_; }

private:
    void Compose(int64_t owner_token, const TMailTime& time, std::string_view boundary_seed, int& step);
    void Deliver(int& step, AnsiString& error_text, bool& sent);

    const std::atomic<bool>* stop_ = nullptr;
    std::vector<std::string> lines_;
    // The names the files go out under (their copies may be renamed apart).
    std::vector<AnsiString> attachment_names_;
    std::vector<AnsiString> inline_names_;
};

// Removes the files of a folder one by one and then the folder; stops at the first entry that
// cannot be removed (a subfolder counts as one). True only when everything went.
bool DeleteFolderWithFiles(std::string_view folder);

// The version text of a program file ("1.0.0.1"); empty when it has none.
AnsiString FileVersionText(std::string_view path);

}  // namespace orvix
