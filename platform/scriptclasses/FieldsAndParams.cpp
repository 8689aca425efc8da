// TField, TParam, TIBXSQLVAR and TFieldDef with their lists (TFields, TParams, TIBXSQLDA,
// TFieldDefs): values converted as Delphi's TField converts them, field types as IBX makes them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/DatabaseInfo.h"
#include "platform/db/Error.h"
#include "platform/db/RunConnections.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/DataSetFilter.h"
#include "platform/scriptclasses/DatabaseCore.h"
#include "platform/service/EventLog.h"

namespace orvix::scriptclasses {

// Either condition is enough: a Sql kind answers true whatever its unidirectional flag says, and a
// dataset of another kind only when that flag is set.
bool OneRow(const DataSetData& ds) { return ds.kind == DataSetKind::Sql || ds.unidirectional; }

// ---- values of fields and parameters, converted as Delphi's TField converts them

Variant ColumnValue(const db::Field& f) {
    // NULL is taken out first, so the typed reads below meet real values only. The column's type
    // is lost here: a NULL number and a NULL text become the same Null Variant.
    if (f.IsNull()) return Variant::Null();
    switch (f.SqlType()) {
        case db::sqltype::kShort:
        case db::sqltype::kLong:
            // A negative scale means a NUMERIC or DECIMAL kept as an integer. Such a value travels
            // on as a Double, so 28395 with scale -2 is 283.95, and SqlVarInt64 later goes back to
            // the stored integer with the column's scale.
            if (f.SqlScale() < 0) return Variant(f.AsDouble());
            return Variant(f.AsInteger());
        case db::sqltype::kInt64:
            if (f.SqlScale() < 0) return Variant(f.AsDouble());
            // An unscaled 64-bit integer keeps its width as an Int64 Variant; going through a
            // Double would lose digits above 2^53.
            return Variant(f.AsInt64());
        case db::sqltype::kFloat:
        case db::sqltype::kDouble:
        case db::sqltype::kDFloat:
            return Variant(f.AsDouble());
        case db::sqltype::kTimestamp:
        case db::sqltype::kDate:
        case db::sqltype::kTime:
            // All three kinds become the same date Variant. Whether only the day or only the time
            // counts must be asked of the column, as FieldText does.
            return Variant::FromDateTime(f.AsDateTime());
        case db::sqltype::kBoolean:
            return Variant(f.AsBoolean());
        default:
            // Texts, blobs and any type not listed above are read as a string.
            return Variant(f.AsString());
    }
}

// Builds a row from the statement's current record. The columns are taken in the statement's
// order, with the key column set apart from the values.
Row RowOf(DataSetData& ds, const db::Statement& s) {
    Row row;
    // Each call uses up an id, so reading the same record again gives a row with a different id.
    row.id = ds.next_row_id++;
    row.values.reserve(ds.field_names.size());
    for (int i = 0; i < s.FieldCount(); ++i) {
        // The key column goes to db_key and leaves no gap in values, so the columns behind it move
        // down by one: with dbkey_column 0, the statement's column 1 becomes values[0].
        if (i == ds.dbkey_column)
            row.db_key = s.Fields(i).AsString();
        else
            row.values.push_back(ColumnValue(s.Fields(i)));
    }
    return row;
}

// Byte strings and wide strings both count as text, so the converters below parse either of them.
bool IsText(const Variant& v) { return v.VarType() == varString || v.VarType() == varOleStr; }

AnsiString AsString(const Variant& v) {
    // Null and Empty both give an empty text. A caller that must tell NULL from '' has to test the
    // Variant itself.
    if (v.IsNull() || v.IsEmpty()) return {};
    // A boolean gets its fixed English words here and does not depend on how VarToStr writes one.
    if (v.VarType() == varBoolean) return v.AsBoolean() ? "True" : "False";
    return VarToStr(v);
}

int32_t AsInteger(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return 0;
    // Blanks around the number are dropped before it is parsed, so ' 42 ' reads as 42.
    if (IsText(v)) return StrToInt(Trim(VarToStr(v)));
    // Reals, currencies and dates are rounded, not cut: 2.5 gives 2, 3.5 gives 4, and a date of
    // 45000.75 gives 45001. SqlVarInt32 is the variant that cuts the fraction off.
    if (v.VarType() == varDouble || v.VarType() == varCurrency || v.VarType() == varDate)
        return static_cast<int32_t>(std::nearbyint(v.AsDouble()));  // halves to even, as Round
    // The integer kinds are read in 64 bits and then narrowed, which keeps the low 32 bits:
    // 4294967297 becomes 1.
    return static_cast<int32_t>(v.AsInt64());
}

int64_t AsInt64(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return 0;
    if (IsText(v)) return StrToInt64(Trim(VarToStr(v)));
    // The same half-to-even rounding as in AsInteger, without the narrowing: 0.5 gives 0 and 1.5
    // gives 2.
    if (v.VarType() == varDouble || v.VarType() == varCurrency || v.VarType() == varDate)
        return static_cast<int64_t>(std::nearbyint(v.AsDouble()));
    return v.AsInt64();
}

double AsFloat(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return 0;
    // Text is parsed after trimming, while the other kinds below give their number directly; a
    // date gives its day count with the time of day as the fraction.
    if (IsText(v)) return StrToFloat(Trim(VarToStr(v)));
    return v.AsDouble();
}

TDateTime AsDateTime(const Variant& v) {
    // Zero is a date of its own, the start of Delphi's day count, so a result of 0 does not prove
    // the value was NULL.
    if (v.IsNull() || v.IsEmpty()) return 0;
    if (IsText(v)) return StrToDateTime(Trim(VarToStr(v)));
    // A plain number is taken as a day count: 1.5 is day one at noon.
    return v.AsDouble();
}

bool AsBoolean(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return false;
    if (IsText(v)) {
        const AnsiString s = VarToStr(v);
        // Only the first character decides, and nothing is trimmed: 'Yes' and 'true' are true,
        // while '1', ' T' and an empty text are false.
        return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
    }
    if (v.VarType() == varBoolean) return v.AsBoolean();
    // Any number other than zero is true, a fraction such as 0.1 included.
    return v.AsDouble() != 0;
}

// Keeps the four decimals a Currency holds: 1.23456 becomes 12345.6, rounds to 12346 and comes
// back as 1.2346. Halves go away from zero here, unlike the half-to-even rounding of AsInteger.
double AsCurrency(const Variant& v) { return std::round(AsFloat(v) * 10000.0) / 10000.0; }

// Blobs belong here with the texts, since an empty blob is a value of its own and must not turn
// into NULL in Bind.
bool TextTarget(int sql_type) {
    return sql_type == db::sqltype::kText || sql_type == db::sqltype::kVarying || sql_type == db::sqltype::kBlob;
}

// A value into a parameter of the given server type (0 when not described). An empty text given
// to a parameter that takes no text or blob is NULL, as IBX's AsString makes it.
void Bind(db::Param& p, const Variant& v, int sql_type) {
    // The value's own Variant type picks the setter. The server's type is looked at only for an
    // empty text, so converting a number to the parameter's column type is not done here.
    switch (v.VarType()) {
        case varEmpty:
        case varNull:
            p.SetNull();
            break;
        case varBoolean:
            // A boolean is sent as 1 or 0, which agrees with SetterSqlType giving a boolean
            // parameter the type of a Long.
            p.SetInteger(v.AsBoolean() ? 1 : 0);
            break;
        case varInteger:
        case varInt64:
            p.SetInt64(v.AsInt64());
            break;
        case varDouble:
        case varCurrency:
            // A Currency goes the same way as a Double; its four-decimal form is not passed on.
            p.SetDouble(v.AsDouble());
            break;
        case varDate:
            p.SetDateTime(v.AsDouble());
            break;
        default: {
            AnsiString text = VarToStr(v);
            // With '' an INTEGER parameter becomes NULL and a VARCHAR one stays ''. When the type
            // is 0 the text goes through as it is, because nothing tells whether the target takes
            // text.
            if (text.empty() && sql_type != 0 && !TextTarget(sql_type))
                p.SetNull();
            else
                p.SetString(std::move(text));
        }
    }
}

// ---- field types, as IBX makes its fields from the columns

int32_t FieldType(const Column& c) {
    // Storage type and scale together choose the field's type. FieldSize, FieldText, ForField and
    // FieldClassName all go by this answer, so a change here alters how values are shown, stored
    // and classed.
    switch (c.sql_type) {
        case db::sqltype::kVarying:
        case db::sqltype::kText:
            return ft::kString;
        case db::sqltype::kShort:
            // No limit on the scale is needed here, as 16-bit storage is used for at most four
            // digits, which fit the four decimals of a BCD field.
            return c.scale == 0 ? ft::kSmallint : ft::kBCD;
        case db::sqltype::kLong:
            // Up to four decimals fit a BCD field; more make it a float field. A NUMERIC(9,2) with
            // scale -2 is BCD, a NUMERIC(9,6) with scale -6 is Float.
            return c.scale == 0 ? ft::kInteger : c.scale >= -4 ? ft::kBCD : ft::kFloat;
        case db::sqltype::kInt64:
            return c.scale == 0 ? ft::kLargeint : c.scale >= -4 ? ft::kBCD : ft::kFloat;
        case db::sqltype::kFloat:
        case db::sqltype::kDouble:
        case db::sqltype::kDFloat:
            return ft::kFloat;
        case db::sqltype::kTimestamp:
            return ft::kDateTime;
        case db::sqltype::kDate:
            return ft::kDate;
        case db::sqltype::kTime:
            return ft::kTime;
        case db::sqltype::kBlob:
            // Sub-type 1 is the server's text blob; blobs of any other sub-type count as binary.
            return c.sub_type == 1 ? ft::kMemo : ft::kBlob;
        case db::sqltype::kBoolean:
            return ft::kBoolean;
        default:
            // A column of an unlisted type stays usable: ForField then stores what it is given
            // without converting it.
            return ft::kUnknown;
    }
}

int32_t FieldSize(const Column& c) {
    switch (FieldType(c)) {
        case ft::kString:
            // This is also the length to which ForField cuts a text written to the field.
            return c.length;
        case ft::kBCD:
            // The scale is held as a negative number, so a NUMERIC(9,2) with scale -2 has a Size
            // of 2, its digits after the point.
            return -c.scale;
        case ft::kBlob:
        case ft::kMemo:
            return 8;  // a blob id, as IBX sizes its blob fields
        default:
            return 0;
    }
}

// TField.Text and DisplayText: the value as the field's type shows it; a blob shows its kind,
// upper case when it holds something, as the DB unit's TBlobField does.
AnsiString FieldText(const Column& c, const Variant& v, bool display) {
    const int32_t type = FieldType(c);
    if (type == ft::kMemo || type == ft::kBlob) {
        // Blobs are settled before the general NULL test below, because a NULL blob still shows a
        // word and not an empty text.
        const bool empty = v.IsNull() || v.IsEmpty();
        if (type == ft::kMemo) return empty ? "(Memo)" : "(MEMO)";
        return empty ? "(Blob)" : "(BLOB)";
    }
    // A NULL leaves before any format is applied, so a DisplayFormat such as '0.00' does not turn
    // it into a zero.
    if (v.IsNull() || v.IsEmpty()) return {};
    switch (type) {
        // A number field's Text takes its EditFormat, or its DisplayFormat when it has none; a
        // date field's DisplayText its DisplayFormat; as the DB unit's fields do.
        case ft::kSmallint:
        case ft::kInteger:
        case ft::kLargeint:
        case ft::kFloat:
        case ft::kCurrency:
        case ft::kBCD: {
            // The condition reads as (display or no EditFormat). With DisplayFormat '0.00' and
            // EditFormat '0.####', DisplayText uses the first and Text the second; an EditFormat
            // alone does not affect DisplayText.
            const std::string& format = display || c.edit_format.empty() ? c.display_format : c.edit_format;
            // Without a format the break leads to the second switch, which gives the plain form of
            // the value.
            if (!format.empty()) return FormatFloat(format, AsFloat(v));
            break;
        }
        case ft::kDate:
        case ft::kTime:
        case ft::kDateTime:
            // The format serves DisplayText only. Text goes on to the second switch and shows the
            // date or time in its default form.
            if (display && !c.display_format.empty()) return FormatDateTime(c.display_format, AsDateTime(v));
            break;
        default:
            break;
    }
    // Reached when no format applied. Dates need their column's kind here, as the Variant alone
    // does not say whether the day, the time or both should be shown.
    switch (type) {
        case ft::kDate:
            return DateToStr(AsDateTime(v));
        case ft::kTime:
            return TimeToStr(AsDateTime(v));
        case ft::kDateTime:
            return DateTimeToStr(AsDateTime(v));
        case ft::kFloat:
        case ft::kBCD:
            return FloatToStr(AsFloat(v));
        default:
            return AsString(v);
    }
}

// A value written to a field, converted to the field's type as the DB unit's fields convert it: an
// empty text clears a field of any type (a text field's EmptyAsNull too), a text that is no number
// or date raises.
Variant ForField(const Column& c, const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    // This stands before the type switch because the number and date conversions would otherwise
    // get an empty text. A text of blanks is not empty here and goes on to the conversion of the
    // field's type.
    if (IsText(v) && VarToStr(v).empty()) return Variant::Null();
    switch (FieldType(c)) {
        case ft::kString: {
            // The DB unit's string field keeps what its Size holds.
            AnsiString text = AsString(v);
            // Cutting is silent: with a length of 5, 'abcdefg' is stored as 'abcde'. A length of 0
            // sets no limit.
            if (c.length > 0 && text.size() > static_cast<size_t>(c.length)) text.resize(static_cast<size_t>(c.length));
            return Variant(text);
        }
        case ft::kMemo:
        case ft::kBlob:
            // Blobs are taken whole, whatever their length; the Size of 8 that FieldSize gives
            // them is not a limit on the content.
            return Variant(AsString(v));
        case ft::kSmallint:
        case ft::kInteger:
            // A real is rounded as AsInteger does it, so 2.5 is stored as 2, whereas a text has to
            // be a whole number.
            return Variant(AsInteger(v));
        case ft::kLargeint:
            return Variant(AsInt64(v));
        case ft::kFloat:
        case ft::kBCD:
            // Scaled numbers are kept as a Double, the same form ColumnValue gives a fetched one,
            // so edited and fetched values have one type.
            return Variant(AsFloat(v));
        case ft::kDate:
        case ft::kTime:
        case ft::kDateTime:
            // Text is parsed as a date and time, and a number is taken as a day count.
            return Variant::FromDateTime(AsDateTime(v));
        case ft::kBoolean:
            return Variant(AsBoolean(v));
        default:
            return v;
    }
}

// IBX's TIBXSQLVAR reads a whole number as its XSQLVAR holds the value: a scaled NUMERIC or DECIMAL
// by an integer division of its stored integer, a real by Trunc, so the fraction is cut off (283.95
// gives 283, -283.95 -283); a TField rounds it, as Delphi's fields do.
int64_t SqlVarInt64(const SlotAccess& slot) {
    const Variant v = slot.Get();
    // Only these two kinds can carry a fraction that has to be cut. Integers, texts, dates and
    // NULL follow the same rules as a TField.
    if (v.VarType() != varDouble && v.VarType() != varCurrency) return AsInt64(v);
    const double x = v.AsDouble();
    const Column* col = slot.Col();
    // Only a described column with integer storage and a negative scale has a stored integer to
    // divide. Without a column, as for a parameter, the value is cut by trunc at the end.
    const bool scaled = col && col->scale < 0 &&
                        (col->sql_type == db::sqltype::kShort || col->sql_type == db::sqltype::kLong ||
                         col->sql_type == db::sqltype::kInt64);
    // 10 to the 18th is the largest power of ten a 64-bit integer holds, so a deeper scale would
    // overflow the factor.
    if (scaled && col->scale >= -18) {
        int64_t factor = 1;
        for (int i = 0; i < -col->scale; ++i) factor *= 10;
        // Multiplying a Double may miss the stored integer by a hair, so the product is rounded
        // first: 283.95 with scale -2 gives 28395, and the integer division by 100 gives 283.
        const double stored = std::nearbyint(x * static_cast<double>(factor));
        // The limit lies just under the largest Int64, about 9.223e18, as casting a larger Double
        // is undefined in C++. The division drops the fraction towards zero, hence -28395 / 100 is
        // -283. A larger value falls through to the general check.
        if (std::fabs(stored) < 9.2e18) return static_cast<int64_t>(stored) / factor;
    }
    // Infinity, NaN and numbers beyond 64 bits raise here, before the cast that could not hold
    // them.
    if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) RaiseIBClient("Invalid data conversion");
    return static_cast<int64_t>(std::trunc(x));
}

