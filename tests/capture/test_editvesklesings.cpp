// The windows of the month grid and the year enquiry, and the procedures the frame starts.

#include "capture/captureprocedures.h"
#include "capture/editvesklesings.h"
#include "capture/jaarlesings.h"
#include "fixture.h"
#include "storage/dates.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using fixture::DataFolder;

TEST(MonthGridWindow, TypedCellsMoveWithTheKeysAndOkSavesTheMonth)
{
    DataFolder data;
    data.addPlace(1, QStringLiteral("Home"));
    data.addPoint(1, QStringLiteral("Gauge"), 1);
    data.addType(3, QStringLiteral("Storm"));
    vsk::RecordingMessages ui;
    auto ctx = data.context();
    {
        EditVeskLesingsWindow w(*ctx);
        w.show();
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
    }
    ctx->KDL06.open();
    ctx->KDL06.set(R06_TRANNOKEY);
    ASSERT_TRUE(ctx->KDL06.next());
    EXPECT_EQ(ctx->R06.VESKTIPENO, 3);
    EXPECT_EQ(vsk::dayOf(ctx->R06.VESKDATUM), 2);
    EXPECT_FALSE(ctx->KDL06.next());
}

TEST(YearEnquiryWindow, TheYearFieldFillsTheListAndTotals)
{
    DataFolder data;
    data.addPlace(1, QStringLiteral("Home"));
    data.addPoint(4, QStringLiteral("Gauge"), 1);
    data.addReading(1, 1, 4, 2024, 3, 5, 4000, 1);
    data.addReading(2, 1, 4, 2024, 3, 5, 2500, 2);
    vsk::RecordingMessages ui;
    auto ctx = data.context();
    JaarLesingsWindow w(*ctx);
    w.placeField()->setText(QStringLiteral("1"));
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
