/*
 * Builds CF_HTML text and keeps the clipboard's contents in a map from format name to text, shared
 * by the whole process. Both setters empty the map before filling it, so formats from two
 * different calls don't mix. Each access to the map is made under the one mutex in Impl.
 */
#include "scriptlib/devices/HtmlClipboard.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace orvix::printouts {

namespace {
// The offsets below count over these exact bytes: the header is 97 bytes, the opening part 75
// and the closing part 33, so they must stay as they are ("<sHtml>" included).
constexpr std::string_view kOpening = "<sHtml><head><title>HTML clipboard</title></head><body><!--StartFragment-->";
constexpr std::string_view kClosing = "<!--EndFragment--></body></sHtml>";
static_assert(kOpening.size() == 75 && kClosing.size() == 33);
}  // namespace

// The offsets count the header too: 97 + 75 puts the fragment at 172, and the closing 33 bytes end
// the text at l + 205. A 5-byte fragment gives EndFragment 177 and EndHTML 210. The zero-padded
// fields keep the header at 97 bytes while each offset fits eight digits.
std::string CfHtmlText(std::string_view fragment) {
    const size_t l = fragment.size();
    char header[160];
    int n =
        std::snprintf(header, sizeof header,
                      "Version:1.0\r\nStartHTML:%08zu\r\nEndHTML:%08zu\r\nStartFragment:%08zu\r\nEndFragment:%08zu\r\n",
                      size_t{97}, l + 205, size_t{172}, l + 172);
    std::string text(header, static_cast<size_t>(n));
    text += kOpening;
    text += fragment;
    text += kClosing;
    return text;
}

struct Clipboard::Impl {
    mutable std::mutex mutex;
    std::map<std::string, std::string, std::less<>> formats;
};

Clipboard::Clipboard() : impl_(new Impl) {}

Clipboard& Clipboard::Instance() {
    static Clipboard clipboard;  // lives as long as the process, like the system's
    return clipboard;
}

void Clipboard::SetHtml(std::string_view fragment, std::optional<std::string_view> plain) {
    // Both texts are built before the lock is taken, so the mutex is held just for the exchange.
    std::string html = CfHtmlText(fragment);
    std::string text(plain.value_or(fragment));
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->formats.clear();
    if (!html.empty()) impl_->formats["HTML Format"] = std::move(html);
    if (!text.empty()) impl_->formats["Text"] = std::move(text);
}

void Clipboard::SetText(std::string_view text) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->formats.clear();
    if (!text.empty()) impl_->formats["Text"] = std::string(text);
}

std::optional<std::string> Clipboard::Get(std::string_view format) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->formats.find(format);
    if (it == impl_->formats.end()) return std::nullopt;
    // The copy is made under the lock, so a later change can't affect what the caller holds.
    return it->second;
}

void Clipboard::Clear() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->formats.clear();
}

}  // namespace orvix::printouts
