/*
 * Sets up a browse and keeps track of the browses related to it. INIT records the table, key and
 * helper objects, then derives the file prefix, the key's sort string and the CSV separator.
 * ADDRELATEDBROWSER builds a filter expression from paired key-field lists. It keeps the related
 * entries ordered by relation type and file name, which relatedMenuText turns into menu text.
 * fieldLabel, FIELDTYPE and the extract helpers translate between field numbers, "PREFIX:Name"
 * labels and the field definition queue. BrowseSession::abort closes a session's windows newest
 * first once each has left editing.
 */
#include "tablebrowser/runtime/probrowseclass.h"

#include "classlib/relationmanager.h"
#include "datalib/proqclass.h"
#include "messages/messages.h"
#include "storage/table.h"
#include "tablebrowser/runtime/proattributeclass.h"

#include <QLocale>
#include <QWidget>
#include <QtDebug>

void addToBrowserList(BrowserListQ &list, const QString &label, PROBROWSECLASS *browser)
{
    // lower_bound keeps the list sorted by label and puts a new entry before any with the same
    // label.
    auto at = std::lower_bound(list.begin(), list.end(), label,
                               [](const BROWSERLISTQTYPE &r, const QString &l) { return r.BROWSERFILENAME < l; });
    list.insert(at, {label, browser});
}

bool BrowseSession::abort()
{
    // Windows are asked newest first, and only those with a leaveEditing() method are asked; null
    // entries count as willing. The first refusal stops the abort before anything is closed. Once
    // aborted is set, a repeat call skips the questions and only closes.
    if (!aborted)
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            bool left = true;
            if (*it && (*it)->metaObject()->indexOfMethod("leaveEditing()") >= 0)
                QMetaObject::invokeMethod(*it, "leaveEditing", Qt::DirectConnection, Q_RETURN_ARG(bool, left));
            if (!left)
                return false;
        }
    aborted = true;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (*it)
            (*it)->close();
    return true;
}

PROBROWSECLASS::PROBROWSECLASS() : RELATEDBROWSERQ(std::make_unique<std::vector<RELATEDBROWSERQTYPE>>())
{
    // The system's list separator: ";" where the decimal point is ",".
    const QString separator = QLocale::system().decimalPoint() == QLatin1String(",") ? QStringLiteral(";") : QStringLiteral(",");
    // Capped at three characters, the same cap INIT applies to a separator taken from the
    // attributes.
    CSVSEPARATOR = separator.left(3);
}

PROBROWSECLASS::~PROBROWSECLASS()
{
    if (RELATEDBROWSERQ)
        RELATEDBROWSERQ->clear();
    RELATEDBROWSERQ.reset();
}

QString PROBROWSECLASS::fieldLabel(int field) const
{
    // A missing view or an out-of-range field number gives an empty label.
    if (!BROWSEVIEW || field < 0 || field >= int(BROWSEVIEW->def().fields.size()))
        return QString();
    const vsk::FieldDef &f = BROWSEVIEW->def().fields[size_t(field)];
    const QString name = f.label.isEmpty() ? f.name : f.label;
    // FILEPREFIX wins over the definition's own prefix; either gives labels such as "CUS:Name".
    const QString prefix = FILEPREFIX.isEmpty() ? BROWSEVIEW->def().prefix : FILEPREFIX;
    return prefix.isEmpty() ? name : prefix + QLatin1Char(':') + name;
}

