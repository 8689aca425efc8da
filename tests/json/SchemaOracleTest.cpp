// Schema validation against python3-jsonschema (Draft 7) for the keywords the validator
// supports. Null members and date-time-shaped strings are left out here: the validator treats
// them differently on purpose (see SchemaTest).
#include <gtest/gtest.h>

#include <filesystem>

#include "json/JSONSchema.h"
#include "tests/json/JsonTestUtil.h"

namespace orvix {
namespace {

AnsiString BuiltSchema() {
    TJSONSchema s;
    s.AddString("path", AnsiString("ścieżka"_w), true);
    s.AddString("mode", "", false, "a");
    s.SetEnum("mode", "a;b");
    s.AddInteger("limit", "", false, 10);
    s.SetNumberConstraints("limit", true, 1, true, 100);
    s.AddDouble("ratio", "");
    s.SetNumberConstraints("ratio", true, -0.5, false, 0);
    s.AddBoolean("flag", "");
    s.AddArray("tags", "", jspString);
    s.SetArrayConstraints("tags", 1, 3);
    s.SetEnum("tags", "x;y;z");
    s.AddString("code", "");
    s.SetStringConstraints("code", 2, 4, "^[A-Z]+$");
    s.AddObject("opts", "", R"({"type":"object","properties":{"depth":{"type":"integer"}},"required":["depth"]})");
    s.AddArrayOfObject(
        "items", "",
        R"({"type":"object","properties":{"name":{"type":"string","minLength":1}},"required":["name"],"additionalProperties":false})");
    return s.Build();
}

TEST(JsonSchemaOracle, AgreesWithJsonschema) {
    const AnsiString built = BuiltSchema();
    const AnsiString strict = R"({"type":"object","properties":{"a":{"type":"number"}},"additionalProperties":false})";
    struct Case {
        AnsiString schema;
        const char* doc;
    };
    const std::vector<Case> cases = {
        {built, R"({"path":"x"})"},
        {built, R"({})"},
        {built, R"({"path":1})"},
        {built, R"({"path":"x","mode":"c"})"},
        {built, R"({"path":"x","mode":"b"})"},
        {built, R"({"path":"x","limit":0})"},
        {built, R"({"path":"x","limit":100})"},
        {built, R"({"path":"x","limit":101})"},
        {built, R"({"path":"x","limit":2.5})"},
        {built, R"({"path":"x","limit":2.0})"},
        {built, R"({"path":"x","limit":"5"})"},
        {built, R"({"path":"x","ratio":-0.5})"},
        {built, R"({"path":"x","ratio":-0.51})"},
        {built, R"({"path":"x","flag":1})"},
        {built, R"({"path":"x","flag":false})"},
        {built, R"({"path":"x","tags":[]})"},
        {built, R"({"path":"x","tags":["x","y","z"]})"},
        {built, R"({"path":"x","tags":["x","y","z","x"]})"},
        {built, R"({"path":"x","tags":["w"]})"},
        {built, R"({"path":"x","tags":"x"})"},
        {built, R"({"path":"x","code":"AB"})"},
        {built, R"({"path":"x","code":"A"})"},
        {built, R"({"path":"x","code":"ABCDE"})"},
        {built, R"({"path":"x","code":"ab"})"},
        {built, R"({"path":"x","opts":{"depth":1}})"},
        {built, R"({"path":"x","opts":{}})"},
        {built, R"({"path":"x","opts":{"depth":"1"}})"},
        {built, R"({"path":"x","opts":[]})"},
        {built, R"({"path":"x","items":[{"name":"a"},{"name":"b"}]})"},
        {built, R"({"path":"x","items":[{"name":"a"},{"name":""}]})"},
        {built, R"({"path":"x","items":[{"name":"a","extra":1}]})"},
        {built, R"({"path":"x","items":[{}]})"},
        {built, R"({"path":"x","items":[1]})"},
        {built, R"({"path":"x","other":1})"},
        {built, R"({"path":"zażółć"})"},
        {strict, R"({"a":1})"},
        {strict, R"({"a":1,"b":2})"},
        {strict, R"({"a":true})"},
        {R"({"type":"object","properties":{"s":{"type":"string","maxLength":3}}})", R"({"s":"ąęś"})"},
        {R"({"type":"object","properties":{"s":{"type":"string","maxLength":2}}})", R"({"s":"ąęś"})"},
        {R"({"type":"object","properties":{"n":{"type":"number","enum":[1,2.5]}}})", R"({"n":2.5})"},
        {R"({"type":"object","properties":{"n":{"type":"number","enum":[1,2.5]}}})", R"({"n":3})"},
        {R"({"type":"object","properties":{"b":{"type":"boolean","enum":[true]}}})", R"({"b":false})"},
    };
    test::TempDir dir("orvix-schema");
    std::string lines;
    std::vector<bool> ours;
    for (const auto& c : cases) {
        AnsiString errors;
        AnsiString doc = Utf8ToWin1250(c.doc);
        ours.push_back(TJSONSchema::ValidateJSONWithSchema(doc, c.schema, errors));
        lines += R"({"schema":)" + Win1250ToUtf8(c.schema) + R"(,"doc":)" + c.doc + "}\n";
    }
    std::string file = dir.Write("cases.jsonl", lines);
    int rc = 0;
    std::string out = test::RunJsonOracle("schema", file, rc);
    ASSERT_EQ(0, rc) << out;
    ASSERT_EQ(cases.size() * 2, out.size()) << out;
    int valid = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].doc);
        EXPECT_EQ(out[i * 2] == '1', ours[i]);
        valid += ours[i] ? 1 : 0;
    }
    // Both verdicts occur, so agreement is not the trivial kind.
    EXPECT_GT(valid, 8);
    EXPECT_LT(valid, static_cast<int>(cases.size()) - 8);
}

}  // namespace
}  // namespace orvix
