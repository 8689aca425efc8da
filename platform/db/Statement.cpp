/*
 * Runs SQL text against Firebird through the DSQL calls of its C API. Named parameters are
 * rewritten to the "?" marks the engine knows, each Param keeping the positions it fills. Prepare
 * sizes two XSQLDA descriptors: the output one points into the Field buffers, the input one is
 * filled from the Params at each execution. ExecQuery binds, executes and loads the first row,
 * Next overwrites the same buffers with the following one, and the Field getters convert whatever
 * row is current. Close ends the cursor but keeps the prepared handle; Unprepare drops both.
 */
#include "platform/db/Statement.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>

#include "platform/db/AsciiText.h"
#include "platform/db/Database.h"
#include "platform/db/FbApi.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Ascii.h"

namespace orvix::db {

namespace detail {

// Splits milliseconds since 1899-12-30 into the engine's day number and time of day. The time
// counts units of 100 microseconds, so a millisecond is ten of them: noon is 43,200,000 ms, stored
// as 432,000,000.
ISC_TIMESTAMP ToTimestamp(TDateTime value) {
    int64_t ms = DateTimeToMSecs(value);
    int64_t days = ms / 86400000LL;
    int64_t rest = ms % 86400000LL;
    // C++ division rounds toward zero, so an instant before the epoch leaves a negative remainder,
    // which a time of day cannot be. With ms = -1, days 0 and rest -1 become days -1 and rest
    // 86,399,999: 23:59:59.999 of the day before.
    if (rest < 0) {
        rest += 86400000LL;
        --days;
    }
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(days + kIscDateOf18991230);
    ts.timestamp_time = static_cast<ISC_TIME>(rest * 10);
    return ts;
}

TDateTime FromTimestamp(ISC_DATE date, ISC_TIME time) {
    int64_t days = static_cast<int64_t>(date) - kIscDateOf18991230;
    double frac = static_cast<double>(time / 10) / kMSecsPerDay;  // 100 us units, kept to the millisecond
    // In a TDateTime the fraction is the time of day whatever the sign of the day. Day -1 at 06:00
    // is therefore -1.25; adding the fraction would give -0.75, which reads as 18:00 on day 0.
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

}  // namespace detail

namespace {

bool IsIdentStart(char c) { return IsAsciiLetter(c) || c == '_'; }
// A "$" may follow but not start a name, which lets parameters be named after system columns such
// as RDB$RELATION_NAME.
bool IsIdentChar(char c) { return IsIdentStart(c) || IsAsciiDigit(c) || c == '$'; }

// Gives 1 for zero or a negative n. The result fits int64_t up to n = 18.
int64_t Pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

std::string FormatDouble(double v) {
    // 15 significant digits like Delphi's FloatToStr, with a full stop.
    char buf[64];
    // to_chars ignores the locale, so the decimal separator cannot turn into a comma. Fifteen
    // digits hide binary rounding: 0.1 + 0.2 gives 0.3. Very large or small values come out with
    // an exponent.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

// Writes a NUMERIC or DECIMAL value exactly, from its raw integer and a scale that is negative for
// decimal places, without passing through double.
std::string FormatScaled(int64_t raw, int scale) {
    if (scale >= 0) return std::to_string(raw * Pow10(scale));
    bool negative = raw < 0;
    // The magnitude is taken in unsigned arithmetic because the smallest int64_t has no positive
    // counterpart.
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    std::string digits = std::to_string(mag);
    size_t places = static_cast<size_t>(-scale);
    // Pads so that at least one digit stands before the point. Raw -5 with scale -2: "5" gets two
    // zeros to make "005", the point goes in at index 1, and the result is "-0.05".
    if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, ".");
    return negative ? "-" + digits : digits;
}

// Expects 0 to 99; a larger v would yield a character that is not a digit.
std::string TwoDigits(int v) {
    char b[3] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0};
    return b;
}

std::string FormatDate(TDateTime dt) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string FormatTime(TDateTime dt) {
    int h, n, s, z;
    DecodeTime(dt, h, n, s, z);
    std::string t = TwoDigits(h) + ":" + TwoDigits(n) + ":" + TwoDigits(s);
    // Milliseconds are written only when there are some, so whole seconds stay as "12:30:00" and
    // others read "12:30:00.250".
    if (z) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", z);
        t += buf;
    }
    return t;
}

// Being noreturn, it can end a branch of a getter that must return a value.
[[noreturn]] void ConversionError(const std::string& field, const char* to) {
    throw EDatabaseError("Cannot convert the value of field \"" + field + "\" to " + to);
}

// A text column read as a number: the whole text, blanks around it aside, must be the number.
template <typename T>
T ParseNumberText(const std::string& text, const std::string& field, const char* to) {
    std::string t = detail::Trim(text);
    T v{};
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars stops at the first character it cannot use, so the end pointer has to be checked
    // too: "12abc" and, for an integer, "12.5" are refused rather than cut to 12. Out-of-range
    // numbers are refused through r.ec.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) ConversionError(field, to);
    return v;
}

// Translates the engine's statement type code, which ExecQuery later uses to choose how to
// execute. Firebird reports INSERT ... RETURNING as a procedure call, so such a statement arrives
// as ExecProcedure.
StatementType MapType(int code) {
    switch (code) {
        case isc_info_sql_stmt_select:
            return StatementType::Select;
        case isc_info_sql_stmt_insert:
            return StatementType::Insert;
        case isc_info_sql_stmt_update:
            return StatementType::Update;
        case isc_info_sql_stmt_delete:
            return StatementType::Delete;
        case isc_info_sql_stmt_ddl:
            return StatementType::DDL;
        case isc_info_sql_stmt_get_segment:
            return StatementType::GetSegment;
        case isc_info_sql_stmt_put_segment:
            return StatementType::PutSegment;
        case isc_info_sql_stmt_exec_procedure:
            return StatementType::ExecProcedure;
        case isc_info_sql_stmt_start_trans:
            return StatementType::StartTransaction;
        case isc_info_sql_stmt_commit:
            return StatementType::Commit;
        case isc_info_sql_stmt_rollback:
            return StatementType::Rollback;
        case isc_info_sql_stmt_select_for_upd:
            return StatementType::SelectForUpdate;
        case isc_info_sql_stmt_set_generator:
            return StatementType::SetGenerator;
        case isc_info_sql_stmt_savepoint:
            return StatementType::Savepoint;
        // A code with no case here becomes Unknown, which ExecQuery runs as a plain statement
        // without a result row.
        default:
            return StatementType::Unknown;
    }
}

}  // namespace

