// The data views the AI model reads the CRM through: a view is a named, read-only window onto one
// base table and the tables joined to it, described column by column. Views are defined once by
// the catalogue, kept in a registry, and only read afterwards (apart from their one-time
// preparation at first use).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "service/config/KontekstOperatoraU.h"

namespace orvix {

// Definition errors of a view unit (programming errors; they abort the registration).
class EAIDataView : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "Exception"; }
};

// Filter and "having" operators by code.
enum TAIDataOp : int {
    aoEq = 0,
    aoNe,
    aoContains,
    aoStarting,
    aoGt,
    aoGte,
    aoLt,
    aoLte,
    aoIn,
    aoExists,
    aoNotExists,
};
inline constexpr int kAIDataOpCount = 11;
// Bit n = operator n; 0 = no restriction.
using TAIDataOpSet = uint16_t;
constexpr TAIDataOpSet AIDataOpBit(int op) { return static_cast<TAIDataOpSet>(1u << op); }
// "eq", "ne", ...; "?" for any other code.
AnsiString AIDataOpName(int op);
// The code of a trimmed, lower-cased name; false when unknown.
bool AIDataFindOp(std::string_view name, int& op);
// Member names in code order joined with ", ".
AnsiString AIDataOpSetText(TAIDataOpSet set);

enum TAIDataAgg : int { agSum = 0, agMin, agMax, agAvg, agCount, agList };
AnsiString AIDataAggName(int agg);
bool AIDataFindAgg(std::string_view name, int& agg);

// Field-type codes (the dataset numbering) used by views, compiled queries and results.
namespace ft {
inline constexpr int kUnknown = 0, kString = 1, kSmallint = 2, kInteger = 3, kWord = 4, kBoolean = 5, kFloat = 6,
                     kCurrency = 7, kBCD = 8, kDate = 9, kTime = 10, kDateTime = 11, kAutoInc = 14, kBlob = 15,
                     kMemo = 16, kFmtMemo = 18, kFixedChar = 23, kWideString = 24, kLargeint = 25;
}
// 0 string, 1 integer, 2 number, 3 boolean, 4 date, 5 datetime, 6 time, 7 other.
int AIDataKindOfType(int field_type);
// "string", "integer", "number", "boolean", "date", "datetime", "time", "other".
AnsiString AIDataKindName(int kind);
// A filter value of an integer kind: a decimal integer with an optional sign, else 0. The RTL's
// readers also take "$", "x" and "0x" hexadecimal, which a model's "x12" must not become.
int64_t AIDataIntegerValue(std::string_view text);

struct TAIDataColumn {
    AnsiString key;
    AnsiString caption;
    AnsiString description;
    uint8_t field_type = 0;
    AnsiString sql;
    AnsiString aliases;  // never empty: the base alias when none was given
    int32_t max_length = 0;
    bool selectable = false;
    bool filterable = false;
    bool sortable = false;
    bool groupable = false;
    bool is_default = false;
    AnsiString column_right;
    AnsiString normalize_func;
    uint8_t char_case = 0;  // 0 as given, 1 upper, 2 lower
    AnsiString allowed_values;
    TAIDataOpSet allowed_ops = 0;
    bool in_search = false;
    bool binary = false;
    AnsiString file_name_column;
    AnsiString file_extension;
    AnsiString binary_link_column;
    AnsiString prepare_tag;
    bool additional_field = false;

    bool IsAccessible(const IKontekstOperatora* context) const;
};

struct TAIDataJoin {
    AnsiString table;
    AnsiString alias;
    AnsiString on;
    bool inner = false;
    bool always = false;
    AnsiString parent_alias;
    // "JOIN T A ON cond" or "LEFT JOIN T A ON cond".
    AnsiString FromText() const;
};

class TAIDataView;
class TAIDataViewRegistry;
struct TAIDataFilterNode;
struct TAIDataSortItem;
struct TAIDataAggItem;
struct TAIDataHavingItem;
class TAIDataCompiledQuery;

