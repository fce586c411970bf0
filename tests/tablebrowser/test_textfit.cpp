// Windows sized for their texts in English and Afrikaans: the column-choice buttons, the access
// window's title, and the value box of the mass update's expressions.

#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "fixture.h"
#include "support/shippedtexts.h"
#include "tablebrowser/runtime/recordeditwindow.h"
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "tablebrowser/tools/massupdate.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/checkpassword.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

// The shipped language file, built for the test, with each language in turn.
class BothLanguages : public ::testing::Test {
protected:
    // Reads the shipped texts into a source and builds the language file from them in the
    // temporary folder; ASSERT_NO_FATAL_FAILURE ends SetUp when that helper fails fatally, so no
    // test runs without its language file.
    void SetUp() override
    {
        langsource::Source source;
        fixture::readShippedTexts(source, false);
        ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    }
    void TearDown() override
    {
        // The language number and PROTAALCLASS are global, so both are put back (language 1,
        // killed) for the next test to start from English.
        GLO_LANGUAGENO = 1;
        PROTAALCLASS::KILL();
    }
    static void use(int language)
    {
        // Both the global number and PROTAALCLASS are set, keeping them in step; the tests use 1
        // for English and 2 for Afrikaans.
        GLO_LANGUAGENO = language;
        PROTAALCLASS::STELTAAL(int16_t(language));
    }
    // Lives as long as the fixture, so the language file built in it stays for the whole test.
    QTemporaryDir folder;
};

QString shown(QString text)
{
    // Drops the access-key markers so the width measured is that of the painted text; a literal
    // "&&" loses both signs.
    return text.remove(QLatin1Char('&'));
}

} // namespace

TEST_F(BothLanguages, ColumnChoiceButtonsShowTheirWholeTexts)
{
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        use(language);
        // The same record is filled and added once per name, giving a list of three columns.
        ColumnNameQ columns;
        for (const char *name : {"PlekNo", "MeetPuntNo", "VeskDatum"}) {
            columns.rec.RECORDFIELDNAME = QString::fromLatin1(name);
            columns.add();
        }
        TagFields fields;
        // The tag window is told which field of the column list holds the name and which holds the
        // tick.
        fields.name = COLUMNNAMEQTYPE::definition().fieldIndex(QStringLiteral("RECORDFIELDNAME"));
        fields.tag = COLUMNNAMEQTYPE::definition().fieldIndex(QStringLiteral("UPDATECOL"));
        QStringList checked;
        // TagRecords blocks in its own modal loop; this zero-time timer runs inside that loop,
        // checks the window's buttons, then rejects it so TagRecords returns.
        QTimer::singleShot(0, [&] {
            QWidget *window = QApplication::activeModalWidget();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            for (QPushButton *b : window->findChildren<QPushButton *>()) {
                const int text = b->fontMetrics().horizontalAdvance(shown(b->text()));
                // A button must be at least its size hint and wider than its text, so no text is
                // cut in either language.
                EXPECT_GE(b->width(), b->sizeHint().width()) << shown(b->text()).toStdString();
                EXPECT_GT(b->width(), text) << shown(b->text()).toStdString();
                checked << shown(b->text());
            }
            qobject_cast<QDialog *>(window)->reject();
        });
        TagRecords(nullptr, QStringLiteral("Select columns to update"), columns, fields);
        // Shows that the buttons checked were those of the language in use.
        EXPECT_TRUE(checked.contains(language == 2 ? QStringLiteral("Kies almal") : QStringLiteral("Select All")))
            << checked.join(QLatin1Char('/')).toStdString();
    }
}

TEST_F(BothLanguages, AccessWindowIsWideEnoughForItsTitle)
{
    // Made once, outside the loop, so both languages open the window on the same data.
    FilledFolder data;
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        use(language);
        ThreadContext ctx;
        CheckPasswordWindow w(ctx);
        EXPECT_EQ(w.windowTitle(), language == 2 ? QStringLiteral("Wagwoord wat Blaai deur Enige Tabel beskerm")
                                                 : QStringLiteral("Password to protect Browse Any Table"));
        // The title is measured in the MDI title bar's font and again in the window's own font;
        // the width must hold either plus the room kept for the title bar's buttons.
        const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
        w.show();
        EXPECT_GE(w.width(), title.horizontalAdvance(w.windowTitle()) + CheckPasswordWindow::kTitleBarRoom);
        EXPECT_GE(w.width(), w.fontMetrics().horizontalAdvance(w.windowTitle()) + CheckPasswordWindow::kTitleBarRoom);
        // The minimum width holds the bare title, so shrinking the window cannot cut it.
        EXPECT_GE(w.minimumWidth(), title.horizontalAdvance(w.windowTitle()));
    }
}

