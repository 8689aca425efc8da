// JSON functions of the library: values of the JSON object model made from files, texts and
// scalars (handed to the script as objects it owns), ISO date texts, JSON string escapes and the
// schema-aware readers of one field of a JSON object text.
#include <memory>
#include <string>

#include "ai/JSONSchema.h"
#include "ai/uLkJSON.h"
#include "platform/rtl/CodePage.h"
#include "platform/script/Engine.h"
#include "platform/script/Value.h"
#include "printouts/ReportHelperFuncs.h"
#include "service/helpers/DBWorkerUnit.h"

namespace orvix::printouts {

namespace {

using Args = FuncArgs;
using orvix::Variant;

const char* ClassNameOf(JsonValueKind kind) {
    switch (kind) {
        case jsNumber:
            return "TlkJSONnumber";
        case jsString:
            return "TlkJSONstring";
        case jsBoolean:
            return "TlkJSONboolean";
        case jsNull:
            return "TlkJSONnull";
        case jsList:
            return "TlkJSONlist";
        case jsObject:
            return "TlkJSONobject";
        case jsDateTime:
            return "TlkJsonDateTime";
        default:
            return "TlkJSONbase";
    }
}

// The value becomes an object of the script, which frees it; nil (0) for no value.
Variant ToScript(script::Engine& host, std::unique_ptr<TlkJSONbase> value) {
    if (!value) return int32_t{0};
    const script::ClassInfo* cls = host.FindClass(ClassNameOf(value->SelfType()));
    if (!cls)
        throw script::ScriptError(std::string("Klasa ") + ClassNameOf(value->SelfType()) + " nie jest zarejestrowana");
    std::shared_ptr<TlkJSONbase> owned(value.release());
    return script::VariantOf(host.NewObject(*cls, std::move(owned)));
}

// Optional arguments the script leaves out or that do not convert count as empty or zero.
AnsiString OptionalText(const Variant& v) {
    try {
        return VarToStr(v);
    } catch (const Exception&) {
        return {};
    }
}
template <typename T, typename Convert>
T OptionalValue(const Variant& v, Convert convert) {
    if (v.IsEmptyOrNull()) return T{};
    try {
        return convert(v);
    } catch (const Exception&) {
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

#define FN [](TReportHelper&, script::Engine&, [[maybe_unused]] Args & a, [[maybe_unused]] Variant & r)
#define FN_HOST [](TReportHelper&, script::Engine & host, [[maybe_unused]] Args & a, [[maybe_unused]] Variant & r)

const NamedFunc kJson[] = {
    {"LkJsonObjectFromFile", FN_HOST{r = ToScript(host, TlkJSON::ParseJsonFile(ArgText(a[0]), -1));
}  // namespace
}  // namespace orvix::printouts
, {"LkJsonObjectFromText", FN_HOST{r = ToScript(host, TlkJSON::ParseJsonUtf8(ArgText(a[0])));
}
}
, {"LkJsonObjectFromTextAnsi", FN_HOST{r = ToScript(host, TlkJSON::ParseJsonCodePage(ArgText(a[0]), kCodePageWin1250));
}
}
, {"LkJsonNewObject", FN_HOST{r = ToScript(host, TlkJSONobject::NewObject());
}
}
, {"LkJsonNewList", FN_HOST{r = ToScript(host, TlkJSONlist::NewList());
}
}
, {"LkJsonNewString", FN_HOST{r = ToScript(host, NewString(Win1250ToWide(ArgText(a[0]))));
}
}
, {"LkJsonNewInt", FN_HOST{r = ToScript(host, NewNumber(a[0].AsInteger()));
}
}
, {"LkJsonNewDouble", FN_HOST{r = ToScript(host, NewNumber(a[0].AsDouble()));
}
}
, {"LkJsonNewBool", FN_HOST{r = ToScript(host, NewBoolean(a[0].AsBoolean()));
}
}
, {"LkJsonNewNull", FN_HOST{r = ToScript(host, std::make_unique<TlkJSONnull>());
}
}
, {"LkJsonNewDateTime", FN_HOST{r = ToScript(host, NewDateTime(a[0].AsDouble()));
}
}
, {"LkJsonDateToStr", FN{r = FormatIsoDateTime(a[0].AsDouble());
}
}
, {"LkJsonStrToDate", FN{r = Variant::FromDateTime(ParseIsoDateTime(ArgText(a[0])));
}
}
, {"JSONEscapeString", FN{r = JSONEscapeString(ArgText(a[0]));
}
}
, {"JSONUnescapeString", FN{r = JSONUnescapeString(ArgText(a[0]));
}
}
,
    // Readers of one field of an object text.
    {"JSONGetValue", FN{r = JSONGetValue(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalText(a[3]));
}
}
, {"JSONGetValueInt", FN{r = JSONGetValueInt(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalInt(a[3]));
}
}
, {"JSONGetValueBool", FN{r = JSONGetValueBool(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalBool(a[3]));
}
}
, {"JSONGetValueDouble",
   FN{r = JSONGetValueDouble(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalDouble(a[3]));
}
}
, {"JSONGetValueArray",
   FN{r = ArrayItem(JSONGetValueArray(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalInt(a[3])));
}
}
, {"JSONGetValueArrayCount", FN{r = int32_t{JSONGetValueArrayCount(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]))};
}
}
, {"JSONHasField", FN{r = JSONHasField(ArgText(a[0]), ArgText(a[1]));
}
}
, {"JSONGetValueObject", FN{AnsiString object_schema;
r = JSONGetValueObject(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), object_schema);
a[3] = object_schema;
}
}
, {"JSONGetValueArrayObject", FN{AnsiString item_schema;
r = JSONGetValueArrayObject(ArgText(a[0]), ArgText(a[1]), OptionalText(a[2]), OptionalInt(a[3]), item_schema);
a[4] = item_schema;
}
}
,
}
;

#undef FN
#undef FN_HOST

}  // namespace

std::span<const NamedFunc> JsonFunctions() { return kJson; }

}  // namespace orvix::printouts
