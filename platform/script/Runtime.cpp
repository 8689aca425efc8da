#include <pthread.h>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/SysUtils.h"
#include "platform/script/CallNodes.h"

namespace orvix::script {

const std::string kEmptyString;

namespace {
Type MakeT(TK k, const char* name, int width = 64, bool uns = false) {
    Type t;
    t.k = k;
    t.name = name;
    t.width = width;
    t.is_unsigned = uns;
    return t;
}
Type MakeDate() {
    Type t = MakeT(TK::Real, "TDateTime");
    t.is_date = true;
    return t;
}
Type MakeCurrency() {
    Type t = MakeT(TK::Real, "Currency");
    t.is_currency = true;
    return t;
}
Type MakeSet() {
    Type t = MakeT(TK::Set, "set of Byte");
    return t;
}
Type MakeOpenVariant() {
    Type t = MakeT(TK::OpenArray, "array of const");
    t.elem = &kTVariant;
    return t;
}
}  // namespace

const Type kTInt = MakeT(TK::Int, "Integer", 32);
const Type kTInt64 = MakeT(TK::Int, "Int64", 64);
const Type kTByte = MakeT(TK::Int, "Byte", 8, true);
const Type kTWord = MakeT(TK::Int, "Word", 16, true);
const Type kTShortInt = MakeT(TK::Int, "ShortInt", 8);
const Type kTSmallInt = MakeT(TK::Int, "SmallInt", 16);
const Type kTCardinal = MakeT(TK::Int, "Cardinal", 32, true);
const Type kTReal = MakeT(TK::Real, "Double");
const Type kTDate = MakeDate();
const Type kTCurrency = MakeCurrency();
const Type kTBool = MakeT(TK::Bool, "Boolean");
const Type kTChar = MakeT(TK::Char, "Char", 8, true);
const Type kTStr = MakeT(TK::Str, "String");
const Type kTVariant = MakeT(TK::Variant, "Variant");
const Type kTVoid = MakeT(TK::Void, "untyped");
const Type kTNil = MakeT(TK::Nil, "Pointer");
const Type kTSetOfByte = MakeSet();
const Type kTOpenVariant = MakeOpenVariant();

const Type* LiteralIntType(int64_t lo, int64_t hi) {
    for (const Type* t : {&kTShortInt, &kTByte, &kTSmallInt, &kTWord, &kTInt, &kTCardinal}) {
        int64_t low, high;
        OrdinalBounds(t, low, high);
        if (lo >= low && hi <= high) return t;
    }
    return &kTInt64;
}

uint8_t VarTypeCodeOf(const Type* t) {
    // A subrange as the first type holding its bounds, as a literal is typed.
    if (t->subrange) t = LiteralIntType(t->lo, t->hi);
    // varShortInt 16, varByte 17, varSmallint 2, varWord 18, varInteger 3, varLongWord 19, varInt64 20
    switch (t->width) {
        case 8:
            return t->is_unsigned ? 17 : 16;
        case 16:
            return t->is_unsigned ? 18 : 2;
        case 32:
            return t->is_unsigned ? 19 : 3;
        default:
            return 20;
    }
}

std::string Upper(std::string_view s) {
    // Names are folded the same whatever locale a library sets: a-z only, as the "C" locale does.
    return AsciiUpperCase(s);
}

int64_t Expr::EvalInt(Frame& f, Rt& rt) { return IntOf(Eval(f, rt), rt); }

int64_t IntOfOther(const Value& v, Rt& rt) {
    if (v.type() == VT::Int) return v.i();
    if (v.type() == VT::Bool) return v.b() ? 1 : 0;
    int64_t r = 0;
    if (!v.ToInt(r) && rt.pending == Pending::None) rt.Raise("EVariantError", "Invalid variant type conversion");
    return r;
}
int64_t OrdOfOther(const Value& v) { return v.type() == VT::Bool ? int64_t(v.b()) : v.AsInt(); }

double Expr::EvalReal(Frame& f, Rt& rt) { return RealOf(Eval(f, rt), rt); }

double RealOfOther(const Value& v, Rt& rt) {
    if (v.type() == VT::Real) return v.d();
    if (v.type() == VT::Int) return double(v.i());
    double r = 0;
    if (!v.ToReal(r) && rt.pending == Pending::None) rt.Raise("EVariantError", "Invalid variant type conversion");
    return r;
}
bool Expr::EvalBool(Frame& f, Rt& rt) { return BoolOf(Eval(f, rt), rt); }

bool BoolOfOther(const Value& v, Rt& rt) {
    if (v.type() == VT::Bool) return v.b();
    bool r = false;
    if (!v.ToBool(r) && rt.pending == Pending::None) rt.Raise("EVariantError", "Invalid variant type conversion");
    return r;
}

// ---------------------------------------------------------------- run-time state

bool Rt::Poll() {
    hook_countdown = hook_interval;
    if (impl->hook && !stop->load(std::memory_order_relaxed)) impl->hook(*engine);
    if (stop->load(std::memory_order_relaxed)) {
        if (pending != Pending::Stop) {
            pending = Pending::Stop;
            exc = Value();
        }
        return true;
    }
    return pending != Pending::None;
}

bool Rt::LineEvent(int line, int col) {
    if (!stop->load(std::memory_order_relaxed)) impl->line_hook(*engine, line, col);
    if (stop->load(std::memory_order_relaxed)) {
        if (pending != Pending::Stop) {
            pending = Pending::Stop;
            exc = Value();
        }
        return true;
    }
    return pending != Pending::None;
}

void Rt::Raise(const char* cls, std::string message) {
    if (pending != Pending::None) return;  // the first error wins
    RaiseObj(impl->MakeException(cls, std::move(message)));
}

void Rt::RaiseObj(Value obj) {
    if (pending == Pending::Stop) return;
    pending = Pending::Raise;
    exc = std::move(obj);
    exc_pos_set = false;
}

void Rt::OutOfMemory() {
    reserve.reset();
    try {
        Raise("EOutOfMemory", "Out of memory");
    } catch (const std::bad_alloc&) {
        // Not even the exception object fits: unwind with none; the run reports it as EOutOfMemory.
        if (pending == Pending::None) {
            pending = Pending::Raise;
            exc = Value();
            exc_pos_set = false;
        }
    }
    reserve.reset(new (std::nothrow) char[kMemoryReserve]);
}

Arena::~Arena() {
    for (Cleanup* c = cleanups_; c; c = c->next) c->destroy(c->obj);  // newest first
    while (blocks_) {
        Block* next = blocks_->next;
        ::operator delete(blocks_);
        blocks_ = next;
    }
}

void* Arena::Allocate(size_t size, size_t align) {
    auto aligned = [&](char* p) {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~(align - 1));
    };
    char* at = cur_ ? aligned(cur_) : nullptr;
    if (!at || at + size > end_) {
        constexpr size_t kLargestBlock = size_t(1) << 20;
        size_t want = std::max(next_block_, sizeof(Block) + size + align);
        next_block_ = std::min(next_block_ * 2, kLargestBlock);
        auto* block = static_cast<Block*>(::operator new(want));
        block->next = blocks_;
        blocks_ = block;
        cur_ = reinterpret_cast<char*>(block + 1);
        end_ = reinterpret_cast<char*>(block) + want;
        at = aligned(cur_);
    }
    cur_ = at + size;
    return at;
}

bool Arena::UndoLast(const void* obj) {
    if (!obj || obj != last_) return false;
    if (cleanups_ && cleanups_->obj == obj) {
        cleanups_->destroy(cleanups_->obj);
        cleanups_ = cleanups_->next;
    }
    cur_ = last_start_;
    last_ = nullptr;
    return true;
}

ValueStack::ValueStack(size_t capacity)
    : cells_(static_cast<Value*>(::operator new(capacity * sizeof(Value)))), capacity_(capacity) {}

ValueStack::~ValueStack() {
    std::destroy_n(cells_, ready_);
    ::operator delete(cells_);
}

bool ValueStack::Grow(size_t top) {
    if (top > capacity_) return false;
    // A few pages at a time: a deep recursion grows it in steps, a shallow run never goes far.
    constexpr size_t kStep = 1024;
    size_t to = std::min(capacity_, (top + kStep - 1) / kStep * kStep);
    std::uninitialized_default_construct(cells_ + ready_, cells_ + to);
    ready_ = to;
    return true;
}

size_t NativeStackBudget(size_t configured) {
    // The thread's stack is asked for once: for the main thread the C library reads
    // /proc/self/maps to answer, which would dominate hosts that call in once per row.
    thread_local void* addr = nullptr;
    thread_local bool asked = false;
    if (!asked) {
        asked = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) != 0) addr = nullptr;
            pthread_attr_destroy(&attr);
        }
    }
    size_t budget = 512 * 1024;
    if (addr) {
        char here;
        size_t remaining = size_t(&here - static_cast<char*>(addr));
        // Leave room for host calls and the C library below the deepest script frame.
        budget = remaining > 256 * 1024 ? remaining - 192 * 1024 : remaining / 2;
        budget = budget / 4 * 3;
    }
    if (configured) budget = std::min(budget, configured);
    return budget;
}

bool OrdinalBounds(const Type* t, int64_t& lo, int64_t& hi) {
    if (t->subrange || t->k == TK::Enum) {
        lo = t->lo;
        hi = t->hi;
        return true;
    }
    switch (t->k) {
        case TK::Bool:
            lo = 0;
            hi = 1;
            return true;
        case TK::Char:
            lo = 0;
            hi = 255;
            return true;
        case TK::Int:
            if (t->width >= 64) {
                lo = INT64_MIN;
                hi = INT64_MAX;
            } else if (t->is_unsigned) {
                lo = 0;
                hi = (int64_t(1) << t->width) - 1;
            } else {
                lo = -(int64_t(1) << (t->width - 1));
                hi = (int64_t(1) << (t->width - 1)) - 1;
            }
            return true;
        default:
            return false;
    }
}

Value DefaultValue(const Type* t) {
    switch (t->k) {
        case TK::Int:
        case TK::Char:
        case TK::Enum:
            return Value(int64_t(0));
        case TK::Real: {
            if (t->is_currency) return Value::CurrencyScaled(0);
            Value v(0.0);
            if (t->is_date) v.set_sub(Value::kSubDate);
            return v;
        }
        case TK::Bool:
            return Value(false);
        case TK::Class:
        case TK::Nil:
            return Value::Object(0);
        case TK::Set:
            return Value::Set(new SetRep);
        case TK::Array: {
            std::unique_ptr<ArrRep> a(new ArrRep);
            a->low = t->lo;
            const size_t n = size_t(t->hi - t->lo + 1);
            const TK elem = t->elem->k;
            if (elem == TK::Set || elem == TK::Array || elem == TK::DynArray) {
                // Each element gets a payload of its own.
                a->items.reserve(n);
                for (size_t i = 0; i < n; ++i) a->items.push_back(DefaultValue(t->elem));
            } else {
                a->items.assign(n, DefaultValue(t->elem));
            }
            return Value::Array(a.release());
        }
        case TK::DynArray:
            return Value::Array(new ArrRep);
        default:
            return Value();  // strings: Empty stands for ''
    }
}

namespace {
// Nesting below which an array copy looks for elements that calls hold: deeper ones stay shared
// (the walk is recursive, and arrays nest as deep as a script makes them).
constexpr int kPinnedCopyDepth = 64;

bool HoldsPinned(const ArrRep& a, int depth) {
    for (const Value& item : a.items)
        if (item.type() == VT::Arr && (item.arr()->pins || (depth > 0 && HoldsPinned(*item.arr(), depth - 1))))
            return true;
    return false;
}

ArrRep* CopyItems(const ArrRep& a, int64_t low, int depth) {
    std::unique_ptr<ArrRep> copy(new ArrRep{1, low, a.variant_array, a.items, a.bounds});
    if (depth > 0)
        for (Value& item : copy->items)
            if (item.type() == VT::Arr && (item.arr()->pins || HoldsPinned(*item.arr(), depth - 1)))
                item = Value::Array(CopyItems(*item.arr(), item.arr()->low, depth - 1));
    return copy.release();
}
}  // namespace

ArrRep* CopyArrayRep(Rt& rt, const ArrRep& a, int64_t low) {
    return CopyItems(a, low, rt.pinned_arrays ? kPinnedCopyDepth : 0);
}

Frame* StaticLinkFor(const Proc* callee, Frame& caller, int caller_depth) {
    int hops = caller_depth - callee->depth + 1;
    Frame* fr = &caller;
    for (int i = 0; i < hops && fr; ++i) fr = fr->parent;
    return fr;
}

void Proc::MakeFrameTemplate() {
    // A body of one statement runs as its block would run it, without the block's own call.
    auto* block = NodeAs<Block>(body);
    run = block && block->body.size() == 1 ? block->body[0] : body;
    slot_init.clear();
    fresh_slots.clear();
    for (size_t i = 0; i < slot_types.size(); ++i) {
        const Type* t = slot_types[i];
        // Sets and arrays get a payload of their own in every call; every other default is a
        // plain value that a call copies.
        bool fresh = t->k == TK::Set || t->k == TK::Array || t->k == TK::DynArray;
        slot_init.push_back(fresh ? Value() : DefaultValue(t));
        assert(!slot_init.back().IsCounted());
        if (fresh) fresh_slots.push_back(int(i));
    }
    any_fresh = !fresh_slots.empty();
}

