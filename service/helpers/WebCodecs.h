// The URL, XML and JSON encodings the script functions and the task modules name, each a rule
// set of the text library's writers and readers with the errors those callers expect.
#pragma once

#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix {

AnsiString PercentEncodeReserved(std::string_view text);
// Byte by byte: letters, digits and "!$'()*-.@_" kept, a blank "+", every other byte "%XX".
AnsiString HTTPEncode(std::string_view bytes);
// The reverse ("%%" is one "%"); EConvertError for "%" with digits that are not hexadecimal or
// too few of them.
AnsiString HTTPDecode(std::string_view text);
AnsiString URLEncodeUTF8(std::string_view ansi);
AnsiString XMLEscape(std::string_view text);
AnsiString JSONEscapeString(std::string_view text);
// EConvertError when "\u" is not followed by four hexadecimal digits.
AnsiString JSONUnescapeString(std::string_view text);

}  // namespace orvix
