/*
 * Loads an INI file into an ordered list of sections and entries, answers lookups from that list
 * and writes it back whole after a change. The constructor does all the reading: bytes, decoding
 * to Windows-1250 where asked for, then the lines. Decoding also notes the encoding found, which
 * Save uses to write the same one. The write and delete methods change the list and then call
 * Save, which does nothing while cached_ is set, until UpdateFile lifts that for one call.
 */
#include "platform/rtl/IniFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

TIniFile::TIniFile(std::string file_name, IniEncoding encoding) : file_name_(std::move(file_name)) {
    const bool config_text = encoding == IniEncoding::kUtf8OrWin1250;
    // A settings file is a regular file: a device (even /dev/null) is no configuration.
    FileReader reader;
    FileReadResult read = reader.Open(file_name_, FileKinds::kFilesOnly);
    // Checked before reading, so an oversized file costs no memory.
    if (read && config_text && static_cast<uintmax_t>(reader.Status().st_size) > kConfigTextLimit) {
        read_error_ = TooLarge();
        return;
    }
    std::string text;
    // Bounded also when the file grows while it is read.
    if (read) read = reader.ReadUpTo(text, config_text ? kConfigTextLimit + 1 : UINT64_MAX);
    if (!read) {
        read_error_ = read.reason;
        return;
    }
    // The read was allowed one byte over the limit, and that extra byte is what shows here that
    // the file is too long.
    if (config_text && text.size() > kConfigTextLimit) {
        read_error_ = TooLarge();
        return;
    }
    if (config_text && !DecodeConfigText(text)) return;
    // Set before the lines are parsed, since parsing cannot fail: a line that makes no sense is
    // skipped.
    loaded_ = true;
    Section* current = nullptr;
    // CR LF, LF and a CR alone (a file of an old Mac editor) each end a line, as TStringList reads it.
    for (size_t pos = 0; pos < text.size();) {
        // The last line may have no line end; the search then gives npos, which min turns into the
        // text's length.
        const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view line = std::string_view(text).substr(pos, end - pos);
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            auto close = t.find(']');
            // For "[ab]" the bracket is at 3, so two characters are taken. Without a ']' the rest
            // of the line is the name, and text after a ']' is ignored.
            std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // A header that comes again continues the earlier section, so the entries of both end
            // up together.
            current = Find(name);
            if (!current) {
                sections_.push_back({name, {}});
                // Appending may move the sections in memory, so the pointer is taken anew after
                // it.
                current = &sections_.back();
            }
            continue;
        }
        // The first '=' splits the line: "a=b=c" is key "a" with value "b=c".
        auto eq = t.find('=');
        if (!current || eq == std::string::npos) continue;  // lines outside a section or without '=' mean nothing
        std::string key = Trim(t.substr(0, eq));
        std::string value = Trim(t.substr(eq + 1));
        // At least two characters, so that a lone quote is not taken for a pair. Blanks were
        // trimmed before this, so those inside the quotes survive.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        bool seen = false;
        for (auto& entry : current->entries)
            if (SameText(entry.key, key)) seen = true;  // the first of duplicate keys wins
        if (!seen) current->entries.push_back({key, value});
    }
}

std::string TIniFile::TooLarge() {
    return std::string(std::strerror(EFBIG)) + " (more than " + std::to_string(kConfigTextLimit) + " bytes)";
}

