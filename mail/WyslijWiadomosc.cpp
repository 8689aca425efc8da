/*
 * Turns one outgoing message into MIME lines and hands them to an SMTP server. The constructor
 * copies the mailbox settings and merges in the process-wide TLS defaults. Send then copies the
 * files into a temporary folder, Compose builds headers and parts from those copies into lines_,
 * and Deliver runs the SMTP session over lines_. The three share a step number that ends up in the
 * error text, so a failure tells how far the work got. The folder is removed at the end of Send,
 * after success and after a caught failure alike.
 */
#include "mail/WyslijWiadomosc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "mail/MimeWriter.h"
#include "mail/PolishCharsets.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/ProcessSetting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/ServiceHost.h"
#include "platform/text/MailDate.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

// Service-wide TLS defaults. The constructor takes a copy, so a change reaches only senders built
// after it.
ProcessSetting<TMailTlsDefaults> g_tls_defaults;

// A failure of a step whose message is the system's own text (Windows-1250).
struct SendError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool Blank(std::string_view text) { return TrimView(text).empty(); }

// Tests by a round trip: a character without a place in ISO-8859-2 is replaced while encoding, so
// the decoded text differs from the original. "ł" survives and gives true, "€" does not and gives
// false.
bool FitsIso88592(const WideString& text) {
    std::string bytes;
    WideString back;
    return EncodeCodePage(text, kCodePageIso88592, Unmappable::kReplace, bytes) &&
           DecodeCodePage(bytes, kCodePageIso88592, back) && back == text;
}

// Ignores the encoder's result and would put in replacements silently, so call it only for text
// that FitsIso88592 has accepted.
std::string WideToIso88592(const WideString& text) {
    std::string bytes;
    EncodeCodePage(text, kCodePageIso88592, Unmappable::kReplace, bytes);
    return bytes;
}

// The file name of a path written with either separator.
AnsiString FileNameOf(std::string_view path) {
    // Paths may come in Windows form, hence both separators: "C:\a\b.pdf" and "/a/b.pdf" both give
    // "b.pdf", and a text without a separator is returned whole.
    const std::size_t slash = path.find_last_of("\\/");
    return AnsiString(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Control characters never reach a header, whatever the caller put into an address.
std::string HeaderAddress(std::string_view address) {
    std::string out;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and would
    // be dropped as if they were control characters.
    for (char c : address)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

// Reads a file for a MIME body. A failure is thrown, not returned, so that Send's handler can put
// the current step number before the text.
std::string ReadWholeFile(const AnsiString& path) {
    std::string bytes;
    if (!ReadFileChecked(LocalPath(path), bytes))
        throw SendError(AnsiString("Nie można odczytać pliku: "_w) + "\"" + path + "\"");
    return bytes;
}

// False for a path that does not map to a local one, for a source that is not a regular file and
// for a failed copy. The caller turns all of these into the same CopyError text.
bool CopyInto(const AnsiString& source, const AnsiString& target) {
    std::error_code ec;
    const fs::path from = LocalPath(source);
    const fs::path to = LocalPath(target);
    if (from.empty() || to.empty() || !fs::is_regular_file(from, ec)) return false;
    return ReplaceFileWithCopy(to, from, nullptr);
}

AnsiString CopyError(const AnsiString& source, const AnsiString& target) {
    return AnsiString("Nie można skopiować pliku:"_w) + "\r\n\"" + source + "\"\r\ndo\r\n\"" + target + "\"";
}

std::string RfcDate(const TMailTime& time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(time.local, year, month, day);
    DecodeTime(time.local, hour, minute, second, msec);
    // DayOfWeek counts from 1 for Sunday, so subtracting 1 gives an index where Sunday is 0.
    const int weekday = DayOfWeek(time.local) - 1;  // 1 is Sunday
    const int offset = time.utc_offset_minutes;
    char text[64];
    // Month numbers become indexes from 0: January gives (1 + 11) % 12 = 0, December 23 % 12 = 11.
    // The sign of the offset is written separately and the digits come from its absolute value, so
    // -210 minutes becomes "-0330" and 90 becomes "+0130".
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", kMailDayNames[weekday % 7], day,
                  kMailMonthNames[(month + 11) % 12], year, hour, minute, second, offset < 0 ? '-' : '+',
                  std::abs(offset) / 60, std::abs(offset) % 60);
    return text;
}

}  // namespace

void SetMailTlsDefaults(const TMailTlsDefaults& defaults) { g_tls_defaults.Set(defaults); }

TMailTlsDefaults MailTlsDefaults() { return g_tls_defaults.Get(); }

TMailTime TMailTime::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    TMailTime time;
    // tm_sec can be 60 in a leap second; it is held at 59 to keep the encoded time in the ordinary
    // range.
    time.local = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                std::min(local.tm_sec, 59), static_cast<int>(now.tv_nsec / 1000000));
    // tm_gmtoff is in seconds east of UTC, so 7200 becomes 120. It comes from the same conversion
    // as the local time, which keeps the two in step across a daylight-saving change.
    time.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
    return time;
}

