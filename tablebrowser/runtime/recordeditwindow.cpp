/*
 * Builds and runs the record's edit dialog: a two-column table of field names and list texts, with
 * a line edit or a plain text box laid over the current row's value cell. Every edit goes through
 * RecordEditSession: storeCurrent hands the shown text to session.store, which may refuse it, and
 * only after a store succeeds do goToRow and showRow move the highlight and load the next row's
 * edit text. The eventFilter turns keys in the editor into row moves, and scrolling, column
 * resizing and viewport resizing re-place the editor. Save, Cancel and every close path end in
 * session.save or session.cancel, and closeEvent writes the geometry back to the editor object.
 * m_row stays -1 until a first row is shown.
 */
#include "tablebrowser/runtime/recordeditwindow.h"
#include "tablebrowser/runtime/browseroutines.h"

#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "messages/messages.h"
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "window/windowplace.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Background of the name cells; showRow gives the edited row's name kEditedNameColour and a bold
// font, and puts this colour back on the row it leaves.
const QColor kNameColour(0xCF, 0xCF, 0xCF);
const QColor kEditedNameColour(0xC0, 0xC0, 0xC0);

constexpr NamedTexts browserText{"KDL01", "RecordEdit"};

} // namespace

RecordEditWindow::RecordEditWindow(RecordEditSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    PRORECORDEDITCLASS &editor = session.editor();
    setObjectName(QStringLiteral("Window"));
    setWindowTitle(QStringLiteral("Edit"));
    setSizeGripEnabled(true);

    // The table has exactly one row per session row, so table row r and session row r share an
    // index everywhere below.
    m_list = new QTableWidget(int(session.rows.size()), 2, this);
    m_list->setObjectName(QStringLiteral("?List"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Value")});
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(editor.GRIDON != 0);
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 160);
    // Row height is the larger of the font height plus 4 and twice LINEHEIGHT: a font height of 16
    // and LINEHEIGHT 8 give max(20, 16) = 20. The same height sizes the opening window and, as the
    // default section size, the page step in eventFilter.
    const int line = std::max(fontMetrics().height() + 4, int(editor.LINEHEIGHT) * 2);
    m_list->verticalHeader()->setDefaultSectionSize(line);
    for (int r = 0; r < int(session.rows.size()); ++r) {
        auto *name = new QTableWidgetItem(session.rows[size_t(r)].FIELDNAME);
        name->setBackground(kNameColour);
        m_list->setItem(r, 0, name);
        m_list->setItem(r, 1, new QTableWidgetItem(session.listText(r)));
    }

    m_names = new QLineEdit(this);
    m_names->setObjectName(QStringLiteral("?FieldName"));
    m_names->hide();
    // The editors are children of the viewport, so their geometry is in viewport coordinates, the
    // same ones visualRect returns in placeEditor.
    m_entry = new QLineEdit(m_list->viewport());
    m_entry->setObjectName(QStringLiteral("?FieldValue"));
    m_entry->setMaxLength(4096);
    m_entry->hide();
    m_text = new QPlainTextEdit(m_list->viewport());
    m_text->setObjectName(QStringLiteral("?FieldValueText"));
    m_text->hide();
    QFont bold = m_entry->font();
    bold.setBold(true);
    m_entry->setFont(bold);
    m_text->setFont(bold);

    m_export = new QPushButton(QStringLiteral("Export"), this);
    m_export->setObjectName(QStringLiteral("?ExportButton"));
    m_save = new QPushButton(QStringLiteral("&Save"), this);
    m_save->setObjectName(QStringLiteral("?SaveButton"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("?CancelButton"));
    // With autoDefault off, a focused button does not become the dialog's default, so Enter is
    // left to the editors and to eventFilter.
    for (QPushButton *b : {m_export, m_save, m_cancel})
        b->setAutoDefault(false);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // The third zone (size and picture) gets stretch 2 and the other two get stretch 1.
    for (int z = 0; z < 3; ++z) {
        m_zones[z] = new QLabel(this);
        status->addWidget(m_zones[z], z == 2 ? 2 : 1);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_export);
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    layout->addWidget(status);

    m_controls.setWindow(this);
    m_controls.add(m_list, QStringLiteral("?List"), vsk::CT_LIST);
    m_controls.add(m_names, QStringLiteral("?FieldName"), vsk::CT_ENTRY);
    m_controls.add(m_entry, QStringLiteral("?FieldValue"), vsk::CT_ENTRY);
    m_controls.add(m_text, QStringLiteral("?FieldValueText"), vsk::CT_TEXT);
    m_controls.add(m_export, QStringLiteral("?ExportButton"), vsk::CT_BUTTON);
    m_controls.add(m_save, QStringLiteral("?SaveButton"), vsk::CT_BUTTON);
    m_controls.add(m_cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("RecordEdit"), QStringLiteral("Window"));
    // Without confirmation, Save reads OK. A read-only editor hides Save and turns Cancel into
    // Close, and the key handling then sends focus to Cancel instead.
    if (!editor.CONFIRMSAVE)
        m_save->setText(QStringLiteral("OK"));
    if (editor.READONLY) {
        m_save->hide();
        m_cancel->setText(browserText("CloseButton", "Close"));
    }
    setWindowTitle(windowTitle() + QLatin1Char(' ') + session.title());

    connect(m_save, &QPushButton::clicked, this, &RecordEditWindow::takeSave);
    connect(m_cancel, &QPushButton::clicked, this, &RecordEditWindow::takeCancel);
    connect(m_export, &QPushButton::clicked, this, &RecordEditWindow::takeExport);
    // Only the new row is taken. If the edited value is refused, the cursor goes back to m_row.
    // That call signals again with row == m_row, which the check ignores.
    connect(m_list, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && row != m_row && !goToRow(row))
            m_list->setCurrentCell(m_row, 1);
    });
    // Scrolling and resizing the name column both move the value cell, so the editor must follow
    // it.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &RecordEditWindow::placeEditor);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionResized, this, &RecordEditWindow::placeEditor);
    m_entry->installEventFilter(this);
    m_text->installEventFilter(this);
    // The edit control lies over its cell: it follows the list's size (also its first one).
    m_list->viewport()->installEventFilter(this);
    // Ctrl+F4 closes through closeEvent, so it acts as Cancel like the close box.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    // The window takes the font of the window it is called from (that window's font object
    // remembers it; this one is given it, so it reads and writes no font list).
    const QFont caller = editor.PARENT ? editor.PARENT->font() : font();
    m_font.INIT(this, QStringLiteral("editonthespot"), caller.family(), caller.pointSize());

    // The window opens as small as its rows allow, or where it was last left.
    const int rows = int(session.rows.size());
    const int shown = rows >= 5 ? std::min(rows, 20) : 5;
    const int height = shown * line + m_list->horizontalHeader()->sizeHint().height() + 90;
    setMinimumSize(420, std::min(height, 240));
    resize(620, height);
    // A nonzero XPOS marks a geometry kept by keepGeometry from an earlier run.
    if (editor.XPOS != 0)
        vsk::putOnScreen(this, QRect(editor.XPOS, editor.YPOS, editor.WIDTH, editor.HEIGHT));
    if (editor.MAXIMIZED)
        setWindowState(windowState() | Qt::WindowMaximized);
    // This first call moves m_row from -1 to 0 and shows the editor. With no rows, no editor is
    // shown.
    if (rows > 0)
        goToRow(0);
}

