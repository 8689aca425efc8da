// A template of text that compresses badly, for the tests of PDF files of a known size (a disk that
// fills up while one is written).
#pragma once

#include <cstdint>
#include <string>

namespace orvix::testing {

// `pages` report pages of `lines` memos of 90 pseudo-random letters each (the same every time).
inline std::string PagesOfText(int pages, int lines) {
    uint32_t seed = 12345;
    std::string xml = R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text="begin end.">)";
    for (int p = 0; p < pages; ++p) {
        xml += "<TfrxReportPage Name=\"P" + std::to_string(p) + "\"><TfrxReportTitle Name=\"T" + std::to_string(p) +
               "\" Height=\"1000\" Top=\"10\">";
        for (int l = 0; l < lines; ++l) {
            std::string text;
            for (int i = 0; i < 90; ++i) {
                seed = seed * 1103515245u + 12345u;
                text += static_cast<char>('a' + (seed >> 16) % 26);
            }
            xml += "<TfrxMemoView Name=\"M" + std::to_string(p) + "_" + std::to_string(l) + "\" Top=\"" +
                   std::to_string(l * 20) + "\" Width=\"700\" Height=\"20\" Text=\"" + text + "\"/>";
        }
        xml += "</TfrxReportTitle></TfrxReportPage>";
    }
    return xml + "</TfrxReport>";
}

}  // namespace orvix::testing
