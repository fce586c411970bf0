#include "tablebrowser/state/browseviewstate.h"

#include "browsedata/filterplan.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "expr/recordbinding.h"
#include "storage/connection.h"
#include "storage/table.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace {

constexpr NamedTexts browseText{"KDL01", "Browse"};

} // namespace

BrowseViewState::BrowseViewState(PROBROWSECLASS &owner, vsk::BROWSECLASS &browse, const TableCount &count, PRODICTIONARYCLASS &dictionary,
                                 int key, const QString &filter, const std::vector<vsk::BrowseCell> &fixedKey)
    : m_owner(owner), m_browse(browse), m_count(count), m_dictionary(dictionary), m_key(key), m_fixedKey(fixedKey)
{
    if (!filter.trimmed().isEmpty())
        m_filter = filter;
    // Rows with equal values of another key still come in the default key's order.
    if (!m_fixedKey.empty())
        m_relationFilter = m_filter;
    m_appendDefault = m_key != owner.BROWSEKEY && !owner.KEYCOMPONENTSISINKEY(owner.BROWSEKEY, m_key);
}

BrowseViewState::~BrowseViewState()
{
    m_builder.reset();
    m_dictionary.FREEKEYQ(m_keys);
}

void BrowseViewState::addOrder()
{
    m_browse.ADDSORTORDER(orderColumns(), vsk::LocatorKind::Incremental);
    if (!m_fixedKey.empty())
        m_browse.SETRANGE(1, m_fixedKey, m_fixedKey);
}

QString BrowseViewState::checkGivenFilter()
{
    if (m_filter.trimmed().isEmpty())
        return QString();
    QString error = tooLong(m_filter);
    CheckedFilter checked;
    if (error.isEmpty()) {
        m_filterOn = true;
        checked.request = viewRequest();
        checked.plan = checkedPlan(checked.request, &error);
        if (!error.isEmpty())
            error = ownProblem(m_filter, error);
    }
    if (error.isEmpty()) {
        // Kept for the list's first reading, which then compiles nothing.
        m_checked = std::move(checked);
        reset();
        return QString();
    }
    const QString given = m_filter;
    m_filter.clear();
    m_relationFilter.clear();
    m_filterOn = false;
    return error + QLatin1Char('|') + given;
}

void BrowseViewState::dropConnection()
{
    m_connections = std::make_shared<vsk::SnapshotConnections>();
}

QString BrowseViewState::tooLong(const QString &text)
{
    // A cut filter would let more rows through than the user wrote: too long is refused.
    if (text.size() <= kFilterLength)
        return QString();
    return browseText("FilterTooLong", "The filter is longer than %1 characters").arg(kFilterLength);
}

QString BrowseViewState::ownProblem(const QString &text, const QString &problem) const
{
    // Only on a refusal: the filters together were compiled, but a syntax error's position
    // should count in the text the user typed.
    const vsk::FilterPlan own(table().def(), text, otherTablesNow(), false);
    return own.error().isEmpty() ? problem : own.error();
}

void BrowseViewState::clearFilter()
{
    resetFilter();
}

std::vector<vsk::OrderColumn> BrowseViewState::orderColumns() const
{
    if (!m_chosenOrder.empty())
        return m_chosenOrder;
    std::vector<vsk::OrderColumn> cols = vsk::KeyReader::keyColumns(table().def(), m_key);
    if (m_appendDefault)
        for (const vsk::OrderColumn &c : vsk::KeyReader::keyColumns(table().def(), m_owner.BROWSEKEY))
            if (std::find_if(cols.begin(), cols.end(), [&](const vsk::OrderColumn &o) { return o.field == c.field; }) == cols.end())
                cols.push_back(c);
    return cols;
}

void BrowseViewState::applyOrder(bool reload)
{
    if (reload)
        m_browse.SETORDER(1, orderColumns()); // read again around the current row
}

void BrowseViewState::chooseKey(int row)
{
    if (row < 0 || row >= keys().count())
        return;
    m_chosenKey = row;
    m_chosenOrder = vsk::KeyReader::keyColumns(table().def(), m_keys[row].KEY);
    // Another key: the related range (if any) no longer applies to its columns.
    if (!m_fixedKey.empty()) {
        m_browse.SETRANGE(1, {}, {});
        m_fixedKey.clear();
    }
    // A new key clears the column-header order.
    m_headerOrder.clear();
    reset();
    applyFilters();
}

