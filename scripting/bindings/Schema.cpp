// TJSONSchema: a script builds and checks the argument schema of a tool with the same builder
// the built-in tools use. Texts are taken strictly; the builder's own errors reach the script.
#include <memory>
#include <string>
#include <vector>

#include "json/JSONSchema.h"
#include "platform/rtl/SysUtils.h"
#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

using script::Call;

namespace {

TJSONSchema& SchemaOf(Call& c) { return Self<TJSONSchema>(c); }

// The item type of AddArray: one of the jsp constants; any other number names no type.
SchemaParamType ItemType(const AnsiString& name, int32_t type) {
    if (type < jspString || type > jspObject)
        throw EJSONSchemaError("Parametr \"" + name + "\": nieznany typ elementow tablicy (" + std::to_string(type) +
                               ").");
    return static_cast<SchemaParamType>(type);
}

// The three validators: the script's error variable (read strictly) is the builder's output,
// written back after the result is stored.
template <class Validate>
script::CallHandler Validator(size_t errors_at, Validate validate) {
    return [errors_at, validate](Call& c) {
        TJSONSchema& schema = SchemaOf(c);
        std::vector<AnsiString> texts;
        for (size_t i = 0; i <= errors_at; ++i) texts.push_back(StrictText(c.args[i]));
        bool ok = validate(schema, texts);
        c.result = Variant(ok);
        c.args[errors_at] = TextResult(texts[errors_at]);
    };
}

}  // namespace

