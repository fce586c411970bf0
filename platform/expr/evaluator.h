#pragma once
// The runtime's expression evaluator: names are bound to the variables or fields they stand for;
// a text expression is compiled once and evaluated as often as wanted against what the names
// hold at that moment. It never touches SQL: a filter a user types is evaluated here, row by row.
//
// Syntax (names, keywords and functions in any case):
//   operands   numbers (12, 0.5, .5), texts in apostrophes ('O''Neil'), pictures (@d6, @n-10.3),
//              bound names (R06:VESKDATUM, Loc:PlekNo), function calls, ( ... )
//   operators  from the tightest binding to the loosest, each level left to right:
//              unary - +;  ^;  * / %;  + -;  & (joins texts);
//              = <> ~= < > <= =< >= => ~< ~> NOT= NOT< NOT>;  NOT ~;  AND;  OR XOR
//              so -2^2 is 4 and NOT a = b is NOT (a = b).
//   functions  ABS(x)  INT(x) (toward zero)  ROUND(x [,order]) (to a multiple of order, 1 when
//              omitted; ROUND(2.345, .01) is 2.35)  UPPER(s)  LOWER(s)  CLIP(s) (no trailing blanks)
//              LEFT(s [,n]) (leading blanks moved behind, in n characters)  RIGHT(s [,n]) (trailing
//              blanks moved in front, the last n characters)  SUB(s, start [,len]) (a negative
//              start counts from the end)  LEN(s)  INSTRING(sub, s [,step [,start]]) (the step
//              number at which sub is found, step 1 by default, 0 when not found; a negative step
//              searches from the right and gives the position)  INLIST(v, a, b, ...) (position of
//              the first equal item, or 0)  NUMERIC(v)  DATE(month, day, year) (a month or day
//              past its range carries over; 0 outside 1801..9999)  TODAY()  YEAR(d)  MONTH(d)
//              DAY(d)  CLOCK()  MATCH(s, pattern [,mode]) (MatchMode of wildcard.h)
//              INRANGE(v, low, high)  NULL(v) (always 0: bound values are never null)
//              FORMAT(v, picture)  DEFORMAT(s, picture)  CHR(code)  VAL(s) (code of the first
//              character)
// Arithmetic is exact decimal (see ExactDecimal); a text that is not numeric counts as 0 in it.
// A comparison gives 1 or 0 and follows compareValues. A division by zero is an error, as is a
// DEFORMAT of a text that its picture does not accept. Texts have no escapes but the doubled
// apostrophe, so a user's value goes in as typed.

#include "expr/exprvalue.h"
#include "expr/picture.h"

#include <QString>
#include <concepts>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vsk {

// What a bound name holds; callers use it to check what may be assigned to it.
enum class ExprType { Text, Integer, Decimal, Date, Time };

struct ExprBinding {
    ExprType type = ExprType::Text;
    std::function<ExprValue()> get;
    std::function<bool(const ExprValue &)> set; // empty: the name cannot be assigned
};

enum class EvalErrorKind { None, Syntax, UnknownName, Evaluation };

class EvalResult {
public:
    EvalResult() = default;
    static EvalResult success(const ExprValue &value);
    static EvalResult failure(EvalErrorKind kind, const QString &error, int position = -1);

    bool ok() const { return m_kind == EvalErrorKind::None; }
    const ExprValue &value() const { return m_value; }
    // The result as the runtime hands it back: as text.
    QString text() const { return m_value.toText(); }
    // A filter's verdict: evaluated without error and true.
    bool isTrue() const { return ok() && m_value.isTrue(); }

    EvalErrorKind errorKind() const { return m_kind; }
    const QString &error() const { return m_error; }
    int position() const { return m_position; } // 0-based character, -1 when none

private:
    EvalErrorKind m_kind = EvalErrorKind::None;
    ExprValue m_value;
    QString m_error;
    int m_position = -1;
};

