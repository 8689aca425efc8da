// TJSONSchema as scripts see it: building, the builder's error texts, the validators' var
// argument, and validation of a schema built by a script checked against python3-jsonschema.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/Engine.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::scripting {
namespace {

using script::Engine;
using test::RunScript;

// Runs small script bodies against a new TJSONSchema object and compares the printed text, then
// checks the validator's verdicts against an independent implementation. The first test walks a
// table of named cases, each holding the statements and their exact output. The second has one
// script build a schema and print it, followed by one digit per document, and passes that same
// schema and the documents to a Python program. Both go through RunSchema, which supplies the
// declarations and the object s, so bodies hold statements only.
struct SchemaCase {
    const char* name;
    const char* body;  // statements of the main block, UTF-8
    const char* expected;
};

// Shared by every body: e receives the validators' error text through their var argument, and v
// lets a case pass a Null where a text is expected.
constexpr const char* kSchemaDeclarations = "var s: TJSONSchema; e: String; v: Variant; i: Integer;\n";

// Every call creates its own s, so cases cannot affect each other through the schema. The finally
// block frees it even when a body raises.
std::string RunSchema(Engine& engine, const std::string& body) {
    return RunScript(engine, std::string(kSchemaDeclarations) + "begin\ns := TJSONSchema.Create;\ntry\n" + body +
                                 "\nfinally s.Free; end;\nend.");
}

// Texts are compared whole where the builder words them itself. Where more detail follows, as with
// a bad pattern or a bad sub-schema, the script prints Pos of the fixed beginning, and 1 means
// that the message starts with it.
TEST(SchemaBinding, BuildingAndItsErrors) {
    Engine engine;
    engine.RegisterModules();
    // A refused Add must leave the schema as it was: after 'x' is added and 'X' refused, Count is
    // 1. SetEnum with separator '|;' uses only '|', so 'a|b;c' gives "a" and "b;c"; an empty
    // separator falls back to ';'. A successful validation has to overwrite the old text in e with
    // an empty one, hence TRUE[] after e := 'old'.
    const SchemaCase cases[] = {
        {"a new schema", "WriteLn(s.Build, ' ', s.Count, '[', s.ParamName(0), ']');",
         "{\"type\":\"object\",\"properties\":{}} 0[]\n"},
        {"integer default 0 is no default, 5 is one",
         "s.AddInteger('a', 'x'); s.AddInteger('b', 'y', True, 5); WriteLn(s.Build);"
         "WriteLn(s.Count, s.ParamName(1), '[', s.ParamName(s.Count), '][', s.ParamName(-1), ']');",
         "{\"type\":\"object\",\"properties\":{\"a\":{\"type\":\"integer\",\"description\":\"x\"},"
         "\"b\":{\"type\":\"integer\",\"description\":\"y\",\"default\":5}},\"required\":[\"b\"]}\n2b[][]\n"},
        {"a name differing in case is taken",
         "s.AddString('x', ''); try s.AddString('X', '') except on E: Exception do WriteLn(E.ClassName, ': ', "
         "E.Message); end; WriteLn(s.Count);",
         "EJSONSchemaError: Parametr \"X\" zostal juz zdefiniowany.\n1\n"},
        {"a bad name",
         "try s.AddBoolean('1a', '') except on E: Exception do WriteLn(E.Message); end;"
         "WriteLn(s.IsValidParamName('a_1'), s.IsValidParamName('1a'), s.IsValidParamName(''), s.Count);",
         "Niepoprawna nazwa parametru \"1a\" - dozwolone sa litery, cyfry i \"_\", pierwszy znak nie moze byc cyfra, "
         "dlugosc 1..64.\nTRUEFALSEFALSE0\n"},
        {"SetEnum splits at the first character of the separator",
         "s.AddString('m', ''); s.SetEnum('m', 'a|b;c', '|;'); s.AddString('n', ''); s.SetEnum('n', 'a;b', '');"
         "WriteLn(s.Build);",
         "{\"type\":\"object\",\"properties\":{\"m\":{\"type\":\"string\",\"enum\":[\"a\",\"b;c\"]},"
         "\"n\":{\"type\":\"string\",\"enum\":[\"a\",\"b\"]}}}\n"},
        {"setters name the parameter and its type",
         "s.AddString('m', ''); try s.SetArrayConstraints('m', 1) except on E: Exception do WriteLn(E.Message); end;"
         "try s.SetNumberConstraints('q', True, 1, False, 0) except on E: Exception do WriteLn(E.Message); end;"
         "s.AddInteger('k', ''); try s.SetEnum('k', 'a;1') except on E: Exception do WriteLn(E.Message); end;"
         "try s.SetEnum('m', ';;') except on E: Exception do WriteLn(E.Message); end;"
         "try s.SetStringConstraints('m', -1, -1, '(') except on E: Exception do WriteLn(Pos('SetStringConstraints "
         "\"m\": bledny wzorzec (pattern): ', E.Message)); end;",
         "SetArrayConstraints: parametr \"m\" ma typ \"string\", ktory tu nie pasuje.\n"
         "SetNumberConstraints: parametr \"q\" nie zostal jeszcze dodany (wolaj Add... przed Set...).\n"
         "SetEnum: wartosc \"a\" dla parametru \"k\" nie jest liczba.\n"
         "SetEnum: brak poprawnych wartosci dla parametru \"m\" w \";;\".\n"
         "1\n"},
        {"arrays",
         "try s.AddArray('t', '', jspArray) except on E: Exception do WriteLn(E.Message); end;"
         "try s.AddArray('t', '', 9) except on E: Exception do WriteLn(E.Message); end;"
         "s.AddArray('t', '', jspBoolean); try s.SetEnum('t', 'true') except on E: Exception do WriteLn(E.Message); "
         "end; WriteLn(s.Count);",
         "Parametr \"t\": elementy tablicy musza byc typu podstawowego (nie array) - zagniezdzone tablice nie sa "
         "wspierane.\nParametr \"t\": nieznany typ elementow tablicy (9).\n"
         "SetEnum: parametr \"t\" to tablica elementow typu \"boolean\" - enum obslugiwany tylko dla elementow "
         "string/integer/number.\n1\n"},
        {"a bad sub-schema",
         "try s.AddObject('o', '', '[1]') except on E: Exception do WriteLn(Pos('AddObject \"o\": niepoprawny "
         "pod-schemat (aPropsSchemaJSON).'#13#10, E.Message)); end;"
         "try s.AddArrayOfObject('o', '', 'x') except on E: Exception do WriteLn(Pos('AddArrayOfObject \"o\": "
         "niepoprawny schemat elementu (aItemSchemaJSON).'#13#10, E.Message)); end; WriteLn(s.Count);",
         "1\n1\n0\n"},
        {"strict texts", "v := Null; try s.AddString(v, '') except on E: Exception do WriteLn(E.Message); end;",
         "Invalid variant type conversion\n"},
        {"validators write the errors back",
         "s.AddInteger('a', '', True); s.SetAdditionalProperties(False); e := 'old';"
         "WriteLn(s.ValidateJSON('{\"a\":1}', e), '[', e, ']');"
         "WriteLn(s.ValidateJSON('{\"a\":\"x\",\"b\":1}', e), ' ', Length(e) > 0);"
         "WriteLn(s.ValidateSchema(s.Build, e), '[', e, ']', s.ValidateSchema('{\"type\":1}', e), ' ', Length(e) > 0);"
         "e := 'x'; WriteLn(s.ValidateJSONWithSchema('{}', '{\"type\":\"object\",\"properties\":{}}', e), '[', e, ']');"
         "s.Clear; WriteLn(s.Count, ' ', s.Build);",
         "TRUE[]\nFALSE TRUE\nTRUE[]FALSE TRUE\nTRUE[]\n0 {\"type\":\"object\",\"properties\":{}}\n"},
        {"RemoveParam ignores case and absent names",
         "s.AddString('ab', ''); s.AddString('cd', ''); s.RemoveParam('AB'); s.RemoveParam('zz'); WriteLn(s.Count, "
         "s.ParamName(0));",
         "1cd\n"},
    };
    // All cases share one engine, and the trace names the case that failed.
    for (const SchemaCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, RunSchema(engine, c.body));
    }
}

