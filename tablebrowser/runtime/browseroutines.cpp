/*
 * Shared browse helpers: a modal tag window, a type-ahead search over table names, text splitting,
 * queue copying, file-name extension handling, and small dialog layout and key helpers. The tag
 * window copies a queue's name and tick fields into a TagQ with fillTagQ. The user then changes
 * the ticks through invertTag and the bulk buttons. storeTagQ writes them back, on OK only. Each
 * tag row's NO links it to its source row in the caller's queue. TypeAhead keeps the search text
 * and hands each search to SearchTableList.
 */
#include "tablebrowser/runtime/browseroutines.h"

#include "controls/keys.h"

#include "controls/controls.h"
#include "datalib/protaalclass.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "storage/record.h"
#include "tablebrowser/runtime/profontclass.h"
#include "tablebrowser/runtime/proresizeclass.h"
#include "window/windowplace.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>

const char *const kTableDriverName = "SQLite";

void fillTagQ(vsk::QueueBase &q, const TagFields &fields, TagQ &tags)
{
    tags.free();
    for (qsizetype i = 0; i < q.count(); ++i) {
        vsk::RecordRef row = q.row(i);
        // Rows whose include field reads 0 are left out, but NO still records the source position
        // i+1, so storeTagQ writes each tick back to the right row even when rows were skipped.
        if (fields.include >= 0 && row.text(fields.include).toInt() == 0)
            continue;
        TAGQTYPE t;
        t.FIELD = row.text(fields.tag).toInt() != 0 ? 1 : 0;
        // ICON mirrors FIELD: 2 when ticked and 1 when not; show() chooses the tick icon by ICON
        // == 2.
        t.ICON = t.FIELD ? 2 : 1;
        t.NAME = row.text(fields.name).left(64);
        if (fields.picture >= 0 && fields.include >= 0)
            t.PICTURE = row.text(fields.picture);
        t.NO = int32_t(i + 1);
        tags.add(t);
    }
}

void storeTagQ(const TagQ &tags, vsk::QueueBase &q, const TagFields &fields)
{
    for (const TAGQTYPE &t : tags.rows()) {
        // Tags whose NO falls outside 1..count of q are ignored.
        if (t.NO < 1 || t.NO > q.count())
            continue;
        q.row(t.NO - 1).setText(fields.tag, QString::number(t.FIELD));
    }
}

void invertTag(TAGQTYPE &row)
{
    // Relies on FIELD being 0 or 1 and ICON being 1 or 2: 1 becomes 0 and 2 becomes 1, and the
    // reverse.
    row.FIELD = uint8_t(1 - row.FIELD);
    row.ICON = 3 - row.ICON;
}

namespace {

// The tag window's list: a row is one entry, so Home and End go to the first and the last row.
class TagList : public QTableView {
public:
    using QTableView::QTableView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // Column 1 is used so the current cell is the name cell, the same one select() sets.
        if ((action == MoveHome || action == MoveEnd) && model() && model()->rowCount() > 0)
            return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, 1);
        return QTableView::moveCursor(action, modifiers);
    }
};

} // namespace

