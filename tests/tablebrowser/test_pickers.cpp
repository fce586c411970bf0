// The dictionary's field picker, the attribute list's editor and the font class's scaling: what
// each picker writes, the rows it remembers, how each window closes and keeps its place, the
// values the editor keeps or drops, and the controls, columns and lines a new font scales.

#include "datalib/langsource.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/queueviewer.h"
#include "fixture.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "support/shippedtexts.h"
#include "tablebrowser/edit/attributeswindow.h"
#include "tablebrowser/edit/selectfield.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/runtime/prodictionaryclass.h"
#include "tablebrowser/runtime/profontclass.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTableWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Two tables of the dictionary's kind: places (R03) and points (R04).
struct Tables {
    FileDefQ list;
    PRODICTIONARYCLASS dict;
    // ADDFILE starts a table and each ADDFIELD after it adds to the latest table, so tables and
    // fields count from 1 in the order added. R03 is table 1 with fields PlekNo, PlekBeskrywing
    // and PlekMerk as 1 to 3; R04 is table 2, where PlekNo is field 2.
    Tables()
    {
        dict.SETFILEDEFQ(list);
        dict.ADDFILE(QStringLiteral("Kdl03"), QStringLiteral("Plekke / Plase"), QStringLiteral("R03"), QStringLiteral("TOPSPEED"));
        dict.ADDFIELD(QStringLiteral("PlekNo"), QStringLiteral("Plek / Plaas nommer"), QStringLiteral("USHORT"), QStringLiteral("@n6"));
        dict.ADDFIELD(QStringLiteral("PlekBeskrywing"), QString(), QStringLiteral("STRING"), QStringLiteral("@s25"));
        dict.ADDFIELD(QStringLiteral("PlekMerk"), QString(), QStringLiteral("BYTE"), QStringLiteral("@n3"));
        dict.ADDFILE(QStringLiteral("Kdl04"), QStringLiteral("Meetpunte"), QStringLiteral("R04"), QStringLiteral("TOPSPEED"));
        dict.ADDFIELD(QStringLiteral("MeetPuntNo"), QString(), QStringLiteral("USHORT"), QStringLiteral("@n6"));
        dict.ADDFIELD(QStringLiteral("PlekNo"), QString(), QStringLiteral("USHORT"), QStringLiteral("@n6"));
    }
    // Releases what the dictionary put into the queue it was given by SETFILEDEFQ.
    ~Tables() { dict.FREEFILEDEFQ(list); }
};

// Runs `body` on the modal dialog of type T once it is open (and closes it when the body
// left it open, so that a failed check cannot hang the test).
template <typename T>
void whenOpen(const std::function<void(T *)> &body)
{
    // A modal dialog's exec blocks the caller, so the check runs from a timer that fires inside
    // the dialog's own event loop. The timer keeps polling every 5 ms until a visible dialog of
    // type T is the active modal widget.
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, body] {
        // qobject_cast gives null for any other kind of modal widget, so a different dialog being
        // open never runs this body.
        T *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        // The timer is stopped before the body runs. The body may open a nested modal loop, such
        // as clicking Edit, and there the timer would fire again and run the body a second time.
        poll->stop();
        poll->deleteLater();
        body(w);
        // The check runs only when this same dialog is still the one on top. A body that closed
        // it, or that left a nested dialog above it, is not failed here.
        if (w->isVisible() && QApplication::activeModalWidget() == w) {
            ADD_FAILURE() << "left open";
            w->reject();
        }
    });
    poll->start();
}

langsource::Source shippedSource()
{
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    return source;
}

// The window's controls as the shipped lines list them (type and designed text; the title
// and texts that are data skipped), and an Afrikaans line for each.
void expectShippedTexts(vsk::ControlList &controls, const QString &procedure, const QString &window)
{
    const langsource::Source source = shippedSource();
    const langsource::Structure *s = source.find(QStringLiteral("KDL01"), procedure, window);
    ASSERT_NE(s, nullptr) << window.toStdString();
    // Reads rows up to the highest control number. Row 0 is the title, which the loop below skips.
    const auto rows = readControlRows(controls, controls.lastNumber());
    const auto shipped = langsource::structureRows(*s, 0);
    const auto afrikaans = langsource::structureRows(*s, 1);
    ASSERT_EQ(rows.size(), shipped.size());
    // Type and tip must always match the shipped row, but the text is compared only where the
    // shipped row has one. The Afrikaans column must have text in exactly the rows where the
    // shipped column has it.
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, shipped[i].type) << i;
        if (!shipped[i].text.isEmpty()) {
            EXPECT_EQ(rows[i].text, shipped[i].text) << i;
        }
        EXPECT_EQ(rows[i].tip, shipped[i].tip) << i;
        EXPECT_EQ(shipped[i].text.isEmpty(), afrikaans[i].text.isEmpty()) << i;
    }
}

} // namespace

