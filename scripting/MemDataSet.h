// TMemDataSet's table: the in-memory records scripts define, fill, walk and export without a
// database. Field definitions, rows of Variants, a cursor and an edit state, with the field
// conversions of the Delphi field classes for the types scripts use. Bound in
// scripting/bindings/MemDataSet.cpp; owned by one script, so it has no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"

namespace orvix {
struct TConfig;
}

namespace orvix::scripting {

// The table's own errors (state, unknown fields, bad definitions).
class EMemTableError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EMemTableError"; }
};

// A file the table reads or writes cannot be opened or created.
class EFileError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EFOpenError"; }
};

// Field type codes as scripts use them (ftUnknown 0 ... ftGuid 35).
enum MemFieldType : int {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftGuid = 35,
};

struct MemField {
    AnsiString name;
    int type = ftString;
    int size = 0;  // text fields only
};

class MemTable {
public:
    static constexpr int kDefaultStringSize = 250;

    // The type code of a name such as "ftDateTime" (letter case ignored); ftString otherwise.
    static int FieldTypeToInteger(std::string_view name);

    bool Active() const { return active_; }
    void SetActive(bool active);
    void Open();
    void Close();  // the records go, the fields stay

    void First();
    void Next();
    void Prior();
    void Last();
    int RecordCount() const { return active_ ? static_cast<int>(rows_.size()) : 0; }
    bool IsEmpty() const { return !active_ || rows_.empty(); }
    bool Eof() const { return !active_ || eof_; }

    void Append();
    void Edit();
    void Post();
    void Delete();

    void SetBookmark();
    bool GotoBookmark();
    void ClearData();
    void ClearFields();
    bool Locate(std::string_view key_fields, const Variant& key_values, bool case_insensitive, bool partial_key);

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const MemField& Field(int index) const { return fields_[static_cast<size_t>(index)]; }
    AnsiString FieldName(int index) const;       // empty outside the fields
    int FindField(std::string_view name) const;  // -1 when missing; letter case ignored
    bool FieldExists(std::string_view name) const { return FindField(name) >= 0; }
    int FieldType(std::string_view name) const;  // 0 when missing
    // Adds a field unless one of the name exists; the table must be closed.
    void AddField(std::string_view name, int type, int size = 0);

    // The current record's value (Null with no current record), read through the field's
    // conversions.
    const Variant& RawValue(int index) const;
    AnsiString AsString(int index) const;
    int32_t AsInteger(int index) const;
    double AsFloat(int index) const;
    Variant AsVariant(int index) const;
    // Writing needs the record in edit or append state; the value is converted to the field's
    // type (Null and Empty clear it).
    void SetValue(int index, const Variant& value);
    void SetAsString(int index, std::string_view text);
    void Clear(int index) { SetValue(index, Variant::Null()); }

    // Script-facing accessors: a missing field reads empty, 0, 0.0 or Null and ignores writes.
    AnsiString FieldAsString(std::string_view name) const;
    int32_t FieldAsInteger(std::string_view name) const;
    double FieldAsFloat(std::string_view name) const;
    Variant FieldValue(std::string_view name) const;
    void SetFieldAsString(std::string_view name, std::string_view text);
    void SetFieldAsInteger(std::string_view name, int32_t value);
    void SetFieldAsFloat(std::string_view name, double value);
    void SetFieldValue(std::string_view name, const Variant& value);

    // The field read as a blob: the bytes of a blob or the text of any other type.
    std::string BlobBytes(int index) const;
    bool FieldSaveToFile(std::string_view field, std::string_view file_name);
    bool FieldLoadFromFile(std::string_view field, std::string_view file_name);

private:
    bool HasCurrent() const;
    void CheckActive() const;
    void CheckBrowseMode();  // posts a record being edited before the cursor moves
    bool Matches(const std::vector<Variant>& row, const std::vector<int>& fields, const std::vector<Variant>& keys,
                 bool case_insensitive, bool partial_key) const;

    enum class State { Browse, Edit, Insert };