namespace {
// Empties a frame's slots; the first N (the arguments, when their count is known) one by one.
template <int N>
[[gnu::always_inline]] inline void ClearSlots(Value* base, int nslots) {
    int i = 0;
    if constexpr (N > 0) {
#pragma GCC unroll 4
        for (; i < N; ++i) base[i].Clear();
    }
    for (; i < nslots; ++i) base[i].Clear();
}

// A call's frame: the callee's slots past its arguments filled from its template on entry, every
// slot emptied on exit; take(result slot, or null for a procedure) reads the result in between.
// The caller raises the stack over the slots from saved_sp; the frame leaves it at saved_sp. N is
// nargs when the caller knows it when compiled, -1 otherwise.
template <int N, class Take>
[[gnu::always_inline]] inline auto RunFrame(const Proc* p, Frame* static_link, Rt& rt, Value* base, size_t saved_sp,
                                            int nargs, Take&& take) {
    if constexpr (N >= 0) nargs = N;
    const int nslots = p->nslots;
    try {
        // The slots are Empty (a frame empties them when it ends) and the template's values carry
        // no count.
        const Value* init = p->slot_init.data() + nargs;
        for (Value *cell = base + nargs, *end = base + nslots; cell < end; ++cell, ++init) cell->SetUncounted(*init);
        if (p->any_fresh)
            for (int i : p->fresh_slots)
                if (i >= nargs) base[i] = DefaultValue(p->slot_types[size_t(i)]);
    } catch (...) {
        // No memory for the locals: the slots are left empty for the caller's unwinding.
        ClearSlots<N>(base, nslots);
        rt.sp = saved_sp;
        throw;
    }
    Frame nf{base, static_link, rt.globals};
    RunStatement(p->run, nf, rt);
    const int r = p->result_slot;
    auto result = take(r >= 0 ? &base[r] : nullptr);
    ClearSlots<N>(base, nslots);
    rt.sp = saved_sp;
    return result;
}

Value TakeValue(Value* result) { return result ? std::move(*result) : Value(); }
int64_t TakeInt(Value* result) {
    if (!result) return 0;
    return OrdOf(*result);
}
// A function's real result; a conversion error is raised in rt.
struct TakeReal {
    Rt& rt;
    double operator()(Value* result) const { return result ? RealOf(*result, rt) : 0; }
};
}  // namespace

Value RunProc(const Proc* p, Frame* static_link, Rt& rt, Value* base, int nargs) {
    size_t saved_sp = rt.sp;
    rt.sp += size_t(p->nslots);
    return RunFrame<-1>(p, static_link, rt, base, saved_sp, nargs, TakeValue);
}

namespace {
// Whether a var argument that is no variable of its parameter's type is among args.
bool WritesBack(const std::vector<ArgSpec>& args) {
    for (const ArgSpec& a : args)
        if (a.by_ref && (!a.stable || a.cell)) return true;
    return false;
}
}  // namespace

void ScriptCall::PlanArguments(int first_script_global) {
    copy_back_args = WritesBack(args);
    for (ArgSpec& a : args) {
        a.pass = ArgPass::Value;
        if (a.by_ref) {
            if (a.stable && !a.cell) a.pass = ArgPass::Ref;
            continue;
        }
        // An integer variable, constant, operator or script function of the script holds or gives
        // an Int value; read as an integer it needs no Value on the way. (A host's variable holds
        // what the host put there: it goes as its Value.)
        if (a.expr->type->k != TK::Int) continue;
        // A value wrapped to a narrower parameter: to Integer's 32 bits in place when it is a
        // variable plus or minus a constant, else by its wrapping node.
        const Expr* e = a.expr;
        const bool wrapped = e->kind == NodeKind::WrapInt;
        if (wrapped) {
            a.pass = ArgPass::Int;
            if (e->type->width != 32 || e->type->is_unsigned) continue;
            e = static_cast<const WrapInt*>(e)->a;
        }
        a.operand = IntOperand::Of(e);
        if (a.operand.from == IntOperand::From::Const && !wrapped)
            a.pass = ArgPass::IntConst;
        else if (!wrapped && (a.operand.from == IntOperand::From::Local ||
                              (a.operand.from == IntOperand::From::Global && a.operand.slot >= first_script_global)))
            a.pass = ArgPass::IntSlot;
        else if (auto* bin = NodeAs<const IntBinNode>(e); bin && (bin->op == Op::Add || bin->op == Op::Sub) &&
                                                          IntOperand::Of(bin->a).IsSlot() &&
                                                          IntOperand::Of(bin->b).from == IntOperand::From::Const) {
            // n - 1, i + 2: the operator is worked out here, without the node's call.
            const int64_t c = IntOperand::Of(bin->b).value;
            a.operand = IntOperand::Of(bin->a);
            a.operand.value = bin->op == Op::Add ? c : WSub(0, c);
            a.pass = wrapped ? ArgPass::IntSlotAdd32 : ArgPass::IntSlotAdd;
        } else if (a.expr->kind == NodeKind::IntBin || a.expr->kind == NodeKind::ScriptCall)
            a.pass = ArgPass::Int;
    }
}

template <int N, class Take>
[[gnu::always_inline]] inline auto ScriptCall::CallByValue(Frame& f, Rt& rt, Take&& take) -> decltype(take(nullptr)) {
    if (rt.Tick()) return take(nullptr);
    const Proc* p = proc;
    const size_t saved_sp = rt.sp;
    if (!rt.StackRoom(saved_sp + size_t(p->nslots) + 1) || rt.StackExhausted()) {
        rt.Raise("EStackOverflow", "Stack overflow");
        return take(nullptr);
    }
    Value* base = rt.stack + saved_sp;
    // Arguments are evaluated into the callee's slots, above the caller's live slots; the stack
    // stays raised over them until the callee's frame ends.
    rt.sp = saved_sp + size_t(p->nslots);
    const ArgSpec* arg = args.data();
    const size_t nargs = N >= 0 ? size_t(N) : args.size();
    size_t i = 0;
    try {
#pragma GCC unroll 4
        for (; i < nargs; ++i) {
            const ArgSpec& a = arg[i];
            // The callee's cells are Empty (cells above the running frames are): an integer or a
            // reference is put in without a look at what they held. Only what runs a node or
            // converts a value can raise.
            switch (a.pass) {
                case ArgPass::IntConst:
                    base[i].InitInt(a.operand.value);
                    continue;
                case ArgPass::IntSlot: {
                    const Value& v = *a.operand.Slot(f, rt);
                    if (v.type() == VT::Int) {
                        base[i].InitInt(v.i());
                        continue;
                    }
                    base[i].InitInt(IntOfOther(v, rt));
                    break;
                }
                case ArgPass::IntSlotAdd: {
                    const Value& v = *a.operand.Slot(f, rt);
                    if (v.type() == VT::Int) {
                        base[i].InitInt(WAdd(v.i(), a.operand.value));
                        continue;
                    }
                    base[i].InitInt(a.expr->EvalInt(f, rt));
                    break;
                }
                case ArgPass::IntSlotAdd32: {
                    const Value& v = *a.operand.Slot(f, rt);
                    if (v.type() == VT::Int) {
                        base[i].InitInt(int32_t(uint32_t(uint64_t(v.i()) + uint64_t(a.operand.value))));
                        continue;
                    }
                    base[i].InitInt(a.expr->EvalInt(f, rt));  // the wrapping node
                    break;
                }
                case ArgPass::Ref:
                    base[i].InitRef(a.expr->Ptr(f, rt));
                    break;
                case ArgPass::Int:
                    base[i].InitInt(a.expr->EvalInt(f, rt));
                    break;
                default:
                    base[i] = a.expr->Eval(f, rt);
                    break;
            }
            if (rt.pending != Pending::None) break;
        }
    } catch (...) {
        for (size_t k = 0; k <= i && k < nargs; ++k) base[k].Clear();
        rt.sp = saved_sp;
        throw;
    }
    if (i < nargs) {
        for (size_t k = 0; k <= i; ++k) base[k].Clear();
        rt.sp = saved_sp;
        return take(nullptr);
    }
    // Mostly a top-level routine called from another: one frame up.
    Frame* link = f.parent;
    if (link_hops != 1) {
        link = &f;
        for (int hop = 0; hop < link_hops && link; ++hop) link = link->parent;
    }
    return RunFrame<N>(p, link, rt, base, saved_sp, int(nargs), take);
}

namespace {
// A call of N arguments, none written back: the argument loop unrolled, so that each argument
// has branches of its own.
template <int N>
struct ScriptCallOf final : ScriptCall {
    using ScriptCall::ScriptCall;
    Value Eval(Frame& f, Rt& rt) override { return CallByValue<N>(f, rt, TakeValue); }
    int64_t EvalInt(Frame& f, Rt& rt) override { return CallByValue<N>(f, rt, TakeInt); }
    double EvalReal(Frame& f, Rt& rt) override { return CallByValue<N>(f, rt, TakeReal{rt}); }
};

// The node for a call of n arguments (-1: written back): one of its own for up to N.
template <int N>
ScriptCall* MakeCall(Program& prog, int n, int line, int col, const Proc* p, int depth, std::vector<ArgSpec>& args) {
    if (n == N) return prog.Make<ScriptCallOf<N>>(line, col, p, depth, std::move(args));
    if constexpr (N > 0)
        return MakeCall<N - 1>(prog, n, line, col, p, depth, args);
    else
        return prog.Make<ScriptCall>(line, col, p, depth, std::move(args));
}
}  // namespace

ScriptCall* ScriptCall::Make(Program& prog, int line, int col, const Proc* p, int depth, std::vector<ArgSpec> args,
                             int first_script_global) {
    ScriptCall* c = MakeCall<4>(prog, WritesBack(args) ? -1 : int(args.size()), line, col, p, depth, args);
    c->PlanArguments(first_script_global);
    return c;
}

int64_t ScriptCall::EvalInt(Frame& f, Rt& rt) {
    if (!copy_back_args) return CallByValue<-1>(f, rt, TakeInt);
    return OrdOf(Eval(f, rt));
}

double ScriptCall::EvalReal(Frame& f, Rt& rt) {
    if (!copy_back_args) return CallByValue<-1>(f, rt, TakeReal{rt});
    return RealOf(Eval(f, rt), rt);
}

Value ScriptCall::Eval(Frame& f, Rt& rt) {
    if (!copy_back_args) return CallByValue<-1>(f, rt, TakeValue);
    return CallWithPlaces(f, rt);
}

namespace {
// Where a var argument lives, fixed when the call is made: its index expressions run once, and a
// later change of their variables does not move it.
struct VarPlace {
    Value* at = nullptr;       // the variable or element (for a character: the text)
    ArrRep* holder = nullptr;  // the array the element is in, kept by the call
    int64_t char_pos = 0;      // a character of the text (1-based), or 0
};

// The places of a call's var arguments and the cells of those that go through one (each place
// once, so that two var parameters given the same place share it). The arrays the places are in
// are kept until the call is over, however it ends.
class VarArgs {
public:
    // Nothing is made before the first var argument: most native calls have none.
    VarArgs(Rt& rt, size_t count) : rt_(rt), count_(count) {}
    VarArgs(const VarArgs&) = delete;
    VarArgs& operator=(const VarArgs&) = delete;
    ~VarArgs() {
        if (held_) LetGo();
    }

    // Fixes the place of var argument e (kept for Found); false when that raised.
    bool Find(Expr* e, Frame& f, VarPlace& place) {
        place = VarPlace();
        if (auto* ch = NodeAs<StrIndex>(e)) {
            const int64_t pos = ch->index->EvalInt(f, rt_);
            if (rt_.pending != Pending::None || !Find(ch->base, f, place)) return false;
            held_->found.pop_back();  // the text is no argument of its own
            if (pos < 1 || uint64_t(pos) > StrOf(*place.at).size()) {
                rt_.Raise("ERangeError", "Range check error");
                return false;
            }
            place.holder = nullptr;  // the text's array, if any, is kept already
            place.char_pos = pos;
        } else if (auto* element = NodeAs<ArrayIndex>(e)) {
            place.at = element->HeldCell(f, rt_, place.holder);
        } else {
            place.at = e->Ptr(f, rt_);
        }
        if (!place.at) return false;
        if (place.at->type() == VT::Ref) place.at = place.at->ref();
        Held& held = Holding();
        if (place.holder) {
            held.holders.push_back(place.holder);
            Value::Pin(place.holder);
            ++rt_.pinned_arrays;
        }
        held.found.push_back(place);
        return true;
    }
    // The place of the k-th var argument found.
    const VarPlace& Found(size_t k) const { return held_->found[k]; }
    // The value at a place: a character as its code.
    static Value Read(const VarPlace& p) {
        if (p.char_pos) return Value(int64_t(static_cast<unsigned char>(StrOf(*p.at)[size_t(p.char_pos - 1)])));
        return *p.at;
    }
    // Stores at a place; a character whose text has become shorter is not stored, and the
    // elements of an array go into a static array as its own (which keeps its numbering).
    static void Store(const VarPlace& p, const Type* t, Value v) {
        if (!p.char_pos) {
            if (t->k == TK::Array && v.type() == VT::Arr && p.at->type() == VT::Arr &&
                p.at->arr()->items.size() == v.arr()->items.size())
                p.at->MutableArr()->items = v.arr()->items;
            else
                *p.at = std::move(v);
            return;
        }
        if (p.at->type() != VT::Str || uint64_t(p.char_pos) > p.at->s().size()) return;
        const std::string& text = StrOf(v);
        p.at->MutableStr()[size_t(p.char_pos - 1)] = v.type() == VT::Int ? char(v.i()) : text.empty() ? '\0' : text[0];
    }

