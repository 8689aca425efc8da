#include "tests/support/Golden.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/Files.h"

namespace orvix::test {

namespace {

// The lines of a text, each with its line feed when it has one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

struct Edit {
    char op;        // ' ' both, '-' expected only, '+' actual only
    std::size_t a;  // lines of the expected text before this one
    std::size_t b;  // lines of the actual text before this one
    const std::string* line;
};

// The shortest edit by the longest common subsequence of the lines between the common head and
// tail; past a size where its table would be too large, the middle is shown removed and added whole.
std::vector<Edit> Edits(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;

    std::vector<char> middle;
    if (n * m <= 4'000'000) {
        // common[i * (m + 1) + j]: the longest common subsequence of a's and b's middles from i and j on.
        std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                common[i * (m + 1) + j] = a[head + i] == b[head + j]
                                              ? common[(i + 1) * (m + 1) + j + 1] + 1
                                              : std::max(common[(i + 1) * (m + 1) + j], common[i * (m + 1) + j + 1]);
        std::size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                middle.push_back(' ');
                ++i, ++j;
            } else if (j == m || (i < n && common[(i + 1) * (m + 1) + j] >= common[i * (m + 1) + j + 1])) {
                middle.push_back('-');
                ++i;
            } else {
                middle.push_back('+');
                ++j;
            }
        }
    } else {
        middle.assign(n, '-');
        middle.insert(middle.end(), m, '+');
    }

    std::vector<Edit> edits;
    std::size_t i = 0, j = 0;
    auto add = [&](char op) {
        edits.push_back({op, i, j, op == '+' ? &b[j] : &a[i]});
        if (op != '+') ++i;
        if (op != '-') ++j;
    };
    for (std::size_t k = 0; k < head; ++k) add(' ');
    for (char op : middle) add(op);
    for (std::size_t k = 0; k < tail; ++k) add(' ');
    return edits;
}

std::string Range(std::size_t before, std::size_t count) {
    if (count == 0) return std::to_string(before) + ",0";
    if (count == 1) return std::to_string(before + 1);
    return std::to_string(before + 1) + "," + std::to_string(count);
}

}  // namespace

std::string UnifiedDiff(const std::string& expected, const std::string& actual, const std::string& expected_name,
                        const std::string& actual_name) {
    if (expected == actual) return {};
    const std::vector<std::string> a = Lines(expected), b = Lines(actual);
    const std::vector<Edit> edits = Edits(a, b);
    constexpr std::size_t kContext = 3;
    std::string out = "--- " + expected_name + "\n+++ " + actual_name + "\n";
    for (std::size_t k = 0; k < edits.size();) {
        if (edits[k].op == ' ') {
            ++k;
            continue;
        }
        // A hunk runs from the context before this change to the context after the last change
        // whose context meets the one before it.
        const std::size_t start = k >= kContext ? k - kContext : 0;
        std::size_t last = k;
        for (std::size_t j = k + 1; j < edits.size() && j - last <= 2 * kContext + 1; ++j)
            if (edits[j].op != ' ') last = j;
        const std::size_t end = std::min(edits.size(), last + kContext + 1);
        std::size_t a_count = 0, b_count = 0;
        for (std::size_t j = start; j < end; ++j) {
            a_count += edits[j].op != '+';
            b_count += edits[j].op != '-';
        }
        out += "@@ -" + Range(edits[start].a, a_count) + " +" + Range(edits[start].b, b_count) + " @@\n";
        for (std::size_t j = start; j < end; ++j) {
            const std::string& line = *edits[j].line;
            out += edits[j].op;
            if (!line.empty() && line.back() == '\n') {
                out += line;
            } else {
                out += line + "\n\\ No newline at end of file\n";
            }
        }
        k = end;
    }
    return out;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& output) {
    const std::filesystem::path path = SourcePath("tests/golden/" + name);
    if (std::getenv("ORVIX_UPDATE_GOLDEN") != nullptr) {
        WriteFile(path, output);
        return ::testing::AssertionSuccess() << path.string() << " written";
    }
    if (!std::filesystem::exists(path))
        return ::testing::AssertionFailure() << path.string() << " is missing (ORVIX_UPDATE_GOLDEN=1 writes it)";
    const std::string golden = ReadFile(path);
    if (golden == output) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path.string()
                                         << " differs from the output (ORVIX_UPDATE_GOLDEN=1 rewrites it):\n"
                                         << UnifiedDiff(golden, output, "tests/golden/" + name, "output");
}

}  // namespace orvix::test
