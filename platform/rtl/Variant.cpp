#include "platform/rtl/Variant.h"

#include <cmath>
#include <limits>

#include "platform/rtl/Currency.h"

namespace orvix {

Variant::Variant(const Variant& other)
    : type_(other.type_), dims_(other.dims_), int_(other.int_), dbl_(other.dbl_), str_(other.str_), wide_(other.wide_) {
    if (other.items_) items_ = std::make_unique<std::vector<Variant>>(*other.items_);
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant Variant::Null() {
    Variant v;
    v.type_ = varNull;
    return v;
}

Variant Variant::FromCurrency(double value) {
    int64_t scaled = 0;
    if (!CurrencyFromDouble(value, scaled)) throw EVariantError("Arithmetic overflow: value does not fit a Currency");
    return FromCurrencyScaled(scaled);
}

Variant Variant::FromCurrencyScaled(int64_t ten_thousandths) {
    Variant v;
    v.type_ = varCurrency;
    v.int_ = ten_thousandths;
    return v;
}

Variant Variant::FromDateTime(TDateTime value) {
    Variant v;
    v.type_ = varDate;
    v.dbl_ = value;
    return v;
}

Variant Variant::FromWide(WideString value) {
    Variant v;
    v.type_ = varOleStr;
    v.wide_ = std::move(value);
    return v;
}

Variant Variant::ArrayOf(std::vector<Variant> items) {
    Variant v;
    v.type_ = varArray | varVariant;
    v.items_ = std::make_unique<std::vector<Variant>>(std::move(items));
    return v;
}

Variant Variant::ArrayOfDims(std::vector<Variant> items, int dimensions) {
    if (dimensions < 1 || dimensions > 64) throw EVariantError("Invalid variant array bounds");
    Variant v = ArrayOf(std::move(items));
    v.dims_ = static_cast<uint8_t>(dimensions);
    return v;
}

const char* Variant::TypeName() const {
    switch (type_) {
        case varEmpty:
            return "Empty";
        case varNull:
            return "Null";
        case varInteger:
            return "Integer";
        case varDouble:
            return "Double";
        case varCurrency:
            return "Currency";
        case varDate:
            return "Date";
        case varBoolean:
            return "Boolean";
        case varInt64:
            return "Int64";
        case varString:
            return "String";
        case varOleStr:
            return "OleStr";
        default:
            return "Array of Variant";
    }
}

void Variant::CastError(const char* target) const {
    throw EVariantTypeCastError(std::string("Could not convert variant of type (") + TypeName() + ") into type (" +
                                target + ")");
}

namespace {

// A text read as a number: an integer first, then a float with the current settings.
bool TextToDouble(const AnsiString& text, double& out) {
    int64_t i = 0;
    if (TryStrToInt64(text, i)) {
        out = static_cast<double>(i);
        return true;
    }
    return TryStrToFloat(text, out);
}

bool RoundToInt64(double value, int64_t& out) {
    double r = std::nearbyint(value);
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return false;
    out = static_cast<int64_t>(r);
    return true;
}

// Wide text converts as its Windows-1250 form does; errors name the wide kind.
template <typename Fn>
auto NarrowedWide(const Variant& wide, const char* target, Fn&& convert) -> decltype(convert(Variant())) {
    try {
        return convert(Variant(wide.AsString()));
    } catch (const EVariantTypeCastError&) {
        throw EVariantTypeCastError(std::string("Could not convert variant of type (OleStr) into type (") + target +
                                    ")");
    }
}

}  // namespace

int64_t Variant::AsInt64() const {
    if (type_ == varOleStr) return NarrowedWide(*this, "Int64", [](const Variant& v) { return v.AsInt64(); });
    switch (type_) {
        case varEmpty:
            return 0;
        case varBoolean:
            return int_ ? -1 : 0;
        case varInteger:
        case varInt64:
            return int_;
        case varCurrency:
            return CurrencyRound(int_);
        case varDouble:
        case varDate: {
            int64_t out = 0;
            if (!RoundToInt64(dbl_, out)) CastError("Int64");
            return out;
        }
        case varString: {
            int64_t out = 0;
            if (TryStrToInt64(str_, out)) return out;
            double d = 0;
            if (TryStrToFloat(str_, d) && RoundToInt64(d, out)) return out;
            CastError("Int64");
        }
        default:
            CastError("Int64");
    }
}

int32_t Variant::AsInteger() const {
    if (type_ == varEmpty) return 0;
    int64_t v = 0;
    try {
        v = AsInt64();
    } catch (const EVariantTypeCastError&) {
        CastError("Integer");
    }
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw EVariantError("Arithmetic overflow: variant value does not fit an Integer");
    return static_cast<int32_t>(v);
}

double Variant::AsDouble() const {
    if (type_ == varOleStr) return NarrowedWide(*this, "Double", [](const Variant& v) { return v.AsDouble(); });
    switch (type_) {
        case varEmpty:
            return 0;
        case varBoolean:
            return int_ ? -1 : 0;
        case varInteger:
        case varInt64:
            return static_cast<double>(int_);
        case varCurrency:
            return CurrencyToDouble(int_);
        case varDouble:
        case varDate:
            return dbl_;
        case varString: {
            double out = 0;
            if (TextToDouble(str_, out)) return out;
            CastError("Double");
        }
        default:
            CastError("Double");
    }
}

int64_t Variant::AsCurrencyScaled() const {
    if (type_ == varOleStr)
        return NarrowedWide(*this, "Currency", [](const Variant& v) { return v.AsCurrencyScaled(); });
    int64_t out = 0;
    switch (type_) {
        case varCurrency:
            return int_;
        case varEmpty:
            return 0;
        case varBoolean:
        case varInteger:
        case varInt64:
            if (!CurrencyFromInt(AsInt64(), out)) break;
            return out;
        case varString:
            if (TryTextToCurrency(str_, FormatSettings().DecimalSeparator, out)) return out;
            if (!CurrencyFromDouble(AsDouble(), out)) break;
            return out;
        case varDouble:
        case varDate:
            if (!CurrencyFromDouble(dbl_, out)) break;
            return out;
        default:
            CastError("Currency");
    }
    throw EVariantError("Arithmetic overflow: variant value does not fit a Currency");
}

bool Variant::AsBoolean() const {
    if (type_ == varOleStr) return NarrowedWide(*this, "Boolean", [](const Variant& v) { return v.AsBoolean(); });
    switch (type_) {
        case varEmpty:
            return false;
        case varBoolean:
        case varInteger:
        case varInt64:
        case varCurrency:
            return int_ != 0;
        case varDouble:
        case varDate:
            return dbl_ != 0;
        case varString: {
            bool out = false;
            if (TryStrToBool(str_, out)) return out;
            CastError("Boolean");
        }
        default:
            CastError("Boolean");
    }
}

TDateTime Variant::AsDateTime() const {
    if (type_ == varOleStr) return NarrowedWide(*this, "Date", [](const Variant& v) { return v.AsDateTime(); });
    switch (type_) {
        case varString: {
            TDateTime out = 0;
            if (TryStrToDateTime(str_, out)) return out;
            double number = 0;
            if (TextToDouble(str_, number)) return number;
            CastError("Date");
        }
        case varNull:
            CastError("Date");
        default:
            try {
                return AsDouble();
            } catch (const EVariantTypeCastError&) {
                CastError("Date");
            }
    }
}

AnsiString Variant::AsString() const {
    switch (type_) {
        case varEmpty:
            return {};
        case varBoolean:
            return int_ ? "True" : "False";
        case varInteger:
        case varInt64:
            return IntToStr(int_);
        case varCurrency:
            return CurrencyToText(int_, FormatSettings().DecimalSeparator);
        case varDouble:
            return FloatToStr(dbl_);
        case varDate:
            return DateTimeToStr(dbl_);
        case varString:
            return str_;
        case varOleStr:
            return WideToWin1250(wide_);
        default:
            CastError("String");
    }
}

WideString Variant::AsWideString() const {
    if (type_ == varOleStr) return wide_;
    return Win1250ToWide(type_ == varString ? str_ : AsString());
}

int Variant::ArrayCount() const {
    if (!IsArray()) throw EVariantError("Variant is not an array");
    return static_cast<int>(items_->size());
}

const Variant& Variant::operator[](int index) const {
    if (!IsArray()) throw EVariantError("Variant is not an array");
    if (index < 0 || index >= static_cast<int>(items_->size()))
        throw EVariantError("Variant array index out of bounds");
    return (*items_)[static_cast<std::size_t>(index)];
}

Variant& Variant::operator[](int index) { return const_cast<Variant&>(static_cast<const Variant&>(*this)[index]); }

AnsiString VarToStr(const Variant& v) { return v.IsNull() ? AnsiString() : v.AsString(); }

bool VarIsNull(const Variant& v) { return v.IsNull(); }

namespace {

enum class Kind { Null, Int, Float, Date, Text, Bool };

Kind KindOf(const Variant& v) {
    switch (v.VarType()) {
        case varNull:
            return Kind::Null;
        case varEmpty:
        case varInteger:
        case varInt64:
            return Kind::Int;
        case varBoolean:
            return Kind::Bool;
        case varCurrency:
        case varDouble:
            return Kind::Float;
        case varDate:
            return Kind::Date;
        case varString:
        case varOleStr:
            return Kind::Text;
        default:
            throw EVariantError("Invalid variant operation");
    }
}

// The numeric kind two operands meet in; a text beside a number takes the number's side,
// read as an integer when it is one.
Kind NumericKind(const Variant& a, const Variant& b) {
    auto side = [](const Variant& v) {
        Kind k = KindOf(v);
        if (k == Kind::Bool) return Kind::Int;
        if (k == Kind::Text) {
            int64_t i = 0;
            return TryStrToInt64(v.AsString(), i) ? Kind::Int : Kind::Float;
        }
        return k;
    };
    Kind ka = side(a), kb = side(b);
    if (ka == Kind::Date || kb == Kind::Date) return Kind::Date;
    if (ka == Kind::Float || kb == Kind::Float) return Kind::Float;
    return Kind::Int;
}

}  // namespace

int VarCompare(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return (a.IsNull() ? 0 : 1) - (b.IsNull() ? 0 : 1);
    bool a_text = a.IsString() || a.IsEmpty();
    bool b_text = b.IsString() || b.IsEmpty();
    if (a_text && b_text && (a.IsWide() || b.IsWide())) {
        const int c = a.AsWideString().compare(b.AsWideString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a_text && b_text) return AnsiCompareStr(a.AsString(), b.AsString());
    if (a.VarType() == varBoolean && b.VarType() == varBoolean) return static_cast<int>(b.AsInt64() - a.AsInt64());
    if (a.VarType() == varCurrency && b.VarType() == varCurrency) {
        const int64_t x = a.AsCurrencyScaled(), y = b.AsCurrencyScaled();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (NumericKind(a, b) == Kind::Int) {
        int64_t x = a.AsInt64(), y = b.AsInt64();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    double x = a.AsDouble(), y = b.AsDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

bool VarEquals(const Variant& a, const Variant& b) { return VarCompare(a, b) == 0; }

}  // namespace orvix
