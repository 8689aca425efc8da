#include "scripting/AIToolEvents.h"

#include <memory>

namespace orvix {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

// What a script object of TAIToolContext stands for: the context and the object of its call part.
struct ScriptToolContext {
    TAIToolContext* context = nullptr;
    Value call_context;
};

TAIClient& ClientOf(Call& c) {
    auto* client = static_cast<TAIClient*>(c.engine.Native(c.instance));
    if (client == nullptr) throw script::ScriptError("TAIClient: obiekt nie istnieje.", "EAccessViolation");
    return *client;
}

TAIToolCallContext& CallOf(Engine& engine, const Value& instance) {
    auto* call = static_cast<TAIToolCallContext*>(engine.Native(instance));
    if (call == nullptr) throw script::ScriptError("TAIToolCallContext: obiekt nie istnieje.", "EAccessViolation");
    return *call;
}

ScriptToolContext& ContextOf(Engine& engine, const Value& instance) {
    auto* context = static_cast<ScriptToolContext*>(engine.Native(instance));
    if (context == nullptr || context->context == nullptr)
        throw script::ScriptError("TAIToolContext: obiekt nie istnieje.", "EAccessViolation");
    return *context;
}

// A script object for a context that lives on the host's side for one call (or as long as the
// client keeps it); freed by the caller.
Value ContextObject(Engine& engine, TAIToolContext& context) {
    auto holder = std::make_shared<ScriptToolContext>();
    holder->context = &context;
    holder->call_context = engine.NewObject(*engine.FindClass("TAIToolCallContext"),
                                            std::shared_ptr<void>(&context.CallContext, [](void*) {}));
    return engine.NewObject(*engine.FindClass("TAIToolContext"), holder);
}

void FreeContextObject(Engine& engine, const Value& object) {
    if (auto* holder = static_cast<ScriptToolContext*>(engine.Native(object))) engine.FreeObject(holder->call_context);
    engine.FreeObject(object);
}

template <typename Field>
script::PropGetter CallGetter(Field field) {
    return [field](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
        return Variant(CallOf(e, v).*field);
    };
}

template <typename Field>
script::PropSetter CallSetter(Field field) {
    return [field](Engine& e, const Value& v, const ClassInfo&, const std::string&, const Variant& value) {
        using T = std::remove_reference_t<decltype(CallOf(e, v).*field)>;
        if constexpr (std::is_same_v<T, bool>)
            CallOf(e, v).*field = value.AsBoolean();
        else
            CallOf(e, v).*field = value.AsString();
    };
}

}  // namespace

void TfsAIToolCallEvent::operator()(TAIToolContext& context) const {
    Value object = ContextObject(engine_, context);
    struct Free {
        Engine& engine;
        const Value& object;
        ~Free() { FreeContextObject(engine, object); }
    } free{engine_, object};
    std::vector<Variant> args{script::VariantOf(object)};
    if (!engine_.FireEvent(client_, "OnToolCall", args)) context.CallContext.Handled = false;
}

bool TfsAIToolConfirmEvent::operator()(TAITool& tool, const AnsiString& arguments_json) const {
    std::vector<Variant> args{Variant(tool.Code()), Variant(tool.Name()), Variant(arguments_json), Variant(false)};
    if (!engine_.FireEvent(client_, "OnConfirmTool", args)) return false;
    return args[3].AsBoolean();
}

