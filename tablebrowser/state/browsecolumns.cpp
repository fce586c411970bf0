/*
 * Turns the table's record fields into browse-list columns. buildColumns walks RecordFieldQ, skips
 * groups and overlaid fields, and stops at maxColumns. For each field it looks up the dictionary
 * definition through fieldDefRefs (lower-case label to a 1-based SEQNO in fieldDefs), copies
 * picture, dimensions and name from that definition back into the record row, and chooses
 * alignment from the picture's kind. Each field yields a ColumnFormat filled through
 * SetColumnProperty, a COLUMNNAMEQTYPE row added to columns, and a BuiltColumn. When the settings
 * remember the column's label, they supply its width, hidden state and find/replace values.
 * BuildColumnFormat turns a ColumnFormat into the list's format text.
 */
#include "tablebrowser/state/browsecolumns.h"
#include "tablebrowser/runtime/browseroutines.h"

#include "tablebrowser/runtime/prorecordeditclass.h"

#include "datalib/protaalclass.h"
#include "expr/exprvalue.h"
#include "expr/picture.h"
#include "messages/messages.h"
#include "storage/dates.h"

// Numeric properties read the value with toInt, so blank or non-numeric text gives 0 or false.
// Left, Right and Centre ignore the value.
void SetColumnProperty(ColumnFormat &f, ColumnProperty property, const QString &value)
{
    switch (property) {
    case ColumnProperty::Width: f.WIDTH = value.toInt(); break;
    case ColumnProperty::Header: f.HEADER = value; break;
    case ColumnProperty::Picture: f.PICTURE = value; break;
    case ColumnProperty::Fixed: f.FIXED = value.toInt() != 0; break;
    case ColumnProperty::Underline: f.UNDERLINE = value.toInt() != 0; break;
    case ColumnProperty::Indent: f.INDENT = value.toInt(); break;
    case ColumnProperty::Left: f.JUSTIFY = QStringLiteral("L"); break;
    case ColumnProperty::Right: f.JUSTIFY = QStringLiteral("R"); break;
    case ColumnProperty::Centre: f.JUSTIFY = QStringLiteral("C"); break;
    case ColumnProperty::HeaderJustify:
    case ColumnProperty::HeaderIndent: break; // the format carries no header alignment
    }
}

// Order is width, justification, indent, "|", "_", "F", "M", header and picture. WIDTH 80, "R",
// INDENT 2, underline, fixed, header "Name" and picture "@n10" give "80R(2)|_FM~Name~@n10@".
QString BuildColumnFormat(const ColumnFormat &f)
{
    QString s = QString::number(f.WIDTH);
    if (!f.JUSTIFY.trimmed().isEmpty())
        s += f.JUSTIFY.trimmed();
    if (f.INDENT != 0)
        s += QStringLiteral("(%1)").arg(f.INDENT);
    s += QLatin1Char('|');
    if (f.UNDERLINE)
        s += QLatin1Char('_');
    if (f.FIXED)
        s += QLatin1Char('F');
    s += QLatin1Char('M');
    if (!f.HEADER.trimmed().isEmpty())
        s += QLatin1Char('~') + f.HEADER.trimmed() + QLatin1Char('~');
    if (!f.PICTURE.trimmed().isEmpty())
        s += f.PICTURE.trimmed() + QLatin1Char('@');
    return s;
}

// Compared in lower case, so "@N" counts as "@n". "@n10.2" keeps only listed characters and gives
// false, while "@n$10.2" gives true because of "$". Any picture not starting with @p, @t, @d or
// @n, such as "@s20", gives false.
bool picturesFormat(const QString &picture)
{
    const QString p = picture.trimmed().toLower();
    if (p.startsWith(QLatin1String("@p")) || p.startsWith(QLatin1String("@t")) || p.startsWith(QLatin1String("@d")))
        return true;
    if (!p.startsWith(QLatin1String("@n")))
        return false;
    const QString plain = QStringLiteral("0123456789-_.*`b");
    for (qsizetype i = 2; i < p.size(); ++i)
        if (!plain.contains(p[i]))
            return true;
    return false;
}

