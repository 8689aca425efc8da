// The script engine's value: a compact tagged cell used by the interpreter's hot paths and
// handed to host handlers as the engine's Variant (Empty, Null, numbers, text, wide text, arrays,
// objects).
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Variant.h"

namespace orvix::script {

class Value;

// Reference-counted payloads. Counts are not atomic: a value belongs to the thread of its engine.
struct StrRep final {
    uint32_t rc = 1;
    std::string s;
    // Every text a script makes gets one: freed ones are kept per thread for the next few
    // instead of going back to the allocator each time.
    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;
};
struct ArrRep {
    uint32_t rc = 1;
    int64_t low = 0;
    bool variant_array = false;
    std::vector<Value> items;
    // A variant array of several dimensions: low and high bound of each dimension. Its items
    // are the arrays of the next dimension.
    std::vector<int64_t> bounds;
    ArrRep* next_free = nullptr;  // while being freed: the next array to free
    // Calls under way whose var parameter is one of the items: the items stay where they are
    // (nothing resizes them) and the array outlives its last holder until the calls end.
    uint32_t pins = 0;
};
// Wide (UTF-16) text, held only by Variants: where a String is wanted it becomes Windows-1250.
struct WStrRep {
    uint32_t rc = 1;
    std::u16string s;
};
struct SetRep {
    uint32_t rc = 1;
    std::bitset<256> bits;
};

// Curr: a Currency, held as Delphi holds it, in ten-thousandths (platform/rtl/Currency.h).
enum class VT : uint8_t { Empty, Null, Bool, Int, Real, Str, Obj, Arr, Set, Ref, Proc, WStr, Curr };

// Object references are handles into the engine's object table. Every object gets a number of its
// own, never given to another while a reference to it may live (numbers run up to 2^31 - 1 before
// they start again, skipping live ones): it is what Integer(Obj), a Variant and the host see. The
// engine's own handle is the number in the high 32 bits and the table slot (from 1) in the low
// ones; a handle made of a number alone (high bits 0) is looked up by the number. So a freed or
// forged reference is detected instead of followed, and never reaches an object made later in the
// freed slot. Handle 0 is nil.
using ObjHandle = uint64_t;
// The number of the object a handle names, whichever form it has; two references name the same
// object exactly when their numbers are equal.
inline uint32_t ObjectNumberOf(ObjHandle h) noexcept { return (h >> 32) != 0 ? uint32_t(h >> 32) : uint32_t(h); }

class Value {
public:
    Value() noexcept : t_(VT::Empty) { u_.i = 0; }
    Value(bool b) noexcept : t_(VT::Bool) {
        u_.i = 0;
        u_.b = b;
    }
    Value(int v) noexcept : t_(VT::Int) { u_.i = v; }
    Value(int64_t v) noexcept : t_(VT::Int) { u_.i = v; }
    Value(double v) noexcept : t_(VT::Real) { u_.d = v; }
    Value(std::string_view s) : t_(VT::Str) { u_.s = new StrRep{1, std::string(s)}; }
    Value(const std::string& s) : Value(std::string_view(s)) {}
    Value(const char* s) : Value(std::string_view(s)) {}
    Value(std::string&& s) : t_(VT::Str) { u_.s = new StrRep{1, std::move(s)}; }
    static Value Wide(std::u16string s) {
        Value v;
        v.t_ = VT::WStr;
        v.u_.w = new WStrRep{1, std::move(s)};
        return v;
    }
    static Value Null() noexcept {
        Value v;
        v.t_ = VT::Null;
        return v;
    }
    static Value Object(ObjHandle h) noexcept {
        Value v;
        v.t_ = VT::Obj;
        v.u_.o = h;
        return v;
    }
    static Value DateTime(double d) noexcept {
        Value v(d);
        v.sub_ = kSubDate;
        return v;
    }
    static Value CurrencyScaled(int64_t ten_thousandths) noexcept {
        Value v;
        v.t_ = VT::Curr;
        v.u_.i = ten_thousandths;
        return v;
    }
    static Value Array(ArrRep* a) noexcept {  // takes the reference
        Value v;
        v.t_ = VT::Arr;
        v.u_.a = a;
        return v;
    }
    // A Variant array (VarArrayOf / VarArrayCreate) indexed from low.
    static Value VarArray(std::vector<Value> items, int64_t low = 0);
    static Value Set(SetRep* s) noexcept {
        Value v;
        v.t_ = VT::Set;
        v.u_.set = s;
        return v;
    }
    static Value RefTo(Value* target) noexcept {
        Value v;
        v.t_ = VT::Ref;
        v.u_.ref = target;
        return v;
    }
    static Value ProcRef(const void* proc) noexcept {
        Value v;
        v.t_ = VT::Proc;
        v.u_.proc = proc;
        return v;
    }

