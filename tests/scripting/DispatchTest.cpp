// The calling contract of scripting/Dispatch.h, on a small probe class registered the way every
// family registers: letter case, defaults, var write-back, conversions, static resolution by the
// declared type, and hostile references.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/script/Engine.h"
#include "scripting/Dispatch.h"
#include "scripting/ScriptApi.h"
#include "tests/scripting/ScriptRun.h"

namespace orvix::scripting {
namespace {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;
using test::RunScript;

// The C++ state behind one script object. The engine holds it through a shared_ptr, and the
// handlers reach it with Self or SelfOf.
struct Probe {
    // One entry per Join call that got past its argument conversions, so an empty log means that
    // Join never got that far.
    std::vector<std::string> log;
    AnsiString text;
};

// Registers two related classes and one free function on a fresh engine for each test, then runs
// short script bodies against them. Handlers leave their traces in the Probe, which the test reads
// through probe_ once the script has ended.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        e_.RegisterModules();
        // Attaches the native part that the handlers look for. An object that did not go through
        // this step has no Probe, and calling Kind on it ends in "Invalid class typecast", which
        // the last of the hostile cases relies on.
        auto make = [](Engine& en, const Value& self) { en.SetNative(self, std::make_shared<Probe>()); };
        auto base = e_.AddClass("TProbeBase", "TObject");
        base.AfterConstruction(make);
        // Self is called for its check of the object alone, and its result is dropped. Without it
        // this handler would answer "base" without ever looking for the Probe.
        base.Method("function Kind : String", [](Call& c) {
            Self<Probe>(c);
            c.result = TextResult("base");
        });
        auto probe = e_.AddClass("TProbe", "TProbeBase");
        probe.AfterConstruction(make);
        // Same signature as in the base class, but not an override: a TProbe held in a TProbeBase
        // variable still answers "base", since the declared type picks the handler.
        probe.Method("function Kind : String", [](Call& c) {
            Self<Probe>(c);
            c.result = TextResult("child");
        });
        // Texts, an integer with a default, a Boolean default and two var parameters.
        probe.Method(
            "function Join(const aText : String; var aOut : String; var aCount : Integer; aTimes : Integer = 2;"
            " aUpper : Boolean = False) : Boolean",
            [](Call& c) {
                Probe& p = Self<Probe>(c);
                // The conversions of text, times and upper stand ahead of the log entry on
                // purpose. Null for aText or 'abc' for aTimes raises here, and the cases then
                // expect an empty log.
                const AnsiString text = StrictText(c.args[0]);
                const int32_t times = IntegerArg(c.args[3]);
                const bool upper = BooleanArg(c.args[4]);
                // The var arguments arrive with the script variables' values.
                p.log.push_back("in:" + LenientText(c.args[1]) + "/" + std::to_string(IntegerArg(c.args[2])));
                // Placed after the log entry and before the var slots are assigned, so the test
                // can see both that the call ran ("in:keep/4") and that s and n kept their old
                // values.
                if (text == "raise") throw script::ScriptError("Operacja się nie powiodła."_wa);
                AnsiString out;
                // 'ab' with times 2 gives 'abab'; zero or a negative count leaves the text empty.
                for (int32_t i = 0; i < times; ++i) out += upper ? UpperCase(text) : text;
                // Three or more repeats give False although the text was built, which lets a case
                // check that var parameters are written back on a False result too: 'z' three
                // times prints "FALSE zzz 3".
                c.result = Variant(!out.empty() && times < 3);
                // Assigning to the argument's slot is what carries a value back to the script
                // variable behind a var parameter.
                c.args[1] = TextResult(out);
                c.args[2] = IntegerResult(times);
            });
        // Accepts what a strict text refuses: Null becomes an empty text, 1.5 becomes "1,5" with a
        // decimal comma, and True becomes "True".
        probe.Method("function Lenient(const aText : String) : String", [](Call& c) {
            Self<Probe>(c);
            c.result = TextResult("[" + LenientText(c.args[0]) + "]");
        });
        // Doubling shows that the value arrived as a number. A date counts days from 30 December
        // 1899, so 31 December 1899 is 1 and comes back as 2.
        probe.Method("function Float(aValue : Real) : Real", [](Call& c) {
            Self<Probe>(c);
            c.result = Variant(FloatArg(c.args[0]) * 2);
        });
        // Reports the type as the host sees it, which can differ from what VarType gives in the
        // script.
        probe.Method("function Kinds(aValue : Variant) : Integer", [](Call& c) {
            Self<Probe>(c);
            c.result = IntegerResult(c.args[0].VarType());
        });
        probe.Method("function Echo(aValue : Variant) : Variant", [](Call& c) {
            Self<Probe>(c);
            c.result = c.args[0];
        });
        probe.Property(
            "Text", "String",
            [](Engine& en, const Value& self, const ClassInfo& cls, const std::string& name) {
                return TextResult(SelfOf<Probe>(en, self, cls, name).text);
            },
            [](Engine& en, const Value& self, const ClassInfo& cls, const std::string& name, const Variant& v) {
                // Converted before the object is touched, so a Null raises and leaves the old text
                // in place.
                AnsiString value = StrictText(v);
                SelfOf<Probe>(en, self, cls, name).text = std::move(value);
            });
        // Hands the test a plain pointer to the script object's Probe. It shares no ownership, so
        // it may be followed only while the engine still holds that object; the bodies whose log
        // is read never free P.
        e_.AddFunction("function Native(aObject : TProbe) : Integer", [this](Call& c) {
            probe_ = static_cast<Probe*>(c.engine.Native(Engine::ObjectFrom(c.args[0])));
            c.result = IntegerResult(0);
        });
    }

