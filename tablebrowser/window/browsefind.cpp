// The browse window's Find, F3 and Replace all.
#include "tablebrowser/window/browsewindow.h"

#include "browse/browseview.h"
#include "datalib/proqclass.h"
#include "datalib/protaalclass.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "storage/table.h"
#include "storage/errors.h"
#include "tablebrowser/edit/browseedit.h"
#include "tablebrowser/export/exportwindow.h"
#include "tablebrowser/filter/filterpanel.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/tools/browsetools.h"
#include "tablebrowser/tools/buildkeys.h"
#include "tablebrowser/tools/findreplace.h"
#include "tablebrowser/tools/findwindow.h"
#include "tablebrowser/tools/massupdatewindow.h"
#include "tablebrowser/tools/workprogress.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/window/fixedcolumns.h"
#include "tablebrowser/window/globalsettings.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

void BrowseWindow::setFindIcon()
{
    if (QToolButton *b = button(QStringLiteral("?FIND")))
        b->setIcon(style()->standardIcon(m_findColumn >= 0 ? QStyle::SP_FileDialogDetailedView
                                                           : QStyle::SP_FileDialogContentsView));
}

// Maps the list column to its record field and then to the table field; both numbers are 1-based,
// hence the -1s. The dialog's saved settings under "FindReplace" are fetched before it opens and
// written back whether it is accepted or cancelled. Accepting makes the column the find column;
// cancelling clears it, so F3 then opens the dialog again.
bool BrowseWindow::openFind(int column)
{
    ColumnNameQ &columns = m_state.columns();
    if (column < 0 || column >= columns.count())
        return false;
    COLUMNNAMEQTYPE &c = columns[column];
    const RECORDFIELDQTYPE &rf = m_state.recordFields()[c.COLFIELDNO - 1];
    const vsk::FieldDef &f = m_state.table().def().fields[size_t(rf.FIELDNO - 1)];
    FindWindow window(c, f, rf.FIELDNAME.str(), orderText(), this);
    vsk::INICLASS *ini = m_state.owner().INIMGR;
    if (ini)
        ini->FETCH(QStringLiteral("FindReplace"), &window);
    const bool ok = window.exec() == QDialog::Accepted;
    if (ini)
        ini->UPDATE(QStringLiteral("FindReplace"), &window);
    m_findColumn = ok ? column : -1;
    setFindIcon();
    return ok;
}

// `next` is true for F3. With no find column yet, F3 behaves like Find. `m_finding` stops a second
// search from starting while one is still running.
void BrowseWindow::find(bool next)
{
    if (m_finding || m_killed)
        return;
    if (!next || m_findColumn < 0) {
        // Chooses the column in this order: the last column used, then the current cell's column,
        // then the first visible column. For example, with no last column, no current cell and
        // column 0 hidden, the loop stops at column 1. If every column is hidden, the column stays
        // -1, openFind refuses it and nothing happens.
        int column = m_lastColumn;
        if (column < 0 && m_list->currentIndex().isValid())
            column = m_list->currentIndex().column();
        for (int c = std::max(column, 0); column < 0 && c < int(m_state.columns().count()); ++c)
            if (!m_list->isColumnHidden(c))
                column = c;
        if (!openFind(column))
            return;
        // A fresh search includes the current row; an F3 search starts after it.
        next = false;
    }
    m_finding = true;
    runFind(!next);
    m_finding = false;
}

// Packages what the search needs: the snapshot and its index, the reader's order and fixed key
// parts, and the current row as the start. The field is 0-based here. The total is 0 while the
// record count is unknown.
FindStart BrowseWindow::findStart(bool includeFirst) const
{
    vsk::BrowseModel &model = m_state.browse().model();
    const COLUMNNAMEQTYPE &c = m_state.columns()[m_findColumn];
    FindStart s;
    s.path = QFileInfo(m_state.table().openPath()).absoluteFilePath();
    s.def = &m_state.table().def();
    s.field = m_state.recordFields()[c.COLFIELDNO - 1].FIELDNO - 1;
    s.snapshot = model.snapshot();
    s.index = model.snapshotIndex();
    s.order = model.reader().columns();
    s.fixed = model.reader().fixedComponents();
    s.from = model.row(model.currentRow());
    s.includeFirst = includeFirst;
    s.total = m_state.countKnown() ? m_state.records() : 0;
    return s;
}

void BrowseWindow::endFind()
{
    m_findColumn = -1;
    setFindIcon();
}

