/*
 * Serves the optional script modules and the icons of a dashboard page from the embedded asset
 * table. Tile kinds are turned into a list of modules in a fixed order, and the manifest tells the
 * page which of them are already in it, together with the hash and size of every module file that
 * has content. Icons take a separate path: their table is parsed once, and the page text is
 * scanned so that only the icons it mentions are written out. The parsed icons and the hashes are
 * built on first use and kept for the life of the process.
 */
#include "dashboards/page/DashboardModules.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <stdexcept>

#include "dashboards/model/DashboardDefU.h"
#include "dashboards/page/EmbeddedAsset.h"
#include "platform/text/Hex.h"

namespace orvix::dashboards {

std::span<const EmbeddedAsset> ModuleAssetTable();

namespace {

// The icon table is embedded with the modules but is not one of them.
constexpr std::string_view kIconFile = "icons.txt";

// A plain search by exact name; null when there is no such file.
const EmbeddedAsset* FindFile(std::string_view name) {
    for (const EmbeddedAsset& file : ModuleAssetTable())
        if (file.name == name) return &file;
    return nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<DashboardIcon> ParseIconTable() {
    // The text is static because the table's entries are views into it; with a local string they
    // would dangle once this function returns. The icon file must be in the asset table, as the
    // pointer is used directly.
    static const std::string text = FindFile(kIconFile)->Text();
    std::vector<DashboardIcon> table;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line counts even without a newline at its end.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        // Checked by the table's tests; a malformed line would be a build fault, never input.
        if (line.size() < 9 || !line.starts_with("ico") || !IsDigit(line[3]) || !IsDigit(line[4]) ||
            !IsDigit(line[5]) || line[6] != ':')
            throw std::logic_error("icons.txt: malformed entry");
        // The three digits form the code, so a line starting with ico042: gets code 42.
        int code = (line[3] - '0') * 100 + (line[4] - '0') * 10 + (line[5] - '0');
        // Strictly ascending codes also rule out duplicates, and DashboardIcons relies on the
        // order to write its entries sorted.
        if (!table.empty() && table.back().code >= code) throw std::logic_error("icons.txt: codes not ascending");
        table.push_back({code, line});
    }
    return table;
}

// A kind with a single module leaves the second slot as an empty view, which
// DashboardModuleSelection skips.
struct ModuleOfKind {
    std::string_view kind;
    std::string_view modules[2];
};
constexpr ModuleOfKind kModulesOfKinds[] = {
    {"calendar", {"cal"}}, {"timeline", {"cal"}},     {"table", {"table"}},
    {"list", {"table"}},   {"pivot", {"pv", "heat"}}, {"heatmap", {"heat"}},
    {"gauge", {"gauge"}},  {"chart", {"chartx"}},     {"map", {"leaflet", "map"}},
};
// This order decides the result of DashboardModuleSelection, and a module not listed here is never
// selected. A new module therefore has to be added here as well as to the kinds above.
constexpr std::array<std::string_view, 9> kModuleOrder = {"cal", "chartx", "gauge", "heat", "leaflet",
                                                          "log", "map",    "pv",    "table"};

}  // namespace

// The icon table and an unknown name both give "", the same as an empty file.
std::string DashboardModuleAsset(std::string_view name) {
    if (name == kIconFile) return {};
    const EmbeddedAsset* file = FindFile(name);
    return file ? file->Text() : std::string();
}

std::vector<std::string_view> DashboardModuleFiles() {
    std::vector<std::string_view> names;
    for (const EmbeddedAsset& file : ModuleAssetTable())
        if (file.name != kIconFile) names.push_back(file.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Collects the modules of all tile kinds, then walks kModuleOrder, which removes repeats and makes
// the result independent of the tiles' order. The kinds table, map and list with the log give
// leaflet, log, map, table. Kinds without an entry add nothing.
std::vector<std::string> DashboardModuleSelection(const std::vector<std::string>& tile_kinds, bool with_log) {
    std::vector<std::string_view> needs;
    if (with_log) needs.push_back("log");
    for (const std::string& kind : tile_kinds)
        for (const ModuleOfKind& m : kModulesOfKinds)
            if (m.kind == kind)
                for (std::string_view module : m.modules)
                    if (!module.empty()) needs.push_back(module);
    std::vector<std::string> kept;
    for (std::string_view module : kModuleOrder)
        if (std::find(needs.begin(), needs.end(), module) != needs.end()) kept.emplace_back(module);
    return kept;
}

namespace {

std::string Sha256Hex(const EmbeddedAsset& file) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Each step runs only if those before it succeeded, so a failure falls through to the single
    // check after the context is freed, and throwing there leaks nothing.
    bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    // Feeding the chunks in order gives the same digest as hashing the joined text, without
    // building it.
    for (std::string_view chunk : file.Chunks()) ok = ok && EVP_DigestUpdate(context, chunk.data(), chunk.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    // Hashing bytes in memory fails only when the library itself is broken.
    if (!ok) throw std::logic_error("SHA-256 of " + std::string(file.name) + " failed");
    return BinToHex(std::string_view(reinterpret_cast<const char*>(digest), length), true);
}

// "h":{"name":"hash",...},"n":{"name":bytes,...} of every module file with content, in name order;
// computed once per process.
const std::string& ModuleFilesJson() {
    static const std::string json = [] {
        std::string hashes, sizes;
        for (std::string_view name : DashboardModuleFiles()) {
            const EmbeddedAsset* file = FindFile(name);
            if (file->Size() == 0) continue;
            // Both lists gain an entry in the same pass, so one test of hashes gives the right
            // separator for sizes too.
            const char* sep = hashes.empty() ? "" : ",";
            hashes += sep + JsonStr(name) + ":\"" + Sha256Hex(*file) + "\"";
            sizes += sep + JsonStr(name) + ":" + std::to_string(file->Size());
        }
        return "\"h\":{" + hashes + "},\"n\":{" + sizes + "}";
    }();
    return json;
}

}  // namespace

std::string DashboardModuleManifest(const std::vector<std::string>& embedded, std::string_view version) {
    std::string in;
    for (const std::string& module : embedded) in += (in.empty() ? "" : ",") + JsonStr(module);
    return "var WQ_MODS = {\"v\":" + JsonStr(version) + ",\"in\":[" + in + "]," + ModuleFilesJson() + "};";
}

std::span<const std::string_view> DashboardNamedIcons() {
    static constexpr std::string_view kNames[] = {
        "money", "users", "calendar", "alert",    "check", "wrench",  "cart",  "chart", "mail",     "phone",  "doc",
        "plus",  "clock", "target",   "truck",    "arrow", "refresh", "send",  "star",  "building", "filter", "more",
        "chev",  "max",   "x",        "download", "image", "bell",    "pause", "play",  "pulse",    "info"};
    return kNames;
}

// Accepts three forms: a name from the fixed list, ico with three digits whose code is in the icon
// table, and png: followed by a key.
bool IsDashboardIconName(std::string_view name) {
    for (std::string_view known : DashboardNamedIcons())
        if (name == known) return true;
    if (name.size() == 6 && name.starts_with("ico") && IsDigit(name[3]) && IsDigit(name[4]) && IsDigit(name[5])) {
        const int code = (name[3] - '0') * 100 + (name[4] - '0') * 10 + (name[5] - '0');
        for (const DashboardIcon& icon : DashboardIconTable())
            if (icon.code == code) return true;
        return false;
    }
    // At least one character must follow the prefix, and only its form is checked, not whether
    // such an image exists.
    if (name.size() > 4 && name.starts_with("png:"))
        return std::all_of(name.begin() + 4, name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '-';
        });
    return false;
}

std::span<const DashboardIcon> DashboardIconTable() {
    // The vector is never changed after parsing, so the returned span stays valid for the whole
    // run.
    static const std::vector<DashboardIcon> table = ParseIconTable();
    return table;
}

std::string DashboardIcons(std::string_view page_utf8) {
    // Three decimal digits give 0 to 999, so every code found fits the set.
    std::bitset<1000> used;
    size_t i = 0;
    // The longest read is at i + 5, so the bound keeps it inside the text, and a page shorter than
    // six characters is not scanned at all. A match counts anywhere, even inside a longer word:
    // ico0421 marks icon 42, which at worst adds an unneeded icon.
    while (i + 6 <= page_utf8.size()) {
        if (page_utf8[i] == 'i' && page_utf8[i + 1] == 'c' && page_utf8[i + 2] == 'o' && IsDigit(page_utf8[i + 3]) &&
            IsDigit(page_utf8[i + 4]) && IsDigit(page_utf8[i + 5])) {
            used.set((page_utf8[i + 3] - '0') * 100 + (page_utf8[i + 4] - '0') * 10 + (page_utf8[i + 5] - '0'));
            i += 6;
        } else {
            ++i;
        }
    }
    std::string script = "var WQ_ICO = {";
    bool first = true;
    // Walking the table and not the matches writes each icon once in code order, and a code the
    // table does not know is passed over silently.
    for (const DashboardIcon& icon : DashboardIconTable()) {
        if (!used.test(static_cast<size_t>(icon.code))) continue;
        if (!first) script += ',';
        script += icon.entry;
        first = false;
    }
    script += "};";
    return script;
}

}  // namespace orvix::dashboards
