// Every reader of text that comes from outside the program (a script's filter, a peer's JSON, a
// template's expressions, a dashboard's texts, a mail message, the registry store) given input
// nested a hundred thousand deep: an error that says so, or a result, and never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "dashboards/format/DashFormat.h"
#include "json/uLkJSON.h"
#include "mail/MimeParser.h"
#include "platform/registry/Registry.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/DataSetFilter.h"
#include "service/helpers/TextBuilder.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

constexpr int kDeep = 100000;

std::string Repeat(std::string_view piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// What a reader made of the input: its error, or what it gave.
std::string Filter(const std::string& text) {
    try {
        scriptclasses::FilterExpression e(text, [](std::string_view name) { return name == "ID" ? 0 : -1; });
        return "parsed";
    } catch (const script::ScriptError& error) {
        return error.class_name() + ": " + error.message();
    }
}

std::string Json(const std::string& text) {
    AnsiString error;
    return TlkJSON::ParseJson(text, 65001, error) ? "parsed" : Win1250ToUtf8(error);
}

std::string TemplateExpression(const std::string& expression) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport ScriptText.Text=\"begin end.\">"
        "<TfrxReportPage Name=\"P\"><TfrxReportTitle Name=\"T\" Height=\"20\" Top=\"10\">"
        "<TfrxMemoView Name=\"M\" Width=\"600\" Height=\"20\" Text=\"[" +
        expression + "]\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
    report::Report r(nullptr);
    r.Prepare(report::ReadTemplate(xml));
    return r.ErrorText();
}

std::string MailHtml(const std::string& markdown) {
    TAITextBuilder builder(16);
    dashboards::MarkdownToMailHtml(builder, markdown);
    return builder.GetText();
}

std::string Mime(int depth) {
    std::string raw;
    for (int i = 0; i < depth; ++i)
        raw += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" + std::to_string(i) +
               "\r\n";
    raw += "Content-Type: text/plain\r\n\r\ntekst\r\n";
    for (int i = depth - 1; i >= 0; --i) raw += "--b" + std::to_string(i) + "--\r\n";
    TMimeMessage message;
    std::string error;
    return ParseMimeMessage(raw, false, message, error) ? "parsed" : error;
}

TEST(DeepInput, EveryReaderEndsWithAnErrorOrAResult) {
    test::TempDir dir("orvix-deep");
    struct Case {
        const char* name;
        std::function<std::string()> read;
        std::string expected;  // found in what the reader gave
    };
    const std::string filter_error = "EDatabaseError: Filter expression nested too deeply";
    const Case kCases[] = {
        {"filter: parentheses", [] { return Filter(Repeat("(", kDeep) + "ID = 1" + Repeat(")", kDeep)); },
         filter_error},
        {"filter: minus signs", [] { return Filter("ID = " + Repeat("-", kDeep) + "1"); }, filter_error},
        {"filter: NOT", [] { return Filter(Repeat("NOT ", kDeep) + "ID = 1"); }, filter_error},
        {"filter: functions", [] { return Filter("ID = " + Repeat("UPPER(", kDeep) + "1" + Repeat(")", kDeep)); },
         filter_error},
        {"filter: a chain of additions", [] { return Filter("ID = 1" + Repeat(" + 1", kDeep)); }, filter_error},
        {"JSON: lists", [] { return Json(Repeat("[", kDeep) + Repeat("]", kDeep)); },
         "przekroczona maksymalna głębokość zagnieżdżenia (512)"},
        {"JSON: objects", [] { return Json(Repeat("{\"a\":", kDeep) + "1" + Repeat("}", kDeep)); },
         "przekroczona maksymalna głębokość zagnieżdżenia (512)"},
        // A data view's query arrives as JSON: conditions nested in "exists" end at the same bound.
        {"JSON: a data view's nested conditions",
         [] {
             return Json(
                 "{\"filters\":" +
                 Repeat("[{\"op\":\"exists\",\"column\":\"ID\",\"view\":\"V\",\"on\":\"ID\",\"filters\":", kDeep) +
                 "[]" + Repeat("}]", kDeep) + "}");
         },
         "przekroczona maksymalna głębokość zagnieżdżenia (512)"},
        {"template expression: parentheses",
         [] { return TemplateExpression(Repeat("(", kDeep) + "1" + Repeat(")", kDeep)); },
         "Expression or statement nested too deeply"},
        {"template expression: calls",
         [] { return TemplateExpression(Repeat("IntToStr(StrToInt(", kDeep) + "1" + Repeat("))", kDeep)); },
         "Expression or statement nested too deeply"},
        {"mail markdown: links and bold",
         [] { return MailHtml(Repeat("[**`", kDeep) + "x" + Repeat("`**](http://a)", kDeep)); }, "x"},
        {"dashboard template: braces",
         [] { return dashboards::ExpandTemplate(Repeat("{{{", kDeep) + "A" + Repeat("}}}", kDeep), nullptr); }, "A"},
        {"MIME: nested multiparts", [] { return Mime(kDeep); }, "The message nests multipart bodies too deeply"},
        {"registry store: a key of many levels",
         [&dir] {
             RegistryStore store(dir.path / "rejestr.txt");
             const std::string key = Repeat("Poziom\\", kDeep) + "Ostatni";
             std::string error;
             if (!store.Write(HKEY_LOCAL_MACHINE, key, "Wartosc", {RegType::String, "jest"}, &error)) return error;
             const auto value = store.Read(HKEY_LOCAL_MACHINE, key, "Wartosc");
             const bool deleted = store.DeleteKey(HKEY_LOCAL_MACHINE, "Poziom");
             return (value ? value->data : "none") + (deleted ? " deleted" : "");
         },
         "jest deleted"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string got = c.read();
        EXPECT_NE(std::string::npos, got.find(c.expected)) << got.substr(0, 300);
    }
}

}  // namespace
}  // namespace orvix
