// Delphi's Format: "%d %s %.2f %x %5.1f %-10s %%" with the arguments of an array of const, for
// the script engine and any component that builds texts the system builds with Format.
#pragma once

#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

namespace orvix {

// Specifiers: %[index:][-][width][.precision]type, type one of d u e f g n m s x (either case);
// width and precision may be "*" (taken from the arguments). Each argument is a value of the
// array of const: integers for d u x, numbers for e f g n m, texts for s. A missing or
// mismatched argument raises EConvertError.
AnsiString Format(std::string_view format, const std::vector<Variant>& args, const TFormatSettings& fs);
AnsiString Format(std::string_view format, const std::vector<Variant>& args);

}  // namespace orvix
