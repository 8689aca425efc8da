#include "ai/tools/AIToolsDb.h"

#include "platform/rtl/Win1250.h"

namespace orvix {

AnsiString FieldText(const db::Statement& q, std::string_view name) {
    const auto& field = q.FieldByName(name);
    return field.IsNull() ? AnsiString() : field.AsString();
}

}  // namespace orvix
