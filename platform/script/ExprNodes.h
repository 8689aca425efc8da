// Expression and statement node classes (used by the compiler only).
#pragma once

#include <cstring>

#include "platform/script/Nodes.h"

namespace orvix::script {

// ---- constants and variables ----
struct ConstExpr final : Expr {
    static constexpr NodeKind kKind = NodeKind::Const;
    Value v;
    bool typed = false;  // a typecast's constant (Integer(7)): its type is its own, not a literal's
    // A host's constant that took the name of one of another type: that one, which the compiler
    // takes where only its type fits (the engine keeps it while a program compiles).
    const ConstEntry* other = nullptr;
    explicit ConstExpr(Value val, const Type* t) : v(std::move(val)) {
        type = t;
        is_const = true;
    }
    bool ReadsOnly() const override { return true; }
    Value Eval(Frame&, Rt&) override { return v; }
    int64_t EvalInt(Frame&, Rt&) override { return OrdOf(v); }
    double EvalReal(Frame&, Rt&) override { return v.type() == VT::Real ? v.d() : v.AsReal(); }
    bool EvalBool(Frame&, Rt&) override { return v.type() == VT::Bool ? v.b() : v.AsBool(); }
};

struct LocalVar final : Expr {
    static constexpr NodeKind kKind = NodeKind::LocalVar;
    bool ReadsOnly() const override { return true; }
    int slot;
    explicit LocalVar(int s, const Type* t) : slot(s) { type = t; }
    Value Eval(Frame& f, Rt&) override { return f.locals[slot]; }
    int64_t EvalInt(Frame& f, Rt& rt) override {
        const Value& v = f.locals[slot];
        return v.type() == VT::Int ? v.i() : Expr::EvalInt(f, rt);
    }
    double EvalReal(Frame& f, Rt& rt) override {
        const Value& v = f.locals[slot];
        return v.type() == VT::Real ? v.d() : v.type() == VT::Int ? double(v.i()) : Expr::EvalReal(f, rt);
    }
    bool EvalBool(Frame& f, Rt& rt) override {
        const Value& v = f.locals[slot];
        return v.type() == VT::Bool ? v.b() : Expr::EvalBool(f, rt);
    }
    bool IsLValue() const override { return true; }
    Value* Ptr(Frame& f, Rt&) override { return &f.locals[slot]; }
};

struct OuterVar final : Expr {
    static constexpr NodeKind kKind = NodeKind::OuterVar;
    bool ReadsOnly() const override { return true; }
    int hops, slot;
    OuterVar(int h, int s, const Type* t) : hops(h), slot(s) { type = t; }
    Value* P(Frame& f) {
        Frame* fr = &f;
        for (int i = 0; i < hops; ++i) fr = fr->parent;
        return &fr->locals[slot];
    }
    Value Eval(Frame& f, Rt&) override { return *P(f); }
    bool IsLValue() const override { return true; }
    Value* Ptr(Frame& f, Rt&) override { return P(f); }
};

// var/out parameters hold a reference to the caller's storage.
struct RefVar final : Expr {
    static constexpr NodeKind kKind = NodeKind::RefVar;
    bool ReadsOnly() const override { return true; }
    int hops, slot;
    RefVar(int h, int s, const Type* t) : hops(h), slot(s) { type = t; }
    Value* P(Frame& f) {
        Frame* fr = &f;
        for (int i = 0; i < hops; ++i) fr = fr->parent;
        return fr->locals[slot].ref();
    }
    Value Eval(Frame& f, Rt&) override { return *P(f); }
    int64_t EvalInt(Frame& f, Rt& rt) override {
        Value* v = P(f);
        return v->type() == VT::Int ? v->i() : Expr::EvalInt(f, rt);
    }
    double EvalReal(Frame& f, Rt& rt) override { return RealOf(*P(f), rt); }
    bool IsLValue() const override { return true; }
    Value* Ptr(Frame& f, Rt&) override { return P(f); }
};

struct GlobalVarExpr final : Expr {
    static constexpr NodeKind kKind = NodeKind::GlobalVar;
    bool ReadsOnly() const override { return true; }
    int slot;
    GlobalVarExpr(int s, const Type* t) : slot(s) { type = t; }
    Value Eval(Frame&, Rt& rt) override { return rt.globals[slot]; }
    int64_t EvalInt(Frame& f, Rt& rt) override {
        const Value& v = rt.globals[slot];
        return v.type() == VT::Int ? v.i() : Expr::EvalInt(f, rt);
    }
    double EvalReal(Frame& f, Rt& rt) override {
        const Value& v = rt.globals[slot];
        return v.type() == VT::Real ? v.d() : v.type() == VT::Int ? double(v.i()) : Expr::EvalReal(f, rt);
    }
    bool IsLValue() const override { return true; }
    Value* Ptr(Frame&, Rt& rt) override { return &rt.globals[slot]; }
};

// One of Delphi's format settings (DecimalSeparator, ShortDateFormat, ...): a variable of the
// engine's own that the thread's formatting follows while the script runs.
struct FormatSettingExpr final : Expr {
    int index;
    FormatSettingExpr(int i, const Type* t) : index(i) { type = t; }
    Value Eval(Frame&, Rt& rt) override { return *rt.impl->format_settings.Variable(index); }
    bool IsLValue() const override { return true; }
    Value* Ptr(Frame&, Rt& rt) override { return rt.impl->format_settings.Variable(index); }
};

// An integer operand read in place when it is a constant or a variable's slot, as the variable's
// own node would read it; anything else is evaluated by its node.
struct IntOperand {
    enum class From : uint8_t { Node, Const, Local, Global };
    From from = From::Node;
    int32_t slot = 0;
    int64_t value = 0;
    // A slot's place: the frame's locals or globals, and the slot's distance in bytes from their start.
    Value* Frame::*base = &Frame::locals;
    ptrdiff_t offset = 0;
    static IntOperand Of(const Expr* e) {
        IntOperand o;
        if (auto* c = NodeAs<const ConstExpr>(e); c && (c->v.type() == VT::Int || c->v.type() == VT::Bool)) {
            o.from = From::Const;
            o.value = OrdOf(c->v);
        } else if (auto* l = NodeAs<const LocalVar>(e)) {
            o.from = From::Local;
            o.slot = l->slot;
        } else if (auto* g = NodeAs<const GlobalVarExpr>(e)) {
            o.from = From::Global;
            o.slot = g->slot;
            o.base = &Frame::globals;
        }
        o.offset = ptrdiff_t(o.slot) * ptrdiff_t(sizeof(Value));
        return o;
    }
    bool IsSlot() const { return from == From::Local || from == From::Global; }
    Value* Slot(Frame& f, Rt&) const { return reinterpret_cast<Value*>(reinterpret_cast<char*>(f.*base) + offset); }
    // The integer without a call: a constant, or a slot that holds an Int.
    bool Peek(Frame& f, Rt& rt, int64_t& out) const {
        if (from == From::Const) {
            out = value;
            return true;
        }
        if (from == From::Node) return false;
        const Value& v = *Slot(f, rt);
        out = v.i();
        return v.type() == VT::Int;
    }
    // node: the operand's own node.
    int64_t Get(Expr* node, Frame& f, Rt& rt) const {
        switch (from) {
            case From::Const:
                return value;
            case From::Local:
            case From::Global:
                return IntOf(*Slot(f, rt), rt);
            default:
                return node->EvalInt(f, rt);
        }
    }
};

// How a node reads an integer operand. Operator nodes take the readers of their operands as
// template arguments (MakeIntNode picks them), so that the common shapes (variable op constant,
// variable op variable) make no call and no test for their operands.
// Peek gives the integer without a call, when it can (a constant, or a slot that holds an Int):
// the statements' quick paths use it and leave every other case to their general path.
struct ReadNode {
    static int64_t Int(const IntOperand&, Expr* e, Frame& f, Rt& rt) { return e->EvalInt(f, rt); }
    static bool Peek(const IntOperand&, Frame&, Rt&, int64_t&) { return false; }
};
struct ReadSlot {
    static int64_t Int(const IntOperand& o, Expr*, Frame& f, Rt& rt) { return IntOf(*o.Slot(f, rt), rt); }
    static bool Peek(const IntOperand& o, Frame& f, Rt& rt, int64_t& out) {
        const Value& v = *o.Slot(f, rt);
        out = v.i();
        return v.type() == VT::Int;
    }
};
struct ReadConst {
    static int64_t Int(const IntOperand& o, Expr*, Frame&, Rt&) { return o.value; }
    static bool Peek(const IntOperand& o, Frame&, Rt&, int64_t& out) {
        out = o.value;
        return true;
    }
};

// make.template operator()<Y>() with the reader that fits e.
template <class Make>
auto MakeWithReader(const Expr* e, Make&& make) {
    IntOperand o = IntOperand::Of(e);
    if (o.from == IntOperand::From::Const) return make.template operator()<ReadConst>();
    if (o.IsSlot()) return make.template operator()<ReadSlot>();
    return make.template operator()<ReadNode>();
}

// make.template operator()<X, Y>() with the readers that fit a and b (a constant on the left,
// which is rare, is read by its node).
template <class Make>
auto MakeIntNode(const Expr* a, const Expr* b, Make&& make) {
    bool slot_a = IntOperand::Of(a).IsSlot();
    IntOperand y = IntOperand::Of(b);
    if (y.from == IntOperand::From::Const)
        return slot_a ? make.template operator()<ReadSlot, ReadConst>()
                      : make.template operator()<ReadNode, ReadConst>();
    if (y.IsSlot())
        return slot_a ? make.template operator()<ReadSlot, ReadSlot>() : make.template operator()<ReadNode, ReadSlot>();
    return slot_a ? make.template operator()<ReadSlot, ReadNode>() : make.template operator()<ReadNode, ReadNode>();
}

// The array variable's slot and the index (a constant or a variable) of an element of a real
// array that can be read in place; false for any other node.
bool RealElementInPlace(const Expr* e, IntOperand& array, IntOperand& index);

// A real operand read in place, as IntOperand reads an integer one: a constant (a real or an
// integer one), a variable's slot, an element of an array variable at a constant or a variable,
// or else its node.
struct RealOperand {
    IntOperand place;  // the slot, when it is a variable; the array variable's, when an element
    IntOperand index;  // an element's index
    bool element = false;
    double value = 0;  // the constant
    static RealOperand Of(const Expr* e) {
        RealOperand o;
        if (auto* c = NodeAs<const ConstExpr>(e); c && (c->v.type() == VT::Real || c->v.type() == VT::Int)) {
            o.place.from = IntOperand::From::Const;
            o.value = c->v.type() == VT::Real ? c->v.d() : double(c->v.i());
        } else if (IntOperand slot = IntOperand::Of(e); slot.IsSlot()) {
            o.place = slot;
        } else {
            o.element = RealElementInPlace(e, o.place, o.index);
        }
        return o;
    }
};
// How a node reads a real operand (MakeRealNode picks them), as ReadNode, ReadSlot and ReadConst
// read integer ones; Peek gives the real without a call when it can (a constant, or a slot that
// holds a Real).
struct RealNode {
    static double Real(const RealOperand&, Expr* e, Frame& f, Rt& rt) { return e->EvalReal(f, rt); }
    static bool Peek(const RealOperand&, Frame&, Rt&, double&) { return false; }
};
struct RealSlot {
    static double Real(const RealOperand& o, Expr*, Frame& f, Rt& rt) { return RealOf(*o.place.Slot(f, rt), rt); }
    static bool Peek(const RealOperand& o, Frame& f, Rt& rt, double& out) {
        const Value& v = *o.place.Slot(f, rt);
        out = v.d();
        return v.type() == VT::Real;
    }
};
struct RealConst {
    static double Real(const RealOperand& o, Expr*, Frame&, Rt&) { return o.value; }
    static bool Peek(const RealOperand& o, Frame&, Rt&, double& out) {
        out = o.value;
        return true;
    }
};
// An element: read in place when the index is an integer in range and the element holds a Real;
// anything else (and the error of an index out of range) is left to the element's node.
struct RealElement {
    [[gnu::always_inline]] static bool Peek(const RealOperand& o, Frame& f, Rt& rt, double& out) {
        const Value& arr = *o.place.Slot(f, rt);
        int64_t i;
        if (arr.type() != VT::Arr || !o.index.Peek(f, rt, i)) return false;
        const ArrRep* a = arr.arr();
        const uint64_t k = uint64_t(WSub(i, a->low));
        if (k >= a->items.size()) return false;
        const Value& v = a->items[k];
        out = v.d();
        return v.type() == VT::Real;
    }
    static double Real(const RealOperand& o, Expr* e, Frame& f, Rt& rt) {
        double v;
        return Peek(o, f, rt, v) ? v : e->EvalReal(f, rt);
    }
};
template <class Make>
auto MakeRealReader(const Expr* e, Make&& make) {
    RealOperand o = RealOperand::Of(e);
    if (o.place.from == IntOperand::From::Const) return make.template operator()<RealConst>();
    if (o.element) return make.template operator()<RealElement>();
    if (o.place.IsSlot()) return make.template operator()<RealSlot>();
    return make.template operator()<RealNode>();
}
// make.template operator()<X, Y>() with the readers that fit a and b.
template <class Make>
auto MakeRealNode(const Expr* a, const Expr* b, Make&& make) {
    return MakeRealReader(
        a, [&]<class X>() { return MakeRealReader(b, [&]<class Y>() { return make.template operator()<X, Y>(); }); });
}

// A type name given where High, Low or array bounds take one. It has no value: every other use
// is refused by the type checks, as for any void expression.
struct TypeRef final : Expr {
    static constexpr NodeKind kKind = NodeKind::TypeRef;
    const Type* named;
    explicit TypeRef(const Type* t) : named(t) { type = &kTVoid; }
    Value Eval(Frame&, Rt&) override { return Value(); }
};

// ---- conversions ----
struct IntToReal final : Expr {
    Expr* a;
    IntToReal(Expr* e, const Type* t) : a(e) { type = t; }
    bool ConstOperands() const override { return a->is_const; }
    Value Eval(Frame& f, Rt& rt) override {
        Value v(double(a->EvalInt(f, rt)));
        if (type->is_date) v.set_sub(Value::kSubDate);
        return v;
    }
    double EvalReal(Frame& f, Rt& rt) override { return double(a->EvalInt(f, rt)); }
};
struct CharToStr final : Expr {
    static constexpr NodeKind kKind = NodeKind::CharToStr;
    Expr* a;
    explicit CharToStr(Expr* e) : a(e) { type = &kTStr; }
    bool ConstOperands() const override { return a->is_const; }
    Value Eval(Frame& f, Rt& rt) override { return Value(std::string(1, char(a->EvalInt(f, rt)))); }
};
// Typed value into a Variant: strings never Empty, chars as text, enums as integers.
// The type Free Pascal gives an integer literal, or a constant folded from literals: the first of
// ShortInt, Byte, SmallInt, Word, Integer, Cardinal and Int64 that holds its value (lo..hi).
const Type* LiteralIntType(int64_t lo, int64_t hi);
inline const Type* LiteralIntType(int64_t v) { return LiteralIntType(v, v); }
// An integer operand's type where a narrow type shows (and, or, xor, a Variant's type code): a
// literal's by its value, any other operand's its own.
inline const Type* OperandIntType(const Expr* e) {
    if (auto* c = NodeAs<const ConstExpr>(e);
        c && !c->typed && c->v.type() == VT::Int && (e->type == &kTInt || e->type == &kTInt64))
        return LiteralIntType(c->v.i());
    return e->type;
}
// The Variant type code of an integer type (varByte, varShortInt, varWord, varSmallint,
// varLongWord, varInteger, varInt64).
uint8_t VarTypeCodeOf(const Type* t);
struct ToVariant final : Expr {
    Expr* a;
    uint8_t int_code = Value::kSubByRange;
    explicit ToVariant(Expr* e) : a(e) {
        type = &kTVariant;
        if (e->type->k == TK::Int) int_code = VarTypeCodeOf(OperandIntType(e));
    }
    bool ConstOperands() const override { return a->is_const; }
    Value Eval(Frame& f, Rt& rt) override {
        if (a->type->k == TK::Char) return Value(std::string(1, char(a->EvalInt(f, rt))));
        if (a->type->k == TK::Int) {
            Value v(a->EvalInt(f, rt));
            v.set_sub(int_code);
            return v;
        }
        Value v = a->Eval(f, rt);
        if (a->type->k == TK::Str && v.type() != VT::Str) return Value(std::string());
        if (v.type() == VT::Arr && !v.arr()->variant_array) {
            auto* copy = new ArrRep{1, v.arr()->low, true, v.arr()->items, v.arr()->bounds};
            return Value::Array(copy);
        }
        return v;
    }
};
// Checked run-time conversion, as an assignment to the type converts: from a Variant, to a
// Currency, a Single or a String[n] (from a Currency: CurrToReal).
struct ConvExpr final : Expr {
    static constexpr NodeKind kKind = NodeKind::Conv;
    Expr* a;
    ConvExpr(Expr* e, const Type* t) : a(e) { type = t; }
    bool ConstOperands() const override { return a->is_const; }
    Value Eval(Frame& f, Rt& rt) override {
        Value v = a->Eval(f, rt);
        Value out;
        if (rt.pending != Pending::None) return out;
        ConvertTo(rt, v, type, out);
        return out;
    }
};
// A Variant given to a host function's String parameter: hosts see Variants, so wide text stays
// wide and the host narrows it to Windows-1250 where it wants a String.
struct HostTextArg final : Expr {
    Expr* a;
    explicit HostTextArg(Expr* e) : a(e) { type = &kTStr; }
    Value Eval(Frame& f, Rt& rt) override {
        Value v = a->Eval(f, rt);
        Value out;
        if (rt.pending != Pending::None) return out;
        if (v.type() == VT::Ref) v = Value(*v.ref());
        if (v.type() == VT::WStr) return v;
        ConvertTo(rt, v, type, out);
        return out;
    }
};
// A Variant given to a typed parameter, index or property of a host class's member: what does
// not convert raises the variant conversion error of the member's calling contract, before the
// member runs. A String takes wide text and Null unchanged: the member converts its texts
// strictly or leniently, as its own contract says.
struct HostMemberArg final : Expr {
    Expr* a;
    HostMemberArg(Expr* e, const Type* t) : a(e) { type = t; }
    Value Eval(Frame& f, Rt& rt) override {
        Value v = a->Eval(f, rt);
        Value out;
        if (rt.pending != Pending::None) return out;
        if (v.type() == VT::Ref) v = Value(*v.ref());
        if (type->k == TK::Str && (v.type() == VT::WStr || v.IsNull())) return v;
        int64_t i;
        double d;
        bool b;
        std::string s;
        bool converts = true;
        switch (type->k) {
            case TK::Int:
            case TK::Enum:
                converts = !v.IsNull() && v.ToInt(i);
                break;
            case TK::Real:
                converts = !v.IsNull() && v.ToReal(d);
                break;
            case TK::Bool:
                converts = !v.IsNull() && v.ToBool(b);
                break;
            case TK::Str:
                converts = !v.IsNull() && v.ToStr(s);
                break;
            default:
                break;
        }
        if (!converts) {
            rt.Raise("EVariantError", "Invalid variant type conversion");
            return out;
        }
        ConvertTo(rt, v, type, out);
        return out;
    }
};
// A copy of an array's items, numbered from `low`. While var parameters of calls under way hold
// elements (rt.pinned_arrays), an item that holds one is copied too: the calls' writes stay in
// the array they were given, not in the copy.
ArrRep* CopyArrayRep(Rt& rt, const ArrRep& a, int64_t low);
// Static arrays and variant arrays have value semantics: a copy on assignment.
struct CopyArray final : Expr {
    Expr* a;
    explicit CopyArray(Expr* e) : a(e) { type = e->type; }
    Value Eval(Frame& f, Rt& rt) override {
        Value v = a->Eval(f, rt);
        if (v.type() == VT::Arr) return Value::Array(CopyArrayRep(rt, *v.arr(), v.arr()->low));
        return v;
    }
};
// An array given to an open array parameter, which numbers its elements from 0: a value
// parameter gets a copy of its own, a const one shares the array when it is numbered from 0.
struct OpenArrayArg final : Expr {
    Expr* a;
    bool copy;
    OpenArrayArg(Expr* e, const Type* t, bool value_param) : a(e), copy(value_param) { type = t; }
    Value Eval(Frame& f, Rt& rt) override {
        Value v = a->Eval(f, rt);
        if (v.type() == VT::Ref) v = *v.ref();
        if (v.type() != VT::Arr || (!copy && v.arr()->low == 0)) return v;
        return Value::Array(CopyArrayRep(rt, *v.arr(), 0));
    }
};
// An integer given to a narrower type (a parameter, an element of an array constant): wrapped as
// a store into that type wraps.
struct WrapInt final : Expr {
    static constexpr NodeKind kKind = NodeKind::WrapInt;
    Expr* a;
    IntWidth width;
    WrapInt(Expr* e, const Type* t) : a(e), width(t) { type = t; }
    bool ConstOperands() const override { return a->is_const; }
    bool ReadsOnly() const override { return a->ReadsOnly(); }
    int64_t EvalInt(Frame& f, Rt& rt) override { return width.Wrap(a->EvalInt(f, rt)); }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalInt(f, rt)); }
    double EvalReal(Frame& f, Rt& rt) override { return double(EvalInt(f, rt)); }
};

