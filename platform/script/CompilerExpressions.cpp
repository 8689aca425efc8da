// The parser's expressions: conversions, operators with their types, designators, member access
// and calls.

#include <charconv>

#include "platform/rtl/Currency.h"
#include "platform/script/Parser.h"

namespace orvix::script::compiler {

namespace {
// The shortest decimal text that reads back as d ("0.3", "1e+20").
std::string ShortestText(double d) {
    // The shortest round-trip form of a double takes at most 24 characters, so 64 leave ample room
    // and the result's error code need not be looked at. to_chars writes no terminating zero,
    // which is why the string is built from the end pointer.
    char buf[64];
    auto done = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, done.ptr);
}

// The built-in integer type of a width and sign.
const Type* PlainIntType(int width, bool is_unsigned) {
    // Widths other than 8, 16 and 32 give the signed Int64 whichever sign is asked for, so there
    // is no unsigned type of 64 bits here. IntFits leans on the same fact when it lets any integer
    // into a 64-bit type.
    switch (width) {
        case 8:
            return is_unsigned ? &kTByte : &kTShortInt;
        case 16:
            return is_unsigned ? &kTWord : &kTSmallInt;
        case 32:
            return is_unsigned ? &kTCardinal : &kTInt;
        default:
            return &kTInt64;
    }
}
}  // namespace

// Tells whether a conversion without a cast exists; Coerce then builds the node that carries it
// out, so a pair accepted here needs a matching branch there or must be usable unchanged. The
// relation has a direction: an Int goes to a Real, but a Real does not go to an Int.
bool Parser::Assignable(const Type* from, const Type* to) const {
    if (from == to) return true;
    TK f = from->k, t = to->k;
    // The two Variant tests come before the switch, so the cases below deal with typed values
    // alone. Whether the content of a Variant really suits a typed target is known when the script
    // runs, not here.
    if (t == TK::Variant) return f != TK::Void && f != TK::Event;
    if (f == TK::Variant) return t != TK::Void && t != TK::Array && t != TK::Set;
    switch (t) {
        case TK::Int:
            // Width and sign play no part: an Int64 is accepted for a Byte. Fitting the value to
            // the narrower type is the work of NarrowInt, which the caller applies after Coerce.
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
            // Two different Type objects can still be one enumeration when their enum_names
            // compare equal; identical Type pointers were accepted at the top.
            return f == TK::Enum && (from->enum_names == to->enum_names);
        case TK::Class:
            // Hosts hand objects out as integer references (functions declared ": Integer").
            return f == TK::Nil || f == TK::Int || (f == TK::Class && from->cls->IsA(to->cls));
        case TK::Set:
            return f == TK::Set;
        case TK::DynArray:
            // Elements need not share a Type object, only a kind, so arrays whose integer elements
            // differ in width pass this test. Nil is accepted for a dynamic array as it is for a
            // class.
            return f == TK::Nil || (f == TK::DynArray && (from->elem == to->elem || from->elem->k == to->elem->k));
        case TK::OpenArray:
            return f == TK::DynArray || f == TK::Array || f == TK::OpenArray;
        case TK::Array:
            // Static arrays match by length and not by bounds: 0..4 and 1..5 both give a
            // difference of 4 and so fit each other. As with dynamic arrays, the elements are
            // compared by kind.
            return f == TK::Array && from->hi - from->lo == to->hi - to->lo && from->elem->k == to->elem->k;
        default:
            return false;
    }
}

// Converts an argument of a member. A Variant given to a typed parameter of a member that is not
// built in gets a HostMemberArg, which postpones the conversion to the call; class parameters are
// left to Coerce. A null m means that no member is involved, and gives a plain Coerce.
Expr* Parser::MemberCoerce(Expr* e, const Type* to, const Member* m) {
    if (m && !m->builtin && e->type->k == TK::Variant && to->k != TK::Variant && to->k != TK::Class)
        return prog_->Make<HostMemberArg>(e->line, e->col, e, to);
    return Coerce(e, to);
}

// Picks among the meanings of a constant whose name stands for several values. The constant's own
// meaning wins if it suits the target, then the first one in the chain that does. If none suits, e
// comes back unchanged, so the caller's error message speaks of the first meaning's type.
Expr* Parser::OtherMeaning(Expr* e, const Type* to) {
    auto* c = NodeAs<ConstExpr>(e);
    if (!c || !c->other || Assignable(c->type, to)) return e;
    for (const ConstEntry* o = c->other; o; o = o->other.get())
        if (Assignable(o->type, to)) return prog_->Make<ConstExpr>(e->line, e->col, o->value, o->type);
    return e;
}