// The same as an Integer (IBX's Long): a text that is no Integer raises, a wider number wraps.
int32_t SqlVarInt32(const SlotAccess& slot) {
    const Variant v = slot.Get();
    // Values without a fraction keep AsInteger's rules; only reals and currencies take the cutting
    // path.
    if (v.VarType() != varDouble && v.VarType() != varCurrency) return AsInteger(v);
    // The fraction goes first, in 64 bits, and then the low 32 bits are kept: 4294967298.5 becomes
    // 4294967298 and then 2.
    return static_cast<int32_t>(SqlVarInt64(slot));
}

// The way from a script's object to its data, used by nearly all the accessors below. The result
// owns a share of the dataset, so the dataset lives as long as the access does, while ref is a
// bare pointer into the object itself and must not outlive it.
SlotAccess Slot(Engine& e, const Value& v, const ClassInfo& cls) {
    const SlotRef& ref = Instance<SlotRef>(e, v, cls);
    // The object holds its dataset weakly, so a field or parameter kept in a script variable does
    // not keep the dataset alive. Once the dataset is gone, using the object raises an access
    // violation in the script.
    std::shared_ptr<DataSetData> ds = ref.dataset.lock();
    if (!ds) throw script::ScriptError("Access violation", "EAccessViolation");
    return {e, std::move(ds), &ref};
}

