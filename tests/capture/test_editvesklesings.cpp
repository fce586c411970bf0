// The windows of the month grid and the year enquiry, and the procedures the frame starts.

#include "capture/captureprocedures.h"
#include "capture/editvesklesings.h"
#include "capture/jaarlesings.h"
#include "capture/masterlists.h"
#include "storage/dates.h"
#include "support/damage.h"
#include "support/datafolder.h"
#include "support/files.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <functional>
#include <gtest/gtest.h>

using fixture::DataFolder;

namespace {

void addHomeGaugeAndStorm(DataFolder &data)
{
    data.addPlace(1, QStringLiteral("Home"));
    data.addPoint(1, QStringLiteral("Gauge"), 1);
    data.addType(3, QStringLiteral("Storm"));
}

// How the month grid's cases begin: a folder with place 1 "Home", its point 1 "Gauge" and type
// 3 "Storm" (and what `fill` adds), messages recorded, and the grid on it, shown.
struct ShownMonthGrid {
    explicit ShownMonthGrid(const std::function<void(DataFolder &)> &fill = {})
        : ctx((addHomeGaugeAndStorm(data), fill ? fill(data) : void(), data.context())), w(*ctx)
    {
        w.show();
    }
    // The grid took the focus: keys typed go to it.
    bool active() { return QTest::qWaitForWindowActive(&w); }

    DataFolder data;
    vsk::RecordingMessages ui;
    std::unique_ptr<ThreadContext> ctx;
    EditVeskLesingsWindow w;
};

// The person in a lookup: once it is in front, as a hand on the keys would be, row `row` is
// chosen (the highlighted one while it is -1); each lookup's title is kept.
struct LookupPicker {
    explicit LookupPicker(int chosenRow = -1) : row(chosenRow)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *list = qobject_cast<MasterListWindow *>(QApplication::activeModalWidget());
            if (!list || QApplication::activeWindow() != list)
                return;
            titles << list->windowTitle();
            if (row >= 0)
                list->browse().model().setCurrentRow(row);
            list->browse().select();
        });
        timer.start();
    }
    void start() { timer.start(); }
    void stop() { timer.stop(); }

    int row;
    QStringList titles;
    QTimer timer;
};

// How the year enquiry's cases begin: place 1 "Home" with its point 4 "Gauge" (and what `fill`
// adds), messages recorded, and the enquiry on it with the place typed.
struct HomeGaugeEnquiry {
    explicit HomeGaugeEnquiry(const std::function<void(DataFolder &)> &fill = {})
        : ctx((data.addPlace(1, QStringLiteral("Home")), data.addPoint(4, QStringLiteral("Gauge"), 1),
               fill ? fill(data) : void(), data.context())),
          w(*ctx)
    {
        w.placeField()->setText(QStringLiteral("1"));
    }

    DataFolder data;
    vsk::RecordingMessages ui;
    std::unique_ptr<ThreadContext> ctx;
    JaarLesingsWindow w;
};

} // namespace

TEST(MonthGridWindow, TypedCellsMoveWithTheKeysAndOkSavesTheMonth)
{
    ShownMonthGrid grid;
    auto &[data, ui, ctx, w] = grid;
    ASSERT_GE(w.grid().rows(), 28);
    EXPECT_EQ(qobject_cast<QLineEdit *>(w.controls().find(QStringLiteral("?R03:PLEKBESKRYWING"))->object.data())->text(), QStringLiteral("Home"));
    QTest::keyClick(w.editor(), Qt::Key_Down);
    EXPECT_EQ(w.grid().current(), 2);
    w.editor()->setText(QStringLiteral("3"));
    QTest::keyClick(w.editor(), Qt::Key_Tab);
    EXPECT_EQ(w.grid().column(), 1);
    w.editor()->setText(QStringLiteral("4.5"));
    QTest::keyClick(w.editor(), Qt::Key_Return);
    EXPECT_EQ(w.grid().current(), 3);
    EXPECT_EQ(w.grid().row(2).type, 3);
    EXPECT_EQ(w.grid().row(2).reading, 450);
    EXPECT_EQ(w.list()->item(1, 3)->text(), QStringLiteral("4.50"));
    // A type that does not exist is refused and Tab stays in the field.
    w.editor()->setText(QStringLiteral("8"));
    QTest::keyClick(w.editor(), Qt::Key_Tab);
    EXPECT_EQ(w.grid().column(), 0);
    EXPECT_EQ(w.editor()->text(), QStringLiteral("0"));
    EXPECT_EQ(ui.shown.size(), 1u);
    w.okButton()->click();
    EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCompleted);
    ctx->KDL06.open();
    ctx->KDL06.set(R06_TRANNOKEY);
    ASSERT_TRUE(ctx->KDL06.next());
    EXPECT_EQ(ctx->R06.VESKTIPENO, 3);
    EXPECT_EQ(vsk::dayOf(ctx->R06.VESKDATUM), 2);
    EXPECT_FALSE(ctx->KDL06.next());
}

