// One table over the readers and writers that sit in the layers above platform/text's codecs: the
// script-end guards of HTML pages, the JSON string readers, the HTML entity reader of the text
// converter and the percent writers and reader. Each row goes through each of them and must give
// what tests/golden/platform_text/escape_readers.txt holds; the file is never rewritten from
// changed code, so a reader that moves keeps its rules.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/uLkJSON.h"
#include "mail/MimeWriter.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "platform/text/Hex.h"
#include "service/helpers/HtmlText.h"
#include "service/helpers/TextConversions.h"
#include "service/helpers/WebCodecs.h"
#include "tests/platform/text/CodecRows.h"
#include "tests/platform/text/CodecTable.h"
#include "tests/platform/text/EscapeRows.h"
#include "tests/support/Golden.h"

namespace orvix::reader_table {
namespace {

using codec_table::NamedReader;
using codec_table::Section;
using namespace std::string_view_literals;

using Bytes = std::optional<std::string>;

// Script text for the guards: closing tags in every case and spacing, cut short, comments.
constexpr std::string_view kScripts[] = {
    ""sv,
    "plain script"sv,
    "</script>"sv,
    "a</script>b</SCRIPT >c</ScRiPt\n>"sv,
    "</scrip"sv,
    "</script"sv,
    "<</script><//script>"sv,
    "x</style></div></"sv,
    "<!-- a --> <!--"sv,
    "\"<\\/script>\""sv,
    "</sc\xc5\xbcript></\xe2\x80\xa8"sv,
};

// JSON string bodies (the text after the opening quote): every escape, escapes cut short, bad
// \u digits, units Windows-1250 has and lacks, surrogate halves, an unknown escape, text after
// the closing quote.
constexpr std::string_view kJsonBodies[] = {
    ""sv,
    "plain\"after"sv,
    "\\\"\\\\\\/\\b\\f\\n\\r\\t\""sv,
    "\\'\\x\\a\\0"sv,
    "\\u0041\\u00e9\\u0105\\u017C\\u20AC\""sv,
    "\\u0081\\u0090\\u00ff\\u0100"sv,
    "\\ud83d\\ude00"sv,
    "\\u12"sv,
    "\\u12\"x"sv,
    "\\uZZZZ"sv,
    "\\u00G1tail"sv,
    "\\"sv,
    "a\\"sv,
    "Za\xbf\xf3\xb3\xe6 \\u0144"sv,
    "\\u0000end"sv,
};

// HTML entities for the text converter: named ones with and without a semicolon, numeric ones in
// both bases, the Windows-1252 range, out of range, surrogates, unknown names, long names.
constexpr std::string_view kHtmlEntities[] = {
    "&lt;&gt;&amp;&quot;&apos;&nbsp;|"sv,
    "&lt &gt &amp &quot &nbsp &apos &copy|"sv,
    "&copy;&reg;&euro;&ndash;&mdash;&hellip;&check;&Zdot;&zdot;&lstrok;"sv,
    "&Aogon;&aogon;&Eogon;&Sacute;&sacute;&Zacute;&nacute;&cacute;&oacute;"sv,
    "&#65;&#x42;&#X43;&#0068;&#x;&#;&#a"sv,
    "&#128;&#129;&#150;&#151;&#159;&#160;&#x9F;"sv,
    "&#xD800;&#xDFFF;&#x10FFFF;&#x110000;&#1114112;&#99999999999;&#0;"sv,
    "&#x1F600;&#128512"sv,
    "&unknown;&LT;&Amp;&abcdefghijklmnop;&copy1;"sv,
    "& &; &&amp; a&b"sv,
    "&#173;&shy;&#8203;&zwnj;x"sv,
};

Bytes Caught(const std::function<std::string()>& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        return "refused: " + std::string(e.what());
    }
}

std::string JsonAppendRead(std::string_view body) {
    std::size_t index = 0;
    AnsiString value;
    JsonAppendStringFrom(body, index, value);
    return value + " @" + std::to_string(index);
}

std::string JsonModelRead(std::string_view body) {
    std::string text = "[\"" + std::string(body);
    if (body.empty() || body.back() != '"') text += '"';
    text += "]";
    AnsiString error;
    const std::unique_ptr<TlkJSONbase> value = TlkJSON::ParseJsonUtf8(text, error);
    if (!value) return "refused: " + error;
    const auto* string = dynamic_cast<const TlkJSONstring*>(value->Child(0));
    return string != nullptr ? WideToUtf8(string->Value()) : std::string("(not a string)");
}

std::string DispositionOf(std::string_view file_name) {
    TMimeOutMessage message;
    message.root.content_type = "application/octet-stream";
    message.root.disposition = "attachment";
    message.root.file_name = std::string(file_name);
    for (const std::string& line : EncodeMimeMessage(message, "b"))
        if (line.rfind("Content-Disposition: ", 0) == 0) return line.substr(21);
    return "(none)";
}

std::string Table() {
    std::string out;
    const std::vector<NamedReader> guards = {
        {"EscapeScriptEnd (DashboardOffline)",
         [](std::string_view s) { return Bytes(ScriptEndEscaped(s, kScriptEndRules)); }},
        {"EscapeClosingTags (DashboardOffline)",
         [](std::string_view s) { return Bytes(ScriptEndEscaped(s, {.every_closing_tag = true})); }},
        {"QpUiEscapeScript (QpUiU)",
         [](std::string_view s) { return Bytes(ScriptEndEscaped(s, kScriptEndLettersKeptRules)); }}};
    out += Section("Script-end guards", kScripts, guards);
    out += Section("Script-end guards, text rows", escape_rows::kText, guards);
    out += Section(
        "JSON string readers", kJsonBodies,
        {{"JsonAppendStringFrom (AICommonUtf8)", [](std::string_view s) { return Bytes(JsonAppendRead(s)); }},
         {"JSONUnescapeString (DBWorkerUnit)",
          [](std::string_view s) { return Caught([s] { return JSONUnescapeString(s); }); }},
         {"JSON reader (uLkJSON)", [](std::string_view s) { return Caught([s] { return JsonModelRead(s); }); }}});
    out += Section("HTML entity reader", kHtmlEntities, {{"HtmlToText (AICommonUtf8)", [](std::string_view s) {
                                                              return Bytes(WideToUtf8(HtmlToText(Win1250ToWide(s))));
                                                          }}});
    const std::vector<NamedReader> percent_writers = {
        {"PercentEncodeReserved (DBWorkerUnit)", [](std::string_view s) { return Bytes(PercentEncodeReserved(s)); }},
        {"HTTPEncode (DBWorkerUnit)", [](std::string_view s) { return Bytes(HTTPEncode(s)); }},
        {"Parameter (MimeWriter)", [](std::string_view s) { return Bytes(DispositionOf(s)); }}};
    out += Section("Percent writers", codec_rows::kBytes, percent_writers);
    out += Section("Percent writers, text rows", escape_rows::kText, percent_writers);
    out += Section(
        "Percent readers", codec_rows::kPercent,
        {{"HTTPDecode (DBWorkerUnit)", [](std::string_view s) { return Caught([s] { return HTTPDecode(s); }); }},
         {"DecodePercent (Hex)", [](std::string_view s) { return Bytes(DecodePercent(s)); }}});
    return out;
}

TEST(ReaderTable, EveryReaderAndGuardWithItsCallersRulesMatchesTheGoldenTable) {
    EXPECT_TRUE(test::MatchesGolden("platform_text/escape_readers.txt", Table()));
}

}  // namespace
}  // namespace orvix::reader_table