// ---- arithmetic ----
// Shl32 and Shr32 shift an operand of 32 bits or less (U: an unsigned one); Shl and Shr a 64-bit one.
enum class Op : uint8_t {
    Add,
    Sub,
    Mul,
    RDiv,
    IDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    In,
    Is,
    Shl32,
    Shr32,
    Shl32U,
    Shr32U
};

// a op b for a comparison operator op.
template <class T>
inline bool Compares(Op op, T a, T b) {
    switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Lt:
            return a < b;
        case Op::Le:
            return a <= b;
        case Op::Gt:
            return a > b;
        default:
            return a >= b;
    }
}

// One integer operator on its operands' values; division by zero raises and gives 0.
template <Op O>
inline int64_t IntApply(int64_t x, int64_t y, Rt& rt) {
    if constexpr (O == Op::Add) return WAdd(x, y);
    if constexpr (O == Op::Sub) return WSub(x, y);
    if constexpr (O == Op::Mul) return WMul(x, y);
    if constexpr (O == Op::And) return x & y;
    if constexpr (O == Op::Or) return x | y;
    if constexpr (O == Op::Xor) return x ^ y;
    if constexpr (O == Op::Shl) return y >= 64 || y < 0 ? 0 : int64_t(uint64_t(x) << y);
    if constexpr (O == Op::Shr) return y >= 64 || y < 0 ? 0 : int64_t(uint64_t(x) >> y);
    // Within 32 bits the count is taken modulo 32, as the processor takes it; the result is an
    // Integer, or a Cardinal for an unsigned operand.
    if constexpr (O == Op::Shl32) return int32_t(uint32_t(x) << (y & 31));
    if constexpr (O == Op::Shr32) return int32_t(uint32_t(x) >> (y & 31));
    if constexpr (O == Op::Shl32U) return int64_t(uint32_t(uint32_t(x) << (y & 31)));
    if constexpr (O == Op::Shr32U) return int64_t(uint32_t(x) >> (y & 31));
    if constexpr (O == Op::IDiv || O == Op::Mod) {
        // Low(Int64) div -1 traps in the processor's division as a division by zero does.
        if (y == 0 || (y == -1 && x == INT64_MIN)) [[unlikely]] {
            rt.Raise("EDivByZero", "Division by zero");
            return 0;
        }
        if (y == -1) return O == Op::IDiv ? -x : 0;
        return O == Op::IDiv ? x / y : x % y;
    }
    return 0;
}