// The readings of a month lie on a damaged page: opened on that month the grid does not open,
// moved to it the grid closes; both as the error says ("Returning to previous window"), with
// "cancelled" and nothing written.
TEST(MonthGridWindow, AMonthOnADamagedPageGoesBackToThePreviousWindow)
{
    const QDate thisMonth = QDate::currentDate();
    const QDate nextMonth = thisMonth.addMonths(1);
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved to it" : "opened on it");
        DataFolder data;
        data.addPlace(1, QStringLiteral("Home"));
        data.addPoint(1, QStringLiteral("Gauge"), 1);
        const QDate damaged = moved ? nextMonth : thisMonth;
        const QString path = QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps"));
        damage::leafOfRow(path, QStringLiteral("KDL06"), data.addMonthAmid(damaged.year(), damaged.month(), 1500));
        const QByteArray before = fixture::readFile(path);
        vsk::RecordingMessages ui;
        auto ctx = data.context();
        if (!moved) {
            EXPECT_EQ(EDITVESKLESINGS(*ctx, false), nullptr);
        } else {
            EditVeskLesingsWindow w(*ctx);
            w.show();
            ASSERT_TRUE(ui.shown.empty());
            auto *right = w.findChild<QPushButton *>(QStringLiteral("?MonthRight"));
            ASSERT_NE(right, nullptr);
            right->click();
            EXPECT_FALSE(w.isVisible());
            EXPECT_EQ(w.result(), QDialog::Rejected);
        }
        EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCancelled);
        const QString shown = ui.texts().join(QLatin1Char('\n'));
        EXPECT_TRUE(shown.contains(QLatin1String("malformed")) && shown.contains(QLatin1String("Returning to previous window")))
            << shown.toStdString();
        EXPECT_TRUE(fixture::readFile(path) == before);
    }
}

TEST(YearEnquiryWindow, TheYearFieldFillsTheListAndTotals)
{
    HomeGaugeEnquiry enquiry([](DataFolder &data) {
        data.addReading(1, 1, 4, 2024, 3, 5, 4000, 1);
        data.addReading(2, 1, 4, 2024, 3, 5, 2500, 2);
    });
    auto &[data, ui, ctx, w] = enquiry;
    w.acceptPlace();
    w.pointField()->setText(QStringLiteral("4"));
    w.acceptPoint();
    w.yearField()->setText(QStringLiteral("2024"));
    w.acceptYear();
    // The day's cell is the sum of its readings, with the type of the last.
    EXPECT_EQ(w.list()->item(4, 5)->text(), QStringLiteral("6.50"));
    EXPECT_EQ(w.list()->item(4, 6)->text(), QStringLiteral("2"));
    EXPECT_EQ(w.totalField(3)->text(), QStringLiteral("6.50"));
    EXPECT_EQ(w.totalField(4)->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(ui.shown.empty());

    // Not a year: the list and totals are emptied, not left with the last year's figures.
    w.yearField()->setText(QStringLiteral("99"));
    w.acceptYear();
    EXPECT_TRUE(w.list()->item(4, 5)->text().isEmpty());
    EXPECT_EQ(w.totalField(3)->text(), QStringLiteral("0.00"));
}

TEST(FrameProcedures, EachCommandOpensItsWindow)
{
    DataFolder data;
    vsk::RecordingMessages ui;
    std::map<QString, std::function<QWidget *(ThreadContext &)>> procedures;
    registerCaptureProcedures(procedures);
    for (const char *name : {"PLEKKEPLASE", "VESKTIPES", "EDITVESKLESINGS", "JAARLESINGS"}) {
        ASSERT_EQ(procedures.count(QString::fromLatin1(name)), 1u) << name;
        auto ctx = data.context();
        std::unique_ptr<QWidget> w(procedures[QString::fromLatin1(name)](*ctx));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose)) << name;
    }
}

