/*
 * A dialog that shows a queue's rows as a table. The constructor collects the queue's field
 * numbers, stopping at a dimensioned field, which blocks viewing. It then builds and translates
 * the widgets, classifies each column from all its values into a picture, alignment and width, and
 * sizes the window. A table model reads cells straight from the queue through the dialog's field
 * list and column vector, formatting each cell with its column's picture. The picture editor
 * changes a picture in place and tells the model. View, export and Ctrl+right-click on a queue
 * reference hand the work to PROQCLASS. Free helpers at the top classify a column and build the
 * rows of a single-record view.
 */
#include "datalib/queueviewer.h"

#include "datalib/proqclass.h"
#include "datalib/protaalclass.h"
#include "expr/exprvalue.h"
#include "expr/picture.h"
#include "messages/messages.h"
#include "storage/dates.h"
#include "storage/values.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString firstUpper(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

bool inViewerDateRange(qint64 day)
{
    // Both bounds are computed once. An integer between these day numbers (1950-01-01 to
    // 2049-12-31) is taken to be a date.
    static const qint32 first = vsk::dayNumber(1950, 1, 1);
    static const qint32 last = vsk::dayNumber(2049, 12, 31);
    return day >= first && day <= last;
}

QString columnTitle(const QString &fieldName)
{
    // "CUS:NAME" becomes "Cus:name": only the very first character is raised.
    return firstUpper(fieldName.toLower());
}

std::optional<Qt::Alignment> pictureAlignment(const QString &picture)
{
    // Only the letter after "@" decides. Any other or empty picture gives no alignment, and
    // acceptPicture then keeps the column's current one.
    const QString p = picture.trimmed().toLower();
    if (p.startsWith(QLatin1String("@s")))
        return Qt::AlignLeft;
    if (p.startsWith(QLatin1String("@n")))
        return Qt::AlignRight;
    if (p.startsWith(QLatin1String("@d")) || p.startsWith(QLatin1String("@t")))
        return Qt::AlignHCenter;
    return std::nullopt;
}

QueueColumn classifyColumn(const QString &fieldName, const QStringList &values, int dims)
{
    // Values can only turn NUMERIC, DATEFIELD and SAMELEN off and push DECIMALS, MAXLEN and
    // MAXFIELDLEN up. A single non-numeric value therefore makes the whole column text.
    QueueColumn c;
    c.PFIELDNAME = columnTitle(fieldName);
    c.DIMNO = dims;
    // The title's length is the starting MAXLEN, so a column is never narrower than its header
    // text.
    c.MAXLEN = int(c.PFIELDNAME.size());
    int firstLength = -1;
    for (const QString &raw : values) {
        const QString v = vsk::clipped(raw);
        if (vsk::isNumericText(v)) {
            const QString t = v.trimmed();
            const qsizetype point = t.indexOf(QLatin1Char('.'));
            if (point >= 0)
                c.DECIMALS = std::max(c.DECIMALS, int(t.size() - point - 1));
            const std::optional<vsk::ExactDecimal> number = vsk::ExprValue::text(t).numeric();
            const vsk::ExactDecimal first(vsk::dayNumber(1950, 1, 1));
            const vsk::ExactDecimal last(vsk::dayNumber(2049, 12, 31));
            // One numeric value that cannot be read as a number, or that lies outside the date
            // range, stops the column from being shown as dates.
            if (!number || *number < first || *number > last)
                c.DATEFIELD = false;
        } else {
            c.NUMERIC = false;
            c.DATEFIELD = false;
        }
        const int len = int(v.size());
        c.MAXLEN = std::max(c.MAXLEN, len);
        c.MAXFIELDLEN = std::max(c.MAXFIELDLEN, len);
        if (firstLength < 0)
            firstLength = len;
        else if (len != firstLength)
            c.SAMELEN = false;
    }
    // Width is in quarter characters; layoutColumns multiplies by a quarter of the average
    // character width. MAXLEN 10 gives 50, about 12.5 characters.
    c.width = c.MAXLEN * 4 + 10;
    if (c.NUMERIC && c.DATEFIELD) {
        c.alignment = Qt::AlignHCenter;
        c.PICTURE = QStringLiteral("@d06");
        c.width = 50;
    } else if (c.NUMERIC) {
        c.alignment = Qt::AlignRight;
        // A single decimal is still shown with two places.
        if (c.DECIMALS == 0)
            c.PICTURE = QStringLiteral("@n-15");
        else if (c.DECIMALS == 1)
            c.PICTURE = QStringLiteral("@n-15.2");
        else
            c.PICTURE = QStringLiteral("@n-15.") + QString::number(c.DECIMALS);
    } else {
        c.alignment = Qt::AlignLeft;
        // Text pictures run from 20 to 255 characters: MAXLEN 30 gives "@s30", and 300 gives
        // "@s255".
        if (c.MAXLEN >= 256)
            c.PICTURE = QStringLiteral("@s255");
        else if (c.MAXLEN > 20)
            c.PICTURE = QStringLiteral("@s") + QString::number(c.MAXLEN);
        else
            c.PICTURE = QStringLiteral("@s20");
    }
    return c;
}