// An integer operator; its value is Value(EvalInt()).
struct IntBinNode : Expr {
    static constexpr NodeKind kKind = NodeKind::IntBin;
    Op op;
    Expr *a, *b;
    IntBinNode(Op o, Expr* p, Expr* q) : op(o), a(p), b(q) {}
};

template <Op O, class X = ReadNode, class Y = ReadNode>
struct IntBin final : IntBinNode {
    IntOperand x, y;  // a and b, for readers that read them in place
    IntBin(Expr* p, Expr* q) : IntBinNode(O, p, q), x(IntOperand::Of(p)), y(IntOperand::Of(q)) { type = &kTInt64; }
    bool ConstOperands() const override { return a->is_const && b->is_const; }
    bool ReadsOnly() const override { return a->ReadsOnly() && b->ReadsOnly(); }
    int64_t EvalInt(Frame& f, Rt& rt) override {
        int64_t xv = X::Int(x, a, f, rt);
        return IntApply<O>(xv, Y::Int(y, b, f, rt), rt);
    }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalInt(f, rt)); }
    double EvalReal(Frame& f, Rt& rt) override { return double(EvalInt(f, rt)); }
};

// A real operator's result as Delphi's arithmetic gives it: an infinity made of finite operands is
// an overflow, a NaN made of numbers an invalid operation, and both raise (an underflow does not).
double RealFault(double r, double x, double y, Rt& rt);
inline double CheckedReal(double r, double x, double y, Rt& rt) {
    if (std::isfinite(r)) [[likely]]
        return r;
    return RealFault(r, x, y, rt);
}

// One real operator on its operands' values.
template <Op O>
[[gnu::always_inline]] inline double RealApply(double x, double y, Rt& rt) {
    double r = 0;
    if constexpr (O == Op::Add) r = x + y;
    if constexpr (O == Op::Sub) r = x - y;
    if constexpr (O == Op::Mul) r = x * y;
    if constexpr (O == Op::RDiv) {
        if (y == 0 && !std::isinf(x)) [[unlikely]] {  // an infinity over zero stays one
            if (x == 0 || std::isnan(x))
                rt.Raise("EInvalidOp", "Invalid floating point operation");
            else
                rt.Raise("EZeroDivide", "Floating point division by zero");
            return 0;
        }
        r = x / y;
    }
    return CheckedReal(r, x, y, rt);
}

// A real operator; its value is Value(EvalReal()), a TDateTime's tagged so.
struct RealBinNode : Expr {
    static constexpr NodeKind kKind = NodeKind::RealBin;
    Op op;
    Expr *a, *b;
    RealBinNode(Op o, Expr* p, Expr* q, const Type* t) : op(o), a(p), b(q) { type = t; }
    bool ConstOperands() const override { return a->is_const && b->is_const; }
    Value Eval(Frame& f, Rt& rt) override {
        Value v(EvalReal(f, rt));
        if (type->is_date) v.set_sub(Value::kSubDate);
        return v;
    }
};

// x O y when both are at hand and the value is a finite number; false leaves the operator, and
// what it raises, to RealApply.
template <Op O>
[[gnu::always_inline]] inline bool RealQuick(double x, double y, double& r) {
    if constexpr (O == Op::Add) r = x + y;
    if constexpr (O == Op::Sub) r = x - y;
    if constexpr (O == Op::Mul) r = x * y;
    if constexpr (O == Op::RDiv) {
        if (y == 0) return false;
        r = x / y;
    }
    return std::isfinite(r);
}
// Whether both readers may give their reals without a call.
template <class X, class Y>
inline constexpr bool kRealPeeks = !std::is_same_v<X, RealNode> && !std::is_same_v<Y, RealNode>;

template <Op O, class X = RealNode, class Y = RealNode>
struct RealBin final : RealBinNode {
    RealOperand x, y;
    RealBin(Expr* p, Expr* q, const Type* t) : RealBinNode(O, p, q, t), x(RealOperand::Of(p)), y(RealOperand::Of(q)) {}
    double EvalReal(Frame& f, Rt& rt) override {
        if constexpr (kRealPeeks<X, Y>) {
            double xv, yv, r;
            if (X::Peek(x, f, rt, xv) && Y::Peek(y, f, rt, yv) && RealQuick<O>(xv, yv, r)) [[likely]]
                return r;
            return Run(f, rt);
        } else {
            return Apply(f, rt);
        }
    }
    [[gnu::noinline]] double Run(Frame& f, Rt& rt) { return Apply(f, rt); }
    [[gnu::always_inline]] double Apply(Frame& f, Rt& rt) {
        double xv = X::Real(x, a, f, rt);
        return RealApply<O>(xv, Y::Real(y, b, f, rt), rt);
    }
};

// (x P y) O z of three constants, variables or elements (Elements: one of them is) as one node:
// both operators without a call when the three are reals at hand; else the inner node and z are
// read as the two nodes would be.
template <Op P, Op O, bool Elements = false>
struct RealBin3 final : RealBinNode {
    RealOperand x, y, z;
    RealBin3(RealBinNode* inner, Expr* q, const Type* t)
        : RealBinNode(O, inner, q, t),
          x(RealOperand::Of(inner->a)),
          y(RealOperand::Of(inner->b)),
          z(RealOperand::Of(q)) {}
    static bool IsLeaf(const Expr* e) { return RealOperand::Of(e).place.from != IntOperand::From::Node; }
    static bool Peek(const RealOperand& o, Frame& f, Rt& rt, double& out) {
        if constexpr (Elements)
            if (o.element) return RealElement::Peek(o, f, rt, out);
        return o.place.from == IntOperand::From::Const ? RealConst::Peek(o, f, rt, out) : RealSlot::Peek(o, f, rt, out);
    }
    double EvalReal(Frame& f, Rt& rt) override {
        double xv, yv, zv, t, r;
        if (Peek(x, f, rt, xv) && Peek(y, f, rt, yv) && Peek(z, f, rt, zv) && RealQuick<P>(xv, yv, t) &&
            RealQuick<O>(t, zv, r)) [[likely]]
            return r;
        return Run(f, rt);
    }
    [[gnu::noinline]] double Run(Frame& f, Rt& rt) {
        double t = a->EvalReal(f, rt);
        return RealApply<O>(t, b->EvalReal(f, rt), rt);
    }
};