TEST(MonthGridWindow, TheYearAndMonthFieldsTakeTheCursorAndATypedValue)
{
    ShownMonthGrid grid([](DataFolder &data) { data.addReading(1, 1, 1, 2023, 2, 14, 7000); });
    auto &[data, ui, ctx, w] = grid;
    ASSERT_TRUE(grid.active());
    QWidget *yearLeft = w.findChild<QPushButton *>(QStringLiteral("?YearLeft"));
    ASSERT_NE(yearLeft, nullptr);

    // By mouse: the click puts the cursor in the year; what is typed lands there, not in the grid.
    QTest::mouseClick(w.yearField(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), w.yearField());
    w.yearField()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2023"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.grid().year(), 2023);
    EXPECT_EQ(w.yearField()->text(), QStringLiteral("2023"));

    // By keyboard, in the window's control order: the year's left arrow, then the year.
    yearLeft->setFocus();
    QTest::keyClick(yearLeft, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.yearField());

    // The month: typed, then left with Tab; the grid shows that month and the cursor moves on
    // along the control order rather than back into the grid.
    QTest::mouseClick(w.monthField(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), w.monthField());
    w.monthField()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(w.grid().month(), 2);
    EXPECT_EQ(w.grid().rows(), 28);
    EXPECT_EQ(QApplication::focusWidget(), w.findChild<QPushButton *>(QStringLiteral("?MonthRight")));
    EXPECT_EQ(qobject_cast<QLineEdit *>(w.controls().find(QStringLiteral("?TOTALELESING"))->object.data())->text(), QStringLiteral("7.00"));

    // A month that is none is put back as it was.
    QTest::mouseClick(w.monthField(), Qt::LeftButton);
    w.monthField()->selectAll();
    QTest::keyClicks(w.monthField(), QStringLiteral("13"));
    QTest::keyClick(w.monthField(), Qt::Key_Return);
    EXPECT_EQ(w.grid().month(), 2);
    EXPECT_EQ(w.monthField()->text(), QStringLiteral("2"));
    EXPECT_EQ(ui.beeps, 1);
    // Put back selected: the next key replaces it.
    EXPECT_EQ(w.monthField()->selectedText(), QStringLiteral("2"));
    QTest::keyClicks(w.monthField(), QStringLiteral("3"));
    EXPECT_EQ(w.monthField()->text(), QStringLiteral("3"));
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

TEST(YearEnquiryWindow, EnteringThePointFieldWithPointZeroAsksForAPoint)
{
    HomeGaugeEnquiry enquiry;
    JaarLesingsWindow &w = enquiry.w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QCoreApplication::processEvents();
    ASSERT_EQ(w.pointField()->text().toInt(), 0);

    // The person picks the highlighted point in the lookup that comes up.
    LookupPicker picker;
    const QStringList &lookups = picker.titles;
    w.placeField()->setFocus();
    QTest::keyClick(w.placeField(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lookups.isEmpty() && !QApplication::activeModalWidget(); }, 3000));
    EXPECT_EQ(lookups, QStringList{QStringLiteral("Reading Points")});
    EXPECT_EQ(w.pointField()->text(), QStringLiteral("4"));
    EXPECT_EQ(w.controls().find(QStringLiteral("?R04:MEETPUNTBESKRYWING"))->object.data()->property("text").toString(),
              QStringLiteral("Gauge"));

    // With a point in it, entering the field asks nothing.
    QTest::mouseClick(w.placeField(), Qt::LeftButton);
    QTest::keyClick(w.placeField(), Qt::Key_Tab);
    QTest::qWait(50);
    EXPECT_EQ(lookups.size(), 1);
}

// A table file in the data folder that cannot be opened: each window that needs it says which
// and why, does not open, and leaves the file as it was.
TEST(CaptureWindows, AWindowWhoseTableCannotBeOpenedSaysSoAndDoesNotOpen)
{
    const struct {
        const char *procedure;
        const char *file;
    } cases[] = {
        {"EDITVESKLESINGS", "KDL06.tps"},
        {"JAARLESINGS", "KDL06.tps"},
        {"PLEKKEPLASE", "KDL03.tps"},
        {"VESKTIPES", "KDL05.tps"},
    };
    std::map<QString, std::function<QWidget *(ThreadContext &)>> procedures;
    registerCaptureProcedures(procedures);
    for (const auto &c : cases) {
        DataFolder data;
        const QString path = QDir(data.path()).filePath(QString::fromLatin1(c.file));
        QFile::remove(path);
        const QByteArray notATable = "These are notes, not a table.\n";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(notATable);
        }
        vsk::RecordingMessages ui;
        auto ctx = data.context();
        QWidget *window = procedures[QString::fromLatin1(c.procedure)](*ctx);
        EXPECT_EQ(window, nullptr) << c.procedure;
        delete window;
        EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCancelled) << c.procedure;
        ASSERT_EQ(ui.shown.size(), 1u) << c.procedure << ": " << ui.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(ui.shown[0].text.contains(QString::fromLatin1(c.file).section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive))
            << ui.shown[0].text.toStdString();
        EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("attempting to open"))) << ui.shown[0].text.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), notATable) << c.procedure;
        // The data folder holds no window position of a window that never opened.
        EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("KDL02.INI")))) << c.procedure;
    }
}