// Each case traced: attach puts the file label in front ("Kdl03."). AllColumns takes the
// highlighted field and every field after it, joined by ", ", and newLine adds "\r\n" after each
// comma. Table gives the file label. Field 0 gives an empty text.
TEST(FieldPicker, OpensOnTheNamedFieldAndWritesEachKindOfChoice)
{
    Tables t;
    // The remembered table and field are shared across pickers, so they are cleared first to keep
    // earlier tests from deciding where this one opens.
    FieldPicker::forget();
    FieldPicker picker(t.list, true);
    picker.start(QStringLiteral("R04:PlekNo"));
    EXPECT_EQ(FieldPicker::rememberedTable(), 2);
    EXPECT_EQ(FieldPicker::rememberedField(), 2);
    struct Case {
        FieldPicker::Take take;
        int table, field;
        bool attach, newLine;
        const char *text;
    } cases[] = {
        {FieldPicker::Take::Column, 1, 1, false, false, "R03:PlekNo"},
        {FieldPicker::Take::Column, 1, 2, true, false, "Kdl03.R03:PlekBeskrywing"},
        {FieldPicker::Take::AllColumns, 1, 2, false, false, "R03:PlekBeskrywing, R03:PlekMerk"},
        {FieldPicker::Take::AllColumns, 1, 2, false, true, "R03:PlekBeskrywing, \r\nR03:PlekMerk"},
        {FieldPicker::Take::Table, 2, 0, false, false, "Kdl04"},
        {FieldPicker::Take::Column, 2, 0, false, false, ""}, // no field highlighted: no choice
    };
    for (const Case &c : cases)
        EXPECT_EQ(picker.choose(c.take, c.table, c.field, c.attach, c.newLine), QString::fromLatin1(c.text)) << c.text;
    // The last choice made is what the next picker opens on.
    EXPECT_EQ(FieldPicker::rememberedTable(), 2);
    EXPECT_EQ(FieldPicker::rememberedField(), 0);
    // Built with false, a choice is the bare field name with no "R04:" prefix.
    FieldPicker bare(t.list, false);
    EXPECT_EQ(bare.choose(FieldPicker::Take::Column, 2, 1, false, false), QStringLiteral("MeetPuntNo"));
    // A text without a colon keeps the remembered rows; nothing remembered: the first rows.
    FieldPicker::forget();
    // After forget, "PlekNo" has no table part and nothing is remembered, so the picker falls back
    // to table 1, field 1.
    bare.start(QStringLiteral("PlekNo"));
    EXPECT_EQ(FieldPicker::rememberedTable(), 1);
    EXPECT_EQ(FieldPicker::rememberedField(), 1);
}

