/*
 * Fetches one message over POP3, rewrites its header lines and sends it on over SMTP.
 * ForwardMessage drives the whole path: OpenForwardPop3 logs in, the raw text is cut into lines
 * and also parsed, RewriteForwardedMessage combines both, and the result goes to the accepted
 * recipients. The parsed form only supplies values such as sender and date; what is sent is built
 * from the raw lines. A step counter runs through the work so that an error text can say how far
 * it got.
 */
#include "mail/MessageForward.h"

#include <algorithm>

#include "mail/PolishCharsets.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/ContactCleanup.h"

namespace orvix {

namespace {

// Items separated by blanks, tabs, commas, semicolons and line ends; double quotes group.
std::vector<std::string> SplitAddresses(std::string_view text, std::string_view separators) {
    std::vector<std::string> items;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            // The quote itself is dropped and only switches the grouping. After an unclosed quote
            // the rest of the text, separators included, becomes one item.
            quoted = !quoted;
            continue;
        }
        if (!quoted && separators.find(c) != std::string_view::npos) {
            // Runs of separators give no empty items.
            if (!current.empty()) items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) items.push_back(current);
    return items;
}

bool StartsUpper(std::string_view line, std::string_view name) {
    // Callers pass the name with its colon, so "FROM:" does not match a longer field name that
    // merely begins with "From".
    return line.size() >= name.size() && SameText(line.substr(0, name.size()), name);
}

// The address part of "Name <a@b>" (the text itself when it has no angle brackets).
std::string AddressPart(std::string_view text) {
    const std::size_t open = text.find('<');
    // The closing bracket is looked for from the opening one on, so an earlier ">" cannot make the
    // length below negative.
    const std::size_t close = text.find('>', open == std::string_view::npos ? 0 : open);
    if (open != std::string_view::npos && close != std::string_view::npos)
        text = text.substr(open + 1, close - open - 1);
    return Trim(text);
}

}  // namespace

bool ValidateRecipientList(AnsiString& list) {
    if (Trim(list).empty()) return false;
    TStringList items;
    // Order and case rule are set before the first Add, because a TStringList drops duplicates
    // only while it is sorted and compares them by its case setting.
    items.SetCaseSensitive(false);
    items.SetSorted(true);
    items.Duplicates = TDuplicates::dupIgnore;
    for (const std::string& item : SplitAddresses(list, " \t,;\r\n")) items.Add(item);
    bool all_valid = true;
    // The items are already copied out, so the list can be rebuilt in place. Valid addresses are
    // kept even when the result is false.
    list.clear();
    for (int i = 0; i < items.Count(); ++i) {
        if (IsValidEmail(items[i])) {
            list += items[i] + "\r\n";
        } else {
            all_valid = false;
        }
    }
    return all_valid;
}

void ConfigureForwardPop3(TPOP3Client& client, std::string_view host_text, std::string_view user,
                          std::string_view password, int security) {
    // ConfigureIdPOP3 takes the password before the user, the reverse of this function's own
    // order. UseTLS is assigned after the call so that this function's mapping of the security
    // code is the one that stays.
    ConfigureIdPOP3(client, host_text, 110, security, password, user);
    client.UseTLS = security == 0 ? Pop3Tls::kExplicit : Pop3Tls::kImplicit;
}

int OpenForwardPop3(TPOP3Client& client, const TForwardSkrzynka& box) {
    int step = 0;
    try {
        ConfigureForwardPop3(client, box.POP3, box.LOGIN, box.PASWD, box.SSL);
        const TMailTlsDefaults tls = MailTlsDefaults();
        // The mailbox's own CA file wins over the default one, while certificate checking is
        // switched off when either the mailbox or the defaults ask for it. Both must be set before
        // Connect.
        client.Tls.ca_file = box.Smtp.TlsCaFile.empty() ? tls.ca_file : box.Smtp.TlsCaFile;
        client.Tls.verify = !(box.Smtp.TlsNoVerify || tls.no_verify);
        step = 1;
        if (!client.Connect()) return -1;
        step = 2;
        int count = -1;
        int64_t size = -1;
        // An empty mailbox gives 0, which is a success; callers must test for a negative value.
        return client.Stat(count, size) ? count : -1;
    } catch (const std::exception& e) {
        throw Exception("(" + std::to_string(step) + ") " + Trim(ExceptionText(e)));
    }
}

