#include "ai/data/AIDataView.h"

#include <algorithm>
#include <array>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

constexpr std::array<std::string_view, kAIDataOpCount> kOpNames = {
    "eq", "ne", "contains", "starting", "gt", "gte", "lt", "lte", "in", "exists", "notexists"};
constexpr std::array<std::string_view, 6> kAggNames = {"sum", "min", "max", "avg", "count", "list"};

AnsiString Fmt(std::string_view pattern, std::initializer_list<std::string_view> args) {
    // "%s" filled in order; the patterns are our own texts.
    AnsiString out;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

[[noreturn]] void Raise(std::string_view pattern, std::initializer_list<std::string_view> args) {
    throw EAIDataView(Fmt(pattern, args));
}

bool ContainsSelect(std::string_view sql) { return Pos("SELECT", UpperCase(sql)) > 0; }

}  // namespace

AnsiString AIDataOpName(int op) { return op >= 0 && op < kAIDataOpCount ? AnsiString(kOpNames[op]) : "?"; }

bool AIDataFindOp(std::string_view name, int& op) {
    AnsiString text = LowerCase(Trim(name));
    for (int i = 0; i < kAIDataOpCount; ++i)
        if (text == kOpNames[i]) {
            op = i;
            return true;
        }
    return false;
}

AnsiString AIDataOpSetText(TAIDataOpSet set) {
    AnsiString out;
    for (int i = 0; i < 16; ++i) {
        if (!(set & (1u << i))) continue;
        if (!out.empty()) out += ", ";
        out += AIDataOpName(i);
    }
    return out;
}

AnsiString AIDataAggName(int agg) {
    return agg >= 0 && agg < static_cast<int>(kAggNames.size()) ? AnsiString(kAggNames[agg]) : "?";
}

bool AIDataFindAgg(std::string_view name, int& agg) {
    AnsiString text = LowerCase(Trim(name));
    for (int i = 0; i < static_cast<int>(kAggNames.size()); ++i)
        if (text == kAggNames[i]) {
            agg = i;
            return true;
        }
    return false;
}

int64_t AIDataIntegerValue(std::string_view text) {
    const std::string_view digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    int64_t value = 0;
    return TryStrToInt64(text, value) ? value : 0;
}

int AIDataKindOfType(int field_type) {
    switch (field_type) {
        case ft::kString:
        case ft::kMemo:
        case ft::kFmtMemo:
        case ft::kFixedChar:
        case ft::kWideString:
            return 0;
        case ft::kSmallint:
        case ft::kInteger:
        case ft::kWord:
        case ft::kAutoInc:
        case ft::kLargeint:
            return 1;
        case ft::kFloat:
        case ft::kCurrency:
        case ft::kBCD:
            return 2;
        case ft::kBoolean:
            return 3;
        case ft::kDate:
            return 4;
        case ft::kDateTime:
            return 5;
        case ft::kTime:
            return 6;
        default:
            return 7;
    }
}

AnsiString AIDataKindName(int kind) {
    static constexpr std::array<std::string_view, 8> kNames = {"string", "integer",  "number", "boolean",
                                                               "date",   "datetime", "time",   "other"};
    return kind >= 0 && kind < 8 ? AnsiString(kNames[kind]) : AnsiString("other");
}

bool TAIDataColumn::IsAccessible(const IKontekstOperatora* context) const {
    if (Trim(column_right).empty()) return true;
    return context != nullptr && context->HasAccess(column_right);
}

AnsiString TAIDataJoin::FromText() const {
    return AnsiString(inner ? "JOIN " : "LEFT JOIN ") + table + " " + alias + " ON " + on;
}

TAIDataView::TAIDataView(TAIDataViewRegistry& registry, std::string_view code, std::string_view caption,
                         std::string_view synonyms, std::string_view description, std::string_view base_table,
                         std::string_view base_alias, std::string_view base_condition, std::string_view default_order,
                         std::string_view view_right)
    : registry_(&registry),
      code_(code),
      caption_(caption),
      synonyms_(synonyms),
      description_(description),
      base_table_(base_table),
      base_alias_(base_alias),
      base_condition_(base_condition),
      default_order_(default_order),
      view_right_(view_right) {}

int TAIDataView::ColumnIndex(std::string_view key) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (SameText(columns_[i]->key, key)) return static_cast<int>(i);
    return -1;
}