// An XSQLDA with room for n variables, plus what the bind of one execution needs to keep alive.
struct Statement::Sqlda {
    explicit Sqlda(int n) { Resize(n); }
    // Discards the old contents, so a descriptor must be described again after it has grown.
    void Resize(int n) {
        // XSQLDA has one XSQLVAR built in, so room for fewer than one makes no sense, even for a
        // statement without columns or parameters.
        if (n < 1) n = 1;
        storage.assign(XSQLDA_LENGTH(n), 0);
        get()->version = SQLDA_VERSION1;
        get()->sqln = static_cast<ISC_SHORT>(n);
    }
    XSQLDA* get() { return reinterpret_cast<XSQLDA*>(storage.data()); }
    std::vector<char> storage;

    // Input side: the described type of each position, and per-execution values.
    struct Described {
        short type, sub_type, scale, length;
    };
    // Storage that an XSQLVAR's sqldata and sqlind point into. It has to stay in place until the
    // execute call has returned, so the slots vector must not grow between binding and executing.
    struct Slot {
        ISC_QUAD quad{};
        ISC_TIMESTAMP ts{};
        int64_t integer = 0;
        double number = 0;
        short indicator = 0;
        std::vector<char> null_buffer;
    };
    std::vector<Described> described;
    std::vector<Slot> slots;
};

// ---- Field ----

const char* Field::Data() const {
    // Gate for the value getters: after the end, after Close or before the first execution the
    // buffer may hold stale bytes, so reading raises instead. The returned pointer shows the
    // current row only, since the next fetch writes to the same place.
    if (!owner_ || !owner_->has_row_) throw EDatabaseError("No current record for field \"" + alias_ + "\"");
    return buffer_.data();
}

bool Field::IsNull() const {
    // Called for its check alone: without a current row the indicator means nothing.
    Data();
    return indicator_ < 0;
}

