// The readings list: opened at its latest date, each written row carries its period, an
// unknown type goes through the rain types' lookup, a row without a valid date is refused.

#include "capture/editmaandlesings.h"
#include "capture/masterlists.h"
#include "browse/browseview.h"
#include "storage/dates.h"
#include "support/damage.h"
#include "support/datafolder.h"
#include "support/files.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using fixture::DataFolder;

namespace {

class ReadingsList : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.addPlace(1, QStringLiteral("Home"));
        data.addPoint(1, QStringLiteral("Gauge"), 1);
        data.addType(1, QStringLiteral("Rain"));
        ctx = data.context();
    }
    // The reading with this number, read on a context of its own.
    std::optional<Kdl06Record> reading(qint32 tranNo)
    {
        auto reader = data.context();
        reader->KDL06.open();
        reader->R06.TRANNO = tranNo;
        if (!reader->KDL06.get(R06_TRANNOKEY))
            return std::nullopt;
        return reader->R06;
    }
    // Types a new row's columns and ends it with Enter.
    bool insert(const QStringList &texts)
    {
        vsk::BROWSEEIPMANAGER *eip = window->browse().eip();
        if (!window->browse().insertRecord())
            return false;
        for (int c = 0; c < texts.size(); ++c)
            if (!eip->setText(c, texts[c]))
                return false;
        return eip->takeKey(vsk::EipKey::Enter);
    }
    DataFolder data;
    vsk::RecordingMessages ui;
    std::unique_ptr<ThreadContext> ctx;
    std::unique_ptr<EditMaandLesingsWindow> window;
};

TEST_F(ReadingsList, OpensAtTheLatestDate)
{
    for (int i = 1; i <= 60; ++i)
        data.addReading(i, 1, 1, 2024, 1 + (i * 7) % 12, 1 + (i * 3) % 28, 1000);
    data.addReading(61, 1, 1, 2025, 1, 1, 1000);
    data.addReading(62, 1, 1, 2023, 1, 1, 1000);
    window = std::make_unique<EditMaandLesingsWindow>(*ctx);
    vsk::BrowseModel &m = window->browse().model();
    ASSERT_GE(m.currentRow(), 0);
    EXPECT_EQ(m.row(m.currentRow()).integer(KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"))), 61);
    EXPECT_TRUE(m.atEnd());
}

// The menu's procedure: without waiting it leaves the list open, at its latest date, and the
// list goes when it is closed.
TEST_F(ReadingsList, TheProcedureOpensTheListWithoutWaitingAndClosingFreesIt)
{
    data.addReading(1, 1, 1, 2024, 3, 5, 1000);
    data.addReading(2, 1, 1, 2024, 4, 5, 1000);
    QPointer<QWidget> opened = EDITMAANDLESINGS(*ctx, false);
    ASSERT_TRUE(opened);
    auto *list = dynamic_cast<EditMaandLesingsWindow *>(opened.data());
    ASSERT_NE(list, nullptr);
    vsk::BrowseModel &m = list->browse().model();
    ASSERT_GE(m.currentRow(), 0);
    EXPECT_EQ(m.row(m.currentRow()).integer(KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"))), 2);
    opened->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ReadingsList, AWrittenRowCarriesThePeriodOfItsDate)
{
    data.addReading(8, 1, 1, 2020, 1, 1, 1000);
    window = std::make_unique<EditMaandLesingsWindow>(*ctx);
    ASSERT_TRUE(insert({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("29/02/2024"), QStringLiteral("1"),
                        QStringLiteral("12.345")}));
    window->browse().eip()->cancel(); // the next insert that started at once
    const std::optional<Kdl06Record> r = reading(9);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->VESKDATUM, vsk::dayNumber(2024, 2, 29));
    EXPECT_EQ(r->WEEKNO, 12);
    EXPECT_EQ(r->VESKLESING.raw, 12345);

    // Changing the date rewrites the period.
    window->browse().model().setCurrentRow(window->browse().model().rowOf(window->browse().model().currentPosition()));
    ASSERT_TRUE(window->browse().eip()->beginChange(window->browse().model().currentRow(), EditMaandLesingsWindow::DateColumn));
    ASSERT_TRUE(window->browse().eip()->setText(EditMaandLesingsWindow::DateColumn, QStringLiteral("31/12/2024")));
    ASSERT_TRUE(window->browse().eip()->takeKey(vsk::EipKey::Enter));
    EXPECT_EQ(reading(9)->WEEKNO, 73);
}

TEST_F(ReadingsList, AnUnknownTypeOpensTheRainTypesAndACancelLeavesNone)
{
    window = std::make_unique<EditMaandLesingsWindow>(*ctx);
    QString lookup;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<MasterListWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        lookup = w->procedureName();
        w->reject();
    });
    ASSERT_TRUE(insert({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("03/03/2024"), QStringLiteral("7"),
                        QStringLiteral("4")}));
    window->browse().eip()->cancel();
    EXPECT_EQ(lookup, QStringLiteral("VeskTipes"));
    const std::optional<Kdl06Record> r = reading(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->VESKTIPENO, 0);
    EXPECT_EQ(r->WEEKNO, 13);
}

TEST_F(ReadingsList, ARowWithoutAValidDateIsNotWritten)
{
    window = std::make_unique<EditMaandLesingsWindow>(*ctx);
    EXPECT_FALSE(insert({QStringLiteral("1"), QStringLiteral("1"), QString(), QStringLiteral("1"), QStringLiteral("4")}));
    EXPECT_TRUE(window->browse().eip()->isEditing());
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, QStringLiteral("The date is not valid"));
    window->browse().eip()->cancel();
    EXPECT_FALSE(reading(1));
}