TWyslijWiadomoscRec::TWyslijWiadomoscRec(const TSmtpSkrzynka& box, const TTextList& to_names,
                                         const TTextList& to_addresses, const TTextList& cc_names,
                                         const TTextList& cc_addresses, const TTextList& bcc_names,
                                         const TTextList& bcc_addresses, const TTextList& attachments,
                                         const WideString& subject, const WideString& text_body, bool read_receipt,
                                         int priority, const AnsiString& organization, const AnsiString& temp_dir,
                                         const std::string& html_body, const std::string& html_charset,
                                         const TTextList* inline_images)
    : SmtpHost(box.SMTP),
      SmtpUser(box.LOGINSMTP),
      SmtpPassword(box.PASWDSMTP),
      SmtpSecurity(box.SSLSMTP),
      ToNames(to_names),
      ToAddresses(to_addresses),
      CcNames(cc_names),
      CcAddresses(cc_addresses),
      BccNames(bcc_names),
      BccAddresses(bcc_addresses),
      Attachments(attachments),
      Subject(subject),
      TextBody(text_body),
      ReadReceipt(read_receipt),
      Priority(priority),
      FromName(box.EMAILNADAWCA),
      FromAddress(box.EMAIL),
      Organization(organization),
      TempDir(temp_dir),
      HtmlBody(html_body),
      HtmlCharset(html_charset) {
    if (inline_images != nullptr) InlineImages = *inline_images;
    const TMailTlsDefaults defaults = MailTlsDefaults();
    // The mailbox's own CA file wins over the default. Verification works differently: it is off
    // when either the mailbox or the default says so, and neither can switch it back on against
    // the other.
    Tls.ca_file = box.TlsCaFile.empty() ? defaults.ca_file : box.TlsCaFile;
    Tls.verify = !(box.TlsNoVerify || defaults.no_verify);
    // The mailbox's blind copies, up to the first empty item.
    std::string_view rest = TrimView(box.EMAILUDW);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = TrimView(rest.substr(0, comma));
        if (item.empty()) break;
        // An item that is not a valid address is skipped and the scan goes on, while an empty one
        // ends it: "x,,y" never reaches y. Duplicates are found by exact comparison, also against
        // the blind copies the caller passed. BccNames does not grow along with the addresses.
        if (IsValidEmail(item) && std::find(BccAddresses.begin(), BccAddresses.end(), item) == BccAddresses.end())
            BccAddresses.emplace_back(item);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
}

// Supplies the current time and a fresh boundary seed; the overload below leaves both to its
// caller.
void TWyslijWiadomoscRec::Send(int64_t owner_token, int& line_count, AnsiString& error_text, bool& sent) {
    Send(owner_token, TMailTime::Now(), NewBoundarySeed(), line_count, error_text, sent);
}

