#include "scripting/MemDataSet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix::scripting {

namespace {

// The table's own error texts, in one place.
AnsiString NotEditing() { return "Tabela nie jest w trybie edycji ani dopisywania rekordu."_wa; }
AnsiString TableOpen() { return "Nie można zmienić definicji pól otwartej tabeli."_wa; }
AnsiString TableClosed() { return "Nie można wykonać tej operacji na zamkniętej tabeli."_wa; }
AnsiString TableEmpty() { return "Nie można wykonać tej operacji na pustej tabeli."_wa; }
AnsiString NoFields() { return "Nie można otworzyć tabeli bez pól."_wa; }
AnsiString UnknownField(std::string_view name) { return "Pole \""_wa + AnsiString(name) + "\" nie istnieje."_wa; }
AnsiString BadFieldType(int type) { return "Nieznany typ pola: "_wa + IntToStr(type) + "."; }
AnsiString BadFieldSize(int size) { return "Nieprawidłowy rozmiar pola: "_wa + IntToStr(size) + "."; }
AnsiString EmptyFieldName() { return "Pusta nazwa pola."_wa; }
AnsiString NotBoolean(std::string_view text) {
    return "'" + AnsiString(text) + "' nie jest prawidłową wartością logiczną."_wa;
}
AnsiString NoIdField() { return "Brak pola ID!"_wa; }
AnsiString CannotOpen(std::string_view file) { return "Nie można otworzyć pliku \""_wa + AnsiString(file) + "\"."; }
AnsiString CannotCreate(std::string_view file) { return "Nie można utworzyć pliku \""_wa + AnsiString(file) + "\"."; }

constexpr std::array<const char*, 36> kTypeNames = {
    "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
    "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
    "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
    "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
    "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid"};

enum class Kind { Text, Integer, Largeint, Boolean, Float, Date, Time, DateTime, Blob };

Kind KindOf(int type) {
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return Kind::Integer;
        case ftLargeint:
            return Kind::Largeint;
        case ftBoolean:
            return Kind::Boolean;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return Kind::Float;
        case ftDate:
            return Kind::Date;
        case ftTime:
            return Kind::Time;
        case ftDateTime:
            return Kind::DateTime;
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case 19:  // Paradox and dBase OLE, typed binary
        case 20:
        case 21:
        case 30:  // Oracle blob
            return Kind::Blob;
        default:
            return Kind::Text;
    }
}

bool ParseBoolean(std::string_view text, bool& out) {
    const AnsiString t = Trim(text);
    if (t.empty()) return false;
    if (AnsiSameText(t, std::string_view("True").substr(0, t.size())) && t.size() <= 4) {
        out = true;
        return true;
    }
    if (AnsiSameText(t, std::string_view("False").substr(0, t.size())) && t.size() <= 5) {
        out = false;
        return true;
    }
    return false;
}

Variant ConvertValue(const MemField& field, const Variant& value);

bool StartsWithText(std::string_view text, std::string_view prefix, bool case_insensitive) {
    if (prefix.size() > text.size()) return false;
    const std::string_view head = text.substr(0, prefix.size());
    return case_insensitive ? AnsiSameText(head, prefix) : head == prefix;
}

// A locate key as a value of the field's type; false when the text is no such value.
bool TryConvertKey(const MemField& field, const Variant& key, Variant& out) {
    if (!key.IsString()) {
        out = ConvertValue(field, key);
        return true;
    }
    const AnsiString text = key.AsString();
    switch (KindOf(field.type)) {
        case Kind::Integer: {
            int32_t v = 0;
            if (!TryStrToInt(text, v)) return false;
            out = Variant(v);
            return true;
        }
        case Kind::Largeint: {
            int64_t v = 0;
            if (!TryStrToInt64(text, v)) return false;
            out = Variant(v);
            return true;
        }
        case Kind::Boolean: {
            bool v = false;
            if (!ParseBoolean(text, v)) return false;
            out = Variant(v);
            return true;
        }
        default:
            break;
    }
    TDateTime v = 0;
    switch (KindOf(field.type)) {
        case Kind::Float:
            if (!TryStrToFloat(text, v)) return false;
            out = Variant(v);
            return true;
        case Kind::Date:
            if (!TryStrToDate(text, v)) return false;
            out = Variant(std::floor(v));
            return true;
        case Kind::Time:
            if (!TryStrToTime(text, v)) return false;
            out = Variant(v);
            return true;
        case Kind::DateTime:
            if (!TryStrToDateTime(text, v)) return false;
            out = Variant(v);
            return true;
        default:
            out = key;
            return true;
    }
}

}  // namespace

