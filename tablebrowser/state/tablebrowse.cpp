/*
 * Builds and runs one browse window's state. The constructor fills the record's field rows, a
 * label-sorted list of field-definition references, the filter editor's tokens and the filter
 * method. open() opens the relations, starts the browse, sets the order, learns the count and
 * checks the given filter; close() saves the settings, stops the count, writes the count back to
 * the owner and tears the browse down only if open() succeeded. relatedArguments() turns the
 * highlighted record's linking fields into a filter and leading key values for a related browse.
 */
#include "tablebrowser/state/tablebrowse.h"

#include "classlib/relationmanager.h"
#include "datalib/proqclass.h"
#include "expr/picture.h"
#include "expr/recordbinding.h"
#include "storage/record.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/runtime/prorecordeditclass.h"

#include <algorithm>

namespace {

// A non-text value is used trimmed, and a blank one becomes 0; a text value is quoted with each
// single quote doubled, so O'Neil gives 'O''Neil'.
QString literal(const vsk::FieldDef &f, const QString &value)
{
    if (!f.isText())
        return value.trimmed().isEmpty() ? QStringLiteral("0") : value.trimmed();
    QString v = value;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// "R03:PlekNo" to the field's number in def; -1 when it is not one of def's.
int fieldOfLabel(const vsk::TableDef &def, const QString &label)
{
    QString name = label.trimmed();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    // A label without a colon is looked up as a bare field name; a prefix other than def's,
    // compared case-insensitively, gives -1 before any lookup.
    if (colon >= 0) {
        if (name.left(colon).compare(def.prefix, Qt::CaseInsensitive) != 0)
            return -1;
        name = name.mid(colon + 1);
    }
    return def.fieldIndex(name);
}

} // namespace

// The given key and locator field are used only when both are 0 or more; otherwise both come from
// the owner, so key 2 with locatorField -1 takes the owner's BROWSEKEY and LOCATORFIELD. m_view
// refers to m_count and m_dictionary, which are declared before it and so already built.
TableBrowse::TableBrowse(PROBROWSECLASS &owner, const QString &filter, int key, int locatorField,
                         const std::vector<vsk::BrowseCell> &fixedKey)
    : m_owner(owner),
      m_browse(std::make_unique<vsk::BROWSECLASS>(*owner.CONTEXT, *owner.BROWSERELATIONMANAGER->Me(), owner.BROWSERELATIONMANAGER)),
      m_locatorField(key >= 0 && locatorField >= 0 ? locatorField : owner.LOCATORFIELD),
      m_view(owner, *m_browse, m_count, m_dictionary, key >= 0 && locatorField >= 0 ? key : owner.BROWSEKEY, filter, fixedKey),
      m_info(*this)
{
    // A blank separator from the owner falls back to a comma.
    m_csvSeparator = owner.CSVSEPARATOR.trimmed().isEmpty() ? QStringLiteral(",") : owner.CSVSEPARATOR;
    // A remembered count of 0 leaves the count unknown.
    m_count.remember(owner.NUMBEROFRECORDS, owner.FILESIZE);

    PRORECORDEDITCLASS editor;
    editor.BUILDRECORDFIELDQ(table().def(), m_recordFields, m_fieldRefs);
    // ISSTRINGFIELD is 1 only for STRING, CSTRING, PSTRING and GROUP types, else 0.
    for (RECORDFIELDQTYPE &row : m_recordFields) {
        row.FIELDTYPE = owner.FIELDTYPE(row.FIELDLABEL.str());
        const QString t = row.FIELDTYPE.str();
        row.ISSTRINGFIELD = t == QLatin1String("STRING") || t == QLatin1String("CSTRING") || t == QLatin1String("PSTRING")
                                    || t == QLatin1String("GROUP")
                                ? 1
                                : 0;
    }
    if (owner.DEBUGON) {
        PROQCLASS util;
        util.VIEW(m_recordFields, QStringLiteral("RecordFieldQ"));
        util.VIEW(m_fieldRefs, QStringLiteral("FieldRefQ"));
    }
    // The field definitions by label, and a token per field for the filter editor.
    if (owner.FIELDDEFQ && owner.FIELDDEFQ->count() > 0) {
        if (owner.DEBUGON) {
            PROQCLASS util;
            util.VIEW(*owner.FIELDDEFQ, QStringLiteral("Before Loop - FieldDefQ"));
        }
        for (qsizetype i = 0; i < owner.FIELDDEFQ->count(); ++i) {
            const FIELDDEFQTYPE &d = (*owner.FIELDDEFQ)[i];
            FIELDDEFREFQTYPE ref;
            // The label is the trimmed, lowercased external name, or prefix:fieldname lowercased
            // when there is none.
            ref.FIELDLABEL = d.EXTERNALNAME.str().trimmed().isEmpty()
                                 ? (owner.FILEPREFIX + QLatin1Char(':') + d.FIELDNAME.str()).toLower()
                                 : d.EXTERNALNAME.str().trimmed().toLower();
            // SEQNO is the definition's 1-based place in FIELDDEFQ.
            ref.SEQNO = int32_t(i + 1);
            ref.FIELDPICTURE = d.FIELDPICTURE.str();
            // A linear scan finds the first label not less than the new one, keeping
            // m_fieldDefRefs sorted ascending; a duplicate label is inserted before its equals.
            qsizetype at = 0;
            while (at < m_fieldDefRefs.count() && m_fieldDefRefs[at].FIELDLABEL.str() < ref.FIELDLABEL.str())
                ++at;
            // The row is set in the buffer, then inserted at the found place.
            m_fieldDefRefs.rec = ref;
            m_fieldDefRefs.insert(at);
            m_dictionary.ADDTOKEN(d.FIELDNAME.str(), owner.FILEPREFIX + QLatin1Char(':') + d.FIELDNAME.str());
        }
        if (owner.DEBUGON) {
            PROQCLASS util;
            util.VIEW(m_fieldDefRefs, QStringLiteral("After Loop - FieldDefRefQ"));
        }
    }
    m_dictionary.ENABLETEXTHISTORY = 1;
    if (owner.BROWSEATTRIBUTE) {
        bool ok = false;
        // A non-numeric FilterMethod gives method 1; without BROWSEATTRIBUTE the default of 1
        // stays.
        const int method = owner.BROWSEATTRIBUTE->VALUE(QStringLiteral("FilterMethod")).toInt(&ok);
        m_filterMethod = ok ? method : 1;
    }
}

TableBrowse::~TableBrowse()
{
    m_count.stop();
}

bool TableBrowse::countRecords()
{
    return m_count.countNow(table());
}

void TableBrowse::startCount(std::function<void()> arrived)
{
    m_count.start(table(), std::move(arrived));
}

void TableBrowse::recount(std::function<void()> arrived)
{
    m_count.recount(table(), std::move(arrived));
}

bool TableBrowse::open()
{
    // Any level but Level_Benign refuses the open and leaves m_opened false, so close() skips KILL
    // and the relations' CLOSE.
    if (m_owner.BROWSERELATIONMANAGER->OPEN() != vsk::Level_Benign)
        return false;
    m_opened = true;
    m_settingsFile.load(table().name(), m_owner.FILELABEL);
    m_browse->INIT();
    m_view.addOrder();
    // Counting a large table reads it whole: only whether it is small enough to be read whole
    // is learnt here. A larger one is counted on a worker once its first rows are read
    // (startCount); until then the count the object remembers, if any, stands.
    m_count.open(table(), m_owner.FILELOADEDMAX);
    // Kept for givenFilterRefusal(); empty when the given filter holds.
    m_givenFilterRefusal = m_view.checkGivenFilter();
    return true;
}

void TableBrowse::close(const std::vector<int> &columnWidths, const QRect &geometry, bool maximized)
{
    m_settingsFile.save(m_columns, columnWidths, geometry, maximized);
    m_count.stop();
    // An unknown count is written back as 0, which remember() takes as no count next time.
    m_owner.NUMBEROFRECORDS = m_count.known() ? m_count.records() : 0;
    m_owner.FILESIZE = m_count.fileSize();
    if (m_opened) {
        m_owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("Before ThisRelationManager.Close ThisWindow.Kill"));
        m_browse->KILL();
        m_owner.BROWSERELATIONMANAGER->CLOSE();
        m_owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("After ThisRelationManager.Close ThisWindow.Kill"));
        m_owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("After SortHeader.Kill() ThisWindow.Kill"));
        m_opened = false;
    }
    // The worker's kept connection goes with the browse (once a build still running is done).
    m_view.dropConnection();
}