    // The parameter's reference for var argument a of a script call: the element itself, or a
    // cell of the parameter's type; null when finding it raised.
    Value* Bind(const ArgSpec& a, Frame& f) {
        VarPlace place;
        if (!Find(a.expr, f, place)) return nullptr;
        if (!a.cell && !place.char_pos) return place.at;
        std::vector<Cell>& cells = held_->cells;
        for (Cell& c : cells)
            if (c.place.at == place.at && c.place.char_pos == place.char_pos) return &c.value;
        Value v = Read(place);
        const Type* from = a.expr->type;
        if (a.param->k == TK::Variant) {
            // As a Variant holds a typed value: a character as text, a String never Empty.
            if (from->k == TK::Char) v = Value(std::string(1, char(v.AsInt())));
            if (from->k == TK::Str && v.type() != VT::Str) v = Value(std::string());
        } else if (a.param->k == TK::OpenArray) {
            if (v.type() == VT::Arr) v = Value::Array(CopyArrayRep(rt_, *v.arr(), 0));
        } else if (a.param->k == TK::Int) {
            Value c;
            if (!ConvertTo(rt_, v, a.param, c)) return nullptr;
            v = std::move(c);
        }
        cells.push_back({place, from, std::move(v)});
        return &cells.back().value;
    }
    // Writes the cells back to their places, converted to the places' types; not when the run
    // was stopped.
    void WriteCells() {
        if (!held_ || rt_.pending == Pending::Stop) return;
        for (Cell& c : held_->cells) {
            Value v = c.value;
            const Type* t = c.target;
            if (t->k == TK::Char) {
                if (v.type() != VT::Int) v = Value(int64_t(StrOf(v).empty() ? 0 : (unsigned char)StrOf(v)[0]));
            } else if (t->k != TK::Variant) {
                Value converted;
                if (!ConvertTo(rt_, v, t, converted)) return;
                v = std::move(converted);
            }
            Store(c.place, t, std::move(v));
        }
    }

private:
    struct Cell {
        VarPlace place;
        const Type* target;  // the type of the place
        Value value;
    };
    struct Held {
        std::vector<ArrRep*> holders;
        std::vector<VarPlace> found;
        std::vector<Cell> cells;
    };
    [[gnu::noinline]] void LetGo() {
        for (ArrRep* a : held_->holders) {
            Value::Unpin(a);
            --rt_.pinned_arrays;
        }
    }
    Held& Holding() {
        if (!held_) {
            held_ = std::make_unique<Held>();
            held_->holders.reserve(count_);
            held_->found.reserve(count_);
            held_->cells.reserve(count_);  // the cells never move: parameters point at them
        }
        return *held_;
    }
    Rt& rt_;
    size_t count_;
    std::unique_ptr<Held> held_;
};
}  // namespace

Value ScriptCall::CallWithPlaces(Frame& f, Rt& rt) {
    if (rt.Tick()) return Value();
    const Proc* p = proc;
    if (!rt.StackRoom(rt.sp + size_t(p->nslots) + 1) || rt.StackExhausted()) {
        rt.Raise("EStackOverflow", "Stack overflow");
        return Value();
    }
    Value* base = rt.stack + rt.sp;
    // Arguments are evaluated into the callee's slots, above the caller's live slots.
    size_t saved_sp = rt.sp;
    rt.sp += size_t(p->nslots);
    VarArgs places(rt, args.size());
    auto drop_args = [&] {
        for (size_t k = 0; k < args.size(); ++k) base[k] = Value();
        rt.sp = saved_sp;
    };
    try {
        for (size_t i = 0; i < args.size(); ++i) {
            const ArgSpec& a = args[i];
            if (a.pass == ArgPass::Ref)
                base[i] = Value::RefTo(a.expr->Ptr(f, rt));
            else if (!a.by_ref)
                base[i] = a.expr->Eval(f, rt);
            else if (Value* at = places.Bind(a, f))
                base[i] = Value::RefTo(at);
            if (rt.pending != Pending::None) {
                drop_args();
                return Value();
            }
        }
    } catch (...) {
        drop_args();  // the statement around the call raises EOutOfMemory
        throw;
    }
    rt.sp = saved_sp;
    Frame* link = StaticLinkFor(p, f, caller_depth);
    Value r = RunProc(p, link, rt, base, int(args.size()));
    // What the routine wrote before it raised stays written, as it does in a variable.
    places.WriteCells();
    return r;
}

// ---------------------------------------------------------------- native calls

namespace {
void ReportHostError(Rt& rt, const std::string& cls, const std::string& msg, const ExceptionDetails& details = {}) {
    if (rt.pending != Pending::None) return;
    rt.RaiseObj(rt.impl->MakeException(cls, msg, details));
}

// The argument values of a native call: the first few without an allocation of their own.
class ArgValues {
public:
    ArgValues() = default;
    ArgValues(const ArgValues&) = delete;
    ArgValues& operator=(const ArgValues&) = delete;
    Value* data() { return spilled_ ? more_.data() : inline_; }
    size_t size() const { return size_; }
    Value& operator[](size_t i) { return data()[i]; }
    Value* begin() { return data(); }
    Value* end() { return data() + size_; }
    void resize(size_t n) {  // from empty
        if (n > kInline) {
            spilled_ = true;
            more_.resize(n);
        }
        size_ = n;
    }
    void push_back(Value v) {
        if (!spilled_ && size_ == kInline) {
            more_.reserve(kInline * 2);
            for (Value& x : inline_) more_.push_back(std::move(x));
            spilled_ = true;
        }
        if (spilled_)
            more_.push_back(std::move(v));
        else
            inline_[size_] = std::move(v);
        ++size_;
    }
    void pop_back() {
        --size_;
        if (spilled_)
            more_.pop_back();
        else
            inline_[size_].Clear();
    }

private:
    static constexpr size_t kInline = 6;
    Value inline_[kInline];
    std::vector<Value> more_;  // every value, once there are more than kInline
    bool spilled_ = false;
    size_t size_ = 0;
};

// A var argument of a native call as its handler reads it, from the place `places` fixes (made
// at the first var argument of the call) and keeps for the write-back.
[[gnu::noinline]] bool ReadVarArgument(const ArgSpec& a, Frame& f, Rt& rt, std::optional<VarArgs>& places, size_t count,
                                       Value& v) {
    if (!places) places.emplace(rt, count);
    VarPlace place;
    if (!places->Find(a.expr, f, place)) return false;
    v = VarArgs::Read(place);
    if (a.expr->type->k == TK::Char) v = Value(std::string(1, char(v.AsInt())));
    if (a.expr->type->k == TK::Str && v.type() != VT::Str) v = Value(std::string());
    return true;
}

// Evaluates arguments into vals; var arguments are read from their places (ReadVarArgument).
bool EvalArgs(std::vector<ArgSpec>& args, Frame& f, Rt& rt, ArgValues& vals, std::optional<VarArgs>& places) {
    const size_t n = args.size();
    vals.resize(n);
    Value* out = vals.data();
    for (size_t i = 0; i < n; ++i) {
        const ArgSpec& a = args[i];
        Value& v = out[i];
        if (!a.by_ref) {
            v = a.expr->Eval(f, rt);
            if (v.type() == VT::Ref) v = Value(*v.ref());
        } else if (!ReadVarArgument(a, f, rt, places, n, v)) {
            return false;
        }
        if (rt.pending != Pending::None) return false;
    }
    return true;
}

// The var arguments' new values into their places, converted to the places' types.
void WriteBack(std::vector<ArgSpec>& args, Rt& rt, ArgValues& vals, VarArgs& places) {
    size_t k = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!args[i].by_ref) continue;
        const Type* t = args[i].expr->type;
        Value v = vals[i];
        if (t->k != TK::Variant) {
            Value c;
            if (!ConvertTo(rt, v, t, c)) return;
            v = std::move(c);
        }
        if (t->k == TK::Int) v = Value(WrapStore(v.i(), t));
        VarArgs::Store(places.Found(k++), t, std::move(v));
    }
}

template <class Fn>
void Guarded(Rt& rt, Fn&& fn) {
    try {
        fn();
    } catch (const ScriptError& e) {
        ReportHostError(rt, e.class_name(), e.message(), e.details());
    } catch (const orvix::Exception& e) {
        ReportHostError(rt, e.ClassName(), e.Message());
    } catch (const std::bad_alloc&) {
        rt.OutOfMemory();
    } catch (const std::length_error&) {
        rt.OutOfMemory();
    } catch (const std::exception& e) {
        ReportHostError(rt, "Exception", e.what());
    }
}
// A member or function of the engine's own library; a text it makes is held to the script's limit.
template <class Fn>
void RunBuiltin(Rt& rt, const Value& result, Fn&& fn) {
    Guarded(rt, fn);
    if (result.type() == VT::Str) rt.TextFits(result.s().size());
}

// A host handler sees Variants: the arguments go out converted, var arguments (those of `specs`
// passed by reference) and the result come back converted.
void CallHost(Rt& rt, const CallHandler& handler, const std::string& name, const std::string& spelled,
              const Value& self, const ClassInfo* cls, ArgValues& vals, const std::vector<ArgSpec>* specs,
              Value& result) {
    Call call{*rt.engine, name, spelled, self, cls, {}, {}};
    Guarded(rt, [&] {
        call.args.reserve(vals.size());
        for (const Value& v : vals) call.args.push_back(VariantOf(v));
        handler(call);
        if (specs)
            for (size_t i = 0; i < vals.size() && i < call.args.size() && i < specs->size(); ++i)
                if ((*specs)[i].by_ref) vals[i] = ValueOf(std::move(call.args[i]));
        result = ValueOf(std::move(call.result));
    });
}
}  // namespace

namespace {
[[gnu::noinline]] Value ConvertedOther(Rt& rt, const Value& result, const Type* type) {
    Value c;
    if (!ConvertTo(rt, result, type, c)) return Value();
    return c;
}
// A result as its declared type: a text or an Integer that is one already as it is, without the
// conversion's copy.
[[gnu::always_inline]] inline Value Converted(Rt& rt, Value&& result, const Type* type) {
    if (type->k == TK::Str && type->max_length == 0 && result.type() == VT::Str) return std::move(result);
    if (type->k == TK::Int && result.type() == VT::Int) return Value(WrapStore(result.i(), type));
    return ConvertedOther(rt, result, type);
}

// The arguments of an engine function or member given a few, all by value (Pos(';', s),
// list.Strings[i]): worked out into vals, without the general call's argument list.
constexpr size_t kFewArgs = 3;
bool FewValueArgs(const std::vector<ArgSpec>& args, size_t room) {
    return args.size() <= room && std::none_of(args.begin(), args.end(), [](const ArgSpec& a) { return a.by_ref; });
}
[[gnu::always_inline]] inline bool EvalFewArgs(const std::vector<ArgSpec>& args, Frame& f, Rt& rt, Value* vals) {
    for (size_t i = 0; i < args.size(); ++i) {
        vals[i] = args[i].expr->Eval(f, rt);
        if (vals[i].type() == VT::Ref) vals[i] = Value(*vals[i].ref());
        if (rt.pending != Pending::None) return false;
    }
    return true;
}
}  // namespace

void NativeCallExpr::Plan() { few_args = fn->builtin && FewValueArgs(args, kFewArgs); }
// An indexed property's write passes its value after the indexes.
void MethodCall::Plan() { few_args = FewValueArgs(args, kFewArgs - 1); }

Value NativeCallExpr::Eval(Frame& f, Rt& rt) {
    Value result;
    if (few_args) {
        Value vals[kFewArgs];
        if (!EvalFewArgs(args, f, rt, vals)) return Value();
        RunBuiltin(rt, result, [&] { fn->builtin(rt, vals, result); });
        if (rt.pending != Pending::None) return Value();
        return Result(rt, std::move(result));
    }
    ArgValues vals;
    std::optional<VarArgs> places;
    if (!EvalArgs(args, f, rt, vals, places)) return Value();
    if (fn->builtin) {
        RunBuiltin(rt, result, [&] { fn->builtin(rt, vals.data(), result); });
    } else {
        CallHost(rt, fn->handler, fn->upper, spelled, Value(), nullptr, vals, &args, result);
    }
    if (rt.pending != Pending::None) return Value();
    if (places) WriteBack(args, rt, vals, *places);
    return Result(rt, std::move(result));
}