namespace exprdetail {
struct Node;
struct Slot;
} // namespace exprdetail

// A compiled expression's tree, as far as a caller that translates it needs to see it.
struct ExprTree {
    enum class Kind { Constant, Name, Unary, Binary, Call };
    Kind kind = Kind::Constant;
    // An operator: "=", "<>", "<", ">", "<=", ">=", "AND", "OR", "XOR", "NOT", "+", "-", "*",
    // "/", "%", "^", "&".
    QString op;
    QString function; // a call's function, upper case
    ExprValue constant;
    bool picture = false; // the constant is a picture
    QString name;         // a name, upper case
    std::vector<ExprTree> args;
};

// A compiled expression. It keeps the bindings it refers to; once a name is withdrawn from its
// evaluator, evaluating an expression that uses it is an error rather than a stale read.
class Expression {
public:
    Expression() = default; // invalid: "Empty expression"

    bool isValid() const { return m_root != nullptr; }
    const QString &source() const { return m_source; }
    // Why it did not compile (the same failure that evaluate() returns).
    const EvalResult &compileError() const { return m_error; }

    EvalResult evaluate() const;
    // The tree; nothing when the expression is not valid.
    std::optional<ExprTree> tree() const;

private:
    friend class Evaluator;
    QString m_source;
    std::shared_ptr<const exprdetail::Node> m_root;
    EvalResult m_error = EvalResult::failure(EvalErrorKind::Syntax, QStringLiteral("Empty expression"));
};

// Names known to expressions. One evaluator belongs to one thread context; it is not shared
// between threads.
class Evaluator {
public:
    Evaluator();
    ~Evaluator();
    Evaluator(const Evaluator &) = delete;
    Evaluator &operator=(const Evaluator &) = delete;

    // Makes `name` known (case does not matter); a later binding of the same name hides the
    // earlier one until it is withdrawn.
    void bind(const QString &name, ExprBinding binding);
    // A text variable; an assignment longer than maxLength (trailing blanks aside) is refused.
    void bindText(const QString &name, QString *variable, int maxLength = -1);
    // An integer variable (also a day or clock number); an assignment is truncated toward zero
    // and refused when it is not numeric or does not fit T.
    template <std::integral T>
    void bindInteger(const QString &name, T *variable, ExprType type = ExprType::Integer);
    // A decimal held as units scaled by 10^scale with at most `digits` digits; an assignment is
    // rounded half away from zero to `scale` and refused when it needs more digits.
    void bindScaled(const QString &name, qint64 *units, int digits, int scale);

    // Withdraws the latest binding of `name`; false when it was not bound.
    bool unbind(const QString &name);
    // Scopes: the names bound after mark() are withdrawn by release(mark).
    int mark() const { return int(m_slots.size()); }
    void release(int mark);
    void clear() { release(0); }

    bool isBound(const QString &name) const;
    std::optional<ExprType> typeOf(const QString &name) const;
    std::optional<ExprValue> value(const QString &name) const;
    // Through the binding's setter; false when unknown, read-only or refused.
    bool assign(const QString &name, const ExprValue &value) const;

    Expression compile(const QString &text) const;
    EvalResult evaluate(const QString &text) const;

private:
    std::shared_ptr<exprdetail::Slot> find(const QString &name) const;
    std::vector<std::shared_ptr<exprdetail::Slot>> m_slots;
};

template <std::integral T>
void Evaluator::bindInteger(const QString &name, T *variable, ExprType type)
{
    ExprBinding b;
    b.type = type;
    b.get = [variable] { return ExprValue::integer(qint64(*variable)); };
    b.set = [variable](const ExprValue &value) {
        const std::optional<ExactDecimal> n = value.numeric();
        if (!n)
            return false;
        const std::optional<qint64> whole = n->truncated().toInt64();
        if (!whole || !std::in_range<T>(*whole))
            return false;
        *variable = T(*whole);
        return true;
    };
    bind(name, std::move(b));
}

} // namespace vsk