void PROBROWSECLASS::INIT(const QString &fileLabel, vsk::RELATIONMANAGER *relationManager, vsk::Table *view, int key,
                          int locatorField, FieldDefQ *fieldDefQ, const QString &filePrefix, BrowserListQ *browserListQ,
                          PROATTRIBUTECLASS *attribute, vsk::INICLASS *iniManager, vsk::ERRORCLASS *errorManager)
{
    FILELABEL = fileLabel;
    BROWSERELATIONMANAGER = relationManager;
    BROWSEVIEW = view;
    FILERECORD = view ? view->record() : nullptr;
    BROWSEKEY = key;
    FIELDDEFQ = fieldDefQ;
    BROWSERLISTQ = browserListQ;
    BROWSEATTRIBUTE = attribute;
    INIMGR = iniManager;
    ERRORMGR = errorManager;
    LOCATORFIELD = locatorField;
    FILEPREFIX = filePrefix.trimmed();
    // 1 only for a key number that is in range and marked primary.
    ISPRIMARYKEY = view && key >= 0 && key < int(view->def().keys.size()) && view->def().keys[size_t(key)].primary ? 1 : 0;
    KEYSORTCOMPONENTS.clear();
    if (FIELDDEFQ)
        for (FIELDDEFQTYPE &row : *FIELDDEFQ) {
            const QString ext = row.EXTERNALNAME.str();
            // The external name is cut at the first '|' after its first character, so "Cust|extra"
            // becomes "Cust". This edits the caller's FIELDDEFQ in place.
            const qsizetype bar = ext.indexOf(QLatin1Char('|'), 1);
            if (!ext.trimmed().isEmpty() && bar > 0)
                row.EXTERNALNAME = ext.left(bar);
        }
    if (FILEPREFIX.isEmpty() && view) {
        // The prefix of the first field label that carries one.
        for (int i = 0; i < int(view->def().fields.size()); ++i) {
            // Stops at the first field with no name; a colon at position 1 or later marks the
            // prefix, so "CUS:Name" gives "CUS".
            const QString name = vsk::RecordRef(view->def(), view->record()).name(i);
            if (name.isEmpty())
                break;
            const qsizetype colon = name.indexOf(QLatin1Char(':'), 1);
            if (colon > 0) {
                FILEPREFIX = name.left(colon);
                break;
            }
        }
        if (FILEPREFIX.isEmpty())
            vsk::message(QStringLiteral("Cannot extract prefix for:|") + view->name(), QStringLiteral("Prefix unknown"),
                         vsk::Icon::Exclamation);
    }
    // Builds the key's sort string from its fields in key order, such as "+CUS:Id,+CUS:Date".
    if (view && key >= 0 && key < int(view->def().keys.size())) {
        QStringList parts;
        for (int f : view->def().keys[size_t(key)].fields)
            parts << QStringLiteral("+") + fieldLabel(f);
        KEYSORTCOMPONENTS = parts.join(QLatin1Char(','));
    }
    if (DEBUGON && FIELDDEFQ) {
        PROQCLASS util;
        util.VIEW(*FIELDDEFQ, QStringLiteral("Init SELF.FieldDefQ"));
    }
    if (BROWSEATTRIBUTE) {
        // An attribute replaces the locale's separator only when it is not blank.
        const QString separator = BROWSEATTRIBUTE->VALUE(QStringLiteral("CSVSeparator")).left(3);
        if (!separator.trimmed().isEmpty())
            CSVSEPARATOR = separator;
    }
    // A blank separator would spoil the export, so it is reported and replaced by a comma.
    if (CSVSEPARATOR.trimmed().isEmpty()) {
        vsk::message(QStringLiteral("Blank SELF.CSVSeparator"), QStringLiteral("Init"), vsk::Icon::Exclamation);
        CSVSEPARATOR = QStringLiteral(",");
    }
}

