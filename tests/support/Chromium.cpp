#include "tests/support/Chromium.h"

#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::test {

std::string ChromiumRun(const std::vector<std::string>& extra, const std::string& url, int virtual_time_ms) {
    TempDir profile("orvix-chromium");
    std::vector<std::string> argv = {"/usr/bin/chromium",
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.path.string(),
                                     "--virtual-time-budget=" + std::to_string(virtual_time_ms)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(url);
    std::string output;
    EXPECT_EQ(0, RunProgram(argv, &output, 120000, false));
    return output;
}

std::map<std::string, std::string> DriverResults(const std::string& dom) {
    std::map<std::string, std::string> results;
    size_t start = dom.find("<pre id=\"wynik\">");
    size_t end = dom.find("</pre>", start);
    if (start == std::string::npos || end == std::string::npos) return results;
    std::string body = dom.substr(start, end - start);
    std::regex line(R"(\n([A-Za-z0-9]+)=([^\n]*))");
    for (std::sregex_iterator it(body.begin(), body.end(), line), last; it != last; ++it) {
        // The dump writes the text of <pre> with its markup characters as entities.
        std::string value = (*it)[2];
        for (const auto& [entity, text] :
             {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""}, std::pair{"&amp;", "&"}})
            for (size_t at = 0; (at = value.find(entity, at)) != std::string::npos; at += std::string(text).size())
                value.replace(at, std::string(entity).size(), text);
        results[(*it)[1]] = value;
    }
    return results;
}

}  // namespace orvix::test