void TableBrowse::buildColumns(const std::function<int(const QString &)> &textWidth)
{
    ColumnBuildInput in;
    in.recordFields = &m_recordFields;
    in.fieldDefs = m_owner.FIELDDEFQ;
    in.fieldDefRefs = &m_fieldDefRefs;
    in.settings = &m_settingsFile.rows();
    in.columnWidth = m_owner.COLUMNWIDTH;
    in.gridOn = m_owner.GRIDON != 0;
    in.columnWarning = m_owner.COLUMNWARNING != 0;
    in.textWidth = textWidth;
    m_built = ::buildColumns(in, m_columns);
    // FIELDNO is 1-based while ADDFIELD takes the 0-based field number.
    for (const BuiltColumn &c : m_built.columns) {
        const RECORDFIELDQTYPE &rf = m_recordFields[c.recordRow];
        m_browse->ADDFIELD(rf.FIELDNO - 1, c.format.HEADER, c.format.PICTURE);
    }
    m_view.initQueryList(m_recordFields);
}

// An out-of-range column gives empty text; a column with no picture shows the value's plain text.
QString TableBrowse::cellText(const vsk::BrowseRow &row, int column) const
{
    if (column < 0 || size_t(column) >= m_built.columns.size())
        return QString();
    const RECORDFIELDQTYPE &rf = m_recordFields.rows()[size_t(m_built.columns[size_t(column)].recordRow)];
    const int field = rf.FIELDNO - 1;
    const vsk::FieldDef &f = table().def().fields[size_t(field)];
    const vsk::ExprValue v = vsk::cellValue(f, row.cells[size_t(field)]);
    const QString picture = m_built.columns[size_t(column)].format.PICTURE;
    return picture.isEmpty() ? v.toText() : vsk::formatPicture(v, picture);
}

