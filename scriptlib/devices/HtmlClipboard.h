// HTML on the clipboard in the CF_HTML format, for the script function that copies HTML. The
// service has no desktop session: the clipboard is a store of this process, by format name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvix::printouts {

// The CF_HTML text of a fragment: the header with its byte offsets, then the fragment wrapped
// in the fixed opening and closing parts the offsets are counted over.
std::string CfHtmlText(std::string_view fragment);

// The process's clipboard; thread-safe.
class Clipboard {
public:
    static Clipboard& Instance();
    // Empties the clipboard and puts the CF_HTML text under "HTML Format" and the plain text (the
    // fragment itself when not given) as text; an empty text is left out.
    void SetHtml(std::string_view fragment, std::optional<std::string_view> plain = std::nullopt);
    // Empties the clipboard and puts the text on it (nothing for an empty text).
    void SetText(std::string_view text);
    // The text under a format ("HTML Format", "Text"); none when the clipboard holds none.
    std::optional<std::string> Get(std::string_view format) const;
    void Clear();

private:
    struct Impl;
    Clipboard();
    Impl* impl_;
};

}  // namespace orvix::printouts
