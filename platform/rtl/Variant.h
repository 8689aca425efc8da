// Delphi's Variant: Empty, Null, Boolean, integers, Double, TDateTime, Windows-1250 text, wide
// (UTF-16) text and one-dimensional arrays, with Delphi's conversion and comparison rules. Used by the helpers
// that take variants and by the script engine for every script value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

// Type codes as Delphi's VarType reports them.
enum VarTypeCode : uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varInteger = 0x0003,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varInt64 = 0x0014,
    varString = 0x0100,
    varArray = 0x2000,
};

// "Could not convert variant of type (Null) into type (Integer)" and the like.
class EVariantTypeCastError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EVariantTypeCastError"; }
};

class EVariantError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EVariantError"; }
};

class EDivByZero : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EDivByZero"; }
};

class Variant {
public:
    Variant() = default;  // Empty
    Variant(bool v) : type_(varBoolean) { int_ = v ? 1 : 0; }
    Variant(int32_t v) : type_(varInteger) { int_ = v; }
    Variant(int64_t v) : type_(varInt64) { int_ = v; }
    Variant(double v) : type_(varDouble) { dbl_ = v; }
    Variant(const char* v) : type_(varString), str_(v) {}
    Variant(std::string_view v) : type_(varString), str_(v) {}
    Variant(std::string v) : type_(varString), str_(std::move(v)) {}
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept = default;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept = default;
    ~Variant() = default;

    static Variant Null();
    static Variant FromDateTime(TDateTime v);
    // A currency value (varCurrency), held as Delphi holds it: ten-thousandths in 64 bits. A double
    // is rounded to them (EVariantError when it does not fit).
    static Variant FromCurrency(double v);
    static Variant FromCurrencyScaled(int64_t ten_thousandths);
    // A wide string (varOleStr).
    static Variant FromWide(WideString v);
    // VarArrayOf: a zero-based array of variants.
    static Variant ArrayOf(std::vector<Variant> items);
    // A zero-based rectangular array of several dimensions, as VarArrayCreate makes one with
    // several pairs of bounds: its items are the arrays of the next dimension, all of one length.
    static Variant ArrayOfDims(std::vector<Variant> items, int dimensions);

    uint16_t VarType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsEmptyOrNull() const { return type_ <= varNull; }
    bool IsArray() const { return type_ == (varArray | varVariant); }
    bool IsNumeric() const {
        return type_ == varInteger || type_ == varInt64 || type_ == varDouble || type_ == varCurrency;
    }
    // Either text kind, as VarIsStr answers.
    bool IsString() const { return type_ == varString || type_ == varOleStr; }
    bool IsWide() const { return type_ == varOleStr; }

    // Conversions as an assignment to a typed Delphi variable does them. Null raises
    // EVariantTypeCastError; doubles round half to even; texts are read with the settings'
    // decimal separator.
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    // As a Currency: its ten-thousandths (a double rounded half to even, a text read exactly).
    int64_t AsCurrencyScaled() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    AnsiString AsString() const;      // Null raises, as with NullStrictConvert; wide text loses to "?"
    WideString AsWideString() const;  // Windows-1250 text and the other kinds widened
    // A varString's text moved out (the Variant keeps an empty text): a large text handed on once
    // is not copied. Any other kind gives AsString.
    AnsiString TakeString() { return type_ == varString ? std::move(str_) : AsString(); }

    // Array access (bounds 0 .. count-1); anything else raises EVariantError.
    int ArrayCount() const;
    // The number of dimensions: 1 for VarArrayOf, more for ArrayOfDims, 0 for a value that is no array.
    int ArrayDimCount() const { return IsArray() ? dims_ : 0; }
    const Variant& operator[](int index) const;
    Variant& operator[](int index);

    // The Delphi type name shown in conversion errors ("Null", "String", "Double", ...).
    const char* TypeName() const;

private:
    uint16_t type_ = varEmpty;
    uint8_t dims_ = 1;  // of an array
    int64_t int_ = 0;   // integers, Boolean, and a currency's ten-thousandths
    double dbl_ = 0;
    AnsiString str_;
    WideString wide_;
    std::unique_ptr<std::vector<Variant>> items_;

    [[noreturn]] void CastError(const char* target) const;
};

// VarToStr: Null gives an empty text.
AnsiString VarToStr(const Variant& v);
bool VarIsNull(const Variant& v);

// Comparison: Null equals only Null and is less than any other value; texts compare with the
// Polish collation (case-sensitive), or by UTF-16 code units when either is wide; a text
// against a number numerically.
bool VarEquals(const Variant& a, const Variant& b);
int VarCompare(const Variant& a, const Variant& b);  // <0, 0, >0

}  // namespace orvix
