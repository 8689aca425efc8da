/*
 * Parses Pascal-style script text into a Program in a single pass, with types, constants and
 * routines resolved as they are read. Text enters through the free functions at the end, which
 * build a Parser for one call and turn the Fail it throws into a CompileError or a ScriptError.
 * Declarations come first, then the optional host expressions, then the main body, and only after
 * that the forward declarations' users, event handlers and frame templates are settled. The
 * sections share the current token, the current scope and the Program being built, so a routine
 * must put the outer scope back when it ends. When shape_ is set, the type and parameter code also
 * records how a declaration was spelled.
 */
#include "platform/script/Compiler.h"

#include "platform/script/Parser.h"

namespace orvix::script {

// Implemented in Builtins.cpp: Length, High, SetLength, Inc, Ord, ...
Expr* MakeBuiltinMagic(Program& prog, const std::string& upper, int line, int col, bool& handled,
                       const std::function<std::vector<Expr*>(bool& had_parens)>& parse_args,
                       const std::function<Expr*(Expr*, const Type*)>& coerce,
                       const std::function<void(const std::string&, int, int)>& error,
                       const std::function<const Type*(const Type*)>& dyn_array_of,
                       const std::function<Expr*(const std::string&, Expr*, Expr*)>& exact_call);

namespace compiler {

// ---------------------------------------------------------------- types

const Type* Parser::ParseType() {
    Depth d(*this);
    // A recorded shape stays simple only while the type starts with a plain name. Clearing
    // last_type first means that a type which is not a named one cannot leave the name of an
    // earlier type behind.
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
                // The flag is on just for the lower bound, so that a type name can stand there, as
                // in array[Char]. It goes off again before the upper bound is parsed.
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
                    l = OrdOf(static_cast<ConstExpr*>(lo)->v);
                    h = OrdOf(static_cast<ConstExpr*>(hi)->v);
                } else if (lo->type->k == TK::Enum) {
                    l = 0;
                    h = lo->type->hi;
                } else {
                    Error("'..' expected");
                }
                // The width is taken in unsigned arithmetic because h - l could overflow int64_t
                // when the bounds lie far apart. For 1..9 it is 8, one less than the number of
                // elements, so one dimension can hold up to 10000001 elements.
                if (h < l || uint64_t(h) - uint64_t(l) > 10000000) ErrorAt("Invalid array bounds", line, col);
                // Only Char, enum and Boolean indexes keep their type on the array; integer ranges
                // are recorded with a null index and are described by their bounds alone.
                bool by_ordinal = index->k == TK::Char || index->k == TK::Enum || index->k == TK::Bool;
                dims.push_back({l, h, by_ordinal ? index : nullptr});
            } while (AcceptSym(Punct::Comma));
            ExpectSym(Punct::RBracket);
            ExpectKw(Kw::Of);
            const Type* elem = ParseType();
            // Dimensions are wrapped from the last to the first, so the first one written ends up
            // outermost. For array[1..3, 0..1] of Integer, the 0..1 array of Integer is made first
            // and then becomes the element of the 1..3 array.
            for (size_t i = dims.size(); i-- > 0;)
                elem = ArrayOf(elem, TK::Array, dims[i].lo, dims[i].hi, dims[i].index);
            // Every cell of a static array is made when its variable is.
            if (CellsOf(elem) > kMaxArrayCells) Error("Data type too large");
            return elem;
        }
        ExpectKw(Kw::Of);
        // In a type, "array of const" is a dynamic array of Variant. ParseParams handles the same
        // words itself and gives a parameter the open array type instead.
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
        // The highest ordinal is the count less one: (A, B, C) gives hi = 2, and the loop below
        // declares A, B and C as constants 0, 1 and 2. They are declared in the scope that is
        // current where the type is written, not inside the type.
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
        // Both bounds must be of the same kind, two characters or two integers; a mix such as
        // 'a'..5 is refused. A character range stays a Char, whatever integer holder its bounds
        // would select.
        bool is_char = lo->type->k == TK::Char;
        if ((!is_char && lo->type->k != TK::Int) || hi->type->k != lo->type->k)
            ErrorAt("Ordinal type required", line, col);
        int64_t l = OrdOf(static_cast<ConstExpr*>(lo)->v), h = OrdOf(static_cast<ConstExpr*>(hi)->v);
        if (h < l) ErrorAt("Low bound exceeds high bound", line, col);
        // Held in the smallest integer type that takes the range, as Delphi holds it (0..9 in a Byte,
        // -5..5 in a ShortInt): a store keeps those bits, not and the shifts work at that width.
        const Type& holder = l >= 0 ? (h <= 255          ? kTByte
                                       : h <= 65535      ? kTWord
                                       : h <= UINT32_MAX ? kTCardinal
                                                         : kTInt64)
                                    : (l >= INT8_MIN && h <= INT8_MAX     ? kTShortInt
                                       : l >= INT16_MIN && h <= INT16_MAX ? kTSmallInt
                                       : l >= INT32_MIN && h <= INT32_MAX ? kTInt
                                                                          : kTInt64);
        // The built-in type is copied before the bounds are set, because kTChar and the holders
        // are shared by everything that uses them.
        Type t = is_char ? kTChar : holder;
        t.subrange = true;
        t.lo = l;
        t.hi = h;
        return impl_.NewType(std::move(t));
    }
    if (tok_.kind != Tok::Ident) Error("Type expected");
    std::string u = tok_.upper;
    std::string written = tok_.text;
    Next();
    // Types declared by the script are looked up before the built-in and host ones, so a script
    // can redefine such a name. A symbol of another kind with this name does not stop the search;
    // it goes on to NamedType.
    if (Sym* s = Lookup(u); s && s->kind == Sym::TypeSym) return s->type;
    const Type* t = NamedType(u);
    if (!t) {
        // A known but unavailable type reports its own reason; any other name is reported as
        // unknown, in the spelling the script used.
        if (const std::string* why = impl_.Unavailable(u)) ErrorAt(*why, tok_.line, tok_.col);
        ErrorAt("Unknown type: \"" + written + "\"", tok_.line, tok_.col);
    }
    if (shape_) shape_->last_type = u;
    if (t->k == TK::Str && AcceptSym(Punct::LBracket)) {  // String[n]: at most n characters
        if (shape_) shape_->simple = false;
        int line = tok_.line, col = tok_.col;
        Expr* n = Fold(ParseExpr());
        ExpectSym(Punct::RBracket);
        if (!n->is_const || n->type->k != TK::Int) ErrorAt("Constant expression expected", line, col);
        const int64_t length = static_cast<ConstExpr*>(n)->v.i();
        if (length < 1 || length > 255) ErrorAt("String length must be a value from 1 to 255", line, col);
        // Again a copy, so that the limit applies to this String[n] and the plain string type
        // keeps its own settings. String[20] is stored with max_length 20; 0 and 256 are both
        // rejected above.
        Type s = *t;
        s.name = "String[" + std::to_string(length) + "]";
        s.max_length = int(length);
        return impl_.NewType(std::move(s));
    }
    return t;
}

