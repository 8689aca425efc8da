#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"

using namespace orvix::script;

namespace {

struct Counter {
    int value = 0;
};

std::string RunScript(Engine& e, const std::string& text) {
    std::string out;
    e.SetOutput([&](std::string_view s) { out += s; });
    if (!e.Compile(text)) return "COMPILE: " + e.error().message;
    if (!e.Execute()) return out + "RUN: " + e.error().class_name + ": " + e.error().message;
    return out;
}

TEST(ScriptEngine, RegisteredFunctionGetsDefaultsAndWritesBackVar) {
    Engine e;
    std::vector<std::string> seen;
    e.AddFunction("function Year(aDate : TDateTime = -1) : Integer", [&](Call& c) {
        // A TDateTime parameter reaches the host as a date Variant.
        EXPECT_EQ(orvix::varDate, c.args[0].VarType());
        seen.push_back(c.name + ":" + std::to_string(static_cast<int>(c.args[0].AsDouble())));
        c.result = 2024;
    });
    e.AddFunction("function HTTPGet(const aURL : String; var aError : String) : String", [&](Call& c) {
        c.args[1] = "timeout";
        c.result = "body:" + c.args[0].AsString();
    });
    EXPECT_EQ("2024 2024\nbody:u timeout\n",
              RunScript(e, "var err: String; begin WriteLn(Year, ' ', year(5)); WriteLn(HTTPGet('u', err), ' ', err); end."));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("YEAR:-1", seen[0]);
    EXPECT_EQ("YEAR:5", seen[1]);
}

TEST(ScriptEngine, VariablesConstantsAndEnumsFromHost) {
    Engine e;
    e.AddVariable("WORKER_RESULT", "Integer", 0);
    e.AddVariable("WORKER_INFO", "String");
    e.AddVariable("WYSLIJ_SERYJNI_IDKONTAKTU", "Variant", orvix::Variant::Null());
    e.AddConstant("C_2CRLF", "String", "\r\n\r\n");
    e.AddConstant("T_KONTRAHENT", "Integer", 25);
    e.AddEnum("TResponseType", "rtError, rtUI, rtMessage, rtValidate, rtSave, rtBinary, rtDialog");
    std::string out = RunScript(e,
                          "begin WORKER_RESULT := 2; WORKER_INFO := 'x' + IntToStr(Length(C_2CRLF));"
                          "WriteLn(Ord(rtDialog), ' ', T_KONTRAHENT, ' ', VarIsNull(WYSLIJ_SERYJNI_IDKONTAKTU)); end.");
    EXPECT_EQ("6 25 TRUE\n", out);
    EXPECT_EQ(2, e.GetVariable("WORKER_RESULT").AsInteger());
    EXPECT_EQ("x4", e.GetVariable("worker_info").AsString());
    EXPECT_TRUE(e.SetVariable("WORKER_RESULT", 7));
    EXPECT_EQ(7, e.GetVariable("WORKER_RESULT").AsInteger());
}

TEST(ScriptEngine, ClassesPropertiesIndexedAndDispatch) {
    Engine e;
    std::vector<std::string> calls;
    auto base = e.AddClass("TlkJSONbase", "TObject");
    base.Method("function GetInt(const aName : String; aDef : Integer = 0) : Integer", [&](Call& c) {
        calls.push_back(c.cls->name + "." + c.name);
        c.result = c.args[1].AsInteger() + static_cast<Counter*>(c.engine.Native(c.instance))->value;
    });
    base.Property("Count", "Integer", [](Engine& en, const Value& inst, const ClassInfo&, const std::string&) {
        return orvix::Variant(static_cast<Counter*>(en.Native(inst))->value);
    });
    base.Property("Value", "Integer",
                  [](Engine& en, const Value& inst, const ClassInfo&, const std::string&) {
                      return orvix::Variant(static_cast<Counter*>(en.Native(inst))->value);
                  },
                  [](Engine& en, const Value& inst, const ClassInfo&, const std::string&, const orvix::Variant& v) {
                      static_cast<Counter*>(en.Native(inst))->value = v.AsInteger();
                  });
    base.DefaultProperty("ParamValue", "String", "Variant", [&](Call& c) {
        calls.push_back(c.name + "(" + c.args[0].AsString() + (c.args.size() > 1 ? "=" + c.args[1].AsString() : "") + ")");
        c.result = "v";
    });
    auto list = e.AddClass("TlkJSONlist", "TlkJSONbase");
    list.Constructor("constructor Create", [](Call& c) { c.engine.SetNative(c.instance, std::make_shared<Counter>()); });
    std::string out = RunScript(e,
                          "var l: TlkJSONlist; begin l := TlkJSONlist.Create; l.Value := 10;"
                          " WriteLn(l.getint('a', 5), ' ', l.Count, ' ', l['k']); l['k'] := 3; l.Free; end.");
    EXPECT_EQ("15 10 v\n", out);
    EXPECT_EQ((std::vector<std::string>{"TlkJSONbase.GETINT", "PARAMVALUE.GET(k)", "PARAMVALUE.SET(k=3)"}), calls);
    EXPECT_EQ("COMPILE: Cannot assign to a read-only property",
              RunScript(e, "var l: TlkJSONlist; begin l := TlkJSONlist.Create; l.Count := 1; end."));
}

TEST(ScriptEngine, CheckedHandles) {
    Engine e;
    e.AddClass("TThing", "TObject").Constructor("constructor Create", [](Call& c) {
        c.engine.SetNative(c.instance, std::make_shared<Counter>());
    }).Method("procedure Touch", [](Call&) {});
    EXPECT_NE(std::string::npos, RunScript(e, "var t: TThing; begin t.Touch; end.").find("RUN: EAccessViolation"));
    EXPECT_NE(std::string::npos,
              RunScript(e, "var t: TThing; begin t := TThing.Create; t.Free; t.Touch; end.").find("object was freed"));
    EXPECT_EQ("", RunScript(e, "var t: TThing; begin t := TThing.Create; t := TThing.Create; end."));
    EXPECT_EQ(2u, e.LiveObjects());  // forgotten objects live until the engine goes
}

TEST(ScriptEngine, EventBoundToScriptProcedureWithVarBoolean) {
    Engine e;
    e.AddClass("TAIClient", "TObject")
        .Constructor("constructor Create", [](Call&) {})
        .Event("OnConfirmTool", "procedure(const aCode, aName, aArgs : String; var aAllow : Boolean)");
    e.AddVariable("Client", "TAIClient");
    ASSERT_TRUE(e.Compile(
        "procedure Confirm(const aCode, aName, aArgs: String; var aAllow: Boolean);"
        "begin aAllow := aCode = 'ok'; end;"
        "procedure Short(const aCode: String); begin end;"
        "begin Client := TAIClient.Create; Client.OnConfirmTool := Confirm; end."))
        << e.error().message;
    ASSERT_TRUE(e.Execute()) << e.error().message;
    Value client = Engine::ObjectFrom(e.GetVariable("Client"));
    for (auto [code, allowed] : {std::pair{"ok", true}, std::pair{"no", false}}) {
        std::vector<orvix::Variant> args{code, "name", "{}", false};
        EXPECT_TRUE(e.FireEvent(client, "OnConfirmTool", args));
        EXPECT_EQ(allowed, args[3].AsBoolean()) << code;
    }
    std::vector<orvix::Variant> too_few{"ok"};
    EXPECT_THROW(e.FireEvent(client, "OnConfirmTool", too_few), ScriptError);
    std::vector<orvix::Variant> none;
    EXPECT_FALSE(e.FireEvent(client, "OnToolCall", none));
}

TEST(ScriptEngine, UnknownNamesAreCompileErrorsWithPosition) {
    Engine e;
    EXPECT_FALSE(e.Compile("begin\n  Foo(1);\nend."));
    EXPECT_EQ(2, e.error().line);
    EXPECT_EQ(3, e.error().column);
    EXPECT_NE(std::string::npos, e.error().message.find("Foo"));
}

TEST(ScriptEngine, StopEndsTightLoopAndCannotBeCaught) {
    for (const char* text : {"begin while True do ; end.",
                             "var i: Integer; begin while True do try i := i + 1; except WriteLn('caught'); end; end.",
                             "begin repeat try while True do ; except end; until False; end."}) {
        SCOPED_TRACE(text);
        Engine e;
        std::string out;
        e.SetOutput([&](std::string_view s) { out += s; });
        ASSERT_TRUE(e.Compile(text));
        auto start = std::chrono::steady_clock::now();
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            e.Stop();
        });
        EXPECT_FALSE(e.Execute());
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        stopper.join();
        EXPECT_TRUE(e.error().stopped);
        EXPECT_LT(ms, 150);
        EXPECT_EQ("", out);
    }
}