// After a refused entry the field shows its value as it was, selected: the next keystroke
// replaces it. A reading with more decimals than the field keeps is refused with a message,
// not rounded where nobody sees it.
TEST(MonthGridWindow, ARefusedEntryIsSelectedSoTheNextKeyReplacesIt)
{
    struct Case {
        int column; // 0 the type, 1 the reading
        const char *typed;
        const char *message;
        const char *shownAfter;
        const char *retyped;
        quint16 type;
        qint64 reading;
    } cases[] = {
        {1, "abc", "Reading abc is not a number", "0.00", "8", 0, 800},
        {1, "0.008", "Reading 0.008 has more than 2 decimals", "0.00", "8", 0, 800},
        {1, "12.345", "Reading 12.345 has more than 2 decimals", "0.00", "12.34", 0, 1234},
        {0, "abc", "Type number abc not in table", "0", "3", 3, 0},
        {0, "9", "Type number 9 not in table", "0", "3", 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ShownMonthGrid grid;
        auto &[data, ui, ctx, w] = grid;
        ASSERT_TRUE(grid.active());
        if (c.column == 1)
            QTest::keyClick(w.editor(), Qt::Key_Tab);
        ASSERT_EQ(w.grid().column(), c.column);
        QLineEdit *field = w.editor();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(w.editor(), field);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shownAfter));
        EXPECT_EQ(field->selectedText(), field->text());

        // The next keys replace the value put back.
        QTest::keyClicks(field, QString::fromLatin1(c.retyped));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.retyped));
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(ui.shown.size(), 1u) << ui.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w.grid().row(1).type, c.type);
        EXPECT_EQ(w.grid().row(1).reading, c.reading);
    }
}

