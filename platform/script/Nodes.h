// The compiled form of a script: a tree of typed nodes with variable slots resolved at compile
// time. Typed evaluation (EvalInt/EvalReal/EvalBool) keeps integer and real arithmetic out of
// the generic Value path. Control flow and exceptions travel as Flow/Pending state.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "platform/script/Internal.h"

namespace orvix::script {

extern const std::string kEmptyString;
inline const std::string& StrOf(const Value& v) {
    if (v.type() == VT::Str) return v.s();
    if (v.type() == VT::Ref) return StrOf(*v.ref());
    return kEmptyString;
}
inline int64_t WrapStore(int64_t v, const Type* t) {
    switch (t->width) {
        case 8:
            return t->is_unsigned ? int64_t(uint8_t(v)) : int64_t(int8_t(uint8_t(v)));
        case 16:
            return t->is_unsigned ? int64_t(uint16_t(v)) : int64_t(int16_t(uint16_t(v)));
        case 32:
            return t->is_unsigned ? int64_t(uint32_t(v)) : int64_t(int32_t(uint32_t(v)));
        default:
            return v;
    }
}

struct Node {
    int line = 0, col = 0;
    virtual ~Node() = default;
};

struct Expr : Node {
    const Type* type = &kTVoid;
    bool is_const = false;
    // True for a pure operator whose operands are constants: the compiler folds it. Operands
    // were folded when they were made, so a look at them is enough.
    virtual bool ConstOperands() const { return false; }
    virtual Value Eval(Frame& f, Rt& rt) = 0;
    virtual int64_t EvalInt(Frame& f, Rt& rt);
    virtual double EvalReal(Frame& f, Rt& rt);
    virtual bool EvalBool(Frame& f, Rt& rt);
    // Lvalues: a stable pointer to the storage (variables), or null when only Store works.
    virtual bool IsLValue() const { return false; }
    virtual Value* Ptr(Frame&, Rt&) { return nullptr; }
    virtual void Store(Frame& f, Rt& rt, Value v) {
        if (Value* p = Ptr(f, rt)) *p = std::move(v);
    }
    // Pointer to storage for writing into part of it (array element, string char); may raise.
    virtual Value* WritePtr(Frame& f, Rt& rt) { return Ptr(f, rt); }
};

struct Stmt : Node {
    virtual Flow Exec(Frame& f, Rt& rt) = 0;
};

// A compiled procedure, function or the main block.
struct Proc {
    std::string name;
    Signature sig;
    int depth = 1;   // lexical level: 0 globals, 1 top-level routines
    int nslots = 0;  // params first, then Result (functions), then locals
    int result_slot = -1;
    std::vector<const Type*> slot_types;
    // What a call puts into the slots past its arguments, made once the program is complete:
    // the default of each plain slot, and the slots whose default is made anew in each call.
    std::vector<Value> slot_init;
    std::vector<int> fresh_slots;
    void MakeFrameTemplate();
    Stmt* body = nullptr;
    bool forward = false;
    bool defined = false;
    int line = 0, col = 0;
};

struct Program {
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::unique_ptr<Proc>> procs;
    Proc* main = nullptr;
    std::vector<const Type*> global_types;  // the script's own globals
    int first_global = 0;
    std::vector<std::pair<int, Value>> global_inits;
    // Host expressions compiled with the program (null where one did not compile), by index.
    std::vector<const Proc*> expressions;
    template <class T, class... A>
    T* Make(int line, int col, A&&... a) {
        auto n = std::make_unique<T>(std::forward<A>(a)...);
        n->line = line;
        n->col = col;
        T* raw = n.get();
        nodes.push_back(std::move(n));
        return raw;
    }
};

Value DefaultValue(const Type* t);
// Runs a procedure with arguments already placed (values or refs); returns its result slot.
Value RunProc(const Proc* p, Frame* static_link, Rt& rt, Value* args, int nargs);
Frame* StaticLinkFor(const Proc* callee, Frame& caller, int caller_depth);

}  // namespace orvix::script
