// Tokens of a separated text as the task modules and the script functions take them apart: the
// next token, the n-th one, a chunk of whole tokens; and the last position of a part. Texts are
// Windows-1250.
#pragma once

#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix {

AnsiString ReverseString(std::string_view text);
// 1-based position of the last occurrence, 0 when none.
int LastPos(std::string_view part, std::string_view text);
AnsiString PeekToken(std::string_view text, std::string_view separator);
// The text before the first separator; text keeps what follows it (or becomes empty).
AnsiString ExtractToken(AnsiString& text, std::string_view separator);
// The n-th token (from 1), trimmed; empty beyond the last one and for n below 1.
AnsiString GetToken(int n, std::string_view text, std::string_view separator);
// The longest run of whole tokens (with their separators) shorter than max_length, taken off
// the text; a first token longer than that is cut hard.
AnsiString TakeChunk(AnsiString& text, int max_length, std::string_view separator);

}  // namespace orvix
