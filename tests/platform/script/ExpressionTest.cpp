// Expressions a host compiles once with a script and evaluates many times (report memos).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/Engine.h"

using namespace orvix::script;

namespace {

const char* const kScript =
    "var Counter: Integer;\n"
    "function Twice(x: Integer): Integer; begin Result := 2 * x; end;\n"
    "begin Counter := 10; end.";

TEST(ScriptExpressions, SeeTheScriptsGlobalsAndRoutinesAndRegisteredFunctions) {
    Engine e;
    int field_calls = 0;
    e.AddFunction("function FieldOf(const aName : String) : Variant", [&](Call& c) {
        ++field_calls;
        c.result = c.args[0].AsString() + "!";
    });
    e.AddVariable("Shift", "Integer", orvix::Variant(int32_t{0}));
    struct Case {
        const char* expr;
        const char* want;  // as text
    };
    const Case kCases[] = {
        {"Counter + 1", "11"},         {"Twice(Counter)", "20"},
        {"'a' + FieldOf('x')", "ax!"}, {"FormatFloat('0.00', 1.5)", "1,50"},
        {"Counter + Shift", "10"},     {"Counter > 5", "True"},
    };
    std::vector<std::string> exprs;
    for (const auto& c : kCases) exprs.push_back(c.expr);
    std::vector<std::string> errors;
    ASSERT_TRUE(e.Compile(kScript, exprs, errors)) << e.error().message;
    ASSERT_TRUE(e.Execute());
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].expr);
        EXPECT_EQ("", errors[i]);
        EXPECT_EQ(kCases[i].want, e.Evaluate(i).AsString());
    }
    EXPECT_EQ(1, field_calls);
    // Compiled once, evaluated again with the state of the moment.
    ASSERT_TRUE(e.SetVariable("Shift", orvix::Variant(int32_t{32})));
    EXPECT_EQ(42, e.Evaluate(4).AsInteger());
}

TEST(ScriptExpressions, ABrokenExpressionIsReportedAloneAndCannotEscapeItsFunction) {
    Engine e;
    const std::vector<std::string> exprs = {
        "Counter +",                                   // incomplete
        "NoSuchName",                                  // unknown identifier
        "1; end; procedure Evil; begin Counter := 0",  // tries to close its function
        "Counter * 3",
    };
    std::vector<std::string> errors;
    ASSERT_TRUE(e.Compile(kScript, exprs, errors)) << e.error().message;
    ASSERT_TRUE(e.Execute());
    ASSERT_EQ(4u, errors.size());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(exprs[i]);
        EXPECT_NE("", errors[i]);
        EXPECT_THROW(e.Evaluate(i), ScriptError);
    }
    EXPECT_EQ("", errors[3]);
    EXPECT_EQ(30, e.Evaluate(3).AsInteger());
    EXPECT_THROW(e.Evaluate(4), ScriptError);
    // The script's own routine was not replaced by anything an expression declared.
    std::vector<orvix::Variant> args{orvix::Variant(int32_t{4})};
    EXPECT_EQ(8, e.CallScript("Twice", args).AsInteger());
}

TEST(ScriptExpressions, RunTimeErrorsRaise) {
    Engine e;
    std::vector<std::string> errors;
    ASSERT_TRUE(e.Compile(kScript, {"Counter div (Counter - 10)"}, errors));
    ASSERT_TRUE(e.Execute());
    EXPECT_THROW(e.Evaluate(0), ScriptError);
}

}  // namespace

namespace {

TEST(ScriptExpressions, HostObjectsAreReachableByName) {
    Engine e;
    struct Box {
        int value = 0;
    };
    Box box;
    e.AddClass("TBox", "TObject", true)
        .Property(
            "Value", "Integer",
            [](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                return orvix::Variant(int32_t{static_cast<Box*>(en.Native(v))->value});
            },
            [](Engine& en, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                static_cast<Box*>(en.Native(v))->value = x.AsInteger();
            });
    e.AddObjectVariable("Box1", "TBox", e.NewObject(*e.FindClass("TBox"), std::shared_ptr<void>(&box, [](void*) {})));
    std::vector<std::string> errors;
    ASSERT_TRUE(e.Compile("begin Box1.Value := Box1.Value + 41; end.", {"Box1.Value * 2"}, errors))
        << e.error().message;
    box.value = 1;
    ASSERT_TRUE(e.Execute()) << e.error().message;
    EXPECT_EQ(42, box.value);
    EXPECT_EQ(84, e.Evaluate(0).AsInteger());
}

}  // namespace
