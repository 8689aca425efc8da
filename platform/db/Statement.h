// One SQL statement with :NAME parameters, the counterpart of IBX's TIBSQL. Prepared and executed in
// the database's SQL dialect (1: DATE is a timestamp, NUMERIC(15,2) a double). Text is Windows-1250
// bytes in std::string, exactly as the connection (lc_ctype WIN1250) delivers it.
//
//   Statement q(db, tr, "SELECT NAZWA FROM ZWZADANIA WHERE ID = :ID OR IDNEXT = :ID");
//   q.ParamByName("ID").SetInteger(7);   // both occurrences
//   for (q.ExecQuery(); !q.Eof(); q.Next()) use(q.FieldByName("NAZWA").AsString());
//   q.Close();
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Blob.h"
#include "platform/rtl/DateTime.h"

namespace orvix::db {

class Database;
class Transaction;
class Statement;

enum class StatementType {
    Unknown = 0,
    Select,
    Insert,
    Update,
    Delete,
    DDL,
    GetSegment,
    PutSegment,
    ExecProcedure,
    StartTransaction,
    Commit,
    Rollback,
    SelectForUpdate,
    SetGenerator,
    Savepoint,
};

// SQL type codes as Firebird describes columns (the nullable bit cleared).
namespace sqltype {
inline constexpr int kVarying = 448;
inline constexpr int kText = 452;
inline constexpr int kDouble = 480;
inline constexpr int kFloat = 482;
inline constexpr int kLong = 496;
inline constexpr int kShort = 500;
inline constexpr int kTimestamp = 510;  // also dialect-1 DATE
inline constexpr int kBlob = 520;
inline constexpr int kDFloat = 530;
inline constexpr int kArray = 540;
inline constexpr int kQuad = 550;
inline constexpr int kTime = 560;
inline constexpr int kDate = 570;  // dialect-3 DATE
inline constexpr int kInt64 = 580;
inline constexpr int kBoolean = 32764;
inline constexpr int kNull = 32766;
}  // namespace sqltype

// A column of the current row, or an output value of an executed procedure.
// Conversions follow IBX: integers and numerics convert to each other by truncation, text converts
// to numbers when it holds one; reading a value when there is no current row raises.
class Field {
public:
    const std::string& Name() const { return alias_; }  // the select-list name (upper case unless quoted)
    const std::string& FieldName() const { return field_; }
    int SqlType() const { return type_; }
    int SqlSubType() const { return sub_type_; }  // blob sub-type; character set for text
    int SqlScale() const { return scale_; }
    int SqlLength() const { return length_; }
    bool IsNullable() const { return nullable_; }
    // The table (or view) the column comes from; empty for an expression.
    const std::string& RelationName() const { return relation_; }
    bool IsBlob() const { return type_ == sqltype::kBlob; }

    bool IsNull() const;
    int32_t AsInteger() const;  // NULL gives 0, like IBX
    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    // Text as stored (CHAR keeps its padding); numbers in C notation; a blob's whole content.
    std::string AsString() const;
    TDateTime AsDateTime() const;  // timestamp, date or time; a number is taken as a TDateTime
    BlobId AsBlobId() const;
    // A blob's content in segments (other types: AsString).
    void SaveToStream(std::ostream& out) const;

private:
    friend class Statement;
    const char* Data() const;
    int64_t ScaledInt() const;
    Statement* owner_ = nullptr;
    std::string alias_, field_, relation_;
    int type_ = 0, sub_type_ = 0, scale_ = 0, length_ = 0;
    bool nullable_ = false;
    std::vector<char> buffer_;
    short indicator_ = 0;
};

// A named input parameter; every occurrence of the name takes the value.
class Param {
public:
    const std::string& Name() const { return name_; }  // empty for a positional "?"
    bool IsNull() const { return kind_ == Kind::Null; }
    void Clear() { SetNull(); }
    void SetNull();
    void SetInteger(int32_t value) { SetInt64(value); }
    void SetInt64(int64_t value);
    void SetDouble(double value);
    // Windows-1250 text; for a blob parameter the bytes of a new blob.
    void SetString(std::string value);
    // A timestamp; a floating-point column (day fractions) takes the TDateTime number itself.
    void SetDateTime(TDateTime value);
    // Bytes for a new blob (the same as SetString).
    void SetBlob(std::string bytes) { SetString(std::move(bytes)); }
    // Streams into a new blob in segments at execution; the stream must live until then.
    void SetBlobFromStream(std::istream& in);
    void SetBlobId(BlobId id);

private:
    friend class Statement;
    friend class StoredProc;
    enum class Kind { Null, Int64, Double, Text, DateTime, Stream, BlobIdent };
    std::string name_;
    Kind kind_ = Kind::Null;
    int64_t int_ = 0;
    double double_ = 0;
    std::string text_;
    std::istream* stream_ = nullptr;
    BlobId blob_;
    std::vector<int> positions_;
};

class Statement {
public:
    Statement(Database& database, Transaction& transaction, std::string sql = {});
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Database& DB() const { return *database_; }
    Transaction& Trans() const { return *transaction_; }
    // Another transaction on the same database; closes an open cursor.
    void SetTransaction(Transaction& transaction);