// Adds the value accessors shared by TField, TParam and TIBXSQLVAR. The getters convert the slot's
// current Variant; the setters hand over the value with the field type that stands for the way it
// was given, which a parameter takes as its own. With ibx set, whole numbers are cut instead of
// rounded and IsNull can be written.
void RegisterValueMembers(ClassBuilder cls, const char* name_property, bool ibx) {
    cls.Property(name_property, "String",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return Variant(Slot(e, v, c).Name()); }));
    cls.Property("AsString", "String", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     // A date or time field's text is its kind's (a TIME column's "12:30:05").
                     const SlotAccess slot = Slot(e, v, c);
                     const Column* col = slot.Col();
                     const int32_t type = col ? FieldType(*col) : ft::kUnknown;
                     // AsString sees the value only and could not tell a TIME from a TIMESTAMP, so
                     // these kinds go through FieldText with their column. It is the same call
                     // DisplayText makes, so both give the same text for a date.
                     if (type == ft::kDate || type == ft::kTime || type == ft::kDateTime)
                         return FieldText(*col, slot.Get());
                     return AsString(slot.Get());
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(VarToStr(x)), ft::kString);
                 }));
    // Writing an integer is the same for both families; they differ only in how they read one.
    auto set_integer = S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
        Slot(e, v, c).Set(Variant(x.AsInteger()), ft::kInteger);
    });
    // The difference shows on a real: for 283.95 a TIBXSQLVAR gives 283 through SqlVarInt32, a
    // TField or TParam 284 through AsInteger.
    if (ibx)
        cls.Property("AsInteger", "Integer",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return SqlVarInt32(Slot(e, v, c)); }),
                     set_integer);
    else
        cls.Property("AsInteger", "Integer",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return AsInteger(Slot(e, v, c).Get()); }),
                     set_integer);
    cls.Property("AsFloat", "Double",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsFloat(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsDouble()), ft::kFloat);
                 }));
    cls.Property("AsCurrency", "Currency", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     // The value is brought to four decimals before it becomes a Currency, so a
                     // longer fraction from a float column is rounded and not carried along.
                     return Variant::FromCurrency(AsCurrency(Slot(e, v, c).Get()));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     // With the type kCurrency, SetterSqlType reports the parameter as a 64-bit
                     // integer, not as a double.
                     Slot(e, v, c).Set(Variant::FromCurrency(x.AsDouble()), ft::kCurrency);
                 }));
    cls.Property("AsDateTime", "TDateTime", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return Variant::FromDateTime(AsDateTime(Slot(e, v, c).Get()));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant::FromDateTime(x.AsDouble()), ft::kDateTime);
                 }));
    cls.Property("AsBoolean", "Boolean",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsBoolean(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsBoolean()), ft::kBoolean);
                 }));
    // The text widened from the database's code page; a parameter given one takes ftWideString.
    cls.Property("AsWideString", "WideString", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return Variant::FromWide(Variant(AsString(Slot(e, v, c).Get())).AsWideString());
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     // The text is stored as bytes, as AsString stores it; only the type passed
                     // along differs. SetterSqlType has no entry for that type, so the parameter's
                     // SQLType stays what the server described.
                     Slot(e, v, c).Set(Variant(VarToStr(x)), ft::kWideString);
                 }));
    // Both names get the same untyped accessor. For the field kinds with a value type,
    // RegisterFieldKindClasses registers a typed Value of its own, while AsVariant stays a
    // Variant.
    for (const char* variant_property : {"AsVariant", "Value"})
        cls.Property(variant_property, "Variant",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return Slot(e, v, c).Get(); }),
                     S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         // A parameter given a Variant takes the DB unit's type of its kind.
                         int32_t type = ft::kUnknown;
                         // The kind of the Variant stands in for the setter the script did not
                         // name. A 64-bit integer becomes Largeint and both string kinds become
                         // String.
                         switch (x.VarType()) {
                             case varString:
                             case varOleStr:
                                 type = ft::kString;
                                 break;
                             case varInteger:
                                 type = ft::kInteger;
                                 break;
                             case varInt64:
                                 type = ft::kLargeint;
                                 break;
                             case varDouble:
                                 type = ft::kFloat;
                                 break;
                             case varCurrency:
                                 type = ft::kCurrency;
                                 break;
                             case varDate:
                                 type = ft::kDateTime;
                                 break;
                             case varBoolean:
                                 type = ft::kBoolean;
                                 break;
                             // Null, Empty and the remaining kinds name no type, so kUnknown is
                             // passed along with the value.
                             default:
                                 break;
                         }
                         Slot(e, v, c).Set(x, type);
                     }));
    // An Empty Variant counts as NULL too, just as the converters above treat the two alike.
    auto is_null = G([](Engine& e, const Value& v, const ClassInfo& c) {
        const Variant value = Slot(e, v, c).Get();
        return value.IsNull() || value.IsEmpty();
    });
    // Outside IBX's class the property can only be read, so registration ends here; the writable
    // form below would otherwise replace it.
    if (!ibx) {
        cls.Property("IsNull", "Boolean", is_null);
        return;
    }
    // IBX's IsNull takes True (the value goes) and False (a NULL becomes an empty value).
    cls.Property("IsNull", "Boolean", is_null, S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     const SlotAccess slot = Slot(e, v, c);
                     const Variant value = slot.Get();
                     // Writing False changes something only when the slot is NULL now. A slot that
                     // holds a value keeps it.
                     if (x.AsBoolean()) {
                         slot.Set(Variant::Null());
                     } else if (value.IsNull() || value.IsEmpty()) {
                         // Not NULL, whatever the parameter's type: an empty value, set as it is.
                         if (slot.ref->kind == SlotKind::Param && slot.ref->index < slot.ds->params.size()) {
                             // The slot is written directly, past Set, so that neither the
                             // parameter's type nor its value is converted on the way.
                             ParamSlot& p = slot.ds->params[slot.ref->index];
                             p.value = Variant(AnsiString());
                             // A direct write has to raise both flags itself. Without modified,
                             // ParamSqlType would ignore the parameter's own type and Size would
                             // report 0 for a text.
                             p.bound = p.modified = true;
                         } else {
                             slot.Set(Variant(AnsiString()));
                         }
                     }
                 }));
}

