#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "platform/script/Internal.h"
#include "scriptlib/ReportHelper.h"
#include "tests/support/Files.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

// AddressSanitizer reserves terabytes of address space for its shadow memory. The ASan build
// defines ORVIX_ADDRESS_SANITIZER for the tests (their own code is not instrumented).

using namespace orvix::script;
using orvix::operator""_w;

namespace {

struct Counter {
    int value = 0;
};

// A thread's processor time. A stop is measured in the running thread's own time: a busy
// machine stretches the wall clock between the request and the end, not the work done in it.
int64_t CpuNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

clockid_t ThisThreadClock() {
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    EXPECT_EQ(0, pthread_getcpuclockid(pthread_self(), &clock));
    return clock;
}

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
    EXPECT_EQ(
        "2024 2024\nbody:u timeout\n",
        RunScript(e, "var err: String; begin WriteLn(Year, ' ', year(5)); WriteLn(HTTPGet('u', err), ' ', err); end."));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("YEAR:-1", seen[0]);
    EXPECT_EQ("YEAR:5", seen[1]);
}

// A function registered to take Variants as given converts its arguments itself: a Variant given
// to a String, Integer, Real or Boolean parameter arrives unconverted; a class parameter, a typed
// argument and a left-out argument's default arrive converted as for any function.
TEST(ScriptEngine, FunctionTakingVariantsAsGiven) {
    struct Case {
        const char* name;
        const char* call;
        const char* kinds;  // the Variant kinds of the four arguments as the handler gets them
    };
    const Case kCases[] = {
        {"Nulls", "Get(Null, Null, Null, Null)", "Null Null Null Null"},
        {"texts", "Get(V, V, V, V)", "String String String String"},
        {"typed arguments and defaults", "Get('a', 2)", "String Integer Double Boolean"},
        {"an object", "Get(Null, Null, Null, Null, V2)", "Null Null Null Null"},
    };
    for (auto variants : {Engine::VariantArgs::kAsGiven, Engine::VariantArgs::kConverted}) {
        Engine e;
        e.AddClass("TThing", "TObject");
        std::string kinds;
        e.AddFunction(
            "procedure Get(const aText : String; aCount : Integer; aReal : Double = 1.5; aFlag : Boolean = True;"
            " aThing : TThing = nil)",
            [&](Call& c) {
                kinds.clear();
                for (size_t i = 0; i < 4; ++i) kinds += std::string(i ? " " : "") + c.args[i].TypeName();
                EXPECT_TRUE(c.args[4].VarType() == orvix::varInteger || c.args[4].VarType() == orvix::varInt64);
            },
            {}, {}, variants);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (variants == Engine::VariantArgs::kAsGiven ? " as given" : ""));
            kinds.clear();
            const std::string out =
                RunScript(e, std::string("var V, V2: Variant; begin V := 'x'; V2 := 0; ") + c.call + "; end.");
            if (variants == Engine::VariantArgs::kAsGiven || std::string(c.name) == "typed arguments and defaults") {
                EXPECT_EQ("", out);
                EXPECT_EQ(c.kinds, kinds);
            } else {
                // Converted to the declared types before the call: a Null or a text that is no
                // number does not reach the function.
                EXPECT_EQ(0u, out.rfind("RUN: EVariantTypeCastError: Could not convert variant of type (", 0)) << out;
            }
        }
    }
}

TEST(ScriptEngine, VariablesConstantsAndEnumsFromHost) {
    Engine e;
    e.AddVariable("WORKER_RESULT", "Integer", 0);
    e.AddVariable("WORKER_INFO", "String");
    e.AddVariable("WYSLIJ_SERYJNI_IDKONTAKTU", "Variant", orvix::Variant::Null());
    e.AddConstant("C_2CRLF", "String", "\r\n\r\n");
    e.AddConstant("T_KONTRAHENT", "Integer", 25);
    e.AddEnum("TResponseType", "rtError, rtUI, rtMessage, rtValidate, rtSave, rtBinary, rtDialog");
    std::string out =
        RunScript(e,
                  "begin WORKER_RESULT := 2; WORKER_INFO := 'x' + IntToStr(Length(C_2CRLF));"
                  "WriteLn(Ord(rtDialog), ' ', T_KONTRAHENT, ' ', VarIsNull(WYSLIJ_SERYJNI_IDKONTAKTU)); end.");
    EXPECT_EQ("6 25 TRUE\n", out);
    EXPECT_EQ(2, e.GetVariable("WORKER_RESULT").AsInteger());
    EXPECT_EQ("x4", e.GetVariable("worker_info").AsString());
    EXPECT_TRUE(e.SetVariable("WORKER_RESULT", 7));
    EXPECT_EQ(7, e.GetVariable("WORKER_RESULT").AsInteger());
}

