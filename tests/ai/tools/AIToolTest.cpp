#include <gtest/gtest.h>

#include "tests/ai/tools/TestTools.h"

namespace orvix {
namespace {

using test::FakeTool;

struct RunOutcome {
    AnsiString text;
    AnsiString image;
    bool is_error = false;
};

RunOutcome RunCall(TAITool& tool, const AnsiString& args) {
    RunOutcome r;
    tool.RunTool(args, r.text, r.image, r.is_error);
    return r;
}

TEST(AITool, InitSchemasAndDescription) {
    FakeTool plain({});
    EXPECT_EQ(R"({"type":"object","properties":{}})", plain.ArgsSchema());
    EXPECT_EQ("", plain.ResultSchema());
    EXPECT_EQ("Opis.", plain.GetDescription());
    EXPECT_EQ(-1, plain.IdOperatora());
    EXPECT_EQ(-1, plain.IdAIKonf());

    FakeTool with_result({.define_result = [](TJSONSchema& s) {
        s.AddString("content", "", true);
        s.AddInteger("size", "");
    }});
    EXPECT_EQ(R"({"type":"object","properties":{"content":{"type":"string"},"size":{"type":"integer"}},)"
              R"("required":["content"],"additionalProperties":false})",
              with_result.ResultSchema());
    EXPECT_EQ("Opis.\r\nWynik: {string content, int size?}", with_result.GetDescription());

    try {
        FakeTool empty({.code = "  "});
        ADD_FAILURE() << "an empty code must raise";
    } catch (const Exception& e) {
        EXPECT_EQ("TAITool.Init: pusty kod narzedzia.", e.Message());
    }
}

TEST(AITool, RunToolOutcomes) {
    auto define = [](TJSONSchema& s) {
        s.AddString("path", "", true);
        s.AddArray("items", "", jspString);
    };
    struct Case {
        const char* name;
        std::function<bool(TAIToolArgs&, TAIToolResult&, AnsiString&)> execute;
        AnsiString args;
        AnsiString text;
        bool is_error;
    };
    const Case cases[] = {
        {"success with Polish text in Windows-1250",
         [](TAIToolArgs& a, TAIToolResult& r, AnsiString&) {
             r.SetParam("a", AnsiString("zażółć"_w));
             r.SetParam("path", a.GetValue("path"));
             r.SetParam("n", 3);
             r.AddArrayField("l")->AddInt(1);
             return true;
         },
         R"({"path":"x"})", AnsiString(R"({"result":{"a":"zażółć","path":"x","n":3,"l":[1]}})"_w), false},
        {"execute answers false",
         [](TAIToolArgs&, TAIToolResult&, AnsiString& e) {
             e = "X";
             return false;
         },
         R"({"path":"x"})", "X", true},
        {"invalid arguments never reach execute", nullptr, R"({"items":[]})", "Brak wymaganego pola \"path\".\r\n",
         true},
        {"arguments not an object", nullptr, "[]", "Argumenty nie sa obiektem JSON.\r\n", true},
        {"range error of an argument reader",
         [](TAIToolArgs& a, TAIToolResult&, AnsiString&) {
             a.GetArrayStringItem("items", 3);
             return true;
         },
         R"({"path":"x","items":["a","b","c"]})",
         "TAIToolArgs.GetArrayStringItem: indeks 3 poza zakresem dla \"items\" (liczba elementow: 3).", true},
        {"schema error of an argument reader",
         [](TAIToolArgs& a, TAIToolResult&, AnsiString&) {
             a.GetValueInt("path");
             return true;
         },
         R"({"path":"x"})", "JSONGetValue: pole \"path\" ma typ \"string\" w schemacie, oczekiwano \"integer\".", true},
        {"any exception becomes the text",
         [](TAIToolArgs&, TAIToolResult&, AnsiString&) -> bool { throw std::runtime_error("boom"); }, R"({"path":"x"})",
         "boom", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTool tool({.define_args = define, .execute = c.execute});
        RunOutcome r = RunCall(tool, c.args);
        EXPECT_EQ(c.text, r.text);
        EXPECT_EQ(c.is_error, r.is_error);
        EXPECT_EQ("", r.image);
    }
}

TEST(AITool, ArrayItemsAsArguments) {
    auto define = [](TJSONSchema& s) {
        s.AddArrayOfObject("rows", "", R"({"type":"object","properties":{"name":{"type":"string","default":"?"}}})");
    };
    AnsiString seen;
    FakeTool tool({.define_args = define, .execute = [&](TAIToolArgs& a, TAIToolResult&, AnsiString&) {
                       for (int i = 0; i < a.GetArrayCount("rows"); ++i)
                           seen += a.GetArrayItem("rows", i)->GetValue("name") + ";";
                       a.GetArrayItem("rows", 5);
                       return true;
                   }});
    RunOutcome r = RunCall(tool, R"({"rows":[{"name":"a"},{}]})");
    EXPECT_EQ("a;?;", seen);
    EXPECT_EQ("TAIToolArgs.GetArrayItem: indeks 5 poza zakresem dla \"rows\" (liczba elementow: 2).", r.text);
}

// An argument counts as given when it is there and not null, whatever its type; a schema default
// does not make it given.
TEST(AITool, HasFieldIsAnArgumentGivenAndNotNull) {
    const AnsiString schema = R"({"type":"object","properties":{"path":{"type":"string","default":"d"}}})";
    struct Case {
        const char* arguments;
        bool has_path;
    };
    const Case kCases[] = {
        {R"({"path":"x"})", true},   {R"({"path":""})", true},   {R"({"path":0})", true},
        {R"({"path":null})", false}, {R"({"inny":"x"})", false}, {"{}", false},
        {R"(["path"])", false},      {"nie json", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arguments);
        TAIToolArgs args(c.arguments, schema);
        EXPECT_EQ(args.HasField("path"), c.has_path);
    }
}

TEST(AITool, BusyFlag) {
    FakeTool tool({});
    EXPECT_EQ(0, tool.BusySeconds());
    EXPECT_TRUE(tool.TryBeginCall());
    EXPECT_FALSE(tool.TryBeginCall());
    EXPECT_EQ(0, tool.BusySeconds());
    tool.EndCall();
    EXPECT_EQ(1, tool.after.load());
    EXPECT_TRUE(tool.TryBeginCall());
}

// The class reference makes a new object of its tool class each time.
TEST(AITool, ToolClassReference) {
    struct Pinger : TAITool {
        Pinger() { Init("net_ping", "Ping", "Opis.", 1, nullptr, nullptr, false, true); }
        void DefineArgs(TJSONSchema& s) override { s.AddString("host", "Adres.", true); }
        bool Execute(TAIToolArgs&, TAIToolResult&, AnsiString&) override { return true; }
    };
    TAIToolClass cls = ToolClassOf<Pinger>();
    std::unique_ptr<TAITool> a = cls(), b = cls();
    ASSERT_NE(nullptr, a);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ("net_ping", a->Code());
    EXPECT_TRUE(a->RequiresOperatorContext());
    EXPECT_NE(std::string::npos, a->ArgsSchema().find("\"host\""));
}

}  // namespace
}  // namespace orvix
