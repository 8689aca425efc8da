// One table over every escaper of the service: each row of EscapeRows.h goes through each writer of
// XML, HTML, JSON, JavaScript strings and RFC 2047 words, each entity reader and each letter map
// between Windows-1250 and ISO-8859-2, and must give what tests/golden/platform_text/escapers.txt
// holds for it. The golden is the reference of every escaper's rules, so it is never rewritten from
// this code.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ai/data/tools/AIDataExport.h"
#include "dashboards/model/DashboardDefU.h"
#include "json/JSONSchema.h"
#include "json/uLkJSON.h"
#include "mail/PolishCharsets.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Report.h"
#include "platform/report/TextLayout.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "platform/text/JsonEscape16.h"
#include "scriptlib/html/HTMLBuilder.h"
#include "service/helpers/TextBuilder.h"
#include "service/helpers/WebCodecs.h"
#include "tests/platform/text/CodecTable.h"
#include "tests/platform/text/EscapeRows.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace orvix::escape_table {
namespace {

namespace rows = escape_rows;
using codec_table::Escape;

// What an escaper gives for a row; nothing for a row its caller never meets.
using Escaper = std::function<std::optional<std::string>(std::string_view)>;

struct NamedEscaper {
    std::string name;
    Escaper escape;
};

std::string Section(std::string_view kind, std::span<const std::string_view> inputs,
                    const std::vector<NamedEscaper>& escapers) {
    std::string out = "== " + std::string(kind) + "\n";
    for (const std::string_view row : inputs) {
        out += Escape(row) + "\n";
        for (const NamedEscaper& escaper : escapers) {
            const std::optional<std::string> result = escaper.escape(row);
            out += "  " + escaper.name + ": " + (result ? Escape(*result) : std::string("(not met)")) + "\n";
        }
    }
    return out;
}

// The text between the first `before` and the next `after`.
std::optional<std::string> Between(const std::string& text, std::string_view before, std::string_view after) {
    const std::size_t start = text.find(before);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t end = text.find(after, start + before.size());
    if (end == std::string::npos) return std::nullopt;
    return text.substr(start + before.size(), end - start - before.size());
}

std::vector<TAIDataOutColumn> OneColumn(std::string_view name) {
    TAIDataOutColumn column;
    column.name = AnsiString(name);
    return {column};
}

// The document information of a PDF/A file comes back in its metadata packet, which the writer
// leaves unfiltered. The brackets keep an empty text written.
std::optional<std::string> XmpSubject(std::string_view row) {
    if (row.find('\0') != std::string_view::npos) return std::nullopt;  // a C string ends there
    static const test::TempDir dir("escape-table");
    report::PdfOptions options;
    options.pdfa = true;
    options.compressed = false;
    options.subject = "[" + std::string(row) + "]";
    const std::string file = (dir.path / "subject.pdf").string();
    report::WritePdf(report::PreparedReport{}, options, file);
    std::ifstream in(file, std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<std::string> subject =
        Between(pdf, "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">[", "</rdf:li>");
    if (!subject || subject->empty()) return std::nullopt;
    return subject->substr(0, subject->size() - 1);
}

std::string MemoText(std::string_view row) {
    std::string text;
    for (const report::TextRun& run : report::ParseRuns(row, report::Font{}, true)) text += run.text;
    return text;
}

std::string WideUnits(std::u16string_view row) {
    std::string out;
    char unit[8];
    for (const char16_t c : row) {
        std::snprintf(unit, sizeof unit, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

std::string JsonWriter(std::u16string_view text) { return TlkJSON::AsString(NewString(text).get()); }

std::string XmlWriters() {
    std::vector<NamedEscaper> escapers = {
        {"HtmlEscape (AICommon)", [](std::string_view s) { return std::optional(HtmlEscape(s)); }},
        {"XMLEscape (DBWorkerUnit)", [](std::string_view s) { return std::optional(XMLEscape(s)); }},
        {"EscapeHTML (HTMLBuilder)",
         [](std::string_view s) { return std::optional(printouts::THTMLBuilder::EscapeHTML(s)); }},
        {"ContentProcess utf-8 (HTMLBuilder)",
         [](std::string_view s) {
             printouts::THTMLBuilder builder;
             builder.SetCharset("utf-8");
             return std::optional(builder.ContentProcess(s));
         }},
        {"XmlText (PdfWriter)", XmpSubject},
        {"AppendXmlText (AIDataExport)",
         [](std::string_view s) {
             return Between(AIDataExportText(TAIDataExportFormat::kXml, s, OneColumn("A"), {}), "<resultset view=\"",
                            "\" rows=\"0\">");
         }},
    };
    return Section("XML and HTML writers", rows::kText, escapers);
}

std::string EntityReaders() {
    return Section("Entity readers", rows::kEntities,
                   {{"ParseRuns (TextLayout)", [](std::string_view s) { return std::optional(MemoText(s)); }},
                    {"BirDecoded (BirLookup)",
                     [](std::string_view s) { return std::optional(DecodeEntities(s, kRegistryReplyEntityRules)); }}});
}

std::string JsonWriters() {
    std::vector<NamedEscaper> escapers = {
        {"JsonEscape (AICommon)", [](std::string_view s) { return std::optional(JsonEscape(s)); }},
        {"TAITextBuilder.AppendJsonString (AICommon)",
         [](std::string_view s) {
             TAITextBuilder builder(1);
             builder.AppendJsonString(s);
             return std::optional(builder.GetText());
         }},
        {"JsonStr (dashboards)", [](std::string_view s) { return std::optional(dashboards::JsonStr(s)); }},
        {"AppendJsonString (AIDataExport)",
         [](std::string_view s) {
             return Between(
                 AIDataExportText(TAIDataExportFormat::kJson, "v", OneColumn(s), std::vector<TStringList>(1)), "{",
                 ": null}");
         }},
        {"EscapeJson (JSONSchema)",
         [](std::string_view s) { return std::optional(JsonEscaped(s, kJsonWriterEscapeRules)); }},
        {"JSONEscapeString (DBWorkerUnit)", [](std::string_view s) { return std::optional(JSONEscapeString(s)); }},
        {"JSON writer (uLkJSON)", [](std::string_view s) { return std::optional(JsonWriter(Win1250ToWide(s))); }},
    };
    std::string out = Section("JSON writers", rows::kText, escapers);
    out += "== JSON writers of UTF-16 text\n";
    for (const std::u16string_view row : rows::kWide)
        out += WideUnits(row) + "\n  JSON writer (uLkJSON): " + Escape(JsonWriter(row)) + "\n";
    return out;
}

std::string ScriptWriters() {
    const std::vector<NamedEscaper> escapers = {
        {"JsEscape (MapTexts)", [](std::string_view s) { return std::optional(JsEscaped(s)); }}};
    return Section("JavaScript string writers", rows::kText, escapers) +
           Section("JavaScript string writers, UTF-8", rows::kUtf8, escapers);
}

std::string HeaderWriters() {
    std::vector<NamedEscaper> escapers;
    for (const std::string_view charset : rows::kHeaderCharsets) {
        escapers.push_back({"EncodeHeaderValue " + std::string(charset),
                            [charset](std::string_view s) { return std::optional(EncodeHeaderValue(s, charset)); }});
        escapers.push_back({"EncodeDisplayName " + std::string(charset),
                            [charset](std::string_view s) { return std::optional(EncodeDisplayName(s, charset)); }});
    }
    return Section("RFC 2047 writers", rows::kHeaderValues, escapers);
}

std::string LetterMaps() {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    const std::string_view inputs[] = {every_byte, rows::kText[16]};
    return Section("Letter maps between Windows-1250 and ISO-8859-2", inputs,
                   {{"Cp1250ToIso88592", [](std::string_view s) { return std::optional(Cp1250ToIso88592(s)); }},
                    {"Iso88592ToCp1250", [](std::string_view s) { return std::optional(Iso88592ToCp1250(s)); }}});
}

TEST(EscapeTable, EveryEscaperWithItsCallersRulesMatchesTheGoldenTable) {
    const std::string table =
        XmlWriters() + EntityReaders() + JsonWriters() + ScriptWriters() + HeaderWriters() + LetterMaps();
    EXPECT_TRUE(test::MatchesGolden("platform_text/escapers.txt", table));
}

// The JSON writer of UTF-16 text follows the rules as the 8-bit one does: for each rule set its
// output is the 8-bit writer's, in UTF-8. Rows with the bytes Windows-1250 leaves undefined are
// passed over: the code-page converter makes them "?", while the script function keeps their value.
template <TJsonEscapeRules kRules>
void ExpectTheWritersAgree(const char* rules_name) {
    for (const std::string_view row : rows::kText) {
        if (std::any_of(row.begin(), row.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80 &&
                       CodePointFromWin1250(static_cast<unsigned char>(c)) == 0;
            }))
            continue;
        SCOPED_TRACE(std::string(rules_name) + " " + Escape(row));
        const WideString wide = Win1250ToWide(row);
        std::string out(wide.size() * 6, '\0');
        out.resize(static_cast<std::size_t>(
            PutJsonEscaped16<kRules>(out.data(), wide.data(), wide.data() + wide.size()) - out.data()));
        EXPECT_EQ(out, Win1250ToUtf8(JsonEscaped(row, kRules)));
    }
}

TEST(EscapeTable, TheUtf16JsonWriterFollowsTheRulesOfThe8BitOne) {
    ExpectTheWritersAgree<kJsonEscapeRules>("kJsonEscapeRules");
    ExpectTheWritersAgree<kJsonFileEscapeRules>("kJsonFileEscapeRules");
    ExpectTheWritersAgree<kJsonWriterEscapeRules>("kJsonWriterEscapeRules");
    ExpectTheWritersAgree<kJsonAsciiEscapeRules>("kJsonAsciiEscapeRules");
}

}  // namespace
}  // namespace orvix::escape_table