// A host's Integer constant named as a value of the engine's TFloatFormat (the dashboards' form field
// kind ffNumber = 2): where only a TFloatFormat fits, the enumeration's value; everywhere else, as
// before, the host's.
TEST(ScriptEngine, HostConstantNamedAsAStandardEnumValue) {
    struct Case {
        const char* name;
        const char* body;
        const char* out;
    };
    const Case kCases[] = {
        {"argument", "WriteLn(FloatToStrF(1234.5, ffNumber, 15, 1), ' ', CurrToStrF(2.5, ffNumber, 2));",
         "1\xA0"
         "234,5 2,50\n"},
        {"variable", "f := ffNumber; WriteLn(Ord(f), ' ', f);", "3 ffNumber\n"},
        {"comparison either way", "f := ffNumber; WriteLn(f = ffNumber, ' ', ffNumber <> f, ' ', f = ffFixed);",
         "TRUE FALSE FALSE\n"},
        {"case label", "f := ffNumber; case f of ffFixed: WriteLn('fixed'); ffNumber: WriteLn('number'); end;",
         "number\n"},
        {"integer", "k := ffNumber; WriteLn(k, ' ', ffNumber + 1, ' ', Kind(ffNumber));", "2 3 2\n"},
        {"untyped", "v := ffNumber; WriteLn(v, ' ', ffNumber, ' ', Format('%d', [ffNumber]));", "2 2 2\n"},
        {"other names of the enumeration", "WriteLn(FloatToStrF(2.5, ffFixed, 15, 2), ' ', Ord(ffCurrency));",
         "2,50 4\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.AddConstant("ffText", "Integer", 0);
        e.AddConstant("ffNumber", "Integer", 2);
        e.AddFunction("function Kind(aKind : Integer) : Integer", [](Call& call) { call.result = call.args[0]; });
        EXPECT_EQ(c.out,
                  RunScript(e, std::string("var f: TFloatFormat; k: Integer; v: Variant; begin ") + c.body + " end."));
        EXPECT_EQ("Integer", e.ConstantType("FFNUMBER"));
    }
    // A host constant of the enumeration's own type replaces it: no two meanings are left to choose
    // from, and a script of the engine alone sees only the enumeration.
    Engine bare;
    EXPECT_EQ("TFloatFormat", bare.ConstantType("ffNumber"));
    EXPECT_EQ("COMPILE: Incompatible types: got \"TFloatFormat\" expected \"Integer\"",
              RunScript(bare, "var k: Integer; begin k := ffNumber; end."));
}

// What a host added, listed once in the order it was added, and the signature of a routine a script
// calls: the host's where it replaced the engine's own.
TEST(ScriptEngine, HostNamesAndRoutineSignatures) {
    Engine e;
    e.AddConstant("ffNumber", "Integer", 2);
    e.AddConstant("ffNumber", "Integer", 2);
    e.AddVariable("WORKER_INFO", "String");
    e.AddEnum("TKind", "kOne, kTwo");
    e.AddClass("TThing", "TObject");
    e.AddClass("TStringList", "TStrings");  // the engine's own: extended, not added
    e.AddFunction("function StrToIntDef(aStr : String; aDefault : Integer = 0) : Integer", [](Call&) {});
    std::string listed;
    for (const auto& n : e.HostNames()) listed += std::to_string(int(n.kind)) + ":" + n.name + ":" + n.type + " ";
    using D = Engine::Declared;
    const auto code = [](D d) { return std::to_string(int(d)); };
    EXPECT_EQ(code(D::kConstant) + ":ffNumber:Integer " + code(D::kVariable) + ":WORKER_INFO:String " + code(D::kType) +
                  ":TKind: " + code(D::kConstant) + ":kOne:TKind " + code(D::kConstant) + ":kTwo:TKind " +
                  code(D::kType) + ":TThing: " + code(D::kRoutine) + ":StrToIntDef: ",
              listed);
    Engine bare;
    EXPECT_EQ("(String; Integer): Integer", bare.RoutineSignature("strtointdef"));
    EXPECT_EQ("(String; Integer): Integer", e.RoutineSignature("StrToIntDef"));
    EXPECT_EQ("(Variant; Integer): Integer", bare.RoutineSignature("VarArrayHighBound"));
    EXPECT_EQ("(Integer)", bare.RoutineSignature("Sleep"));
    EXPECT_EQ("compiler's own", bare.RoutineSignature("IntToHex"));
    EXPECT_EQ("", bare.RoutineSignature("NoSuchRoutine"));
    EXPECT_TRUE(bare.HostNames().empty());
}

// The globals a script declares itself, reached by name between Compile and Execute and after the
// run, apart from a registered variable of the same name that the script's declaration hides.
TEST(ScriptEngine, HostReachesTheGlobalsTheScriptDeclares) {
    Engine e;
    e.AddVariable("N", "Variant", orvix::Variant(std::string("7")));
    ASSERT_TRUE(
        e.Compile("var N: Integer; S: String; procedure P; var L: Integer; begin L := 1; end;\n"
                  "begin N := N * 2; S := S + '!'; end."));
    EXPECT_TRUE(e.HasScriptVariable("n"));
    EXPECT_FALSE(e.HasScriptVariable("L"));  // a routine's local is no global
    EXPECT_FALSE(e.SetScriptVariable("Brak", 1));
    EXPECT_TRUE(e.SetScriptVariable("N", orvix::Variant(std::string("21"))));  // converted as a Variant converts
    EXPECT_FALSE(e.SetScriptVariable("N", orvix::Variant(std::string("abc"))));
    EXPECT_TRUE(e.SetScriptVariable("S", orvix::Variant(std::string("a"))));
    ASSERT_TRUE(e.Execute());
    EXPECT_EQ(42, e.GetScriptVariable("N").AsInteger());
    EXPECT_EQ("a!", e.GetScriptVariable("s").AsString());
    EXPECT_EQ("7", e.GetVariable("N").AsString());
    ASSERT_TRUE(e.Compile("begin end."));
    EXPECT_FALSE(e.HasScriptVariable("N"));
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
    base.Property(
        "Value", "Integer",
        [](Engine& en, const Value& inst, const ClassInfo&, const std::string&) {
            return orvix::Variant(static_cast<Counter*>(en.Native(inst))->value);
        },
        [](Engine& en, const Value& inst, const ClassInfo&, const std::string&, const orvix::Variant& v) {
            static_cast<Counter*>(en.Native(inst))->value = v.AsInteger();
        });
    base.DefaultProperty("ParamValue", "String", "Variant", [&](Call& c) {
        calls.push_back(c.name + "(" + c.args[0].AsString() + (c.args.size() > 1 ? "=" + c.args[1].AsString() : "") +
                        ")");
        c.result = "v";
    });
    auto list = e.AddClass("TlkJSONlist", "TlkJSONbase");
    list.Constructor("constructor Create",
                     [](Call& c) { c.engine.SetNative(c.instance, std::make_shared<Counter>()); });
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
    e.AddClass("TThing", "TObject")
        .Constructor("constructor Create", [](Call& c) { c.engine.SetNative(c.instance, std::make_shared<Counter>()); })
        .Method("procedure Touch", [](Call&) {});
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
    ASSERT_TRUE(
        e.Compile("procedure Confirm(const aCode, aName, aArgs: String; var aAllow: Boolean);"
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

// An event takes its procedure by name as well: a constant text is looked up once the script's
// routines are all known, a computed one when the assignment runs; '0' and '' clear the event.
TEST(ScriptEngine, EventBoundByTheProcedureName) {
    struct Case {
        const char* name;
        const char* assignment;  // the main block's statements after C := TClient.Create
        const char* fired;       // what the bound procedure writes, "" when none is bound
    };
    const Case kCases[] = {
        {"the identifier", "C.OnCall := First;", "first x\n"},
        {"a text", "C.OnCall := 'First';", "first x\n"},
        {"a text in other letter case", "C.OnCall := 'sECOND';", "second x\n"},
        {"a routine declared after the assignment", "Bind;", "later x\n"},
        {"a computed text", "N := 'Sec'; C.OnCall := N + 'ond';", "second x\n"},
        {"a Variant holding the name", "V := 'First'; C.OnCall := V;", "first x\n"},
        {"'0' clears", "C.OnCall := First; C.OnCall := '0';", ""},
        {"'' clears", "C.OnCall := 'First'; C.OnCall := '';", ""},
        {"a computed '0' clears", "C.OnCall := First; N := '0'; C.OnCall := N;", ""},
        {"nil and 0 still clear", "C.OnCall := First; C.OnCall := nil; C.OnCall := 'First'; C.OnCall := 0;", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.AddClass("TClient", "TObject")
            .Constructor("constructor Create", [](Call&) {})
            .Event("OnCall", "procedure(const aCode : String)");
        e.AddVariable("C", "TClient");
        std::string out;
        e.SetOutput([&](std::string_view text) { out += text; });
        ASSERT_TRUE(e.Compile(std::string("var N: String; V: Variant;"
                                          "procedure First(const aCode: String); begin WriteLn('first ', aCode); end;"
                                          "procedure Second(const aCode: String); begin WriteLn('second ', aCode); end;"
                                          "procedure Bind; begin C.OnCall := 'Later'; end;"
                                          "procedure Later(const aCode: String); begin WriteLn('later ', aCode); end;"
                                          "begin C := TClient.Create; ") +
                              c.assignment + " end."))
            << e.error().message;
        ASSERT_TRUE(e.Execute()) << e.error().message;
        std::vector<orvix::Variant> args{"x"};
        EXPECT_EQ(*c.fired != '\0', e.FireEvent(Engine::ObjectFrom(e.GetVariable("C")), "OnCall", args));
        EXPECT_EQ(c.fired, out);
    }
    // A name that is no top-level routine of the script: at compile time for a constant text (with
    // the text's position), at run time, where the script may catch it, for a computed one.
    Engine e;
    e.AddClass("TClient", "TObject")
        .Constructor("constructor Create", [](Call&) {})
        .Event("OnCall", "procedure(const aCode : String)");
    const std::string routines =
        "var C: TClient; N: String; procedure Outer; procedure Inner; begin end; begin end; begin C := TClient.Create;";
    EXPECT_EQ("COMPILE: Unknown procedure \"Brak\" for event \"OnCall\"",
              RunScript(e, routines + "\n  C.OnCall := 'Brak'; end."));
    EXPECT_EQ(2, e.error().line);
    EXPECT_EQ(15, e.error().column);
    EXPECT_EQ("COMPILE: Unknown procedure \"Inner\" for event \"OnCall\"",
              RunScript(e, routines + " C.OnCall := 'Inner'; end."));
    EXPECT_EQ(
        "Unknown procedure \"Brak\" for event \"OnCall\"\nRUN: EScriptError: Unknown procedure \"Inner\" for "
        "event \"OnCall\"",
        RunScript(e, routines + " N := 'Br' + 'ak'; try C.OnCall := N; except WriteLn(ExceptionMessage); end;"
                                " N := 'Inner'; C.OnCall := N; end."));
}

// A routine whose parameters differ from the event's (their number, a type, var or not, a result)
// cannot serve it: named by its identifier or by a constant text the script does not compile, by a
// computed text the assignment raises. The host would otherwise hand it values of other types (an
// Integer var written where a Boolean var is read, which then confirms).
TEST(ScriptEngine, EventHandlerWhoseParametersDifferIsRefused) {
    auto engine = [](Engine& e) {
        e.AddClass("TAIClient", "TObject")
            .Constructor("constructor Create", [](Call&) {})
            .Event("OnConfirmTool", "procedure(const aCode, aName, aArgs : String; var aConfirm : Boolean)");
    };
    struct Case {
        const char* name;
        const char* handler;
    };
    const Case kCases[] = {
        {"an Integer var for a Boolean var",
         "procedure H(const aCode, aName, aArgs: String; var d: Integer); begin d := 12345; end;"},
        {"a Boolean by value for a var", "procedure H(const aCode, aName, aArgs: String; d: Boolean); begin end;"},
        {"one parameter too few", "procedure H(const aCode, aName, aArgs: String); begin end;"},
        {"one parameter too many",
         "procedure H(const aCode, aName, aArgs: String; var d: Boolean; X: Integer); begin end;"},
        {"an Integer for a String",
         "procedure H(aCode: Integer; const aName, aArgs: String; var d: Boolean); begin end;"},
    };
    const std::string expected =
        "Incompatible types: the parameters of \"H\" differ from those of event \"OnConfirmTool\": "
        "procedure(const aCode, aName, aArgs : String; var aConfirm : Boolean)";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const char* assignment : {"C.OnConfirmTool := H;", "C.OnConfirmTool := 'H';"}) {
            SCOPED_TRACE(assignment);
            Engine e;
            engine(e);
            EXPECT_EQ("COMPILE: " + expected,
                      RunScript(e, std::string("var C: TAIClient; ") + c.handler +
                                       "\nbegin C := TAIClient.Create;\n  " + assignment + " end."));
            EXPECT_EQ(3, e.error().line);
            EXPECT_EQ(22, e.error().column);
        }
        Engine e;
        engine(e);
        EXPECT_EQ(expected + "\nTRUE\n",
                  RunScript(e, std::string("var C: TAIClient; N: String; ") + c.handler +
                                   " begin C := TAIClient.Create; N := 'H'; try C.OnConfirmTool := N; except "
                                   "WriteLn(ExceptionMessage); end; WriteLn(VarToStr(C.OnConfirmTool) = ''); end."));
    }
    // A value parameter where the event's is const is the same parameter to the host, and a
    // function may serve the event, its result unread.
    for (const char* handler : {"procedure H(aCode, aName, aArgs: String; var d: Boolean); begin end;",
                                "function H(const aCode, aName, aArgs: String; var d: Boolean): Integer; begin end;"}) {
        Engine e;
        engine(e);
        EXPECT_EQ("",
                  RunScript(e, std::string("var C: TAIClient; ") + handler +
                                   " begin C := TAIClient.Create; C.OnConfirmTool := H; C.OnConfirmTool := 'H'; end."));
    }
}

// Hosts hand objects out as integers (functions declared ": Integer"): an integer may stand where
// an object of a class is expected, and stands for it only while it names a live object of that
// class; 0 is nil. Anything else is the script's error naming the class, never a reach through it.
TEST(ScriptEngine, IntegerReferencesStandForLiveObjectsOfTheirClass) {
    auto registered = [](Engine& e) {
        ClassInfo& thing = e.AddClass("TThing", "TObject")
                               .Constructor("constructor Create", [](Call&) {})
                               .Property("Name", "String",
                                         [](Engine&, const Value&, const ClassInfo& cls, const std::string&) {
                                             return orvix::Variant(cls.name);
                                         })
                               .info();
        e.AddClass("TOther", "TObject").Constructor("constructor Create", [](Call&) {});
        e.AddFunction("function MakeThing : Integer",
                      [&thing](Call& c) { c.result = VariantOf(c.engine.NewObject(thing, nullptr)); });
        e.AddFunction("function Use(aThing : TThing) : String",
                      [](Call& c) { c.result = Engine::ObjectFrom(c.args[0]).obj() == 0 ? "nil" : "thing"; });
    };
    const std::string declarations =
        "var T, U: TThing; O: TOther; I: Integer;"
        " function Made: TThing; begin Result := MakeThing; end;"
        " procedure Take(aThing: TThing); begin WriteLn('took ', aThing.Name); end; begin ";
    struct Case {
        const char* name;
        const char* body;
        const char* expected;
    };
    const Case kCases[] = {
        {"assigned", "T := MakeThing; WriteLn(T.Name);", "TThing\n"},
        {"passed to the host and to the script", "WriteLn(Use(MakeThing)); Take(MakeThing);", "thing\ntook TThing\n"},
        {"a function's result", "WriteLn(Made.Name);", "TThing\n"},
        {"0 is nil", "T := 0; I := 0; U := I; WriteLn(T = nil, U = nil, Use(I));", "TRUETRUEnil\n"},
        {"an object of another class", "I := MakeThing; O := I;",
         "RUN: EInvalidCast: Invalid class typecast: 1 is not an object of class TOther"},
        {"no object at all", "T := 12345;",
         "RUN: EInvalidCast: Invalid class typecast: 12345 is not an object of class TThing"},
        {"a negative number", "Take(-1);",
         "RUN: EInvalidCast: Invalid class typecast: -1 is not an object of class TThing"},
        {"a freed object", "I := MakeThing; T := I; T.Free; U := I;",
         "RUN: EInvalidCast: Invalid class typecast: 1 is not an object of class TThing"},
        {"the slot taken by an object of another class", "I := MakeThing; T := I; T.Free; O := TOther.Create; T := I;",
         "RUN: EInvalidCast: Invalid class typecast: 1 is not an object of class TThing"},
        // The reference keeps the object's generation: a new object in the freed slot is not it.
        {"the slot taken by a new object of the class", "T := MakeThing; T.Free; U := TThing.Create; WriteLn(T.Name);",
         "RUN: EAccessViolation: Access violation: object was freed"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        registered(e);
        EXPECT_EQ(c.expected, RunScript(e, declarations + c.body + " end."));
    }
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
        // The stop is asked for once the script runs (Execute clears an earlier one); the run
        // must end within 100 ms of the runner's time after it. The runner's clock is read after
        // the request, so a stopper descheduled in between can only shorten what is measured.
        std::atomic<bool> running{false};
        e.SetProgressHook([&](Engine&) { running = true; });
        const clockid_t runner = ThisThreadClock();
        std::atomic<int64_t> requested{0};
        std::thread stopper([&] {
            EXPECT_TRUE(orvix::testing::WaitUntil([&] { return running.load(); }));
            e.Stop();
            requested.store(CpuNs(runner));
        });
        EXPECT_FALSE(e.Execute());
        const int64_t end = CpuNs(runner);
        stopper.join();
        EXPECT_TRUE(e.error().stopped);
        EXPECT_LT(std::chrono::nanoseconds(end - requested.load()), std::chrono::milliseconds(100));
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

TEST(ScriptEngine, TypeNamesOnlyWhereBoundsTakeThem) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case kCases[] = {
        {"var x: Integer; begin x := Integer; end.", "'(' expected"},
        {"begin WriteLn(High(Integer + 1)); end.", "Operator not applicable"},
        {"begin WriteLn(Length(Integer)); end.", "'(' expected"},
        {"begin WriteLn(High(String)); end.", "Array or string expected"},
        {"type TList = array of Integer; begin WriteLn(High(TList)); end.", "Array or string expected"},
        {"var a: array[String] of Integer; begin end.", "Ordinal type required"},
        {"var a: array[Int64] of Byte; begin end.", "Invalid array bounds"},
        {"type T = 5..3; begin end.", "Low bound exceeds high bound"},
        {"type T = 'a'..5; begin end.", "Ordinal type required"},
        {"var n: Integer; type T = 1..n; begin end.", "Constant expression expected"},
        {"var a: array[1..10000000] of array[1..10000000] of Byte; begin end.", "Data type too large"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.script);
        Engine e;
        EXPECT_FALSE(e.Compile(c.script));
        EXPECT_NE(std::string::npos, e.error().message.find(c.error)) << e.error().message;
    }
}

// A const parameter, and what a write would change of it, is never assigned to: Free Pascal
// (-Mdelphi) refuses each program for the same reason as the engine. The elements of a const dynamic array
// and the members of a const object stay writable.
TEST(ScriptEngine, ConstParametersAreNeverAssignedTo) {
    const char* kRefused[] = {
        "procedure P(const x: Integer); begin x := 1; end;",
        "procedure P(const s: string); begin s := 'a'; end;",
        "procedure P(const s: string); begin s[1] := 'a'; end;",
        "procedure P(const v: Variant); begin v := 1; end;",
        "procedure P(const o: TObject); begin o := nil; end;",
        "procedure P(const x: Integer); begin Inc(x); end;",
        "procedure P(const x: Integer); begin for x := 1 to 2 do ; end;",
        "procedure Q(var y: Integer); begin end; procedure P(const x: Integer); begin Q(x); end;",
        "procedure P(const s: string); begin Delete(s, 1, 1); end;",
        "procedure P(const x: Integer); procedure Inner; begin x := 2; end; begin Inner; end;",
        "type TRow = array[0..1] of Integer; procedure P(const r: TRow); begin r[0] := 1; end;",
        "procedure P(const a: array of Integer); begin a[0] := 1; end;",
        "procedure P(const a: array of Integer); begin Inc(a[0]); end;",
        "procedure Q(var y: Integer); begin end; procedure P(const a: array of Integer); begin Q(a[1]); end;",
        "type TList = array of Integer; procedure P(const a: TList); begin SetLength(a, 1); end;",
    };
    orvix::test::TempDir dir;
    // Free Pascal compiles them side by side: a compile takes most of a second on a busy machine.
    std::vector<std::future<std::pair<int, std::string>>> fpc_runs;
    for (const char* routine : kRefused) {
        SCOPED_TRACE(routine);
        Engine e;
        EXPECT_FALSE(e.Compile(std::string(routine) + " begin end."));
        EXPECT_EQ("Can't assign values to const variable", e.error().message);
        const std::string name = "refused" + std::to_string(fpc_runs.size());
        const std::string source = dir.Write(name + ".pas", "program " + name + ";\n" + routine + "\nbegin end.\n");
        fpc_runs.push_back(std::async(std::launch::async, [source, out_dir = dir.path.string()] {
            std::string out;
            int code = orvix::test::RunProgram({ORVIX_FPC, "-Mdelphi", "-FE" + out_dir, source}, &out);
            return std::pair{code, out};
        }));
    }
    for (size_t i = 0; i < fpc_runs.size(); ++i) {
        auto [code, out] = fpc_runs[i].get();
        EXPECT_NE(0, code) << kRefused[i];
        EXPECT_NE(std::string::npos, out.find("Error: Can't assign values to const variable")) << kRefused[i] << out;
    }
    struct Allowed {
        const char* script;
        const char* out;
    };
    const Allowed kAllowed[] = {
        {"type TList = array of Integer; procedure P(const a: TList); begin a[0] := 5; end;"
         " var d: TList; begin SetLength(d, 1); P(d); WriteLn(d[0]); end.",
         "5\n"},
        {"procedure P(const l: TStringList); begin l.Add('x'); end;"
         " var l: TStringList; begin l := TStringList.Create; P(l); WriteLn(l.Count); l.Free; end.",
         "1\n"},
    };
    for (const Allowed& c : kAllowed) {
        Engine e;
        EXPECT_EQ(c.out, RunScript(e, c.script)) << c.script;
    }
}

// A var parameter holds the element it was given even when the routine drops or regrows the
// array (in Delphi the element's memory would be gone): the writes land in the array the call
// keeps, the variable has what the routine gave it, and nothing is read after it was freed.
TEST(ScriptEngine, ElementOfAVarParameterOutlivesItsArray) {
    const char* script = R"(
var d: array of Integer; m: array of array of Integer; names: array of string; s: string;
procedure Drop(var x: Integer); begin d := nil; x := 5; Write(x, ' '); end;
procedure Grow(var x: Integer); begin SetLength(d, 1000); d[1] := 7; x := 5; Write(x, ' ', d[1], ' '); end;
procedure DropRow(var x: Integer); begin m[0] := nil; m := nil; x := x + 5; Write(x, ' '); end;
procedure DropNames(var t: string); begin names := nil; t := t + '!'; Write(t, ' '); end;
procedure Deeper(var x: Integer); begin Drop(x); x := x + 1; Write(x, ' '); end;
procedure Empty(var c: Char); begin s := ''; c := 'Z'; end;
begin
  SetLength(d, 3); Drop(d[1]); WriteLn(Length(d));
  SetLength(d, 3); Grow(d[1]); WriteLn(Length(d), ' ', d[1]);
  SetLength(m, 2); SetLength(m[0], 2); m[0][1] := 1; DropRow(m[0][1]); WriteLn(Length(m));
  SetLength(names, 2); names[1] := 'a'; DropNames(names[1]); WriteLn(Length(names));
  SetLength(d, 3); Deeper(d[2]); WriteLn(Length(d));
  s := 'abc'; Empty(s[2]); WriteLn('[', s, ']');
end.)";
    Engine e;
    EXPECT_EQ("5 0\n5 7 1000 7\n6 0\na! 0\n5 6 0\n[]\n", RunScript(e, script));
}

struct ToolRun {
    std::string out;  // standard output and error, in the order written
    int exit_code = -1;
};

// orvix-script on a script file, in a child process limited to `address_space` bytes.
ToolRun RunToolLimited(const std::string& script, rlim_t address_space) {
    int pipe_fds[2];
    EXPECT_EQ(0, ::pipe(pipe_fds));
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit limit{address_space, address_space};
        ::setrlimit(RLIMIT_AS, &limit);
        ::dup2(pipe_fds[1], 1);
        ::dup2(pipe_fds[1], 2);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        ::execl(ORVIX_SCRIPT_TOOL, ORVIX_SCRIPT_TOOL, script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    ToolRun run;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) run.out.append(buf, size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// A real allocation failure: the tool runs with too little address space for the text the
// script doubles. The script's except part sees EOutOfMemory, finally parts run and the run
// goes on; unhandled, it is the run's error and the process ends normally.
TEST(ScriptEngine, AllocationFailureIsEOutOfMemoryTheScriptHandles) {
#ifdef ORVIX_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so no address-space limit can be set";
#endif
    struct Case {
        const char* name;
        const char* script;
        const char* output;
        int exit_code;
    };
    const Case kCases[] = {
        {"appending to a var parameter, handled", R"(
var s, t: String; n: Integer;
procedure Grow(var x: String);
begin
  try
    while True do begin x := x + x; Inc(n); end;
  finally
    WriteLn('finally ran');
  end;
end;
begin
  s := 'abcdefgh'; n := 0;
  try
    Grow(s);
  except
    on E: EOutOfMemory do WriteLn(E.ClassName, ': ', E.Message);
  end;
  // The failure came from the allocator (below the text limit) and s is as before it.
  WriteLn(Length(s) < 268435456, ' ', Length(s) = 8 shl n);
  s := '';
  t := 'still ' + 'working'; WriteLn(t, ' ', StringOfChar('y', 3));
end.)",
         "finally ran\nEOutOfMemory: Out of memory\nTRUE TRUE\nstill working yyy\n", 0},
        {"concatenation in an expression, not handled", R"(
var s: String;
begin
  s := 'abcdefgh';
  while True do s := 'x' + s + s;
end.)",
         "(5,17) EOutOfMemory: Out of memory\n", 2},
        {"dynamic array growth, handled by a bare except", R"(
var a: array of String; n: Integer;
begin
  n := 1;
  try
    while True do begin SetLength(a, n); n := n * 2; end;
  except
    WriteLn(ExceptionClassName, ' ', Length(a) < n);
  end;
  SetLength(a, 0);
  WriteLn('done');
end.)",
         "EOutOfMemory TRUE\ndone\n", 0},
    };
    orvix::test::TempDir dir("orvix-script-oom");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string script = dir.Write("oom.pas", c.script);
        ToolRun run = RunToolLimited(script, rlim_t(128) << 20);
        std::string out = run.out;
        // The error line names the script file first.
        if (size_t at = out.find(script); at != std::string::npos) out.erase(at, script.size());
        EXPECT_EQ(c.output, out);
        EXPECT_EQ(c.exit_code, run.exit_code);
    }
}

// The longest text a script may build: one byte more is EOutOfMemory, wherever it is built.
TEST(ScriptEngine, TextLongerThanTheLimitIsEOutOfMemory) {
    struct Case {
        const char* statement;
        bool fits;
    };
    const Case kCases[] = {
        {"t := s + c", false},
        {"t := Copy(s, 1, 999) + c", true},
        {"s := s + c", false},
        {"s := s + 'bc'", false},
        {"s := s + ''", true},
        {"t := c + s + s", false},
        {"v := s; v := v + c", false},
        {"SetLength(s, 1001)", false},
        {"SetLength(s, 1000)", true},
        {"t := StringOfChar('x', 1001)", false},
        {"t := DupeString('ab', 501)", false},
        {"t := DupeString('ab', 500)", true},
        {"Insert('x', s, 5)", false},
        {"t := StringReplace(s, 'aa', 'a', [rfReplaceAll])", true},
        {"t := StringReplace(s, 'a', 'aa', [])", false},
        {"t := Format('%1001d', [1])", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.statement);
        Engine e;
        e.SetStringLimit(1000);
        std::string out = RunScript(e, std::string(R"(
var s, t: String; v: Variant; c: Char;
begin
  s := StringOfChar('a', 1000); c := 'z';
  try
    )") + c.statement + R"(;
    WriteLn('fits');
  except
    on E: EOutOfMemory do WriteLn(E.ClassName, ' ', E.Message, ' ', Length(s));
  end;
end.)");
        EXPECT_EQ(c.fits ? "fits\n" : "EOutOfMemory Out of memory 1000\n", out);
    }
    // The default limit is checked before anything is allocated.
    Engine e;
    for (const char* statement :
         {"SetLength(s, 268435457)", "s := StringOfChar('x', 268435457)", "s := DupeString('ab', 134217729)",
          "SetLength(a, 268435457)", "SetLength(m, 65537)"}) {
        SCOPED_TRACE(statement);
        EXPECT_EQ("RUN: EOutOfMemory: Out of memory",
                  RunScript(e, std::string("var s: String; a: array of Byte; m: array of array[1..4096] of Byte;"
                                           " begin ") +
                                   statement + "; end."));
    }
}

// Runs fn on a thread with a 1 MB stack, as a host's worker thread may have.
void OnSmallStack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&fn)));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