Value NativeCallExpr::Result(Rt& rt, Value&& result) const {
    // A host that sets no result for an object-typed function answers nil, as a Delphi function
    // leaves its object result nil; Empty would compare unequal to nil. A Null the host sets stays
    // Null, as a Variant result does in the scripts these functions were written for.
    if (type->k == TK::Class && result.type() == VT::Empty) return Value::Object(0);
    if (type->k == TK::Class && result.IsNull()) return std::move(result);
    if (type->k != TK::Void && type->k != TK::Variant && result.type() != VT::Empty)
        return Converted(rt, std::move(result), type);
    if (type->k == TK::Variant && result.type() == VT::Ref) return *result.ref();
    return std::move(result);
}

namespace {
// A native method's result as its declared type.
[[gnu::always_inline]] inline Value BuiltinResult(Rt& rt, Value&& result, const Type* type) {
    if (type->k == TK::Void || type->k == TK::Variant) return std::move(result);
    if (result.type() == VT::Empty) return DefaultValue(type);
    return Converted(rt, std::move(result), type);
}

// Why an object cannot receive a call: raised, out of the call's way.
[[gnu::noinline, gnu::cold]] void NoReceiver(Rt& rt, const Value& obj, const ObjEntry* e, const ClassInfo* need) {
    if (obj.type() != VT::Obj || obj.obj() == 0)
        rt.Raise("EAccessViolation", "Access violation: object is nil");
    else if (!e)
        rt.Raise("EAccessViolation", "Access violation: object was freed");
    else
        rt.Raise("EInvalidCast", "Invalid class typecast: " + e->cls->name + " is not " + need->name);
}

// Resolves the receiver: a live object of the member's class.
[[gnu::always_inline]] inline const ObjEntry* Receiver(Rt& rt, const Value& obj, const ClassInfo* need) {
    const ObjEntry* e = rt.impl->Lookup(obj);
    if (e && (!need || e->cls->IsA(need))) [[likely]]
        return e;
    NoReceiver(rt, obj, e, need);
    return nullptr;
}
}  // namespace

// Inline in Eval: a list's Strings[i] or Count is mostly this call's own cost.
[[gnu::always_inline]] inline Value MethodCall::CallBuiltin(Value& self, const Member* m, Frame& f, Rt& rt) {
    Value vals[kFewArgs];
    const size_t n = args.size();
    if (!EvalFewArgs(args, f, rt, vals)) return Value();
    Value result;
    if (set_value) {
        vals[n] = set_value->Eval(f, rt);
        if (rt.pending != Pending::None) return Value();
        Guarded(rt, [&] { m->builtin_set(rt, self, vals, result); });
    } else {
        RunBuiltin(rt, result, [&] { m->builtin(rt, self, vals, result); });
    }
    if (rt.pending != Pending::None) return Value();
    return BuiltinResult(rt, std::move(result), type);
}

Value MethodCall::Eval(Frame& f, Rt& rt) {
    Value self;
    const Member* m = member;
    if (object) {
        self = object->Eval(f, rt);
        if (rt.pending != Pending::None) return Value();
        if (self.type() == VT::Ref) self = *self.ref();
        // Free on nil is allowed.
        if (self.type() == VT::Obj && self.obj() == 0 && m->builtin && m->upper == "FREE") return Value();
        const ObjEntry* e = Receiver(rt, self, m->owner);
        if (!e) return Value();
        if (runtime) {
            const Member* rm = e->cls->impl->Find(member_upper);
            if (rm && rm->kind == m->kind) m = rm;
        }
    }
    if (object && m->builtin && (!set_value || m->builtin_set) && few_args) return CallBuiltin(self, m, f, rt);
    ArgValues vals;
    std::optional<VarArgs> places;
    if (!EvalArgs(args, f, rt, vals, places)) return Value();
    if (set_value) {
        vals.push_back(set_value->Eval(f, rt));
        if (rt.pending != Pending::None) return Value();
    }
    bool is_ctor = m->kind == MemberKind::Constructor && !object;
    if (is_ctor) {
        self = rt.impl->NewObject(ctor_cls, nullptr);
    }
    Value result;
    if (set_value && m->builtin_set) {
        Guarded(rt, [&] { m->builtin_set(rt, self, vals.data(), result); });
    } else if (m->builtin) {
        RunBuiltin(rt, result, [&] { m->builtin(rt, self, vals.data(), result); });
    } else if (m->handler) {
        CallHost(rt, m->handler, m->kind == MemberKind::Indexed ? upper_name : m->upper, spelled, self, m->owner, vals,
                 &args, result);
    }
    if (is_ctor) {
        if (rt.pending != Pending::None) {
            rt.impl->self->FreeObject(self);
            return Value();
        }
        if (ctor_cls->impl->after_create)
            Guarded(rt, [&] { ctor_cls->impl->after_create(*rt.engine, self); });
        else
            for (const ClassInfo* c = ctor_cls->parent; c; c = c->parent)
                if (c->impl->after_create) {
                    Guarded(rt, [&] { c->impl->after_create(*rt.engine, self); });
                    break;
                }
        return self;
    }
    if (rt.pending != Pending::None) return Value();
    if (set_value) vals.pop_back();
    if (places) WriteBack(args, rt, vals, *places);
    return BuiltinResult(rt, std::move(result), type);
}

Value PropGet::Eval(Frame& f, Rt& rt) {
    Value self = object->Eval(f, rt);
    if (rt.pending != Pending::None) return Value();
    const ObjEntry* e = Receiver(rt, self, member->owner);
    if (!e) return Value();
    const Member* m = member;
    if (runtime) {
        const Member* rm = e->cls->impl->Find(member_upper);
        if (rm && rm->kind == m->kind) m = rm;
    }
    if (m->kind == MemberKind::Event) {
        auto it = rt.impl->events.find({ObjectNumberOf(self.obj()), m->upper});
        return it == rt.impl->events.end() ? Value::Null() : Value(it->second.proc->name);
    }
    Value result;
    if (m->builtin) {
        RunBuiltin(rt, result, [&] { m->builtin(rt, self, nullptr, result); });
    } else if (m->getter) {
        Guarded(rt, [&] { result = ValueOf(m->getter(*rt.engine, self, *m->owner, m->upper)); });
    }
    if (rt.pending != Pending::None) return Value();
    if (type->k != TK::Variant) {
        if (type->k == TK::Int && result.type() == VT::Int) return Value(WrapStore(result.i(), type));
        if (result.type() == VT::Empty || result.type() == VT::Null) return DefaultValue(type);
        Value c;
        if (!ConvertTo(rt, result, type, c)) return Value();
        return c;
    }
    return result;
}

Flow PropSet::Exec(Frame& f, Rt& rt) {
    Value self = object->Eval(f, rt);
    if (rt.pending != Pending::None) return Checked(rt, this);
    const ObjEntry* e = Receiver(rt, self, member ? member->owner : nullptr);
    if (!e) return Checked(rt, this);
    const Member* m = member;
    if (runtime) {
        m = e->cls->impl->Find(member_upper);
        if (!m || m->kind != MemberKind::Property || m->read_only || (!m->setter && !m->builtin)) {
            rt.Raise("EScriptError",
                     "Property \"" + member_upper + "\" of class " + e->cls->name + " cannot be written");
            return Checked(rt, this);
        }
    }
    if (m->kind == MemberKind::Event) {
        const Proc* proc = event_proc;
        if (event_name) {
            Value name = event_name->Eval(f, rt);
            if (rt.pending != Pending::None) return Checked(rt, this);
            std::string text;
            if (!name.IsNull() && !name.ToStr(text)) {
                rt.Raise("EVariantError", "Invalid variant type conversion");
                return Checked(rt, this);
            }
            if (!ClearsEvent(text) && !(proc = rt.impl->program->Routine(Upper(text)))) {
                rt.Raise("EScriptError", UnknownHandler(text, m->name));
                return Checked(rt, this);
            }
            if (proc && !HandlerFits(m->sig, proc->sig)) {
                rt.Raise("EScriptError", HandlerMismatch(text, *m));
                return Checked(rt, this);
            }
        }
        if (proc)
            rt.impl->events[{ObjectNumberOf(self.obj()), m->upper}] = EventBinding{proc};
        else
            rt.impl->events.erase({ObjectNumberOf(self.obj()), m->upper});
        return Flow::Normal;
    }
    Value v = value->Eval(f, rt);
    if (rt.pending != Pending::None) return Checked(rt, this);
    if (m->builtin) {
        Value args[1] = {v};
        Value dummy;
        Guarded(rt, [&] { m->builtin(rt, self, args, dummy); });
    } else {
        Guarded(rt, [&] { m->setter(*rt.engine, self, *m->owner, m->upper, VariantOf(v)); });
    }
    return Checked(rt, this);
}

Value DynMember::Eval(Frame& f, Rt& rt) {
    Value self = object->Eval(f, rt);
    if (rt.pending != Pending::None) return Value();
    if (self.type() == VT::Ref) self = *self.ref();
    if (self.type() == VT::Int && self.i() != 0) self = Value::Object(ObjHandle(self.i()));
    const ObjEntry* e = Receiver(rt, self, nullptr);
    if (!e) return Value();
    self = Value::Object(rt.impl->HandleOf(*e));
    const Member* m = e->cls->impl->Find(upper);
    if (!m) {
        rt.Raise("EScriptError", "Nie odnaleziono metody \"" + name + "\"");
        return Value();
    }
    ArgValues vals;
    for (Expr* a : args) {
        vals.push_back(a->Eval(f, rt));
        if (rt.pending != Pending::None) return Value();
    }
    Value result;
    if (m->kind == MemberKind::Property) {
        if (m->builtin)
            RunBuiltin(rt, result, [&] { m->builtin(rt, self, nullptr, result); });
        else if (m->getter)
            Guarded(rt, [&] { result = ValueOf(m->getter(*rt.engine, self, *m->owner, m->upper)); });
        return result;
    }
    if (m->kind != MemberKind::Method) {
        rt.Raise("EScriptError", "Member \"" + name + "\" cannot be called this way");
        return Value();
    }
    if (vals.size() > m->sig.params.size() || vals.size() < m->sig.Required()) {
        rt.Raise("EScriptError", "Wrong number of arguments for \"" + name + "\"");
        return Value();
    }
    for (size_t i = vals.size(); i < m->sig.params.size(); ++i) vals.push_back(m->sig.params[i].def);
    if (m->builtin) {
        RunBuiltin(rt, result, [&] { m->builtin(rt, self, vals.data(), result); });
    } else {
        CallHost(rt, m->handler, m->upper, name, self, m->owner, vals, nullptr, result);
    }
    return result;
}

Value IsExpr::Eval(Frame& f, Rt& rt) {
    Value v = a->Eval(f, rt);
    if (v.type() != VT::Obj || v.obj() == 0) return Value(false);
    const ObjEntry* e = rt.impl->Lookup(v);
    return Value(e != nullptr && e->cls->IsA(cls));
}

Value AsExpr::Eval(Frame& f, Rt& rt) {
    Value v = a->Eval(f, rt);
    if (rt.pending != Pending::None) return Value();
    if (v.type() == VT::Ref) v = Value(*v.ref());
    // A number is checked as an assignment checks it, and becomes the object it names.
    if (v.type() == VT::Int) return rt.impl->ObjectOfNumber(rt, v.i(), cls, v) ? v : Value();
    if (v.type() != VT::Obj || v.obj() == 0) return Value::Object(0);
    const ObjEntry* e = rt.impl->Lookup(v);
    if (!e) {
        rt.Raise("EAccessViolation", "Access violation: object was freed");
        return Value();
    }
    if (!e->cls->IsA(cls)) {
        rt.Raise("EInvalidCast", "Invalid class typecast");
        return Value();
    }
    return Value::Object(rt.impl->HandleOf(*e));
}

// ---------------------------------------------------------------- variants

namespace {
int VarKind(const Value& v) {
    switch (v.type()) {
        case VT::Str:
        case VT::WStr:
            return 3;
        case VT::Real:
        case VT::Curr:
            return 2;
        case VT::Int:
            return 1;
        case VT::Bool:
            return 1;
        case VT::Empty:
            return 1;
        default:
            return 0;
    }
}
bool StrIsNumber(const Value& v) {
    double d;
    return v.ToReal(d);
}
// A text operand that reads as a number with a fraction or an exponent.
bool TextLooksReal(const Value& v) {
    if (!v.IsText()) return false;
    std::string text;
    v.ToStr(text);
    return text.find_first_of(".,eE") != std::string::npos;
}
}  // namespace