// Gives e as a value of type to, wrapping it in a conversion node where one is needed, or raises a
// compile error through ErrorAt, which does not return. The branches are ordered: array
// constructors, the Assignable check, Variant targets, limited strings, Variant sources, and then
// the conversions between particular types.
Expr* Parser::Coerce(Expr* e, const Type* to) {
    e = OtherMeaning(e, to);
    const Type* from = e->type;
    int line = e->line, col = e->col;
    // A bracket constructor goes on even if the types are identical: one with elements that are
    // not ordinal already carries the open array type, and returning it here would leave a set
    // node where an array has to be built.
    if (from == to && !NodeAs<SetCtor>(e)) return e;
    // Array constructor [..] where an array is expected.
    if (auto* sc = NodeAs<SetCtor>(e);
        sc && (to->k == TK::OpenArray || to->k == TK::DynArray || to->k == TK::Variant)) {
        struct ArrCtor final : Expr {
            std::vector<Expr*> items;
            bool variant = false;
            // Makes a fresh array at each evaluation, so two runs of one statement, or two turns
            // of a loop, do not share their elements.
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
        // For a Variant target the items become Variants one by one, so ['a', 1] may mix types.
        // For an array target each item has to suit the element type or the compilation fails.
        const Type* elem = to->k == TK::Variant ? &kTVariant : to->elem;
        for (auto& r : sc->ranges) {
            // The second half of a pair is null for a single element. Something like [1..3] has a
            // meaning as a set, but no single item to store as an array.
            if (r.second) ErrorAt("Ranges are not allowed in an array constructor", line, col);
            // Coerce does not look at integer width, so the item is wrapped afterwards: 300 in an
            // array of Byte is stored as 44 (300 - 256).
            ac->items.push_back(NarrowInt(Coerce(r.first, elem), elem));
        }
        ac->variant = to->k == TK::Variant;
        // The result is typed as a dynamic array even if an open array was expected. Assignable
        // accepts that for an open array, and ValueArgument recognises it as numbered from 0.
        ac->type = to->k == TK::Variant ? &kTVariant : ArrayOf(elem, TK::DynArray);
        return ac;
    }
    if (!Assignable(from, to)) {
        // A string constant of length 1 is a Char.
        if (to->k == TK::Char && e->is_const && from->k == TK::Str) {
            // ParseFactor already types a one-character literal as Char, so this serves string
            // constants that arise in another way, by folding for instance. The cast to unsigned
            // char keeps bytes above 127 positive: the Char holds 0 to 255.
            const std::string& s = StrOf(static_cast<ConstExpr*>(e)->v);
            if (s.size() == 1)
                return prog_->Make<ConstExpr>(line, col, Value(int64_t(static_cast<unsigned char>(s[0]))), &kTChar);
        }
        if (to->k == TK::Int && from->k == TK::Real)
            ErrorAt("Incompatible types: got \"" + from->name + "\" expected \"" + to->name + "\"", line, col);
        ErrorAt("Incompatible types: got \"" + from->name + "\" expected \"" + to->name + "\"", line, col);
    }
    // A constant is turned into a Variant constant at once through Fold, so that operators over
    // such constants can be folded in their turn.
    if (to->k == TK::Variant) {
        if (from->k == TK::Variant) return e;
        Expr* r = prog_->Make<ToVariant>(line, col, e);
        return Fold(r);
    }
    // A limit of 0 means an unlimited string. From String[10] to String[20] nothing can be lost
    // and no node is made; from String[20] to String[10], or from an unlimited string, a ConvExpr
    // is. The inner Coerce to plain string comes first, so a Char or a Variant is already text
    // when it is cut.
    if (to->k == TK::Str && to->max_length > 0 &&
        !(from->k == TK::Str && from->max_length > 0 && from->max_length <= to->max_length)) {
        // A String[n] keeps the first n characters of what it is given.
        return Fold(prog_->Make<ConvExpr>(line, col, Coerce(e, &kTStr), to));
    }
    // This has to stay below the String[n] case, which would otherwise not get to cut the text of
    // a Variant, and above the number conversions, which look at the source type.
    if (from->k == TK::Variant) return prog_->Make<ConvExpr>(line, col, e, to);
    if (to->k == TK::Class && from->k == TK::Int) {
        // An integer reference stands for an object only while it names a live one of the class
        // (0 is nil); it is never followed otherwise.
        struct IntToObject final : Expr {
            Expr* a;
            IntToObject(Expr* x, const Type* t) : a(x) { type = t; }
            Value Eval(Frame& f, Rt& rt) override {
                // The number is evaluated first. If that left an error pending, the number means
                // nothing and must not be looked up. The looked-up object is returned on success
                // alone; otherwise the result is an empty Value.
                const int64_t reference = a->EvalInt(f, rt);
                Value object;
                if (rt.pending != Pending::None || !rt.impl->ObjectOfNumber(rt, reference, type->cls, object))
                    return Value();
                return object;
            }
        };
        // Not passed to Fold, even for a constant number: which object a number names, if any,
        // depends on the objects alive when the expression is evaluated.
        return prog_->Make<IntToObject>(line, col, e, to);
    }
    // Has to come before the tests below. It returns null for what it does not handle, namely an
    // Int to a plain 64-bit real and a change between date and plain real, and those two are what
    // IntToReal and Retag then pick up.
    if (Expr* converted = ConvertNumber(e, to)) return converted;
    if (to->k == TK::Real && from->k == TK::Int) return Fold(prog_->Make<IntToReal>(line, col, e, to));
    if (to->k == TK::Str && from->k == TK::Char) return Fold(prog_->Make<CharToStr>(line, col, e));
    if (to->k == TK::Real && from->k == TK::Real && to->is_date != from->is_date) {
        // only the tag changes
        struct Retag final : Expr {
            // Dates and plain reals hold the same double. Eval builds a new Value from the number,
            // which drops a date mark when the target is a plain real and sets it when the target
            // is a date; EvalReal can hand the number through untouched.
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
    // What remains needs no node, such as nil for a class or an integer for one of another width.
    // In the latter case e keeps its own type, so whoever stores it must still call NarrowInt.
    return e;
}

namespace {
// Whether every value of integer type `from` is one of `to` (stored values keep their type's
// width, so a variable of `from` needs no wrapping into `to`).
bool IntFits(const Type* from, const Type* to) {
    // The answer depends on both sign and width. An unsigned 8-bit type fits a signed 16-bit one,
    // but not a signed 8-bit one, since 200 is beyond 127. A signed type does not fit an unsigned
    // one narrower than 64 bits, whatever the widths, because of its negative values.
    if (to->width >= 64) return true;
    if (from->width >= 64) return false;
    if (from->is_unsigned == to->is_unsigned) return from->width <= to->width;
    return from->is_unsigned && from->width < to->width;
}
}  // namespace

// Wraps an integer to the width of the type it is stored in. Constants are wrapped during
// compilation (70000 for a Word becomes 70000 - 65536 = 4464), other expressions by a WrapInt node
// at run time. Anything that is not an integer, or that is sure to fit, passes through, so the
// call may be made without checking first.
Expr* Parser::NarrowInt(Expr* e, const Type* to) {
    if (to->k != TK::Int || e->type->k != TK::Int || IntFits(e->type, to)) return e;
    if (auto* c = NodeAs<ConstExpr>(e); c && c->v.type() == VT::Int)
        return prog_->Make<ConstExpr>(e->line, e->col, Value(WrapStore(c->v.i(), to)), to);
    return prog_->Make<WrapInt>(e->line, e->col, e, to);
}

// Finishes an argument of a script routine after ParseArgs has converted it: integers are wrapped
// to the parameter's width and arrays for open array parameters are renumbered. It is for
// arguments that are not passed by reference, as CallRoutine sees to.
Expr* Parser::ValueArgument(Expr* e, const Param& p) {
    if (p.type->k == TK::Int) return NarrowInt(e, p.type);
    if (p.type->k != TK::OpenArray) return e;
    // Numbered from 0 in the routine: only a const argument numbered so already goes as it is (a
    // Variant's array may be numbered from anywhere).
    const TK k = e->type->k;
    // ConvExpr is excluded because it is what Coerce makes of a Variant: its type says open array,
    // yet the array inside keeps the bounds the Variant had.
    const bool from_zero =
        (k == TK::DynArray || k == TK::OpenArray || (k == TK::Array && e->type->lo == 0)) && !NodeAs<ConvExpr>(e);
    // An array[1..3] given to a const parameter fails the test and goes through OpenArrayArg, and
    // so does every argument of a value parameter, even one numbered from 0. The node is told
    // which of the two cases it has.
    if (p.mode == ParamMode::Const && from_zero) return e;
    return prog_->Make<OpenArrayArg>(e->line, e->col, e, p.type, p.mode == ParamMode::Value);
}

// Builds the conversions to a real that involve a Currency or a narrowing to 32 bits. Null means
// that the pair is not one of those and not that it is an error; Coerce then goes on to its other
// cases.
Expr* Parser::ConvertNumber(Expr* e, const Type* to) {
    const Type* from = e->type;
    if (to->k != TK::Real || (from->k != TK::Int && from->k != TK::Real)) return nullptr;
    // True when the target is a 32-bit real and the source is not one already, so an integer
    // counts too: it may need more digits than the narrower type holds.
    const bool single = to->width == 32 && !(from->k == TK::Real && from->width == 32);
    // The conditional covers both directions. For a Currency target there is nothing to do if the
    // source is one too; for any other real there is nothing to do if the source is no Currency
    // and no narrowing takes place.
    if (to->is_currency ? from->is_currency : !from->is_currency && !single) return nullptr;
    if (to->is_currency && e->is_const) {
        // A constant from its decimal digits, as Delphi's compiler reads a literal: exactly.
        const Value& v = static_cast<ConstExpr*>(e)->v;
        // A literal 19.99 becomes 199900 ten-thousandths straight from its text. If the value
        // cannot be taken exactly, for instance because it is out of range, exact stays false and
        // the conversion is built below like that of a variable.
        int64_t scaled = 0;
        bool exact = false;
        if (v.type() == VT::Int) {
            exact = orvix::CurrencyFromInt(v.i(), scaled);
        } else if (v.type() == VT::Real) {
            exact = orvix::TryTextToCurrency(RealConstantText(e), '.', scaled);
        }
        if (exact) return prog_->Make<ConstExpr>(e->line, e->col, Value::CurrencyScaled(scaled), to);
    }
    if (from->is_currency) return Fold(prog_->Make<CurrToReal>(e->line, e->col, e, to));
    // A real worked out from a Currency goes back to one from its exact value.
    if (to->is_currency && e->exact) return prog_->Make<ExactToCurr>(e->line, e->col, e, to);
    return Fold(prog_->Make<ConvExpr>(e->line, e->col, e, to));
}

// Makes a constant whose type was settled by an operator and not by the size of its value, and
// marks it as typed. The 0 that stands for x * 0 is such a constant: it stays an Int64 although 0
// would fit an Integer.
Expr* Parser::TypedConst(int line, int col, Value v, const Type* t) {
    auto* c = prog_->Make<ConstExpr>(line, col, std::move(v), t);
    c->typed = true;
    return c;
}

namespace {
// Looks at how the value is stored, not at the expression's type, so a real 0.0 is not zero here
// while a Char constant of code 0 would be. The callers have checked that both operands are
// integers.
bool IsZero(const Expr* x) {
    auto* c = NodeAs<const ConstExpr>(x);
    return c && c->v.type() == VT::Int && c->v.i() == 0;
}
}  // namespace

// Replaces an operator over constants with its value, found by evaluating the node itself, so that
// compiled and run results agree. Whatever cannot be folded comes back unchanged, which lets
// callers wrap any new node in a call to this.
Expr* Parser::Fold(Expr* e) {
    if (e->is_const || e->type->k == TK::Void || e->type->k == TK::Class || e->type->k == TK::Set) return e;
    // Fold only operators over constants: evaluate once with a scratch runtime.
    if (!e->ConstOperands()) return e;
    // text_fold_ is the constant made by the latest folded text addition. In 'ab' + 'cd' + 'ef'
    // the second addition finds it as its left operand and appends to it, where a new string each
    // time would copy the whole text again for every part of a long chain. A null text_fold_
    // equals no operand, so it is not followed.
    auto* concat = NodeAs<StrConcat>(e);
    if (concat && concat->a == text_fold_ && text_fold_->v.type() == VT::Str) {
        // The left operand is the chain so far, which only this addition holds: it grows in place.
        const std::string& tail = StrOf(static_cast<ConstExpr*>(concat->b)->v);
        // Beyond the length limit the text is not grown here; the addition is evaluated in the
        // ordinary way below and its own rules decide.
        if (text_fold_->v.s().size() + tail.size() <= kMaxStringLength) {
            text_fold_->v.MutableStr() += tail;
            // The node is reused for the longer text, so it takes the position of the addition
            // that has just been absorbed, as a new constant would.
            text_fold_->line = e->line;
            text_fold_->col = e->col;
            return text_fold_;
        }
    }
    // A runtime for this one evaluation. The frame has no variables at all, which is sound because
    // ConstOperands has confirmed that nothing but constants is read.
    Rt rt;
    std::atomic<bool> stop{false};
    rt.stop = &stop;
    rt.impl = &impl_;
    rt.engine = impl_.self;
    Frame f{nullptr, nullptr, nullptr};
    Value v = e->Eval(f, rt);
    // So 1 div 0 compiles to a division node, and the error appears if and when the statement is
    // reached.
    if (rt.pending != Pending::None) return e;  // leave the error for run time
    // An integer constant is an Integer when its value fits, as a literal is.
    const Type* t =
        e->type == &kTInt64 && v.type() == VT::Int && v.i() >= INT32_MIN && v.i() <= INT32_MAX ? &kTInt : e->type;
    // An Int64 result is typed by its size: 2 + 3 becomes an Integer constant, 2000000000 +
    // 2000000000 stays an Int64. Results of any other type keep it.
    auto* folded = prog_->Make<ConstExpr>(e->line, e->col, std::move(v), t);
    // Remembering the new constant is what lets the next addition of the same chain extend it. A
    // later chain simply takes its place.
    if (concat) text_fold_ = folded;
    return FoldExtended(e, folded);
}

// The most precise value known for a constant; e must be a ConstExpr, which the cast takes for
// granted. A value folded in extended precision is preferred to the double in the node, and a
// literal is read again from its digits, since its double is already rounded. If the digits cannot
// be read, the double serves after all.
long double Parser::ExtendedConstant(const Expr* e) const {
    if (auto folded = real_folded_.find(e); folded != real_folded_.end()) return folded->second;
    const Value& v = static_cast<const ConstExpr*>(e)->v;
    if (v.type() == VT::Int) return static_cast<long double>(v.i());
    // Currency is kept in ten-thousandths: 199900 stands for 19.99.
    if (v.type() == VT::Curr) return v.curr() / 10000.0L;
    if (auto literal = real_literals_.find(e); literal != real_literals_.end()) {
        const std::string& text = literal->second;
        long double x = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), x).ec == std::errc()) return x;
    }
    return v.type() == VT::Real ? v.d() : 0;
}

