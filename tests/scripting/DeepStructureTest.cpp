// Every structure a script can nest, built a million levels deep in a loop that nests instead of
// appending (the JSON model, Variant arrays, the XML document, lists holding lists, a dataset's
// filter, the HTML builder): freed without a crash, written or refused with an error that says
// why, never a stack overflow that takes the service with it.
#include <gtest/gtest.h>

#include <string>

#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::scripting {
namespace {

using script::Engine;
using test::RunScript;

// Kept as text because it is pasted into each script as "const Levels = 1000000;". Some expected
// outputs carry numbers that follow from it, such as the 1000001 lists freed (the first one plus
// one per level) or the 1000000 read back from w[1], so a change here has to be carried through
// them by hand.
constexpr const char* kLevels = "1000000";

// The scripts build their nesting with plain loops, so runaway recursion can only come from the
// code that frees, writes or parses the result. Each script prints its last line after its
// releases, so that line shows that control came back from them.
TEST(DeepStructure, EveryStructureAScriptNestsIsFreedAndWrittenOrRefused) {
    // Shared by the two cases that print the message as well as the class. The limit is measured
    // from the value being written, not from the root: in the first case the innermost list, a
    // million levels down, still writes as "[]" and gives length 2.
    const std::string json_too_deep =
        "EJSONError: Nie można zapisać wartości JSON: przekroczona maksymalna głębokość zagnieżdżenia (512).";
    // One case becomes one whole program. The expected text is a std::string, unlike the other
    // texts, because two cases join json_too_deep to it at run time.
    struct Case {
        const char* name;
        const char* declarations;
        const char* body;  // statements of the main block; Levels is the number of levels
        std::string expected;
        bool database = false;  // the script's IBX classes reach an embedded database
    };
    // Where a case stops early, the loop counter in its output shows the level. Schemas stop at
    // 256, since two levels of JSON per schema reach 512 there. The HTML builder accepts 512 open
    // div tags and raises on call 513; the million spans opened afterwards with False as last
    // argument are not refused, as an error there, outside the try, would keep "freed" from being
    // printed.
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
        {"JSON schemas: an object's properties holding the schema built before", "var s, t: TJSONSchema; i: Integer;",
         "s := TJSONSchema.Create; s.AddString('a', 'x');"
         " try for i := 1 to Levels do begin t := TJSONSchema.Create; t.AddObject('p', 'x', s.Build); s.Free;"
         " s := t; end; except on E: Exception do WriteLn(E.ClassName, ' ', i, ': ', E.Message); end;"
         " t.Free; WriteLn('freed');",
         // Each level nests the schema text two deeper: the reader's bound refuses it half way.
         "EJSONSchemaError 256: AddObject \"p\": niepoprawny pod-schemat (aPropsSchemaJSON).\r\n"
         "Schemat musi byc obiektem JSON.\r\n\nfreed\n"},
        {"Variant arrays nested in Variant arrays", "var v, w: Variant; i: Integer;",
         "v := Null; for i := 1 to Levels do v := VarArrayOf([v, i]); w := v;"
         " try WriteLn(VarToStr(v)); except on E: Exception do WriteLn(E.ClassName); end;"
         " try WriteLn(Format('%s', [v])); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;"
         " WriteLn(VarArrayHighBound(w, 1), ' ', w[1]); v := Null; w := Null; WriteLn('freed');",
         "EVariantError\nEVariantError: Variant array nested too deeply\n1 1000000\nfreed\n"},
        {"string lists holding string lists, freed one by one in the order made",
         "var first, cur, n: TStringList; i: Integer;",
         "first := TStringList.Create; cur := first;"
         " for i := 1 to Levels do begin n := TStringList.Create; cur.AddObject(IntToStr(i), n); cur := n; end;"
         " cur := first; i := 0;"
         " while cur <> nil do begin"
         "   if cur.Count > 0 then n := TStringList(cur.Objects[0]) else n := nil; cur.Free; cur := n; i := i + 1;"
         " end; WriteLn(i, ' freed');",
         "1000001 freed\n"},
        {"an XML document of elements in elements", "var x: TJvSimpleXml; s: String; i: Integer;",
         "s := ''; for i := 1 to Levels do s := s + '<a>'; for i := 1 to Levels do s := s + '</a>';"
         " x := TJvSimpleXml.Create(nil); x.LoadFromString(s); WriteLn(x.Root.ChildsCount);"
         " x.LoadFromString('<b/>'); WriteLn(x.Root.Name); x.LoadFromString(s); x.Free; WriteLn('freed');",
         "1000000\nb\nfreed\n"},
        {"HTML builder: tags opened in tags", "var h: THTMLBuilder; i: Integer;",
         "h := THTMLBuilder.Create; try for i := 1 to Levels do h.TagOpen('div');"
         " except on E: Exception do WriteLn(E.ClassName, ': ', E.Message, ' ', i); end;"
         " for i := 1 to Levels do h.TagOpen('span', '', False); for i := 1 to Levels do h.TagClose('span', False);"
         " for i := 1 to 512 do h.TagClose('div'); WriteLn(Length(h.ToString)); h.Free; WriteLn('freed');",
         "EHTMLBuilderError: Znaczniki HTML zagnieżdżone zbyt głęboko: otwartych jest już 512. 513\n13270473\nfreed\n"},
        {"a dataset filter built in code",
         "var DB: TIBDatabase; T: TIBTransaction; Q: TIBQuery; f: String; i: Integer;",
         "f := ''; for i := 1 to Levels do f := f + '('; f := f + 'ID = 1'; for i := 1 to Levels do f := f + ')';"
         " DB := TIBDatabase.Create(nil); DB.LoginPrompt := False; T := TIBTransaction.Create(nil);"
         " T.DefaultDatabase := DB; Q := TIBQuery.Create(nil); Q.Database := DB; Q.Transaction := T;"
         " Q.SQL.Text := 'select 1 as ID from RDB$DATABASE'; Q.Open; Q.Filter := f;"
         " try Q.Filtered := True; WriteLn(Q.RecordCount);"
         " except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;"
         " Q.Free; T.Free; DB.Free; WriteLn('freed');",
         "EDatabaseError: Filter expression nested too deeply\nfreed\n", true},
    };
    // Created once ahead of the loop, so it outlives every engine that is pointed at it.
    testing::TempDatabase database("deep");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case keeps one script's leftovers out of the next. It is destroyed
        // at the end of the iteration, while the trace with the case's name is still in force.
        Engine e;
        e.RegisterModules();
        if (c.database) scriptclasses::SetDatabaseHost(e, {database.Path(), "SYSDBA", "", "", 1});
        // For the Variant case this gives "const Levels = 1000000; var v, w: Variant; i: Integer;
        // begin v := Null; ... end.", so declarations must bring their own "var" and end with a
        // semicolon.
        const std::string got = RunScript(
            e, std::string("const Levels = ") + kLevels + "; " + c.declarations + " begin " + c.body + " end.");
        // The cut keeps a failure from printing megabytes of nested text. It cannot hide a
        // mismatch, because every expected text is shorter than 2000 characters and a longer
        // output would still differ from it.
        EXPECT_EQ(c.expected, got.substr(0, 2000));
    }
}

}  // namespace
}  // namespace orvix::scripting
