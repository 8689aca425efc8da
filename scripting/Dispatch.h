// The calling contract of every script class the service registers: how a member's handler reads
// its arguments, reaches its object and answers. Each family (scripting/bindings/, the dashboards)
// registers its members with these helpers, so that every class converts and fails the same way:
// - a member has its own handler; the engine resolves it by the declared type of the receiver and
//   passes the registering class, so the same name on a base and a child class reaches the branch
//   of the class the script declared;
// - arguments are converted before anything runs; a conversion that fails raises
//   "Invalid variant type conversion" (EVariantError) and the member does nothing;
// - var arguments are read like the others and written back by the handler after it stored the
//   result, in ascending order, also when the operation answered False; an operation that raises
//   writes nothing back, and its exception reaches the script unchanged;
// - a member called on nil, on a freed object or on an object of another class is a script
//   error, never an access through the reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Variant.h"
#include "platform/script/Engine.h"

namespace orvix::scripting {

// Raises the platform's variant conversion error.
[[noreturn]] void ConversionError();

// Argument conversions (Call::args[i] or a written property value).
// Null and every value that has no text raise; numbers and Booleans as the run-time library
// writes them (decimal comma, "True").
AnsiString StrictText(const Variant& v);
// Null gives the empty text.
AnsiString LenientText(const Variant& v);
// A 32-bit integer; a text that is no number raises; doubles round half to even.
int32_t IntegerArg(const Variant& v);
bool BooleanArg(const Variant& v);
// Also a date-time's day number.
double FloatArg(const Variant& v);

// Converts every argument by its declared kind, one letter each in declaration order: 'S' strict
// text, 'L' lenient text, 'I' integer (object references too), 'B' Boolean, 'F' float, 'V' a
// Variant taken as it is. For members whose operation reads nothing: a bad argument still fails
// before the member runs, as it would where the operation used it.
void ConvertArgs(const script::Call& c, std::string_view kinds);

// Result conversions.
inline Variant IntegerResult(int32_t v) { return Variant(v); }
inline Variant TextResult(AnsiString v) { return Variant(std::move(v)); }
inline Variant DateResult(double day) { return Variant::FromDateTime(day); }
// An object reference (0 for nil).
Variant ObjectResult(const script::Value& object);

// The native object of the instance, which must be a live object of `cls` (the member's
// registering class) or of a descendant; raises the script error described above otherwise.
// The native of every object of a class is of the one type its family gives it.
void* NativeOf(script::Engine& engine, const script::Value& instance, const script::ClassInfo& cls,
               std::string_view member);
template <class T>
T& Self(script::Call& c) {
    return *static_cast<T*>(NativeOf(c.engine, c.instance, *c.cls, c.spelled));
}
template <class T>
T& SelfOf(script::Engine& e, const script::Value& instance, const script::ClassInfo& cls, std::string_view member) {
    return *static_cast<T*>(NativeOf(e, instance, cls, member));
}

}  // namespace orvix::scripting