// Row-rule callback: (table id, operator context, alias, mode) -> condition (empty = none).
using TAIDataRowRule = std::function<AnsiString(int, const IKontekstOperatora&, std::string_view, int)>;
using TAIDataPrepareProc = std::function<void(TAIDataView&, const IKontekstOperatora&)>;

class TAIDataView {
public:
    TAIDataView(TAIDataViewRegistry& registry, std::string_view code, std::string_view caption,
                std::string_view synonyms, std::string_view description, std::string_view base_table,
                std::string_view base_alias, std::string_view base_condition, std::string_view default_order,
                std::string_view view_right);
    TAIDataView(const TAIDataView&) = delete;
    TAIDataView& operator=(const TAIDataView&) = delete;

    TAIDataViewRegistry& Registry() const { return *registry_; }
    const AnsiString& Code() const { return code_; }
    const AnsiString& Caption() const { return caption_; }
    const AnsiString& Synonyms() const { return synonyms_; }
    const AnsiString& Description() const { return description_; }
    const AnsiString& BaseTable() const { return base_table_; }
    const AnsiString& BaseAlias() const { return base_alias_; }
    const AnsiString& BaseCondition() const { return base_condition_; }
    const AnsiString& DefaultOrder() const { return default_order_; }
    const AnsiString& LabelColumn() const { return label_column_; }
    const AnsiString& ViewRight() const { return view_right_; }
    const AnsiString& ExportRight() const { return export_right_; }
    const AnsiString& NoRowRuleReason() const { return no_row_rule_reason_; }
    const AnsiString& PublicReason() const { return public_reason_; }
    const AnsiString& NoExportRightReason() const { return no_export_reason_; }
    const AnsiString& NoLinkReason() const { return no_link_reason_; }

    // Definition (only while the catalogue registers views); raise EAIDataView.
    void AddTable(std::string_view table, std::string_view alias, std::string_view on, bool inner, bool always,
                  std::string_view parent_alias);
    TAIDataColumn& AddColumn(std::string_view key, std::string_view caption, int field_type,
                             std::string_view description, int32_t max_length, std::string_view aliases,
                             std::string_view sql, bool is_default, bool selectable, bool filterable, bool sortable,
                             bool groupable);
    void AddLinkColumn(std::string_view object_type, std::string_view id_column);
    void AddKeyAlias(std::string_view alias, std::string_view key);
    void SetNormalizeFunc(std::string_view key, std::string_view function);
    void SetCharCase(std::string_view key, int char_case);
    void SetRequiresRight(std::string_view key, std::string_view right);
    void SetAllowedValues(std::string_view key, std::string_view values);
    void SetAllowedOps(std::string_view key, TAIDataOpSet ops);
    void SetColumnSQL(std::string_view key, std::string_view sql);
    void SetColumnDescription(std::string_view key, std::string_view description);
    void SetColumnPrepareTag(std::string_view key, std::string_view tag);
    void SetBinary(std::string_view key, std::string_view file_name_column, std::string_view extension);
    void SetBinaryLink(std::string_view key, std::string_view path_column);
    void SetLabelColumn(std::string_view key);
    void SetViewRight(std::string_view right) { view_right_ = AnsiString(right); }
    void SetPermissionWhere(TAIDataRowRule rule, int table_id, std::string_view alias, int mode);
    void SetExportRight(std::string_view right) { export_right_ = AnsiString(right); }
    void SetNoRowRule(std::string_view reason) { no_row_rule_reason_ = AnsiString(reason); }
    void SetPublic(std::string_view reason) { public_reason_ = AnsiString(reason); }
    void SetNoExportRight(std::string_view reason) { no_export_reason_ = AnsiString(reason); }
    void SetNoLink(std::string_view reason) { no_link_reason_ = AnsiString(reason); }
    void SetPrepareProc(TAIDataPrepareProc procedure);