// Loops only while replacing one record at a time. A plain find returns after moving to the hit
// and keeps the find column set, so F3 continues from that record.
void BrowseWindow::runFind(bool includeFirst)
{
    vsk::BrowseModel &model = m_state.browse().model();
    vsk::Table &table = m_state.table();
    while (m_findColumn >= 0 && !m_killed) {
        if (model.isEmpty() || model.currentRow() < 0)
            return;
        const COLUMNNAMEQTYPE c = m_state.columns()[m_findColumn];
        const RECORDFIELDQTYPE &rf = m_state.recordFields()[c.COLFIELDNO - 1];
        const int field = rf.FIELDNO - 1;
        FindSettings settings;
        settings.type = c.FINDTYPE;
        settings.caseSensitive = c.FINDCASE != 0;
        settings.find = c.FINDSTRING.str();
        settings.replace = c.REPLACESTRING.str();
        const FindStart start = findStart(includeFirst);
        FindRun::Found found;
        {
            WorkProgressWindow progress(findText("FindTitle", "Find"), QStringLiteral("FindProgress"),
                                        QStringLiteral("?FINDCOUNTSTRING"), QStringLiteral("?FINDPROGRESS"), this);
            // A short search shows no window.
            progress.setShowDelay(400);
            progress.run([&](WorkControl &control) { found = FindRun::search(start, settings, control); });
        }
        if (found.outcome == FindRun::Outcome::Failed) {
            vsk::message(found.error, found.errorCaption, vsk::Icon::Exclamation);
            endFind();
            return;
        }
        // Stopping the search keeps the find column, so F3 can resume it; a failure or reaching
        // the end clears it.
        if (found.outcome == FindRun::Outcome::Stopped)
            return;
        if (found.outcome == FindRun::Outcome::End) {
            endFind();
            return;
        }
        // Jumps straight to the snapshot position when the search gave one; otherwise it reloads
        // the list around the found record.
        if (model.snapshot() && found.index >= 0)
            model.toSnapshotIndex(found.index);
        else
            model.refresh(found.position);
        const int row = model.rowOf(found.position);
        if (row >= 0)
            model.setCurrentRow(row);
        updateThumb();
        if (!c.REPLACE)
            return;
        // A list whose read failed (said) writes nothing; a record that cannot be read is said.
        if (m_state.browse().readFailed()) {
            endFind();
            return;
        }
        // Loads the found record so it can be changed. A record that has gone away ends quietly;
        // any other read error is reported through the model.
        if (!table.getPosition(found.position)) {
            if (table.connection().errorCode() != vsk::ERR_RECORD_NOT_FOUND)
                model.takeReadError();
            endFind();
            return;
        }
        const vsk::FieldDef &f = table.def().fields[size_t(field)];
        const QString picture = c.FIELDPICTURE.str();
        // Answer 1 replaces and searches on, 2 skips and searches on, 3 replaces all from here,
        // and anything else ends the find.
        const int answer = vsk::messageChoice(
            rf.FIELDNAME.str() + findText("ReplaceText", "||Replace: ") + FindWindow::shownText(f, picture, settings.find)
                + findText("WithText", "|With:         ") + FindWindow::shownText(f, picture, settings.replace),
            findText("ConfirmCaption", "Confirm"), vsk::Icon::Question,
            findText("ReplaceButtons", "Yes|No|All|Cancel"), 1);
        if (answer == 1) {
            vsk::BrowseCell cell;
            // Stops before writing when the replacement text cannot be stored in this field.
            if (!FindRun::replacementCell(f, settings.replace, &cell)) {
                vsk::message(findText("ReplaceOutOfRange", "The replacement is no value of this column."),
                             QStringLiteral("Error PUT ThisView"), vsk::Icon::Exclamation);
                endFind();
                return;
            }
            vsk::storeField(table.def(), field, cell, table.record());
            if (!table.put()) {
                vsk::message(table.connection().errorText(), QStringLiteral("Error PUT ThisView"), vsk::Icon::Exclamation);
                endFind();
                return;
            }
            // The view is reset and reloaded around the record so the changed value shows in the
            // list and the current row stays on it.
            m_state.view().reset();
            model.refresh(found.position);
            const int at = model.rowOf(found.position);
            if (at >= 0)
                model.setCurrentRow(at);
        } else if (answer == 3) {
            replaceAll(settings);
            return;
        } else if (answer != 2) {
            endFind();
            return;
        }
        // Later rounds start after the record just handled; otherwise the same record would be
        // found again.
        includeFirst = false;
    }
}

// Starts at the current row, including it, and writes in batches of at least one record per
// update. The find ends whatever the result, and any error is shown before the changes are shown.
void BrowseWindow::replaceAll(const FindSettings &settings)
{
    const FindStart start = findStart(true);
    FindRun::Replaced result;
    {
        WorkProgressWindow progress(findText("ReplacedCaption", "Replaced"), QStringLiteral("FindProgress"),
                                    QStringLiteral("?FINDCOUNTSTRING"), QStringLiteral("?FINDPROGRESS"), this);
        progress.run([&](WorkControl &control) {
            result = FindRun::replaceAll(start, settings, std::max(1, int(m_state.owner().RECORDSPERUPDATE)), 3, control);
        });
    }
    endFind();
    if (!result.error.isEmpty())
        vsk::message(result.error, result.errorCaption, vsk::Icon::Exclamation);
    vsk::Table &table = m_state.table();
    // Moves the table's record to the last record the run handled, when there was one.
    if (result.lastPosition > 0)
        table.getPosition(result.lastPosition);
    if (result.changed > 0) {
        m_state.view().reset();
        // With a filter or a header order in force, changed values can move or drop records, so
        // the filters are applied again and the list rebuild is watched. Without them, reloading
        // the list around the last position is enough.
        if (m_state.view().anyFilter() || !m_state.view().headerOrder().empty()) {
            m_state.view().applyFilters();
            watchBuild();
        } else {
            m_state.browse().model().refresh(result.lastPosition);
        }
        vsk::message(findText("Changed", "Number of records changed: ") + QString::number(result.changed),
                     findText("ReplacedCaption", "Replaced"), vsk::Icon::Information);
    }
    refreshEnds();
    updateThumb();
}