// ---------------------------------------------------------------- declarations

Value Parser::ConstValue(Expr* e, const Type* t, bool narrow) {
    // Coerces before folding, so that a conversion added by Coerce is folded too and the result
    // can still count as a constant. Narrowing comes last because it works on the folded
    // expression. What remains non-constant is an error at the expression's own position.
    e = Coerce(e, t);
    e = Fold(e);
    if (narrow) e = NarrowInt(e, t);
    if (!e->is_const) ErrorAt("Constant expression expected", e->line, e->col);
    return static_cast<ConstExpr*>(e)->v;
}

// Reads an optional parameter list. No parenthesis and an empty pair give the same empty
// signature, so the caller cannot tell "F" from "F()".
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
        // A parameter without a type is allowed only with var, const or out. It is then typed as
        // Variant, and the recorded form stays Untyped to tell it from one declared as Variant.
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
        // Set while '=' is still the current token, so the flag is already on when the default
        // expression is read. It is cleared below for each group, whether or not there was a
        // default.
        if (shape_ && IsSym(Punct::Eq)) shape_->in_default = true;
        if (AcceptSym(Punct::Eq)) {
            if (!allow_defaults) Error("Default values are not allowed here");
            Expr* e = ParseExpr();
            p.has_default = true;
            p.def = ConstValue(e, t);
            // A Char default that is still held as a string is turned into its ordinal, so 'A' is
            // stored as 65. The cast to unsigned char keeps characters above 127 from becoming
            // negative.
            if (t->k == TK::Char && p.def.type() == VT::Str)
                p.def = Value(int64_t(static_cast<unsigned char>(p.def.s()[0])));
        }
        if (shape_) shape_->in_default = false;
        // Names in one group share type, mode and default: "a, b: Integer = 5" gives two
        // parameters, each with default 5. The spelling is pushed once per name as well, which
        // keeps shape_->params in step with sig.params.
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
    // Stops at the first reserved word, such as begin or const, and leaves it for
    // ParseDeclarations to dispatch on.
    while (tok_.kind == Tok::Ident && !IsReservedWord(tok_.kw)) {
        std::vector<std::pair<std::string, Token>> names;
        do {
            Token at = tok_;
            names.push_back({ExpectIdent(), at});
        } while (AcceptSym(Punct::Comma));
        ExpectSym(Punct::Colon);
        const Type* t = ParseType();
        Expr* init = nullptr;
        // The initialiser is parsed before the names are declared, so it cannot refer to the
        // variables it initialises. It is parsed once and then evaluated for each name in the
        // group.
        if (AcceptSym(Punct::Eq)) init = ParseExpr();
        ExpectSym(Punct::Semicolon);
        for (auto& [n, at] : names) {
            Sym s = DeclareVar(n, t);
            if (init) {
                Value v = ConstValue(init, t);
                // A global's value is queued with its slot in global_inits rather than turned into
                // an assignment. Locals have no such list, so an initialiser on one is an error.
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
            // The value takes over the declared low bound, so indexes match the type. The element
            // count must be exact: array[1..3] needs hi - lo + 1 = 3 items, and both fewer and
            // more are refused.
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
        // With a declared type the value is converted to it. Without one the constant takes the
        // type of its expression, and the folded expression itself is kept in the symbol as well.
        s.type = t ? t : e->type;
        s.cval = t ? ConstValue(e, t) : static_cast<ConstExpr*>(e)->v;
        if (!t) s.constant = e;
        Declare(name, s);
    }
}

void Parser::ParseTypeSection() {
    while (tok_.kind == Tok::Ident && !IsReservedWord(tok_.kw)) {
        std::string name = ExpectIdent();
        ExpectSym(Punct::Eq);
        const Type* t = ParseType();
        ExpectSym(Punct::Semicolon);
        // Naming works on a copy, since ParseType may return a shared built-in type that must keep
        // its own name. The new name is declared only after the right-hand side is parsed, so a
        // type cannot refer to itself.
        Type copy = *t;
        copy.name = name;
        Sym s;
        s.kind = Sym::TypeSym;
        s.type = impl_.NewType(std::move(copy));
        Declare(name, s);
    }
}

// Parses a routine whose procedure or function keyword has already been consumed.
// ParseDeclarations reaches it for nested routines too, and each level is one deeper than the
// scope around it.
void Parser::ParseRoutine(bool is_function) {
    Depth d(*this);
    int line = tok_.line, col = tok_.col;
    std::string name = ExpectIdent();
    // Parameters are parsed in the new scope, so their names may shadow outer ones.
    auto sc = std::make_unique<Scope>();
    // The new scope is prepared here but does not become current until the body is about to be
    // parsed. Until then scope_ is still the outer one, so types in the header are looked up there
    // and the routine's name is declared there.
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
        // Overload, stdcall and register are accepted, each with its semicolon, and change nothing
        // in the Proc; only forward has an effect.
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
    // A body that follows a forward declaration fills in the Proc made for it, which keeps its
    // original signature, and the name is not declared again. Once a Proc is defined it no longer
    // matches, so another routine of that name goes through Declare.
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
        // Declared before the body is parsed, so that the routine can call itself.
        Declare(name, s);
    }
    if (forward) {
        proc->forward = true;
        return;
    }
    proc->defined = true;
    sc->proc = proc;
    // The raw pointer must be taken before the move, which leaves sc null. scopes_ then owns the
    // scope, so it lives on after this method returns.
    scope_ = sc.get();
    scopes_.push_back(std::move(sc));
    proc->nslots = 0;
    proc->slot_types.clear();
    // Parameters take their slots first and in signature order, then Result, then the locals from
    // ParseDeclarations. Moving any of these steps would change the slot numbers.
    for (auto& p : proc->sig.params) {
        Sym s;
        s.kind = Sym::Var;
        s.type = p.type;
        s.depth = CurDepth();
        s.ref = p.mode == ParamMode::Var || p.mode == ParamMode::Out;
        s.read_only = p.mode == ParamMode::Const;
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
    // The body starts outside any loop, whatever surrounds the declaration, and the outer count is
    // put back afterwards. A Fail skips this and the scope restore below, so ParseExpressions
    // resets both itself.
    int saved_loop = loop_depth_;
    loop_depth_ = 0;
    ExpectKw(Kw::Begin);
    Block* body = ParseStatementsUntil(Kw::End);
    ExpectKw(Kw::End);
    ExpectSym(Punct::Semicolon);
    loop_depth_ = saved_loop;
    // Built while the routine's scope is still current; the outer scope returns only after this.
    proc->body = RoutineBlock(body);
    scope_ = outer;
}

// Accepts sections in any order and any number, and returns at the first token that starts none of
// them. Uses is recognised only at program level, and its unit names are read and dropped.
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
    // The main text is parked just after the declarations, where ParseProgram will go on with the
    // body once the expressions are done.
    Lexer saved_lex = lex_;
    Token saved_tok = tok_;
    Scope* saved_scope = scope_;
    for (size_t i = 0; i < expressions.size(); ++i) {
        std::string name = "__expr" + std::to_string(i);
        // The expression "A + B" at index 0 becomes a function __expr0 that returns a Variant. The
        // newline before the semicolon ends a trailing // comment in the expression, which would
        // otherwise swallow the closing "end".
        std::string src = name + ": Variant; begin Result := " + expressions[i] + "\n; end;";
        // ParseRoutine adds the wrapper's Proc before those of anything nested in it, so this
        // index finds the wrapper.
        size_t procs_before = prog_->procs.size();
        try {
            lex_ = Lexer(src);
            Next();
            ParseRoutine(true);
            if (tok_.kind != Tok::End) Error("Unexpected text after the expression");
            prog_->expressions.push_back(prog_->procs[procs_before].get());
        } catch (Fail& f) {
            // The failure may have come from deep inside the routine, so scope and loop count are
            // set back before the wrapper's name is removed. A null entry is still pushed, which
            // keeps prog_->expressions aligned with the input: if the second of three fails, entry
            // 1 is null and its message is in errors[1].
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
    // Script globals are numbered after the variables the host has registered: with 3 registered,
    // the script's first is 3. The count is taken before any declaration is parsed.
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
    // Checked once all declarations are in, since a forward routine's body may come anywhere among
    // them. The error points at the forward declaration itself.
    for (auto& p : prog_->procs)
        if (p->forward && !p->defined) ErrorAt("Unsatisfied forward declaration: \"" + p->name + "\"", p->line, p->col);
    Block* body;
    if (AcceptKw(Kw::Begin)) {
        body = ParseStatementsUntil(Kw::End);
        ExpectKw(Kw::End);
        // The final "end" may be followed by a dot, a semicolon or nothing.
        if (!AcceptSym(Punct::Dot)) AcceptSym(Punct::Semicolon);
    } else {
        // A script may be a bare list of declarations and statements.
        body = ParseStatementsUntil(Kw::None);
    }
    if (tok_.kind != Tok::End) Error("Unexpected text after the end of the program");
    for (const auto& [upper, sym] : global_scope_.syms)
        prog_->global_declarations[upper] = sym.kind == Sym::Var       ? Engine::Declared::kVariable
                                            : sym.kind == Sym::Const   ? Engine::Declared::kConstant
                                            : sym.kind == Sym::ProcSym ? Engine::Declared::kRoutine
                                                                       : Engine::Declared::kType;
    // Handlers assigned by name are resolved only now, so code can name a routine that is declared
    // further down. Each must exist and have a signature that fits the event member; otherwise the
    // error is placed where the name was written.
    for (NamedHandler& h : named_handlers_) {
        h.assignment->event_proc = prog_->Routine(Upper(h.name));
        if (!h.assignment->event_proc) ErrorAt(UnknownHandler(h.name, h.assignment->member->name), h.line, h.col);
        if (!HandlerFits(h.assignment->member->sig, h.assignment->event_proc->sig))
            ErrorAt(HandlerMismatch(h.name, *h.assignment->member), h.line, h.col);
    }
    prog_->main->body = RoutineBlock(body);
    // Frame templates come last, when every body has been parsed and the slot lists can no longer
    // grow.
    for (auto& p : prog_->procs) p->MakeFrameTemplate();
    // Gives the Program away, so a Parser can run this only once.
    return std::move(prog_);
}

// Parses a single host declaration such as "function F(A: Integer): String". The name may be left
// out, and then the caller's string is not touched. The final semicolon is optional, but anything
// after it is an error.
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

Expr* Parser::BuiltinMagic(const std::string& upper, int line, int col, bool& handled) {
    // Hands the parser's own operations to the built-ins as callbacks. The argument list is parsed
    // only if the callback is called, so no token is consumed for a name that turns out not to be
    // a built-in and does not ask for it.
    return MakeBuiltinMagic(
        *prog_, upper, line, col, handled,
        [this, &upper](bool& had_parens) {
            std::vector<Expr*> args;
            // Tells a bare name from one with an empty pair of parentheses, since both give an
            // empty argument list.
            had_parens = false;
            if (AcceptSym(Punct::LParen)) {
                had_parens = true;
                if (!IsSym(Punct::RParen)) {
                    // High(Integer), Low(TColor), SizeOf(Int64): the argument may name a type.
                    type_arg_ = upper == "HIGH" || upper == "LOW" || upper == "SIZEOF";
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
        [this](const Type* elem) { return ArrayOf(elem, TK::DynArray); },
        [this](const std::string& name, Expr* a, Expr* b) { return ExactCall(name, a, b, &kTReal); });
}

}  // namespace compiler

using compiler::Fail;
using compiler::Parser;

// Returns null and fills err when the script does not compile; on success err is left as it was.
// Only Fail is caught, so other exceptions reach the caller.
std::unique_ptr<Program> CompileProgram(Engine::Impl& impl, std::string_view text, CompileError& err) {
    try {
        Parser p(impl, text);
        return p.ParseProgram();
    } catch (Fail& f) {
        err = f.e;
        return nullptr;
    }
}

// A failing expression does not make the result null: its message goes to expr_errors and its
// entry in the Program is null. Only an error in the script itself gives null and fills err.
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
        // If the shared form cannot be resolved for this engine, control falls through to a normal
        // parse. That result is not published, because an entry for the text exists already.
        if (ResolveSharedDeclaration(impl, *shared, sig, name, kind)) return sig;
    }
    DeclShape shape;
    Signature sig;
    try {
        Parser p(impl, text);
        // The shape is recorded only when it will be published, that is, when sharing is on and no
        // entry was found.
        if (sharing && !shared) p.RecordShape(&shape);
        sig = p.ParseDecl(name, kind);
    } catch (Fail& f) {
        throw ScriptError("Invalid declaration \"" + std::string(text) + "\": " + f.e.message);
    }
    if (sharing && !shared) PublishSharedDeclaration(text, impl, shape, sig, name, kind);
    return sig;
}

namespace {
// Tests for one identifier of letters, digits and underscores that does not start with a digit.
// Empty text, "String[20]" and a name with spaces around it all fail and go to the full parser.
// The casts are needed because the character tests are undefined for negative values.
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
        // These two words start a longer type and are never a type name alone, so they are left to
        // the parser. A name that is not found also goes there, which yields the proper error
        // message.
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
