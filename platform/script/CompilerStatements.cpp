// The parser's statements: blocks, assignments, calls, the loops, case, try and with.

#include "platform/script/Parser.h"

namespace orvix::script::compiler {

// Gathers statements into a Block up to end1 or end2 and leaves that keyword for the caller to
// take. With end1 None the list is the program text itself and runs to the end of the text. Two
// statements need a semicolon between them, but the last one may go without it when an end keyword
// follows: "a; b end" is as good as "a; b; end".
Block* Parser::ParseStatementsUntil(Kw end1, Kw end2) {
    Block* b = Make<Block>();
    for (;;) {
        if (end1 == Kw::None && tok_.kind == Tok::End) break;
        if (end1 != Kw::None && IsKw(end1)) break;
        if (end2 != Kw::None && IsKw(end2)) break;
        // Only the outermost list takes declarations between its statements. Inside a begin block
        // or a loop these keywords fall through to ParseStatement.
        if (end1 == Kw::None && (IsKw(Kw::Var) || IsKw(Kw::Const) || IsKw(Kw::Procedure) || IsKw(Kw::Function))) {
            ParseDeclarations(true);
            continue;
        }
        // Stray semicolons are empty statements and leave no node: "a;;b" gives a body of two.
        if (AcceptSym(Punct::Semicolon)) continue;
        Stmt* s = ParseStatement();
        // A null statement stands for nothing to run. It is dropped here, so the blocks built by
        // this loop hold no null entries.
        if (s) b->body.push_back(s);
        if (end1 == Kw::None && tok_.kind == Tok::End) break;
        if (!AcceptSym(Punct::Semicolon)) {
            if ((end1 != Kw::None && IsKw(end1)) || (end2 != Kw::None && IsKw(end2))) break;
            Error("';' expected");
        }
    }
    return b;
}

namespace {
// The makers of statements that test the condition c inline: an integer or real comparison's.
const CondStatements* QuickCondition(Expr* c) {
    // A null result tells the caller to build the general IfStmt, WhileStmt or RepeatStmt instead.
    // Each comparison node carries its own table of makers, so a new comparison node has to be
    // added here to get the inline forms.
    if (auto* cmp = NodeAs<IntCmpNode>(c)) return cmp->statements;
    if (auto* cmp = NodeAs<RealCmpNode>(c)) return cmp->statements;
    if (auto* cmp = NodeAs<CurrBin>(c)) return cmp->statements;
    return nullptr;
}

// c := a O b into a Currency variable's slot, with the readers that fit a and b.
template <Op O>
Stmt* MakeAssignCurrOp(Program& prog, Expr* target, CurrBin* bin, int line, int col) {
    // Both readers are told whether they feed a product, so the reader picked for an operand of a
    // multiplication may differ from the one picked for a sum. The two nested calls settle X and
    // then Y, which gives one AssignCurrOp instance for each pair of readers.
    constexpr bool product = O == Op::Mul;
    return MakeCurrReader(bin->x, product, [&]<class X>() -> Stmt* {
        return MakeCurrReader(bin->y, product, [&]<class Y>() -> Stmt* {
            return prog.Make<AssignCurrOp<O, X, Y>>(line, col, target, bin);
        });
    });
}

// Turns a run-time length into a compile-time one by trying N, N-1 and so on down to 2. Three
// statements entered at N = 8 fail the test five times and become a BlockOf<3>. Blocks of no or
// one statement, and those longer than the first N, come back as they were.
template <int N, bool Ends>
Block* SizedAs(Program& prog, Block* b, Flow ends) {
    if (int(b->body.size()) == N) {
        auto* sized = prog.Make<BlockOf<N, Ends>>(b->line, b->col);
        // The statements are moved out, so the old block is left without them. Callers must go on
        // with the returned block and forget the one they passed.
        sized->body = std::move(b->body);
        sized->ends = ends;
        return sized;
    }
    if constexpr (N > 2)
        return SizedAs<N - 1, Ends>(prog, b, ends);
    else
        return b;
}
}  // namespace

// Picks the block form by length and by whether the last statement is a jump. For "x := 1; Exit"
// the result is a BlockOf<2, true> with ends set to Exit; the jump itself stays in the body and
// counts towards the length. Under a line hook a jump is wrapped in a LineStmt, so the block
// counts as ending normally.
Block* Parser::Sized(Block* b) {
    auto* last = b->body.empty() ? nullptr : NodeAs<FlowStmt>(b->body.back());
    return last ? SizedAs<8, true>(*prog_, b, last->flow) : SizedAs<8, false>(*prog_, b, Flow::Normal);
}

namespace {
// Whether s ends with a plain exit, and then the statements before it (all of s's own otherwise).
bool EndsInExit(Stmt* s, std::vector<Stmt*>& before) {
    // The caller uses one vector for all the statements it looks at, so what an earlier branch
    // left there has to go first.
    before.clear();
    auto is_exit = [](Stmt* x) {
        auto* fl = NodeAs<FlowStmt>(x);
        return fl && fl->flow == Flow::Exit;
    };
    if (is_exit(s)) return true;
    auto* b = NodeAs<Block>(s);
    if (!b || b->body.empty() || !is_exit(b->body.back())) return false;
    // Copies all but the closing exit. "Exit(5)" was parsed into a block of the result's
    // assignment and an exit, so here it leaves just the assignment.
    before.assign(b->body.begin(), b->body.end() - 1);
    return true;
}
}  // namespace

// Rewrites guard clauses so that the exit is not needed: "if a then begin x; exit; end; y; z"
// becomes "if a then x else begin y; z end". This holds only for the outermost block of a routine,
// where leaving the block and leaving the routine are the same. Must not be called for a block
// inside a loop or a try.
Block* Parser::RoutineBlock(Block* b) {
    std::vector<Stmt*> before;
    for (size_t i = 0; i < b->body.size(); ++i) {
        auto* branch = NodeAs<IfBranches>(b->body[i]);
        // An else branch already there would have to be merged with the rest, so such an if is
        // left alone. One whose branch is a bare jump has no then_s, since ParseStatementInner
        // keeps the jump in then_flow.
        if (!branch || branch->else_s || !branch->then_s || !EndsInExit(branch->then_s, before)) continue;
        // Nothing past the exit runs in the then branch, and the rest of this block runs only
        // when the condition fails: at this level no loop or try sits between them and the end.
        Stmt* then_s = nullptr;
        // A single statement needs no block around it. When the exit was all there was, then_s
        // stays null and a true condition runs nothing.
        if (before.size() == 1) {
            then_s = before[0];
        } else if (!before.empty()) {
            Block* kept = prog_->Make<Block>(branch->then_s->line, branch->then_s->col);
            kept->body = before;
            then_s = Sized(kept);
        }
        // When the if is the last statement there is nothing to put in an else, and dropping the
        // exit is the whole change.
        if (i + 1 < b->body.size()) {
            Block* rest = prog_->Make<Block>(b->body[i + 1]->line, b->body[i + 1]->col);
            rest->body.assign(b->body.begin() + std::ptrdiff_t(i) + 1, b->body.end());
            // The rest may hold further guards. Each becomes an if nested in the else of the one
            // before, so the recursion goes as deep as there are guards at this level.
            rest = RoutineBlock(rest);
            branch->else_s = rest->body.size() == 1 ? rest->body[0] : rest;
            // Cut only after rest has taken its copy of the pointers; the other way round the tail
            // would be lost.
            b->body.resize(i + 1);
        }
        branch->then_s = then_s;
        // All that followed now lives in else_s and was handled by the recursive call, so there is
        // nothing left to scan.
        break;
    }
    return Sized(b);
}

// Wraps a statement in a LineStmt when a line hook is set. Blocks stay bare, as their statements
// were wrapped one by one. The hook is looked at while compiling, so a program compiled without
// one holds no LineStmt. The position is taken before parsing, when tok_ is still the first token.
Stmt* Parser::ParseStatement() {
    int line = tok_.line, col = tok_.col;
    Stmt* s = ParseStatementInner();
    if (!impl_.line_hook || !s || NodeAs<Block>(s)) return s;
    return prog_->Make<LineStmt>(line, col, s);
}

// Gives an empty loop body something to report. With a line hook, "while c do ;" gets a LineStmt
// around an empty block, so that each pass still reaches the hook; without a hook the body stays
// null.
Stmt* Parser::LoopBody(Stmt* body, int line, int col) {
    if (body || !impl_.line_hook) return body;
    return prog_->Make<LineStmt>(line, col, prog_->Make<Block>(line, col));
}

Stmt* Parser::ParseStatementInner() {
    Depth d(*this);
    int line = tok_.line, col = tok_.col;
    // An empty statement: the token is left in place, since it belongs to the construct around it.
    if (IsSym(Punct::Semicolon) || IsKw(Kw::End) || IsKw(Kw::Until) || IsKw(Kw::Except) || IsKw(Kw::Finally) ||
        IsKw(Kw::Else))
        return nullptr;
    if (AcceptKw(Kw::Begin)) {
        Block* b = ParseStatementsUntil(Kw::End);
        ExpectKw(Kw::End);
        return Sized(b);
    }
    if (AcceptKw(Kw::If)) {
        Expr* c = Coerce(ParseExpr(), &kTBool);
        ExpectKw(Kw::Then);
        Stmt* t = ParseStatement();
        Stmt* e = nullptr;
        if (AcceptKw(Kw::Else)) e = ParseStatement();
        Flow then_flow = Flow::Normal;
        // "if c then Break" needs no statement node: the jump is kept as then_flow and the branch
        // becomes null. Only the then branch is folded so; a jump after else stays a statement.
        // RoutineBlock relies on this when it skips branches without then_s.
        if (auto* jump = NodeAs<FlowStmt>(t)) {
            then_flow = jump->flow;
            t = nullptr;
        }
        if (const CondStatements* quick = QuickCondition(c))
            return quick->make_if(*prog_, c, t, e, then_flow, line, col);
        return prog_->Make<IfStmt>(line, col, c, t, e, then_flow);
    }
    if (AcceptKw(Kw::While)) {
        Expr* c = Coerce(ParseExpr(), &kTBool);
        ExpectKw(Kw::Do);
        // Counted only while the body is parsed, as BREAK and CONTINUE are refused at depth 0. The
        // condition was read before and belongs to the code outside.
        ++loop_depth_;
        Stmt* b = LoopBody(ParseStatement(), line, col);
        --loop_depth_;
        if (const CondStatements* quick = QuickCondition(c)) return quick->make_while(*prog_, c, b, line, col);
        return prog_->Make<WhileStmt>(line, col, c, b);
    }
    if (AcceptKw(Kw::Repeat)) {
        ++loop_depth_;
        Block* b = ParseStatementsUntil(Kw::Until);
        // ParseStatementsUntil returns a block even when it is empty, so the reporting statement
        // has to be put into it rather than take its place.
        if (b->body.empty() && impl_.line_hook) b->body.push_back(LoopBody(nullptr, line, col));
        --loop_depth_;
        ExpectKw(Kw::Until);
        Expr* c = Coerce(ParseExpr(), &kTBool);
        if (const CondStatements* quick = QuickCondition(c)) return quick->make_repeat(*prog_, b, c, line, col);
        return prog_->Make<RepeatStmt>(line, col, b, c);
    }
    if (IsKw(Kw::For)) return ParseFor();
    if (IsKw(Kw::Case)) return ParseCase();
    if (IsKw(Kw::Try)) return ParseTry();
    if (IsKw(Kw::With)) return ParseWith();
    if (AcceptKw(Kw::Raise)) {
        Expr* e = nullptr;
        // These tokens can end a statement, so a raise before one of them has no object and raises
        // the current exception again. RaiseStmt knows that form by its null expression, and it is
        // allowed only while except_depth_ counts an open handler part.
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
            // BREAK and CONTINUE are ordinary identifiers, not keywords. The lookup lets a
            // script's own variable or routine of that name win, and the same is done for EXIT,
            // WRITE, WRITELN and STR below.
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
                // "Exit(v)" becomes two statements, the assignment to the result's slot and a
                // plain exit. MakeAssign converts v to the result type as any assignment would.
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
        if (tok_.upper == "STR" && !Lookup(tok_.upper)) {
            Next();
            return ParseStr(line, col);
        }
    }
    return ParseAssignOrCall();
}

Stmt* Parser::ParseWrite(bool newline) {
    auto* w = Make<WriteStmt>();
    w->newline = newline;
    if (AcceptSym(Punct::LParen)) {
        // "WriteLn" and "WriteLn()" both give a statement without items.
        if (!IsSym(Punct::RParen)) {
            do {
                WriteStmt::Item it{ParseExpr(), nullptr, nullptr};
                if (it.e->type->k == TK::Void) ErrorAt("Expression has no value", it.e->line, it.e->col);
                if (AcceptSym(Punct::Colon)) {
                    it.width = Coerce(ParseExpr(), &kTInt64);
                    if (AcceptSym(Punct::Colon)) it.prec = Coerce(ParseExpr(), &kTInt64);
                }
                auto plain = [](const Expr* e) {
                    return !e || e->is_const || NodeAs<const LocalVar>(e) || NodeAs<const GlobalVarExpr>(e);
                };
                // False only when the value, the width and the precision are each absent, constant
                // or a plain local or global variable. "Write(x:8)" runs no code of the script's
                // own, while "Write(f(x))" does.
                it.runs_code = !plain(it.e) || !plain(it.width) || !plain(it.prec);
                w->items.push_back(it);
            } while (AcceptSym(Punct::Comma));
        }
        ExpectSym(Punct::RParen);
    }
    return w;
}

// Str(X[:Width[:Decimals]], S): S takes the text Write would give X.
Stmt* Parser::ParseStr(int line, int col) {
    ExpectSym(Punct::LParen);
    WriteStmt::Item it{ParseExpr(), nullptr, nullptr};
    const TK k = it.e->type->k;
    if (k != TK::Int && k != TK::Real) ErrorAt("Incompatible types: Str takes a number", it.e->line, it.e->col);
    if (AcceptSym(Punct::Colon)) {
        it.width = Coerce(ParseExpr(), &kTInt64);
        if (AcceptSym(Punct::Colon)) it.prec = Coerce(ParseExpr(), &kTInt64);
    }
    ExpectSym(Punct::Comma);
    Expr* target = ParseExpr();
    ExpectSym(Punct::RParen);
    // The target is parsed as any expression, so it is checked here for being assignable and of a
    // type that holds text. A Variant target passes too, and MakeAssign then converts the text.
    if (!target->IsLValue()) ErrorAt("Variable required", target->line, target->col);
    if (target->type->k != TK::Str && target->type->k != TK::Variant)
        ErrorAt("Incompatible types: Str writes a string", target->line, target->col);
    return MakeAssign(target, prog_->Make<StrText>(line, col, it), line, col);
}

// Builds the narrowest assignment node that fits the target and the value, and the general
// AssignStmt when none does. The value is converted to the target's type first, so all tests below
// see the converted node. The order of the tests counts: each special form has to come before the
// wider one that would also match.
Stmt* Parser::MakeAssign(Expr* target, Expr* value, int line, int col) {
    if (!target->IsLValue()) ErrorAt("Left side cannot be assigned to", line, col);
    if (target->read_only) ErrorAt("Can't assign values to const variable", line, col);
    value = Coerce(value, target->type);
    // A Variant may hold an array, which shows only when the script runs, so Variant to Variant
    // takes the same step as an array. Wrapping changes the node's class, so the tests on value
    // further down no longer match it.
    if ((target->type->k == TK::Array) || (target->type->k == TK::Variant && value->type->k == TK::Variant))
        value = prog_->Make<CopyArray>(line, col, value);
    if (target->type->k == TK::Array) return prog_->Make<AssignArray>(line, col, target, value);
    // A whole variable, as opposed to an element or a field. Most of the fast forms below write
    // straight to a variable and depend on this test.
    bool simple_var =
        NodeAs<LocalVar>(target) || NodeAs<GlobalVarExpr>(target) || NodeAs<OuterVar>(target) || NodeAs<RefVar>(target);
    if (auto* bin = NodeAs<IntBinNode>(value); bin && simple_var && target->type->k == TK::Int) {
        // The common steps (i := i + k, s := (s + x) mod m) without the operator's own call.
        switch (bin->op) {
            case Op::Add:
                return MakeAssignIntOp<Op::Add>(target, bin, line, col);
            case Op::Sub:
                return MakeAssignIntOp<Op::Sub>(target, bin, line, col);
            case Op::Mul:
                return MakeAssignIntOp<Op::Mul>(target, bin, line, col);
            case Op::IDiv:
                return MakeAssignIntOp<Op::IDiv>(target, bin, line, col);
            case Op::Mod:
                return MakeAssignIntOp<Op::Mod>(target, bin, line, col);
            default:
                break;
        }
    }
    if (simple_var && target->type->k == TK::Int)
        return MakeWithReader(value,
                              [&]<class Y>() -> Stmt* { return prog_->Make<AssignInt<Y>>(line, col, target, value); });
    if (target->type->k == TK::Real && !target->type->is_currency) {
        if (simple_var) return MakeAssignReal<RealTarget>(target, value, line, col);
        if (NodeAs<ArrayIndex>(target)) return MakeAssignReal<RealElementTarget>(target, value, line, col);
    }
    // IsSlot narrows simple_var further. A target that fails it falls through to the general
    // forms.
    if (auto* exact = NodeAs<ExactToCurr>(value); exact && simple_var && IntOperand::Of(target).IsSlot())
        return prog_->Make<AssignExactCurr>(line, col, target, exact);
    // The result type is tested as well as the node's class, since a CurrBin need not yield a
    // Currency. Addition, subtraction and multiplication into a slot get a node made for the
    // operator; another operator, or a target that is no slot, takes AssignCurr.
    if (auto* bin = NodeAs<CurrBin>(value); bin && simple_var && target->type->is_currency && bin->type->is_currency) {
        if (IntOperand::Of(target).IsSlot()) {
            switch (bin->op) {
                case Op::Add:
                    return MakeAssignCurrOp<Op::Add>(*prog_, target, bin, line, col);
                case Op::Sub:
                    return MakeAssignCurrOp<Op::Sub>(*prog_, target, bin, line, col);
                case Op::Mul:
                    return MakeAssignCurrOp<Op::Mul>(*prog_, target, bin, line, col);
                default:
                    break;
            }
        }
        return prog_->Make<AssignCurr>(line, col, target, bin);
    }
    if (simple_var && target->type->k == TK::Str) {
        // s := s + x appends in place.
        if (auto* cat = NodeAs<StrConcat>(value)) {
            Expr* l = cat->a;
            // Tells whether the left operand is the very variable assigned to. Slots are compared
            // only between nodes of one kind, as equal numbers in different kinds mean different
            // variables; a RefVar must also agree in hops. Other nodes give false, which only
            // costs the general assignment. "s := x + s" is not taken, since just the left side is
            // compared.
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
                // The conversion to text is taken off again, so AppendStr gets the character
                // itself. It therefore has to accept both a text and a character operand.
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
    // Integer width kept on element stores.
    if (target->type->k == TK::Int && !simple_var) value = prog_->Make<WrapInt>(line, col, value, target->type);
    return prog_->Make<AssignStmt>(line, col, target, value);
}

// Reads a designator and lets the next token decide. After ':=' the kind of node picks the form of
// the write: event, property, indexed property, member known only at run time, or variable.
// Without ':=' the designator must be something that does work by itself.
Stmt* Parser::ParseAssignOrCall() {
    int line = tok_.line, col = tok_.col;
    Expr* e = ParseDesignator();
    if (AcceptSym(Punct::Assign)) {
        // Tested before the right side is parsed, because a procedure's name there means the
        // procedure and must not be read as a call of it.
        if (auto* pg = NodeAs<PropGet>(e); pg && pg->member->kind == MemberKind::Event) {
            // obj.OnX := ScriptProc, or the procedure's name as a text; nil, 0, '0' and '' clear it.
            auto* ps = prog_->Make<PropSet>(line, col);
            ps->object = pg->object;
            ps->member = pg->member;
            const bool address = AcceptSym(Punct::At);
            // A PropSet with neither event_proc nor event_name set is the form that clears the
            // event.
            if (AcceptKw(Kw::Nil)) return ps;
            Token pt = tok_;
            Sym* ps_sym = tok_.kind == Tok::Ident ? Lookup(tok_.upper) : nullptr;
            if (address || (ps_sym && ps_sym->kind == Sym::ProcSym)) {
                std::string pname = ExpectIdent();
                if (!ps_sym || ps_sym->kind != Sym::ProcSym)
                    ErrorAt("Procedure expected: \"" + pname + "\"", pt.line, pt.col);
                // Depth 1 is the outermost level of routines. An event fires with no enclosing
                // routine running, so a nested procedure would have no outer variables to reach.
                if (ps_sym->proc->depth != 1)
                    ErrorAt("An event handler must be a top-level procedure", pt.line, pt.col);
                if (!HandlerFits(pg->member->sig, ps_sym->proc->sig))
                    ErrorAt(HandlerMismatch(pname, *pg->member), pt.line, pt.col);
                ps->event_proc = ps_sym->proc;
                return ps;
            }
            Expr* name = ParseExpr();
            if (!name->is_const) {
                // A name computed at run time is looked up when the assignment runs.
                ps->event_name = Coerce(name, &kTVariant);
                return ps;
            }
            const Value& constant = static_cast<ConstExpr*>(name)->v;
            std::string text;
            // A text constant of one character has the type Char and holds its ordinal, so the
            // text is built from it: '0' holds 48 and gives "0", which clears the event like the
            // other empty forms.
            if (name->type->k == TK::Char)
                text.assign(1, char(constant.i()));
            else if (!constant.ToStr(text))
                ErrorAt("Procedure name expected for event \"" + pg->member->name + "\"", pt.line, pt.col);
            // A constant name may be of a routine declared further on: checked once all are known.
            if (!ClearsEvent(text)) named_handlers_.push_back({ps, std::move(text), pt.line, pt.col});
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
            // Carried over from the read node, so that a member left to be found at run time is
            // looked up by the same name for the write.
            ps->runtime = pg->runtime;
            ps->member_upper = pg->member_upper;
            return ps;
        }
        if (auto* mc = NodeAs<MethodCall>(e); mc && mc->member && mc->member->kind == MemberKind::Indexed) {
            if (mc->member->read_only) ErrorAt("Cannot assign to a read-only property", line, col);
            // The call node made for reading is turned into the write: "L.Strings[0] := 'a'" calls
            // STRINGS.SET with the index as argument and the text in set_value. The type becomes
            // void, as a write gives nothing back.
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
    // A property read is allowed as a statement too: it runs and its value is dropped. Arithmetic,
    // constants and bare variables end in the error below.
    if (NodeAs<ScriptCall>(e) || NodeAs<NativeCallExpr>(e) || NodeAs<MethodCall>(e) || NodeAs<DynMember>(e) ||
        NodeAs<PropGet>(e))
        return prog_->Make<ExprStmt>(line, col, e);
    if (auto* inc = NodeAs<IncDec>(e)) return prog_->Make<IncDecStmt>(line, col, inc);
    if (e->type->k == TK::Void) return prog_->Make<ExprStmt>(line, col, e);
    ErrorAt("Statement expected", line, col);
}

// A for loop over a counter of the kind For runs (a Boolean counter takes Boolean values).
template <class For>
Stmt* Parser::ParseForOf(const Sym& s, const Token& vt, int line, int col) {
    auto* f = prog_->Make<For>(line, col);
    f->var = VarRef(s, vt.line, vt.col);
    f->counter = IntOperand::Of(f->var);
    ExpectSym(Punct::Assign);
    // The bounds take the counter's type, as an assignment to it would: the counter never leaves it.
    f->from = NarrowInt(Coerce(ParseExpr(), s.type), s.type);
    if (AcceptKw(Kw::To))
        f->down = false;
    else if (AcceptKw(Kw::Downto))
        f->down = true;
    else
        Error("'to' or 'downto' expected");
    f->to = NarrowInt(Coerce(ParseExpr(), s.type), s.type);
    ExpectKw(Kw::Do);
    ++loop_depth_;
    f->body = LoopBody(ParseStatement(), line, col);
    --loop_depth_;
    return f;
}

Stmt* Parser::ParseFor() {
    int line = tok_.line, col = tok_.col;
    ExpectKw(Kw::For);
    Token vt = tok_;
    std::string name = ExpectIdent();
    Sym* s = Lookup(Upper(name));
    if (!s || s->kind != Sym::Var) ErrorAt("Variable expected: \"" + name + "\"", vt.line, vt.col);
    // Any ordinal type will do as the counter, enumerations and characters included. The checks
    // come before ParseForOf, which takes the symbol as a fit counter.
    if (!s->type->IsOrdinal()) ErrorAt("Ordinal variable expected", vt.line, vt.col);
    if (s->read_only) ErrorAt("Can't assign values to const variable", vt.line, vt.col);
    if (s->type->k == TK::Bool) return ParseForOf<ForOf<true>>(*s, vt, line, col);
    return ParseForOf<ForStmt>(*s, vt, line, col);
}

Stmt* Parser::ParseCase() {
    int line = tok_.line, col = tok_.col;
    ExpectKw(Kw::Case);
    auto* c = prog_->Make<CaseStmt>(line, col);
    c->sel = ParseExpr();
    bool is_str = c->sel->type->k == TK::Str;
    // A Variant's type is unknown until the script runs, so the selector is turned into text and
    // the labels are read as text as well.
    if (c->sel->type->k == TK::Variant) {
        c->sel = Coerce(c->sel, &kTStr);
        is_str = true;
    }
    if (!is_str && !c->sel->type->IsOrdinal()) ErrorAt("Ordinal or string expression expected", line, col);
    c->is_str = is_str;
    ExpectKw(Kw::Of);
    const Type* lt = is_str ? &kTStr : c->sel->type;
    while (!IsKw(Kw::Else) && !IsKw(Kw::End)) {
        // Taken before the labels are read, so that all labels of one branch carry the index it is
        // about to get. For the first branch "1, 3..5: x" the labels are {1, 1, 0} and {3, 5, 0}:
        // a single value is a range of itself.
        size_t branch = c->branches.size();
        do {
            Value lo = ConstValue(ParseSimple(), lt, false);
            Value hi = lo;
            if (AcceptSym(Punct::DotDot)) hi = ConstValue(ParseSimple(), lt, false);
            if (!is_str) {  // ordinal labels compare as the selector's ordinal values
                lo = Value(OrdOf(lo));
                hi = Value(OrdOf(hi));
            }
            c->labels.push_back({lo, hi, branch});
        } while (AcceptSym(Punct::Comma));
        ExpectSym(Punct::Colon);
        // "1: ;" gives a null statement, which is stored all the same. Leaving it out would shift
        // the indexes that the labels of later branches hold.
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
    // Covers the handlers and the else part, where a raise without an object is allowed. The try
    // body and a finally part are outside it.
    ++except_depth_;
    if (IsKw(Kw::On)) {
        t->has_on = true;
        while (AcceptKw(Kw::On)) {
            // A handler without a variable keeps slot -1. Whether the first identifier is the
            // variable or the class is known only once the colon has been looked for: "on E:
            // EAbort do" against "on EAbort do".
            TryExcept::Handler h{nullptr, -1, false, nullptr};
            std::string first = ExpectIdent();
            std::string cls_name = first;
            // The handler's scope shares the routine and the depth of the one around it, so it
            // adds a name and no new level of variables. That keeps E visible in its own handler
            // only.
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
            // scopes_ takes over the ownership, so scope_ stays a valid plain pointer after the
            // local is moved away.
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
        // Without "on" the whole except part is the body for each exception, and has_on stays
        // false to tell this from an else after handlers.
        t->else_body = ParseStatementsUntil(Kw::End);
    }
    --except_depth_;
    ExpectKw(Kw::End);
    return t;
}

// "with a, b do s" is built as "with a do with b do s". Each object is evaluated once into a
// hidden slot, and names in the body are looked up through withs_.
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
        // Pushed before the next object is parsed, so in "with a, b do" the name b may already be
        // a member of a.
        withs_.push_back({w->slot, scope_->proc ? CurDepth() : 0, obj->type->cls, false});
        ++pushed;
    } while (AcceptSym(Punct::Comma));
    ExpectKw(Kw::Do);
    Stmt* body = ParseStatement();
    // The objects are in force for the body only and are taken off as soon as it is parsed.
    withs_.resize(withs_.size() - pushed);
    // Linked from the last object to the first: for a and b, b gets the statement, a gets b, and a
    // is returned as the outermost.
    for (size_t i = chain.size(); i-- > 0;) {
        chain[i]->body = body;
        body = chain[i];
    }
    return body;
}

// ---------------------------------------------------------------- expressions

}  // namespace orvix::script::compiler
