/*
 * Turns the rows of a query grid into one filter expression and keeps named queries in a settings
 * file. Each row holds a column name, an operator name, a value and a connector. GENERATEFILTER
 * looks up the column and operator, swaps in a type-specific pattern where one exists, and has
 * PARSEANDREPLACE fill that pattern's placeholders from the row, checking numbers and pictures as
 * it goes. The conditions are then joined by their connectors into SQLFILTERSTR. CFilterList's
 * row-editing methods keep a DONE or "...) DONE" connector on the last row; named queries live in
 * sections built from APPNAME and PROCNAME, and are listed through numbered ENTRY_n keys.
 */
#include "tablebrowser/filter/cfilterlist.h"
#include "tablebrowser/runtime/browseroutines.h"

#include "datalib/protaalclass.h"
#include "expr/picture.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "storage/connection.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The connector text that ends a query; it also appears inside "...) DONE".
const QString kDone = QStringLiteral("DONE");

// Uses contains rather than equality, so both "DONE" and "...) DONE" end the list.
bool endsList(const QString &connector)
{
    return connector.contains(kDone);
}

// An optional sign, then digits with an optional fraction or a bare fraction: "12", "-3.5", "12."
// and ".5" pass, while "1e3", "1,5" and "" fail.
bool isNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    return number.match(text).hasMatch();
}

// Doubles each single quote so the value can sit inside quotes that the pattern itself supplies:
// O'Neil becomes O''Neil.
QString doubled(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return text;
}

// A value already written as a quoted text ('O''Neil') stays as it is; anything else is quoted.
QString quoted(const QString &text)
{
    static const QRegularExpression literal(QStringLiteral("^'([^']|'')*'$"));
    if (literal.match(text).hasMatch())
        return text;
    return vsk::inQuotes(text, u'\'');
}

// "ENTRY_" + n.
QString entryKey(int n)
{
    return QStringLiteral("ENTRY_") + QString::number(n);
}

constexpr NamedTexts browserText{"KDL01", "QueryList"};

} // namespace

// ---------------------------------------------------------------------------------------------
// CFilterBase