Value VariantBin::Eval(Frame& f, Rt& rt) {
    Value x = a->Eval(f, rt);
    Value y = b->Eval(f, rt);
    if (rt.pending != Pending::None) return Value();
    if (x.type() == VT::Ref) x = Value(*x.ref());
    if (y.type() == VT::Ref) y = Value(*y.ref());
    bool cmp = op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge;
    auto fail = [&]() {
        rt.Raise("EVariantError", "Invalid variant type conversion");
        return Value();
    };
    // Objects, nil and arrays compare by identity.
    if (x.type() == VT::Obj || y.type() == VT::Obj || x.type() == VT::Arr || y.type() == VT::Arr) {
        if (op != Op::Eq && op != Op::Ne) return fail();
        bool eq;
        if (x.type() == VT::Arr || y.type() == VT::Arr) {
            auto empty = [](const Value& v) {
                return (v.type() == VT::Obj && v.obj() == 0) || (v.type() == VT::Arr && v.arr()->items.empty());
            };
            eq = (x.type() == VT::Arr && y.type() == VT::Arr) ? x.arr() == y.arr() : empty(x) && empty(y);
        } else {
            eq = x.type() == y.type() && ObjectNumberOf(x.obj()) == ObjectNumberOf(y.obj());
        }
        return Value(op == Op::Eq ? eq : !eq);
    }
    if (x.IsNull() || y.IsNull()) {
        if (cmp) {
            bool both = x.IsNull() && y.IsNull();
            if (op == Op::Eq) return Value(both);
            if (op == Op::Ne) return Value(!both);
            if (op == Op::Le || op == Op::Ge) return Value(both);
            return Value(false);
        }
        return Value::Null();
    }
    if (cmp) {
        int c;
        if (x.type() == VT::Str && y.type() == VT::Str) {
            c = x.s().compare(y.s());
        } else if (x.IsText() && y.IsText()) {
            // Either is wide: both compare as UTF-16 code units.
            std::u16string wx, wy;
            x.ToWide(wx);
            y.ToWide(wy);
            c = wx.compare(wy);
        } else if ((x.IsText() && !StrIsNumber(x) && y.type() != VT::Bool) ||
                   (y.IsText() && !StrIsNumber(y) && x.type() != VT::Bool)) {
            std::string sx, sy;
            if (!x.ToStr(sx) || !y.ToStr(sy)) return fail();
            c = sx.compare(sy);
        } else if ((x.type() == VT::Bool || y.type() == VT::Bool) && !x.IsCurrency() && !y.IsCurrency()) {
            // Beside a Currency a Boolean is a number (True is -1), as Free Pascal's variants compare it.
            bool bx, by;
            if (!x.ToBool(bx) || !y.ToBool(by)) return fail();
            c = int(bx) - int(by);
            c = -c;  // True (-1) sorts below False (0) as Delphi's variant rule
        } else {
            double dx, dy;
            if (!x.ToReal(dx) || !y.ToReal(dy)) return fail();
            if (std::isunordered(dx, dy)) return Value(NaNCompared(rt));
            c = dx < dy ? -1 : dx > dy ? 1 : 0;
        }
        return Value(Compares(op, c, 0));
    }
    if (op == Op::Add && x.type() == VT::Str && y.type() == VT::Str)
        return rt.TextFits(x.s().size() + y.s().size()) ? Value(x.s() + y.s()) : Value();
    if (op == Op::Add && x.IsText() && y.IsText()) {  // wide beside ansi: the ansi widens
        std::u16string wx, wy;
        x.ToWide(wx);
        y.ToWide(wy);
        if (!rt.TextFits(2 * (wx.size() + wy.size()))) return Value();
        return Value::Wide(wx + wy);
    }
    if (op == Op::And || op == Op::Or || op == Op::Xor) {
        if (x.type() == VT::Bool || y.type() == VT::Bool) {
            bool bx, by;
            if (!x.ToBool(bx) || !y.ToBool(by)) return fail();
            return Value(op == Op::And ? (bx && by) : op == Op::Or ? (bx || by) : (bx != by));
        }
    }
    int kx = VarKind(x), ky = VarKind(y);
    if (kx == 0 || ky == 0) return fail();
    // A Currency beside a number keeps the arithmetic in Currency, the other operand converted; but
    // another kind divided by a Currency gives a Double, as Free Pascal's variants divide.
    if ((x.IsCurrency() || y.IsCurrency()) &&
        (op == Op::Add || op == Op::Sub || op == Op::Mul || (op == Op::RDiv && x.IsCurrency()))) {
        int64_t cx = 0, cy = 0, r = 0;
        if (!CurrencyOf(rt, x, cx) || !CurrencyOf(rt, y, cy) || !CurrencyArith(rt, op, cx, cy, r)) return Value();
        return Value::CurrencyScaled(r);
    }
    if (op == Op::RDiv && y.IsCurrency()) {
        // Both in ten-thousandths, their quotient a Double.
        int64_t cx = 0;
        if (!CurrencyOf(rt, x, cx)) return Value();
        if (y.curr() == 0) {
            if (cx == 0)
                rt.Raise("EInvalidOp", "Invalid floating point operation");
            else
                rt.Raise("EZeroDivide", "Floating point division by zero");
            return Value();
        }
        return Value(static_cast<double>(static_cast<long double>(cx) / static_cast<long double>(y.curr())));
    }
    bool real = kx == 2 || ky == 2 || op == Op::RDiv;
    if (!real && (kx == 3 || ky == 3)) {
        int64_t ix, iy;
        if (!(x.ToInt(ix) && y.ToInt(iy) && !TextLooksReal(x) && !TextLooksReal(y))) real = true;
    }
    if (real) {
        double dx, dy;
        if (!x.ToReal(dx) || !y.ToReal(dy)) return fail();
        switch (op) {
            case Op::Add:
                return Value(CheckedReal(dx + dy, dx, dy, rt));
            case Op::Sub:
                return Value(CheckedReal(dx - dy, dx, dy, rt));
            case Op::Mul:
                return Value(CheckedReal(dx * dy, dx, dy, rt));
            case Op::RDiv: {
                // As the x87 unit divides: 0 / 0 is an invalid operation, x / 0 a division by zero.
                const double q = RealApply<Op::RDiv>(dx, dy, rt);
                return rt.pending != Pending::None ? Value() : Value(q);
            }
            default:
                break;
        }
    }
    int64_t ix, iy;
    if (!x.ToInt(ix) || !y.ToInt(iy)) return fail();
    switch (op) {
        case Op::Add:
            return Value(WAdd(ix, iy));
        case Op::Sub:
            return Value(WSub(ix, iy));
        case Op::Mul:
            return Value(WMul(ix, iy));
        case Op::IDiv:
        case Op::Mod:
            if (iy == 0 || (iy == -1 && ix == INT64_MIN)) {
                rt.Raise("EDivByZero", "Division by zero");
                return Value();
            }
            if (iy == -1) return Value(op == Op::IDiv ? -ix : int64_t(0));
            return Value(op == Op::IDiv ? ix / iy : ix % iy);
        case Op::And:
            return Value(ix & iy);
        case Op::Or:
            return Value(ix | iy);
        case Op::Xor:
            return Value(ix ^ iy);
        case Op::Shl:
            return Value(iy < 0 || iy >= 64 ? int64_t(0) : int64_t(uint64_t(ix) << iy));
        case Op::Shr:
            return Value(iy < 0 || iy >= 64 ? int64_t(0) : int64_t(uint64_t(ix) >> iy));
        default:
            return fail();
    }
}

Value VariantUnary::Eval(Frame& f, Rt& rt) {
    Value x = a->Eval(f, rt);
    if (rt.pending != Pending::None || x.IsNull()) return x;
    if (is_not) {
        if (x.type() == VT::Bool) return Value(!x.b());
        int64_t i;
        if (!x.ToInt(i)) {
            rt.Raise("EVariantError", "Invalid variant type conversion");
            return Value();
        }
        return Value(~i);
    }
    if (x.type() == VT::Real) return Value(-x.d());
    if (x.IsCurrency()) {
        int64_t r = 0;
        return CurrencyArith(rt, Op::Sub, 0, x.curr(), r) ? Value::CurrencyScaled(r) : Value();
    }
    int64_t i;
    if (x.ToInt(i) && !x.IsText()) return Value(WSub(0, i));
    double d;
    if (!x.ToReal(d)) {
        rt.Raise("EVariantError", "Invalid variant type conversion");
        return Value();
    }
    return Value(-d);
}

namespace {
// The run-time library's Variant cast error, with its type names; false.
bool CastFails(Rt& rt, const Value& v, const Type* t, const char* what) {
    if (v.type() == VT::Obj || v.type() == VT::Set || v.type() == VT::Proc || t->k == TK::Class || t->k == TK::Array ||
        t->k == TK::DynArray || t->k == TK::OpenArray) {
        rt.Raise("EVariantError", "Invalid variant type conversion");
        return false;
    }
    const char* target = t->is_date ? "Date" : what;
    rt.Raise("EVariantTypeCastError", std::string("Could not convert variant of type (") +
                                          (v.type() == VT::Arr ? "Array of Variant" : VariantOf(v).TypeName()) +
                                          ") into type (" + target + ")");
    return false;
}
}  // namespace

bool ConvertTo(Rt& rt, const Value& in, const Type* t, Value& out) {
    const Value& v = in.type() == VT::Ref ? *in.ref() : in;
    auto fail = [&](const char* what) { return CastFails(rt, v, t, what); };
    switch (t->k) {
        case TK::Int:
        case TK::Enum: {
            if (v.type() == VT::Int) {
                out = Value(t->k == TK::Int ? WrapStore(v.i(), t) : v.i());
                return true;
            }
            if (v.IsNull()) return fail(t->k == TK::Int && t->width == 64 ? "Int64" : "Integer");
            int64_t i;
            if (!v.ToInt(i)) return fail(t->k == TK::Int && t->width == 64 ? "Int64" : "Integer");
            if ((v.type() == VT::Real || v.type() == VT::Curr) && t->k == TK::Int && t->width <= 32) {
                // A real too big for the 32 bits it goes through (a LongWord's for a Cardinal, an
                // Integer's otherwise) overflows, as Delphi's conversion reports it.
                const bool long_word = t->width == 32 && t->is_unsigned;
                if (i < (long_word ? 0 : INT32_MIN) || i > (long_word ? int64_t(UINT32_MAX) : INT32_MAX)) {
                    rt.Raise("EVariantOverflowError", std::string("Arithmetic overflow converting variant of type (") +
                                                          VariantOf(v).TypeName() + ") into type (" +
                                                          (long_word ? "LongWord" : "Integer") + ")");
                    return false;
                }
            }
            out = Value(t->k == TK::Int ? WrapStore(i, t) : i);
            return true;
        }
        case TK::Real: {
            if (t->is_currency) {
                int64_t c = 0;
                if (!CurrencyOf(rt, v, c)) return false;
                out = Value::CurrencyScaled(c);
                return true;
            }
            double d;
            if (v.IsNull() || !v.ToReal(d)) return fail(t->width == 32 ? "Single" : "Double");
            if (t->width == 32) {
                // A Single keeps single precision; a finite value beyond its range overflows.
                const float single = static_cast<float>(d);
                if (std::isinf(single) && std::isfinite(d)) {
                    rt.Raise("EOverflow", "Floating point overflow");
                    return false;
                }
                d = single;
            }
            out = Value(d);
            if (t->is_date) out.set_sub(Value::kSubDate);
            return true;
        }
        case TK::Bool: {
            bool b;
            if (v.IsNull() || !v.ToBool(b)) return fail("Boolean");
            out = Value(b);
            return true;
        }
        case TK::Str: {
            if (v.type() == VT::Str && (t->max_length == 0 || v.s().size() <= size_t(t->max_length))) {
                out = v;
                return true;
            }
            if (v.IsNull()) return fail("String");
            std::string s;
            if (!v.ToStr(s)) return fail("String");
            FitText(s, t);
            out = Value(std::move(s));
            return true;
        }
        case TK::Char: {
            if (v.type() == VT::Int) {
                out = Value(int64_t(uint8_t(v.i())));
                return true;
            }
            std::string s;
            if (v.IsNull() || !v.ToStr(s) || s.size() != 1) return fail("Char");
            out = Value(int64_t(static_cast<unsigned char>(s[0])));
            return true;
        }
        case TK::Class: {
            if (v.type() == VT::Obj) {
                out = v;
                return true;
            }
            if (v.type() == VT::Int) {
                // A Variant's number stands for the object it names, as the Variant's object
                // does (the receiver checks it); a freed one's names nothing.
                out = Value::Object(ObjHandle(v.i()));
                return true;
            }
            if (v.IsEmpty() || v.IsNull()) {
                out = Value::Object(0);
                return true;
            }
            return fail("object");
        }
        case TK::DynArray:
        case TK::OpenArray:
        case TK::Array:
            if (v.type() == VT::Arr) {
                out = v;
                return true;
            }
            return fail("array");
        case TK::Set: {
            // A host gives a set as the bits of its members' ordinals (VariantOf's form).
            if (v.type() == VT::Set) {
                out = v;
                return true;
            }
            int64_t bits = 0;
            if (!v.IsEmpty() && (v.type() != VT::Int || (bits = v.i()) < INT32_MIN || bits > UINT32_MAX))
                return fail("set");
            auto* s = new SetRep;
            for (size_t i = 0; i < 32; ++i)
                if ((static_cast<uint64_t>(bits) >> i) & 1u) s->bits.set(i);
            out = Value::Set(s);
            return true;
        }
        default:
            out = v;
            return true;
    }
}

