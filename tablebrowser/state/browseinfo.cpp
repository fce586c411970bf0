/*
 * Fills the information list from the browse's current state and, optionally, writes a one-line
 * status summary. Rows are added in a fixed order, with empty rows separating the groups. Each row
 * added through addSummed also becomes one "name: value" part of the summary. The list is cleared
 * at the start of every build.
 */
#include "tablebrowser/state/browseinfo.h"

#include "datalib/protaalclass.h"
#include "storage/table.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QFont>
#include <QLocale>
#include <QSize>
#include <algorithm>

namespace {

constexpr NamedTexts browseText{"KDL01", "Browse"};

// A label of the information list and the status bar, in the running language.
QString infoText(const QString &english)
{
    // The lookup key is "Info" plus the label with its spaces removed, so "Size in bytes" is
    // looked up as "InfoSizeinbytes", with the English label passed alongside it.
    QString name = english;
    name.remove(QLatin1Char(' '));
    return browseText(QStringLiteral("Info") + name, english);
}

QString grouped(qint64 n)
{
    // The English locale is used whatever the running language, so 1234567 always shows as
    // "1,234,567".
    return QLocale(QLocale::English).toString(n);
}

} // namespace

void BrowseInfo::build(const QSize &windowSize, const QFont &font, QString *summary)
{
    const BrowseViewState &view = m_browse.view();
    // The list is cleared first so that repeated builds do not pile up rows.
    m_rows.free();
    auto add = [&](const QString &name, const QString &value) {
        INFOQTYPE r;
        r.INFONAME = name;
        r.INFOVALUE = value;
        m_rows.add(r);
    };
    QStringList parts;
    // Rows added through this also go into the status summary. Rows added with plain add, such as
    // the file name, the filter and the sort order, appear only in the list.
    auto addSummed = [&](const QString &name, const QString &value) {
        add(name, value);
        parts << name + QStringLiteral(": ") + value;
    };
    add(infoText(QStringLiteral("Filename")), m_browse.table().name());
    addSummed(infoText(QStringLiteral("Driver")), QString::fromLatin1(kTableDriverName));
    addSummed(infoText(QStringLiteral("Prefix")), m_browse.owner().FILEPREFIX);
    add(QString(), QString());
    // When the count is not known, both the size and the record count show "?".
    addSummed(infoText(QStringLiteral("Size in bytes")), m_browse.countKnown() ? grouped(m_browse.fileSize()) : QStringLiteral("?"));
    addSummed(infoText(QStringLiteral("Number of records")), m_browse.countKnown() ? grouped(m_browse.records()) : QStringLiteral("?"));
    // If the definition gives no positive record size, the length is summed from the fields, with
    // a dims of 0 counting as 1. For example, a size 4 field with dims 3 plus a size 10 field with
    // dims 0 gives 12 + 10 = 22.
    int length = m_browse.table().def().recordSize;
    if (length <= 0)
        for (const vsk::FieldDef &f : m_browse.table().def().fields)
            length += f.size * std::max(1, f.dims);
    addSummed(infoText(QStringLiteral("Record length")), QString::number(length));
    addSummed(infoText(QStringLiteral("Number of columns")), QString::number(m_browse.recordFields().count()));
    int hidden = 0;
    for (const COLUMNNAMEQTYPE &c : m_browse.columns().rows())
        hidden += c.HIDECOL ? 1 : 0;
    if (hidden > 0)
        addSummed(infoText(QStringLiteral("Hidden columns")), QString::number(hidden));
    add(QString(), QString());
    QStringList filters;
    if (view.filtered())
        filters << view.filterText();
    if (!view.queryFilter().isEmpty())
        filters << view.queryFilter();
    add(infoText(QStringLiteral("Filter")), filters.join(QStringLiteral(" AND ")));
    if (view.anyFilter()) {
        const qint64 n = view.filteredCount();
        // A filtered count of -1 means it is not known yet, so "?" is shown.
        add(infoText(QStringLiteral("Records in filter")), n >= 0 ? grouped(n) : QStringLiteral("?"));
    }
    QStringList order;
    // A column-header order takes precedence over the others. Without one, the key order's columns
    // are shown, all ascending.
    std::vector<vsk::SortColumn> shown = view.headerOrder();
    if (shown.empty())
        for (const vsk::OrderColumn &c : view.orderColumns())
            shown.push_back({c.field, c.noCase, false});
    for (const vsk::SortColumn &c : shown) {
        const vsk::FieldDef &f = m_browse.table().def().fields[size_t(c.field)];
        const QString label = m_browse.owner().FILEPREFIX + QLatin1Char(':') + f.label;
        // Each column is prefixed with "-" or "+", and a no-case text column is wrapped in UPPER.
        // For example, a descending no-case text column gives "-UPPER(PRE:Name)".
        order << (c.descending ? QStringLiteral("-") : QStringLiteral("+"))
                     + (f.isText() && c.noCase ? QStringLiteral("UPPER(%1)").arg(label) : label);
    }
    add(infoText(QStringLiteral("Sort order")), order.join(QStringLiteral(",")));
    add(QString(), QString());
    add(infoText(QStringLiteral("Window size")), QStringLiteral("%1 x %2").arg(windowSize.width()).arg(windowSize.height()));
    add(infoText(QStringLiteral("Font")), font.family());
    add(infoText(QStringLiteral("Font size")), QString::number(font.pointSize()));
    add(QString(), QString());
    add(infoText(QStringLiteral("Browse type")), m_browse.fileLoaded() ? infoText(QStringLiteral("File loaded")) : infoText(QStringLiteral("Page loaded")));
    add(infoText(QStringLiteral("Queue records")), QString::number(m_browse.browse().model().rowCount()));
    add(QString(), QString());
    add(infoText(QStringLiteral("List separator")), m_browse.csvSeparator());
    // This row is added only when the attribute object exists and its "DisableColumns" value is
    // not empty.
    if (m_browse.owner().BROWSEATTRIBUTE && !m_browse.owner().BROWSEATTRIBUTE->VALUE(QStringLiteral("DisableColumns")).isEmpty())
        add(infoText(QStringLiteral("Columns to disable")), m_browse.owner().BROWSEATTRIBUTE->VALUE(QStringLiteral("DisableColumns")));
    add(infoText(QStringLiteral("Base File")), m_browse.settingsFile().baseName());
    if (summary)
        *summary = parts.join(QStringLiteral("  ")).left(256);
}