// Works out a folded real operator again in extended precision and puts the better result into the
// constant Fold just made. With an 80-bit long double, 0.1 + 0.2 gives the double 0.3 and not
// 0.30000000000000004. It applies to real operators with two constant operands; for everything
// else the folded node is returned as it is.
Expr* Parser::FoldExtended(Expr* e, Expr* folded) {
    auto* r = NodeAs<RealBinNode>(e);
    auto* c = NodeAs<ConstExpr>(folded);
    if (!r || !c || c->v.type() != VT::Real || !NodeAs<ConstExpr>(r->a) || !NodeAs<ConstExpr>(r->b)) return folded;
    const long double x = ExtendedConstant(r->a), y = ExtendedConstant(r->b);
    long double v;
    switch (r->op) {
        case Op::Add:
            v = x + y;
            break;
        case Op::Sub:
            v = x - y;
            break;
        case Op::Mul:
            v = x * y;
            break;
        case Op::RDiv:
            v = x / y;  // the double's division by zero raised already
            break;
        default:
            return folded;
    }
    // Past a double's range its operator raised already; below it, the double rounds as a store does.
    c->v.SetReal(static_cast<double>(v), c->v.sub());
    // The unrounded value is kept beside the node, so that the next operator of a longer constant
    // expression starts from it and rounding happens once, at the end, and not at each step.
    real_folded_[c] = v;
    return c;
}

// The loosest level of the grammar: comparisons, in, and is. ParseSimple and ParseTerm bind
// tighter, so a < b and c reads as a < (b and c), and conditions joined by and need parentheses.
// Operators of one level are taken from left to right.
Expr* Parser::ParseExpr() {
    Depth d(*this);
    Chain chain(*this, ParseSimple());
    for (;;) {
        // The position is taken before the operator is consumed, so errors about operand types
        // point at the operator and not at what follows it.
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
            // The right side of is must be a class name and is not parsed as an expression, which
            // is why this branch adds its own step and skips the operand parsing below.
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

// The middle level: or and xor rank with plus and minus here, below and, which belongs to
// ParseTerm. So a or b and c is a or (b and c).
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

// The tightest level of the binary operators. Signs and not are handled deeper, in ParseFactor, so
// -a * b is (-a) * b and not a = b is (not a) = b.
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
            // Like is, as takes a class name on its right. The result has the type of that class,
            // so members of it can be reached at compile time.
            ClassInfo* cls = ExpectClass(line, col);
            chain.Add([&](Expr* a) { return prog_->Make<AsExpr>(line, col, a, cls, cls->impl->type); });
            continue;
        } else
            return chain.Done();
        Expr* b = ParseFactor();
        chain.AddBinary(op, b, line, col);
    }
}

// Chooses the node for a binary operator from the types of its operands. The order of the tests
// matters: in, sets and Variants are settled first, so that the comparisons and the arithmetic
// below meet typed operands alone. Combinations that match no case end in err, which raises a
// compile error and does not return.
Expr* Parser::Binary(Op op, Expr* a, Expr* b, int line, int col) {
    // An enumeration's value beside a name of two meanings: the one of that enumeration.
    if (a->type->k == TK::Enum) b = OtherMeaning(b, a->type);
    if (b->type->k == TK::Enum) a = OtherMeaning(a, b->type);
    // The types are read after the replacement above, because OtherMeaning may have exchanged an
    // operand for a constant of another type.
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
            // A constructor made wholly of constants becomes a bit set at compile time, and the
            // test at run time is then a lookup. At the first element that is not constant the
            // bits collected so far are dropped and InSet evaluates the constructor as it stands.
            bool all_const = true;
            std::bitset<256> bits;
            for (auto& rg : sc->ranges) {
                Expr* lo = Fold(rg.first);
                Expr* hi = rg.second ? Fold(rg.second) : lo;
                if (!lo->is_const || !hi->is_const) {
                    all_const = false;
                    break;
                }
                // Bounds are clipped to 0..255, the range of the bit set: [250..300] sets bits 250
                // to 255. A range written backwards, such as [5..3], sets none.
                for (int64_t i = std::max<int64_t>(0, OrdOf(static_cast<ConstExpr*>(lo)->v));
                     i <= std::min<int64_t>(255, OrdOf(static_cast<ConstExpr*>(hi)->v)); ++i)
                    bits.set(size_t(i));
            }
            // A Variant may be tested against a bracket constructor by way of an integer. Against
            // any other set the left side must be ordinal in its type already.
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
        // Two constructors arrive here whatever their elements are. If the elements are not
        // ordinal, the constructors have an array type and are refused at this point.
        if (!(ka == TK::Set && kb == TK::Set)) err();
        // For sets, <= and >= have a meaning, containment, while < and > have none and are
        // refused.
        if (op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Eq || op == Op::Ne || op == Op::Le ||
            op == Op::Ge)
            return prog_->Make<SetBin>(line, col, a, b, op);
        return err();
    }
    // Variants: decided at run time.
    if (ka == TK::Variant || kb == TK::Variant) {
        // The other operand is made a Variant as well, so the node deals with two values of one
        // kind. A comparison gives a Bool that can be used in a condition directly; other
        // operators give another Variant.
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
        // References can be compared for being the same or not, but have no order. Nil against nil
        // is settled here too, before the test for arrays.
        if ((ka == TK::Class || ka == TK::Nil) && (kb == TK::Class || kb == TK::Nil)) {
            if (op != Op::Eq && op != Op::Ne) err();
            return prog_->Make<VariantBin>(line, col, a, b, op, &kTBool);
        }
        if ((ka == TK::DynArray || ka == TK::Nil) && (kb == TK::DynArray || kb == TK::Nil)) {
            if (op != Op::Eq && op != Op::Ne) err();
            return prog_->Make<VariantBin>(line, col, a, b, op, &kTBool);
        }
        if ((ka == TK::Str || ka == TK::Char) && (kb == TK::Str || kb == TK::Char)) {
            // Two Chars compare by their codes. As soon as one side is a string the Char becomes a
            // one-character string, and the texts are compared.
            if (ka == TK::Char && kb == TK::Char) return Fold(Comparison(op, ordinal));
            return Fold(prog_->Make<StrCmp>(line, col, Coerce(a, &kTStr), Coerce(b, &kTStr), op));
        }
        if (ka == TK::Bool && kb == TK::Bool) return Fold(prog_->Make<BoolCmp>(line, col, a, b, op));
        // This must precede the test for reals: a Currency is itself a type of the Real kind and
        // would otherwise be compared as a double.
        if ((ta->is_currency || tb->is_currency) && ta->IsNumeric() && tb->IsNumeric())
            return CurrencyOp(op, a, b, &kTBool);
        if (ka == TK::Real || kb == TK::Real) {
            if (!ta->IsNumeric() || !tb->IsNumeric()) err();
            if (a->exact || b->exact)  // compared as the x87 unit holds them
                return prog_->Make<ExtBin>(line, col, op, a, b, &kTBool, ExactArgument(a), ExactArgument(b));
            return Fold(Comparison(op, [&]<Op O>() { return MakeRealCmp<O>(line, col, a, b); }));
        }
        if ((ka == TK::Int && kb == TK::Int) || (ka == TK::Enum && kb == TK::Enum))
            return Fold(Comparison(op, ordinal));
        return err();
    }
    switch (op) {
        case Op::Add:
            // Char + Char is a string as well, since both sides are turned into text. Anything
            // that is not text falls through to the arithmetic shared with minus and times.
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
                // x * 0 of an x that only reads is the Int64 constant 0, as Free Pascal simplifies it.
                if (op == Op::Mul && ((IsZero(a) && b->ReadsOnly()) || (IsZero(b) && a->ReadsOnly())))
                    return TypedConst(line, col, Value(int64_t(0)), &kTInt64);
                return Fold(r);
            }
            if (ta->IsNumeric() && tb->IsNumeric()) {
                if (ta->is_currency || tb->is_currency) return CurrencyOp(op, a, b, &kTCurrency);
                // A date plus or minus a number is a date again, while a product is a plain
                // number. The next line takes care of date minus date, which is a span of days: a
                // plain real and not a date.
                const Type* rt = (ta->is_date || tb->is_date) && op != Op::Mul ? &kTDate : &kTReal;
                if (ta->is_date && tb->is_date && op == Op::Sub) rt = &kTReal;
                // Worked out in extended precision beside a real worked out from a Currency.
                if (a->exact || b->exact)
                    return prog_->Make<ExtBin>(line, col, op, a, b, rt, ExactArgument(a), ExactArgument(b));
                if (op == Op::Add)
                    r = MakeRealBin<Op::Add>(line, col, a, b, rt);
                else if (op == Op::Sub)
                    r = MakeRealBin<Op::Sub>(line, col, a, b, rt);
                else
                    r = MakeRealBin<Op::Mul>(line, col, a, b, rt);
                return Fold(r);
            }
            return err();
        case Op::RDiv:
            // Currency again comes before the plain real case, here for either side of the
            // division: an Integer divided by a Currency is worked out as Currency too.
            if ((ta->is_currency || tb->is_currency) && ta->IsNumeric() && tb->IsNumeric())
                return CurrencyOp(op, a, b, &kTCurrency);
            if (ta->IsNumeric() && tb->IsNumeric() && (a->exact || b->exact))
                return prog_->Make<ExtBin>(line, col, op, a, b, &kTReal, ExactArgument(a), ExactArgument(b));
            // The slash gives a real even for two integers: 7 / 2 is 3.5. Whole division is div,
            // below.
            if (ta->IsNumeric() && tb->IsNumeric()) return Fold(MakeRealBin<Op::RDiv>(line, col, a, b, &kTReal));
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
            else
                r = MakeShift(op, a, b, line, col);
            // The type is set before folding. A constant on the left is excepted, because Fold
            // types the results of constants by their size.
            if ((op == Op::IDiv || op == Op::Mod) && !a->is_const) r->type = DivisionResultType(op, a, b);
            return Fold(r);
        case Op::And:
        case Op::Or:
        case Op::Xor:
            // The same keywords serve Booleans and integers. Both operands must be of the same
            // kind; a Bool with an integer is an error.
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
                // Set before the shortcut and before Fold, since both take the type of their
                // result from r. With two constants the type is Int64, which Fold then narrows to
                // Integer if the value fits.
                r->type = LogicalResultType(op, a, b);
                // x and 0 of an x that only reads is the constant 0 of the operator's type, as Free
                // Pascal simplifies it: what is worked out of it then is a constant too.
                if (op == Op::And && ((IsZero(a) && b->ReadsOnly()) || (IsZero(b) && a->ReadsOnly())))
                    return TypedConst(line, col, Value(int64_t(0)), r->type);
                return Fold(r);
            }
            return err();
        default:
            return err();
    }
}