    // Every body gets its own new P, and Native(P) runs first, so probe_ points at this run's
    // Probe even when the body ends in an error. The variables start out empty or zero, which is
    // why a first Join logs "in:/0".
    std::string Script(const std::string& body) {
        return RunScript(e_,
                         "var P: TProbe; B: TProbeBase; s: String; n: Integer; v: Variant; c: Currency;"
                         " i: Int64; y: Byte;"
                         " begin P := TProbe.Create; Native(P); " +
                             body + " end.");
    }

    Engine e_;
    Probe* probe_ = nullptr;
};

TEST_F(Dispatch, CallsConvertWriteBackAndFailAsTheContractSays) {
    struct Case {
        const char* name;
        const char* body;
        const char* expected;
        std::vector<std::string> log;
    };
    // The log shows var values on entry, so in a chain of calls each entry repeats the result
    // before it: with '3', 2.5 and 3.5 as aTimes it reads "in:/0", "in:aaa/3", "in:aa/2". Halves
    // round to the even neighbour, making 2.5 into 2 and 3.5 into 4.
    const std::vector<Case> cases = {
        {"any letter case, defaults arrive",
         "s := 'x'; n := 9; WriteLn(p.JOIN('ab', s, n, 2, False), ' ', s, n);",
         "TRUE abab2\n",
         {"in:x/9"}},
        {"omitted defaults",
         "WriteLn(P.join('c', s, n, 2, False), s, n, P.Join('d', s, n, 1, True), s);",
         "TRUEcc2TRUED\n",
         {"in:/0", "in:cc/2"}},
        {"written back also on False",
         "s := 'old'; n := 1; WriteLn(P.Join('z', s, n, 3, False), ' ', s, ' ', n);",
         "FALSE zzz 3\n",
         {"in:old/1"}},
        {"nothing written back when the operation raised, its text unchanged",
         "s := 'keep'; n := 4; try P.Join('raise', s, n, 2, False); except WriteLn(ExceptionMessage); end;"
         " WriteLn(s, n);",
         "Operacja się nie powiodła.\nkeep4\n",
         {"in:keep/4"}},
        {"Null to a strict text raises before anything ran",
         "v := Null; try P.Join(v, s, n, 2, False); except WriteLn(ExceptionMessage); end;",
         "Invalid variant type conversion\n",
         {}},
        {"'abc' to an Integer raises before anything ran",
         "v := 'abc'; try P.Join('a', s, n, v, False); except WriteLn(ExceptionMessage); end;",
         "Invalid variant type conversion\n",
         {}},
        {"a numeric text and a double reach an Integer",
         "v := '3'; P.Join('a', s, n, v, False); WriteLn(n);"
         " v := 2.5; P.Join('a', s, n, v, False); WriteLn(n); v := 3.5; P.Join('a', s, n, v, False); WriteLn(n);",
         "3\n2\n4\n",
         {"in:/0", "in:aaa/3", "in:aa/2"}},
        {"lenient text",
         "v := Null; s := P.Lenient(v); v := 1.5; s := s + P.Lenient(v); v := True;"
         " WriteLn(s, P.Lenient(v));",
         "[][1,5][True]\n",
         {}},
        {"float and date",
         "WriteLn(FloatToStr(P.Float(1.25)), ' ', FloatToStr(P.Float(EncodeDate(1899, 12, 31))));",
         "2,5 2\n",
         {}},
        {"properties convert on write",
         "v := 12; P.Text := v; WriteLn(P.Text); v := Null; P.Text := v;",
         "12\nRUN: Invalid variant type conversion",
         {}},
        {"static resolution by the declared type",
         "B := P; WriteLn(B.Kind, ' ', P.Kind, ' ', TProbeBase(P).Kind);",
         "base child base\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Script(c.body));
        // Fatal, unlike the checks around it, because the next line follows the pointer.
        ASSERT_NE(nullptr, probe_);
        EXPECT_EQ(c.log, probe_->log);
    }
}

// What VarType a Variant parameter sees for each literal form, and what comes back.
// Each literal form and typed variable keeps the kind the engine gives it, into a Variant
// parameter and back out of a Variant result; an integer's own type (a literal's the smallest
// holding it) shows in the script only, the host's Variant having an Integer or an Int64 by value.
TEST_F(Dispatch, VariantParametersKeepTheirKinds) {
    struct Form {
        const char* text;
        const char* kinds;  // in the script, at the host, back from the host
    };
    // An Int64 variable holding 1 is 20 in the script but 3 at the host, because the value fits an
    // Integer. 5000000000 does not fit and stays 20 all the way.
    const Form forms[] = {{"1", "16 3 3"},         {"1.5", "5 5 5"},
                          {"'t'", "256 256 256"},  {"True", "11 11 11"},
                          {"Null", "1 1 1"},       {"EncodeDate(2024, 3, 1)", "7 7 7"},
                          {"c", "6 6 6"},          {"i", "20 3 3"},
                          {"y", "17 3 3"},         {"5000000000", "20 20 20"},
                          {"Unassigned", "0 0 0"}, {"n", "3 3 3"}};
    std::string body = "c := 1.25; i := 1; y := 1; n := 1;", expected;
    for (const Form& form : forms) {
        body += std::string(" WriteLn(VarType(") + form.text + "), ' ', P.Kinds(" + form.text +
                "), ' ', VarType(P.Echo(" + form.text + ")));";
    }
    const std::string out = Script(body);
    int lines = 0;
    // Output line k belongs to forms[k]. Text after the last line break is not visited, so an
    // error message that ends the script does not count as a line.
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
        SCOPED_TRACE(forms[lines].text);
        EXPECT_EQ(forms[lines].kinds, out.substr(at, end - at));
    }
    // Needed because the loop above simply checks fewer forms when the script stops early; the
    // whole output is printed to show why.
    EXPECT_EQ(static_cast<int>(std::size(forms)), lines) << out;
    // The kinds themselves: integer, double, string, Boolean, Null, date, currency, int64.
    EXPECT_EQ("3 5 256 11 1 7 6 20\n",
              Script("c := 1; WriteLn(P.Kinds(1), ' ', P.Kinds(1.5), ' ', P.Kinds('t'), ' ',"
                     " P.Kinds(True), ' ', P.Kinds(Null), ' ', P.Kinds(EncodeDate(2024, 3, 1)),"
                     " ' ', P.Kinds(c), ' ', P.Kinds(5000000000));"));
}

// References that name no live object of the class: errors of the script, never an access.
TEST_F(Dispatch, HostileReferencesAreScriptErrors) {
    // The "RUN: " prefix marks an error that the script did not catch. Casting a plain number
    // names the number and the class, while casting an object of another class gives the short
    // message.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"P := nil; P.Kind;", "RUN: Access violation: object is nil"},
        {"P.Free; P.Kind;", "RUN: Access violation: object was freed"},
        {"P.Free; P.Text := 'x';", "RUN: Access violation: object was freed"},
        {"P := TProbe(123456789); P.Kind;", "RUN: Invalid class typecast: 123456789 is not an object of class TProbe"},
        {"P := TProbe(TStringList.Create); P.Kind;", "RUN: Invalid class typecast"},
        {"P := TProbe(TParamsClass.Create); P.Text := 'x';", "RUN: Invalid class typecast"},
        // An object of the class that its family never equipped (made by the plain constructor).
        {"B := TProbeBase(TObject.Create); WriteLn(B.Kind);", "RUN: Invalid class typecast"},
    };
    // All bodies run on the same engine, so each one also shows that the engine still works after
    // the error before it.
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(expected, Script(body));
    }
}

}  // namespace
}  // namespace orvix::scripting