// Results come back through the reference parameters, and exceptions derived from std::exception
// are turned into error_text. Attachments and InlineImages are rewritten to point at the temporary
// copies, which are deleted at the end, so an object that carries files is good for one call only.
// The folder is named after owner_token, so sends running at the same time with the same TempDir
// need different tokens.
void TWyslijWiadomoscRec::Send(int64_t owner_token, const TMailTime& time, std::string_view boundary_seed,
                               int& line_count, AnsiString& error_text, bool& sent) {
    int step = 1;
    line_count = 0;
    error_text.clear();
    sent = false;
    lines_.clear();
    AnsiString folder;
    try {
        step = 2;
        step = 3;
        // Without an HTML body nothing can refer to the images by their content id, so they are
        // sent as ordinary attachments. The path is what follows the last "="; an entry without
        // "=" is left out. This must come before the folder and the copying, which work on the
        // final lists.
        if (Blank(HtmlBody) && !InlineImages.empty()) {
            for (const AnsiString& entry : InlineImages) {
                const std::size_t eq = entry.rfind('=');
                if (eq != AnsiString::npos) Attachments.emplace_back(TrimView(std::string_view(entry).substr(eq + 1)));
            }
            InlineImages.clear();
        }
        // A message without files needs no folder; the name then stays empty and the cleanup at
        // the end is skipped.
        if (!Attachments.empty() || !InlineImages.empty()) {
            folder = TempDir;
            if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
            folder += std::to_string(owner_token) + "\\";
            std::error_code ec;
            const fs::path local = LocalPath(folder);
            // The error code is not looked at here, because the check below decides by whether the
            // folder exists. Only the last level is created, so TempDir itself must already be
            // there.
            if (!local.empty() && !fs::is_directory(local, ec)) fs::create_directory(local, ec);
            step = 4;
            if (local.empty() || !fs::is_directory(local, ec)) {
                const AnsiString failed = folder;
                folder.clear();  // nothing of ours to remove
                throw SendError(AnsiString("Nie można utworzyć katalogu tymczasowego do wysyłki (Send): "_w) + "\"" +
                                failed + "\"");
            }
        }
        // Files of the same name from different folders get copies of their own; the message
        // still names each by its own file name.
        std::vector<AnsiString> used_names;
        // Gives the copy's full path and reserves its name. Three files called a.pdf become a.pdf,
        // 2_a.pdf and 3_a.pdf. Attachments and inline images draw on the same list because they
        // share one folder.
        auto copy_target = [&](const AnsiString& name) {
            AnsiString target = name;
            for (int n = 2; std::find(used_names.begin(), used_names.end(), target) != used_names.end(); ++n)
                target = std::to_string(n) + "_" + name;
            used_names.push_back(target);
            return folder + target;
        };
        step = 5;
        attachment_names_.clear();
        for (AnsiString& attachment : Attachments) {
            const AnsiString name = FileNameOf(attachment);
            const AnsiString target = copy_target(name);
            if (!CopyInto(attachment, target)) throw SendError(CopyError(attachment, target));
            attachment = target;
            // Kept parallel to Attachments: the same index gives the copy's path there and the
            // name shown to the recipient here.
            attachment_names_.push_back(name);
        }
        step = 6;
        inline_names_.clear();
        for (AnsiString& entry : InlineImages) {
            const std::size_t eq = entry.rfind('=');
            if (eq == AnsiString::npos)
                throw SendError(AnsiString("Nieprawidłowy format przekazanych danych dotyczących grafiki:"_w) +
                                "\r\n\"" + entry + "\"");
            const AnsiString source = entry.substr(eq + 1);
            const AnsiString name = FileNameOf(source);
            const AnsiString target = copy_target(name);
            if (!CopyInto(source, target)) throw SendError(CopyError(source, target));
            // Keeps the content id with its "=" and replaces the path behind it, so Compose reads
            // the copy and not the source.
            entry = entry.substr(0, entry.find('=') + 1) + target;
            inline_names_.push_back(name);
        }
        Compose(owner_token, time, boundary_seed, step);
        // Set before delivery, so the caller gets the line count even when the server refuses the
        // message; a failure before this point leaves it 0.
        line_count = static_cast<int>(lines_.size());
        Deliver(step, error_text, sent);
    } catch (const std::exception& e) {
        sent = false;
        // Compose and Deliver change the same step variable by reference, so the number names the
        // step that threw. Refusals by the server do not come this way: Deliver writes their text
        // itself and returns.
        error_text = "(" + std::to_string(step) + ") " + e.what();
    }
    if (!folder.empty()) DeleteFolderWithFiles(folder);
}

