// Scripts drive AI clients: the script classes TAIClient, TAIToolContext, TAIToolRegisterContext
// and TAIToolCallContext, and the two handlers that connect the client's tool events to the
// script procedures bound to them.
#pragma once

#include <memory>

#include "ai/AIClient.h"
#include "platform/script/Engine.h"

namespace orvix {

// Registers the four classes in the engine. A client made by a script has operator -1; its
// ToolContext registers with the value -1, and its RegisterTool and AddToolResult take the
// defaults of a script tool (see TAIClient::RegisterTool) and an execution time of 0.
void RegisterAIClientScriptClasses(script::Engine& engine);
// The two halves of it: the three tool-context classes (with the AI_TOOLMODE_ constants), which
// every task and report script sees, and TAIClient.
void RegisterAIToolContextScriptClasses(script::Engine& engine);
void RegisterAIClientScriptClass(script::Engine& engine);

// A host's script object of a context the caller owns (TAIToolContext with its RegisterContext and
// CallContext); dropping the returned lease ends the object's reach of the context, so a
// reference the script kept raises instead of touching a freed context.
std::shared_ptr<void> BindToolContextObject(script::Engine& engine, TAIToolContext& context, script::Value& object);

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