    Value(const Value& o) noexcept : t_(o.t_), sub_(o.sub_), u_(o.u_) { Retain(); }
    Value(Value&& o) noexcept : t_(o.t_), sub_(o.sub_), u_(o.u_) {
        o.t_ = VT::Empty;
        o.sub_ = 0;
    }
    Value& operator=(const Value& o) noexcept {
        if (this != &o) {
            o.Retain();
            Release();
            t_ = o.t_;
            sub_ = o.sub_;
            u_ = o.u_;
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            Release();
            t_ = o.t_;
            sub_ = o.sub_;
            u_ = o.u_;
            o.t_ = VT::Empty;
            o.sub_ = 0;
        }
        return *this;
    }
    [[gnu::always_inline]] ~Value() { Release(); }

    VT type() const noexcept { return t_; }
    bool IsEmpty() const noexcept { return t_ == VT::Empty; }
    bool IsNull() const noexcept { return t_ == VT::Null; }
    bool IsDate() const noexcept { return t_ == VT::Real && sub_ == kSubDate; }
    bool IsCurrency() const noexcept { return t_ == VT::Curr; }

    // Raw access; callers check type() first.
    bool b() const noexcept { return u_.b; }
    int64_t i() const noexcept { return u_.i; }
    int64_t curr() const noexcept { return u_.i; }  // a Currency's ten-thousandths
    double d() const noexcept { return u_.d; }
    const std::string& s() const noexcept { return u_.s->s; }
    const std::u16string& ws() const noexcept { return u_.w->s; }
    StrRep* str_rep() const noexcept { return u_.s; }
    ArrRep* arr() const noexcept { return u_.a; }
    SetRep* set() const noexcept { return u_.set; }
    Value* ref() const noexcept { return u_.ref; }
    ObjHandle obj() const noexcept { return u_.o; }
    const void* proc() const noexcept { return u_.proc; }

    // Text that may be appended to in place when nobody else holds it.
    std::string& MutableStr();
    // A private copy of the array payload (before writing into an array shared by copy semantics);
    // `resizing`: also when a call holds one of its items (before the items move).
    ArrRep* MutableArr(bool resizing = false);
    // A var parameter's hold on the array its element lives in (ArrRep::pins).
    static void Pin(ArrRep* a) noexcept { ++a->pins; }
    static void Unpin(ArrRep* a) noexcept {
        if (--a->pins == 0 && a->rc == 0) Free(a);
    }

    // Conversions with the Variant rules; they report failure instead of throwing, so the
    // interpreter turns a failure into a script exception.
    bool ToInt(int64_t& out) const;
    bool ToReal(double& out) const;
    bool ToBool(bool& out) const;
    bool ToStr(std::string& out) const;  // wide text to Windows-1250, "?" for what it lacks
    // Either text kind (through references too) as UTF-16; false for any other kind.
    bool ToWide(std::u16string& out) const;
    bool IsText() const noexcept { return t_ == VT::Str || t_ == VT::WStr; }
    // Convenience for hosts: the converted value or a default when it does not convert.
    int64_t AsInt(int64_t def = 0) const {
        if (t_ == VT::Int) return u_.i;
        int64_t v;
        return ToInt(v) ? v : def;
    }
    double AsReal(double def = 0) const {
        double v;
        return ToReal(v) ? v : def;
    }
    bool AsBool(bool def = false) const {
        bool v;
        return ToBool(v) ? v : def;
    }
    std::string AsString() const {
        std::string v;
        ToStr(v);
        return v;
    }

    static constexpr uint8_t kSubDate = 1;
    // An integer given to a Variant keeps the Variant type code of its own type (varByte,
    // varShortInt, varWord, varSmallint, varLongWord, varInteger, varInt64) in sub; 0 when the
    // value alone decides.
    static constexpr uint8_t kSubByRange = 0;
    uint8_t sub() const noexcept { return sub_; }
    void set_sub(uint8_t s) noexcept { sub_ = s; }