namespace {

// The operators a filter column offers, the same for every filter: made once.
struct OperatorLists {
    std::vector<FilterOperator> general; // for every type of column
    std::vector<FilterOperator> typed;   // in place of a general one for dates, times and texts
    OperatorLists();
};

// Placeholders in the patterns are [COL] for the column's expression, [VAL] for a single value,
// [V1] and [V2] for the two ends of a range, [MV] for a list of values and [APP_PIC] for the
// column's picture.
OperatorLists::OperatorLists()
{
    const std::pair<const char *, const char *> generalOps[] = {
        {"Equal", "[COL] = [VAL]"},
        {"Not Equal", "[COL] <> [VAL]"},
        {"Greater Than", "[COL] > [VAL]"},
        {"Not Greater Than", "[COL] <= [VAL]"},
        {"Less Than", "[COL] < [VAL]"},
        {"Not Less Than", "[COL] >= [VAL]"},
        {"Greater or Equal", "[COL] >= [VAL]"},
        {"Not Greater or Equal", "[COL] < [VAL]"},
        {"Less or Equal", "[COL] <= [VAL]"},
        {"Not Less or Equal", "[COL] > [VAL]"},
        {"Begins With", "MATCH([COL], '[VAL]*')"},
        {"Not Begins With", "NOT MATCH([COL], '[VAL]*')"},
        {"Ends With", "MATCH([COL], '*[VAL]')"},
        {"Not Ends With", "NOT MATCH([COL], '*[VAL]')"},
        {"Contains", "MATCH([COL], '*[VAL]*')"},
        {"Not Contains", "NOT MATCH([COL], '*[VAL]*')"},
        {"Between", "INRANGE([COL], [V1], [V2])"},
        {"Not Between", "NOT INRANGE([COL], [V1], [V2])"},
        {"IN", "INLIST([COL], [MV]) <> 0"},
        {"Not IN", "NOT (INLIST([COL], [MV]) <> 0)"},
        {"Is Null", "NULL([COL]) = 1"},
        {"Not Null", "NULL([COL]) = 0"},
    };
    // General operators carry type 0 because they serve every column type.
    for (const auto &[name, pattern] : generalOps)
        general.push_back({0, QString::fromLatin1(name), QString::fromLatin1(pattern)});

    // The ten comparisons give two typed variants each. For dates, the stored column is compared
    // with the typed text read back through the picture. For times, the formatted column is
    // compared as text with the quoted value.
    const std::pair<const char *, const char *> compare[] = {
        {"Equal", "="},          {"Not Equal", "<>"},          {"Greater Than", ">"},
        {"Not Greater Than", "<="}, {"Less Than", "<"},        {"Not Less Than", ">="},
        {"Greater or Equal", ">="}, {"Not Greater or Equal", "<"}, {"Less or Equal", "<="},
        {"Not Less or Equal", ">"},
    };
    for (const auto &[name, sign] : compare)
        typed.push_back({CFilterBase::kDate, QString::fromLatin1(name),
                         QStringLiteral("[COL] %1 deformat('[VAL]', [APP_PIC])").arg(QString::fromLatin1(sign))});
    for (const auto &[name, sign] : compare)
        typed.push_back({CFilterBase::kTime, QString::fromLatin1(name),
                         QStringLiteral("format([COL], [APP_PIC]) %1 '[VAL]'").arg(QString::fromLatin1(sign))});
    // Dates and times also get their own ranges, which deformat both ends, and their own IN, which
    // matches the left-adjusted formatted column against the quoted list.
    for (int type : {CFilterBase::kDate, CFilterBase::kTime}) {
        typed.push_back({type, QStringLiteral("Between"),
                         QStringLiteral("inrange([COL], deformat([V1], [APP_PIC]), deformat([V2], [APP_PIC]))")});
        typed.push_back({type, QStringLiteral("Not Between"),
                         QStringLiteral("not inrange([COL], deformat([V1], [APP_PIC]), deformat([V2], [APP_PIC]))")});
        typed.push_back({type, QStringLiteral("IN"), QStringLiteral("INLIST(left(format([COL], [APP_PIC])), [MV]) <> 0")});
        typed.push_back(
            {type, QStringLiteral("Not IN"), QStringLiteral("NOT (INLIST(left(format([COL], [APP_PIC])), [MV]) <> 0)")});
    }
    // A text range is written as two plain comparisons, so [V1] and [V2] arrive quoted from
    // PARSEANDREPLACE.
    typed.push_back({CFilterBase::kText, QStringLiteral("Between"), QStringLiteral("[COL] >= [V1] AND [COL] <= [V2]")});
    typed.push_back({CFilterBase::kText, QStringLiteral("Not Between"), QStringLiteral("[COL] < [V1] OR [COL] > [V2]")});
}

// A function-local static, built on first use and shared by every filter; C++ makes its first
// construction thread-safe.
const OperatorLists &operatorLists()
{
    static const OperatorLists lists;
    return lists;
}

} // namespace

// Each filter starts from the shared general and typed operator lists.
CFilterBase::CFilterBase() : COLOPEQ(operatorLists().general), COLOPEEXQ(operatorLists().typed) {}

