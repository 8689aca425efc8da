#include "ai/data/qpui/QpUiU.h"

#include "platform/text/Escape.h"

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
std::string QpUiDemoPage() {
    std::string page = QpUiJoinLines(kDemoLines);
    auto put = [&page](std::string_view mark, const std::string& text) {
        size_t at = page.find(mark);
        if (at != std::string::npos) page.replace(at, mark.size(), text);
    };
    put("/*QP_CSS*/", QpUiCss());
    put("/*QP_JS*/", ScriptEndEscaped(QpUiJs(), kScriptEndLettersKeptRules));
    return page;
}

}  // namespace orvix