TEST(ScriptEngine, DeepRecursionIsAScriptError) {
    Engine e;
    std::string out = RunScript(e, "function F(n: Integer): Integer; begin Result := F(n + 1); end; begin F(0); end.");
    EXPECT_NE(std::string::npos, out.find("Stack overflow")) << out;
    std::string deep = "begin WriteLn(" + std::string(5000, '(') + "1" + std::string(5000, ')') + "); end.";
    EXPECT_NE(std::string::npos, RunScript(e, deep).find("COMPILE: ")) << "nesting limit";
}

TEST(ScriptEngine, EnginesOnTwoThreadsAndNested) {
    auto work = [](int seed, std::string& result) {
        Engine e;
        e.AddVariable("R", "Integer", seed);
        e.AddFunction("function Nested(n: Integer): Integer", [](Call& c) {
            Engine inner;
            inner.AddVariable("X", "Integer", c.args[0]);
            inner.Compile("begin X := X * 2; end.");
            inner.Execute();
            c.result = inner.GetVariable("X");
        });
        e.Compile("var i: Integer; begin for i := 1 to 20000 do R := (R * 31 + i) mod 1000003; R := Nested(R); end.");
        e.Execute();
        result = e.GetVariable("R").AsString();
    };
    std::string a, b, a2;
    std::thread t1(work, 1, std::ref(a)), t2(work, 2, std::ref(b));
    t1.join();
    t2.join();
    work(1, a2);
    EXPECT_EQ(a2, a);
    EXPECT_NE(a, b);
}

