/*
 * Binds each named encoding to a fixed rule set of the text library. The two decoders turn a
 * refused reading into EConvertError, using the index the reader stopped at.
 */
#include "service/helpers/WebCodecs.h"

#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"

namespace orvix {

AnsiString PercentEncodeReserved(std::string_view text) { return PercentEncoded(text, kReservedPercentRules); }

AnsiString HTTPEncode(std::string_view bytes) { return PercentEncoded(bytes, kFormPercentRules); }

AnsiString HTTPDecode(std::string_view text) {
    AnsiString out;
    std::size_t refused_at = 0;
    if (!DecodePercent(text, TPercentDecodeRules{.plus_as_space = true, .double_percent = true}, out, refused_at)) {
        // Two characters after the "%" are quoted; with fewer left the 1-based position is told
        // instead, so "a%4" reports 2.
        if (refused_at + 2 < text.size())
            throw EConvertError("'$" + AnsiString(text.substr(refused_at + 1, 2)) + "' is not a valid integer value");
        throw EConvertError("Error decoding URL style (%XX) encoded string at position " +
                            std::to_string(refused_at + 1));
    }
    return out;
}

// Conversion comes first, so one Windows-1250 letter such as "ą" becomes two escapes, for the
// UTF-8 bytes C4 and 85.
AnsiString URLEncodeUTF8(std::string_view ansi) { return HTTPEncode(Win1250ToUtf8(ansi)); }

AnsiString XMLEscape(std::string_view text) { return XmlEscaped(text, kXmlEscapeRules); }

AnsiString JSONEscapeString(std::string_view text) { return JsonEscaped(text, kJsonAsciiEscapeRules); }

AnsiString JSONUnescapeString(std::string_view text) {
    AnsiString out;
    std::size_t index = 0;
    if (!ReadJsonString(text, index, kJsonUnescapeRules, out))
        throw EConvertError("'$" + AnsiString(text.substr(index, 4)) + "' is not a valid integer value");
    return out;
}

}  // namespace orvix
