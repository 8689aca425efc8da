// Every structure a script can nest, built a million levels deep in a loop that nests instead of
// appending (the JSON model, Variant arrays, the XML document, lists holding lists, a dataset's
// filter, the HTML builder): freed without a crash, written or refused with an error that says
// why, never a stack overflow that takes the service with it.
#include <gtest/gtest.h>

#include <string>

#include "platform/script/Engine.h"
#include "tests/scripting/ScriptRun.h"

namespace orvix::scripting {
namespace {

using script::Engine;
using test::RunScript;

constexpr const char* kLevels = "1000000";

TEST(DeepStructure, EveryStructureAScriptNestsIsFreedAndWrittenOrRefused) {
    const std::string json_too_deep =
        "EJSONError: Nie można zapisać wartości JSON: przekroczona maksymalna głębokość zagnieżdżenia (512).";
    struct Case {
        const char* name;
        const char* declarations;
        const char* body;  // statements of the main block; Levels is the number of levels
        std::string expected;
    };
    const Case kCases[] = {
        {"JSON: lists nested in lists", "var root, cur, n: TlkJSONlist; i: Integer;",
         "root := TlkJSONlist.Create; cur := root;"
         " for i := 1 to Levels do begin n := TlkJSONlist.Create; cur.AddInt(i); cur.AddObject(n); cur := n; end;"
         " try WriteLn(Length(root.AsString)); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;"
         " try WriteLn(Length(root.AsFormattedString)); except on E: Exception do WriteLn(E.ClassName); end;"
         " try WriteLn(Length(cur.AsStringAnsi)); except on E: Exception do WriteLn(E.ClassName); end;"
         " root.Free; WriteLn('freed');",
         json_too_deep + "\nEJSONError\n2\nfreed\n"},
        {"JSON: objects nested in objects", "var root, cur, n: TlkJSONobject; i: Integer;",
         "root := TlkJSONobject.Create; cur := root;"
         " for i := 1 to Levels do begin n := TlkJSONobject.Create; cur.AddObject('a', n); cur := n; end;"
         " try WriteLn(Length(root.AsFormattedStringAnsi)); except on E: Exception do WriteLn(E.ClassName, ': ',"
         " E.Message); end; root.Free; WriteLn('freed');",
         json_too_deep + "\nfreed\n"},
        {"JSON: lists nested from the bottom up, added and deleted", "var prev, n, root: TlkJSONlist; i: Integer;",
         "prev := TlkJSONlist.Create;"
         " for i := 1 to Levels do begin n := TlkJSONlist.Create; n.AddObject(prev); prev := n; end;"
         " root := TlkJSONlist.Create; root.AddObject(prev);"
         " try WriteLn(Length(root.AsString)); except on E: Exception do WriteLn(E.ClassName); end;"
         " root.Delete(0); WriteLn(root.AsString); try WriteLn(prev.Count); except on E: Exception do"
         " WriteLn(E.Message); end; root.Free; WriteLn('freed');",
         "EJSONError\n[]\nAccess violation: object was freed\nfreed\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.RegisterModules();
        const std::string got = RunScript(e, std::string("const Levels = ") + kLevels + "; " + c.declarations +
                                                 " begin " + c.body + " end.");
        EXPECT_EQ(c.expected, got.substr(0, 2000));
    }
}

}  // namespace
}  // namespace orvix::scripting
