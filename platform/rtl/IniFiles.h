// INI files as the Windows profile functions read them: sections and keys compare
// case-insensitively, blanks around names and values are dropped, and a value wrapped in
// matching quotes loses them. Names and values are Windows-1250 text: the file's bytes as they
// are, or converted from UTF-8 when the file is read with IniEncoding::kUtf8OrWin1250.
#pragma once

#include <string>
#include <vector>

namespace orvix {

// How a file's bytes are taken. kUtf8OrWin1250 suits files that people edit on Linux as well as
// files copied from a Windows installation: a file that is valid UTF-8 as a whole (a byte-order
// mark is allowed) is read as UTF-8, any other as Windows-1250, and writes keep its encoding.
enum class IniEncoding { kWin1250, kUtf8OrWin1250 };

class TIniFile {
public:
    // Reads the file if it exists; a missing or unreadable file reads as empty.
    explicit TIniFile(std::string file_name, IniEncoding encoding = IniEncoding::kWin1250);

    const std::string& FileName() const { return file_name_; }
    // False when the file could not be read (missing, a folder, no permission).
    bool Loaded() const { return loaded_; }
    // Why it could not be read, as the system says it ("No such file or directory"); empty when it was.
    const std::string& ReadError() const { return read_error_; }

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& ident) const;
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
    // Decimal or $hex, as StrToIntDef takes them; anything else gives the default.
    int ReadInteger(const std::string& section, const std::string& ident, int def) const;
    bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
    std::vector<std::string> ReadSection(const std::string& section) const;  // the keys
    std::vector<std::string> ReadSections() const;

    // Writes go to the file at once, as the profile functions do. False when it cannot be written.
    bool WriteString(const std::string& section, const std::string& ident, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& ident, int value);
    bool WriteBool(const std::string& section, const std::string& ident, bool value);
    bool DeleteKey(const std::string& section, const std::string& ident);
    bool EraseSection(const std::string& section);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Section* Find(const std::string& section) const;
    Section* Find(const std::string& section);
    bool Save() const;

    std::string file_name_;
    bool loaded_ = false;
    std::string read_error_;
    bool utf8_ = false;      // read as UTF-8: written back so
    bool utf8_bom_ = false;  // ... with the byte-order mark it had
    std::vector<Section> sections_;
};

}  // namespace orvix
