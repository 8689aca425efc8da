// Internal to platform/db: the few ASCII text helpers the layer needs for SQL and catalogue names
// (identifiers and keywords are ASCII; Windows-1250 data passes through untouched).
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

namespace orvix::db::detail {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

inline std::string Trim(std::string_view s) { return std::string(TrimView(s, kAsciiWhiteSpace)); }

// CHAR columns of the catalogue come padded with blanks.
inline std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace orvix::db::detail
