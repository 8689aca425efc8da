/*
 * Splits, joins, cleans and encodes the program's 8-bit texts and looks up entries in a sorted
 * string list. Positions passed between the token functions are 1-based, with 0 for "not found".
 * ExtractToken shortens the caller's text as it reads, and GetToken and TakeChunk are built on it,
 * while PeekToken looks without taking. The encoders and decoders hand the work to shared routines
 * steered by rule sets, and the decoders turn a refusal into EConvertError.
 */
#include "service/helpers/DBWorkerUnit.h"

#include <string>
#include <utility>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "platform/text/Hex.h"

namespace orvix {

namespace {

bool IsAddressChar(char c) { return IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_'; }

}  // namespace

AnsiString ReverseString(std::string_view text) { return AnsiString(text.rbegin(), text.rend()); }

// Searches the reversed text for the reversed part and converts the position back. For "ab" in
// "abcab" the reversed search finds 1, and 5 - 2 - 1 + 2 gives 4.
int LastPos(std::string_view part, std::string_view text) {
    const int p = Pos(ReverseString(part), ReverseString(text));
    if (p == 0) return 0;
    return static_cast<int>(text.size()) - static_cast<int>(part.size()) - p + 2;
}

AnsiString PeekToken(std::string_view text, std::string_view separator) {
    const int p = Pos(separator, text);
    return p == 0 ? AnsiString(text) : AnsiString(text.substr(0, static_cast<size_t>(p - 1)));
}

AnsiString ExtractToken(AnsiString& text, std::string_view separator) {
    const int p = Pos(separator, text);
    // Without a separator the whole text is the token and the source is left empty. "a" and "a;"
    // therefore end alike, and the caller can't see the trailing separator.
    if (p == 0) return std::exchange(text, AnsiString());
    AnsiString token = text.substr(0, static_cast<size_t>(p - 1));
    text.erase(0, static_cast<size_t>(p - 1) + separator.size());
    return token;
}

// Tokens count from 1 and are trimmed: number 2 of "a; b ;c" is "b". A number below 1 or past the
// last token gives an empty text.
AnsiString GetToken(int n, std::string_view text, std::string_view separator) {
    AnsiString rest(text), token;
    for (int i = 0; i < n; ++i) token = Trim(ExtractToken(rest, separator));
    return token;
}

// Takes the next piece off the front of the text, preferring to break at separators; the separator
// at a break is dropped. Callers that loop until the text is empty need a positive max_length, as
// with zero a call can take nothing.
AnsiString TakeChunk(AnsiString& text, int max_length, std::string_view separator) {
    if (static_cast<int>(text.size()) <= max_length) return std::exchange(text, AnsiString());
    // A first token longer than the limit can't be kept whole, so it is cut at exactly max_length
    // characters and its rest stays for the next call.
    if (static_cast<int>(PeekToken(text, separator).size()) > max_length) {
        const size_t cut = static_cast<size_t>(std::max(max_length, 0));
        AnsiString chunk = text.substr(0, cut);
        text.erase(0, cut);
        return chunk;
    }
    AnsiString chunk = ExtractToken(text, separator);
    // Tokens are added while the result stays strictly below the limit. "aa,bb,cc" with limit 6
    // gives "aa,bb" (5 characters) and leaves "cc", since adding it would make 8.
    while (!Trim(text).empty() &&
           static_cast<int>(chunk.size() + separator.size() + PeekToken(text, separator).size()) < max_length)
        chunk += AnsiString(separator) + ExtractToken(text, separator);
    return chunk;
}

AnsiString JoinNonEmpty(std::string_view first, std::string_view second, std::string_view separator) {
    if (!first.empty() && !second.empty()) return AnsiString(first) + AnsiString(separator) + AnsiString(second);
    return AnsiString(first.empty() ? second : first);
}

AnsiString JoinListWithCommas(const TStringList* list) {
    AnsiString out;
    if (!list) return out;
    for (int i = 0; i < list->Count(); ++i) {
        if (i > 0) out += ',';
        out += (*list)[i];
    }
    return out;
}

// Joins the items from position on with commas and moves position past them, so a caller can
// repeat the call until it returns False. Mode 0 limits the number of items, mode 1 the length of
// the text.
bool JoinListRange(const TStringList* list, int limit, int mode, AnsiString& text, int& position) {
    if (!list || list->Count() == 0 || position < 0 || position >= list->Count()) return false;
    text.clear();
    if (mode != 0 && mode != 1) return false;
    int index = position;
    if (mode == 0) {
        // A limit below one would never move the position on.
        const int take = std::max(limit, 1);
        for (; index < list->Count() && index < position + take; ++index) text += (*list)[index] + ",";
        // The position may pass the end of the list: five items taken two at a time move it to 2,
        // 4 and 6, and the next call returns False.
        position += take;
    } else {
        // The first item is taken even when it alone is longer than the limit, for the same reason.
        for (; index < list->Count(); ++index) {
            // The text already ends in a comma here, so the sum is the exact joined length: "ab,"
            // plus "cd" is 5 and still fits a limit of 5.
            if (index > position && static_cast<int>(text.size() + (*list)[index].size()) > limit) break;
            text += (*list)[index] + ",";
        }
        position = index;
    }
    if (!text.empty()) text.pop_back();
    return true;
}

void SplitIntoChunks(const TStringList& list, int max_items, int max_length, std::vector<TStringList>& lists,
                     std::string_view suffix, std::string_view prefix) {
    // New lists are added behind those already in the vector, and one is added even when the
    // source has no items.
    lists.emplace_back();
    size_t text_length = 0;  // the current list's Text: each line with CR LF
    for (int i = 0; i < list.Count(); ++i) {
        const AnsiString item = AnsiString(prefix) + list[i] + AnsiString(suffix);
        // The new item counts without its own line end, the earlier ones with theirs. With a limit
        // of 10 and items of 4, the second gives 6 + 4 and fits; the third gives 12 + 4 and opens
        // a new list.
        if (static_cast<int>(text_length + item.size()) > max_length || lists.back().Count() >= max_items) {
            lists.emplace_back();
            text_length = 0;
        }
        lists.back().Add(item);
        text_length += item.size() + 2;
    }
}

AnsiString CleanEmailAddress(std::string_view text) {
    AnsiString s(text);
    for (size_t quote = s.find("\"@"); quote != AnsiString::npos; quote = s.find("\"@")) s.erase(quote, 1);
    const size_t at = s.rfind('@');
    if (at == AnsiString::npos) return {};
    size_t start = at;
    while (start > 0 && IsAddressChar(s[start - 1])) --start;
    if (start == at) return {};
    size_t end = at + 1;
    while (end < s.size() && IsAddressChar(s[end])) ++end;
    return s.substr(start, end - start);
}

bool NormalizePhone9(AnsiString& number, std::string_view prefix) {
    AnsiString digits;
    for (char c : number)
        if (c != ' ' && c != '\t' && c != '-' && c != '.' && c != '+' && c != '_') digits += c;
    // Keeping the last nine characters drops a country code: "+48 601-234-567" is first reduced to
    // "48601234567", then to "601234567".
    if (digits.size() > 9) digits.erase(0, digits.size() - 9);
    int32_t value = 0;
    const bool valid = digits.size() == 9 && TryStrToInt(digits, value) && IntToStr(value) == digits;
    number = AnsiString(prefix) + digits;
    return valid;
}

AnsiString PercentEncodeReserved(std::string_view text) { return PercentEncoded(text, kReservedPercentRules); }

AnsiString HTTPEncode(std::string_view bytes) { return PercentEncoded(bytes, kFormPercentRules); }

AnsiString HTTPDecode(std::string_view text) {
    AnsiString out;
    std::size_t refused_at = 0;
    if (!DecodePercent(text, TPercentDecodeRules{.plus_as_space = true, .double_percent = true}, out, refused_at)) {
        // With two characters after the refused one, the message quotes them as a bad hex number;
        // otherwise the sequence is cut short and the message gives its 1-based position. "a%zz"
        // takes the first way, "a%4" the second.
        if (refused_at + 2 < text.size())
            throw EConvertError("'$" + AnsiString(text.substr(refused_at + 1, 2)) + "' is not a valid integer value");
        throw EConvertError("Error decoding URL style (%XX) encoded string at position " +
                            std::to_string(refused_at + 1));
    }
    return out;
}

// The conversion must come before the encoding, so that the percent sequences stand for UTF-8
// bytes and not for Windows-1250 ones.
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

AnsiString FormatCorrespondenceHeader(std::string_view body, std::string_view number, std::string_view addressee,
                                      bool has_attachments, TDateTime date, std::string_view subject) {
    const AnsiString body_text = Utf8OrAnsiToWin1250(body);
    const AnsiString subject_text = Utf8OrAnsiToWin1250(subject);
    AnsiString text = AnsiString(
                          "Korespondencja nr: $NR$ z $DATA$\r\n"
                          "OD/DO: $ADRESAT$, wiadomość zawiera załączniki: $ZALACZNIKI$\r\n"
                          "Temat: $TEMAT$\r\n"_w) +
                      AnsiString(60, '_') + "\r\n\r\n$TRESC$";
    text = StringReplace(text, "$NR$", number, rfReplaceAll);
    text = StringReplace(text, "$DATA$", FormatDateTime("hh:nn dd.mm.yyyy", date), rfReplaceAll);
    text = StringReplace(text, "$ADRESAT$", addressee, rfReplaceAll);
    text = StringReplace(text, "$ZALACZNIKI$", has_attachments ? "tak" : "nie", rfReplaceAll);
    text = StringReplace(text, "$TEMAT$", subject_text, rfReplaceAll);
    // The body is inserted last, so that markers occurring in it aren't replaced by the steps
    // above.
    text = StringReplace(text, "$TRESC$", body_text, rfReplaceAll);
    return text;
}

// Binary search for the first item not less than the text, so the list must already be in
// CompareStr order. With duplicates the index is that of the first; on a miss it is the place to
// insert: "b" in "a", "c" gives False and 1.
bool TStringListExt::Find(std::string_view text, int& index) const {
    int lo = 0, hi = Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (CompareStr((*this)[mid], text) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < Count() && CompareStr((*this)[lo], text) == 0;
}

}  // namespace orvix