// The type typed is taken before the lookup "..": a cancelled lookup keeps it.
TEST(MonthGridWindow, TheTypeLookupFirstTakesTheTypedNumber)
{
    ShownMonthGrid grid;
    auto &[data, ui, ctx, w] = grid;
    ASSERT_TRUE(grid.active());
    QTest::keyClicks(w.editor(), QStringLiteral("3"));
    bool cancelled = false;
    QTimer::singleShot(0, [&] {
        if (auto *lookup = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            cancelled = true;
            lookup->reject();
        }
    });
    auto *lookup = w.findChild<QToolButton *>();
    ASSERT_NE(lookup, nullptr);
    QTest::mouseClick(lookup, Qt::LeftButton);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(w.grid().row(1).type, 3);
    EXPECT_EQ(w.editor()->text(), QStringLiteral("3"));
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

// End moves to OK, and Enter on it presses it, as Space does.
TEST(MonthGridWindow, EnterPressesTheFocusedButton)
{
    ShownMonthGrid grid;
    auto &[data, ui, ctx, w] = grid;
    ASSERT_TRUE(grid.active());
    QTest::keyClick(w.editor(), Qt::Key_Tab);
    QTest::keyClicks(w.editor(), QStringLiteral("4.25"));
    QTest::keyClick(w.editor(), Qt::Key_End);
    ASSERT_EQ(QApplication::focusWidget(), w.okButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCompleted);
    EXPECT_FALSE(w.isVisible());
    ctx->KDL06.open();
    ctx->KDL06.set(R06_TRANNOKEY);
    ASSERT_TRUE(ctx->KDL06.next());
    EXPECT_EQ(ctx->R06.VESKLESING.raw, 4250);
}

namespace {

// The readings stored, as (place, point, day, thousandths, type), in number order.
std::vector<std::array<qint64, 5>> storedReadings(DataFolder &data)
{
    auto reader = data.context();
    reader->KDL06.open();
    reader->KDL06.set(R06_TRANNOKEY);
    std::vector<std::array<qint64, 5>> all;
    const Kdl06Record &r = reader->R06;
    while (reader->KDL06.next())
        all.push_back({r.PLEKNO, r.MEETPUNTNO, vsk::dayOf(r.VESKDATUM), r.VESKLESING.raw, r.VESKTIPENO});
    return all;
}

} // namespace

// The grid left by its close box or Esc with readings typed and not saved (a row accepted, or
// a reading still in its field): asked whether to save. Yes saves as OK does, No discards,
// Cancel stays with what was typed. Nothing typed, or the Cancel button: no question.
TEST(MonthGridWindow, LeavingWithReadingsNotSavedAsksWhetherToSaveThem)
{
    enum Typed { Nothing, RowAccepted, StillInField, UnknownType };
    enum Way { CloseBox, Escape, CancelButton };
    const struct Case {
        const char *name;
        Typed typed;
        Way way;
        int answer;
        bool asked;
        bool closed;
        bool stored;
    } cases[] = {
        {"accepted row, close box, Yes", RowAccepted, CloseBox, vsk::BUTTON_YES, true, true, true},
        {"field, close box, Yes", StillInField, CloseBox, vsk::BUTTON_YES, true, true, true},
        {"field, close box, No", StillInField, CloseBox, vsk::BUTTON_NO, true, true, false},
        {"accepted row, close box, Cancel", RowAccepted, CloseBox, vsk::BUTTON_CANCEL, true, false, false},
        {"field, Esc, Cancel", StillInField, Escape, vsk::BUTTON_CANCEL, true, false, false},
        {"accepted row, Esc, Yes", RowAccepted, Escape, vsk::BUTTON_YES, true, true, true},
        {"unknown type, close box, Yes", UnknownType, CloseBox, vsk::BUTTON_YES, true, false, false},
        {"nothing typed, close box", Nothing, CloseBox, 0, false, true, false},
        {"field, Cancel button", StillInField, CancelButton, 0, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownMonthGrid grid;
        auto &[data, ui, ctx, w] = grid;
        ASSERT_TRUE(grid.active());
        QTest::keyClick(w.editor(), Qt::Key_Down);
        if (c.typed == UnknownType) {
            QTest::keyClicks(w.editor(), QStringLiteral("9"));
        } else if (c.typed != Nothing) {
            QTest::keyClick(w.editor(), Qt::Key_Tab);
            QTest::keyClicks(w.editor(), QStringLiteral("12.5"));
            if (c.typed == RowAccepted)
                QTest::keyClick(w.editor(), Qt::Key_Return);
        }
        EXPECT_EQ(w.hasUnsavedEdits(), c.typed != Nothing);
        int questions = 0;
        ui.onMessage = [&](const vsk::MessageRequest &m) {
            if (m.caption == QLatin1String("Save readings")) {
                ++questions;
                EXPECT_EQ(m.buttons, vsk::BUTTON_YES | vsk::BUTTON_NO | vsk::BUTTON_CANCEL);
                return c.answer;
            }
            return int(vsk::BUTTON_OK);
        };
        switch (c.way) {
        case CloseBox: w.close(); break;
        case Escape:
            w.okButton()->setFocus();
            QTest::keyClick(w.okButton(), Qt::Key_Escape);
            break;
        case CancelButton: QTest::mouseClick(w.cancelButton(), Qt::LeftButton); break;
        }
        EXPECT_EQ(questions, c.asked ? 1 : 0);
        EXPECT_EQ(w.isVisible(), !c.closed);
        const auto stored = storedReadings(data);
        ASSERT_EQ(stored.size(), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(stored[0], (std::array<qint64, 5>{1, 1, 2, 12500, 0}));
            EXPECT_EQ(ctx->GLOBALRESPONSE, vsk::RequestCompleted);
        }
        if (c.closed)
            continue;
        // Stayed: what was typed is still there, and OK then stores it (the unknown type is
        // refused again, and the window stays on it).
        ui.onMessage = nullptr;
        if (c.typed == UnknownType) {
            EXPECT_EQ(w.grid().current(), 2);
            EXPECT_EQ(w.grid().column(), 0);
            EXPECT_TRUE(ui.texts().join(QLatin1Char('|')).contains(QLatin1String("Type number 9 not in table")));
            continue;
        }
        EXPECT_EQ(w.editor()->text(), c.typed == RowAccepted ? QStringLiteral("0") : QStringLiteral("12.5"));
        w.okButton()->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(storedReadings(data).size(), 1u);
    }
}

// Another place chosen: a point that belongs to another place is cleared (a point of no place
// belongs to every place and stays), and what is typed then is stored under the new place. A
// reading typed with no point is not stored: the message says to choose one, the grid keeps it,
// and it goes with the grid to the point chosen.
TEST(MonthGridWindow, ChoosingAnotherPlaceClearsAPointOfTheFirstPlace)
{
    const struct Case {
        const char *name;
        int pointRow;   // the row chosen in the point lookup of place 1 (by number), -1 none
        int placeRow;   // the row chosen in the place lookup (by number)
        quint16 place;
        quint16 point;
    } cases[] = {
        {"point of place 1, place 2 chosen", -1, 1, 2, 0},
        {"point of no place, place 2 chosen", 1, 1, 2, 2},
        {"point of place 1, place 1 chosen again", -1, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownMonthGrid grid([](DataFolder &data) {
            data.addPlace(2, QStringLiteral("Far"));
            data.addPoint(2, QStringLiteral("Everywhere"), 0);
        });
        auto &[data, ui, ctx, w] = grid;
        ASSERT_TRUE(grid.active());
        LookupPicker picker;
        int &chooseRow = picker.row;
        if (c.pointRow >= 0) {
            chooseRow = c.pointRow;
            QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("?LookupMeetpunt")), Qt::LeftButton);
            ASSERT_EQ(w.grid().point(), 2);
        }
        chooseRow = c.placeRow;
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("?LookupPlek")), Qt::LeftButton);
        picker.stop();
        EXPECT_EQ(w.grid().place(), c.place);
        EXPECT_EQ(w.grid().point(), c.point);
        auto *pointName = qobject_cast<QLineEdit *>(w.controls().find(QStringLiteral("?R04:MEETPUNTBESKRYWING"))->object.data());
        EXPECT_EQ(pointName->text().isEmpty(), c.point == 0);

        QTest::keyClick(w.editor(), Qt::Key_Tab);
        QTest::keyClicks(w.editor(), QStringLiteral("3"));
        w.okButton()->click();
        if (c.point != 0) {
            EXPECT_EQ(storedReadings(data), (std::vector<std::array<qint64, 5>>{{c.place, c.point, 1, 3000, 0}}));
            EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
            continue;
        }
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_TRUE(ui.shown[0].text.startsWith(QLatin1String("Choose a reading point first"))) << ui.shown[0].text.toStdString();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(storedReadings(data).empty());
        EXPECT_EQ(w.grid().row(1).reading, 300);
        // The point of no place chosen (place 2's only one): the typed reading is kept, and OK
        // stores it there.
        chooseRow = 0;
        picker.start();
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("?LookupMeetpunt")), Qt::LeftButton);
        picker.stop();
        EXPECT_EQ(w.grid().point(), 2);
        EXPECT_EQ(w.list()->item(0, 3)->text(), QStringLiteral("3.00"));
        w.okButton()->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(storedReadings(data), (std::vector<std::array<qint64, 5>>{{2, 2, 1, 3000, 0}}));
    }
}

