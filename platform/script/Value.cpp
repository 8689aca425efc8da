#include "platform/script/Value.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/Currency.h"
#include "platform/rtl/SysUtils.h"
#include "platform/script/Engine.h"

namespace orvix::script {

Value Value::VarArray(std::vector<Value> items, int64_t low) {
    auto* a = new ArrRep;
    a->low = low;
    a->variant_array = true;
    a->items = std::move(items);
    return Array(a);
}

namespace {
// Under AddressSanitizer every payload goes back to the allocator, so that a use after free is
// still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeptStrReps = 0;
#else
constexpr int kKeptStrReps = 256;
#endif
// Plain thread-local data, reached without the guard of one that has a destructor; the first
// payload kept on a thread sets up the one that gives them back when the thread ends.
struct FreeStrReps {
    void* head;
    int count;
    bool draining;  // set up to give them back
    bool closed;    // the thread is ending: what is freed now goes back at once
};
thread_local FreeStrReps kept_str_reps;
struct DrainStrReps {
    ~DrainStrReps() {
        FreeStrReps& kept = kept_str_reps;
        kept.closed = true;
        while (kept.head) {
            void* next = *static_cast<void**>(kept.head);
            ::operator delete(kept.head);
            kept.head = next;
        }
        kept.count = 0;
    }
};
}  // namespace

void* StrRep::operator new(size_t size) {
    FreeStrReps& kept = kept_str_reps;
    if (kept.head) {
        void* p = kept.head;
        kept.head = *static_cast<void**>(p);
        --kept.count;
        return p;
    }
    return ::operator new(size);
}
void StrRep::operator delete(void* p) noexcept {
    FreeStrReps& kept = kept_str_reps;
    if (kept.count < kKeptStrReps && !kept.closed) {
        if (!kept.draining) {
            kept.draining = true;
            thread_local DrainStrReps drain;
            (void)drain;
        }
        *static_cast<void**>(p) = kept.head;
        kept.head = p;
        ++kept.count;
        return;
    }
    ::operator delete(p);
}

void Value::Free(StrRep* s) noexcept { delete s; }
// Arrays nest as deep as a script makes them (v := VarArrayOf([v]) in a loop): the arrays
// that die with this one are freed from a list, not by recursion.
// An array a call still holds (ArrRep::pins) is left whole: Unpin frees it when the call ends.
void Value::Free(ArrRep* a) noexcept {
    if (a->pins) return;
    a->next_free = nullptr;
    for (ArrRep* dying = a; dying;) {
        ArrRep* next = dying->next_free;
        for (Value& item : dying->items) {
            if (item.t_ != VT::Arr) continue;
            ArrRep* inner = item.u_.a;
            item.t_ = VT::Empty;  // released here instead of by the item's destructor
            if (--inner->rc == 0 && !inner->pins) {
                inner->next_free = next;
                next = inner;
            }
        }
        delete dying;
        dying = next;
    }
}
void Value::Free(SetRep* s) noexcept { delete s; }
void Value::Free(WStrRep* s) noexcept { delete s; }

std::string& Value::MutableStr() {
    if (t_ != VT::Str) {
        std::string s = AsString();
        *this = Value(std::move(s));
    } else if (u_.s->rc > 1) {
        auto* copy = new StrRep{1, u_.s->s};
        --u_.s->rc;
        u_.s = copy;
    }
    return u_.s->s;
}

ArrRep* Value::MutableArr(bool resizing) {
    if (u_.a->rc > 1 || (resizing && u_.a->pins)) {
        auto* copy = new ArrRep{1, u_.a->low, u_.a->variant_array, u_.a->items, u_.a->bounds};
        --u_.a->rc;
        u_.a = copy;
    }
    return u_.a;
}

namespace {

// Text read as a number with the Variant rules of the run-time library: an integer first
// ("$FF" included), then a real with the settings' decimal separator only.
bool TextToReal(const std::string& text, double& out) {
    int64_t i = 0;
    if (orvix::TryStrToInt64(text, i)) {
        out = static_cast<double>(i);
        return true;
    }
    return orvix::TryStrToFloat(text, out);
}

bool RoundToInt64(double value, int64_t& out) {
    double r = std::nearbyint(value);  // banker's rounding, as Delphi's variant conversion
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return false;
    out = static_cast<int64_t>(r);
    return true;
}

}  // namespace

bool Value::ToInt(int64_t& out) const {
    switch (t_) {
        case VT::Empty:
            out = 0;
            return true;
        case VT::Bool:
            out = u_.b ? -1 : 0;
            return true;  // Variant True is -1
        case VT::Int:
            out = u_.i;
            return true;
        case VT::Real:
            return RoundToInt64(u_.d, out);
        case VT::Curr:
            out = orvix::CurrencyRound(u_.i);
            return true;
        case VT::Str: {
            if (orvix::TryStrToInt64(u_.s->s, out)) return true;
            double r;
            return orvix::TryStrToFloat(u_.s->s, r) && RoundToInt64(r, out);
        }
        case VT::Obj:
            out = ObjectNumberOf(u_.o);
            return true;
        case VT::Ref:
            return u_.ref->ToInt(out);
        case VT::WStr:
            return Value(orvix::WideToWin1250(u_.w->s)).ToInt(out);
        default:
            return false;
    }
}

bool Value::ToReal(double& out) const {
    switch (t_) {
        case VT::Empty:
            out = 0;
            return true;
        case VT::Bool:
            out = u_.b ? -1 : 0;
            return true;
        case VT::Int:
            out = static_cast<double>(u_.i);
            return true;
        case VT::Real:
            out = u_.d;
            return true;
        case VT::Curr:
            out = orvix::CurrencyToDouble(u_.i);
            return true;
        case VT::Str:
            return TextToReal(u_.s->s, out);
        case VT::WStr:
            return TextToReal(orvix::WideToWin1250(u_.w->s), out);
        case VT::Ref:
            return u_.ref->ToReal(out);
        default:
            return false;
    }
}

bool Value::ToBool(bool& out) const {
    switch (t_) {
        case VT::Empty:
            out = false;
            return true;
        case VT::Bool:
            out = u_.b;
            return true;
        case VT::Int:
            out = u_.i != 0;
            return true;
        case VT::Real:
            out = u_.d != 0;
            return true;
        case VT::Curr:
            out = u_.i != 0;
            return true;
        case VT::Str:
            return orvix::TryStrToBool(u_.s->s, out);
        case VT::WStr:
            return orvix::TryStrToBool(orvix::WideToWin1250(u_.w->s), out);
        case VT::Ref:
            return u_.ref->ToBool(out);
        default:
            return false;
    }
}

bool Value::ToStr(std::string& out) const {
    switch (t_) {
        case VT::Empty:
            out.clear();
            return true;
        case VT::Bool:
            out = u_.b ? "True" : "False";
            return true;
        case VT::Int:
            out = std::to_string(u_.i);
            return true;
        case VT::Real:
            out = IsDate() ? orvix::DateTimeToStr(u_.d) : orvix::FloatToStr(u_.d);
            return true;
        case VT::Curr:
            out = orvix::CurrencyToText(u_.i, orvix::FormatSettings().DecimalSeparator);
            return true;
        case VT::Str:
            out = u_.s->s;
            return true;
        case VT::WStr:
            out = orvix::WideToWin1250(u_.w->s);
            return true;
        case VT::Ref:
            return u_.ref->ToStr(out);
        default:
            return false;
    }
}

bool Value::ToWide(std::u16string& out) const {
    switch (t_) {
        case VT::Str:
            out = orvix::Win1250ToWide(u_.s->s);
            return true;
        case VT::WStr:
            out = u_.w->s;
            return true;
        case VT::Ref:
            return u_.ref->ToWide(out);
        default:
            return false;
    }
}

namespace {
// Hosts take nested arrays apart by recursion: deeper nesting is refused.
constexpr int kMaxVariantNesting = 256;

orvix::Variant VariantOfAt(const Value& v, int depth) {
    switch (v.type()) {
        case VT::Empty:
            return {};
        case VT::Null:
            return orvix::Variant::Null();
        case VT::Bool:
            return orvix::Variant(v.b());
        case VT::Int:
            if (v.i() >= INT32_MIN && v.i() <= INT32_MAX) return orvix::Variant(static_cast<int32_t>(v.i()));
            return orvix::Variant(v.i());
        case VT::Real:
            return v.IsDate() ? orvix::Variant::FromDateTime(v.d()) : orvix::Variant(v.d());
        case VT::Curr:
            return orvix::Variant::FromCurrencyScaled(v.curr());
        case VT::Str:
            return orvix::Variant(v.s());
        case VT::WStr:
            return orvix::Variant::FromWide(v.ws());
        case VT::Obj:  // the object's number, as Integer(Obj) gives it
            return orvix::Variant(static_cast<int32_t>(ObjectNumberOf(v.obj())));
        case VT::Arr: {
            if (depth >= kMaxVariantNesting) throw ScriptError("Variant array nested too deeply", "EVariantError");
            std::vector<orvix::Variant> items;
            items.reserve(v.arr()->items.size());
            for (const Value& item : v.arr()->items) items.push_back(VariantOfAt(item, depth + 1));
            // A VarArrayCreate of several dimensions keeps them; its nested arrays are the rows.
            if (v.arr()->bounds.size() > 2)
                return orvix::Variant::ArrayOfDims(std::move(items), static_cast<int>(v.arr()->bounds.size() / 2));
            return orvix::Variant::ArrayOf(std::move(items));
        }
        case VT::Ref:
            return VariantOfAt(*v.ref(), depth);
        case VT::Set: {
            // A set of up to 32 members reaches the host as the bits of its members' ordinals, the
            // way Delphi holds such a set (TFontStyles); a larger one has no Variant form.
            const std::bitset<256>& bits = v.set()->bits;
            if ((bits >> 32).any()) return {};
            return orvix::Variant(static_cast<int32_t>(static_cast<uint32_t>(bits.to_ulong())));
        }
        default:
            return {};  // procedure references have no Variant form
    }
}
}  // namespace

orvix::Variant VariantOf(const Value& v) { return VariantOfAt(v, 0); }

Value ValueOf(orvix::Variant&& v) {
    if (v.VarType() == orvix::varString) return Value(v.TakeString());
    return ValueOf(static_cast<const orvix::Variant&>(v));
}

Value ValueOf(const orvix::Variant& v) {
    switch (v.VarType()) {
        case orvix::varNull:
            return Value::Null();
        case orvix::varBoolean:
            return Value(v.AsBoolean());
        case orvix::varInteger:
        case orvix::varInt64:
            return Value(v.AsInt64());
        case orvix::varDouble:
            return Value(v.AsDouble());
        case orvix::varDate:
            return Value::DateTime(v.AsDouble());
        case orvix::varCurrency:
            return Value::CurrencyScaled(v.AsCurrencyScaled());
        case orvix::varString:
            return Value(v.AsString());
        case orvix::varOleStr:
            return Value::Wide(v.AsWideString());
        default:
            if (v.IsArray()) {
                std::vector<Value> items;
                items.reserve(static_cast<size_t>(v.ArrayCount()));
                for (int i = 0; i < v.ArrayCount(); ++i) items.push_back(ValueOf(v[i]));
                Value array = Value::VarArray(std::move(items));
                if (v.ArrayDimCount() > 1) {
                    // The bounds of every dimension, read along the first items (the rows are of
                    // one length); a dimension after an empty one is empty too.
                    std::vector<int64_t> bounds;
                    const orvix::Variant* level = &v;
                    for (int d = 0; d < v.ArrayDimCount(); ++d) {
                        const int count = level && level->IsArray() ? level->ArrayCount() : 0;
                        bounds.push_back(0);
                        bounds.push_back(count - 1);
                        level = count > 0 ? &(*level)[0] : nullptr;
                    }
                    array.arr()->bounds = std::move(bounds);
                }
                return array;
            }
            return {};
    }
}

}  // namespace orvix::script
