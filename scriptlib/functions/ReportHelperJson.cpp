// JSON functions of the library: values of the JSON object model made from files, texts and
// scalars (handed to the script as objects it owns), ISO date texts, JSON string escapes and the
// schema-aware readers of one field of a JSON object text.
#include <memory>
#include <string>

#include "json/JSONSchema.h"
#include "json/uLkJSON.h"
#include "platform/rtl/CodePage.h"
#include "platform/script/Engine.h"
#include "platform/script/Value.h"
#include "scriptlib/functions/ReportHelperFuncs.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/WebCodecs.h"

namespace orvix::printouts {

namespace {

using Args = FuncArgs;
using orvix::Variant;

// The value becomes an object of the script, which frees it; nil (0) for no value.
Variant ToScript(script::Engine& host, std::unique_ptr<TlkJSONbase> value) {
    // The null test has to come first, because the class lookup below calls SelfType on the value.
    // An int32 zero is what the script sees as nil.
    if (!value) return int32_t{0};
    // The script class is picked by the value's own runtime type, so a parsed text that holds a
    // list is handed over under the list's class and one that holds an object under the object's
    // class.
    const script::ClassInfo* cls = host.FindClass(JsonClassName(value->SelfType()));
    if (!cls)
        throw script::ScriptError(std::string("Klasa ") + JsonClassName(value->SelfType()) +
                                  " nie jest zarejestrowana");
    // Ownership leaves the unique_ptr only after the class was found. Were it released before the
    // check, the exception above would leak the value; as it stands, the unique_ptr still frees
    // it.
    std::shared_ptr<TlkJSONbase> owned(value.release());
    return script::VariantOf(host.NewObject(*cls, std::move(owned)));
}

// Optional arguments the script leaves out or that do not convert count as empty or zero.
AnsiString OptionalText(const Variant& v) {
    // Only exceptions of the Exception family are swallowed here; any other type passes through to
    // the caller.
    try {
        return VarToStr(v);
    } catch (const Exception&) {
        // error-policy: an optional argument that does not convert is empty
        return {};
    }
}
// Shared body of the three typed readers below. An empty or Null value returns T{} without calling
// `convert`, and a conversion that raises Exception gives the same T{}, so the caller can't tell a
// missing argument from a malformed one: both arrive as 0, 0.0 or false.
template <typename T, typename Convert>
T OptionalValue(const Variant& v, Convert convert) {
    if (v.IsEmptyOrNull()) return T{};
    try {
        return convert(v);
    } catch (const Exception&) {
        // error-policy: an optional argument that does not convert is zero
        return T{};
    }
}
int32_t OptionalInt(const Variant& v) {
    return OptionalValue<int32_t>(v, [](const Variant& x) { return x.AsInteger(); });
}
double OptionalDouble(const Variant& v) {
    return OptionalValue<double>(v, [](const Variant& x) { return x.AsDouble(); });
}
bool OptionalBool(const Variant& v) {
    return OptionalValue<bool>(v, [](const Variant& x) { return x.AsBoolean(); });
}

// Turns the tagged item into a Variant of the matching type, so the script gets a text, a Boolean
// or a number without asking for the kind. Whatever kind is not one of the three becomes Null.
Variant ArrayItem(const JsonArrayItem& item) {
    switch (item.kind) {
        case JsonArrayItem::Text:
            return item.text;
        case JsonArrayItem::Boolean:
            return item.boolean;
        case JsonArrayItem::Number:
            return item.number;
        default:
            return Variant::Null();
    }
}

// Each row reads its arguments by position, so the indexes must match the parameter order under
// which the function is declared to scripts. A row that returns a second value does so by
// assigning to an element of `a`, as the two object readers at the end do.
const NamedFunc kJson[] = {
    {"LkJsonObjectFromFile",
     [](TReportHelper&, script::Engine& host, Args& a, Variant& r) {
         // The script's path passes through LocalPath before the file is opened, so a script path
         // must not be handed to the parser directly.
         r = ToScript(host, TlkJSON::ParseJsonFile(LocalPath(ArgText(a[0])).string(), -1));
     }},
    {"LkJsonObjectFromText", [](TReportHelper&, script::Engine& host, Args& a,
                                Variant& r) { r = ToScript(host, TlkJSON::ParseJsonUtf8(ArgText(a[0]))); }},
    {"LkJsonObjectFromTextAnsi",
     [](TReportHelper&, script::Engine& host, Args& a, Variant& r) {
         // The bytes are read as Windows-1250 here, while the row above reads them as UTF-8. The
         // same Polish letter has different bytes in the two encodings, so the rows are not
         // interchangeable.
         r = ToScript(host, TlkJSON::ParseJsonCodePage(ArgText(a[0]), kCodePageWin1250));
     }},
    {"LkJsonNewObject",
     [](TReportHelper&, script::Engine& host, Args&, Variant& r) { r = ToScript(host, TlkJSONobject::NewObject()); }},
    {"LkJsonNewList",
     [](TReportHelper&, script::Engine& host, Args&, Variant& r) { r = ToScript(host, TlkJSONlist::NewList()); }},
    {"LkJsonNewString", [](TReportHelper&, script::Engine& host, Args& a,
                           Variant& r) { r = ToScript(host, NewString(Win1250ToWide(ArgText(a[0])))); }},
    {"LkJsonNewInt", [](TReportHelper&, script::Engine& host, Args& a,
                        Variant& r) { r = ToScript(host, NewNumber(a[0].AsInteger())); }},
    {"LkJsonNewDouble",
     [](TReportHelper&, script::Engine& host, Args& a, Variant& r) { r = ToScript(host, NewNumber(a[0].AsDouble())); }},
    {"LkJsonNewBool", [](TReportHelper&, script::Engine& host, Args& a,
                         Variant& r) { r = ToScript(host, NewBoolean(a[0].AsBoolean())); }},
    {"LkJsonNewNull", [](TReportHelper&, script::Engine& host, Args&,
                         Variant& r) { r = ToScript(host, std::make_unique<TlkJSONnull>()); }},
    {"LkJsonNewDateTime", [](TReportHelper&, script::Engine& host, Args& a,
                             Variant& r) { r = ToScript(host, NewDateTime(a[0].AsDouble())); }},
    {"LkJsonDateToStr",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = FormatIsoDateTime(a[0].AsDouble()); }},
    {"LkJsonStrToDate", [](TReportHelper&, script::Engine&, Args& a,
                           Variant& r) { r = Variant::FromDateTime(ParseIsoDateTime(ArgText(a[0]))); }},
    {"JSONEscapeString",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = JSONEscapeString(ArgText(a[0])); }},
    {"JSONUnescapeString",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = JSONUnescapeString(ArgText(a[0])); }},
    // Readers of one field of an object text.
    {"JSONGetValue",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The pattern of the field readers: the object text and the field name go through ArgText
         // and raise on Null, while the schema and the default go through the Optional readers and
         // fall back to empty.
         r = JSONGetValue(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalText(a[3]));
     }},
    {"JSONGetValueInt",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // A default that is left out reaches the reader as 0, the same as a default of 0 given by
         // the script.
         r = JSONGetValueInt(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalInt(a[3]));
     }},
    {"JSONGetValueBool",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         r = JSONGetValueBool(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalBool(a[3]));
     }},
    {"JSONGetValueDouble",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         r = JSONGetValueDouble(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalDouble(a[3]));
     }},
    {"JSONGetValueArray",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The last argument is the item's index; left out or not convertible, it becomes 0. The
         // result's type follows the item found, so two indexes of one array may give different
         // Variant types.
         r = ArrayItem(JSONGetValueArray(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalInt(a[3])));
     }},
    {"JSONGetValueArrayCount",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The braces make the compiler reject a narrowing conversion, should the count's type
         // ever become wider than 32 bits.
         r = int32_t{JSONGetValueArrayCount(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]))};
     }},
    {"JSONHasField",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = JSONHasField(ArgText(a[0]), ArgText(a[1])); }},
    {"JSONGetValueObject",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The reader has a second result, the schema that belongs to the object found. It is
         // collected in a local and copied to argument 3 after the call, so an exception leaves
         // the script's variable as it was.
         AnsiString object_schema;
         r = JSONGetValueObject(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), object_schema);
         a[3] = object_schema;
     }},
    {"JSONGetValueArrayObject",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // Same arrangement as the row above, moved by one place: argument 3 is the item's index
         // here, so the schema goes back through argument 4.
         AnsiString item_schema;
         r = JSONGetValueArrayObject(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalInt(a[3]), item_schema);
         a[4] = item_schema;
     }},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const NamedFunc> JsonFunctions() { return kJson; }

}  // namespace orvix::printouts
