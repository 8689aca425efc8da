/*
 * Turns a filter text into a tree and runs that tree against rows of values. The lexer cuts the
 * text into tokens, and the parser, one method per precedence level, builds nodes from them with
 * one token of lookahead, resolving field names to row indexes as it goes. The constructor does
 * all of this once, so errors of syntax and unknown names surface there, while type mismatches
 * surface when a row is evaluated. Accepts then walks the finished tree with a short-lived
 * evaluator that changes nothing in it, so one expression serves many rows, with options chosen
 * per call.
 */
#include "platform/scriptclasses/DataSetFilter.h"

#include <cmath>
#include <utility>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/ClassSupport.h"

namespace orvix::scriptclasses {

namespace filter_detail {
// The operator decides how a node's args are read: And and Or hold two or more operands, In holds
// the tested value first and its list after it, Function holds its arguments, and Constant and
// Field are leaves without args.
enum class FilterOp {
    Constant,
    Field,
    And,
    Or,
    Not,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Like,
    In,
    IsNull,
    Add,
    Subtract,
    Multiply,
    Divide,
    Negate,
    Function,
};
}  // namespace filter_detail
using filter_detail::FilterOp;

namespace {

// End comes first and is the default kind, so a token left untouched means the end of the text.
enum class FilterTok { End, Name, Text, Number, Symbol };

// The text is a copy, so a token outlives the lexer's step to the next one. For a Text token the
// quotes are already gone and doubled quotes are single; bracketed marks a name that came in
// brackets or double quotes.
struct FilterToken {
    FilterTok kind = FilterTok::End;
    std::string text;  // a name (upper case for keywords' sake kept as written), the text, the symbol
    bool bracketed = false;
};

}  // namespace

// One operation of the tree, owning its operands. Just the members that belong to its op carry
// meaning; the rest keep their defaults. The height is kept up by AddArg, so args should not be
// filled around it.
struct FilterExpression::Node {
    FilterOp op = FilterOp::Constant;
    Variant value;         // Constant
    int field = -1;        // Field
    std::string fn;        // Function, upper case
    bool negated = false;  // NOT LIKE, NOT IN, IS NOT NULL
    int height = 1;        // the longest path to a leaf: evaluation and release recurse this deep
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

using FilterNode = FilterExpression::Node;

// Marked noreturn so that callers with a result, such as FilterCompare and FilterTruth, can end in
// it without a return statement.
[[noreturn]] void FilterFail(std::string message) { RaiseDatabase(std::move(message)); }

// Parentheses, NOT, minus signs and function calls nested deeper than this, or a tree this high
// (a long chain of + - * /), are refused: parsing, evaluating and freeing recurse that deep.
constexpr int kMaxFilterNesting = 256;
[[noreturn]] void FilterTooDeep() { FilterFail("Filter expression nested too deeply"); }

// Bytes from 0x80 up count as letters, so national letters of a single-byte code page work in
// unquoted names. The argument is unsigned because a signed char would make those bytes negative
// and fail the test.
bool FilterNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
// The dot and the dollar sign may follow the first character, so T.ID and RDB$DB_KEY are each one
// name token.
bool FilterNameChar(unsigned char c) { return FilterNameStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '.'; }

// Cuts the text into tokens on demand. It holds a view, not a copy, so the text must live as long
// as the lexer; the tokens it hands out are independent of it.
class FilterLexer {
public:
    explicit FilterLexer(std::string_view text) : text_(text) {}

