// What the built-in tool families share: the answer of a tool whose work comes with a later part
// of the service, the base of the tools that only the desktop client can carry out, and short
// helpers for their argument schemas.
#pragma once

#include "ai/AITool.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// The three fixed answers of the desktop-only tools.
extern const std::string_view kDesktopOnlyA;  // "Funkcja dostępna tylko w aplikacji Orvix."
extern const std::string_view kDesktopOnlyB;  // without Polish letters
extern const std::string_view kDesktopOnlyC;  // with Polish letters

// A desktop-only tool: after its own argument checks (CheckArgs, empty when they pass) it fails
// with its fixed answer.
class TAIToolDesktopOnly : public TAITool {
public:
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override;

protected:
    explicit TAIToolDesktopOnly(std::string_view answer) : answer_(answer) {}
    virtual AnsiString CheckArgs(TAIToolArgs&) { return {}; }

private:
    std::string_view answer_;
};

// An argument class that reads its fields through the base getters.
#define ORVIX_AI_TOOL_ARGS(Name)        \
    class Name : public TAIToolArgs {   \
    public:                             \
        using TAIToolArgs::TAIToolArgs; \
    }

// The requirement flags of TAITool::Init, named where a tool sets them.
inline constexpr bool kRequiresUI = true;
inline constexpr bool kRequiresOperator = true;
inline constexpr bool kRequiresWorkDir = true;

// A tool class: its constructor and its argument declaration.
#define ORVIX_AI_TOOL(Name, Base)                      \
    class Name final : public Base {                   \
    public:                                            \
        Name();                                        \
        void DefineArgs(TJSONSchema& schema) override; \
    }

// A tool class with its own argument checks before the fixed answer.
#define ORVIX_AI_TOOL_CHECKED(Name, Base)                 \
    class Name final : public Base {                      \
    public:                                               \
        Name();                                           \
        void DefineArgs(TJSONSchema& schema) override;    \
                                                          \
    protected:                                            \
        AnsiString CheckArgs(TAIToolArgs& args) override; \
    }

// A tool class whose work is its own Execute.
#define ORVIX_AI_TOOL_EXECUTING(Name, Base)                                                 \
    class Name final : public Base {                                                        \
    public:                                                                                 \
        Name();                                                                             \
        void DefineArgs(TJSONSchema& schema) override;                                      \
        bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override; \
    }

// Arguments that name records by a list "ids"; an element that is not a number reads as 0.
class TAIToolIdListArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    int IdCount() const { return GetArrayCount("ids"); }
    int32_t Id(int index) const;
};

// Arguments of a search: the phrases "query" and how they join, "match" ("any" or "all").
class TAIToolPhraseArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    int QueryCount() const { return GetArrayCount("query"); }
    AnsiString Query(int index) const { return GetArrayStringItem("query", index); }
    AnsiString Match() const { return GetValue("match"); }
};

// The call's arguments as a JSON object for the tools' entry points (empty when there are none).
std::unique_ptr<TlkJSONobject> ArgsObject(const TAIToolArgs& args);

// The description with its last line: text + CR LF + result line.
AnsiString WithResultLine(std::string_view text, std::string_view result_line);

}  // namespace orvix
