// Helpers the AI client's units share: its own JSON text escaping, its number format and the
// log-line texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix::aiclient {

// Backslash escapes for b t n f r " / \, \uXXXX (upper-case hex) for other controls; the rest copied.
AnsiString Escape(std::string_view text);
// Six decimals, then trailing zeros dropped while more than 3 characters remain and the
// character before the last is not the point: 1.4, 0.0, -2.0, 0.05.
AnsiString FloatText(double value);

}  // namespace orvix::aiclient

#include <memory>

#include "json/uLkJSON.h"
#include "platform/rtl/CodePage.h"

namespace orvix::aiclient {

// Windows-1250 to UTF-16 and back (characters the code page lacks are dropped).
WideString ToWide(std::string_view ansi);
AnsiString FromWide(std::u16string_view text);
// UTF-8 to Windows-1250, characters the code page lacks dropped.
AnsiString FromUtf8(std::string_view utf8);
// The error text of an APIFormat value outside the known formats.
AnsiString UnknownFormatText(int api_format);
// The prompt without the generated sections (MEM, TOOLS, LINKS, TABLES, NOW, CONTEXT).
AnsiString StripPromptSections(const AnsiString& prompt);

// A model service's answer read as JSON with the memory of its values bounded (kAIAnswerMemoryFactor
// times [AI] HTTP_BODY_LIMIT). Null with the reader's error text when it does not read or would take
// more.
std::unique_ptr<TlkJSONbase> ParseAnswer(std::string_view utf8, AnsiString& error);

}  // namespace orvix::aiclient
