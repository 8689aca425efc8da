#include "platform/script/Compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "platform/script/CallNodes.h"
#include "platform/script/Lexer.h"
#include "platform/script/SharedDeclarations.h"

namespace orvix::script {

namespace {

struct Fail {
    CompileError e;
};

struct Sym {
    enum Kind { Var, Const, ProcSym, TypeSym } kind = Var;
    const Type* type = nullptr;
    int slot = 0;
    int depth = 0;
    bool global = false;
    bool ref = false;  // var/out parameter
    Value cval;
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
            bool integers = cur_->type->k == TK::Int && b->type->k == TK::Int && IntChain::Chains(op);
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
    template <Op O>
    Expr* MakeIntCmp(int line, int col, Expr* a, Expr* b) {
        return MakeIntNode(a, b, [&]<class X, class Y>() -> Expr* {
            auto* cmp = prog_->Make<IntCmp<O, X, Y>>(line, col, a, b);
            cmp->statements = &kCondStatements<IntCmp<O, X, Y>>;
            return cmp;
        });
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
    int NewSlot(const Type* t) {
        if (scope_->depth == 0 && !scope_->proc) {
            prog_->global_types.push_back(t);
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
        s.slot = NewSlot(t);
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
    Value ConstValue(Expr* e, const Type* t);

    // ---- statements ----
    Stmt* ParseStatement();
    Stmt* ParseStatementInner();
    // A loop body; with line events on, an empty body still reports each turn.
    Stmt* LoopBody(Stmt* body, int line, int col);
    void ParseExpressions(const std::vector<std::string>& expressions, std::vector<std::string>& errors);
    // end1 Kw::None: to the end of the text.
    Block* ParseStatementsUntil(Kw end1, Kw end2 = Kw::None);
    Stmt* ParseAssignOrCall();
    Stmt* ParseFor();
    Stmt* ParseCase();
    Stmt* ParseTry();
    Stmt* ParseWith();
    Stmt* ParseWrite(bool newline);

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
    Expr* Coerce(Expr* e, const Type* to);
    // Coerce for an argument, index or value of a member; a host class's member (not one of the
    // engine's own) converts a Variant by its calling contract (HostMemberArg).
    Expr* MemberCoerce(Expr* e, const Type* to, const Member* m);
    bool Assignable(const Type* from, const Type* to) const;
    // host_text: the routine is a host's, whose String parameters take wide Variants unchanged.
    // member: the member whose arguments these are (MemberCoerce), or none.
    std::vector<ArgSpec> ParseArgs(const Signature& sig, const std::string& what, bool parens_present,
                                   bool host_text = false, const Member* member = nullptr);
    Expr* Fold(Expr* e);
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
    int loop_depth_ = 0;
    int except_depth_ = 0;
    struct WithEntry {
        int slot;
        int depth;
        const ClassInfo* cls;
        bool global;
    };
    std::vector<WithEntry> withs_;
};

// ---------------------------------------------------------------- types

const Type* Parser::ParseType() {
    Depth d(*this);
    if (shape_) {
        shape_->last_type.clear();
        if (tok_.kind != Tok::Ident || IsKw(Kw::Array) || IsKw(Kw::Set)) shape_->simple = false;
    }
    if (AcceptKw(Kw::Array)) {
        if (AcceptSym(Punct::LBracket)) {
            struct Dim {
                int64_t lo, hi;
                const Type* index;
            };
            std::vector<Dim> dims;
            do {
                int line = tok_.line, col = tok_.col;
                type_arg_ = true;
                Expr* lo = ParseSimple();
                type_arg_ = false;
                int64_t l, h;
                const Type* index = lo->type;
                if (auto* named = NodeAs<TypeRef>(lo)) {  // array[TColor], array[Char], array[1..9]-like types
                    index = named->named;
                    if (!OrdinalBounds(index, l, h)) ErrorAt("Ordinal type required", line, col);
                } else if (AcceptSym(Punct::DotDot)) {
                    Expr* hi = ParseSimple();
                    if (!lo->is_const || !hi->is_const) Error("Constant expression expected");
                    l = static_cast<ConstExpr*>(lo)->v.AsInt();
                    h = static_cast<ConstExpr*>(hi)->v.AsInt();
                } else if (lo->type->k == TK::Enum) {
                    l = 0;
                    h = lo->type->hi;
                } else {
                    Error("'..' expected");
                }
                if (h < l || uint64_t(h) - uint64_t(l) > 10000000) ErrorAt("Invalid array bounds", line, col);
                bool by_ordinal = index->k == TK::Char || index->k == TK::Enum || index->k == TK::Bool;
                dims.push_back({l, h, by_ordinal ? index : nullptr});
            } while (AcceptSym(Punct::Comma));
            ExpectSym(Punct::RBracket);
            ExpectKw(Kw::Of);
            const Type* elem = ParseType();
            for (size_t i = dims.size(); i-- > 0;)
                elem = ArrayOf(elem, TK::Array, dims[i].lo, dims[i].hi, dims[i].index);
            // Every cell of a static array is made when its variable is.
            if (CellsOf(elem) > kMaxArrayCells) Error("Data type too large");
            return elem;
        }
        ExpectKw(Kw::Of);
        if (AcceptKw(Kw::Const)) return ArrayOf(&kTVariant, TK::DynArray);
        return ArrayOf(ParseType(), TK::DynArray);
    }
    if (AcceptKw(Kw::Set)) {
        ExpectKw(Kw::Of);
        const Type* e = ParseType();
        Type t;
        t.k = TK::Set;
        t.elem = e;
        t.name = "set of " + e->name;
        return impl_.NewType(std::move(t));
    }
    if (AcceptSym(Punct::LParen)) {
        Type t;
        t.k = TK::Enum;
        t.name = "enum";
        std::vector<std::string> names;
        do names.push_back(ExpectIdent());
        while (AcceptSym(Punct::Comma));
        ExpectSym(Punct::RParen);
        t.hi = int64_t(names.size()) - 1;
        t.enum_names = names;
        const Type* et = impl_.NewType(std::move(t));
        for (size_t i = 0; i < names.size(); ++i) {
            Sym s;
            s.kind = Sym::Const;
            s.type = et;
            s.cval = Value(int64_t(i));
            Declare(names[i], s);
        }
        return et;
    }
    if (tok_.kind == Tok::Int || tok_.kind == Tok::Str || IsSym(Punct::Minus)) {  // subrange lo..hi
        int line = tok_.line, col = tok_.col;
        Expr* lo = ParseSimple();
        ExpectSym(Punct::DotDot);
        Expr* hi = ParseSimple();
        if (!lo->is_const || !hi->is_const) ErrorAt("Constant expression expected", line, col);
        bool is_char = lo->type->k == TK::Char;
        if ((!is_char && lo->type->k != TK::Int) || hi->type->k != lo->type->k)
            ErrorAt("Ordinal type required", line, col);
        int64_t l = static_cast<ConstExpr*>(lo)->v.AsInt(), h = static_cast<ConstExpr*>(hi)->v.AsInt();
        if (h < l) ErrorAt("Low bound exceeds high bound", line, col);
        Type t = is_char ? kTChar : l >= INT32_MIN && h <= INT32_MAX ? kTInt : kTInt64;
        t.subrange = true;
        t.lo = l;
        t.hi = h;
        return impl_.NewType(std::move(t));
    }
    if (tok_.kind != Tok::Ident) Error("Type expected");
    std::string u = tok_.upper;
    std::string written = tok_.text;
    Next();
    if (Sym* s = Lookup(u); s && s->kind == Sym::TypeSym) return s->type;
    const Type* t = NamedType(u);
    if (!t) ErrorAt("Unknown type: \"" + written + "\"", tok_.line, tok_.col);
    if (shape_) shape_->last_type = u;
    if (t->k == TK::Str && AcceptSym(Punct::LBracket)) {  // String[n]
        if (shape_) shape_->simple = false;
        ParseExpr();
        ExpectSym(Punct::RBracket);
    }
    return t;
}

// ---------------------------------------------------------------- declarations

Value Parser::ConstValue(Expr* e, const Type* t) {
    e = Coerce(e, t);
    e = Fold(e);
    if (!e->is_const) ErrorAt("Constant expression expected", e->line, e->col);
    return static_cast<ConstExpr*>(e)->v;
}

Signature Parser::ParseParams(bool allow_defaults) {
    Signature sig;
    if (!AcceptSym(Punct::LParen)) return sig;
    if (AcceptSym(Punct::RParen)) return sig;
    do {
        ParamMode mode = ParamMode::Value;
        if (AcceptKw(Kw::Var))
            mode = ParamMode::Var;
        else if (AcceptKw(Kw::Const))
            mode = ParamMode::Const;
        else if (AcceptKw(Kw::Out))
            mode = ParamMode::Out;
        std::vector<std::string> names;
        do names.push_back(ExpectIdent());
        while (AcceptSym(Punct::Comma));
        const Type* t = &kTVariant;
        DeclShape::TypeName spelled{DeclShape::Form::Untyped, {}};
        if (AcceptSym(Punct::Colon)) {
            if (IsKw(Kw::Array)) {
                Next();
                ExpectKw(Kw::Of);
                if (AcceptKw(Kw::Const)) {
                    t = &kTOpenVariant;
                    spelled.form = DeclShape::Form::OpenConst;
                } else {
                    t = ArrayOf(ParseType(), TK::OpenArray);
                    spelled.form = DeclShape::Form::OpenNamed;
                }
            } else {
                t = ParseType();
                spelled.form = DeclShape::Form::Named;
            }
            if (shape_ && spelled.form != DeclShape::Form::OpenConst) spelled.upper = shape_->last_type;
        } else if (mode == ParamMode::Value) {
            Error("':' expected");
        }
        Param p;
        p.type = t;
        p.mode = mode;
        if (shape_ && IsSym(Punct::Eq)) shape_->in_default = true;
        if (AcceptSym(Punct::Eq)) {
            if (!allow_defaults) Error("Default values are not allowed here");
            Expr* e = ParseExpr();
            p.has_default = true;
            p.def = ConstValue(e, t);
            if (t->k == TK::Char && p.def.type() == VT::Str)
                p.def = Value(int64_t(static_cast<unsigned char>(p.def.s()[0])));
        }
        if (shape_) shape_->in_default = false;
        for (auto& n : names) {
            Param q = p;
            q.name = n;
            sig.params.push_back(q);
            if (shape_) shape_->params.push_back(spelled);
        }
    } while (AcceptSym(Punct::Semicolon));
    ExpectSym(Punct::RParen);
    // Once a parameter has a default, the following must have one too.
    bool seen = false;
    for (auto& p : sig.params) {
        if (p.has_default)
            seen = true;
        else if (seen)
            Error("Default value required for \"" + p.name + "\"");
    }
    return sig;
}

void Parser::ParseVarSection() {
    while (tok_.kind == Tok::Ident && !IsReservedWord(tok_.kw)) {
        std::vector<std::pair<std::string, Token>> names;
        do {
            Token at = tok_;
            names.push_back({ExpectIdent(), at});
        } while (AcceptSym(Punct::Comma));
        ExpectSym(Punct::Colon);
        const Type* t = ParseType();
        Expr* init = nullptr;
        if (AcceptSym(Punct::Eq)) init = ParseExpr();
        ExpectSym(Punct::Semicolon);
        for (auto& [n, at] : names) {
            Sym s = DeclareVar(n, t);
            if (init) {
                Value v = ConstValue(init, t);
                if (s.global)
                    prog_->global_inits.push_back({s.slot, v});
                else
                    Error("Local variables cannot be initialised");
            }
        }
    }
}

void Parser::ParseConstSection() {
    while (tok_.kind == Tok::Ident && !IsReservedWord(tok_.kw)) {
        std::string name = ExpectIdent();
        const Type* t = nullptr;
        if (AcceptSym(Punct::Colon)) t = ParseType();
        ExpectSym(Punct::Eq);
        Expr* e;
        if (t && (t->k == TK::Array) && IsSym(Punct::LParen)) {  // typed array constant
            Next();
            auto* a = new ArrRep;
            Value arr = Value::Array(a);
            a->low = t->lo;
            do a->items.push_back(ConstValue(ParseExpr(), t->elem));
            while (AcceptSym(Punct::Comma));
            ExpectSym(Punct::RParen);
            if (int64_t(a->items.size()) != t->hi - t->lo + 1) Error("Number of elements differs from declaration");
            // A typed constant is a variable with an initial value in Delphi.
            Sym s = DeclareVar(name, t);
            if (!s.global) Error("Typed array constants are only supported at program level");
            prog_->global_inits.push_back({s.slot, arr});
            ExpectSym(Punct::Semicolon);
            continue;
        }
        e = ParseExpr();
        ExpectSym(Punct::Semicolon);
        e = Fold(e);
        if (!e->is_const) ErrorAt("Constant expression expected", e->line, e->col);
        Sym s;
        s.kind = Sym::Const;
        s.type = t ? t : e->type;
        s.cval = t ? ConstValue(e, t) : static_cast<ConstExpr*>(e)->v;
        Declare(name, s);
    }
}

void Parser::ParseTypeSection() {
    while (tok_.kind == Tok::Ident && !IsReservedWord(tok_.kw)) {
        std::string name = ExpectIdent();
        ExpectSym(Punct::Eq);
        const Type* t = ParseType();
        ExpectSym(Punct::Semicolon);
        Type copy = *t;
        copy.name = name;
        Sym s;
        s.kind = Sym::TypeSym;
        s.type = impl_.NewType(std::move(copy));
        Declare(name, s);
    }
}

void Parser::ParseRoutine(bool is_function) {
    Depth d(*this);
    int line = tok_.line, col = tok_.col;
    std::string name = ExpectIdent();
    // Parameters are parsed in the new scope, so their names may shadow outer ones.
    auto sc = std::make_unique<Scope>();
    sc->parent = scope_;
    sc->depth = CurDepth() + 1;
    Scope* outer = scope_;
    Signature sig = ParseParams(true);
    if (is_function) {
        ExpectSym(Punct::Colon);
        sig.result = ParseType();
    }
    ExpectSym(Punct::Semicolon);
    bool forward = false;
    for (;;) {
        if (AcceptKw(Kw::Forward))
            forward = true;
        else if (AcceptKw(Kw::Overload) || AcceptKw(Kw::Stdcall) || AcceptKw(Kw::Register)) {
        } else
            break;
        ExpectSym(Punct::Semicolon);
    }
    std::string u = Upper(name);
    Proc* proc = nullptr;
    auto it = outer->syms.find(u);
    if (it != outer->syms.end() && it->second.kind == Sym::ProcSym && it->second.proc->forward &&
        !it->second.proc->defined) {
        proc = it->second.proc;
    } else {
        prog_->procs.push_back(std::make_unique<Proc>());
        proc = prog_->procs.back().get();
        proc->name = name;
        proc->sig = sig;
        proc->depth = sc->depth;
        proc->line = line;
        proc->col = col;
        Sym s;
        s.kind = Sym::ProcSym;
        s.proc = proc;
        Declare(name, s);
    }
    if (forward) {
        proc->forward = true;
        return;
    }
    proc->defined = true;
    sc->proc = proc;
    scope_ = sc.get();
    scopes_.push_back(std::move(sc));
    proc->nslots = 0;
    proc->slot_types.clear();
    for (auto& p : proc->sig.params) {
        Sym s;
        s.kind = Sym::Var;
        s.type = p.type;
        s.depth = CurDepth();
        s.ref = p.mode == ParamMode::Var || p.mode == ParamMode::Out;
        s.slot = NewSlot(p.type);
        Declare(p.name, s);
    }
    if (proc->sig.result) {
        Sym s;
        s.kind = Sym::Var;
        s.type = proc->sig.result;
        s.depth = CurDepth();
        s.slot = NewSlot(proc->sig.result);
        proc->result_slot = s.slot;
        scope_->syms["RESULT"] = s;
    }
    ParseDeclarations(false);
    int saved_loop = loop_depth_;
    loop_depth_ = 0;
    ExpectKw(Kw::Begin);
    Block* body = ParseStatementsUntil(Kw::End);
    ExpectKw(Kw::End);
    ExpectSym(Punct::Semicolon);
    loop_depth_ = saved_loop;
    proc->body = body;
    scope_ = outer;
}

void Parser::ParseDeclarations(bool top) {
    for (;;) {
        if (AcceptKw(Kw::Var))
            ParseVarSection();
        else if (AcceptKw(Kw::Const))
            ParseConstSection();
        else if (AcceptKw(Kw::Type))
            ParseTypeSection();
        else if (AcceptKw(Kw::Procedure))
            ParseRoutine(false);
        else if (AcceptKw(Kw::Function))
            ParseRoutine(true);
        else if (top && AcceptKw(Kw::Uses)) {
            do ExpectIdent();
            while (AcceptSym(Punct::Comma));
            ExpectSym(Punct::Semicolon);
        } else
            break;
    }
}

// Each expression becomes a function of its own after the script's declarations, so that it sees
// the script's globals and routines; one that does not compile leaves the others and the script alone.
void Parser::ParseExpressions(const std::vector<std::string>& expressions, std::vector<std::string>& errors) {
    errors.assign(expressions.size(), std::string());
    Lexer saved_lex = lex_;
    Token saved_tok = tok_;
    Scope* saved_scope = scope_;
    for (size_t i = 0; i < expressions.size(); ++i) {
        std::string name = "__expr" + std::to_string(i);
        std::string src = name + ": Variant; begin Result := " + expressions[i] + "\n; end;";
        size_t procs_before = prog_->procs.size();
        try {
            lex_ = Lexer(src);
            Next();
            ParseRoutine(true);
            if (tok_.kind != Tok::End) Error("Unexpected text after the expression");
            prog_->expressions.push_back(prog_->procs[procs_before].get());
        } catch (Fail& f) {
            errors[i] = f.e.message;
            scope_ = saved_scope;
            loop_depth_ = 0;
            scope_->syms.erase(Upper(name));
            prog_->expressions.push_back(nullptr);
        }
    }
    lex_ = saved_lex;
    tok_ = saved_tok;
}

std::unique_ptr<Program> Parser::ParseProgram(const std::vector<std::string>* expressions,
                                              std::vector<std::string>* expr_errors) {
    prog_->first_global = int(impl_.registered_vars.size());
    prog_->procs.push_back(std::make_unique<Proc>());
    prog_->main = prog_->procs.back().get();
    prog_->main->name = "main";
    prog_->main->depth = 0;
    if (AcceptKw(Kw::Program)) {
        ExpectIdent();
        ExpectSym(Punct::Semicolon);
    }
    ParseDeclarations(true);
    if (expressions) ParseExpressions(*expressions, *expr_errors);
    for (auto& p : prog_->procs)
        if (p->forward && !p->defined) ErrorAt("Unsatisfied forward declaration: \"" + p->name + "\"", p->line, p->col);
    Block* body;
    if (AcceptKw(Kw::Begin)) {
        body = ParseStatementsUntil(Kw::End);
        ExpectKw(Kw::End);
        if (!AcceptSym(Punct::Dot)) AcceptSym(Punct::Semicolon);
    } else {
        // A script may be a bare list of declarations and statements.
        body = ParseStatementsUntil(Kw::None);
    }
    if (tok_.kind != Tok::End) Error("Unexpected text after the end of the program");
    prog_->main->body = body;
    for (auto& p : prog_->procs) p->MakeFrameTemplate();
    return std::move(prog_);
}

Signature Parser::ParseDecl(std::string& name, MemberKind& kind) {
    bool is_function = false;
    if (AcceptKw(Kw::Function)) {
        is_function = true;
        kind = MemberKind::Method;
    } else if (AcceptKw(Kw::Procedure))
        kind = MemberKind::Method;
    else if (AcceptKw(Kw::Constructor))
        kind = MemberKind::Constructor;
    else
        Error("'function', 'procedure' or 'constructor' expected");
    if (tok_.kind == Tok::Ident) name = ExpectIdent();
    Signature sig = ParseParams(true);
    if (is_function) {
        ExpectSym(Punct::Colon);
        sig.result = ParseType();
    } else if (kind == MemberKind::Method && AcceptSym(Punct::Colon)) {
        // Host texts sometimes declare a result on a procedure; the result is kept, so the
        // script may use the value the handler gives.
        sig.result = ParseType();
    }
    if (shape_ && sig.result) shape_->result = {DeclShape::Form::Named, shape_->last_type};
    AcceptSym(Punct::Semicolon);
    if (tok_.kind != Tok::End) Error("Unexpected text after the declaration");
    // The constants of default values live in this temporary program: copy them out (they are Values).
    return sig;
}

// ---------------------------------------------------------------- statements

Block* Parser::ParseStatementsUntil(Kw end1, Kw end2) {
    Block* b = Make<Block>();
    for (;;) {
        if (end1 == Kw::None && tok_.kind == Tok::End) break;
        if (end1 != Kw::None && IsKw(end1)) break;
        if (end2 != Kw::None && IsKw(end2)) break;
        if (end1 == Kw::None && (IsKw(Kw::Var) || IsKw(Kw::Const) || IsKw(Kw::Procedure) || IsKw(Kw::Function))) {
            ParseDeclarations(true);
            continue;
        }
        if (AcceptSym(Punct::Semicolon)) continue;
        Stmt* s = ParseStatement();
        if (s) b->body.push_back(s);
        if (end1 == Kw::None && tok_.kind == Tok::End) break;
        if (!AcceptSym(Punct::Semicolon)) {
            if ((end1 != Kw::None && IsKw(end1)) || (end2 != Kw::None && IsKw(end2))) break;
            Error("';' expected");
        }
    }
    return b;
}

Stmt* Parser::ParseStatement() {
    int line = tok_.line, col = tok_.col;
    Stmt* s = ParseStatementInner();
    if (!impl_.line_hook || !s || NodeAs<Block>(s)) return s;
    return prog_->Make<LineStmt>(line, col, s);
}

Stmt* Parser::LoopBody(Stmt* body, int line, int col) {
    if (body || !impl_.line_hook) return body;
    return prog_->Make<LineStmt>(line, col, prog_->Make<Block>(line, col));
}

Stmt* Parser::ParseStatementInner() {
    Depth d(*this);
    int line = tok_.line, col = tok_.col;
    if (IsSym(Punct::Semicolon) || IsKw(Kw::End) || IsKw(Kw::Until) || IsKw(Kw::Except) || IsKw(Kw::Finally) ||
        IsKw(Kw::Else))
        return nullptr;
    if (AcceptKw(Kw::Begin)) {
        Block* b = ParseStatementsUntil(Kw::End);
        ExpectKw(Kw::End);
        return b;
    }
    if (AcceptKw(Kw::If)) {
        Expr* c = Coerce(ParseExpr(), &kTBool);
        ExpectKw(Kw::Then);
        Stmt* t = ParseStatement();
        Stmt* e = nullptr;
        if (AcceptKw(Kw::Else)) e = ParseStatement();
        if (auto* cmp = NodeAs<IntCmpNode>(c); cmp && cmp->statements)
            return cmp->statements->make_if(*prog_, c, t, e, line, col);
        return prog_->Make<IfStmt>(line, col, c, t, e);
    }
    if (AcceptKw(Kw::While)) {
        Expr* c = Coerce(ParseExpr(), &kTBool);
        ExpectKw(Kw::Do);
        ++loop_depth_;
        Stmt* b = LoopBody(ParseStatement(), line, col);
        --loop_depth_;
        if (auto* cmp = NodeAs<IntCmpNode>(c); cmp && cmp->statements)
            return cmp->statements->make_while(*prog_, c, b, line, col);
        return prog_->Make<WhileStmt>(line, col, c, b);
    }
    if (AcceptKw(Kw::Repeat)) {
        ++loop_depth_;
        Block* b = ParseStatementsUntil(Kw::Until);
        if (b->body.empty() && impl_.line_hook) b->body.push_back(LoopBody(nullptr, line, col));
        --loop_depth_;
        ExpectKw(Kw::Until);
        Expr* c = Coerce(ParseExpr(), &kTBool);
        if (auto* cmp = NodeAs<IntCmpNode>(c); cmp && cmp->statements)
            return cmp->statements->make_repeat(*prog_, b, c, line, col);
        return prog_->Make<RepeatStmt>(line, col, b, c);
    }
    if (IsKw(Kw::For)) return ParseFor();
    if (IsKw(Kw::Case)) return ParseCase();
    if (IsKw(Kw::Try)) return ParseTry();
    if (IsKw(Kw::With)) return ParseWith();
    if (AcceptKw(Kw::Raise)) {
        Expr* e = nullptr;
        if (!IsSym(Punct::Semicolon) && !IsKw(Kw::End) && !IsKw(Kw::Else) && !IsKw(Kw::Except) && !IsKw(Kw::Finally) &&
            !IsKw(Kw::Until)) {
            e = ParseExpr();
            if (e->type->k != TK::Class) ErrorAt("Exception object expected", line, col);
        } else if (except_depth_ == 0) {
            ErrorAt("Re-raise is only allowed in an exception handler", line, col);
        }
        return prog_->Make<RaiseStmt>(line, col, e);
    }
    if (tok_.kind == Tok::Ident) {
        if (tok_.upper == "BREAK" || tok_.upper == "CONTINUE") {
            if (!Lookup(tok_.upper)) {
                bool brk = tok_.upper == "BREAK";
                if (loop_depth_ == 0) Error(std::string(brk ? "BREAK" : "CONTINUE") + " not allowed outside a loop");
                Next();
                return prog_->Make<FlowStmt>(line, col, brk ? Flow::Break : Flow::Continue);
            }
        }
        if (tok_.upper == "EXIT" && !Lookup("EXIT")) {
            Next();
            if (AcceptSym(Punct::LParen)) {
                Expr* v = ParseExpr();
                ExpectSym(Punct::RParen);
                Proc* p = scope_->proc;
                if (!p || !p->sig.result) ErrorAt("Exit with a value outside a function", line, col);
                Block* b = prog_->Make<Block>(line, col);
                b->body.push_back(
                    MakeAssign(prog_->Make<LocalVar>(line, col, p->result_slot, p->sig.result), v, line, col));
                b->body.push_back(prog_->Make<FlowStmt>(line, col, Flow::Exit));
                return b;
            }
            return prog_->Make<FlowStmt>(line, col, Flow::Exit);
        }
        if ((tok_.upper == "WRITE" || tok_.upper == "WRITELN") && !Lookup(tok_.upper)) {
            bool nl = tok_.upper == "WRITELN";
            Next();
            return ParseWrite(nl);
        }
    }
    return ParseAssignOrCall();
}

Stmt* Parser::ParseWrite(bool newline) {
    auto* w = Make<WriteStmt>();
    w->newline = newline;
    if (AcceptSym(Punct::LParen)) {
        if (!IsSym(Punct::RParen)) {
            do {
                WriteStmt::Item it{ParseExpr(), nullptr, nullptr};
                if (it.e->type->k == TK::Void) ErrorAt("Expression has no value", it.e->line, it.e->col);
                if (AcceptSym(Punct::Colon)) {
                    it.width = Coerce(ParseExpr(), &kTInt64);
                    if (AcceptSym(Punct::Colon)) it.prec = Coerce(ParseExpr(), &kTInt64);
                }
                w->items.push_back(it);
            } while (AcceptSym(Punct::Comma));
        }
        ExpectSym(Punct::RParen);
    }
    return w;
}

Stmt* Parser::MakeAssign(Expr* target, Expr* value, int line, int col) {
    if (!target->IsLValue()) ErrorAt("Left side cannot be assigned to", line, col);
    value = Coerce(value, target->type);
    if ((target->type->k == TK::Array) || (target->type->k == TK::Variant && value->type->k == TK::Variant))
        value = prog_->Make<CopyArray>(line, col, value);
    bool simple_var =
        NodeAs<LocalVar>(target) || NodeAs<GlobalVarExpr>(target) || NodeAs<OuterVar>(target) || NodeAs<RefVar>(target);
    if (simple_var && target->type->k == TK::Int)
        return MakeWithReader(value,
                              [&]<class Y>() -> Stmt* { return prog_->Make<AssignInt<Y>>(line, col, target, value); });
    if (simple_var && target->type->k == TK::Real) return prog_->Make<AssignReal>(line, col, target, value);
    if (simple_var && target->type->k == TK::Str) {
        // s := s + x appends in place.
        if (auto* cat = NodeAs<StrConcat>(value)) {
            Expr* l = cat->a;
            auto same = [&](Expr* a) {
                if (auto* x = NodeAs<LocalVar>(a)) {
                    auto* y = NodeAs<LocalVar>(target);
                    return y && x->slot == y->slot;
                }
                if (auto* x = NodeAs<GlobalVarExpr>(a)) {
                    auto* y = NodeAs<GlobalVarExpr>(target);
                    return y && x->slot == y->slot;
                }
                if (auto* x = NodeAs<RefVar>(a)) {
                    auto* y = NodeAs<RefVar>(target);
                    return y && x->slot == y->slot && x->hops == y->hops;
                }
                return false;
            };
            if (same(l)) {
                Expr* rhs = cat->b;
                if (auto* cs = NodeAs<CharToStr>(rhs)) rhs = cs->a;
                return prog_->Make<AppendStr>(line, col, target, rhs);
            }
        }
    }
    if (auto* element = NodeAs<ArrayIndex>(target); element && target->type->k == TK::Int)
        return MakeWithReader(
            value, [&]<class Y>() -> Stmt* { return prog_->Make<AssignIntElement<Y>>(line, col, element, value); });
    if (auto* element = NodeAs<ArrayIndex>(target); element && target->type->k == TK::Bool)
        return prog_->Make<AssignBoolElement>(line, col, element, value);
    if (target->type->k == TK::Int && !simple_var) {
        // keep integer width on element stores
        struct Wrap final : Expr {
            Expr* a;
            Wrap(Expr* x, const Type* t) : a(x) { type = t; }
            Value Eval(Frame& f, Rt& rt) override { return Value(WrapStore(a->EvalInt(f, rt), type)); }
        };
        value = prog_->Make<Wrap>(line, col, value, target->type);
    }
    return prog_->Make<AssignStmt>(line, col, target, value);
}

Stmt* Parser::ParseAssignOrCall() {
    int line = tok_.line, col = tok_.col;
    Expr* e = ParseDesignator();
    if (AcceptSym(Punct::Assign)) {
        if (auto* pg = NodeAs<PropGet>(e); pg && pg->member->kind == MemberKind::Event) {
            // obj.OnX := ScriptProc (nil or 0 clears it)
            auto* ps = prog_->Make<PropSet>(line, col);
            ps->object = pg->object;
            ps->member = pg->member;
            AcceptSym(Punct::At);
            if (AcceptKw(Kw::Nil)) return ps;
            if (tok_.kind == Tok::Int && tok_.ival == 0) {
                Next();
                return ps;
            }
            Token pt = tok_;
            std::string pname = ExpectIdent();
            Sym* ps_sym = Lookup(Upper(pname));
            if (!ps_sym || ps_sym->kind != Sym::ProcSym)
                ErrorAt("Procedure expected: \"" + pname + "\"", pt.line, pt.col);
            if (ps_sym->proc->depth != 1) ErrorAt("An event handler must be a top-level procedure", pt.line, pt.col);
            ps->event_proc = ps_sym->proc;
            return ps;
        }
        Expr* v = ParseExpr();
        // Property writes go to the setter.
        if (auto* pg = NodeAs<PropGet>(e)) {
            if (pg->member->read_only || (!pg->member->setter && !pg->member->builtin))
                ErrorAt("Cannot assign to a read-only property", line, col);
            auto* ps = prog_->Make<PropSet>(line, col);
            ps->object = pg->object;
            ps->member = pg->member;
            ps->value = MemberCoerce(v, pg->member->type, pg->member);
            ps->runtime = pg->runtime;
            ps->member_upper = pg->member_upper;
            return ps;
        }
        if (auto* mc = NodeAs<MethodCall>(e); mc && mc->member && mc->member->kind == MemberKind::Indexed) {
            if (mc->member->read_only) ErrorAt("Cannot assign to a read-only property", line, col);
            mc->upper_name = mc->member->upper + ".SET";
            mc->set_value = MemberCoerce(v, mc->member->sig.result, mc->member);
            mc->type = &kTVoid;
            return prog_->Make<ExprStmt>(line, col, mc);
        }
        if (auto* dm = NodeAs<DynMember>(e)) {
            auto* ps = prog_->Make<PropSet>(line, col);
            ps->object = dm->object;
            ps->member = nullptr;
            ps->runtime = true;
            ps->member_upper = dm->upper;
            ps->value = Coerce(v, &kTVariant);
            return ps;
        }
        return MakeAssign(e, v, line, col);
    }
    if (NodeAs<ScriptCall>(e) || NodeAs<NativeCallExpr>(e) || NodeAs<MethodCall>(e) || NodeAs<DynMember>(e) ||
        NodeAs<PropGet>(e))
        return prog_->Make<ExprStmt>(line, col, e);
    if (auto* inc = NodeAs<IncDec>(e)) return prog_->Make<IncDecStmt>(line, col, inc);
    if (e->type->k == TK::Void) return prog_->Make<ExprStmt>(line, col, e);
    ErrorAt("Statement expected", line, col);
}

Stmt* Parser::ParseFor() {
    int line = tok_.line, col = tok_.col;
    ExpectKw(Kw::For);
    Token vt = tok_;
    std::string name = ExpectIdent();
    Sym* s = Lookup(Upper(name));
    if (!s || s->kind != Sym::Var) ErrorAt("Variable expected: \"" + name + "\"", vt.line, vt.col);
    if (!s->type->IsOrdinal()) ErrorAt("Ordinal variable expected", vt.line, vt.col);
    auto* f = prog_->Make<ForStmt>(line, col);
    f->var = VarRef(*s, vt.line, vt.col);
    f->counter = IntOperand::Of(f->var);
    ExpectSym(Punct::Assign);
    f->from = Coerce(ParseExpr(), s->type);
    if (AcceptKw(Kw::To))
        f->down = false;
    else if (AcceptKw(Kw::Downto))
        f->down = true;
    else
        Error("'to' or 'downto' expected");
    f->to = Coerce(ParseExpr(), s->type);
    ExpectKw(Kw::Do);
    ++loop_depth_;
    f->body = LoopBody(ParseStatement(), line, col);
    --loop_depth_;
    return f;
}

Stmt* Parser::ParseCase() {
    int line = tok_.line, col = tok_.col;
    ExpectKw(Kw::Case);
    auto* c = prog_->Make<CaseStmt>(line, col);
    c->sel = ParseExpr();
    bool is_str = c->sel->type->k == TK::Str;
    if (c->sel->type->k == TK::Variant) {
        c->sel = Coerce(c->sel, &kTStr);
        is_str = true;
    }
    if (!is_str && !c->sel->type->IsOrdinal()) ErrorAt("Ordinal or string expression expected", line, col);
    c->is_str = is_str;
    ExpectKw(Kw::Of);
    const Type* lt = is_str ? &kTStr : c->sel->type;
    while (!IsKw(Kw::Else) && !IsKw(Kw::End)) {
        size_t branch = c->branches.size();
        do {
            Value lo = ConstValue(ParseSimple(), lt);
            Value hi = lo;
            if (AcceptSym(Punct::DotDot)) hi = ConstValue(ParseSimple(), lt);
            c->labels.push_back({lo, hi, branch});
        } while (AcceptSym(Punct::Comma));
        ExpectSym(Punct::Colon);
        c->branches.push_back(ParseStatement());
        if (!AcceptSym(Punct::Semicolon)) break;
    }
    if (AcceptKw(Kw::Else)) c->else_s = ParseStatementsUntil(Kw::End);
    ExpectKw(Kw::End);
    return c;
}

Stmt* Parser::ParseTry() {
    int line = tok_.line, col = tok_.col;
    ExpectKw(Kw::Try);
    Block* body = ParseStatementsUntil(Kw::Except, Kw::Finally);
    if (AcceptKw(Kw::Finally)) {
        auto* t = prog_->Make<TryFinally>(line, col);
        t->body = body;
        t->fin = ParseStatementsUntil(Kw::End);
        ExpectKw(Kw::End);
        return t;
    }
    ExpectKw(Kw::Except);
    auto* t = prog_->Make<TryExcept>(line, col);
    t->body = body;
    ++except_depth_;
    if (IsKw(Kw::On)) {
        t->has_on = true;
        while (AcceptKw(Kw::On)) {
            TryExcept::Handler h{nullptr, -1, false, nullptr};
            std::string first = ExpectIdent();
            std::string cls_name = first;
            auto sc = std::make_unique<Scope>();
            sc->parent = scope_;
            sc->proc = scope_->proc;
            sc->depth = scope_->depth;
            Scope* outer = scope_;
            if (AcceptSym(Punct::Colon))
                cls_name = ExpectIdent();
            else
                first.clear();
            const ClassInfo* cls =
                impl_.class_by_name.count(Upper(cls_name)) ? impl_.class_by_name[Upper(cls_name)] : nullptr;
            if (!cls) Error("Unknown exception class: \"" + cls_name + "\"");
            h.cls = cls;
            scope_ = sc.get();
            scopes_.push_back(std::move(sc));
            if (!first.empty()) {
                h.slot = HiddenSlot(cls->impl->type);
                Sym s;
                s.kind = Sym::Var;
                s.type = cls->impl->type;
                s.depth = CurDepth();
                s.slot = h.slot;
                s.global = false;
                scope_->syms[Upper(first)] = s;
            }
            ExpectKw(Kw::Do);
            h.body = ParseStatement();
            scope_ = outer;
            t->handlers.push_back(h);
            if (!AcceptSym(Punct::Semicolon)) break;
        }
        if (AcceptKw(Kw::Else)) t->else_body = ParseStatementsUntil(Kw::End);
    } else {
        t->else_body = ParseStatementsUntil(Kw::End);
    }
    --except_depth_;
    ExpectKw(Kw::End);
    return t;
}

Stmt* Parser::ParseWith() {
    int line = tok_.line, col = tok_.col;
    ExpectKw(Kw::With);
    std::vector<WithStmt*> chain;
    size_t pushed = 0;
    int steps = 0;
    do {
        CountStep(steps);
        Expr* obj = ParseExpr();
        if (obj->type->k != TK::Class) ErrorAt("Object expected in with", obj->line, obj->col);
        auto* w = prog_->Make<WithStmt>(line, col);
        w->object = obj;
        w->slot = HiddenSlot(obj->type);
        chain.push_back(w);
        withs_.push_back({w->slot, scope_->proc ? CurDepth() : 0, obj->type->cls, false});
        ++pushed;
    } while (AcceptSym(Punct::Comma));
    ExpectKw(Kw::Do);
    Stmt* body = ParseStatement();
    withs_.resize(withs_.size() - pushed);
    for (size_t i = chain.size(); i-- > 0;) {
        chain[i]->body = body;
        body = chain[i];
    }
    return body;
}

// ---------------------------------------------------------------- expressions

bool Parser::Assignable(const Type* from, const Type* to) const {
    if (from == to) return true;
    TK f = from->k, t = to->k;
    if (t == TK::Variant) return f != TK::Void && f != TK::Event;
    if (f == TK::Variant) return t != TK::Void && t != TK::Array && t != TK::Set;
    switch (t) {
        case TK::Int:
            return f == TK::Int;
        case TK::Real:
            return f == TK::Int || f == TK::Real;
        case TK::Str:
            return f == TK::Str || f == TK::Char;
        case TK::Char:
            return f == TK::Char;
        case TK::Bool:
            return f == TK::Bool;
        case TK::Enum:
            return f == TK::Enum && (from->enum_names == to->enum_names);
        case TK::Class:
            return f == TK::Nil || (f == TK::Class && from->cls->IsA(to->cls));
        case TK::Set:
            return f == TK::Set;
        case TK::DynArray:
            return f == TK::Nil || (f == TK::DynArray && (from->elem == to->elem || from->elem->k == to->elem->k));
        case TK::OpenArray:
            return f == TK::DynArray || f == TK::Array || f == TK::OpenArray;
        case TK::Array:
            return f == TK::Array && from->hi - from->lo == to->hi - to->lo && from->elem->k == to->elem->k;
        default:
            return false;
    }
}

Expr* Parser::MemberCoerce(Expr* e, const Type* to, const Member* m) {
    if (m && !m->builtin && e->type->k == TK::Variant && to->k != TK::Variant && to->k != TK::Class)
        return prog_->Make<HostMemberArg>(e->line, e->col, e, to);
    return Coerce(e, to);
}

Expr* Parser::Coerce(Expr* e, const Type* to) {
    const Type* from = e->type;
    int line = e->line, col = e->col;
    if (from == to && !NodeAs<SetCtor>(e)) return e;
    // Array constructor [..] where an array is expected.
    if (auto* sc = NodeAs<SetCtor>(e);
        sc && (to->k == TK::OpenArray || to->k == TK::DynArray || to->k == TK::Variant)) {
        struct ArrCtor final : Expr {
            std::vector<Expr*> items;
            bool variant = false;
            Value Eval(Frame& f, Rt& rt) override {
                auto* a = new ArrRep;
                a->variant_array = variant;
                Value v = Value::Array(a);
                a->items.reserve(items.size());
                for (Expr* x : items) a->items.push_back(x->Eval(f, rt));
                return v;
            }
        };
        auto* ac = prog_->Make<ArrCtor>(line, col);
        const Type* elem = to->k == TK::Variant ? &kTVariant : to->elem;
        for (auto& r : sc->ranges) {
            if (r.second) ErrorAt("Ranges are not allowed in an array constructor", line, col);
            ac->items.push_back(Coerce(r.first, elem));
        }
        ac->variant = to->k == TK::Variant;
        ac->type = to->k == TK::Variant ? &kTVariant : ArrayOf(elem, TK::DynArray);
        return ac;
    }
    if (!Assignable(from, to)) {
        // A string constant of length 1 is a Char.
        if (to->k == TK::Char && e->is_const && from->k == TK::Str) {
            const std::string& s = StrOf(static_cast<ConstExpr*>(e)->v);
            if (s.size() == 1)
                return prog_->Make<ConstExpr>(line, col, Value(int64_t(static_cast<unsigned char>(s[0]))), &kTChar);
        }
        if (to->k == TK::Int && from->k == TK::Real)
            ErrorAt("Incompatible types: got \"" + from->name + "\" expected \"" + to->name + "\"", line, col);
        ErrorAt("Incompatible types: got \"" + from->name + "\" expected \"" + to->name + "\"", line, col);
    }
    if (to->k == TK::Variant) {
        if (from->k == TK::Variant) return e;
        Expr* r = prog_->Make<ToVariant>(line, col, e);
        return Fold(r);
    }
    if (from->k == TK::Variant) return prog_->Make<ConvExpr>(line, col, e, to);
    if (to->k == TK::Real && from->k == TK::Int) return Fold(prog_->Make<IntToReal>(line, col, e, to));
    if (to->k == TK::Str && from->k == TK::Char) return Fold(prog_->Make<CharToStr>(line, col, e));
    if (to->k == TK::Real && from->k == TK::Real && to->is_date != from->is_date) {
        // only the tag changes
        struct Retag final : Expr {
            Expr* a;
            Retag(Expr* x, const Type* t) : a(x) { type = t; }
            Value Eval(Frame& f, Rt& rt) override {
                Value v(a->EvalReal(f, rt));
                if (type->is_date) v.set_sub(Value::kSubDate);
                return v;
            }
            double EvalReal(Frame& f, Rt& rt) override { return a->EvalReal(f, rt); }
        };
        return prog_->Make<Retag>(line, col, e, to);
    }
    return e;
}

Expr* Parser::Fold(Expr* e) {
    if (e->is_const || e->type->k == TK::Void || e->type->k == TK::Class || e->type->k == TK::Set) return e;
    // Fold only operators over constants: evaluate once with a scratch runtime.
    if (!e->ConstOperands()) return e;
    Rt rt;
    std::atomic<bool> stop{false};
    rt.stop = &stop;
    rt.impl = &impl_;
    rt.engine = impl_.self;
    Frame f{nullptr, nullptr};
    Value v = e->Eval(f, rt);
    if (rt.pending != Pending::None) return e;  // leave the error for run time
    // An integer constant is an Integer when its value fits, as a literal is.
    const Type* t =
        e->type == &kTInt64 && v.type() == VT::Int && v.i() >= INT32_MIN && v.i() <= INT32_MAX ? &kTInt : e->type;
    return prog_->Make<ConstExpr>(e->line, e->col, v, t);
}

Expr* Parser::ParseExpr() {
    Depth d(*this);
    Chain chain(*this, ParseSimple());
    for (;;) {
        int line = tok_.line, col = tok_.col;
        Op op;
        if (AcceptSym(Punct::Eq))
            op = Op::Eq;
        else if (AcceptSym(Punct::Ne))
            op = Op::Ne;
        else if (AcceptSym(Punct::Lt))
            op = Op::Lt;
        else if (AcceptSym(Punct::Le))
            op = Op::Le;
        else if (AcceptSym(Punct::Gt))
            op = Op::Gt;
        else if (AcceptSym(Punct::Ge))
            op = Op::Ge;
        else if (AcceptKw(Kw::In))
            op = Op::In;
        else if (AcceptKw(Kw::Is)) {
            ClassInfo* cls = ExpectClass(line, col);
            chain.Add([&](Expr* a) -> Expr* {
                if (a->type->k != TK::Class && a->type->k != TK::Variant)
                    ErrorAt("Object expected before 'is'", line, col);
                return prog_->Make<IsExpr>(line, col, a, cls);
            });
            continue;
        } else
            return chain.Done();
        Expr* b = ParseSimple();
        chain.AddBinary(op, b, line, col);
    }
}

Expr* Parser::ParseSimple() {
    Depth d(*this);
    Chain chain(*this, ParseTerm());
    for (;;) {
        int line = tok_.line, col = tok_.col;
        Op op;
        if (AcceptSym(Punct::Plus))
            op = Op::Add;
        else if (AcceptSym(Punct::Minus))
            op = Op::Sub;
        else if (AcceptKw(Kw::Or))
            op = Op::Or;
        else if (AcceptKw(Kw::Xor))
            op = Op::Xor;
        else
            return chain.Done();
        Expr* b = ParseTerm();
        chain.AddBinary(op, b, line, col);
    }
}

Expr* Parser::ParseTerm() {
    Depth d(*this);
    Chain chain(*this, ParseFactor());
    for (;;) {
        int line = tok_.line, col = tok_.col;
        Op op;
        if (AcceptSym(Punct::Star))
            op = Op::Mul;
        else if (AcceptSym(Punct::Slash))
            op = Op::RDiv;
        else if (AcceptKw(Kw::Div))
            op = Op::IDiv;
        else if (AcceptKw(Kw::Mod))
            op = Op::Mod;
        else if (AcceptKw(Kw::And))
            op = Op::And;
        else if (AcceptKw(Kw::Shl))
            op = Op::Shl;
        else if (AcceptKw(Kw::Shr))
            op = Op::Shr;
        else if (AcceptKw(Kw::As)) {
            ClassInfo* cls = ExpectClass(line, col);
            chain.Add([&](Expr* a) { return prog_->Make<AsExpr>(line, col, a, cls, cls->impl->type); });
            continue;
        } else
            return chain.Done();
        Expr* b = ParseFactor();
        chain.AddBinary(op, b, line, col);
    }
}

Expr* Parser::Binary(Op op, Expr* a, Expr* b, int line, int col) {
    const Type *ta = a->type, *tb = b->type;
    TK ka = ta->k, kb = tb->k;
    auto err = [&]() -> Expr* {
        ErrorAt("Operator not applicable to this operand type (\"" + ta->name + "\" and \"" + tb->name + "\")", line,
                col);
    };
    if (ka == TK::Void || kb == TK::Void) err();
    Expr* r = nullptr;
    if (op == Op::In) {
        if (auto* sc = NodeAs<SetCtor>(b)) {
            bool all_const = true;
            std::bitset<256> bits;
            for (auto& rg : sc->ranges) {
                Expr* lo = Fold(rg.first);
                Expr* hi = rg.second ? Fold(rg.second) : lo;
                if (!lo->is_const || !hi->is_const) {
                    all_const = false;
                    break;
                }
                for (int64_t i = std::max<int64_t>(0, static_cast<ConstExpr*>(lo)->v.AsInt());
                     i <= std::min<int64_t>(255, static_cast<ConstExpr*>(hi)->v.AsInt()); ++i)
                    bits.set(size_t(i));
            }
            if (ka == TK::Variant)
                a = Coerce(a, &kTInt64);
            else if (!ta->IsOrdinal())
                err();
            if (all_const) return prog_->Make<ConstInSet>(line, col, a, bits);
            return prog_->Make<InSet>(line, col, a, b);
        }
        if (kb != TK::Set || !ta->IsOrdinal()) err();
        return prog_->Make<InSet>(line, col, a, b);
    }
    // Sets
    if (ka == TK::Set || kb == TK::Set || (NodeAs<SetCtor>(a) && NodeAs<SetCtor>(b))) {
        if (!(ka == TK::Set && kb == TK::Set)) err();
        if (op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Eq || op == Op::Ne || op == Op::Le ||
            op == Op::Ge)
            return prog_->Make<SetBin>(line, col, a, b, op);
        return err();
    }
    // Variants: decided at run time.
    if (ka == TK::Variant || kb == TK::Variant) {
        a = Coerce(a, &kTVariant);
        b = Coerce(b, &kTVariant);
        bool cmp = op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge;
        if (op == Op::Is) err();
        return Fold(prog_->Make<VariantBin>(line, col, a, b, op, cmp ? &kTBool : &kTVariant));
    }
    bool cmp = op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge;
    if (cmp) {
        // Char, Integer and enumeration operands compare as integers.
        auto ordinal = [&]<Op O>() { return MakeIntCmp<O>(line, col, a, b); };
        if ((ka == TK::Class || ka == TK::Nil) && (kb == TK::Class || kb == TK::Nil)) {
            if (op != Op::Eq && op != Op::Ne) err();
            return prog_->Make<VariantBin>(line, col, a, b, op, &kTBool);
        }
        if ((ka == TK::DynArray || ka == TK::Nil) && (kb == TK::DynArray || kb == TK::Nil)) {
            if (op != Op::Eq && op != Op::Ne) err();
            return prog_->Make<VariantBin>(line, col, a, b, op, &kTBool);
        }
        if ((ka == TK::Str || ka == TK::Char) && (kb == TK::Str || kb == TK::Char)) {
            if (ka == TK::Char && kb == TK::Char) return Fold(Comparison(op, ordinal));
            return Fold(prog_->Make<StrCmp>(line, col, Coerce(a, &kTStr), Coerce(b, &kTStr), op));
        }
        if (ka == TK::Bool && kb == TK::Bool) return Fold(prog_->Make<BoolCmp>(line, col, a, b, op));
        if (ka == TK::Real || kb == TK::Real) {
            if (!ta->IsNumeric() || !tb->IsNumeric()) err();
            return Fold(Comparison(op, [&]<Op O>() -> Expr* { return prog_->Make<RealCmp<O>>(line, col, a, b); }));
        }
        if ((ka == TK::Int && kb == TK::Int) || (ka == TK::Enum && kb == TK::Enum))
            return Fold(Comparison(op, ordinal));
        return err();
    }
    switch (op) {
        case Op::Add:
            if ((ka == TK::Str || ka == TK::Char) && (kb == TK::Str || kb == TK::Char))
                return Fold(prog_->Make<StrConcat>(line, col, Coerce(a, &kTStr), Coerce(b, &kTStr)));
            [[fallthrough]];
        case Op::Sub:
        case Op::Mul:
            if (ka == TK::Int && kb == TK::Int) {
                if (op == Op::Add)
                    r = MakeIntBin<Op::Add>(line, col, a, b);
                else if (op == Op::Sub)
                    r = MakeIntBin<Op::Sub>(line, col, a, b);
                else
                    r = MakeIntBin<Op::Mul>(line, col, a, b);
                return Fold(r);
            }
            if (ta->IsNumeric() && tb->IsNumeric()) {
                const Type* rt = (ta->is_date || tb->is_date) && op != Op::Mul ? &kTDate : &kTReal;
                if (ta->is_date && tb->is_date && op == Op::Sub) rt = &kTReal;
                if (ta->is_currency && tb->is_currency) rt = &kTCurrency;
                if (op == Op::Add)
                    r = prog_->Make<RealBin<Op::Add>>(line, col, a, b, rt);
                else if (op == Op::Sub)
                    r = prog_->Make<RealBin<Op::Sub>>(line, col, a, b, rt);
                else
                    r = prog_->Make<RealBin<Op::Mul>>(line, col, a, b, rt);
                return Fold(r);
            }
            return err();
        case Op::RDiv:
            if (ta->IsNumeric() && tb->IsNumeric())
                return Fold(prog_->Make<RealBin<Op::RDiv>>(line, col, a, b, &kTReal));
            return err();
        case Op::IDiv:
        case Op::Mod:
        case Op::Shl:
        case Op::Shr:
            if (ka != TK::Int || kb != TK::Int) err();
            if (op == Op::IDiv)
                r = MakeIntBin<Op::IDiv>(line, col, a, b);
            else if (op == Op::Mod)
                r = MakeIntBin<Op::Mod>(line, col, a, b);
            else if (op == Op::Shl)
                r = MakeIntBin<Op::Shl>(line, col, a, b);
            else
                r = MakeIntBin<Op::Shr>(line, col, a, b);
            return Fold(r);
        case Op::And:
        case Op::Or:
        case Op::Xor:
            if (ka == TK::Bool && kb == TK::Bool) {
                if (op == Op::And)
                    r = prog_->Make<BoolAnd>(line, col, a, b);
                else if (op == Op::Or)
                    r = prog_->Make<BoolOr>(line, col, a, b);
                else
                    r = prog_->Make<BoolXor>(line, col, a, b);
                return Fold(r);
            }
            if (ka == TK::Int && kb == TK::Int) {
                if (op == Op::And)
                    r = MakeIntBin<Op::And>(line, col, a, b);
                else if (op == Op::Or)
                    r = MakeIntBin<Op::Or>(line, col, a, b);
                else
                    r = MakeIntBin<Op::Xor>(line, col, a, b);
                return Fold(r);
            }
            return err();
        default:
            return err();
    }
}

Expr* Parser::ParseFactor() {
    Depth d(*this);
    int line = tok_.line, col = tok_.col;
    switch (tok_.kind) {
        case Tok::Int: {
            int64_t v = tok_.ival;
            Next();
            return prog_->Make<ConstExpr>(line, col, Value(v), (v >= INT32_MIN && v <= INT32_MAX) ? &kTInt : &kTInt64);
        }
        case Tok::Real: {
            double v = tok_.rval;
            Next();
            return prog_->Make<ConstExpr>(line, col, Value(v), &kTReal);
        }
        case Tok::Str: {
            std::string s = tok_.text;
            Next();
            if (s.size() == 1)
                return prog_->Make<ConstExpr>(line, col, Value(int64_t(static_cast<unsigned char>(s[0]))), &kTChar);
            return prog_->Make<ConstExpr>(line, col, Value(std::move(s)), &kTStr);
        }
        default:
            break;
    }
    if (AcceptSym(Punct::LParen)) {
        Expr* e = ParseExpr();
        ExpectSym(Punct::RParen);
        return ParsePostfix(e);
    }
    if (AcceptSym(Punct::LBracket)) {
        auto* sc = prog_->Make<SetCtor>(line, col);
        if (!IsSym(Punct::RBracket)) {
            do {
                Expr* lo = ParseExpr();
                Expr* hi = nullptr;
                if (AcceptSym(Punct::DotDot)) hi = ParseExpr();
                sc->ranges.push_back({lo, hi});
            } while (AcceptSym(Punct::Comma));
        }
        ExpectSym(Punct::RBracket);
        // Elements of a set must be ordinal; keep the constructor open for array use otherwise.
        bool ordinal = true;
        for (auto& r : sc->ranges)
            if (!r.first->type->IsOrdinal() || (r.second && !r.second->type->IsOrdinal())) ordinal = false;
        if (!ordinal) {
            sc->type = &kTOpenVariant;
        }
        return sc;
    }
    if (AcceptSym(Punct::Minus)) {
        Expr* a = ParseFactor();
        if (a->type->k == TK::Int) return Fold(prog_->Make<IntNeg>(line, col, a));
        if (a->type->k == TK::Real) return Fold(prog_->Make<RealNeg>(line, col, a));
        if (a->type->k == TK::Variant) return prog_->Make<VariantUnary>(line, col, a, false);
        ErrorAt("Operator not applicable to this operand type", line, col);
    }
    if (AcceptSym(Punct::Plus)) return ParseFactor();
    if (AcceptKw(Kw::Not)) {
        Expr* a = ParseFactor();
        if (a->type->k == TK::Bool) return Fold(prog_->Make<BoolNot>(line, col, a));
        if (a->type->k == TK::Int) return Fold(prog_->Make<IntNot>(line, col, a));
        if (a->type->k == TK::Variant) return prog_->Make<VariantUnary>(line, col, a, true);
        ErrorAt("Operator not applicable to this operand type", line, col);
    }
    if (AcceptKw(Kw::Nil)) return prog_->Make<ConstExpr>(line, col, Value::Object(0), &kTNil);
    if (AcceptSym(Punct::At)) {
        // @Proc for event assignment
        return ParseDesignator();
    }
    if (tok_.kind == Tok::Ident) return ParseDesignator();
    Error("Expression expected");
}

Expr* Parser::ParseDesignator() {
    Depth d(*this);
    Expr* e = ParseIdentifier();
    return ParsePostfix(e);
}

Expr* Parser::ParsePostfix(Expr* e) {
    int steps = 0;
    for (;;) {
        int line = tok_.line, col = tok_.col;
        if (IsSym(Punct::LBracket)) {
            Next();
            do {
                CountStep(steps);
                Expr* idx = ParseExpr();
                const Type* t = e->type;
                if (t->k == TK::Str) {
                    e = prog_->Make<StrIndex>(line, col, e, Coerce(idx, &kTInt64));
                } else if (t->k == TK::Array || t->k == TK::DynArray || t->k == TK::OpenArray) {
                    Expr* i = idx->type->k == TK::Enum || idx->type->k == TK::Char || idx->type->k == TK::Bool
                                  ? idx
                                  : Coerce(idx, &kTInt64);
                    e = prog_->Make<ArrayIndex>(line, col, e, i, t->elem);
                } else if (t->k == TK::Variant) {
                    e = prog_->Make<ArrayIndex>(line, col, e, Coerce(idx, &kTInt64), &kTVariant);
                } else if (t->k == TK::Class) {
                    const Member* m = t->cls->impl->FindDefault();
                    if (!m) ErrorAt("Class \"" + t->cls->name + "\" has no default property", line, col);
                    auto* mc = prog_->Make<MethodCall>(line, col, e, m, m->sig.result);
                    mc->upper_name = m->upper + ".GET";
                    std::vector<Expr*> idxs{idx};
                    while (AcceptSym(Punct::Comma)) idxs.push_back(ParseExpr());
                    if (idxs.size() != m->sig.params.size()) ErrorAt("Wrong number of indexes", line, col);
                    for (size_t k = 0; k < idxs.size(); ++k)
                        mc->args.push_back({MemberCoerce(idxs[k], m->sig.params[k].type, m), false, false});
                    e = mc;
                    break;
                } else {
                    ErrorAt("Array type required", line, col);
                }
            } while (AcceptSym(Punct::Comma));
            ExpectSym(Punct::RBracket);
            continue;
        }
        if (IsSym(Punct::Dot)) {
            CountStep(steps);
            Next();
            Token nt = tok_;
            std::string name = ExpectIdent();
            if (e->type->k == TK::Class) {
                e = MemberAccess(e, e->type->cls, name, nt.line, nt.col, false);
            } else if (e->type->k == TK::Variant) {
                auto* dm = prog_->Make<DynMember>(nt.line, nt.col);
                dm->object = e;
                dm->name = name;
                dm->upper = Upper(name);
                if (AcceptSym(Punct::LParen)) {
                    if (!IsSym(Punct::RParen)) {
                        do dm->args.push_back(Coerce(ParseExpr(), &kTVariant));
                        while (AcceptSym(Punct::Comma));
                    }
                    ExpectSym(Punct::RParen);
                }
                e = dm;
            } else {
                ErrorAt("Object or class expected before \".\"", line, col);
            }
            continue;
        }
        if (IsSym(Punct::LParen) && e->type->k == TK::Variant && NodeAs<DynMember>(e) == nullptr) {
            ErrorAt("Not a routine", line, col);
        }
        return e;
    }
}

Expr* Parser::MemberAccess(Expr* obj, const ClassInfo* cls, const std::string& name, int line, int col, bool on_class) {
    std::string u = Upper(name);
    const Member* m = cls->impl->Find(u);
    if (!m) ErrorAt("Unknown member \"" + name + "\" of class \"" + cls->name + "\"", line, col);
    if (on_class && m->kind != MemberKind::Constructor) ErrorAt("Constructor expected: \"" + name + "\"", line, col);
    switch (m->kind) {
        case MemberKind::Method:
        case MemberKind::Constructor: {
            const Type* rt =
                m->kind == MemberKind::Constructor ? cls->impl->type : (m->sig.result ? m->sig.result : &kTVoid);
            if (m->kind == MemberKind::Constructor && !on_class) rt = &kTVoid;  // obj.Create re-runs, no new object
            auto* mc = prog_->Make<MethodCall>(line, col, obj, m, rt);
            mc->upper_name = m->upper;
            mc->spelled = name;
            mc->member_upper = u;
            mc->runtime = cls->runtime_dispatch;
            if (on_class) {
                mc->object = nullptr;
                mc->ctor_cls = cls;
            }
            bool parens = IsSym(Punct::LParen);
            mc->args = ParseArgs(m->sig, name, parens, false, m);
            return mc;
        }
        case MemberKind::Property:
        case MemberKind::Event: {
            auto* pg = prog_->Make<PropGet>(line, col, obj, m, m->kind == MemberKind::Event ? &kTVariant : m->type);
            pg->runtime = cls->runtime_dispatch;
            pg->member_upper = u;
            return pg;
        }
        case MemberKind::Indexed: {
            ExpectSym(Punct::LBracket);
            auto* mc = prog_->Make<MethodCall>(line, col, obj, m, m->sig.result);
            mc->upper_name = m->upper + ".GET";
            size_t k = 0;
            do {
                if (k >= m->sig.params.size()) ErrorAt("Too many indexes", line, col);
                mc->args.push_back({MemberCoerce(ParseExpr(), m->sig.params[k].type, m), false, false});
                ++k;
            } while (AcceptSym(Punct::Comma));
            ExpectSym(Punct::RBracket);
            if (k != m->sig.params.size()) ErrorAt("Not enough indexes", line, col);
            return mc;
        }
    }
    return nullptr;
}

std::vector<ArgSpec> Parser::ParseArgs(const Signature& sig, const std::string& what, bool parens, bool host_text,
                                       const Member* member) {
    std::vector<ArgSpec> out;
    int line = tok_.line, col = tok_.col;
    std::vector<Expr*> given;
    // Arguments written as the bare literal 0.
    std::vector<bool> zero_literal;
    if (parens) {
        ExpectSym(Punct::LParen);
        if (!IsSym(Punct::RParen)) {
            do {
                const bool zero = tok_.kind == Tok::Int && tok_.ival == 0;
                const uint64_t first = tokens_read_;
                given.push_back(ParseExpr());
                zero_literal.push_back(zero && tokens_read_ == first + 1);
            } while (AcceptSym(Punct::Comma));
        }
        ExpectSym(Punct::RParen);
    }
    // Hosts' scripts pass objects as integer references with 0 for none, so a host's routine or
    // method takes the literal 0 for an object parameter as nil.
    const bool host = member ? !member->builtin : host_text;
    if (given.size() > sig.params.size()) ErrorAt("Too many actual parameters for \"" + what + "\"", line, col);
    for (size_t i = 0; i < sig.params.size(); ++i) {
        const Param& p = sig.params[i];
        ArgSpec a;
        if (i < given.size()) {
            Expr* e = given[i];
            if (p.mode == ParamMode::Var || p.mode == ParamMode::Out) {
                if (!e->IsLValue()) ErrorAt("Variable required for var parameter \"" + p.name + "\"", e->line, e->col);
                if (p.type->k != TK::Variant && e->type != p.type && e->type->k != p.type->k)
                    ErrorAt("Types of actual and formal var parameters must be identical", e->line, e->col);
                a.expr = e;
                a.by_ref = true;
                a.stable = NodeAs<LocalVar>(e) || NodeAs<GlobalVarExpr>(e) || NodeAs<OuterVar>(e) || NodeAs<RefVar>(e);
                // A Variant var parameter given a typed variable goes copy-in/copy-out, so the
                // variable keeps its type.
                if (p.type->k == TK::Variant && e->type->k != TK::Variant) a.stable = false;
            } else if (host && p.type->k == TK::Class && zero_literal[i]) {
                a.expr = prog_->Make<ConstExpr>(e->line, e->col, Value::Object(0), &kTNil);
            } else if (host_text && p.type->k == TK::Str && e->type->k == TK::Variant) {
                a.expr = prog_->Make<HostTextArg>(e->line, e->col, e);
            } else {
                a.expr = MemberCoerce(e, p.type, member);
                if (p.type->k == TK::Array && p.mode == ParamMode::Value)
                    a.expr = prog_->Make<CopyArray>(e->line, e->col, a.expr);
            }
        } else {
            if (!p.has_default) ErrorAt("Not enough actual parameters for \"" + what + "\"", line, col);
            a.expr = prog_->Make<ConstExpr>(line, col, p.def, p.type);
        }
        out.push_back(a);
    }
    return out;
}

Expr* Parser::CallRoutine(const Sym& s, int line, int col) {
    auto* c = prog_->Make<ScriptCall>(line, col, s.proc, CurDepth());
    c->args = ParseArgs(s.proc->sig, s.proc->name, IsSym(Punct::LParen));
    c->PlanArguments(int(impl_.registered_vars.size()));
    return c;
}

Expr* Parser::ParseIdentifier() {
    bool type_ok = std::exchange(type_arg_, false);
    int line = tok_.line, col = tok_.col;
    std::string name = tok_.text;
    std::string u = tok_.upper;
    if (IsReservedToken()) Error("Identifier expected but \"" + name + "\" found");
    Next();
    // Members of with-objects come first, innermost first.
    for (size_t i = withs_.size(); i-- > 0;) {
        const WithEntry& w = withs_[i];
        if (w.cls->impl->Find(u)) {
            Sym s;
            s.kind = Sym::Var;
            s.type = w.cls->impl->type;
            s.slot = w.slot;
            s.depth = w.depth;
            s.global = false;
            Expr* obj = VarRef(s, line, col);
            return MemberAccess(obj, w.cls, name, line, col, false);
        }
    }
    Sym* s = Lookup(u);
    if (s) {
        switch (s->kind) {
            case Sym::Var:
                return VarRef(*s, line, col);
            case Sym::Const:
                return prog_->Make<ConstExpr>(line, col, s->cval, s->type);
            case Sym::ProcSym: {
                // Inside a function its own name (not followed by '(') is the result.
                Proc* cur = scope_->proc;
                if (s->proc == cur && cur->sig.result && !IsSym(Punct::LParen) && IsSym(Punct::Assign)) {
                    return prog_->Make<LocalVar>(line, col, cur->result_slot, cur->sig.result);
                }
                // Assigning a procedure to an event: a reference to it.
                if (IsSym(Punct::Semicolon) && !s->proc->sig.result && false) break;
                return CallRoutine(*s, line, col);
            }
            case Sym::TypeSym: {
                const Type* t = s->type;
                if (AcceptSym(Punct::LParen)) {
                    Expr* e = ParseExpr();
                    ExpectSym(Punct::RParen);
                    return Coerce(e, t);
                }
                if (type_ok) return prog_->Make<TypeRef>(line, col, t);
                ErrorAt("Expression expected but type \"" + name + "\" found", line, col);
            }
        }
    }
    // Registered variables and constants.
    for (const GlobalVar& g : impl_.registered_vars) {
        if (g.upper == u) return prog_->Make<GlobalVarExpr>(line, col, g.slot, g.type);
    }
    if (auto it = impl_.consts.find(u); it != impl_.consts.end())
        return prog_->Make<ConstExpr>(line, col, it->second.value, it->second.type);
    bool handled = false;
    Expr* magic = BuiltinMagic(u, line, col, handled);
    if (handled) return magic;
    if (auto it = impl_.funcs.find(u); it != impl_.funcs.end()) {
        if (NativeFunc& f = *it->second; f.unparsed) {
            std::string declared;
            MemberKind kind;
            f.sig = ParseDeclaration(impl_, f.unparsed, declared, kind);
            f.unparsed = nullptr;
        }
        auto* c = prog_->Make<NativeCallExpr>(line, col, it->second.get());
        c->spelled = name;
        c->args = ParseArgs(it->second->sig, name, IsSym(Punct::LParen), it->second->builtin == nullptr);
        return c;
    }
    if (auto it = impl_.class_by_name.find(u); it != impl_.class_by_name.end()) {
        ClassInfo* cls = it->second;
        if (AcceptSym(Punct::LParen)) {  // TMyClass(obj): a checked cast
            Expr* e = ParseExpr();
            ExpectSym(Punct::RParen);
            if (e->type->k != TK::Class && e->type->k != TK::Variant && e->type->k != TK::Int)
                ErrorAt("Invalid type cast", line, col);
            return prog_->Make<AsExpr>(line, col, e, cls, cls->impl->type);
        }
        ExpectSym(Punct::Dot);
        Token nt = tok_;
        std::string member = ExpectIdent();
        return MemberAccess(nullptr, cls, member, nt.line, nt.col, true);
    }
    if (const Type* t = NamedType(u)) {
        if (type_ok && !IsSym(Punct::LParen)) return prog_->Make<TypeRef>(line, col, t);
        ExpectSym(Punct::LParen);
        Expr* e = ParseExpr();
        ExpectSym(Punct::RParen);
        // Type casts: ordinal conversions and Variant conversions.
        if (t->IsOrdinal() && e->type->IsOrdinal()) {
            struct OrdCast final : Expr {
                Expr* a;
                OrdCast(Expr* x, const Type* tt) : a(x) { type = tt; }
                int64_t EvalInt(Frame& f, Rt& rt) override { return WrapStore(a->EvalInt(f, rt), type); }
                Value Eval(Frame& f, Rt& rt) override {
                    int64_t v = EvalInt(f, rt);
                    return type->k == TK::Bool ? Value(v != 0) : Value(v);
                }
                bool EvalBool(Frame& f, Rt& rt) override { return a->EvalInt(f, rt) != 0; }
            };
            if (e->type->k == TK::Bool) {
                struct BoolToInt final : Expr {
                    Expr* a;
                    explicit BoolToInt(Expr* x) : a(x) { type = &kTInt; }
                    int64_t EvalInt(Frame& f, Rt& rt) override { return a->EvalBool(f, rt) ? 1 : 0; }
                    Value Eval(Frame& f, Rt& rt) override { return Value(EvalInt(f, rt)); }
                };
                e = prog_->Make<BoolToInt>(line, col, e);
            }
            return Fold(prog_->Make<OrdCast>(line, col, e, t));
        }
        return Coerce(e, t);
    }
    ErrorAt("Unknown identifier: \"" + name + "\"", line, col);
}

}  // namespace

// Implemented in Builtins.cpp: Length, High, SetLength, Inc, Ord, ...
Expr* MakeBuiltinMagic(Program& prog, const std::string& upper, int line, int col, bool& handled,
                       const std::function<std::vector<Expr*>(bool& had_parens)>& parse_args,
                       const std::function<Expr*(Expr*, const Type*)>& coerce,
                       const std::function<void(const std::string&, int, int)>& error,
                       const std::function<const Type*(const Type*)>& dyn_array_of);

namespace {
Expr* Parser::BuiltinMagic(const std::string& upper, int line, int col, bool& handled) {
    return MakeBuiltinMagic(
        *prog_, upper, line, col, handled,
        [this, &upper](bool& had_parens) {
            std::vector<Expr*> args;
            had_parens = false;
            if (AcceptSym(Punct::LParen)) {
                had_parens = true;
                if (!IsSym(Punct::RParen)) {
                    // High(Integer), Low(TColor): the argument may name a type.
                    type_arg_ = upper == "HIGH" || upper == "LOW";
                    do args.push_back(ParseExpr());
                    while (AcceptSym(Punct::Comma));
                    type_arg_ = false;
                }
                ExpectSym(Punct::RParen);
            }
            return args;
        },
        [this](Expr* e, const Type* t) { return Coerce(e, t); },
        [this](const std::string& msg, int l, int c) { ErrorAt(msg, l, c); },
        [this](const Type* elem) { return ArrayOf(elem, TK::DynArray); });
}

}  // namespace

std::unique_ptr<Program> CompileProgram(Engine::Impl& impl, std::string_view text, CompileError& err) {
    try {
        Parser p(impl, text);
        return p.ParseProgram();
    } catch (Fail& f) {
        err = f.e;
        return nullptr;
    }
}

std::unique_ptr<Program> CompileProgram(Engine::Impl& impl, std::string_view text,
                                        const std::vector<std::string>& expressions,
                                        std::vector<std::string>& expr_errors, CompileError& err) {
    try {
        Parser p(impl, text);
        return p.ParseProgram(&expressions, &expr_errors);
    } catch (Fail& f) {
        err = f.e;
        return nullptr;
    }
}

Signature ParseDeclaration(Engine::Impl& impl, std::string_view text, std::string& name, MemberKind& kind) {
    // Another engine parsed the text already: resolve its names here instead of parsing.
    const bool sharing = SharingDeclarations();
    const SharedDeclaration* shared = sharing ? FindSharedDeclaration(text) : nullptr;
    if (shared) {
        Signature sig;
        if (ResolveSharedDeclaration(impl, *shared, sig, name, kind)) return sig;
    }
    DeclShape shape;
    Signature sig;
    try {
        Parser p(impl, text);
        if (sharing && !shared) p.RecordShape(&shape);
        sig = p.ParseDecl(name, kind);
    } catch (Fail& f) {
        throw ScriptError("Invalid declaration \"" + std::string(text) + "\": " + f.e.message);
    }
    if (sharing && !shared) PublishSharedDeclaration(text, impl, shape, sig, name, kind);
    return sig;
}

namespace {
bool IsPlainName(std::string_view text) {
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}
}  // namespace

const Type* ParseTypeName(Engine::Impl& impl, std::string_view text) {
    // Most host types are one name: looked up as the parser would, without a parser.
    if (IsPlainName(text)) {
        std::string upper = Upper(text);
        if (upper != "ARRAY" && upper != "SET")
            if (const Type* t = impl.FindType(upper)) return t;
    }
    try {
        Parser p(impl, text);
        return p.ParseTypeOnly();
    } catch (Fail& f) {
        throw ScriptError("Invalid type \"" + std::string(text) + "\": " + f.e.message);
    }
}

}  // namespace orvix::script