// The latest readings, which the list opens on, lie on a damaged page: the error is shown, and
// then nothing is written (no insert, change or delete) and the list goes back to the previous
// window with "cancelled", as its message says.
TEST_F(ReadingsList, AfterAReadErrorNothingIsWrittenAndTheListCloses)
{
    const QString path = QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps"));
    damage::leafOfRow(path, QStringLiteral("KDL06"), data.addMonthAmid(2024, 6, 1500));
    const QByteArray before = fixture::readFile(path);
    window = std::make_unique<EditMaandLesingsWindow>(*ctx);
    QSignalSpy closing(&window->browse(), &vsk::BROWSECLASS::closeRequested);
    const QString shown = ui.texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QLatin1String("malformed")) && shown.contains(QLatin1String("Returning to previous window")))
        << shown.toStdString();

    // A reading typed at once, dated where no page is damaged.
    EXPECT_FALSE(insert({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("01/01/2019"), QStringLiteral("1"),
                         QStringLiteral("5.5")}));
    EXPECT_FALSE(window->browse().eip()->isEditing());
    EXPECT_FALSE(window->browse().changeRecord());
    EXPECT_FALSE(window->browse().deleteRecord());
    EXPECT_TRUE(closing.wait(2000));
    EXPECT_EQ(window->browse().response(), vsk::RequestCancelled);
    EXPECT_TRUE(fixture::readFile(path) == before);
}

} // namespace

// A reading typed with more decimals than the column keeps is refused, not rounded; the
// refused text stays selected, so the next keys replace it.
TEST_F(ReadingsList, AReadingWithTooManyDecimalsIsRefusedAndSelected)
{
    data.addReading(1, 1, 1, 2024, 3, 5, 4000);
    window = std::make_unique<EditMaandLesingsWindow>(*ctx);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    vsk::BROWSEEIPMANAGER *eip = window->browse().eip();
    ASSERT_TRUE(eip->beginChange(window->browse().model().currentRow(), EditMaandLesingsWindow::ReadingColumn));
    auto *field = qobject_cast<QLineEdit *>(window->list()->editor());
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1.2345"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(eip->isEditing());
    EXPECT_EQ(field->text(), QStringLiteral("1.2345"));
    EXPECT_EQ(field->selectedText(), field->text());
    EXPECT_EQ(reading(1)->VESKLESING.raw, 4000);

    QTest::keyClicks(field, QStringLiteral("2.5"));
    EXPECT_EQ(field->text(), QStringLiteral("2.5"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(reading(1)->VESKLESING.raw, 2500);
}
