// The registry and gatekeeper of the tools one AI client may call: it owns the tools, holds the
// conversation's context and admits or refuses each call through a fixed sequence of gates.
// Refusals are Windows-1250 texts for the model, never exceptions.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/AITool.h"

namespace orvix {

// The system's list-index error of the position accessors.
class EListError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EListError"; }
};

// Asks the user whether a risky call may run: (tool, arguments JSON) -> yes.
using TAIToolConfirmEvent = std::function<bool(TAITool& tool, const AnsiString& arguments_json)>;

// What the caller (the AI client, later its operator context) supplies for one conversation.
struct TAIToolCallerContext {
    int32_t id_operatora = -1;  // above 0 when an operator is known
    int32_t id_ai_konf = -1;
    AnsiString work_dir;
    AnsiString tls_ca_file;  // the client's TlsCaFile, for the tools that call servers
    bool has_ui = false;
    int32_t auto_approve_max_level = 0;
    int32_t hard_max_level = 0;
    int32_t remember_max_level = 2;
    TAIToolConfirmEvent on_confirm;
};

class TAIToolExecutor {
public:
    TAIToolExecutor() = default;
    TAIToolExecutor(const TAIToolExecutor&) = delete;
    TAIToolExecutor& operator=(const TAIToolExecutor&) = delete;

    // Takes the tool over; raises for nullptr and for a code already registered (the second
    // tool is destroyed).
    void RegisterTool(std::unique_ptr<TAITool> tool);
    int IndexOfTool(std::string_view code) const;
    bool HasTool(std::string_view code) const { return IndexOfTool(code) >= 0; }

    int ToolCount() const { return static_cast<int>(tools_.size()); }
    // By position; raise EListError out of range.
    const AnsiString& ToolCode(int index) const;
    const AnsiString& ToolName(int index) const;
    AnsiString ToolDescription(int index) const;
    const AnsiString& ToolSchema(int index) const;
    bool ToolNeedsLoading(int index) const;
    bool ToolRequiresOperatorContext(int index) const;
    bool ToolRequiresWorkDir(int index) const;
    bool ToolRequiresUI(int index) const;
    int32_t ToolRiskLevel(int index) const;

    // Each forgets all confirmations when the value changes.
    void SetIdOperatora(int32_t value);
    void SetIdAIKonf(int32_t value);
    void SetAutoApproveMaxLevel(int32_t value);
    void SetHardMaxLevel(int32_t value);
    void SetRememberMaxLevel(int32_t value);
    // All of the caller's context at once, through the setters above.
    void ApplyContext(const TAIToolCallerContext& context);

    int32_t IdOperatora() const { return id_operatora_; }
    int32_t IdAIKonf() const { return id_ai_konf_; }
    int32_t AutoApproveMaxLevel() const { return auto_approve_max_level_; }
    int32_t HardMaxLevel() const { return hard_max_level_; }
    int32_t RememberMaxLevel() const { return remember_max_level_; }

    AnsiString WorkDir;
    AnsiString TlsCaFile;
    bool HasUI = false;
    bool ExposePaths = false;
    TAIToolConfirmEvent OnConfirm;

    // Items separated by commas or blanks; double quotes group an item.
    void SetLoadedTools(const AnsiString& comma_text);
    void SetCoreTools(const AnsiString& comma_text);
    bool IsLoaded(std::string_view code) const;

    bool IsConfirmed(std::string_view code) const;
    void RememberConfirmation(std::string_view code, int32_t risk_level);
    void ClearConfirmations() { confirmed_.clear(); }

    // Runs the gates. True when a tool of that code exists; the tool comes out only when the
    // call was admitted (it is then busy). A refusal sets the result text and the error flag.
    bool PrepareTool(std::string_view code, const AnsiString& arguments_json, TAITool*& tool, AnsiString& image,
                     bool& is_error, AnsiString& result_text);
    // Runs an admitted call and always ends it; an exception of AfterExecute passes on.
    void RunPreparedTool(TAITool* tool, const AnsiString& arguments_json, AnsiString& result_text, AnsiString& image,
                         bool& is_error);
    bool ExecuteTool(std::string_view code, const AnsiString& arguments_json, AnsiString& result_text, bool& is_error,
                     AnsiString& image);

private:
    struct LessIgnoreCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using CodeSet = std::set<std::string, LessIgnoreCase>;

    const TAITool& At(int index) const;
    // Ends a call whose run or preparation failed; an error of EndCall itself is logged.
    static void EndCallAfterFailure(TAITool& tool) noexcept;
    static void ParseCommaText(const AnsiString& text, CodeSet& out);

    std::vector<std::unique_ptr<TAITool>> tools_;
    int32_t id_operatora_ = -1;
    int32_t id_ai_konf_ = -1;
    int32_t auto_approve_max_level_ = 0;
    int32_t hard_max_level_ = 0;
    int32_t remember_max_level_ = 2;
    CodeSet loaded_;
    CodeSet core_;
    CodeSet confirmed_;
};

}  // namespace orvix
