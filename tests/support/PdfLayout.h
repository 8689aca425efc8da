// What a PDF file shows, read back with poppler's tools: the words and lines of each page with
// their positions (pdftotext -bbox-layout), the page count and the font table.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DbTestSupport.h"

namespace orvix::testing {

struct PdfWord {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // points from the page's top left corner
    std::string text;                       // UTF-8
};

struct PdfLine {
    int page = 0;  // from 0
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<PdfWord> words;
    std::string text;  // the words joined by blanks
};

inline std::string ProgramOutput(const std::vector<std::string>& argv) {
    std::string out;
    int rc = RunProgram(argv, &out);
    EXPECT_EQ(0, rc) << argv[0] << ": " << out;
    return out;
}

inline std::string XmlUnescape(std::string s) {
    static const std::pair<const char*, const char*> kEntities[] = {{"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
                                                                    {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : kEntities)
        for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::string(from).size(), to);
    return s;
}

// Every line of every page, in the order poppler reads them.
inline std::vector<PdfLine> PdfLines(const std::string& pdf) {
    std::string xml = ProgramOutput({"/usr/bin/pdftotext", "-bbox-layout", pdf, "-"});
    std::vector<PdfLine> lines;
    static const std::regex kNumber(R"re((xMin|yMin|xMax|yMax)="([-0-9.]+)")re");
    static const std::regex kWord(R"(<word ([^>]*)>([^<]*)</word>)");
    int page = -1;
    std::stringstream ss(xml);
    auto box = [](const std::string& attrs, double& x0, double& y0, double& x1, double& y1) {
        for (std::sregex_iterator it(attrs.begin(), attrs.end(), kNumber), end; it != end; ++it) {
            double v = std::stod((*it)[2]);
            std::string k = (*it)[1];
            (k == "xMin" ? x0 : k == "yMin" ? y0 : k == "xMax" ? x1 : y1) = v;
        }
    };
    for (std::string l; std::getline(ss, l);) {
        if (l.find("<page ") != std::string::npos) ++page;
        if (l.find("<line ") != std::string::npos) {
            PdfLine line;
            line.page = page;
            box(l, line.x0, line.y0, line.x1, line.y1);
            lines.push_back(line);
        }
        std::smatch m;
        if (std::regex_search(l, m, kWord) && !lines.empty()) {
            PdfWord w;
            box(m[1], w.x0, w.y0, w.x1, w.y1);
            w.text = XmlUnescape(m[2]);
            PdfLine& line = lines.back();
            if (!line.text.empty()) line.text += " ";
            line.text += w.text;
            line.words.push_back(std::move(w));
        }
    }
    return lines;
}

inline int PdfPageCount(const std::string& pdf) {
    std::smatch m;
    std::string info = ProgramOutput({"/usr/bin/pdfinfo", pdf});
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
}

// The first line holding `text`, or null.
inline const PdfLine* FindLine(const std::vector<PdfLine>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l.text.find(text) != std::string::npos) return &l;
    return nullptr;
}

// pdffonts's table: the "emb" column is the fifth from the end.
inline bool EveryFontEmbedded(const std::string& listing) {
    std::stringstream ss(listing);
    std::string line;
    int rows = 0;
    for (int n = 0; std::getline(ss, line); ++n) {
        if (n < 2 || line.empty()) continue;
        std::vector<std::string> cols;
        std::stringstream ls(line);
        for (std::string c; ls >> c;) cols.push_back(c);
        if (cols.size() < 6 || cols[cols.size() - 5] != "yes") return false;
        ++rows;
    }
    return rows > 0;
}

}  // namespace orvix::testing