// A month holding a reading with a third decimal (stored by the table browser, a mass update or
// an import) is left without a question when nothing was typed in it; OK rewrites it with two.
TEST(MonthGridWindow, AStoredThirdDecimalIsNothingTypedSoLeavingAsksNothing)
{
    const QDate today = QDate::currentDate();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "close box");
        ShownMonthGrid grid([&](DataFolder &data) { data.addReading(1, 1, 1, today.year(), today.month(), 1, 12345); });
        auto &[data, ui, ctx, w] = grid;
        ASSERT_TRUE(grid.active());
        // Through the reading's cell without typing.
        QTest::keyClick(w.editor(), Qt::Key_Tab);
        QTest::keyClick(w.editor(), Qt::Key_Down);
        EXPECT_FALSE(w.hasUnsavedEdits());
        if (ok)
            w.okButton()->click();
        else
            w.close();
        EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(storedReadings(data), (std::vector<std::array<qint64, 5>>{{1, 1, 1, ok ? 12350 : 12345, 0}}));
    }
}

// After a place or a point is chosen in its lookup, opened from its button with the keys, the
// keys are back in the cell the person left: what is typed next lands there, and Down goes down
// the grid.
TEST(MonthGridWindow, AfterALookupTheKeysAreBackInTheCellLeft)
{
    for (const char *button : {"?LookupPlek", "?LookupMeetpunt"}) {
        SCOPED_TRACE(button);
        ShownMonthGrid grid;
        auto &[data, ui, ctx, w] = grid;
        ASSERT_TRUE(grid.active());
        QTest::keyClick(w.editor(), Qt::Key_Down);
        QTest::keyClick(w.editor(), Qt::Key_Down);
        QTest::keyClick(w.editor(), Qt::Key_Tab);
        ASSERT_EQ(w.grid().current(), 3);
        LookupPicker picker(0);
        auto *lookup = w.findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(lookup, nullptr);
        lookup->setFocus();
        QTest::keyClick(lookup, Qt::Key_Space);
        picker.stop();
        // The lookup's window has gone and the grid is the active window again.
        ASSERT_TRUE(QTest::qWaitFor([&w] { return QApplication::activeWindow() == &w; }));
        QTest::qWait(20);
        EXPECT_EQ(w.grid().current(), 3);
        EXPECT_EQ(w.grid().column(), 1);
        EXPECT_EQ(QApplication::focusWidget(), w.editor());
        QWidget *keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr);
        QTest::keyClicks(keys, QStringLiteral("5"));
        QTest::keyClick(keys, Qt::Key_Down);
        EXPECT_EQ(w.grid().row(3).reading, 500);
        EXPECT_EQ(w.grid().current(), 4);
        EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    }
}

// A new data set has no places: the grid says what to add first, in the language in force,
// and opens on no place. With places but none numbered 1 it opens on no place without a word.
TEST(MonthGridWindow, ANewDataSetSaysToAddAPlaceAndPointFirst)
{
    for (const bool places : {false, true}) {
        SCOPED_TRACE(places ? "places, not 1" : "no places");
        DataFolder data;
        if (places)
            data.addPlace(4, QStringLiteral("Home"));
        vsk::RecordingMessages ui;
        auto ctx = data.context();
        EditVeskLesingsWindow w(*ctx);
        EXPECT_EQ(w.grid().place(), 0);
        // Said once the grid is on the screen.
        EXPECT_TRUE(ui.shown.empty());
        w.show();
        QCoreApplication::processEvents();
        if (places) {
            EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
            continue;
        }
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_TRUE(ui.shown[0].text.startsWith(QLatin1String("There are no places / farms yet.|Add a place")))
            << ui.shown[0].text.toStdString();
        EXPECT_FALSE(ui.shown[0].text.contains(QLatin1String("Record Not Found")));
    }
}