bool TableBrowse::rereadCurrent()
{
    return m_browse->UPDATEBUFFER();
}

bool TableBrowse::relatedArguments(const RELATEDBROWSERQTYPE &relation, QString *filter,
                                   std::vector<vsk::BrowseCell> *keyValues)
{
    // Both outputs are filled only on success, so every false return leaves them empty.
    filter->clear();
    keyValues->clear();
    // The buffer is read again first because a nested browse of the same table may have moved it.
    if (!rereadCurrent())
        return false;
    PROBROWSECLASS *related = relation.BROWSER;
    if (!related || !related->BROWSEVIEW)
        return false;
    const vsk::TableDef &mine = table().def();
    const vsk::TableDef &theirs = related->BROWSEVIEW->def();
    TextQ ours, links;
    m_owner.EXTRACTFIELDTOQ(relation.FILEKEYFIELD, QStringLiteral(","), ours);
    m_owner.EXTRACTFIELDTOQ(relation.FILEKEYFIELDLINK, QStringLiteral(","), links);
    // Comparison ignores case only when RELATIONKEY is a valid index into the related keys and
    // that key is marked noCase.
    const bool noCase = relation.RELATIONKEY >= 0 && relation.RELATIONKEY < int(theirs.keys.size())
                        && theirs.keys[size_t(relation.RELATIONKEY)].noCase;
    vsk::RecordRef record(mine, table().record());
    QStringList conditions;
    std::vector<std::pair<int, vsk::BrowseCell>> linked; // related field, value
    // Labels are paired by position; extra labels in the longer list are ignored, and any label
    // that names no field fails the whole call.
    for (qsizetype i = 0; i < ours.count() && i < links.count(); ++i) {
        const QString ourLabel = ours[i].TEXT.str().trimmed();
        const QString theirLabel = links[i].TEXT.str().trimmed();
        const int ourField = fieldOfLabel(mine, ourLabel);
        const int theirField = fieldOfLabel(theirs, theirLabel);
        if (ourField < 0 || theirField < 0)
            return false;
        const vsk::FieldDef &f = mine.fields[size_t(ourField)];
        const QString value = record.text(ourField);
        const QString lit = literal(f, value);
        // For a text field under a noCase key, value abc and label R03:PlekNo give
        // UPPER(R03:PlekNo) = UPPER('abc').
        conditions << (f.isText() && noCase ? QStringLiteral("UPPER(%1) = UPPER(%2)").arg(theirLabel, lit)
                                            : QStringLiteral("%1 = %2").arg(theirLabel, lit));
        vsk::BrowseCell cell;
        // A value that does not convert to the related field adds no key value, but its condition
        // still stays in the filter.
        if (vsk::cellFromValue(theirs.fields[size_t(theirField)], vsk::cellValue(f, vsk::fieldCell(mine, ourField, table().record())), &cell))
            linked.emplace_back(theirField, cell);
    }
    *filter = conditions.join(QStringLiteral(" AND "));
    // The related key's leading columns that the relation fixes, in the key's order.
    for (const vsk::OrderColumn &c : vsk::KeyReader::keyColumns(theirs, relation.RELATIONKEY)) {
        // The scan stops at the first key column without a linked value: with key columns A, B, C
        // and A and C linked, only A's value is passed.
        auto it = std::find_if(linked.begin(), linked.end(), [&](const auto &p) { return p.first == c.field; });
        if (it == linked.end())
            break;
        keyValues->push_back(it->second);
    }
    return true;
}