// The order of the steps matters. The UTF-32 little-endian mark begins with the UTF-16 one, so it
// is tested first; and UTF-16 is converted before the search for NUL, because plain letters there
// carry a zero byte each.
bool TIniFile::DecodeConfigText(std::string& text) {
    // A view into text, which is no longer valid once text is assigned below.
    const std::string_view bytes = text;
    // The lengths are given because a plain literal would end at its first NUL.
    if (bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
        bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) {
        read_error_ = "UTF-32 text is not read: save the file as UTF-8 (or UTF-16, Windows-1250)";
        return false;
    }
    // Windows Notepad's "Unicode" (UTF-16 little-endian) and its big-endian kin, each with its mark.
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        const bool big = bytes[0] == '\xFE';
        if (bytes.size() % 2 != 0) {
            read_error_ = std::string("UTF-16 ") + (big ? "big" : "little") +
                          "-endian text of an odd number of bytes is not read";
            return false;
        }
        WideString units;
        units.reserve(bytes.size() / 2 - 1);
        for (size_t i = 2; i < bytes.size(); i += 2) {
            // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended.
            // Little-endian 41 00 gives low 0x41 and high 0, the letter A.
            const auto high = static_cast<unsigned char>(bytes[big ? i : i + 1]);
            const auto low = static_cast<unsigned char>(bytes[big ? i + 1 : i]);
            units.push_back(static_cast<char16_t>(high << 8 | low));
        }
        // Goes through UTF-8 so that the steps below serve both kinds of file. They may set utf8_
        // too, which is why Save looks at utf16_ first.
        text = WideToUtf8(units);
        utf16_ = big ? 2 : 1;
    }
    // A NUL would cut a value short where the system takes it as a C string (a path, a password).
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
        read_error_ = "NUL byte in line " + std::to_string(1 + std::count(text.begin(), text.begin() + nul, '\n'));
        return false;
    }
    FileText read = Utf8OrWin1250File(text);
    text = std::move(read.text);
    utf8_ = read.utf8;
    utf8_bom_ = read.bom;
    return true;
}

const TIniFile::Section* TIniFile::Find(const std::string& section) const {
    for (auto& s : sections_)
        if (SameText(s.name, section)) return &s;
    return nullptr;
}

// The pointer holds only until sections_ gains or loses an element.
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

// The default stands for a missing section or key only; a key with an empty value gives the empty
// text.
std::string TIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) const {
    const Section* s = Find(section);
    if (!s) return def;
    for (auto& e : s->entries)
        if (SameText(e.key, ident)) return e.value;
    return def;
}

// Takes an optional sign, then '$' or "0x" for hex, then digits up to the end: "$FF" is 255,
// "-$10" is -16 and "12a" gives the default.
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
    // A sign or prefix alone would otherwise pass as 0, since strtoll stops at once on the
    // terminator.
    if (*p == '\0') return def;
    char* end = nullptr;
    long long n = std::strtoll(p, &end, base);
    // A number too long for strtoll comes back as its largest value and so fails this test as
    // well.
    if (*end != '\0' || n > 0xFFFFFFFFLL) return def;
    // Decimal must fit an int, with 2147483648 allowed only after a minus. Hex may fill all 32
    // bits, so "$FFFFFFFF" is -1.
    if (base == 10 && n > 0x7FFFFFFFLL + (negative ? 1 : 0)) return def;
    auto value = static_cast<int>(static_cast<uint32_t>(n));
    // Negated as unsigned, because the lowest int has no positive counterpart.
    return negative ? static_cast<int>(0u - static_cast<uint32_t>(value)) : value;
}

// Only numbers count: any but 0 is true, and a word such as "yes" gives the default.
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

// Save returns at once while cached_ is set, so the flag is lowered for this one call. It is
// raised again even after a failure: the changes are still in memory and the call can be repeated.
bool TIniFile::UpdateFile() {
    if (!cached_) return true;
    cached_ = false;
    const bool saved = Save();
    cached_ = true;
    return saved;
}

bool TIniFile::Save() {
    if (cached_) return true;
    std::string text;
    // Built from the list alone, so comments and skipped lines of the file read are not in it. The
    // text is Windows-1250 up to here and is encoded below.
    for (auto& s : sections_) {
        text += '[' + s.name + "]\r\n";
        for (auto& e : s.entries) text += e.key + '=' + e.value + "\r\n";
        text += "\r\n";
    }
    if (utf16_ != 0) {
        const WideString units = Win1250ToWide(text);
        text = utf16_ == 2 ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : units) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            text += utf16_ == 2 ? std::string{high, low} : std::string{low, high};
        }
    } else if (utf8_) {
        text = (utf8_bom_ ? "\xEF\xBB\xBF" : "") + Win1250ToUtf8(text);
    }
    const FileWriteResult written = WriteFileChecked(file_name_, text, FileWriteMode::kReplace);
    write_error_ = written.reason;
    write_failed_ = written.failure == FileWriteResult::Failure::kWrite;
    return static_cast<bool>(written);
}

// A known key keeps its place and spelling and gets the new value; new keys and sections go to the
// end.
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

// A missing section counts as success and writes nothing, while a missing key in an existing
// section still saves.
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