// "AMOUNT[2,3]" becomes "AMOUNT_2_3 ", with the "]" turned into a trailing blank. A name without
// "[" is returned unchanged.
QString exportFieldName(const QString &name)
{
    const qsizetype from = name.indexOf(QLatin1Char('['));
    if (from < 0)
        return name;
    QString tail = name.mid(from);
    tail.replace(QLatin1Char('['), QLatin1Char('_')).replace(QLatin1Char(','), QLatin1Char('_')).replace(QLatin1Char(']'), QLatin1Char(' '));
    return name.left(from) + tail;
}

namespace {

// "@s30" measures 30 X's and "@s100" is capped to columnWidth X's (60 by default); a count that is
// not a number also uses columnWidth. Dates and times measure one fixed value run through the
// picture. Anything else measures 32 nines through the picture, or the bare nines when the picture
// is blank.
int dataWidth(const ColumnBuildInput &in, const QString &picture)
{
    const QString p = picture.trimmed();
    const QString head = p.left(2).toLower();
    if (head == QLatin1String("@s")) {
        bool ok = false;
        int n = p.mid(2).section(QLatin1Char('.'), 0, 0).toInt(&ok);
        if (!ok)
            n = in.columnWidth;
        return in.textWidth(QString(std::min(n, in.columnWidth), QLatin1Char('X')));
    }
    if (head == QLatin1String("@d"))
        return in.textWidth(vsk::formatPicture(vsk::ExprValue::integer(vsk::dayNumber(2099, 12, 31)), p));
    if (head == QLatin1String("@t"))
        return in.textWidth(vsk::formatPicture(vsk::ExprValue::integer(23 * 360000 + 59 * 6000 + 59 * 100 + 1), p));
    const QString nines(32, QLatin1Char('9'));
    return in.textWidth(p.isEmpty() ? nines : vsk::formatPicture(vsk::ExprValue::text(nines), p));
}

// Exact, case-sensitive match on the column label, and the first match wins. Without a settings
// queue, nothing is remembered.
const SETTINGSQTYPE *remembered(const SettingsQ *settings, const QString &name)
{
    if (!settings)
        return nullptr;
    for (const SETTINGSQTYPE &s : settings->rows())
        if (s.COLNAME.str() == name)
            return &s;
    return nullptr;
}

constexpr NamedTexts browserText{"KDL01", "Browse"};

} // namespace

