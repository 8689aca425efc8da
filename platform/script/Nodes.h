// The compiled form of a script: a tree of typed nodes with variable slots resolved at compile
// time. Typed evaluation (EvalInt/EvalReal/EvalBool) keeps integer and real arithmetic out of
// the generic Value path. Control flow and exceptions travel as Flow/Pending state.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/script/Internal.h"

namespace orvix::script {

// Integer arithmetic that wraps on overflow, as the compiled code's does.
inline int64_t WAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t WSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int64_t WMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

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

// The node classes the compiler asks a node about (NodeAs); every other one is Other.
enum class NodeKind : uint8_t {
    Other,
    Const,
    LocalVar,
    OuterVar,
    RefVar,
    GlobalVar,
    TypeRef,
    CharToStr,
    StrConcat,
    SetCtor,
    ScriptCall,
    NativeCall,
    MethodCall,
    PropGet,
    DynMember,
    ArrayIndex,
    IncDec,
    IntBin,
    IntCmp,
    RealBin,
    RealCmp,
    CurrBin,
    CurrToReal,
    ExactToCurr,
    WrapInt,
    StrIndex,
    Conv,
    Block,
    Flow,
    If
};

// WrapStore for one type, worked out once: the shift that keeps the type's bits.
struct IntWidth {
    int shift = 0;
    bool is_unsigned = false;
    explicit IntWidth(const Type* t)
        : shift(t->width == 8 || t->width == 16 || t->width == 32 ? 64 - t->width : 0), is_unsigned(t->is_unsigned) {}
    int64_t Wrap(int64_t v) const {
        uint64_t kept = uint64_t(v) << shift;
        return is_unsigned ? int64_t(kept >> shift) : int64_t(kept) >> shift;
    }
};

// Nodes live in their program's arena and are never deleted one by one.
struct Node {
    int line = 0, col = 0;
    NodeKind kind = NodeKind::Other;

protected:
    ~Node() = default;
};

// The node as a T when it is one (T names its kind in kKind), else null.
template <class T>
T* NodeAs(Node* n) {
    return n && n->kind == T::kKind ? static_cast<T*>(n) : nullptr;
}
template <class T>
T* NodeAs(const Node* n) {
    return n && n->kind == T::kKind ? static_cast<T*>(n) : nullptr;
}

// A value read as an integer, with the conversions and the error of Expr::EvalInt.
int64_t IntOfOther(const Value& v, Rt& rt);
inline int64_t IntOf(const Value& v, Rt& rt) { return v.type() == VT::Int ? v.i() : IntOfOther(v, rt); }
// A typed value read as an ordinal: a Boolean's True is 1 here, where a Variant's conversion to an
// integer gives -1.
int64_t OrdOfOther(const Value& v);
[[gnu::always_inline]] inline int64_t OrdOf(const Value& v) { return v.type() == VT::Int ? v.i() : OrdOfOther(v); }
// A value read as a real, with the conversions and the error of Expr::EvalReal.
double RealOfOther(const Value& v, Rt& rt);
[[gnu::always_inline]] inline double RealOf(const Value& v, Rt& rt) {
    if (v.type() == VT::Real) [[likely]]
        return v.d();
    return v.type() == VT::Int ? double(v.i()) : RealOfOther(v, rt);
}
// A value read as a Boolean, with the conversions and the error of Expr::EvalBool.
bool BoolOfOther(const Value& v, Rt& rt);
inline bool BoolOf(const Value& v, Rt& rt) { return v.type() == VT::Bool ? v.b() : BoolOfOther(v, rt); }

// An operand of a Currency operator in ten-thousandths: a whole number of them where it is one (a
// Currency, an integer, a constant without a fifth decimal, a sum of those), so that sums,
// comparisons and quantity × price stay exact 64-bit arithmetic, else the x87 unit's value. One of
// the two is held: a whole amount writes no extended value (an 80-bit store costs more than the sum).
struct Amount {
    union {
        long double scaled;
        int64_t whole;
    };
    bool is_whole = false;
    long double Scaled() const { return is_whole ? static_cast<long double>(whole) : scaled; }
    static Amount Whole(int64_t v) {
        Amount a;
        a.whole = v;
        a.is_whole = true;
        return a;
    }
    static Amount Extended(long double v) {
        Amount a;
        a.scaled = v;
        return a;
    }
};

struct Expr : Node {
    bool is_const = false;  // first, so that it shares the word of the node's kind
    // A const parameter, or a part of one that a write would change: never assigned to.
    bool read_only = false;
    // A real worked out from a Currency (the Currency given to a real, Abs, Max, Min or a real
    // function of one, an operator on those): it has the value Free Pascal's x87 code holds,
    // which EvalExact gives.
    bool exact = false;
    const Type* type = &kTVoid;
    // True for a pure operator whose operands are constants: the compiler folds it. Operands
    // were folded when they were made, so a look at them is enough.
    virtual bool ConstOperands() const { return false; }
    // True for an integer expression that only reads (constants, variables, operators and
    // conversions of them): Free Pascal drops such a one from x and 0.
    virtual bool ReadsOnly() const { return false; }
    virtual Value Eval(Frame& f, Rt& rt) = 0;
    virtual int64_t EvalInt(Frame& f, Rt& rt);
    virtual double EvalReal(Frame& f, Rt& rt);
    virtual bool EvalBool(Frame& f, Rt& rt);
    // A Currency or an exact real as the x87 unit holds it: true with its whole ten-thousandths
    // where it is a whole number of them (the common case, worked out in integers), else false with
    // its value in extended precision (units, not ten-thousandths); any other number gives its value.
    // Currency arithmetic works on the x87 unit's 64-bit mantissa (as Free Pascal and 32-bit Delphi
    // work it), so an operator's result is rounded only where it is stored, written or passed on as
    // a Currency.
    virtual bool EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value);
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
    bool any_fresh = false;
    void MakeFrameTemplate();
    Stmt* body = nullptr;
    Stmt* run = nullptr;  // what a call runs: the body, or its statement when it has one
    bool forward = false;
    bool defined = false;
    int line = 0, col = 0;
};

