/*
 * Compiles and evaluates the runtime's expression language. compile() tokenizes the text, then a
 * recursive-descent Parser builds a Node tree and resolves each name at once to a shared Slot from
 * the Evaluator's bindings. Each evaluate() walks that tree with a fresh Machine, which reads
 * variables through the slots' get functions, so values are current when evaluated. Bindings form
 * a stack in which later ones shadow earlier ones of the same name. unbind and release mark slots
 * unbound, so expressions compiled against them fail instead of calling a dropped binding. Errors
 * carry a kind, a message and a zero-based position.
 */
#include "expr/evaluator.h"

#include "expr/daynumber.h"
#include "expr/wildcard.h"

#include <algorithm>
#include <climits>

namespace vsk {

namespace exprdetail {

// One binding, shared by the Evaluator's stack and every compiled Name node that refers to it.
// bound turns false when the binding is dropped, and nodes still holding the slot then fail by
// name.
struct Slot {
    QString key; // upper case
    QString name;
    ExprBinding binding;
    bool bound = true;
};

enum class Tok {
    End, Number, String, Picture, Name, LParen, RParen, Comma,
    Plus, Minus, Star, Slash, Percent, Caret, Amp,
    Eq, Ne, Lt, Gt, Le, Ge, Not, And, Or, Xor,
};

enum class Func {
    Abs, Int, Round, Upper, Lower, Clip, Left, Right, Sub, Len, Instring, Inlist, Numeric,
    Date, Today, Year, Month, Day, Clock, Match, Inrange, Null, Format, Deformat, Chr, Val,
};

struct FuncInfo {
    const char *name;
    Func func;
    int minArgs;
    int maxArgs; // -1: any number
};

// Function names are matched here by parseCall. Argument counts are checked at compile time, so
// evalCall indexes arguments up to minArgs without checks.
const FuncInfo kFunctions[] = {
    {"ABS", Func::Abs, 1, 1},         {"INT", Func::Int, 1, 1},
    {"ROUND", Func::Round, 1, 2},     {"UPPER", Func::Upper, 1, 1},
    {"LOWER", Func::Lower, 1, 1},     {"CLIP", Func::Clip, 1, 1},
    {"LEFT", Func::Left, 1, 2},       {"RIGHT", Func::Right, 1, 2},
    {"SUB", Func::Sub, 2, 3},         {"LEN", Func::Len, 1, 1},
    {"INSTRING", Func::Instring, 2, 4}, {"INLIST", Func::Inlist, 2, -1},
    {"NUMERIC", Func::Numeric, 1, 1}, {"DATE", Func::Date, 3, 3},
    {"TODAY", Func::Today, 0, 0},     {"YEAR", Func::Year, 1, 1},
    {"MONTH", Func::Month, 1, 1},     {"DAY", Func::Day, 1, 1},
    {"CLOCK", Func::Clock, 0, 0},     {"MATCH", Func::Match, 2, 3},
    {"INRANGE", Func::Inrange, 3, 3}, {"NULL", Func::Null, 1, 1},
    {"FORMAT", Func::Format, 2, 2},   {"DEFORMAT", Func::Deformat, 2, 2},
    {"CHR", Func::Chr, 1, 1},         {"VAL", Func::Val, 1, 1},
};

enum class NodeKind { Constant, Name, Unary, Binary, Call };

struct Node {
    NodeKind kind = NodeKind::Constant;
    Tok op = Tok::End;
    const FuncInfo *func = nullptr;
    int position = 0;
    // 1 for a leaf, otherwise one more than the deepest argument; make() rejects trees deeper than
    // kMaxTreeDepth.
    int depth = 1;
    ExprValue constant;
    std::optional<Picture> picture; // a picture written in the expression, parsed once
    std::shared_ptr<Slot> slot;
    std::vector<std::unique_ptr<Node>> args;
};

} // namespace exprdetail

using namespace exprdetail;

namespace {

// Each nesting level costs parser recursion. Left-associative chains such as 1+1+1 use a loop
// instead and are bounded by kMaxTreeDepth, because evaluation recurses once per tree level.
constexpr int kMaxNesting = 200;    // parentheses, calls and prefix operators inside each other
constexpr int kMaxTreeDepth = 1000; // operators in a row; keeps evaluation's recursion bounded
// The longest text in characters (1048576) that a concatenation or length argument may produce.
constexpr qint64 kMaxTextLength = 1 << 20;

struct Token {
    Tok kind = Tok::End;
    QString text;
    int pos = 0;
    // Set only for Number tokens.
    ExactDecimal number;
};

struct Failure {
    EvalErrorKind kind;
    QString text;
    int position;
};

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    // A ':' is allowed after the first character, so a name such as A:B lexes as one name.
    return c.isLetterOrNumber() || c == u'_' || c == u':';
}

Failure syntax(int pos, const QString &what)
{
    // Positions are stored zero-based and shown one-based: a failure at index 4 reads 'position
    // 5'.
    return {EvalErrorKind::Syntax, QStringLiteral("Syntax error at position %1: %2").arg(pos + 1).arg(what), pos};
}

// ---- lexer ----

std::optional<Failure> tokenize(const QString &s, std::vector<Token> *out)
{
    // The token list always ends with an End token at the text's length, which the parser's
    // lookahead relies on; the first lexical failure stops tokenizing.
    int i = 0;
    const int n = int(s.size());
    auto at = [&](int k) { return k < n ? s[k] : QChar(); };
    while (true) {
        while (i < n && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n'))
            ++i;
        Token t;
        t.pos = i;
        if (i >= n) {
            out->push_back(t);
            return std::nullopt;
        }
        const QChar c = s[i];
        // A number starts with a digit or with a dot followed by one, so '.5' is a number while a
        // lone '.' is an unexpected character. Digits and dots are taken greedily, and
        // ExactDecimal::parse judges the result.
        if ((c >= u'0' && c <= u'9') || (c == u'.' && at(i + 1) >= u'0' && at(i + 1) <= u'9')) {
            int j = i;
            while (j < n && ((s[j] >= u'0' && s[j] <= u'9') || s[j] == u'.'))
                ++j;
            // A letter or underscore right after the digits, as in '12ab', is an error, not a
            // number followed by a name.
            if (j < n && isNameStart(s[j]))
                return syntax(j, QStringLiteral("unexpected character '%1'").arg(s[j]));
            t.text = s.mid(i, j - i);
            const auto value = ExactDecimal::parse(t.text);
            if (!value)
                return syntax(i, QStringLiteral("'%1' is not a number").arg(t.text));
            t.kind = Tok::Number;
            t.number = *value;
            i = j;
        } else if (c == u'\'') {
            int j = i + 1;
            QString text;
            while (true) {
                if (j >= n)
                    return syntax(i, QStringLiteral("text not closed"));
                if (s[j] == u'\'') {
                    // Inside quotes a doubled quote stands for one, so 'it''s' gives it's; there
                    // are no other escapes.
                    if (at(j + 1) == u'\'') {
                        text += u'\'';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                text += s[j++];
            }
            t.kind = Tok::String;
            t.text = text;
            i = j;
        } else if (c == u'@') {
            // '@' must be followed by a letter; the token's text is the whole picture, '@'
            // included.
            if (!at(i + 1).isLetter())
                return syntax(i, QStringLiteral("unexpected character '@'"));
            int j = i + 2;
            // A picture starting '@p' or '@P' ends at the next p of either case, which it
            // includes, whatever lies between.
            if (at(i + 1).toLower() == u'p') {
                while (j < n && s[j].toLower() != u'p')
                    ++j;
                if (j >= n)
                    return syntax(i, QStringLiteral("picture not closed"));
                ++j;
            } else {
                // Other pictures end at a blank, a comma or a ')' that closes no '(' opened inside
                // the picture. In FORMAT(X,@X(2)) the picture is '@X(2)' and the last ')' closes
                // the call. Text between '~' marks is skipped whole, so it may contain any of
                // these.
                bool parenOpen = false;
                while (j < n) {
                    const QChar p = s[j];
                    if (p == u'~') {
                        const int close = int(s.indexOf(u'~', j + 1));
                        if (close < 0)
                            return syntax(j, QStringLiteral("picture not closed"));
                        j = close + 1;
                        continue;
                    }
                    if (p == u'(')
                        parenOpen = true;
                    if (p == u' ' || p == u'\t' || p == u'\r' || p == u'\n' || p == u',' || (p == u')' && !parenOpen))
                        break;
                    if (p == u')')
                        parenOpen = false;
                    ++j;
                }
            }
            t.kind = Tok::Picture;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (isNameStart(c)) {
            int j = i;
            while (j < n && isNameChar(s[j]))
                ++j;
            t.text = s.mid(i, j - i);
            const QString upper = t.text.toUpper();
            if (upper == QLatin1String("AND"))
                t.kind = Tok::And;
            else if (upper == QLatin1String("OR"))
                t.kind = Tok::Or;
            else if (upper == QLatin1String("XOR"))
                t.kind = Tok::Xor;
            else if (upper == QLatin1String("NOT"))
                t.kind = Tok::Not;
            else
                t.kind = Tok::Name;
            i = j;
        } else {
            const QChar next = at(i + 1);
            int len = 1;
            switch (c.unicode()) {
            case u'(': t.kind = Tok::LParen; break;
            case u')': t.kind = Tok::RParen; break;
            case u',': t.kind = Tok::Comma; break;
            case u'+': t.kind = Tok::Plus; break;
            case u'-': t.kind = Tok::Minus; break;
            case u'*': t.kind = Tok::Star; break;
            case u'/': t.kind = Tok::Slash; break;
            case u'%': t.kind = Tok::Percent; break;
            case u'^': t.kind = Tok::Caret; break;
            case u'&': t.kind = Tok::Amp; break;
            case u'=':
                // '=<' and '=>' are accepted as spellings of '<=' and '>='.
                t.kind = next == u'<' ? Tok::Le : (next == u'>' ? Tok::Ge : Tok::Eq);
                len = t.kind == Tok::Eq ? 1 : 2;
                break;
            case u'<':
                // '<>' is not-equal; '><' is no operator and lexes as '>' then '<'.
                t.kind = next == u'>' ? Tok::Ne : (next == u'=' ? Tok::Le : Tok::Lt);
                len = t.kind == Tok::Lt ? 1 : 2;
                break;
            case u'>':
                t.kind = next == u'=' ? Tok::Ge : Tok::Gt;
                len = t.kind == Tok::Gt ? 1 : 2;
                break;
            case u'~':
                // "~" alone is NOT; "~=" not equal, "~<" not less, "~>" not greater
                t.kind = next == u'=' ? Tok::Ne : (next == u'<' ? Tok::Ge : (next == u'>' ? Tok::Le : Tok::Not));
                len = t.kind == Tok::Not ? 1 : 2;
                break;
            default:
                return syntax(i, QStringLiteral("unexpected character '%1'").arg(c));
            }
            t.text = s.mid(i, len);
            i += len;
        }
        out->push_back(t);
    }
}

// ---- parser ----

class Parser {
public:
    // Keeps a reference to tokens, which must outlive the parser; lookup returns a name's slot, or
    // null when the name is unbound.
    Parser(const std::vector<Token> &tokens, std::function<std::shared_ptr<Slot>(const QString &)> lookup)
        : m_tokens(tokens), m_lookup(std::move(lookup))
    {
    }

    std::unique_ptr<Node> parse()
    {
        auto root = parseOr();
        // Input left over after a complete expression is an error: '1 2' fails at the '2'.
        if (root && peek().kind != Tok::End)
            fail(unexpected(peek()));
        // Any recorded failure discards the tree, even one that was built.
        return m_failure ? nullptr : std::move(root);
    }

    const std::optional<Failure> &failure() const { return m_failure; }

private:
    const Token &peek(int k = 0) const
    {
        // Positions past the end clamp to the final End token, so lookahead and next() stay inside
        // the vector and keep returning End.
        const size_t i = std::min(m_pos + size_t(k), m_tokens.size() - 1);
        return m_tokens[i];
    }
    const Token &next() { return m_tokens[std::min(m_pos++, m_tokens.size() - 1)]; }

    void fail(const Failure &f)
    {
        // Keeps the first failure; failures reported while callers unwind are ignored.
        if (!m_failure)
            m_failure = f;
    }

    static Failure unexpected(const Token &t)
    {
        if (t.kind == Tok::End)
            return syntax(t.pos, QStringLiteral("unexpected end of expression"));
        return syntax(t.pos, QStringLiteral("unexpected '%1'").arg(t.kind == Tok::String ? QStringLiteral("'") + t.text + QStringLiteral("'") : t.text));
    }

    std::unique_ptr<Node> make(NodeKind kind, Tok op, int pos, std::vector<std::unique_ptr<Node>> args)
    {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->op = op;
        node->position = pos;
        int depth = 0;
        for (const auto &a : args)
            depth = std::max(depth, a->depth);
        node->depth = depth + 1;
        node->args = std::move(args);
        if (node->depth > kMaxTreeDepth) {
            fail(syntax(pos, QStringLiteral("expression too long")));
            return nullptr;
        }
        return node;
    }

    std::unique_ptr<Node> binary(Tok op, int pos, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        // A null operand means a failure is already recorded, and the null just propagates.
        if (!l || !r)
            return nullptr;
        std::vector<std::unique_ptr<Node>> args;
        args.push_back(std::move(l));
        args.push_back(std::move(r));
        return make(NodeKind::Binary, op, pos, std::move(args));
    }

    std::unique_ptr<Node> unary(Tok op, int pos, std::unique_ptr<Node> operand)
    {
        if (!operand)
            return nullptr;
        std::vector<std::unique_ptr<Node>> args;
        args.push_back(std::move(operand));
        return make(NodeKind::Unary, op, pos, std::move(args));
    }

    bool enter(int pos)
    {
        // m_nesting counts open parentheses, calls and prefix operators; enter and leave must pair
        // on every path, early returns included.
        if (++m_nesting > kMaxNesting) {
            fail(syntax(pos, QStringLiteral("expression too deeply nested")));
            return false;
        }
        return true;
    }
    void leave() { --m_nesting; }

    // Precedence from loosest to tightest: OR and XOR, AND, NOT, comparisons, '&', '+' '-', '*'
    // '/' '%', '^', prefix '+' '-'. Each binary level loops, so operators on one level group left:
    // 'A OR B XOR C' is '(A OR B) XOR C'.
    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (left && (peek().kind == Tok::Or || peek().kind == Tok::Xor)) {
            const Token &op = next();
            left = binary(op.kind, op.pos, std::move(left), parseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (left && peek().kind == Tok::And) {
            const Token &op = next();
            left = binary(op.kind, op.pos, std::move(left), parseNot());
        }
        return left;
    }

    std::unique_ptr<Node> parseNot()
    {
        if (peek().kind != Tok::Not)
            return parseCompare();
        const Token &op = next();
        if (!enter(op.pos))
            return nullptr;
        // NOT binds looser than comparisons: 'NOT A = B' is 'NOT (A = B)'.
        auto operand = parseNot();
        leave();
        return unary(Tok::Not, op.pos, std::move(operand));
    }

    static bool isComparison(Tok t)
    {
        return t == Tok::Eq || t == Tok::Ne || t == Tok::Lt || t == Tok::Gt || t == Tok::Le || t == Tok::Ge;
    }

    std::unique_ptr<Node> parseCompare()
    {
        auto left = parseConcat();
        while (left) {
            Tok op = peek().kind;
            const int pos = peek().pos;
            if (isComparison(op)) {
                next();
            } else if (op == Tok::Not && (peek(1).kind == Tok::Eq || peek(1).kind == Tok::Lt || peek(1).kind == Tok::Gt)) {
                next();
                const Tok negated = next().kind;
                op = negated == Tok::Eq ? Tok::Ne : (negated == Tok::Lt ? Tok::Ge : Tok::Le);
            } else {
                break;
            }
            // Comparisons chain left to right: 'A < B < C' compares the result of 'A < B' with C.
            left = binary(op, pos, std::move(left), parseConcat());
        }
        return left;
    }

    std::unique_ptr<Node> parseConcat()
    {
        auto left = parseAdditive();
        while (left && peek().kind == Tok::Amp) {
            const Token &op = next();
            left = binary(op.kind, op.pos, std::move(left), parseAdditive());
        }
        return left;
    }

    std::unique_ptr<Node> parseAdditive()
    {
        auto left = parseMultiplicative();
        while (left && (peek().kind == Tok::Plus || peek().kind == Tok::Minus)) {
            const Token &op = next();
            left = binary(op.kind, op.pos, std::move(left), parseMultiplicative());
        }
        return left;
    }

    std::unique_ptr<Node> parseMultiplicative()
    {
        auto left = parsePower();
        while (left && (peek().kind == Tok::Star || peek().kind == Tok::Slash || peek().kind == Tok::Percent)) {
            const Token &op = next();
            left = binary(op.kind, op.pos, std::move(left), parsePower());
        }
        return left;
    }

    std::unique_ptr<Node> parsePower()
    {
        // '^' groups left and binds looser than a prefix sign: '2^3^2' is 64 and '-2^2' is 4.
        auto left = parseUnary();
        while (left && peek().kind == Tok::Caret) {
            const Token &op = next();
            left = binary(op.kind, op.pos, std::move(left), parseUnary());
        }
        return left;
    }

    std::unique_ptr<Node> parseUnary()
    {
        if (peek().kind != Tok::Minus && peek().kind != Tok::Plus)
            return parsePrimary();
        const Token &op = next();
        if (!enter(op.pos))
            return nullptr;
        auto operand = parseUnary();
        leave();
        return unary(op.kind, op.pos, std::move(operand));
    }

    std::unique_ptr<Node> parsePrimary()
    {
        const Token &t = next();
        switch (t.kind) {
        case Tok::Number: {
            // A leaf has depth 1, so make cannot reject it and node is never null here.
            auto node = make(NodeKind::Constant, t.kind, t.pos, {});
            node->constant = ExprValue::number(t.number);
            return node;
        }
        case Tok::String: {
            auto node = make(NodeKind::Constant, t.kind, t.pos, {});
            node->constant = ExprValue::text(t.text);
            return node;
        }
        case Tok::Picture: {
            auto node = make(NodeKind::Constant, t.kind, t.pos, {});
            // The picture also evaluates as its own text; the parsed form is kept for FORMAT and
            // DEFORMAT.
            node->constant = ExprValue::text(t.text);
            node->picture = Picture(t.text);
            if (!node->picture->isValid()) {
                fail(syntax(t.pos, QStringLiteral("invalid picture %1").arg(t.text)));
                return nullptr;
            }
            return node;
        }
        case Tok::Name:
            // A name followed by '(' is always a function call, even when a variable has that
            // name.
            if (peek().kind == Tok::LParen)
                return parseCall(t);
            // Names are resolved at compile time. Binding the same name again afterwards does not
            // change an already compiled expression, which keeps its slot.
            if (auto slot = m_lookup(t.text)) {
                auto node = make(NodeKind::Name, t.kind, t.pos, {});
                node->slot = std::move(slot);
                return node;
            }
            // Reported with UnknownName rather than Syntax as its kind.
            fail({EvalErrorKind::UnknownName, QStringLiteral("Unknown name: %1").arg(t.text), t.pos});
            return nullptr;
        case Tok::LParen: {
            if (!enter(t.pos))
                return nullptr;
            auto inner = parseOr();
            leave();
            if (!inner)
                return nullptr;
            // '(1+2' fails with ')' expected at the end; '(1 2)' fails at the '2'.
            if (peek().kind != Tok::RParen) {
                fail(peek().kind == Tok::End ? syntax(peek().pos, QStringLiteral("')' expected")) : unexpected(peek()));
                return nullptr;
            }
            next();
            return inner;
        }
        default:
            fail(unexpected(t));
            return nullptr;
        }
    }

    std::unique_ptr<Node> parseCall(const Token &name)
    {
        const QString upper = name.text.toUpper();
        const FuncInfo *info = nullptr;
        // The upper-cased name is matched against the table, so function names work in any case.
        for (const FuncInfo &f : kFunctions) {
            if (upper == QLatin1String(f.name))
                info = &f;
        }
        if (!info) {
            fail({EvalErrorKind::UnknownName, QStringLiteral("Unknown function: %1").arg(name.text), name.pos});
            return nullptr;
        }
        // Consumes the '(' that parsePrimary only peeked at.
        next(); // (
        // The nesting level is charged at the name's position and released before the ')' check,
        // on every path.
        if (!enter(name.pos))
            return nullptr;
        std::vector<std::unique_ptr<Node>> args;
        if (peek().kind != Tok::RParen) {
            while (true) {
                auto arg = parseOr();
                if (!arg) {
                    leave();
                    return nullptr;
                }
                args.push_back(std::move(arg));
                if (peek().kind != Tok::Comma)
                    break;
                next();
            }
        }
        leave();
        if (peek().kind != Tok::RParen) {
            fail(peek().kind == Tok::End ? syntax(peek().pos, QStringLiteral("')' expected")) : unexpected(peek()));
            return nullptr;
        }
        next();
        const int count = int(args.size());
        // Counts are checked after the whole list is parsed: 'LEFT()' fails at LEFT's position
        // with 'wrong number of arguments to LEFT'.
        if (count < info->minArgs || (info->maxArgs >= 0 && count > info->maxArgs)) {
            fail(syntax(name.pos, QStringLiteral("wrong number of arguments to %1").arg(upper)));
            return nullptr;
        }
        auto node = make(NodeKind::Call, Tok::Name, name.pos, std::move(args));
        if (node)
            node->func = info;
        return node;
    }

    const std::vector<Token> &m_tokens;
    std::function<std::shared_ptr<Slot>(const QString &)> m_lookup;
    size_t m_pos = 0;
    int m_nesting = 0;
    std::optional<Failure> m_failure;
};

// ---- evaluation ----

class Machine {
public:
    // Set by the node that failed; eval then returns false all the way up.
    std::optional<Failure> failure;

    bool eval(const Node &node, ExprValue *out)
    {
        switch (node.kind) {
        case NodeKind::Constant:
            *out = node.constant;
            return true;
        case NodeKind::Name:
            // A slot dropped after compilation fails here by name; a binding without get reads as
            // a default ExprValue.
            if (!node.slot->bound)
                return fail(node, QStringLiteral("Name no longer bound: %1").arg(node.slot->name));
            *out = node.slot->binding.get ? node.slot->binding.get() : ExprValue();
            return true;
        case NodeKind::Unary:
            return evalUnary(node, out);
        case NodeKind::Binary:
            return evalBinary(node, out);
        case NodeKind::Call:
            return evalCall(node, out);
        }
        return false;
    }

private:
    bool fail(const Node &node, const QString &text)
    {
        failure = Failure{EvalErrorKind::Evaluation, text, node.position};
        return false;
    }

    bool number(const Node &node, const std::optional<ExactDecimal> &n, ExprValue *out)
    {
        if (!n)
            return fail(node, QStringLiteral("Numeric overflow"));
        *out = ExprValue::number(*n);
        return true;
    }

    bool evalUnary(const Node &node, ExprValue *out)
    {
        ExprValue v;
        if (!eval(*node.args[0], &v))
            return false;
        switch (node.op) {
        case Tok::Minus: *out = ExprValue::number(-v.toNumber()); return true;
        case Tok::Plus: *out = ExprValue::number(v.toNumber()); return true;
        // Only Not reaches the default case.
        default: *out = ExprValue::boolean(!v.isTrue()); return true;
        }
    }

    bool evalBinary(const Node &node, ExprValue *out)
    {
        ExprValue a;
        if (!eval(*node.args[0], &a))
            return false;
        // AND and OR short-circuit: the right side is not evaluated when the left one decides, so
        // 'A AND 1/0' with a false A gives false and no division error.
        if (node.op == Tok::And && !a.isTrue()) {
            *out = ExprValue::boolean(false);
            return true;
        }
        if (node.op == Tok::Or && a.isTrue()) {
            *out = ExprValue::boolean(true);
            return true;
        }
        ExprValue b;
        if (!eval(*node.args[1], &b))
            return false;
        // Both are converted for every operator, but only the arithmetic cases use them.
        const ExactDecimal x = a.toNumber();
        const ExactDecimal y = b.toNumber();
        switch (node.op) {
        case Tok::And:
        // When the left side did not decide, the right side's truth is the result.
        case Tok::Or: *out = ExprValue::boolean(b.isTrue()); return true;
        case Tok::Xor: *out = ExprValue::boolean(a.isTrue() != b.isTrue()); return true;
        case Tok::Eq: *out = ExprValue::boolean(compareValues(a, b) == 0); return true;
        case Tok::Ne: *out = ExprValue::boolean(compareValues(a, b) != 0); return true;
        case Tok::Lt: *out = ExprValue::boolean(compareValues(a, b) < 0); return true;
        case Tok::Gt: *out = ExprValue::boolean(compareValues(a, b) > 0); return true;
        case Tok::Le: *out = ExprValue::boolean(compareValues(a, b) <= 0); return true;
        case Tok::Ge: *out = ExprValue::boolean(compareValues(a, b) >= 0); return true;
        case Tok::Amp: {
            const QString joined = a.toText() + b.toText();
            // Joined text longer than kMaxTextLength fails instead of growing further.
            if (joined.size() > kMaxTextLength)
                return fail(node, QStringLiteral("Text too long"));
            *out = ExprValue::text(joined);
            return true;
        }
        // ExactDecimal arithmetic returns no value on overflow, which number() reports as 'Numeric
        // overflow'.
        case Tok::Plus: return number(node, ExactDecimal::add(x, y), out);
        case Tok::Minus: return number(node, ExactDecimal::sub(x, y), out);
        case Tok::Star: return number(node, ExactDecimal::mul(x, y), out);
        case Tok::Slash:
            if (y.isZero())
                return fail(node, QStringLiteral("Division by zero"));
            return number(node, ExactDecimal::div(x, y), out);
        case Tok::Percent:
            if (y.isZero())
                return fail(node, QStringLiteral("Division by zero"));
            return number(node, ExactDecimal::mod(x, y), out);
        case Tok::Caret:
            // 0 to a negative power divides by zero. A negative base needs a whole exponent, so
            // (-8)^0.5 fails while (-8)^2 is allowed.
            if (x.isZero() && y.sign() < 0)
                return fail(node, QStringLiteral("Division by zero"));
            if (x.sign() < 0 && !y.isInteger())
                return fail(node, QStringLiteral("Invalid power"));
            return number(node, ExactDecimal::power(x, y), out);
        default:
            return false;
        }
    }

    static qint64 whole(const ExprValue &v)
    {
        // Drops the fraction and saturates outside the 64-bit range, so a huge count becomes the
        // largest qint64 rather than failing.
        const ExactDecimal n = v.toNumber().truncated();
        if (const auto i = n.toInt64())
            return *i;
        return n.sign() < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }

    bool length(const Node &node, const ExprValue &v, qint64 *n)
    {
        *n = whole(v);
        // Negative lengths count as 0, and lengths beyond kMaxTextLength fail.
        if (*n < 0)
            *n = 0;
        if (*n > kMaxTextLength)
            return fail(node, QStringLiteral("Length out of range"));
        return true;
    }

    static QString withoutTrailingBlanks(const QString &s)
    {
        qsizetype n = s.size();
        // Only spaces count as blanks, not tabs.
        while (n > 0 && s[n - 1] == u' ')
            --n;
        return s.left(n);
    }

    bool picture(const Node &node, const Node &arg, const ExprValue &value, Picture *pic)
    {
        *pic = arg.picture ? *arg.picture : Picture(value.toText());
        if (!pic->isValid())
            return fail(node, pic->error());
        return true;
    }

    bool evalCall(const Node &node, ExprValue *out)
    {
        // Arguments are evaluated first, left to right, and the first failing one stops the call.
        std::vector<ExprValue> v;
        v.reserve(node.args.size());
        for (const auto &arg : node.args) {
            ExprValue value;
            if (!eval(*arg, &value))
                return false;
            v.push_back(value);
        }
        const int n = int(v.size());
        switch (node.func->func) {
        case Func::Abs:
            *out = ExprValue::number(v[0].toNumber().abs());
            return true;
        case Func::Int:
            *out = ExprValue::number(v[0].toNumber().truncated());
            return true;
        case Func::Round: {
            const ExactDecimal x = v[0].toNumber();
            // The order's sign is ignored, and order 0 returns the number unchanged.
            const ExactDecimal order = n > 1 ? v[1].toNumber().abs() : ExactDecimal(1);
            if (order.isZero()) {
                *out = ExprValue::number(x);
                return true;
            }
            // An order of 1, 0.1, 0.01 ... rounds exactly at that digit.
            const QString o = order.toString();
            // Order 1 rounds to a whole number, and '0.01' (size 4, two zeros) rounds to 4 - 2 = 2
            // decimals; '0.11' has one zero and takes the general path.
            if (o == QLatin1String("1") || (o.startsWith(QLatin1String("0.")) && o.endsWith(u'1')
                                           && o.count(u'0') == o.size() - 2)) {
                *out = ExprValue::number(x.rounded(o == QLatin1String("1") ? 0 : int(o.size()) - 2));
                return true;
            }
            // Any other order rounds to a multiple of it: ROUND(17, 5) is 17 / 5 = 3.4, rounded to
            // 3, times 5 = 15.
            const auto q = ExactDecimal::div(x, order);
            if (!q)
                return fail(node, QStringLiteral("Numeric overflow"));
            return number(node, ExactDecimal::mul(q->rounded(0), order), out);
        }
        case Func::Upper:
            *out = ExprValue::text(v[0].toText().toUpper());
            return true;
        case Func::Lower:
            *out = ExprValue::text(v[0].toText().toLower());
            return true;
        case Func::Clip:
            *out = ExprValue::text(withoutTrailingBlanks(v[0].toText()));
            return true;
        case Func::Left: {
            // leading blanks moved to the end, in a text of the given length
            const QString s = v[0].toText();
            // The length defaults to the text's own: LEFT('  ab') is 'ab  ', and LEFT('  ab', 3)
            // is 'ab '.
            qint64 len = s.size();
            if (n > 1 && !length(node, v[1], &len))
                return false;
            qsizetype k = 0;
            while (k < s.size() && s[k] == u' ')
                ++k;
            *out = ExprValue::text(s.mid(k).leftJustified(len, u' ', true));
            return true;
        }
        case Func::Right: {
            // trailing blanks moved to the front, in a text of the given length
            const QString s = withoutTrailingBlanks(v[0].toText());
            // The length defaults to the original length, trailing blanks included: RIGHT('ab  ')
            // is '  ab'. A shorter length keeps the last characters: RIGHT('abcd', 2) is 'cd'.
            qint64 len = v[0].toText().size();
            if (n > 1 && !length(node, v[1], &len))
                return false;
            *out = ExprValue::text(s.size() >= len ? s.right(len) : s.rightJustified(len, u' '));
            return true;
        }
        case Func::Sub: {
            const QString s = v[0].toText();
            // Start is one-based, and a negative start counts from the end: SUB('abcdef', -2)
            // starts at 6 - 2 + 1 = 5 and gives 'ef'. A start below 1 becomes 1, and the length
            // defaults to the rest of the text: SUB('abcdef', 2, 3) is 'bcd'.
            qint64 start = whole(v[1]);
            if (start < 0)
                start = s.size() + start + 1;
            if (start < 1)
                start = 1;
            qint64 len = s.size() - start + 1;
            if (n > 2)
                len = whole(v[2]);
            // A start past the end or a length of 0 or less gives empty text.
            if (start > s.size() || len <= 0) {
                *out = ExprValue::text(QString());
                return true;
            }
            *out = ExprValue::text(s.mid(start - 1, std::min<qint64>(len, s.size())));
            return true;
        }
        case Func::Len:
            *out = ExprValue::integer(v[0].toText().size());
            return true;
        case Func::Instring: {
            // the step number (counted from the start of the text) at which sub is found
            const QString sub = v[0].toText();
            const QString s = v[1].toText();
            // Arguments are sub, text, step and start; a step of 0 counts as 1.
            qint64 step = n > 2 ? whole(v[2]) : 1;
            if (step == 0)
                step = 1;
            // a step longer than the text takes one look at most; keeps p += step in range
            step = std::clamp<qint64>(step, -qint64(s.size()) - 1, qint64(s.size()) + 1);
            // last is the last position where sub fits; when sub is longer than the text it is
            // below 1, and nothing is found.
            const qint64 last = s.size() - sub.size() + 1;
            // Without a start, a forward search begins at 1 and a backward one at last.
            qint64 start = n > 3 ? whole(v[3]) : (step > 0 ? 1 : last);
            qint64 found = 0;
            if (!sub.isEmpty() && last >= 1) {
                for (qint64 p = start; p >= 1 && p <= last; p += step) {
                    if (QStringView(s).mid(p - 1, sub.size()) == sub) {
                        // Going forward, the result counts steps from position 1: INSTRING('cd',
                        // 'abcdef', 2) tries positions 1 and 3, finds 'cd' at 3 and gives (3 - 1)
                        // / 2 + 1 = 2. With step 1 that is the position itself; going backward it
                        // is always the position.
                        found = step > 0 ? (p - 1) / step + 1 : p;
                        break;
                    }
                }
            }
            *out = ExprValue::integer(found);
            return true;
        }
        case Func::Inlist: {
            qint64 position = 0;
            // One-based index of the first later argument equal to the first: INLIST('b', 'a',
            // 'b', 'b') is 2, and no match gives 0.
            for (int k = 1; k < n && position == 0; ++k) {
                if (compareValues(v[0], v[k]) == 0)
                    position = k;
            }
            *out = ExprValue::integer(position);
            return true;
        }
        case Func::Numeric:
            *out = ExprValue::boolean(v[0].isNumeric());
            return true;
        case Func::Date: {
            const qint64 month = whole(v[0]);
            const qint64 day = whole(v[1]);
            const qint64 year = whole(v[2]);
            int number = days::kNoDate;
            // DATE(month, day, year). The bounds keep the arithmetic below inside 64 bits and the
            // year conversion inside int. Outside them, or when the first of the month is not a
            // valid QDate, the result is the no-date number.
            if (year > 0 && year < 10000 && month > -120000 && month < 120000 && day > -4000000 && day < 4000000) {
                // a month or day past its range carries into the next year or month
                const qint64 months = year * 12 + month - 1;
                // Floor division, so month counts borrow across years: DATE(0, 1, 2020) gives
                // months 24239, y 2019 and m 12, which is 1 December 2019; DATE(14, 1, 2020) gives
                // 1 February 2021.
                const qint64 y = months >= 0 ? months / 12 : (months - 11) / 12;
                const int m = int(months - y * 12) + 1;
                const QDate first(int(y), m, 1);
                // Days past the month's end carry through addDays: DATE(2, 30, 2021) is 2 March
                // 2021, and day 0 is the last day of the month before.
                if (first.isValid())
                    number = days::dayNumber(first.addDays(day - 1));
            }
            *out = ExprValue::integer(number);
            return true;
        }
        case Func::Today:
            *out = ExprValue::integer(days::today());
            return true;
        case Func::Clock:
            *out = ExprValue::integer(days::clockNow());
            return true;
        case Func::Year:
        case Func::Month:
        case Func::Day: {
            const qint64 d = whole(v[0]);
            // Day numbers outside 1..INT_MAX, or ones that dateOf does not turn into a valid date,
            // give 0 for the part.
            const QDate date = (d > 0 && d <= INT_MAX) ? days::dateOf(int(d)) : QDate();
            int part = 0;
            if (date.isValid())
                part = node.func->func == Func::Year ? date.year() : (node.func->func == Func::Month ? date.month() : date.day());
            *out = ExprValue::integer(part);
            return true;
        }
        case Func::Match: {
            // The mode defaults to MatchWild. The MatchNoCase bit is combined with a base mode and
            // only turns off case sensitivity; MatchSimple compares both texts without their
            // trailing blanks.
            const qint64 mode = n > 2 ? whole(v[2]) : qint64(MatchWild);
            const Qt::CaseSensitivity cs = (mode & MatchNoCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            const qint64 base = mode & ~qint64(MatchNoCase);
            if (base == MatchWild) {
                *out = ExprValue::boolean(wildcardMatch(v[0].toText(), v[1].toText(), cs));
            } else if (base == MatchSimple) {
                *out = ExprValue::boolean(withoutTrailingBlanks(v[0].toText()).compare(withoutTrailingBlanks(v[1].toText()), cs) == 0);
            } else {
                // Any other base mode fails at evaluation, not at compile time.
                return fail(node, QStringLiteral("Match mode %1 is not supported").arg(mode));
            }
            return true;
        }
        // Inclusive at both ends, using the same comparison as '='.
        case Func::Inrange:
            *out = ExprValue::boolean(compareValues(v[0], v[1]) >= 0 && compareValues(v[0], v[2]) <= 0);
            return true;
        case Func::Null:
            // bound values are never null
            *out = ExprValue::integer(0);
            return true;
        case Func::Format: {
            Picture pic;
            if (!picture(node, *node.args[1], v[1], &pic))
                return false;
            *out = ExprValue::text(pic.format(v[0]));
            return true;
        }
        case Func::Deformat: {
            Picture pic;
            if (!picture(node, *node.args[1], v[1], &pic))
                return false;
            const DeformatResult r = pic.deformat(v[0].toText());
            // A text that does not fit the picture fails with the picture's own message.
            if (!r.ok)
                return fail(node, r.error);
            *out = r.value;
            return true;
        }
        case Func::Chr: {
            const qint64 code = whole(v[0]);
            // Codes outside the Unicode range 0..0x10FFFF fail.
            if (code < 0 || code > 0x10FFFF)
                return fail(node, QStringLiteral("Character code out of range"));
            const char32_t c = char32_t(code);
            *out = ExprValue::text(QString::fromUcs4(&c, 1));
            return true;
        }
        case Func::Val: {
            const QString s = v[0].toText();
            *out = ExprValue::integer(s.isEmpty() ? 0 : s.toUcs4().value(0));
            return true;
        }
        }
        return false;
    }
};

} // namespace

// ---- EvalResult ----

EvalResult EvalResult::success(const ExprValue &value)
{
    EvalResult r;
    r.m_value = value;
    return r;
}

EvalResult EvalResult::failure(EvalErrorKind kind, const QString &error, int position)
{
    EvalResult r;
    // A failure always reports an error kind: None is turned into Evaluation.
    r.m_kind = kind == EvalErrorKind::None ? EvalErrorKind::Evaluation : kind;
    r.m_error = error;
    r.m_position = position;
    return r;
}

// ---- Expression ----

EvalResult Expression::evaluate() const
{
    // Without a tree, the result that compile left in m_error is returned on every call.
    if (!m_root)
        return m_error;
    // A fresh Machine per call, so evaluations share no failure state and read the bindings as
    // they are now.
    Machine machine;
    ExprValue value;
    if (!machine.eval(*m_root, &value)) {
        const Failure &f = *machine.failure;
        return EvalResult::failure(f.kind, f.text, f.position);
    }
    return EvalResult::success(value);
}

namespace {

QString opText(Tok t)
{
    switch (t) {
    case Tok::Eq: return QStringLiteral("=");
    case Tok::Ne: return QStringLiteral("<>");
    case Tok::Lt: return QStringLiteral("<");
    case Tok::Gt: return QStringLiteral(">");
    case Tok::Le: return QStringLiteral("<=");
    case Tok::Ge: return QStringLiteral(">=");
    case Tok::And: return QStringLiteral("AND");
    case Tok::Or: return QStringLiteral("OR");
    case Tok::Xor: return QStringLiteral("XOR");
    case Tok::Not: return QStringLiteral("NOT");
    case Tok::Plus: return QStringLiteral("+");
    case Tok::Minus: return QStringLiteral("-");
    case Tok::Star: return QStringLiteral("*");
    case Tok::Slash: return QStringLiteral("/");
    case Tok::Percent: return QStringLiteral("%");
    case Tok::Caret: return QStringLiteral("^");
    case Tok::Amp: return QStringLiteral("&");
    default: return QString();
    }
}

ExprTree treeOf(const Node &n)
{
    ExprTree t;
    switch (n.kind) {
    case NodeKind::Constant: t.kind = ExprTree::Kind::Constant; break;
    case NodeKind::Name: t.kind = ExprTree::Kind::Name; break;
    case NodeKind::Unary: t.kind = ExprTree::Kind::Unary; break;
    case NodeKind::Binary: t.kind = ExprTree::Kind::Binary; break;
    case NodeKind::Call: t.kind = ExprTree::Kind::Call; break;
    }
    // Spellings are normalised: '~=', '<>' and 'NOT =' all show as '<>'. Constants, names and
    // calls have no operator text.
    t.op = opText(n.op);
    if (n.func)
        t.function = QString::fromLatin1(n.func->name);
    t.constant = n.constant;
    t.picture = n.picture.has_value();
    // Names appear in their upper-case key form.
    if (n.slot)
        t.name = n.slot->key;
    for (const auto &a : n.args)
        t.args.push_back(treeOf(*a));
    return t;
}

} // namespace

std::optional<ExprTree> Expression::tree() const
{
    if (!m_root)
        return std::nullopt;
    return treeOf(*m_root);
}

// ---- Evaluator ----

Evaluator::Evaluator() = default;

Evaluator::~Evaluator()
{
    clear();
}

void Evaluator::bind(const QString &name, ExprBinding binding)
{
    // Appends without replacing, so a second binding of a name shadows the first until it is
    // unbound or released; ' qty ' binds the key QTY.
    auto slot = std::make_shared<Slot>();
    slot->key = name.trimmed().toUpper();
    slot->name = name.trimmed();
    slot->binding = std::move(binding);
    m_slots.push_back(std::move(slot));
}

void Evaluator::bindText(const QString &name, QString *variable, int maxLength)
{
    ExprBinding b;
    b.type = ExprType::Text;
    // The pointer is read on every get and written on every set, so the variable must outlive the
    // binding.
    b.get = [variable] { return ExprValue::text(*variable); };
    b.set = [variable, maxLength](const ExprValue &value) {
        QString text = value.toText();
        // Trailing blanks are stripped before the length test. With maxLength 3, 'abc  ' stores
        // 'abc', while 'abcd' is refused and the variable keeps its value; a negative maxLength
        // means no limit.
        qsizetype n = text.size();
        while (n > 0 && text[n - 1] == u' ')
            --n;
        if (maxLength >= 0 && n > maxLength)
            return false;
        *variable = text.left(n);
        return true;
    };
    bind(name, std::move(b));
}

void Evaluator::bindScaled(const QString &name, qint64 *units, int digits, int scale)
{
    ExprBinding b;
    b.type = ExprType::Decimal;
    // The value is stored as an integer count of 10^-scale units: with scale 2, 12345 units read
    // as 123.45.
    b.get = [units, scale] { return ExprValue::number(ExactDecimal::fromScaled(*units, scale)); };
    b.set = [units, digits, scale](const ExprValue &value) {
        const std::optional<ExactDecimal> n = value.numeric();
        qint64 scaled = 0;
        // A non-numeric value, or one that toScaled cannot store, is refused and the variable is
        // left unchanged.
        if (!n || !n->toScaled(scale, &scaled))
            return false;
        // digits bounds the stored digits: digits 5 gives a limit of 100000, so with scale 2 the
        // largest value is 999.99. The loop stops at 10^18, the largest power of ten a qint64
        // holds, and 19 or more digits skip the check.
        qint64 limit = 1;
        for (int i = 0; i < digits && i < 18; ++i)
            limit *= 10;
        if (digits < 19 && (scaled >= limit || scaled <= -limit))
            return false;
        *units = scaled;
        return true;
    };
    bind(name, std::move(b));
}

bool Evaluator::unbind(const QString &name)
{
    const QString key = name.trimmed().toUpper();
    // Removes only the latest binding of the name, uncovering any earlier one. The slot is marked
    // unbound first, so compiled expressions that hold it fail rather than read the removed
    // variable.
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) {
        if ((*it)->key == key) {
            (*it)->bound = false;
            // std::next(it).base() is the forward iterator to the element it refers to.
            m_slots.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

void Evaluator::release(int mark)
{
    // Drops every binding after the first `mark` ones, most recent first, marking each unbound; a
    // negative mark drops all.
    mark = std::max(mark, 0);
    while (int(m_slots.size()) > mark) {
        m_slots.back()->bound = false;
        m_slots.pop_back();
    }
}

std::shared_ptr<Slot> Evaluator::find(const QString &name) const
{
    const QString key = name.trimmed().toUpper();
    // Searches from the back so the latest binding wins; names match trimmed and in any case.
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) {
        if ((*it)->key == key)
            return *it;
    }
    return nullptr;
}

bool Evaluator::isBound(const QString &name) const
{
    return find(name) != nullptr;
}

std::optional<ExprType> Evaluator::typeOf(const QString &name) const
{
    if (const auto slot = find(name))
        return slot->binding.type;
    return std::nullopt;
}

std::optional<ExprValue> Evaluator::value(const QString &name) const
{
    const auto slot = find(name);
    if (!slot)
        return std::nullopt;
    return slot->binding.get ? slot->binding.get() : ExprValue();
}

bool Evaluator::assign(const QString &name, const ExprValue &value) const
{
    const auto slot = find(name);
    // False when the name is unbound, has no setter, or the setter refuses the value.
    return slot && slot->binding.set && slot->binding.set(value);
}

Expression Evaluator::compile(const QString &text) const
{
    Expression e;
    // The source is kept even when compilation fails; blank text returns at once, with no tree and
    // without tokenizing.
    e.m_source = text;
    if (text.trimmed().isEmpty())
        return e;
    std::vector<Token> tokens;
    if (const auto f = tokenize(text, &tokens)) {
        e.m_error = EvalResult::failure(f->kind, f->text, f->position);
        return e;
    }
    // Names resolve against the bindings as they stand during this call.
    Parser parser(tokens, [this](const QString &name) { return find(name); });
    std::unique_ptr<Node> root = parser.parse();
    if (!root) {
        const Failure &f = *parser.failure();
        e.m_error = EvalResult::failure(f.kind, f.text, f.position);
        return e;
    }
    e.m_root = std::move(root);
    // A successful compile clears m_error.
    e.m_error = EvalResult();
    return e;
}

EvalResult Evaluator::evaluate(const QString &text) const
{
    // Compiles anew on every call; for repeated evaluation, compile once and call
    // Expression::evaluate.
    return compile(text).evaluate();
}

} // namespace vsk