// a op b of two Currency values (+, -, *, / or a comparison) in ten-thousandths, rounded half to
// even; false (with the exception raised) where Delphi's arithmetic raises. Variants work so.
bool CurrencyArith(Rt& rt, Op op, int64_t a, int64_t b, int64_t& out);

// How a Currency operator reads an operand, chosen by the operand's type when compiled: a Currency
// (a variable's slot read in place), an integer (times 10 000), a Double (times 10 000 in double
// precision, as Free Pascal scales it), an exact real (its x87 value times 10 000 in extended
// precision), a constant (its decimal value, worked out once), an integer constant (a Count: a
// product takes it as it is, unscaled, as Free Pascal's code does) or another Currency operator's
// unrounded result.
struct CurrOperand {
    enum class Kind : uint8_t { Currency, Integer, Real, Exact, Constant, Count, Operator };
    Kind kind = Kind::Currency;
    bool element = false;  // Currency: an element of an array variable, read in place
    IntOperand place;      // Currency and Integer: the variable's slot, when it is one
    IntOperand array;      // an element's: the array variable's slot
    IntOperand index;      // and its index, a constant, a variable or an expression that only reads
    Expr* index_node = nullptr;
    Amount constant;    // Constant and Count: in ten-thousandths
    int64_t count = 0;  // Count: the integer
};
// The array variable's slot and the index of a Currency element that can be read in place: an
// index that is a constant, a variable or an integer expression that only reads (prices[i mod 64]);
// false for any other node.
bool CurrElementInPlace(const Expr* e, CurrOperand& o);
// A Currency element read in place: an index in range of an array that holds a Currency there.
// Anything else, the index's own error too, is left to the element's node, which raises it (an
// index that only reads gives the same value, and the same error, a second time).
[[gnu::always_inline]] inline bool PeekCurrElement(const CurrOperand& o, Frame& f, Rt& rt, int64_t& out) {
    const Value& arr = *o.array.Slot(f, rt);
    int64_t i;
    if (arr.type() != VT::Arr) return false;
    if (!o.index.Peek(f, rt, i)) {
        if (!o.index_node) return false;
        i = o.index_node->EvalInt(f, rt);
        if (rt.pending != Pending::None) return false;
    }
    const ArrRep* a = arr.arr();
    const uint64_t k = uint64_t(WSub(i, a->low));
    if (k >= a->items.size()) return false;
    const Value& v = a->items[k];
    out = v.curr();
    return v.type() == VT::Curr;
}
// The x87 unit's roundings to a whole number, without a change of its control word (a change stalls
// the processor for longer than the rest of a Currency statement takes): its default mode rounds
// half to even, and the others are worked out from that.
[[gnu::always_inline]] inline long double RoundHalfEven(long double x) { return __builtin_rintl(x); }
[[gnu::always_inline]] inline long double TruncExtended(long double x) {
    long double r = __builtin_rintl(x);
    if (__builtin_fabsl(r) > __builtin_fabsl(x)) r -= __builtin_copysignl(1.0L, x);
    return __builtin_copysignl(r, x);
}
[[gnu::always_inline]] inline long double FloorExtended(long double x) {
    const long double r = __builtin_rintl(x);
    return r > x ? r - 1 : r;
}
[[gnu::always_inline]] inline long double CeilExtended(long double x) {
    const long double r = __builtin_rintl(x);
    return __builtin_copysignl(r < x ? r + 1 : r, x);  // -0.7 to -0
}
// A whole number within an Int64's range as that Int64 (through a double where that holds it).
[[gnu::always_inline]] inline int64_t WholeToInt64(long double x) {
    if (__builtin_fabsl(x) < 0x1p53L) [[likely]]
        return static_cast<int64_t>(static_cast<double>(x));
    return __builtin_llrintl(x);
}
// A whole number of ten-thousandths divided by 10 000 and rounded half to even, as the x87 unit
// rounds the quotient (within an Int64 it never lands nearer a half or a whole than 10^-4 is).
[[gnu::always_inline]] inline int64_t RoundScaled(int64_t w) {
    int64_t q = w / 10000;
    const int64_t r = w % 10000;
    const int64_t twice = r < 0 ? -2 * r : 2 * r;
    if (twice > 10000 || (twice == 10000 && (q & 1))) q += r < 0 ? -1 : 1;
    return q;
}

// num / d truncated, and its remainder, for d > 0: below 2^53 through a double division, checked
// and set right in integers (the processor's 64-bit integer division takes several times as long).
[[gnu::always_inline]] inline int64_t DivideWhole(int64_t num, int64_t d, int64_t& r) {
    constexpr int64_t kExact = int64_t(1) << 53;
    if (num <= -kExact || num >= kExact || d >= kExact) [[unlikely]] {
        r = num % d;
        return num / d;
    }
    int64_t q = static_cast<int64_t>(static_cast<double>(num) / static_cast<double>(d));
    r = num - q * d;
    // The double quotient is within one of the true one.
    const int64_t low = num >= 0 ? 0 : 1 - d, high = num >= 0 ? d - 1 : 0;
    if (r < low) {
        --q;
        r += d;
    } else if (r > high) {
        ++q;
        r -= d;
    }
    return q;
}

// Rounds an unrounded Currency to the type, half to even as the x87 unit's store does; a value
// outside it raises EInvalidOp (Free Pascal would store the unit's integer indefinite).
bool StoreCurrency(Rt& rt, const Amount& a, int64_t& out);
// x / y of a Currency operator: x / 0 raises EZeroDivide, 0 / 0 EInvalidOp.
bool CurrencyDivisor(Rt& rt, long double x, long double y);

