// The JSON object model as scripts see it: the members of every value class, the dotted-path
// readers, and the ownership of values a script holds (misuse is a script error, never a freed
// node touched or a node freed twice; the sanitizer runs watch the second half).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "json/uLkJSON.h"
#include "platform/rtl/CodePage.h"
#include "platform/script/Engine.h"
#include "tests/scripting/ScriptRun.h"

namespace orvix::scripting {
namespace {

using script::Call;
using script::Engine;
using test::RunScript;

struct JsonCase {
    const char* name;
    const char* body;  // statements of the main block, UTF-8
    const char* expected;
};

constexpr const char* kJsonDeclarations =
    "var o, p, q: TlkJSONobject; l, l2: TlkJSONlist; b: TlkJSONbase; cl: TlkJSONcustomlist; d: TlkJsonDateTime;\n"
    "    s: String; i: Integer;\n";

class JsonBinding : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.RegisterModules();
        // Hands a parsed tree to the script as the library's parsing functions do: the script's
        // object owns the tree.
        engine_.AddFunction("function TestParse(const aText : String) : TlkJSONbase", [](Call& c) {
            AnsiString error;
            std::unique_ptr<TlkJSONbase> v = TlkJSON::ParseJson(c.args[0].AsString(), kCodePageWin1250, error);
            if (!v) throw script::ScriptError("parse: " + error);
            const script::ClassInfo* cls = c.engine.FindClass(JsonClassName(v->SelfType()));
            std::shared_ptr<TlkJSONbase> owned(v.release());
            c.result = script::VariantOf(c.engine.NewObject(*cls, std::move(owned)));
        });
    }
    void RunTable(const std::vector<JsonCase>& cases) {
        for (const JsonCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.expected, RunScript(engine_, std::string(kJsonDeclarations) + "begin\n" + c.body + "\nend."));
        }
    }
    Engine engine_;
};

TEST_F(JsonBinding, MembersOfTheModel) {
    RunTable({
        {"list Delete moves the last element into the gap",
         "l := TlkJSONlist.Create; l.AddInt(10); l.AddInt(20); l.AddInt(30); l.Delete(0); WriteLn(l.AsString);"
         "l.Delete(5); l.Delete(-1); WriteLn(l.Count); l.Free;",
         "[30,20]\n2\n"},
        {"object Delete keeps the name index right",
         "o := TlkJSONobject(TestParse('{\"a\":1,\"b\":2,\"c\":3}')); o.Delete(0);"
         "WriteLn(o.AsString, ' ', o.GetInt('c'), ' ', o.IndexOfName('c'), ' ', o.Field('c').Value = 3, ' ', "
         "o.IndexOfName('a')); o.Free;",
         "{\"c\":3,\"b\":2} 3 0 TRUE -1\n"},
        {"GetString of a number and of a date-time",
         "o := TlkJSONobject.Create; o.AddDouble('x', 1.5); o.AddDateTime('d', EncodeDate(2024, 3, 1) + 0.5);"
         "WriteLn(o.GetString('x'), '|', o.GetString('d'), '|', o.GetString('none'), '|'); o.Free;",
         "1,5|2024-03-01T12:00:00.000Z||\n"},
        {"typed getters: wrong kind raises, missing name answers the default",
         "o := TlkJSONobject(TestParse('{\"s\":\"t\",\"n\":1}'));"
         "try WriteLn(o.GetInt('s')); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;"
         "try o.GetList('n'); except on E: Exception do WriteLn(E.Message); end;"
         "WriteLn(o.GetInt('none'), ' ', o.GetDateTime('none') = 0.5, ' ', o.GetBoolean('none'), ' ', "
         "o.GetObject('none') = nil); o.Free;",
         "EInvalidCast: Invalid class typecast\nInvalid class typecast\n0 TRUE FALSE TRUE\n"},
        {"Field with text on a list, with a number on an object",
         "l := TlkJSONlist.Create; l.AddInt(1); b := l.Field('x'); WriteLn(b = l, ' ', l.Field(0).Value = 1, ' ', "
         "l.Field(3) = nil);"
         "o := TlkJSONobject(TestParse('{\"a\":1}')); b := o.Field(0);"
         "WriteLn(b.SelfType, ' ', VarIsNull(b.Value), ' ', b.Count, ' ', o.Child(1) = nil, ' ', o.Field('zz') = nil);"
         "WriteLn('[', o.NameOf(-1), '][', o.NameOf(0), ']'); l.Free; o.Free;",
         "TRUE TRUE TRUE\n0 TRUE 0 TRUE TRUE\n[][a]\n"},
        {"getters by name of a value declared as a list answer the defaults",
         "o := TlkJSONobject(TestParse('{\"a\":5,\"f\":2.7,\"g\":-2.7}')); cl := o; l := TlkJSONlist.Create;"
         "WriteLn(cl.GetInt('a'), ' ', o.GetInt('a'), ' ', l.GetInt('a'), ' ', cl.GetDateTime('a') = 0.5, ' ', "
         "cl.GetObject('a') = nil);"
         "WriteLn(o.GetInt('f'), ' ', o.GetInt('g')); o.Free; l.Free;",
         "0 5 0 TRUE TRUE\n2 -2\n"},
        {"AsStringAnsi in Windows-1250 beside AsString in UTF-8",
         "o := TlkJSONobject.Create; o.AddString('n', 'żółć'); s := o.AsStringAnsi;"
         "WriteLn(s, ' ', Length(s), ' ', Length(o.AsString), ' ', Ord(s[7]), ' ', Ord(o.AsString[7]), ' ', "
         "Ord(o.AsString[8])); o.Free;",
         "{\"n\":\"żółć\"} 12 16 191 197 188\n"},
        {"date-time values",
         "d := TlkJsonDateTime.Create; WriteLn(d.AsDateTime = 0.5, ' ', d.SelfType); d.Free;"
         "l := TlkJSONlist.Create; l.AddDateTime(EncodeDate(2024, 3, 1) + 0.5); d := TlkJsonDateTime(l.Child(0));"
         "WriteLn(d.AsString, ' ', l.AsString); l.Free;",
         "TRUE 7\n2024-03-01T12:00:00.000Z [\"2024-03-01T12:00:00.000Z\"]\n"},
        {"kinds of the values",
         "l := TlkJSONlist(TestParse('[1,\"s\",true,null,[],{}]'));"
         "for i := 0 to l.Count - 1 do Write(l.Child(i).SelfType, ' '); WriteLn(l.SelfType); l.Free;",
         "1 2 3 4 5 6 5\n"},
    });
}

