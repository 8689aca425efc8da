// What the standard classes share: the per-engine session (the registration module), raising the
// errors of IBX, Delphi's DB unit and the graphics unit, and reading arguments.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Variant.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"

namespace orvix::scriptclasses {

struct DataSetData;

// One per engine: what the host set and what a commit or a disconnect must close.
class Session : public script::RegistrationModule {
public:
    explicit Session(script::Engine& engine);
    DatabaseHost host;
    bool has_host = false;
    std::vector<std::weak_ptr<DataSetData>> datasets;
    // The live datasets, the expired entries dropped on the way.
    std::vector<std::shared_ptr<DataSetData>> LiveDataSets();
};

void RegisterDatabaseClasses(script::Engine& engine, Session& session);
void RegisterGraphicsClasses(script::Engine& engine);
void RegisterScreenOnlyClasses(script::Engine& engine);

// The errors as the libraries raise them: IBX's own checks (EIBClientError), the server's errors
// (EIBInterBaseError), the DB unit's (EDatabaseError), the graphics unit's (EInvalidGraphic).
[[noreturn]] void RaiseIBClient(std::string message);
[[noreturn]] void RaiseDatabase(std::string message);
[[noreturn]] void RaiseGraphic(std::string message);

// The path of a file name a script gives, through the program's mapper.
std::string MapFileName(std::string_view name);

// The object a Variant argument refers to.
inline script::Value ObjectArg(const Variant& v) { return script::Engine::ObjectFrom(v); }
inline Variant ObjectVariant(const script::Value& v) { return script::VariantOf(v); }

// The native object of a live object of cls (or a descendant), nullptr otherwise.
template <class T>
T* LiveNative(script::Engine& engine, const script::Value& object, const char* cls) {
    return static_cast<T*>(engine.Native(object, engine.FindClass(cls)));
}

// The instance's native; a member called on nil or a freed object is the engine's access violation.
template <class T>
T& Instance(script::Engine& engine, const script::Value& instance, const script::ClassInfo& cls) {
    void* native = engine.Native(instance, &cls);
    if (!native) throw script::ScriptError("Access violation", "EAccessViolation");
    return *static_cast<T*>(native);
}
template <class T>
T& Instance(script::Call& c) {
    return Instance<T>(c.engine, c.instance, *c.cls);
}

}  // namespace orvix::scriptclasses