// Currency arithmetic and comparisons, worked out as Free Pascal's x87 code works them: a Currency
// is its ten-thousandths, an operand of another type is scaled to them, a product is divided by
// 10 000 and a quotient multiplied by it, and nothing is rounded until the result leaves the
// expression (Eval, a store, an argument); EvalReal and EvalExact give it unrounded. A real
// constant keeps its decimal value, as Delphi keeps it.
struct CondStatements;
struct CurrBin : Expr {
    static constexpr NodeKind kKind = NodeKind::CurrBin;
    // A comparison's: the statements that test it inline (CurrCmp).
    const CondStatements* statements = nullptr;
    Expr *a, *b;
    Op op;
    CurrOperand x, y;
    CurrBin(Expr* p, Expr* q, Op o, const Type* t, const CurrOperand& px, const CurrOperand& qy)
        : a(p), b(q), op(o), x(px), y(qy) {
        type = t;
    }
    // Only sums and comparisons fold: a constant product or quotient would be rounded before the
    // rest of the expression sees it.
    bool ConstOperands() const override { return a->is_const && b->is_const && op != Op::Mul && op != Op::RDiv; }
    Value Eval(Frame& f, Rt& rt) override {
        if (type->k == TK::Bool) return Value(EvalBool(f, rt));
        int64_t r = 0;
        const Amount v = Compute(f, rt);
        if (rt.pending != Pending::None || !StoreCurrency(rt, v, r)) return Value();
        return Value::CurrencyScaled(r);
    }
    bool EvalBool(Frame& f, Rt& rt) override {
        if (int64_t pw, qw; Peek(x, f, rt, pw) && Peek(y, f, rt, qw)) [[likely]]
            return Compares(op, pw, qw);
        const Amount p = Read(x, a, f, rt);
        if (rt.pending != Pending::None) return false;
        const Amount q = Read(y, b, f, rt);
        if (rt.pending != Pending::None) return false;
        if (p.is_whole && q.is_whole) [[likely]]
            return Compares(op, p.whole, q.whole);
        return Compares(op, p.Scaled(), q.Scaled());
    }
    bool EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) override {
        const Amount v = Compute(f, rt);
        if (v.is_whole) {
            whole = v.whole;
            return true;
        }
        value = v.scaled / 10000.0L;
        return false;
    }
    double EvalReal(Frame& f, Rt& rt) override { return static_cast<double>(Compute(f, rt).Scaled() / 10000.0L); }

    // The result in whole ten-thousandths without a call, where both operands are at hand (variables
    // and constants) and the result stays whole: sums, and products without a fraction of one.
    bool Whole(Frame& f, Rt& rt, int64_t& r) const {
        int64_t pw, qw;
        if (!Peek(x, f, rt, pw) || !Peek(y, f, rt, qw)) return false;
        switch (op) {
            case Op::Add:
                return !__builtin_add_overflow(pw, qw, &r);
            case Op::Sub:
                return !__builtin_sub_overflow(pw, qw, &r);
            case Op::Mul:
                if (x.kind == CurrOperand::Kind::Count) return !__builtin_mul_overflow(qw, x.count, &r);
                if (y.kind == CurrOperand::Kind::Count) return !__builtin_mul_overflow(pw, y.count, &r);
                return ExactProduct(pw, qw, r);
            default:
                return false;
        }
    }
    // A product that is a whole number of ten-thousandths (quantity × price, net × 0.23 of whole
    // cents): the x87 unit's product is exact below 2^64, and so is its division by 10 000 when it
    // leaves no remainder.
    static bool ExactProduct(int64_t p, int64_t q, int64_t& r) {
        if (int64_t product; !__builtin_mul_overflow(p, q, &product)) [[likely]] {
            if (product % 10000 != 0) return false;
            r = product / 10000;
            return true;
        }
        __extension__ typedef __int128 Wide;
        const Wide product = Wide(p) * q;
        constexpr Wide kExact = Wide(1) << 64;
        if (product >= kExact || product <= -kExact || product % 10000 != 0) return false;
        r = int64_t(product / 10000);
        return true;
    }
    Amount Compute(Frame& f, Rt& rt) {
        if (int64_t r; Whole(f, rt, r)) [[likely]]
            return Amount::Whole(r);
        const Amount p = Read(x, a, f, rt);
        if (rt.pending != Pending::None) return {};
        const Amount q = Read(y, b, f, rt);
        if (rt.pending != Pending::None) return {};
        int64_t r;
        switch (op) {
            case Op::Add:
                if (p.is_whole && q.is_whole && !__builtin_add_overflow(p.whole, q.whole, &r)) [[likely]]
                    return Amount::Whole(r);
                return Amount::Extended(p.Scaled() + q.Scaled());
            case Op::Sub:
                if (p.is_whole && q.is_whole && !__builtin_sub_overflow(p.whole, q.whole, &r)) [[likely]]
                    return Amount::Whole(r);
                return Amount::Extended(p.Scaled() - q.Scaled());
            case Op::Mul:
                if (x.kind == CurrOperand::Kind::Count || y.kind == CurrOperand::Kind::Count) [[unlikely]] {
                    const int64_t k = x.kind == CurrOperand::Kind::Count ? x.count : y.count;
                    const Amount& other = x.kind == CurrOperand::Kind::Count ? q : p;
                    if (other.is_whole && !__builtin_mul_overflow(other.whole, k, &r)) return Amount::Whole(r);
                    return Amount::Extended(other.Scaled() * static_cast<long double>(k));
                }
                if (p.is_whole && q.is_whole && ExactProduct(p.whole, q.whole, r)) return Amount::Whole(r);
                return Amount::Extended(p.Scaled() * q.Scaled() / 10000.0L);
            case Op::RDiv:
                return Divide(p, q, rt);
            default:
                return {};
        }
    }
    // p / q: the x87 unit's quotient in ten-thousandths.
    static Amount Divide(const Amount& p, const Amount& q, Rt& rt) {
        const long double n = p.Scaled(), d = q.Scaled();
        if (d == 0) [[unlikely]] {
            CurrencyDivisor(rt, n, d);
            return {};
        }
        // A quotient that the x87 unit gets as a whole number of ten-thousandths is one (net * 23 /
        // 100 of whole grosze), which the functions given it work out in integers.
        const long double quotient = n / d * 10000.0L;
        if (quotient == RoundHalfEven(quotient) && __builtin_fabsl(quotient) < 0x1p62L)
            return Amount::Whole(WholeToInt64(quotient));
        return Amount::Extended(quotient);
    }
    // The dividend's bound for a quotient left undivided: below it the x87 unit's quotient (three
    // roundings to 64 bits) stays nearer the exact one than any half or whole it could cross.
    static constexpr int64_t kQuotientLimit = int64_t(1) << 53;
    // Compute, except that the quotient of two whole amounts (the dividend within kQuotientLimit)
    // is left undivided: true with the two, of which Divide gives the x87 unit's quotient, and which
    // a function that rounds it works out in integers unless it is a tie.
    bool ComputeOrQuotient(Frame& f, Rt& rt, Amount& out, int64_t& n, int64_t& d) {
        if (op != Op::RDiv) {
            out = Compute(f, rt);
            return false;
        }
        const Amount p = Read(x, a, f, rt);
        if (rt.pending != Pending::None) {
            out = {};
            return false;
        }
        const Amount q = Read(y, b, f, rt);
        if (rt.pending != Pending::None) {
            out = {};
            return false;
        }
        if (p.is_whole && q.is_whole && q.whole != 0 && q.whole != INT64_MIN && p.whole > -kQuotientLimit &&
            p.whole < kQuotientLimit) [[likely]] {
            n = q.whole < 0 ? -p.whole : p.whole;
            d = q.whole < 0 ? -q.whole : q.whole;
            return true;
        }
        out = Divide(p, q, rt);
        return false;
    }
    // A quotient left undivided, rounded to whole ten-thousandths (half to even) in integers as the
    // x87 unit's store rounds it; false at a tie, which is the unit's own.
    static bool RoundedQuotient(int64_t n, int64_t d, int64_t& out) {
        int64_t num;
        if (__builtin_mul_overflow(n, int64_t(10000), &num) || num <= -(int64_t(1) << 59) || num >= int64_t(1) << 59)
            return false;
        int64_t r;
        int64_t q = DivideWhole(num, d, r);
        const uint64_t twice = 2 * uint64_t(r < 0 ? -r : r);
        if (twice == uint64_t(d)) return false;
        if (twice > uint64_t(d)) q += r < 0 ? -1 : 1;
        out = q;
        return true;
    }

    // An operand in whole ten-thousandths without a call: a constant that is one, a Currency or an
    // integer variable's slot; false for anything else, which Read works out.
    static bool Peek(const CurrOperand& o, Frame& f, Rt& rt, int64_t& out) {
        switch (o.kind) {
            case CurrOperand::Kind::Constant:
            case CurrOperand::Kind::Count:
                if (!o.constant.is_whole) return false;
                out = o.constant.whole;
                return true;
            case CurrOperand::Kind::Currency:
            case CurrOperand::Kind::Integer: {
                if (o.element) return PeekCurrElement(o, f, rt, out);
                if (!o.place.IsSlot()) return false;
                const Value& v = *o.place.Slot(f, rt);
                if (v.type() == VT::Curr && o.kind == CurrOperand::Kind::Currency) {
                    out = v.curr();
                    return true;
                }
                return v.type() == VT::Int && o.kind == CurrOperand::Kind::Integer &&
                       !__builtin_mul_overflow(v.i(), int64_t(10000), &out);
            }
            default:
                return false;
        }
    }
    static Amount Read(const CurrOperand& o, Expr* e, Frame& f, Rt& rt) {
        switch (o.kind) {
            case CurrOperand::Kind::Constant:
            case CurrOperand::Kind::Count:
                return o.constant;
            case CurrOperand::Kind::Currency: {
                if (o.place.IsSlot()) {
                    const Value& v = *o.place.Slot(f, rt);
                    if (v.type() == VT::Curr) [[likely]]
                        return Amount::Whole(v.curr());
                }
                return ReadCurrency(e, f, rt);
            }
            case CurrOperand::Kind::Integer: {
                const int64_t i = e->EvalInt(f, rt);
                int64_t scaled;
                if (!__builtin_mul_overflow(i, int64_t(10000), &scaled)) [[likely]]
                    return Amount::Whole(scaled);
                return Amount::Extended(static_cast<long double>(i) * 10000.0L);
            }
            case CurrOperand::Kind::Real:
                return Amount::Extended(static_cast<long double>(e->EvalReal(f, rt) * 10000.0));
            case CurrOperand::Kind::Exact: {
                int64_t w;
                long double v;
                if (e->EvalExact(f, rt, w, v)) return Amount::Whole(w);
                return Amount::Extended(v * 10000.0L);
            }
            default:
                return static_cast<CurrBin*>(e)->Compute(f, rt);
        }
    }
    // A Currency operand that is no variable of its own: an element, a call's result, a Variant.
    [[gnu::noinline]] static Amount ReadCurrency(Expr* e, Frame& f, Rt& rt);
};

// How a Currency operator's node or statement reads an operand in whole ten-thousandths, picked by
// the operand's kind when compiled (MakeCurrReader), so that the common shapes (a variable and a
// constant, two variables) make no call and no test of the kind. Peek is CurrBin::Peek for that
// kind; false leaves the operand to the operator's general path.
struct CurrAny {
    static bool Peek(const CurrOperand& o, Frame& f, Rt& rt, int64_t& out) { return CurrBin::Peek(o, f, rt, out); }
};
struct CurrSlot {
    [[gnu::always_inline]] static bool Peek(const CurrOperand& o, Frame& f, Rt& rt, int64_t& out) {
        const Value& v = *o.place.Slot(f, rt);
        out = v.curr();
        return v.type() == VT::Curr;
    }
};
struct CurrIntSlot {
    [[gnu::always_inline]] static bool Peek(const CurrOperand& o, Frame& f, Rt& rt, int64_t& out) {
        const Value& v = *o.place.Slot(f, rt);
        return v.type() == VT::Int && !__builtin_mul_overflow(v.i(), int64_t(10000), &out);
    }
    // The integer itself: a product takes it unscaled where that gives the x87 unit's result.
    [[gnu::always_inline]] static bool Raw(const CurrOperand& o, Frame& f, Rt& rt, int64_t& out) {
        const Value& v = *o.place.Slot(f, rt);
        out = v.i();
        return v.type() == VT::Int;
    }
};
struct CurrElement {
    [[gnu::always_inline]] static bool Peek(const CurrOperand& o, Frame& f, Rt& rt, int64_t& out) {
        return PeekCurrElement(o, f, rt, out);
    }
};
// A constant that is a whole number of ten-thousandths; a Count as well where it is one.
struct CurrConst {
    [[gnu::always_inline]] static bool Peek(const CurrOperand& o, Frame&, Rt&, int64_t& out) {
        out = o.constant.whole;
        return true;
    }
};
// An integer constant that a product takes as it is (CurrBin::Whole).
struct CurrCount : CurrConst {};

// make.template operator()<R>() with the reader that fits o; product: the operand of a product,
// where an integer constant is a Count and an integer variable is read unscaled.
template <class Make>
auto MakeCurrReader(const CurrOperand& o, bool product, Make&& make) {
    switch (o.kind) {
        case CurrOperand::Kind::Currency:
            if (o.element) return make.template operator()<CurrElement>();
            if (o.place.IsSlot()) return make.template operator()<CurrSlot>();
            break;
        case CurrOperand::Kind::Integer:
            if (o.place.IsSlot()) return make.template operator()<CurrIntSlot>();
            break;
        case CurrOperand::Kind::Count:
            if (product) return make.template operator()<CurrCount>();
            [[fallthrough]];
        case CurrOperand::Kind::Constant:
            if (o.constant.is_whole) return make.template operator()<CurrConst>();
            break;
        default:
            break;
    }
    return make.template operator()<CurrAny>();
}