    // Lookups: by key, then by key alias (case-insensitive); nullptr when none.
    TAIDataColumn* FindColumn(std::string_view name);
    const TAIDataColumn* FindColumn(std::string_view name) const;
    const TAIDataJoin* FindJoin(std::string_view alias) const;
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TAIDataColumn& Columns(int index) { return *columns_[index]; }
    const TAIDataColumn& Columns(int index) const { return *columns_[index]; }
    int TableCount() const { return static_cast<int>(joins_.size()); }
    const TAIDataJoin& Tables(int index) const { return joins_[index]; }
    // "ALIAS=KEY" pairs in definition order.
    const TStringList& KeyAliases() const { return key_aliases_; }
    bool HasPermissionWhere() const { return static_cast<bool>(row_rule_); }
    // The row rule's condition for the context (empty without a rule).
    AnsiString RowRuleCondition(const IKontekstOperatora& context) const;
    bool IsAccessible(const IKontekstOperatora* context) const;
    bool CanExport(const IKontekstOperatora* context) const;
    bool Prepared() const;
    // Runs the registry's global step and the view's own procedure once per view.
    void EnsurePrepared(const IKontekstOperatora& context);

    // Compiles a query into one SELECT; nullptr with the error text on bad input (never raises
    // for input). Defined with the compiler.
    std::unique_ptr<TAIDataCompiledQuery> CompileQuery(
        const TStringList& columns, const std::vector<std::unique_ptr<TAIDataFilterNode>>& filters,
        const std::vector<TAIDataSortItem>& sort, int limit, int offset, const IKontekstOperatora& context,
        AnsiString& error, std::string_view binary_column, const std::vector<TAIDataAggItem>& aggregates,
        const std::vector<TAIDataHavingItem>& having, std::string_view param_prefix);

private:
    int ColumnIndex(std::string_view key) const;  // by key only
    TAIDataColumn& ColumnForSetter(std::string_view key, std::string_view message);
    TAIDataColumn& ColumnOfView(std::string_view key, std::string_view operation);

    TAIDataViewRegistry* registry_;
    AnsiString code_, caption_, synonyms_, description_, base_table_, base_alias_, base_condition_, default_order_;
    AnsiString label_column_, view_right_, export_right_;
    AnsiString no_row_rule_reason_, public_reason_, no_export_reason_, no_link_reason_;
    TAIDataRowRule row_rule_;
    int rule_table_ = 0;
    AnsiString rule_alias_;
    int rule_mode_ = 0;
    TAIDataPrepareProc prepare_proc_;
    std::atomic<bool> prepared_flag_{false};  // set under the registry's preparation lock
    std::vector<std::unique_ptr<TAIDataColumn>> columns_;
    std::vector<TAIDataJoin> joins_;
    TStringList key_aliases_;
};

// The views sorted by code (case-insensitive); owns them.
class TAIDataViewRegistry {
public:
    TAIDataViewRegistry() = default;
    TAIDataViewRegistry(const TAIDataViewRegistry&) = delete;
    TAIDataViewRegistry& operator=(const TAIDataViewRegistry&) = delete;

    TAIDataView& AddView(std::string_view code, std::string_view caption, std::string_view synonyms,
                         std::string_view description, std::string_view base_table, std::string_view base_alias,
                         std::string_view base_condition, std::string_view default_order, std::string_view view_right);
    TAIDataView* FindView(std::string_view code) const;
    int Count() const { return static_cast<int>(views_.size()); }
    TAIDataView& Views(int index) const { return *views_[index]; }
    AnsiString CodeList() const;

    // The process-wide step run before each view's own preparation (installed once).
    void SetGlobalPrepareProc(TAIDataPrepareProc procedure) { global_prepare_ = std::move(procedure); }
    const TAIDataPrepareProc& GlobalPrepareProc() const { return global_prepare_; }
    std::mutex& PrepareLock() { return prepare_lock_; }

private:
    std::vector<std::unique_ptr<TAIDataView>> views_;
    TAIDataPrepareProc global_prepare_;
    std::mutex prepare_lock_;
};

// The process's registry, made at the first call (with the name-presentation step installed).
TAIDataViewRegistry& AIDataViews();

}  // namespace orvix