RecordEditWindow::~RecordEditWindow()
{
    // Its children go after this part of the window: none may reach its filter then.
    m_list->viewport()->removeEventFilter(this);
    m_entry->removeEventFilter(this);
    m_text->removeEventFilter(this);
}

// Zones 0 to 2 are the row, type and size/picture labels; any other zone gives an empty string.
QString RecordEditWindow::statusText(int zone) const
{
    return zone >= 0 && zone < 3 ? m_zones[zone]->text() : QString();
}

// With no row shown there is nothing to store. Otherwise the text is read from whichever editor
// the row uses, and on success the list cell is refreshed with the session's list text, not the
// raw typed text.
bool RecordEditWindow::storeCurrent()
{
    if (m_row < 0)
        return true;
    const EditorRow &r = m_session.rows[size_t(m_row)];
    const QString text = r.ISTEXT ? m_text->toPlainText() : m_entry->text();
    QString why;
    if (!m_session.store(m_row, text, &why)) {
        vsk::messages().beep();
        m_zones[0]->setText(why);
        // The refused text stays, selected: the next keystroke replaces it.
        if (r.ISTEXT) {
            m_text->setFocus();
            m_text->selectAll();
        } else {
            m_entry->setFocus();
            m_entry->selectAll();
        }
        return false;
    }
    m_list->item(m_row, 1)->setText(m_session.listText(m_row));
    return true;
}

