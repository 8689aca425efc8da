// The HTML builder writing 100 000 paragraphs of Polish text to a UTF-8 page, beside a plain loop
// that makes the same bytes with iconv and an escape written by hand.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "scriptlib/html/HTMLBuilder.h"

using namespace orvix;

namespace {

constexpr int kParagraphs = 100000;

// Both sides build pages of about 10 MB. glibc hands such blocks back to the kernel when they are
// freed, so each run would pay for fresh pages by how the allocator happened to decide, not by the
// work: on a virtual machine, page faults swing either side by five times. Freed memory is kept.
const bool kKeepFreedMemory = [] {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return true;
}();

const std::vector<std::string>& Paragraphs() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        const std::string base = "Zażółć gęślą jaźń: oferta <nr> dla \"Łódź & Kraków\" - pozycja "_w.data();
        for (int i = 0; i < kParagraphs; ++i) made.push_back(base + std::to_string(i));
        return made;
    }();
    return texts;
}

std::string BuilderPage() {
    printouts::THTMLBuilder h;
    for (const std::string& p : Paragraphs()) h.Tag("p", p);
    return h.ToString();
}

std::string ReferencePage() {
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    std::string page =
        "<!DOCTYPE html>\r\n<html lang=\"pl-PL\">\r\n<head>\r\n  <meta charset=\"utf-8\">\r\n"
        "  <title>Orvix CRM</title>\r\n\r\n</head>\r\n<body>\r\n";
    std::string utf8;
    for (const std::string& p : Paragraphs()) {
        utf8.resize(p.size() * 3);
        char* in = const_cast<char*>(p.data());
        size_t in_left = p.size();
        char* out = utf8.data();
        size_t out_left = utf8.size();
        iconv(cd, &in, &in_left, &out, &out_left);
        utf8.resize(utf8.size() - out_left);
        page += "  <p>";
        for (char c : utf8) {
            switch (c) {
                case '&':
                    page += "&amp;";
                    break;
                case '<':
                    page += "&lt;";
                    break;
                case '>':
                    page += "&gt;";
                    break;
                case '"':
                    page += "&quot;";
                    break;
                case '\'':
                    page += "&#39;";
                    break;
                default:
                    page.push_back(c);
            }
        }
        page += "</p>\r\n";
    }
    page += "</body>\r\n</html>\r\n";
    iconv_close(cd);
    return page;
}

// Both sides must make the same bytes, or the comparison means nothing.
bool SamePages(benchmark::State& state) {
    static const bool same = BuilderPage() == ReferencePage();
    if (!same) state.SkipWithError("the builder's page differs from the reference loop's");
    return same;
}

void BM_BuilderUtf8Page_100k(benchmark::State& state) {
    if (!SamePages(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(BuilderPage());
}
BENCHMARK(BM_BuilderUtf8Page_100k)->Unit(benchmark::kMillisecond);

void BM_IconvLoopUtf8Page_100k(benchmark::State& state) {
    if (!SamePages(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(ReferencePage());
}
BENCHMARK(BM_IconvLoopUtf8Page_100k)->Unit(benchmark::kMillisecond);

}  // namespace