bool NaNCompared(Rt& rt) {
    rt.Raise("EInvalidOp", "Invalid floating point operation");
    return false;
}

bool RealElementInPlace(const Expr* e, IntOperand& array, IntOperand& index) {
    auto* element = NodeAs<const ArrayIndex>(e);
    if (!element || !element->array.IsSlot() || element->at.from == IntOperand::From::Node) return false;
    const TK base = element->base->type->k;
    if ((base != TK::Array && base != TK::DynArray && base != TK::OpenArray) || element->type->k != TK::Real ||
        element->type->is_currency)
        return false;
    array = element->array;
    index = element->at;
    return true;
}

bool CurrElementInPlace(const Expr* e, CurrOperand& o) {
    auto* element = NodeAs<const ArrayIndex>(e);
    if (!element || !element->array.IsSlot() || !element->type->is_currency) return false;
    const TK base = element->base->type->k;
    if (base != TK::Array && base != TK::DynArray && base != TK::OpenArray) return false;
    if (element->at.from == IntOperand::From::Node &&
        (!element->index->ReadsOnly() || element->index->type->k != TK::Int))
        return false;
    o.element = true;
    o.array = element->array;
    o.index = element->at;
    o.index_node = element->at.from == IntOperand::From::Node ? element->index : nullptr;
    return true;
}

double RealFault(double r, double x, double y, Rt& rt) {
    if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) {
        rt.Raise("EOverflow", "Floating point overflow");
        return 0;
    }
    if (std::isnan(r) && !std::isnan(x) && !std::isnan(y)) {
        rt.Raise("EInvalidOp", "Invalid floating point operation");
        return 0;
    }
    return r;
}

bool CurrencyOf(Rt& rt, const Value& in, int64_t& out) {
    const Value& v = in.type() == VT::Ref ? *in.ref() : in;
    switch (v.type()) {
        case VT::Curr:
            out = v.curr();
            return true;
        case VT::Int:
            if (orvix::CurrencyFromInt(v.i(), out)) return true;
            break;
        case VT::Str:
        case VT::WStr: {
            // A text is read exactly, as Delphi's StrToCurr reads it.
            std::string text;
            v.ToStr(text);
            if (orvix::TryTextToCurrency(text, orvix::FormatSettings().DecimalSeparator, out)) return true;
            [[fallthrough]];
        }
        default: {
            double d = 0;
            if (v.IsNull() || !v.ToReal(d)) return CastFails(rt, v, &kTCurrency, "Currency");
            if (orvix::CurrencyFromDouble(d, out)) return true;
            break;
        }
    }
    rt.Raise("EInvalidOp", "Invalid floating point operation");
    return false;
}

namespace {
// Delphi divides on the x87 unit: x / 0 is a division by zero, 0 / 0 an invalid operation.
void RaiseDivisionByZero(Rt& rt, bool zero_by_zero) {
    if (zero_by_zero)
        rt.Raise("EInvalidOp", "Invalid floating point operation");
    else
        rt.Raise("EZeroDivide", "Floating point division by zero");
}
// A result outside the type: Delphi's store of it to a Currency is an invalid operation.
bool RaiseOutsideCurrency(Rt& rt) {
    rt.Raise("EInvalidOp", "Invalid floating point operation");
    return false;
}
}  // namespace

bool CurrencyArith(Rt& rt, Op op, int64_t a, int64_t b, int64_t& out) {
    switch (op) {
        case Op::Add:
            return !__builtin_add_overflow(a, b, &out) || RaiseOutsideCurrency(rt);
        case Op::Sub:
            return !__builtin_sub_overflow(a, b, &out) || RaiseOutsideCurrency(rt);
        case Op::Mul:
            return orvix::CurrencyMultiply(a, b, out) || RaiseOutsideCurrency(rt);
        case Op::RDiv:
            if (b == 0) {
                RaiseDivisionByZero(rt, a == 0);
                return false;
            }
            return orvix::CurrencyDivide(a, b, out) || RaiseOutsideCurrency(rt);
        default:
            out = Compares(op, a, b);
            return true;
    }
}

bool StoreCurrency(Rt& rt, const Amount& a, int64_t& out) {
    if (a.is_whole) {
        out = a.whole;
        return true;
    }
    // Half to even, as the unit's store rounds; what rounds to 2^63 or beyond is outside the type.
    const long double r = RoundHalfEven(a.scaled);
    if (!(r >= -0x1p63L && r < 0x1p63L)) return RaiseOutsideCurrency(rt);
    out = WholeToInt64(r);
    return true;
}

bool CurrencyDivisor(Rt& rt, long double x, long double y) {
    if (y != 0) return true;
    RaiseDivisionByZero(rt, x == 0 || std::isnan(x));
    return false;
}

Amount CurrBin::ReadCurrency(Expr* e, Frame& f, Rt& rt) {
    Value v = e->Eval(f, rt);
    int64_t c = 0;
    if (rt.pending != Pending::None || !CurrencyOf(rt, v, c)) return {};
    return Amount::Whole(c);
}

bool Expr::EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) {
    if (type->is_currency) {
        Value v = Eval(f, rt);
        if (rt.pending == Pending::None && CurrencyOf(rt, v, whole)) return true;
        value = 0;
        return false;
    }
    if (type->k == TK::Int) {
        value = static_cast<long double>(EvalInt(f, rt));
        return false;
    }
    value = EvalReal(f, rt);
    return false;
}

bool CurrRealCall::Named(std::string_view upper, Fn& fn) {
    static constexpr std::pair<std::string_view, Fn> kNames[] = {{"TRUNC", Fn::Trunc},
                                                                 {"ROUND", Fn::Round},
                                                                 {"CEIL", Fn::Ceil},
                                                                 {"FLOOR", Fn::Floor},
                                                                 {"INT", Fn::Int},
                                                                 {"FRAC", Fn::Frac},
                                                                 {"SQRT", Fn::Sqrt},
                                                                 {"LN", Fn::Ln},
                                                                 {"EXP", Fn::Exp},
                                                                 {"SIN", Fn::Sin},
                                                                 {"COS", Fn::Cos},
                                                                 {"TAN", Fn::Tan},
                                                                 {"ARCTAN", Fn::ArcTan},
                                                                 {"SIGN", Fn::Sign},
                                                                 {"POWER", Fn::Power},
                                                                 {"INTPOWER", Fn::IntPower},
                                                                 {"SIMPLEROUNDTO", Fn::SimpleRoundTo},
                                                                 {"ROUNDTO", Fn::RoundTo}};
    for (const auto& [name, f] : kNames)
        if (name == upper) {
            fn = f;
            return true;
        }
    return false;
}

namespace {
// An exact argument or operand (Expr::EvalExact), read through its reader.
[[gnu::always_inline]] inline bool ReadExact(const ExactArg& o, Expr* e, Frame& f, Rt& rt, int64_t& whole,
                                             long double& value) {
    switch (o.kind) {
        case ExactArg::Kind::Slot: {
            const Value& v = *o.place.Slot(f, rt);
            if (v.type() == VT::Curr) [[likely]] {
                whole = v.curr();
                return true;
            }
            break;
        }
        case ExactArg::Kind::Constant:
            whole = o.whole;
            value = o.value;
            return o.is_whole;
        case ExactArg::Kind::Operator:
        case ExactArg::Kind::Quotient: {
            const Amount v = static_cast<CurrBin*>(e)->Compute(f, rt);
            if (v.is_whole) {
                whole = v.whole;
                return true;
            }
            value = v.scaled / 10000.0L;
            return false;
        }
        default:
            break;
    }
    return e->EvalExact(f, rt, whole, value);
}
// base^n by squaring, each product in extended precision; a negative n gives the reciprocal.
long double ExtendedIntPower(long double base, int64_t n) {
    uint64_t e = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    long double power = 1;
    for (; e != 0; e >>= 1, base *= base)
        if (e & 1) power *= base;
    return n < 0 ? 1 / power : power;
}
bool RaiseInvalidOp(Rt& rt) {
    rt.Raise("EInvalidOp", "Invalid floating point operation");
    return false;
}
bool RaiseZeroDivide(Rt& rt) {
    rt.Raise("EZeroDivide", "Floating point division by zero");
    return false;
}
// 10^k for the digits of SimpleRoundTo and RoundTo worked out in ten-thousandths (-4 to 0).
constexpr int64_t kRoundingUnits[] = {1, 10, 100, 1000, 10000};
// 10^k as the x87 unit's powers by squaring give it, exactly, for k up to 18.
constexpr long double kPowersOfTen[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L, 1e9L,
                                        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L};
long double PowerOfTen(int64_t k) { return k >= 0 && k <= 18 ? kPowersOfTen[k] : ExtendedIntPower(10, k); }
// w rounded to a multiple of `unit` ten-thousandths (10^(digits + 4)); false at a tie. Half away
// from zero (half to even alike, away from a tie): the divisors are constants for the compiler.
template <int64_t Unit>
bool RoundToUnit(int64_t& w) {
    int64_t q = w / Unit;
    const int64_t r = w % Unit;
    const int64_t twice = r < 0 ? -2 * r : 2 * r;
    if (twice == Unit) return false;
    if (twice > Unit) q += r < 0 ? -1 : 1;
    w = q * Unit;
    return true;
}
bool RoundToDigits(int64_t digits, int64_t& w) {
    switch (digits) {
        case -4:
            return true;
        case -3:
            return RoundToUnit<10>(w);
        case -2:
            return RoundToUnit<100>(w);
        case -1:
            return RoundToUnit<1000>(w);
        default:
            return RoundToUnit<10000>(w);
    }
}
// Below this many ten-thousandths the x87 unit's rounding to 10^digits (a quotient, a product, a
// sum, each rounded to 64 bits) stays far nearer the exact value than 10^-4 is to a tie.
constexpr int64_t kExactRounding = int64_t(1) << 53;
}  // namespace

bool CurrRealCall::OfQuotient(int64_t n, int64_t d, int64_t digits, int64_t& out) const {
    // The unit the result is rounded to, in ten-thousandths, and the quotient in those units.
    int64_t units = 10000, scale = 1;
    switch (fn) {
        case Fn::Trunc:
        case Fn::Round:
        case Fn::Ceil:
        case Fn::Floor:
        case Fn::Sign:
        case Fn::Int:
            break;
        case Fn::SimpleRoundTo:
        case Fn::RoundTo:
            if (digits < -4 || digits > 0) return false;
            units = kRoundingUnits[digits + 4];
            scale = 10000 / units;
            break;
        default:
            return false;
    }
    int64_t num;
    if (__builtin_mul_overflow(n, scale, &num) || num <= -kExactRounding * 64 || num >= kExactRounding * 64)
        return false;
    int64_t r;
    int64_t q = DivideWhole(num, d, r);
    const uint64_t twice = 2 * uint64_t(r < 0 ? -r : r);
    switch (fn) {
        case Fn::Trunc:
            out = q;
            return true;
        case Fn::Ceil:
        case Fn::Floor:
            if (fn == Fn::Ceil && r > 0) ++q;
            if (fn == Fn::Floor && r < 0) --q;
            out = int32_t(uint32_t(q));
            return true;
        case Fn::Sign:
            out = n > 0 ? 1 : n < 0 ? -1 : 0;
            return true;
        case Fn::Round:
            // A half is exact in the x87 unit too: rounded to even.
            if (twice > uint64_t(d) || (twice == uint64_t(d) && (q & 1))) q += r < 0 ? -1 : 1;
            out = q;
            return true;
        case Fn::Int:
            if (q == 0 && n < 0) return false;  // -0
            return !__builtin_mul_overflow(q, int64_t(10000), &out);
        default:  // SimpleRoundTo, RoundTo: a tie is the unit's own
            if (twice == uint64_t(d)) return false;
            if (twice > uint64_t(d)) q += r < 0 ? -1 : 1;
            if (q == 0 && n < 0 && fn == Fn::SimpleRoundTo) return false;  // -0
            return !__builtin_mul_overflow(q, units, &out);
    }
}

