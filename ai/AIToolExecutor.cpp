#include "ai/AIToolExecutor.h"

#include <filesystem>

#include "ai/AIShared.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/EventLog.h"
#include "platform/text/Escape.h"

namespace orvix {

namespace {

// The domain of a tool code: the part before the first "_", or the whole code.
AnsiString DomainOrCode(std::string_view code) {
    size_t underscore = code.find('_');
    if (underscore == std::string_view::npos || underscore == 0) return AnsiString(code);
    return AnsiString(code.substr(0, underscore));
}

bool IsExistingDirectory(const AnsiString& path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

}  // namespace

bool TAIToolExecutor::LessIgnoreCase::operator()(const std::string& a, const std::string& b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = AsciiUpper(a[i]), y = AsciiUpper(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

void TAIToolExecutor::RegisterTool(std::unique_ptr<TAITool> tool) {
    if (!tool) throw Exception("TAIToolExecutor.RegisterTool: aTool = nil.");
    if (HasTool(tool->Code())) {
        Exception error(AnsiString("TAIToolExecutor.RegisterTool: narzędzie "_w) + DoubleQuoted(tool->Code()) +
                        AnsiString(" już zarejestrowane."_w));
        tool.reset();
        throw error;
    }
    tools_.push_back(std::move(tool));
}

int TAIToolExecutor::IndexOfTool(std::string_view code) const {
    for (size_t i = 0; i < tools_.size(); ++i)
        if (tools_[i]->Code() == code) return static_cast<int>(i);
    return -1;
}

const TAITool& TAIToolExecutor::At(int index) const {
    if (index < 0 || index >= ToolCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *tools_[static_cast<size_t>(index)];
}

const AnsiString& TAIToolExecutor::ToolCode(int index) const { return At(index).Code(); }
const AnsiString& TAIToolExecutor::ToolName(int index) const { return At(index).Name(); }
AnsiString TAIToolExecutor::ToolDescription(int index) const { return At(index).GetDescription(); }
const AnsiString& TAIToolExecutor::ToolSchema(int index) const { return At(index).ArgsSchema(); }
bool TAIToolExecutor::ToolNeedsLoading(int index) const { return core_.count(At(index).Code()) == 0; }
bool TAIToolExecutor::ToolRequiresOperatorContext(int index) const { return At(index).RequiresOperatorContext(); }
bool TAIToolExecutor::ToolRequiresWorkDir(int index) const { return At(index).RequiresWorkDir(); }
bool TAIToolExecutor::ToolRequiresUI(int index) const { return At(index).RequiresUI(); }
int32_t TAIToolExecutor::ToolRiskLevel(int index) const { return At(index).RiskLevel(); }

#define ORVIX_CONTEXT_SETTER(Setter, field)       \
    void TAIToolExecutor::Setter(int32_t value) { \
        if (field == value) return;               \
        field = value;                            \
        ClearConfirmations();                     \
    }
ORVIX_CONTEXT_SETTER(SetIdOperatora, id_operatora_)
ORVIX_CONTEXT_SETTER(SetIdAIKonf, id_ai_konf_)
ORVIX_CONTEXT_SETTER(SetAutoApproveMaxLevel, auto_approve_max_level_)
ORVIX_CONTEXT_SETTER(SetHardMaxLevel, hard_max_level_)
ORVIX_CONTEXT_SETTER(SetRememberMaxLevel, remember_max_level_)
#undef ORVIX_CONTEXT_SETTER

void TAIToolExecutor::ApplyContext(const TAIToolCallerContext& context) {
    SetIdOperatora(context.id_operatora);
    SetIdAIKonf(context.id_ai_konf);
    SetAutoApproveMaxLevel(context.auto_approve_max_level);
    SetHardMaxLevel(context.hard_max_level);
    SetRememberMaxLevel(context.remember_max_level);
    WorkDir = context.work_dir;
    TlsCaFile = context.tls_ca_file;
    HasUI = context.has_ui;
    OnConfirm = context.on_confirm;
}

void TAIToolExecutor::ParseCommaText(const AnsiString& text, CodeSet& out) {
    TStringList items;
    items.SetCommaText(text);
    out.clear();
    for (int i = 0; i < items.Count(); ++i) out.insert(items[i]);
}

void TAIToolExecutor::SetLoadedTools(const AnsiString& comma_text) { ParseCommaText(comma_text, loaded_); }
void TAIToolExecutor::SetCoreTools(const AnsiString& comma_text) { ParseCommaText(comma_text, core_); }
bool TAIToolExecutor::IsLoaded(std::string_view code) const { return loaded_.count(std::string(code)) > 0; }
bool TAIToolExecutor::IsConfirmed(std::string_view code) const { return confirmed_.count(std::string(code)) > 0; }

void TAIToolExecutor::RememberConfirmation(std::string_view code, int32_t risk_level) {
    if (risk_level <= remember_max_level_) confirmed_.insert(std::string(code));
}

bool TAIToolExecutor::PrepareTool(std::string_view code, const AnsiString& arguments_json, TAITool*& tool,
                                  AnsiString& image, bool& is_error, AnsiString& result_text) {
    tool = nullptr;
    image.clear();
    is_error = false;
    result_text.clear();
    auto refuse = [&](AnsiString text) {
        result_text = std::move(text);
        is_error = true;
        return true;
    };

    int index = IndexOfTool(code);
    if (index < 0) return false;
    TAITool& candidate = *tools_[static_cast<size_t>(index)];
    const AnsiString name = DoubleQuoted(code);

    if (core_.count(std::string(code)) == 0 && !IsLoaded(code))
        return refuse(AnsiString("Narzędzie "_w) + name + AnsiString(" nie zostało jeszcze załadowane. "_w) +
                      AnsiString("Najpierw wywołaj ai_load_tools([\""_w) + DomainOrCode(code) +
                      "\"]), a dopiero potem " + AnsiString("wywołaj ponownie "_w) + name +
                      " z tymi samymi argumentami.");

    if (candidate.RequiresOperatorContext() && id_operatora_ <= 0)
        return refuse(AnsiString("Narzędzie "_w) + name +
                      AnsiString(" wymaga kontekstu operatora, który nie jest dostępny."_w));

    if (candidate.RequiresUI() && !HasUI)
        return refuse(AnsiString("Narzędzie "_w) + name +
                      AnsiString(" wymaga interfejsu użytkownika, który nie jest dostępny w tym kontekście."_w));

    if (candidate.RequiresWorkDir() && (Trim(WorkDir).empty() || !IsExistingDirectory(WorkDir)))
        return refuse(
            AnsiString("Narzędzie "_w) + name +
            AnsiString(" wymaga ustawionego katalogu roboczego (WorkDir), który jest pusty albo nie istnieje."_w));

    int32_t risk = candidate.RiskLevel();
    if (risk > 0) {
        if (risk > hard_max_level_)
            return refuse(AnsiString("Narzędzie "_w) + name + AnsiString(" przekracza dozwolony poziom ryzyka."_w));
        if (risk > auto_approve_max_level_ && !IsConfirmed(code)) {
            candidate.SetCallContext(id_operatora_, id_ai_konf_, ExposePaths, HasUI, WorkDir);
            candidate.SetTlsCaFile(TlsCaFile);
            bool confirmed = HasUI && OnConfirm && OnConfirm(candidate, arguments_json);
            if (!confirmed)
                return refuse(AnsiString("Wykonanie narzędzia "_w) + name +
                              AnsiString(" wymaga potwierdzenia, którego nie uzyskano."_w));
            RememberConfirmation(code, risk);
        }
    }

    if (!candidate.TryBeginCall())
        return refuse(AnsiString("Narzędzie "_w) + name + AnsiString(" wciąż wykonuje poprzednie wywołanie (trwa "_w) +
                      std::to_string(candidate.BusySeconds()) +
                      AnsiString(" s) - poczekaj na jego wynik, nie wywołuj go równolegle ani ponownie."_w));
    candidate.SetCallContext(id_operatora_, id_ai_konf_, ExposePaths, HasUI, WorkDir);
    candidate.SetTlsCaFile(TlsCaFile);
    try {
        candidate.BeforeExecute();
    } catch (const std::exception& e) {
        AnsiString message = e.what();
        EndCallAfterFailure(candidate);
        return refuse(std::move(message));
    }
    tool = &candidate;
    return true;
}

void TAIToolExecutor::RunPreparedTool(TAITool* tool, const AnsiString& arguments_json, AnsiString& result_text,
                                      AnsiString& image, bool& is_error) {
    try {
        tool->RunTool(arguments_json, result_text, image, is_error);
    } catch (...) {
        EndCallAfterFailure(*tool);
        throw;
    }
    // Every admitted call ends here; an exception of AfterExecute passes to the caller and leaves
    // the call's result as it was.
    tool->EndCall();
}

void TAIToolExecutor::EndCallAfterFailure(TAITool& tool) noexcept {
    try {
        tool.EndCall();
    } catch (...) {
        // The busy flag is already released; the first error is the one that travels on.
        LogSwallowed("TAIToolExecutor: EndCall of " + std::string(tool.Code()));
    }
}

bool TAIToolExecutor::ExecuteTool(std::string_view code, const AnsiString& arguments_json, AnsiString& result_text,
                                  bool& is_error, AnsiString& image) {
    TAITool* tool = nullptr;
    bool found = PrepareTool(code, arguments_json, tool, image, is_error, result_text);
    if (tool != nullptr) RunPreparedTool(tool, arguments_json, result_text, image, is_error);
    return found;
}

}  // namespace orvix
