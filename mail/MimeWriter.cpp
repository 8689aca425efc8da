#include "mail/MimeWriter.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "platform/rtl/Ascii.h"
#include "platform/text/Base64.h"
#include "platform/text/Hex.h"
#include "platform/text/QuotedPrintable.h"

namespace orvix {

namespace {

bool IsPrintableAscii(char c) { return c >= 0x20 && c < 0x7F; }

// A value for a header parameter: printable ASCII without quotes or backslashes stays a quoted
// string; anything else becomes an RFC 2231 extended value in UTF-8.
std::string Parameter(std::string_view name, std::string_view value) {
    const bool plain =
        std::all_of(value.begin(), value.end(), [](char c) { return IsPrintableAscii(c) && c != '"' && c != '\\'; });
    if (plain) return "; " + std::string(name) + "=\"" + std::string(value) + "\"";
    return "; " + std::string(name) + "*=utf-8''" + PercentEncoded(value, kMimeParameterPercentRules);
}

std::string SafeToken(std::string_view text) {
    std::string out;
    for (char c : text)
        if (IsPrintableAscii(c) && c != '<' && c != '>' && c != ' ') out += c;
    return out;
}

void AppendHeader(std::string_view name, std::string_view value, std::vector<std::string>& lines) {
    // Values arrive folded with CR LF; each fold is a line of its own on the wire. A lone CR or
    // LF is never passed on, so no value can start a header of its own.
    std::string line = std::string(name) + ": ";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' && i + 2 < value.size() && value[i + 1] == '\n' &&
            (value[i + 2] == ' ' || value[i + 2] == '\t')) {
            lines.push_back(std::move(line));
            line.clear();
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') continue;
        line += c;
    }
    lines.push_back(std::move(line));
}

class Encoder {
public:
    Encoder(std::string_view seed, std::vector<std::string>& lines) : seed_(seed), lines_(lines) {}

    void PartHeaders(const TMimeOutPart& part, const std::string& boundary) {
        std::string type = part.content_type;
        if (part.IsMultipart()) {
            type += ";\r\n\tboundary=\"" + boundary + "\"";
        } else {
            if (!part.charset.empty()) type += "; charset=" + SafeToken(part.charset);
            if (!part.file_name.empty()) type += Parameter("name", part.file_name);
        }
        AppendHeader("Content-Type", type, lines_);
        if (part.IsMultipart()) return;
        AppendHeader("Content-Transfer-Encoding", part.charset.empty() ? "base64" : "quoted-printable", lines_);
        if (!part.disposition.empty()) {
            AppendHeader("Content-Disposition",
                         part.disposition + (part.file_name.empty() ? "" : Parameter("filename", part.file_name)),
                         lines_);
        }
        if (!part.content_id.empty()) AppendHeader("Content-ID", "<" + SafeToken(part.content_id) + ">", lines_);
    }

    void Body(const TMimeOutPart& part, const std::string& boundary) {
        if (!part.IsMultipart()) {
            if (part.charset.empty()) {
                AppendBase64(part.body, lines_);
            } else {
                AppendQuotedPrintable(part.body, lines_);
            }
            return;
        }
        lines_.emplace_back("This is a multi-part message in MIME format.");
        for (const TMimeOutPart& child : part.parts) {
            lines_.emplace_back();
            lines_.push_back("--" + boundary);
            const std::string child_boundary = NextBoundary();
            PartHeaders(child, child_boundary);
            lines_.emplace_back();
            Body(child, child_boundary);
        }
        lines_.emplace_back();
        lines_.push_back("--" + boundary + "--");
    }

    std::string NextBoundary() { return "=_" + seed_ + "_" + std::to_string(++count_); }

private:
    std::string seed_;
    std::vector<std::string>& lines_;
    int count_ = 0;
};

}  // namespace

std::vector<std::string> EncodeMimeMessage(const TMimeOutMessage& message, std::string_view boundary_seed) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : message.headers) AppendHeader(name, value, lines);
    Encoder encoder(boundary_seed, lines);
    const std::string boundary = encoder.NextBoundary();
    encoder.PartHeaders(message.root, boundary);
    lines.emplace_back();
    encoder.Body(message.root, boundary);
    return lines;
}

std::string NewBoundarySeed() {
    std::random_device device;
    std::string seed;
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = device();
        for (int k = 0; k < 8; ++k) seed += kHexDigits[(v >> (4 * k)) & 15];
    }
    return seed;
}

std::string ContentTypeOfFile(std::string_view file_name) {
    struct Entry {
        const char* extension;
        const char* type;
    };
    static const Entry kTypes[] = {
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"svg", "image/svg+xml"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"txt", "text/plain"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"csv", "text/csv"},
        {"xml", "application/xml"},
        {"json", "application/json"},
        {"doc", "application/msword"},
        {"xls", "application/vnd.ms-excel"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"rtf", "application/rtf"},
        {"eml", "message/rfc822"},
    };
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const std::string extension = AsciiLowerCase(file_name.substr(dot + 1));
    for (const Entry& e : kTypes)
        if (extension == e.extension) return e.type;
    return "application/octet-stream";
}

}  // namespace orvix