TEST(FieldPickerWindow, HighlightsTheTextsFieldChoosesAllColumnsOnNewLinesAndClosesEachWay)
{
    vsk::RecordingMessages ui;
    Tables t;
    FieldPicker::forget();
    QString text = QStringLiteral("R03:PlekBeskrywing");
    // The window opens on the field named by the text: R03 is table 1 and PlekBeskrywing is field
    // 2. The new-line box is shown only once All columns is picked.
    whenOpen<SelectFieldWindow>([](SelectFieldWindow *w) {
        EXPECT_TRUE(w->windowTitle().isEmpty());
        EXPECT_EQ(w->currentTable(), 1);
        EXPECT_EQ(w->currentField(), 2);
        EXPECT_TRUE(w->column->isChecked());
        EXPECT_FALSE(w->newLine->isVisible());
        QTest::mouseClick(w->allColumns, Qt::LeftButton);
        EXPECT_TRUE(w->newLine->isVisible());
        QTest::mouseClick(w->newLine, Qt::LeftButton);
        // The window is moved before Select so the next opening can check that its place was kept.
        w->move(60, 70);
        QTest::mouseClick(w->selectButton, Qt::LeftButton);
    });
    t.dict.SELECTFIELD(t.list, text, 1);
    // All columns from field 2 of R03 gives PlekBeskrywing and PlekMerk, with "\r\n" after the
    // comma.
    EXPECT_EQ(text, QStringLiteral("R03:PlekBeskrywing, \r\nR03:PlekMerk"));

    // Another table's first field, by a double click; the window opens where it was left.
    whenOpen<SelectFieldWindow>([](SelectFieldWindow *w) {
        EXPECT_EQ(w->pos(), QPoint(60, 70));
        // Table 1 is the table of the last choice. Picking row 1 of the table list below moves to
        // table 2 and resets the field to its first.
        EXPECT_EQ(w->currentTable(), 1);
        w->tableList->setCurrentCell(1, 0);
        EXPECT_EQ(w->currentField(), 1);
        // Emitting the double-click signal chooses the field just as the Select button does.
        w->fieldList->cellDoubleClicked(0, 0);
    });
    t.dict.SELECTFIELD(t.list, text, 1);
    EXPECT_EQ(text, QStringLiteral("R04:MeetPuntNo"));

    // Closed any other way, the text stays.
    const std::function<void(SelectFieldWindow *)> ways[] = {
        [](SelectFieldWindow *w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](SelectFieldWindow *w) {
            // Ctrl+F4 only reaches the window's shortcut when that window is the active one.
            QApplication::setActiveWindow(w);
            QTest::keyClick(w->tableList, Qt::Key_F4, Qt::ControlModifier);
        },
        [](SelectFieldWindow *w) { w->close(); },
    };
    for (const auto &way : ways) {
        whenOpen<SelectFieldWindow>([way](SelectFieldWindow *w) {
            // Table 2 comes from the double-click choice, which shows that closing without a
            // choice leaves the remembered rows as they were.
            EXPECT_EQ(w->currentTable(), 2);
            way(w);
        });
        t.dict.SELECTFIELD(t.list, text, 1);
        EXPECT_EQ(text, QStringLiteral("R04:MeetPuntNo"));
    }
    // The table button takes the table.
    whenOpen<SelectFieldWindow>([](SelectFieldWindow *w) { QTest::mouseClick(w->tableButton, Qt::LeftButton); });
    t.dict.SELECTFIELD(t.list, text, 0);
    EXPECT_EQ(text, QStringLiteral("Kdl04"));

    FieldPicker picker(t.list, true);
    // Built without exec, only so that its controls can be read and compared with the shipped
    // lines.
    SelectFieldWindow w(picker, t.list);
    expectShippedTexts(w.controls(), QStringLiteral("SelectField"), QStringLiteral("SelectField"));
}

TEST(AttributesEditor, EditedValuesKeptBySaveAndDroppedByCancel)
{
    vsk::RecordingMessages ui;
    QTemporaryDir folder;
    PROATTRIBUTECLASS list;
    list.INIT(QStringLiteral("browse"), folder.path());
    list.ADD(QStringLiteral("ArrowAction"), QStringLiteral("24"));
    list.ADD(QStringLiteral("FilterMethod"), QStringLiteral("1"));
    // The save must succeed, because the reread object below takes its values from the folder.
    ASSERT_TRUE(list.SAVE());
    // This selects row 1 and opens the value dialog, which must show the attribute name with a
    // colon and the old value. It sets the new value, then clicks OK or Cancel. Afterwards the
    // selection must still be on row 1.
    auto editSecond = [](AttributesWindow *w, const QString &was, const QString &value, bool ok) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("browse"));
        EXPECT_EQ(w->list->rowCount(), 2);
        w->list->selectRow(1);
        // This is registered before the Edit click, because that click runs the dialog's modal
        // loop before the click call returns.
        whenOpen<AttributeEditDialog>([was, value, ok](AttributeEditDialog *d) {
            EXPECT_EQ(d->prompt->text(), QStringLiteral("FilterMethod:"));
            EXPECT_EQ(d->value->text(), was);
            d->value->setText(value);
            QTest::mouseClick(ok ? d->ok : d->cancel, Qt::LeftButton);
        });
        QTest::mouseClick(w->editButton, Qt::LeftButton);
        EXPECT_EQ(w->list->selectionModel()->selectedRows().value(0).row(), 1);
    };
    // Edit then Cancel in the dialog, Edit then OK, and Save.
    whenOpen<AttributesWindow>([&](AttributesWindow *w) {
        EXPECT_EQ(w->list->selectionModel()->selectedRows().value(0).row(), 0);
        // Cancel drops the 9, so the next edit still finds "1".
        editSecond(w, QStringLiteral("1"), QStringLiteral("9"), false);
        editSecond(w, QStringLiteral("1"), QStringLiteral("2"), true);
        EXPECT_EQ(w->list->item(1, 1)->text(), QStringLiteral("2"));
        QTest::mouseClick(w->saveButton, Qt::LeftButton);
    });
    list.EDIT();
    // Save writes through to the caller's list and also to the folder. A fresh object reads the
    // edited 2 and the untouched 24.
    EXPECT_EQ(list.VALUE(QStringLiteral("FilterMethod")), QStringLiteral("2"));
    PROATTRIBUTECLASS reread;
    reread.INIT(QStringLiteral("browse"), folder.path());
    EXPECT_EQ(reread.VALUE(QStringLiteral("FilterMethod")), QStringLiteral("2"));
    EXPECT_EQ(reread.VALUE(QStringLiteral("ArrowAction")), QStringLiteral("24"));

    // An edit followed by Cancel, Esc, Ctrl+F4 or the close box keeps nothing.
    const std::function<void(AttributesWindow *)> ways[] = {
        [](AttributesWindow *w) { QTest::mouseClick(w->cancelButton, Qt::LeftButton); },
        [](AttributesWindow *w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](AttributesWindow *w) {
            QApplication::setActiveWindow(w);
            QTest::keyClick(w->list, Qt::Key_F4, Qt::ControlModifier);
        },
        [](AttributesWindow *w) { w->close(); },
    };
    for (const auto &way : ways) {
        whenOpen<AttributesWindow>([&, way](AttributesWindow *w) {
            // The window must show 2 each time, which proves that the 7 from the previous pass was
            // dropped.
            EXPECT_EQ(w->list->item(1, 1)->text(), QStringLiteral("2"));
            // OK in the value dialog changes only the window's row; the way of closing then
            // decides that nothing is kept.
            editSecond(w, QStringLiteral("2"), QStringLiteral("7"), true);
            way(w);
        });
        list.EDIT();
        EXPECT_EQ(list.VALUE(QStringLiteral("FilterMethod")), QStringLiteral("2"));
    }

    AttributeQ work;
    AttributesWindow w(QStringLiteral("browse"), work);
    expectShippedTexts(w.controls(), QStringLiteral("AttributeEdit"), QStringLiteral("Attributes"));
    // Built with a throwaway name and an empty value, only to read its controls.
    AttributeEditDialog d(QStringLiteral("X"), QString());
    expectShippedTexts(d.controls(), QStringLiteral("AttributeEdit"), QStringLiteral("EditWindow"));
}

