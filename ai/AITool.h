// The base classes every AI tool is made of: the tool (declares its arguments on a schema
// builder and implements Execute), its arguments and its result. The executor admits a call
// and runs it through TAITool::RunTool. Texts are Windows-1250.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "json/JSONSchema.h"
#include "json/uLkJSON.h"

namespace orvix {

// The arguments of one call: the arguments JSON read through the tool's schema.
class TAIToolArgs {
public:
    TAIToolArgs(AnsiString arguments_json, AnsiString schema_json)
        : arguments_json_(std::move(arguments_json)), schema_json_(std::move(schema_json)) {}
    virtual ~TAIToolArgs() = default;
    TAIToolArgs(const TAIToolArgs&) = delete;
    TAIToolArgs& operator=(const TAIToolArgs&) = delete;

    AnsiString GetValue(const AnsiString& name, const AnsiString& default_value = {}) const;
    int32_t GetValueInt(const AnsiString& name, int32_t default_value = 0) const;
    bool GetValueBool(const AnsiString& name, bool default_value = false) const;
    // The argument is given and is not null.
    bool HasField(const AnsiString& name) const;
    int GetArrayCount(const AnsiString& name) const;
    // Raises for an index outside the list.
    AnsiString GetArrayStringItem(const AnsiString& name, int index) const;
    // An element of an array of objects as arguments of its own; owned by this object.
    TAIToolArgs* GetArrayItem(const AnsiString& name, int index);

    const AnsiString& ArgumentsJSON() const { return arguments_json_; }
    const AnsiString& SchemaJSON() const { return schema_json_; }

private:
    void CheckIndex(const char* who, const AnsiString& name, int index) const;

    AnsiString arguments_json_;
    AnsiString schema_json_;
    std::vector<std::unique_ptr<TAIToolArgs>> children_;
};

// The answer of one call: a JSON object that reaches the model as the member "result".
class TAIToolResult {
public:
    TAIToolResult() : result_(TlkJSONobject::NewObject(true)) {}
    virtual ~TAIToolResult() = default;
    TAIToolResult(const TAIToolResult&) = delete;
    TAIToolResult& operator=(const TAIToolResult&) = delete;

    // A name given twice adds a second member.
    void SetParam(std::string_view name, std::string_view text);
    void SetParam(std::string_view name, const char* text) { SetParam(name, std::string_view(text)); }
    void SetParam(std::string_view name, int32_t value);
    void SetParam(std::string_view name, bool value);
    // New empty members for filling; owned by the result.
    TlkJSONobject* AddObjectField(std::string_view name);
    TlkJSONlist* AddArrayField(std::string_view name);

    TlkJSONobject* Result() const { return result_.get(); }
    // The whole answer at once, for work that builds its own result object; nullptr is refused.
    void ReplaceResult(std::unique_ptr<TlkJSONobject> result);
    const AnsiString& ImageData() const { return image_data_; }
    // "{"result":...}" in Windows-1250, or the image result text when an image was set.
    AnsiString ResultText() const;

private:
    std::unique_ptr<TlkJSONobject> result_;
    AnsiString image_data_;
    AnsiString image_result_text_;
};

// Stand-ins for the class references of a tool's own argument and result classes.
using TAIToolArgsClass = std::unique_ptr<TAIToolArgs> (*)(const AnsiString& arguments_json,
                                                          const AnsiString& schema_json);
using TAIToolResultClass = std::unique_ptr<TAIToolResult> (*)();

template <class T>
TAIToolArgsClass ArgsClassOf() {
    return [](const AnsiString& a, const AnsiString& s) -> std::unique_ptr<TAIToolArgs> {
        return std::make_unique<T>(a, s);
    };
}
template <class T>
TAIToolResultClass ResultClassOf() {
    return []() -> std::unique_ptr<TAIToolResult> { return std::make_unique<T>(); };
}

class TAITool;

// The class reference of a tool: creates a new object of that tool class (the registry's rows
// hold one per tool).
using TAIToolClass = std::unique_ptr<TAITool> (*)();

template <class T>
constexpr TAIToolClass ToolClassOf() {
    return []() -> std::unique_ptr<TAITool> { return std::make_unique<T>(); };
}

class TAITool {
public:
    TAITool() = default;
    virtual ~TAITool() = default;
    TAITool(const TAITool&) = delete;
    TAITool& operator=(const TAITool&) = delete;