// With no rows this succeeds without showing anything. A different row first stores the current
// value; asking for the same row skips the store and only reloads the row's text. The row is then
// clamped: with 25 rows, 40 becomes 24 and -3 becomes 0.
bool RecordEditWindow::goToRow(int row)
{
    if (m_session.rows.empty())
        return true;
    if (row != m_row && !storeCurrent())
        return false;
    row = std::clamp(row, 0, int(m_session.rows.size()) - 1);
    showRow(row);
    return true;
}

// The bounds check covers the first call, when m_row is still -1.
void RecordEditWindow::showRow(int row)
{
    if (m_row >= 0 && m_row < m_list->rowCount()) {
        QTableWidgetItem *old = m_list->item(m_row, 0);
        QFont f = old->font();
        f.setBold(false);
        old->setFont(f);
        old->setBackground(kNameColour);
    }
    m_row = row;
    const EditorRow &r = m_session.rows[size_t(row)];
    QTableWidgetItem *name = m_list->item(row, 0);
    QFont f = name->font();
    f.setBold(true);
    name->setFont(f);
    name->setBackground(kEditedNameColour);
    {
        // Blocking signals keeps setCurrentCell from reaching the currentCellChanged handler and
        // calling goToRow again.
        const QSignalBlocker block(m_list);
        m_list->setCurrentCell(row, 1);
    }
    m_list->scrollToItem(m_list->item(row, 1));
    m_zones[0]->setText(browserText("ColumnOf", "Column %1 / %2").arg(row + 1).arg(m_session.rows.size()));
    m_zones[1]->setText(r.FIELDTYPE);
    m_zones[2]->setText(browserText("SizePicture", "Size: %1  Picture: %2").arg(r.FIELDLEN).arg(r.PICTURE));
    // Only one editor is visible at a time; the other is hidden before the chosen one is filled
    // and shown.
    QWidget *control = r.ISTEXT ? static_cast<QWidget *>(m_text) : m_entry;
    (r.ISTEXT ? static_cast<QWidget *>(m_entry) : m_text)->hide();
    if (r.ISTEXT) {
        m_text->setPlainText(m_session.editText(row));
        m_text->setReadOnly(r.DISABLED);
    } else {
        // A STRING field with a positive FIELDLEN limits typing to that length, for example 20 for
        // a FIELDLEN of 20. Every other field gets 4096.
        m_entry->setMaxLength(r.FIELDTYPE.startsWith(QLatin1String("STRING")) && r.FIELDLEN > 0 ? r.FIELDLEN : 4096);
        m_entry->setText(m_session.editText(row));
        m_entry->setReadOnly(r.DISABLED);
        m_entry->selectAll();
    }
    // Placed before show, so the editor never appears at its old cell.
    placeEditor();
    control->show();
    control->setFocus();
}

void RecordEditWindow::placeEditor()
{
    if (m_row < 0)
        return;
    // The text box reaches down over the following rows: four cell heights, at least 80. A
    // 20-pixel cell gives 80 and a 25-pixel cell gives 100.
    QRect cell = m_list->visualRect(m_list->model()->index(m_row, 1));
    if (m_session.rows[size_t(m_row)].ISTEXT) {
        cell.setHeight(std::max(cell.height() * 4, 80));
        m_text->setGeometry(cell);
    } else {
        m_entry->setGeometry(cell);
    }
}

