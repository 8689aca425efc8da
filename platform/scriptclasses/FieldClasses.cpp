// The DB unit's TField descendants, one per kind of column as IBX makes its fields (its own
// TIBStringField and TIBBCDField for texts and scaled integers), each with its typed Value, and a
// blob field's files and streams.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FileWrite.h"
#include "platform/script/Streams.h"
#include "platform/scriptclasses/DatabaseCore.h"

namespace orvix::scriptclasses {

namespace {

// The class, its registered parent and its Value's type; the parent comes before its children.
struct FieldKind {
    const char* name;
    const char* parent;
    const char* value_type;  // nullptr: TField's Variant
};
constexpr FieldKind kFieldKinds[] = {
    {"TStringField", "TField", "String"},         {"TIBStringField", "TStringField", nullptr},
    {"TNumericField", "TField", nullptr},         {"TIntegerField", "TNumericField", "Integer"},
    {"TSmallintField", "TIntegerField", nullptr}, {"TLargeintField", "TNumericField", "Int64"},
    {"TFloatField", "TNumericField", "Double"},   {"TBCDField", "TNumericField", "Currency"},
    {"TIBBCDField", "TBCDField", nullptr},        {"TBooleanField", "TField", "Boolean"},
    {"TDateTimeField", "TField", "TDateTime"},    {"TDateField", "TDateTimeField", nullptr},
    {"TTimeField", "TDateTimeField", nullptr},    {"TBlobField", "TField", "String"},
    {"TMemoField", "TBlobField", nullptr},
};

// A typed Value as the DB unit's descendant gives it: a NULL reads as the type's empty value.
Variant TypedValue(const std::string& type, const Variant& v) {
    if (type == "String") return Variant(AsString(v));
    if (type == "Integer") return Variant(AsInteger(v));
    if (type == "Int64") return Variant(AsInt64(v));
    if (type == "Double") return Variant(AsFloat(v));
    if (type == "Currency") return Variant::FromCurrency(AsCurrency(v));
    if (type == "Boolean") return Variant(AsBoolean(v));
    return Variant::FromDateTime(AsDateTime(v));
}

}  // namespace

void RegisterFieldKindClasses(Engine& e) {
    for (const FieldKind& kind : kFieldKinds) {
        auto cls = e.AddClass(kind.name, kind.parent);
        if (!kind.value_type) continue;
        const std::string type = kind.value_type;
        cls.Property("Value", type, G([type](Engine& e2, const Value& v, const ClassInfo& c) {
                         return TypedValue(type, Slot(e2, v, c).Get());
                     }),
                     S([type](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                         Slot(e2, v, c).Set(x.IsNull() ? x : TypedValue(type, x));
                     }));
    }
    auto blob = ClassBuilder(e, *e.FindClass("TBlobField"));
    blob.Property("BlobSize", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                      return static_cast<int32_t>(AsString(Slot(e2, v, c).Get()).size());
                  }));
    // Files through the path map, as every file a script names.
    blob.Method("procedure LoadFromFile(const FileName: String)", H([](Call& c) {
                    const std::string bytes = script::ReadScriptFile(c.args[0].AsString(), c.engine.StopCheck());
                    Slot(c.engine, c.instance, *c.cls).Set(Variant(AnsiString(bytes)));
                }));
    blob.Method("procedure SaveToFile(const FileName: String)", H([](Call& c) {
                    script::WriteScriptFile(c.args[0].AsString(), AsString(Slot(c.engine, c.instance, *c.cls).Get()));
                }));
    // The whole stream in, as CopyFrom(Stream, 0) takes it; out at the stream's position.
    blob.Method("procedure LoadFromStream(Stream: TStream)", H([](Call& c) {
                    std::string bytes;
                    if (!script::StreamBytes(c.engine, ObjectArg(c.args[0]), bytes))
                        throw script::ScriptError("Access violation", "EAccessViolation");
                    Slot(c.engine, c.instance, *c.cls).Set(Variant(AnsiString(bytes)));
                }));
    blob.Method("procedure SaveToStream(Stream: TStream)", H([](Call& c) {
                    if (!script::StreamWrite(c.engine, ObjectArg(c.args[0]),
                                             AsString(Slot(c.engine, c.instance, *c.cls).Get())))
                        throw script::ScriptError("Access violation", "EAccessViolation");
                }));

    // CreateBlobStream: the field's bytes as a stream, IBX's TIBDSBlobStream. One that writes is
    // made while the dataset edits and is the field's blob: what the script writes is the field's
    // value at once (bmWrite empties it first), as IBX's blob streams share the record's blob.
    e.AddEnum("TBlobStreamMode", "bmRead, bmWrite, bmReadWrite");
    e.AddClass("TIBDSBlobStream", "TStream");
    ClassBuilder(e, *e.FindClass("TDataSet"))
        .Method("function CreateBlobStream(Field: TField; Mode: TBlobStreamMode): TStream", H([](Call& c) {
                    const SlotAccess slot = Slot(c.engine, ObjectArg(c.args[0]), *c.engine.FindClass("TField"));
                    const int32_t mode = c.args[1].AsInteger();
                    std::function<void(const std::string&)> on_change;
                    if (mode != 0) {
                        const DataSetData& ds = *slot.ds;
                        if (!ds.open || (ds.state != DsState::Edit && ds.state != DsState::Insert))
                            RaiseIBClient("Not in edit mode");
                        on_change = [dataset = std::weak_ptr<DataSetData>(slot.ds),
                                     index = slot.ref->index](const std::string& bytes) {
                            auto d = dataset.lock();
                            if (!d || !d->open || (d->state != DsState::Edit && d->state != DsState::Insert) ||
                                index >= d->edit_values.size() || index >= d->columns.size())
                                return;
                            d->edit_values[index] = ForField(d->columns[index], Variant(AnsiString(bytes)));
                            d->modified = true;
                        };
                    }
                    std::string bytes = mode == 1 ? std::string() : AsString(slot.Get());
                    if (mode == 1) on_change(bytes);
                    c.result = ObjectVariant(script::NewMemoryStream(c.engine, *c.engine.FindClass("TIBDSBlobStream"),
                                                                     std::move(bytes), std::move(on_change)));
                }));
}

// The class of a dataset's field as IBX chooses it from the column's type.
const char* FieldClassName(const Column& c) {
    switch (FieldType(c)) {
        case ft::kString:
            return "TIBStringField";
        case ft::kSmallint:
            return "TSmallintField";
        case ft::kInteger:
            return "TIntegerField";
        case ft::kLargeint:
            return "TLargeintField";
        case ft::kFloat:
            return "TFloatField";
        case ft::kBCD:
            return "TIBBCDField";
        case ft::kBoolean:
            return "TBooleanField";
        case ft::kDate:
            return "TDateField";
        case ft::kTime:
            return "TTimeField";
        case ft::kDateTime:
            return "TDateTimeField";
        case ft::kBlob:
            return "TBlobField";
        case ft::kMemo:
            return "TMemoField";
        default:
            return "TField";
    }
}

}  // namespace orvix::scriptclasses