// A Currency operator's result in whole ten-thousandths without a call, as CurrBin::Whole gives
// it, with the readers X and Y.
template <Op O, class X, class Y>
[[gnu::always_inline]] inline bool CurrWhole(const CurrBin& n, Frame& f, Rt& rt, int64_t& r) {
    if constexpr (O == Op::Mul && std::is_same_v<X, CurrCount>) {
        int64_t qw;
        return Y::Peek(n.y, f, rt, qw) && !__builtin_mul_overflow(qw, n.x.count, &r);
    } else if constexpr (O == Op::Mul && std::is_same_v<Y, CurrCount>) {
        int64_t pw;
        return X::Peek(n.x, f, rt, pw) && !__builtin_mul_overflow(pw, n.y.count, &r);
    } else if constexpr (O == Op::Mul && (std::is_same_v<X, CurrIntSlot> || std::is_same_v<Y, CurrIntSlot>)) {
        // Currency × Integer: the x87 unit's product of the scaled integer is exact, and so is its
        // division by 10 000, while it stays within 64 bits; the integer's own product gives it.
        constexpr bool int_left = std::is_same_v<X, CurrIntSlot>;
        int64_t k, other, scaled;
        if (!(int_left ? CurrIntSlot::Raw(n.x, f, rt, k) : CurrIntSlot::Raw(n.y, f, rt, k))) return false;
        if (!(int_left ? Y::Peek(n.y, f, rt, other) : X::Peek(n.x, f, rt, other))) return false;
        return !__builtin_mul_overflow(other, k, &r) && !__builtin_mul_overflow(r, int64_t(10000), &scaled);
    } else {
        int64_t pw, qw;
        if (!X::Peek(n.x, f, rt, pw) || !Y::Peek(n.y, f, rt, qw)) return false;
        if constexpr (O == Op::Add) return !__builtin_add_overflow(pw, qw, &r);
        if constexpr (O == Op::Sub) return !__builtin_sub_overflow(pw, qw, &r);
        if constexpr (O == Op::Mul) return CurrBin::ExactProduct(pw, qw, r);
        return false;
    }
}

// A Currency comparison with the readers X and Y: the two amounts compared as integers without a
// call where both are at hand, else as CurrBin compares them.
template <Op O, class X, class Y>
struct CurrCmp final : CurrBin {
    using CurrBin::CurrBin;
    bool EvalBool(Frame& f, Rt& rt) override {
        int64_t pw, qw;
        if (X::Peek(x, f, rt, pw) && Y::Peek(y, f, rt, qw)) [[likely]] {
            if constexpr (O == Op::Eq) return pw == qw;
            if constexpr (O == Op::Ne) return pw != qw;
            if constexpr (O == Op::Lt) return pw < qw;
            if constexpr (O == Op::Le) return pw <= qw;
            if constexpr (O == Op::Gt) return pw > qw;
            return pw >= qw;
        }
        return Run(f, rt);
    }
    [[gnu::noinline]] bool Run(Frame& f, Rt& rt) { return CurrBin::EvalBool(f, rt); }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};

// A Currency given to a Double, a Single or a TDateTime: its unrounded value divided by 10 000 on
// the x87 unit, then rounded to the type (d := total / 7 keeps every digit of the quotient).
struct CurrToReal final : Expr {
    static constexpr NodeKind kKind = NodeKind::CurrToReal;
    Expr* a;
    CurrToReal(Expr* e, const Type* t) : a(e) {
        type = t;
        exact = t->width != 32;
    }
    bool ConstOperands() const override { return a->is_const; }
    double EvalReal(Frame& f, Rt& rt) override {
        int64_t w;
        long double v;
        const double d = static_cast<double>(a->EvalExact(f, rt, w, v) ? w / 10000.0L : v);
        return type->width == 32 ? static_cast<double>(static_cast<float>(d)) : d;
    }
    bool EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) override {
        if (!exact) return Expr::EvalExact(f, rt, whole, value);
        return a->EvalExact(f, rt, whole, value);
    }
    Value Eval(Frame& f, Rt& rt) override {
        Value v(EvalReal(f, rt));
        if (type->is_date) v.set_sub(Value::kSubDate);
        return v;
    }
};

// An argument of a function that works a Currency out exactly, read as the x87 unit holds it
// (Expr::EvalExact): a Currency variable's slot in place, a constant worked out once, a Currency
// operator without a virtual call, anything else through its node.
struct ExactArg {
    enum class Kind : uint8_t { Node, Slot, Constant, Operator, Quotient };
    Kind kind = Kind::Node;
    bool is_whole = false;
    IntOperand place;
    int64_t whole = 0;
    long double value = 0;
};
// A constant argument's value: extended is the constant as Free Pascal folds it.
ExactArg ExactArgOf(Expr* e, long double extended);

// A real function of the run-time library given a Currency or a real worked out from one
// (Trunc(total / 365), Power(1 + rate / 12, 360), Frac(c), Ln(Abs(c) + 1)): Free Pascal's x87 code
// hands the function the value unrounded and works it out in extended precision; only its result
// is rounded, to the function's type. A whole number of ten-thousandths gives the functions that
// round, cut, compare or take the sign their result in integers, as the x87 unit would (its value
// never lands on the other side of a half or a whole); the rest, and ties, are the unit's own.
struct CurrRealCall final : Expr {
    enum class Fn : uint8_t {
        Trunc,
        Round,
        Ceil,
        Floor,
        Sign,
        Int,
        Frac,
        Sqrt,
        Ln,
        Exp,
        Sin,
        Cos,
        Tan,
        ArcTan,
        Power,
        IntPower,
        SimpleRoundTo,
        RoundTo,
        Abs,
        Sqr,
        Max,
        Min
    };
    // The function of that (upper-case) name among those of the run-time library taken so (Abs,
    // Sqr, Max and Min are the engine's own: the compiler makes them so itself).
    static bool Named(std::string_view upper, Fn& fn);
    // Whether the argument is one that this call takes exactly: a Currency or an exact real.
    static bool Takes(const Expr* e) { return e->type->is_currency || e->exact; }
    Fn fn;
    Expr *a, *b;  // b: the second argument, or null
    ExactArg x, y;
    CurrRealCall(Fn f, Expr* p, Expr* q, const Type* t, const ExactArg& px, const ExactArg& qy)
        : fn(f), a(p), b(q), x(px), y(qy) {
        type = t;
        exact = t->k == TK::Real;
    }
    Value Eval(Frame& f, Rt& rt) override;
    int64_t EvalInt(Frame& f, Rt& rt) override;
    double EvalReal(Frame& f, Rt& rt) override;
    bool EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) override;

private:
    enum class Out : uint8_t { Raised, Whole, Extended };
    // The result: an integer function's in `whole`; a real function's in whole ten-thousandths
    // (Whole) or as the x87 unit's value (Extended); Raised with the exception raised.
    Out Compute(Frame& f, Rt& rt, int64_t& whole, long double& value);
    // The result of a quotient n / d of whole amounts (d > 0) in integers, as Compute gives it:
    // false where it takes the x87 unit's quotient (a tie, a function that does not round).
    bool OfQuotient(int64_t n, int64_t d, int64_t digits, int64_t& out) const;
};

// A real operator with an exact operand (Abs(c) + 1, Frac(c) * 100, Abs(a) > Abs(b)): worked out in
// extended precision, as Free Pascal's x87 code works it, and rounded only where it is stored or
// written; a comparison compares the two values so.
struct ExtBin final : Expr {
    Op op;
    Expr *a, *b;
    ExactArg x, y;
    ExtBin(Op o, Expr* p, Expr* q, const Type* t, const ExactArg& px, const ExactArg& qy)
        : op(o), a(p), b(q), x(px), y(qy) {
        type = t;
        exact = t->k == TK::Real;
    }
    Value Eval(Frame& f, Rt& rt) override;
    double EvalReal(Frame& f, Rt& rt) override;
    bool EvalBool(Frame& f, Rt& rt) override;
    bool EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) override;

private:
    // The two operands' values; false with the exception raised.
    bool Operands(Frame& f, Rt& rt, long double& p, long double& q);
    // The operator's value; false with the exception raised.
    bool Compute(Frame& f, Rt& rt, long double& out);
};

// An exact real given to a Currency: its x87 value times 10 000, rounded half to even as the unit's
// store rounds it (a whole number of ten-thousandths as it is).
struct ExactToCurr final : Expr {
    static constexpr NodeKind kKind = NodeKind::ExactToCurr;
    Expr* a;
    ExactToCurr(Expr* e, const Type* t) : a(e) { type = t; }
    Value Eval(Frame& f, Rt& rt) override {
        int64_t w;
        long double unused;
        return EvalExact(f, rt, w, unused) ? Value::CurrencyScaled(w) : Value();
    }
    // Always a whole number of ten-thousandths; false with the exception raised.
    bool EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) override;
};

// An exact real given to a host function's real parameter: a whole number of ten-thousandths as the
// Currency it is, so that the formatting functions and the function library work from its digits
// as they work from a Currency's; anything else as the real it is.
struct ExactHostArg final : Expr {
    Expr* a;
    explicit ExactHostArg(Expr* e) : a(e) { type = e->type; }
    Value Eval(Frame& f, Rt& rt) override {
        int64_t w;
        long double v;
        if (a->EvalExact(f, rt, w, v)) return Value::CurrencyScaled(w);
        return rt.pending != Pending::None ? Value() : Value(static_cast<double>(v));
    }
    double EvalReal(Frame& f, Rt& rt) override { return a->EvalReal(f, rt); }
    bool EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) override {
        return a->EvalExact(f, rt, whole, value);
    }
};