uint8_t TagRecords(QWidget *parent, const QString &title, vsk::QueueBase &q, const TagFields &fields, int lineHeight,
                   QRect *geometry)
{
    TagQ tags;
    fillTagQ(q, fields, tags);
    // The dialog lives on the stack; the list, model and buttons are its children and are
    // destroyed with it when TagRecords returns.
    QDialog window(parent);
    window.setObjectName(QStringLiteral("P50$TAGWINDOW"));
    window.setWindowTitle(QStringLiteral("Tag"));
    auto *list = new TagList(&window);
    list->setObjectName(QStringLiteral("?TAGQ"));
    // Column 0 holds the picture and column 1 the name with its tick icon.
    auto *model = new QStandardItemModel(0, 2, list);
    model->setHorizontalHeaderLabels({QString(), QString()});
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->hide();
    // Tab leaves the list for the buttons; the arrows move through the rows.
    list->setTabKeyNavigation(false);
    list->horizontalHeader()->setStretchLastSection(true);
    if (lineHeight > 0)
        list->verticalHeader()->setDefaultSectionSize(std::max(lineHeight * 2, 16));
    if (fields.picture < 0)
        list->setColumnHidden(0, true);
    const QIcon off = window.style()->standardIcon(QStyle::SP_DialogCancelButton);
    const QIcon on = window.style()->standardIcon(QStyle::SP_DialogApplyButton);
    // Rebuilds every item from tags after each change; callers that care about the current row
    // select it again afterwards.
    auto show = [&] {
        model->setRowCount(int(tags.count()));
        for (int i = 0; i < int(tags.count()); ++i) {
            auto *pic = new QStandardItem(tags[i].PICTURE.str());
            auto *name = new QStandardItem(tags[i].ICON == 2 ? on : off, tags[i].NAME.str());
            model->setItem(i, 0, pic);
            model->setItem(i, 1, name);
        }
    };
    show();
    // Gives -1 when the list has no current row.
    auto selected = [&] { return list->currentIndex().isValid() ? list->currentIndex().row() : -1; };
    auto select = [&](int row) { list->setCurrentIndex(model->index(row, 1)); };
    if (tags.count() > 0)
        select(0);

    auto *selectButton = new QPushButton(QStringLiteral("&Select"), &window);
    selectButton->setObjectName(QStringLiteral("?TAGSELECTBUTTON"));
    auto *allButton = new QPushButton(QStringLiteral("Select &All"), &window);
    allButton->setObjectName(QStringLiteral("?TAGSELECTALLBUTTON"));
    auto *noneButton = new QPushButton(QStringLiteral("Select &None"), &window);
    noneButton->setObjectName(QStringLiteral("?TAGSELECTNONEBUTTON"));
    auto *invertButton = new QPushButton(QStringLiteral("&Invert"), &window);
    invertButton->setObjectName(QStringLiteral("?TAGINVERTBUTTON"));
    auto *ok = new QPushButton(QStringLiteral("OK"), &window);
    ok->setObjectName(QStringLiteral("?TAGOKBUTTON"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    cancel->setObjectName(QStringLiteral("?TAGCANCELBUTTON"));
    // No button is pressed by an Enter meant for the list: there it ticks the highlighted row.
    for (QPushButton *b : {selectButton, allButton, noneButton, invertButton, ok, cancel})
        b->setAutoDefault(false);
    vsk::ControlList controls;
    controls.setWindow(&window);
    // The names are data.
    vsk::Control &names = controls.add(list, QStringLiteral("?TAGQ"), vsk::CT_LIST);
    names.headers = nullptr;
    names.setHeaders = nullptr;
    for (QPushButton *b : {selectButton, allButton, noneButton, invertButton, ok, cancel})
        controls.add(b, b->objectName(), vsk::CT_BUTTON);
    // Set after translateWindow, so the caller's title is the last one applied.
    translateWindow(controls, QStringLiteral("KDL01"), QStringLiteral("TagRecords"), QStringLiteral("P50$TAGWINDOW"));
    // The title is the caller's.
    window.setWindowTitle(title.trimmed());

    QObject::connect(selectButton, &QPushButton::clicked, &window, [&] {
        const int row = selected();
        // With no current row, Select only moves to the first row and ticks nothing.
        if (row < 0) {
            if (tags.count() > 0)
                select(0);
            return;
        }
        invertTag(tags[row]);
        show();
        select(row);
    });
    // how is 0 to untick all, 1 to tick all and 2 to invert each; the current row is restored
    // after the rebuild.
    auto all = [&](int how) {
        const int row = selected();
        for (TAGQTYPE &t : tags) {
            if (how == 2)
                invertTag(t);
            else {
                t.FIELD = uint8_t(how);
                t.ICON = how ? 2 : 1;
            }
        }
        show();
        if (row >= 0)
            select(row);
    };
    QObject::connect(allButton, &QPushButton::clicked, &window, [&] { all(1); });
    QObject::connect(noneButton, &QPushButton::clicked, &window, [&] { all(0); });
    QObject::connect(invertButton, &QPushButton::clicked, &window, [&] { all(2); });
    // A double-click and Enter both act as the Select button on the current row.
    QObject::connect(list, &QTableView::doubleClicked, selectButton, &QPushButton::click);
    vsk::onEnter(list, [selectButton] { selectButton->click(); });
    QObject::connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {selectButton, allButton, noneButton, invertButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addLayout(buttons);
    // Wide enough for every button's text in the language shown.
    window.resize(std::max(360, layout->minimumSize().width()), 420);
    // The resizer and font objects are locals, so they stay alive for the whole exec() below.
    PRORESIZECLASS resizer;
    resizer.INIT(&window, true, false, false);
    PROFONTCLASS font;
    font.INIT(&window, QStringLiteral("browsetag"), window.font().family(), window.font().pointSize());
    // A stored place is used only when it has a width; the place is written back after either OK
    // or Cancel, so the next call opens where this one closed.
    if (geometry && geometry->width() > 0)
        vsk::putOnScreen(&window, *geometry);
    const int result = window.exec();
    if (geometry)
        *geometry = window.geometry();
    // Cancel or closing the window leaves q untouched.
    if (result != QDialog::Accepted)
        return 0;
    storeTagQ(tags, q, fields);
    return 1;
}

int SearchTableList(const QStringList &names, int selected, const QString &text)
{
    if (text.isEmpty() || names.isEmpty())
        return selected;
    // Clamped start: selected -1 with five names starts at 0, and 9 starts at 4.
    const int from = std::clamp(selected, 0, int(names.size()) - 1);
    // Only the names are lower-cased here, so the text must already be lower case to match;
    // TypeAhead keeps it that way. The current row is tried first, so typing stays on a row that
    // still matches.
    for (int i = from; i < names.size(); ++i)
        if (names[i].toLower().contains(text))
            return i;
    for (int i = 0; i <= from; ++i)
        if (names[i].toLower().contains(text))
            return i;
    return selected;
}

int TypeAhead::type(const QString &chars, const QStringList &names, int selected)
{
    // Characters that would take the text past m_max are dropped whole, not cut, and the selection
    // stays where it was.
    if (m_text.size() + chars.size() > m_max)
        return selected;
    m_text += chars.toLower();
    return SearchTableList(names, selected, m_text);
}

int TypeAhead::backspace(const QStringList &names, int selected)
{
    if (m_text.isEmpty())
        return selected;
    // The shorter text is searched again from the current row; once the text is empty, the row
    // stays where it was.
    m_text.chop(1);
    return SearchTableList(names, selected, m_text);
}

int TypeAhead::findNext(const QStringList &names, int selected)
{
    if (names.isEmpty())
        return selected;
    // Moves on from the last row to row 0; with an empty search text SearchTableList returns that
    // row, so F3 simply steps one row on.
    const int next = selected + 1 >= names.size() ? 0 : selected + 1;
    return SearchTableList(names, next, m_text);
}

void SplitToQueue(const QString &text, const QString &delimiter, TextQ &q)
{
    q.free();
    QString t = text;
    // Trailing spaces are dropped, and all-blank text gives an empty queue.
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    if (t.isEmpty())
        return;
    if (delimiter.isEmpty()) {
        q.clearBuffer();
        q.rec.TEXT = t;
        q.add();
        return;
    }
    // Empty parts are kept: "a,,b," gives "a", "", "b" and "".
    const QStringList parts = t.split(delimiter);
    for (const QString &p : parts) {
        q.clearBuffer();
        q.rec.TEXT = p;
        q.add();
    }
}

void CopyQueue(vsk::QueueBase &from, vsk::QueueBase &to)
{
    // The definitions are compared by address, so two queues with equal but separate definitions
    // are refused.
    if (&from.def() != &to.def()) {
        vsk::message(QStringLiteral("Different length queue buffers"), QStringLiteral("CopyQueue"), vsk::Icon::Exclamation);
        return;
    }
    to.free();
    for (qsizetype i = 0; i < from.count(); ++i) {
        // get(i) loads row i into from's current record; the fields are copied by position into
        // to's record, and add() appends it.
        from.get(i);
        for (int f = 0; f < to.current().fieldCount(); ++f)
            to.current().copyField(f, from.current(), f);
        to.add();
    }
}

void RemoveExtension(QString &name)
{
    QString n = name;
    while (n.endsWith(QLatin1Char(' ')))
        n.chop(1);
    // The loop stops before position 0, so ".profile" keeps its name. With no dot the name is left
    // as it was, trailing spaces included. "report.tar.gz" becomes "report.tar".
    for (qsizetype i = n.size() - 1; i >= 1; --i)
        if (n[i] == QLatin1Char('.')) {
            name = n.left(i);
            return;
        }
}

QString FileExtension(const QString &name)
{
    QString n = name;
    while (n.endsWith(QLatin1Char(' ')))
        n.chop(1);
    for (qsizetype i = n.size() - 1; i >= 1; --i)
        if (n[i] == QLatin1Char('.'))
            return n.mid(i + 1).toLower().left(20);
    return QString();
}

int listLineHeight(int lineHeight, const QFontMetrics &metrics)
{
    // lineHeight 10 with a 16-pixel font gives max(20, 18) = 20.
    return std::max(lineHeight * 2, metrics.height() + 2);
}

int execInPlace(QDialog &dialog, vsk::INICLASS *settings, const QString &procName)
{
    if (settings)
        settings->FETCH(procName, &dialog);
    const int result = dialog.exec();
    // The place is kept whether the dialog was accepted or not.
    if (settings)
        settings->UPDATE(procName, &dialog);
    return result;
}

void layOutEntryDialog(QDialog *dialog, QWidget *prompt, QWidget *entry, QWidget *ok, QWidget *cancel)
{
    auto *row = new QHBoxLayout;
    row->addWidget(prompt);
    // The entry takes stretch 1, so it absorbs any extra width on the prompt's line.
    row->addWidget(entry, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

void closeOnCtrlF4(QDialog *dialog)
{
    // The shortcut is parented to the dialog, so it lasts exactly as long as the dialog.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), dialog);
    QObject::connect(closeKey, &QShortcut::activated, dialog, &QDialog::reject);
}