TEST_F(JsonBinding, DottedPaths) {
    RunTable({
        {"a path through objects",
         "o := TlkJSONobject(TestParse('{\"a\":{\"b\":{\"c\":5},\"\":{\"b\":3}},\"s\":\"x\",\"f\":2.9,\"g\":-2.9,"
         "\"z\":null,\"t\":true}'));"
         "WriteLn(o.GetIntDef('a.b.c', 1), ' ', o.Exists('a.b'), ' ', o.Exists('a.x.c'), ' ', "
         "o.GetIntDef('a.b.c.d', 7), ' ', o.GetStringDef('a.b.c'));"
         "WriteLn(o.Exists('a.'), ' ', o.Exists('s.'), ' ', o.GetIntDef('a..b', 9), ' ', o.GetIntDef('s..b', 9), ' ', "
         "o.Exists(''), ' ', o.GetStringDef('', 'def'));"
         "WriteLn(o.GetIntDef('f'), ' ', o.GetIntDef('g'), ' ', Round(o.GetDoubleDef('f') * 10), ' ', "
         "o.GetBoolDef('t'), ' ', "
         "o.GetStringDef('s'), ' ', Round(o.GetDoubleDef('nope', 1.5) * 10), ' ', o.GetBoolDef('nope', True));"
         "try o.GetIntDef('s', 3); except on E: Exception do WriteLn(E.Message); end;"
         "try o.GetBoolDef('z'); except on E: Exception do WriteLn(E.Message); end;"
         "WriteLn(o.Field('a').GetIntDef('b.c'), ' ', o.Field('a').Field('b').Field('c').GetIntDef('', 4)); o.Free;",
         "5 TRUE FALSE 7 5\nTRUE TRUE 3 9 FALSE def\n2 -2 29 TRUE x 15 TRUE\nInvalid class typecast\n"
         "Invalid class typecast\n5 4\n"},
        {"a list or a scalar answers the default",
         "l := TlkJSONlist(TestParse('[{\"a\":1}]')); WriteLn(l.GetIntDef('a', 6), ' ', l.Exists('a'), ' ', "
         "l.Child(0).GetIntDef('a', 6)); l.Free;",
         "6 FALSE 1\n"},
    });
}