TEST(FontScaling, ANewFontScalesEachControlItsListColumnsAndLineHeight)
{
    vsk::RecordingMessages ui;
    QWidget window;
    window.resize(400, 300);
    QFont small = window.font();
    small.setPointSize(8);
    window.setFont(small);
    auto *list = new QTableView(&window);
    list->setObjectName(QStringLiteral("?LIST"));
    auto *model = new QStandardItemModel(3, 3, list);
    model->setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QString()});
    list->setModel(model);
    list->setGeometry(10, 20, 200, 150);
    list->setColumnWidth(0, 40);
    list->setColumnWidth(1, 60);
    list->setColumnWidth(2, 50);
    list->verticalHeader()->setDefaultSectionSize(18);
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    button->setObjectName(QStringLiteral("?OKBUTTON"));
    button->setGeometry(220, 20, 60, 24);
    // The label is left out of the font's controls, so INIT finds exactly two: the list and the
    // button.
    new QLabel(QStringLiteral("not a control"), &window);

    PROFONTCLASS font;
    font.INIT(&window, QStringLiteral("scaling"), small.family(), 8);
    ASSERT_EQ(font.FONTCONTROLQ.count(), 2);
    ListStyleQ styles;
    font.SAVELISTSTYLES(1, styles);
    ASSERT_EQ(styles.count(), 1);
    // The saved style keeps the header's point size from before scaling, which is 8 here.
    EXPECT_EQ(styles[0].OLDFONTSIZE, list->horizontalHeader()->font().pointSize());

    font.SET(small.family(), 16);
    // SET measures the old and new font and scales every geometry by their ratio. The test only
    // needs the new width to be larger.
    ASSERT_GT(font.POLDWIDTH, 0);
    ASSERT_GT(font.PNEWWIDTH, font.POLDWIDTH);
    // Each scaled size is the value times new over old, rounded. For example, with an old width of
    // 6 and a new width of 12, byWidth(60) gives 120.
    auto byWidth = [&](int v) { return qRound(double(v) * font.PNEWWIDTH / font.POLDWIDTH); };
    auto byHeight = [&](int v) { return qRound(double(v) * font.PNEWHEIGHT / font.POLDHEIGHT); };
    EXPECT_EQ(window.width(), byWidth(400));
    EXPECT_EQ(window.height(), byHeight(300));
    EXPECT_EQ(button->geometry(), QRect(byWidth(220), byHeight(20), byWidth(60), byHeight(24)));
    EXPECT_EQ(list->geometry(), QRect(byWidth(10), byHeight(20), byWidth(200), byHeight(150)));
    EXPECT_EQ(list->columnWidth(0), byWidth(40));
    EXPECT_EQ(list->columnWidth(1), byWidth(60));
    EXPECT_EQ(list->columnWidth(2), 50); // scaled up to the first column without a header
    EXPECT_EQ(list->verticalHeader()->defaultSectionSize(), byHeight(18));
    // The list is the first control found, and its entry records the scaled row height.
    EXPECT_EQ(font.FONTCONTROLQ[0].NEWLINEHEIGHT, byHeight(18));
    for (QWidget *w : {static_cast<QWidget *>(list), static_cast<QWidget *>(button), static_cast<QWidget *>(list->horizontalHeader())})
        EXPECT_EQ(w->font().pointSize(), 16);
    // Named only by the case of its letters: nothing changes.
    font.SET(small.family().toUpper(), 16);
    // The column keeps its once-scaled width, so SET has not scaled it a second time from 40 to
    // byWidth(byWidth(40)).
    EXPECT_EQ(list->columnWidth(0), byWidth(40));

    {
        fixture::ViewerCloser viewers;
        // This opens one viewer on the control queue, which ViewerCloser closes. It then shows a
        // message with the window size recorded at INIT (400 by 300), not the size after scaling.
        font.VIEWPROPERTIES();
        EXPECT_EQ(viewers.titles, QStringList{QStringLiteral("FontControlQ")});
    }
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, QStringLiteral("Window Width: 400|Window Height: 300|Old Width: %1|Old Height: %2|New Width: %3|New Height: %4")
                                        .arg(font.POLDWIDTH)
                                        .arg(font.POLDHEIGHT)
                                        .arg(font.PNEWWIDTH)
                                        .arg(font.PNEWHEIGHT));
}

