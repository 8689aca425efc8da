#include "ai/tools/AIToolsCommon.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

const std::string_view kDesktopOnlyA = "Funkcja dostępna tylko w aplikacji Orvix."_w;
const std::string_view kDesktopOnlyB = "Ta funkcja dziala wylacznie w pelnej aplikacji Orvix.exe.";
const std::string_view kDesktopOnlyC = "Ta funkcja działa wyłącznie w pełnej aplikacji Orvix.exe."_w;

bool TAIToolDesktopOnly::Execute(TAIToolArgs& args, TAIToolResult&, AnsiString& error) {
    error = CheckArgs(args);
    if (error.empty()) error = AnsiString(answer_);
    return false;
}

int32_t TAIToolIdListArgs::Id(int index) const { return StrToIntDef(Trim(GetArrayStringItem("ids", index)), 0); }

std::unique_ptr<TlkJSONobject> ArgsObject(const TAIToolArgs& args) {
    // The schema has been checked, so anything but an object here is an empty argument text.
    std::unique_ptr<TlkJSONbase> parsed = TlkJSON::ParseJsonUtf8(Win1250ToUtf8(args.ArgumentsJSON()));
    if (parsed && parsed->SelfType() == jsObject)
        return std::unique_ptr<TlkJSONobject>(static_cast<TlkJSONobject*>(parsed.release()));
    return std::make_unique<TlkJSONobject>();
}

AnsiString WithResultLine(std::string_view text, std::string_view result_line) {
    return AnsiString(text) + "\r\n" + AnsiString(result_line);
}

}  // namespace orvix