std::vector<std::pair<QString, QString>> recordViewRows(const vsk::RecordRef &record, bool stripPrefix)
{
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 0; i < record.fieldCount(); ++i) {
        const vsk::FieldDef &f = record.field(i);
        QString name = record.name(i);
        // The first field without a name ends the rows. Group fields add no row of their own.
        if (f.name.isEmpty() || name.isEmpty())
            break;
        if (f.isGroup)
            continue;
        name = name.toLower();
        if (stripPrefix) {
            // Everything up to and including the first colon goes: "pre:amount" becomes "amount".
            const qsizetype colon = name.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                name = name.mid(colon + 1);
        }
        auto value = [&](int e) {
            // A value is cut to 1024 characters before it is shown.
            QString v = record.text(i, e).left(1024);
            const QString t = v.trimmed();
            // An integer text within the date range gets its date appended in the "@d06" picture.
            // Any such number is treated this way, whether or not the field holds a date.
            if (vsk::isNumericText(t) && !t.contains(QLatin1Char('.'))) {
                const qint64 n = t.toLongLong();
                if (inViewerDateRange(n))
                    v = t + QStringLiteral(" (") + vsk::formatPicture(vsk::ExprValue::integer(n), QStringLiteral("@d06"))
                        + QLatin1Char(')');
            }
            return v;
        };
        if (f.dims <= 1) {
            rows.emplace_back(firstUpper(name), value(0));
        } else {
            // A dimensioned field gives one row per element, named with a 1-based suffix such as
            // "Name_1", "Name_2".
            for (int e = 0; e < f.dims; ++e)
                rows.emplace_back(firstUpper(name + QLatin1Char('_') + QString::number(e + 1)), value(e));
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------

class QueueViewerModel : public QAbstractTableModel {
public:
    // The model keeps references to the dialog's queue, field list and columns, so all three must
    // outlive it; the dialog's destructor sees to this.
    QueueViewerModel(vsk::QueueBase &q, const std::vector<int> &fields, std::vector<QueueColumn> &columns,
                     QObject *parent)
        : QAbstractTableModel(parent), m_q(q), m_fields(fields), m_columns(columns)
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat table: any valid parent index has no child rows or columns.
        return parent.isValid() ? 0 : int(m_q.count());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }

    QString text(int row, int column) const
    {
        // column indexes m_fields, which maps it to the queue's field number. The clipped field
        // text is then formatted through that column's current picture.
        const QString value = m_q.row(row).text(m_fields[size_t(column)]);
        const vsk::ExprValue v = vsk::ExprValue::text(vsk::clipped(value));
        return vsk::formatPicture(v, m_columns[size_t(column)].PICTURE).trimmed();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return text(index.row(), index.column());
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(m_columns[size_t(index.column())].alignment | Qt::AlignVCenter);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Vertical headers and sections outside the columns fall back to the base class.
        if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
            return QAbstractTableModel::headerData(section, orientation, role);
        if (role == Qt::DisplayRole)
            return m_columns[size_t(section)].PFIELDNAME;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(m_columns[size_t(section)].alignment | Qt::AlignVCenter);
        return {};
    }

    // The columns were classified anew.
    void reload()
    {
        // Nothing changes between begin and end. classify calls this around its rebuild of the
        // columns, so attached views drop and re-read the rows and columns.
        beginResetModel();
        endResetModel();
    }

    void changed(int column)
    {
        // Used after one picture changes: that column's cells in every row and its header are
        // redrawn.
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column));
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    }

private:
    vsk::QueueBase &m_q;
    const std::vector<int> &m_fields;
    std::vector<QueueColumn> &m_columns;
};

// ---------------------------------------------------------------------------------------------

