// Small helpers the AI libraries share (client, tools, mailbox, work directory). Kept in a
// namespace of their own so that their short names meet no other helper of the same name.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "json/uLkJSON.h"
#include "platform/rtl/Win1250.h"

namespace orvix::db {
class Statement;
}  // namespace orvix::db

namespace orvix::ai {

// Milliseconds of the steady clock, for measuring spans.
inline int64_t TickMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A Windows-1250 text as a member of a result object.
void AddText(TlkJSONobject& object, std::u16string_view name, std::string_view text);

// A column's text; NULL reads as empty.
AnsiString FieldText(const db::Statement& q, std::string_view name);

}  // namespace orvix::ai