// After Tab, Down and a refused entry the list's highlight is the cell being edited, no other.
TEST(MonthGridWindow, TheHighlightIsTheCellBeingEdited)
{
    ShownMonthGrid grid;
    auto &[data, ui, ctx, w] = grid;
    ASSERT_TRUE(grid.active());
    auto highlighted = [&w] {
        QList<std::pair<int, int>> cells;
        for (const QModelIndex &i : w.list()->selectionModel()->selectedIndexes())
            cells << std::make_pair(i.row() + 1, i.column() - 2);
        return cells;
    };
    auto edited = [&w] { return QList<std::pair<int, int>>{{w.grid().current(), w.grid().column()}}; };
    const struct Step {
        Qt::Key key;
        const char *typed;
        int row;
        int column;
    } steps[] = {
        {Qt::Key_Down, "", 2, 0},  {Qt::Key_Down, "", 3, 0},   {Qt::Key_Tab, "", 3, 1},
        {Qt::Key_Tab, "", 4, 0},   {Qt::Key_Tab, "abc", 4, 1}, {Qt::Key_Tab, "", 5, 0},
        {Qt::Key_Up, "", 4, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(int(s.key));
        QTest::keyClicks(w.editor(), QString::fromLatin1(s.typed));
        QTest::keyClick(w.editor(), s.key);
        if (*s.typed) {
            // Refused: the cursor stays, and so does the highlight.
            EXPECT_EQ(edited(), (QList<std::pair<int, int>>{{4, 0}}));
            EXPECT_EQ(highlighted(), edited());
            QTest::keyClick(w.editor(), s.key);
        }
        EXPECT_EQ(edited(), (QList<std::pair<int, int>>{{s.row, s.column}}));
        EXPECT_EQ(highlighted(), edited());
        EXPECT_EQ(w.list()->currentRow() + 1, s.row);
        EXPECT_EQ(w.list()->currentColumn() - 2, s.column);
        EXPECT_EQ(QApplication::focusWidget(), w.editor());
    }
}

// A highlighted day or date cell shows its text black, as designed, not the list's white; the
// current row's date stays white on grey.
TEST(MonthGridWindow, AHighlightedDayCellShowsBlackText)
{
    ShownMonthGrid grid;
    auto &[data, ui, ctx, w] = grid;
    ASSERT_TRUE(grid.active());
    QTableWidget *list = w.list();
    auto colours = [list](int row, int column) {
        const QImage image = list->viewport()->grab().toImage();
        const QRect cell = list->visualRect(list->model()->index(row, column)).adjusted(2, 2, -2, -2);
        int dark = 0, light = 0, red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                dark += p.red() < 60 && p.green() < 60 && p.blue() < 60;
                light += p.red() > 235 && p.green() > 235 && p.blue() > 235;
                red += p.red() > 200 && p.green() < 80 && p.blue() < 80;
            }
        return std::array<int, 3>{dark, light, red};
    };
    // Row 3's day, highlighted as the list's own keys highlight it.
    list->setCurrentCell(2, 0);
    const auto day = colours(2, 0);
    EXPECT_GT(day[0], 0) << "no black text";
    EXPECT_EQ(day[1], 0) << "white text";
    EXPECT_EQ(day[2], 0) << "red text";
    // Not highlighted it is red.
    EXPECT_GT(colours(3, 0)[2], 0);
    // The current row's date: white on grey.
    list->setCurrentCell(0, 1);
    const auto date = colours(0, 1);
    EXPECT_GT(date[1], 0);
    EXPECT_EQ(date[0], 0);
}

// At its designed size the grid shows a month of 31 days whole; it opens at that size where
// the screen has the room.
TEST(MonthGridWindow, ItsDesignedSizeShowsAMonthOf31DaysWhole)
{
    ShownMonthGrid grid;
    auto &[data, ui, ctx, w] = grid;
    QTest::mouseClick(w.monthField(), Qt::LeftButton);
    w.monthField()->selectAll();
    QTest::keyClicks(w.monthField(), QStringLiteral("1"));
    QTest::keyClick(w.monthField(), Qt::Key_Return);
    ASSERT_EQ(w.grid().rows(), 31);
    const int room = w.screen()->availableGeometry().height() - 180;
    EXPECT_EQ(w.height(), std::min(EditVeskLesingsWindow::openingSize().height(), room));
    w.resize(EditVeskLesingsWindow::openingSize());
    QCoreApplication::processEvents();
    const QRect last = w.list()->visualRect(w.list()->model()->index(30, 3));
    EXPECT_TRUE(w.list()->viewport()->rect().contains(last))
        << "row 31 at " << last.y() << "+" << last.height() << " in " << w.list()->viewport()->height();
    EXPECT_FALSE(w.list()->horizontalScrollBar()->isVisible());
    // The field over a cell shows its text whole.
    const QFontMetrics bold(w.editor()->font());
    EXPECT_GE(w.editor()->height(), bold.height());
}

