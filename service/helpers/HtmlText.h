// HTML as the mail code and the AI mailbox read and write it: the plain text of a message's
// HTML part, and a snippet put into a page's head.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/CodePage.h"

namespace orvix {

// Plain text of an HTML text: block elements become line breaks, list items "- " lines,
// table cells tab-separated; scripts, styles, hidden and head content dropped; entities decoded.
WideString HtmlToText(std::u16string_view html);

// Puts the snippet right after the <head ...> (or <html ...>) tag found within the first limit
// characters, or in front of the whole HTML.
std::string InsertIntoHtmlHead(std::string_view html, std::string_view snippet, int limit);

}  // namespace orvix