ColumnBuildResult buildColumns(const ColumnBuildInput &in, ColumnNameQ &columns)
{
    ColumnBuildResult result;
    columns.free();
    RecordFieldQ &rf = *in.recordFields;
    int n = 0;
    for (qsizetype i = 0; i < rf.count(); ++i) {
        RECORDFIELDQTYPE &row = rf[i];
        ColumnFormat format;
        if (row.ISGROUP || row.ISOVER != 0)
            continue;
        // Tested before ++n, so exactly maxColumns columns are made and the next visible field
        // stops the loop. The warning's first number is the full row count, groups included.
        if (n == in.maxColumns) {
            result.truncated = true;
            if (in.columnWarning)
                vsk::message(browserText("TooManyColumns", "No of columns in table: %1|Maximum no of columns to view: %2||Increase number of columns in global extension")
                                 .arg(rf.count())
                                 .arg(in.maxColumns),
                             browserText("TooManyColumnsCaption", "Cannot display all columns"), vsk::Icon::Exclamation);
            break;
        }
        ++n;
        QString header = row.FIELDNAME.str();
        const FIELDDEFQTYPE *def = nullptr;
        // A label found with an out-of-range SEQNO still ends the search, leaving the field
        // without a definition.
        if (in.fieldDefs && !in.fieldDefs->isEmpty() && in.fieldDefRefs) {
            const QString key = row.FIELDLABEL.str().toLower();
            for (const FIELDDEFREFQTYPE &ref : in.fieldDefRefs->rows())
                if (ref.FIELDLABEL.str() == key) {
                    if (ref.SEQNO >= 1 && ref.SEQNO <= in.fieldDefs->count())
                        def = &(*in.fieldDefs)[ref.SEQNO - 1];
                    break;
                }
        }
        // The record row itself is rewritten here, so later readers of RecordFieldQ see the
        // dictionary's picture, dimensions and name.
        if (def) {
            row.FIELDPICTURE = def->FIELDPICTURE.str();
            row.DIM1 = def->DIM1;
            row.DIM2 = def->DIM2;
            row.DIM3 = def->DIM3;
            row.DIM4 = def->DIM4;
            header = def->FIELDNAME.str();
            // An array element of two or more dimensions gets its trimmed name plus the element
            // suffix built from DIMNO, and the header follows that name.
            if (row.NOOFDIMS < 2) {
                row.FIELDNAME = header;
            } else {
                row.FIELDNAME = header.trimmed()
                                + PRORECORDEDITCLASS::DIMSFROMDIMNO(row.DIMNO, def->DIM1, def->DIM2, def->DIM3, def->DIM4);
                header = row.FIELDNAME.str();
            }
            SetColumnProperty(format, ColumnProperty::Picture, def->FIELDPICTURE.str());
            // Numbers align right and dates and times are centred, both with an indent of 2 for
            // non-centred columns. Any other picture aligns left. A field without a definition
            // keeps a blank justification and no picture.
            const QString head = def->FIELDPICTURE.str().trimmed().left(2).toLower();
            if (head == QLatin1String("@n")) {
                SetColumnProperty(format, ColumnProperty::Right);
                SetColumnProperty(format, ColumnProperty::Indent, QStringLiteral("2"));
            } else if (head == QLatin1String("@d") || head == QLatin1String("@t")) {
                SetColumnProperty(format, ColumnProperty::Centre);
            } else {
                SetColumnProperty(format, ColumnProperty::Left);
                SetColumnProperty(format, ColumnProperty::Indent, QStringLiteral("2"));
            }
        }
        SetColumnProperty(format, ColumnProperty::Width, QString::number(in.columnWidth));
        SetColumnProperty(format, ColumnProperty::Header, header.trimmed());
        if (in.gridOn)
            SetColumnProperty(format, ColumnProperty::Underline, QStringLiteral("1"));
        // Only the first built column is fixed.
        if (n == 1)
            SetColumnProperty(format, ColumnProperty::Fixed, QStringLiteral("1"));
        const int headerWidth = in.textWidth(header.trimmed());
        const int data = def ? dataWidth(in, row.FIELDPICTURE.str()) : 0;

        COLUMNNAMEQTYPE col;
        col.COLFIELDNO = int32_t(i + 1);
        // n counts built columns from 1, while COLFIELDNO is the record row plus 1. A group in row
        // 0 makes the first column "F0001" with COLFIELDNO 2.
        col.QUEUECOLNAME = QStringLiteral("F%1").arg(n, 4, 10, QLatin1Char('0'));
        col.RECORDCOLNAME = row.FIELDLABEL.str();
        col.RECORDFIELDNAME = row.FIELDNAME.str();
        col.EXPORTFIELDNAME = exportFieldName(row.FIELDNAME.str());
        col.FIELDPICTURE = row.FIELDPICTURE.str();
        col.FORMATCOL = picturesFormat(row.FIELDPICTURE.str()) ? 1 : 0;
        result.formattedColumns += col.FORMATCOL;
        // 13 is added to the wider of data and header: a data width of 70 and a header of 40 give
        // 83.
        col.DEFAULTWIDTH = std::max(data, headerWidth) + 13;
        const SETTINGSQTYPE *kept = remembered(in.settings, col.RECORDCOLNAME.str());
        if (kept) {
            // A remembered width of 0 means the column is hidden, and it opens with that width of
            // 0. Export formatting is taken only for columns whose picture formats.
            col.HIDECOL = kept->COLWIDTH == 0 ? 1 : 0;
            col.REPLACE = kept->COLREPLACE;
            col.FINDTYPE = kept->COLFINDTYPE;
            col.FINDCASE = kept->COLFINDCASE;
            col.FINDSTRING = kept->COLFINDSTRING.str();
            col.REPLACESTRING = kept->COLREPLACESTRING.str();
            if (col.FORMATCOL)
                col.FORMATFOREXPORT = kept->COLFORMAT;
        }
        columns.add(col);
        // This replaces the columnWidth set earlier: a remembered width wins, otherwise the
        // computed default is used.
        format.WIDTH = kept ? kept->COLWIDTH : col.DEFAULTWIDTH;
        result.columns.push_back({int(i), format, col.HIDECOL != 0});
    }
    return result;
}