KeyQ &BrowseViewState::keys()
{
    if (!m_keysBuilt) {
        m_dictionary.BUILDKEYQ(table(), m_keys, 1, 1);
        m_keysBuilt = true;
    }
    return m_keys;
}

void BrowseViewState::initQueryList(const RecordFieldQ &recordFields)
{
    m_queryList.APPNAME = QStringLiteral("BrowseAnyTable");
    m_queryList.PROCNAME = m_owner.FILELABEL.left(50);
    m_queryList.INITINI(m_owner.INIMGR);
    m_queryList.COLFILTERQ.clear();
    for (const RECORDFIELDQTYPE &rf : recordFields.rows()) {
        if (rf.ISGROUP || rf.ISOVER)
            continue;
        const QString type = rf.FIELDTYPE.str().trimmed().toLower();
        const QString picture = rf.FIELDPICTURE.str().trimmed();
        int code = 6;
        QString shownPicture;
        if (type == QLatin1String("string") || type == QLatin1String("cstring")) {
            code = CFilterBase::kText;
        } else if (type == QLatin1String("date")) {
            code = CFilterBase::kDate;
            shownPicture = picture;
        } else if (type == QLatin1String("time")) {
            code = CFilterBase::kTime;
            shownPicture = picture;
        } else if (type == QLatin1String("long") && picture.startsWith(QLatin1String("@d"), Qt::CaseInsensitive)) {
            code = CFilterBase::kDate;
            shownPicture = picture;
        } else if (type == QLatin1String("long") && picture.startsWith(QLatin1String("@t"), Qt::CaseInsensitive)) {
            code = CFilterBase::kTime;
            shownPicture = picture;
        }
        m_queryList.ADDCOL(rf.FIELDNAME.str(), m_owner.FILEPREFIX + QLatin1Char(':') + rf.FIELDNAME.str(), code, shownPicture, false);
    }
}

QString BrowseViewState::applyQuery()
{
    QString error;
    const QString filter = m_queryList.GETFILTER(&error);
    if (!error.isEmpty())
        return error;
    return setQueryFilter(filter);
}

QString BrowseViewState::setFilterText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QString();
    if (QString error = tooLong(text); !error.isEmpty())
        return error;
    const bool previous = m_filterOn;
    const QString previousText = m_filter;
    m_filterOn = true;
    m_filter = text;
    return checkAndApply(text, [&] {
        m_filterOn = previous;
        m_filter = previousText;
    });
}

QString BrowseViewState::checkAndApply(const QString &text, const std::function<void()> &undo)
{
    CheckedFilter checked{viewRequest(), nullptr};
    QString error;
    checked.plan = checkedPlan(checked.request, &error);
    if (!error.isEmpty()) {
        undo();
        return ownProblem(text, error);
    }
    reset();
    m_checked = std::move(checked);
    applyFilters(0);
    return QString();
}

std::unique_ptr<vsk::FilterPlan> BrowseViewState::checkedPlan(const vsk::SnapshotRequest &request, QString *problem) const
{
    // The filters together, compiled as the list's reading takes them: its SQL (where it has one)
    // must be SQL that the table's database accepts, or the list would read nothing.
    if (request.filter.trimmed().isEmpty())
        return nullptr;
    auto plan = std::make_unique<vsk::FilterPlan>(*request.def, request.filter, request.constants, request.translate);
    if (!plan->error().isEmpty()) {
        *problem = plan->error();
        return nullptr;
    }
    if (!plan->translated())
        return plan;
    const QString why = vsk::sqlFilterProblem(table().connection().db(), table().sqlName(), *plan->sql());
    if (why.isEmpty())
        return plan;
    *problem = browseText("CannotApply", "The filter cannot be applied:") + QLatin1Char(' ') + why;
    return nullptr;
}

void BrowseViewState::resetFilter()
{
    m_filterOn = false;
    m_relationFilter.clear();
    reset();
    applyFilters();
}

QString BrowseViewState::setQueryFilter(const QString &text)
{
    if (QString error = tooLong(text); !error.isEmpty())
        return error;
    const QString previous = m_queryFilter;
    m_queryFilter = text.trimmed();
    return checkAndApply(text, [&] { m_queryFilter = previous; });
}