CurrRealCall::Out CurrRealCall::Compute(Frame& f, Rt& rt, int64_t& w, long double& value) {
    long double v;
    bool whole, quotient = false;
    int64_t qn = 0, qd = 1;
    if (x.kind == ExactArg::Kind::Quotient) {
        Amount q;
        quotient = static_cast<CurrBin*>(a)->ComputeOrQuotient(f, rt, q, qn, qd);
        whole = !quotient && q.is_whole;
        if (whole)
            w = q.whole;
        else if (!quotient)
            v = q.scaled / 10000.0L;
    } else {
        whole = ReadExact(x, a, f, rt, w, v);
    }
    if (rt.pending != Pending::None) return Out::Raised;
    // The second argument, worked out once: an integer as it is (the digits of SimpleRoundTo, the
    // exponent of IntPower), anything else exactly.
    int64_t n = 0, yw = 0;
    long double yv;
    bool y_whole = false;
    const bool count = fn == Fn::SimpleRoundTo || fn == Fn::RoundTo || fn == Fn::IntPower;
    if (b) {
        if (count && b->type->k == TK::Int)
            n = y.place.Get(b, f, rt);
        else
            y_whole = ReadExact(y, b, f, rt, yw, yv);
        if (rt.pending != Pending::None) return Out::Raised;
    }
    if (quotient) {
        if (OfQuotient(qn, qd, n, w)) return Out::Whole;
        const Amount q = CurrBin::Divide(Amount::Whole(qn), Amount::Whole(qd), rt);
        whole = q.is_whole;
        if (whole)
            w = q.whole;
        else
            v = q.scaled / 10000.0L;
    }
    if (whole) [[likely]] {
        switch (fn) {
            case Fn::Trunc:
                w /= 10000;
                return Out::Whole;
            case Fn::Round:
                w = RoundScaled(w);
                return Out::Whole;
            case Fn::Ceil:
            case Fn::Floor: {
                int64_t q = w / 10000;
                const int64_t r = w % 10000;
                if (fn == Fn::Ceil && r > 0) ++q;
                if (fn == Fn::Floor && r < 0) --q;
                w = int32_t(uint32_t(q));  // Integers, wrapped as Math's are
                return Out::Whole;
            }
            case Fn::Sign:
                w = w > 0 ? 1 : w < 0 ? -1 : 0;
                return Out::Whole;
            case Fn::Int:
                if (w < 0 && w > -10000) break;  // -0, which the unit's value keeps
                w = w / 10000 * 10000;
                return Out::Whole;
            case Fn::Abs:
                if (w == INT64_MIN) break;
                if (w < 0) w = -w;
                return Out::Whole;
            case Fn::Max:
            case Fn::Min:
                if (y_whole) {
                    w = fn == Fn::Max ? std::max(w, yw) : std::min(w, yw);
                    return Out::Whole;
                }
                break;
            case Fn::SimpleRoundTo:
            case Fn::RoundTo:
                // A tie is the x87 unit's own.
                if (n >= -4 && n <= 0 && w > -kExactRounding && w < kExactRounding)
                    if (int64_t r = w; RoundToDigits(n, r) && (r != 0 || w >= 0 || fn == Fn::RoundTo)) {
                        w = r;
                        return Out::Whole;
                    }
                break;
            default:
                break;
        }
    }
    const long double xv = whole ? w / 10000.0L : v;
    if (y_whole)
        yv = yw / 10000.0L;
    else if (!b || (count && b->type->k == TK::Int))
        yv = static_cast<long double>(n);
    long double out = 0;
    switch (fn) {
        case Fn::Trunc:
        case Fn::Round:
        case Fn::Ceil:
        case Fn::Floor:
            out = fn == Fn::Trunc   ? TruncExtended(xv)
                  : fn == Fn::Round ? RoundHalfEven(xv)
                  : fn == Fn::Ceil  ? CeilExtended(xv)
                                    : FloorExtended(xv);
            // Beyond an Int64 the x87 unit's store is invalid; Ceil and Floor are Integers.
            if (!(__builtin_fabsl(out) < 0x1p63L)) {
                RaiseInvalidOp(rt);
                return Out::Raised;
            }
            w = WholeToInt64(out);
            if (fn == Fn::Ceil || fn == Fn::Floor) w = int32_t(uint32_t(w));
            return Out::Whole;
        case Fn::Sign:
            w = xv > 0 ? 1 : xv < 0 ? -1 : 0;
            return Out::Whole;
        case Fn::Int:
            out = TruncExtended(xv);
            break;
        case Fn::Frac:
            out = xv - TruncExtended(xv);
            break;
        case Fn::Sqrt:
            if (xv < 0) {
                RaiseInvalidOp(rt);
                return Out::Raised;
            }
            out = ::sqrtl(xv);
            break;
        case Fn::Ln:
            if (xv == 0) {
                RaiseZeroDivide(rt);
                return Out::Raised;
            }
            if (!(xv > 0)) {
                RaiseInvalidOp(rt);
                return Out::Raised;
            }
            out = ::logl(xv);
            break;
        case Fn::Exp:
            out = ::expl(xv);
            break;
        case Fn::Sin:
            out = ::sinl(xv);
            break;
        case Fn::Cos:
            out = ::cosl(xv);
            break;
        case Fn::Tan:
            out = ::tanl(xv);
            break;
        case Fn::ArcTan:
            out = ::atanl(xv);
            break;
        case Fn::Power:
            // A whole exponent multiplies, any other goes through the logarithm, as Math's Power does.
            if (yv == 0) {
                out = 1;
            } else if (xv == 0 && yv > 0) {
                out = 0;
            } else if (yv == TruncExtended(yv) && __builtin_fabsl(yv) <= INT32_MAX) {
                out = ExtendedIntPower(xv, WholeToInt64(yv));
            } else {
                if (xv == 0) {
                    RaiseZeroDivide(rt);
                    return Out::Raised;
                }
                if (!(xv > 0)) {
                    RaiseInvalidOp(rt);
                    return Out::Raised;
                }
                out = ::expl(yv * ::logl(xv));
            }
            break;
        case Fn::IntPower:
            if (xv == 0 && n < 0) {
                RaiseZeroDivide(rt);
                return Out::Raised;
            }
            out = ExtendedIntPower(xv, n);
            break;
        case Fn::SimpleRoundTo:
        case Fn::RoundTo: {
            // SimpleRoundTo half away from zero at 10^digits, RoundTo half to even through an Int64.
            const long double scale = PowerOfTen(-n);
            const long double units = fn == Fn::RoundTo ? RoundHalfEven(xv * scale) + 0.0L  // never -0
                                      : xv < 0          ? TruncExtended(xv * scale - 0.5L)
                                                        : TruncExtended(xv * scale + 0.5L);
            if (fn == Fn::RoundTo && !(__builtin_fabsl(units) < 0x1p63L)) {
                RaiseInvalidOp(rt);
                return Out::Raised;
            }
            // units / scale is units × 10^(digits + 4) ten-thousandths: the same number.
            if (n >= -4 && n <= 0 && __builtin_fabsl(units) < 0x1p49L && !(units == 0 && std::signbit(units))) {
                w = WholeToInt64(units) * kRoundingUnits[n + 4];
                return Out::Whole;
            }
            out = units / scale;
            break;
        }
        case Fn::Abs:
            out = __builtin_fabsl(xv);
            break;
        case Fn::Sqr:
            out = xv * xv;
            break;
        case Fn::Max:
            out = xv > yv ? xv : yv;
            break;
        case Fn::Min:
            out = xv < yv ? xv : yv;
            break;
    }
    value = out;
    return Out::Extended;
}

int64_t CurrRealCall::EvalInt(Frame& f, Rt& rt) {
    if (type->k != TK::Int) return static_cast<int64_t>(EvalReal(f, rt));
    // Trunc(c) and Round(c) of a Currency variable, the commonest, without the general path.
    if (x.kind == ExactArg::Kind::Slot && (fn == Fn::Trunc || fn == Fn::Round))
        if (const Value& v = *x.place.Slot(f, rt); v.type() == VT::Curr) [[likely]]
            return fn == Fn::Trunc ? v.curr() / 10000 : RoundScaled(v.curr());
    int64_t w = 0;
    long double v;
    return Compute(f, rt, w, v) == Out::Whole ? w : 0;
}

double CurrRealCall::EvalReal(Frame& f, Rt& rt) {
    int64_t w = 0;
    long double v;
    switch (Compute(f, rt, w, v)) {
        case Out::Whole:
            return type->k == TK::Int ? static_cast<double>(w) : static_cast<double>(w / 10000.0L);
        case Out::Extended:
            return static_cast<double>(v);
        default:
            return 0;
    }
}

bool CurrRealCall::EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) {
    switch (Compute(f, rt, whole, value)) {
        case Out::Whole:
            if (type->k != TK::Int) return true;
            value = static_cast<long double>(whole);
            return false;
        case Out::Extended:
            return false;
        default:
            value = 0;
            return false;
    }
}

Value CurrRealCall::Eval(Frame& f, Rt& rt) {
    if (type->k == TK::Int) {
        const int64_t v = EvalInt(f, rt);
        return rt.pending != Pending::None ? Value() : Value(v);
    }
    const double v = EvalReal(f, rt);
    return rt.pending != Pending::None ? Value() : Value(v);
}

bool ExtBin::Operands(Frame& f, Rt& rt, long double& p, long double& q) {
    int64_t w;
    if (ReadExact(x, a, f, rt, w, p)) p = w / 10000.0L;
    if (rt.pending != Pending::None) return false;
    if (ReadExact(y, b, f, rt, w, q)) q = w / 10000.0L;
    return rt.pending == Pending::None;
}

bool ExtBin::Compute(Frame& f, Rt& rt, long double& out) {
    long double p, q;
    if (!Operands(f, rt, p, q)) return false;
    switch (op) {
        case Op::Add:
            out = p + q;
            break;
        case Op::Sub:
            out = p - q;
            break;
        case Op::Mul:
            out = p * q;
            break;
        default:                             // Op::RDiv
            if (q == 0 && !std::isinf(p)) {  // an infinity over zero stays one
                if (p == 0 || std::isnan(p)) return RaiseInvalidOp(rt);
                return RaiseZeroDivide(rt);
            }
            out = p / q;
            break;
    }
    // As RealFault has it: an infinity of finite operands overflows, a NaN of numbers is invalid.
    if (std::isinf(out) && std::isfinite(p) && std::isfinite(q)) {
        rt.Raise("EOverflow", "Floating point overflow");
        return false;
    }
    if (std::isnan(out) && !std::isnan(p) && !std::isnan(q)) return RaiseInvalidOp(rt);
    return true;
}

double ExtBin::EvalReal(Frame& f, Rt& rt) {
    long double v = 0;
    if (!Compute(f, rt, v)) return 0;
    const double d = static_cast<double>(v);
    if (std::isinf(d) && std::isfinite(v)) {  // beyond a Double: its store overflows
        rt.Raise("EOverflow", "Floating point overflow");
        return 0;
    }
    return d;
}

bool ExtBin::EvalExact(Frame& f, Rt& rt, int64_t&, long double& value) {
    if (!Compute(f, rt, value)) value = 0;
    return false;
}

bool ExtBin::EvalBool(Frame& f, Rt& rt) {
    long double p, q;
    if (!Operands(f, rt, p, q)) return false;
    if (std::isnan(p) || std::isnan(q)) return RaiseInvalidOp(rt);
    return Compares(op, p, q);
}

Value ExtBin::Eval(Frame& f, Rt& rt) {
    if (type->k == TK::Bool) {
        const bool b = EvalBool(f, rt);
        return rt.pending != Pending::None ? Value() : Value(b);
    }
    Value v(EvalReal(f, rt));
    if (rt.pending != Pending::None) return Value();
    if (type->is_date) v.set_sub(Value::kSubDate);
    return v;
}

bool ExactToCurr::EvalExact(Frame& f, Rt& rt, int64_t& whole, long double& value) {
    long double v;
    if (a->EvalExact(f, rt, whole, v)) return true;
    value = 0;
    // Scaled in extended precision, as the unit scales the value it holds.
    return rt.pending == Pending::None && StoreCurrency(rt, Amount::Extended(v * 10000.0L), whole);
}

Value FormatExact::Eval(Frame& f, Rt& rt) {
    Value text = format->Eval(f, rt);
    if (rt.pending != Pending::None) return Value();
    int64_t w = 0;
    long double v = 0;
    const bool whole = a->EvalExact(f, rt, w, v);
    if (rt.pending != Pending::None) return Value();
    if (whole) return Value(orvix::FormatCurr(StrOf(text), orvix::CurrencyAmount{w}, orvix::FormatSettings()));
    return Value(orvix::FormatExtended(StrOf(text), v, orvix::FormatSettings()));
}

// ---------------------------------------------------------------- Write / WriteLn

