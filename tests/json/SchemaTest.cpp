#include <gtest/gtest.h>

#include "json/JSONSchema.h"

namespace orvix {
namespace {

std::string RaisedBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const EJSONSchemaError& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

TEST(JsonSchemaBuilder, BuildText) {
    TJSONSchema s;
    s.AddString("path", "", true);
    s.AddInteger("limit", "", false, 10);
    s.AddInteger("zero", "", false, 0);
    s.AddBoolean("off", "", false, false);
    s.AddBoolean("on", "", false, true);
    EXPECT_EQ(
        R"({"type":"object","properties":{"path":{"type":"string"},"limit":{"type":"integer","default":10},)"
        R"("zero":{"type":"integer"},"off":{"type":"boolean"},"on":{"type":"boolean","default":true}},"required":["path"]})",
        s.Build());

    TJSONSchema t;
    t.AddString("q", "opis \"x\"/\t", false, "d\\");
    t.SetStringConstraints("q", 1, 5, "^a");
    t.SetContentMediaType("q", "  text/plain ");
    t.AddDouble("r", "", false, 0.5);
    t.SetNumberConstraints("r", true, -1.5, true, 1e20);
    t.AddArray("n", "", jspInteger, true);
    t.SetEnum("n", "1; 2,5 ;;3");
    t.SetArrayConstraints("n", 0, -1);
    t.AddArray("o", "", jspObject);
    t.AddObject("sub", "podobiekt", R"({"type":"object","properties":{}})");
    t.SetAdditionalProperties(false);
    EXPECT_EQ(R"({"type":"object","properties":{"q":{"type":"string","description":"opis \"x\"\/\t","default":"d\\",)"
              R"("minLength":1,"maxLength":5,"pattern":"^a","contentMediaType":"text\/plain"},)"
              R"("r":{"type":"number","default":0.5,"minimum":-1.5,"maximum":1E20},)"
              R"("n":{"type":"array","items":{"type":"integer","enum":[1,2.5,3]},"minItems":0},)"
              R"("o":{"type":"array","items":{"type":"object","properties":{}}},)"
              R"("sub":{"type":"object","properties":{},"description":"podobiekt"}},"required":["n"],)"
              R"("additionalProperties":false})",
              t.Build());
    AnsiString errors;
    EXPECT_TRUE(TJSONSchema::ValidateSchema(t.Build(), errors)) << errors;
}

TEST(JsonSchemaBuilder, Errors) {
    TJSONSchema s;
    s.AddString("path", "");
    s.AddInteger("count", "");
    s.AddArray("list", "", jspBoolean);
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {"digit first", [&] { s.AddString("1a", ""); },
         "Niepoprawna nazwa parametru \"1a\" - dozwolone sa litery, cyfry i \"_\", pierwszy znak nie moze byc cyfra, "
         "dlugosc 1..64."},
        {"too long", [&] { s.AddString(std::string(65, 'a'), ""); },
         "Niepoprawna nazwa parametru \"" + std::string(65, 'a') +
             "\" - dozwolone sa litery, cyfry i \"_\", pierwszy znak nie moze byc cyfra, dlugosc 1..64."},
        {"case-insensitive duplicate", [&] { s.AddString("PATH", ""); }, "Parametr \"PATH\" zostal juz zdefiniowany."},
        {"nested arrays", [&] { s.AddArray("x y", "", jspArray); },
         "Parametr \"x y\": elementy tablicy musza byc typu podstawowego (nie array) - zagniezdzone tablice nie sa "
         "wspierane."},
        {"enum not a number", [&] { s.SetEnum("count", "1;x"); },
         "SetEnum: wartosc \"x\" dla parametru \"count\" nie jest liczba."},
        {"enum empty", [&] { s.SetEnum("path", " ; ;"); },
         "SetEnum: brak poprawnych wartosci dla parametru \"path\" w \" ; ;\"."},
        {"enum of booleans", [&] { s.SetEnum("list", "true"); },
         "SetEnum: parametr \"list\" to tablica elementow typu \"boolean\" - enum obslugiwany tylko dla elementow "
         "string/integer/number."},
        {"setter on wrong type", [&] { s.SetStringConstraints("count", 1); },
         "SetStringConstraints: parametr \"count\" ma typ \"integer\", ktory tu nie pasuje."},
        {"setter before add", [&] { s.SetArrayConstraints("nope", 1); },
         "SetArrayConstraints: parametr \"nope\" nie zostal jeszcze dodany (wolaj Add... przed Set...)."},
        {"bad sub-schema", [&] { s.AddObject("sub", "", "[]"); },
         "AddObject \"sub\": niepoprawny pod-schemat (aPropsSchemaJSON).\r\nSchemat musi byc obiektem JSON.\r\n"},
        {"bad item schema", [&] { s.AddArrayOfObject("arr", "", R"({"type":"object"})"); },
         "AddArrayOfObject \"arr\": niepoprawny schemat elementu (aItemSchemaJSON).\r\nSchemat nie zawiera obiektu "
         "\"properties\".\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, RaisedBy(c.call));
    }
    EXPECT_EQ(3, s.Count());  // nothing was added by the failing calls
    s.SetEnum("path", "a; b;;c");
    EXPECT_NE(std::string::npos, s.Build().find(R"("enum":["a","b","c"])"));
    // A pattern that does not compile raises but stays stored.
    std::string raised = RaisedBy([&] { s.SetStringConstraints("path", -1, -1, "(a"); });
    EXPECT_EQ(0u, raised.find("SetStringConstraints \"path\": bledny wzorzec (pattern): ")) << raised;
    EXPECT_NE(std::string::npos, s.Build().find(R"("pattern":"(a")"));
    s.RemoveParam("PATH");
    EXPECT_EQ("count", s.ParamName(0));
    EXPECT_EQ("", s.ParamName(5));
    s.SetAdditionalProperties(false);
    s.Clear();
    EXPECT_EQ(0, s.Count());
    EXPECT_TRUE(s.AdditionalProperties());
}

TEST(JsonSchemaValidator, SchemaFindings) {
    struct Case {
        const char* schema;
        const char* errors;
    };
    const Case cases[] = {
        {"not json", "Schemat musi byc obiektem JSON.\r\n"},
        {R"({"properties":{}})", "Schemat nie zawiera pola \"type\".\r\n"},
        {R"({"type":"array","properties":{}})", "Pole \"type\" schematu glownego musi miec wartosc \"object\".\r\n"},
        {R"({"type":"object","properties":{"a":1,"b":{},"c":{"type":"date"}}})",
         "Pole \"a\": definicja musi byc obiektem.\r\nPole \"b\": brak \"type\".\r\nPole \"c\": nieobslugiwany typ "
         "\"date\".\r\n"},
        {R"({"type":"object","properties":{"o":{"type":"object","properties":{"x":{"type":"array"}}}}})",
         "Pole \"o.x\": tablica bez poprawnej definicji \"items.type\".\r\n"},
        {R"({"type":"object","properties":{"l":{"type":"array","items":{"type":"object"},"minItems":"1"}}})",
         "Pole \"l[]\": schemat obiektu nie zawiera \"properties\".\r\nPole \"l\": \"minItems\" musi byc liczba.\r\n"},
        {R"({"type":"object","properties":{"l":{"type":"array","items":{"type":"array"}}}})",
         "Pole \"l\": \"items.type\" musi byc typem podstawowym lub \"object\", jest \"array\".\r\n"},
        {R"({"type":"object","properties":{"s":{"type":"string","pattern":1,"enum":"a"}}})",
         "Pole \"s\": \"pattern\" musi byc stringiem.\r\nPole \"s\": \"enum\" musi byc tablica.\r\n"},
        {R"({"type":"object","properties":{"n":{"type":"integer","minimum":"0"}},"required":["n","m"],"additionalProperties":1})",
         "Pole \"n\": \"minimum\" musi byc liczba.\r\n\"required\" wskazuje nieistniejace pole \"m\".\r\nPole \"\": "
         "\"additionalProperties\" musi byc wartoscia boolean.\r\n"},
        {R"({"type":"object","properties":{},"required":"a"})", "Pole \"required\" musi byc tablica nazw pol.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        AnsiString errors = "old";
        EXPECT_FALSE(TJSONSchema::ValidateSchema(c.schema, errors));
        EXPECT_EQ(c.errors, errors);
    }
}

TEST(JsonSchemaValidator, ArgumentFindings) {
    const char* schema =
        R"({"type":"object","properties":{"i":{"type":"integer","minimum":1.5,"enum":[2,3]},"s":{"type":"string","minLength":2,"pattern":"^a"},)"
        R"("l":{"type":"array","maxItems":2,"items":{"type":"object","properties":{"name":{"type":"string"}}}},"x":{"type":"date"}},"required":["i"]})";
    struct Case {
        const char* args;
        std::string errors;
    };
    const Case cases[] = {
        {R"({"i":2})", ""},
        {R"({"i":null})", ""},  // present with null: counts as present, is not checked
        {R"({})", "Brak wymaganego pola \"i\".\r\n"},
        {R"({"i":2.5})",
         "Pole \"i\": oczekiwano liczby calkowitej (integer), otrzymano liczbe z czescia dziesietna.\r\n"},
        {R"({"i":"2"})", "Pole \"i\": oczekiwano typu integer, otrzymano string.\r\n"},
        {R"({"i":1})",
         "Pole \"i\": wartosc spoza dozwolonego zbioru (enum). Dozwolone: [2,3].\r\nPole \"i\": wartosc mniejsza niz "
         "dozwolone minimum (1,5).\r\n"},
        {R"({"i":2,"s":"b"})",
         "Pole \"s\": tekst za krotki (minLength = 2, dostal 1).\r\nPole \"s\": tekst nie pasuje do wzorca (pattern). "
         "Oczekiwany wzorzec: ^a - dostal \"b\".\r\n"},
        {R"({"i":2,"s":"2024-05-01T10:00:00"})", "Pole \"s\": oczekiwano typu string, otrzymano unknown.\r\n"},
        {R"({"i":2,"l":[{"name":"a"},{"name":1},{}]})",
         "Pole \"l[1].name\": oczekiwano typu string, otrzymano number.\r\nPole \"l\": za duza liczba elementow "
         "(maxItems = 2, dostal 3).\r\n"},
        {R"({"i":2,"x":1})", "Pole \"x\": nieznany typ w schemacie (\"date\").\r\n"},
        {"[1]", "Argumenty nie sa obiektem JSON.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        AnsiString errors;
        EXPECT_EQ(c.errors.empty(), TJSONSchema::ValidateJSONWithSchema(c.args, schema, errors));
        EXPECT_EQ(c.errors, errors);
    }
    AnsiString errors;
    EXPECT_FALSE(TJSONSchema::ValidateJSONWithSchema("{}", "x", errors));
    EXPECT_EQ("Schemat nie jest obiektem JSON.\r\n", errors);
    EXPECT_FALSE(TJSONSchema::ValidateJSONWithSchema("{}", R"({"type":"object"})", errors));
    EXPECT_EQ("Schemat nie zawiera obiektu \"properties\".\r\n", errors);

    TJSONSchema s;
    s.AddString("a", "");
    EXPECT_TRUE(s.ValidateJSON(R"({"a":"x","b":1})", errors));
    s.SetAdditionalProperties(false);
    EXPECT_FALSE(s.ValidateJSON(R"({"a":"x","b":1})", errors));
    EXPECT_EQ("Pole \"b\": niedozwolone dodatkowe pole (additionalProperties=false).\r\n", errors);
}

// Schema patterns use the system's regular-expression configuration: "." matches line breaks,
// "$" only at the very end.
TEST(JsonSchemaValidator, PatternsSpanLineBreaks) {
    const char* schema = R"({"type":"object","properties":{"s":{"type":"string","pattern":"^a.b$"}}})";
    struct Case {
        const char* args;
        bool valid;
    };
    const Case cases[] = {
        {R"({"s":"axb"})", true},     {R"({"s":"a\nb"})", true},
        {R"({"s":"a\r\nb"})", false},                                // "." is one character, CR LF two
        {R"({"s":"a\rb"})", true},    {R"({"s":"a\nb\n"})", false},  // "$" does not match before a final line break
        {R"({"s":"\naxb"})", false},                                 // nor "^" after a leading one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        AnsiString errors;
        EXPECT_EQ(c.valid, TJSONSchema::ValidateJSONWithSchema(c.args, schema, errors)) << errors;
    }
}

TEST(JsonSchemaSignature, Texts) {
    struct Case {
        const char* schema;
        const char* signature;
    };
    const Case cases[] = {
        {R"({"type":"object","properties":{"path":{"type":"string"},"mode":{"type":"string","enum":["a","b"]},)"
         R"("limit":{"type":"integer"},"tags":{"type":"array","items":{"type":"string"}}},"required":["path"]})",
         R"({string path, string<"a"|"b"> mode?, int limit?, string[] tags?})"},
        {R"({"type":"object","properties":{"list":{"type":"array","items":{"type":"object","properties":{"name":{"type":"string"}},"required":["name"]}}},"required":["list"]})",
         "{[{string name}] list}"},
        {R"({"type":"object","properties":{"u":{"type":["string","null"]},"n":{"type":"number","enum":[1,2]},"a":{"type":"array"},"b":{"type":"boolean"},"z":{}}})",
         "{string|null u?, float<1|2> n?, any[] a?, bool b?, any z?}"},
        {R"({"type":"object"})", ""},
        {R"({"type":"array"})", ""},
        {"  ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        EXPECT_EQ(c.signature, SchemaSignature(c.schema));
    }
}

TEST(JsonSchemaReaders, TypedReads) {
    const AnsiString schema =
        R"({"type":"object","properties":{"n":{"type":"integer","default":5},"d":{"type":"number"},"i":{"type":"integer"},)"
        R"("b":{"type":"boolean"},"o":{"type":"object","properties":{"x":{"type":"string"}}},"l":{"type":"array","items":{"type":"object","properties":{}}},"s":{"type":"string"}}})";
    const AnsiString args = Utf8ToWin1250(
        "{\"i\":7.9,\"d\":2.5,\"b\":true,\"o\":{\"x\":\"ą\"},\"l\":[{\"k\":\"ż\"},null,\"w\",1.5],\"s\":null}");
    EXPECT_EQ("5", JSONGetValue("n", args, schema, "9"));
    EXPECT_EQ(3, JSONGetValueInt("n", args, schema, 3));
    EXPECT_EQ(7, JSONGetValueInt("i", args, schema));
    EXPECT_EQ(7, JSONGetValueInt("i", args));  // no schema, no check
    EXPECT_EQ("{\"x\":\"ą\"}"_w, JSONGetValue("o", args, schema));
    EXPECT_EQ("2.5", JSONGetValue("d", args));
    EXPECT_EQ("true", JSONGetValue("b", args));
    EXPECT_EQ(2.5, JSONGetValueDouble("d", args, schema));
    EXPECT_EQ(7.9, JSONGetValueDouble("i", args, schema));  // "integer" fits "number"
    EXPECT_TRUE(JSONGetValueBool("b", args, schema));
    EXPECT_FALSE(JSONHasField("s", args));
    EXPECT_TRUE(JSONHasField("i", args));
    EXPECT_EQ(4, JSONGetValueArrayCount("l", args, schema));
    JsonArrayItem item = JSONGetValueArray("l", args, schema, 0);
    EXPECT_EQ(JsonArrayItem::Text, item.kind);
    EXPECT_EQ("{\"k\":\"ż\"}", item.text);  // UTF-8, unlike JSONGetValue
    EXPECT_EQ(JsonArrayItem::Null, JSONGetValueArray("l", args, schema, 1).kind);
    EXPECT_EQ(JsonArrayItem::Number, JSONGetValueArray("l", args, schema, 3).kind);
    EXPECT_EQ(JsonArrayItem::Null, JSONGetValueArray("l", args, schema, 4).kind);
    AnsiString sub;
    EXPECT_EQ("{\"x\":\"ą\"}"_w, JSONGetValueObject("o", args, schema, sub));
    EXPECT_EQ(R"({"type":"object","properties":{"x":{"type":"string"}}})", sub);
    EXPECT_EQ("w", JSONGetValueArrayObject("l", args, schema, 2, sub));
    EXPECT_EQ("", JSONGetValueArrayObject("l", args, schema, 1, sub));
    EXPECT_EQ(R"({"type":"object","properties":{}})", sub);
    EXPECT_EQ("dflt", JSONGetValue("x", "not json", "", "dflt"));

    EXPECT_EQ("JSONGetValue: pole \"d\" ma typ \"number\" w schemacie, oczekiwano \"integer\".",
              RaisedBy([&] { JSONGetValueInt("d", args, schema); }));
    EXPECT_EQ("JSONGetValue: pole \"zz\" nie jest zdefiniowane w schemacie.",
              RaisedBy([&] { JSONGetValueBool("zz", args, schema); }));
}

}  // namespace
}  // namespace orvix
