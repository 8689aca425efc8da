#include "scripting/AIToolEvents.h"

#include <memory>

#include "scripting/Dispatch.h"

namespace orvix {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;
// The conversions every binding gives its arguments and written property values.
using scripting::BooleanArg;
using scripting::IntegerArg;
using scripting::StrictText;

namespace {

TAIToolContext& ContextOf(Engine& engine, const Value& instance, const char* class_name) {
    auto* holder = static_cast<ScriptToolContext*>(engine.Native(instance, engine.FindClass(class_name)));
    if (holder == nullptr || holder->context == nullptr)
        throw script::ScriptError(std::string(class_name) + ": obiekt nie istnieje.", "EAccessViolation");
    return *holder->context;
}

TAIToolContext& ContextOf(Engine& engine, const Value& instance) {
    return ContextOf(engine, instance, "TAIToolContext");
}

TAIToolCallContext& CallOf(Engine& engine, const Value& instance) {
    return ContextOf(engine, instance, "TAIToolCallContext").CallContext;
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
            CallOf(e, v).*field = BooleanArg(value);
        else
            CallOf(e, v).*field = StrictText(value);
    };
}

template <typename Read>
script::PropGetter ContextGetter(Read read) {
    return [read](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
        return Variant(read(ContextOf(e, v)));
    };
}

template <typename Write>
script::PropSetter ContextSetter(Write write) {
    return [write](Engine& e, const Value& v, const ClassInfo&, const std::string&, const Variant& value) {
        write(ContextOf(e, v), value);
    };
}

}  // namespace

std::shared_ptr<ScriptToolContext> ContextObject(Engine& engine, TAIToolContext& context) {
    auto holder = std::make_shared<ScriptToolContext>();
    holder->context = &context;
    holder->object = engine.NewObject(*engine.FindClass("TAIToolContext"), holder);
    holder->register_context = engine.NewObject(*engine.FindClass("TAIToolRegisterContext"), holder);
    holder->call_context = engine.NewObject(*engine.FindClass("TAIToolCallContext"), holder);
    return holder;
}

void ReleaseContextObject(Engine& engine, ScriptToolContext& holder) {
    holder.context = nullptr;
    engine.FreeObject(holder.call_context);
    engine.FreeObject(holder.register_context);
    engine.FreeObject(holder.object);
}

void TfsAIToolCallEvent::operator()(TAIToolContext& context) const {
    std::shared_ptr<ScriptToolContext> holder = ContextObject(engine_, context);
    struct Release {
        Engine& engine;
        ScriptToolContext& holder;
        ~Release() { ReleaseContextObject(engine, holder); }
    } release{engine_, *holder};
    std::vector<Variant> args{script::VariantOf(holder->object)};
    if (!engine_.FireEvent(client_, "OnToolCall", args)) context.CallContext.Handled = false;
}

bool TfsAIToolConfirmEvent::operator()(TAITool& tool, const AnsiString& arguments_json) const {
    std::vector<Variant> args{Variant(tool.Code()), Variant(tool.Name()), Variant(arguments_json), Variant(false)};
    if (!engine_.FireEvent(client_, "OnConfirmTool", args)) return false;
    return args[3].AsBoolean();
}

void RegisterAIToolContextScriptClasses(Engine& engine) {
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

    auto registration = engine.AddClass("TAIToolRegisterContext", "TObject");
    registration.Method(
        "procedure AddTool(const aCode : String; const aName : String; const aDescription : String; "
        "const aParamsSchemaJSON : String; aRequiresOperatorContext : Boolean = True; aRequiresWorkDir : Boolean = "
        "False; aRequiresUI : Boolean = True; aRiskLevel : Integer = 3)",
        [](Call& c) {
            ContextOf(c.engine, c.instance, "TAIToolRegisterContext")
                .RegisterContext.AddTool(StrictText(c.args[0]), StrictText(c.args[1]), StrictText(c.args[2]),
                                         StrictText(c.args[3]), BooleanArg(c.args[4]), BooleanArg(c.args[5]),
                                         BooleanArg(c.args[6]), IntegerArg(c.args[7]));
        });

    auto context = engine.AddClass("TAIToolContext", "TObject");
    // The two parts are script objects of the same context, so they go when it goes.
    auto part = [](Value ScriptToolContext::*member) {
        return [member](Call& c) {
            ContextOf(c.engine, c.instance);
            c.result = script::VariantOf(static_cast<ScriptToolContext*>(c.engine.Native(c.instance))->*member);
        };
    };
    context.Method("function RegisterContext() : TAIToolRegisterContext", part(&ScriptToolContext::register_context));
    context.Method("function CallContext() : TAIToolCallContext", part(&ScriptToolContext::call_context));
    context.Method("procedure CreateErrorResponse(const aMsg : String)",
                   [](Call& c) { ContextOf(c.engine, c.instance).CreateErrorResponse(StrictText(c.args[0])); });
    context.Property("Mode", "Integer", ContextGetter([](TAIToolContext& x) { return int32_t{x.Mode}; }),
                     ContextSetter([](TAIToolContext& x, const Variant& value) {
                         x.Mode = static_cast<uint8_t>(IntegerArg(value) & 0xFF);
                     }));
    context.Property("IdOperatora", "Integer", ContextGetter([](TAIToolContext& x) { return x.IdOperatora; }),
                     ContextSetter([](TAIToolContext& x, const Variant& value) { x.IdOperatora = IntegerArg(value); }));
    context.Property("IdAIKonf", "Integer", ContextGetter([](TAIToolContext& x) { return x.IdAIKonf; }),
                     ContextSetter([](TAIToolContext& x, const Variant& value) { x.IdAIKonf = IntegerArg(value); }));
    context.Property("WorkDir", "String", ContextGetter([](TAIToolContext& x) { return x.WorkDir; }),
                     ContextSetter([](TAIToolContext& x, const Variant& value) { x.WorkDir = StrictText(value); }));
}

std::shared_ptr<void> BindToolContextObject(Engine& engine, TAIToolContext& context, Value& object) {
    struct Lease {
        std::shared_ptr<ScriptToolContext> holder;
        // Only the pointer is cleared: the host may be gone by now, its objects with it.
        ~Lease() { holder->context = nullptr; }
    };
    auto lease = std::make_shared<Lease>();
    lease->holder = ContextObject(engine, context);
    object = lease->holder->object;
    return lease;
}

}  // namespace orvix
