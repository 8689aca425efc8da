// The script compiler's parser: one pass over the text that declares symbols, checks types and
// makes the program's nodes. Its methods live in Compiler.cpp (declarations and the entry
// points), CompilerStatements.cpp and CompilerExpressions.cpp.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/script/CallNodes.h"
#include "platform/script/Compiler.h"
#include "platform/script/Lexer.h"
#include "platform/script/SharedDeclarations.h"

namespace orvix::script::compiler {

struct Fail {
    CompileError e;
};

struct Sym {
    enum Kind { Var, Const, ProcSym, TypeSym } kind = Var;
    const Type* type = nullptr;
    int slot = 0;
    int depth = 0;
    bool global = false;
    bool ref = false;        // var/out parameter
    bool read_only = false;  // const parameter
    Value cval;
    const Expr* constant = nullptr;  // a constant's folded expression (Parser::ExtendedConstant)
    Proc* proc = nullptr;
};

struct Scope {
    std::unordered_map<std::string, Sym> syms;
    Scope* parent = nullptr;
    Proc* proc = nullptr;
    int depth = 0;
};

constexpr int kMaxNesting = 400;
// Below this nesting the native stack is not looked at.
constexpr int kStackCheckFrom = 16;
// Operators of one flat chain nested as a tree before the rest go through an OperatorChain.
constexpr int kChainAfter = 8;

class Parser {
public:
    Parser(Engine::Impl& impl, std::string_view text) : impl_(impl), lex_(text) {
        prog_ = std::make_unique<Program>();
        scope_ = &global_scope_;
        Next();
    }