// The type of a and b, a or b, a xor b of integers, as Free Pascal on 64 bits types them: operands
// of one sign give the wider of the two; of mixed signs an or and a xor give an Int64, an and the
// unsigned operand's type when that is a Cardinal, else the smallest signed type holding both. Of
// two constants the result is a constant as any other (an Int64). The value itself is worked out
// on 64 bits; it always lies within this type, which only not, the shifts and SizeOf then see.
const Type* Parser::LogicalResultType(Op op, const Expr* a, const Expr* b) {
    if (a->is_const && b->is_const) return &kTInt64;
    // From here at least one operand is not a constant.
    const Type *x = OperandIntType(a), *y = OperandIntType(b);
    if (x->width >= 64 || y->width >= 64) return &kTInt64;
    if (x->is_unsigned == y->is_unsigned) return PlainIntType(std::max(x->width, y->width), x->is_unsigned);
    if (op != Op::And) return &kTInt64;
    const Type* u = x->is_unsigned ? x : y;
    const Type* s = x->is_unsigned ? y : x;
    if (u->width == 32) return &kTCardinal;
    // Byte and SmallInt: max(16, 8 * 2) = 16 gives a SmallInt. Word and ShortInt: max(8, 16 * 2) =
    // 32 gives an Integer. Doubling the unsigned width leaves room for its values beside a sign.
    return PlainIntType(std::max(s->width, u->width * 2), false);
}

// The type of a div b and a mod b: an Int64 as the other arithmetic operators give, except that
// a div 1 is a itself and a mod 1 a zero of a's width, as Free Pascal simplifies them.
const Type* Parser::DivisionResultType(Op op, const Expr* a, const Expr* b) {
    // The divisor counts if it is a constant integer 1; a variable that happens to hold 1 gives an
    // Int64 like any other divisor.
    auto* divisor = NodeAs<const ConstExpr>(b);
    if (!divisor || divisor->v.type() != VT::Int || divisor->v.i() != 1) return &kTInt64;
    // For a Word variable, div 1 stays a Word, while mod 1 gives a SmallInt: the width is kept but
    // the sign bit comes back, the remainder being typed as signed.
    return PlainIntType(a->type->width, op == Op::IDiv && a->type->is_unsigned);
}

namespace {
// A Currency comparison with the readers that fit its operands, its statements set: a Currency
// variable or anything on the left, a variable, a constant or anything on the right (the rarer
// shapes take the general reader).
template <Op O>
Expr* MakeCurrCmp(Program& prog, Expr* a, Expr* b, const CurrOperand& x, const CurrOperand& y) {
    // Two nested choices, one for each operand: MakeCurrReader calls the lambda with the reader
    // class that suits the operand, and the node is instantiated for the pair. Mapping the rarer
    // readers to CurrAny keeps down the number of node classes the compiler has to generate, at
    // the price of a slower read for those shapes.
    return MakeCurrReader(x, false, [&]<class XR>() -> Expr* {
        using X = std::conditional_t<std::is_same_v<XR, CurrSlot> || std::is_same_v<XR, CurrElement>, XR, CurrAny>;
        return MakeCurrReader(y, false, [&]<class YR>() -> Expr* {
            using Y = std::conditional_t<std::is_same_v<YR, CurrIntSlot>, CurrAny, YR>;
            auto* cmp = prog.Make<CurrCmp<O, X, Y>>(a->line, a->col, a, b, O, &kTBool, x, y);
            // The table has to be the one for exactly this combination of O, X and Y, which is why
            // it is set here, where all three are known.
            cmp->statements = &kCondStatements<CurrCmp<O, X, Y>>;
            return cmp;
        });
    });
}
}  // namespace

// a op b with a Currency operand (CurrBin): each operand read as the x87 code reads it.
Expr* Parser::CurrencyOp(Op op, Expr* a, Expr* b, const Type* result) {
    const CurrOperand x = CurrencyOperand(a), y = CurrencyOperand(b);
    // Result serves to tell comparisons from arithmetic. For arithmetic the switch is given
    // Op::Add, which matches no case, so control goes on to the CurrBin below with the real op.
    switch (result->k == TK::Bool ? op : Op::Add) {
        case Op::Eq:
            return Fold(MakeCurrCmp<Op::Eq>(*prog_, a, b, x, y));
        case Op::Ne:
            return Fold(MakeCurrCmp<Op::Ne>(*prog_, a, b, x, y));
        case Op::Lt:
            return Fold(MakeCurrCmp<Op::Lt>(*prog_, a, b, x, y));
        case Op::Le:
            return Fold(MakeCurrCmp<Op::Le>(*prog_, a, b, x, y));
        case Op::Gt:
            return Fold(MakeCurrCmp<Op::Gt>(*prog_, a, b, x, y));
        case Op::Ge:
            return Fold(MakeCurrCmp<Op::Ge>(*prog_, a, b, x, y));
        default:
            break;
    }
    // The arithmetic result takes the type of whichever operand is a Currency, the left one if
    // both are.
    const Type* currency = a->type->is_currency ? a->type : b->type;
    return Fold(prog_->Make<CurrBin>(a->line, a->col, a, b, op, result->k == TK::Bool ? result : currency, x, y));
}