// A linear, case-sensitive search on the exact name; the first match wins, and null means no such
// column.
const FilterColumn *CFilterBase::column(const QString &name) const
{
    for (const FilterColumn &c : COLFILTERQ)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Searches only the general list; GENERATEFILTER finds a typed variant by this operator's name.
const FilterOperator *CFilterBase::op(const QString &name) const
{
    for (const FilterOperator &o : COLOPEQ)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Columns and operators stay; only the rows go, and the query counts as new and unsaved.
void CFilterBase::RESET()
{
    FILTERQ.clear();
    SAVED = false;
    ISNEW = true;
}

// Text columns use the flag to choose upper-casing, and an [MV] list is upper-cased for a column
// of any type whose flag is off.
void CFilterBase::SETCASESENSITIVE(bool on)
{
    for (FilterColumn &c : COLFILTERQ)
        c.caseSensitive = on;
}

// Returns the pattern with each placeholder filled in. On bad input it returns an empty string and
// sets *error, and GENERATEFILTER treats that empty string as a refusal.
QString CFilterBase::PARSEANDREPLACE(const FilterRow &row, const FilterColumn &column, const QString &pattern,
                                     QString *error) const
{
    const bool text = column.type == kText;
    const bool dateOrTime = column.type == kDate || column.type == kTime;
    const bool quotedType = text || dateOrTime;
    // Only text columns without case sensitivity compare upper-cased.
    const bool upper = text && !column.caseSensitive;
    const QString picture = column.picture.trimmed();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    // A date or time typed in a row must be one its picture reads: a deformat that fails in the
    // filter would silently hide every row.
    auto readable = [&](const QString &value) {
        // The picture check applies only when the pattern deformats its value. Time patterns
        // compare formatted text instead, so any time value passes this check.
        return !dateOrTime || !pattern.contains(QStringLiteral("deformat("), Qt::CaseInsensitive)
               || vsk::deformatPicture(value, picture).ok;
    };

    QString col = column.expression;
    // The column is wrapped in upper(), and the values are upper-cased below, so both sides
    // compare in the same case.
    if (upper)
        col = QStringLiteral("upper(") + column.expression + QStringLiteral(") ");

    QString mv;
    // The value is split on parentheses, commas, quotes and blanks: "(1, 2,3)" gives 1,2,3, and
    // "('a','b')" gives 'a','b' once quotes are put back. A text item that holds a blank is split
    // into two items.
    if (pattern.contains(QStringLiteral("[MV]"), Qt::CaseInsensitive)) {
        static const QRegularExpression cut(QStringLiteral("[(),' ]"));
        QStringList items;
        for (const QString &item : row.value.split(cut, Qt::SkipEmptyParts)) {
            if (!quotedType && !isNumber(item))
                return fail(QStringLiteral("'%1' is not a number").arg(item));
            items << (quotedType ? QLatin1Char('\'') + item + QLatin1Char('\'') : item);
        }
        // A list with no values at all is refused.
        if (items.isEmpty())
            return fail(QStringLiteral("No values for %1").arg(row.op));
        mv = items.join(QLatin1Char(','));
        if (!column.caseSensitive)
            mv = mv.toUpper();
    }

    QString v1, v2;
    // The two ends are split at the first comma, or else at " AND " in any case. "10 and 20" finds
    // " and " at 2, with width 5, giving "10" and "20".
    if (pattern.contains(QStringLiteral("[V1]"), Qt::CaseInsensitive) || pattern.contains(QStringLiteral("[V2]"), Qt::CaseInsensitive)) {
        qsizetype at = row.value.indexOf(QLatin1Char(','));
        qsizetype width = 1;
        if (at < 0) {
            at = row.value.indexOf(QStringLiteral(" AND "), 0, Qt::CaseInsensitive);
            width = 5;
        }
        if (at < 0)
            return fail(QStringLiteral("Two values are needed, separated by \",\" or \" AND \""));
        const QString parts[2] = {row.value.left(at).trimmed(), row.value.mid(at + width).trimmed()};
        QString *out[2] = {&v1, &v2};
        for (int i = 0; i < 2; ++i) {
            QString p = parts[i];
            // Quoted types pass the picture check, are upper-cased when needed, and are quoted
            // unless already written as a quoted literal.
            if (quotedType) {
                if (!readable(p))
                    return fail(QStringLiteral("'%1' does not fit the picture %2").arg(p, picture));
                p = quoted(upper ? p.toUpper() : p);
            } else if (!isNumber(p)) {
                return fail(QStringLiteral("'%1' is not a number").arg(p));
            }
            *out[i] = p;
        }
    }

    QString val;
    // inQuotes is true when the pattern supplies the quotes itself, as in '[VAL]', '[VAL]*',
    // '*[VAL]' and '*[VAL]*'. In those cases the value only has its quotes doubled.
    if (pattern.contains(QStringLiteral("[VAL]"), Qt::CaseInsensitive)) {
        const bool inQuotes = pattern.contains(QStringLiteral("'[VAL]"), Qt::CaseInsensitive)
                              || pattern.contains(QStringLiteral("[VAL]'"), Qt::CaseInsensitive)
                              || pattern.contains(QStringLiteral("[VAL]*'"), Qt::CaseInsensitive);
        // Non-text values are trimmed and must be a number unless the pattern quotes them. Date
        // patterns that deformat also check the value against the picture.
        if (!text) {
            val = row.value.trimmed();
            if (inQuotes) {
                if (!readable(val))
                    return fail(QStringLiteral("'%1' does not fit the picture %2").arg(val, picture));
                val = doubled(val);
            } else if (!isNumber(val)) {
                return fail(QStringLiteral("'%1' is not a number").arg(val));
            }
        } else if (pattern.contains(QStringLiteral(" LIKE "), Qt::CaseInsensitive)
                   || pattern.contains(QStringLiteral("MATCH("), Qt::CaseInsensitive)) {
            // LIKE and MATCH patterns already hold quotes around [VAL], so the text is only
            // doubled and never wrapped again.
            val = doubled(upper ? row.value.trimmed().toUpper() : row.value.trimmed());
        } else {
            val = vsk::inQuotes(upper ? row.value.toUpper() : row.value, u'\'');
        }
    }

    // One pass over the pattern, so that a value holding a placeholder's name stays a value.
    const std::pair<QString, const QString *> places[] = {{QStringLiteral("[COL]"), &col},  {QStringLiteral("[MV]"), &mv},
                                                          {QStringLiteral("[V1]"), &v1},    {QStringLiteral("[V2]"), &v2},
                                                          {QStringLiteral("[VAL]"), &val},  {QStringLiteral("[APP_PIC]"), &picture}};
    QString out;
    // At each position the placeholders are tried case-insensitively, and the first match is
    // copied in. The output is never scanned again, so a value reading "[COL]" stays literal text.
    for (qsizetype i = 0; i < pattern.size();) {
        bool replaced = false;
        for (const auto &[name, value] : places) {
            if (pattern.mid(i, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                out += *value;
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += pattern[i++];
    }
    return out;
}

// SQLFILTERSTR is cleared first, so every refusal leaves it empty. An empty row list returns false
// without an error text.
bool CFilterBase::GENERATEFILTER(QString *error)
{
    SQLFILTERSTR.clear();
    if (error)
        error->clear();
    if (FILTERQ.empty())
        return false;
    if (!endsList(FILTERQ.back().connector)) {
        if (error)
            *error = QStringLiteral("Query is not terminated by 'DONE' or '...) DONE'");
        return false;
    }
    QString out = QStringLiteral("(");
    // Each condition is wrapped in parentheses, and then its connector is turned into text. Rows A
    // "AND (...", B "OR" and C "...) DONE" give "( (A) AND ( (B) OR (C) ))". Parentheses are not
    // counted, so their balance depends on the connectors chosen.
    for (size_t i = 0; i < FILTERQ.size(); ++i) {
        const FilterRow &row = FILTERQ[i];
        const FilterOperator *general = op(row.op);
        const FilterColumn *col = column(row.column);
        // A row without a condition would leave its connector dangling: the whole is refused.
        QString why;
        QString condition;
        if (!general || !col) {
            why = !col ? QStringLiteral("No column") : QStringLiteral("No operator");
        } else {
            QString pattern = general->pattern;
            // A typed pattern replaces the general one when both the column type and the operator
            // name match; the last match found wins.
            for (const FilterOperator &typed : COLOPEEXQ)
                if (typed.type == col->type && typed.name == general->name)
                    pattern = typed.pattern;
            condition = PARSEANDREPLACE(row, *col, pattern, &why);
        }
        if (condition.isEmpty()) {
            if (error)
                *error = QStringLiteral("Row %1 gives no condition: %2").arg(i + 1).arg(why);
            return false;
        }
        out += QStringLiteral(" (") + condition + QLatin1Char(')');
        const QString &c = row.connector;
        if (c == kDone)
            ;
        else if (c == QStringLiteral("...) DONE"))
            out += QStringLiteral(" )");
        else if (c.startsWith(QStringLiteral("...")))
            out += QLatin1Char(' ') + c.mid(3);
        else if (c.contains(QStringLiteral("...")))
            out += QLatin1Char(' ') + c.left(c.indexOf(QStringLiteral("...")));
        else
            out += QLatin1Char(' ') + c;
    }
    // A filter over kFilterLength characters is refused as a whole rather than cut short.
    out += QLatin1Char(')');
    // A cut filter would let more rows through than the rows say.
    if (out.size() > kFilterLength) {
        if (error)
            *error = QStringLiteral("The query gives a filter longer than %1 characters").arg(kFilterLength);
        return false;
    }
    SQLFILTERSTR = out;
    return true;
}

// ---------------------------------------------------------------------------------------------
// CFilterList

CFilterList::CFilterList()
{
    // The operator whose pattern is plain equality becomes the default for dropped values. When
    // none matches, this stays empty and ONDROP falls back to "Equal".
    for (const FilterOperator &o : COLOPEQ)
        if (o.pattern == QStringLiteral("[COL] = [VAL]"))
            DEFAULTOPEONDROP = o.name;
}

// Connectors holding "..." open a parenthesis ("AND (...") or close one ("...) AND").
const QStringList &CFilterList::connectors()
{
    static const QStringList list{QStringLiteral("AND"),    QStringLiteral("AND (..."), QStringLiteral("...) AND"),
                                  QStringLiteral("OR"),     QStringLiteral("OR (..."),  QStringLiteral("...) OR"),
                                  QStringLiteral("DONE"),   QStringLiteral("...) DONE")};
    return list;
}

// Name and picture are cut to 25 characters, so column lookups compare against the cut name; the
// expression is kept whole.
void CFilterList::ADDCOL(const QString &name, const QString &expression, int type, const QString &picture, bool caseSensitive)
{
    COLFILTERQ.push_back({name.left(25), expression, type, picture.left(25), caseSensitive});
}

// Returns an empty string on refusal, with *error telling why.
QString CFilterList::GETFILTER(QString *error)
{
    return GENERATEFILTER(error) ? SQLFILTERSTR : QString();
}

void CFilterList::RESET()
{
    CFilterBase::RESET();
    CURRENTQUERY.clear();
}

// Before a row is added after the last one, the last row's ending connector becomes its continuing
// twin. "...) DONE" becomes "...) AND", so the closing parenthesis is kept.
void CFilterList::endWithDone()
{
    if (FILTERQ.empty())
        return;
    QString &c = FILTERQ.back().connector;
    if (c == kDone)
        c = QStringLiteral("AND");
    else if (c == QStringLiteral("...) DONE"))
        c = QStringLiteral("...) AND");
}

// Returns the index of the new row, which ends the list with DONE.
int CFilterList::startRow()
{
    endWithDone();
    FILTERQ.push_back({QString(), QString(), QString(), kDone});
    SAVED = false;
    return int(FILTERQ.size()) - 1;
}

// After removal, a last row that no longer ends the list is made to end it. "...) OR" becomes
// "...) DONE", while "AND (..." has no ')' and so becomes DONE.
void CFilterList::cancelRow(int row)
{
    if (row < 0 || row >= int(FILTERQ.size()))
        return;
    FILTERQ.erase(FILTERQ.begin() + row);
    SAVED = false;
    if (FILTERQ.empty())
        return;
    QString &c = FILTERQ.back().connector;
    if (!endsList(c))
        c = c.contains(QLatin1Char(')')) ? QStringLiteral("...) DONE") : kDone;
}

// Cells 0 to 2 are cut to 25, 25 and 128 characters. The result is true only when a row was
// appended.
bool CFilterList::setCell(int row, int cell, const QString &value)
{
    if (row < 0 || row >= int(FILTERQ.size()))
        return false;
    FilterRow &r = FILTERQ[size_t(row)];
    SAVED = false;
    switch (cell) {
    case 0: r.column = value.left(25); return false;
    case 1: r.op = value.left(25); return false;
    case 2: r.value = value.left(128); return false;
    default: break;
    }
    r.connector = value.left(25);
    const bool last = row == int(FILTERQ.size()) - 1;
    // A continuing connector on the last row appends a fresh DONE row. An ending connector on an
    // earlier row drops every row after it.
    if (last && !endsList(r.connector)) {
        FILTERQ.push_back({QString(), QString(), QString(), kDone});
        return true;
    }
    if (!last && endsList(r.connector))
        FILTERQ.erase(FILTERQ.begin() + row + 1, FILTERQ.end());
    return false;
}

void CFilterList::deleteRow(int row)
{
    if (row < 0 || row >= int(FILTERQ.size()))
        return;
    const QString connector = FILTERQ[size_t(row)].connector;
    FILTERQ.erase(FILTERQ.begin() + row);
    SAVED = false;
    // When the deleted row ended the list, its ending connector moves to the new last row.
    if (endsList(connector) && !FILTERQ.empty())
        FILTERQ.back().connector = connector;
}

// Takes dropped text of the form "column;value", cut to 128 characters, and removes the first
// ascending and first descending indicator. The column name is the trimmed text before the first
// ';'.
bool CFilterList::ONDROP(const QString &dropped)
{
    QString text = dropped.left(128);
    if (text.isEmpty())
        return false;
    const qsizetype asc = text.indexOf(ASCINDICATOR);
    if (!ASCINDICATOR.isEmpty() && asc >= 0)
        text.remove(asc, ASCINDICATOR.size());
    const qsizetype desc = text.indexOf(DESCINDICATOR);
    if (!DESCINDICATOR.isEmpty() && desc >= 0)
        text.remove(desc, DESCINDICATOR.size());
    const qsizetype semi = text.indexOf(QLatin1Char(';'));
    if (semi < 0)
        return false;
    const FilterColumn *col = column(text.left(semi).trimmed());
    if (!col)
        return false;
    QString value = text.mid(semi + 1);
    // A date or time dropped as a stored integer is shown through the column's picture, so the row
    // holds the text a user would type.
    if (col->type == kDate || col->type == kTime) {
        bool ok = false;
        const qint64 stored = value.trimmed().toLongLong(&ok);
        if (ok)
            value = vsk::formatPicture(vsk::ExprValue::integer(stored), col->picture.trimmed()).trimmed();
    }
    endWithDone();
    FILTERQ.push_back({col->name, DEFAULTOPEONDROP.isEmpty() ? QStringLiteral("Equal") : DEFAULTOPEONDROP, value.left(128), kDone});
    SAVED = false;
    return true;
}

// ---- Named queries

QString CFilterList::listSection() const
{
    // With APPNAME "App" and PROCNAME "Browse" this gives "App_Browse_QUERIES", and
    // querySection("Mine") gives "App_Browse_Mine". That is why a query may not be named
    // "QUERIES".
    return APPNAME.trimmed() + QLatin1Char('_') + PROCNAME.trimmed() + QStringLiteral("_QUERIES");
}

QString CFilterList::querySection(const QString &name) const
{
    return APPNAME.trimmed() + QLatin1Char('_') + PROCNAME.trimmed() + QLatin1Char('_') + name.trimmed();
}

QStringList CFilterList::queryNames() const
{
    QStringList names;
    if (!INIMGR)
        return names;
    // ENTRIES counts ENTRY_1 to ENTRY_n. Blank entries, which deleteQuery leaves behind, are
    // skipped, so names can have gaps in their numbering.
    const int n = INIMGR->FETCH(listSection(), QStringLiteral("ENTRIES"), 0);
    for (int i = 1; i <= n; ++i) {
        const QString name = INIMGR->FETCH(listSection(), entryKey(i)).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString CFilterList::nameError(const QString &name) const
{
    // The name is checked trimmed, and clashes with existing names are found case-insensitively.
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("Type a name for the query");
    // "QUERIES" would name the list's own section; the others break the settings file's lines.
    if (n.compare(QStringLiteral("QUERIES"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("\"QUERIES\" cannot be the name of a query");
    for (QChar c : {QLatin1Char('['), QLatin1Char(']'), QLatin1Char(';'), QLatin1Char('='), QLatin1Char('\n'), QLatin1Char('\r')})
        if (n.contains(c))
            return QStringLiteral("A query name cannot hold [ ] ; = or a line break");
    if (queryNames().contains(n, Qt::CaseInsensitive))
        return QStringLiteral("This Query name already exists!");
    return QString();
}

bool CFilterList::reportWrite(bool ok)
{
    // Returns its argument, so callers can return reportWrite(false) in one step.
    if (!ok)
        vsk::message(browserText("NotWritten", "The query could not be written to ") + (INIMGR ? INIMGR->fileName() : QString()),
                     browserText("ErrorCaption", "Error!"), vsk::Icon::Exclamation);
    return ok;
}

bool CFilterList::writeQuery(const QString &name)
{
    // Cleared first, so any failed write leaves the query marked unsaved.
    SAVED = false;
    if (!INIMGR)
        return reportWrite(false);
    const QString section = querySection(name);
    // A section whose ENTRIES reads 0 is taken as not yet listed, so the list's count grows by one
    // and ENTRY_n takes the name. A listed query is rewritten in place.
    if (INIMGR->FETCH(section, QStringLiteral("ENTRIES"), 0) == 0) {
        const int n = INIMGR->FETCH(listSection(), QStringLiteral("ENTRIES"), 0) + 1;
        if (!INIMGR->UPDATE(listSection(), QStringLiteral("ENTRIES"), n) || !INIMGR->UPDATE(listSection(), entryKey(n), name.trimmed()))
            return reportWrite(false);
    }
    QList<QStringList> rows;
    for (const FilterRow &r : FILTERQ)
        rows.append(QStringList{r.column, r.op, r.value, r.connector});
    if (!INIMGR->UPDATEQUEUE(section, rows))
        return reportWrite(false);
    SAVED = true;
    ISNEW = false;
    return true;
}

bool CFilterList::readQuery(const QString &name)
{
    if (!INIMGR)
        return false;
    // Stored rows are taken as they are, with missing cells left empty. Connectors are not checked
    // here; GENERATEFILTER later refuses a list that does not end.
    FILTERQ.clear();
    for (const QStringList &r : INIMGR->FETCHQUEUE(querySection(name))) {
        FilterRow row;
        row.column = r.value(0);
        row.op = r.value(1);
        row.value = r.value(2);
        row.connector = r.value(3);
        FILTERQ.push_back(row);
    }
    CURRENTQUERY = name.trimmed();
    SAVED = true;
    ISNEW = false;
    return true;
}

bool CFilterList::deleteQuery(const QString &name)
{
    if (!INIMGR)
        return reportWrite(false);
    const int n = INIMGR->FETCH(listSection(), QStringLiteral("ENTRIES"), 0);
    // Every matching ENTRY_n is blanked rather than renumbered, and ENTRIES keeps its count.
    for (int i = 1; i <= n; ++i)
        if (INIMGR->FETCH(listSection(), entryKey(i)).trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0
            && !INIMGR->UPDATE(listSection(), entryKey(i), QString()))
            return reportWrite(false);
    // The query's own section is then rewritten with no rows.
    if (!INIMGR->UPDATEQUEUE(querySection(name), {}))
        return reportWrite(false);
    if (CURRENTQUERY.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
        CURRENTQUERY.clear();
    return true;
}

QString CFilterList::ASKQUERYNAME()
{
    // A set hook replaces the modal dialog. An empty result means no name was given.
    if (askQueryName)
        return askQueryName(*this);
    QueryNameWindow window(*this, W);
    window.exec();
    return window.name();
}

bool CFilterList::SAVE()
{
    // An empty query is not saved and loses its current name.
    if (FILTERQ.empty()) {
        CURRENTQUERY.clear();
        return false;
    }
    if (!endsList(FILTERQ.back().connector)) {
        vsk::message(browserText("NotTerminated", "Query is not terminated by 'DONE' or '...) DONE'"),
                     browserText("ErrorCaption", "Error!"),
                     vsk::Icon::Exclamation);
        return false;
    }
    // A name is asked for only when the query has none yet.
    if (CURRENTQUERY.trimmed().isEmpty())
        CURRENTQUERY = ASKQUERYNAME().trimmed();
    if (CURRENTQUERY.isEmpty())
        return false;
    return writeQuery(CURRENTQUERY);
}

bool CFilterList::SAVEAS()
{
    if (FILTERQ.empty())
        return false;
    // The current name is kept when the dialog gives none. The dialog refuses existing names, so a
    // name taken from it never overwrites another query.
    const QString previous = CURRENTQUERY;
    const QString name = ASKQUERYNAME().trimmed();
    if (name.isEmpty()) {
        CURRENTQUERY = previous;
        return false;
    }
    CURRENTQUERY = name;
    return SAVE();
}

bool CFilterList::LOAD()
{
    // With no saved queries there is nothing to choose, so no dialog opens.
    if (queryNames().isEmpty())
        return false;
    QString name;
    if (chooseQuery) {
        name = chooseQuery(*this);
    } else {
        QueryListWindow window(*this, W);
        window.exec();
        name = window.chosen();
    }
    if (name.isEmpty())
        return false;
    return readQuery(name);
}

// ---------------------------------------------------------------------------------------------
// The two query windows

QueryNameWindow::QueryNameWindow(CFilterList &list, QWidget *parent) : QDialog(parent), m_list(list)
{
    setObjectName(QStringLiteral("Window"));
    setWindowTitle(QStringLiteral("Query Name"));
    auto *prompt = new QLabel(QStringLiteral("&Query Name:"), this);
    m_entry = new QLineEdit(this);
    // Limited to 50 characters.
    m_entry->setMaxLength(50);
    prompt->setBuddy(m_entry);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    layOutEntryDialog(this, prompt, m_entry, ok, cancel);
    resize(360, 90);
    connect(ok, &QPushButton::clicked, this, &QueryNameWindow::takeOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    closeOnCtrlF4(this);

    // Controls are registered under their names before translateWindow runs, so it can reach every
    // one of them.
    m_controls.setWindow(this);
    m_controls.add(prompt, QStringLiteral("?QueryName:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_entry, QStringLiteral("?QueryName"), vsk::CT_ENTRY);
    m_controls.add(ok, QStringLiteral("?OkButton"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("AskQueryName"), QStringLiteral("Window"));
}

// On a bad name the dialog stays open, with focus back in the entry.
void QueryNameWindow::takeOk()
{
    const QString name = m_entry->text().trimmed();
    const QString error = m_list.nameError(name);
    if (!error.isEmpty()) {
        vsk::message(error, browserText("ErrorCaption", "Error!"), vsk::Icon::Exclamation);
        m_entry->setFocus();
        return;
    }
    m_name = name;
    accept();
}

// The first name is preselected, and Delete is enabled only while the list has items.
QueryListWindow::QueryListWindow(CFilterList &list, QWidget *parent) : QDialog(parent), m_list(list)
{
    setObjectName(QStringLiteral("Window"));
    setWindowTitle(QStringLiteral("Query List"));
    auto *names = new QTreeWidget(this);
    names->setColumnCount(1);
    names->setHeaderLabels({QStringLiteral("Query Name")});
    names->setRootIsDecorated(false);
    for (const QString &n : list.queryNames())
        names->addTopLevelItem(new QTreeWidgetItem(QStringList{n}));
    if (names->topLevelItemCount() > 0)
        names->setCurrentItem(names->topLevelItem(0));
    auto *select = new QPushButton(QStringLiteral("Select"), this);
    select->setDefault(true);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_delete->setEnabled(names->topLevelItemCount() > 0);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(select);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(names, 1);
    layout->addLayout(buttons);
    resize(320, 260);
    m_tree = names;
    connect(select, &QPushButton::clicked, this, &QueryListWindow::takeSelect);
    connect(names, &QTreeWidget::itemDoubleClicked, this, &QueryListWindow::takeSelect);
    connect(m_delete, &QPushButton::clicked, this, &QueryListWindow::takeDelete);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    closeOnCtrlF4(this);

    m_controls.setWindow(this);
    m_controls.add(names, QStringLiteral("?List"), vsk::CT_LIST);
    m_controls.add(select, QStringLiteral("?SelectButton"), vsk::CT_BUTTON);
    m_controls.add(m_delete, QStringLiteral("?DeleteButton"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("LoadQuery"), QStringLiteral("Window"));
}

void QueryListWindow::takeSelect()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    m_chosen = item->text(0);
    accept();
}

// The item leaves the list only after the user confirms and deleteQuery succeeds.
void QueryListWindow::takeDelete()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    if (vsk::message(browserText("ConfirmDelete", "Ok to delete this query?"),
                     browserText("ConfirmCaption", "Please confirm!"), vsk::Icon::Question,
                     vsk::BUTTON_YES | vsk::BUTTON_NO)
        != vsk::BUTTON_YES)
        return;
    if (!m_list.deleteQuery(item->text(0)))
        return;
    delete item;
    m_delete->setEnabled(m_tree->topLevelItemCount() > 0);
}