    std::unique_ptr<Program> ParseProgram(const std::vector<std::string>* expressions = nullptr,
                                          std::vector<std::string>* expr_errors = nullptr);
    Signature ParseDecl(std::string& name, MemberKind& kind);
    // Records the declaration's shape while ParseDecl parses it.
    void RecordShape(DeclShape* shape) { shape_ = shape; }
    const Type* ParseTypeOnly() {
        const Type* t = ParseType();
        if (tok_.kind != Tok::End) Error("Unexpected text after type");
        return t;
    }

private:
    // ---- tokens ----
    void Next() {
        lex_.Next(tok_);
        ++tokens_read_;
        if (tok_.kind == Tok::Error) Error(tok_.text);
        // A default naming a constant depends on the engine's registrations: not shared.
        if (shape_ && shape_->in_default && tok_.kind == Tok::Ident && tok_.kw != Kw::Nil && tok_.upper != "TRUE" &&
            tok_.upper != "FALSE")
            shape_->simple = false;
    }
    [[noreturn]] void Error(const std::string& msg) { ErrorAt(msg, tok_.line, tok_.col); }
    [[noreturn]] void ErrorAt(const std::string& msg, int line, int col) { throw Fail{{msg, line, col}}; }
    bool IsSym(Punct p) const { return tok_.kind == Tok::Sym && tok_.sym == p; }
    bool IsKw(Kw k) const { return tok_.kind == Tok::Ident && tok_.kw == k; }
    bool AcceptSym(Punct p) {
        if (!IsSym(p)) return false;
        Next();
        return true;
    }
    bool AcceptKw(Kw k) {
        if (!IsKw(k)) return false;
        Next();
        return true;
    }
    void ExpectSym(Punct p) {
        if (!AcceptSym(p)) Error(std::string("'") + PunctText(p) + "' expected");
    }
    void ExpectKw(Kw k) {
        if (!AcceptKw(k)) Error(std::string("'") + KwText(k) + "' expected");
    }
    bool IsReservedToken() const { return tok_.kind == Tok::Ident && IsReservedWord(tok_.kw); }
    std::string ExpectIdent() {
        if (tok_.kind != Tok::Ident || IsReservedWord(tok_.kw)) Error("Identifier expected");
        std::string s = tok_.text;
        Next();
        return s;
    }
    // The class named after "is" or "as"; line and col are the operator's, where errors point.
    ClassInfo* ExpectClass(int line, int col) {
        std::string name = ExpectIdent();
        if (const std::string* why = impl_.Unavailable(Upper(name))) ErrorAt(*why, line, col);
        auto it = impl_.class_by_name.find(Upper(name));
        if (it == impl_.class_by_name.end()) ErrorAt("Class expected: \"" + name + "\"", line, col);
        return it->second;
    }
    // Every recursion of the parser goes through a Depth: nesting is bounded by a count and by
    // the thread's native stack, so that deep input is a compile error on any thread.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& x) : p(x) {
            if (++p.nesting_ > kMaxNesting || (p.nesting_ > kStackCheckFrom && p.StackLow())) p.TooDeep();
        }
        ~Depth() { --p.nesting_; }
    };
    bool StackLow() {
        char here;
        if (!stack_base_) {  // measured once, when nesting begins to matter
            stack_base_ = &here;
            stack_budget_ = NativeStackBudget(0);
        }
        return stack_base_ - &here > static_cast<std::ptrdiff_t>(stack_budget_);
    }
    [[noreturn]] void TooDeep() { Error("Expression or statement nested too deeply"); }
    // Steps that build on the previous one without recursing (postfix operators, with-lists)
    // still make nested nodes: they count against the same limit.
    void CountStep(int& steps) {
        if (++steps > kMaxNesting) TooDeep();
    }

    // Left-associative operators (a + b - c ...): past kChainAfter operators the left side
    // goes through the hole of an OperatorChain, so a long flat expression makes a shallow tree.
    class Chain {
    public:
        Chain(Parser& p, Expr* first) : p_(p), cur_(first) {}
        template <class MakeOp>
        void Add(MakeOp&& make) {
            int_chain_ = nullptr;  // an integer chain so far becomes the first operand of what follows
            if (++ops_ <= kChainAfter || cur_->is_const || NodeAs<SetCtor>(cur_)) {
                cur_ = make(cur_);
                return;
            }
            if (!chain_) chain_ = p_.prog_->Make<OperatorChain>(cur_->line, cur_->col, cur_);
            auto* hole = p_.prog_->Make<ChainHole>(cur_->line, cur_->col, cur_->type);
            cur_ = make(hole);
            chain_->steps.push_back({hole, cur_});
        }
        // a op b: past the first operators, a run of integer operators goes into one IntChain.
        void AddBinary(Op op, Expr* b, int line, int col) {
            // The chain works on Int64s: a narrower left operand (a shift's) shifts at its own width.
            bool integers =
                cur_->type->k == TK::Int && cur_->type->width == 64 && b->type->k == TK::Int && IntChain::Chains(op);
            if (integers && ops_ >= kChainAfter && !chain_ && !cur_->is_const) {
                ++ops_;
                if (!int_chain_) cur_ = int_chain_ = p_.prog_->Make<IntChain>(cur_->line, cur_->col, cur_);
                int_chain_->Append(p_.prog_->arena, op, b);
                return;
            }
            Add([&](Expr* a) { return p_.Binary(op, a, b, line, col); });
        }
        Expr* Done() {
            if (!chain_) return cur_;
            chain_->type = cur_->type;
            return chain_;
        }

    private:
        Parser& p_;
        Expr* cur_;
        OperatorChain* chain_ = nullptr;
        IntChain* int_chain_ = nullptr;
        int ops_ = 0;
    };

    template <class T, class... A>
    T* Make(A&&... a) {
        return prog_->Make<T>(tok_.line, tok_.col, std::forward<A>(a)...);
    }
    // Integer operators with the operand readers that fit their operands.
    template <Op O>
    Expr* MakeIntBin(int line, int col, Expr* a, Expr* b) {
        return MakeIntNode(a, b,
                           [&]<class X, class Y>() -> Expr* { return prog_->Make<IntBin<O, X, Y>>(line, col, a, b); });
    }
    // target := a O b, an integer variable and an integer operator.
    template <Op O>
    Stmt* MakeAssignIntOp(Expr* target, IntBinNode* bin, int line, int col) {
        return MakeIntNode(bin->a, bin->b, [&]<class X, class Y>() -> Stmt* {
            return prog_->Make<AssignIntOp<O, X, Y>>(line, col, target, bin);
        });
    }
    template <Op O>
    Expr* MakeIntCmp(int line, int col, Expr* a, Expr* b) {
        return MakeIntNode(a, b, [&]<class X, class Y>() -> Expr* {
            auto* cmp = prog_->Make<IntCmp<O, X, Y>>(line, col, a, b);
            cmp->statements = &kCondStatements<IntCmp<O, X, Y>>;
            return cmp;
        });
    }
    // Real operators and comparisons with the operand readers that fit their operands.
    template <Op O>
    Expr* MakeRealBin(int line, int col, Expr* a, Expr* b, const Type* t) {
        // (x P y) O z of constants, variables and elements: one node.
        if (auto* in = NodeAs<RealBinNode>(a); in && RealBin3<Op::Add, O>::IsLeaf(in->a) &&
                                               RealBin3<Op::Add, O>::IsLeaf(in->b) && RealBin3<Op::Add, O>::IsLeaf(b)) {
            const bool elements =
                RealOperand::Of(in->a).element || RealOperand::Of(in->b).element || RealOperand::Of(b).element;
            auto make = [&]<Op P>() -> Expr* {
                if (elements) return prog_->Make<RealBin3<P, O, true>>(line, col, in, b, t);
                return prog_->Make<RealBin3<P, O>>(line, col, in, b, t);
            };
            switch (in->op) {
                case Op::Add:
                    return make.template operator()<Op::Add>();
                case Op::Sub:
                    return make.template operator()<Op::Sub>();
                case Op::Mul:
                    return make.template operator()<Op::Mul>();
                default:
                    return make.template operator()<Op::RDiv>();
            }
        }
        return MakeRealNode(
            a, b, [&]<class X, class Y>() -> Expr* { return prog_->Make<RealBin<O, X, Y>>(line, col, a, b, t); });
    }
    template <Op O>
    Expr* MakeRealCmp(int line, int col, Expr* a, Expr* b) {
        // (x P y) O z of two variables and a constant or a variable: one node.
        auto variable = [](const Expr* e) {
            const RealOperand o = RealOperand::Of(e);
            return !o.element && o.place.IsSlot();
        };
        if (auto* in = NodeAs<RealBinNode>(a); in && variable(in->a) && variable(in->b)) {
            auto make = [&]<Op P>() -> Expr* {
                return MakeRealReader(b, [&]<class Z>() -> Expr* {
                    if constexpr (std::is_same_v<Z, RealSlot> || std::is_same_v<Z, RealConst>) {
                        auto* cmp = prog_->Make<RealCmp3<P, O, Z>>(line, col, in, b);
                        cmp->statements = &kCondStatements<RealCmp3<P, O, Z>>;
                        return cmp;
                    } else {
                        return nullptr;
                    }
                });
            };
            Expr* r = nullptr;
            switch (in->op) {
                case Op::Add:
                    r = make.template operator()<Op::Add>();
                    break;
                case Op::Sub:
                    r = make.template operator()<Op::Sub>();
                    break;
                case Op::Mul:
                    r = make.template operator()<Op::Mul>();
                    break;
                default:
                    r = make.template operator()<Op::RDiv>();
                    break;
            }
            if (r) return r;
        }
        return MakeRealNode(a, b, [&]<class X, class Y>() -> Expr* {
            auto* cmp = prog_->Make<RealCmp<O, X, Y>>(line, col, a, b);
            cmp->statements = &kCondStatements<RealCmp<O, X, Y>>;
            return cmp;
        });
    }
    // target := value of a real variable or element (To), an operator worked out in the statement.
    template <class To>
    Stmt* MakeAssignReal(Expr* target, Expr* value, int line, int col) {
        if (auto* bin = NodeAs<RealBinNode>(value)) {
            switch (bin->op) {
                case Op::Add:
                    return MakeAssignRealOp<Op::Add, To>(target, bin, line, col);
                case Op::Sub:
                    return MakeAssignRealOp<Op::Sub, To>(target, bin, line, col);
                case Op::Mul:
                    return MakeAssignRealOp<Op::Mul, To>(target, bin, line, col);
                default:
                    return MakeAssignRealOp<Op::RDiv, To>(target, bin, line, col);
            }
        }
        return MakeRealReader(
            value, [&]<class Y>() -> Stmt* { return prog_->Make<AssignReal<Y, To>>(line, col, target, value); });
    }
    template <Op O, class To>
    Stmt* MakeAssignRealOp(Expr* target, RealBinNode* bin, int line, int col) {
        return MakeRealNode(bin->a, bin->b, [&]<class X, class Y>() -> Stmt* {
            return prog_->Make<AssignRealOp<O, X, Y, To>>(line, col, target, bin);
        });
    }
    // The comparison that is true where op is false (integers, no unordered values).
    static Op Negated(Op op) {
        switch (op) {
            case Op::Eq:
                return Op::Ne;
            case Op::Ne:
                return Op::Eq;
            case Op::Lt:
                return Op::Ge;
            case Op::Le:
                return Op::Gt;
            case Op::Gt:
                return Op::Le;
            default:
                return Op::Lt;
        }
    }
    // make.template operator()<O>() for the comparison operator op (=, <>, <, <=, >, >=).
    template <class Make>
    static Expr* Comparison(Op op, Make&& make) {
        switch (op) {
            case Op::Eq:
                return make.template operator()<Op::Eq>();
            case Op::Ne:
                return make.template operator()<Op::Ne>();
            case Op::Lt:
                return make.template operator()<Op::Lt>();
            case Op::Le:
                return make.template operator()<Op::Le>();
            case Op::Gt:
                return make.template operator()<Op::Gt>();
            default:
                return make.template operator()<Op::Ge>();
        }
    }
    template <class T, class... A>
    T* MakeAt(const Node* at, A&&... a) {
        return prog_->Make<T>(at->line, at->col, std::forward<A>(a)...);
    }

    // ---- scopes ----
    Sym* Lookup(const std::string& upper) {
        for (Scope* s = scope_; s; s = s->parent) {
            auto it = s->syms.find(upper);
            if (it != s->syms.end()) return &it->second;
        }
        return nullptr;
    }
    void Declare(const std::string& name, Sym sym) {
        std::string u = Upper(name);
        if (scope_->syms.count(u)) Error("Identifier redeclared: \"" + name + "\"");
        scope_->syms[u] = std::move(sym);
    }
    int NewSlot(const Type* t, const std::string& name = {}) {
        if (scope_->depth == 0 && !scope_->proc) {
            prog_->global_types.push_back(t);
            prog_->global_names.push_back(Upper(name));
            return prog_->first_global + int(prog_->global_types.size()) - 1;
        }
        Proc* p = scope_->proc;
        p->slot_types.push_back(t);
        return p->nslots++;
    }
    Sym DeclareVar(const std::string& name, const Type* t) {
        Sym s;
        s.kind = Sym::Var;
        s.type = t;
        s.depth = scope_->depth;
        s.global = scope_->proc == nullptr;
        s.slot = NewSlot(t, name);
        Declare(name, s);
        return s;
    }
    // A hidden local of the current routine (loop bounds, with-objects, exception names).
    int HiddenSlot(const Type* t) {
        if (!scope_->proc) {
            prog_->main->slot_types.push_back(t);
            return prog_->main->nslots++;
        }
        return NewSlot(t);
    }
    Expr* VarRef(const Sym& s, int line, int col) {
        Expr* e;
        if (s.global)
            e = prog_->Make<GlobalVarExpr>(line, col, s.slot, s.type);
        else if (s.ref)
            e = prog_->Make<RefVar>(line, col, CurDepth() - s.depth, s.slot, s.type);
        else if (s.depth == CurDepth())
            e = prog_->Make<LocalVar>(line, col, s.slot, s.type);
        else
            e = prog_->Make<OuterVar>(line, col, CurDepth() - s.depth, s.slot, s.type);
        e->read_only = s.read_only;
        return e;
    }
    int CurDepth() const { return scope_->depth; }

    // ---- types ----
    const Type* ParseType();
    const Type* NamedType(const std::string& upper) { return impl_.FindType(upper); }
    const Type* ArrayOf(const Type* elem, TK k, int64_t lo = 0, int64_t hi = -1, const Type* index = nullptr) {
        Type t;
        t.k = k;
        t.elem = elem;
        t.lo = lo;
        t.hi = hi;
        t.index = index;
        t.name = "array of " + elem->name;
        return impl_.NewType(std::move(t));
    }

    // ---- declarations ----
    void ParseDeclarations(bool top);
    void ParseVarSection();
    void ParseConstSection();
    void ParseTypeSection();
    void ParseRoutine(bool is_function);
    Signature ParseParams(bool allow_defaults);
    // narrow: an integer wraps to the type's width, as when it is stored (not for case labels).
    Value ConstValue(Expr* e, const Type* t, bool narrow = true);

    // ---- statements ----
    Stmt* ParseStatement();
    Stmt* ParseStatementInner();
    // A loop body; with line events on, an empty body still reports each turn.
    Stmt* LoopBody(Stmt* body, int line, int col);
    void ParseExpressions(const std::vector<std::string>& expressions, std::vector<std::string>& errors);
    // end1 Kw::None: to the end of the text.
    Block* ParseStatementsUntil(Kw end1, Kw end2 = Kw::None);
    // The complete block b, as a block of its own size when it holds two to eight statements.
    Block* Sized(Block* b);
    // A routine's (or the program's) own block b, complete: `if c then begin s; exit end; rest` in
    // it becomes `if c then s else rest`, which runs the same, with no exit to pass up.
    Block* RoutineBlock(Block* b);
    Stmt* ParseAssignOrCall();
    Stmt* ParseFor();
    template <class For>
    Stmt* ParseForOf(const Sym& s, const Token& vt, int line, int col);
    Stmt* ParseCase();
    Stmt* ParseTry();
    Stmt* ParseWith();
    Stmt* ParseWrite(bool newline);
    Stmt* ParseStr(int line, int col);

    // ---- expressions ----
    Expr* ParseExpr();
    Expr* ParseSimple();
    Expr* ParseTerm();
    Expr* ParseFactor();
    Expr* ParseDesignator();
    Expr* ParsePostfix(Expr* e);
    Expr* ParseIdentifier();
    Expr* MemberAccess(Expr* obj, const ClassInfo* cls, const std::string& name, int line, int col,
                       bool is_ctor_on_class);
    Expr* Binary(Op op, Expr* a, Expr* b, int line, int col);
    Expr* MakeShift(Op op, Expr* a, Expr* b, int line, int col);
    static const Type* LogicalResultType(Op op, const Expr* a, const Expr* b);
    static const Type* DivisionResultType(Op op, const Expr* a, const Expr* b);
    Expr* CurrencyOp(Op op, Expr* a, Expr* b, const Type* result);
    CurrOperand CurrencyOperand(Expr* e);
    // How a function or an operator that works a Currency out exactly reads the argument.
    ExactArg ExactArgument(Expr* e);
    // The run-time library's function of that name (upper case) given a Currency or an exact real
    // (CurrRealCall), or null for any other function or arguments.
    Expr* ExactCall(const std::string& upper, Expr* a, Expr* b, const Type* result);
    // A real constant's decimal text: the literal as written, else the shortest that reads back.
    std::string RealConstantText(const Expr* e) const;
    // An Integer or real value given to a Currency or a Single, or a Currency given to another real
    // type, converted as such an assignment converts it; null when Coerce has nothing of this kind to do.
    Expr* ConvertNumber(Expr* e, const Type* to);
    Expr* Coerce(Expr* e, const Type* to);
    // A host's constant where its type does not fit `to` but the meaning it took the name of does:
    // that meaning; anything else unchanged.
    Expr* OtherMeaning(Expr* e, const Type* to);
    // An integer given to a narrower integer type wraps to its width, as a store into it does.
    Expr* NarrowInt(Expr* e, const Type* to);
    // An argument of a script routine's value or const parameter, as the parameter takes it.
    Expr* ValueArgument(Expr* e, const Param& p);
    // Coerce for an argument, index or value of a member; a host class's member (not one of the
    // engine's own) converts a Variant by its calling contract (HostMemberArg).
    Expr* MemberCoerce(Expr* e, const Type* to, const Member* m);
    bool Assignable(const Type* from, const Type* to) const;
    // host_text: the routine is a host's, whose String parameters take wide Variants unchanged.
    // member: the member whose arguments these are (MemberCoerce), or none.
    // variants_as_given: a host function's Variant reaches a simple-typed parameter unconverted.
    // objects_unchecked: an Integer given to an object parameter is converted as a Variant is.
    std::vector<ArgSpec> ParseArgs(const Signature& sig, const std::string& what, bool parens_present,
                                   bool host_text = false, const Member* member = nullptr,
                                   bool variants_as_given = false, bool objects_unchecked = false);
    Expr* Fold(Expr* e);
    // A constant of its own type (a typecast's, or a simplified operator's), not a literal's.
    Expr* TypedConst(int line, int col, Value v, const Type* t);
    Expr* BuiltinMagic(const std::string& upper, int line, int col, bool& handled);
    Expr* CallRoutine(const Sym& s, int line, int col);
    Stmt* MakeAssign(Expr* target, Expr* value, int line, int col);

    Engine::Impl& impl_;
    Lexer lex_;
    Token tok_;
    // Tokens read so far: an expression of one token spans one.
    uint64_t tokens_read_ = 0;
    DeclShape* shape_ = nullptr;
    std::unique_ptr<Program> prog_;
    Scope* scope_ = nullptr;
    Scope global_scope_;
    std::vector<std::unique_ptr<Scope>> scopes_;  // the routines' and handlers' scopes
    int nesting_ = 0;
    const char* stack_base_ = nullptr;
    size_t stack_budget_ = 0;
    // The next identifier may be a type name (the argument of High or Low, array bounds).
    bool type_arg_ = false;
    // Real literals as written (with a minus in front when negated), for a Currency to read exactly.
    std::unordered_map<const Expr*, std::string> real_literals_;
    // Real constants folded from an operator, at the extended precision Free Pascal folds them in
    // (0.07 * 10 is the double nearest 0.7); beside a Currency such a one is rounded to a Currency.
    std::unordered_map<const Expr*, long double> real_folded_;
    // The text constant the last addition of two text constants folded to: the next addition of a
    // chain ('a' + 'b' + 'c' ...) appends to it in place, where a new constant each time would copy
    // the text so far (a chain of n terms would cost n^2 / 2 bytes).
    ConstExpr* text_fold_ = nullptr;
    long double ExtendedConstant(const Expr* e) const;
    // The folded value of a real operator of constants, worked out again in extended precision.
    Expr* FoldExtended(Expr* e, Expr* folded);
    int loop_depth_ = 0;
    int except_depth_ = 0;
    // Event assignments that name their procedure by a constant text, bound once the script's
    // routines are all known.
    struct NamedHandler {
        PropSet* assignment;
        std::string name;
        int line, col;
    };
    std::vector<NamedHandler> named_handlers_;
    struct WithEntry {
        int slot;
        int depth;
        const ClassInfo* cls;
        bool global;
    };
    std::vector<WithEntry> withs_;
};

}  // namespace orvix::script::compiler
