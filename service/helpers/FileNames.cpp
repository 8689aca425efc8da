#include "service/helpers/FileNames.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/rtl/Win1250.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

}  // namespace

std::string ReplaceInvalidFileChars(std::string_view text) {
    std::string out(TrimBlanks(text));
    for (char& c : out)
        if (std::strchr("\\/:*?\"<>|", c) != nullptr && c != '\0') c = '_';
    return out;
}

bool IsReservedDeviceName(std::string_view name) {
    std::string stem = AnsiUpperCase(name.substr(0, name.find('.')));
    static constexpr std::string_view kReserved[] = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    };
    return std::find(std::begin(kReserved), std::end(kReserved), stem) != std::end(kReserved);
}

std::string SafeFileName(std::string_view path_or_name, std::string_view fallback, int max_length) {
    std::string name(path_or_name);
    std::replace(name.begin(), name.end(), '/', '\\');
    if (std::size_t slash = name.rfind('\\'); slash != std::string::npos) name.erase(0, slash + 1);
    name = ReplaceInvalidFileChars(name);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32) c = '_';
    for (std::size_t at; (at = name.find("..")) != std::string::npos;) name.erase(at, 1);
    if (max_length > 0 && name.size() > static_cast<std::size_t>(max_length)) {
        std::string extension;
        if (std::size_t dot = name.rfind('.'); dot != std::string::npos) extension = name.substr(dot);
        if (extension.size() > 20) extension.clear();
        std::size_t keep = static_cast<std::size_t>(max_length) > extension.size()
                               ? static_cast<std::size_t>(max_length) - extension.size()
                               : 0;
        name = name.substr(0, keep) + extension;
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    name = std::string(TrimBlanks(name));
    if (name.empty()) return std::string(fallback);
    if (IsReservedDeviceName(name)) {
        std::size_t dot = name.find('.');
        name.insert(dot == std::string::npos ? name.size() : dot, "_");
    }
    return name;
}

std::string UniqueFileName(const std::string& folder, std::string_view name, std::vector<std::string>& used_names) {
    std::string_view base = name, extension;
    if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
        base = name.substr(0, dot);
        extension = name.substr(dot);
    }
    std::string candidate(name);
    for (int n = 2;; ++n) {
        std::string upper = AnsiUpperCase(candidate);
        bool used = std::any_of(used_names.begin(), used_names.end(),
                                [&](const std::string& u) { return AnsiUpperCase(u) == upper; });
        // The folder and the name are the service's text: the file system sees them through the
        // path map; a dangling link counts as a name that is taken.
        std::error_code ec;
        if (!used &&
            !std::filesystem::exists(std::filesystem::symlink_status(LocalPath(JoinPath(folder, candidate)), ec))) {
            used_names.push_back(upper);
            return candidate;
        }
        candidate = std::string(base) + " (" + std::to_string(n) + ")" + std::string(extension);
    }
}

}  // namespace orvix