std::string Repeat(const std::string& piece, int times, const std::string& between = "") {
    std::string out;
    for (int i = 0; i < times; ++i) out += (i ? between : "") + piece;
    return out;
}

// 100 000 operands in one flat expression: compiled and evaluated on a 1 MB stack.
TEST(ScriptEngine, LongFlatExpressionsRunOnASmallStack) {
    constexpr int kTerms = 100000;
    struct Case {
        const char* name;
        std::function<std::string()> expression;
        std::string output;
    };
    // y is 1: alternating + and - ends at 2 (the last operator is +).
    const Case kCases[] = {
        {"integer sum", [] { return Repeat("y", kTerms, " + "); }, "100000"},
        {"alternating + and -",
         [] {
             std::string e = "y";
             for (int i = 1; i < kTerms; ++i) e += i % 2 ? " + y" : " - y";
             return e;
         },
         "2"},
        {"product", [] { return Repeat("y", kTerms, " * "); }, "1"},
        {"integer division", [] { return "z" + Repeat(" div y", kTerms - 1); }, "7"},
        {"real sum", [] { return "(" + Repeat("r", kTerms, " + ") + "):0:1"; }, "50000.0"},
        {"text", [] { return "Length(" + Repeat("s", kTerms, " + ") + ")"; }, "200000"},
        {"variant sum", [] { return Repeat("v", kTerms, " + "); }, "100000"},
        {"and", [] { return Repeat("b", kTerms, " and "); }, "TRUE"},
        {"or then xor", [] { return Repeat("c", kTerms / 2, " or ") + Repeat(" xor b", kTerms / 2); }, "FALSE"},
        {"comparisons", [] { return Repeat("b", kTerms, " = "); }, "TRUE"},
        {"constants fold", [] { return Repeat("1", kTerms, " + ") + " + y"; }, "100001"},
        {"integers, then reals",
         [] { return "(" + Repeat("y", kTerms / 2, " + ") + Repeat(" + r", kTerms / 2) + "):0:1"; }, "75000.0"},
        {"constants, calls and variables", [] { return Repeat("y - 2 * Two + Two + 3", kTerms / 4, " + "); }, "50000"},
        {"locals of a routine", [] { return "Sum(" + std::to_string(kTerms) + ")"; }, "100002"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string script =
            "var x, y, z: Integer; r: Double; s: String; b, c: Boolean; v: Variant;\n"
            "function Two: Integer; begin Result := 2; end;\n"
            "function Sum(n: Integer): Integer; var one: Integer; begin one := 1; Result := n + " +
            Repeat("one", kTerms / 2, " - ") + Repeat(" + one", kTerms / 2) +
            "; end;\n"
            "begin y := 1; z := 7; r := 0.5; s := 'ab'; b := True; c := False; v := 1;\n"
            "WriteLn(" +
            c.expression() + ");\nend.";
        std::string out;
        OnSmallStack([&] {
            Engine e;
            out = RunScript(e, script);
        });
        EXPECT_EQ(c.output + "\n", out);
    }
}

// A chain of text constants folds into one constant in memory of its length, not of the square of
// it (each addition used to copy the text so far into a constant of its own); constants it starts
// from or was made of keep their own texts.
TEST(ScriptEngine, AChainOfTextConstantsFoldsInMemoryOfItsLength) {
    constexpr int kTerms = 30000;
    struct Case {
        const char* name;
        std::string expression;
        std::string output;  // the length of the text, of C and of D, the text's first and last two characters
    };
    const Case kCases[] = {
        {"texts", Repeat("'ab'", kTerms, " + "), "60000 3 2 abab"},
        {"characters", Repeat("'a'", kTerms, " + "), "30000 3 2 aaaa"},
        {"a named constant first", "C + " + Repeat("'ab'", kTerms, " + "), "60003 3 2 xyab"},
        {"a constant of a chain first", "D + " + Repeat("'a'", kTerms, " + "), "30002 3 2 pqaa"},
        {"two chains", "(" + Repeat("'a'", kTerms / 2, " + ") + ") + (" + Repeat("'b'", kTerms / 2, " + ") + ")",
         "30000 3 2 aabb"},
        {"a variable between", Repeat("'a'", kTerms / 2, " + ") + " + s + " + Repeat("'a'", kTerms / 2, " + "),
         "30002 3 2 aaaa"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        const std::string script =
            "const C = 'xyz'; D = 'p' + 'q'; var x, s: String;\nbegin s := '--'; x := " + c.expression +
            ";\nWriteLn(Length(x), ' ', Length(C), ' ', Length(D), ' ', Copy(x, 1, 2), "
            "Copy(x, Length(x) - 1, 2));\nend.";
        orvix::testing::PeakMemory peak;
        const std::string out = RunScript(e, script);
        const size_t taken = peak.Bytes();
        EXPECT_EQ(c.output + "\n", out);
        // 30 000 terms folded by copying took over 900 MB.
        EXPECT_LT(taken, size_t{64} << 20);
    }
}

// An exception raised within a long chain of operators ends it: the operands after it are not
// evaluated (a function among them is not called).
TEST(ScriptEngine, ExceptionEndsALongChainOfOperators) {
    for (const std::string& op : {std::string(" + "), std::string(" * "), std::string(" or ")}) {
        SCOPED_TRACE(op);
        Engine e;
        std::string script =
            "var y, z, calls: Integer;\n"
            "function Count: Integer; begin calls := calls + 1; Result := 1; end;\n"
            "begin y := 1; z := 0; calls := 0;\n"
            "  try WriteLn(" +
            Repeat("Count", 20, op) + op + "y div z" + op + Repeat("Count", 20, op) +
            "); except on E: Exception do WriteLn(E.ClassName, ' ', calls); end;\n"
            "end.";
        EXPECT_EQ("EDivByZero 20\n", RunScript(e, script));
    }
}

// Nesting 100 000 deep is the compiler's error, never a crash, on a 1 MB stack too.
TEST(ScriptEngine, DeepNestingIsACompileErrorOnASmallStack) {
    constexpr int kDepth = 100000;
    struct Case {
        const char* name;
        std::string script;
    };
    const std::string vars = "var x: Integer; b: Boolean; v: Variant; l: TStringList;\n";
    const Case kCases[] = {
        {"parentheses", vars + "begin x := " + Repeat("(", kDepth) + "1" + Repeat(")", kDepth) + "; end."},
        {"calls", "function F(n: Integer): Integer; begin Result := n; end;\n" + vars +
                      "begin x := " + Repeat("F(", kDepth) + "1" + Repeat(")", kDepth) + "; end."},
        {"begin and end", vars + "begin " + Repeat("begin ", kDepth) + "x := 1;" + Repeat(" end;", kDepth) + " end."},
        {"if", vars + "begin " + Repeat("if b then ", kDepth) + "x := 1; end."},
        {"else if", vars + "begin if b then x := 1" + Repeat(" else if b then x := 1", kDepth) + "; end."},
        {"while", vars + "begin " + Repeat("while b do ", kDepth) + "x := 1; end."},
        {"try", vars + "begin " + Repeat("try ", kDepth) + "x := 1;" + Repeat(" finally end;", kDepth) + " end."},
        {"unary minus", vars + "begin x := " + Repeat("-", kDepth, " ") + "1; end."},
        {"not", vars + "begin b := " + Repeat("not ", kDepth) + "b; end."},
        {"set constructors", vars + "begin b := 1 in " + Repeat("[", kDepth) + Repeat("]", kDepth) + "; end."},
        {"routines", Repeat("procedure P; ", kDepth) + Repeat("begin end; ", kDepth) + "begin end."},
        {"array types", "var a: " + Repeat("array of ", kDepth) + "Integer; begin end."},
        {"members", vars + "begin v := v" + Repeat(".Next", kDepth) + "; end."},
        {"indexes", vars + "begin v := v" + Repeat("[0]", kDepth) + "; end."},
        {"with list", vars + "begin l := TStringList.Create; with " + Repeat("l", kDepth, ", ") + " do Clear; end."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string out;
        OnSmallStack([&] {
            Engine e;
            out = RunScript(e, c.script);
        });
        EXPECT_EQ("COMPILE: Expression or statement nested too deeply", out);
    }
}

// Arrays nested a million deep by a script are freed without recursion; a host is never
// handed more nesting than it can take apart.
TEST(ScriptEngine, DeeplyNestedArrays) {
    std::string out;
    OnSmallStack([&] {
        Engine e;
        e.AddFunction("function Take(const A: Variant): Integer", [](Call& c) { c.result = c.args[0].ArrayCount(); });
        out = RunScript(e, R"(
var v, w: Variant; i: Integer;
begin
  v := 0;
  for i := 1 to 1000000 do v := VarArrayOf([v]);
  try
    Take(v);
  except
    on E: EVariantError do WriteLn(E.Message);
  end;
  w := 0;
  for i := 1 to 200 do w := VarArrayOf([w, i]);
  WriteLn(Take(w), ' ', w[1]);
  v := 0;
  WriteLn('freed');
end.)");
    });
    EXPECT_EQ("Variant array nested too deeply\n2 200\nfreed\n", out);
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

// Delphi's format settings are each script's own: two scripts on two threads write different ones
// and, while both hold them, format with their own only (host code they call included); a script
// run inside another's call does not change the outer one's; the service's settings stay as they
// were, during the runs and after, and a new script starts from them.
TEST(ScriptEngine, FormatSettingsAreEachScriptsOwn) {
    const orvix::TFormatSettings before = orvix::FormatSettings();
    std::latch written(3), checked(1);
    auto work = [&](const std::string& settings, std::string& out) {
        Engine e;
        bool met = false;
        e.AddFunction("procedure Meet", [&](Call&) {
            met = true;
            written.count_down();
            checked.wait();
        });
        e.AddFunction("function HostText: String", [](Call& c) { c.result = orvix::FloatToStr(2.5); });
        e.AddFunction("function Nested: String", [](Call& c) {
            Engine inner;
            std::string inner_out;
            inner.SetOutput([&](std::string_view s) { inner_out += s; });
            inner.Compile("begin DecimalSeparator := '#'; Write(FloatToStr(0.5)); end.");
            inner.Execute();
            c.result = inner_out;
        });
        out = RunScript(e, "begin " + settings +
                               " Meet;"
                               " WriteLn(FloatToStr(1.5), ' ', FormatFloat('#,##0.00', 1234.5), ' ',"
                               "   DateToStr(EncodeDate(2025, 3, 7)), ' ', TimeToStr(EncodeTime(9, 5, 3, 0)), ' ',"
                               "   FloatToStr(StrToFloat('7' + DecimalSeparator + '25')), ' ', HostText);"
                               " WriteLn(Nested, ' ', FloatToStr(1.5));"
                               "end.");
        if (!met) written.count_down();  // a script that failed first leaves no one waiting
    };
    std::string a, b;
    std::thread t1(work,
                   "DecimalSeparator := '.'; ThousandSeparator := ','; ShortDateFormat := 'yyyy/mm/dd';"
                   " DateSeparator := '-'; LongTimeFormat := 'hh:nn';",
                   std::ref(a));
    std::thread t2(work,
                   "DecimalSeparator := ';'; ThousandSeparator := '_'; ShortDateFormat := 'd.m.yy';"
                   " TimeSeparator := '.';",
                   std::ref(b));
    written.arrive_and_wait();
    // Both scripts hold their settings now: this thread's are the service's still.
    EXPECT_EQ("1,5", orvix::FloatToStr(1.5));
    EXPECT_EQ("07.03.2025", orvix::DateToStr(orvix::EncodeDate(2025, 3, 7)));
    checked.count_down();
    t1.join();
    t2.join();
    EXPECT_EQ("1.5 1,234.50 2025-03-07 09:05 7.25 2.5\n0#5 1.5\n", a);
    EXPECT_EQ("1;5 1_234;50 7.3.25 09.05.03 7;25 2;5\n0#5 1;5\n", b);
    const orvix::TFormatSettings& after = orvix::FormatSettings();
    EXPECT_EQ(before.DecimalSeparator, after.DecimalSeparator);
    EXPECT_EQ(before.ThousandSeparator, after.ThousandSeparator);
    EXPECT_EQ(before.ShortDateFormat, after.ShortDateFormat);
    EXPECT_EQ(before.LongTimeFormat, after.LongTimeFormat);
    EXPECT_EQ("1,5", orvix::FloatToStr(1.5));
    Engine fresh;
    EXPECT_EQ(
        "[,] dd.mm.yyyy 1,5\n",
        RunScript(fresh, "begin WriteLn('[', DecimalSeparator, '] ', ShortDateFormat, ' ', FloatToStr(1.5)); end."));
    // A host's call into the script outside a run (a printout's expressions) keeps what the
    // script set for its later code, and leaves this thread's settings as they were, also once
    // the engine is gone.
    {
        Engine host;
        std::string out;
        host.SetOutput([&](std::string_view s) { out += s; });
        ASSERT_TRUE(
            host.Compile("procedure Point; begin DecimalSeparator := '.'; end;"
                         " begin WriteLn(FloatToStr(1.5)); end."));
        std::vector<orvix::Variant> none;
        host.CallScript("Point", none);
        EXPECT_EQ("1,5", orvix::FloatToStr(1.5));
        ASSERT_TRUE(host.Execute());
        EXPECT_EQ("1.5\n", out);
        EXPECT_EQ("1,5", orvix::FloatToStr(1.5));
    }
    EXPECT_EQ("1,5", orvix::FloatToStr(1.5));
}

// A declaration is parsed once for the process; each engine that registers it again must still
// see its own types: its classes, its aliases (a default converted to the alias's type), and an
// unknown type as the same error as a parse gives.
TEST(ScriptEngine, SharedDeclarationResolvesInEachEnginesOwnTypes) {
    const char* kDecl =
        "function PickShared(a : TSharedThing; items : array of TSharedNum; n : TSharedNum = 7;"
        " const s : String = 'x') : TSharedThing";
    struct Case {
        const char* parent;  // of TSharedThing; null: the engine has no such class
        const char* num;     // what TSharedNum stands for
        const char* script;  // uses what only this engine's TSharedThing has
        uint16_t n_type;     // the default of n as the handler gets it
        const char* out;
    };
    const Case kCases[] = {
        {"TObject", "Integer", "WriteLn(PickShared(t, [1, 2]).Tag);", orvix::varInteger, "A\n"},
        {"TStringList", "Integer", "t.Add('b'); WriteLn(PickShared(t, [3]).Count);", orvix::varInteger, "1\n"},
        {"TStringList", "Double", "t.Add('b'); WriteLn(PickShared(t, [1.5]).Count);", orvix::varDouble, "1\n"},
        {nullptr, "Integer", "", 0, ""},
    };
    Engine earlier;  // declarations are shared from a process's second engine on
    for (const Case& k : kCases) {
        SCOPED_TRACE(std::string(k.parent ? k.parent : "none") + " " + k.num);
        Engine e;
        e.AddType("TSharedNum", k.num);
        if (!k.parent) {
            try {
                e.AddFunction(kDecl, [](Call&) {});
                ADD_FAILURE() << "an unknown type registered";
            } catch (const ScriptError& err) {
                EXPECT_NE(std::string::npos, err.message().find("Unknown type: \"TSharedThing\"")) << err.message();
            }
            continue;
        }
        e.AddClass("TSharedThing", k.parent).Method("function Tag : String", [](Call& c) { c.result = "A"; });
        std::vector<orvix::Variant> seen;
        e.AddFunction(kDecl, [&](Call& c) {
            seen = c.args;
            c.result = c.args[0];
        });
        EXPECT_EQ(k.out, RunScript(e, std::string("var t: TSharedThing; begin t := TSharedThing.Create; ") + k.script +
                                          " t.Free; end."));
        ASSERT_EQ(4u, seen.size());
        EXPECT_EQ(k.n_type, seen[2].VarType());
        EXPECT_EQ(7.0, seen[2].AsDouble());
        EXPECT_EQ("x", seen[3].AsString());
    }
}

// The engine's own methods are named when an engine is made and parsed when first looked up:
// each declaration parses, to the name and kind the engine gave the method beforehand.
TEST(ScriptEngine, EveryRtlMethodDeclarationParsesOnLookup) {
    Engine e;
    Engine::Impl& impl = e.impl();
    size_t methods = 0;
    for (size_t i = 0; i < impl.builtin_classes; ++i) {
        const ClassInfo& cls = *impl.classes[i];
        for (const auto& [upper, m] : cls.impl->members) {
            if (!m->unparsed) continue;
            SCOPED_TRACE(cls.name + "." + m->name);
            std::string declared;
            MemberKind kind;
            ParseDeclaration(impl, m->unparsed, declared, kind);
            EXPECT_EQ(declared, m->name);
            EXPECT_EQ(kind, m->kind);
            EXPECT_EQ(m.get(), cls.impl->Find(upper));
            EXPECT_EQ(nullptr, m->unparsed);
            ++methods;
        }
    }
    EXPECT_LT(50u, methods);
}

// The engine's own methods are parsed on first use: a host type registered later under a name
// their declarations use must not change what they take.
TEST(ScriptEngine, HostTypeNamedLikeAnRtlTypeLeavesRtlMethodsAlone) {
    struct Case {
        const char* name;
        const char* definition;  // an enumeration's members when `is_enum`
        bool is_enum;
        const char* script;  // l holds 'a', m is empty
        const char* out;
    };
    const Case kCases[] = {
        {"TObject", "String", false, "l.AddObject('b', m); WriteLn(l.IndexOfObject(m));", "1\n"},
        {"TStrings", "Integer", false, "m.AddStrings(l); WriteLn(m.Count);", "1\n"},
        {"TPersistent", "pOne, pTwo", true, "m.Assign(l); WriteLn(m[0]);", "a\n"},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        Engine e;
        if (k.is_enum)
            e.AddEnum(k.name, k.definition);
        else
            e.AddType(k.name, k.definition);
        EXPECT_EQ(k.out, RunScript(e, std::string("var l, m: TStringList; begin l := TStringList.Create; "
                                                  "m := TStringList.Create; l.Add('a'); ") +
                                          k.script + " l.Free; m.Free; end."));
    }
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
    e.AddFunction(
        "procedure Take(a : Integer; b : Int64; c : Double; d : TDateTime; const s : String; f : Boolean;"
        " v : Variant; o : TObject; arr : Variant)",
        [&](Call& c) { got = c.args; });
    e.AddFunction("function AsInt : Integer", [](Call& c) { c.result = "12"; });
    e.AddFunction("function AsText : String", [](Call& c) { c.result = 2.5; });
    e.AddFunction("function Same(o : TObject) : TStringList", [](Call& c) { c.result = c.args[0]; });
    e.AddFunction("procedure Bump(var n : Integer; var s : String)", [](Call& c) {
        c.args[0] = c.args[0].AsInteger() + 1;
        c.args[1] = c.args[1].AsString() + "!";
    });
    std::string out =
        RunScript(e,
                  "var sl: TStringList; n: Integer; s: String; begin sl := TStringList.Create;"
                  " Take(7, 5000000000, 1.5, EncodeDate(2024, 1, 2), 'x', True, Null, sl, VarArrayOf([1, 'a']));"
                  " WriteLn(AsInt + 1, ' ', AsText, ' ', Same(sl).Count); n := 1; s := 'a'; Bump(n, s);"
                  " WriteLn(n, s); end.");
    EXPECT_EQ("13 2,5 0\n2a!\n", out);
    ASSERT_EQ(9u, got.size());
    // An object travels as its number, an Integer.
    const uint16_t kTypes[] = {orvix::varInteger, orvix::varInt64,   orvix::varDouble,
                               orvix::varDate,    orvix::varString,  orvix::varBoolean,
                               orvix::varNull,    orvix::varInteger, orvix::varArray | orvix::varVariant};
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

// Wide (UTF-16) text lives in Variants: it keeps every character while it stays one, and
// becomes Windows-1250 with "?" for what that lacks where a String is wanted.
TEST(ScriptEngine, WideTextInVariants) {
    Engine e;
    // One UTF-16 code unit as a wide Variant.
    e.AddFunction("function U(aCode : Integer) : Variant", [](Call& c) {
        c.result = orvix::Variant::FromWide(orvix::WideString(1, char16_t(c.args[0].AsInteger())));
    });
    // The kind and the code units of what the host receives.
    auto describe = [](const orvix::Variant& v) {
        std::string out = std::to_string(v.VarType()) + ":";
        char hex[8];
        for (char16_t unit : v.AsWideString()) {
            std::snprintf(hex, sizeof hex, " %04X", unsigned(unit));
            out += hex;
        }
        return out;
    };
    e.AddFunction("function Units(v : Variant) : String", [&](Call& c) { c.result = describe(c.args[0]); });
    e.AddFunction("function Took(const s : String) : String", [&](Call& c) { c.result = describe(c.args[0]); });
    e.AddFunction("procedure SetWide(var s : String; var v : Variant)", [](Call& c) {
        c.args[0] = orvix::Variant::FromWide(u"\u0436x");
        c.args[1] = orvix::Variant::FromWide(u"\u0436x");
    });
    const std::string kDecl =
        "var v, w: Variant; s: String; i: Integer; c: Char;\n"
        "function Keep(a : Variant) : Variant; begin Result := a; end;\n"
        "function Narrow(a : String) : String; begin Result := a; end;\n"
        "begin v := U($20AC) + U($436) + U($D83D) + U($DE00);\n";
    struct Case {
        const char* name;
        const char* body;      // UTF-8
        const char* expected;  // UTF-8
    };
    const Case kCases[] = {
        {"kind, length in code units and the units", "WriteLn(VarType(v) = varOleStr, ' ', Length(v), ' ', Units(v));",
         "TRUE 4 8: 20AC 0436 D83D DE00\n"},
        {"a String variable takes the Windows-1250 form",
         "s := v; WriteLn(s, ' ', Length(s), ' ', Units(s)); c := U($105); WriteLn(c);",
         "€?? 3 256: 20AC 003F 003F\ną\n"},
        {"wide beside ansi concatenates wide", "w := 'ą' + v + 'z'; WriteLn(Units(w)); w := v + 1; WriteLn(Units(w));",
         "8: 0105 20AC 0436 D83D DE00 007A\nRUN: EVariantError: Invalid variant type conversion"},
        {"comparisons widen the ansi side",
         "WriteLn(U(65) = 'A', U($20AC) = #$80, U($436) = '?', U($436) <> '?', U($436) > 'z', v = v + '', "
         "'a' < U($105));",
         "TRUETRUEFALSETRUETRUETRUETRUE\n"},
        {"a number in wide text reads as a number", "WriteLn(U($31) + 1, ' ', U($37) * U($36), ' ', U($39) div 2);",
         "2 42 4\n"},
        {"Null beside wide", "WriteLn(VarIsNull(Null + v), VarIsNull(v), ' ', Null = v);", "TRUEFALSE FALSE\n"},
        {"hosts get wide through String parameters", "WriteLn(Took(v)); WriteLn(Took('ą')); WriteLn(Took(Narrow(v)));",
         "8: 20AC 0436 D83D DE00\n256: 0105\n256: 20AC 003F 003F\n"},
        {"var parameters take the variable's kind",
         "SetWide(s, w); WriteLn(s, ' ', Units(w)); w := v; SetWide(s, w); WriteLn(Units(w));",
         "?x 8: 0436 0078\n8: 0436 0078\n"},
        {"script routines and arrays keep wide Variants",
         "WriteLn(Units(Keep(v)), '|', Units(VarArrayOf([1, v])[1]), '|', Units(Narrow(v)));",
         "8: 20AC 0436 D83D DE00|8: 20AC 0436 D83D DE00|256: 20AC 003F 003F\n"},
        {"Write prints the Windows-1250 form", "Write(v, U($105)); WriteLn(VarToStr(U($436)));", "€??ą?\n"},
        {"a wide that is no number", "i := U($436);",
         "RUN: EVariantTypeCastError: Could not convert variant of type (OleStr) into type (Integer)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = RunScript(e, orvix::Utf8ToWin1250(kDecl + c.body + "\nend."));
        EXPECT_EQ(c.expected, orvix::Win1250ToUtf8(out));
    }
}

}  // namespace

namespace {

std::vector<std::string> CatalogueDeclarations() {
    std::ifstream in(orvix::test::SourcePath("tests/platform/script/catalogue_declarations.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST(ScriptEngine, EveryCatalogueDeclarationRegistersAndIsCallable) {
    const std::vector<std::string> declarations = CatalogueDeclarations();
    ASSERT_EQ(374u, declarations.size());
    Engine e;
    // The script API and the types the catalogue's declarations name, as the printout engine
    // registers them for every script.
    e.RegisterModules();
    orvix::printouts::RegisterCatalogueTypes(e);
    // One dispatcher for all, as the function library has; it knows the catalogue's names.
    std::set<std::string> known;
    std::vector<std::string> calls;
    CallHandler dispatcher = [&](Call& c) {
        if (!known.count(c.name))
            throw ScriptError(orvix::AnsiString("Nie odnaleziono metody "_w) + "\"" + c.spelled + "\"");
        calls.push_back(c.spelled + "/" + std::to_string(c.args.size()));
        if (c.name == "YEAR") c.result = c.args[0].AsDouble() == -1 ? 2024 : 1900;
        if (c.name == "HTTPGET") c.args[1] = "timeout";
    };
    for (const auto& declaration : declarations) {
        SCOPED_TRACE(declaration);
        EXPECT_NO_THROW(e.AddFunction(declaration, dispatcher));
        std::string name = declaration.substr(declaration.find(' ') + 1);
        name = name.substr(0, name.find_first_of("( :;"));
        for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        known.insert(name);
    }
    EXPECT_EQ(374u, known.size());
    // Defaults, var write-back and any letter case reach the one dispatcher.
    EXPECT_EQ("2024 1900\ntimeout\n", RunScript(e,
                                                "var err: String; begin WriteLn(year, ' ', YEAR(5));"
                                                " HTTPGet('http://x', err); WriteLn(err); end."));
    EXPECT_EQ((std::vector<std::string>{"year/1", "YEAR/1", "HTTPGet/6"}),
              std::vector<std::string>(calls.begin(), calls.begin() + 3));
    // A registered name that the dispatcher does not serve: its message, with the call's spelling.
    e.AddFunction("function NieMaTakiej(a : Integer = 0) : Integer", dispatcher);
    EXPECT_EQ("RUN: Exception: " + std::string("Nie odnaleziono metody "_w) + "\"niemaTAKIEJ\"",
              RunScript(e, "begin niemaTAKIEJ; end."));
}

// Host functions declared ": Integer" hand objects out as integer references: the script casts
// them back to the class; once the object is freed the reference is refused.
TEST(ScriptEngine, ObjectReferenceThroughAnIntegerResult) {
    Engine e;
    auto cls = e.AddClass("TKoszyk", "TObject");
    cls.Property("Ile", "Integer", [](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
        return orvix::Variant(*static_cast<int32_t*>(en.Native(v)));
    });
    Value made;
    e.AddFunction("function DajKoszyk : Integer", [&](Call& c) {
        if (!e.Native(made)) made = e.NewObject(*e.FindClass("TKoszyk"), std::make_shared<int32_t>(7));
        c.result = VariantOf(made);
    });
    e.AddFunction("procedure ZwolnijKoszyk", [&](Call&) { e.FreeObject(made); });
    EXPECT_EQ("7 TRUE\nRUN: EAccessViolation: Access violation: object was freed",
              RunScript(e,
                        "var k: TKoszyk; i: Integer; begin i := DajKoszyk; k := TKoszyk(i);"
                        " WriteLn(k.Ile, ' ', TKoszyk(DajKoszyk) = k); ZwolnijKoszyk; WriteLn(k.Ile); end."));
}

// A number kept past Free (an Integer from Integer(Obj) or a host's result, a Variant, a host's
// GetProp or SetProp) names the freed object alone, never the object that takes its place: the
// script's error names the class, and the new object is left as it was.
TEST(ScriptEngine, ANumberKeptPastFreeNeverReachesTheNextObject) {
    auto registered = [](Engine& e) {
        e.AddClass("TKoszyk", "TObject")
            .Constructor("constructor Create",
                         [](Call& c) { c.engine.SetNative(c.instance, std::make_shared<int32_t>(0)); })
            .Property(
                "Ile", "Integer",
                [](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                    return orvix::Variant(*static_cast<int32_t*>(en.Native(v)));
                },
                [](Engine& en, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                    *static_cast<int32_t*>(en.Native(v)) = x.AsInteger();
                });
        // As the function library's: the object a reference names, by its number.
        e.AddFunction("function Numer(aObject : TObject) : Integer",
                      [](Call& c) { c.result = VariantOf(Engine::ObjectFrom(c.args[0])); });
        e.AddFunction("function GetProp(aObject : TObject; aPropName : String) : Variant", [](Call& c) {
            orvix::Variant value;
            c.result = c.engine.GetProperty(Engine::ObjectFrom(c.args[0]), c.args[1].AsString(), value)
                           ? value
                           : orvix::Variant("(none)");
        });
        e.AddFunction(
            "function SetProp(aObject : TObject; aPropName : String; aValue : Variant) : Boolean", [](Call& c) {
                c.result = c.engine.SetProperty(Engine::ObjectFrom(c.args[0]), c.args[1].AsString(), c.args[2]);
            });
    };
    const std::string declarations =
        "var A, B, C: TKoszyk; N, M: Integer; V: Variant; begin A := TKoszyk.Create; A.Ile := 1; N := Numer(A);"
        " V := A; M := V; A.Free; B := TKoszyk.Create; B.Ile := 2; ";
    struct Case {
        const char* name;
        const char* body;
        const char* expected;
    };
    const Case kCases[] = {
        {"a host function's number, cast", "C := TKoszyk(N); C.Ile := 9;",
         "RUN: EInvalidCast: Invalid class typecast: 1 is not an object of class TKoszyk"},
        {"an Integer from the Variant, assigned", "C := M;",
         "RUN: EInvalidCast: Invalid class typecast: 1 is not an object of class TKoszyk"},
        {"the Variant's read", "WriteLn(TKoszyk(V).Ile);", "RUN: EAccessViolation: Access violation: object was freed"},
        {"GetProp and SetProp of the Variant", "WriteLn(GetProp(V, 'Ile'), ' ', SetProp(V, 'Ile', 9), ' ', B.Ile);",
         "(none) FALSE 2\n"},
        {"SetProp of the number", "SetProp(N, 'Ile', 9);",
         "RUN: EInvalidCast: Invalid class typecast: 1 is not an object of class TObject"},
        {"the new object has a number of its own",
         "WriteLn(Integer(B) <> N, ' ', Numer(B) = Integer(B), ' ', TKoszyk(Numer(B)) = B, ' ', GetProp(Integer(B), "
         "'Ile'));",
         "TRUE TRUE TRUE 2\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        registered(e);
        EXPECT_EQ(c.expected, RunScript(e, declarations + c.body + " end."));
    }
}

// The index of live objects by their numbers keeps every number it was given until it is erased,
// whatever the order of comings and goings (runs that wrap around the table, erasures inside them).
TEST(ScriptEngine, ObjectNumbersIndexAgreesWithAMap) {
    std::mt19937 random(20240531);
    ObjectNumbers index;
    std::map<uint32_t, uint32_t> expected;
    std::vector<uint32_t> live;
    uint32_t next = 1;
    for (int step = 0; step < 40000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            // Mostly fresh numbers, some far apart so that their cells collide.
            const uint32_t number = random() % 5 == 0 ? uint32_t(random() % 0x7FFFFFFF) + 1 : next++;
            if (expected.count(number)) continue;
            index.Insert(number, uint32_t(step));
            expected[number] = uint32_t(step);
            live.push_back(number);
        } else {
            const size_t at = random() % live.size();
            index.Erase(live[at]);
            expected.erase(live[at]);
            live[at] = live.back();
            live.pop_back();
        }
        if (step % 2000 == 0) {
            for (const auto& [number, slot] : expected) {
                uint32_t found = 0;
                ASSERT_TRUE(index.Find(number, found)) << number;
                ASSERT_EQ(slot, found);
            }
            uint32_t found;
            EXPECT_FALSE(index.Find(next + 1, found));
        }
    }
}

// Past the last positive Integer the numbers start again from 1, skipping those of live objects.
TEST(ScriptEngine, ObjectNumbersStartAgainSkippingLiveOnes) {
    Engine e;
    const ClassInfo& cls = *e.FindClass("TObject");
    const Value first = e.NewObject(cls, nullptr), second = e.NewObject(cls, nullptr);
    e.impl().next_number = INT32_MAX;
    const Value last = e.NewObject(cls, nullptr), wrapped = e.NewObject(cls, nullptr);
    EXPECT_EQ(1u, ObjectNumberOf(first.obj()));
    EXPECT_EQ(uint32_t(INT32_MAX), ObjectNumberOf(last.obj()));
    EXPECT_EQ(3u, ObjectNumberOf(wrapped.obj()));
    e.FreeObject(first);
    // The freed number's old reference stays dead; the number itself may be given again later.
    EXPECT_EQ(nullptr, e.ClassOf(first));
    EXPECT_EQ(&cls, e.ClassOf(Value::Object(ObjHandle(INT32_MAX))));
    EXPECT_EQ(&cls, e.ClassOf(Value::Object(ObjHandle(2))));
    EXPECT_EQ(4u, ObjectNumberOf(e.NewObject(cls, nullptr).obj()));
}

// A NaN (a host's value: the script's own operators raise before they make one) compared is an
// invalid operation, as the processor's comparison raises it in Delphi and Free Pascal.
TEST(ScriptEngine, ANaNComparedIsAnInvalidOperation) {
    Engine e;
    e.AddFunction("function NotANumber : Double", [](Call& c) { c.result = std::nan(""); });
    const std::string declarations = "var x, y: Double; v: Variant; b: Boolean; begin x := NotANumber; y := 1; ";
    const std::pair<const char*, const char*> kCases[] = {
        {"WriteLn(x = x);", "RUN: EInvalidOp: Invalid floating point operation"},
        {"WriteLn(x <> y);", "RUN: EInvalidOp: Invalid floating point operation"},
        {"b := y < x;", "RUN: EInvalidOp: Invalid floating point operation"},
        {"if x >= 0 then WriteLn('no');", "RUN: EInvalidOp: Invalid floating point operation"},
        {"while x <= 0 do x := 1;", "RUN: EInvalidOp: Invalid floating point operation"},
        {"v := x; WriteLn(v > 1);", "RUN: EInvalidOp: Invalid floating point operation"},
        {"try b := x > y; except on E: EMathError do WriteLn(E.ClassName); end;", "EInvalidOp\n"},
        {"WriteLn(x, ' ', x:0:2);", "                     Nan Nan\n"},
    };
    for (const auto& [body, expected] : kCases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(expected, RunScript(e, declarations + body + " end."));
    }
}

// An infinity (a host's value) divided by zero stays an infinity of the quotient's sign, as the
// processor divides it without a fault; a finite number over zero still raises.
TEST(ScriptEngine, AnInfinityOverZeroStaysAnInfinity) {
    Engine e;
    e.AddFunction("function Huge : Double", [](Call& c) { c.result = HUGE_VAL; });
    const std::string declarations = "var x, y, z: Double; v: Variant; begin x := Huge; y := 0; z := -x; ";
    const std::pair<const char*, const char*> kCases[] = {
        {"WriteLn(x / y);", "                    +Inf\n"},
        {"WriteLn(z / y);", "                    -Inf\n"},
        {"y := -0.0; WriteLn(x / y);", "                    -Inf\n"},
        {"WriteLn(x / 0);", "                    +Inf\n"},
        {"v := z; x := v / 0; WriteLn(x);", "                    -Inf\n"},
        {"x := 1; WriteLn(x / y);", "RUN: EZeroDivide: Floating point division by zero"},
    };
    for (const auto& [body, expected] : kCases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(expected, RunScript(e, declarations + body + " end."));
    }
}

// A Currency sum or product outside the type raises EInvalidOp in every shape of statement (a
// variable and a constant, two variables, a Currency and an Integer, into a local or a global),
// and the variable keeps its amount; one just inside the type is stored exactly.
TEST(ScriptEngine, ACurrencyResultOutsideTheTypeRaisesInEveryStatementShape) {
    Engine e;
    const std::string declarations =
        "var c, d: Currency; k: Integer;\n"
        "procedure Run(x, y: Currency; n: Integer);\n"
        "var p, q: Currency; m: Integer;\n"
        "begin\n"
        "  p := x; q := y; m := n; c := x; d := y; k := n;\n"
        "  try\n";
    const std::string ending =
        "\n  except on E: Exception do Write(E.ClassName, ' ');\n"
        "  end;\n"
        "  WriteLn(p:0:4, ' ', c:0:4);\n"
        "end;\n"
        "begin\n";
    // The statement, the call (x, y, n) and what it writes: the exception, then p and c.
    const std::tuple<const char*, const char*, const char*> kCases[] = {
        {"p := p + q;", "500000000000000, 500000000000000, 0",
         "EInvalidOp 500000000000000.0000 500000000000000.0000\n"},
        {"c := c + d;", "500000000000000, 500000000000000, 0",
         "EInvalidOp 500000000000000.0000 500000000000000.0000\n"},
        {"p := p - q;", "-900000000000000, 900000000000000, 0",
         "EInvalidOp -900000000000000.0000 -900000000000000.0000\n"},
        {"c := c - 0.0001;", "-922337203685477.5808, 0, 0", "EInvalidOp -922337203685477.5808 -922337203685477.5808\n"},
        {"p := p + 0.0001;", "922337203685477.5806, 0, 0", "922337203685477.5807 922337203685477.5806\n"},
        {"p := p * m;", "1000000000000, 0, 10000", "EInvalidOp 1000000000000.0000 1000000000000.0000\n"},
        {"c := k * c;", "-1000000000000, 0, 10000", "EInvalidOp -1000000000000.0000 -1000000000000.0000\n"},
        {"p := p * m;", "92233720368.5477, 0, -10000", "-922337203685477.0000 92233720368.5477\n"},
        {"c := c * 1000;", "1000000000000, 0, 0", "EInvalidOp 1000000000000.0000 1000000000000.0000\n"},
        {"p := -1000 * p;", "1000000000000, 0, 0", "EInvalidOp 1000000000000.0000 1000000000000.0000\n"},
        {"p := p * q;", "100000000, 100000000, 0", "EInvalidOp 100000000.0000 100000000.0000\n"},
        {"c := c * d;", "-30000000, 30700000, 0", "-30000000.0000 -921000000000000.0000\n"},
        {"c := c * 0.5;", "-922337203685477.5808, 0, 0", "-922337203685477.5808 -461168601842738.7904\n"},
    };
    for (const auto& [statement, call, expected] : kCases) {
        SCOPED_TRACE(statement);
        EXPECT_EQ(expected, RunScript(e, declarations + "    " + statement + ending + "  Run(" + call + ");\nend."));
    }
}

TEST(ScriptEngine, ScriptApiRegistrationForms) {
    Engine e;
    e.AddVariable("WORKER_RESULT", "Integer", 0);
    e.AddVariable("WYSLIJ_IDKONTAKTU", "Integer", -1);
    e.AddVariable("WYSLIJ_SERYJNI_IDKONTAKTU", "Variant", orvix::Variant::Null());
    e.AddConstant("C_TAB", "String", "\t");
    e.AddConstant("DIALOG_TOAST", "Integer", -1);
    e.AddEnum("TActionKind", "akAdd, akEdit, akOpen, akList, akUserAction, akPrintPreview, akMail, akShare");
    e.AddClass("TResponseObject", "TObject");
    e.AddClass("TSaveResponse", "TResponseObject");
    e.AddClass("TJvSimpleXml", "TComponent");
    std::vector<std::string> seen;
    auto map = e.AddClass("TLeafletMap", "TObject");
    map.Constructor("constructor Create()", [&](Call& c) { seen.push_back("create " + c.cls->name); });
    map.Method("function AddMarker(aLat : Double; aLng : Double; const aName : String = '') : Integer", [&](Call& c) {
        c.result = static_cast<int32_t>(c.args.size()) * 10 + static_cast<int32_t>(c.args[0].AsDouble());
    });
    map.Method("procedure SetTooltip(const aTemplate : String; aPermanent : Boolean = False)",
               [&](Call& c) { seen.push_back(c.args[0].AsString() + (c.args[1].AsBoolean() ? "+" : "-")); });
    e.AddClass("TAIClient", "TObject")
        .Constructor("constructor Create", [](Call&) {})
        .Event("OnToolCall", "procedure(aContext : TObject)");
    auto params = e.AddClass("TParamsClass", "TObject");
    params.DefaultProperty("ParamValue", "String", "Variant", [&](Call& c) {
        seen.push_back(c.name + " " + c.args[0].AsString());
        if (c.name == "PARAMVALUE.GET") c.result = 7;
    });
    params.IndexedProperty(
        "Names", "Integer", "String", [](Call& c) { c.result = "n" + c.args[0].AsString(); }, true);
    e.AddVariable("Params", "TParamsClass");
    std::string out = RunScript(
        e,
        "var m: TLeafletMap; k: TActionKind; r: TResponseObject; x: TJvSimpleXml; begin m := TLeafletMap.Create();"
        " WriteLn(m.AddMarker(5, 6), ' ', Length(C_TAB), ' ', DIALOG_TOAST, ' ', Ord(akShare), ' ', WYSLIJ_IDKONTAKTU,"
        " ' ', VarIsNull(WYSLIJ_SERYJNI_IDKONTAKTU)); m.SetTooltip('t'); k := akMail; WriteLn(Ord(k));"
        " r := TSaveResponse.Create; WriteLn(r is TResponseObject, ' ', r.ClassName); x := nil; end.");
    EXPECT_EQ("35 1 -1 7 -1 TRUE\n6\nTRUE TSaveResponse\n", out);
    EXPECT_EQ((std::vector<std::string>{"create TLeafletMap", "t-"}), seen);
    EXPECT_EQ("COMPILE: Cannot assign to a read-only property",
              RunScript(e, "begin Params.Names[0] := 'x'; end.").substr(0, 47));
}

// Members found on the object's run-time class: a descendant's property and method win over
// the declared class's, for reads, writes and calls; statically the declared class serves.
TEST(ScriptEngine, RunTimeDispatchCoversPropertiesAndMethods) {
    for (bool runtime : {true, false}) {
        SCOPED_TRACE(runtime);
        Engine e;
        std::vector<std::string> log;
        auto prop = [&](const char* owner) {
            return [&log, owner](Engine&, const Value&, const ClassInfo& cls, const std::string& name) {
                log.push_back(std::string(owner) + " get " + name + " via " + cls.name);
                return orvix::Variant(owner);
            };
        };
        auto setter = [&](const char* owner) {
            return [&log, owner](Engine&, const Value&, const ClassInfo&, const std::string& name,
                                 const orvix::Variant& v) {
                log.push_back(std::string(owner) + " set " + name + "=" + v.AsString());
            };
        };
        auto base = e.AddClass("TDashboardTile", "TObject", runtime);
        base.Constructor("constructor Create", [](Call&) {});
        base.Property("Title", "String", prop("tile"), setter("tile"));
        base.Method("function SetAlign(aAlign : Integer) : TDashboardTile", [&](Call& c) {
            log.push_back("tile SetAlign");
            c.result = c.args[0];
        });
        auto chart = e.AddClass("TDashboardChart", "TDashboardTile", runtime);
        chart.Property("Title", "String", prop("chart"), setter("chart"));
        chart.Method("function SetAlign(aAlign : Integer) : TDashboardTile",
                     [&](Call&) { log.push_back("chart SetAlign"); });
        std::string out = RunScript(e,
                                    "var t: TDashboardTile; begin t := TDashboardChart.Create; WriteLn(t.Title);"
                                    " t.Title := 'x'; t.SetAlign(1); end.");
        const char* owner = runtime ? "chart" : "tile";
        EXPECT_EQ(std::string(owner) + "\n", out);
        ASSERT_EQ(3u, log.size());
        EXPECT_EQ(std::string(owner) + " get TITLE via " + (runtime ? "TDashboardChart" : "TDashboardTile"), log[0]);
        EXPECT_EQ(std::string(owner) + " set TITLE=x", log[1]);
        EXPECT_EQ(std::string(owner) + " SetAlign", log[2]);
    }
}

// A class's step before a script's free: raising refuses Free, Destroy and FreeAndNil and the
// object stays usable; a step that passes runs before the object goes; host frees skip it.
TEST(ScriptEngine, BeforeFreeMayRefuseTheScriptsFree) {
    Engine e;
    std::vector<std::string> log;
    auto kept = e.AddClass("TKept", "TObject");
    kept.Method("function Name : String", [](Call& c) { c.result = "kept"; });
    kept.BeforeFree([&](Engine&, const Value&) {
        log.push_back("refused");
        throw ScriptError("nie wolno");
    });
    auto gone = e.AddClass("TGone", "TObject");
    gone.BeforeFree([&](Engine& eng, const Value& v) { log.push_back(eng.Native(v) ? "live" : "dead"); });
    const ClassInfo* kept_cls = e.FindClass("TKept");
    const ClassInfo* gone_cls = e.FindClass("TGone");
    e.AddObjectVariable("K", "TKept", e.NewObject(*kept_cls, std::make_shared<int>(1)));
    e.AddObjectVariable("G", "TGone", e.NewObject(*gone_cls, std::make_shared<int>(2)));
    EXPECT_EQ("nie wolno|nie wolno|nie wolno|kept TRUE\n",
              RunScript(e,
                        "var s: String; begin try K.Free; except s := ExceptionMessage; end;"
                        " try K.Destroy; except s := s + '|' + ExceptionMessage; end;"
                        " try FreeAndNil(K); except s := s + '|' + ExceptionMessage; end;"
                        " WriteLn(s, '|', K.Name, ' ', K <> nil); G.Free; end."));
    EXPECT_EQ((std::vector<std::string>{"refused", "refused", "refused", "live"}), log);
    EXPECT_EQ(1u, e.LiveObjects());
    e.Clear();
    EXPECT_EQ(4u, log.size());
}

// The host's per-line event: positions in order, and a stop from it ends the run even inside
// try/except and an empty loop.
TEST(ScriptEngine, LineHookSeesPositionsAndStopsTheRun) {
    Engine e;
    std::vector<std::pair<int, int>> lines;
    e.SetLineHook([&](Engine&, int line, int col) { lines.emplace_back(line, col); });
    ASSERT_TRUE(e.Compile("var i: Integer;\nbegin\n  i := 1;\n  if i = 1 then\n    i := 2;\nend."));
    ASSERT_TRUE(e.Execute());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{3, 3}, {4, 3}, {5, 5}}), lines);

    for (const char* text :
         {"begin while True do ; end.",
          "var i: Integer; begin repeat try i := i + 1; except WriteLn('caught'); end; until False; end.",
          "var i: Integer; begin for i := 1 to MaxInt do ; end.",
          "begin try repeat until False; finally WORKER_INFO := 'finally'; end; end."}) {
        SCOPED_TRACE(text);
        Engine engine;
        std::atomic<bool> terminating{false};
        engine.AddVariable("WORKER_RESULT", "Integer", 0);
        engine.AddVariable("WORKER_INFO", "String");
        // As the script task's event does: when the worker is terminating, stop and say why.
        std::atomic<bool> running{false};
        // The engine must stop at the first line after the request: counting the hook's calls
        // from then on checks that without a bound on time, which a busy machine would break.
        std::atomic<int> lines_after_request{0};
        engine.SetLineHook([&](Engine& en, int, int) {
            running = true;
            if (!terminating.load()) return;
            ++lines_after_request;
            en.Stop();
            en.SetVariable("WORKER_RESULT", 4);
        });
        std::string out;
        engine.SetOutput([&](std::string_view s) { out += s; });
        ASSERT_TRUE(engine.Compile(text)) << engine.error().message;
        std::thread requester([&] {
            EXPECT_TRUE(orvix::testing::WaitUntil([&] { return running.load(); }));
            terminating.store(true);
        });
        EXPECT_FALSE(engine.Execute());
        requester.join();
        EXPECT_TRUE(engine.error().stopped);
        EXPECT_EQ(1, lines_after_request.load());
        EXPECT_EQ("", out);
        EXPECT_EQ(4, engine.GetVariable("WORKER_RESULT").AsInteger());
        // A stop runs no more script code, finally parts included: the host wants the script gone.
        EXPECT_EQ("", engine.GetVariable("WORKER_INFO").AsString());
    }
}

// File streams and INI files go to real files; failures are script exceptions.
TEST(ScriptEngine, FileStreamsAndIniFiles) {
    orvix::test::TempDir dir("orvix-script");
    Engine e;
    e.AddVariable("Dir", "String", dir.path.string() + "/");
    std::string out = RunScript(e, R"(
var f: TFileStream; s: TStringStream; ini: TIniFile; l: TStringList; code: String;
begin
  f := TFileStream.Create(Dir + 'a.bin', fmCreate);
  s := TStringStream.Create('hello world');
  WriteLn(f.CopyFrom(s, 0), ' ', f.Size);
  f.Position := 6; s.Size := 0; s.CopyFrom(f, 5); WriteLn(s.DataString);
  f.Free;
  f := TFileStream.Create(Dir + 'a.bin', fmOpenRead or fmShareDenyNone);
  WriteLn(f.Size); f.Free;
  try
    TFileStream.Create(Dir + 'missing.bin', fmOpenRead);
  except
    on E: EFOpenError do WriteLn('EFOpenError');
  end;
  ini := TIniFile.Create(Dir + 'w.ini');
  ini.WriteString('Main', 'Name', 'abc');
  ini.WriteInteger('Main', 'Count', 42);
  ini.WriteBool('Opt', 'On', True);
  ini.WriteFloat('Opt', 'Rate', 1.5);
  ini.Free;
  ini := TIniFile.Create(Dir + 'w.ini');
  l := TStringList.Create;
  ini.ReadSections(l); WriteLn(l.CommaText);
  ini.ReadSectionValues('Main', l); WriteLn(l.CommaText);
  WriteLn(ini.ReadString('main', 'NAME', '?'), ' ', ini.ReadInteger('Main', 'Count', 0), ' ', ini.ReadBool('Opt', 'On', False),
          ' ', ini.ReadFloat('Opt', 'Rate', 0):0:2, ' ', ini.ReadInteger('Main', 'Name', -1), ' ', ini.ValueExists('Opt', 'x'));
  ini.DeleteKey('Main', 'Count'); ini.EraseSection('Opt');
  WriteLn(ini.SectionExists('Opt'), ' ', ini.ValueExists('Main', 'Count'), ' ', ini.FileName = Dir + 'w.ini');
  l.LoadFromFile(Dir + 'w.ini'); WriteLn(l.Text);
  l.Free; ini.Free;
  ini := TIniFile.Create(Dir);
  try
    ini.WriteString('a', 'b', 'c');
  except
    on E: EIniFileException do WriteLn('EIniFileException');
  end;
  ini.Free;
end.)");
    EXPECT_EQ(
        "11 11\nworld\n11\nEFOpenError\nMain,Opt\nName=abc,Count=42\nabc 42 TRUE 1.50 -1 FALSE\nFALSE FALSE TRUE\n"
        "[Main]\r\nName=abc\r\n\r\n\nEIniFileException\n",
        out);
}

// Scripts written for the hosts pass objects as integer references, 0 for none: a host's function
// or method takes the literal 0 for an object parameter as nil, and any integer stands where an
// object is expected while it names a live object of the class.
struct NamedThing {
    std::string name;
};

// What a host sees of an object argument: the object's name, or "nil".
std::string SeenObject(Engine& engine, const orvix::Variant& reference) {
    const Value object = Engine::ObjectFrom(reference);
    auto* thing = static_cast<NamedThing*>(engine.Native(object));
    return engine.ClassOf(object) && thing ? thing->name : "nil";
}

void RegisterObjectHost(Engine& e) {
    e.AddClass("TNamed", "TObject")
        .Constructor("constructor Create(const aName : String)",
                     [](Call& c) {
                         c.engine.SetNative(c.instance, std::make_shared<NamedThing>(NamedThing{c.args[0].AsString()}));
                     })
        .Method("function Pair(aOther : TNamed; const aSep : String = '+') : String", [](Call& c) {
            c.result = static_cast<NamedThing*>(c.engine.Native(c.instance))->name + c.args[1].AsString() +
                       SeenObject(c.engine, c.args[0]);
        });
    e.AddFunction("function GetProp(aObject : TObject; aPropName : String) : Variant",
                  [](Call& c) { c.result = SeenObject(c.engine, c.args[0]) + "." + c.args[1].AsString(); });
    e.AddFunction("function Both(aFirst : TNamed; aSecond : TObject) : String",
                  [](Call& c) { c.result = SeenObject(c.engine, c.args[0]) + "," + SeenObject(c.engine, c.args[1]); });
    e.AddFunction("function Number(aValue : Integer; aObject : TObject = nil) : String",
                  [](Call& c) { c.result = c.args[0].AsString() + ":" + SeenObject(c.engine, c.args[1]); });
}

TEST(ScriptHostObjectArgs, LiteralZeroIsNilForAHostsObjectParameter) {
    Engine e;
    RegisterObjectHost(e);
    EXPECT_EQ(
        "nil.Name\n"
        "a+nil a+b a-nil\n"
        "nil,nil nil,a b,nil\n"
        "0:nil 0:a\n",
        RunScript(e,
                  "var a, b: TNamed; begin a := TNamed.Create('a'); b := TNamed.Create('b');"
                  " WriteLn(GetProp(0, 'Name'));"
                  " WriteLn(a.Pair(0), ' ', a.Pair(b), ' ', a.Pair(0, '-'));"
                  " WriteLn(Both(0, 0), ' ', Both(0, a), ' ', Both(b, 0));"
                  // An integer parameter keeps its 0.
                  " WriteLn(Number(0), ' ', Number(0, a)); a.Free; b.Free; end."));
}

TEST(ScriptHostObjectArgs, AnyIntegerWhereAnObjectIsExpected) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case kCases[] = {
        {"another integer", "begin WriteLn(GetProp(1, 'Name')); end.",
         "RUN: EInvalidCast: Invalid class typecast: 1 is not an object of class TObject"},
        {"an expression worth 0", "begin WriteLn(GetProp(1 - 1, 'Name')); end.", "nil.Name\n"},
        {"a literal in parentheses", "begin WriteLn(GetProp((0), 'Name')); end.", "nil.Name\n"},
        {"a constant 0", "const Z = 0; begin WriteLn(GetProp(Z, 'Name')); end.", "nil.Name\n"},
        {"an integer variable", "var i: Integer; begin WriteLn(GetProp(i, 'Name')); end.", "nil.Name\n"},
        {"a script routine's object parameter",
         "procedure P(o: TObject); begin WriteLn(o = nil); end; begin P(0); end.", "TRUE\n"},
        {"the engine's own method", "var l: TList; begin l := TList.Create; WriteLn(l.Add(0), l.Count); end.", "01\n"},
        {"the engine's own constructor", "var c: TComponent; begin c := TComponent.Create(0); WriteLn(c <> nil); end.",
         "TRUE\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        RegisterObjectHost(e);
        EXPECT_EQ(c.expected, RunScript(e, c.text));
    }
}

}  // namespace