// A real constant with the value Free Pascal folds it to, in extended precision (what FormatFloat
// formats of 7 + (-0.035)); elsewhere the double it is.
struct ExtendedConst final : Expr {
    Expr* a;
    long double value;
    ExtendedConst(Expr* e, long double v) : a(e), value(v) {
        type = e->type;
        exact = true;
    }
    Value Eval(Frame& f, Rt& rt) override { return a->Eval(f, rt); }
    double EvalReal(Frame& f, Rt& rt) override { return a->EvalReal(f, rt); }
    bool EvalExact(Frame&, Rt&, int64_t&, long double& v) override {
        v = value;
        return false;
    }
};

// FormatFloat of an exact real: a whole number of ten-thousandths from its decimal digits, as a
// Currency is formatted, anything else (a quotient's value) from the first 17 digits of the x87
// unit's value, as Free Pascal formats an Extended.
struct FormatExact final : Expr {
    Expr *format, *a;
    FormatExact(Expr* f, Expr* e) : format(f), a(e) { type = &kTStr; }
    Value Eval(Frame& f, Rt& rt) override;
};

// An integer comparison; its statements (when set) make an if, while or repeat that tests it
// without a call of its own.
struct IntCmpNode : Expr {
    static constexpr NodeKind kKind = NodeKind::IntCmp;
    const CondStatements* statements = nullptr;
    Op op;
    Expr *a, *b;
    IntCmpNode(Op o, Expr* p, Expr* q) : op(o), a(p), b(q) { type = &kTBool; }
};

template <Op O, class X = ReadNode, class Y = ReadNode>
struct IntCmp final : IntCmpNode {
    IntOperand x, y;
    IntCmp(Expr* p, Expr* q) : IntCmpNode(O, p, q), x(IntOperand::Of(p)), y(IntOperand::Of(q)) {}
    bool EvalBool(Frame& f, Rt& rt) override {
        int64_t xv = X::Int(x, a, f, rt), yv = Y::Int(y, b, f, rt);
        if constexpr (O == Op::Eq) return xv == yv;
        if constexpr (O == Op::Ne) return xv != yv;
        if constexpr (O == Op::Lt) return xv < yv;
        if constexpr (O == Op::Le) return xv <= yv;
        if constexpr (O == Op::Gt) return xv > yv;
        return xv >= yv;
    }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};
// A NaN compared: an invalid operation, as the processor's comparison of Delphi and Free Pascal
// raises it. False, with EInvalidOp raised.
bool NaNCompared(Rt& rt);
// A real comparison; its statements make an if, while or repeat that tests it inline, as an
// integer comparison's do.
struct RealCmpNode : Expr {
    static constexpr NodeKind kKind = NodeKind::RealCmp;
    const CondStatements* statements = nullptr;
    Expr *a, *b;
    RealCmpNode(Expr* p, Expr* q) : a(p), b(q) { type = &kTBool; }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};
template <Op O, class X = RealNode, class Y = RealNode>
struct RealCmp final : RealCmpNode {
    RealOperand x, y;
    RealCmp(Expr* p, Expr* q) : RealCmpNode(p, q), x(RealOperand::Of(p)), y(RealOperand::Of(q)) {}
    bool EvalBool(Frame& f, Rt& rt) override {
        if constexpr (kRealPeeks<X, Y>) {
            double xv, yv;
            if (X::Peek(x, f, rt, xv) && Y::Peek(y, f, rt, yv)) [[likely]]
                return Compare(xv, yv, rt);
            return Run(f, rt);
        } else {
            return Apply(f, rt);
        }
    }
    [[gnu::noinline]] bool Run(Frame& f, Rt& rt) { return Apply(f, rt); }
    [[gnu::always_inline]] bool Apply(Frame& f, Rt& rt) {
        double xv = X::Real(x, a, f, rt);
        return Compare(xv, Y::Real(y, b, f, rt), rt);
    }
    [[gnu::always_inline]] static bool Compare(double xv, double yv, Rt& rt) {
        bool r;
        if constexpr (O == Op::Eq) r = xv == yv;
        if constexpr (O == Op::Ne) r = xv != yv;
        if constexpr (O == Op::Lt) r = xv < yv;
        if constexpr (O == Op::Le) r = xv <= yv;
        if constexpr (O == Op::Gt) r = xv > yv;
        if constexpr (O == Op::Ge) r = xv >= yv;
        // A NaN makes every comparison false and <> true: only that outcome is looked at again.
        if (r == (O == Op::Ne) && __builtin_isunordered(xv, yv)) [[unlikely]]
            return NaNCompared(rt);
        return r;
    }
};
// (x P y) O z of two variables and a constant or a variable (Z reads it), as one comparison: the
// operator and the test without a call when the three are reals at hand and x P y is a finite
// number; else the inner node and z are read as the two nodes would be.
template <Op P, Op O, class Z>
struct RealCmp3 final : RealCmpNode {
    RealOperand x, y, z;
    RealCmp3(RealBinNode* inner, Expr* q)
        : RealCmpNode(inner, q), x(RealOperand::Of(inner->a)), y(RealOperand::Of(inner->b)), z(RealOperand::Of(q)) {}
    bool EvalBool(Frame& f, Rt& rt) override {
        double xv, yv, zv, t;
        if (RealSlot::Peek(x, f, rt, xv) && RealSlot::Peek(y, f, rt, yv) && Z::Peek(z, f, rt, zv) &&
            RealQuick<P>(xv, yv, t)) [[likely]]
            return RealCmp<O>::Compare(t, zv, rt);
        return Run(f, rt);
    }
    [[gnu::noinline]] bool Run(Frame& f, Rt& rt) {
        double t = a->EvalReal(f, rt);
        return RealCmp<O>::Compare(t, b->EvalReal(f, rt), rt);
    }
};
struct StrCmp final : Expr {
    Expr *a, *b;
    Op op;
    StrCmp(Expr* x, Expr* y, Op o) : a(x), b(y), op(o) { type = &kTBool; }
    bool EvalBool(Frame& f, Rt& rt) override {
        Value x = a->Eval(f, rt), y = b->Eval(f, rt);
        const std::string &s = StrOf(x), &t = StrOf(y);
        // Byte order, as Delphi compares AnsiStrings.
        return Compares(op, s.compare(t), 0);
    }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};
struct StrConcat final : Expr {
    static constexpr NodeKind kKind = NodeKind::StrConcat;
    Expr *a, *b;
    StrConcat(Expr* x, Expr* y) : a(x), b(y) { type = &kTStr; }
    bool ConstOperands() const override { return a->is_const && b->is_const; }
    Value Eval(Frame& f, Rt& rt) override {
        Value x = a->Eval(f, rt);
        Value y = b->Eval(f, rt);
        if (!rt.TextFits(StrOf(x).size() + StrOf(y).size())) return Value();
        if (x.type() == VT::Str && x.str_rep()->rc == 1) {  // a temporary: append in place
            x.MutableStr() += StrOf(y);
            return x;
        }
        std::string r;
        r.reserve(StrOf(x).size() + StrOf(y).size());
        r += StrOf(x);
        r += StrOf(y);
        return Value(std::move(r));
    }
};
struct BoolAnd final : Expr {
    Expr *a, *b;
    BoolAnd(Expr* x, Expr* y) : a(x), b(y) { type = &kTBool; }
    bool EvalBool(Frame& f, Rt& rt) override { return a->EvalBool(f, rt) && b->EvalBool(f, rt); }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};
struct BoolOr final : Expr {
    Expr *a, *b;
    BoolOr(Expr* x, Expr* y) : a(x), b(y) { type = &kTBool; }
    bool EvalBool(Frame& f, Rt& rt) override { return a->EvalBool(f, rt) || b->EvalBool(f, rt); }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};
struct BoolXor final : Expr {
    Expr *a, *b;
    BoolXor(Expr* x, Expr* y) : a(x), b(y) { type = &kTBool; }
    bool EvalBool(Frame& f, Rt& rt) override { return a->EvalBool(f, rt) != b->EvalBool(f, rt); }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};
struct BoolCmp final : Expr {
    Expr *a, *b;
    Op op;
    BoolCmp(Expr* x, Expr* y, Op o) : a(x), b(y), op(o) { type = &kTBool; }
    bool EvalBool(Frame& f, Rt& rt) override {
        int x = a->EvalBool(f, rt), y = b->EvalBool(f, rt);
        return Compares(op, x, y);
    }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};
struct BoolNot final : Expr {
    Expr* a;
    explicit BoolNot(Expr* x) : a(x) { type = &kTBool; }
    bool ConstOperands() const override { return a->is_const; }
    bool EvalBool(Frame& f, Rt& rt) override { return !a->EvalBool(f, rt); }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};
