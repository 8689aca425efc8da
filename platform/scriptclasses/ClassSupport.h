// What the standard classes share: the per-engine session (the registration module), raising the
// errors of IBX, Delphi's DB unit and the graphics unit, and reading arguments.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Error.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"

namespace orvix::scriptclasses {

struct DataSetData;
struct EventsData;

// A TStrings property (SQL, Params): the list lives with its owner; the script object standing
// for it is made again if the script freed it.
struct OwnedStrings {
    std::shared_ptr<TStringList> list = std::make_shared<TStringList>();
    script::Value object;
    script::Value Object(script::Engine& e) {
        if (!e.Native(object)) object = e.NewObject(*e.FindClass("TStringList"), list);
        return object;
    }
    void Release(script::Engine& e) {
        if (e.Native(object)) e.FreeObject(object);
    }
    std::string Text() const { return list->Text(); }
};

// One per engine: what the host set and what a commit or a disconnect must close.
class Session : public script::RegistrationModule {
public:
    explicit Session(script::Engine& engine);
    DatabaseHost host;
    bool has_host = false;
    std::vector<std::weak_ptr<DataSetData>> datasets;
    std::vector<std::weak_ptr<EventsData>> events;  // TIBEvents objects, whose alerts wait for the script
    // The live datasets, the expired entries dropped on the way.
    std::vector<std::shared_ptr<DataSetData>> LiveDataSets();
};

void RegisterDatabaseClasses(script::Engine& engine, Session& session);
void RegisterScriptClass(script::Engine& engine);
void RegisterEventsClass(script::Engine& engine, Session& session);
// Registers the events of the TIBEvents objects with AutoRegister on the connection just made.
void AutoRegisterEvents(script::Engine& engine, const db::Database& connection);

// The connection of a connected TIBDatabase object, nullptr for anything else.
db::Database* ConnectionOf(script::Engine& engine, const script::Value& database);
// The transaction of a TIBTransaction object made ready on the connection of its DefaultDatabase
// (or `database` when it names none), not started; raises IBX's errors when there is none.
db::Transaction& TransactionOn(script::Engine& engine, const script::Value& transaction, const script::Value& database);
void RegisterGraphicsClasses(script::Engine& engine);
void RegisterScreenOnlyClasses(script::Engine& engine);

// The errors as the libraries raise them: IBX's own checks (EIBClientError), the server's errors
// (EIBInterBaseError), the DB unit's (EDatabaseError), the graphics unit's (EInvalidGraphic).
[[noreturn]] void RaiseIBClient(std::string message);
[[noreturn]] void RaiseDatabase(std::string message);
[[noreturn]] void RaiseGraphic(std::string message);

// The server's error as IBX raises it: EIBInterBaseError with the error's SQLCODE and its first
// GDS code (IBErrorCode).
[[noreturn]] void RaiseInterBase(std::string message, int sql_code, int gds_code);
// Runs a handler's work with the Firebird layer's errors raised as IBX raises the server's.
[[noreturn]] inline void ServerError(const db::EDatabaseError& e) {
    RaiseInterBase(e.Message(), e.SQLCode(), e.IBErrorCode());
}
template <class Fn>
auto Guard(Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const db::EDatabaseError& e) {
        ServerError(e);
    }
}

// Handlers of the database classes' members, their work guarded.
template <class Fn>
script::CallHandler H(Fn fn) {
    return [fn](script::Call& c) { Guard([&] { return fn(c); }); };
}
template <class Fn>
script::PropGetter G(Fn fn) {
    return [fn](script::Engine& e, const script::Value& v, const script::ClassInfo& cls, const std::string&) {
        return Guard([&] { return Variant(fn(e, v, cls)); });
    };
}
template <class Fn>
script::PropSetter S(Fn fn) {
    return [fn](script::Engine& e, const script::Value& v, const script::ClassInfo& cls, const std::string&,
                const Variant& value) {
        Guard([&] {
            fn(e, v, cls, value);
            return 0;
        });
    };
}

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

// Name: every component's own (Data keeps it in component_name).
template <class Data>
void RegisterComponentName(script::ClassBuilder cls) {
    cls.Property("Name", "String", G([](script::Engine& e, const script::Value& v, const script::ClassInfo& c) {
                     return Instance<Data>(e, v, c).component_name;
                 }),
                 S([](script::Engine& e, const script::Value& v, const script::ClassInfo& c, const Variant& x) {
                     Instance<Data>(e, v, c).component_name = VarToStr(x);
                 }));
}

}  // namespace orvix::scriptclasses
