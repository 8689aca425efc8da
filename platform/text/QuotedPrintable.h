// Quoted-printable (RFC 2045) of mail bodies and the "Q" text of encoded words (RFC 2047). There is
// one way to write it; the readers differ in what they make of lower-case digits, soft line breaks,
// escapes that are not two digits and an "=" at the end, so each one passes its rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix {

struct TQuotedPrintableRules {
    // "=" with two characters after it that are not digits: all three vanish, they become one
    // blank, or the "=" stays and the two are read as text.
    enum class BadEscape { kDropped, kBlank, kKept };
    // "=" with fewer than two characters after it: ends the text, or stays.
    enum class ShortEnd { kEndsText, kKept };

    bool lower_case_digits = false;    // "=c4" is an escape too
    bool underscore_is_blank = false;  // "_" is a blank, as in encoded words
    // "=", blanks and TABs and then a line end (CR LF or LF) or the end of the text all vanish.
    // Without it only a well-formed escape is special.
    bool soft_breaks = false;
    BadEscape bad_escape = BadEscape::kDropped;
    ShortEnd short_end = ShortEnd::kEndsText;
};

// Upper-case digits only; soft line breaks and other malformed escapes vanish; an "=" with fewer
// than two characters after it ends the text.
inline constexpr TQuotedPrintableRules kQuotedPrintableBodyRules{};
// The same for the "Q" text of encoded words.
inline constexpr TQuotedPrintableRules kQuotedPrintableWordRules{.underscore_is_blank = true};
// The "Q" text of the wide header decoder's words: digits of either case, a bad escape a blank,
// an "=" near the end kept.
inline constexpr TQuotedPrintableRules kQuotedPrintableWordBlankRules{
    .lower_case_digits = true,
    .underscore_is_blank = true,
    .bad_escape = TQuotedPrintableRules::BadEscape::kBlank,
    .short_end = TQuotedPrintableRules::ShortEnd::kKept};
// The AI mailbox's bodies: digits of either case, soft breaks with blanks before the line end, any
// other "=" kept as text.
inline constexpr TQuotedPrintableRules kQuotedPrintableForgivingRules{
    .lower_case_digits = true,
    .soft_breaks = true,
    .bad_escape = TQuotedPrintableRules::BadEscape::kKept,
    .short_end = TQuotedPrintableRules::ShortEnd::kKept};
// The same for the "Q" text of the AI mailbox's encoded words.
inline constexpr TQuotedPrintableRules kQuotedPrintableForgivingWordRules{
    .lower_case_digits = true,
    .underscore_is_blank = true,
    .soft_breaks = true,
    .bad_escape = TQuotedPrintableRules::BadEscape::kKept,
    .short_end = TQuotedPrintableRules::ShortEnd::kKept};

std::string DecodeQuotedPrintable(std::string_view text, const TQuotedPrintableRules& rules);

// The lines of a text body: its line breaks (CR LF, LF or CR) end the lines, long lines get soft
// breaks at 76 characters, blanks at a line's end are escaped.
void AppendQuotedPrintable(std::string_view text, std::vector<std::string>& lines);
// Every byte as an escape ("=C4=84"), for finding the escaped form of known characters.
std::string EscapeQuotedPrintable(std::string_view bytes);

}  // namespace orvix