    // Sets the text and unprepares. With parameter checking (the default) ":NAME" outside strings
    // and comments is a parameter; without it (scripts, PSQL bodies) the text goes as it is.
    void SetSQL(std::string sql);
    const std::string& SQL() const { return sql_; }
    void SetParamCheck(bool check);
    // The distinct ":NAME" parameters of a text, in the order they first appear, as SetSQL finds
    // them (strings and comments skipped); for callers that keep values before a statement exists.
    static std::vector<std::string> ParamNames(std::string_view sql);

    // Prepares in the database's dialect; needs an active transaction. ExecQuery prepares on demand.
    void Prepare();
    bool Prepared() const;
    // How often the server prepared a text for this statement: callers that keep a statement for
    // reuse show with it that a repeated text is not prepared again.
    uint64_t PrepareCount() const { return prepare_count_; }
    void Unprepare() noexcept;
    StatementType Type();
    std::string Plan();

    int ParamCount() const { return static_cast<int>(params_.size()); }
    Param& Params(int index);
    // Case-insensitive for unquoted names; raises when the text has no such parameter.
    Param& ParamByName(std::string_view name);
    Param* FindParam(std::string_view name);
    // The SQL type (sqltype::k...) the server described for parameter index after Prepare; 0
    // before it.
    int ParamSqlType(int index) const;

    // Executes. A select opens its cursor and fetches the first row (Eof() when none); an
    // executed procedure or a statement with RETURNING makes its outputs the current row.
    void ExecQuery();
    bool Eof() const { return eof_; }
    void Next();
    bool Open() const { return open_; }
    void Close() noexcept;
    // Rows inserted, updated or deleted by the last execution (by the statement's type).
    int64_t RowsAffected();

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const Field& Fields(int index) const;
    const Field& FieldByName(std::string_view name) const;  // case-insensitive; raises when missing
    const Field* FindField(std::string_view name) const;
    bool HasRow() const { return has_row_; }

private:
    unsigned int* HandlePtr() { return &handle_; }
    friend class Database;
    friend class Transaction;
    friend class Field;
    struct Sqlda;
    void ParseParams();
    // The text with each parameter replaced by "?"; params gets each name with its positions.
    static std::string Preprocess(std::string_view sql, std::vector<Param>& params, int& positions);
    void BindInput();
    void DescribeOutput();
    void RequireReady();
    void Invalidate() noexcept;  // the connection went away
    void CursorLost() noexcept;  // the transaction ended

    Database* database_;
    Transaction* transaction_;
    std::string sql_;
    std::string processed_sql_;
    bool param_check_ = true;
    std::vector<Param> params_;
    int positions_ = 0;

    unsigned int handle_ = 0;
    bool prepared_ = false;
    uint64_t prepare_count_ = 0;
    StatementType type_ = StatementType::Unknown;
    bool open_ = false;
    bool eof_ = true;
    bool has_row_ = false;
    std::vector<Field> fields_;
    std::unique_ptr<Sqlda> in_;
    std::unique_ptr<Sqlda> out_;
};

// One row's first column as a quick answer (IBX users write this often): runs sql in the given
// transaction, no parameters.
int64_t ScalarInt64(Database& database, Transaction& transaction, const std::string& sql, int64_t if_no_row = 0);

}  // namespace orvix::db
