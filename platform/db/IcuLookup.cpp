// The Firebird engine finds ICU by asking the dynamic loader for every version from 79.9 down,
// three spellings each, until one loads: about 470 names before Debian's. For each name that does
// not exist the loader maps and unmaps its cache, and with the engine's threads running every unmap
// waits on the other processors: together most of the engine's start. This file's dlopen answers
// those misses itself. It looks for an ICU library name in the loader's own folders and passes
// every name it finds, and every other library name, to the loader unchanged.
#include <dlfcn.h>
#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FbApi.h"

namespace {

using DlopenFn = void* (*)(const char*, int);

DlopenFn NextDlopen() {
    static const DlopenFn next = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
    return next;
}

bool IsIcuLibraryName(std::string_view name) {
    return name.find('/') == std::string_view::npos &&
           (name.starts_with("libicuuc.so.") || name.starts_with("libicui18n.so."));
}

void AddFolder(std::vector<std::string>& folders, std::set<std::string>& seen, std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!folder.empty() && seen.insert(folder).second) folders.push_back(std::move(folder));
}

// The folders named by an ld.so.conf file, following its "include" lines (glob patterns).
void ReadLoaderConfig(const std::string& file, std::vector<std::string>& folders, std::set<std::string>& seen,
                      int depth) {
    std::ifstream in(file);
    std::string line;
    while (depth < 8 && std::getline(in, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line.starts_with("include") && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            std::string pattern = line.substr(line.find_first_not_of(" \t", 7));
            if (pattern.front() != '/') pattern = file.substr(0, file.rfind('/') + 1) + pattern;
            glob_t matches{};
            if (glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
                for (size_t i = 0; i < matches.gl_pathc; ++i)
                    ReadLoaderConfig(matches.gl_pathv[i], folders, seen, depth + 1);
            }
            globfree(&matches);
        } else if (line.front() == '/') {
            AddFolder(folders, seen, line);
        }
    }
}

// Where the loader looks for a bare library name: LD_LIBRARY_PATH, the configured folders, the
// default ones. Read once; the environment does not change under the engine.
const std::vector<std::string>& LoaderFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> result;
        std::set<std::string> seen;
        if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
            std::string_view rest = path;
            while (!rest.empty()) {
                const auto colon = rest.find(':');
                AddFolder(result, seen, std::string(rest.substr(0, colon)));
                rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            }
        }
        ReadLoaderConfig("/etc/ld.so.conf", result, seen, 0);
        for (const char* folder : {"/lib", "/usr/lib"}) AddFolder(result, seen, folder);
        return result;
    }();
    return folders;
}

}  // namespace

namespace orvix::db::detail {

void PrepareIcuLookup() {
    NextDlopen();
    LoaderFolders();
}

}  // namespace orvix::db::detail

extern "C" void* dlopen(const char* file, int mode) noexcept {
    const DlopenFn next = NextDlopen();
    if (file == nullptr || !IsIcuLibraryName(file)) return next(file, mode);
    const auto& folders = LoaderFolders();
    for (const std::string& folder : folders) {
        if (access((folder + '/' + file).c_str(), F_OK) == 0) return next(file, mode);
    }
    // Asked by path, the loader skips its cache: one failed open, and dlerror() tells the usual
    // "No such file or directory".
    return next((folders.front() + '/' + file).c_str(), mode);
}