std::vector<std::string> RewriteForwardedMessage(const std::vector<std::string>& lines, const TMimeMessage& parsed,
                                                 std::string_view mailbox_email, int64_t sender_token, TDateTime now) {
    std::vector<std::string> header;
    // Stays at the end when there is no empty line, and the whole message is then treated as
    // header. Otherwise it points at the empty line itself, which is copied with the body and so
    // still separates the two.
    std::size_t body_start = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            body_start = i;
            break;
        }
        header.push_back(lines[i]);
    }
    // Index of the first field with that name, and the field's continuation lines emptied.
    auto find_field = [&header](std::string_view name) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (StartsUpper(header[i], name)) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    // Continuation lines are emptied instead of erased, so positions in the header do not shift;
    // the final loop drops them. An empty text therefore removes the field.
    auto replace_field = [&header](std::ptrdiff_t at, std::string text) {
        header[static_cast<std::size_t>(at)] = std::move(text);
        for (std::size_t k = static_cast<std::size_t>(at) + 1;
             k < header.size() && !header[k].empty() && (header[k][0] == ' ' || header[k][0] == '\t'); ++k)
            header[k].clear();
    };

    const std::string mailbox_address = WithoutControls(AddressPart(mailbox_email));
    if (const std::ptrdiff_t from = find_field("FROM:"); from >= 0)
        replace_field(from, "From: <" + mailbox_address + ">");

    std::string sender = parsed.from.empty() ? std::string() : Trim(parsed.from[0].address);
    // Without an "@" in the first parsed address, the names and addresses of all From entries are
    // joined and CleanEmailAddress looks for a usable one there.
    if (sender.find('@') == std::string::npos) {
        std::string list_text;
        for (const TMimeAddress& a : parsed.from) list_text += a.name + " <" + a.address + ">, ";
        sender = CleanEmailAddress(list_text);
    }
    sender = WithoutControls(sender);
    // Without a usable writer's address, any existing Reply-To and Sender lines stay as they were;
    // From has been replaced already.
    if (sender.find('@') != std::string::npos && IsSafeEnvelopeAddress(sender)) {
        if (const std::ptrdiff_t reply = find_field("REPLY-TO:"); reply >= 0) {
            replace_field(reply, "Reply-To: " + sender);
        } else {
            // After the first complete field: never inside a folded one.
            std::size_t at = header.empty() ? 0 : 1;
            while (at < header.size() && !header[at].empty() && (header[at][0] == ' ' || header[at][0] == '\t')) ++at;
            // With a first field of two lines, the loop above moves from 1 to 2 and the new line
            // goes in before the second field.
            header.insert(header.begin() + static_cast<std::ptrdiff_t>(at), "Reply-To: " + sender);
        }
        if (const std::ptrdiff_t sender_line = find_field("SENDER:"); sender_line >= 0) {
            replace_field(sender_line, "");
        }
    }
    if (const std::ptrdiff_t id = find_field("MESSAGE-ID:"); id >= 0) {
        // The part from "@" on comes from the mailbox address, so the new id carries the mailbox's
        // domain; without an "@" the id ends with the token.
        const std::size_t at = mailbox_address.find('@');
        replace_field(id, "Message-ID: <" + FormatDateTime("yyyymmdd.hhnnsszzz.", now) + std::to_string(sender_token) +
                              (at == std::string::npos ? std::string() : mailbox_address.substr(at)) + ">");
    }
    // The emptied lines go; a blank line inside the header would end it early.
    std::vector<std::string> out;
    for (const std::string& line : header)
        if (!Trim(line).empty()) out.push_back(line);
    out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(body_start), lines.end());
    return out;
}

