// The browse window's proportional scroll thumb: where the current row stands between the
// order's two ends, and where a drag of the thumb goes.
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

// Turns text into a number that keeps its order. The first character's code is the whole part, the
// second adds its code divided by 65536, and the third adds its code divided by 65536². A missing
// character counts as 0. For example, "ab" becomes 65 + 66/65536, the same as "AB".
double thumbValue(const QString &text)
{
    // The first three characters, without regard to case, as digits of base 65536.
    double v = 0;
    double scale = 1;
    const QString t = text.toUpper();
    for (int i = 0; i < 3; ++i) {
        v += (i < t.size() ? t[i].unicode() : 0) * scale;
        scale /= 65536.0;
    }
    return v;
}

void BrowseWindow::refreshEnds()
{
    // The values at both ends of the order, for a thumb that stands where the row stands.
    vsk::KeyReader &reader = m_state.browse().model().reader();
    // Cleared before any early return, so a failed read leaves thumbPosition placing the thumb in
    // the middle and thumbMoved ignoring drags.
    m_ends = false;
    const int component = reader.fixedComponents();
    // The first key component after the fixed ones is the one that varies along the order. When
    // every component is fixed, there is nothing to measure.
    if (component >= reader.components())
        return;
    std::vector<vsk::BrowseRow> first, last;
    // One row is read at each end of the order. If either read fails or comes back empty, m_ends
    // stays false.
    if (!reader.first(1, &first) || !reader.last(1, &last) || first.empty() || last.empty())
        return;
    const int field = reader.componentField(component);
    const vsk::FieldDef &f = m_state.table().def().fields[size_t(field)];
    auto value = [&](const vsk::BrowseRow &r) {
        const vsk::BrowseCell &c = r.cells[size_t(field)];
        return f.isText() ? thumbValue(c.s) : f.type == vsk::FieldType::Real ? c.d : double(c.i);
    };
    m_low = value(first.front());
    m_high = value(last.front());
    // The ends are used only when high is strictly above low. With a single value, or ends that
    // run the other way, the thumb stays in the middle instead of dividing by zero or a negative
    // span.
    m_ends = m_high > m_low;
}

int BrowseWindow::thumbPosition() const
{
    vsk::BrowseModel &model = m_state.browse().model();
    const int row = model.currentRow();
    // No current row, or no rows at all, puts the thumb at the top.
    if (row < 0 || model.isEmpty())
        return 0;
    // Exact ends of the order pin the thumb to the top or bottom, whatever value the row holds.
    if (model.atStart() && row == 0)
        return 0;
    if (model.atEnd() && row == model.rowCount() - 1)
        return kThumbRange;
    if (model.snapshot()) {
        // A filtered or sorted snapshot is measured by position, not value. Index 50 of 101 rows
        // gives 50·kThumbRange/100, the middle. The divisor is at least 1, so a single row does
        // not divide by zero.
        const qint64 count = std::max<qint64>(1, model.snapshot()->count() - 1);
        return std::clamp(int(model.snapshotIndex() * kThumbRange / count), 0, kThumbRange);
    }
    // Without usable ends there is no scale, so the thumb sits halfway.
    if (!m_ends)
        return kThumbRange / 2;
    const vsk::KeyReader &reader = model.reader();
    const int field = reader.componentField(reader.fixedComponents());
    const vsk::FieldDef &f = m_state.table().def().fields[size_t(field)];
    const vsk::BrowseCell &c = model.row(row).cells[size_t(field)];
    const double v = f.isText() ? thumbValue(c.s) : f.type == vsk::FieldType::Real ? c.d : double(c.i);
    // The row's value is placed between the two ends read last. With low 0 and high 200, a value
    // of 50 gives kThumbRange/4. A value outside the ends is clamped to the nearer end.
    return std::clamp(int((v - m_low) / (m_high - m_low) * kThumbRange), 0, kThumbRange);
}

void BrowseWindow::updateThumb()
{
    // A counter, not a flag: while it is above zero, thumbMoved ignores the valueChanged this
    // setValue sends, so placing the thumb never moves the list.
    ++m_syncingThumb;
    m_thumb->setValue(thumbPosition());
    --m_syncingThumb;
}

void BrowseWindow::thumbMoved(int value)
{
    if (m_syncingThumb)
        return;
    vsk::BrowseModel &model = m_state.browse().model();
    // Values at or past either end go straight to the start or end of the order rather than
    // through locate.
    if (value <= 0) {
        model.toStart();
    } else if (value >= kThumbRange) {
        model.toEnd();
    } else if (model.snapshot()) {
        // In a snapshot the drag picks a row by proportion. With 1000 rows and the thumb at a
        // quarter, the index is 250. Values here are below kThumbRange, so the index stays below
        // the count.
        model.toSnapshotIndex(model.snapshot()->count() * value / kThumbRange);
    } else if (m_ends) {
        // Dragging goes to the value that stands at that place between the two ends.
        vsk::KeyReader &reader = model.reader();
        const int component = reader.fixedComponents();
        const int field = reader.componentField(component);
        const vsk::FieldDef &f = m_state.table().def().fields[size_t(field)];
        // The key value at the thumb's place. With low 10, high 110 and the thumb halfway, the
        // target is 60.
        const double target = m_low + (m_high - m_low) * value / kThumbRange;
        // The fixed leading components are copied from the reader's lower bound, so the search
        // stays inside the range being browsed.
        std::vector<vsk::BrowseCell> prefix(reader.lower().begin(), reader.lower().begin() + component);
        vsk::BrowseCell cell;
        if (f.isText()) {
            // Undoes thumbValue for its first two characters. A target of 65.5 gives 'A' followed
            // by the character with code 32768. The third character is dropped, and a zero
            // fraction adds no second character.
            const int first = int(target);
            const int second = int((target - first) * 65536.0);
            cell.s = QString(QChar(first)) + (second > 0 ? QString(QChar(second)) : QString());
        } else if (f.type == vsk::FieldType::Real) {
            cell.d = target;
        } else {
            cell.i = qint64(target);
        }
        prefix.push_back(cell);
        // When locate finds no row for the key, the list goes to the end of the order.
        if (!model.locate(prefix))
            model.toEnd();
    }
    // Focus returns to the list, so the keys keep moving through rows after a drag.
    m_list->setFocus();
}
