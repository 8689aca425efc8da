// The run-time library of scripts: functions that need the argument types at compile time
// (Length, High, Inc, ...) and the ordinary ones declared in the script syntax.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/script/CallNodes.h"

namespace orvix::script {

namespace {

// A value names one function with compile-time typing. MakeBuiltinMagic looks it up by name,
// checks and converts the arguments for it, and stores it in a MagicExpr whose evaluation methods
// switch on it again. Inc, Dec and SizeOf stop at compile time: the first two become an IncDec
// node, SizeOf a constant.
enum class Magic {
    Length,
    High,
    Low,
    SetLength,
    Inc,
    Dec,
    Ord,
    Chr,
    Succ,
    Pred,
    Assigned,
    Abs,
    Sqr,
    Min,
    Max,
    Random,
    FreeAndNil,
    Include,
    Exclude,
    Odd,
    VarArrayOfLen,
    IntToHex,
    Copy,
    IfThen,
    InRange,
    EnsureRange,
    SizeOf
};

// The bytes a value of the type takes, as SizeOf gives them on 64 bits (a String, a dynamic array
// and an object are a reference of 8 bytes, a Variant 24, an enumeration of up to 256 names 1).
int64_t SizeOfType(const Type* t) {
    switch (t->k) {
        case TK::Int:
            return t->width / 8;
        case TK::Real:
            return t->width == 32 ? 4 : 8;
        case TK::Bool:
        case TK::Char:
            return 1;
        case TK::Enum:
            // The highest ordinal decides, not the count of names: 256 names end at 255 and fit
            // one byte, a 257th has ordinal 256 and needs two.
            return t->hi < 256 ? 1 : t->hi < 65536 ? 2 : 4;
        case TK::Str:
            // A string with a declared maximum is stored in place with one byte more than its
            // characters, so a maximum of 20 gives 21. A max_length of 0 means the ordinary
            // reference.
            return t->max_length > 0 ? t->max_length + 1 : 8;
        case TK::Variant:
            return 24;
        // Only the bytes from the one holding the lowest element to the one holding the highest
        // count. A set of 10..20 spans bytes 1 to 2, so 2 bytes; a set of 0..23 would span 3 and
        // is rounded up to 4. The starting bounds 0..255 would give 32.
        case TK::Set: {
            int64_t lo = 0, hi = 255;
            OrdinalBounds(t->elem, lo, hi);
            const int64_t bytes = hi / 8 - lo / 8 + 1;
            return bytes == 3 ? 4 : bytes;
        }
        case TK::Array:
            // Both bounds are inclusive, hence the + 1. The recursion multiplies nested arrays
            // out: 1..10 of a 32-bit integer is 10 * 4 = 40.
            return (t->hi - t->lo + 1) * SizeOfType(t->elem);
        case TK::Event:
            return 16;
        default:
            return 8;
    }
}

// One node class serves all these functions: m selects the behaviour and a holds arguments already
// checked and converted by MakeBuiltinMagic. The Eval methods share the work by calling one
// another, each function being worked out in one or two of them. When adding a function, make sure
// two methods don't hand it back and forth, which would recurse without end.
struct MagicExpr final : Expr {
    Magic m;
    std::vector<Expr*> a;
    // Set at compile time when the result or the comparison is worked out in doubles; the
    // arguments are then converted to reals. While it is false the integer path is taken.
    bool real = false;
    bool ReadsOnly() const override {
        // Each of these four takes a single argument, so the answer for a[0] is the answer for the
        // call. The other functions report false, as they must where they write a variable or,
        // like Random, advance a generator.
        return (m == Magic::Succ || m == Magic::Pred || m == Magic::Abs || m == Magic::Sqr) && a[0]->ReadsOnly();
    }
    bool narrow = false;  // IntToHex of a value of 32 bits or less: the digits of an Integer
    // The general form, giving a boxed Value. Functions with an integer result forward to EvalInt,
    // which keeps their wrapping rules in one place for boxed and unboxed callers.
    Value Eval(Frame& f, Rt& rt) override {
        switch (m) {
            case Magic::Ord:
            case Magic::Length:
            case Magic::High:
            case Magic::Low:
            case Magic::Chr:
                return Value(EvalInt(f, rt));
            case Magic::Succ:
            case Magic::Pred: {
                int64_t v = EvalInt(f, rt);
                // EvalInt doesn't wrap a Boolean, so the number is reduced to a truth value here:
                // Pred(True) is 0 and gives False, while Pred(False) is -1 and gives True.
                return type->k == TK::Bool ? Value(v != 0) : Value(v);
            }
            case Magic::Odd:
                return Value((a[0]->EvalInt(f, rt) & 1) != 0);
            case Magic::IntToHex: {
                int64_t v = a[0]->EvalInt(f, rt);
                // The clamp is done on 64 bits, before the cast, so a huge digit count becomes 32
                // instead of being cut to some unrelated int.
                int digits = int(std::clamp<int64_t>(a[1]->EvalInt(f, rt), 0, 32));
                // The argument was widened to Int64 at compile time. Without the cast back a
                // negative Integer would reach the 64-bit form with its sign extended into the
                // upper half.
                return Value(narrow ? orvix::IntToHex(int32_t(v), digits) : orvix::IntToHex(v, digits));
            }
            case Magic::Copy: {
                if (type->k == TK::Str) {
                    Value text = a[0]->Eval(f, rt);
                    const int64_t index = a[1]->EvalInt(f, rt);
                    // With Count omitted the whole length is passed, which is enough to reach the
                    // end from any starting position in the text.
                    const int64_t count = a.size() > 2 ? a[2]->EvalInt(f, rt) : int64_t(StrOf(text).size());
                    return Value(CopyOf(StrOf(text), index, count));
                }
                // A new array of the elements from Index (from 0) on, Count of them at most.
                Value source = a[0]->Eval(f, rt);
                // A variable may hold a Ref to the cell with the real value, and that is followed
                // first. Binding by reference avoids a second handle on the array, but source must
                // stay alive as long as held is used.
                const Value& held = source.type() == VT::Ref ? *source.ref() : source;
                // A value that isn't an array, such as a variable not yet given one, counts as
                // having no elements, and the result is then an empty array.
                const int64_t n = held.type() == VT::Arr ? int64_t(held.arr()->items.size()) : 0;
                int64_t index = a.size() > 1 ? a[1]->EvalInt(f, rt) : 0;
                int64_t count = a.size() > 2 ? a[2]->EvalInt(f, rt) : n;
                // Evaluating an argument may have raised a script exception, which is recorded in
                // rt and not thrown, so it must be looked for before the numbers are used.
                if (rt.pending != Pending::None) return Value();
                // The part before element 0 is taken off Count: Copy(a, -2, 5) becomes index 0
                // with count 3.
                if (index < 0) {
                    count = count + index;
                    index = 0;
                }
                // Limits Count to what is left. With 5 elements, index 3 and count 10 give min(10,
                // 2) = 2; index 7 gives -2, which the clamp turns into 0, so the iterators below
                // are never formed past the end.
                count = std::clamp<int64_t>(std::min(count, n - index), 0, n);
                auto* copy = new ArrRep;
                Value result = Value::Array(copy);
                if (count > 0)
                    copy->items.assign(held.arr()->items.begin() + index, held.arr()->items.begin() + index + count);
                return result;
            }
            case Magic::IfThen: {
                // Both values are worked out, as a function's arguments are.
                const bool condition = a[0]->EvalBool(f, rt);
                Value yes = a[1]->Eval(f, rt), no = a[2]->Eval(f, rt);
                return condition ? yes : no;
            }
            case Magic::InRange:
                return Value(EvalBool(f, rt));
            case Magic::EnsureRange: {
                if (!real) return Value(EvalInt(f, rt));
                const double x = a[0]->EvalReal(f, rt), lo = a[1]->EvalReal(f, rt), hi = a[2]->EvalReal(f, rt);
                // The lower bound is tested first, so with crossed bounds it wins for a small
                // value: 5 with bounds 10 and 1 gives 10. A NaN fails both comparisons and is
                // returned as it is.
                return Value(x < lo ? lo : x > hi ? hi : x);
            }
            // What counts as assigned depends on the value held at run time: an object by a handle
            // other than 0, an array by having elements, and anything else by being neither Empty
            // nor Null.
            case Magic::Assigned: {
                Value v = a[0]->Eval(f, rt);
                if (v.type() == VT::Obj) return Value(v.obj() != 0);
                if (v.type() == VT::Arr) return Value(!v.arr()->items.empty());
                return Value(!(v.IsEmpty() || v.IsNull()));
            }
            case Magic::Abs:
                if (real) return Value(std::fabs(a[0]->EvalReal(f, rt)));
                return Value(EvalInt(f, rt));
            case Magic::Sqr:
                if (real) {
                    double x = a[0]->EvalReal(f, rt);
                    // A square can leave the range of a double, so it goes through CheckedReal,
                    // which also gets the operands and rt. The absolute value above can't overflow
                    // and needs no such step.
                    return Value(CheckedReal(x * x, x, x, rt));
                }
                return Value(EvalInt(f, rt));
            case Magic::Min:
            case Magic::Max:
                if (real) {
                    double x = a[0]->EvalReal(f, rt), y = a[1]->EvalReal(f, rt);
                    // If either operand is a NaN the comparison inside std::min and std::max is
                    // false, and both return their first argument, x.
                    return Value(m == Magic::Min ? std::min(x, y) : std::max(x, y));
                }
                return Value(EvalInt(f, rt));
            case Magic::Random: {
                // Each thread seeds its own generator once, on first use, so scripts running on
                // different threads need no lock here and don't share a sequence.
                thread_local std::mt19937_64 gen{std::random_device{}()};
                // Without an argument the result is a real from 0 up to but not including 1.
                if (a.empty()) return Value(std::uniform_real_distribution<double>(0, 1)(gen));
                int64_t n = a[0]->EvalInt(f, rt);
                // The integer distribution needs a lower bound no higher than its upper one, and
                // 0..n - 1 breaks that for n = 0. Zero and negative limits therefore give 0.
                if (n <= 0) return Value(int64_t(0));
                return Value(int64_t(std::uniform_int_distribution<int64_t>(0, n - 1)(gen)));
            }
            case Magic::SetLength: {
                // The length is worked out before WritePtr is called, so script code run by that
                // expression can't disturb a pointer already taken.
                int64_t n = a[1]->EvalInt(f, rt);
                if (rt.pending != Pending::None) return Value();
                if (n < 0) n = 0;
                bool text = a[0]->type->k == TK::Str;
                // The limits are checked before the variable is touched, so a failed SetLength
                // leaves it unchanged. Dividing the cell limit avoids a product that could
                // overflow: elements of 10 cells each allow a tenth of the limit.
                if (text ? !rt.TextFits(uint64_t(n)) : uint64_t(n) > kMaxArrayCells / CellsOf(a[0]->type->elem)) {
                    rt.Raise("EOutOfMemory", "Out of memory");
                    return Value();
                }
                Value* p = a[0]->WritePtr(f, rt);
                if (!p) return Value();
                // The cell of a var parameter holds a Ref. The write must go to the variable
                // behind it, or the Ref itself would be replaced.
                if (p->type() == VT::Ref) p = p->ref();
                if (text) {
                    // A longer text is filled up with spaces; a shorter one loses its end.
                    p->MutableStr().resize(size_t(n), ' ');
                } else {
                    // A variable that doesn't hold an array yet gets an empty one, so the code
                    // below can treat it as growing from length 0.
                    if (p->type() != VT::Arr) *p = Value::Array(new ArrRep);
                    // SetLength gives the variable its own copy, as Delphi does, and so when a
                    // var parameter of a call under way is one of the elements (which must not move).
                    ArrRep* r = p->MutableArr(true);
                    size_t old = r->items.size();
                    r->items.resize(size_t(n));
                    // Only growth needs filling. When the array shrinks, resize has already
                    // dropped the surplus elements.
                    if (old < size_t(n)) {
                        // The new cells are Empty; a default without a payload of its own is
                        // copied into them as it is.
                        const Type* elem = a[0]->type->elem;
                        // One sample default tells which way to fill. If it is counted,
                        // DefaultValue is called again for each new cell so that elements don't
                        // share one payload; otherwise the same sample serves them all.
                        Value cell = DefaultValue(elem);
                        if (cell.IsCounted())
                            for (size_t i = old; i < size_t(n); ++i) r->items[i] = DefaultValue(elem);
                        else
                            for (size_t i = old; i < size_t(n); ++i) r->items[i].SetUncounted(cell);
                    }
                }
                return Value();
            }
            case Magic::FreeAndNil: {
                Value* p = a[0]->WritePtr(f, rt);
                if (!p) return Value();
                if (p->type() == VT::Ref) p = p->ref();
                // Freeing may run code that throws. A C++ exception must not pass through the
                // evaluator, so both kinds are turned into script exceptions, and the early
                // returns leave the variable as it was instead of setting it to nil.
                try {
                    rt.impl->self->FreeObjectFromScript(*p);
                } catch (const ScriptError& e) {
                    // A script exception that is already pending is kept in preference to this
                    // one. MakeException is used so that the details of the error go along with
                    // its class name and message.
                    if (rt.pending == Pending::None)
                        rt.RaiseObj(rt.impl->MakeException(e.class_name(), e.message(), e.details()));
                    return Value();
                } catch (const orvix::Exception& e) {
                    rt.Raise(e.ClassName(), e.Message());
                    return Value();
                }
                *p = Value::Object(0);
                return Value();
            }
            case Magic::Include:
            case Magic::Exclude: {
                int64_t e = a[1]->EvalInt(f, rt);
                Value* p = a[0]->WritePtr(f, rt);
                // Elements have the ordinals 0 to 255. One outside that range leaves the set
                // unchanged and raises nothing.
                if (!p || e < 0 || e > 255) return Value();
                if (p->type() == VT::Ref) p = p->ref();
                // A new representation is built and then stored, never changing the old one in
                // place, so another value that still refers to the old one keeps its elements.
                auto* s = new SetRep;
                // If the variable doesn't hold a set yet, the copy is skipped and the change
                // starts from a fresh SetRep.
                if (p->type() == VT::Set) s->bits = p->set()->bits;
                if (m == Magic::Include)
                    s->bits.set(size_t(e));
                else
                    s->bits.reset(size_t(e));
                *p = Value::Set(s);
                return Value();
            }
            default:
                return Value();
        }
    }
    // The unboxed form for integer results, where most of the integer rules live. Functions
    // without a case of their own go to the base class.
    int64_t EvalInt(Frame& f, Rt& rt) override {
        switch (m) {
            case Magic::Ord: {
                // Going through EvalBool makes the ordinal of a Boolean exactly 0 or 1, whatever
                // number stands behind True.
                if (a[0]->type->k == TK::Bool) return a[0]->EvalBool(f, rt) ? 1 : 0;
                return a[0]->EvalInt(f, rt);
            }
            case Magic::Chr:
                // Only the low 8 bits are kept: Chr(321) gives 65 and Chr(-1) gives 255.
                return int64_t(uint8_t(a[0]->EvalInt(f, rt)));
            case Magic::Succ:
            case Magic::Pred: {
                // An integer or a Char wraps within its type, as without range checks.
                int64_t v = m == Magic::Succ ? WAdd(a[0]->EvalInt(f, rt), 1) : WSub(a[0]->EvalInt(f, rt), 1);
                // Enumerations and Booleans are left unwrapped, so Succ of the last name of an
                // enumeration gives the ordinal one past its highest.
                return type->k == TK::Char || type->k == TK::Int ? WrapStore(v, type) : v;
            }
            case Magic::Length:
            case Magic::High:
            case Magic::Low: {
                const Type* t = a[0]->type;
                // Owns the result of an argument that isn't a variable, so that v stays valid
                // until the length has been read.
                Value hold;
                const Value* v;
                // A variable is read in place through its pointer, so measuring a large array or
                // text doesn't take a Value of it first. A null pointer gives 0.
                if (a[0]->IsLValue()) {
                    v = a[0]->Ptr(f, rt);
                    if (!v) return 0;
                    if (v->type() == VT::Ref) v = v->ref();
                } else {
                    hold = a[0]->Eval(f, rt);
                    v = &hold;
                }
                if (t->k == TK::Variant && v->type() == VT::WStr) {  // UTF-16 code units, as Delphi counts
                    int64_t n = int64_t(v->ws().size());
                    return m == Magic::Length ? n : m == Magic::High ? n : 1;
                }
                // Texts are indexed from 1, so Low is 1 and High equals Length, also for an empty
                // text, where High is 0. A Char counts as a text of length 1.
                if (t->k == TK::Str || t->k == TK::Char || (t->k == TK::Variant && v->type() == VT::Str)) {
                    int64_t n = t->k == TK::Char ? 1 : int64_t(StrOf(*v).size());
                    return m == Magic::Length ? n : m == Magic::High ? n : 1;
                }
                if (v->type() == VT::Arr) {
                    int64_t n = int64_t(v->arr()->items.size()), lo = v->arr()->low;
                    // The bounds come from the array's own low: 3 elements from 5 on give High 7,
                    // and an empty array from 0 gives High -1, so a loop from Low to High doesn't
                    // run.
                    return m == Magic::Length ? n : m == Magic::High ? lo + n - 1 : lo;
                }
                // Any other value in a Variant has no length and raises. Empty and Null fall
                // through and are measured like an empty dynamic array: Length 0, Low 0, High -1.
                if (t->k == TK::Variant && !v->IsEmpty() && !v->IsNull()) {
                    rt.Raise("EVariantError", "Invalid variant type conversion");
                    return 0;
                }
                return m == Magic::High ? -1 : 0;
            }
            case Magic::Abs: {
                int64_t x = a[0]->EvalInt(f, rt);
                // The result is brought back to the type chosen at compile time. For an Integer,
                // -2147483648 negates to 2147483648, which doesn't fit and wraps to -2147483648
                // again.
                return WrapStore(x < 0 ? WSub(0, x) : x, type);
            }
            case Magic::Sqr: {
                int64_t x = a[0]->EvalInt(f, rt);
                // With an Integer result a variable of 100000 gives 10000000000, which wraps on 32
                // bits to 1410065408.
                return WrapStore(WMul(x, x), type);
            }
            case Magic::Min:
            case Magic::Max: {
                int64_t x = a[0]->EvalInt(f, rt), y = a[1]->EvalInt(f, rt);
                return m == Magic::Min ? std::min(x, y) : std::max(x, y);
            }
            // Both values are evaluated here as in Eval, so side effects are the same whichever
            // form the caller uses.
            case Magic::IfThen: {
                const bool condition = a[0]->EvalBool(f, rt);
                const int64_t yes = a[1]->EvalInt(f, rt), no = a[2]->EvalInt(f, rt);
                return condition ? yes : no;
            }
            case Magic::EnsureRange: {
                const int64_t x = a[0]->EvalInt(f, rt), lo = a[1]->EvalInt(f, rt), hi = a[2]->EvalInt(f, rt);
                return x < lo ? lo : x > hi ? hi : x;
            }
            default:
                return Expr::EvalInt(f, rt);
        }
    }
    // With real set, Eval does the work in doubles and its result is unpacked. The remaining
    // functions are computed as integers and converted at the end.
    double EvalReal(Frame& f, Rt& rt) override {
        if (real && (m == Magic::Abs || m == Magic::Sqr || m == Magic::Min || m == Magic::Max || m == Magic::IfThen ||
                     m == Magic::EnsureRange))
            return Eval(f, rt).AsReal();
        // Random without arguments gives a real although real is false for it, so it needs its own
        // test. Falling through would take the integer path and lose the fraction.
        if (m == Magic::Random && a.empty()) return Eval(f, rt).d();
        return double(EvalInt(f, rt));
    }
    // InRange has to be answered before the general case, because Eval forwards it back here. A
    // NaN or crossed bounds give False.
    bool EvalBool(Frame& f, Rt& rt) override {
        if (m == Magic::InRange) {
            if (real) {
                const double x = a[0]->EvalReal(f, rt), lo = a[1]->EvalReal(f, rt), hi = a[2]->EvalReal(f, rt);
                return x >= lo && x <= hi;
            }
            const int64_t x = a[0]->EvalInt(f, rt), lo = a[1]->EvalInt(f, rt), hi = a[2]->EvalInt(f, rt);
            return x >= lo && x <= hi;
        }
        return Eval(f, rt).AsBool();
    }
};

struct MagicStmt final : Stmt {
    MagicExpr* e;
    explicit MagicStmt(MagicExpr* x) : e(x) {}
    Flow Exec(Frame& f, Rt& rt) override {
        e->Eval(f, rt);
        return Checked(rt, this);
    }
};

}  // namespace

namespace {
// The names are in upper case and compared exactly, so callers must convert an identifier before
// the lookup. An entry here also needs a case in MakeBuiltinMagic that sets the node's type or
// returns a finished node.
const std::pair<const char*, Magic> kMagicNames[] = {{"LENGTH", Magic::Length},
                                                     {"HIGH", Magic::High},
                                                     {"LOW", Magic::Low},
                                                     {"SETLENGTH", Magic::SetLength},
                                                     {"INC", Magic::Inc},
                                                     {"DEC", Magic::Dec},
                                                     {"ORD", Magic::Ord},
                                                     {"CHR", Magic::Chr},
                                                     {"SUCC", Magic::Succ},
                                                     {"PRED", Magic::Pred},
                                                     {"ASSIGNED", Magic::Assigned},
                                                     {"ABS", Magic::Abs},
                                                     {"SQR", Magic::Sqr},
                                                     {"MIN", Magic::Min},
                                                     {"MAX", Magic::Max},
                                                     {"RANDOM", Magic::Random},
                                                     {"FREEANDNIL", Magic::FreeAndNil},
                                                     {"INCLUDE", Magic::Include},
                                                     {"EXCLUDE", Magic::Exclude},
                                                     {"ODD", Magic::Odd},
                                                     {"INTTOHEX", Magic::IntToHex},
                                                     {"COPY", Magic::Copy},
                                                     {"IFTHEN", Magic::IfThen},
                                                     {"INRANGE", Magic::InRange},
                                                     {"ENSURERANGE", Magic::EnsureRange},
                                                     {"SIZEOF", Magic::SizeOf}};
}  // namespace

// Searches the same table as MakeBuiltinMagic, so a name accepted here is one that function will
// handle.
bool IsBuiltinMagicName(std::string_view upper) {
    for (const auto& [n, m] : kMagicNames)
        if (upper == n) return true;
    return false;
}

// Compiles a call to one of the functions above, using callbacks of the parser. The result may be
// a MagicExpr, a constant, an IncDec or a node from exact_call. The error callback must not
// return: the code after a failed check goes on to read arguments that may be absent or a type
// that may be null.
Expr* MakeBuiltinMagic(Program& prog, const std::string& upper, int line, int col, bool& handled,
                       const std::function<std::vector<Expr*>(bool& had_parens)>& parse_args,
                       const std::function<Expr*(Expr*, const Type*)>& coerce,
                       const std::function<void(const std::string&, int, int)>& error,
                       const std::function<const Type*(const Type*)>& dyn_array_of,
                       const std::function<Expr*(const std::string&, Expr*, Expr*)>& exact_call) {
    const Magic* found = nullptr;
    for (auto& [n, m] : kMagicNames)
        if (upper == n) found = &m;
    // An unknown name is turned down before parse_args runs, so the caller can still parse the
    // call as something else.
    if (!found) {
        handled = false;
        return nullptr;
    }
    handled = true;
    Magic m = *found;
    bool parens;
    std::vector<Expr*> args = parse_args(parens);
    auto need = [&](size_t lo, size_t hi) {
        if (args.size() < lo || args.size() > hi) error("Wrong number of parameters for " + upper, line, col);
    };
    // Used for arguments that are written to. It reports at the argument's own position, unlike
    // the checks that use the position of the call.
    auto lvalue = [&](Expr* x) {
        if (!x->IsLValue()) error("Variable required", x->line, x->col);
        if (x->read_only) error("Can't assign values to const variable", x->line, x->col);
    };
    if (m == Magic::Inc || m == Magic::Dec) {
        need(1, 2);
        lvalue(args[0]);
        if (!args[0]->type->IsOrdinal()) error("Ordinal variable expected", line, col);
        // The step is converted to Int64 whatever the variable's type; an omitted one is passed on
        // as nullptr.
        if (args.size() > 1) args[1] = coerce(args[1], &kTInt64);
        return prog.Make<IncDec>(line, col, args[0], args.size() > 1 ? args[1] : nullptr, m == Magic::Dec);
    }
    auto* e = prog.Make<MagicExpr>(line, col);
    e->m = m;
    switch (m) {
        case Magic::Length:
        case Magic::High:
        case Magic::Low: {
            need(1, 1);
            const Type* t = args[0]->type;
            // The argument may be the name of a type, as in High(Byte), and then the named type is
            // examined instead of an expression's.
            auto* named = NodeAs<TypeRef>(args[0]);
            if (named) t = named->named;
            // Bounds known from the type alone are constants: ordinal types, static arrays.
            int64_t lo, hi;
            // OrdinalBounds fills lo and hi when it succeeds. Length is kept out because an
            // ordinal type has bounds but no length. The constant keeps type t, so High of an
            // enumeration is a value of that enumeration.
            if (m != Magic::Length && OrdinalBounds(t, lo, hi)) {
                int64_t v = m == Magic::High ? hi : lo;
                return prog.Make<ConstExpr>(line, col, t->k == TK::Bool ? Value(v != 0) : Value(v), t);
            }
            // An array declared 5..9 gives Length 5, High 9 and Low 5 without evaluating the
            // argument. High and Low take the type of the index where there is one, so an array
            // indexed by an enumeration gives its names.
            if (t->k == TK::Array) {
                if (m == Magic::Length) return prog.Make<ConstExpr>(line, col, Value(t->hi - t->lo + 1), &kTInt64);
                return prog.Make<ConstExpr>(line, col, Value(m == Magic::High ? t->hi : t->lo),
                                            t->index ? t->index : &kTInt64);
            }
            // From here on the length has to be read from a value at run time, which a bare type
            // name can't supply.
            if (named) error("Array or string expected", line, col);
            if (!(t->k == TK::Str || t->k == TK::Char || t->k == TK::Array || t->k == TK::DynArray ||
                  t->k == TK::OpenArray || t->k == TK::Variant))
                error("Array or string expected", line, col);
            e->type = &kTInt64;
            break;
        }
        case Magic::SetLength:
            need(2, 2);
            lvalue(args[0]);
            // A static array is refused, since its length is part of its type.
            if (args[0]->type->k != TK::Str && args[0]->type->k != TK::DynArray)
                error("Dynamic array or string expected", line, col);
            args[1] = coerce(args[1], &kTInt64);
            e->type = &kTVoid;
            break;
        case Magic::Ord:
            need(1, 1);
            // The kind of value in a Variant is known only at run time, so it is converted there;
            // any other type without ordinals is refused at once.
            if (!args[0]->type->IsOrdinal()) {
                if (args[0]->type->k == TK::Variant)
                    args[0] = coerce(args[0], &kTInt64);
                else
                    error("Ordinal expression expected", line, col);
            }
            e->type = &kTInt64;
            break;
        case Magic::Chr:
            need(1, 1);
            args[0] = coerce(args[0], &kTInt64);
            e->type = &kTChar;
            break;
        case Magic::Succ:
        case Magic::Pred:
            need(1, 1);
            if (!args[0]->type->IsOrdinal()) error("Ordinal expression expected", line, col);
            // Of a variable or an expression its own type; an integer constant is worked out as
            // an Int64 (Succ(MaxInt) is 2147483648) into an untyped constant, as Free Pascal folds it.
            if (args[0]->type->k == TK::Int && args[0]->is_const) {
                const int64_t v = OrdOf(static_cast<ConstExpr*>(args[0])->v);
                const int64_t r = m == Magic::Succ ? WAdd(v, 1) : WSub(v, 1);
                // The type follows the result and not the argument: Succ(2147483647) becomes an
                // Int64 constant, Pred(0) an Integer one of -1.
                return prog.Make<ConstExpr>(line, col, Value(r), r >= INT32_MIN && r <= INT32_MAX ? &kTInt : &kTInt64);
            }
            // EvalInt wraps by this type, so it has to stay the argument's own and not become
            // Int64.
            e->type = args[0]->type;
            break;
        case Magic::IntToHex:
            need(2, 2);
            // This must be read before the conversion below, after which the argument's type is
            // Int64 and its original width is gone.
            e->narrow = args[0]->type->k == TK::Int && args[0]->type->width <= 32;
            args[0] = coerce(args[0], &kTInt64);
            args[1] = coerce(args[1], &kTInt64);
            e->type = &kTStr;
            break;
        case Magic::Odd:
            need(1, 1);
            args[0] = coerce(args[0], &kTInt64);
            e->type = &kTBool;
            break;
        case Magic::Assigned:
            need(1, 1);
            e->type = &kTBool;
            break;
        case Magic::SizeOf: {
            need(1, 1);
            const auto* named = NodeAs<TypeRef>(args[0]);
            // An untyped constant takes the smallest type holding it, as a literal does.
            const Type* t = named                         ? named->named
                            : args[0]->type->k == TK::Int ? OperandIntType(args[0])
                                                          : args[0]->type;
            // Only the type is used and the argument is never evaluated, so a call inside SizeOf
            // has no effect at run time.
            return prog.Make<ConstExpr>(line, col, Value(SizeOfType(t)), &kTInt);
        }
        case Magic::Copy: {
            // Of a dynamic array a new one; of a text (a Variant's too) its part, Count omitted
            // giving the rest.
            need(1, 3);
            const TK k = args[0]->type->k;
            if (k == TK::DynArray || k == TK::OpenArray) {
                for (size_t i = 1; i < args.size(); ++i) args[i] = coerce(args[i], &kTInt64);
                // The result has to be a dynamic array. For an open array parameter that type is
                // obtained from the element type.
                e->type = k == TK::DynArray ? args[0]->type : dyn_array_of(args[0]->type->elem);
                break;
            }
            // A text needs at least the index, while an array may be copied whole with one
            // argument, so the count is checked again here.
            need(2, 3);
            args[0] = coerce(args[0], &kTStr);
            for (size_t i = 1; i < args.size(); ++i) args[i] = coerce(args[i], &kTInt64);
            e->type = &kTStr;
            break;
        }
        case Magic::IfThen: {
            // StrUtils' IfThen of texts, Math's of integers and of reals: the values' own kind.
            need(2, 3);
            args[0] = coerce(args[0], &kTBool);
            const Type* yes = args[1]->type;
            const Type* no = args.size() > 2 ? args[2]->type : yes;
            // The common type is chosen in order: texts, integers, reals, then a Variant on either
            // side. Two integers give Integer only if both fit one, so a Cardinal makes it Int64.
            // Currency is kept out of the real case, which would turn it into a double.
            const Type* t = nullptr;
            if ((yes->k == TK::Str || yes->k == TK::Char) && (no->k == TK::Str || no->k == TK::Char))
                t = &kTStr;
            else if (yes->k == TK::Int && no->k == TK::Int)
                t = yes->width <= 32 && no->width <= 32 && !(yes->width == 32 && yes->is_unsigned) &&
                            !(no->width == 32 && no->is_unsigned)
                        ? &kTInt
                        : &kTInt64;
            else if (yes->IsNumeric() && no->IsNumeric() && !yes->is_currency && !no->is_currency)
                t = &kTReal;
            else if (yes->k == TK::Variant || no->k == TK::Variant)
                t = &kTVariant;
            else
                error("Incompatible types: got \"" + no->name + "\" expected \"" + yes->name + "\"", line, col);
            // The default is the empty text, 0.0 or 0 according to the chosen type. For a Variant
            // it starts as an Integer 0, which the conversion below turns into a Variant, so this
            // has to come first.
            if (args.size() < 3)
                args.push_back(prog.Make<ConstExpr>(line, col,
                                                    t->k == TK::Str    ? Value(std::string())
                                                    : t->k == TK::Real ? Value(0.0)
                                                                       : Value(int64_t(0)),
                                                    t->k == TK::Variant ? &kTInt : t));
            args[1] = coerce(args[1], t);
            args[2] = coerce(args[2], t);
            e->type = t;
            e->real = t->k == TK::Real;
            break;
        }
        case Magic::InRange:
        case Magic::EnsureRange: {
            // Of integers compared as integers, of anything else as reals.
            need(3, 3);
            bool integers = true, narrow = true;
            // All three types are looked at before any is converted. One argument that isn't an
            // integer makes the whole comparison real, as in InRange(5, 1, 9.5).
            for (Expr* x : args) {
                integers = integers && x->type->k == TK::Int;
                narrow = narrow && x->type->width <= 32 && !(x->type->width == 32 && x->type->is_unsigned);
            }
            for (Expr*& x : args) x = coerce(x, integers ? &kTInt64 : &kTReal);
            e->real = !integers;
            // The comparison is done on 64 bits either way; narrow only decides whether
            // EnsureRange gives an Integer or an Int64. A Cardinal isn't narrow, as 4294967295
            // doesn't fit an Integer.
            e->type = m == Magic::InRange ? &kTBool : !integers ? &kTReal : narrow ? &kTInt : &kTInt64;
            break;
        }
        case Magic::Abs:
        case Magic::Sqr:
            need(1, 1);
            // Of a Currency or a real worked out from one: its exact value, as the x87 unit's.
            if (Expr* exact = exact_call(upper, args[0], nullptr)) return exact;
            if (args[0]->type->k == TK::Int) {
                // An Integer or a narrower type gives an Integer (Sqr(100000) wraps), a Cardinal
                // or an Int64 an Int64; of a constant Abs is worked out as an Integer where the
                // value is one, Sqr as an Int64, as Free Pascal folds them; the result is a
                // constant then, which shifts as one (Abs(200) shl 31 is 429496729600).
                const Type* t = args[0]->type;
                const bool narrow = t->width <= 32 && !(t->width == 32 && t->is_unsigned);
                if (args[0]->is_const) {
                    const int64_t v = OrdOf(static_cast<ConstExpr*>(args[0])->v);
                    // The wrapping type differs from that of a variable: Sqr of the constant
                    // 100000 is folded on 64 bits to 10000000000, while an Integer variable of
                    // that value wraps when run.
                    const Type* folded = m == Magic::Abs && v >= INT32_MIN && v <= INT32_MAX ? &kTInt : &kTInt64;
                    const int64_t r = WrapStore(m == Magic::Abs ? (v < 0 ? WSub(0, v) : v) : WMul(v, v), folded);
                    // Abs keeps its Integer type (SizeOf 4, a varInteger), Sqr is an untyped
                    // constant as a literal.
                    auto* c =
                        prog.Make<ConstExpr>(line, col, Value(r), r >= INT32_MIN && r <= INT32_MAX ? &kTInt : &kTInt64);
                    c->typed = m == Magic::Abs;
                    return c;
                } else {
                    // EvalInt wraps to this type at run time, so it sets the value of the result
                    // and not only its declared type.
                    e->type = narrow ? &kTInt : &kTInt64;
                }
            } else {
                args[0] = coerce(args[0], &kTReal);
                e->type = &kTReal;
                e->real = true;
            }
            break;
        case Magic::Min:
        case Magic::Max:
            need(2, 2);
            // A result from exact_call replaces the call entirely; null means that it has no exact
            // form for these arguments and the ordinary rules below apply.
            if (Expr* exact = exact_call(upper, args[0], args[1])) return exact;
            // Two integers are compared as such and need no conversion. If only one is an integer
            // both become reals, so Min(3, 2.5) compares 3.0 with 2.5.
            if (args[0]->type->k == TK::Int && args[1]->type->k == TK::Int)
                e->type = &kTInt64;
            else {
                args[0] = coerce(args[0], &kTReal);
                args[1] = coerce(args[1], &kTReal);
                e->type = &kTReal;
                e->real = true;
            }
            break;
        case Magic::Random:
            need(0, 1);
            if (!args.empty()) {
                args[0] = coerce(args[0], &kTInt64);
                e->type = &kTInt64;
            } else {
                e->type = &kTReal;
            }
            break;
        case Magic::FreeAndNil:
            need(1, 1);
            lvalue(args[0]);
            e->type = &kTVoid;
            break;
        case Magic::Include:
        case Magic::Exclude:
            need(2, 2);
            lvalue(args[0]);
            if (args[0]->type->k != TK::Set) error("Set variable expected", line, col);
            e->type = &kTVoid;
            break;
        default:
            break;
    }
    // The arguments are handed over only after all checks and conversions, which replace entries
    // in the local vector. Filling e->a earlier would leave it with the unconverted nodes.
    e->a = std::move(args);
    // The type must be set by now, which each case that gets this far does. Void is the type of
    // the functions that only change their variable: SetLength, FreeAndNil, Include and Exclude.
    if (e->type->k == TK::Void) {
        // Used as a statement: wrap so the statement parser accepts it.
        struct VoidCall final : Expr {
            MagicExpr* inner;
            explicit VoidCall(MagicExpr* x) : inner(x) { type = &kTVoid; }
            Value Eval(Frame& f, Rt& rt) override { return inner->Eval(f, rt); }
        };
        return prog.Make<VoidCall>(line, col, e);
    }
    return e;
}

}  // namespace orvix::script
