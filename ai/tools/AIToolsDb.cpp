#include "ai/tools/AIToolsDb.h"

#include "platform/rtl/Win1250.h"

namespace orvix {

AnsiString FieldText(const db::Statement& q, std::string_view name) {
    const auto& field = q.FieldByName(name);
    return field.IsNull() ? AnsiString() : field.AsString();
}

void AddText(TlkJSONobject& object, std::u16string_view name, std::string_view text) {
    object.AddString(name, Win1250ToWide(text));
}

}  // namespace orvix
