#include "ai/data/qpui/QpUiU.h"

#include <cctype>

namespace orvix {

namespace {

constexpr std::string_view kCssLines[] = {
#include "ai/data/qpui/qp_css.inc"
};
constexpr std::string_view kJsLines[] = {
#include "ai/data/qpui/qp_js.inc"
};
constexpr std::string_view kDemoLines[] = {
#include "ai/data/qpui/qp-demo_html.inc"
};

}  // namespace

std::string QpUiJoinLines(std::span<const std::string_view> lines) {
    size_t size = 0;
    for (std::string_view line : lines) size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string QpUiCss() { return QpUiJoinLines(kCssLines); }
std::string QpUiJs() { return QpUiJoinLines(kJsLines); }
std::string QpUiEscapeScript(std::string_view script) {
    constexpr std::string_view kClosing = "</script";
    std::string text;
    text.reserve(script.size());
    size_t i = 0;
    while (i < script.size()) {
        bool closing = script.size() - i >= kClosing.size();
        for (size_t k = 0; closing && k < kClosing.size(); ++k)
            closing = std::tolower(static_cast<unsigned char>(script[i + k])) == kClosing[k];
        if (closing) {
            text += "<\\/";
            text.append(script.substr(i + 2, kClosing.size() - 2));
            i += kClosing.size();
        } else {
            text += script[i++];
        }
    }
    return text;
}

std::string QpUiDemoPage() {
    std::string page = QpUiJoinLines(kDemoLines);
    auto put = [&page](std::string_view mark, const std::string& text) {
        size_t at = page.find(mark);
        if (at != std::string::npos) page.replace(at, mark.size(), text);
    };
    put("/*QP_CSS*/", QpUiCss());
    put("/*QP_JS*/", QpUiEscapeScript(QpUiJs()));
    return page;
}

}  // namespace orvix