void PROBROWSECLASS::ADDRELATEDBROWSER(const QString &relatedFileName, const QString &fileRelationType,
                                       const QString &fileKeyField, const QString &fileKeyFieldLink, int fileKey,
                                       int keyField, int relationKey, int locatorField, PROBROWSECLASS *browser)
{
    RELATEDBROWSERQTYPE row;
    row.RELATEDFILENAME = relatedFileName;
    row.FILERELATIONTYPE = fileRelationType.left(6);
    row.FILEKEYFIELD = fileKeyField;
    row.FILEKEYFIELDLINK = fileKeyFieldLink;
    row.FILEKEY = fileKey;
    row.KEYFIELD = keyField;
    row.RELATIONKEY = relationKey;
    row.LOCATORFIELD = locatorField;
    row.BROWSER = browser;
    const vsk::Table *related = browser ? browser->BROWSEVIEW : nullptr;
    // Case is ignored only when the related browse's relation key is valid and marked no-case;
    // without a related browse, comparisons are exact.
    const bool noCase = related && relationKey >= 0 && relationKey < int(related->def().keys.size())
                        && related->def().keys[size_t(relationKey)].noCase;
    TextQ ours, links;
    EXTRACTFIELDTOQ(fileKeyField, QStringLiteral(","), ours);
    EXTRACTFIELDTOQ(fileKeyFieldLink, QStringLiteral(","), links);
    QStringList conditions;
    // Our fields and the link fields are paired by position. With "CUS:Id,CUS:Name" against
    // "ORD:CustId,ORD:CustName", no-case, and Name typed STRING, the filter reads "ORD:CustId =
    // CUS:Id AND UPPER(ORD:CustName) = UPPER(CUS:Name)".
    for (qsizetype n = 0; n < ours.count(); ++n) {
        const QString mine = ours[n].TEXT.str().trimmed();
        const QString theirs = n < links.count() ? links[n].TEXT.str().trimmed() : QString();
        const QString type = FIELDTYPE(mine);
        const bool text = type == QLatin1String("STRING") || type == QLatin1String("CSTRING")
                          || type == QLatin1String("PSTRING") || type == QLatin1String("GROUP");
        conditions << (text && noCase ? QStringLiteral("UPPER(%1) = UPPER(%2)").arg(theirs, mine)
                                      : QStringLiteral("%1 = %2").arg(theirs, mine))
                          .left(256);
    }
    row.FILTER = conditions.join(QStringLiteral(" AND ")).left(1024);
    auto &q = *RELATEDBROWSERQ;
    // upper_bound puts an entry after others with the same type and name. Ordering by type first
    // groups the entries for relatedMenuText.
    auto at = std::upper_bound(q.begin(), q.end(), row, [](const RELATEDBROWSERQTYPE &a, const RELATEDBROWSERQTYPE &b) {
        return std::tie(a.FILERELATIONTYPE, a.RELATEDFILENAME) < std::tie(b.FILERELATIONTYPE, b.RELATEDFILENAME);
    });
    q.insert(at, row);
}

void PROBROWSECLASS::EXTRACTFIELDTOQ(const QString &text, const QString &delimiter, TextQ &q)
{
    q.free();
    QString t = text;
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    const qsizetype length = t.size();
    const qsizetype d = delimiter.size();
    auto add = [&](const QString &element) {
        q.clearBuffer();
        q.rec.TEXT = element;
        q.add();
    };
    // With no delimiter the whole text is one element, and empty text gives none.
    if (d == 0) {
        if (length > 0)
            add(t);
        return;
    }
    qsizetype p = 0;
    while (p < length) {
        const qsizetype f = t.indexOf(delimiter, p);
        if (f < 0) {
            add(t.mid(p));
            break;
        }
        add(t.mid(p, f - p));
        p = f + d;
        // A trailing delimiter yields a final empty element: "a,b," gives "a", "b" and "". A
        // leading one gives a first empty element: ",a" gives "" and "a".
        if (p == length) {
            add(QString());
            break;
        }
    }
}

void PROBROWSECLASS::EXTRACTKEYCOMPONENTSTOQ(int key, TextQ &q)
{
    q.free();
    if (!BROWSEVIEW || key < 0 || key >= int(BROWSEVIEW->def().keys.size()))
        return;
    // One row per field of the key, in key order, each holding that field's label.
    for (int f : BROWSEVIEW->def().keys[size_t(key)].fields) {
        q.clearBuffer();
        q.rec.TEXT = fieldLabel(f);
        q.add();
    }
}