// The font dialog's choice scales the window as SET does and is remembered; a maximized window
// is refused with a message and no dialog.
TEST(FontScaling, TheChosenFontScalesTheWindowAndAMaximizedWindowIsRefused)
{
    vsk::RecordingMessages ui;
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // While the test runs, anything the class writes relative to the current directory lands in
    // the temporary folder. The guard restores the directory even when an ASSERT returns early.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    QWidget window;
    window.resize(400, 300);
    QFont small = window.font();
    small.setPointSize(8);
    window.setFont(small);
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    button->setObjectName(QStringLiteral("?OKBUTTON"));
    button->setGeometry(220, 20, 60, 24);
    QStringList dialogs;
    auto choose = [&](int size) {
        // The zero timer fires in the font dialog's modal loop. It records the dialog's title,
        // sets the size and accepts. If no font dialog is open, it does nothing.
        QTimer::singleShot(0, [&, size] {
            auto *d = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            dialogs << d->windowTitle();
            QFont f = d->currentFont();
            f.setPointSize(size);
            d->setCurrentFont(f);
            d->accept();
        });
    };
    {
        PROFONTCLASS font;
        font.INIT(&window, QStringLiteral("choosing"));
        choose(16);
        font.SELECT();
        EXPECT_EQ(dialogs, QStringList{QStringLiteral("Select new font")});
        // The chosen size of 16 becomes the class's size and the window's font, and the window and
        // button grow, as SET does.
        EXPECT_EQ(font.FONTSIZE, 16);
        EXPECT_EQ(window.font().pointSize(), 16);
        EXPECT_EQ(button->font().pointSize(), 16);
        EXPECT_GT(window.width(), 400);
        EXPECT_GT(button->width(), 60);

        // Maximized: the message, no dialog, nothing changed.
        window.setWindowState(Qt::WindowMaximized);
        const QSize size = window.size();
        choose(8);
        font.SELECT();
        // SELECT showed a message instead of a dialog. Running events lets the queued choose(8)
        // fire, and it finds no font dialog, so the count of dialogs stays at 1.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.size(), 1);
        // Only one message in total, so the first, successful SELECT showed none.
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Denied"));
        EXPECT_EQ(ui.shown[0].text, QStringLiteral("Cannot set if window maximized||Reset size and ask again"));
        EXPECT_EQ(window.font().pointSize(), 16);
        EXPECT_EQ(window.size(), size);
        window.setWindowState(Qt::WindowNoState);
    }
    // The choice is remembered for the next window of that name.
    QWidget next;
    next.setFont(small);
    PROFONTCLASS again;
    // A new window with the same name, starting at size 8, gets the 16 chosen above when INIT
    // runs.
    again.INIT(&next, QStringLiteral("choosing"));
    EXPECT_EQ(next.font().pointSize(), 16);
}
