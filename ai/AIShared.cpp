#include "ai/AIShared.h"

#include "platform/db/Statement.h"
#include "platform/rtl/CodePage.h"

namespace orvix::ai {

void AddText(TlkJSONobject& object, std::u16string_view name, std::string_view text) {
    object.AddString(name, Win1250ToWide(text));
}

AnsiString FieldText(const db::Statement& q, std::string_view name) {
    const auto& field = q.FieldByName(name);
    return field.IsNull() ? AnsiString() : field.AsString();
}

}  // namespace orvix::ai
