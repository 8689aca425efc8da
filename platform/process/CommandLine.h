// Command lines stored as one text (in the CRM, for programs the service starts) split into an
// argument vector, so that nothing of them ever reaches a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix {

// Blanks and tabs separate arguments; a double-quoted stretch keeps its blanks ("C:\Program
// Files\x"), its quotes are dropped, and "" inside one stands for a quote character. A
// backslash is an ordinary character (Windows paths). Quotes around nothing give an empty
// argument.
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace orvix
