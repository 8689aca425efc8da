// The form tile and its fields. The save script is checked and carried to the page; a host that
// serves the page live runs it, this program never does.
#include <cmath>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/ConversionUtils.h"

namespace orvix::dashboards {

namespace {
// The field kind is the index into this array, so the order is fixed: the enum below names
// positions in it, for example 6 for "select". Moving a word without changing the enum would make
// the setters test for the wrong kind.
constexpr const char* kFieldKinds[kFormFieldKindCount] = {"text", "memo",  "number", "money",
                                                          "date", "check", "select", "hidden"};
enum : int { kFfNumber = 2, kFfMoney = 3, kFfDate = 4, kFfSelect = 6, kFfHidden = 7 };

// An empty name passes because the loop finds nothing to refuse, so the constructor tests for
// emptiness separately. Letters outside ASCII are refused, since the name becomes an SQL
// parameter.
bool IsParamName(std::string_view name) {
    for (char ch : name)
        if (!(IsAsciiAlphanumeric(ch) || ch == '_')) return false;
    return true;
}
}  // namespace

// ---- Fields -----------------------------------------------------------------------------------
TDashboardFormField::TDashboardFormField(TDashboard* owner, std::string_view field_name, std::string_view field_caption,
                                         int field_kind)
    : TDashboardObj(owner), name(Trim(field_name)), caption(field_caption), kind(field_kind) {
    // AppendFieldJson indexes kFieldKinds with the kind and has no check of its own, so an unknown
    // kind must be stopped here. The name is already trimmed at this point, so the message can
    // quote it.
    if (kind < 0 || kind >= kFormFieldKindCount)
        throw Exception(FieldLabel() + ": nieznany rodzaj "_wa + IntToStr(kind) + " (użyj stałej ff...)."_wa);
    if (name.empty()) throw Exception("Formularz: pole bez nazwy."_wa);
    if (!IsParamName(name))
        throw Exception("Formularz, pole „"_wa + name +
                        "”: nazwa może mieć tylko litery bez polskich znaków, cyfry i _ (to nazwa parametru SQL)."_wa);
}

std::string TDashboardFormField::FieldLabel() const { return "Pole „"_wa + name + "”"_wa; }

// Zero means no limit on that side. SetTextLength(5, 0) asks for at least five characters with no
// upper bound, while (5, 3) is refused. AppendFieldJson leaves out a limit that is zero.
void TDashboardFormField::SetTextLength(int minimum, int maximum) {
    if (minimum < 0 || maximum < 0 || (maximum > 0 && maximum < minimum))
        throw Exception(FieldLabel() + ": SetTextLength("_wa + IntToStr(minimum) + ", " + IntToStr(maximum) +
                        ") – od nie może być większe niż do."_wa);
    min_length = minimum;
    max_length = maximum;
}

void TDashboardFormField::SetMin(double value) {
    if (kind != kFfNumber && kind != kFfMoney)
        throw Exception(FieldLabel() + ": SetMin tylko dla liczby i kwoty (dla daty: SetNotPast)."_wa);
    // The flag tells a limit of 0 from no limit at all, so SetMin(0) still writes "min".
    has_min = true;
    min = value;
}

void TDashboardFormField::SetMax(double value) {
    if (kind != kFfNumber && kind != kFfMoney) throw Exception(FieldLabel() + ": SetMax tylko dla liczby i kwoty."_wa);
    has_max = true;
    max = value;
}

// Dates have no numeric minimum here: SetMin refuses them, and this switch makes AppendFieldJson
// write "today" as the "min" value.
void TDashboardFormField::SetNotPast(bool value) {
    if (kind != kFfDate) throw Exception(FieldLabel() + ": SetNotPast tylko dla daty (ffDate)."_wa);
    not_past = value;
}

void TDashboardFormField::SetDefault(const Variant& value) {
    // A date is written as year-month-day whatever the local date format is, and its time of day
    // is dropped. Other values go through VariantText.
    default_value = value.VarType() == varDate ? FormatDateTime("yyyy-mm-dd", value.AsDouble()) : VariantText(value);
}

// This also turns the field into a hidden one, whatever kind it was made with. Setters tied to a
// kind check the current one, so SetMin, SetNotPast or AddOption called after this will throw;
// call them earlier if they are needed.
void TDashboardFormField::SetFromFilter(std::string_view key) {
    from_param = Trim(key);
    kind = kFfHidden;
}

void TDashboardFormField::AddOption(std::string_view option_caption, const Variant& value) {
    if (kind != kFfSelect) throw Exception(FieldLabel() + ": AddOption tylko dla listy wyboru (ffSelect)."_wa);
    const std::string text = VariantText(value);
    // The pair holds the value first and the caption second, the reverse of the argument order.
    // The plain value also goes into option_values, so both lists grow together and share their
    // indexes.
    options.push_back("[" + JsonStr(text) + "," + JsonStr(option_caption) + "]");
    option_values.push_back(text);
}

// Only the kind is checked here. Whether the source exists is checked in the form's Validate, so
// the field can name a source that is added to the dashboard later.
void TDashboardFormField::SetOptionsFrom(std::string_view source, std::string_view value_col,
                                         std::string_view caption_col) {
    if (kind != kFfSelect) throw Exception(FieldLabel() + ": SetOptionsFrom tylko dla listy wyboru (ffSelect)."_wa);
    option_source = Trim(source);
    value_column = value_col;
    caption_column = caption_col;
}

void TDashboardFormField::AppendFieldJson(std::string& f) const {
    const size_t start = f.size();
    JsonAddStr(f, "name", name);
    JsonAddStr(f, "label", caption);
    JsonAddStr(f, "type", kFieldKinds[kind]);
    JsonAddTrue(f, "required", required);
    if (min_length > 0) JsonAddInt(f, "minLength", min_length);
    if (max_length > 0) JsonAddInt(f, "maxLength", max_length);
    // Both settings write the same "min" key, so only one may be used. An explicit number wins
    // over "today".
    if (has_min)
        JsonAddRaw(f, "min", FloatToStrDot(min));
    else if (not_past)
        JsonAddStr(f, "min", "today");
    if (has_max) JsonAddRaw(f, "max", FloatToStrDot(max));
    JsonAddStr(f, "placeholder", placeholder);
    JsonAddStr(f, "value", default_value);
    JsonAddTrue(f, "half", half);
    JsonAddStr(f, "fromParam", from_param);
    if (!options.empty()) JsonAddRaw(f, "options", RulesToJsonArray(options));
    CloseJsonAt(f, start, '{', '}');
}

// ---- Form -------------------------------------------------------------------------------------
TDashboardForm::TDashboardForm(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width)
    : TDashboardPlainTile(owner, tile_title, source, tile_width) {
    // Counts the forms already among the dashboard's objects, starting from 1, so the first form
    // gets "form1" and one made after two others gets "form3". The name follows the order of
    // creation, so adding a form before an existing one shifts the later endpoints.
    int count = 1;
    for (const auto& obj : owner->objects) count += dynamic_cast<const TDashboardForm*>(obj.get()) ? 1 : 0;
    endpoint = "form" + IntToStr(count);
}

std::string TDashboardForm::FormLabel() const { return "Formularz „"_wa + title + "”"_wa; }

TDashboardFormField* TDashboardForm::AddField(std::string_view field_name, std::string_view field_caption, int kind) {
    // Trimmed before comparing because stored field names are trimmed too. AnsiSameText ignores
    // case, so "Kwota" and "KWOTA" count as the same field. The check comes before Make, so a
    // refused duplicate creates no object.
    const std::string trimmed = Trim(field_name);
    for (const TDashboardFormField* field : fields)
        if (AnsiSameText(field->name, trimmed))
            throw Exception(FormLabel() + ": pole „"_wa + trimmed + "” jest już dodane."_wa);
    auto* field = dashboard->Make<TDashboardFormField>(trimmed, field_caption, kind);
    fields.push_back(field);
    return field;
}

// A form needs at least one field and a save script that is not blank. Unlike the list or the
// table it does not insist on a data source of its own, but a source named by a field's
// SetOptionsFrom has to exist on the dashboard by now.
void TDashboardForm::Validate() {
    TDashboardTile::Validate();
    if (fields.empty()) throw Exception(FormLabel() + ": brak pól (AddField)."_wa);
    if (Trim(save_script).empty()) throw Exception(FormLabel() + ": brak skryptu zapisu (SetSaveScript)."_wa);
    for (const TDashboardFormField* field : fields)
        if (!field->option_source.empty() && !dashboard->FindSource(field->option_source))
            throw Exception(FormLabel() + ", pole „"_wa + field->name + "”: nie ma źródła „"_wa + field->option_source +
                            "” (SetOptionsFrom)."_wa);
}

namespace {
// Opens "key":{ at the end of out; CloseOptionalObject closes it, or takes the key away when
// nothing was written into it.
size_t OpenOptionalObject(std::string& out, std::string_view key) {
    // The position before the comma is returned, so that closing can cut the whole key off again.
    const size_t at = out.size();
    out += ",\"";
    out += key;
    out += "\":";
    return at;
}
void CloseOptionalObject(std::string& out, size_t at, std::string_view key) {
    // The 4 covers the comma, the two quotes and the colon around the key. For "submit" that is 6
    // + 4 = 10 characters after at. If the buffer still ends there, no member was written and the
    // key is removed. Both calls must get the same key, or this position would be wrong.
    const size_t members = at + key.size() + 4;
    if (out.size() == members)
        out.resize(at);
    else
        CloseJsonAt(out, members, '{', '}');
}
}  // namespace

void TDashboardForm::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "form");
    JsonAddArray(f, "fields", fields,
                 [](std::string& out, const TDashboardFormField* field) { field->AppendFieldJson(out); });
    JsonAddStr(f, "endpoint", endpoint);
    // Members go into the same buffer as the tile, so this object must be closed before
    // "onSuccess" is opened; otherwise the second would end up inside the first.
    const size_t submit = OpenOptionalObject(f, "submit");
    JsonAddStr(f, "label", submit_caption);
    JsonAddStr(f, "icon", submit_icon);
    JsonAddStr(f, "title", confirm_title);
    JsonAddStr(f, "confirm", confirm_text);
    CloseOptionalObject(f, submit, "submit");
    const size_t done = OpenOptionalObject(f, "onSuccess");
    JsonAddTrue(f, "reset", reset_after_save);
    JsonAddTrue(f, "close", close_after_save);
    // A list of only spaces counts as empty, so it does not by itself keep the "onSuccess" object
    // alive.
    if (!Trim(refresh_on_save).empty()) JsonAddRaw(f, "events", CommaListToJsonUpper(refresh_on_save));
    CloseOptionalObject(f, done, "onSuccess");
    CloseJsonAt(f, start, '{', '}');
}

}  // namespace orvix::dashboards
