// Scripts drive AI clients: the script classes TAIToolContext, TAIToolRegisterContext and
// TAIToolCallContext, and the two handlers that connect the client's tool events to the script
// procedures bound to them. TAIClient itself is bound in scripting/bindings/AIClient.cpp.
#pragma once

#include <memory>

#include "ai/AIClient.h"
#include "platform/script/Engine.h"

namespace orvix {

// Registers the three context classes and the AI_TOOLMODE_ constants in the engine: every task and
// report script sees them, and the client family registers them with TAIClient.
void RegisterAIToolContextScriptClasses(script::Engine& engine);

// A host's script object of a context the caller owns (TAIToolContext with its RegisterContext and
// CallContext); dropping the returned lease ends the object's reach of the context, so a
// reference the script kept raises instead of touching a freed context.
std::shared_ptr<void> BindToolContextObject(script::Engine& engine, TAIToolContext& context, script::Value& object);

// What the script objects of a TAIToolContext and of its two parts stand for. The context lives
// on the host's side (one call, or as long as the client keeps it); when it goes, `context` is
// cleared and every script object of it answers that it no longer exists.
struct ScriptToolContext {
    TAIToolContext* context = nullptr;
    script::Value object, register_context, call_context;
};

// The script objects of a context (the context classes must be registered).
std::shared_ptr<ScriptToolContext> ContextObject(script::Engine& engine, TAIToolContext& context);
// Ends the script's reach of a context: a reference the script kept raises instead of touching it.
void ReleaseContextObject(script::Engine& engine, ScriptToolContext& holder);

// OnToolCall: calls the script procedure bound to the client object's event with the call's
// context; the procedure's Result, MimeType, IsError and Handled are read back by the client.
class TfsAIToolCallEvent {
public:
    TfsAIToolCallEvent(script::Engine& engine, script::Value client) : engine_(engine), client_(std::move(client)) {}
    void operator()(TAIToolContext& context) const;

private:
    script::Engine& engine_;
    script::Value client_;
};

// OnConfirmTool: calls the script procedure with (tool code, tool name, arguments JSON, var
// Boolean False) and answers the Boolean it left; no procedure bound answers False.
class TfsAIToolConfirmEvent {
public:
    TfsAIToolConfirmEvent(script::Engine& engine, script::Value client) : engine_(engine), client_(std::move(client)) {}
    bool operator()(TAITool& tool, const AnsiString& arguments_json) const;

private:
    script::Engine& engine_;
    script::Value client_;
};

}  // namespace orvix