void BrowseViewState::setHeaderOrder(const std::vector<vsk::SortColumn> &order, std::function<void()> begun)
{
    m_firstPageBegun = std::move(begun);
    m_headerOrder = order;
    reset();
    applyFilters();
}

bool BrowseViewState::keyedOrder(const std::vector<vsk::SortColumn> &order) const
{
    std::vector<vsk::OrderColumn> cols;
    for (const vsk::SortColumn &c : order) {
        if (c.descending)
            return false;
        cols.push_back({c.field, c.noCase});
    }
    for (int k = 0; k < int(table().def().keys.size()); ++k)
        if (vsk::KeyReader::keyColumns(table().def(), k) == cols)
            return true;
    return false;
}

std::vector<std::pair<QString, vsk::ExprValue>> BrowseViewState::otherTablesNow() const
{
    // Other tables' fields keep, for the whole build, the values their buffers hold now.
    std::vector<std::pair<QString, vsk::ExprValue>> values;
    auto *ctx = dynamic_cast<ThreadContext *>(m_owner.CONTEXT);
    if (!ctx)
        return values;
    for (vsk::FILEMANAGER *fm : ctx->fileManagers()) {
        vsk::Table *t = fm->file();
        if (!t || t == &table() || !t->record() || t->def().fields.empty())
            continue;
        const vsk::TableDef &def = t->def();
        for (int i = 0; i < int(def.fields.size()); ++i) {
            const vsk::FieldDef &f = def.fields[size_t(i)];
            if (!vsk::holdsValue(f))
                continue;
            const vsk::ExprValue v = vsk::cellValue(f, vsk::fieldCell(def, i, t->record()));
            for (const QString &n : vsk::fieldNames(def, f, vsk::PrefixedNames))
                values.emplace_back(n, v);
        }
    }
    return values;
}

void BrowseViewState::applyFilters()
{
    applyFilters(0);
}

void BrowseViewState::applyFilters(qint64 highlight)
{
    CheckedFilter checked = std::move(m_checked);
    m_checked = {};
    std::function<void()> begun = std::move(m_firstPageBegun);
    m_firstPageBegun = nullptr;
    // The build before is told to stop at once but waited for only once the new first page is
    // read: a sort it is in the middle of does not hold up the new list.
    std::unique_ptr<vsk::SnapshotBuilder> previous = std::move(m_builder);
    if (previous)
        previous->stop();
    vsk::BrowseModel &model = m_browse.model();
    // A related browse's own filter is served by its key range while it is the only one.
    const bool relationRange = !m_fixedKey.empty() && m_filterOn && m_filter == m_relationFilter;
    if (!m_fixedKey.empty() && !(relationRange && m_queryFilter.isEmpty() && m_headerOrder.empty())) {
        m_browse.SETRANGE(1, {}, {});
        m_fixedKey.clear();
    }
    const QString filter = filterText(!(relationRange && !m_fixedKey.empty()));
    if (filter.isEmpty() && m_headerOrder.empty()) {
        // Key order without a filter: the keyed reader, a page at a time.
        if (model.snapshot())
            model.setSnapshot(nullptr);
        m_browse.SETFILTER(1, {});
        applyOrder(true);
        return;
    }
    vsk::SnapshotRequest request = snapshotRequest(filter);
    request.firstRows = model.pageSize(); // what the list shows first
    request.firstPageTable = &table();
    request.firstPageBegun = std::move(begun);
    request.countAtOnce = true; // the status shows it
    // The plan the check compiled serves the build: in one apply the request is the one checked.
    // It differs only when the filters or the other tables' values changed after the check (the
    // given filter's check at open, read later at the window's first show, say); the build then
    // compiles the filters as they are now, once.
    if (checked.plan && checked.request.filter == request.filter && checked.request.constants == request.constants
        && checked.request.translate == request.translate)
        m_builder = std::make_unique<vsk::SnapshotBuilder>(request, std::move(checked.plan));
    else
        m_builder = std::make_unique<vsk::SnapshotBuilder>(request);
    // The locator follows the order's columns.
    std::vector<vsk::OrderColumn> cols;
    for (const vsk::SortColumn &c : request.order)
        cols.push_back({c.field, c.noCase});
    // The rows on screen stay until the new list has rows to show (or is known to be empty):
    // never a blank list while the first page is read.
    const std::shared_ptr<vsk::RowSnapshot> snap = m_builder->snapshot();
    auto adopt = [this, snap, cols] {
        vsk::BrowseModel &list = m_browse.model();
        if (list.snapshot() == snap)
            return true;
        // A signal of a build given up since, still on its way.
        if (!m_builder || m_builder->snapshot() != snap)
            return false;
        if (snap->count() == 0 && !snap->complete())
            return false;
        list.setSnapshot(snap, false);
        const quint64 before = list.generation();
        m_browse.SETFILTER(1, {});
        m_browse.SETORDER(1, cols); // reads the list's first rows when its order is the one in use
        if (list.generation() == before)
            list.toStart();
        return false;
    };
    vsk::BrowseModel *m = &model;
    QObject::connect(m_builder.get(), &vsk::SnapshotBuilder::grown, m, [m, adopt] {
        if (adopt())
            m->snapshotGrown();
    });
    // Complete now: the list's end is known (and gone to when it was asked for meanwhile).
    QObject::connect(m_builder.get(), &vsk::SnapshotBuilder::finished, m, [m, adopt] {
        if (adopt())
            m->snapshotGrown();
    });
    if (highlight > 0)
        highlightWhenBuilt(highlight);
    // The first page is on screen before the worker competes with the window for the processor.
    m_builder->readFirst();
    adopt();
    previous.reset(); // its connection is kept for the new build's worker
    m_builder->start();
}

