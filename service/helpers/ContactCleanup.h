// An e-mail address taken out of a longer text and a phone number reduced to its nine digits,
// as the task modules and the mail code store them.
#pragma once

#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix {

AnsiString CleanEmailAddress(std::string_view text);
bool NormalizePhone9(AnsiString& number, std::string_view prefix);

}  // namespace orvix