QueueViewer::QueueViewer(vsk::QueueBase &q, const QString &title, QWidget *parent)
    : QDialog(parent), m_q(q), m_title(title.isEmpty() ? QStringLiteral("Queue") : title)
{
    // Built without a record buffer, because only field names and definitions are read here.
    const vsk::RecordRef fields(q.def(), nullptr);
    for (int i = 0; i < fields.fieldCount(); ++i) {
        if (fields.field(i).name.isEmpty() || fields.name(i).isEmpty())
            break;
        if (fields.field(i).dims > 1) {
            vsk::message(QStringLiteral("Column: %1 has %2 dimensions|Cannot view a queue wih dimensioned fields")
                             .arg(fields.name(i))
                             .arg(fields.field(i).dims),
                         QStringLiteral("Exit"), vsk::Icon::Exclamation);
            // Fields before the dimensioned one stay in m_fields, but the dialog is built without
            // columns.
            m_canShow = false;
            break;
        }
        m_fields.push_back(i);
    }
    // The widgets are built even when the queue cannot be shown; only classification and layout
    // are skipped.
    build();
    if (!m_canShow)
        return;
    classify();
    layoutColumns();
}

QueueViewer::~QueueViewer()
{
    // The model reads this window's columns: it goes before they do.
    m_list->setModel(nullptr);
    // m_model is a child of this dialog. Qt would delete it only in ~QObject, after m_columns and
    // m_fields are already destroyed, so it is deleted here first.
    delete m_model;
}

void QueueViewer::build()
{
    // The designed title is set before translation. A caller's own title replaces it afterwards,
    // unless that title is "Queue".
    setWindowTitle(QStringLiteral("Queue"));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    m_list = new QTableView(this);
    m_model = new QueueViewerModel(m_q, m_fields, m_columns, this);
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list, 1);

    auto *bottom = new QHBoxLayout;
    m_picPrompt = new QLabel(QStringLiteral("Picture"), this);
    m_picField = new QLineEdit(this);
    m_picPrompt->setBuddy(m_picField);
    // The picture editor stays hidden until a right-click opens it.
    m_picPrompt->hide();
    m_picField->hide();
    bottom->addWidget(m_picPrompt);
    bottom->addWidget(m_picField, 1);
    bottom->addStretch();
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_view = new QPushButton(QStringLiteral("View"), this);
    m_export = new QPushButton(QStringLiteral("Export"), this);
    // With no auto-default button, Return in the picture field reaches acceptPicture instead of
    // clicking Close.
    m_close->setAutoDefault(false);
    m_view->setAutoDefault(false);
    m_export->setAutoDefault(false);
    bottom->addWidget(m_close);
    bottom->addWidget(m_view);
    bottom->addWidget(m_export);
    layout->addLayout(bottom);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_zone1 = new QLabel(status);
    m_zone2 = new QLabel(status);
    status->addWidget(m_zone1, 1);
    status->addWidget(m_zone2, 1);
    layout->addWidget(status);

    // The controls in their designed order, for the translator. The list's columns are the
    // queue's own field names, so it has no headers to translate.
    m_controls.setWindow(this);
    // The order of these adds numbers the controls for the translator. Reordering them would pair
    // stored texts with the wrong controls.
    m_controls.add(m_list->horizontalHeader(), QStringLiteral("?HEADERREGION"), vsk::CT_REGION);
    vsk::Control &list = m_controls.add(m_list, QStringLiteral("?LIST"), vsk::CT_LIST);
    // readControlRows appends a list-like control's headers to its text. Clearing both hooks keeps
    // the queue's field names out of the translated texts.
    list.headers = nullptr;
    list.setHeaders = nullptr;
    m_controls.add(m_close, QStringLiteral("?CLOSEBUTTON"));
    m_controls.add(m_view, QStringLiteral("?VIEWBUTTON"));
    m_controls.add(m_export, QStringLiteral("?EXPORTBUTTON"));
    m_controls.add(m_picPrompt, QStringLiteral("?PICFIELD:PROMPT"), vsk::CT_PROMPT);
    m_controls.add(m_picField, QStringLiteral("?PICFIELD"));
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("PROQCLASS.VIEW"), QStringLiteral("QueueWindow"));
    // The translated prompt is kept, so every opening of the editor starts from it and column
    // names do not pile up.
    m_promptText = m_picPrompt->text();
    if (m_title != QLatin1String("Queue"))
        setWindowTitle(m_title);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_view, &QPushButton::clicked, this, &QueueViewer::viewSelectedRecord);
    connect(m_export, &QPushButton::clicked, this, &QueueViewer::chooseExport);
    connect(m_picField, &QLineEdit::returnPressed, this, &QueueViewer::acceptPicture);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showRow(); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { rightClick(p, false); });
    connect(m_list->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { rightClick(p, true); });
    // The filter watches Close for the focus rule in eventFilter.
    m_close->installEventFilter(this);
}