    std::vector<MemField> fields_;
    std::vector<std::vector<Variant>> rows_;
    std::vector<Variant> buffer_;  // the record being edited or appended
    bool active_ = false;
    State state_ = State::Browse;
    int position_ = -1;
    bool eof_ = true;
    int32_t bookmark_ = -1;
};

// The settings of the CSV and HTML forms (Windows-1250 texts).
struct MemTextSettings {
    bool csv_quote_strings = true;
    AnsiString csv_quote = "\"";
    AnsiString csv_separator = ";";
    AnsiString csv_date_format = "yyyy.mm.dd";
    AnsiString csv_date_separator = ".";
    AnsiString csv_float_format = "0.000000";
    AnsiString csv_time_format = "hh:nn:ss";
    AnsiString csv_crlf_replacement = "\n";
    bool csv_export_headers = true;
    AnsiString csv_line_separator = "\r\n";
    // The HTML patterns and header flag start as the CSV ones and are independent afterwards.
    AnsiString html_date_format = csv_date_format;
    AnsiString html_float_format = csv_float_format;
    AnsiString html_time_format = csv_time_format;
    AnsiString html_crlf_replacement = "<br>";
    bool html_export_headers = csv_export_headers;
    AnsiString html_internal_css;
    AnsiString html_external_css;
    AnsiString html_internal_js;
    AnsiString html_external_js;
    AnsiString html_prefix;
    AnsiString html_sufix;
    bool html_utf8 = true;
    AnsiString html_empty;
};

// The script object: the table, its text settings and the header labels.
class MemDataSet {
public:
    MemTable table;
    MemTextSettings settings;

    // The label of a field name (letter case ignored), or the name itself.
    AnsiString Header(std::string_view name) const;
    // An empty label removes the entry.
    void SetHeader(std::string_view name, std::string_view label);

    AnsiString ToCSV(std::string_view fields, bool utf8);
    int FromCSV(std::string_view csv, int skip_rows, bool add_id_field, bool utf8);
    AnsiString ToHTML(std::string_view fields);
    bool SaveToFile(std::string_view file_name, int format);
    bool LoadFromFile(std::string_view file_name, int format);
    int LoadFromFileCSV(std::string_view file_name, std::string_view line_separator, std::string_view field_separator,
                        std::string_view text_quote, bool add_id_field, int code_page, int skip_rows);
    // Replaces the fields and records by the result of `sql` on `database_name` (the service's
    // database when blank), on a connection of this call's own; `params` are the connection's
    // parameter lines (empty: dialect 1 and the service's reader login).
    bool LoadFromDataBase(std::string_view database_name, std::string_view sql, std::string_view params,
                          bool add_id_field);

    // The values of one CSV line, split at `separator` with `quote` quoting.
    static std::vector<AnsiString> ParseCSVLine(std::string_view line, char quote, char separator);
    // The positions of the fields `fields` names (commas or blanks between names, double quotes
    // around a name that holds them), in order and with repeats; all fields when blank.
    std::vector<int> SelectFields(std::string_view fields) const;

private:
    AnsiString ValueText(int index, std::string_view date_format, std::string_view time_format,
                         std::string_view float_format) const;
    void CheckFileReadable(std::string_view file_name) const;

    std::vector<std::pair<AnsiString, AnsiString>> headers_;
};

// Deletes a file that exists and writes the bytes in its place: false when the old file stays
// or the written size differs.
bool ReplaceFileWith(std::string_view file_name, std::string_view bytes);
// The whole file, read as every reader of a file a script names reads it (FileRead.h); EFileError
// when it cannot be read, EReadStopped on the task's stop.
std::string ReadFileBytes(std::string_view file_name);

// The service's configuration, announced at start, from which LoadFromDataBase takes the
// database's name and the reader login.
void AnnounceMemDataSetConfig(const TConfig& config);

// Size of a file for the table's checks: opened for reading, else its directory entry; -1 from
// 4 GiB on or when it cannot be found.
int64_t MemFileSize(std::string_view file_name);

}  // namespace orvix::scripting