// Storage of a program's nodes, made in blocks and freed all at once with the program: a script
// makes nodes by the hundred thousand (one long expression does), and an allocation for each
// would cost more than the compile itself. Objects with a destructor to run are listed; the
// others (most nodes) are just memory.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    template <class T, class... A>
    T* New(A&&... a) {
        if constexpr (std::is_trivially_destructible_v<T>) {
            void* at = Allocate(sizeof(T), alignof(T));
            return Made(new (at) T(std::forward<A>(a)...), at);
        } else {
            constexpr size_t head = (sizeof(Cleanup) + alignof(T) - 1) / alignof(T) * alignof(T);
            char* at = static_cast<char*>(Allocate(head + sizeof(T), std::max(alignof(T), alignof(Cleanup))));
            T* obj = new (at + head) T(std::forward<A>(a)...);
            auto* cleanup = new (at) Cleanup{cleanups_, obj, [](void* p) { static_cast<T*>(p)->T::~T(); }};
            cleanups_ = cleanup;
            return Made(obj, at);
        }
    }
    // Gives the object made last back, when `obj` is it: a leaf its parent took in, in a long
    // chain of them. False (and nothing changes) for any other object.
    bool UndoLast(const void* obj);

private:
    struct Cleanup {
        Cleanup* next;
        void* obj;
        void (*destroy)(void*);
    };
    struct Block {
        Block* next;
    };
    template <class T>
    T* Made(T* obj, void* start) {
        last_ = obj;
        last_start_ = static_cast<char*>(start);
        return obj;
    }
    void* Allocate(size_t size, size_t align);

    Block* blocks_ = nullptr;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    size_t next_block_ = 4096;  // doubles up to a limit: small scripts stay small
    Cleanup* cleanups_ = nullptr;
    const void* last_ = nullptr;
    char* last_start_ = nullptr;
};

struct Program {
    Arena arena;  // the nodes
    std::vector<std::unique_ptr<Proc>> procs;
    Proc* main = nullptr;
    std::vector<const Type*> global_types;  // the script's own globals
    std::vector<std::string> global_names;  // theirs, upper case, in the same order
    // Every name the script declares at its top level (upper case): what it is.
    std::unordered_map<std::string, Engine::Declared> global_declarations;
    int first_global = 0;
    std::vector<std::pair<int, Value>> global_inits;
    // Host expressions compiled with the program (null where one did not compile), by index.
    std::vector<const Proc*> expressions;
    // The script's top-level routine of that name (upper case), as hosts and event assignments
    // name one; null when the script has none.
    const Proc* Routine(std::string_view upper) const;
    template <class T, class... A>
    T* Make(int line, int col, A&&... a) {
        T* n = arena.New<T>(std::forward<A>(a)...);
        n->line = line;
        n->col = col;
        if constexpr (requires { T::kKind; }) n->kind = T::kKind;
        return n;
    }
};

Value DefaultValue(const Type* t);
// Runs a procedure with arguments already placed (values or refs); returns its result slot.
Value RunProc(const Proc* p, Frame* static_link, Rt& rt, Value* args, int nargs);
Frame* StaticLinkFor(const Proc* callee, Frame& caller, int caller_depth);

}  // namespace orvix::script