int MemTable::FieldTypeToInteger(std::string_view name) {
    for (size_t i = 0; i < kTypeNames.size(); ++i)
        if (SameText(name, kTypeNames[i])) return static_cast<int>(i);
    return ftString;
}

// --- opening and the cursor ---

void MemTable::SetActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

void MemTable::Open() {
    if (active_) return;
    if (fields_.empty()) throw EMemTableError(NoFields());
    rows_.clear();
    active_ = true;
    state_ = State::Browse;
    position_ = -1;
    eof_ = true;
}

void MemTable::Close() {
    active_ = false;
    rows_.clear();
    buffer_.clear();
    state_ = State::Browse;
    position_ = -1;
    eof_ = true;
}

void MemTable::CheckActive() const {
    if (!active_) throw EMemTableError(TableClosed());
}

void MemTable::CheckBrowseMode() {
    CheckActive();
    if (state_ != State::Browse) Post();
}

bool MemTable::HasCurrent() const { return active_ && position_ >= 0 && position_ < static_cast<int>(rows_.size()); }

void MemTable::First() {
    CheckBrowseMode();
    position_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void MemTable::Next() {
    CheckBrowseMode();
    if (position_ + 1 < static_cast<int>(rows_.size()))
        ++position_;
    else
        eof_ = true;
}

void MemTable::Prior() {
    CheckBrowseMode();
    if (position_ > 0) {
        --position_;
        eof_ = false;
    }
}

void MemTable::Last() {
    CheckBrowseMode();
    position_ = static_cast<int>(rows_.size()) - 1;
    eof_ = true;  // as the dataset does: Last leaves the cursor at the end
}

// --- editing ---

void MemTable::Append() {
    CheckBrowseMode();
    buffer_.assign(fields_.size(), Variant::Null());
    state_ = State::Insert;
    eof_ = true;
}

void MemTable::Edit() {
    CheckActive();
    if (state_ != State::Browse) return;
    if (!HasCurrent()) {
        Append();  // editing an empty table starts a new record
        return;
    }
    buffer_ = rows_[static_cast<size_t>(position_)];
    state_ = State::Edit;
}

void MemTable::Post() {
    CheckActive();
    if (state_ == State::Browse) throw EMemTableError(NotEditing());
    if (state_ == State::Insert) {
        rows_.push_back(std::move(buffer_));
        position_ = static_cast<int>(rows_.size()) - 1;
    } else {
        rows_[static_cast<size_t>(position_)] = std::move(buffer_);
    }
    buffer_.clear();
    state_ = State::Browse;
    eof_ = false;
}

void MemTable::Delete() {
    CheckActive();
    if (state_ == State::Insert) {  // deleting a record not yet stored cancels it
        buffer_.clear();
        state_ = State::Browse;
        eof_ = rows_.empty();
        return;
    }
    state_ = State::Browse;
    buffer_.clear();
    if (!HasCurrent()) throw EMemTableError(TableEmpty());
    rows_.erase(rows_.begin() + position_);
    if (position_ >= static_cast<int>(rows_.size())) position_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.empty();
}

void MemTable::SetBookmark() {
    const int id = FindField("ID");
    if (id < 0) throw EMemTableError(NoIdField());
    bookmark_ = AsInteger(id);
}

bool MemTable::GotoBookmark() { return Locate("ID", Variant(bookmark_), false, false); }

void MemTable::ClearData() {
    Close();
    Open();
}

void MemTable::ClearFields() {
    Close();
    fields_.clear();
}

// --- fields ---

AnsiString MemTable::FieldName(int index) const {
    if (index < 0 || index >= FieldCount()) return {};
    return fields_[static_cast<size_t>(index)].name;
}

int MemTable::FindField(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (AnsiSameText(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

int MemTable::FieldType(std::string_view name) const {
    const int i = FindField(name);
    return i < 0 ? 0 : fields_[static_cast<size_t>(i)].type;
}

void MemTable::AddField(std::string_view name, int type, int size) {
    if (FindField(name) >= 0) return;
    if (active_) throw EMemTableError(TableOpen());
    if (Trim(name).empty()) throw EMemTableError(EmptyFieldName());
    if (type < 0 || type >= static_cast<int>(kTypeNames.size())) throw EMemTableError(BadFieldType(type));
    if (type == ftString && size < 0) throw EMemTableError(BadFieldSize(size));
    MemField f;
    f.name = AnsiString(name);
    f.type = type;
    f.size = type == ftString ? (size == 0 ? kDefaultStringSize : size) : 0;
    fields_.push_back(std::move(f));
}

// --- values ---

const Variant& MemTable::RawValue(int index) const {
    static const Variant kNull = Variant::Null();
    if (!active_ || index < 0 || index >= FieldCount()) return kNull;
    if (state_ != State::Browse) return buffer_[static_cast<size_t>(index)];
    if (!HasCurrent()) return kNull;
    return rows_[static_cast<size_t>(position_)][static_cast<size_t>(index)];
}

namespace {

Variant ConvertValue(const MemField& field, const Variant& value) {
    if (value.IsEmptyOrNull()) return Variant::Null();
    const Kind kind = KindOf(field.type);
    if (kind == Kind::Text || kind == Kind::Blob) {
        AnsiString text = value.IsString() ? value.AsString() : VarToStr(value);
        if ((field.type == ftString || field.type == ftFixedChar) && field.size > 0 &&
            text.size() > static_cast<size_t>(field.size))
            text.resize(static_cast<size_t>(field.size));
        return Variant(std::move(text));
    }
    if (value.IsString()) {
        // Text goes through the field's text conversion: empty clears, a bad text raises.
        const AnsiString text = value.AsString();
        if (text.empty()) return Variant::Null();
        switch (kind) {
            case Kind::Integer:
                return Variant(StrToInt(text));
            case Kind::Largeint:
                return Variant(StrToInt64(text));
            case Kind::Boolean: {
                bool b = false;
                if (!ParseBoolean(text, b)) throw EConvertError(NotBoolean(text));
                return Variant(b);
            }
            case Kind::Float:
                return Variant(StrToFloat(text));
            case Kind::Date:
                return Variant(std::floor(StrToDate(text)));
            case Kind::Time:
                return Variant(StrToTime(text));
            case Kind::DateTime:
                return Variant(StrToDateTime(text));
            default:
                break;
        }
    }
    switch (kind) {
        case Kind::Integer:
            return Variant(value.AsInteger());
        case Kind::Largeint:
            return Variant(value.AsInt64());
        case Kind::Boolean:
            return Variant(value.AsBoolean());
        case Kind::Float:
            return Variant(value.AsDouble());
        case Kind::Date:
            return Variant(std::trunc(value.AsDateTime()));
        case Kind::Time: {
            const double v = value.AsDateTime();
            return Variant(std::fabs(v - std::trunc(v)));
        }
        case Kind::DateTime:
            return Variant(value.AsDateTime());
        default:
            return Variant(VarToStr(value));
    }
}

}  // namespace

void MemTable::SetValue(int index, const Variant& value) {
    CheckActive();
    if (state_ == State::Browse) throw EMemTableError(NotEditing());
    buffer_[static_cast<size_t>(index)] = ConvertValue(fields_[static_cast<size_t>(index)], value);
}

void MemTable::SetAsString(int index, std::string_view text) { SetValue(index, Variant(text)); }

AnsiString MemTable::AsString(int index) const {
    const Variant& v = RawValue(index);
    if (v.IsEmptyOrNull()) return {};
    switch (KindOf(fields_[static_cast<size_t>(index)].type)) {
        case Kind::Integer:
        case Kind::Largeint:
            return IntToStr(v.AsInt64());
        case Kind::Boolean:
            return BoolToStr(v.AsBoolean(), true);
        case Kind::Float:
            return FloatToStr(v.AsDouble());
        case Kind::Date:
            return DateToStr(v.AsDouble());
        case Kind::Time:
            return TimeToStr(v.AsDouble());
        case Kind::DateTime:
            return DateTimeToStr(v.AsDouble());
        default:
            return v.AsString();
    }
}

int32_t MemTable::AsInteger(int index) const {
    const Variant& v = RawValue(index);
    if (v.IsEmptyOrNull()) return 0;
    switch (KindOf(fields_[static_cast<size_t>(index)].type)) {
        case Kind::Boolean:
            return v.AsBoolean() ? 1 : 0;
        case Kind::Integer:
        case Kind::Largeint:
            return static_cast<int32_t>(v.AsInt64());
        case Kind::Float:
        case Kind::Date:
        case Kind::Time:
        case Kind::DateTime:
            return static_cast<int32_t>(Round(v.AsDouble()));
        default:
            return StrToInt(v.AsString());
    }
}

double MemTable::AsFloat(int index) const {
    const Variant& v = RawValue(index);
    if (v.IsEmptyOrNull()) return 0.0;
    switch (KindOf(fields_[static_cast<size_t>(index)].type)) {
        case Kind::Text:
        case Kind::Blob:
            return StrToFloat(v.AsString());
        default:
            return v.AsDouble();
    }
}

Variant MemTable::AsVariant(int index) const {
    const Variant& v = RawValue(index);
    if (v.IsEmptyOrNull()) return Variant::Null();
    const int type = fields_[static_cast<size_t>(index)].type;
    switch (KindOf(type)) {
        case Kind::Float: {
            // Currency and BCD fields give Currency values; a double too large for one stays a double.
            int64_t scaled = 0;
            if (type == ftFloat || !CurrencyFromDouble(v.AsDouble(), scaled)) return v;
            return Variant::FromCurrencyScaled(scaled);
        }
        case Kind::Date:
        case Kind::Time:
        case Kind::DateTime:
            return Variant::FromDateTime(v.AsDouble());
        default:
            return v;
    }
}

AnsiString MemTable::FieldAsString(std::string_view name) const {
    const int i = FindField(name);
    return i < 0 ? AnsiString() : AsString(i);
}
int32_t MemTable::FieldAsInteger(std::string_view name) const {
    const int i = FindField(name);
    return i < 0 ? 0 : AsInteger(i);
}
double MemTable::FieldAsFloat(std::string_view name) const {
    const int i = FindField(name);
    return i < 0 ? 0.0 : AsFloat(i);
}
Variant MemTable::FieldValue(std::string_view name) const {
    const int i = FindField(name);
    return i < 0 ? Variant::Null() : AsVariant(i);
}
void MemTable::SetFieldAsString(std::string_view name, std::string_view text) {
    const int i = FindField(name);
    if (i >= 0) SetValue(i, Variant(text));
}
void MemTable::SetFieldAsInteger(std::string_view name, int32_t value) {
    const int i = FindField(name);
    if (i >= 0) SetValue(i, Variant(value));
}
void MemTable::SetFieldAsFloat(std::string_view name, double value) {
    const int i = FindField(name);
    if (i >= 0) SetValue(i, Variant(value));
}
void MemTable::SetFieldValue(std::string_view name, const Variant& value) {
    const int i = FindField(name);
    if (i >= 0) SetValue(i, value);
}

// --- locate ---

bool MemTable::Matches(const std::vector<Variant>& row, const std::vector<int>& fields,
                       const std::vector<Variant>& keys, bool case_insensitive, bool partial_key) const {
    for (size_t k = 0; k < fields.size(); ++k) {
        const MemField& field = fields_[static_cast<size_t>(fields[k])];
        const Variant& have = row[static_cast<size_t>(fields[k])];
        const Variant& want = keys[k];
        if (want.IsEmptyOrNull() || have.IsEmptyOrNull()) {
            if (want.IsEmptyOrNull() != have.IsEmptyOrNull()) return false;
            continue;
        }
        const Kind kind = KindOf(field.type);
        if (kind == Kind::Text || kind == Kind::Blob) {
            const AnsiString key = VarToStr(want);
            const AnsiString& text = have.AsString();
            if (partial_key) {
                if (!StartsWithText(text, key, case_insensitive)) return false;
            } else if (case_insensitive ? !AnsiSameText(text, key) : text != key) {
                return false;
            }
            continue;
        }
        Variant converted;
        if (!TryConvertKey(field, want, converted)) return false;  // no value of the field's type matches nothing
        if (converted.IsNull() || VarCompare(converted, have) != 0) return false;
    }
    return true;
}

bool MemTable::Locate(std::string_view key_fields, const Variant& key_values, bool case_insensitive, bool partial_key) {
    CheckBrowseMode();
    std::vector<int> fields;
    size_t start = 0;
    while (start <= key_fields.size()) {
        size_t end = key_fields.find(';', start);
        if (end == std::string_view::npos) end = key_fields.size();
        const AnsiString name = Trim(key_fields.substr(start, end - start));
        if (!name.empty() || end < key_fields.size() || fields.empty()) {
            const int i = FindField(name);
            if (i < 0) throw EMemTableError(UnknownField(name));
            fields.push_back(i);
        }
        start = end + 1;
    }
    std::vector<Variant> keys;
    if (key_values.IsArray()) {
        for (int i = 0; i < key_values.ArrayCount() && keys.size() < fields.size(); ++i) keys.push_back(key_values[i]);
    } else {
        keys.push_back(key_values);
    }
    while (keys.size() < fields.size()) keys.push_back(Variant::Null());
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (Matches(rows_[r], fields, keys, case_insensitive, partial_key)) {
            position_ = static_cast<int>(r);
            eof_ = false;
            return true;
        }
    }
    return false;
}

// --- files ---

int64_t MemFileSize(std::string_view file_name) {
    const std::filesystem::path local = LocalPath(file_name);
    if (local.empty()) return -1;
    int64_t size = 0;
    const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) size = st.st_size;
        ::close(fd);
    }
    if (size == 0) {
        struct stat st {};
        if (::stat(local.c_str(), &st) != 0) return -1;
        size = st.st_size;
    }
    return size >= (int64_t{1} << 32) ? -1 : size;
}

std::string MemTable::BlobBytes(int index) const {
    if (KindOf(fields_[static_cast<size_t>(index)].type) == Kind::Blob) {
        const Variant& v = RawValue(index);
        return v.IsEmptyOrNull() ? std::string() : v.AsString();
    }
    return AsString(index);
}

bool ReplaceFileWith(std::string_view file_name, std::string_view bytes) {
    const std::filesystem::path local = LocalPath(file_name);
    // The old file goes first; what is no file (a fifo, a socket, a folder) stays and answers False,
    // a device (/dev/null) or a descriptor (/dev/stdout) stays and takes the bytes.
    if (local.empty()) throw EFileError(CannotCreate(file_name));
    if (!RemoveOldFileChecked(local)) return false;
    const FileWriteResult written = WriteFileChecked(local, bytes);
    if (written.failure == FileWriteResult::Failure::kCreate) {
        if (written.not_regular) return false;  // put there meanwhile
        throw EFileError(CannotCreate(file_name));
    }
    if (!written) {
        // What a full disk let through is no copy of the table.
        if (NamesRegularFile(local)) RemoveOldFileChecked(local);
        return false;
    }
    if (!NamesRegularFile(local)) return true;
    return FileExistsEx(file_name) && MemFileSize(file_name) == static_cast<int64_t>(bytes.size());
}

std::string ReadFileBytes(std::string_view file_name) {
    const std::filesystem::path local = LocalPath(file_name);
    std::string bytes;
    if (local.empty()) throw EFileError(CannotOpen(file_name));
    const FileReadResult read = ReadFileChecked(local, bytes);
    if (read.failure == FileReadResult::Failure::kStopped) throw EReadStopped();
    if (!read) throw EFileError(CannotOpen(file_name));
    return bytes;
}

bool MemTable::FieldSaveToFile(std::string_view field, std::string_view file_name) {
    const int i = FindField(field);
    if (i < 0) return false;
    return ReplaceFileWith(file_name, BlobBytes(i));
}

bool MemTable::FieldLoadFromFile(std::string_view field, std::string_view file_name) {
    const int i = FindField(field);
    if (i < 0) return false;
    SetValue(i, Variant(ReadFileBytes(file_name)));
    return true;
}

}  // namespace orvix::scripting
