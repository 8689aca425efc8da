// The web UI kit of the program's internal HTML pages (the view documentation and other tool
// pages): one style sheet and one script, scoped under the class "qp", with a light and a dark
// theme. Pages embed both texts whole, so a page is one self-contained file.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orvix {

// The lines joined with a line feed after every line, the last one included.
std::string QpUiJoinLines(std::span<const std::string_view> lines);
std::string QpUiCss();
// The script, put into its element through ScriptEndEscaped (platform/text) with
// kScriptEndLettersKeptRules.
std::string QpUiJs();
// The kit's demonstration page: every feature on a small table; the kit's own test page.
std::string QpUiDemoPage();

}  // namespace orvix
