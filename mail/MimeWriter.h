// The one MIME writer of the service: a part tree with its headers encoded to the lines of a
// message (without line ends; the SMTP data phase adds CR LF and dot-stuffing). Text parts go
// out quoted-printable, files Base64. Every sender of the service composes through here.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvix {

// Named apart from the reader's part and message (MimeParser.h): one program links both.
struct TMimeOutPart {
    std::string content_type;  // "multipart/mixed", "text/plain", "image/png", ...
    std::string charset;       // text parts only
    std::string disposition;   // "attachment" or "inline" for file parts
    std::string file_name;     // UTF-8
    std::string content_id;    // without angle brackets
    std::string body;          // raw bytes of a leaf part
    std::vector<TMimeOutPart> parts;

    bool IsMultipart() const { return content_type.rfind("multipart/", 0) == 0; }
    TMimeOutPart& Add(TMimeOutPart part) {
        parts.push_back(std::move(part));
        return parts.back();
    }
};

struct TMimeOutMessage {
    // Name and a value ready for the wire (already RFC 2047-encoded where needed; folds as
    // CR LF and a blank allowed). The MIME headers of the root part follow these.
    std::vector<std::pair<std::string, std::string>> headers;
    TMimeOutPart root;
};

// The message as lines. Boundaries are `boundary_seed` with the part's number appended, so
// a fixed seed gives a fixed text.
std::vector<std::string> EncodeMimeMessage(const TMimeOutMessage& message, std::string_view boundary_seed);

// A fresh random boundary seed.
std::string NewBoundarySeed();

// The content type of a file name's extension; "application/octet-stream" when unknown.
std::string ContentTypeOfFile(std::string_view file_name);

}  // namespace orvix
