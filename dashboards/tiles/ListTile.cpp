// List fields and table columns, the list tile and the table tile with its row rules.
#include <utility>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::dashboards {

namespace {
// These are positions in the word array of ListFieldKindWord: index 5 is "due", 8 is "stack" and 9
// is "change". Reordering that array means changing these as well.
constexpr int kStackKind = 8, kChangeKind = 9, kDueKind = 5;

// Runs inside the constructor's initialiser list, before the field has its column, so it takes the
// owner's text for its messages instead of calling FieldLabel. It returns the trimmed column name
// and checks the kind on the way.
std::string CheckedFieldColumn(std::string_view owner_text, std::string_view column, int kind) {
    if (kind < 0 || kind >= kListFieldKindCount)
        throw Exception(std::string(owner_text) + ": nieznany rodzaj pola "_wa + IntToStr(kind) +
                        " (użyj stałej lf...)."_wa);
    std::string trimmed = Trim(column);
    if (trimmed.empty()) throw Exception(std::string(owner_text) + ": pole bez kolumny."_wa);
    return trimmed;
}
}  // namespace

const char* ListFieldKindWord(int kind) {
    static const char* const kWords[kListFieldKindCount] = {"text", "value", "bar",  "progress", "badge",
                                                            "due",  "check", "icon", "stack",    "change"};
    // An unknown kind gives an empty word rather than reading outside the array.
    return kind >= 0 && kind < kListFieldKindCount ? kWords[kind] : "";
}

TDashboardListField::TDashboardListField(TDashboard* owner, std::string_view owner_text, std::string_view field_column,
                                         int field_kind)
    : TDashboardObj(owner),
      owner_label(owner_text),
      column(CheckedFieldColumn(owner_text, field_column, field_kind)),
      kind(field_kind) {}

std::string TDashboardListField::FieldLabel() const { return owner_label + ", pole „"_wa + column + "”"_wa; }

// Only the range is checked. Kinds 8 and 9 need more data, which may be set after this call, so
// FieldJson checks for it when the field is written.
void TDashboardListField::SetKind(int value) {
    if (value < 0 || value >= kListFieldKindCount)
        throw Exception(FieldLabel() + ": nieznany rodzaj "_wa + IntToStr(value) + " (użyj stałej lf...)."_wa);
    kind = value;
}

void TDashboardListField::SetFormat(int value) {
    CheckFormat(FieldLabel(), value);
    format = value;
}

void TDashboardListField::SetLink(std::string_view link_template, std::string_view tip) {
    link = Trim(link_template);
    link_tip = tip;
}

void TDashboardListField::SetDone(std::string_view done) {
    // The test looks at the current kind, so a field has to be made as a due field, or changed
    // with SetKind, before this is called.
    if (kind != kDueKind) throw Exception(FieldLabel() + ": SetDone tylko dla pola terminu (lfDue)."_wa);
    done_column = Trim(done);
}

// The operator is required because a rule without one is the catch-all that SetColorElse writes.
// Rules are kept in the order of the calls.
void TDashboardListField::AddColorRule(std::string_view op, double value, int color, std::string_view caption) {
    if (op.empty())
        throw Exception(FieldLabel() + ": reguła koloru bez operatora (dozwolone: <, <=, >, >=, =, <>)."_wa);
    color_rules.push_back(NumberColorRuleJson(FieldLabel(), op, color, caption, value));
}

// Passes an empty column, operator and value, which leaves a rule with nothing to compare. It
// joins the same list as the other rules, at the place where it was called.
void TDashboardListField::SetColorElse(int color, std::string_view caption) {
    color_rules.push_back(ColorRuleJson(FieldLabel(), {}, {}, {}, color, caption));
}

// Giving the parts also switches the field to the stack kind, so no separate SetKind is needed. A
// later SetKind changes the kind but keeps the list, and FieldJson still writes it.
void TDashboardListField::SetStack(std::string_view columns) {
    if (Trim(columns).empty())
        throw Exception(FieldLabel() + ": SetStack – podaj kolumny części, np. 'KOLEJKA,SQL,POBRANIE'."_wa);
    stack = columns;
    kind = kStackKind;
}

void TDashboardListField::SetDecimals(int count, int minimum) {
    CheckDecimals(FieldLabel(), count, minimum);
    decimals = count;
    decimals_min = minimum;
}

// Unlike SetStack this does not change the kind, so a change field still has to be made with that
// kind or given it through SetKind.
void TDashboardListField::SetPrevious(std::string_view previous) {
    std::string trimmed = Trim(previous);
    if (trimmed.empty()) throw Exception(FieldLabel() + ": SetPrevious – podaj kolumnę wartości poprzedniej."_wa);
    previous_column = trimmed;
}

