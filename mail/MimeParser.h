// The service's MIME reader: a received message (or its header section alone, as TOP answers)
// into header fields, address lists and a flat list of parts in document order. Multipart
// containers are parts of their own, so a part's position is the one mail clients count; a
// message/rfc822 part is kept whole as an attachment. Input comes from outside: malformed mail
// gives a readable error or a best-effort reading, never a crash. Used by the message record
// conversion, the script mail readers and the auto-responder.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// Header fields in their order; values unfolded, encoded words kept as written.
class TMimeHeaders {
public:
    void Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
    // The first field of the name (letter case ignored); empty when there is none.
    std::string Get(std::string_view name) const;
    bool Has(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
    void Clear() { fields_.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// One item of an address list, as written (encoded words kept).
struct TMimeAddress {
    std::string name;
    std::string address;
};

enum class TMimePriority { kHighest, kHigh, kNormal, kLow, kLowest, kUnknown };
enum class TMimePartKind { kContainer, kText, kAttachment };

struct TMimePart {
    TMimeHeaders headers;
    std::string content_type = "text/plain";  // lower-case type/subtype
    std::string charset;                      // as written, quotes removed
    std::string transfer_encoding;            // lower-case
    std::string disposition;                  // lower-case "inline", "attachment" or empty
    AnsiString content_name;                  // the Content-Type name, decoded
    AnsiString file_name;                     // the Content-Disposition file name (else the Content-Type name), decoded
    std::string content_id;                   // as written, angle brackets included
    std::string body;                         // content after the transfer decoding, in its charset
    TMimePartKind kind = TMimePartKind::kText;
    int parent = -1;  // index of the enclosing multipart part, -1 at the top
};

struct TMimeMessage {
    TMimeHeaders headers;
    std::string content_type = "text/plain";
    std::string charset;
    std::string transfer_encoding;
    std::string body;  // the decoded body of a single-part text message
    std::vector<TMimePart> parts;
    std::vector<TMimeAddress> from, to, cc, bcc, reply_to;
    std::string message_id;  // as written
    TDateTime date = 0;      // local time; 0 when missing or unreadable
    TMimePriority priority = TMimePriority::kNormal;
    std::string receipt_to;  // Disposition-Notification-To

    void Clear() { *this = TMimeMessage(); }
};

// Parses raw message bytes (CR LF or LF line ends). With headers_only the body is not read.
// False with an error text for input that is not a message (nothing at all, a multipart body
// without a usable boundary, nesting past any real mail); `out` then holds what was read.
bool ParseMimeMessage(std::string_view raw, bool headers_only, TMimeMessage& out, std::string& error);

// An address list header into its items: commas (and semicolons) outside quotes, comments and
// angle brackets separate; groups give their members.
std::vector<TMimeAddress> ParseAddressList(std::string_view value);

// An RFC 5322 date into local time; 0 when it cannot be read.
TDateTime ParseMailDate(std::string_view text);

// The value of a parameter of a structured header ("type/sub; name=value; ..."), RFC 2231
// continuations and charsets applied, as Windows-1250 text. Empty when missing.
AnsiString MimeHeaderParam(std::string_view header_value, std::string_view param);

}  // namespace orvix