// Builds the message from the fields and the temporary copies and leaves the encoded lines in
// lines_. Send must have filled attachment_names_ and inline_names_ first, since both are read by
// the index of their file.
void TWyslijWiadomoscRec::Compose(int64_t owner_token, const TMailTime& time, std::string_view boundary_seed,
                                  int& step) {
    step = 7;
    // The subject alone picks the charset for the encoded headers, display names and organization
    // included. The body makes its own choice further down.
    const bool utf8 = !FitsIso88592(Subject);
    const std::string charset = utf8 ? "UTF-8" : "ISO-8859-2";
    auto header_text = [&](const AnsiString& ansi) { return utf8 ? Win1250ToUtf8(ansi) : Cp1250ToIso88592(ansi); };
    // A line holding encoded words stays within 76 characters, the header's name included: the
    // words are sized by the column they start at, and the address goes to a line of its own
    // when it would push the last word's line over.
    auto mailbox = [&](const AnsiString* name, const AnsiString& address, std::size_t column) {
        const std::string clean = HeaderAddress(address);
        if (name == nullptr || Blank(*name)) return clean;
        const std::string display = EncodeDisplayName(header_text(*name), charset, column);
        const std::size_t fold = display.rfind('\n');
        // The length of the line on which the name ends: the whole name plus its starting column
        // when it was not folded, otherwise only what follows the last line break.
        const std::size_t last_line = fold == std::string::npos ? column + display.size() : display.size() - fold - 1;
        const bool encoded = display.find("=?") != std::string::npos;
        // The 3 stands for the blank and the two angle brackets. A name ending at column 66 with a
        // 10-character address makes 66 + 10 + 3 = 79, over 76, so the address moves to a new
        // line. A name without encoded words is not folded here.
        return display + (encoded && last_line + clean.size() + 3 > 76 ? "\r\n <" : " <") + clean + ">";
    };
    auto column_after = [](std::size_t column, const std::string& text) {
        const std::size_t fold = text.rfind('\n');
        return fold == std::string::npos ? column + text.size() : text.size() - fold - 1;
    };
    // Joins the addresses into one header value. line_length counts the items and their separators
    // on the current line, while column also includes the header's name. An address without a
    // matching name is written bare.
    auto address_list = [&](std::string_view header, const TTextList& names, const TTextList& addresses) {
        std::string value;
        std::size_t line_length = 0;
        std::size_t column = header.size() + 2;
        for (std::size_t k = 0; k < addresses.size(); ++k) {
            const AnsiString* name = k < names.size() ? &names[k] : nullptr;
            // From the second item on, the ", " in front takes two columns, which shifts where the
            // encoded words begin.
            std::string item = mailbox(name, addresses[k], column + (k > 0 ? 2 : 0));
            if (k > 0) {
                // Long lists are folded between addresses.
                const std::size_t first_line = std::min(item.find('\r'), item.size());
                const bool word_overflows = item.find("=?") != std::string::npos && column + 2 + first_line > 76;
                // With items of 30 characters, the first leaves line_length at 32, the second fits
                // as 32 + 30 = 62 and leaves 64, and the third would make 94, over 70, so it
                // starts a new line.
                if (line_length + item.size() > 70 || word_overflows) {
                    value += ",\r\n ";
                    line_length = 0;
                    column = 1;
                    // The item was encoded for its old position. On the new line it starts at
                    // column 1, behind the folding blank, so it has to be encoded again for that
                    // column.
                    item = mailbox(name, addresses[k], column);
                } else {
                    value += ", ";
                    column += 2;
                }
            }
            value += item;
            line_length += item.size() + 2;
            column = column_after(column, item);
        }
        return value;
    };

    // The values in the order of the steps a failure names; the headers in their order on the wire.
    step = 8;
    // Stays null for a priority other than 1 or 2, and then no priority headers are written. Each
    // table holds three name and value pairs, the six entries that the loop over i below walks in
    // twos.
    const char* const* priority_lines = nullptr;
    static const char* const kHigh[] = {"X-MSMAIL-Priority", "High", "X-Priority", "1", "Priority", "urgent"};
    static const char* const kLow[] = {"X-MSMAIL-Priority", "low", "X-Priority", "5", "Priority", "non-urgent"};
    if (Priority == 1) priority_lines = kHigh;
    if (Priority == 2) priority_lines = kLow;
    step = 9;
    const std::string receipt_to = ReadReceipt ? HeaderAddress(FromAddress) : std::string();
    step = 10;
    const std::size_t at = FromAddress.find('@');
    // Time to the millisecond, then the token, then the sender's address from its "@" on, or the
    // whole address when it has none. With token 42 the middle of the id reads ".42@".
    std::string id = FormatDateTime("yyyymmdd.hhnnsszzz.", time.local) + std::to_string(owner_token) +
                     (at == AnsiString::npos ? FromAddress : FromAddress.substr(at));
    // An address written as "name <address>" would leave a ">" in the id, and blanks or control
    // characters would break the header. The brackets are added once, where Message-ID is written.
    std::erase_if(id, [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == 0x7F; });
    step = 11;
    const std::string from = mailbox(&FromName, FromAddress, std::strlen("From: "));
    step = 12;
    const std::string to = address_list("To", ToNames, ToAddresses);
    step = 13;
    const std::string cc = CcAddresses.empty() ? std::string() : address_list("CC", CcNames, CcAddresses);
    step = 14;
    const std::string subject =
        EncodeHeaderValue(utf8 ? WideToUtf8(Subject) : WideToIso88592(Subject), charset, std::strlen("Subject: "));
    step = 15;
    const std::string organization =
        Organization.empty() ? std::string()
                             : EncodeHeaderValue(header_text(Organization), charset, std::strlen("Organization: "));
    step = 16;
    const std::string date = RfcDate(time);
    step = 17;
    const std::string mailer = "Orvix CRM service " + FileVersionText(ExecutablePath());
    step = 18;
    const std::string reply_to = HeaderAddress(FromAddress);

    TMimeOutMessage message;
    auto& headers = message.headers;
    headers.emplace_back("From", from);
    headers.emplace_back("To", to);
    headers.emplace_back("Subject", subject);
    headers.emplace_back("Date", date);
    if (ReadReceipt) headers.emplace_back("Disposition-Notification-To", receipt_to);
    // Blind copies get no header of their own; they appear only among the recipients Deliver names
    // to the server.
    if (!CcAddresses.empty()) headers.emplace_back("CC", cc);
    if (!Organization.empty()) headers.emplace_back("Organization", organization);
    headers.emplace_back("MIME-Version", "1.0");
    headers.emplace_back("X-mailer", mailer);
    headers.emplace_back("Message-ID", "<" + id + ">");
    headers.emplace_back("Reply-To", reply_to);
    if (priority_lines != nullptr)
        for (int i = 0; i < 6; i += 2) headers.emplace_back(priority_lines[i], priority_lines[i + 1]);

    step = 19;
    TMimeOutPart plain;
    plain.content_type = "text/plain";
    if (FitsIso88592(TextBody)) {
        plain.charset = "ISO-8859-2";
        plain.body = WideToIso88592(TextBody);
    } else {
        plain.charset = "UTF-8";
        plain.body = WideToUtf8(TextBody);
    }
    // An empty content_type marks a root that is not in use yet. The code below relies on this to
    // decide whether a part becomes the root or goes under it.
    TMimeOutPart* parent = &message.root;
    if (!Attachments.empty()) {
        parent->content_type = "multipart/mixed";
    }
    // Takes over the root when it is unused, otherwise adds a child and returns it. HTML alone
    // makes the root multipart/alternative; with attachments the root is already multipart/mixed
    // and the alternative goes inside it.
    auto add_container = [&](const char* type) -> TMimeOutPart* {
        if (parent->content_type.empty()) {
            parent->content_type = type;
            return parent;
        }
        TMimeOutPart part;
        part.content_type = type;
        return &parent->Add(std::move(part));
    };
    if (!Blank(HtmlBody) || !InlineImages.empty()) {
        TMimeOutPart* related = InlineImages.empty() ? nullptr : add_container("multipart/related");
        if (related != nullptr) parent = related;
        TMimeOutPart* alternative = add_container("multipart/alternative");
        // The order counts: in multipart/alternative the last form a reader can show is the
        // preferred one, so the plain text goes before the HTML.
        alternative->Add(std::move(plain));
        TMimeOutPart html;
        html.content_type = "text/html";
        // The comparison is exact: only lower-case "utf-8" gives UTF-8, another value is labelled
        // ISO-8859-2. The body's bytes are not converted, so they must already be in the charset
        // named here.
        html.charset = HtmlCharset == "utf-8" ? "UTF-8" : "ISO-8859-2";
        html.body = HtmlBody;
        alternative->Add(std::move(html));
        for (std::size_t i = 0; i < InlineImages.size(); ++i) {
            const AnsiString& entry = InlineImages[i];
            // The content id ends at the first "=". Send put the copy's path right behind it, so a
            // further "=" inside that path stays part of the path.
            const std::size_t eq = entry.find('=');
            TMimeOutPart image;
            image.content_id = entry.substr(0, eq);
            image.file_name = Win1250ToUtf8(inline_names_[i]);
            image.content_type = ContentTypeOfFile(image.file_name);
            image.disposition = "inline";
            image.body = ReadWholeFile(entry.substr(eq + 1));
            related->Add(std::move(image));
        }
    } else if (parent->content_type.empty()) {
        *parent = std::move(plain);
    } else {
        parent->Add(std::move(plain));
    }
    for (std::size_t i = 0; i < Attachments.size(); ++i) {
        TMimeOutPart file;
        // The recipient sees the file's own name, even when the copy was stored with a number in
        // front; the bytes are read from the copy.
        file.file_name = Win1250ToUtf8(attachment_names_[i]);
        file.content_type = ContentTypeOfFile(file.file_name);
        file.disposition = "attachment";
        file.body = ReadWholeFile(Attachments[i]);
        parent->Add(std::move(file));
    }
    step = 20;
    lines_ = EncodeMimeMessage(message, boundary_seed);
    step = 21;
}