// The raw integer as stored, before the scale is applied: 12.34 in a NUMERIC(9,2) gives 1234. The
// default branch serves 64-bit columns, so callers must have checked that the type is an integer
// one.
int64_t Field::ScaledInt() const {
    const char* p = Data();
    switch (type_) {
        case sqltype::kShort: {
            int16_t v;
            // The buffer is plain char storage, so values are copied out rather than read through
            // a cast pointer.
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case sqltype::kLong: {
            int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        default: {
            int64_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

int64_t Field::AsInt64() const {
    // Null reads as 0 here and as an empty string, 0.0 or a zero date in the other getters; a
    // caller who must tell them apart asks IsNull first.
    if (IsNull()) return 0;
    const char* p = Data();
    switch (type_) {
        case sqltype::kShort:
        case sqltype::kLong:
        case sqltype::kInt64: {
            int64_t v = ScaledInt();
            // Integer division drops the decimals toward zero: raw 1299 with scale -2 gives 12,
            // and raw -1299 gives -12.
            if (scale_ < 0) return v / Pow10(-scale_);
            return v * Pow10(scale_);
        }
        case sqltype::kFloat:
        case sqltype::kDouble:
        case sqltype::kDFloat: {
            double d = AsDouble();
            // The bound lies just under 2^63, past which the cast would be undefined. Written as a
            // negated "less than", the test also catches NaN, for which every ordered comparison
            // is false.
            if (!(std::fabs(d) < 9.2e18)) ConversionError(alias_, "an integer");
            return static_cast<int64_t>(std::trunc(d));
        }
        case sqltype::kBoolean:
            return *p ? 1 : 0;
        case sqltype::kText:
        case sqltype::kVarying:
            return ParseNumberText<int64_t>(AsString(), alias_, "an integer");
        default:
            ConversionError(alias_, "an integer");
    }
}

int32_t Field::AsInteger() const {
    int64_t v = AsInt64();
    // Checked before narrowing, so a value too large raises an error instead of wrapping round.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        ConversionError(alias_, "a 32-bit integer");
    return static_cast<int32_t>(v);
}

double Field::AsDouble() const {
    if (IsNull()) return 0;
    const char* p = Data();
    switch (type_) {
        case sqltype::kShort:
        case sqltype::kLong:
        case sqltype::kInt64: {
            double v = static_cast<double>(ScaledInt());
            // Divides by the whole power of ten, which double holds exactly, rather than
            // multiplying by 0.01 or the like, which it does not: raw 1299 with scale -2 gives the
            // double nearest to 12.99.
            return scale_ < 0 ? v / static_cast<double>(Pow10(-scale_)) : v * static_cast<double>(Pow10(scale_));
        }
        case sqltype::kFloat: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return f;
        }
        case sqltype::kDouble:
        case sqltype::kDFloat: {
            double d;
            std::memcpy(&d, p, sizeof d);
            return d;
        }
        case sqltype::kBoolean:
            return *p ? 1 : 0;
        case sqltype::kTimestamp:
        case sqltype::kDate:
        case sqltype::kTime:
            // A date read as a number is its count of days. AsDateTime in turn calls AsDouble for
            // numeric columns; the two never loop because neither passes on a type that the other
            // passes back.
            return AsDateTime();
        case sqltype::kText:
        case sqltype::kVarying:
            return ParseNumberText<double>(AsString(), alias_, "a number");
        default:
            ConversionError(alias_, "a number");
    }
}

// Null is false, and a text column must hold an integer: "1" is true, while the word "TRUE" raises
// a conversion error.
bool Field::AsBoolean() const { return AsInt64() != 0; }

std::string Field::AsString() const {
    if (IsNull()) return std::string();
    const char* p = Data();
    switch (type_) {
        case sqltype::kText:
            // A CHAR column is returned at its full described length, trailing pad blanks
            // included.
            return std::string(p, static_cast<size_t>(length_));
        case sqltype::kVarying: {
            // A VARCHAR buffer starts with a two-byte length and the text follows it; bytes past
            // that length may be left over from an earlier, longer row.
            uint16_t n;
            std::memcpy(&n, p, sizeof n);
            return std::string(p + 2, n);
        }
        case sqltype::kShort:
        case sqltype::kLong:
        case sqltype::kInt64:
            return FormatScaled(ScaledInt(), scale_);
        case sqltype::kFloat:
        case sqltype::kDouble:
        case sqltype::kDFloat:
            return FormatDouble(AsDouble());
        case sqltype::kBoolean:
            return *p ? "TRUE" : "FALSE";
        case sqltype::kTimestamp:
            return FormatDate(AsDateTime()) + " " + FormatTime(AsDateTime());
        case sqltype::kDate:
            return FormatDate(AsDateTime());
        case sqltype::kTime:
            return FormatTime(AsDateTime());
        case sqltype::kBlob: {
            // A blob column holds only an id, and the contents are fetched here through a
            // transaction. owner_ cannot be null at this point, because IsNull above would have
            // thrown.
            if (!owner_->transaction_ || !owner_->database_) throw EDatabaseError("Blob read without a transaction");
            BlobReader reader(*owner_->database_, *owner_->transaction_, AsBlobId());
            return reader.ReadAll();
        }
        default:
            ConversionError(alias_, "text");
    }
}

TDateTime Field::AsDateTime() const {
    if (IsNull()) return 0;
    const char* p = Data();
    switch (type_) {
        case sqltype::kTimestamp: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            return detail::FromTimestamp(ts.timestamp_date, ts.timestamp_time);
        }
        case sqltype::kDate: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            // A DATE has no time part, so it becomes midnight of that day.
            return detail::FromTimestamp(d, 0);
        }
        case sqltype::kTime: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            // A TIME alone is a bare day fraction: 06:00 is 216,000,000 units, or 21,600,000 ms,
            // giving 0.25.
            return static_cast<double>(t / 10) / kMSecsPerDay;
        }
        case sqltype::kShort:
        case sqltype::kLong:
        case sqltype::kInt64:
        case sqltype::kFloat:
        case sqltype::kDouble:
        case sqltype::kDFloat:
            return AsDouble();
        default:
            ConversionError(alias_, "a date and time");
    }
}

BlobId Field::AsBlobId() const {
    // The type is tested before the row, so asking a non-blob column for an id raises the
    // conversion error even when no row is current.
    if (type_ != sqltype::kBlob) ConversionError(alias_, "a blob id");
    if (IsNull()) return BlobId{};
    ISC_QUAD q;
    std::memcpy(&q, Data(), sizeof q);
    return BlobId{q.gds_quad_high, q.gds_quad_low};
}

// Blobs go to the stream through the reader instead of being built up as one string first. Other
// columns are written as AsString shows them, and a null writes nothing.
void Field::SaveToStream(std::ostream& out) const {
    if (type_ != sqltype::kBlob) {
        out << AsString();
        return;
    }
    if (IsNull()) return;
    if (!owner_->transaction_ || !owner_->database_) throw EDatabaseError("Blob read without a transaction");
    BlobReader reader(*owner_->database_, *owner_->transaction_, AsBlobId());
    reader.CopyTo(out);
}

// ---- Param ----

void Param::SetNull() {
    kind_ = Kind::Null;
    text_.clear();
    stream_ = nullptr;
}
void Param::SetInt64(int64_t value) {
    SetNull();
    kind_ = Kind::Int64;
    int_ = value;
}
void Param::SetDouble(double value) {
    SetNull();
    kind_ = Kind::Double;
    double_ = value;
}
void Param::SetString(std::string value) {
    SetNull();
    kind_ = Kind::Text;
    text_ = std::move(value);
}
void Param::SetDateTime(TDateTime value) {
    SetNull();
    kind_ = Kind::DateTime;
    // Shares double_ with SetDouble; kind_ alone tells BindInput whether the number is a date.
    double_ = value;
}
void Param::SetBlobFromStream(std::istream& in) {
    SetNull();
    kind_ = Kind::Stream;
    // Only the address is kept. The stream is read during ExecQuery, so it must live until then,
    // and a second execution needs it set again or rewound.
    stream_ = &in;
}
void Param::SetBlobId(BlobId id) {
    SetNull();
    kind_ = Kind::BlobIdent;
    blob_ = id;
}

// ---- Statement ----

Statement::Statement(Database& database, Transaction& transaction, std::string sql)
    : database_(&database), transaction_(&transaction) {
    // A null database_ or transaction_ later means that object has gone, which is why the
    // destructor, Close and RequireReady test the pointers.
    database_->Register(this);
    transaction_->Register(this);
    SetSQL(std::move(sql));
}

Statement::~Statement() {
    // Comes first, because dropping the engine's handle still needs the database.
    Unprepare();
    if (transaction_) transaction_->Unregister(this);
    if (database_) database_->Unregister(this);
}

void Statement::SetTransaction(Transaction& transaction) {
    if (&transaction == transaction_) return;
    // An open cursor belongs to the old transaction and cannot be carried over. The prepared
    // handle belongs to the connection, so it is kept.
    Close();
    if (transaction_) transaction_->Unregister(this);
    transaction_ = &transaction;
    transaction_->Register(this);
}

void Statement::SetSQL(std::string sql) {
    // The descriptors in in_ were sized for the old text's positions, so they go before
    // ParseParams recounts them. Parameter values are lost as well, and references obtained from
    // Params or ParamByName become invalid.
    Unprepare();
    sql_ = std::move(sql);
    ParseParams();
}

void Statement::SetParamCheck(bool check) {
    if (check == param_check_) return;
    Unprepare();
    param_check_ = check;
    ParseParams();
}

void Statement::ParseParams() {
    params_.clear();
    positions_ = 0;
    if (!param_check_) {
        // With checking off the text is passed on untouched, as needed for CREATE TRIGGER or
        // CREATE PROCEDURE, whose bodies use ":name" for their own variables. positions_ stays 0,
        // so Prepare rejects such a text if it contains a "?".
        processed_sql_ = sql_;
        return;
    }
    processed_sql_ = Preprocess(sql_, params_, positions_);
}

// Needs no connection. Names come in order of first appearance, repeated ones once, and bare "?"
// marks are left out.
std::vector<std::string> Statement::ParamNames(std::string_view sql) {
    std::vector<Param> params;
    int positions = 0;
    Preprocess(sql, params, positions);
    std::vector<std::string> names;
    for (const Param& p : params)
        if (!p.name_.empty()) names.push_back(p.name_);
    return names;
}

// Copies the text while turning parameters into "?" and noting where each one goes. "a = :x or b =
// ? or c = :X" becomes "a = ? or b = ? or c = ?" with two params: x at positions 0 and 2, and an
// unnamed one at position 1. A param's index is therefore not its position.
std::string Statement::Preprocess(std::string_view s, std::vector<Param>& params, int& positions) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    auto add_position = [&](std::string name) {
        Param* target = nullptr;
        if (!name.empty())
            for (auto& p : params)
                if (AsciiSameText(p.name_, name)) target = &p;
        // An unnamed "?" skips the search above and gets a param of its own each time; a name seen
        // before, in whatever case, only gains another position.
        if (!target) {
            params.emplace_back();
            target = &params.back();
            target->name_ = std::move(name);
        }
        target->positions_.push_back(positions++);
        out.push_back('?');
    };
    while (i < n) {
        char c = s[i];
        if (c == '\'' || c == '"') {  // a string (or, in dialect 3, a quoted name): copied whole
            size_t j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    // A doubled quote stands for one quote inside the literal, so 'it''s :x' is a
                    // single string and its ":x" is no parameter.
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal runs to the end of the text, leaving the syntax error for
            // the engine to report.
            size_t end = j < n ? j + 1 : n;
            out.append(s, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // The newline itself is left for the next round, which copies it like any other
            // character.
            size_t j = s.find('\n', i);
            size_t end = j == std::string::npos ? n : j;
            out.append(s, i, end - i);
            i = end;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t j = s.find("*/", i + 2);
            size_t end = j == std::string::npos ? n : j + 2;
            out.append(s, i, end - i);
            i = end;
        } else if (c == '?') {
            add_position(std::string());
            ++i;
        } else if (c == ':' && i + 1 < n && IsIdentStart(s[i + 1])) {
            // A colon followed by anything but a letter, an underscore or a double quote is copied
            // as it is.
            size_t j = i + 1;
            while (j < n && IsIdentChar(s[j])) ++j;
            add_position(std::string(s.substr(i + 1, j - i - 1)));
            i = j;
        } else if (c == ':' && i + 2 < n && s[i + 1] == '"') {
            // The form :"name" allows characters that a plain name cannot hold. Without a closing
            // quote the rest of the text is copied unchanged.
            size_t j = s.find('"', i + 2);
            if (j == std::string::npos) {
                out.append(s, i, n - i);
                i = n;
            } else {
                add_position(std::string(s.substr(i + 2, j - i - 2)));
                i = j + 1;
            }
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

Param& Statement::Params(int index) {
    if (index < 0 || index >= ParamCount())
        throw EDatabaseError("Parameter index out of range: " + std::to_string(index));
    return params_[static_cast<size_t>(index)];
}

// Ignores ASCII case, as Preprocess does when it merges names, and skips unnamed params, so an
// empty name finds nothing.
Param* Statement::FindParam(std::string_view name) {
    for (auto& p : params_)
        if (!p.name_.empty() && AsciiSameText(p.name_, name)) return &p;
    return nullptr;
}

Param& Statement::ParamByName(std::string_view name) {
    Param* p = FindParam(name);
    if (!p) throw EDatabaseError("Parameter \"" + std::string(name) + "\" not found");
    return *p;
}

const Field& Statement::Fields(int index) const {
    if (index < 0 || index >= FieldCount()) throw EDatabaseError("Field index out of range: " + std::to_string(index));
    return fields_[static_cast<size_t>(index)];
}

// Matches the column's alias, not its table column name. When two columns share an alias, the
// first one wins.
const Field* Statement::FindField(std::string_view name) const {
    for (const auto& f : fields_)
        if (AsciiSameText(f.alias_, name)) return &f;
    return nullptr;
}

const Field& Statement::FieldByName(std::string_view name) const {
    const Field* f = FindField(name);
    if (!f) throw EDatabaseError("Field \"" + std::string(name) + "\" not found");
    return *f;
}

void Statement::RequireReady() {
    // The pointers are tested before they are used by the checks below.
    if (!database_) throw EDatabaseError("The statement's database no longer exists");
    if (!transaction_) throw EDatabaseError("The statement's transaction no longer exists");
    if (!database_->Connected()) throw EDatabaseError("Database not connected");
    if (!transaction_->Active()) throw EDatabaseError("Transaction is not active");
}

bool Statement::Prepared() const { return prepared_; }

void Statement::Prepare() {
    // Runs even when the statement is already prepared, so a successful return also means that the
    // transaction is active.
    RequireReady();
    if (prepared_) return;
    if (detail::Trim(sql_).empty()) throw EDatabaseError("Empty SQL statement");
    detail::Status st;
    // A handle may remain from an attempt that failed after this point; it is used again rather
    // than allocated anew.
    if (!handle_) {
        isc_dsql_allocate_statement(st.get(), database_->HandlePtr(), &handle_);
        detail::Check(st);
    }
    const unsigned short dialect = static_cast<unsigned short>(database_->SqlDialect());
    // Sixteen columns cover many queries in one call; wider ones are described a second time
    // below.
    out_ = std::make_unique<Sqlda>(16);
    isc_dsql_prepare(st.get(), transaction_->HandlePtr(), &handle_, 0, processed_sql_.c_str(), dialect, out_->get());
    detail::Check(st);
    ++prepare_count_;

    static const char type_item[] = {isc_info_sql_stmt_type};
    unsigned char info[16];
    // The reply is one item byte, a two-byte length and then the value, which is why the length is
    // read at offset 1 and the value at offset 3.
    isc_dsql_sql_info(st.get(), &handle_, sizeof type_item, type_item, sizeof info, reinterpret_cast<char*>(info));
    detail::Check(st);
    type_ = StatementType::Unknown;
    if (info[0] == isc_info_sql_stmt_type) {
        int len = static_cast<int>(detail::ReadInfoInt(info + 1, 2));
        type_ = MapType(static_cast<int>(detail::ReadInfoInt(info + 3, len)));
    }

    // sqld is the number of columns the statement has, sqln the number there is room for. With 20
    // columns against 16, the descriptor grows to 20 and is described again, since Resize has
    // cleared it.
    if (out_->get()->sqld > out_->get()->sqln) {
        out_->Resize(out_->get()->sqld);
        isc_dsql_describe(st.get(), &handle_, dialect, out_->get());
        detail::Check(st);
    }
    DescribeOutput();

    in_ = std::make_unique<Sqlda>(positions_ > 0 ? positions_ : 1);
    isc_dsql_describe_bind(st.get(), &handle_, dialect, in_->get());
    detail::Check(st);
    if (in_->get()->sqld > in_->get()->sqln) {
        in_->Resize(in_->get()->sqld);
        isc_dsql_describe_bind(st.get(), &handle_, dialect, in_->get());
        detail::Check(st);
    }
    XSQLDA* in = in_->get();
    if (in->sqld != positions_) {
        // Saved first, because Unprepare frees the descriptor that in points to and the message
        // still needs the count.
        int described = in->sqld;
        Unprepare();
        throw EDatabaseError("The statement takes " + std::to_string(described) + " parameters, its text names " +
                             std::to_string(positions_));
    }
    // BindInput overwrites the types and lengths in the XSQLVARs with those of the values it
    // sends. The engine's own description is kept apart so that later executions still see the
    // real target types.
    in_->described.clear();
    for (int i = 0; i < in->sqld; ++i) {
        const XSQLVAR& v = in->sqlvar[i];
        // The lowest bit of sqltype only says whether the value may be null; it is masked off so
        // that types compare directly with the sqltype constants.
        in_->described.push_back({static_cast<short>(v.sqltype & ~1), v.sqlsubtype, v.sqlscale, v.sqllen});
    }
    in_->slots.assign(static_cast<size_t>(in->sqld), {});
    // Set last: if a step above throws, the statement still counts as unprepared and the next call
    // starts again.
    prepared_ = true;
}

// Gives the engine's type for the param's first position, or 0 when that is unknown: not prepared,
// index out of range or no position. A name used in several places may have another type in the
// others.
int Statement::ParamSqlType(int index) const {
    if (!prepared_ || !in_ || index < 0 || index >= ParamCount()) return 0;
    const Param& p = params_[static_cast<size_t>(index)];
    if (p.positions_.empty()) return 0;
    const auto pos = static_cast<size_t>(p.positions_.front());
    return pos < in_->described.size() ? in_->described[pos].type : 0;
}

void Statement::DescribeOutput() {
    XSQLDA* out = out_->get();
    fields_.clear();
    fields_.resize(static_cast<size_t>(out->sqld));
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        Field& f = fields_[static_cast<size_t>(i)];
        f.owner_ = this;
        f.type_ = v.sqltype & ~1;
        f.nullable_ = (v.sqltype & 1) != 0;
        f.sub_type_ = v.sqlsubtype;
        f.scale_ = v.sqlscale;
        f.length_ = v.sqllen;
        f.alias_.assign(v.aliasname, static_cast<size_t>(v.aliasname_length));
        f.field_.assign(v.sqlname, static_cast<size_t>(v.sqlname_length));
        f.relation_.assign(v.relname, static_cast<size_t>(v.relname_length));
        // sqllen leaves out the two-byte length in front of a VARCHAR, so room for it is added.
        size_t size = static_cast<size_t>(v.sqllen) + (f.type_ == sqltype::kVarying ? 2 : 0);
        // At least eight bytes, enough for the widest fixed-size value the getters copy out.
        f.buffer_.assign(size < 8 ? 8 : size, 0);
    }
    // Buffers are final only once the vector is: point the descriptors at them now.
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        Field& f = fields_[static_cast<size_t>(i)];
        v.sqltype = static_cast<ISC_SHORT>(v.sqltype | 1);  // always report NULL through the indicator
        v.sqldata = f.buffer_.data();
        v.sqlind = &f.indicator_;
    }
}

// Describes each value to the engine in its own type and leaves the conversion to the column's
// type to the engine. It runs anew at every execution, because a param may have changed its kind
// since the last one.
void Statement::BindInput() {
    XSQLDA* in = in_->get();
    for (auto& p : params_) {
        // A blob made from a parameter's value is made once, for all places that name it (a
        // stream can be read only once).
        std::optional<BlobId> made_blob;
        for (int pos : p.positions_) {
            XSQLVAR& v = in->sqlvar[pos];
            const auto& d = in_->described[static_cast<size_t>(pos)];
            auto& slot = in_->slots[static_cast<size_t>(pos)];
            slot.indicator = 0;
            v.sqlind = &slot.indicator;
            // Reset because a null bound here last time left the column's scale behind. With scale
            // 0, an integer 5 sent to a NUMERIC(9,2) means 5.00, not 0.05.
            v.sqlscale = 0;
            v.sqlsubtype = 0;
            auto bind_int64 = [&](int64_t value) {
                slot.integer = value;
                v.sqltype = SQL_INT64 | 1;
                v.sqllen = sizeof(int64_t);
                v.sqldata = reinterpret_cast<char*>(&slot.integer);
            };
            auto bind_double = [&](double value) {
                slot.number = value;
                v.sqltype = SQL_DOUBLE | 1;
                v.sqllen = sizeof(double);
                v.sqldata = reinterpret_cast<char*>(&slot.number);
            };
            auto bind_blob = [&](BlobId id) {
                slot.quad.gds_quad_high = id.high;
                slot.quad.gds_quad_low = id.low;
                v.sqltype = SQL_BLOB | 1;
                v.sqlsubtype = d.sub_type;
                v.sqllen = sizeof(ISC_QUAD);
                v.sqldata = reinterpret_cast<char*>(&slot.quad);
            };
            auto new_blob = [&](const std::function<void(BlobWriter&)>& fill) {
                if (!made_blob) {
                    BlobWriter w(*database_, *transaction_, d.sub_type);
                    fill(w);
                    made_blob = w.Close();
                }
                return *made_blob;
            };
            const bool to_blob = d.type == sqltype::kBlob;
            switch (p.kind_) {
                case Param::Kind::Null:
                    // Nulls are sent in the column's own type with a zeroed buffer; the two extra
                    // bytes are for the length prefix of a VARCHAR. The indicator of -1 is what
                    // makes the value null.
                    slot.null_buffer.assign(static_cast<size_t>(d.length) + 2, 0);
                    v.sqltype = static_cast<ISC_SHORT>(d.type | 1);
                    v.sqlsubtype = d.sub_type;
                    v.sqlscale = d.scale;
                    v.sqllen = d.length;
                    v.sqldata = slot.null_buffer.data();
                    slot.indicator = -1;
                    break;
                case Param::Kind::Int64:
                    bind_int64(p.int_);
                    break;
                case Param::Kind::Double:
                    bind_double(p.double_);
                    break;
                case Param::Kind::DateTime:
                    if (d.type == sqltype::kDouble || d.type == sqltype::kFloat || d.type == sqltype::kDFloat) {
                        bind_double(p.double_);  // a TDateTime is a number of days: day fractions as they are
                        break;
                    }
                    // Sent as a full timestamp even when the target is a DATE or TIME; the engine
                    // converts it.
                    slot.ts = detail::ToTimestamp(p.double_);
                    v.sqltype = SQL_TIMESTAMP | 1;
                    v.sqllen = sizeof(ISC_TIMESTAMP);
                    v.sqldata = reinterpret_cast<char*>(&slot.ts);
                    break;
                case Param::Kind::Text:
                    if (to_blob) {
                        bind_blob(new_blob([&](BlobWriter& w) { w.Write(p.text_); }));
                    } else {
                        // sqllen is a signed 16-bit number, so 32767 is the longest text it can
                        // describe.
                        if (p.text_.size() > 32767)
                            throw EDatabaseError("Text of parameter \"" + p.name_ + "\" is longer than 32767 bytes");
                        v.sqltype = SQL_TEXT | 1;
                        // Text columns keep their character set; for other targets the text is
                        // converted from plain bytes.
                        if (d.type == sqltype::kText || d.type == sqltype::kVarying) v.sqlsubtype = d.sub_type;
                        v.sqllen = static_cast<ISC_SHORT>(p.text_.size());
                        // Points into the param's own string without copying, so the param must
                        // stay unchanged until the execute call returns.
                        v.sqldata = p.text_.data();
                    }
                    break;
                case Param::Kind::Stream:
                    if (!to_blob) throw EDatabaseError("Parameter \"" + p.name_ + "\" is not a blob");
                    bind_blob(new_blob([&](BlobWriter& w) { w.CopyFrom(*p.stream_); }));
                    break;
                case Param::Kind::BlobIdent:
                    bind_blob(p.blob_);
                    break;
            }
        }
    }
}

// Prepares on demand, so asking for the type can raise the same errors as Prepare.
StatementType Statement::Type() {
    if (!prepared_) Prepare();
    return type_;
}

void Statement::ExecQuery() {
    RequireReady();
    if (!prepared_) Prepare();
    // The engine refuses to execute a statement whose cursor is still open, so running a query
    // again closes the earlier result first.
    Close();
    BindInput();
    const unsigned short dialect = static_cast<unsigned short>(database_->SqlDialect());
    XSQLDA* in = positions_ > 0 ? in_->get() : nullptr;
    detail::Status st;
    switch (type_) {
        case StatementType::Select:
        case StatementType::SelectForUpdate:
            // No output descriptor is passed: that makes the engine open a cursor, and the rows
            // come through isc_dsql_fetch.
            isc_dsql_execute2(st.get(), transaction_->HandlePtr(), &handle_, dialect, in, nullptr);
            detail::Check(st);
            // Has to be set before Next, which otherwise treats the statement as being at its end.
            // Afterwards either the first row is current or Eof is true.
            open_ = true;
            eof_ = false;
            Next();
            break;
        case StatementType::ExecProcedure:
            // The single result row is written straight into the field buffers by this call and no
            // cursor is opened. open_ stays false, so a following Next simply ends the result.
            isc_dsql_execute2(st.get(), transaction_->HandlePtr(), &handle_, dialect, in,
                              fields_.empty() ? nullptr : out_->get());
            detail::Check(st);
            has_row_ = !fields_.empty();
            eof_ = fields_.empty();
            break;
        case StatementType::StartTransaction:
        case StatementType::Commit:
        case StatementType::Rollback:
            throw EDatabaseError("Transaction statements are not executed as SQL; use Transaction instead");
        default:
            isc_dsql_execute(st.get(), transaction_->HandlePtr(), &handle_, dialect, in);
            detail::Check(st);
            has_row_ = false;
            eof_ = true;
            break;
    }
}

void Statement::Next() {
    if (!open_ || eof_) {
        eof_ = true;
        has_row_ = false;
        return;
    }
    detail::Status st;
    ISC_STATUS rc =
        isc_dsql_fetch(st.get(), &handle_, static_cast<unsigned short>(database_->SqlDialect()), out_->get());
    // 100 is how fetch reports the end of the rows, not an error. open_ stays true, so Close still
    // releases the cursor.
    if (rc == 100) {
        eof_ = true;
        has_row_ = false;
        return;
    }
    if (rc != 0) {
        // The state is settled before Check throws, so a failed fetch does not leave the previous
        // row looking current.
        has_row_ = false;
        eof_ = true;
        detail::Check(st);
    }
    has_row_ = true;
}

void Statement::Close() noexcept {
    // The engine is called only while there is a cursor and a live connection; without them just
    // the local state is reset. A failure status is ignored, since this runs from the destructor
    // and must not throw.
    if (open_ && handle_ && database_ && database_->Connected()) {
        detail::Status st;
        isc_dsql_free_statement(st.get(), &handle_, DSQL_close);
    }
    CursorLost();
}

// Resets the local state without calling the engine. The fields remain described, but reading
// their values raises an error until a row is loaded again.
void Statement::CursorLost() noexcept {
    open_ = false;
    eof_ = true;
    has_row_ = false;
}

void Statement::Unprepare() noexcept {
    Close();
    if (handle_ && database_ && database_->Connected()) {
        detail::Status st;
        // DSQL_drop frees the statement itself, whereas DSQL_close in Close gives up only its
        // cursor.
        isc_dsql_free_statement(st.get(), &handle_, DSQL_drop);
    }
    Invalidate();
}

// Forgets the engine's side without contacting it. References to fields become invalid, while the
// params and their values survive, so the statement can be prepared and run again as it was.
void Statement::Invalidate() noexcept {
    CursorLost();
    handle_ = 0;
    prepared_ = false;
    fields_.clear();
    in_.reset();
    out_.reset();
}

int64_t Statement::RowsAffected() {
    if (!prepared_) return -1;
    static const char items[] = {isc_info_sql_records};
    unsigned char buf[64];
    detail::Status st;
    // The answer is nested: an outer item with its two-byte length, then one entry per kind of
    // count, each an item byte, a two-byte length and the value. Hence the start at buf + 3 below.
    isc_dsql_sql_info(st.get(), &handle_, sizeof items, items, sizeof buf, reinterpret_cast<char*>(buf));
    detail::Check(st);
    if (buf[0] != isc_info_sql_records) return -1;
    int64_t counts[4] = {0, 0, 0, 0};  // select, insert, update, delete
    const unsigned char* p = buf + 3;
    const unsigned char* end = buf + sizeof buf;
    while (p < end && *p != isc_info_end) {
        unsigned char item = *p++;
        int len = static_cast<int>(detail::ReadInfoInt(p, 2));
        p += 2;
        int64_t value = detail::ReadInfoInt(p, len);
        p += len;
        // The four item codes are consecutive in the order of the counts array, so the difference
        // serves as the index: the update count lands in counts[2].
        if (item >= isc_info_req_select_count && item <= isc_info_req_delete_count)
            counts[item - isc_info_req_select_count] = value;
    }
    switch (type_) {
        case StatementType::Insert:
            return counts[1];
        case StatementType::Update:
            return counts[2];
        case StatementType::Delete:
            return counts[3];
        case StatementType::Select:
        case StatementType::SelectForUpdate:
            return counts[0];
        default:
            // Procedures and INSERT ... RETURNING may change rows in several ways, so their
            // inserts, updates and deletes are added up.
            return counts[1] + counts[2] + counts[3];
    }
}

std::string Statement::Plan() {
    if (!prepared_) Prepare();
    static const char items[] = {isc_info_sql_get_plan};
    // The size is passed to the engine as a short, so it must not exceed 32767.
    std::vector<char> buf(16384);
    detail::Status st;
    isc_dsql_sql_info(st.get(), &handle_, sizeof items, items, static_cast<short>(buf.size()), buf.data());
    detail::Check(st);
    // If the reply does not begin with the plan item, as for a statement without a plan or one too
    // long for the buffer, the result is an empty string.
    if (static_cast<unsigned char>(buf[0]) != isc_info_sql_get_plan) return std::string();
    int len = static_cast<int>(detail::ReadInfoInt(reinterpret_cast<unsigned char*>(buf.data()) + 1, 2));
    // The engine begins the plan text with a line break, which the trim removes.
    return detail::Trim(std::string_view(buf.data() + 3, static_cast<size_t>(len)));
}

int64_t ScalarInt64(Database& database, Transaction& transaction, const std::string& sql, int64_t if_no_row) {
    Statement q(database, transaction, sql);
    q.ExecQuery();
    // if_no_row covers an empty result and a statement without columns. A row whose value is null
    // gives 0 instead, as AsInt64 does. The value is taken before Close, after which no row is
    // current.
    int64_t v = q.Eof() || q.FieldCount() == 0 ? if_no_row : q.Fields(0).AsInt64();
    q.Close();
    return v;
}

}  // namespace orvix::db