void QueueViewer::classify()
{
    const vsk::RecordRef names(m_q.def(), nullptr);
    m_model->reload();
    m_columns.clear();
    for (int field : m_fields) {
        QStringList values;
        // Each column is classified from every row's text of its field, so the work grows with
        // rows times fields.
        values.reserve(m_q.count());
        for (qsizetype r = 0; r < m_q.count(); ++r)
            values << m_q.row(r).text(field);
        // dims is at most 1 here, because the constructor stops collecting fields at the first
        // dimensioned one.
        m_columns.push_back(classifyColumn(names.name(field), values, names.field(field).dims));
    }
    m_model->reload();
}

void QueueViewer::layoutColumns()
{
    // Converts quarter-character widths to pixels, using at least 1 pixel per character: width 50
    // with an 8-pixel average gives 100 pixels.
    const int unit = std::max(1, fontMetrics().averageCharWidth());
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_list->setColumnWidth(int(c), m_columns[c].width * unit / 4);
    // Stretching is turned on only after the widths are set, so the last column fills any spare
    // room.
    m_list->horizontalHeader()->setStretchLastSection(true);
    if (m_q.count() > 0)
        m_list->selectRow(0);
    showRow();
    fitToContents();
}

void QueueViewer::fitToContents()
{
    // Opens showing every column and up to kRowsShown rows, within the screen; the user can
    // still make it larger, never smaller than it opened.
    int listWidth = 2 * m_list->frameWidth() + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!m_list->isColumnHidden(c))
            listWidth += std::max(m_list->columnWidth(c), m_list->horizontalHeader()->sectionSizeHint(c));
    // At least one row of height is reserved even for an empty queue, and at most kRowsShown rows.
    const int rows = int(std::min<qsizetype>(std::max<qsizetype>(m_q.count(), 1), kRowsShown));
    const int listHeight = 2 * m_list->frameWidth() + m_list->horizontalHeader()->sizeHint().height()
                           + rows * m_list->verticalHeader()->defaultSectionSize()
                           + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    const QSize designed = sizeHint();
    const QSize listHint = m_list->sizeHint();
    // The rest of the dialog keeps its designed size, and only the list's share is replaced. The
    // result is never smaller than sizeHint.
    QSize wanted(std::max(designed.width(), designed.width() - listHint.width() + listWidth),
                 std::max(designed.height(), designed.height() - listHint.height() + listHeight));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // Keeps 40 pixels of width and 80 of height free on the primary screen's available area.
        wanted = wanted.boundedTo(QSize(room.width() - 40, room.height() - 80));
    }
    resize(wanted);
}

void QueueViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The minimum is set only at the first show, from the size fitToContents gave. Later shows
    // leave it alone.
    if (!m_sized) {
        m_sized = true;
        setMinimumSize(size());
    }
}

bool QueueViewer::eventFilter(QObject *watched, QEvent *event)
{
    // Moving to Close while the picture editor is open closes the editor.
    if (watched == m_close && event->type() == QEvent::FocusIn && m_picField->isVisible())
        closePictureEditor();
    return QDialog::eventFilter(watched, event);
}

QString QueueViewer::statusText(int zone) const
{
    // 1 is the row zone, and any other number gives the column zone.
    return zone == 1 ? m_zone1->text() : m_zone2->text();
}

QString QueueViewer::cellText(int row, int column) const
{
    return m_model->text(row, column);
}

int QueueViewer::selectedRow() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // Selection is single-row, so at most one row comes back; -1 means nothing is selected.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void QueueViewer::showRow()
{
    m_zone1->setText(QStringLiteral("Row %1 / %2").arg(selectedRow() + 1).arg(m_q.count()));
}

void QueueViewer::rightClick(const QPoint &pos, bool onHeader)
{
    // A header click has only a column. A cell click gives both its column and its row.
    const int column = onHeader ? m_list->horizontalHeader()->logicalIndexAt(pos) : m_list->indexAt(pos).column();
    if (column < 0 || column >= int(m_columns.size()))
        return;
    const int row = onHeader ? -1 : m_list->indexAt(pos).row();
    // Ctrl+right-click on a cell of a queue-reference field opens the referenced queue only when
    // that row is already selected; otherwise it does nothing, not even open the editor.
    if ((QApplication::keyboardModifiers() & Qt::ControlModifier) && row >= 0
        && m_q.def().fields[size_t(m_fields[size_t(column)])].isQueueRef) {
        if (m_list->selectionModel()->isRowSelected(row, QModelIndex()))
            viewReference(column, row);
        return;
    }
    openPictureEditor(column);
}

