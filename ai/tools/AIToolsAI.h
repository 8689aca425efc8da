// The ai domain (tools that serve the conversation itself) and the two constant tables of the
// built-in tools: the 16 domains and the 77 registry rows.
#pragma once

#include <string_view>

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

struct TAIToolRegEntry {
    std::string_view name;  // the tool's code
    std::string_view caption;
    // nullptr for a tool whose class lives in a library above this one (the data views): that
    // library binds it at the program's start (BindAIToolClass).
    TAIToolClass tool_class;
    bool needs_ui;
    bool needs_operator;
};

struct TAIToolDomain {
    std::string_view name;
    std::string_view description;
};

int AIToolRegistryCount();
// Raise for a position outside the table.
const TAIToolRegEntry& AIToolRegistry(int index);
int AIToolDomainCount();
const TAIToolDomain& AIToolDomains(int index);

// Binds the class of a row that carries none; a later binding replaces an earlier one (nullptr
// leaves the row unbound). Raises for a code that names no such row. Called at start, before any
// client registers its tools.
void BindAIToolClass(std::string_view code, TAIToolClass tool_class);
// The class that creates the row's tool: its own or the one bound to it. Raises, naming the
// row, when a row without a class of its own was never bound.
TAIToolClass AIToolClassOf(const TAIToolRegEntry& row);

class TAIToolAILoadToolsArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    int DomainCount() const { return GetArrayCount("domains"); }
    AnsiString Domain(int index) const { return GetArrayStringItem("domains", index); }
};

class TAIToolAIUpdateChatArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    AnsiString ChatName() const { return GetValue("name"); }
    AnsiString Description() const { return GetValue("description"); }
};

class TAIToolAISearchChatArgs : public TAIToolPhraseArgs {
public:
    using TAIToolPhraseArgs::TAIToolPhraseArgs;
};

class TAIToolAIReadChatArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    int32_t Id() const { return GetValueInt("id"); }
};

class TAIToolAILoadTools final : public TAITool {
public:
    TAIToolAILoadTools();
    // The fixed text, the domains with their descriptions and the result line, built anew.
    AnsiString GetDescription() const override;
    void DefineArgs(TJSONSchema& schema) override;
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override;
};

#define ORVIX_AI_CHAT_TOOL(Name)                                                            \
    class Name final : public TAITool {                                                     \
    public:                                                                                 \
        Name();                                                                             \
        void DefineArgs(TJSONSchema& schema) override;                                      \
        bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override; \
    }

ORVIX_AI_CHAT_TOOL(TAIToolAIUpdateChat);
ORVIX_AI_CHAT_TOOL(TAIToolAISearchChat);
ORVIX_AI_CHAT_TOOL(TAIToolAIReadChat);

#undef ORVIX_AI_CHAT_TOOL

// A text parameter of the calling thread's configuration; the default when the thread has no
// parameter set or the value is Null.
AnsiString ThreadConfigText(std::string_view name, std::string_view default_value);

}  // namespace orvix
