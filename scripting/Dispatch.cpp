#include "scripting/Dispatch.h"

#include "platform/rtl/Win1250.h"

namespace orvix::scripting {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::ScriptError;
using script::Value;

void ConversionError() { throw ScriptError("Invalid variant type conversion", "EVariantError"); }

namespace {
// The engine's own variant rules, so that a handler converts exactly as a typed script
// assignment does (the engine raises the same error when they fail).
Value Cell(const Variant& v) { return script::ValueOf(v); }
}  // namespace

AnsiString StrictText(const Variant& v) {
    if (v.VarType() == varString) return v.AsString();
    std::string out;
    if (v.IsNull() || !Cell(v).ToStr(out)) ConversionError();
    return out;
}

AnsiString LenientText(const Variant& v) { return VarToStr(v); }

int32_t IntegerArg(const Variant& v) {
    if (v.VarType() == varInteger) return v.AsInteger();
    int64_t out = 0;
    if (!Cell(v).ToInt(out)) ConversionError();
    return static_cast<int32_t>(out);
}

bool BooleanArg(const Variant& v) {
    bool out = false;
    if (!Cell(v).ToBool(out)) ConversionError();
    return out;
}

double FloatArg(const Variant& v) {
    double out = 0;
    if (!Cell(v).ToReal(out)) ConversionError();
    return out;
}

void ConvertArgs(const Call& c, std::string_view kinds) {
    for (size_t i = 0; i < kinds.size() && i < c.args.size(); ++i) {
        switch (kinds[i]) {
            case 'S':
                StrictText(c.args[i]);
                break;
            case 'I':
                IntegerArg(c.args[i]);
                break;
            case 'B':
                BooleanArg(c.args[i]);
                break;
            case 'F':
                FloatArg(c.args[i]);
                break;
            default:  // 'L' and 'V' accept every value
                break;
        }
    }
}

Variant ObjectResult(const Value& object) { return script::VariantOf(object); }

void* NativeOf(Engine& engine, const Value& instance, const ClassInfo& cls, std::string_view member) {
    void* native = engine.Native(instance, &cls);
    if (native) return native;
    const std::string call = "\"" + std::string(member) + "\"";
    if (instance.type() != script::VT::Obj || instance.obj() == 0)
        throw ScriptError(std::string("Wywołanie "_w) + call + std::string(" na pustym obiekcie klasy "_w) + cls.name +
                          ".");
    throw ScriptError("Obiekt nie jest klasy " + cls.name + std::string(" lub już nie istnieje (wywołanie "_w) + call +
                      ").");
}

}  // namespace orvix::scripting