bool RecordEditWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            QTimer::singleShot(0, this, &RecordEditWindow::placeEditor);
        return QDialog::eventFilter(watched, event);
    }
    if ((watched != m_entry && watched != m_text) || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool inText = watched == m_text;
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const int last = int(m_session.rows.size()) - 1;
    // Rows per viewport, with both values kept at least 1. A 300-pixel viewport with 20-pixel rows
    // pages by 15.
    const int page = std::max(1, m_list->viewport()->height() / std::max(1, m_list->verticalHeader()->defaultSectionSize()));
    int target = m_row;
    bool handled = true;
    // Tab, Enter and Down go to the next row; Backtab, Esc and Up go to the previous one. In the
    // text box, Enter and the arrows stay with the text.
    switch (key->key()) {
    case Qt::Key_Tab: target = m_row + 1; break;
    case Qt::Key_Backtab: target = m_row - 1; break;
    case Qt::Key_Escape: target = m_row - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (inText)
            handled = false;
        else
            target = m_row + 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (inText)
            handled = false;
        else
            target = m_row + (key->key() == Qt::Key_Up ? -1 : 1);
        break;
    case Qt::Key_PageUp: target = ctrl ? 0 : std::max(0, m_row - page); break;
    case Qt::Key_PageDown: target = ctrl ? last : std::min(last, m_row + page); break;
    case Qt::Key_Home: target = 0; break;
    // End without Ctrl leaves the rows: after a successful store, focus goes to Save, or to Cancel
    // when Save is hidden. The key is consumed either way.
    case Qt::Key_End:
        if (ctrl) {
            target = last;
        } else {
            if (storeCurrent())
                m_save->isVisible() ? m_save->setFocus() : m_cancel->setFocus();
            return true;
        }
        break;
    default: handled = false;
    }
    if (!handled)
        return QDialog::eventFilter(watched, event);
    // A refused value blocks every move except Esc.
    if (!storeCurrent()) {
        if (key->key() != Qt::Key_Escape)
            return true;
        // Esc never stays on a refused value: the typed text goes and the row keeps its value.
        showRow(m_row);
    }
    // Moving past the last row focuses Save (or Cancel), and moving before the first focuses
    // Cancel. A target equal to m_row, as with Home on row 0, changes nothing more.
    if (target > last) {
        m_save->isVisible() ? m_save->setFocus() : m_cancel->setFocus();
    } else if (target < 0) {
        m_cancel->setFocus();
    } else if (target != m_row) {
        showRow(target);
    }
    return true;
}

void RecordEditWindow::keepGeometry()
{
    PRORECORDEDITCLASS &editor = m_session.editor();
    editor.MAXIMIZED = isMaximized() ? 1 : 0;
    // When maximized, the normal geometry is kept, so the next opening restores that size and
    // maximizes again through MAXIMIZED.
    const QRect g = isMaximized() ? normalGeometry() : geometry();
    editor.XPOS = g.x();
    editor.YPOS = g.y();
    editor.WIDTH = g.width();
    editor.HEIGHT = g.height();
}

// A refused value or a negative save result keeps the window open. Setting m_decided keeps
// closeEvent from asking the session to cancel as well.
void RecordEditWindow::takeSave()
{
    if (!storeCurrent())
        return;
    const int result = m_session.save();
    if (result < 0)
        return;
    m_decided = true;
    close();
}

// A read-only editor stores nothing, so refused is false for it. When cancel returns false, the
// window stays open.
void RecordEditWindow::takeCancel()
{
    // A value the picture refuses does not hold the window: it is a change that Cancel drops.
    const bool refused = !m_session.editor().READONLY && !storeCurrent();
    if (!m_session.cancel(refused))
        return;
    m_decided = true;
    close();
}

void RecordEditWindow::takeExport()
{
    // Stores the shown value first, so an accepted edit is part of the exported record.
    storeCurrent();
    vsk::FileRequest request;
    request.kind = vsk::FileRequest::Save;
    request.caption = browserText("ExportSaveCaption", "Save %1").arg(m_session.title());
    request.fileName = m_session.exportProposal();
    request.filter = QStringLiteral("CSV File (*.csv);;XML File (*.xml)");
    const QString file = vsk::messages().chooseFile(request);
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    if (!m_session.exportTo(file))
        vsk::message(browserText("NotExported", "The record was not exported to|") + file,
                     browserText("ExportCaption", "Export"), vsk::Icon::Exclamation);
}

// Going through close instead of QDialog::reject means Esc also passes through closeEvent and its
// Cancel handling.
void RecordEditWindow::reject()
{
    // Esc outside the value: the window closes as by its close box.
    close();
}

void RecordEditWindow::closeEvent(QCloseEvent *event)
{
    // The close box, Alt+F4 and Esc act as Cancel: a changed record is not dropped unasked.
    if (!m_decided) {
        const bool refused = !m_session.editor().READONLY && !storeCurrent();
        if (!m_session.cancel(refused)) {
            event->ignore();
            return;
        }
        m_decided = true;
    }
    // Geometry is kept before done, which ends exec with the session's result code.
    keepGeometry();
    QDialog::closeEvent(event);
    done(m_session.result());
}

void runRecordEditWindow(RecordEditSession &session)
{
    // Delete-on-close is off, so the window outlives close until exec returns, and it is deleted
    // here explicitly.
    QPointer<RecordEditWindow> window = new RecordEditWindow(session, session.editor().PARENT);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->exec();
    delete window.data();
}
