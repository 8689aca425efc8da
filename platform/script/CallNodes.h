// Indexing, calls, object members and statements.
#pragma once

#include <new>
#include <stdexcept>

#include "platform/script/ExprNodes.h"

namespace orvix::script {

// a[i] for static, dynamic, open and variant arrays.
struct ArrayIndex final : Expr {
    static constexpr NodeKind kKind = NodeKind::ArrayIndex;
    Expr* base;
    Expr* index;
    IntOperand at;      // the index, read in place when it is a constant or a variable
    IntOperand array;   // the base, when it is a variable's slot
    bool base_lvalue;   // fixed by the base's shape
    bool static_array;  // copied before a write when it is shared
    bool quick_write;   // WriteCell finds the element inline: an array variable, an index read in place
    ArrayIndex(Expr* b, Expr* i, const Type* t)
        : base(b),
          index(i),
          at(IntOperand::Of(i)),
          array(IntOperand::Of(b)),
          base_lvalue(b->IsLValue()),
          static_array(b->type->k == TK::Array),
          quick_write(array.IsSlot() && at.from != IntOperand::From::Node) {
        type = t;
        // The elements of a dynamic array are not part of its variable.
        read_only = b->read_only && b->type->k != TK::DynArray;
    }
    Value* Elem(Value& arr, int64_t i, Rt& rt) {
        if (arr.type() == VT::Ref) return Elem(*arr.ref(), i, rt);
        if (arr.type() != VT::Arr) {
            rt.Raise("ERangeError", "Range check error");
            return nullptr;
        }
        ArrRep* a = arr.arr();
        int64_t k = i - a->low;
        if (k < 0 || k >= int64_t(a->items.size())) {
            rt.Raise("ERangeError", "Range check error");
            return nullptr;
        }
        return &a->items[size_t(k)];
    }
    // The array variable's storage (base_lvalue only).
    Value* BasePtr(Frame& f, Rt& rt) { return array.IsSlot() ? array.Slot(f, rt) : base->Ptr(f, rt); }
    Value Eval(Frame& f, Rt& rt) override {
        int64_t i = at.Get(index, f, rt);
        if (base_lvalue) {
            Value* arr = BasePtr(f, rt);
            Value* e = arr ? Elem(*arr, i, rt) : nullptr;
            return e ? *e : Value();
        }
        Value arr = base->Eval(f, rt);
        Value* e = Elem(arr, i, rt);
        return e ? *e : Value();
    }
    // read(the element) of an array variable (base_lvalue only); an element that is not there
    // raises and is read as Empty.
    template <class Read>
    [[gnu::always_inline]] auto ReadElement(Frame& f, Rt& rt, Read&& read) {
        int64_t i = at.Get(index, f, rt);
        Value* arr = BasePtr(f, rt);
        if (arr && arr->type() == VT::Arr) {  // the common case, inline
            const std::vector<Value>& items = arr->arr()->items;
            uint64_t k = uint64_t(WSub(i, arr->arr()->low));
            if (k < items.size()) return read(items[k], rt);
        }
        Value* e = arr ? Elem(*arr, i, rt) : nullptr;
        return read(e ? *e : Value(), rt);
    }
    int64_t EvalInt(Frame& f, Rt& rt) override {
        if (!base_lvalue) return Expr::EvalInt(f, rt);
        return ReadElement(f, rt, [](const Value& v, Rt&) { return OrdOf(v); });
    }
    double EvalReal(Frame& f, Rt& rt) override {
        if (!base_lvalue) return Expr::EvalReal(f, rt);
        return ReadElement(f, rt, [](const Value& v, Rt& r) { return RealOf(v, r); });
    }
    bool EvalBool(Frame& f, Rt& rt) override {
        if (!base_lvalue) return Expr::EvalBool(f, rt);
        return ReadElement(f, rt, [](const Value& v, Rt& r) { return BoolOf(v, r); });
    }
    bool IsLValue() const override { return base_lvalue; }
    Value* Ptr(Frame& f, Rt& rt) override { return WritePtr(f, rt); }
    Value* WritePtr(Frame& f, Rt& rt) override { return Cell(f, rt, nullptr); }
    // The element as WritePtr finds it, and the array that holds it (for a var argument, which
    // keeps that array for the call).
    Value* HeldCell(Frame& f, Rt& rt, ArrRep*& holder) { return Cell(f, rt, &holder); }
    [[gnu::always_inline]] Value* Cell(Frame& f, Rt& rt, ArrRep** holder) {
        int64_t i = at.Get(index, f, rt);
        if (rt.pending != Pending::None) return nullptr;
        Value* arr = array.IsSlot() ? array.Slot(f, rt) : base->WritePtr(f, rt);
        if (!arr) return nullptr;
        if (arr->type() == VT::Ref) arr = arr->ref();
        if (arr->type() != VT::Arr) return Elem(*arr, i, rt);
        // A static array or a variant array is copied before a write when it is shared; a dynamic
        // array is written where it is.
        if (static_array || arr->arr()->variant_array) arr->MutableArr();
        std::vector<Value>& items = arr->arr()->items;
        uint64_t k = uint64_t(WSub(i, arr->arr()->low));
        if (k >= items.size()) return Elem(*arr, i, rt);
        if (holder) *holder = arr->arr();
        return &items[k];
    }
    void Store(Frame& f, Rt& rt, Value v) override {
        if (Value* p = WritePtr(f, rt)) *p = std::move(v);
    }
    // The element of an array variable at an integer in range, found without a call; null for
    // anything else, which WritePtr handles.
    [[gnu::always_inline]] Value* QuickCell(Frame& f, Rt& rt) {
        if (!quick_write) return nullptr;
        const Value* iv = at.from == IntOperand::From::Const ? nullptr : at.Slot(f, rt);
        const Value* arr = array.Slot(f, rt);
        if ((iv && iv->type() != VT::Int) || arr->type() != VT::Arr) return nullptr;
        ArrRep* a = arr->arr();
        // A shared static array is copied first (WritePtr); one held by this variable alone is
        // written where it is, as a dynamic array is.
        if (a->variant_array || (static_array && a->rc != 1)) return nullptr;
        std::vector<Value>& items = a->items;
        uint64_t k = uint64_t(WSub(iv ? iv->i() : at.value, a->low));
        return k < items.size() ? &items[k] : nullptr;
    }
    Value* WriteCell(Frame& f, Rt& rt) {
        Value* p = QuickCell(f, rt);
        return p ? p : WritePtr(f, rt);
    }
};

// a[i] := integer, truncated to the element type's width; Y reads the value.
template <class Y = ReadNode>
struct AssignIntElement final : Stmt {
    ArrayIndex* target;
    Expr* value;
    IntOperand src;
    IntWidth width;
    AssignIntElement(ArrayIndex* tg, Expr* v) : target(tg), value(v), src(IntOperand::Of(v)), width(tg->type) {}
    Flow Exec(Frame& f, Rt& rt) override {
        // Without a call when the value is at hand and the element holds no counted value.
        int64_t v;
        if (Y::Peek(src, f, rt, v))
            if (Value* p = target->QuickCell(f, rt); p && !p->IsCounted()) {
                p->InitInt(width.Wrap(v));
                return Checked(rt, this);
            }
        return Run(f, rt);
    }
    [[gnu::noinline]] Flow Run(Frame& f, Rt& rt) {
        int64_t v = Y::Int(src, value, f, rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        if (Value* p = target->WriteCell(f, rt)) p->SetInt(width.Wrap(v));
        return Checked(rt, this);
    }
};

// Inc or Dec of a string's character, which has no cell of its own (StrIndex::Step).
void StepStringChar(Expr* target, bool dec, int64_t delta, Frame& f, Rt& rt);

// Inc(x[, n]) and Dec(x[, n]); as a statement, IncDecStmt runs it without a call of its own.
struct IncDec final : Expr {
    static constexpr NodeKind kKind = NodeKind::IncDec;
    Expr* target;
    Expr* delta;  // null: 1
    IntOperand slot, step;
    bool dec;
    bool wrap;     // an integer or Char target keeps its width
    bool boolean;  // a Boolean target stays a Boolean
    IntWidth width;
    bool quick;  // a variable's slot and a step (if any) read in place
    IncDec(Expr* t, Expr* d, bool is_dec)
        : target(t),
          delta(d),
          slot(IntOperand::Of(t)),
          step(d ? IntOperand::Of(d) : IntOperand()),
          dec(is_dec),
          wrap(t->type->k == TK::Int || t->type->k == TK::Char),
          boolean(t->type->k == TK::Bool),
          width(t->type),
          quick(slot.IsSlot() && (!d || step.from != IntOperand::From::Node)) {
        type = &kTVoid;
    }
    void Run(Frame& f, Rt& rt) {
        int64_t d = delta ? step.Get(delta, f, rt) : 1;
        if (rt.pending != Pending::None) return;
        Value* p = slot.IsSlot() ? slot.Slot(f, rt) : target->WritePtr(f, rt);
        if (!p) {
            if (rt.pending == Pending::None) StepStringChar(target, dec, d, f, rt);
            return;
        }
        if (p->type() == VT::Ref) p = p->ref();
        int64_t next = dec ? WSub(OrdOf(*p), d) : WAdd(OrdOf(*p), d);
        if (boolean)
            p->SetBool(uint8_t(next) != 0);
        else
            p->SetInt(wrap ? width.Wrap(next) : next);
    }
    Value Eval(Frame& f, Rt& rt) override {
        Run(f, rt);
        return Value();
    }
};

// s[i], 1-based, as a Char.
struct StrIndex final : Expr {
    static constexpr NodeKind kKind = NodeKind::StrIndex;
    Expr* base;
    Expr* index;
    StrIndex(Expr* b, Expr* i) : base(b), index(i) {
        type = &kTChar;
        read_only = b->read_only;
    }
    int64_t EvalInt(Frame& f, Rt& rt) override {
        int64_t i = index->EvalInt(f, rt);
        const std::string* s;
        Value hold;
        if (base->IsLValue()) {
            Value* p = base->Ptr(f, rt);
            if (!p) return 0;
            s = &StrOf(*p);
        } else {
            hold = base->Eval(f, rt);
            s = &StrOf(hold);
        }
        if (i < 1 || i > int64_t(s->size())) {
            rt.Raise("ERangeError", "Range check error");
            return 0;
        }
        return int64_t(static_cast<unsigned char>((*s)[size_t(i - 1)]));
    }
    Value Eval(Frame& f, Rt& rt) override { return Value(EvalInt(f, rt)); }
    bool IsLValue() const override { return base->IsLValue(); }
    Value* Ptr(Frame&, Rt&) override { return nullptr; }
    void Store(Frame& f, Rt& rt, Value v) override {
        if (char* ch = WriteChar(f, rt)) *ch = char(v.type() == VT::Int ? v.i() : StrOf(v).empty() ? 0 : StrOf(v)[0]);
    }
    // Inc or Dec of the character, wrapping within its byte; the index is read once.
    void Step(Frame& f, Rt& rt, bool dec, int64_t delta) {
        if (char* ch = WriteChar(f, rt)) {
            int64_t code = static_cast<unsigned char>(*ch);
            *ch = char(dec ? WSub(code, delta) : WAdd(code, delta));
        }
    }

private:
    // The character to be written, in a string of its own; null after an error.
    char* WriteChar(Frame& f, Rt& rt) {
        int64_t i = index->EvalInt(f, rt);
        Value* p = base->WritePtr(f, rt);
        if (!p || rt.pending != Pending::None) return nullptr;
        if (p->type() == VT::Ref) p = p->ref();
        std::string& s = p->MutableStr();
        if (i < 1 || i > int64_t(s.size())) {
            rt.Raise("ERangeError", "Range check error");
            return nullptr;
        }
        return &s[size_t(i - 1)];
    }
};

inline void StepStringChar(Expr* target, bool dec, int64_t delta, Frame& f, Rt& rt) {
    if (auto* ch = NodeAs<StrIndex>(target)) ch->Step(f, rt, dec, delta);
}

// How a script call puts an argument into its callee's slot.
enum class ArgPass : uint8_t {
    Value,     // the expression's Value
    Int,       // an integer expression read by EvalInt, without a Value on the way
    IntConst,  // an integer constant or variable, read in place
    IntSlot,
    IntSlotAdd,    // an integer variable plus or minus a constant (operand.value), worked out in place
    IntSlotAdd32,  // the same into an Integer parameter, wrapped to its 32 bits
    Ref,           // a var argument with stable storage: a reference to it
};
// Argument passing shared by every kind of call.
struct ArgSpec {
    Expr* expr = nullptr;
    bool by_ref = false;            // var/out: pass storage
    bool stable = false;            // storage pointer is stable (variables): pass a reference
    bool cell = false;              // var/out through a cell of the parameter's type, written back
    const Type* param = nullptr;    // var/out: the parameter's type
    ArgPass pass = ArgPass::Value;  // script calls
    IntOperand operand;             // IntConst, IntSlot
};

struct ScriptCall : Expr {
    static constexpr NodeKind kKind = NodeKind::ScriptCall;
    const Proc* proc;
    int caller_depth;
    int link_hops;  // frames up from the caller's to the callee's enclosing routine
    std::vector<ArgSpec> args;
    bool copy_back_args = false;  // a var argument that is no variable of its parameter's type: CallWithPlaces
    ScriptCall(const Proc* p, int d, std::vector<ArgSpec> a)
        : proc(p), caller_depth(d), link_hops(d - p->depth + 1), args(std::move(a)) {
        type = p->sig.result ? p->sig.result : &kTVoid;
    }
    // A call of p with its arguments; globals from first_script_global on are the script's own.
    // A call of a few arguments, none of them written back, gets a node of its own count.
    static ScriptCall* Make(Program& prog, int line, int col, const Proc* p, int depth, std::vector<ArgSpec> args,
                            int first_script_global);
    Value Eval(Frame& f, Rt& rt) override;
    int64_t EvalInt(Frame& f, Rt& rt) override;
    double EvalReal(Frame& f, Rt& rt) override;

protected:
    // Decides how each argument is passed.
    void PlanArguments(int first_script_global);
    // The call when no argument is written back; take reads the result slot (null when there is
    // none). N is the number of arguments when the node is made for it, -1 for any.
    template <int N, class Take>
    auto CallByValue(Frame& f, Rt& rt, Take&& take) -> decltype(take(nullptr));
    // The call when a var argument is an element, a character or a variable of another type than
    // its parameter.
    Value CallWithPlaces(Frame& f, Rt& rt);
};

// Global functions of the host or of the run-time library.
struct NativeCallExpr final : Expr {
    static constexpr NodeKind kKind = NodeKind::NativeCall;
    const NativeFunc* fn;
    std::string spelled;  // the name as the script wrote it
    std::vector<ArgSpec> args;
    bool few_args = false;  // an engine function given at most three value arguments
    explicit NativeCallExpr(const NativeFunc* f) : fn(f) { type = f->sig.result ? f->sig.result : &kTVoid; }
    // Decides how the arguments are passed, once they are known.
    void Plan();
    Value Eval(Frame& f, Rt& rt) override;

private:
    Value Result(Rt& rt, Value&& result) const;
};

// A method, constructor or indexed property of a registered class.
struct MethodCall final : Expr {
    static constexpr NodeKind kKind = NodeKind::MethodCall;
    Expr* object;               // null for a constructor called on a class name
    const ClassInfo* ctor_cls;  // the class a constructor makes
    const Member* member;
    std::string upper_name;  // name passed to the handler
    std::string spelled;     // the name as the script wrote it
    std::vector<ArgSpec> args;
    bool runtime = false;       // resolve on the object's run-time class
    std::string member_upper;   // for run-time resolution
    Expr* set_value = nullptr;  // indexed property writes
    bool few_args = false;      // at most two arguments, all by value
    MethodCall(Expr* o, const Member* m, const Type* t) : object(o), ctor_cls(nullptr), member(m) { type = t; }
    // Decides how the arguments are passed, once they are known.
    void Plan();
    Value Eval(Frame& f, Rt& rt) override;

private:
    // A built-in method or indexed property of an object given at most two value arguments
    // (list.Strings[i], list.Strings[i] := s): called without the general call's argument list.
    Value CallBuiltin(Value& self, const Member* m, Frame& f, Rt& rt);
};

struct PropGet final : Expr {
    static constexpr NodeKind kKind = NodeKind::PropGet;
    Expr* object;
    const Member* member;
    bool runtime = false;
    std::string member_upper;
    PropGet(Expr* o, const Member* m, const Type* t) : object(o), member(m) { type = t; }
    Value Eval(Frame& f, Rt& rt) override;
};

// A procedure's name assigned to an event that binds none: the event is cleared.
inline bool ClearsEvent(std::string_view name) { return name.empty() || name == "0"; }
// The error of a name that is no top-level routine of the script.
inline std::string UnknownHandler(std::string_view name, std::string_view event) {
    return "Unknown procedure \"" + std::string(name) + "\" for event \"" + std::string(event) + "\"";
}

// Whether a routine can serve an event as Delphi allows a method for an event: as many parameters,
// each of the same type and passed the same way (by reference or by value), and the event's result
// where it has one (a function may serve a procedure's event; its result goes unread). The host
// would otherwise hand the routine values of other types (a Boolean var written as an Integer).
inline bool SameParamType(const Type* a, const Type* b) {
    if (a == b) return true;
    if (!a || !b || a->k != b->k) return false;
    switch (a->k) {
        case TK::Int:
        case TK::Char:
            return a->width == b->width && a->is_unsigned == b->is_unsigned;
        case TK::Real:
            return a->is_date == b->is_date && a->is_currency == b->is_currency;
        case TK::Class:
            return a->cls == b->cls;
        case TK::Enum:
        case TK::Set:
        case TK::Array:
        case TK::DynArray:
        case TK::OpenArray:
            return Upper(a->name) == Upper(b->name) && SameParamType(a->elem, b->elem);
        default:
            return true;
    }
}
inline bool HandlerFits(const Signature& event, const Signature& handler) {
    if (event.params.size() != handler.params.size()) return false;
    if (event.result && !SameParamType(event.result, handler.result)) return false;
    auto by_reference = [](ParamMode m) { return m == ParamMode::Var || m == ParamMode::Out; };
    for (size_t i = 0; i < event.params.size(); ++i) {
        if (by_reference(event.params[i].mode) != by_reference(handler.params[i].mode)) return false;
        if (!SameParamType(event.params[i].type, handler.params[i].type)) return false;
    }
    return true;
}
inline std::string HandlerMismatch(std::string_view name, const Member& event) {
    return "Incompatible types: the parameters of \"" + std::string(name) + "\" differ from those of event \"" +
           event.name + "\": " + event.declaration;
}

struct PropSet final : Stmt {
    Expr* object;
    const Member* member;
    Expr* value = nullptr;
    const Proc* event_proc = nullptr;
    Expr* event_name = nullptr;  // an event's procedure named by a text computed at run time
    bool runtime = false;
    std::string member_upper;
    Flow Exec(Frame& f, Rt& rt) override;
};

// Late-bound member use on a Variant or by run-time class: obj.Name(args).
struct DynMember final : Expr {
    static constexpr NodeKind kKind = NodeKind::DynMember;
    Expr* object;
    std::string name;  // as written
    std::string upper;
    std::vector<Expr*> args;
    DynMember() { type = &kTVariant; }
    Value Eval(Frame& f, Rt& rt) override;
};

struct IsExpr final : Expr {
    Expr* a;
    const ClassInfo* cls;
    IsExpr(Expr* x, const ClassInfo* c) : a(x), cls(c) { type = &kTBool; }
    Value Eval(Frame& f, Rt& rt) override;
    bool EvalBool(Frame& f, Rt& rt) override { return Eval(f, rt).b(); }
};
struct AsExpr final : Expr {
    Expr* a;
    const ClassInfo* cls;
    AsExpr(Expr* x, const ClassInfo* c, const Type* t) : a(x), cls(c) { type = t; }
    Value Eval(Frame& f, Rt& rt) override;
};

// Write/WriteLn with optional width and precision.
// Write and WriteLn: each argument is written before the next is worked out, so that what a
// call among them writes, or an exception it raises, comes after the arguments before it.
struct WriteStmt final : Stmt {
    struct Item {
        Expr* e;
        Expr* width;
        Expr* prec;
        bool runs_code = false;  // a call or an operator may write or raise: what is buffered goes out first
    };
    std::vector<Item> items;
    bool newline = false;
    Flow Exec(Frame& f, Rt& rt) override;
};

// Str(X:Width:Decimals, S): the text Write would give X, as a value the assignment to S stores.
struct StrText final : Expr {
    WriteStmt::Item item;
    explicit StrText(WriteStmt::Item it) : item(it) { type = &kTStr; }
    Value Eval(Frame& f, Rt& rt) override;
};

// ---- statements ----
inline Flow Checked(Rt& rt, const Node* n) {
    if (rt.pending == Pending::None) return Flow::Normal;
    if (!rt.exc_pos_set) {
        rt.exc_pos_set = true;
        rt.exc_line = n->line;
        rt.exc_col = n->col;
    }
    return Flow::Raise;
}

// Runs a statement; an allocation that fails inside it (a C++ exception from the library)
// becomes the script's EOutOfMemory at the innermost statement, so except and finally parts still run.
// Nodes keep no state that such an unwinding would leave inconsistent; calls restore the
// value stack on their way out.
// Inlined: the guard costs nothing until an exception is thrown (at keeps its own class, so
// that its Node is worked out only then).
template <class At, class Fn>
[[gnu::always_inline]] inline Flow GuardMemory(Rt& rt, const At* at, Fn&& run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        rt.OutOfMemory();
    } catch (const std::length_error&) {
        rt.OutOfMemory();
    }
    return Checked(rt, at);
}

[[gnu::always_inline]] inline Flow RunStatement(Stmt* s, Frame& f, Rt& rt) {
    return GuardMemory(
        rt, s, [&]() __attribute__((always_inline)) { return s->Exec(f, rt); });
}

struct Block : Stmt {
    static constexpr NodeKind kKind = NodeKind::Block;
    std::vector<Stmt*> body;
    Flow Exec(Frame& f, Rt& rt) override {
        for (Stmt* s : body) {
            Flow fl = RunStatement(s, f, rt);
            if (fl != Flow::Normal) return fl;
        }
        return Flow::Normal;
    }
};
// A block of N statements, known when it is complete: the statements run one after another
// without the loop. With Ends, the last statement is exit, break or continue: the block gives
// that flow once the others ran, without running it.
template <int N, bool Ends = false>
struct BlockOf final : Block {
    Flow ends = Flow::Normal;
    Flow Exec(Frame& f, Rt& rt) override {
        Stmt* const* s = body.data();
        constexpr int run = Ends ? N - 1 : N;
#pragma GCC unroll 8
        for (int i = 0; i < run; ++i) {
            Flow fl = RunStatement(s[i], f, rt);
            if (fl != Flow::Normal) return fl;
        }
        if constexpr (Ends) return ends;
        return Flow::Normal;
    }
};

struct ExprStmt final : Stmt {
    Expr* e;
    explicit ExprStmt(Expr* x) : e(x) {}
    Flow Exec(Frame& f, Rt& rt) override {
        e->Eval(f, rt);
        return Checked(rt, this);
    }
};

struct IncDecStmt final : Stmt {
    IncDec* e;
    explicit IncDecStmt(IncDec* x) : e(x) {}
    Flow Exec(Frame& f, Rt& rt) override {
        // A variable that holds an Int, a step at hand: without a call.
        if (e->quick) {
            Value* p = e->slot.Slot(f, rt);
            int64_t d = 1;
            if (p->type() == VT::Int && (!e->delta || e->step.Peek(f, rt, d))) {
                int64_t next = e->dec ? WSub(p->i(), d) : WAdd(p->i(), d);
                p->InitInt(e->wrap ? e->width.Wrap(next) : next);
                return Checked(rt, this);
            }
        }
        return Run(f, rt);
    }
    [[gnu::noinline]] Flow Run(Frame& f, Rt& rt) {
        e->Run(f, rt);
        return Checked(rt, this);
    }
};

struct AssignStmt final : Stmt {
    Expr* target;
    Expr* value;
    AssignStmt(Expr* t, Expr* v) : target(t), value(v) {}
    Flow Exec(Frame& f, Rt& rt) override {
        Value v = value->Eval(f, rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        target->Store(f, rt, std::move(v));
        return Checked(rt, this);
    }
};
// c := a op b into a Currency variable: the operator's unrounded result rounded once and stored
// in place, without a Value made and passed on between them.
struct AssignCurr : Stmt {
    Expr* target;
    CurrBin* value;
    IntOperand dst;
    AssignCurr(Expr* tg, CurrBin* v) : target(tg), value(v), dst(IntOperand::Of(tg)) {}
    Flow Exec(Frame& f, Rt& rt) override {
        if (int64_t r; dst.IsSlot() && value->Whole(f, rt, r)) [[likely]]
            if (Value* p = dst.Slot(f, rt); !p->IsCounted()) {
                p->SetUncounted(Value::CurrencyScaled(r));
                return Flow::Normal;
            }
        return Run(f, rt);
    }
    [[gnu::noinline]] Flow Run(Frame& f, Rt& rt) {
        Amount a;
        int64_t r, n, d;
        if (value->ComputeOrQuotient(f, rt, a, n, d)) {  // c := a / b
            if (!CurrBin::RoundedQuotient(n, d, r))
                a = CurrBin::Divide(Amount::Whole(n), Amount::Whole(d), rt);
            else
                a = Amount::Whole(r);
        }
        if (rt.pending != Pending::None || !StoreCurrency(rt, a, r)) return Checked(rt, this);
        Value* p = dst.IsSlot() ? dst.Slot(f, rt) : target->Ptr(f, rt);
        if (p) *p = Value::CurrencyScaled(r);
        return Checked(rt, this);
    }
};
// c := x into a Currency variable of a real worked out from a Currency (SimpleRoundTo(net * rate /
// 100, -2)): its exact value rounded once and stored in place.
struct AssignExactCurr final : Stmt {
    ExactToCurr* value;
    IntOperand dst;
    AssignExactCurr(Expr* target, ExactToCurr* v) : value(v), dst(IntOperand::Of(target)) {}
    Flow Exec(Frame& f, Rt& rt) override {
        int64_t w;
        long double unused;
        if (!value->EvalExact(f, rt, w, unused)) return Checked(rt, this);
        Value* p = dst.Slot(f, rt);
        if (!p->IsCounted()) [[likely]]
            p->SetUncounted(Value::CurrencyScaled(w));
        else
            *p = Value::CurrencyScaled(w);
        return Flow::Normal;
    }
};
// c := a O b into a Currency variable, the operands read by X and Y: a whole result stored in
// place without the operator's call; anything else as AssignCurr stores it.
template <Op O, class X, class Y>
struct AssignCurrOp final : AssignCurr {
    using AssignCurr::AssignCurr;
    Flow Exec(Frame& f, Rt& rt) override {
        if (int64_t r; CurrWhole<O, X, Y>(*value, f, rt, r)) [[likely]]
            if (Value* p = dst.Slot(f, rt); !p->IsCounted()) {
                p->SetUncounted(Value::CurrencyScaled(r));
                return Flow::Normal;
            }
        return Run(f, rt);
    }
};
// Integer store into a variable, truncated to the variable's width; Y reads the value.
template <class Y = ReadNode>
struct AssignInt final : Stmt {
    Expr* target;
    Expr* value;
    IntOperand dst, src;
    IntWidth width;
    AssignInt(Expr* tg, Expr* v)
        : target(tg), value(v), dst(IntOperand::Of(tg)), src(IntOperand::Of(v)), width(tg->type) {}
    Flow Exec(Frame& f, Rt& rt) override {
        // Without a call when the value is at hand and the variable holds no counted value.
        if constexpr (std::is_same_v<Y, ReadNode>) {
            return Store(f, rt);
        } else {
            int64_t v;
            if (dst.IsSlot() && Y::Peek(src, f, rt, v))
                if (Value* p = dst.Slot(f, rt); !p->IsCounted()) {
                    p->InitInt(width.Wrap(v));
                    return Checked(rt, this);
                }
            return Run(f, rt);
        }
    }
    [[gnu::noinline]] Flow Run(Frame& f, Rt& rt) { return Store(f, rt); }
    [[gnu::always_inline]] Flow Store(Frame& f, Rt& rt) {
        int64_t v = Y::Int(src, value, f, rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        Value* p = dst.IsSlot() ? dst.Slot(f, rt) : target->Ptr(f, rt);
        if (p) p->SetInt(width.Wrap(v));
        return Checked(rt, this);
    }
};
// x := a op b into an integer variable, the operator worked out in the statement itself: as
// AssignInt over an IntBin<O, X, Y>, without the operator's call.
template <Op O, class X, class Y>
struct AssignIntOp final : Stmt {
    Expr* target;
    Expr *a, *b;
    IntOperand dst, x, y;
    IntWidth width;
    AssignIntOp(Expr* tg, IntBinNode* v)
        : target(tg),
          a(v->a),
          b(v->b),
          dst(IntOperand::Of(tg)),
          x(IntOperand::Of(a)),
          y(IntOperand::Of(b)),
          width(tg->type) {}
    Flow Exec(Frame& f, Rt& rt) override {
        // Without a call when both operands are at hand and the operator raises nothing.
        if constexpr (std::is_same_v<X, ReadNode> || std::is_same_v<Y, ReadNode> || O == Op::IDiv || O == Op::Mod) {
            return Store(f, rt);
        } else {
            int64_t xv, yv;
            if (dst.IsSlot() && X::Peek(x, f, rt, xv) && Y::Peek(y, f, rt, yv))
                if (Value* p = dst.Slot(f, rt); !p->IsCounted()) {
                    p->InitInt(width.Wrap(IntApply<O>(xv, yv, rt)));
                    return Checked(rt, this);
                }
            return Run(f, rt);
        }
    }
    [[gnu::noinline]] Flow Run(Frame& f, Rt& rt) { return Store(f, rt); }
    [[gnu::always_inline]] Flow Store(Frame& f, Rt& rt) {
        int64_t xv = X::Int(x, a, f, rt);
        int64_t v = IntApply<O>(xv, Y::Int(y, b, f, rt), rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        Value* p = dst.IsSlot() ? dst.Slot(f, rt) : target->Ptr(f, rt);
        if (p) p->SetInt(width.Wrap(v));
        return Checked(rt, this);
    }
};
// a[i] := Boolean.
struct AssignBoolElement final : Stmt {
    ArrayIndex* target;
    Expr* value;
    const Value* constant;  // the value when it is a Boolean constant
    AssignBoolElement(ArrayIndex* tg, Expr* v) : target(tg), value(v), constant(nullptr) {
        if (auto* c = NodeAs<ConstExpr>(v); c && c->v.type() == VT::Bool) constant = &c->v;
    }
    Flow Exec(Frame& f, Rt& rt) override {
        if (constant)
            if (Value* p = target->QuickCell(f, rt); p && !p->IsCounted()) {
                p->SetBool(constant->b());
                return Checked(rt, this);
            }
        return Run(f, rt);
    }
    [[gnu::noinline]] Flow Run(Frame& f, Rt& rt) {
        bool v = constant ? constant->b() : value->EvalBool(f, rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        if (Value* p = target->WriteCell(f, rt)) p->SetBool(v);
        return Checked(rt, this);
    }
};

// The variable a real statement stores into, its slot read in place when it has one.
struct RealTarget {
    Expr* target;
    IntOperand dst;
    uint8_t sub;  // a TDateTime's tag
    explicit RealTarget(Expr* t) : target(t), dst(IntOperand::Of(t)), sub(t->type->is_date ? Value::kSubDate : 0) {}
    // Stores v without a call: false when the variable is no slot or holds a counted value.
    [[gnu::always_inline]] bool Quick(Frame& f, Rt& rt, double v) const {
        if (!dst.IsSlot()) return false;
        Value* p = dst.Slot(f, rt);
        if (p->IsCounted()) [[unlikely]]
            return false;
        p->InitReal(v, sub);
        return true;
    }
    // Stores v, unless computing it raised.
    [[gnu::always_inline]] Flow Store(const Stmt* at, double v, Frame& f, Rt& rt) const {
        if (rt.pending != Pending::None) [[unlikely]]
            return Checked(rt, at);
        if (Value* p = dst.IsSlot() ? dst.Slot(f, rt) : target->Ptr(f, rt)) p->SetReal(v, sub);
        return Flow::Normal;
    }
};
// The element of a real array a real statement stores into: found in place when the array is a
// variable not shared and the index a constant or a variable in range, else as the element's
// node finds it (and raises) once the value is worked out.
struct RealElementTarget {
    ArrayIndex* target;
    uint8_t sub;
    explicit RealElementTarget(Expr* t)
        : target(static_cast<ArrayIndex*>(t)), sub(t->type->is_date ? Value::kSubDate : 0) {}
    [[gnu::always_inline]] bool Quick(Frame& f, Rt& rt, double v) const {
        Value* p = target->QuickCell(f, rt);
        if (!p || p->IsCounted()) [[unlikely]]
            return false;
        p->InitReal(v, sub);
        return true;
    }
    [[gnu::always_inline]] Flow Store(const Stmt* at, double v, Frame& f, Rt& rt) const {
        if (rt.pending == Pending::None)
            if (Value* p = target->WriteCell(f, rt)) p->SetReal(v, sub);
        return Checked(rt, at);
    }
};
// A Double, Single or TDateTime variable or element := a number (a Currency one takes the general
// store); Y reads the value, To is the target's kind.
template <class Y = RealNode, class To = RealTarget>
struct AssignReal final : Stmt {
    To to;
    Expr* value;
    RealOperand src;
    AssignReal(Expr* tg, Expr* v) : to(tg), value(v), src(RealOperand::Of(v)) {}
    Flow Exec(Frame& f, Rt& rt) override {
        // Without a call when the value is at hand.
        double v;
        if (Y::Peek(src, f, rt, v) && to.Quick(f, rt, v)) [[likely]]
            return Flow::Normal;
        if constexpr (std::is_same_v<Y, RealNode>)
            return Store(f, rt);
        else
            return Run(f, rt);
    }
    [[gnu::noinline]] Flow Run(Frame& f, Rt& rt) { return Store(f, rt); }
    [[gnu::always_inline]] Flow Store(Frame& f, Rt& rt) { return to.Store(this, Y::Real(src, value, f, rt), f, rt); }
};
// x := a op b into a real variable or element, the operator worked out in the statement itself.
template <Op O, class X, class Y, class To = RealTarget>
struct AssignRealOp final : Stmt {
    To to;
    Expr *a, *b;
    RealOperand x, y;
    AssignRealOp(Expr* tg, RealBinNode* v) : to(tg), a(v->a), b(v->b), x(RealOperand::Of(a)), y(RealOperand::Of(b)) {}
    Flow Exec(Frame& f, Rt& rt) override {
        // Without a call when both operands are at hand and the value is a finite number.
        double xv, yv, r;
        if constexpr (std::is_same_v<X, RealNode> && !std::is_same_v<Y, RealNode>) {
            // An operator's value, then a variable or a constant: the left operand's call is the
            // only one.
            xv = a->EvalReal(f, rt);
            if (rt.pending == Pending::None && Y::Peek(y, f, rt, yv) && RealQuick<O>(xv, yv, r) && to.Quick(f, rt, r))
                [[likely]]
                return Flow::Normal;
            return Rest(xv, f, rt);
        } else {
            if (X::Peek(x, f, rt, xv) && Y::Peek(y, f, rt, yv) && RealQuick<O>(xv, yv, r) && to.Quick(f, rt, r))
                [[likely]]
                return Flow::Normal;
            if constexpr (kRealPeeks<X, Y>)
                return Run(f, rt);
            else
                return Store(f, rt);
        }
    }
    [[gnu::noinline]] Flow Run(Frame& f, Rt& rt) { return Store(f, rt); }
    [[gnu::always_inline]] Flow Store(Frame& f, Rt& rt) { return Finish(X::Real(x, a, f, rt), f, rt); }
    [[gnu::noinline]] Flow Rest(double xv, Frame& f, Rt& rt) { return Finish(xv, f, rt); }
    [[gnu::always_inline]] Flow Finish(double xv, Frame& f, Rt& rt) {
        return to.Store(this, RealApply<O>(xv, Y::Real(y, b, f, rt), rt), f, rt);
    }
};
// a := copy of b, of static arrays. While a var parameter of a call under way is one of a's
// elements, b's elements go into a's own, so that the parameter sees them as it would see a
// static array's storage in Delphi; else a takes the copy.
struct AssignArray final : Stmt {
    Expr* target;
    Expr* value;
    AssignArray(Expr* t, Expr* v) : target(t), value(v) {}
    Flow Exec(Frame& f, Rt& rt) override {
        Value v = value->Eval(f, rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        Value* p = target->WritePtr(f, rt);
        if (!p) return Checked(rt, this);
        if (p->type() == VT::Ref) p = p->ref();
        if (p->type() == VT::Arr && p->arr()->pins && v.type() == VT::Arr &&
            p->arr()->items.size() == v.arr()->items.size())
            p->arr()->items = v.arr()->items;
        else
            *p = std::move(v);
        return Checked(rt, this);
    }
};
// s := s + x on a string variable: appends in place when the text is not shared.
struct AppendStr final : Stmt {
    Expr* target;
    Expr* value;
    AppendStr(Expr* t, Expr* v) : target(t), value(v) {}
    Flow Exec(Frame& f, Rt& rt) override {
        Value v = value->Eval(f, rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        Value* p = target->Ptr(f, rt);
        if (!p) return Checked(rt, this);
        if (p->type() == VT::Ref) p = p->ref();
        bool is_char = value->type->k == TK::Char;
        if (!rt.TextFits(StrOf(*p).size() + (is_char ? 1 : StrOf(v).size()))) return Checked(rt, this);
        if (is_char)
            p->MutableStr() += char(v.i());
        else
            p->MutableStr() += StrOf(v);
        return Flow::Normal;
    }
};

// An if's branches whatever its condition's class: the compiler folds a routine's exits into them.
struct IfBranches : Stmt {
    static constexpr NodeKind kKind = NodeKind::If;
    Stmt* then_s;
    Stmt* else_s;
    IfBranches(Stmt* t, Stmt* e) : then_s(t), else_s(e) {}
};

// The loops and the if statement, over a condition of node class C: Expr for any condition, or a
// final node class whose test is then made inline.
// A then branch that is break, continue or exit alone is no statement: the if gives its flow.
template <class C>
struct IfOn final : IfBranches {
    C* cond;
    Flow then_flow;  // what a true condition gives without a then statement
    IfOn(C* c, Stmt* t, Stmt* e, Flow tf = Flow::Normal) : IfBranches(t, e), cond(c), then_flow(tf) {}
    Flow Exec(Frame& f, Rt& rt) override {
        bool c = cond->EvalBool(f, rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        if (c) return then_s ? RunStatement(then_s, f, rt) : then_flow;
        return else_s ? RunStatement(else_s, f, rt) : Flow::Normal;
    }
};
using IfStmt = IfOn<Expr>;

template <class C>
struct WhileOn final : Stmt {
    C* cond;
    Stmt* body;
    WhileOn(C* c, Stmt* b) : cond(c), body(b) {}
    Flow Exec(Frame& f, Rt& rt) override {
        for (;;) {
            bool c = cond->EvalBool(f, rt);
            if (rt.pending != Pending::None) return Checked(rt, this);
            if (!c) return Flow::Normal;
            if (body) {
                Flow fl = RunStatement(body, f, rt);
                if (fl == Flow::Break) return Flow::Normal;
                if (fl != Flow::Normal && fl != Flow::Continue) return fl;
            }
            if (rt.Tick()) return Checked(rt, this);
        }
    }
};
using WhileStmt = WhileOn<Expr>;

template <class C>
struct RepeatOn final : Stmt {
    Block* body;
    C* cond;
    RepeatOn(Block* b, C* c) : body(b), cond(c) {}
    Flow Exec(Frame& f, Rt& rt) override {
        for (;;) {
            // The body's loop runs here, without a call of its own.
            Flow fl = GuardMemory(
                rt, body, [&]() __attribute__((always_inline)) { return body->Block::Exec(f, rt); });
            if (fl == Flow::Break) return Flow::Normal;
            if (fl != Flow::Normal && fl != Flow::Continue) return fl;
            bool c = cond->EvalBool(f, rt);
            if (rt.pending != Pending::None) return Checked(rt, this);
            if (c) return Flow::Normal;
            if (rt.Tick()) return Checked(rt, this);
        }
    }
};
using RepeatStmt = RepeatOn<Expr>;

// Makers of the statements above for one final condition class C.
struct CondStatements {
    Stmt* (*make_if)(Program& prog, Expr* cond, Stmt* then_s, Stmt* else_s, Flow then_flow, int line, int col);
    Stmt* (*make_while)(Program& prog, Expr* cond, Stmt* body, int line, int col);
    Stmt* (*make_repeat)(Program& prog, Block* body, Expr* cond, int line, int col);
};
template <class C>
inline constexpr CondStatements kCondStatements = {
    [](Program& prog, Expr* cond, Stmt* then_s, Stmt* else_s, Flow then_flow, int line, int col) -> Stmt* {
        return prog.Make<IfOn<C>>(line, col, static_cast<C*>(cond), then_s, else_s, then_flow);
    },
    [](Program& prog, Expr* cond, Stmt* body, int line, int col) -> Stmt* {
        return prog.Make<WhileOn<C>>(line, col, static_cast<C*>(cond), body);
    },
    [](Program& prog, Block* body, Expr* cond, int line, int col) -> Stmt* {
        return prog.Make<RepeatOn<C>>(line, col, body, static_cast<C*>(cond));
    },
};

// A for loop; with Boolean, the counter is a Boolean variable and takes False and True.
template <bool Boolean>
struct ForOf final : Stmt {
    Expr* var;
    IntOperand counter;  // var, written in place when it is a slot
    Expr* from;
    Expr* to;
    Stmt* body;
    bool down;
    Flow Exec(Frame& f, Rt& rt) override {
        int64_t a = from->EvalInt(f, rt);
        int64_t b = to->EvalInt(f, rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        if (down ? a < b : a > b) return Flow::Normal;
        // A variable's slot stays where it is while the loop runs (frames and globals do not move).
        Value* slot = counter.IsSlot() ? counter.Slot(f, rt) : nullptr;
        for (int64_t i = a;; down ? --i : ++i) {
            Value* p = slot ? slot : var->Ptr(f, rt);
            if (!p) return Checked(rt, this);
            if constexpr (Boolean)
                p->SetBool(i != 0);
            else
                p->SetInt(i);
            if (body) {
                Flow fl = RunStatement(body, f, rt);
                if (fl == Flow::Break) return Flow::Normal;
                if (fl != Flow::Normal && fl != Flow::Continue) return fl;
            }
            if (i == b) return Flow::Normal;
            if (rt.Tick()) return Checked(rt, this);
        }
    }
};

using ForStmt = ForOf<false>;

struct CaseStmt final : Stmt {
    Expr* sel;
    bool is_str = false;
    struct Label {
        Value lo, hi;
        size_t branch;
    };
    std::vector<Label> labels;
    std::vector<Stmt*> branches;
    Stmt* else_s = nullptr;
    Flow Exec(Frame& f, Rt& rt) override {
        Stmt* chosen = else_s;
        if (is_str) {
            Value v = sel->Eval(f, rt);
            if (rt.pending != Pending::None) return Checked(rt, this);
            const std::string& s = StrOf(v);
            for (auto& l : labels) {
                if (s.compare(StrOf(l.lo)) >= 0 && s.compare(StrOf(l.hi)) <= 0) {
                    chosen = branches[l.branch];
                    break;
                }
            }
        } else {
            int64_t v = sel->EvalInt(f, rt);
            if (rt.pending != Pending::None) return Checked(rt, this);
            for (auto& l : labels) {
                if (v >= l.lo.i() && v <= l.hi.i()) {
                    chosen = branches[l.branch];
                    break;
                }
            }
        }
        return chosen ? RunStatement(chosen, f, rt) : Flow::Normal;
    }
};

struct FlowStmt final : Stmt {
    static constexpr NodeKind kKind = NodeKind::Flow;
    Flow flow;
    explicit FlowStmt(Flow fl) : flow(fl) {}
    Flow Exec(Frame&, Rt&) override { return flow; }
};

struct RaiseStmt final : Stmt {
    Expr* obj;  // null: re-raise
    explicit RaiseStmt(Expr* o) : obj(o) {}
    Flow Exec(Frame& f, Rt& rt) override;
};

struct TryExcept final : Stmt {
    Block* body;
    struct Handler {
        const ClassInfo* cls;
        int slot;  // -1 without a name
        bool global;
        Stmt* body;
    };
    std::vector<Handler> handlers;
    Block* else_body = nullptr;  // "except stmts end" without "on"
    bool has_on = false;
    Flow Exec(Frame& f, Rt& rt) override;
};

struct TryFinally final : Stmt {
    Block* body;
    Block* fin;
    Flow Exec(Frame& f, Rt& rt) override;
};

// The host's per-line event before a statement (compiled in only when the host set one).
struct LineStmt final : Stmt {
    Stmt* inner;
    explicit LineStmt(Stmt* s) : inner(s) {}
    Flow Exec(Frame& f, Rt& rt) override {
        if (rt.LineEvent(line, col)) return Checked(rt, this);
        return RunStatement(inner, f, rt);
    }
};

struct WithStmt final : Stmt {
    Expr* object;
    int slot;  // hidden local holding the object
    Stmt* body;
    Flow Exec(Frame& f, Rt& rt) override {
        Value v = object->Eval(f, rt);
        if (rt.pending != Pending::None) return Checked(rt, this);
        f.locals[slot] = v;
        return body ? RunStatement(body, f, rt) : Flow::Normal;
    }
};

}  // namespace orvix::script