TEST(ScriptEngine, UnknownLateBoundMemberMessage) {
    Engine e;
    e.AddClass("TThing", "TObject").Constructor("constructor Create", [](Call&) {});
    std::string out = RunScript(e, "var v: Variant; begin v := TThing.Create; v.Missing(1); end.");
    EXPECT_NE(std::string::npos, out.find("Nie odnaleziono metody \"Missing\"")) << out;
}

}  // namespace

namespace {

TEST(ScriptEngine, HostSeesRtlVariantsAndResultsConvertByDeclaredType) {
    Engine e;
    std::vector<orvix::Variant> got;
    e.AddFunction("procedure Take(a : Integer; b : Int64; c : Double; d : TDateTime; const s : String; f : Boolean;"
                  " v : Variant; o : TObject; arr : Variant)",
                  [&](Call& c) { got = c.args; });
    e.AddFunction("function AsInt : Integer", [](Call& c) { c.result = "12"; });
    e.AddFunction("function AsText : String", [](Call& c) { c.result = 2.5; });
    e.AddFunction("function Same(o : TObject) : TStringList", [](Call& c) { c.result = c.args[0]; });
    e.AddFunction("procedure Bump(var n : Integer; var s : String)", [](Call& c) {
        c.args[0] = c.args[0].AsInteger() + 1;
        c.args[1] = c.args[1].AsString() + "!";
    });
    std::string out = RunScript(e,
                                "var sl: TStringList; n: Integer; s: String; begin sl := TStringList.Create;"
                                " Take(7, 5000000000, 1.5, EncodeDate(2024, 1, 2), 'x', True, Null, sl, VarArrayOf([1, 'a']));"
                                " WriteLn(AsInt + 1, ' ', AsText, ' ', Same(sl).Count); n := 1; s := 'a'; Bump(n, s);"
                                " WriteLn(n, s); end.");
    EXPECT_EQ("13 2,5 0\n2a!\n", out);
    ASSERT_EQ(9u, got.size());
    const uint16_t kTypes[] = {orvix::varInteger, orvix::varInt64, orvix::varDouble, orvix::varDate, orvix::varString,
                               orvix::varBoolean, orvix::varNull, orvix::varInt64,
                               orvix::varArray | orvix::varVariant};
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(kTypes[i], got[i].VarType()) << i;
    EXPECT_EQ(5000000000, got[1].AsInt64());
    EXPECT_EQ("02.01.2024", orvix::VarToStr(got[3]));
    EXPECT_EQ("a", got[8][1].AsString());
    // The object reference names the live object.
    EXPECT_NE(nullptr, e.Native(Engine::ObjectFrom(got[7])));
    // A host result that does not convert to the declared type is a script error.
    e.AddFunction("function Bad : Integer", [](Call& c) { c.result = "1.5"; });
    EXPECT_EQ("RUN: EVariantTypeCastError: Could not convert variant of type (String) into type (Integer)",
              RunScript(e, "begin WriteLn(Bad); end."));
}

}  // namespace
