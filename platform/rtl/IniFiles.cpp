#include "platform/rtl/IniFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

TIniFile::TIniFile(std::string file_name, IniEncoding encoding) : file_name_(std::move(file_name)) {
    struct stat st {};
    if (::stat(file_name_.c_str(), &st) != 0) {
        read_error_ = std::strerror(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        read_error_ = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
        return;
    }
    std::ifstream in(file_name_, std::ios::binary);
    if (!in) {
        read_error_ = std::strerror(errno);  // no permission
        return;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        read_error_ = std::strerror(EIO);
        return;
    }
    loaded_ = true;
    if (encoding == IniEncoding::kUtf8OrWin1250) {
        FileText read = Utf8OrWin1250File(text);
        text = std::move(read.text);
        utf8_ = read.utf8;
        utf8_bom_ = read.bom;
    }
    Section* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            auto close = t.find(']');
            std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            current = Find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        auto eq = t.find('=');
        if (!current || eq == std::string::npos) continue;  // lines outside a section or without '=' mean nothing
        std::string key = Trim(t.substr(0, eq));
        std::string value = Trim(t.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        bool seen = false;
        for (auto& entry : current->entries)
            if (SameText(entry.key, key)) seen = true;  // the first of duplicate keys wins
        if (!seen) current->entries.push_back({key, value});
    }
}

const TIniFile::Section* TIniFile::Find(const std::string& section) const {
    for (auto& s : sections_)
        if (SameText(s.name, section)) return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::Find(const std::string& section) {
    for (auto& s : sections_)
        if (SameText(s.name, section)) return &s;
    return nullptr;
}

bool TIniFile::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
    const Section* s = Find(section);
    if (!s) return false;
    for (auto& e : s->entries)
        if (SameText(e.key, ident)) return true;
    return false;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) const {
    const Section* s = Find(section);
    if (!s) return def;
    for (auto& e : s->entries)
        if (SameText(e.key, ident)) return e.value;
    return def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) const {
    std::string v = ReadString(section, ident, "");
    if (v.empty()) return def;
    const char* p = v.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int base = 10;
    if (*p == '$') {
        base = 16;
        ++p;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (*p == '\0') return def;
    char* end = nullptr;
    long long n = std::strtoll(p, &end, base);
    if (*end != '\0' || n > 0xFFFFFFFFLL) return def;
    if (base == 10 && n > 0x7FFFFFFFLL + (negative ? 1 : 0)) return def;
    auto value = static_cast<int>(static_cast<uint32_t>(n));
    return negative ? static_cast<int>(0u - static_cast<uint32_t>(value)) : value;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    if (const Section* s = Find(section))
        for (auto& e : s->entries) keys.push_back(e.key);
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (auto& s : sections_) names.push_back(s.name);
    return names;
}

bool TIniFile::Save() const {
    std::ofstream out(file_name_, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::string text;
    for (auto& s : sections_) {
        text += '[' + s.name + "]\r\n";
        for (auto& e : s.entries) text += e.key + '=' + e.value + "\r\n";
        text += "\r\n";
    }
    if (utf8_) text = (utf8_bom_ ? "\xEF\xBB\xBF" : "") + Win1250ToUtf8(text);
    out << text;
    return static_cast<bool>(out);
}

bool TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    Section* s = Find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    bool found = false;
    for (auto& e : s->entries)
        if (SameText(e.key, ident)) {
            e.value = value;
            found = true;
        }
    if (!found) s->entries.push_back({ident, value});
    return Save();
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    return WriteString(section, ident, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    return WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
    Section* s = Find(section);
    if (!s) return true;
    std::erase_if(s->entries, [&](const Entry& e) { return SameText(e.key, ident); });
    return Save();
}

bool TIniFile::EraseSection(const std::string& section) {
    std::erase_if(sections_, [&](const Section& s) { return SameText(s.name, section); });
    return Save();
}

}  // namespace orvix
