// One table over every reader and writer of the mail encodings: each row of CodecRows.h read by
// each reader (the shared codec with that caller's rules) must give what
// tests/golden/platform_text/codec_readers.txt holds for it. The golden is the reference of every
// caller's rules, so it is never rewritten from this code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ai/mailbox/AICommonMail.h"
#include "mail/MimeParser.h"
#include "mail/PolishCharsets.h"
#include "platform/rtl/DateTime.h"
#include "platform/text/Base64.h"
#include "platform/text/Hex.h"
#include "platform/text/QuotedPrintable.h"
#include "service/config/StoredPassword.h"
#include "service/helpers/WebCodecs.h"
#include "tests/platform/text/CodecRows.h"
#include "tests/platform/text/CodecTable.h"
#include "tests/platform/text/CodecTestSupport.h"
#include "tests/support/Golden.h"

namespace orvix {
namespace {

namespace rows = codec_rows;
using codec_table::NamedReader;
using codec_table::Section;

using Bytes = std::optional<std::string>;

NamedReader Base64Reader(const char* name, const TBase64Rules& rules) {
    return {name, [&rules](std::string_view s) { return Bytes(DecodeBase64(s, rules)); }};
}

NamedReader QuotedPrintableReader(const char* name, const TQuotedPrintableRules& rules) {
    return {name, [&rules](std::string_view s) { return Bytes(DecodeQuotedPrintable(s, rules)); }};
}

NamedReader HexReader(const char* name, const THexRules& rules) {
    return {name, [&rules](std::string_view s) {
                std::string bytes;
                return HexToBin(s, rules, bytes) ? Bytes(bytes) : std::nullopt;
            }};
}

// Each digit's value as one character, "-" for a character that is none.
Bytes DigitValues(std::string_view row) {
    std::string out;
    for (const char c : row) out += HexDigitValue(c) < 0 ? '-' : kHexDigitsLower[HexDigitValue(c)];
    return out;
}

Bytes Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

Bytes Date(TDateTime date) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(date, year, month, day);
    DecodeTime(date, hour, minute, second, msec);
    char text[96];
    std::snprintf(text, sizeof text, "%a %04d-%02d-%02d %02d:%02d:%02d", static_cast<double>(date), year, month, day,
                  hour, minute, second);
    return std::string(text);
}

std::string Table() {
    std::string out;
    out += Section(
        "Base64 readers", rows::kBase64,
        {Base64Reader("DecodeBase64Lenient", kBase64BodyRules), Base64Reader("DecodeBase64Word", kBase64WordRules),
         Base64Reader("DecodeWordBytes B", kBase64WordGroupRules),
         Base64Reader("AIMailBase64Decode", kBase64PiecesRules), Base64Reader("Base64Decode", kBase64ScriptRules)});
    out += Section("Base64 writers", rows::kBytes,
                   {{"EncodeBase64", [](std::string_view s) { return Bytes(EncodeBase64(s)); }},
                    {"Base64Encode", [](std::string_view s) { return Bytes(EncodeBase64(s)); }},
                    {"AppendBase64", [](std::string_view s) {
                         std::vector<std::string> lines;
                         AppendBase64(s, lines);
                         return Lines(lines);
                     }}});
    out += Section("Quoted-printable readers", rows::kQuotedPrintable,
                   {QuotedPrintableReader("DecodeQuotedPrintable", kQuotedPrintableBodyRules),
                    QuotedPrintableReader("DecodeEncodedWords Q", kQuotedPrintableWordRules),
                    QuotedPrintableReader("DecodeWordBytes Q", kQuotedPrintableWordBlankRules),
                    QuotedPrintableReader("AIMailQuotedPrintableDecode", kQuotedPrintableForgivingRules),
                    QuotedPrintableReader("AIMailQuotedPrintableDecode _", kQuotedPrintableForgivingWordRules)});
    out += Section("Quoted-printable writers", rows::kBytes,
                   {{"AppendQuotedPrintable",
                     [](std::string_view s) {
                         std::vector<std::string> lines;
                         AppendQuotedPrintable(s, lines);
                         return Lines(lines);
                     }},
                    {"QuotedPrintableForm", [](std::string_view s) { return Bytes(EscapeQuotedPrintable(s)); }}});
    out += Section("Percent readers", rows::kPercent,
                   {{"PercentDecode", [](std::string_view s) { return Bytes(DecodePercent(s)); }}});
    out += Section("Percent writers", rows::kBytes,
                   {{"PercentEncodeReserved", [](std::string_view s) { return Bytes(PercentEncodeReserved(s)); }},
                    {"URLEncodeUTF8", [](std::string_view s) { return Bytes(URLEncodeUTF8(s)); }}});
    static constexpr std::string_view kDigitRows[] = {"0123456789", "ABCDEFGHIJ", "abcdefghij",
                                                      " !/:@[`{\x7f\x80\xff\x00xX"};
    std::vector<NamedReader> digit_readers;
    for (const char* name : {"HexValue (PolishCharsets)", "HexDigit (MimeParser)", "HexValue (AICommonMail)",
                             "HexValue (StoredPassword)", "HexDigit (uLkJSONIO)"})
        digit_readers.push_back({name, DigitValues});
    digit_readers.push_back({"IsHexDigit (DBWorkerUnit)", [](std::string_view s) {
                                 std::string out;
                                 for (const char c : s) out += HexDigitValue(c) < 0 ? '-' : '0';
                                 return Bytes(out);
                             }});
    out += Section("Hexadecimal digits", kDigitRows, digit_readers);
    out += Section("Hexadecimal readers", rows::kHex,
                   {HexReader("ParseHex", kStoredPasswordHexRules), HexReader("Unhex", kHexUpperCaseRules)});
    out += Section("Hexadecimal writers", rows::kBytes,
                   {{"AIMbxUidlKey", [](std::string_view s) { return Bytes(BinToHex(s)); }},
                    {"Hex", [](std::string_view s) { return Bytes(BinToHex(s)); }}});
    out +=
        Section("Encoded-word readers", rows::kHeaders,
                {{"DecodeEncodedWords", [](std::string_view s) { return Bytes(DecodeEncodedWords(s)); }},
                 {"DecodeHeaderWide", [](std::string_view s) { return Bytes(WideToUtf8(DecodeHeaderWide(s))); }},
                 {"DecodeMailHeader", [](std::string_view s) { return Bytes(DecodeMailHeader(s)); }},
                 {"DecodeHeaderText", [](std::string_view s) { return Bytes(DecodeHeaderText(s, s)); }},
                 {"AIMailDecodeHeader", [](std::string_view s) { return Bytes(WideToUtf8(AIMailDecodeHeader(s, 0))); }},
                 {"AIMailDecodeHeader 28592",
                  [](std::string_view s) { return Bytes(WideToUtf8(AIMailDecodeHeader(s, kCodePageIso88592))); }}});
    out += Section("Mail-date readers", rows::kDates,
                   {{"ParseMailDate", [](std::string_view s) { return Date(ParseMailDate(s)); }},
                    {"AIMailParseDate", [](std::string_view s) { return Date(AIMailParseDate(s)); }}});
    return out;
}

TEST(CodecTable, EveryReaderWithItsCallersRulesMatchesTheGoldenTable) {
    const codec_table::CentralEuropeanTime zone;  // the zone of the golden file's local times
    EXPECT_TRUE(test::MatchesGolden("platform_text/codec_readers.txt", Table()));
}

}  // namespace
}  // namespace orvix