// Describes for the Currency nodes how one operand is to be read: a constant as its amount worked
// out now, a variable by its place, the rest by the kind of number it yields. The branches for
// constants run from the exact forms to the less exact ones.
CurrOperand Parser::CurrencyOperand(Expr* e) {
    CurrOperand o;
    if (auto* c = NodeAs<ConstExpr>(e)) {
        // A constant's decimal value, in ten-thousandths: 19.99 is 199 900 of them exactly, where
        // 19.99 × 10 000 in doubles is 199 899.99999999997.
        o.kind = CurrOperand::Kind::Constant;
        int64_t whole = 0;
        long double scaled = 0;
        if (c->v.type() == VT::Curr) {
            o.constant = Amount::Whole(c->v.curr());
        } else if (c->v.type() == VT::Int) {
            // An integer keeps both its count and its amount. Scaling by 10 000 fits 64 bits up to
            // 922 337 203 685 477; a larger count is held as an extended number instead.
            o.kind = CurrOperand::Kind::Count;
            o.count = c->v.i();
            o.constant =
                orvix::CurrencyFromInt(c->v.i(), whole) ? Amount::Whole(whole) : Amount::Extended(c->v.i() * 10000.0L);
        } else if (auto folded = real_folded_.find(e); folded != real_folded_.end()) {
            // An operator's constant, rounded to a Currency first as Free Pascal converts it.
            scaled = std::nearbyintl(folded->second * 10000.0L);
            // The folded 1.0 / 3 scales to 3333.33 and is rounded to 3333, that is 0.3333. The
            // upper bound is exclusive, because 2^63 itself does not fit an int64_t while -2^63
            // does. Out of that range the unrounded product is kept.
            o.constant = scaled >= -0x1p63L && scaled < 0x1p63L ? Amount::Whole(static_cast<int64_t>(scaled))
                                                                : Amount::Extended(folded->second * 10000.0L);
        } else if (c->v.type() == VT::Real && orvix::TextToScaledExtended(RealConstantText(e), scaled)) {
            // Unlike a folded value, a literal is not rounded: 1.25 is the whole amount 12500, but
            // 0.12345 scales to 1234.5 and is kept as an extended number with its fraction.
            const bool in_range = scaled >= -0x1p63L && scaled < 0x1p63L;
            o.constant = in_range && scaled == std::trunc(scaled) ? Amount::Whole(static_cast<int64_t>(scaled))
                                                                  : Amount::Extended(scaled);
        } else {
            // A constant with no usable decimal value is described by its type, as an expression
            // would be, and is then read through its node.
            o.kind = e->type->is_currency    ? CurrOperand::Kind::Currency
                     : e->type->k == TK::Int ? CurrOperand::Kind::Integer
                                             : CurrOperand::Kind::Real;
        }
        return o;
    }
    if (e->type->is_currency) {
        // The result of another Currency operator is set apart from a stored Currency. The search
        // for an array element that can be read in place is made for the latter alone.
        o.kind = NodeAs<CurrBin>(e) ? CurrOperand::Kind::Operator : CurrOperand::Kind::Currency;
        o.place = IntOperand::Of(e);
        if (o.kind == CurrOperand::Kind::Currency) CurrElementInPlace(e, o);
    } else {
        // The order matters: exact is asked after the integer test, and picks out the reals worked
        // out from a Currency, whose full value must not be lost by reading them as doubles.
        o.kind = e->type->k == TK::Int ? CurrOperand::Kind::Integer
                 : e->exact            ? CurrOperand::Kind::Exact
                                       : CurrOperand::Kind::Real;
        if (o.kind == CurrOperand::Kind::Integer) o.place = IntOperand::Of(e);
    }
    return o;
}

// The counterpart of CurrencyOperand for extended arithmetic: it describes an operand of ExtBin
// and of CurrRealCall. An operand that fits none of the special shapes keeps the kind a new
// ExactArg starts with.
ExactArg Parser::ExactArgument(Expr* e) {
    ExactArg o;
    if (e->type->k == TK::Int) o.place = IntOperand::Of(e);  // an integer argument read as it is
    if (auto* c = NodeAs<ConstExpr>(e)) {
        // A constant's value as Free Pascal folds it, and its ten-thousandths where it is a whole
        // number of them: a literal of up to four decimals is the same number either way.
        o.kind = ExactArg::Kind::Constant;
        o.value = ExtendedConstant(e);
        const Value& v = c->v;
        long double scaled = 0;
        if (v.type() == VT::Curr) {
            o.whole = v.curr();
            o.is_whole = true;
        } else if (v.type() == VT::Int) {
            // The amount in whole may be relied on when is_whole is true; a count too large to be
            // scaled leaves it false, and value still holds the number.
            o.is_whole = orvix::CurrencyFromInt(v.i(), o.whole);
        } else if (v.type() == VT::Real && real_literals_.count(e) &&
                   orvix::TextToScaledExtended(RealConstantText(e), scaled) && scaled >= -0x1p62L && scaled < 0x1p62L &&
                   scaled == std::trunc(scaled)) {
            // Reached for literals, not for folded reals: 2.5 gives 25000, whereas 0.12345 has a
            // fraction left after scaling and is described by its value alone. The amount must
            // also lie within 2^62 either way.
            o.whole = static_cast<int64_t>(scaled);
            o.is_whole = true;
        }
        return o;
    }
    if (e->type->is_currency) {
        if (auto* bin = NodeAs<CurrBin>(e)) {
            // A division is told apart from the other Currency operators, since its result need
            // not be a whole number of ten-thousandths as a sum is.
            o.kind = bin->op == Op::RDiv ? ExactArg::Kind::Quotient : ExactArg::Kind::Operator;
        } else {
            o.place = IntOperand::Of(e);
            if (o.place.IsSlot()) o.kind = ExactArg::Kind::Slot;
        }
    }
    return o;
}

// Makes the node for a real function called with a Currency or a value worked out from one. Null
// means that the function or its arguments are not of that sort, and the caller goes on with the
// ordinary call. The name must be in capitals; b is null for a function of one argument.
Expr* Parser::ExactCall(const std::string& upper, Expr* a, Expr* b, const Type* result) {
    CurrRealCall::Fn fn;
    if (upper == "ABS")
        fn = CurrRealCall::Fn::Abs;
    else if (upper == "SQR")
        fn = CurrRealCall::Fn::Sqr;
    else if (upper == "MAX")
        fn = CurrRealCall::Fn::Max;
    else if (upper == "MIN")
        fn = CurrRealCall::Fn::Min;
    else if (!CurrRealCall::Named(upper, fn))
        return nullptr;
    // A missing second argument passes as a number, so one test serves functions of one and of two
    // arguments. Beyond being numbers, at least one of the arguments has to be of the sort
    // CurrRealCall takes; plain reals gain nothing from it.
    auto number = [](const Expr* e) { return !e || e->type->k == TK::Int || e->type->k == TK::Real; };
    if (!number(a) || !number(b) || !(CurrRealCall::Takes(a) || (b && CurrRealCall::Takes(b)))) return nullptr;
    return prog_->Make<CurrRealCall>(a->line, a->col, fn, a, b, result, ExactArgument(a),
                                     b ? ExactArgument(b) : ExactArg{});
}

std::string Parser::RealConstantText(const Expr* e) const {
    // Decimal digits for a real constant: those written in the script if the node is a literal,
    // else the shortest text of its double. A folded 0.3 thus reads as "0.3" and not as the long
    // expansion of its binary value. The node must be a constant holding a real.
    auto literal = real_literals_.find(e);
    return literal != real_literals_.end() ? literal->second : ShortestText(static_cast<const ConstExpr*>(e)->v.d());
}

// a shl b, a shr b at the width of a's type: 32 bits for Integer, Cardinal and the narrower types,
// 64 for Int64 and for an expression's result, which is an Int64 as in Free Pascal on 64 bits; an
// untyped constant shifts as an Int64 there too.
Expr* Parser::MakeShift(Op op, Expr* a, Expr* b, int line, int col) {
    if (a->type->width > 32 || a->is_const)
        return op == Op::Shl ? MakeIntBin<Op::Shl>(line, col, a, b) : MakeIntBin<Op::Shr>(line, col, a, b);
    // For example, a Byte variable of 200 shifted left by 4 is worked out on 32 bits and gives
    // 3200, typed Cardinal: the narrow type decides the sign, but its width does not cut the
    // result.
    Expr* r;
    if (a->type->is_unsigned)
        r = op == Op::Shl ? MakeIntBin<Op::Shl32U>(line, col, a, b) : MakeIntBin<Op::Shr32U>(line, col, a, b);
    else
        r = op == Op::Shl ? MakeIntBin<Op::Shl32>(line, col, a, b) : MakeIntBin<Op::Shr32>(line, col, a, b);
    r->type = a->type->is_unsigned ? &kTCardinal : &kTInt;
    return r;
}