uint8_t PROBROWSECLASS::KEYCOMPONENTSISINKEY(int key1, int key2)
{
    TextQ a, b;
    EXTRACTKEYCOMPONENTSTOQ(key1, a);
    EXTRACTKEYCOMPONENTSTOQ(key2, b);
    // 1 as soon as any label appears in both keys; an invalid key number gives an empty list and
    // so 0.
    for (const TEXTQTYPE &x : a.rows())
        for (const TEXTQTYPE &y : b.rows())
            if (x.TEXT.str().trimmed() == y.TEXT.str().trimmed())
                return 1;
    return 0;
}

QString PROBROWSECLASS::FIELDTYPE(const QString &fieldName)
{
    QString result;
    if (FIELDDEFQ) {
        // "PREFIX:NAME" or the external name, without regard to case; asked once per field at
        // every open of a browse, so nothing is built per row.
        const QStringView name = QStringView(fieldName).trimmed();
        const QStringView prefix = QStringView(FILEPREFIX);
        // The prefix must match without regard to case, be followed by ':' and have a name after
        // it: "cus:name" with FILEPREFIX "CUS" matches the field named "Name".
        const bool prefixed = name.size() > prefix.size() && name.startsWith(prefix, Qt::CaseInsensitive)
                              && name[prefix.size()] == QLatin1Char(':');
        const QStringView bare = prefixed ? name.mid(prefix.size() + 1) : QStringView();
        for (const FIELDDEFQTYPE &row : FIELDDEFQ->rows()) {
            const QStringView external = QStringView(row.EXTERNALNAME.str()).trimmed();
            // The first row whose plain name or external name matches wins; no match gives an
            // empty type.
            if ((prefixed && bare.compare(QStringView(row.FIELDNAME.str()).trimmed(), Qt::CaseInsensitive) == 0)
                || (!external.isEmpty() && name.compare(external, Qt::CaseInsensitive) == 0)) {
                result = row.FIELDTYPE.str().trimmed();
                break;
            }
        }
    }
    if (DEBUGON && FIELDDEFQ) {
        PROQCLASS util;
        util.VIEW(*FIELDDEFQ, QStringLiteral("FieldName: %1 FieldType: %2").arg(fieldName.trimmed(), result));
    }
    return result;
}

void PROBROWSECLASS::DEBUGOUTPUT(const QString &where, const QString &what)
{
    if (!DEBUGOUTPUTON)
        return;
    // The line is capped at 1024 characters.
    const QString line = QStringLiteral("ProBrowseClass, %1, %2, %3")
                             .arg(where.trimmed(), BROWSEVIEW ? BROWSEVIEW->name().trimmed() : QString(), what.trimmed())
                             .left(1024);
    qDebug().noquote() << line;
}

QString PROBROWSECLASS::relatedMenuText() const
{
    QStringList items;
    QChar previous;
    for (const RELATEDBROWSERQTYPE &r : *RELATEDBROWSERQ) {
        const QChar kind = r.FILERELATIONTYPE.isEmpty() ? QChar() : r.FILERELATIONTYPE[0];
        // A "-" separator goes between runs whose relation type starts with a different character.
        // The list is sorted by type, so each kind forms one run. A type starting with '1' gets
        // "<-->>" and any other "<<-->".
        if (!items.isEmpty() && kind != previous)
            items << QStringLiteral("-");
        previous = kind;
        items << (kind == QLatin1Char('1') ? QStringLiteral("<-->>") : QStringLiteral("<<-->")) + QStringLiteral("  ")
                     + r.RELATEDFILENAME.trimmed();
    }
    return items.join(QLatin1Char('|')).left(1024);
}

void PROBROWSECLASS::BROWSE(const QString &filter, int key, int locatorField, int keyField)
{
    browseHeld(filter, key, locatorField, keyField, {});
}