void RegisterAIClientScriptClasses(Engine& engine) {
    engine.AddConstant("AI_TOOLMODE_NONE", "Integer", Variant(int32_t{AI_TOOLMODE_NONE}));
    engine.AddConstant("AI_TOOLMODE_REGISTER", "Integer", Variant(int32_t{AI_TOOLMODE_REGISTER}));
    engine.AddConstant("AI_TOOLMODE_CALL", "Integer", Variant(int32_t{AI_TOOLMODE_CALL}));

    auto call = engine.AddClass("TAIToolCallContext", "TObject");
    call.Property("ToolCallId", "String", CallGetter(&TAIToolCallContext::ToolCallId));
    call.Property("ToolName", "String", CallGetter(&TAIToolCallContext::ToolName));
    call.Property("ArgumentsJSON", "String", CallGetter(&TAIToolCallContext::ArgumentsJSON));
    call.Property("SchemaJSON", "String", CallGetter(&TAIToolCallContext::SchemaJSON));
    call.Property("Result", "String", CallGetter(&TAIToolCallContext::Result), CallSetter(&TAIToolCallContext::Result));
    call.Property("MimeType", "String", CallGetter(&TAIToolCallContext::MimeType),
                  CallSetter(&TAIToolCallContext::MimeType));
    call.Property("IsError", "Boolean", CallGetter(&TAIToolCallContext::IsError),
                  CallSetter(&TAIToolCallContext::IsError));
    call.Property("Handled", "Boolean", CallGetter(&TAIToolCallContext::Handled),
                  CallSetter(&TAIToolCallContext::Handled));

    auto context = engine.AddClass("TAIToolContext", "TObject");
    context.Property("Mode", "Integer", [](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
        return Variant(int32_t{ContextOf(e, v).context->Mode});
    });
    context.Property("IdOperatora", "Integer", [](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
        return Variant(ContextOf(e, v).context->IdOperatora);
    });
    context.Property("IdAIKonf", "Integer", [](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
        return Variant(ContextOf(e, v).context->IdAIKonf);
    });
    context.Property("WorkDir", "String", [](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
        return Variant(ContextOf(e, v).context->WorkDir);
    });
    context.Property("CallContext", "TAIToolCallContext",
                     [](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
                         return script::VariantOf(ContextOf(e, v).call_context);
                     });
    context.Method("procedure CreateErrorResponse(const aMessage : String)",
                   [](Call& c) { ContextOf(c.engine, c.instance).context->CreateErrorResponse(c.args[0].AsString()); });

    auto client = engine.AddClass("TAIClient", "TObject");
    client.Constructor("constructor Create",
                       [](Call& c) { c.engine.SetNative(c.instance, std::make_shared<TAIClient>(-1)); });
    client.Method(
        "procedure ConfigCustom(const aAPIKey, aModel, aBaseURL : String; aTimeoutSec : Integer = 60; "
        "aMaxInputTokens : Integer = 0; aAPIFormat : Integer = 0)",
        [](Call& c) {
            ClientOf(c).ConfigCustom(c.args[0].AsString(), c.args[1].AsString(), c.args[2].AsString(),
                                     c.args[3].AsInteger(), c.args[4].AsInteger(), c.args[5].AsInteger());
        });
    client.Method("function Ask(const aQuestion : String = '') : Boolean", [](Call& c) {
        // The client's tool events go to the script procedures bound to this object; an event
        // without one stays unassigned, as in a client no script drives.
        TAIClient& ai = ClientOf(c);
        ai.OnToolCall = nullptr;
        ai.OnConfirmTool = nullptr;
        if (c.engine.EventBound(c.instance, "OnToolCall")) ai.OnToolCall = TfsAIToolCallEvent(c.engine, c.instance);
        if (c.engine.EventBound(c.instance, "OnConfirmTool"))
            ai.OnConfirmTool = TfsAIToolConfirmEvent(c.engine, c.instance);
        c.result = ai.Ask(c.args[0].AsString());
    });
    client.Method("procedure RegisterDefSystemTools", [](Call& c) { ClientOf(c).RegisterDefSystemTools(); });
    client.Method("procedure RegisterTool(const aCode, aDescription, aSchemaJSON : String)", [](Call& c) {
        ClientOf(c).RegisterTool(c.args[0].AsString(), c.args[1].AsString(), c.args[2].AsString());
    });
    client.Method(
        "function AddToolResult(const aCallId, aResult : String; aIsError : Boolean = False) : Boolean", [](Call& c) {
            c.result = ClientOf(c).AddToolResult(c.args[0].AsString(), c.args[1].AsString(), c.args[2].AsBoolean(), 0);
        });
    client.Method("function AddToolResultImage(const aCallId, aBase64, aMimeType : String) : Boolean", [](Call& c) {
        c.result = ClientOf(c).AddToolResultImage(c.args[0].AsString(), c.args[1].AsString(), c.args[2].AsString(), 0);
    });
    auto getter = [](auto read) {
        return [read](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
            return Variant(read(*static_cast<TAIClient*>(e.Native(v))));
        };
    };
    client.Property("Answer", "String", getter([](TAIClient& a) { return a.Answer(); }));
    client.Property("Error", "String", getter([](TAIClient& a) { return a.Error(); }));
    client.Property("ErrorCode", "Integer", getter([](TAIClient& a) { return int32_t{a.ErrorCode()}; }));
    client.Property("ToolIterationsUsed", "Integer",
                    getter([](TAIClient& a) { return int32_t{a.ToolIterationsUsed()}; }));
    client.Property("HasUI", "Boolean", getter([](TAIClient& a) { return a.HasUI; }),
                    [](Engine& e, const Value& v, const ClassInfo&, const std::string&, const Variant& value) {
                        static_cast<TAIClient*>(e.Native(v))->HasUI = value.AsBoolean();
                    });
    client.Property("HardMaxLevel", "Integer", getter([](TAIClient& a) { return a.HardMaxLevel; }),
                    [](Engine& e, const Value& v, const ClassInfo&, const std::string&, const Variant& value) {
                        static_cast<TAIClient*>(e.Native(v))->HardMaxLevel = value.AsInteger();
                    });
    client.Property("AutoApproveMaxLevel", "Integer", getter([](TAIClient& a) { return a.AutoApproveMaxLevel; }),
                    [](Engine& e, const Value& v, const ClassInfo&, const std::string&, const Variant& value) {
                        static_cast<TAIClient*>(e.Native(v))->AutoApproveMaxLevel = value.AsInteger();
                    });
    client.Event("OnToolCall", "procedure(aContext : TAIToolContext)");
    client.Event("OnConfirmTool", "procedure(const aCode, aName, aArgs : String; var aConfirm : Boolean)");
}

}  // namespace orvix