TEST_F(BothLanguages, ExpressionBoxTakesTheValueColumnsWidth)
{
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        use(language);
        EditFieldQ rows;
        rows.rec.FIELDNAME = QStringLiteral("VeskLesing");
        rows.rec.FIELDVALUE = QStringLiteral("VeskLesing + 1");
        rows.rec.FIELDLEN = 1024; // a text box
        rows.add();
        PRORECORDEDITCLASS editor;
        editor.CONFIRMSAVE = 0;
        // The session ties the editor, the window title and the rows; CONFIRMSAVE 0 keeps a save
        // from asking.
        RecordEditSession session(editor, nullptr, QStringLiteral("Columns to change"), &rows);
        RecordEditWindow w(session);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Gives queued layout work time to run before any geometry is read.
        QTest::qWait(50);
        ASSERT_TRUE(w.textBox()->isVisible());
        // The value column of the first row; the text box must match its width and still hold 40
        // average letters.
        const QRect cell = w.list()->visualRect(w.list()->model()->index(0, 1));
        EXPECT_EQ(w.textBox()->width(), cell.width());
        EXPECT_GT(w.textBox()->width(), w.textBox()->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('n'))));
        w.close();
    }
}

TEST_F(BothLanguages, RecordEditorFooterSpeaksTheLanguage)
{
    const struct {
        int language;
        const char *column;
        const char *size;
    } cases[] = {{1, "Column 1 / 2", "Size: 6  Picture: "}, {2, "Kolom 1 / 2", "Grootte: 6  Formaat: "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        use(c.language);
        EditFieldQ rows;
        for (const char *name : {"PlekNo", "PlekNaam"}) {
            rows.rec.FIELDNAME = QString::fromLatin1(name);
            // Both rows get the same value, length and picture, so the size part is the same
            // whichever row is current.
            rows.rec.FIELDVALUE = QStringLiteral("1");
            rows.rec.FIELDLEN = 6;
            rows.rec.FIELDPICTURE = QStringLiteral("@n6");
            rows.add();
        }
        PRORECORDEDITCLASS editor;
        editor.CONFIRMSAVE = 0;
        RecordEditSession session(editor, nullptr, QStringLiteral("Edit"), &rows);
        RecordEditWindow w(session);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.statusText(0).toStdString(), c.column);
        EXPECT_TRUE(w.statusText(2).startsWith(QString::fromLatin1(c.size))) << w.statusText(2).toStdString();
        w.close();
    }
}

// The table list opens with every column whole, its headings in the language shown ("Kolomme"
// too), and the window wide enough for all of them on the screen.
TEST_F(BothLanguages, TableListOpensWithEveryColumnWhole)
{
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        use(language);
        // A fresh table list each language, so the headings are built in the language just set.
        TableList setup;
        BrowseAnyTableWindow w(setup.state);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTableView *list = w.list();
        QHeaderView *header = list->horizontalHeader();
        EXPECT_EQ(list->model()->headerData(4, Qt::Horizontal).toString(),
                  language == 2 ? QStringLiteral("Kolomme") : QStringLiteral("Columns"));
        for (int c = 0; c < list->model()->columnCount(); ++c) {
            // Each column is at least its hint and wider than every cell's text, so no heading or
            // value is cut.
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "column " << c;
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                const QString text = list->model()->index(r, c).data().toString();
                EXPECT_GT(header->sectionSize(c), list->fontMetrics().horizontalAdvance(text)) << text.toStdString();
            }
        }
        // The last column ends inside the list: nothing to scroll sideways.
        const int last = list->model()->columnCount() - 1;
        // The last column's start plus its hint must fit the viewport, which together with no
        // scroll bar shows the whole list at once.
        EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSizeHint(last), list->viewport()->width());
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        EXPECT_LE(w.width(), QGuiApplication::primaryScreen()->availableGeometry().width());
        // Ends the state before the next language builds its own.
        setup.state.kill();
    }
}