TEST_F(JsonBinding, OwnershipMisuseIsAScriptError) {
    RunTable({
        {"adding one value twice",
         "l := TlkJSONlist.Create; q := TlkJSONobject.Create;"
         "WriteLn(l.AddObject(q), ' ', l.AddObject(nil));"
         "try l.AddObject(q); except on E: Exception do WriteLn(E.Message); end; WriteLn(l.Count); l.Free;",
         "0 -1\nWartość JSON należy już do innego obiektu.\n1\n"},
        {"adding one value to two containers",
         "l := TlkJSONlist.Create; o := TlkJSONobject.Create; q := TlkJSONobject.Create; o.AddObject('x', q);"
         "try l.AddObject(q); except on E: Exception do WriteLn(E.Message); end;"
         "b := o.Field('x'); try l.AddObject(b); except on E: Exception do WriteLn(E.Message); end;"
         "WriteLn(l.AsString, o.AsString); l.Free; o.Free;",
         "Wartość JSON należy już do innego obiektu.\nWartość JSON należy już do innego obiektu.\n[]{\"x\":{}}\n"},
        {"a container added into itself or into its own element",
         "l := TlkJSONlist.Create; l2 := TlkJSONlist.Create; l.AddObject(l2);"
         "try l.AddObject(l); except on E: Exception do WriteLn(E.Message); end;"
         "try l2.AddObject(l); except on E: Exception do WriteLn(E.Message); end; WriteLn(l.AsString); l.Free;",
         "Wartości JSON nie można dodać do niej samej ani do żadnego z jej elementów.\n"
         "Wartości JSON nie można dodać do niej samej ani do żadnego z jej elementów.\n[[]]\n"},
        {"a handle used after Delete",
         "l := TlkJSONlist(TestParse('[[1],2]')); b := l.Child(0);"
         "l.Delete(0); try WriteLn(b.Count); except on E: Exception do WriteLn(E.Message); end;"
         "WriteLn(l.AsString); l.Free;",
         "Access violation: object was freed\n[2]\n"},
        {"a handle used after its container was freed",
         "o := TlkJSONobject(TestParse('{\"a\":[1,2]}')); b := o.Field('a'); l := TlkJSONlist(o.GetList('a'));"
         "WriteLn(b = l); o.Free;"
         "try WriteLn(l.Count); except on E: Exception do WriteLn(E.Message); end;"
         "try l.AddInt(3); except on E: Exception do WriteLn(E.Message); end;",
         "TRUE\nWartość JSON już nie istnieje (usunięta lub zwolniona razem ze swoim obiektem).\n"
         "Access violation: object was freed\n"},
        {"freeing an owned value drops only the script's reference",
         "l := TlkJSONlist.Create; q := TlkJSONobject.Create; l.AddObject(q); q.Free; WriteLn(l.AsString);"
         "l.Child(0).Free; WriteLn(l.Count, l.Child(0).Count); l.Free;",
         "[{}]\n10\n"},
        {"a value keeps its handles when it is added",
         "o := TlkJSONobject.Create; p := TlkJSONobject.Create; l2 := TlkJSONlist.Create; p.AddObject('arr', l2);"
         "q := TlkJSONobject.Create; l2.AddObject(q); o.AddObject('p', p); l2.AddInt(7); q.AddBool('k', True);"
         "p.AddInt('n', 1); WriteLn(o.AsString); o.Free;"
         "try p.AddInt('m', 2); except on E: Exception do WriteLn(E.Message); end;",
         "{\"p\":{\"arr\":[{\"k\":true},7],\"n\":1}}\n"
         "Wartość JSON już nie istnieje (usunięta lub zwolniona razem ze swoim obiektem).\n"},
        {"handles borrowed before two additions follow both",
         "q := TlkJSONobject.Create; l := TlkJSONlist.Create; q.AddObject('l', l); p := TlkJSONobject.Create;"
         "p.AddObject('q', q); o := TlkJSONobject.Create; o.AddObject('p', p); l.AddInt(5); WriteLn(o.AsString);"
         "try o.AddObject('x', l); except on E: Exception do WriteLn(E.Message); end;"
         "try l.AddObject(o); except on E: Exception do WriteLn(E.Message); end;"
         "o.Free; try WriteLn(l.Count); except on E: Exception do WriteLn(E.Message); end;",
         "{\"p\":{\"q\":{\"l\":[5]}}}\nWartość JSON należy już do innego obiektu.\n"
         "Wartości JSON nie można dodać do niej samej ani do żadnego z jej elementów.\n"
         "Wartość JSON już nie istnieje (usunięta lub zwolniona razem ze swoim obiektem).\n"},
        {"a parsed tree added into a new one",
         "o := TlkJSONobject.Create; l := TlkJSONlist(TestParse('[{\"a\":1},2]')); b := l.Child(0);"
         "o.AddObject('l', l); TlkJSONobject(b).AddInt('c', 3); o.Delete(0);"
         "try b.Count; except on E: Exception do WriteLn(E.Message); end;"
         "try l.Count; except on E: Exception do WriteLn(E.Message); end; WriteLn(o.AsString); o.Free;",
         "Access violation: object was freed\nAccess violation: object was freed\n{}\n"},
    });
}

}  // namespace
}  // namespace orvix::scripting
