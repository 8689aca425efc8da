// The source probes run over the production code (everything but tests/, bench/ and fuzz/):
//   orvix-source-probe <source dir> encoding   non-ASCII literals without an encoding mark
//   orvix-source-probe <source dir> catch      catch blocks that break docs/ERRORS.md
//   orvix-source-probe <source dir> crossing   functions that convert text without saying so
//   orvix-source-probe <source dir> threads    threads started without StartThread
//   orvix-source-probe <source dir> escapers   escapers of platform/text's languages written elsewhere
//   orvix-source-probe <source dir> files      lists every C++ source of the tree, tests too
// Each finding is printed as file:line: message; the exit code is 1 when there is one.
//
// The encoding rules. The service keeps Windows-1250 inside and UTF-8 at its edges (HTTP and JSON
// bodies, HTML pages, mail as sent, the console, file names on this machine), both in std::string.
// 1. Every non-ASCII string literal says which it is, with a mark of platform/rtl/Win1250.h: _w
//    (converted to Windows-1250 at compile time; _wa gives it as an owned AnsiString) for text of
//    the service (the database, ZWLOG, the event log, the tools' descriptions, error texts), _u8 for
//    text that stays UTF-8. u"", U"", L"" and u8"" say it by their type. Bytes written as escapes
//    ("\xEF\xBB\xBF") are bytes and need no mark; a char cannot hold a non-ASCII character.
// 2. A function that converts between the two at its edge says so: a parameter it hands whole to
//    Win1250ToUtf8 is typed AnsiString, one it hands to Utf8ToWin1250 is typed Utf8String, and what
//    it returns straight from a converter is typed as the converter gives it, unless the name of the
//    parameter or of the function says the encoding (ansi, win1250, utf8); a parameter typed for
//    the other side is a mix-up. Views (std::string_view) say it by their name, as Win1250.h does.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace fs = std::filesystem;
using namespace orvix::layout;

namespace {

bool IsSource(const fs::path& path) {
    static const char* const kExtensions[] = {".cpp", ".cc", ".cxx", ".h", ".hh", ".hpp", ".inc", ".ipp"};
    std::string ext = path.extension().string();
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

// The C++ sources under root, sorted, without hidden folders and build trees (a folder holding
// CMakeCache.txt); production ones only without the test, benchmark and fuzz folders.
std::vector<fs::path> Sources(const fs::path& root, bool production) {
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        if (it->is_directory()) {
            bool top = it.depth() == 0;
            if (name.starts_with(".") || fs::exists(path / "CMakeCache.txt") ||
                (production && top && (name == "tests" || name == "bench" || name == "fuzz")))
                it.disable_recursion_pending();
        } else if (it->is_regular_file() && IsSource(path)) {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: orvix-source-probe <source dir> encoding|catch|crossing|threads|escapers|files\n";
        return 2;
    }
    fs::path root = argv[1];
    std::string check = argv[2];
    if (check == "files") {
        for (const fs::path& path : Sources(root, false))
            std::cout << fs::relative(path, root).generic_string() << "\n";
        return 0;
    }
    if (check != "encoding" && check != "catch" && check != "crossing" && check != "threads" && check != "escapers") {
        std::cerr << "unknown check: " << check << "\n";
        return 2;
    }
    std::vector<Finding> findings;
    std::size_t files = 0;
    for (const fs::path& path : Sources(root, true)) {
        std::string name = fs::relative(path, root).generic_string();
        std::vector<Token> tokens = Tokenize(ReadFile(path), name, findings);
        if (check == "encoding") CheckEncodingMarks(tokens, name, findings);
        if (check == "catch") {
            // A member declared [[noreturn]] in the class's header raises when a handler calls it.
            std::set<std::string> raising = RaisingFunctions(tokens);
            fs::path header = fs::path(path).replace_extension(".h");
            if (path.extension() != ".h" && fs::exists(header)) {
                std::vector<Finding> ignored;
                raising.merge(RaisingFunctions(Tokenize(ReadFile(header), "", ignored)));
            }
            CheckCatchBlocks(tokens, name, raising, findings);
        }
        if (check == "crossing") CheckCrossingFunctions(tokens, name, findings);
        if (check == "threads" && name != "platform/rtl/Threads.h") CheckThreadStarts(tokens, name, findings);
        if (check == "escapers" && !name.starts_with("platform/text/")) CheckEscapers(tokens, name, findings);
        ++files;
    }
    for (const Finding& f : findings) std::cout << f.file << ":" << f.line << ": " << f.message << "\n";
    std::cout << files << " files, " << findings.size() << " findings\n";
    if (files == 0) {
        std::cerr << "no sources under " << root << "\n";
        return 2;
    }
    return findings.empty() ? 0 : 1;
}
