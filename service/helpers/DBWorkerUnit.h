// Text and list helpers of the task modules, the mail code and the script functions: tokens,
// joins and chunks of lists, address and phone clean-up, URL, XML and JSON encodings, the
// correspondence header text. Texts are Windows-1250.
#pragma once

#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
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

AnsiString JoinNonEmpty(std::string_view first, std::string_view second, std::string_view separator);
AnsiString JoinListWithCommas(const TStringList* list);
// Mode 0: up to limit items from position; mode 1: items while the text stays within limit
// characters. Both take at least one item, so a caller's loop always advances.
bool JoinListRange(const TStringList* list, int limit, int mode, AnsiString& text, int& position);
// Cuts a list into lists of at most max_items items and max_length characters of text,
// each item written as prefix + item + suffix.
void SplitIntoChunks(const TStringList& list, int max_items, int max_length, std::vector<TStringList>& lists,
                     std::string_view suffix, std::string_view prefix);

AnsiString CleanEmailAddress(std::string_view text);
bool NormalizePhone9(AnsiString& number, std::string_view prefix);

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

AnsiString FormatCorrespondenceHeader(std::string_view body, std::string_view number, std::string_view addressee,
                                      bool has_attachments, TDateTime date, std::string_view subject);

// A list searched by ordinal (byte) comparison and never sorted by itself: setting Sorted
// keeps the order, and SortList sorts with the list's ordinary comparison.
class TStringListExt : public TStringList {
public:
    bool Find(std::string_view text, int& index) const override;
    void Sort() override {}
    void SortList() { TStringList::Sort(); }
};

}  // namespace orvix