void BrowseViewState::highlightWhenBuilt(qint64 position)
{
    // Connected before the build starts: a small one may be done at once.
    vsk::BrowseModel *m = &m_browse.model();
    std::shared_ptr<vsk::RowSnapshot> snap = m_builder->snapshot();
    QObject::connect(m_builder.get(), &vsk::SnapshotBuilder::finished, m, [m, snap, position] {
        if (m->snapshot() != snap)
            return;
        const qint64 at = snap->indexOf(position);
        if (at >= 0)
            m->toSnapshotIndex(at);
    });
}

std::vector<vsk::SortColumn> BrowseViewState::snapshotOrder() const
{
    std::vector<vsk::SortColumn> order = m_headerOrder;
    if (order.empty())
        for (const vsk::OrderColumn &c : orderColumns())
            order.push_back({c.field, c.noCase, false});
    return order;
}

QString BrowseViewState::filterText(bool own) const
{
    QStringList parts;
    if (own && m_filterOn)
        parts << QLatin1Char('(') + m_filter + QLatin1Char(')');
    if (!m_queryFilter.isEmpty())
        parts << QLatin1Char('(') + m_queryFilter + QLatin1Char(')');
    return parts.join(QStringLiteral(" AND "));
}

vsk::SnapshotRequest BrowseViewState::snapshotRequest(const QString &filter) const
{
    vsk::SnapshotRequest request;
    request.path = QFileInfo(table().openPath()).absoluteFilePath();
    request.def = &table().def();
    request.filter = filter;
    request.constants = otherTablesNow();
    request.order = snapshotOrder();
    request.keyed = keyedOrder(request.order);
    request.total = m_count.known() ? m_count.records() : -1;
    request.connections = m_connections;
    return request;
}

vsk::SnapshotRequest BrowseViewState::viewRequest() const
{
    return snapshotRequest(filterText(true));
}

bool BrowseViewState::rebuildAfterWrite(qint64 position)
{
    if (!m_builder)
        return false;
    applyFilters(position);
    return true;
}

qint64 BrowseViewState::filteredCount() const
{
    if (!m_builder && !m_fixedKey.empty() && m_filterOn) {
        // Every change of the data or the filter moves the reset counter: counted again then.
        if (m_rangeCountAt != m_reset) {
            vsk::KeyReader counter(table());
            counter.setColumns(orderColumns());
            counter.setRange(m_fixedKey, m_fixedKey);
            qint64 n = 0;
            m_rangeCount = counter.countUpTo(std::numeric_limits<qint64>::max(), &n) ? n : -1;
            m_rangeCountAt = m_reset;
        }
        return m_rangeCount;
    }
    if (!m_builder)
        return -1;
    return m_builder->snapshot()->complete() ? m_builder->snapshot()->count() : m_builder->matches();
}