namespace {
// Adds one to a string of decimal digits in place; true when it carried out of the first digit
// (the digits are then all zeros).
bool IncrementDigits(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

// The digits of a number as Free Pascal's Write works them out: the first `significant` digits
// of the exact binary value (17 for a Double, 10 for a Single), the last rounded half to even,
// fewer when the value ends sooner. The value is 0.DIGITS x 10^point.
struct Digits {
    std::string digits;
    int point = 0;
};
Digits SignificantDigits(double v, int significant) {
    Digits d;
    if (v == 0) return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.40e", std::fabs(v));
    std::string exact = std::string(1, buf[0]) + std::string(buf + 2, buf + 42);
    d.point = std::atoi(buf + 43) + 1;
    exact.erase(exact.find_last_not_of('0') + 1);
    if (int(exact.size()) <= significant) {
        d.digits = exact;
        return d;
    }
    const int next = exact[size_t(significant)] - '0';
    const bool rest = exact.find_first_not_of('0', size_t(significant) + 1) != std::string::npos;
    d.digits = exact.substr(0, size_t(significant));
    if (next < 5 || (next == 5 && !rest && (d.digits.back() - '0') % 2 == 0)) return d;
    // Round up; the digits after the one that takes the carry are dropped.
    while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
    if (d.digits.empty()) {
        d.digits = "1";
        ++d.point;
    } else {
        ++d.digits.back();
    }
    return d;
}

// v:0:decimals as Free Pascal writes it: the digits above cut at the decimals, half away from zero;
// a 4 followed by nines and then an 8 or 9 before the last digit rounds up too, as the digits of a
// decimal like 2.675 (2.6749999999999998) ask. A negative value keeps its sign ("-0.00").
std::string FixedText(double v, int decimals, int significant) {
    if (std::isnan(v)) return "Nan";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    Digits d = SignificantDigits(v, significant);
    std::string& digits = d.digits;
    const int n = int(digits.size()), cut = d.point + decimals;
    if (cut < 0) {
        digits.clear();
    } else if (cut < n) {
        int round = digits[size_t(cut)] - '0';
        if (round == 4 && cut < n - 3 && digits[size_t(n - 2)] >= '8' &&
            digits.find_first_not_of('9', size_t(cut) + 1) >= size_t(n - 2))
            round = 9;
        digits.resize(size_t(cut));
        if (round >= 5) {
            while (!digits.empty() && digits.back() == '9') digits.pop_back();
            if (digits.empty()) {
                digits = "1";
                ++d.point;
            } else {
                ++digits.back();
            }
        }
    }
    auto digit = [&](int at) { return at >= 0 && at < int(digits.size()) ? digits[size_t(at)] : '0'; };
    std::string out = std::signbit(v) ? "-" : "";
    if (d.point <= 0 || digits.empty()) out += '0';
    for (int at = 0; at < d.point && !digits.empty(); ++at) out += digit(at);
    if (decimals > 0) out += '.';
    for (int at = d.point; at < d.point + decimals; ++at) out += digit(at);
    return out;
}

// A Currency as Free Pascal's Write gives it: with decimals, its exact digits rounded half away
// from zero (more than four padded with zeros); without, in scientific form, as many digits as
// the width leaves (25 characters when none is given).
std::string CurrencyText(int64_t scaled, int width, int decimals) {
    const bool negative = scaled < 0;
    std::string digits = std::to_string(negative ? 0 - uint64_t(scaled) : uint64_t(scaled));
    if (decimals >= 0) {
        if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
        if (decimals < 4) {
            const bool up = digits[digits.size() - 4 + size_t(decimals)] >= '5';
            digits.resize(digits.size() - 4 + size_t(decimals));
            if (up && IncrementDigits(digits)) digits.insert(digits.begin(), '1');
        } else {
            digits.append(size_t(decimals - 4), '0');
        }
        const size_t whole = digits.size() - size_t(decimals);
        std::string out = negative ? "-" : "";
        out += digits.substr(0, whole);
        if (decimals > 0) out += "." + digits.substr(whole);
        return out;
    }
    int exponent = scaled == 0 ? 0 : int(digits.size()) - 5;
    const size_t shown = size_t((width < 0 ? 25 : std::max(width, 8)) - 6);
    if (digits.size() > shown) {
        const bool up = digits[shown] >= '5';
        digits.resize(shown);
        if (up && IncrementDigits(digits)) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    digits.append(shown - std::min(shown, digits.size()), '0');
    std::string e = std::to_string(std::abs(exponent));
    if (e.size() < 2) e.insert(0, 1, '0');
    return std::string(negative ? "-" : " ") + digits[0] + "." + digits.substr(1) + "E" + (exponent < 0 ? "-" : "+") +
           e;
}

std::string ExpText(double v, int mant_digits, int exp_digits) {
    // sign, one digit, point, mant_digits digits, E, sign, exp_digits digits
    std::string sign = std::signbit(v) ? "-" : " ";  // a negative zero keeps its sign
    double a = std::fabs(v);
    int e = 0;
    std::string digits;
    if (a == 0) {
        digits = std::string(size_t(mant_digits) + 1, '0');
    } else {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%.*e", 60, a);
        std::string s(buf);
        size_t ep = s.find('e');
        e = std::atoi(s.c_str() + ep + 1);
        std::string m = s.substr(0, 1) + s.substr(2, ep - 2);
        digits = m.substr(0, size_t(mant_digits) + 1);
        if (m[size_t(mant_digits) + 1] >= '5') {
            if (IncrementDigits(digits)) {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++e;
            }
        }
    }
    std::string es = std::to_string(e < 0 ? -e : e);
    while (int(es.size()) < exp_digits) es.insert(es.begin(), '0');
    return sign + digits.substr(0, 1) + "." + digits.substr(1) + "E" + (e < 0 ? "-" : "+") + es;
}

void Pad(std::string& out, const std::string& s, int width) {
    if (width > int(s.size())) out.append(size_t(width) - s.size(), ' ');
    out += s;
}
}  // namespace

void WriteValue(std::string& out, const Value& vin, const Type* t, int width, int prec) {
    const Value& v = vin.type() == VT::Ref ? *vin.ref() : vin;
    switch (t->k) {
        case TK::Bool:
            Pad(out, v.AsBool() ? "TRUE" : "FALSE", width);
            return;
        case TK::Char:
            Pad(out, std::string(1, char(v.AsInt())), width);
            return;
        case TK::Enum: {
            int64_t i = v.AsInt();
            Pad(out, i >= 0 && i < int64_t(t->enum_names.size()) ? t->enum_names[size_t(i)] : std::to_string(i), width);
            return;
        }
        case TK::Int:
            Pad(out, std::to_string(v.AsInt()), width);
            return;
        case TK::Real: {
            if (t->is_currency) {
                int64_t c = 0;
                if (v.IsCurrency())
                    c = v.curr();
                else
                    orvix::CurrencyFromDouble(v.AsReal(), c);
                Pad(out, CurrencyText(c, width, prec), width);
                return;
            }
            double d = v.AsReal();
            if (prec >= 0) {
                Pad(out, FixedText(d, prec, t->width == 32 ? 10 : 17), width);
                return;
            }
            int mant = t->width == 32 ? 9 : 16;
            int expd = t->width == 32 ? 2 : 3;
            if (!std::isfinite(d)) {  // as wide as a number's scientific form unless a width is given
                Pad(out, std::isnan(d) ? "Nan" : d > 0 ? "+Inf" : "-Inf", width > 0 ? width : mant + expd + 5);
                return;
            }
            if (width > 0) {
                int fixed_len = 1 + 1 + 1 + 1 + 1 + expd;  // sign d . E sign exp
                mant = std::max(1, std::min(mant, width - fixed_len));
            }
            Pad(out, ExpText(d, mant, expd), width);
            return;
        }
        case TK::Str:
            Pad(out, StrOf(v), width);
            return;
        default: {
            // Variants print by their content.
            switch (v.type()) {
                case VT::Int:
                    WriteValue(out, v, &kTInt64, width, prec);
                    return;
                case VT::Real:
                case VT::Curr:
                    // As VarToStr gives it (FloatToStr, CurrToStr, DateTimeToStr), unless decimals
                    // are asked for.
                    if (prec < 0)
                        Pad(out, v.AsString(), width);
                    else
                        WriteValue(out, v, v.IsCurrency() ? &kTCurrency : &kTReal, width, prec);
                    return;
                case VT::Bool:
                    // VarToStr's "True", not a Boolean variable's "TRUE".
                    Pad(out, v.AsString(), width);
                    return;
                case VT::Str:
                    Pad(out, v.s(), width);
                    return;
                case VT::WStr:
                    Pad(out, orvix::WideToWin1250(v.ws()), width);
                    return;
                case VT::Null:
                case VT::Empty:
                    Pad(out, "", width);
                    return;
                default:
                    Pad(out, "", width);
                    return;
            }
        }
    }
}

Value StrText::Eval(Frame& f, Rt& rt) {
    Value v = item.e->Eval(f, rt);
    int w = item.width ? int(std::clamp<int64_t>(item.width->EvalInt(f, rt), -1, 1 << 20)) : -1;
    int p = item.prec ? int(std::clamp<int64_t>(item.prec->EvalInt(f, rt), 0, 64)) : -1;
    std::string text;
    if (rt.pending == Pending::None) WriteValue(text, v, item.e->type, w, p);
    return Value(std::move(text));
}

Flow WriteStmt::Exec(Frame& f, Rt& rt) {
    std::string buf;
    auto flush = [&] {
        if (!buf.empty() && rt.impl->output) rt.impl->output(buf);
        buf.clear();
    };
    for (auto& it : items) {
        if (it.runs_code) flush();
        // A real worked out from a Currency with decimals given (Abs(c):0:2) is written as the
        // Extended it is there: a whole number of ten-thousandths from its digits, anything else from
        // the x87 unit's value.
        const bool exact = it.prec && it.e->exact;
        Value v;
        int64_t whole = 0;
        long double extended = 0;
        bool is_whole = false;
        if (exact)
            is_whole = it.e->EvalExact(f, rt, whole, extended);
        else
            v = it.e->Eval(f, rt);
        int w = it.width ? int(std::clamp<int64_t>(it.width->EvalInt(f, rt), -1, 1 << 20)) : -1;
        int p = it.prec ? int(std::clamp<int64_t>(it.prec->EvalInt(f, rt), 0, 64)) : -1;
        if (rt.pending != Pending::None) return Checked(rt, this);
        if (exact && is_whole) {
            WriteValue(buf, Value::CurrencyScaled(whole), &kTCurrency, w, p);
        } else if (exact && std::isfinite(extended)) {
            orvix::TFormatSettings point = orvix::FormatSettings();
            point.DecimalSeparator = '.';
            Pad(buf, orvix::FormatExtended(p > 0 ? "0." + std::string(size_t(p), '0') : "0", extended, point), w);
        } else {
            WriteValue(buf, exact ? Value(static_cast<double>(extended)) : v, it.e->type, w, p);
        }
    }
    if (newline) buf += '\n';
    flush();
    return Flow::Normal;
}

// ---------------------------------------------------------------- exceptions

Flow RaiseStmt::Exec(Frame& f, Rt& rt) {
    if (!obj) {
        if (rt.handling.empty()) {
            rt.Raise("EScriptError", "Re-raise outside an exception handler");
            return Checked(rt, this);
        }
        Value e = rt.handling.back();
        rt.RaiseObj(e);
        rt.exc_pos_set = true;  // keep the original position
        return Flow::Raise;
    }
    Value v = obj->Eval(f, rt);
    if (rt.pending != Pending::None) return Checked(rt, this);
    if (v.type() != VT::Obj || !rt.impl->Lookup(v)) {
        rt.Raise("EAccessViolation", "Access violation: raise of nil");
        return Checked(rt, this);
    }
    rt.RaiseObj(v);
    return Checked(rt, this);
}

Flow TryExcept::Exec(Frame& f, Rt& rt) {
    Flow fl = body->Block::Exec(f, rt);
    if (fl != Flow::Raise || rt.pending != Pending::Raise) return fl;
    Value exc = rt.exc;
    const ObjEntry* e = rt.impl->Lookup(exc);
    const ClassInfo* cls = e ? e->cls : nullptr;
    Stmt* run = nullptr;
    const Handler* chosen = nullptr;
    if (has_on) {
        for (const Handler& h : handlers) {
            if (cls && cls->IsA(h.cls)) {
                chosen = &h;
                run = h.body;
                break;
            }
        }
        if (!chosen) run = else_body;
        if (!run && !chosen) return Flow::Raise;  // not ours: keep unwinding
    } else {
        run = else_body;
    }
    rt.pending = Pending::None;
    rt.exc = Value();
    if (chosen && chosen->slot >= 0) f.locals[chosen->slot] = exc;
    size_t outer = rt.handling.size();
    Flow r = GuardMemory(rt, this, [&] {
        rt.handling.push_back(exc);
        return run ? RunStatement(run, f, rt) : Flow::Normal;
    });
    while (rt.handling.size() > outer) rt.handling.pop_back();
    // The handled exception object is freed unless it travels on.
    if (!(rt.pending == Pending::Raise && rt.exc.type() == VT::Obj && rt.exc.obj() == exc.obj()))
        rt.impl->self->FreeObject(exc);
    return r;
}

Flow TryFinally::Exec(Frame& f, Rt& rt) {
    Flow fl = body->Block::Exec(f, rt);
    // Run the finally part with no pending state, then restore what was unwinding.
    Pending saved = rt.pending;
    Value saved_exc = std::move(rt.exc);
    bool saved_set = rt.exc_pos_set;
    int sl = rt.exc_line, sc = rt.exc_col;
    if (saved == Pending::Raise) rt.pending = Pending::None;
    Flow ff = fin->Block::Exec(f, rt);
    if (ff != Flow::Normal) return ff;  // an exception or exit in finally replaces the old one
    if (saved == Pending::Raise) {
        rt.pending = saved;
        rt.exc = std::move(saved_exc);
        rt.exc_pos_set = saved_set;
        rt.exc_line = sl;
        rt.exc_col = sc;
    }
    return fl;
}

}  // namespace orvix::script