TEST(SchemaBinding, ScriptValidationAgreesWithJsonschema) {
    // Each document is pasted into a single-quoted script literal and also written as one line of
    // the cases file, so it must contain neither an apostrophe nor a line break. The values sit
    // around the limits set below: for limit, 0 is too small, 100 is the largest allowed and 2.5
    // is no integer; for tags, an empty list and four items fall on either side of 1..3.
    const std::vector<std::string> docs = {
        R"({"path":"x"})",
        R"({})",
        R"({"path":1})",
        R"({"path":"x","mode":"c"})",
        R"({"path":"x","mode":"b"})",
        R"({"path":"x","limit":0})",
        R"({"path":"x","limit":100})",
        R"({"path":"x","limit":2.5})",
        R"({"path":"x","tags":[]})",
        R"({"path":"x","tags":["a","b"]})",
        R"({"path":"x","tags":["a","b","c","d"]})",
        R"({"path":"x","code":"AB"})",
        R"({"path":"x","code":"ab"})",
        R"({"path":"x","code":"ABCDE"})",
        R"({"path":"x","opts":{"depth":1}})",
        R"({"path":"x","opts":{}})",
        R"({"path":"x","flag":true})",
        R"({"path":"x","flag":"true"})",
        R"({"path":"x","other":1})",
        R"({"path":"zażółć"})",
    };
    // Build is printed last, with a line end, because that line end is what later separates the
    // schema from the verdicts.
    std::string body =
        "s.AddString('path', 'ścieżka', True); s.AddString('mode', '', False, 'a'); s.SetEnum('mode', 'a|b', '|');"
        "s.AddInteger('limit', '', False, 10); s.SetNumberConstraints('limit', True, 1, True, 100);"
        "s.AddArray('tags', '', jspString); s.SetArrayConstraints('tags', 1, 3);"
        "s.AddString('code', ''); s.SetStringConstraints('code', 2, 4, '^[A-Z]+$');"
        "s.AddObject('opts', '', '{\"type\":\"object\",\"properties\":{\"depth\":{\"type\":\"integer\"}},"
        "\"required\":[\"depth\"]}');"
        "s.AddBoolean('flag', ''); s.SetAdditionalProperties(False); WriteLn(s.Build);";
    // No separator is written between the digits, so the digit at position i belongs to docs[i].
    for (const std::string& d : docs) body += "if s.ValidateJSON('" + d + "', e) then Write('1') else Write('0');";
    Engine engine;
    engine.RegisterModules();
    const std::string out = RunSchema(engine, body);
    const size_t line_end = out.find('\n');
    ASSERT_NE(std::string::npos, line_end) << out;
    const std::string schema = out.substr(0, line_end), ours = out.substr(line_end + 1);
    // Any extra text from the script, such as an error, would change the length. Stopping here
    // also keeps the indexing of ours in the loop below within bounds.
    ASSERT_EQ(docs.size(), ours.size()) << out;

    orvix::test::TempDir dir("orvix-schema-binding");
    std::string lines;
    // One JSON object per line, with the schema repeated in each. The schema is the text the
    // script printed, so the Python side judges what Build really produced.
    for (const std::string& d : docs) lines += R"({"schema":)" + schema + R"(,"doc":)" + d + "}\n";
    int rc = 0;
    std::string oracle;
    rc = orvix::test::RunProgram({"/usr/bin/python3", orvix::test::SourcePath("tests/json/json_oracle.py"), "schema",
                                  dir.Write("cases.jsonl", lines)},
                                 &oracle, 60000, false);
    ASSERT_EQ(0, rc) << oracle;
    // The program answers with two characters per document, of which only the first, the verdict,
    // is used. The verdict for docs[3] is therefore at position 6.
    ASSERT_EQ(docs.size() * 2, oracle.size()) << oracle;
    int valid = 0;
    for (size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(docs[i]);
        EXPECT_EQ(oracle[i * 2], ours[i]);
        valid += ours[i] == '1';
    }
    // Both verdicts occur.
    EXPECT_GT(valid, 4);
    // With 20 documents the two bounds allow 5 to 15 valid ones; the present list has 8. Without
    // them, a validator and an oracle that both gave the same answer to everything would pass.
    // Keep the mix in mind when adding documents.
    EXPECT_LT(valid, static_cast<int>(docs.size()) - 4);
}

}  // namespace
}  // namespace orvix::scripting