    // The first character picks the kind of token. A minus sign is a symbol and not part of a
    // number, so A-1 gives three tokens and the parser decides whether the minus negates or
    // subtracts.
    FilterToken Next() {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
        FilterToken t;
        if (pos_ >= text_.size()) return t;
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '\'') {
            t.kind = FilterTok::Text;
            ++pos_;
            for (;;) {
                if (pos_ >= text_.size()) FilterFail("Unterminated string constant");
                if (text_[pos_] == '\'') {
                    // A doubled quote stands for one quote inside the text, so 'it''s' reads as
                    // it's. Looking one character ahead is what tells it from the closing quote.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        t.text += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    return t;
                }
                t.text += text_[pos_++];
            }
        }
        if (c == '[' || c == '"') {
            const char close = c == '[' ? ']' : '"';
            // The name runs to the first closing character and has no escape for it. Blanks and
            // operator signs within are taken literally, which lets a field such as [Unit price]
            // be named.
            const size_t end = text_.find(close, pos_ + 1);
            if (end == std::string_view::npos) FilterFail("Unterminated field name");
            t.kind = FilterTok::Name;
            t.bracketed = true;
            t.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
            return t;
        }
        if (c >= '0' && c <= '9') {
            const size_t start = pos_;
            while (pos_ < text_.size() && ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.')) ++pos_;
            // Digits and dots are gathered without checking the form; 1.2.3 becomes one token here
            // and is refused when Factor converts it.
            t.kind = FilterTok::Number;
            t.text = std::string(text_.substr(start, pos_ - start));
            return t;
        }
        if (FilterNameStart(c)) {
            const size_t start = pos_;
            while (pos_ < text_.size() && FilterNameChar(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            t.kind = FilterTok::Name;
            t.text = std::string(text_.substr(start, pos_ - start));
            return t;
        }
        // The two-character symbols are tried before the single ones, or <= would come out as <
        // followed by =.
        for (const char* two : {"<>", "<=", ">="})
            if (text_.substr(pos_, 2) == two) {
                t.kind = FilterTok::Symbol;
                t.text = two;
                pos_ += 2;
                return t;
            }
        if (std::string_view("=<>+-*/(),").find(static_cast<char>(c)) != std::string_view::npos) {
            t.kind = FilterTok::Symbol;
            t.text = std::string(1, static_cast<char>(c));
            ++pos_;
            return t;
        }
        FilterFail("Invalid filter expression character: '" + std::string(1, static_cast<char>(c)) + "'");
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The functions and their arities (SUBSTRING takes 2 or 3, GETDATE none).
struct FilterFunction {
    // Upper case, since Factor looks it up with an upper-cased name and the evaluator compares the
    // stored name exactly.
    const char* name;
    size_t min_args, max_args;
};
constexpr FilterFunction kFilterFunctions[] = {
    {"UPPER", 1, 1},     {"LOWER", 1, 1},  {"TRIM", 1, 1},  {"TRIMLEFT", 1, 1}, {"TRIMRIGHT", 1, 1},
    {"SUBSTRING", 2, 3}, {"YEAR", 1, 1},   {"MONTH", 1, 1}, {"DAY", 1, 1},      {"HOUR", 1, 1},
    {"MINUTE", 1, 1},    {"SECOND", 1, 1}, {"DATE", 1, 1},  {"TIME", 1, 1},     {"GETDATE", 0, 0},
};
// Expects a name already in upper case; null means that the word is no function and may be a
// field.
const FilterFunction* FindFilterFunction(std::string_view upper) {
    for (const FilterFunction& f : kFilterFunctions)
        if (upper == f.name) return &f;
    return nullptr;
}

// A recursive descent parser in which a lower method binds tighter: Or, And, Not, Comparison,
// Additive, Term, Factor. Each method starts with tok_ on its first token and leaves it on the
// first token it did not use. The field lookup is held by reference, so it must last as long as
// the parser.
class FilterParser {
public:
    FilterParser(std::string_view text, const FilterExpression::FieldIndex& field_index)
        : lexer_(text), field_index_(field_index) {
        tok_ = lexer_.Next();
    }

    std::unique_ptr<FilterNode> Parse() {
        auto root = Or();
        // The whole text must be used up. This also refuses chained comparisons: in A = B = C the
        // second = is left over after the first comparison.
        if (tok_.kind != FilterTok::End) FilterFail("Filter expression incorrectly terminated");
        return root;
    }

private:
    bool IsKeyword(const char* word) const {
        // A bracketed name is no keyword, so [NOT] or "NULL" can name fields.
        return tok_.kind == FilterTok::Name && !tok_.bracketed && AsciiSameText(tok_.text, word);
    }
    bool IsSymbol(const char* symbol) const { return tok_.kind == FilterTok::Symbol && tok_.text == symbol; }
    void Advance() { tok_ = lexer_.Next(); }
    std::string Shown() const {
        if (tok_.kind == FilterTok::End) return "nothing";
        if (tok_.kind == FilterTok::Text) return "'" + tok_.text + "'";
        return tok_.text;
    }
    void Expect(const char* symbol) {
        if (!IsSymbol(symbol)) FilterFail("'" + std::string(symbol) + "' expected but " + Shown() + " found");
        Advance();
    }
    // One level of the parser's own recursion.
    struct Nested {
        // Counts the open calls of Not and Factor through scope, so the count falls again on each
        // return path. The 257th level still open at one time is refused before it recurses
        // further.
        FilterParser& p;
        explicit Nested(FilterParser& parser) : p(parser) {
            if (++p.nesting_ > kMaxFilterNesting) FilterTooDeep();
        }
        ~Nested() { --p.nesting_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
    };
    static void AddArg(FilterNode& n, std::unique_ptr<FilterNode> arg) {
        // A leaf has height 1 and a parent one more than its highest operand. In A + B + C the
        // inner sum has height 2 and the outer 3, so a chain of 256 plain operands just fits and
        // one of 257 is refused. The nesting count misses such chains, because they are built in a
        // loop and not by recursion.
        n.height = std::max(n.height, arg->height + 1);
        if (n.height > kMaxFilterNesting) FilterTooDeep();
        n.args.push_back(std::move(arg));
    }
    static std::unique_ptr<FilterNode> Make(FilterOp op, std::unique_ptr<FilterNode> a = nullptr,
                                            std::unique_ptr<FilterNode> b = nullptr) {
        auto n = std::make_unique<FilterNode>();
        n->op = op;
        if (a) AddArg(*n, std::move(a));
        if (b) AddArg(*n, std::move(b));
        return n;
    }

    // A chain of ORs (ANDs) is one node of all its operands, so that a long generated list of
    // alternatives is no deep tree.
    std::unique_ptr<FilterNode> Or() {
        auto left = And();
        if (!IsKeyword("OR")) return left;
        auto n = Make(FilterOp::Or, std::move(left));
        while (IsKeyword("OR")) {
            Advance();
            AddArg(*n, And());
        }
        return n;
    }
    std::unique_ptr<FilterNode> And() {
        auto left = Not();
        if (!IsKeyword("AND")) return left;
        auto n = Make(FilterOp::And, std::move(left));
        while (IsKeyword("AND")) {
            Advance();
            AddArg(*n, Not());
        }
        return n;
    }
    std::unique_ptr<FilterNode> Not() {
        if (IsKeyword("NOT")) {
            Nested nested(*this);
            Advance();
            // Recurses into Not, so NOT NOT X is accepted. As the operand is a whole comparison,
            // NOT A = B means NOT (A = B).
            return Make(FilterOp::Not, Not());
        }
        return Comparison();
    }
    std::unique_ptr<FilterNode> Comparison() {
        auto left = Additive();
        static const std::pair<const char*, FilterOp> kComparisons[] = {
            {"=", FilterOp::Equal},   {"<>", FilterOp::NotEqual},  {"<", FilterOp::Less},
            {">", FilterOp::Greater}, {"<=", FilterOp::LessEqual}, {">=", FilterOp::GreaterEqual},
        };
        for (const auto& [symbol, op] : kComparisons)
            if (IsSymbol(symbol)) {
                Advance();
                // NULL written after = or <> turns the comparison into an IsNull test, since
                // Compare gives false for a null operand and could not find such rows. With the
                // other signs it has no meaning and is refused.
                if (IsKeyword("NULL")) {
                    if (op != FilterOp::Equal && op != FilterOp::NotEqual)
                        FilterFail("NULL only allowed with '=' and '<>'");
                    Advance();
                    auto n = Make(FilterOp::IsNull, std::move(left));
                    n->negated = op == FilterOp::NotEqual;
                    return n;
                }
                return Make(op, std::move(left), Additive());
            }
        if (IsKeyword("IS")) {
            Advance();
            bool negated = false;
            if (IsKeyword("NOT")) {
                negated = true;
                Advance();
            }
            if (!IsKeyword("NULL")) FilterFail("Expression expected but " + Shown() + " found");
            Advance();
            auto n = Make(FilterOp::IsNull, std::move(left));
            n->negated = negated;
            return n;
        }
        bool negated = false;
        // A NOT after an operand can belong just to LIKE or IN; the prefix form has been taken by
        // Not before this point.
        if (IsKeyword("NOT")) {
            negated = true;
            Advance();
            if (!IsKeyword("LIKE") && !IsKeyword("IN")) FilterFail("Expression expected but " + Shown() + " found");
        }
        if (IsKeyword("LIKE")) {
            Advance();
            auto n = Make(FilterOp::Like, std::move(left), Additive());
            n->negated = negated;
            return n;
        }
        if (IsKeyword("IN")) {
            Advance();
            Expect("(");
            // The tested value becomes operand 0 and the list starts at 1, which is where the
            // evaluator begins its search.
            auto n = Make(FilterOp::In, std::move(left));
            n->negated = negated;
            if (IsSymbol(")")) FilterFail("IN predicate list may not be empty");
            for (;;) {
                AddArg(*n, Additive());
                if (IsSymbol(",")) {
                    Advance();
                    continue;
                }
                if (!IsSymbol(")")) FilterFail("')' or ',' expected but " + Shown() + " found");
                Advance();
                break;
            }
            return n;
        }
        return left;
    }
    std::unique_ptr<FilterNode> Additive() {
        auto left = Term();
        while (IsSymbol("+") || IsSymbol("-")) {
            const FilterOp op = IsSymbol("+") ? FilterOp::Add : FilterOp::Subtract;
            Advance();
            // The result so far becomes the left operand of the next node, which makes the chain
            // group from the left: 10 - 3 - 2 is (10 - 3) - 2 = 5.
            left = Make(op, std::move(left), Term());
        }
        return left;
    }
    std::unique_ptr<FilterNode> Term() {
        auto left = Factor();
        while (IsSymbol("*") || IsSymbol("/")) {
            const FilterOp op = IsSymbol("*") ? FilterOp::Multiply : FilterOp::Divide;
            Advance();
            left = Make(op, std::move(left), Factor());
        }
        return left;
    }
    std::unique_ptr<FilterNode> Factor() {
        Nested nested(*this);
        if (IsSymbol("(")) {
            Advance();
            auto inner = Or();
            Expect(")");
            return inner;
        }
        if (IsSymbol("-")) {
            Advance();
            // The minus takes one factor, so -A * B negates A before multiplying.
            return Make(FilterOp::Negate, Factor());
        }
        if (tok_.kind == FilterTok::Text) {
            auto n = Make(FilterOp::Constant);
            n->value = Variant(tok_.text);
            Advance();
            return n;
        }
        if (tok_.kind == FilterTok::Number) {
            auto n = Make(FilterOp::Constant);
            int64_t whole = 0;
            // A number without a dot that fits 64 bits stays an integer and keeps integer
            // arithmetic. One with a dot, or too large such as 9223372036854775808, becomes a
            // floating value.
            if (tok_.text.find('.') == std::string::npos && TryStrToInt64(tok_.text, whole)) {
                n->value = Variant(whole);
            } else {
                TFormatSettings dot = FormatSettings();
                // The separator is fixed to the dot the lexer accepts, so the regional settings do
                // not change what a filter means.
                dot.DecimalSeparator = '.';
                double number = 0;
                if (!TryStrToFloat(tok_.text, number, dot)) FilterFail("Constant out of range");
                n->value = Variant(number);
            }
            Advance();
            return n;
        }
        if (tok_.kind != FilterTok::Name) FilterFail("Expression expected but " + Shown() + " found");
        if (!tok_.bracketed) {
            if (IsKeyword("NULL")) {
                Advance();
                auto n = Make(FilterOp::Constant);
                n->value = Variant::Null();
                return n;
            }
            if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
                auto n = Make(FilterOp::Constant);
                n->value = Variant(IsKeyword("TRUE"));
                Advance();
                return n;
            }
            const std::string upper = AsciiUpperCase(tok_.text);
            if (const FilterFunction* f = FindFilterFunction(upper)) {
                // The name is saved because a function is recognised just by the parenthesis after
                // it, and looking there replaces tok_. YEAR(D) is a call, while YEAR = 2020 reads
                // a field called YEAR.
                const FilterToken name = tok_;
                Advance();
                if (IsSymbol("(")) {
                    Advance();
                    auto n = Make(FilterOp::Function);
                    n->fn = f->name;
                    if (!IsSymbol(")"))
                        for (;;) {
                            AddArg(*n, Or());
                            if (!IsSymbol(",")) break;
                            Advance();
                        }
                    Expect(")");
                    if (n->args.size() < f->min_args || n->args.size() > f->max_args)
                        FilterFail("Incorrectly formed filter expression");
                    return n;
                }
                return FieldNode(name.text);  // a field of the function's name
            }
        }
        const std::string name = tok_.text;
        Advance();
        return FieldNode(name);
    }
    std::unique_ptr<FilterNode> FieldNode(const std::string& name) {
        // The name is resolved once, here, so the tree holds for rows with the same column order.
        // A dataset whose fields change must parse its filter again.
        const int index = field_index_(name);
        if (index < 0) FilterFail("Field '" + name + "' not found");
        auto n = Make(FilterOp::Field);
        n->field = index;
        return n;
    }

    FilterLexer lexer_;
    const FilterExpression::FieldIndex& field_index_;
    FilterToken tok_;
    int nesting_ = 0;
};

// ---- evaluation

bool FilterIsText(const Variant& v) { return v.IsString(); }

// Dates need their own test because they are compared and calculated as numbers of days, yet a
// text set against one must be read as a date first.
bool FilterIsDate(const Variant& v) { return v.VarType() == varDate; }

// A text compared with a date reads as a date, as the DB unit converts a constant to the field's type.
Variant FilterDateOf(const Variant& v) {
    if (!FilterIsText(v)) return v;
    TDateTime when = 0;
    if (!TryStrToDateTime(Trim(v.AsString()), when)) FilterFail("Type mismatch in expression");
    return Variant::FromDateTime(when);
}

// Gives a negative, zero or positive result. Callers deal with nulls beforehand, so none is
// expected here. Two texts compare by the locale functions; if one side is a date both become day
// numbers; anything else goes through the Variant comparison.
int FilterCompare(const Variant& a, const Variant& b, const FilterExpression::Options& options) {
    if (FilterIsText(a) && FilterIsText(b)) {
        const AnsiString x = a.AsString(), y = b.AsString();
        return options.case_insensitive ? AnsiCompareText(x, y) : AnsiCompareStr(x, y);
    }
    if (FilterIsDate(a) || FilterIsDate(b)) {
        const double x = FilterDateOf(a).AsDouble(), y = FilterDateOf(b).AsDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    try {
        return VarCompare(a, b);
    } catch (const Exception&) {
        // A failed conversion, such as a word against a number, is reported with the filter's own
        // message instead of the Variant error.
        FilterFail("Type mismatch in expression");
    }
}

// Reduces a value to pass or fail: null fails, a number passes unless it is 0, and a text or date
// is a type mismatch. Because null becomes plain false, NOT of a comparison with a null field is
// true.
bool FilterTruth(const Variant& v) {
    if (v.IsEmptyOrNull()) return false;
    if (v.VarType() == varBoolean) return v.AsBoolean();
    if (v.IsNumeric()) return v.AsDouble() != 0;
    FilterFail("Type mismatch in expression");
}

// Holds the row by reference and so must not outlive it. Its methods are const and it is made anew
// for each row tested.
class FilterEvaluator {
public:
    FilterEvaluator(const std::vector<Variant>& row, FilterExpression::Options options)
        : row_(row), options_(options) {}

    Variant Eval(const FilterNode& n) const {
        switch (n.op) {
            case FilterOp::Constant:
                return n.value;
            case FilterOp::Field:
                // An index past the end of the row reads as null instead of reaching outside it.
                return static_cast<size_t>(n.field) < row_.size() ? row_[static_cast<size_t>(n.field)]
                                                                  : Variant::Null();
            case FilterOp::And:
            case FilterOp::Or: {
                // The first operand that decides it ends the chain, as && and || do.
                const bool deciding = n.op == FilterOp::Or;
                // For OR the deciding value is true, for AND it is false. An AND over true, false,
                // X stops at the second operand and X is not evaluated, so a type mismatch in X
                // goes unseen for that row.
                for (const auto& arg : n.args)
                    if (FilterTruth(Eval(*arg)) == deciding) return Variant(deciding);
                return Variant(!deciding);
            }
            case FilterOp::Not:
                return Variant(!FilterTruth(Eval(*n.args[0])));
            case FilterOp::IsNull: {
                const bool null = Eval(*n.args[0]).IsEmptyOrNull();
                return Variant(n.negated ? !null : null);
            }
            case FilterOp::Equal:
            case FilterOp::NotEqual:
            case FilterOp::Less:
            case FilterOp::Greater:
            case FilterOp::LessEqual:
            case FilterOp::GreaterEqual:
                return Variant(Compare(n));
            case FilterOp::Like: {
                const Variant a = Eval(*n.args[0]), b = Eval(*n.args[1]);
                if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return Variant(false);
                const bool like = WildcardMatch(VarToStr(b), VarToStr(a), '%', '_', options_.case_insensitive);
                return Variant(like != n.negated);
            }
            case FilterOp::In: {
                const Variant a = Eval(*n.args[0]);
                // A null value gives false for IN and NOT IN alike. Null items in the list are
                // passed over, so 5 NOT IN (1, NULL) is true.
                if (a.IsEmptyOrNull()) return Variant(false);
                bool found = false;
                for (size_t i = 1; i < n.args.size() && !found; ++i) {
                    const Variant b = Eval(*n.args[i]);
                    found = !b.IsEmptyOrNull() && FilterCompare(a, b, options_) == 0;
                }
                return Variant(found != n.negated);
            }
            case FilterOp::Add:
            case FilterOp::Subtract:
            case FilterOp::Multiply:
            case FilterOp::Divide:
                return Arithmetic(n);
            case FilterOp::Negate: {
                const Variant a = Eval(*n.args[0]);
                if (a.IsEmptyOrNull()) return Variant::Null();
                if (!a.IsNumeric()) FilterFail("Type mismatch in expression");
                // Integers are negated as integers, so large ones lose no digits through a
                // floating value.
                if (a.VarType() == varInteger || a.VarType() == varInt64) return Variant(-a.AsInt64());
                return Variant(-a.AsDouble());
            }
            case FilterOp::Function:
                return Function(n);
        }
        return Variant::Null();
    }

private:
    bool Compare(const FilterNode& n) const {
        const Variant a = Eval(*n.args[0]), b = Eval(*n.args[1]);
        if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return false;
        // field = 'Abc*': the beginning of the text, as the DB unit compares partially.
        if ((n.op == FilterOp::Equal || n.op == FilterOp::NotEqual) && !options_.no_partial_compare &&
            FilterIsText(b) && n.args[1]->op == FilterOp::Constant) {
            const AnsiString pattern = b.AsString();
            if (!pattern.empty() && pattern.back() == '*') {
                AnsiString text = VarToStr(a), prefix = pattern.substr(0, pattern.size() - 1);
                if (options_.case_insensitive) {
                    text = AnsiUpperCase(text);
                    prefix = AnsiUpperCase(prefix);
                }
                // With 'Abc*' the prefix is Abc: Abcdef starts with it, while Ab does not, as the
                // shorter text compares unequal. A lone star leaves an empty prefix and matches
                // any value that is not null.
                const bool starts = text.compare(0, prefix.size(), prefix) == 0;
                return n.op == FilterOp::Equal ? starts : !starts;
            }
        }
        const int c = FilterCompare(a, b, options_);
        switch (n.op) {
            case FilterOp::Equal:
                return c == 0;
            case FilterOp::NotEqual:
                return c != 0;
            case FilterOp::Less:
                return c < 0;
            case FilterOp::Greater:
                return c > 0;
            case FilterOp::LessEqual:
                return c <= 0;
            default:
                return c >= 0;
        }
    }

    Variant Arithmetic(const FilterNode& n) const {
        const Variant a = Eval(*n.args[0]), b = Eval(*n.args[1]);
        if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return Variant::Null();
        // Plus joins when either side is a text, so 'No ' + 5 gives No 5; the other operators
        // refuse texts.
        if (n.op == FilterOp::Add && (FilterIsText(a) || FilterIsText(b))) return Variant(VarToStr(a) + VarToStr(b));
        if (!a.IsNumeric() && !FilterIsDate(a)) FilterFail("Type mismatch in expression");
        if (!b.IsNumeric() && !FilterIsDate(b)) FilterFail("Type mismatch in expression");
        // Two integers give an integer for +, - and *. A date counts as a number of days, so a
        // date plus 1 is a plain number that still compares properly with a date.
        const bool integral = (a.VarType() == varInteger || a.VarType() == varInt64) &&
                              (b.VarType() == varInteger || b.VarType() == varInt64);
        switch (n.op) {
            case FilterOp::Add:
                return integral ? Variant(a.AsInt64() + b.AsInt64()) : Variant(a.AsDouble() + b.AsDouble());
            case FilterOp::Subtract:
                return integral ? Variant(a.AsInt64() - b.AsInt64()) : Variant(a.AsDouble() - b.AsDouble());
            case FilterOp::Multiply:
                return integral ? Variant(a.AsInt64() * b.AsInt64()) : Variant(a.AsDouble() * b.AsDouble());
            default:
                // Division by zero gives null, so the comparison around it is false and the row is
                // rejected without an error. Division uses floating values even for integers: 7 /
                // 2 is 3.5.
                if (b.AsDouble() == 0) return Variant::Null();
                return Variant(a.AsDouble() / b.AsDouble());
        }
    }

    Variant Function(const FilterNode& n) const {
        // Answered before the first argument is read, because GETDATE is the one function that has
        // none.
        if (n.fn == "GETDATE") return Variant::FromDateTime(Now());
        const Variant a = Eval(*n.args[0]);
        if (a.IsEmptyOrNull()) return Variant::Null();
        const std::string& f = n.fn;
        if (f == "UPPER") return Variant(AnsiUpperCase(VarToStr(a)));
        if (f == "LOWER") return Variant(AnsiLowerCase(VarToStr(a)));
        if (f == "TRIM") return Variant(Trim(VarToStr(a)));
        if (f == "TRIMLEFT") return Variant(TrimLeft(VarToStr(a)));
        if (f == "TRIMRIGHT") return Variant(TrimRight(VarToStr(a)));
        if (f == "SUBSTRING") {
            const AnsiString text = VarToStr(a);
            // Positions count from 1 and lower ones are taken as 1; without a count the rest of
            // the text is taken. SUBSTRING('Warszawa', 3, 4) starts at offset 2 and gives rsza.
            const int64_t from = std::max<int64_t>(1, Eval(*n.args[1]).AsInt64());
            int64_t count = static_cast<int64_t>(text.size());
            if (n.args.size() > 2) count = std::max<int64_t>(0, Eval(*n.args[2]).AsInt64());
            // A start past the end gives an empty text; substr would throw for an offset beyond
            // the size.
            if (from > static_cast<int64_t>(text.size())) return Variant(std::string());
            return Variant(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count)));
        }
        // A text argument is read as a date and a number is taken as a day count, so the remaining
        // functions share one decoding. TIME is what is left at the end.
        const TDateTime when = FilterDateOf(a).AsDouble();
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
        DecodeDate(when, year, month, day);
        DecodeTime(when, hour, minute, second, msec);
        if (f == "YEAR") return Variant(static_cast<int32_t>(year));
        if (f == "MONTH") return Variant(static_cast<int32_t>(month));
        if (f == "DAY") return Variant(static_cast<int32_t>(day));
        if (f == "HOUR") return Variant(static_cast<int32_t>(hour));
        if (f == "MINUTE") return Variant(static_cast<int32_t>(minute));
        if (f == "SECOND") return Variant(static_cast<int32_t>(second));
        if (f == "DATE") return Variant::FromDateTime(DateOf(when));
        return Variant::FromDateTime(TimeOf(when));
    }

    const std::vector<Variant>& row_;
    FilterExpression::Options options_;
};

}  // namespace

FilterExpression::FilterExpression(std::string_view text, const FieldIndex& field_index) {
    // The parser and its reference to the lookup end with this constructor, so a lookup that
    // captures local state is fine here.
    FilterParser parser(text, field_index);
    root_ = parser.Parse();
}

// Defined here because Node is complete in this place; the unique_ptr could not delete an
// incomplete type from the header.
FilterExpression::~FilterExpression() = default;

bool FilterExpression::Accepts(const std::vector<Variant>& row, Options options) const {
    return FilterTruth(FilterEvaluator(row, options).Eval(*root_));
}

}  // namespace orvix::scriptclasses