// Parses one operand with its signs. Literals, nil and bracket constructors are returned at once;
// names and parenthesised expressions go on to ParsePostfix, so those are what an index or a
// member can follow.
Expr* Parser::ParseFactor() {
    Depth d(*this);
    int line = tok_.line, col = tok_.col;
    switch (tok_.kind) {
        case Tok::Int: {
            // Token contents are copied out before Next, which replaces tok_. The same holds for
            // the text of reals and strings below.
            int64_t v = tok_.ival;
            Next();
            return prog_->Make<ConstExpr>(line, col, Value(v), (v >= INT32_MIN && v <= INT32_MAX) ? &kTInt : &kTInt64);
        }
        case Tok::Real: {
            double v = tok_.rval;
            std::string text = tok_.text;
            Next();
            Expr* literal = prog_->Make<ConstExpr>(line, col, Value(v), &kTReal);
            // The node has room for a double alone, so the digits are kept beside it, found by the
            // node's address. The Currency and extended conversions read them there to avoid the
            // rounding of the double.
            real_literals_[literal] = std::move(text);
            return literal;
        }
        case Tok::Str: {
            std::string s = tok_.text;
            Next();
            // A one-character literal starts as a Char and is turned into a string where one is
            // wanted. The empty literal is a string.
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
                // A null upper bound marks a single element, which is how users of the constructor
                // tell 3 from 3..3.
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
        // An empty [] counts as ordinal and keeps its set type. It can still become an empty
        // array, because Coerce recognises the node and not its type.
        if (!ordinal) {
            sc->type = &kTOpenVariant;
        }
        return sc;
    }
    if (AcceptSym(Punct::Minus)) {
        Expr* a = ParseFactor();
        if (a->type->k == TK::Int) return Fold(prog_->Make<IntNeg>(line, col, a));
        if (a->type->is_currency) {
            // A Currency is negated as 0 - a by the Currency operator, so it stays in
            // ten-thousandths and does not pass through a double.
            Expr* zero = prog_->Make<ConstExpr>(line, col, Value::CurrencyScaled(0), a->type);
            return Fold(
                prog_->Make<CurrBin>(line, col, zero, a, Op::Sub, a->type, CurrencyOperand(zero), CurrencyOperand(a)));
        }
        if (auto literal = real_literals_.find(a); literal != real_literals_.end()) {
            // -9223372036854775808 is Low(Int64), though its digits alone are too big for one.
            if (literal->second == "9223372036854775808")
                return prog_->Make<ConstExpr>(line, col, Value(INT64_MIN), &kTInt64);
            Expr* negated = Fold(prog_->Make<RealNeg>(line, col, a));
            // The right side of the assignment is evaluated before the left, so literal is read
            // before the new key is inserted. The digits go with the negated node, and -0.1
            // converts to Currency as exactly as 0.1 does.
            real_literals_[negated] = "-" + literal->second;
            return negated;
        }
        // The same care for a real that came from folding: its extended value is negated along
        // with the double, so that further folding loses nothing.
        if (a->type->k == TK::Real) {
            Expr* negated = Fold(prog_->Make<RealNeg>(line, col, a));
            if (auto folded = real_folded_.find(a); folded != real_folded_.end() && negated->is_const)
                real_folded_[negated] = -folded->second;
            return negated;
        }
        if (a->type->k == TK::Variant) return prog_->Make<VariantUnary>(line, col, a, false);
        ErrorAt("Operator not applicable to this operand type", line, col);
    }
    if (AcceptSym(Punct::Plus)) return ParseFactor();
    if (AcceptKw(Kw::Not)) {
        // The operand is a factor, so a comparison has to be in parentheses to be negated as a
        // whole. Inverting the operator is confined to integer comparisons; for reals it would be
        // wrong, as with a NaN both x < y and x >= y are false.
        Expr* a = ParseFactor();
        // not (x < y) of integers is x >= y, tested without a node of its own.
        if (auto* c = NodeAs<IntCmpNode>(a))
            return Comparison(Negated(c->op), [&]<Op O>() { return MakeIntCmp<O>(line, col, c->a, c->b); });
        if (a->type->k == TK::Bool) return Fold(prog_->Make<BoolNot>(line, col, a));
        if (a->type->k == TK::Int) {
            Expr* r = Fold(prog_->Make<IntNot>(line, col, a, a->is_const ? &kTInt64 : a->type));
            // not of a constant is an Int64 constant (not 0 is a varInt64), not an untyped one.
            if (auto* c = NodeAs<ConstExpr>(r); c && a->is_const) {
                // Fold has typed the result by its size: not 0 is -1, which fits an Integer. The
                // type is put back to Int64 here.
                c->type = &kTInt64;
                c->typed = true;
            }
            return r;
        }
        if (a->type->k == TK::Variant) return prog_->Make<VariantUnary>(line, col, a, true);
        ErrorAt("Operator not applicable to this operand type", line, col);
    }
    // Nil is object number 0 with a type of its own, which Assignable accepts for classes and
    // dynamic arrays alike.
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

// Applies the indexes and member accesses that follow an operand, one after another, each result
// being the base of the next. The tree grows deeper here without the parser recursing, which is
// why the steps are counted separately through CountStep.
Expr* Parser::ParsePostfix(Expr* e) {
    int steps = 0;
    for (;;) {
        int line = tok_.line, col = tok_.col;
        if (IsSym(Punct::LBracket)) {
            Next();
            do {
                // After a comma the loop indexes the result of the previous index, so m[i, j]
                // means the same as m[i][j].
                CountStep(steps);
                Expr* idx = ParseExpr();
                const Type* t = e->type;
                if (t->k == TK::Str) {
                    e = prog_->Make<StrIndex>(line, col, e, Coerce(idx, &kTInt64));
                } else if (t->k == TK::Array || t->k == TK::DynArray || t->k == TK::OpenArray) {
                    // Enumeration, Char and Bool indexes are passed as they are, because
                    // Assignable would refuse them for an integer.
                    Expr* i = idx->type->k == TK::Enum || idx->type->k == TK::Char || idx->type->k == TK::Bool
                                  ? idx
                                  : Coerce(idx, &kTInt64);
                    e = prog_->Make<ArrayIndex>(line, col, e, i, t->elem);
                } else if (t->k == TK::Variant) {
                    e = prog_->Make<ArrayIndex>(line, col, e, Coerce(idx, &kTInt64), &kTVariant);
                } else if (t->k == TK::Class) {
                    // An index on an object goes to the default property of its class, called as
                    // its getter. This branch reads all the remaining indexes itself, as they
                    // belong to one call, and then leaves the inner loop for the closing bracket.
                    const Member* m = t->cls->impl->FindDefault();
                    if (!m) ErrorAt("Class \"" + t->cls->name + "\" has no default property", line, col);
                    auto* mc = prog_->Make<MethodCall>(line, col, e, m, m->sig.result);
                    mc->upper_name = m->upper + ".GET";
                    std::vector<Expr*> idxs{idx};
                    while (AcceptSym(Punct::Comma)) idxs.push_back(ParseExpr());
                    // The count is checked before the conversion loop, which uses the same
                    // position in the parameter list.
                    if (idxs.size() != m->sig.params.size()) ErrorAt("Wrong number of indexes", line, col);
                    for (size_t k = 0; k < idxs.size(); ++k)
                        mc->args.emplace_back().expr = MemberCoerce(idxs[k], m->sig.params[k].type, m);
                    // Called once the arguments are complete; the other places that build a call
                    // keep the same order.
                    mc->Plan();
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
            // The name's own token is kept, so that an unknown member is reported at its name and
            // not at the dot.
            Token nt = tok_;
            std::string name = ExpectIdent();
            if (e->type->k == TK::Class) {
                e = MemberAccess(e, e->type->cls, name, nt.line, nt.col, false);
            } else if (e->type->k == TK::Variant) {
                // With a Variant the class is not known yet, so no member can be looked up now.
                // The name is stored, also in capitals, and the arguments become Variants because
                // there is no signature to convert them to.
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

// Resolves a member of a class at compile time and builds the call or the property read. With
// on_class the name was written after the class itself, as in TList.Create: obj is null then, and
// nothing but a constructor is allowed.
Expr* Parser::MemberAccess(Expr* obj, const ClassInfo* cls, const std::string& name, int line, int col, bool on_class) {
    std::string u = Upper(name);
    const Member* m = cls->impl->Find(u);
    if (!m) {
        // If the class has a stated reason for not being available, that is reported in place of
        // the plain message about an unknown member.
        if (const std::string* why = impl_.Unavailable(Upper(cls->name))) ErrorAt(*why, line, col);
        ErrorAt("Unknown member \"" + name + "\" of class \"" + cls->name + "\"", line, col);
    }
    if (on_class && m->kind != MemberKind::Constructor) ErrorAt("Constructor expected: \"" + name + "\"", line, col);
    switch (m->kind) {
        case MemberKind::Method:
        case MemberKind::Constructor: {
            // A constructor called on a class gives an object of that class, the one written in
            // the script; a method without a result gives Void, so it cannot be used as an
            // operand.
            const Type* rt =
                m->kind == MemberKind::Constructor ? cls->impl->type : (m->sig.result ? m->sig.result : &kTVoid);
            if (m->kind == MemberKind::Constructor && !on_class) rt = &kTVoid;  // obj.Create re-runs, no new object
            auto* mc = prog_->Make<MethodCall>(line, col, obj, m, rt);
            mc->upper_name = m->upper;
            mc->spelled = name;
            mc->member_upper = u;
            mc->runtime = cls->runtime_dispatch;
            // There is no object to call on, so the node records which class to create.
            if (on_class) {
                mc->object = nullptr;
                mc->ctor_cls = cls;
            }
            bool parens = IsSym(Punct::LParen);
            // Parentheses may be left out. ParseArgs then takes no arguments and fills in the
            // defaults, or reports the first parameter that has none.
            mc->args = ParseArgs(m->sig, name, parens, false, m);
            mc->Plan();
            return mc;
        }
        case MemberKind::Property:
        case MemberKind::Event: {
            // An event is read as a Variant, since its own type cannot be converted to anything
            // else by Assignable.
            auto* pg = prog_->Make<PropGet>(line, col, obj, m, m->kind == MemberKind::Event ? &kTVariant : m->type);
            pg->runtime = cls->runtime_dispatch;
            pg->member_upper = u;
            return pg;
        }
        case MemberKind::Indexed: {
            // An indexed property cannot be named without its brackets. It is compiled as a call
            // of its getter, with the indexes as arguments.
            ExpectSym(Punct::LBracket);
            auto* mc = prog_->Make<MethodCall>(line, col, obj, m, m->sig.result);
            mc->upper_name = m->upper + ".GET";
            size_t k = 0;
            do {
                // Checked before each conversion, so the parameter list is not read past its end;
                // too few indexes show after the closing bracket.
                if (k >= m->sig.params.size()) ErrorAt("Too many indexes", line, col);
                mc->args.emplace_back().expr = MemberCoerce(ParseExpr(), m->sig.params[k].type, m);
                ++k;
            } while (AcceptSym(Punct::Comma));
            ExpectSym(Punct::RBracket);
            if (k != m->sig.params.size()) ErrorAt("Not enough indexes", line, col);
            mc->Plan();
            return mc;
        }
    }
    return nullptr;
}

// Reads the arguments of a call and returns one ArgSpec for each declared parameter, with defaults
// filled in, so callers can index both lists alike. All arguments are parsed first and matched to
// parameters afterwards.
std::vector<ArgSpec> Parser::ParseArgs(const Signature& sig, const std::string& what, bool parens, bool host_text,
                                       const Member* member, bool variants_as_given, bool objects_unchecked) {
    std::vector<ArgSpec> out;
    int line = tok_.line, col = tok_.col;
    std::vector<Expr*> given;
    // Arguments written as the bare literal 0.
    std::vector<bool> zero_literal;
    if (parens) {
        ExpectSym(Punct::LParen);
        if (!IsSym(Punct::RParen)) {
            do {
                // Looking at the first token is not enough, as 0 + x begins with 0 too. The
                // argument is the bare literal if parsing it used up exactly one token; (0) uses
                // three and does not count.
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
            // A stream's untyped buffer given as Delphi gives a text's bytes, its first character
            // (S[1]), is the text itself; another character would start the bytes inside it, which
            // the buffer of a whole variable cannot say.
            if (auto* si = NodeAs<StrIndex>(e); si && member && member->builtin && member->owner &&
                                                member->owner->name == "TStream" && p.name == "Buffer") {
                // The index has to be a constant 1; a computed one is refused even if it would
                // come out as 1. The text itself then takes the argument's place and must pass the
                // checks for a var parameter like any other variable.
                auto* first = NodeAs<ConstExpr>(si->index);
                if (!first || first->v.AsInt() != 1)
                    ErrorAt("A stream's buffer is a variable, or a text's first character (S[1])", e->line, e->col);
                e = si->base;
            }
            if (p.mode == ParamMode::Var || p.mode == ParamMode::Out) {
                // The routine writes through a var parameter, so the argument has to be a place
                // that can be assigned. No conversion is possible either: a converted value would
                // be a temporary, and what is written to it would be lost.
                if (!e->IsLValue()) ErrorAt("Variable required for var parameter \"" + p.name + "\"", e->line, e->col);
                if (e->read_only) ErrorAt("Can't assign values to const variable", e->line, e->col);
                const TK from = e->type->k, to = p.type->k;
                const bool open = to == TK::OpenArray && (from == TK::Array || from == TK::DynArray);
                // Equal kinds are enough, so a Byte variable passes for an Integer parameter; the
                // difference in width is taken up by the cell below. A Variant parameter takes a
                // variable of any type, and an open array takes static and dynamic arrays.
                if (to != TK::Variant && e->type != p.type && from != to && !open)
                    ErrorAt("Types of actual and formal var parameters must be identical", e->line, e->col);
                a.expr = e;
                a.by_ref = true;
                a.param = p.type;
                // Marks arguments that are a plain variable, as against one whose place has to be
                // worked out, such as an array element.
                a.stable = NodeAs<LocalVar>(e) || NodeAs<GlobalVarExpr>(e) || NodeAs<OuterVar>(e) || NodeAs<RefVar>(e);
                // Through a cell of the parameter's type, so that the variable keeps its own: a
                // Variant parameter given a typed variable, an integer of another width, a static
                // array that an open array parameter numbers from 0.
                a.cell = (to == TK::Variant && from != TK::Variant) ||
                         (to == TK::Int &&
                          (e->type->width != p.type->width || e->type->is_unsigned != p.type->is_unsigned)) ||
                         (open && from == TK::Array && e->type->lo != 0);
            } else if (host && p.type->k == TK::Class && zero_literal[i]) {
                a.expr = prog_->Make<ConstExpr>(e->line, e->col, Value::Object(0), &kTNil);
            } else if (variants_as_given && e->type->k == TK::Variant && p.type->k != TK::Class &&
                       p.type->k != TK::Set && p.type->k != TK::Array && p.type->k != TK::DynArray &&
                       p.type->k != TK::OpenArray) {
                // The routine has asked for Variants unchanged and sorts out their content itself.
                // Object, set and array parameters are left out and converted as usual.
                a.expr = e;
            } else if (objects_unchecked && p.type->k == TK::Class && e->type->k == TK::Int) {
                // By way of a Variant the integer reaches the general conversion in Coerce, and
                // not the IntToObject lookup that an integer given directly would get.
                a.expr = MemberCoerce(Coerce(e, &kTVariant), p.type, member);
            } else if (host_text && p.type->k == TK::Str && e->type->k == TK::Variant) {
                a.expr = prog_->Make<HostTextArg>(e->line, e->col, e);
            } else {
                a.expr = MemberCoerce(e, p.type, member);
                // A static array passed by value is copied, so that changes the routine makes to
                // it do not show in the caller's array.
                if (p.type->k == TK::Array && p.mode == ParamMode::Value)
                    a.expr = prog_->Make<CopyArray>(e->line, e->col, a.expr);
            }
        } else {
            if (!p.has_default) ErrorAt("Not enough actual parameters for \"" + what + "\"", line, col);
            // The default value is already stored for the parameter, so it becomes a constant of
            // the parameter's type without conversion.
            a.expr = prog_->Make<ConstExpr>(line, col, p.def, p.type);
        }
        out.push_back(a);
    }
    return out;
}

Expr* Parser::CallRoutine(const Sym& s, int line, int col) {
    std::vector<ArgSpec> args = ParseArgs(s.proc->sig, s.proc->name, IsSym(Punct::LParen));
    // ParseArgs returned one entry per parameter, so i is valid in both lists. Arguments by
    // reference are left alone: wrapping one in a conversion node would cut it off from its
    // variable.
    for (size_t i = 0; i < args.size(); ++i)
        if (!args[i].by_ref) args[i].expr = ValueArgument(args[i].expr, s.proc->sig.params[i]);
    // The number of registered variables is passed along because the script's own globals take the
    // slots that come after them.
    return ScriptCall::Make(*prog_, line, col, s.proc, CurDepth(), std::move(args), int(impl_.registered_vars.size()));
}

// Finds what a name means and compiles its use. The places are searched in a fixed order and the
// first hit wins: with-objects, the script's own names, registered variables and constants, format
// settings, built-in forms, functions, classes and types. A script can therefore hide a host's
// name with its own, and moving a step changes what existing scripts mean.
Expr* Parser::ParseIdentifier() {
    // The permission to give a bare type name holds for this one identifier. It is cleared at once
    // so that names inside its arguments or indexes do not inherit it.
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
            // The with-object was stored in a slot when the statement began. A temporary symbol
            // for that slot lets VarRef build the access, with the depth telling which routine's
            // frame holds it.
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
            case Sym::Const: {
                // Each use gets a node of its own, which is why growing a folded text in place in
                // Fold cannot change the named constant. The extended value is carried over from
                // the constant's declaration, so calculations with the name are as precise as with
                // the expression it stands for.
                auto* c = prog_->Make<ConstExpr>(line, col, s->cval, s->type);
                if (auto folded = real_folded_.find(s->constant); folded != real_folded_.end())
                    real_folded_[c] = folded->second;
                return c;
            }
            case Sym::ProcSym: {
                // Inside a function its own name (not followed by '(') is the result.
                Proc* cur = scope_->proc;
                // Directly before := the function's own name is its result variable. In any other
                // position it is a call, so reading it inside the function recurses, with or
                // without parentheses.
                if (s->proc == cur && cur->sig.result && !IsSym(Punct::LParen) && IsSym(Punct::Assign)) {
                    return prog_->Make<LocalVar>(line, col, cur->result_slot, cur->sig.result);
                }
                // Assigning a procedure to an event: a reference to it.
                if (IsSym(Punct::Semicolon) && !s->proc->sig.result && false) break;
                return CallRoutine(*s, line, col);
            }
            case Sym::TypeSym: {
                const Type* t = s->type;
                // A cast to one of the script's types follows the rules of Coerce and reaches no
                // further than an assignment would. The wider ordinal casts belong to the named
                // types at the end.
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
    if (auto it = impl_.consts.find(u); it != impl_.consts.end()) {
        auto* c = prog_->Make<ConstExpr>(line, col, it->second.value, it->second.type);
        // A plain pointer into the registered constant, which owns the chain of further meanings;
        // OtherMeaning follows it when the context asks for another type.
        c->other = it->second.other.get();
        return c;
    }
    // Before the hosts' functions: the function library's DecimalSeparator reads the same setting
    // (called with parentheses, as its scripts may, it is still that function).
    if (int setting = ScriptFormatSettings::Find(u); setting >= 0 && !(IsSym(Punct::LParen) && impl_.funcs.count(u)))
        return prog_->Make<FormatSettingExpr>(line, col, setting, ScriptFormatSettings::TypeOf(setting));
    // Handled is separate from the returned node, so it is the flag and not the pointer that says
    // whether the name was dealt with.
    bool handled = false;
    Expr* magic = BuiltinMagic(u, line, col, handled);
    if (handled) return magic;
    if (auto it = impl_.funcs.find(u); it != impl_.funcs.end()) {
        // Declarations are parsed when a function is first used, which spares the work for those a
        // script does not call. The text pointer is cleared afterwards, so this happens once; it
        // has to come before anything below reads the signature.
        if (NativeFunc& f = *it->second; f.unparsed) {
            std::string declared;
            MemberKind kind;
            f.sig = ParseDeclaration(impl_, f.unparsed, declared, kind);
            f.unparsed = nullptr;
        }
        auto* c = prog_->Make<NativeCallExpr>(line, col, it->second.get());
        c->spelled = name;
        c->args = ParseArgs(it->second->sig, name, IsSym(Punct::LParen), it->second->builtin == nullptr, nullptr,
                            it->second->variants_as_given, it->second->objects_unchecked);
        // Functions (the engine's own and the function library's) take a Currency given to a real
        // parameter as it is, so that FloatToStr, FormatFloat, Round, KwotaSlownie and the others
        // work from its exact digits; the rest read it as the real it converts to.
        const bool format_float = u == "FORMATFLOAT";
        const std::vector<Param>& params = it->second->sig.params;
        // Takes the conversion to a real off again where ParseArgs has added it. The test is for
        // the plain real type itself, so date and 32-bit parameters keep the conversion. For
        // FormatFloat an operator's result is left wrapped, as its unrounded value is dealt with
        // below.
        for (size_t i = 0; i < c->args.size() && i < params.size(); ++i)
            if (auto* currency = NodeAs<CurrToReal>(c->args[i].expr);
                currency && params[i].type == &kTReal && !(format_float && NodeAs<CurrBin>(currency->a)))
                c->args[i].expr = currency->a;
        if (it->second->builtin) {
            // FormatFloat formats a Currency operator's unrounded result, any real worked out from a
            // Currency and a real constant from the value the x87 unit holds: Free Pascal's has no
            // Currency overload and formats the Extended it is given (7 + (-0.035) folded so).
            if (Expr* value = format_float && c->args.size() == 2 ? c->args[1].expr : nullptr;
                value && value->is_const && value->type->k == TK::Real && !value->type->is_currency)
                c->args[1].expr = prog_->Make<ExtendedConst>(line, col, value, ExtendedConstant(value));
            // Returns its own node in place of the call, so the steps after it do not apply to
            // this case.
            if (format_float && c->args.size() == 2 && c->args[1].expr->exact)
                return prog_->Make<FormatExact>(line, col, c->args[0].expr, c->args[1].expr);
            // A Currency, an operator's result and a real worked out from one reach the real
            // functions unrounded (Trunc(total / 365), Frac(c), Ln(Abs(c) + 1)).
            if (c->args.size() == params.size() && !c->args.empty() && c->args.size() <= 2)
                if (Expr* exact =
                        ExactCall(u, c->args[0].expr, c->args.size() > 1 ? c->args[1].expr : nullptr, c->type))
                    return exact;
        }
        // A real worked out from a Currency reaches the rest as the Currency it is, where it is a
        // whole number of ten-thousandths (FloatToStr(Abs(c)) formats its digits).
        for (size_t i = 0; i < c->args.size() && i < params.size(); ++i)
            if (params[i].type == &kTReal && c->args[i].expr->exact)
                c->args[i].expr = prog_->Make<ExactHostArg>(line, col, c->args[i].expr);
        // The arguments may have been replaced several times above, so this must remain the last
        // step before the call is returned.
        c->Plan();
        return c;
    }
    // Asked before classes and types are searched, so a name with a stated reason gives that
    // reason even if it is also registered as a class.
    if (const std::string* why = impl_.Unavailable(u)) ErrorAt(*why, line, col);
    if (auto it = impl_.class_by_name.find(u); it != impl_.class_by_name.end()) {
        ClassInfo* cls = it->second;
        if (AcceptSym(Punct::LParen)) {  // TMyClass(obj): a checked cast
            Expr* e = ParseExpr();
            ExpectSym(Punct::RParen);
            // An integer is accepted beside objects and Variants because hosts pass objects as
            // integer references. The cast uses the same node as the as operator.
            if (e->type->k != TK::Class && e->type->k != TK::Variant && e->type->k != TK::Int)
                ErrorAt("Invalid type cast", line, col);
            return prog_->Make<AsExpr>(line, col, e, cls, cls->impl->type);
        }
        // Without parentheses a class name is good for one thing, calling a constructor, so a dot
        // has to follow; MemberAccess refuses other members.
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
                bool ConstOperands() const override { return a->is_const; }  // Byte(255) is a constant
                bool ReadsOnly() const override { return a->ReadsOnly(); }
                // The value is wrapped to the width of the target: Byte(300) is 44. As both the
                // constant folding and the run-time evaluation come through here, they agree.
                int64_t EvalInt(Frame& f, Rt& rt) override { return WrapStore(a->EvalInt(f, rt), type); }
                Value Eval(Frame& f, Rt& rt) override {
                    int64_t v = EvalInt(f, rt);
                    return type->k == TK::Bool ? Value(v != 0) : Value(v);
                }
                bool EvalBool(Frame& f, Rt& rt) override { return a->EvalInt(f, rt) != 0; }
            };
            if (e->type->k == TK::Bool) {
                // OrdCast reads its operand through EvalInt, while a Bool expression answers
                // through EvalBool, so a Bool is first made 0 or 1. This node is not folded, and a
                // cast of a Bool constant to an integer is therefore worked out at run time.
                struct BoolToInt final : Expr {
                    Expr* a;
                    explicit BoolToInt(Expr* x) : a(x) { type = &kTInt; }
                    int64_t EvalInt(Frame& f, Rt& rt) override { return a->EvalBool(f, rt) ? 1 : 0; }
                    Value Eval(Frame& f, Rt& rt) override { return Value(EvalInt(f, rt)); }
                };
                e = prog_->Make<BoolToInt>(line, col, e);
            }
            Expr* cast = Fold(prog_->Make<OrdCast>(line, col, e, t));
            // Marks the constant as having a type given by the script, which sets Byte(255) apart
            // from a bare 255.
            if (auto* constant = NodeAs<ConstExpr>(cast)) constant->typed = true;
            return cast;
        }
        if (t->k == TK::Int && (e->type->k == TK::Class || e->type->k == TK::Nil)) {
            // Integer(Obj): the object's number, which a cast back names it by (nil is 0).
            struct ObjectNumber final : Expr {
                Expr* a;
                ObjectNumber(Expr* x, const Type* tt) : a(x) { type = tt; }
                // A value that is not an object gives 0. The number is wrapped to the type of the
                // cast, so a type narrower than the number does not keep all of it.
                int64_t EvalInt(Frame& f, Rt& rt) override {
                    const Value v = a->Eval(f, rt);
                    return v.type() == VT::Obj ? WrapStore(ObjectNumberOf(v.obj()), type) : 0;
                }
                Value Eval(Frame& f, Rt& rt) override { return Value(EvalInt(f, rt)); }
                double EvalReal(Frame& f, Rt& rt) override { return double(EvalInt(f, rt)); }
            };
            return prog_->Make<ObjectNumber>(line, col, e, t);
        }
        // Other casts are the ordinary conversions: String(ch) works, a Variant is converted at
        // run time, and a real is refused for an integer type, as it would be in an assignment.
        return Coerce(e, t);
    }
    ErrorAt("Unknown identifier: \"" + name + "\"", line, col);
}

}  // namespace orvix::script::compiler