void QueueViewer::openPictureEditor(int column)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    m_editColumn = column;
    m_zone2->setText(QStringLiteral("Column %1").arg(column + 1));
    // The list is disabled while a picture is edited, so the selection and the column cannot
    // change underneath. closePictureEditor enables it again.
    m_list->setEnabled(false);
    // For example, "Picture - Amount: ", built from the translated prompt and the column's title.
    m_picPrompt->setText(m_promptText + QStringLiteral(" - ") + m_columns[size_t(column)].PFIELDNAME
                         + QStringLiteral(": "));
    m_picField->setText(m_columns[size_t(column)].PICTURE);
    m_picPrompt->show();
    m_picField->show();
    m_picField->setFocus();
}

void QueueViewer::acceptPicture()
{
    if (m_editColumn < 0)
        return;
    QueueColumn &c = m_columns[size_t(m_editColumn)];
    // The typed picture is taken as it is, without any check. A prefix that pictureAlignment does
    // not know leaves the column's alignment unchanged.
    c.PICTURE = m_picField->text().trimmed();
    if (const auto align = pictureAlignment(c.PICTURE))
        c.alignment = *align;
    m_model->changed(m_editColumn);
    closePictureEditor();
}

void QueueViewer::closePictureEditor()
{
    // With m_editColumn at -1, acceptPicture does nothing until the editor is opened again.
    m_editColumn = -1;
    m_picPrompt->hide();
    m_picField->hide();
    m_list->setEnabled(true);
    m_list->setFocus();
}

void QueueViewer::viewSelectedRecord()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    PROQCLASS q;
    // The selected row is handed over, with this window's title.
    q.VIEWRECORD(m_q.row(row), windowTitle(), 1);
}

void QueueViewer::chooseExport()
{
    QMenu menu(this);
    QAction *csv = menu.addAction(QStringLiteral("Csv"));
    QAction *xml = menu.addAction(QStringLiteral("Xml"));
    // The menu opens just below the Export button. Dismissing it returns null, and nothing is
    // exported.
    QAction *chosen = menu.exec(m_export->mapToGlobal(QPoint(0, m_export->height())));
    if (chosen == csv)
        exportQueue(Csv);
    else if (chosen == xml)
        exportQueue(Xml);
}

void QueueViewer::exportQueue(ExportFormat format)
{
    QString name = QStringLiteral("queue");
    if (m_title != QLatin1String("Queue")) {
        // A custom title, lowercased and made into a legal file name by PROQCLASS, replaces the
        // default base name "queue".
        name = m_title.toLower();
        PROQCLASS::LEGALIZEFILENAME(name);
    }
    vsk::FileRequest request;
    request.kind = vsk::FileRequest::Save;
    request.folder = QDir::currentPath();
    if (format == Csv) {
        request.caption = QStringLiteral("Save queue to csv file");
        request.fileName = name + QStringLiteral(".csv");
        request.filter = QStringLiteral("CSV (*.csv)");
    } else {
        request.caption = QStringLiteral("Save queue to xml file");
        request.fileName = name + QStringLiteral(".xml");
        request.filter = QStringLiteral("xml (*.xml)");
    }
    const QString file = vsk::messages().chooseFile(request);
    // An empty name means the file choice was cancelled.
    if (file.isEmpty())
        return;
    PROQCLASS q;
    // CSV export gets the window title, and XML export gets the fixed names "Queue" and "Entry".
    const uint8_t ok = format == Csv ? q.EXPORTTOCSV(m_q, windowTitle(), file, 1)
                                     : q.EXPORTTOXML(m_q, QStringLiteral("Queue"), file, QStringLiteral("Entry"));
    if (ok)
        vsk::message(file, QStringLiteral("Exported"), vsk::Icon::Information);
}

void QueueViewer::viewReference(int column, int row)
{
    // The queue this row's reference field points to; nothing happens when the row has none.
    vsk::QueueBase *other = m_q.row(row).queueRef(m_fields[size_t(column)]);
    if (!other)
        return;
    if (vsk::message(QStringLiteral("View the queue of this row?"), QStringLiteral("View reference queue"),
                     vsk::Icon::Question, vsk::BUTTON_YES | vsk::BUTTON_NO)
        != vsk::BUTTON_YES)
        return;
    PROQCLASS q;
    // The nested viewer is titled with the column and the 1-based row, for example "Orders: 3".
    q.VIEW(*other, m_columns[size_t(column)].PFIELDNAME + QStringLiteral(": ") + QString::number(row + 1));
}