TEST(YearEnquiryWindow, TabLeavesTheListForTheButtons)
{
    HomeGaugeEnquiry enquiry;
    JaarLesingsWindow &w = enquiry.w;
    w.pointField()->setText(QStringLiteral("4"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.list()->setFocus();
    w.list()->setCurrentCell(4, 5);
    QTest::keyClick(w.list(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.okButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("?CancelButton"));
    // Back into the list with Shift+Tab, where the arrows still move the highlight.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), w.list());
    QTest::keyClick(w.list(), Qt::Key_Down);
    EXPECT_EQ(w.list()->currentRow(), 5);
}

namespace {

// The person answers the next message box that comes up with Enter, once it holds the keys;
// its text is kept.
void answerNextMessage(QString *text)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if ((!box || QApplication::activeWindow() != box) && ++*tries < 300)
            return;
        timer->stop();
        timer->deleteLater();
        if (!box) {
            ADD_FAILURE() << "no message came";
            return;
        }
        *text = box->text();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
    });
    timer->start();
}

} // namespace

// OK, a move to another month, or a month typed, refused because the place or the point is not
// chosen: the message says which to choose, and once it is answered the keys are on that
// lookup's button. Space opens it, the choice takes the typed reading along, and OK stores it.
TEST(MonthGridWindow, AfterNoPlaceOrPointIsSaidTheKeysAreOnItsLookup)
{
    enum Way { OkByMouse, OkByKeys, MonthArrow, MonthTyped };
    const struct Missing {
        const char *name;
        quint16 place;      // the data set's only place; the grid opens on place 1
        quint16 pointPlace; // the place of its point 1 (0: every place's), or 2 of place 1
        const char *said;
        const char *lookup;
        const char *lookupTitle;
    } missing[] = {
        {"no place", 4, 0, "Choose a place / farm and its reading point first", "?LookupPlek", "Select a Place/Farm please ..."},
        {"no point", 1, 1, "Choose a reading point first", "?LookupMeetpunt", "Reading Points"},
    };
    for (const Missing &m : missing) {
        for (const Way way : {OkByMouse, OkByKeys, MonthArrow, MonthTyped}) {
            SCOPED_TRACE(std::string(m.name) + ", way " + std::to_string(int(way)));
            DataFolder data;
            data.addPlace(m.place, QStringLiteral("Home"));
            // Place 1's point is 2, so the grid opens on none; a point of no place is 1, and taken.
            data.addPoint(m.pointPlace ? 2 : 1, QStringLiteral("Gauge"), m.pointPlace);
            auto ctx = data.context();
            EditVeskLesingsWindow w(*ctx);
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            ASSERT_FALSE(w.grid().hasHome());
            const int month = w.grid().month();
            QTest::keyClick(w.editor(), Qt::Key_Down);
            QTest::keyClick(w.editor(), Qt::Key_Tab);
            QTest::keyClicks(w.editor(), QStringLiteral("4"));

            QString said;
            answerNextMessage(&said);
            switch (way) {
            case OkByMouse: QTest::mouseClick(w.okButton(), Qt::LeftButton); break;
            case OkByKeys:
                QTest::keyClick(w.editor(), Qt::Key_End);
                ASSERT_EQ(QApplication::focusWidget(), w.okButton());
                QTest::keyClick(w.okButton(), Qt::Key_Return);
                break;
            case MonthArrow: QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("?MonthRight")), Qt::LeftButton); break;
            case MonthTyped:
                QTest::mouseClick(w.monthField(), Qt::LeftButton);
                w.monthField()->selectAll();
                QTest::keyClicks(w.monthField(), QString::number(month % 12 + 1));
                QTest::keyClick(w.monthField(), Qt::Key_Tab);
                break;
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty() && QApplication::activeWindow() == &w; }));
            EXPECT_TRUE(said.startsWith(QLatin1String(m.said))) << said.toStdString();
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.grid().month(), month);
            EXPECT_EQ(w.monthField()->text(), QString::number(month));
            // The message's own hand-back of the keys has run.
            QCoreApplication::processEvents();
            QWidget *keys = QApplication::focusWidget();
            ASSERT_NE(keys, nullptr);
            EXPECT_EQ(keys->objectName(), QString::fromLatin1(m.lookup));
            if (keys->objectName() != QLatin1String(m.lookup))
                continue; // Space would press another button

            // The next key: Space opens the lookup the message named; its first row is chosen.
            LookupPicker picker(0);
            const QStringList &lookups = picker.titles;
            QTest::keyClick(keys, Qt::Key_Space);
            picker.stop();
            EXPECT_EQ(lookups, QStringList{QString::fromLatin1(m.lookupTitle)});
            ASSERT_TRUE(w.grid().hasHome());
            QTest::mouseClick(w.okButton(), Qt::LeftButton);
            EXPECT_FALSE(w.isVisible());
            const std::vector<std::array<qint64, 5>> stored = {{m.place, m.pointPlace ? 2 : 1, 2, 4000, 0}};
            EXPECT_EQ(storedReadings(data), stored);
        }
    }
}
