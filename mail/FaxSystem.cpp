/*
 * Turns a fax number into the address, subject and body of a gateway message, and edits HTML
 * bodies at marker strings. FaxAddress joins dialling code and number, has NormalizeFaxNumber
 * clean the result, and lets the kind decide whether it goes into the address or the subject.
 * ApplyHtmlAdditions is independent of that path and shares only the local text helpers. Nothing
 * is kept between calls.
 */
#include "mail/FaxSystem.h"

#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Win1250Upper(a[i]) != Win1250Upper(b[i])) return false;
    return true;
}

AnsiString WithRowId(std::string_view text, int64_t row_id) {
    static constexpr std::string_view kId = "$ID$";
    const std::string id = std::to_string(row_id);
    AnsiString out;
    std::size_t from = 0;
    // The search resumes behind each marker, so inserted digits are not scanned again:
    // "a$ID$b$ID$" with row 7 gives "a7b7".
    for (std::size_t at = text.find(kId); at != std::string_view::npos; at = text.find(kId, from)) {
        out.append(text.substr(from, at - from));
        out += id;
        from = at + kId.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

AnsiString TFaxSystem::KeepDialChars(std::string_view text) {
    AnsiString out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == 'W' || c == 'w') out += c;
    return out;
}

AnsiString TFaxSystem::RemoveAll(std::string_view text, std::string_view pattern) {
    // An empty pattern would match without moving i, and the loop below would never end.
    if (pattern.empty()) return AnsiString(text);
    AnsiString out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Near the end substr gives fewer characters than the pattern, which the size check in
        // SameIgnoringCase rejects. Text joined by a removal is not matched again: "aabb" without
        // "ab" leaves "ab".
        if (SameIgnoringCase(text.substr(i, pattern.size()), pattern)) {
            i += pattern.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

AnsiString TFaxSystem::StripPrefix(std::string_view text, std::string_view prefix) {
    // A blank prefix counts as none; any other is taken off once, at the front only.
    if (!TrimView(prefix).empty() && StartsWith(text, prefix)) return AnsiString(text.substr(prefix.size()));
    return AnsiString(text);
}

AnsiString TFaxSystem::EnsurePrefix(std::string_view text, std::string_view prefix) {
    if (StartsWith(text, prefix)) return AnsiString(text);
    return AnsiString(prefix) + AnsiString(text);
}

AnsiString TFaxSystem::NormalizeFaxNumber(int kind, std::string_view number, std::string_view sending_prefix,
                                          std::string_view country_prefix) {
    (void)kind;
    // Filtering comes first so that separators cannot hide the country prefix. With country prefix
    // "48" and sending prefix "0", "48 22-123" becomes "4822123", then "22123", then "022123".
    AnsiString digits = KeepDialChars(RemoveAll(RemoveAll(number, " "), "-"));
    return EnsurePrefix(StripPrefix(digits, country_prefix), sending_prefix);
}

AnsiString TFaxSystem::FaxAddress(int kind, const TFaxGateways& gateways, std::string_view dialling_code,
                                  std::string_view gateway_parameter, std::string_view sending_prefix,
                                  std::string_view country_prefix, std::string_view number, WideString& subject,
                                  WideString& body) {
    const AnsiString dialled = AnsiString(dialling_code) + AnsiString(number);
    const AnsiString normalized = NormalizeFaxNumber(kind, dialled, sending_prefix, country_prefix);
    auto fixed_gateway = [&](std::string_view address) {
        subject = Win1250ToWide(normalized);
        body = Win1250ToWide(gateway_parameter);
        return AnsiString(address);
    };
    switch (kind) {
        case 1:
            // Kind 1 leaves the caller's body as it was; kind 2 leaves both subject and body.
            subject = Win1250ToWide(normalized);
            return AnsiString(gateway_parameter);
        case 2:
            return normalized + "@" + AnsiString(gateway_parameter);
        case 3:
            return fixed_gateway(gateways.kind3);
        case 4:
            return fixed_gateway(gateways.kind4);
        case 5:
            return fixed_gateway(gateways.kind5);
        default:
            return {};
    }
}

void ApplyHtmlAdditions(std::string& html, std::string_view editor_marker, std::string_view head_content,
                        std::string_view closing_text, int64_t row_id) {
    const std::string head_marker = std::string(editor_marker) + "\r\n</head>\r\n";
    const std::string end_marker = std::string(editor_marker) + "</body></html>\r\n";
    if (const std::size_t at = html.find(head_marker); at != std::string::npos)
        html.replace(at, head_marker.size(), WithRowId(head_content, row_id) + "\r\n</head>\r\n");
    // The size test keeps the unsigned subtraction from wrapping round. Unlike the head marker,
    // this one must stand at the very end, and letter case is ignored.
    if (html.size() >= end_marker.size() &&
        SameIgnoringCase(std::string_view(html).substr(html.size() - end_marker.size()), end_marker)) {
        html.resize(html.size() - end_marker.size());
        html += WithRowId(closing_text, row_id) + "</body></html>\r\n";
    }
}

}  // namespace orvix