    virtual AnsiString GetDescription() const { return description_; }
    virtual void DefineArgs(TJSONSchema& schema) = 0;
    virtual void DefineResult(TJSONSchema&) {}
    // True on success (the result holds the answer), false with an error text.
    virtual bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) = 0;
    virtual AnsiString GetConfirmationText(const AnsiString&) { return {}; }
    virtual void BeforeExecute() {}
    virtual void AfterExecute() {}
    // Before the arguments are checked: a tool whose own precondition must answer first raises
    // here (an Exception, whose message becomes the call's error).
    virtual void BeforeArguments() {}

    // Called from the most-derived tool's constructor, so DefineArgs and DefineResult are the
    // tool's own. Raises for an empty code.
    void Init(const AnsiString& code, const AnsiString& name, const AnsiString& description, int32_t risk_level,
              TAIToolArgsClass args_class = nullptr, TAIToolResultClass result_class = nullptr,
              bool requires_ui = false, bool requires_operator_context = false, bool requires_work_dir = false);

    void SetCallContext(int32_t id_operatora, int32_t id_ai_konf, bool expose_paths, bool has_ui,
                        const AnsiString& work_dir);
    // The AI client's CA file (a path, Windows-1250) for the tools that call servers themselves.
    void SetTlsCaFile(const AnsiString& value) { tls_ca_file_ = value; }
    // Admits one call at a time; the flag is exchanged atomically.
    bool TryBeginCall();
    int BusySeconds() const;
    // AfterExecute, then the busy flag is cleared even when AfterExecute raises.
    void EndCall();
    // Validates, builds the argument and result objects, executes; never raises.
    void RunTool(const AnsiString& arguments_json, AnsiString& result_text, AnsiString& image, bool& is_error);

    const AnsiString& Code() const { return code_; }
    const AnsiString& Name() const { return name_; }
    const AnsiString& ArgsSchema() const { return args_schema_; }
    const AnsiString& ResultSchema() const { return result_schema_; }
    int32_t RiskLevel() const { return risk_level_; }
    bool RequiresUI() const { return requires_ui_; }
    bool RequiresOperatorContext() const { return requires_operator_context_; }
    bool RequiresWorkDir() const { return requires_work_dir_; }
    int32_t IdOperatora() const { return id_operatora_; }
    int32_t IdAIKonf() const { return id_ai_konf_; }
    const AnsiString& WorkDir() const { return work_dir_; }
    const AnsiString& TlsCaFile() const { return tls_ca_file_; }
    bool HasUI() const { return has_ui_; }
    bool ExposePaths() const { return expose_paths_; }
    bool RunInBackground() const { return run_in_background_; }
    void SetRunInBackground(bool value) { run_in_background_ = value; }

private:
    AnsiString code_;
    AnsiString name_;
    AnsiString description_;
    AnsiString args_schema_;
    AnsiString result_schema_;
    int32_t risk_level_ = 0;
    TAIToolArgsClass args_class_ = nullptr;
    TAIToolResultClass result_class_ = nullptr;
    bool requires_ui_ = false;
    bool requires_operator_context_ = false;
    bool requires_work_dir_ = false;
    int32_t id_operatora_ = -1;
    int32_t id_ai_konf_ = -1;
    AnsiString work_dir_;
    AnsiString tls_ca_file_;
    bool has_ui_ = false;
    bool expose_paths_ = false;
    bool run_in_background_ = false;
    std::atomic<int32_t> busy_{0};
    std::atomic<int64_t> busy_since_ms_{0};
};

}  // namespace orvix
