#include "ai/PromptText.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace orvix {

std::string SanitizeForPrompt(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        switch (c) {
            case '\t':
            case '\n':
            case '\r':
            case '$':
            case '*':
            case '\\':
            case '~':
                c = ' ';
                break;
            case '[':
                c = '(';
                break;
            case ']':
                c = ')';
                break;
            case '`':
                c = '\'';
                break;
            default:
                break;
        }
    }
    return std::string(TrimView(out));
}

int FindDollarToken(std::string_view text, int start, std::string& name, int& token_length) {
    name.clear();
    token_length = 0;
    auto is_name_char = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    std::size_t n = text.size();
    for (std::size_t i = static_cast<std::size_t>(std::max(start, 1) - 1); i + 1 < n; ++i) {
        if (text[i] != '$') continue;
        std::size_t j = i + 1;
        while (j < n && is_name_char(text[j])) ++j;
        if (j > i + 1 && j < n && text[j] == '$') {
            name.assign(text.substr(i + 1, j - i - 1));
            token_length = static_cast<int>(j - i + 1);
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

bool HasDollarToken(std::string_view text) {
    std::string name;
    int length = 0;
    return FindDollarToken(text, 1, name, length) > 0;
}
}  // namespace orvix
