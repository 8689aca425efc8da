// INI files as the Windows profile functions read them: sections and keys compare
// case-insensitively, blanks around names and values are dropped, and a value wrapped in
// matching quotes loses them. Names and values are Windows-1250 text: the file's bytes as they
// are, or converted from UTF-8 when the file is read with IniEncoding::kUtf8OrWin1250.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace orvix {

// How a file's bytes are taken. kUtf8OrWin1250 suits configuration files that people edit on Linux
// as well as files copied from a Windows installation: a file that is valid UTF-8 as a whole (a
// byte-order mark is allowed) is read as UTF-8, one with a UTF-16 byte-order mark (Notepad's
// "Unicode") as UTF-16, any other as Windows-1250, and writes keep its encoding. Such a file is text
// of a sane size: one above kConfigTextLimit, or one holding a NUL byte, is not read (Loaded false,
// ReadError says why).
enum class IniEncoding { kWin1250, kUtf8OrWin1250 };
inline constexpr std::size_t kConfigTextLimit = std::size_t{1} << 20;

class TIniFile {
public:
    // Reads the file if it exists; a missing or unreadable file reads as empty.
    explicit TIniFile(std::string file_name, IniEncoding encoding = IniEncoding::kWin1250);

    const std::string& FileName() const { return file_name_; }
    // The name the file was given by (a script's Windows path, before its mapping), which a script
    // reads back and its errors name; FileName when none was set.
    const std::string& ShownName() const { return shown_name_.empty() ? file_name_ : shown_name_; }
    void SetShownName(std::string name) { shown_name_ = std::move(name); }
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

    // Writes go to the file at once, as the profile functions do, replacing it whole (a temporary
    // file renamed over it), so that a failed write leaves the old file as it was. False when it
    // cannot be written; WriteError says why.
    bool WriteString(const std::string& section, const std::string& ident, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& ident, int value);
    bool WriteBool(const std::string& section, const std::string& ident, bool value);
    bool DeleteKey(const std::string& section, const std::string& ident);
    bool EraseSection(const std::string& section);
    // A cached file (TMemIniFile) keeps its writes in memory until UpdateFile writes them all;
    // UpdateFile of a file that writes through has nothing to do.
    void SetCached(bool cached) { cached_ = cached; }
    bool UpdateFile();
    // The system's reason of the last write that failed ("No space left on device"); empty after
    // one that did not.
    const std::string& WriteError() const { return write_error_; }
    // The last write failed on the way (the file could be made, its content could not be written).
    bool WriteFailed() const { return write_failed_; }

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
    bool Save();
    static std::string TooLarge();
    // The bytes of a kUtf8OrWin1250 file as Windows-1250 text; false with read_error_ set.
    bool DecodeConfigText(std::string& text);

    std::string file_name_;
    std::string shown_name_;
    bool loaded_ = false;
    std::string read_error_;
    std::string write_error_;
    bool write_failed_ = false;
    bool cached_ = false;
    bool utf8_ = false;      // read as UTF-8: written back so
    bool utf8_bom_ = false;  // ... with the byte-order mark it had
    int utf16_ = 0;          // read as UTF-16: 1 little-endian, 2 big-endian; written back so
    std::vector<Section> sections_;
};

}  // namespace orvix
