#include "ai/mailbox/AIMbxTypes.h"

#include <cstdio>

#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

bool SameAddress(std::string_view a, std::string_view b) { return AnsiLowerCase(Trim(a)) == AnsiLowerCase(Trim(b)); }

// Null, Empty and an empty text all stand for "no value" in the jobs' rows.
bool NoValue(const Variant& v) { return v.IsEmptyOrNull() || (v.IsString() && v.AsString().empty()); }

}  // namespace

std::string AIMbxFormatDate(TDateTime date) {
    if (date <= 0) return {};
    int y, mo, d, h, mi, s, ms;
    DecodeDate(date, y, mo, d);
    DecodeTime(date, h, mi, s, ms);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
    return text;
}

TAIMbxAccount* TAIMbxAccountList::Find(std::string_view email) {
    for (auto& item : items_)
        if (SameAddress(item->Email, email)) return item.get();
    return nullptr;
}

const TAIMbxAccount* TAIMbxAccountList::Find(std::string_view email) const {
    return const_cast<TAIMbxAccountList*>(this)->Find(email);
}

int TAIMbxRows::FieldIndex(std::string_view name) const {
    const AnsiString upper = AnsiUpperCase(name);
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i] == upper) return static_cast<int>(i);
    throw Exception("AIMbxDb: brak pola \"" + std::string(name) + "\" w wyniku zapytania.");
}

const Variant& TAIMbxRows::Value(int row, std::string_view field) const {
    const int index = FieldIndex(field);
    if (row < 0 || row >= Count())
        throw Exception("AIMbxDb: wiersz " + IntToStr(row) + " poza wynikiem (" + IntToStr(Count()) + ").");
    const auto& values = Rows[static_cast<std::size_t>(row)];
    static const Variant kNull = Variant::Null();
    return static_cast<std::size_t>(index) < values.size() ? values[static_cast<std::size_t>(index)] : kNull;
}

AnsiString TAIMbxRows::Str(int row, std::string_view field, std::string_view def) const {
    const Variant& v = Value(row, field);
    return NoValue(v) ? AnsiString(def) : v.AsString();
}

int TAIMbxRows::Int(int row, std::string_view field, int def) const {
    const Variant& v = Value(row, field);
    return NoValue(v) ? def : v.AsInteger();
}

}  // namespace orvix