// Returns the members without the outer braces, so that ColumnJson can add its own keys before
// wrapping them; the list tile wraps them itself. It may throw, because this is where a stack
// without parts or a change without a previous column is caught, once all setters have run.
std::string TDashboardListField::FieldJson() const {
    if (kind == kStackKind && Trim(stack).empty())
        throw Exception(FieldLabel() + ": pasek składowy (lfStack) bez części – SetStack('A,B,C')."_wa);
    if (kind == kChangeKind && previous_column.empty())
        throw Exception(FieldLabel() + ": zmiana (lfChange) bez kolumny poprzedniej – SetPrevious('KOLUMNA_P')."_wa);
    std::string f;
    JsonAddStr(f, "column", column);
    JsonAddRaw(f, "kind", JsonStr(ListFieldKindWord(kind)));
    // Format 0 is a real choice here and is written; only a negative value means that none was
    // set.
    if (format >= 0) JsonAddStr(f, "format", FormatWord(format));
    JsonAddStr(f, "link", link);
    JsonAddStr(f, "linkTip", link_tip);
    JsonAddStr(f, "done", done_column);
    if (!color_rules.empty()) JsonAddRaw(f, "colorRules", RulesToJsonArray(color_rules));
    JsonAddStr(f, "colorFrom", color_from);
    JsonAddTrue(f, "colorScale", color_scale);
    JsonAddTrue(f, "showValue", show_value);
    JsonAddDecimals(f, decimals, decimals_min);
    if (!stack.empty()) JsonAddRaw(f, "stack", CommaListToJson(stack));
    JsonAddStr(f, "previous", previous_column);
    JsonAddTrue(f, "lowerIsBetter", lower_is_better);
    return f;
}

// A column is a list field of kind 0, "text", until SetKind or SetStack changes it. With no
// caption the title takes the inherited column name, already trimmed because the base class is
// built first.
TDashboardColumn::TDashboardColumn(TDashboard* owner, std::string_view owner_text, std::string_view name,
                                   std::string_view caption)
    : TDashboardListField(owner, owner_text, name, 0), title(caption.empty() ? column : std::string(caption)) {}

std::string TDashboardColumn::ColumnJson() const {
    std::string f = FieldJson();
    JsonAddStr(f, "title", title);
    JsonAddTrue(f, "sum", sum);
    if (width > 0) JsonAddInt(f, "width", width);
    // The text is moved because f is not used again; keys for a column must be added above this
    // point.
    return JsonObject(std::move(f));
}

// ---- List -------------------------------------------------------------------------------------
std::string TDashboardList::ListLabel() const { return "Lista „"_wa + title + "”"_wa; }

TDashboardListField* TDashboardList::AddField(std::string_view column, int kind) {
    // The field gets the list's label as it is now, so its messages keep the old title if the tile
    // is renamed later.
    auto* field = dashboard->Make<TDashboardListField>(ListLabel(), column, kind);
    fields.push_back(field);
    return field;
}

// A list needs a source and a label column. Fields are optional, so a list with labels alone
// passes.
void TDashboardList::Validate() {
    TDashboardTile::Validate();
    if (source_key.empty()) throw Exception(ListLabel() + ": brak źródła danych."_wa);
    if (label_column.empty()) throw Exception(ListLabel() + ": brak kolumny etykiety (SetLabel)."_wa);
}

void TDashboardList::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "list");
    JsonAddStr(f, "label", label_column);
    JsonAddStr(f, "sub", sub_column);
    JsonAddTrue(f, "numbered", numbered);
    JsonAddArray(f, "fields", fields,
                 [](std::string& out, const TDashboardListField* field) { out += JsonObject(field->FieldJson()); });
    CloseJsonAt(f, start, '{', '}');
}

// ---- Table ------------------------------------------------------------------------------------
std::string TDashboardTable::TableLabel() const { return "Tabela „"_wa + title + "”"_wa; }

TDashboardColumn* TDashboardTable::AddColumn(std::string_view name, std::string_view caption) {
    auto* column = dashboard->Make<TDashboardColumn>(TableLabel(), name, caption);
    columns.push_back(column);
    return column;
}

// A row rule carries its own column, so rules of one table can test different columns. The value
// is turned into JSON straight away, and an empty column or operator is refused because there is
// no catch-all rule for rows here.
void TDashboardTable::AddRowRule(std::string_view column, std::string_view op, const Variant& value, int color,
                                 std::string_view caption) {
    const std::string trimmed = Trim(column);
    if (trimmed.empty() || op.empty())
        throw Exception(TableLabel() + ": AddRowRule – podaj kolumnę i operator (<, <=, >, >=, =, <>)."_wa);
    row_rules.push_back(
        ColorRuleJson(TableLabel() + ", reguła wiersza"_wa, trimmed, op, JsonVariant(value), color, caption));
}

// Columns are not required: a table with only a source passes, and AppendJson then leaves out the
// "columns" key instead of writing an empty array.
void TDashboardTable::Validate() {
    TDashboardTile::Validate();
    if (source_key.empty()) throw Exception(TableLabel() + ": brak źródła danych."_wa);
}

void TDashboardTable::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "table");
    if (!columns.empty()) {
        JsonAddArray(f, "columns", columns,
                     [](std::string& out, const TDashboardColumn* c) { out += c->ColumnJson(); });
    }
    JsonAddTrue(f, "filterRow", filter_row);
    // Zero or less means no frozen columns, and the key is left out.
    if (freeze > 0) JsonAddInt(f, "freeze", freeze);
    if (!row_rules.empty()) JsonAddRaw(f, "rowRules", RulesToJsonArray(row_rules));
    JsonAddStr(f, "rowDetail", row_detail);
    CloseJsonAt(f, start, '{', '}');
}

}  // namespace orvix::dashboards