TAIDataColumn* TAIDataView::FindColumn(std::string_view name) {
    int index = ColumnIndex(name);
    if (index >= 0) return columns_[index].get();
    for (int i = 0; i < key_aliases_.Count(); ++i) {
        if (!SameText(key_aliases_.Names(i), name)) continue;
        index = ColumnIndex(key_aliases_.ValueFromIndex(i));
        return index >= 0 ? columns_[index].get() : nullptr;
    }
    return nullptr;
}

const TAIDataColumn* TAIDataView::FindColumn(std::string_view name) const {
    return const_cast<TAIDataView*>(this)->FindColumn(name);
}

const TAIDataJoin* TAIDataView::FindJoin(std::string_view alias) const {
    for (const auto& join : joins_)
        if (SameText(join.alias, alias)) return &join;
    return nullptr;
}

void TAIDataView::AddTable(std::string_view table, std::string_view alias, std::string_view on, bool inner, bool always,
                           std::string_view parent_alias) {
    if (FindJoin(alias) != nullptr)
        Raise(AnsiString("TAIDataView.AddTable: alias \"%s\" jest już zarejestrowany w widoku \"%s\"."_w),
              {alias, code_});
    AnsiString parent = Trim(parent_alias);
    if (!parent.empty() && !SameText(parent, base_alias_) && FindJoin(parent) == nullptr)
        Raise(AnsiString(
                  "TAIDataView.AddTable: JOIN \"%s\" widoku \"%s\" wymaga wcześniej zarejestrowanego aliasu \"%s\" "
                  "(kaskadowe dołączenie) - zadeklaruj najpierw tabelę pośrednią."_w),
              {alias, code_, parent_alias});
    joins_.push_back({AnsiString(table), AnsiString(alias), AnsiString(on), inner, always, AnsiString(parent_alias)});
}

TAIDataColumn& TAIDataView::AddColumn(std::string_view key, std::string_view caption, int field_type,
                                      std::string_view description, int32_t max_length, std::string_view aliases,
                                      std::string_view sql, bool is_default, bool selectable, bool filterable,
                                      bool sortable, bool groupable) {
    if (ColumnIndex(key) >= 0)
        Raise(AnsiString("TAIDataView.AddColumn: kolumna \"%s\" jest już zarejestrowana w widoku \"%s\"."_w),
              {key, code_});
    AnsiString alias_text = Trim(aliases);
    if (!alias_text.empty()) {
        TStringList items;
        items.SetCommaText(alias_text);
        for (int i = 0; i < items.Count(); ++i) {
            AnsiString item = Trim(items[i]);
            if (!SameText(item, base_alias_) && FindJoin(item) == nullptr)
                Raise(AnsiString(
                          "TAIDataView.AddColumn: kolumna \"%s\" widoku \"%s\" wskazuje niezarejestrowany alias \"%s\" "
                          "(brak wcześniejszego AddTable)."_w),
                      {key, code_, item});
        }
        if (items.Count() > 1 && Trim(sql).empty())
            Raise(AnsiString(
                      "TAIDataView.AddColumn: kolumna \"%s\" widoku \"%s\" ma wiele aliasów (\"%s\") ale puste aSQL - "
                      "przy wielu aliasach aSQL jest wymagane."_w),
                  {key, code_, aliases});
    }
    auto column = std::make_unique<TAIDataColumn>();
    column->key = AnsiString(key);
    column->caption = AnsiString(caption);
    column->description = AnsiString(description);
    column->field_type = static_cast<uint8_t>(field_type);
    column->max_length = max_length;
    column->aliases = alias_text.empty() ? base_alias_ : AnsiString(aliases);
    column->sql = Trim(sql).empty() ? column->aliases + "." + AnsiString(key) : AnsiString(sql);
    column->is_default = is_default;
    column->selectable = selectable;
    column->filterable = filterable;
    column->sortable = sortable;
    column->groupable = groupable && !ContainsSelect(column->sql);
    columns_.push_back(std::move(column));
    return *columns_.back();
}

void TAIDataView::AddLinkColumn(std::string_view object_type, std::string_view id_column) {
    AnsiString sql = QuotedStr("orvix://" + AnsiString(object_type) + "/") + " || CAST(" + base_alias_ + "." +
                     AnsiString(id_column) + " AS VARCHAR(20))";
    AddColumn(
        "LINK", "Link", ft::kString,
        AnsiString("Bezpośredni link do tego rekordu w systemie (orvix://...). W odpowiedzi podawaj go jako "
                   "[etykieta](link), gdzie etykietą jest wartość kolumny labelColumn - nie jako goły adres. Można go "
                   "też otworzyć przez link_open_url."_w),
        0, "", sql, true, true, false, false, true);
}