// not of an integer, within the bits of its type: not of a Byte is a Byte.
struct IntNot final : Expr {
    Expr* a;
    IntWidth width;
    IntNot(Expr* x, const Type* t) : a(x), width(t) { type = t; }
    bool ConstOperands() const override { return a->is_const; }
    bool ReadsOnly() const override { return a->ReadsOnly(); }
    int64_t EvalInt(Frame& f, Rt& rt) override { return width.Wrap(~a->EvalInt(f, rt)); }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalInt(f, rt)); }
};
struct IntNeg final : Expr {
    Expr* a;
    explicit IntNeg(Expr* x) : a(x) { type = &kTInt64; }
    bool ConstOperands() const override { return a->is_const; }
    bool ReadsOnly() const override { return a->ReadsOnly(); }
    int64_t EvalInt(Frame& f, Rt& rt) override { return WSub(0, a->EvalInt(f, rt)); }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalInt(f, rt)); }
    double EvalReal(Frame& f, Rt& rt) override { return double(EvalInt(f, rt)); }
};
struct RealNeg final : Expr {
    Expr* a;
    explicit RealNeg(Expr* x) : a(x) {
        type = x->type;
        exact = x->exact;
    }
    bool ConstOperands() const override { return a->is_const; }
    double EvalReal(Frame& f, Rt& rt) override { return -a->EvalReal(f, rt); }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalReal(f, rt)); }
    bool EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) override {
        if (!exact) return Expr::EvalExact(f, rt, whole, value);
        if (a->EvalExact(f, rt, whole, value)) {
            if (whole != 0 && whole != INT64_MIN) {
                whole = -whole;
                return true;
            }
            value = whole / 10000.0L;
        }
        value = -value;
        return false;
    }
};
// Operations whose operand types are known only at run time.
struct VariantBin final : Expr {
    Expr *a, *b;
    Op op;
    VariantBin(Expr* x, Expr* y, Op o, const Type* t) : a(x), b(y), op(o) { type = t; }
    Value Eval(Frame& f, Rt& rt) override;
};
struct VariantUnary final : Expr {
    Expr* a;
    bool is_not;
    VariantUnary(Expr* x, bool n) : a(x), is_not(n) { type = &kTVariant; }
    Value Eval(Frame& f, Rt& rt) override;
};
struct SetCtor final : Expr {
    static constexpr NodeKind kKind = NodeKind::SetCtor;
    std::vector<std::pair<Expr*, Expr*>> ranges;  // second null for a single element
    SetCtor() { type = &kTSetOfByte; }
    Value Eval(Frame& f, Rt& rt) override {
        auto* s = new SetRep;
        Value v = Value::Set(s);
        for (auto& r : ranges) {
            int64_t lo = r.first->EvalInt(f, rt), hi = r.second ? r.second->EvalInt(f, rt) : lo;
            for (int64_t i = lo < 0 ? 0 : lo; i <= hi && i < 256; ++i) s->bits.set(size_t(i));
        }
        return v;
    }
};
struct SetBin final : Expr {
    Expr *a, *b;
    Op op;
    SetBin(Expr* x, Expr* y, Op o) : a(x), b(y), op(o) {
        type = o == Op::Add || o == Op::Sub || o == Op::Mul ? x->type : &kTBool;
    }
    Value Eval(Frame& f, Rt& rt) override {
        Value x = a->Eval(f, rt), y = b->Eval(f, rt);
        std::bitset<256> bx, by;
        if (x.type() == VT::Set) bx = x.set()->bits;
        if (y.type() == VT::Set) by = y.set()->bits;
        switch (op) {
            case Op::Add:
                return Value::Set(new SetRep{1, bx | by});
            case Op::Sub:
                return Value::Set(new SetRep{1, bx & ~by});
            case Op::Mul:
                return Value::Set(new SetRep{1, bx & by});
            case Op::Eq:
                return Value(bx == by);
            case Op::Ne:
                return Value(bx != by);
            case Op::Le:
                return Value((bx & ~by).none());
            case Op::Ge:
                return Value((by & ~bx).none());
            default:
                return Value(false);
        }
    }
    bool EvalBool(Frame& f, Rt& rt) override { return Eval(f, rt).b(); }
};
struct InSet final : Expr {
    Expr *a, *b;
    InSet(Expr* x, Expr* y) : a(x), b(y) { type = &kTBool; }
    bool EvalBool(Frame& f, Rt& rt) override {
        int64_t x = a->EvalInt(f, rt);
        Value s = b->Eval(f, rt);
        return x >= 0 && x < 256 && s.type() == VT::Set && s.set()->bits.test(size_t(x));
    }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};
struct ConstInSet final : Expr {
    Expr* a;
    std::bitset<256> bits;
    ConstInSet(Expr* x, std::bitset<256> b) : a(x), bits(b) { type = &kTBool; }
    bool EvalBool(Frame& f, Rt& rt) override {
        int64_t x = a->EvalInt(f, rt);
        return x >= 0 && x < 256 && bits.test(size_t(x));
    }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalBool(f, rt)); }
};

// ---- long operator chains ----
// The left operand of one step of an OperatorChain: the value of the chain so far, read once
// (operators read their left operand first).
struct ChainHole final : Expr {
    Value held;
    explicit ChainHole(const Type* t) { type = t; }
    Value Eval(Frame&, Rt&) override { return std::move(held); }
    int64_t EvalInt(Frame& f, Rt& rt) override { return held.type() == VT::Int ? held.i() : Expr::EvalInt(f, rt); }
    double EvalReal(Frame& f, Rt& rt) override {
        return held.type() == VT::Real ? held.d() : held.type() == VT::Int ? double(held.i()) : Expr::EvalReal(f, rt);
    }
    bool EvalBool(Frame& f, Rt& rt) override { return held.type() == VT::Bool ? held.b() : Expr::EvalBool(f, rt); }
};

// a op b op c ... with many operators, evaluated left to right in a loop: each step is an
// operator node whose left operand is a hole that receives the value so far. However long the
// chain, the tree (and every walk over it) is no deeper than for a short one.
struct OperatorChain final : Expr {
    struct Step {
        ChainHole* hole;
        Expr* op;
    };
    Expr* first;
    std::vector<Step> steps;  // at least one
    explicit OperatorChain(Expr* f) : first(f) {}
    // Runs every step but the last and hands its value to the last; false when raising.
    bool Lead(Frame& f, Rt& rt) {
        Value so_far = first->Eval(f, rt);
        for (size_t i = 0;; ++i) {
            if (rt.pending != Pending::None) return false;
            steps[i].hole->held = std::move(so_far);
            if (i + 1 == steps.size()) return true;
            so_far = steps[i].op->Eval(f, rt);
        }
    }
    Value Eval(Frame& f, Rt& rt) override { return Lead(f, rt) ? steps.back().op->Eval(f, rt) : Value(); }
    int64_t EvalInt(Frame& f, Rt& rt) override { return Lead(f, rt) ? steps.back().op->EvalInt(f, rt) : 0; }
    double EvalReal(Frame& f, Rt& rt) override { return Lead(f, rt) ? steps.back().op->EvalReal(f, rt) : 0; }
    bool EvalBool(Frame& f, Rt& rt) override { return Lead(f, rt) && steps.back().op->EvalBool(f, rt); }
};

// A long chain of integer operators (a + b - c ... past the first few) as one node: compact steps
// evaluated in a loop, their operands read in place when they are constants or variables, so that
// a long expression costs a few bytes per operator. As in an OperatorChain, a raised exception
// ends the chain before the next step.
struct IntChain final : Expr {
    struct Step {
        IntOperand::From from;
        Op op;
        int32_t slot;
        union {
            int64_t value;
            Expr* node;
        };
    };
    static constexpr size_t kStepsPerBlock = 256;
    struct Block {
        Block() {}  // the steps are written as they are added
        Block* next = nullptr;
        size_t count = 0;
        Step steps[kStepsPerBlock];
    };
    Expr* first;
    Block* head = nullptr;
    Block* tail = nullptr;
    explicit IntChain(Expr* f) : first(f) { type = &kTInt64; }
    // Adds `op operand`; an operand read in place is given back to the arena when it was the last
    // thing made.
    void Append(Arena& arena, Op op, Expr* operand) {
        if (!tail || tail->count == kStepsPerBlock) {
            Block* block = arena.New<Block>();
            (tail ? tail->next : head) = block;
            tail = block;
        }
        Step& step = tail->steps[tail->count++];
        IntOperand o = IntOperand::Of(operand);
        step.from = o.from;
        step.op = op;
        step.slot = o.slot;
        if (o.from == IntOperand::From::Node) {
            step.node = operand;
        } else {
            step.value = o.value;
            arena.UndoLast(operand);
        }
    }
    // False when an exception ended the chain before its last step.
    bool Run(Frame& f, Rt& rt, int64_t& acc) {
        acc = first->EvalInt(f, rt);
        for (Block* block = head; block; block = block->next) {
            for (size_t i = 0; i < block->count; ++i) {
                if (rt.pending != Pending::None) {
                    acc = 0;
                    return false;
                }
                const Step& step = block->steps[i];
                int64_t y;
                switch (step.from) {
                    case IntOperand::From::Const:
                        y = step.value;
                        break;
                    case IntOperand::From::Local:
                        y = IntOf(f.locals[step.slot], rt);
                        break;
                    case IntOperand::From::Global:
                        y = IntOf(rt.globals[step.slot], rt);
                        break;
                    default:
                        y = step.node->EvalInt(f, rt);
                        break;
                }
                acc = Apply(step.op, acc, y, rt);
            }
        }
        return true;
    }
    static int64_t Apply(Op op, int64_t x, int64_t y, Rt& rt) {
        switch (op) {
            case Op::Add:
                return IntApply<Op::Add>(x, y, rt);
            case Op::Sub:
                return IntApply<Op::Sub>(x, y, rt);
            case Op::Mul:
                return IntApply<Op::Mul>(x, y, rt);
            case Op::IDiv:
                return IntApply<Op::IDiv>(x, y, rt);
            case Op::Mod:
                return IntApply<Op::Mod>(x, y, rt);
            case Op::And:
                return IntApply<Op::And>(x, y, rt);
            case Op::Or:
                return IntApply<Op::Or>(x, y, rt);
            case Op::Xor:
                return IntApply<Op::Xor>(x, y, rt);
            case Op::Shl:
                return IntApply<Op::Shl>(x, y, rt);
            default:
                return IntApply<Op::Shr>(x, y, rt);
        }
    }
    static bool Chains(Op op) {
        return op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::IDiv || op == Op::Mod || op == Op::And ||
               op == Op::Or || op == Op::Xor || op == Op::Shl || op == Op::Shr;
    }
    int64_t EvalInt(Frame& f, Rt& rt) override {
        int64_t acc;
        Run(f, rt, acc);
        return acc;
    }
    Value Eval(Frame& f, Rt& rt) override {
        int64_t acc;
        return Run(f, rt, acc) ? Value(acc) : Value();
    }
    double EvalReal(Frame& f, Rt& rt) override { return double(EvalInt(f, rt)); }
};

}  // namespace orvix::script
