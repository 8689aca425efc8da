#include "ai/tools/AIToolsStandard.h"

#include "ai/AIClient.h"
#include "ai/AISystemTools.h"
#include "ai/tools/AIToolsAI.h"
#include "ai/workdir/NetTools.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

void RegisterSystemTools(TAIToolExecutor& executor, const AnsiString& extra_disabled, bool has_ui, bool has_operator) {
    // Every row must have its class, whatever this context admits: a program that forgot to bind a
    // library's tools fails at its first registration instead of offering fewer tools.
    for (int i = 0; i < AIToolRegistryCount(); ++i) AIToolClassOf(AIToolRegistry(i));
    executor.SetCoreTools(
        ThreadConfigText("C_KNF_AI_DEFSYSTEMTOOLS", "ai_load_tools,kb_list_topics,ai_update_chat,data_list_views"));

    AnsiString disabled_text = ThreadConfigText("C_KNF_AI_DISABLEDTOOLS", "");
    if (!Trim(extra_disabled).empty()) disabled_text += "," + extra_disabled;
    TStringList disabled;
    disabled.SetCaseSensitive(false);
    disabled.SetCommaText(disabled_text);

    for (int i = 0; i < AIToolRegistryCount(); ++i) {
        const TAIToolRegEntry& row = AIToolRegistry(i);
        if (disabled.IndexOf(row.name) >= 0) continue;
        if (executor.HasTool(row.name)) continue;
        if (row.needs_ui && !has_ui) continue;
        if (row.needs_operator && !has_operator) continue;
        executor.RegisterTool(AIToolClassOf(row)());
    }
}

void RegisterAISystemTools() {
    SetAISystemToolsRegistration(&RegisterSystemTools);
    // The network tools take their deadline and private-address rule from the configuration, the
    // client its limit on a model's answer.
    RegisterNetToolSettings();
    RegisterAIClientSettings();
}

}  // namespace orvix
