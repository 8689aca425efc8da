// The e-mail form of a dashboard: one static page of nested tables 680 pixels wide with every style
// inline, no scripts, charts as pictures (or HTML bars) and plain notes where an element has no
// e-mail form. The data is that of one moment: each source runs once per parameter set.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix::dashboards {

class TDashboard;

// Where the pictures of the page go (the script constants miCid, miFile and miData).
inline constexpr int kMailImageCid = 0;   // attachments named by content id
inline constexpr int kMailImageFile = 1;  // files beside the page, named in src
inline constexpr int kMailImageData = 2;  // inline data URIs, no file left behind

// The page in Windows-1250 and the image list ("|"-joined; "wq<n>=<file>" for miCid, the file for
// miFile, nothing for miData). Picture files are folder + prefix + "obraz" + number + extension.
void BuildMailHtml(TDashboard& dashboard, std::string_view tabs, int image_mode, std::string& page, std::string& images,
                   const std::string& prefix, const std::string& folder);

// The page as UTF-8 with the image list; picture files go to the private temporary folder.
Utf8String MailHtml(TDashboard& dashboard, std::string_view tabs, int image_mode, std::string& images);
// Writes the page (UTF-8) to the output file, pictures beside it; gives the file's name.
std::string SaveMailHtml(TDashboard& dashboard, std::string_view file_name, std::string_view tabs, int image_mode);

}  // namespace orvix::dashboards