bool ForwardMessage(const TForwardSkrzynka& box, int64_t sender_token, std::string_view forward_list, int number,
                    AnsiString& note, AnsiString& error) {
    note.clear();
    error.clear();
    int step = 1;
    try {
        // The number appears in the error text when something throws. The literals 10, 11, 12, 15
        // and 18 passed to the error texts below repeat it, so renumbering must change both. An
        // exception from OpenForwardPop3 already has its own number and gets this one in front, as
        // in "(2) (1) ...".
        step = 2;
        TPOP3Client pop3;
        if (OpenForwardPop3(pop3, box) < 0) {
            error = "Błąd logowania do serwera: "_w;
            error += box.POP3 + " !";
            return false;
        }
        step = 3;
        std::string raw;
        if (!pop3.Retrieve(number, raw)) {
            error = std::string("Błąd pobierania wiadomości !"_w);
            return false;
        }
        step = 4;
        std::vector<std::string> lines;
        // "a", CR LF, CR LF, "b" gives the lines "a", "" and "b". A line end at the very end adds
        // no empty last line, as start then equals the size.
        for (std::size_t start = 0; start < raw.size();) {
            std::size_t end = raw.find("\r\n", start);
            if (end == std::string::npos) end = raw.size();
            lines.push_back(raw.substr(start, end - start));
            start = end + 2;
        }
        step = 5;
        TMimeMessage parsed;
        std::string parse_error;
        ParseMimeMessage(raw, true, parsed, parse_error);
        step = 6;
        int code_page = -1;
        DetectCharsetKind(parsed.charset, parsed.transfer_encoding, code_page);
        step = 7;
        // The whole message is in raw by now, so the POP3 session need not stay open during the
        // SMTP dialogue.
        pop3.Disconnect();
        step = 8;
        const TMimeHeaders& h = parsed.headers;
        TDateTime date = parsed.date;
        // A message without a usable date falls back to its Delivery-date field, read as GMT. If
        // that gives nothing either, the note's date stays blank.
        if (!(date > 0)) date = ParseMailDate(h.Get("Delivery-date") + (h.Has("Delivery-date") ? " GMT" : ""));
        auto list_text = [](const std::vector<TMimeAddress>& list) {
            std::string out;
            for (const TMimeAddress& a : list)
                out += (out.empty() ? "" : ", ") + (a.name.empty() ? a.address : a.name + " <" + a.address + ">");
            return out;
        };
        const AnsiString to_text = Utf8ToWin1250(DecodeHeaderText(list_text(parsed.to), h.Get("To")));
        const AnsiString cc_text = Utf8ToWin1250(DecodeHeaderText(list_text(parsed.cc), h.Get("Cc")));
        note = std::string("Wiadomość\r\n\r\nTemat: "_w) +
               WithoutControls(WideToWin1250(DecodeHeaderWide(h.Get("Subject")))) +
               "\r\nData: " + (date > 0 ? FormatDateTime("yyyy.mm.dd hh:nn:ss", date) : std::string()) +
               "\r\nDo: " + WithoutControls(to_text) + "\r\n" +
               (Trim(cc_text).empty() ? std::string() : "Dw: " + WithoutControls(cc_text)) + "\r\n\r\n" +
               std::string("Została przesłana na adresy: "_w);
        step = 9;
        const std::vector<std::string> message =
            RewriteForwardedMessage(lines, parsed, box.Smtp.EMAIL, sender_token, Now());

        step = 10;
        TSMTPSend smtp;
        ConfigureSmtpClient(smtp, box.Smtp.SMTP, box.Smtp.LOGINSMTP, box.Smtp.SSLSMTP, box.Smtp.PASWDSMTP);
        const TMailTlsDefaults tls = MailTlsDefaults();
        smtp.Tls.ca_file = box.Smtp.TlsCaFile.empty() ? tls.ca_file : box.Smtp.TlsCaFile;
        smtp.Tls.verify = !(box.Smtp.TlsNoVerify || tls.no_verify);
        if (!smtp.Login()) {
            error = "(10) " + std::to_string(smtp.Sock().LastError()) + ":" + Trim(smtp.Sock().LastErrorText());
            return false;
        }
        step = 11;
        // A true result from Login is not taken as proof of authentication, so that is checked
        // separately before any envelope command.
        if (!smtp.AuthDone()) {
            error = NotAuthenticatedText(11, smtp);
            return false;
        }
        step = 12;
        int64_t size = 0;
        // The 2 stands for the CR LF after each line: "ab" and an empty line count as 4 + 2 = 6.
        for (const std::string& line : message) size += static_cast<int64_t>(line.size()) + 2;
        if (!smtp.MailFrom(AddressPart(box.Smtp.EMAIL), size)) {
            error = SmtpErrorText(12, smtp, "");
            return false;
        }
        step = 13;
        const WideString from_name =
            parsed.from.empty() ? WideString() : Utf8ToWide(DecodeHeaderText(parsed.from[0].name, h.Get("From")));
        const std::string own = Trim(box.Smtp.EMAIL);
        std::string used;
        bool all_accepted = true;
        for (const std::string& address : SplitAddresses(forward_list, " \t,\r\n")) {
            step = 14;
            // Skips the mailbox's own address, so that the message is not sent back to where it
            // came from. The next test skips an address that appears in the writer's display name.
            // Both comparisons respect letter case.
            if (address.find(own) != std::string::npos) continue;
            if (!from_name.empty() && from_name.find(Win1250ToWide(address)) != WideString::npos) continue;
            // One refused recipient stops further MailTo calls, and the message then goes to
            // nobody.
            if (all_accepted) all_accepted = smtp.MailTo(address);
            used += "\r\n" + address;
        }
        step = 15;
        bool sent = false;
        if (all_accepted && !used.empty()) {
            // Recipients enter the note only when all were accepted and at least one was left
            // after skipping. This happens before the data is sent, so only the return value tells
            // whether it went through.
            note += used;
            step = 16;
            std::string log;
            sent = SendMessageData(smtp, message, log);
            // A send that returns false is reported as 18, one that throws as 16.
            step = 18;
            if (!sent) error = SmtpErrorText(18, smtp, log);
        } else {
            error = SmtpErrorText(15, smtp, "");
        }
        if (all_accepted) smtp.Quit();
        return sent;
    } catch (const std::exception& e) {
        error = "(" + std::to_string(step) + ") " + ExceptionText(e);
        return false;
    }
}

}  // namespace orvix