namespace {

// The XSQLVAR type and length IBX's setters give a parameter, by the DB unit's type of the way the
// value was given; a parameter given nothing keeps what the server described.
int SetterSqlType(int32_t data_type) {
    switch (data_type) {
        case ft::kString:
            return db::sqltype::kText;
        case ft::kSmallint:
            return db::sqltype::kShort;
        case ft::kInteger:
        // Booleans share the Long's type, in line with the 1 or 0 that Bind sends for them.
        case ft::kBoolean:
            return db::sqltype::kLong;
        case ft::kLargeint:
        case ft::kCurrency:
            return db::sqltype::kInt64;
        case ft::kFloat:
            return db::sqltype::kDouble;
        case ft::kDate:
            return db::sqltype::kDate;
        case ft::kTime:
            return db::sqltype::kTime;
        case ft::kDateTime:
            return db::sqltype::kTimestamp;
        default:
            // Zero means the setter says nothing about the type. Wide strings and blobs end here,
            // and ParamSqlType then falls back on the server's description.
            return 0;
    }
}

// Bytes a value of the type takes in an XSQLVAR. Texts give 0 because their length belongs to the
// value; the Size property deals with them before it calls this.
int FixedLength(int sql_type) {
    switch (sql_type) {
        case db::sqltype::kShort:
            return 2;
        case db::sqltype::kLong:
        case db::sqltype::kFloat:
        case db::sqltype::kDate:
        case db::sqltype::kTime:
            return 4;
        case db::sqltype::kInt64:
        case db::sqltype::kDouble:
        case db::sqltype::kTimestamp:
        // A blob counts 8 bytes, the size of its id, however long its content is.
        case db::sqltype::kBlob:
        case db::sqltype::kQuad:
            return 8;
        case db::sqltype::kBoolean:
            return 1;
        default:
            return 0;
    }
}

// The parameter's slot and its type as TIBXSQLVAR.SQLType gives it.
int ParamSqlType(const SlotAccess& slot) {
    // The index is not checked here: call this only after IsParam has answered true, as SQLType
    // and Size do.
    const ParamSlot& p = slot.ds->params[slot.ref->index];
    // A value given by the script outranks the server's description, but only if its data type
    // maps to an SQL type. An INTEGER parameter set through AsString therefore reports the text
    // type.
    if (p.modified && SetterSqlType(p.data_type) != 0) return SetterSqlType(p.data_type);
    // Only a prepared statement has descriptions to offer. Parameters are matched by name without
    // regard to case, not by position, and the first match decides when a name occurs more than
    // once in the SQL.
    if (slot.ds->stmt && slot.ds->stmt->Prepared())
        for (int i = 0; i < slot.ds->stmt->ParamCount(); ++i)
            if (AsciiSameText(slot.ds->stmt->Params(i).Name(), p.name)) return slot.ds->stmt->ParamSqlType(i);
    // The same 0 that Bind takes for a parameter not described.
    return 0;
}

// The dialect the dataset's connection speaks; 3 while it has none.
int DialectOf(Engine& e, const DataSetData& ds) {
    // A copy, because the transaction's default database may take its place below and the
    // dataset's own setting must stay as it is.
    Value database = ds.database;
    // A dataset without a database of its own borrows the default database of its transaction;
    // with neither, the lookup below finds nothing and the answer is 3.
    if (!DatabaseOf(e, database))
        if (TransactionData* t = TransactionOf(e, ds.transaction)) database = t->default_database;
    const DatabaseData* d = DatabaseOf(e, database);
    // The dialect is asked of a live connection only. While disconnected, AsDate and AsTime
    // therefore write separate dates and times, as in dialect 3.
    return d && d->Connected() ? d->Db()->SqlDialect() : 3;
}

bool IsParam(const SlotAccess& slot) {
    return slot.ref->kind == SlotKind::Param && slot.ref->index < slot.ds->params.size();
}

}  // namespace