void TAIDataView::AddKeyAlias(std::string_view alias, std::string_view key) {
    if (ColumnIndex(key) < 0)
        Raise(AnsiString("TAIDataView.AddKeyAlias: widok \"%s\" nie ma kolumny \"%s\" (alias \"%s\")."_w),
              {code_, key, alias});
    if (ColumnIndex(alias) >= 0)
        Raise(AnsiString("TAIDataView.AddKeyAlias: \"%s\" w widoku \"%s\" to klucz istniejącej kolumny - alias by ją "
                         "zasłonił."_w),
              {alias, code_});
    if (key_aliases_.IndexOfName(alias) >= 0)
        Raise(AnsiString("TAIDataView.AddKeyAlias: alias \"%s\" jest już w widoku \"%s\"."_w), {alias, code_});
    key_aliases_.Add(AnsiString(alias) + "=" + AnsiString(key));
}

TAIDataColumn& TAIDataView::ColumnForSetter(std::string_view key, std::string_view message) {
    TAIDataColumn* column = FindColumn(key);
    if (column == nullptr) Raise(message, {key});
    return *column;
}

TAIDataColumn& TAIDataView::ColumnOfView(std::string_view key, std::string_view operation) {
    TAIDataColumn* column = FindColumn(key);
    if (column == nullptr)
        throw EAIDataView(AnsiString(operation) + Fmt(": widok \"%s\" nie ma kolumny \"%s\".", {code_, key}));
    return *column;
}

void TAIDataView::SetNormalizeFunc(std::string_view key, std::string_view function) {
    ColumnForSetter(key, "TAIDataView.SetNormalizeFunc: nieznana kolumna \"%s\".").normalize_func =
        AnsiString(function);
}

void TAIDataView::SetCharCase(std::string_view key, int char_case) {
    ColumnForSetter(key, "TAIDataView.SetCharCase: nieznana kolumna \"%s\".").char_case =
        static_cast<uint8_t>(char_case);
}

void TAIDataView::SetRequiresRight(std::string_view key, std::string_view right) {
    ColumnForSetter(key, "TAIDataView.SetRequiresRight: nieznana kolumna \"%s\".").column_right = AnsiString(right);
}

void TAIDataView::SetAllowedValues(std::string_view key, std::string_view values) {
    ColumnForSetter(key, "TAIDataView.SetAllowedValues: nieznana kolumna \"%s\".").allowed_values = AnsiString(values);
}

void TAIDataView::SetAllowedOps(std::string_view key, TAIDataOpSet ops) {
    ColumnForSetter(key, "TAIDataView.SetAllowedOps: nieznana kolumna \"%s\".").allowed_ops = ops;
}

void TAIDataView::SetColumnSQL(std::string_view key, std::string_view sql) {
    TAIDataColumn& column = ColumnOfView(key, "TAIDataView.SetColumnSQL");
    column.sql = AnsiString(sql);
    if (ContainsSelect(sql)) column.groupable = false;
}

void TAIDataView::SetColumnDescription(std::string_view key, std::string_view description) {
    ColumnOfView(key, "TAIDataView.SetColumnDescription").description = AnsiString(description);
}

void TAIDataView::SetColumnPrepareTag(std::string_view key, std::string_view tag) {
    ColumnOfView(key, "TAIDataView.SetColumnPrepareTag").prepare_tag = AnsiString(tag);
    prepared_flag_ = false;
}

void TAIDataView::SetBinary(std::string_view key, std::string_view file_name_column, std::string_view extension) {
    TAIDataColumn& column = ColumnForSetter(key, "TAIDataView.SetBinary: nieznana kolumna \"%s\".");
    if (FindColumn(file_name_column) == nullptr)
        Raise(
            AnsiString(
                "TAIDataView.SetBinary: kolumna \"%s\" (źródło nazwy pliku dla \"%s\") nie istnieje - AddCol musi być "
                "wołany WCZEŚNIEJ dla obu kolumn."_w),
            {file_name_column, key});
    if (!extension.empty() && extension[0] != '.')
        Raise(AnsiString(
                  "TAIDataView.SetBinary: rozszerzenie kolumny \"%s\" musi zaczynać się od kropki (np. \".xml\") albo "
                  "być puste (rozszerzenie w nazwie pliku), dostało \"%s\"."_w),
              {key, extension});
    column.binary = true;
    column.file_name_column = AnsiString(file_name_column);
    column.file_extension = AnsiString(extension);
    column.selectable = false;
    column.sortable = false;
    column.groupable = false;
    column.allowed_ops = AIDataOpBit(aoContains);
}