    // In-place stores for the interpreter's typed paths: one test of the old content's kind
    // instead of a temporary Value and a move.
    void SetInt(int64_t v) noexcept {
        Release();
        t_ = VT::Int;
        sub_ = 0;
        u_.i = v;
    }
    void SetReal(double v, uint8_t sub) noexcept {
        Release();
        t_ = VT::Real;
        sub_ = sub;
        u_.d = v;
    }
    [[gnu::always_inline]] void Clear() noexcept {
        Release();
        t_ = VT::Empty;
        sub_ = 0;
    }
    // Copies a value that carries no count (numbers, booleans, objects, Empty) into an Empty
    // value: a call fills its frame so from the procedure's template.
    void SetUncounted(const Value& o) noexcept {
        t_ = o.t_;
        sub_ = o.sub_;
        u_ = o.u_;
    }
    // The same for an integer, a real or a reference made on the spot, without a temporary to destroy.
    void InitInt(int64_t v) noexcept {
        t_ = VT::Int;
        sub_ = 0;
        u_.i = v;
    }
    void InitReal(double v, uint8_t sub) noexcept {
        t_ = VT::Real;
        sub_ = sub;
        u_.d = v;
    }
    void InitRef(Value* target) noexcept {
        t_ = VT::Ref;
        sub_ = 0;
        u_.ref = target;
    }
    void SetBool(bool b) noexcept {
        Release();
        t_ = VT::Bool;
        sub_ = 0;
        u_.i = 0;
        u_.b = b;
    }
    bool IsCounted() const noexcept { return Counted(t_); }

private:
    // Only texts, arrays and sets carry a count; every other kind is copied as it is.
    static constexpr uint32_t kCounted =
        (1u << unsigned(VT::Str)) | (1u << unsigned(VT::Arr)) | (1u << unsigned(VT::Set)) | (1u << unsigned(VT::WStr));
    static constexpr bool Counted(VT t) noexcept { return (kCounted >> unsigned(t)) & 1u; }
    [[gnu::always_inline]] void Retain() const noexcept {
        if (Counted(t_)) RetainCounted();
    }
    void RetainCounted() const noexcept {
        switch (t_) {
            case VT::Str:
                ++u_.s->rc;
                break;
            case VT::Arr:
                ++u_.a->rc;
                break;
            case VT::Set:
                ++u_.set->rc;
                break;
            default:
                ++u_.w->rc;
                break;
        }
    }
    // Inline and small, for the interpreter's hot paths; freeing the payload is out of line.
    [[gnu::always_inline]] void Release() noexcept {
        if (Counted(t_)) ReleaseCounted();
    }
    void ReleaseCounted() noexcept {
        switch (t_) {
            case VT::Str:
                if (--u_.s->rc == 0) Free(u_.s);
                break;
            case VT::Arr:
                if (--u_.a->rc == 0) Free(u_.a);
                break;
            case VT::Set:
                if (--u_.set->rc == 0) Free(u_.set);
                break;
            default:
                if (--u_.w->rc == 0) Free(u_.w);
                break;
        }
    }
    static void Free(StrRep* s) noexcept;
    static void Free(ArrRep* a) noexcept;
    static void Free(SetRep* s) noexcept;
    static void Free(WStrRep* s) noexcept;

    VT t_;
    uint8_t sub_ = 0;
    union U {
        bool b;
        int64_t i;
        double d;
        StrRep* s;
        ArrRep* a;
        SetRep* set;
        WStrRep* w;
        Value* ref;
        ObjHandle o;
        const void* proc;
    } u_;
};

// The host boundary: handlers, properties and host-read variables see the run-time library's
// Variant. Objects travel as integer references (nil is 0), as the binding code expects;
// variant arrays become zero-based one-dimensional arrays (nested ones for more dimensions).
// Arrays nested more than 256 deep throw ScriptError (EVariantError).
orvix::Variant VariantOf(const Value& v);
Value ValueOf(const orvix::Variant& v);
// The same, a text moved into the value rather than copied (a host result handed over once).
Value ValueOf(orvix::Variant&& v);

}  // namespace orvix::script
