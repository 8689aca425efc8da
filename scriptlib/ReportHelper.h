// The script function library: binds the function catalogue to one host (a printout engine's
// report, or a script run by the script task) and answers every call of a catalogue function
// through one dispatcher. One library object belongs to one worker thread.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "scriptlib/ReportHelperDesc.h"

namespace orvix::printouts {

class TWydrukiDM;
class TReportHelper;
class TRequestObject;

// How a function of the catalogue is carried out: the arguments in declaration order (defaults
// filled in; a var parameter is written back at its position) and the result, Empty on entry.
using ReportHelperFunc = void (*)(TReportHelper& library, script::Engine& host, std::vector<orvix::Variant>& args,
                                  orvix::Variant& result);

// The function interface: one entry per catalogue position. An empty entry is a function whose
// family this build does not carry; calling it raises rather than inventing a value.
struct IReportHelperFuncs {
    std::array<ReportHelperFunc, kFunctionCount> entries{};
};

// The script host's call-back: the task module hands every call on to CallFunction.
using ScriptCallback = std::function<void(script::Engine& host, const std::string& name,
                                          std::vector<orvix::Variant>& args, orvix::Variant& result)>;

// The AI tool context of a library. The library knows it only as an opaque object: the script
// API, which knows the AI client and its script classes, installs how one is made with its
// defaults and how a host's script reaches it.
struct ToolContextScriptObject {
    script::Value object;
    // Dropping it ends the script object's reach of the context: a reference the script kept then
    // raises instead of touching a freed context.
    std::shared_ptr<void> lease;
};
struct ToolContextBinder {
    std::function<std::shared_ptr<void>()> make;
    std::function<ToolContextScriptObject(script::Engine& host, void* context)> bind;
};
// Installed once at program start, before any library is made.
void SetToolContextBinder(ToolContextBinder binder);

class TBaseReportClass {
public:
    virtual ~TBaseReportClass();
    TBaseReportClass(const TBaseReportClass&) = delete;
    TBaseReportClass& operator=(const TBaseReportClass&) = delete;

    // Adds the catalogue to the bound host: every entry when `all`, else those that need no user
    // interface. Nothing checks an earlier registration; a second call adds every entry again.
    void RegisterFunctions(bool all);
    // Registers the catalogue on one script engine, each call going to `handler`.
    void RegisterOn(script::Engine& engine, bool all);

    // The dispatcher. Raises "Brak implementacji interfejsu dla obiektu <class>" for a library
    // without the function interface and "Nie odnaleziono metody "<name>"" for a name outside
    // the catalogue (in the call's spelling); every other exception passes through unchanged.
    void CallFunction(script::Engine& host, std::string_view name, std::vector<orvix::Variant>& args,
                      orvix::Variant& result);
    // The catalogue position of a name (any case), or -1.
    static int IndexOfFunction(std::string_view name);

    virtual const char* ClassName() const { return "TBaseReportClass"; }
    TWydrukiDM& Engine() { return engine_; }

    // Behind the catalogue functions GetRequestObject, GetAIToolContext and AddPair.
    virtual orvix::Variant DoGetRequestObject(script::Engine& host) = 0;
    virtual orvix::Variant DoGetAIToolContext(script::Engine& host) = 0;
    virtual std::string DoAddPair(const std::string& json, const std::string& key, const orvix::Variant& value) = 0;
    // Answers 0 in the service.
    virtual int StrToArrayOfByte() { return 0; }

protected:
    // Bound to a report: the printout engine registers the catalogue on every template's script.
    TBaseReportClass(TWydrukiDM& engine, bool silent);
    // Bound to a script: the caller registers.
    TBaseReportClass(script::Engine& script, ScriptCallback callback, TWydrukiDM& engine);
    // The function interface and the object that implements it; nullptr for a class without it.
    virtual const IReportHelperFuncs* Funcs() const { return nullptr; }
    virtual TReportHelper* AsHelper() { return nullptr; }

private:
    // Shared with every registered handler; cleared by the destructor, so that a host that
    // outlives the library finds no library rather than a freed one.
    struct Binding {
        TBaseReportClass* library = nullptr;
    };
    std::shared_ptr<Binding> binding_;
    TWydrukiDM& engine_;
    script::Engine* script_ = nullptr;
    ScriptCallback callback_;
    bool report_bound_ = false;
};

class TReportHelper : public TBaseReportClass {
public:
    static std::unique_ptr<TReportHelper> Create(TWydrukiDM& engine, bool silent);
    static std::unique_ptr<TReportHelper> CreateForScript(script::Engine& script, ScriptCallback callback,
                                                          TWydrukiDM& engine);
    ~TReportHelper() override;

    const char* ClassName() const override { return "TReportHelper"; }
    orvix::Variant DoGetRequestObject(script::Engine& host) override;
    orvix::Variant DoGetAIToolContext(script::Engine& host) override;
    std::string DoAddPair(const std::string& json, const std::string& key, const orvix::Variant& value) override;
    // The engine's IBDBT as a checked reference of a script TIBTransaction on the engine's
    // connection while it is active, else 0.
    orvix::Variant DoGetTrans(script::Engine& host);
    // The printout engine as a checked reference of the script class TWydrukiDM, a component.
    orvix::Variant DoGetPrintOwner(script::Engine& host);
    // For the print owner and the name of one of the engine's components (any letter case), that
    // component as the script class that stands for it (TIBTransaction, TIBQuery, TIBStoredProc, the
    // template's report), a plain TComponent where none does; 0 (nil) for any other name or component.
    orvix::Variant DoFindComponent(script::Engine& host, const script::Value& object, const AnsiString& name);

    // The AI tool context GetAIToolContext made (a TAIToolContext), nullptr before its first call.
    void* ToolContext() const { return tool_context_.get(); }

    // The catalogue names this build carries out, in catalogue order.
    static std::vector<std::string_view> LiveFunctions();

protected:
    using TBaseReportClass::TBaseReportClass;
    const IReportHelperFuncs* Funcs() const override;
    TReportHelper* AsHelper() override { return this; }

private:
    // The script object of one of the engine's components (its name as the engine spells it); none
    // for a component no script class stands for.
    script::Value ComponentObject(script::Engine& host, std::string_view name);
    // The TIBTransaction standing for IBDBT on this host, made once.
    script::Value TransactionObject(script::Engine& host);

    std::shared_ptr<TRequestObject> request_;
    // The context first: the script object's lease must end before the context goes.
    std::shared_ptr<void> tool_context_;
    script::Engine* tool_context_host_ = nullptr;
    ToolContextScriptObject tool_context_object_;
    script::Engine* owner_host_ = nullptr;
    script::Value owner_object_;
    script::Engine* trans_host_ = nullptr;
    script::Value trans_object_;
    script::Engine* components_host_ = nullptr;
    std::map<std::string, script::Value> components_;  // the engine's components FindComponent gave
};

// THTMLBuilder; TLeafletMap and TLeafletMap2 (PageClasses.cpp).
void RegisterHTMLBuilderClass(script::Engine& engine);
void RegisterLeafletMapClasses(script::Engine& engine);
// The classes, enumerations and types that the catalogue's declarations name.
void RegisterCatalogueTypes(script::Engine& engine);

}  // namespace orvix::printouts