// Sends lines_, so Compose must have run. A refusal puts its text into error_text and returns with
// sent still false.
void TWyslijWiadomoscRec::Deliver(int& step, AnsiString& error_text, bool& sent) {
    step = 22;
    TSMTPSend client;
    ConfigureSmtpClient(client, SmtpHost, SmtpUser, SmtpSecurity, SmtpPassword);
    // The TLS settings, the time-out and the stop flag must be in place before Login, which
    // connects and negotiates TLS.
    client.Tls = Tls;
    client.TimeoutMs = SmtpTimeoutMs;
    client.SetStopFlag(stop_);
    step = 23;
    if (!client.Login()) {
        error_text = "(23) [" + SmtpHost + " " + SmtpUser + "] " + std::to_string(client.Sock().LastError()) + " " +
                     std::string(TrimView(client.Sock().LastErrorText()));
        return;
    }
    step = 24;
    // Login attempts an AUTH exchange only when a user or password is set, so it can succeed
    // without one. Such a session is not used for sending.
    if (!client.AuthDone()) {
        error_text = NotAuthenticatedText(24, client);
        return;
    }
    step = 25;
    std::string_view from = FromAddress;
    const std::size_t open = from.find('<');
    // The search for ">" starts at "<", so close lies behind open and the length cannot go
    // negative. In "X <ab>" open is 2 and close is 5, which gives substr(3, 2), "ab".
    const std::size_t close = from.find('>', open == std::string_view::npos ? 0 : open);
    if (open != std::string_view::npos && close != std::string_view::npos)
        from = from.substr(open + 1, close - open - 1);
    int64_t size = 0;
    // The 2 is the CR LF of each line: lines of 10 and 0 characters count as 14. Dots doubled in
    // the data phase are not included.
    for (const std::string& line : lines_) size += static_cast<int64_t>(line.size()) + 2;
    if (!client.MailFrom(TrimView(from), size)) {
        error_text = SmtpErrorText(25, client, "");
        return;
    }
    step = 26;
    bool refused = false;
    // One refused recipient stops the whole message. The data phase has not begun by then, so the
    // recipients accepted earlier get nothing either.
    for (const TTextList* list : {&ToAddresses, &CcAddresses, &BccAddresses}) {
        for (const AnsiString& address : *list) {
            if (!client.MailTo(address)) {
                refused = true;
                break;
            }
        }
        if (refused) break;
    }
    step = 27;
    if (refused) {
        error_text = SmtpErrorText(27, client, "");
        return;
    }
    step = 28;
    std::string log;
    // Phases 0, 1 and 2 become steps 28, 29 and 30, which an exception in the data phase would
    // report. A plain refusal is reported as 31, together with the log.
    const bool accepted = SendMessageData(client, lines_, log, [&](int phase) { step = 28 + phase; });
    step = 31;
    if (!accepted) {
        error_text = SmtpErrorText(31, client, log);
        return;
    }
    sent = true;
    step = 33;
    // The result is ignored, because the server has already accepted the message.
    client.Quit();
}

// Removes a flat folder. It gives up with false at the first subfolder it meets, and files removed
// before that stay removed.
bool DeleteFolderWithFiles(std::string_view folder) {
    const fs::path local = LocalPath(folder);
    std::error_code ec;
    if (local.empty() || !fs::is_directory(local, ec)) return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(local, ec)) {
        if (entry.is_directory(ec)) return false;
        struct stat info {};
        // lstat looks at the entry itself and not at what a link points to, so chmod is applied to
        // regular files of this folder and not to a link's target.
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)
            ::chmod(entry.path().c_str(), info.st_mode | S_IWUSR);
        if (!fs::remove(entry.path(), ec)) return false;
    }
    // A folder that cannot be opened gives an empty loop and an error code, which must not pass
    // for an empty folder.
    if (ec) return false;
    return fs::remove(local, ec);
}

AnsiString FileVersionText(std::string_view path) {
    const FileVersion v = GetFileVersionParts(path);
    if (!v.found) return {};
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) + "." +
           std::to_string(v.build);
}

}  // namespace orvix