// IBX's TIBXSQLVAR: the SQL-typed accessors.
void RegisterSqlVarMembers(ClassBuilder cls) {
    // AsDate and AsTime read the whole value and write the day or the time of day alone, as IBX's
    // do; in dialect 1, which has neither type, they write the whole value as AsDateTime does.
    cls.Property("AsDate", "TDateTime", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return Variant::FromDateTime(AsDateTime(Slot(e, v, c).Get()));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     const SlotAccess slot = Slot(e, v, c);
                     // The dialect decides the type as well as the value: below 3 the parameter
                     // becomes a date-time and keeps its time of day.
                     if (DialectOf(e, *slot.ds) < 3)
                         return slot.Set(Variant::FromDateTime(x.AsDouble()), ft::kDateTime);
                     // Floor leaves the day: 45000.75 is stored as 45000.
                     slot.Set(Variant::FromDateTime(std::floor(x.AsDouble())), ft::kDate);
                 }));
    cls.Property("AsTime", "TDateTime", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return Variant::FromDateTime(AsDateTime(Slot(e, v, c).Get()));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     const SlotAccess slot = Slot(e, v, c);
                     const double t = x.AsDouble();
                     if (DialectOf(e, *slot.ds) < 3) return slot.Set(Variant::FromDateTime(t), ft::kDateTime);
                     // The fraction is taken without its sign, since Delphi counts the time of day
                     // upwards even before day zero: 2.75 gives 0.75 and -1.25 gives 0.25, six in
                     // the morning.
                     slot.Set(Variant::FromDateTime(std::fabs(t - std::trunc(t))), ft::kTime);
                 }));
    cls.Property("AsShort", "SmallInt", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     // The fraction is cut first, then the low 16 bits are kept and widened with
                     // their sign: 40000 reads as -25536.
                     return static_cast<int32_t>(static_cast<int16_t>(SqlVarInt32(Slot(e, v, c))));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     // The same wrap on the way in, so 70000 is stored as 4464.
                     Slot(e, v, c).Set(Variant(static_cast<int32_t>(static_cast<int16_t>(x.AsInteger()))),
                                       ft::kSmallint);
                 }));
    cls.Property("AsTrimString", "String", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     // Only the end is trimmed, which removes the blanks that pad a CHAR column;
                     // leading blanks are part of the value and stay.
                     return TrimRight(AsString(Slot(e, v, c).Get()));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(TrimRight(VarToStr(x))), ft::kString);
                 }));
    cls.Property("IsNullable", "Boolean", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     // The server describes every input parameter as taking NULL.
                     const Column* col = Slot(e, v, c).Col();
                     return col ? col->nullable : true;
                 }));
    cls.Property("SQLType", "Integer", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     const SlotAccess slot = Slot(e, v, c);
                     // A column reports the type the server described. Without one, a parameter
                     // still in the list is asked, and anything else gives 0.
                     if (const Column* col = slot.Col()) return col->sql_type;
                     return IsParam(slot) ? ParamSqlType(slot) : 0;
                 }));
    cls.Property("Size", "Integer", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     const SlotAccess slot = Slot(e, v, c);
                     if (const Column* col = slot.Col()) return col->length;
                     if (!IsParam(slot)) return 0;
                     // A text given takes its own length, as IBX's AsString sets it.
                     const int type = ParamSqlType(slot);
                     const ParamSlot& p = slot.ds->params[slot.ref->index];
                     // For a parameter set to 'abc' this is 3; a text parameter not yet given a
                     // value reports 0, even when the server described a length.
                     if (type == db::sqltype::kText || type == db::sqltype::kVarying)
                         return p.modified ? static_cast<int>(AsString(p.value).size()) : 0;
                     return FixedLength(type);
                 }));
    cls.Property("Modified", "Boolean", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     const SlotAccess slot = Slot(e, v, c);
                     // Only parameters carry this flag, so a column reads as False and writing to
                     // one does nothing.
                     return IsParam(slot) && slot.ds->params[slot.ref->index].modified;
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     const SlotAccess slot = Slot(e, v, c);
                     // Setting it to False does not touch the value, but SQLType and Size then go
                     // by the server's description again.
                     if (IsParam(slot)) slot.ds->params[slot.ref->index].modified = x.AsBoolean();
                 }));
    // A blob's (or any value's) bytes from and to a file, the name through the path map.
    cls.Method("procedure LoadFromFile(const FileName: String)", H([](Call& c) {
                   const std::string name = c.args[0].AsString();
                   // An empty path means the script's name could not be mapped. It raises as a
                   // missing path, and the message shows the name the script used.
                   const std::string path = MapFileName(name);
                   if (path.empty())
                       throw script::ScriptError(
                           "Cannot open file \"" + name + "\". The system cannot find the path specified",
                           "EFOpenError");
                   std::string bytes;
                   // The read is checked before the value is set, so a file that cannot be read
                   // leaves the old value in place.
                   CheckFileRead(name, ReadFileChecked(path, bytes, c.engine.StopCheck()));
                   // The blob type has no entry in SetterSqlType, so a parameter loaded from a
                   // file keeps the SQL type the server described.
                   Slot(c.engine, c.instance, *c.cls).Set(Variant(AnsiString(std::move(bytes))), ft::kBlob);
               }));
    cls.Method("procedure SaveToFile(const FileName: String)", H([](Call& c) {
                   const std::string name = c.args[0].AsString();
                   const std::string path = MapFileName(name);
                   // The bytes are fetched before the file is touched, so a slot that cannot be
                   // read raises without changing an existing file.
                   const std::string bytes = AsString(Slot(c.engine, c.instance, *c.cls).Get());
                   // This first text serves the unmapped name, where ReplaceFile is not called;
                   // otherwise ReplaceFile can put its own reason in its place.
                   std::string error = "The system cannot find the path specified";
                   if (path.empty() || !ReplaceFile(path, bytes, &error))
                       throw script::ScriptError("Cannot create file \"" + name + "\". " + error, "EFCreateError");
               }));
    for (const char* name : {"AsInt64", "AsLong"}) {
        // One pair of accessors serves both names, in 64 or 32 bits. The flag is captured by
        // value, as the lambdas outlive the loop.
        const bool wide = std::string_view(name) == "AsInt64";
        cls.Property(name, wide ? "Int64" : "Integer", G([wide](Engine& e, const Value& v, const ClassInfo& c) {
                         const SlotAccess slot = Slot(e, v, c);
                         return wide ? Variant(SqlVarInt64(slot)) : Variant(SqlVarInt32(slot));
                     }),
                     S([wide](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         Slot(e, v, c).Set(wide ? Variant(x.AsInt64()) : Variant(x.AsInteger()),
                                           wide ? ft::kLargeint : ft::kInteger);
                     }));
    }
    cls.Property("AsDouble", "Double",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsFloat(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsDouble()), ft::kFloat);
                 }));
    cls.Method("procedure Clear", H([](Call& c) { Slot(c.engine, c.instance, *c.cls).Set(Variant::Null()); }));
}