void TAIDataView::SetBinaryLink(std::string_view key, std::string_view path_column) {
    TAIDataColumn* column = FindColumn(key);
    if (column == nullptr || !column->binary)
        Raise(
            AnsiString(
                "TAIDataView.SetBinaryLink: \"%s\" nie jest kolumną binarną (SetBinary musi być wołany wcześniej)."_w),
            {key});
    const TAIDataColumn* path = FindColumn(path_column);
    if (path == nullptr || !path->selectable)
        Raise(AnsiString("TAIDataView.SetBinaryLink: kolumna ścieżki \"%s\" (dla \"%s\") nie istnieje albo nie jest "
                         "wybieralna."_w),
              {path_column, key});
    column->binary_link_column = AnsiString(path_column);
}

void TAIDataView::SetLabelColumn(std::string_view key) {
    if (FindColumn(key) == nullptr) Raise("TAIDataView.SetLabelColumn: nieznana kolumna \"%s\".", {key});
    label_column_ = AnsiString(key);
}

void TAIDataView::SetPermissionWhere(TAIDataRowRule rule, int table_id, std::string_view alias, int mode) {
    row_rule_ = std::move(rule);
    rule_table_ = table_id;
    rule_alias_ = AnsiString(alias);
    rule_mode_ = mode;
}

void TAIDataView::SetPrepareProc(TAIDataPrepareProc procedure) {
    prepare_proc_ = std::move(procedure);
    prepared_flag_ = false;
}

AnsiString TAIDataView::RowRuleCondition(const IKontekstOperatora& context) const {
    if (!row_rule_) return {};
    return row_rule_(rule_table_, context, rule_alias_, rule_mode_);
}

bool TAIDataView::IsAccessible(const IKontekstOperatora* context) const {
    if (Trim(view_right_).empty()) return true;
    return context != nullptr && context->HasAccess(view_right_);
}

bool TAIDataView::CanExport(const IKontekstOperatora* context) const {
    if (!IsAccessible(context)) return false;
    if (Trim(export_right_).empty()) return true;
    return context != nullptr && context->HasAccess(export_right_);
}

bool TAIDataView::Prepared() const { return prepared_flag_.load(std::memory_order_acquire); }

void TAIDataView::EnsurePrepared(const IKontekstOperatora& context) {
    if (prepared_flag_.load(std::memory_order_acquire)) return;
    const TAIDataPrepareProc& global = registry_->GlobalPrepareProc();
    if (!global && !prepare_proc_) {
        prepared_flag_.store(true, std::memory_order_release);
        return;
    }
    std::lock_guard lock(registry_->PrepareLock());
    if (prepared_flag_.load(std::memory_order_relaxed)) return;
    if (global) global(*this, context);
    if (prepare_proc_) prepare_proc_(*this, context);
    prepared_flag_.store(true, std::memory_order_release);
}

TAIDataView& TAIDataViewRegistry::AddView(std::string_view code, std::string_view caption, std::string_view synonyms,
                                          std::string_view description, std::string_view base_table,
                                          std::string_view base_alias, std::string_view base_condition,
                                          std::string_view default_order, std::string_view view_right) {
    auto position = std::lower_bound(views_.begin(), views_.end(), code, [](const auto& view, std::string_view c) {
        return CompareText(view->Code(), c) < 0;
    });
    if (position != views_.end() && SameText((*position)->Code(), code))
        Raise(AnsiString("TAIDataViewRegistry.AddView: widok \"%s\" jest już zarejestrowany."_w), {code});
    auto view = std::make_unique<TAIDataView>(*this, code, caption, synonyms, description, base_table, base_alias,
                                              base_condition, default_order, view_right);
    return **views_.insert(position, std::move(view));
}

TAIDataView* TAIDataViewRegistry::FindView(std::string_view code) const {
    auto position = std::lower_bound(views_.begin(), views_.end(), code, [](const auto& view, std::string_view c) {
        return CompareText(view->Code(), c) < 0;
    });
    if (position != views_.end() && SameText((*position)->Code(), code)) return position->get();
    return nullptr;
}

AnsiString TAIDataViewRegistry::CodeList() const {
    AnsiString out;
    for (const auto& view : views_) {
        if (!out.empty()) out += ";";
        out += view->Code();
    }
    return out;
}

}  // namespace orvix
