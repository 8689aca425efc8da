// TParamsClass: the named parameter list a script fills for the library functions that take one
// and reads back what they left in it.
#include <memory>

#include "scripting/Dispatch.h"
#include "scripting/Families.h"
#include "service/helpers/ParamsClass.h"

namespace orvix::scripting {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

TParamsClass& List(Engine& e, const Value& instance, const ClassInfo& cls, std::string_view property) {
    return SelfOf<TParamsClass>(e, instance, cls, property);
}

}  // namespace

void RegisterParamsFamily(Engine& e) {
    auto params = e.AddClass("TParamsClass", "TObject");
    params.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<TParamsClass>()); });
    // "PARAMVALUE.GET" reads (argument 0 the name); "PARAMVALUE.SET" writes argument 1 as given.
    params.DefaultProperty("ParamValue", "String", "Variant", [](Call& c) {
        TParamsClass& list = Self<TParamsClass>(c);
        const AnsiString name = StrictText(c.args[0]);
        if (c.name.size() > 4 && c.name.compare(c.name.size() - 4, 4, ".SET") == 0)
            list.SetParamValue(name, c.args[1]);
        else
            c.result = list.ParamValue(name);
    });
    params.Property(
        "SilentMode", "Boolean",
        [](Engine& en, const Value& self, const ClassInfo& cls, const std::string&) {
            return Variant(List(en, self, cls, "SilentMode").SilentMode);
        },
        [](Engine& en, const Value& self, const ClassInfo& cls, const std::string& name, const Variant& v) {
            const bool value = BooleanArg(v);
            List(en, self, cls, name).SilentMode = value;
        });
    params.Property(
        "CheckPriviliges", "Boolean",
        [](Engine& en, const Value& self, const ClassInfo& cls, const std::string&) {
            return Variant(List(en, self, cls, "CheckPriviliges").GetFlag());
        },
        [](Engine& en, const Value& self, const ClassInfo& cls, const std::string& name, const Variant& v) {
            const bool value = BooleanArg(v);
            List(en, self, cls, name).SetFlag(value);
        });
    params.Property(
        "ErrorMsg", "String",
        [](Engine& en, const Value& self, const ClassInfo& cls, const std::string&) {
            return TextResult(List(en, self, cls, "ErrorMsg").ErrorMsg);
        },
        [](Engine& en, const Value& self, const ClassInfo& cls, const std::string& name, const Variant& v) {
            AnsiString value = StrictText(v);
            List(en, self, cls, name).ErrorMsg = std::move(value);
        });
    params.Method("procedure Clear", [](Call& c) { Self<TParamsClass>(c).Clear(); });
    // Nothing for nil; a freed object or one of another class is the script's error.
    params.Method("procedure Clone(aSource : TParamsClass)", [](Call& c) {
        TParamsClass& list = Self<TParamsClass>(c);
        const Value source = Engine::ObjectFrom(c.args[0]);
        if (source.obj() != 0) list.Clone(&SelfOf<TParamsClass>(c.engine, source, *c.cls, c.spelled));
    });
}

}  // namespace orvix::scripting
