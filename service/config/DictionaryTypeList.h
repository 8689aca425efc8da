// The dictionary kinds of the CRM with their numeric ids, built from the two configured line
// lists (built-in and user types); the data view of dictionary entries reads it.
#pragma once

#include <string_view>

#include "platform/rtl/Classes.h"

namespace orvix {

// Clears `target` and fills it with names, each with its id as the item's object.
void BuildDictionaryTypeList(std::string_view builtin_text, std::string_view user_text, TStringList& target);

}  // namespace orvix