// The list object (TFields, TParams, TIBXSQLDA, TFieldDefs) of a dataset, made when first asked.
Value ListObject(Engine& e2, DataSetData& ds, Value& slot, const char* cls, ListKind kind) {
    // The slot belongs to the dataset and remembers the object, so repeated reads give the script
    // the same list. If the object was not made yet or has been freed, a new one is made. The
    // dataset must be owned by a shared_ptr for shared_from_this, and ListRef keeps only a weak
    // link back, so the two do not hold each other alive.
    if (!e2.Native(slot))
        slot = e2.NewObject(*e2.FindClass(cls), std::make_shared<ListRef>(ListRef{ds.shared_from_this(), kind}));
    return slot;
}

// Registers the field, parameter and definition classes and then their lists. TField has to exist
// before RegisterFieldKindClasses runs, because the classes there name it as their parent.
void RegisterFieldClasses(Engine& e) {
    // ---- TField, TParam, TIBXSQLVAR, TFieldDef
    auto field = e.AddClass("TField", "TComponent");
    RegisterValueMembers(field, "FieldName");
    field.Property("DisplayText", "String", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       const SlotAccess slot = Slot(e2, v, c);
                       const Column* col = slot.Col();
                       // Without a column there is no type or format to go by, so the plain text
                       // of the value is shown.
                       return col ? FieldText(*col, slot.Get()) : AsString(slot.Get());
                   }));
    field.Property("Text", "String", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       const SlotAccess slot = Slot(e2, v, c);
                       const Column* col = slot.Col();
                       // False asks for the editing form: numbers prefer their EditFormat, and
                       // dates ignore their DisplayFormat.
                       return col ? FieldText(*col, slot.Get(), false) : AsString(slot.Get());
                   }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       Slot(e2, v, c).Set(Variant(VarToStr(x)));
                   }));
    field.Method("procedure Clear", H([](Call& c) { Slot(c.engine, c.instance, *c.cls).Set(Variant::Null()); }));
    // The member pointer lets one pair of lambdas serve both formats. It is captured as member =
    // member because a structured binding cannot be captured by its plain name before C++20.
    for (auto [name, member] :
         {std::pair{"DisplayFormat", &Column::display_format}, std::pair{"EditFormat", &Column::edit_format}})
        field.Property(name, "String", G([member = member](Engine& e2, const Value& v, const ClassInfo& c) {
                           const Column* col = Slot(e2, v, c).Col();
                           return col ? col->*member : std::string();
                       }),
                       S([member = member](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                           // The format is kept with the dataset's column, not in the field
                           // object; without a column the write is dropped.
                           if (Column* col = Slot(e2, v, c).MutableCol()) col->*member = VarToStr(x);
                       }));
    for (auto [name, member] : {std::pair{"ReadOnly", &Column::read_only}, std::pair{"Visible", &Column::visible}})
        field.Property(name, "Boolean", G([member = member](Engine& e2, const Value& v, const ClassInfo& c) {
                           const Column* col = Slot(e2, v, c).Col();
                           // Without a column the answer is the usual default: Visible is True and
                           // ReadOnly False.
                           return col ? col->*member : member == &Column::visible;
                       }),
                       S([member = member](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                           if (Column* col = Slot(e2, v, c).MutableCol()) col->*member = x.AsBoolean();
                       }));
    // DisplayWidth: what the script set, else the DB unit's width of the field's kind: a string's
    // Size, a BCD field's precision (as IBX gives it for the column's storage) and one, a boolean's
    // longest text, else 10.
    field.Property("DisplayWidth", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       const Column* col = Slot(e2, v, c).Col();
                       // The returns spell out int32_t because a lambda without a declared result
                       // type needs the same type from each of them.
                       if (!col) return int32_t{10};
                       // Zero stands for not set, so a script that writes 0 gets the computed
                       // width back.
                       if (col->display_width != 0) return col->display_width;
                       switch (FieldType(*col)) {
                           case ft::kString:
                               return FieldSize(*col);
                           case ft::kBoolean:
                               return int32_t{5};  // 'False'
                           case ft::kBCD:
                               // The precision follows the storage, not the declaration: a
                               // NUMERIC(5,2) kept in 32 bits counts as 9 digits and is 10 wide,
                               // not 6.
                               return col->sql_type == db::sqltype::kShort  ? int32_t{4 + 1}
                                      : col->sql_type == db::sqltype::kLong ? int32_t{9 + 1}
                                                                            : int32_t{18 + 1};
                           default:
                               return int32_t{10};
                       }
                   }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       if (Column* col = Slot(e2, v, c).MutableCol()) col->display_width = x.AsInteger();
                   }));
    // OldValue: the row's value as it was before the edit (Null for a row being inserted);
    // NewValue: the value the field holds now.
    field.Property("OldValue", "Variant", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       const SlotAccess slot = Slot(e2, v, c);
                       // A row being inserted has no earlier state. Without this test the value
                       // would come from whichever row is current.
                       if (slot.ds->state == DsState::Insert) return Variant::Null();
                       // The stored row still holds the old values during an edit, because changes
                       // are collected apart from it in edit_values. With no current row, or a row
                       // shorter than the index, the result is Null.
                       const Row* row = CurrentRow(*slot.ds);
                       return row && slot.ref->index < row->values.size() ? row->values[slot.ref->index]
                                                                          : Variant::Null();
                   }));
    field.Property("NewValue", "Variant",
                   G([](Engine& e2, const Value& v, const ClassInfo& c) { return Slot(e2, v, c).Get(); }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) { Slot(e2, v, c).Set(x); }));
    field.Property("AsLargeInt", "Int64",
                   G([](Engine& e2, const Value& v, const ClassInfo& c) { return AsInt64(Slot(e2, v, c).Get()); }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       Slot(e2, v, c).Set(Variant(x.AsInt64()));
                   }));
    // The definition's members a TField shares: DataType, Size, Required.
    auto definition_members = [](ClassBuilder cls) {
        // These members go by the column alone, so one lambda can register them for both TField
        // and TFieldDef.
        cls.Property("DataType", "TFieldType", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                         const Column* col = Slot(e2, v, c).Col();
                         return col ? FieldType(*col) : ft::kUnknown;
                     }));
        cls.Property("Size", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                         const Column* col = Slot(e2, v, c).Col();
                         return col ? FieldSize(*col) : int32_t{0};
                     }));
        cls.Property("Required", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                         const Column* col = Slot(e2, v, c).Col();
                         return col && col->required;
                     }),
                     S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                         if (Column* col = Slot(e2, v, c).MutableCol()) col->required = x.AsBoolean();
                     }));
    };
    definition_members(field);
    field.Property("DisplayLabel", "String", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       const SlotAccess slot = Slot(e2, v, c);
                       const Column* col = slot.Col();
                       // An empty label falls back to the field's name, so writing '' removes a
                       // label set before.
                       return col && !col->display_label.empty() ? col->display_label : slot.Name();
                   }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       if (Column* col = Slot(e2, v, c).MutableCol()) col->display_label = VarToStr(x);
                   }));
    field.Property("Index", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       // The position is read from the object itself without asking for the
                       // dataset, so it can be read even after the dataset is gone.
                       return static_cast<int32_t>(Instance<SlotRef>(e2, v, c).index);
                   }));
    auto def = e.AddClass("TFieldDef", "TPersistent");
    def.Property("Name", "String",
                 G([](Engine& e2, const Value& v, const ClassInfo& c) { return Variant(Slot(e2, v, c).Name()); }));
    definition_members(def);
    def.Property("FieldNo", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                     // FieldNo counts from one: the definition at index 0 has number 1.
                     return static_cast<int32_t>(Instance<SlotRef>(e2, v, c).index + 1);
                 }));
    auto param = e.AddClass("TParam", "TPersistent");
    RegisterValueMembers(param, "Name");
    param.Method("procedure Clear", H([](Call& c) {
                     // The value goes, the type stays, as the DB unit's TParam.Clear does.
                     SlotAccess slot = Slot(c.engine, c.instance, *c.cls);
                     // Only the value is replaced, past Set, so Bound and the data type stay. A
                     // parameter no longer in the list is passed over quietly, unlike the
                     // accessors built on param_slot, which raise.
                     if (slot.ref->index < slot.ds->params.size())
                         slot.ds->params[slot.ref->index].value = Variant::Null();
                 }));
    param.Property("AsDate", "TDateTime", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       // A TParam gives the day alone on reading too, whereas AsDate of a
                       // TIBXSQLVAR reads the whole value. The dialect plays no part here.
                       return Variant::FromDateTime(std::floor(AsDateTime(Slot(e2, v, c).Get())));
                   }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       Slot(e2, v, c).Set(Variant::FromDateTime(std::floor(x.AsDouble())), ft::kDate);
                   }));
    param.Property("AsSmallInt", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       // A real is rounded first, then the low 16 bits are kept: 70000 reads as
                       // 4464.
                       return static_cast<int32_t>(static_cast<int16_t>(AsInteger(Slot(e2, v, c).Get())));
                   }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       Slot(e2, v, c).Set(Variant(static_cast<int32_t>(static_cast<int16_t>(x.AsInteger()))),
                                          ft::kSmallint);
                   }));
    // Gives the parameter's own record, for reading or changing in place. The reference points
    // into the dataset's vector, so use it at once and do not hold it across anything that may
    // resize the list.
    auto param_slot = [](Engine& e2, const Value& v, const ClassInfo& c) -> ParamSlot& {
        SlotAccess slot = Slot(e2, v, c);
        if (slot.ref->index >= slot.ds->params.size())
            throw script::ScriptError("Access violation", "EAccessViolation");
        return slot.ds->params[slot.ref->index];
    };
    param.Property("Bound", "Boolean", G([param_slot](Engine& e2, const Value& v, const ClassInfo& c) {
                       return param_slot(e2, v, c).bound;
                   }),
                   S([param_slot](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       param_slot(e2, v, c).bound = x.AsBoolean();
                   }));
    param.Property("DataType", "TFieldType", G([param_slot](Engine& e2, const Value& v, const ClassInfo& c) {
                       return param_slot(e2, v, c).data_type;
                   }),
                   S([param_slot](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       // Only the type changes, not the value or the modified flag; SQLType
                       // follows it once the parameter counts as modified.
                       param_slot(e2, v, c).data_type = x.AsInteger();
                   }));
    // A query's parameters are inputs, a procedure's its inputs and outputs, as IBX makes them.
    param.Property("ParamType", "TParamType", G([param_slot](Engine& e2, const Value& v, const ClassInfo& c) {
                       const ParamSlot& p = param_slot(e2, v, c);
                       // A negative param_type means the script chose none. The answer then comes
                       // from the output flag: 2 for an output, 1 for an input.
                       return p.param_type >= 0 ? p.param_type : p.output ? int32_t{2} : int32_t{1};
                   }),
                   S([param_slot](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       param_slot(e2, v, c).param_type = x.AsInteger();
                   }));
    auto sqlvar = e.AddClass("TIBXSQLVAR", "TObject");
    // True selects IBX's rules: whole numbers are cut and IsNull can be written.
    RegisterValueMembers(sqlvar, "Name", true);
    RegisterSqlVarMembers(sqlvar);

    // ---- the lists: TFields of a dataset, TParams of a query or procedure, TIBXSQLDA of a TIBSQL's
    // parameters or current row, TFieldDefs
    auto list_of = [](Engine& e2, const Value& v, const ClassInfo& c) -> std::pair<DataSetData&, ListKind> {
        const ListRef& ref = Instance<ListRef>(e2, v, c);
        std::shared_ptr<DataSetData> ds = ref.dataset.lock();
        if (!ds) throw script::ScriptError("Access violation", "EAccessViolation");
        // The lists go through here before they count, look up or clear anything, so the dataset
        // is brought in line with its SQL first.
        SyncSql(e2, *ds);
        return {*ds, ref.kind};
    };
    auto list_count = [](Engine& e2, DataSetData& ds, ListKind kind) -> size_t {
        switch (kind) {
            case ListKind::Params:
                // The parameters are made ready before they are counted; the size of the vector
                // alone could belong to an earlier state.
                ReadyParams(e2, ds);
                return ds.params.size();
            case ListKind::Defs:
                SyncDefs(ds);
                return ds.def_names.size();
            default:
                // The fields of a dataset and the current row of a TIBSQL share the same names, so
                // both kinds are counted here.
                return ds.field_names.size();
        }
    };
    // Expects an index already checked against list_count. That call also brings the parameters or
    // definitions up to date, so it has to come first.
    auto list_item = [](Engine& e2, DataSetData& ds, ListKind kind, size_t i) -> Value {
        switch (kind) {
            case ListKind::Params:
                return ParamObject(e2, ds, i);
            case ListKind::Defs:
                return DefObject(e2, ds, i);
            default:
                return FieldObject(e2, ds, i);
        }
    };
    struct ListClass {
        const char* cls;
        const char* items;
        const char* item_class;
        bool ibx;
    };
    for (const ListClass& l :
         {ListClass{"TFields", "Fields", "TField", false}, ListClass{"TParams", "Items", "TParam", false},
          ListClass{"TIBXSQLDA", "Vars", "TIBXSQLVAR", true}, ListClass{"TFieldDefs", "Items", "TFieldDef", false}}) {
        // The name is compared as a std::string, since comparing two char pointers would compare
        // addresses and not the letters.
        auto list = e.AddClass(l.cls, l.cls == std::string("TFields") || l.ibx ? "TObject" : "TPersistent");
        list.Property("Count", "Integer", G([list_of, list_count](Engine& e2, const Value& v, const ClassInfo& c) {
                          auto [ds, kind] = list_of(e2, v, c);
                          return static_cast<int32_t>(list_count(e2, ds, kind));
                      }));
        list.DefaultProperty(l.items, "Integer", l.item_class,
                             H([list_of, list_count, list_item, ibx = l.ibx](Call& c) {
                                 auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                                 const int32_t i = c.args[0].AsInteger();
                                 // A list of three takes 0 to 2, and an empty list takes none. The
                                 // sign is tested first, as a negative number cast to size_t would
                                 // become a huge one.
                                 if (i < 0 || static_cast<size_t>(i) >= list_count(c.engine, ds, kind)) {
                                     // The SQLDA reports with IBX's client error; the other lists
                                     // give the DB unit's message with the index in it.
                                     if (ibx) RaiseIBClient("XSQLDA index out of range");
                                     RaiseDatabase("List index out of bounds (" + std::to_string(i) + ")");
                                 }
                                 c.result = ObjectVariant(list_item(c.engine, ds, kind, static_cast<size_t>(i)));
                             }),
                             true);
    }
    auto fields = e.AddClass("TFields", "TObject");
    fields.Method("function FieldByName(const FieldName: String): TField", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      c.result = ObjectVariant(FieldByName(c.engine, ds, c.args[0].AsString()));
                  }));
    fields.Method("function FindField(const FieldName: String): TField", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      const int i = FieldIndex(ds, c.args[0].AsString());
                      // An unknown name gives nil, so a script can test for a field without having
                      // to catch an exception.
                      c.result = ObjectVariant(i < 0 ? Value() : FieldObject(c.engine, ds, static_cast<size_t>(i)));
                  }));
    auto params = e.AddClass("TParams", "TPersistent");
    params.Method("function ParamByName(const Value: String): TParam", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      c.result = ObjectVariant(ParamByName(c.engine, ds, c.args[0].AsString()));
                  }));
    params.Method("function FindParam(const Value: String): TParam", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      // The search below looks straight into the parameter list, so the list has
                      // to be ready first.
                      ReadyParams(c.engine, ds);
                      const int i = ParamIndex(ds, c.args[0].AsString());
                      c.result = ObjectVariant(i < 0 ? Value() : ParamObject(c.engine, ds, static_cast<size_t>(i)));
                  }));
    // The DB unit's TParams.Clear empties the list: the parameters are gone until the SQL changes.
    params.Method("procedure Clear", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      // The script objects are freed before the slots that hold them go, as
                      // clearing the vector first would lose the handles. Parameters for which no
                      // object was made are skipped.
                      for (ParamSlot& p : ds.params)
                          if (c.engine.Native(p.object)) c.engine.FreeObject(p.object);
                      ds.params.clear();
                  }));
    auto sqlda = e.AddClass("TIBXSQLDA", "TObject");
    sqlda.Method("function ByName(const Idx: String): TIBXSQLVAR", H([list_of](Call& c) {
                     auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                     // The same class serves a TIBSQL's current row and its parameters; the kind
                     // of the list decides where the name is looked up.
                     if (kind == ListKind::Current) {
                         const int i = FieldIndex(ds, c.args[0].AsString());
                         // A missing column raises here, unlike FindField, which returns nil.
                         if (i < 0) RaiseIBClient("Field \"" + c.args[0].AsString() + "\" not found");
                         c.result = ObjectVariant(FieldObject(c.engine, ds, static_cast<size_t>(i)));
                         return;
                     }
                     c.result = ObjectVariant(ParamByName(c.engine, ds, c.args[0].AsString()));
                 }));
    auto defs = e.AddClass("TFieldDefs", "TPersistent");
    defs.Method("procedure Update", H([list_of](Call& c) {
                    auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                    UpdateFieldDefs(c.engine, ds);
                }));
    defs.Method("function IndexOf(const Name: String): Integer", H([list_of](Call& c) {
                    auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                    // The names are read directly below, so the definitions are brought up to date
                    // first.
                    SyncDefs(ds);
                    int32_t found = -1;
                    // The search ignores case and ends at the first match, so of two equal names
                    // the lower index is returned; -1 means none was found.
                    for (size_t i = 0; i < ds.def_names.size() && found < 0; ++i)
                        if (AsciiSameText(ds.def_names[i], c.args[0].AsString())) found = static_cast<int32_t>(i);
                    c.result = Variant(found);
                }));
    defs.Method("function Find(const Name: String): TFieldDef", H([list_of](Call& c) {
                    auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                    SyncDefs(ds);
                    for (size_t i = 0; i < ds.def_names.size(); ++i)
                        if (AsciiSameText(ds.def_names[i], c.args[0].AsString())) {
                            c.result = ObjectVariant(DefObject(c.engine, ds, i));
                            return;
                        }
                    // Reached only when no name matched: unlike IndexOf with its -1, Find raises.
                    RaiseDataSet(ds, "Field '" + c.args[0].AsString() + "' not found");
                }));
}

}  // namespace orvix::scriptclasses