void RegisterSchemaFamily(script::Engine& e) {
    auto cls = e.AddClass("TJSONSchema", "TObject");
    cls.Constructor("constructor Create",
                    [](Call& c) { c.engine.SetNative(c.instance, std::make_shared<TJSONSchema>()); });
    cls.Method("procedure Clear", [](Call& c) { SchemaOf(c).Clear(); });
    cls.Method("function Count : Integer", [](Call& c) { c.result = IntegerResult(SchemaOf(c).Count()); });
    cls.Method("function ParamName(aIndex : Integer) : String",
               [](Call& c) { c.result = TextResult(SchemaOf(c).ParamName(IntegerArg(c.args[0]))); });
    cls.Method("procedure RemoveParam(const aName : String)",
               [](Call& c) { SchemaOf(c).RemoveParam(StrictText(c.args[0])); });
    cls.Method("function IsValidParamName(const aName : String) : Boolean", [](Call& c) {
        SchemaOf(c);
        c.result = Variant(TJSONSchema::IsValidParamName(StrictText(c.args[0])));
    });
    cls.Method(
        "procedure AddString(const aName : String; const aDescription : String; aRequired : Boolean = False; "
        "const aDefault : String = '')",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SSBS");
            s.AddString(StrictText(c.args[0]), StrictText(c.args[1]), BooleanArg(c.args[2]), StrictText(c.args[3]));
        });
    cls.Method(
        "procedure AddInteger(const aName : String; const aDescription : String; aRequired : Boolean = False; "
        "aDefault : Integer = 0)",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SSBI");
            s.AddInteger(StrictText(c.args[0]), StrictText(c.args[1]), BooleanArg(c.args[2]), IntegerArg(c.args[3]));
        });
    cls.Method(
        "procedure AddDouble(const aName : String; const aDescription : String; aRequired : Boolean = False; "
        "aDefault : Real = 0.0)",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SSBF");
            s.AddDouble(StrictText(c.args[0]), StrictText(c.args[1]), BooleanArg(c.args[2]), FloatArg(c.args[3]));
        });
    cls.Method(
        "procedure AddBoolean(const aName : String; const aDescription : String; aRequired : Boolean = False; "
        "aDefault : Boolean = False)",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SSBB");
            s.AddBoolean(StrictText(c.args[0]), StrictText(c.args[1]), BooleanArg(c.args[2]), BooleanArg(c.args[3]));
        });
    cls.Method(
        "procedure AddArray(const aName : String; const aDescription : String; aItemType : Integer; aRequired : "
        "Boolean = False)",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SSIB");
            AnsiString name = StrictText(c.args[0]);
            s.AddArray(name, StrictText(c.args[1]), ItemType(name, IntegerArg(c.args[2])), BooleanArg(c.args[3]));
        });
    cls.Method(
        "procedure AddObject(const aName : String; const aDescription : String; const aPropsSchemaJSON : String; "
        "aRequired : Boolean = False)",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SSSB");
            s.AddObject(StrictText(c.args[0]), StrictText(c.args[1]), StrictText(c.args[2]), BooleanArg(c.args[3]));
        });
    cls.Method(
        "procedure AddArrayOfObject(const aName : String; const aDescription : String; const aItemSchemaJSON : "
        "String; aRequired : Boolean = False)",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SSSB");
            s.AddArrayOfObject(StrictText(c.args[0]), StrictText(c.args[1]), StrictText(c.args[2]),
                               BooleanArg(c.args[3]));
        });
    cls.Method("procedure SetEnum(const aName : String; const aValuesCSV : String; aSeparator : String = ';')",
               [](Call& c) {
                   TJSONSchema& s = SchemaOf(c);
                   ConvertArgs(c, "SSS");
                   AnsiString separator = StrictText(c.args[2]);
                   s.SetEnum(StrictText(c.args[0]), StrictText(c.args[1]), separator.empty() ? ';' : separator[0]);
               });
    cls.Method(
        "procedure SetStringConstraints(const aName : String; aMinLength : Integer = -1; aMaxLength : Integer = "
        "-1; const aPattern : String = '')",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SIIS");
            s.SetStringConstraints(StrictText(c.args[0]), IntegerArg(c.args[1]), IntegerArg(c.args[2]),
                                   StrictText(c.args[3]));
        });
    cls.Method("procedure SetContentMediaType(const aName : String; const aMediaType : String)", [](Call& c) {
        TJSONSchema& s = SchemaOf(c);
        ConvertArgs(c, "SS");
        s.SetContentMediaType(StrictText(c.args[0]), StrictText(c.args[1]));
    });
    cls.Method(
        "procedure SetNumberConstraints(const aName : String; aHasMin : Boolean; aMin : Real; aHasMax : Boolean; "
        "aMax : Real)",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SBFBF");
            s.SetNumberConstraints(StrictText(c.args[0]), BooleanArg(c.args[1]), FloatArg(c.args[2]),
                                   BooleanArg(c.args[3]), FloatArg(c.args[4]));
        });
    cls.Method(
        "procedure SetArrayConstraints(const aName : String; aMinItems : Integer = -1; aMaxItems : Integer = -1)",
        [](Call& c) {
            TJSONSchema& s = SchemaOf(c);
            ConvertArgs(c, "SII");
            s.SetArrayConstraints(StrictText(c.args[0]), IntegerArg(c.args[1]), IntegerArg(c.args[2]));
        });
    cls.Method("procedure SetAdditionalProperties(aAllowed : Boolean)",
               [](Call& c) { SchemaOf(c).SetAdditionalProperties(BooleanArg(c.args[0])); });
    cls.Method("function Build : String", [](Call& c) { c.result = TextResult(SchemaOf(c).Build()); });
    cls.Method(
        "function ValidateSchema(const aSchemaJSON : String; var aErrors : String) : Boolean",
        Validator(1, [](TJSONSchema&, std::vector<AnsiString>& t) { return TJSONSchema::ValidateSchema(t[0], t[1]); }));
    cls.Method("function ValidateJSON(const aArgumentsJSON : String; var aErrors : String) : Boolean",
               Validator(1, [](TJSONSchema& s, std::vector<AnsiString>& t) { return s.ValidateJSON(t[0], t[1]); }));
    cls.Method(
        "function ValidateJSONWithSchema(const aArgumentsJSON : String; const aSchemaJSON : String; var aErrors : "
        "String) : Boolean",
        Validator(2, [](TJSONSchema&, std::vector<AnsiString>& t) {
            return TJSONSchema::ValidateJSONWithSchema(t[0], t[1], t[2]);
        }));
}

}  // namespace orvix::scripting
