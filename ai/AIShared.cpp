#include "ai/AIShared.h"

#include "platform/rtl/CodePage.h"

namespace orvix::ai {

void AddText(TlkJSONobject& object, std::u16string_view name, std::string_view text) {
    object.AddString(name, Win1250ToWide(text));
}

}  // namespace orvix::ai
