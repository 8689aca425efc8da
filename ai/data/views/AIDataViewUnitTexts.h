// Texts that several view units share word for word.
#pragma once

#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix {

// The allowed values of a 0/1 flag column.
inline constexpr std::string_view kYesNo = "0,1";
// Why a basic register has no view right of its own.
inline constexpr std::string_view kPublicRegister =
    "Moduł podstawowy - rejestr bez osobnego uprawnienia dostępu; widoczne wiersze ogranicza reguła wierszowa."_w;

}  // namespace orvix
