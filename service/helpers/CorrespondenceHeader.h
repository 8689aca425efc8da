// The text of a task made from a correspondence entry (the script function
// FormatujTrescZadaniaZKorespondencji): number, date, addressee, attachments and subject above a
// rule, then the body; body and subject may be UTF-8 or Windows-1250, the text is Windows-1250.
#pragma once

#include <string_view>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

AnsiString FormatCorrespondenceHeader(std::string_view body, std::string_view number, std::string_view addressee,
                                      bool has_attachments, TDateTime date, std::string_view subject);

}  // namespace orvix
