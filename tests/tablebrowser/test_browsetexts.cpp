// The browse window's shipped texts: the same controls as the live window, every one with its
// Afrikaans, and in language 2 the window, its Tools menu, its filter panel and its messages in
// Afrikaans.

#include "browse/browseview.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "fixture.h"
#include "support/accesskeys.h"
#include "support/shippedtexts.h"
#include "tablebrowser/edit/attributeswindow.h"
#include "tablebrowser/edit/edittextwindows.h"
#include "tablebrowser/filter/cfilterlist.h"
#include "tablebrowser/filter/filterpanel.h"
#include "tablebrowser/runtime/proonetimepasswordclass.h"
#include "tablebrowser/tools/buildkeys.h"
#include "tablebrowser/tools/massupdate.h"
#include "tablebrowser/tools/massupdatewindow.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

// The table number handed to browseWith; every test in this file opens the browse of this one
// table.
constexpr int kKdl06 = 6;

// Each test reads its own copy of the shipped texts, so nothing one test builds from the source
// carries over to the next; read errors are collected in source.errors rather than thrown, and the
// first test checks them.
langsource::Source shippedSource()
{
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    return source;
}

// Runs `body` on the browse of KDL06 while it is open, then closes it.
void withBrowse(const std::function<void(BrowseWindow *)> &body)
{
    // The setup lives until the end of this call, so the state it holds stays valid through the
    // browse and the kill below.
    TableList setup(20);
    auto &[data, ctx, state] = setup;
    bool ran = false;
    // browseWith only calls back once the window is open; if it never does, ran stays false and
    // the check at the end fails.
    browseWith(state, kKdl06, [&](BrowseWindow *w) {
        body(w);
        // A failed ASSERT inside body returns from body alone, so ran is still set; it reports
        // whether the window opened at all, not whether body passed.
        ran = true;
        // Closing the window ends the browse, so browseWith can return and the state can be
        // killed.
        w->close();
    });
    // The kill comes after the browse has returned, so no window still uses the state.
    state.kill();
    EXPECT_TRUE(ran);
}

} // namespace

TEST(BrowseTexts, ShippedTextsMatchTheWindowAndEachHasItsAfrikaans)
{
    vsk::RecordingMessages ui;
    langsource::Source source = shippedSource();
    EXPECT_TRUE(source.errors.isEmpty()) << source.errors.join(QLatin1Char('\n')).toStdString();
    // The window's structure of the shipped texts; without it none of the rows below can be
    // compared.
    const langsource::Structure *st =
        source.find(QStringLiteral("KDL01"), QStringLiteral("Browse"), QStringLiteral("P1$BROWSEWINDOW"));
    ASSERT_NE(st, nullptr);
    // Language column 0 and language column 1 of the same structure, row for row, so one index i
    // picks a control's text in both.
    const auto shipped = langsource::structureRows(*st, 0);
    const auto afrikaans = langsource::structureRows(*st, 1);
    withBrowse([&](BrowseWindow *w) {
        // Reads the live window's controls up to the highest control number, in number order, to
        // line up with the shipped rows.
        const auto rows = readControlRows(w->controls(), w->controls().lastNumber());
        // The counts must match for row i of the live window and row i of the shipped texts to be
        // the same control.
        ASSERT_EQ(rows.size(), shipped.size());
        // The title is the table's name once open and the status bar holds the summary; the rest
        // is as built.
        EXPECT_EQ(shipped[0].text, QStringLiteral("Browse:"));
        // The status bar's control number, used below to skip its text, since it holds the record
        // summary rather than the designed text.
        const int status = w->controls().number(QStringLiteral("?STATUS"));
        // The type is compared on every row, but the title row (0) and the status row are left out
        // of the text and tip checks.
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].type, shipped[i].type) << i;
            if (i > 0 && int(i) != status) {
                EXPECT_EQ(rows[i].text, shipped[i].text) << i;
                EXPECT_EQ(rows[i].tip, shipped[i].tip) << i;
            }
        }
    });
    // A text left English in the Afrikaans column is a text not translated; "Stop" and the
    // list without translated headers are the same in both.
    for (size_t i = 0; i < shipped.size(); ++i) {
        // Empty texts, the "~" text and "Stop" may read the same in both languages, so they are
        // not taken as untranslated.
        if (shipped[i].text.isEmpty() || shipped[i].text == QLatin1String("~") || shipped[i].text == QLatin1String("Stop"))
            continue;
        EXPECT_NE(afrikaans[i].text, shipped[i].text) << i;
        if (!shipped[i].tip.isEmpty()) {
            EXPECT_NE(afrikaans[i].tip, shipped[i].tip) << i;
        }
    }
    // Beyond the window's controls, each single-text structure of the listed procedures must have
    // Afrikaans that differs from its English.
    for (const langsource::Structure &s : source.structures) {
        // The browse's own texts and the browser's messages added with them.
        static const QStringList procedures{QStringLiteral("Browse"), QStringLiteral("BrowseAnyTable"),
                                            QStringLiteral("RecordEdit"), QStringLiteral("EditText"),
                                            QStringLiteral("QueryList")};
        if (!s.singleText || !procedures.contains(s.procedure))
            continue;
        EXPECT_FALSE(s.text[1].isEmpty()) << s.name.toStdString();
        // "Filter" is the same word in both.
        if (s.name != QLatin1String("FilterTitle") && s.name != QLatin1String("InfoFilter")) {
            EXPECT_NE(s.text[1], s.text[0]) << s.name.toStdString();
        }
    }
}

TEST(BrowseTexts, InAfrikaansTheWindowItsMenuPanelAndMessagesAreTranslated)
{
    langsource::Source source = shippedSource();
    QTemporaryDir folder;
    // Wrapped so that a fatal failure inside the helper also stops this test before the browse is
    // opened without Afrikaans.
    ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    vsk::RecordingMessages ui;
    withBrowse([&](BrowseWindow *w) {
        EXPECT_EQ(w->button(QStringLiteral("?OPENBUTTON"))->toolTip(), QStringLiteral("Maak ander tabelle oop"));
        EXPECT_EQ(w->button(QStringLiteral("?TOOLSBUTTON"))->toolTip(), QStringLiteral("Gereedskap"));
        EXPECT_EQ(w->button(QStringLiteral("?CLOSE"))->text(), QStringLiteral("Sluit venster"));
        QStringList items;
        // Separators are dropped so items holds only the six named entries, in menu order.
        for (QAction *a : w->toolsMenu()->actions())
            if (!a->isSeparator())
                items << a->text();
        EXPECT_EQ(items, (QStringList{QStringLiteral("Versteek kolomme"), QStringLiteral("Herstel kolomwydte"),
                                      QStringLiteral("Massa-bywerking - Basies"), QStringLiteral("Massa-bywerking - Uitgebrei"),
                                      QStringLiteral("Bou sleutels"), QStringLiteral("Globale instellings")}));
        FilterPanel *panel = w->queryPanel();
        EXPECT_EQ(panel->title(), QStringLiteral("Datafiltersentrum"));
        // Column 2 of the filter panel's model is the value or expression column.
        EXPECT_EQ(panel->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QStringLiteral("Waarde/Uitdrukking"));
        // The status bar's summary is in the language too.
        EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("?STATUS"))->text().contains(QStringLiteral("Aantal rekords: ")));
        // The translated item still runs its tool: the reset's question, answered No.
        ui.answer(vsk::BUTTON_NO);
        // actions() counts separators too; index 1 is the reset only while no separator comes
        // before it, which the question checked next confirms.
        w->toolsMenu()->actions().at(1)->trigger();
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, QStringLiteral("Herstel alle kolomme na hul verstekwydte"));
        EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Bevestig"));
    });
    // Ends the language set up by startAfrikaans so later tests start without it.
    PROTAALCLASS::KILL();
}

// The browse's small tool windows (table chooser, sort key, tag window) show their shipped texts
// in each language: the designed ones in language 1 and the Afrikaans in language 2.
TEST(BrowseTexts, ToolWindowsShowTheirShippedTextsInEachLanguage)
{
    langsource::Source source = shippedSource();
    QTemporaryDir folder;
    QString error;
    // Builds the language file from the same shipped source in the temporary folder; INIT below
    // reads it from there.
    ASSERT_TRUE(langsource::buildLanguageFile(source, folder.filePath(QStringLiteral("VSKlan.tps")), &error))
        << error.toStdString();
    struct Tool {
        const char *procedure;
        const char *structure;
        std::function<void(BrowseWindow *)> open;
        bool ownTitle; // the title is the caller's
    };
    // TagRecords is opened through hideColumns and its title is set by the caller, so its title
    // row is not compared.
    const Tool tools[] = {
        {"SelectTable", "Window", [](BrowseWindow *w) { w->openOther(); }, true},
        {"SelectSortKey", "Window", [](BrowseWindow *w) { w->chooseSortKey(); }, true},
        {"TagRecords", "P50$TAGWINDOW", [](BrowseWindow *w) { w->hideColumns(); }, false},
    };
    for (int language : {1, 2}) {
        // Language 1 selects the designed texts and language 2 the Afrikaans, from the file built
        // above.
        PROTAALCLASS::INIT(QStringLiteral("VSK"), folder.path(), 1, int16_t(language), 0, 0);
        vsk::RecordingMessages ui;
        withBrowse([&](BrowseWindow *w) {
            for (const Tool &t : tools) {
                const langsource::Structure *st = source.find(QStringLiteral("KDL01"), QString::fromLatin1(t.procedure),
                                                              QString::fromLatin1(t.structure));
                ASSERT_NE(st, nullptr) << t.procedure;
                int checked = 0;
                // Queued before open, the timer fires from the dialog's own event loop while it is
                // modal; reject ends that loop so open returns and checked can be read.
                QTimer::singleShot(0, [&] {
                    auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                    ASSERT_NE(d, nullptr) << t.procedure;
                    for (const langsource::ControlTexts &c : st->controls) {
                        // Language 1 reads text[0] and language 2 reads text[1].
                        const QString want = c.text[language - 1];
                        // Control number 0 is the window's title row, which has no widget of its
                        // own.
                        if (c.number == 0) {
                            if (t.ownTitle) {
                                EXPECT_EQ(d->windowTitle(), want) << t.procedure << " " << language;
                            }
                            continue;
                        }
                        QWidget *widget = d->findChild<QWidget *>(c.useName);
                        ASSERT_NE(widget, nullptr) << t.procedure << " " << c.useName.toStdString();
                        QString live;
                        if (auto *b = qobject_cast<QAbstractButton *>(widget))
                            live = b->text();
                        else if (auto *l = qobject_cast<QLabel *>(widget))
                            live = l->text();
                        else if (auto *tree = qobject_cast<QTreeWidget *>(widget))
                            live = QLatin1Char('~') + tree->headerItem()->text(0) + QLatin1Char('~')
                                   + tree->headerItem()->text(1) + QLatin1Char('~');
                        else
                            continue;
                        EXPECT_EQ(live, want) << t.procedure << " " << c.useName.toStdString() << " " << language;
                        ++checked;
                    }
                    d->reject();
                });
                t.open(w);
                // At least one control must have been compared, so a dialog whose names match
                // nothing does not pass unseen.
                EXPECT_GT(checked, 0) << t.procedure;
            }
        });
        // Each language is ended before the next INIT so the second pass reads language 2 afresh.
        PROTAALCLASS::KILL();
    }
}

// The browse and the windows its tools open, in both languages: no two controls of a window answer
// to one access key. The browse is a window of its own, without the frame's menus.
TEST(BrowseTexts, TheBrowseAndItsToolWindowsHaveAccessKeysOfTheirOwn)
{
    langsource::Source source = shippedSource();
    QTemporaryDir folder;
    QString error;
    ASSERT_TRUE(langsource::buildLanguageFile(source, folder.filePath(QStringLiteral("VSKlan.tps")), &error))
        << error.toStdString();
    const struct {
        const char *name;
        std::function<void(BrowseWindow *)> open;
    } tools[] = {
        {"SelectTable", [](BrowseWindow *w) { w->openOther(); }},
        {"SelectSortKey", [](BrowseWindow *w) { w->chooseSortKey(); }},
        {"TagRecords", [](BrowseWindow *w) { w->hideColumns(); }},
        {"FindReplace", [](BrowseWindow *w) { w->find(false); }},
        {"GlobalSettings", [](BrowseWindow *w) { w->globalSettings(); }},
        {"ExportFile", [](BrowseWindow *w) { w->exportRows(); }},
        {"RecordEdit", [](BrowseWindow *w) { w->changeRecord(); }},
    };
    for (const int language : {1, 2}) {
        PROTAALCLASS::INIT(QStringLiteral("VSK"), folder.path(), 1, int16_t(language), 0, 0);
        vsk::RecordingMessages ui;
        withBrowse([&](BrowseWindow *w) {
            // The browse window itself is checked first, before any tool window is opened over it.
            fixture::expectOwnAccessKeys(w, QStringLiteral("Browse"), language);
            for (const auto &t : tools) {
                int walked = 0;
                // Each window that comes up is walked, then left as Cancel leaves it.
                QTimer watch;
                watch.setInterval(20);
                QObject::connect(&watch, &QTimer::timeout, [&] {
                    QWidget *top = QApplication::activeModalWidget();
                    if (!top)
                        return;
                    fixture::expectOwnAccessKeys(top, QString::fromLatin1(t.name), language);
                    ++walked;
                    if (auto *d = qobject_cast<QDialog *>(top))
                        d->reject();
                    else
                        top->close();
                });
                watch.start();
                // open blocks until every window it brought up has been closed by the timer above.
                t.open(w);
                // Stopped before the next tool so this connection, which captures t, no longer
                // fires.
                watch.stop();
                // Each tool must have opened at least one modal window in each language.
                EXPECT_GT(walked, 0) << t.name << " " << language;
            }
        });
        PROTAALCLASS::KILL();
    }
}

// The windows the tools open over a browse that are not walked through the browse above, in both
// languages: mass update in each mode, the key rebuild, the one-time password, the query list and
// its name, the text editor's windows and the attributes.
TEST(BrowseTexts, TheOtherToolWindowsHaveAccessKeysOfTheirOwn)
{
    langsource::Source source = shippedSource();
    QTemporaryDir folder;
    QString error;
    ASSERT_TRUE(langsource::buildLanguageFile(source, folder.filePath(QStringLiteral("VSKlan.tps")), &error))
        << error.toStdString();
    for (const int language : {1, 2}) {
        PROTAALCLASS::INIT(QStringLiteral("VSK"), folder.path(), 1, int16_t(language), 0, 0);
        vsk::RecordingMessages ui;
        withBrowse([&](BrowseWindow *w) {
            for (const int mode : {int(MassUpdate::Basic), int(MassUpdate::Extended)}) {
                // Built over the open browse's state and edit and checked without being shown; the
                // label includes the mode number so a failure names the mode.
                MassUpdateWindow update(w->state(), *w->edit(), mode, w);
                fixture::expectOwnAccessKeys(&update, QStringLiteral("MassUpdate %1").arg(mode), language);
            }
        });
        {
            DataFolder data;
            BuildKeysWindow build(data.path() + QStringLiteral("/KDL06.tps"), KDL06_DEF());
            fixture::expectOwnAccessKeys(&build, QStringLiteral("BuildKeys"), language);
        }
        PROONETIMEPASSWORDCLASS gate;
        // Both modes are checked, since each builds its own controls for the same window.
        for (const auto mode : {OneTimePasswordWindow::Mode::Ask, OneTimePasswordWindow::Mode::Give}) {
            OneTimePasswordWindow oneTime(gate, mode, QStringLiteral("X"));
            fixture::expectOwnAccessKeys(&oneTime, QStringLiteral("OneTimePassword"), language);
        }
        CFilterList columns;
        // Gives the query windows one column to list.
        columns.ADDCOL(QStringLiteral("N"), QStringLiteral("T:N"), 6, QString(), false);
        QueryNameWindow ask(columns);
        fixture::expectOwnAccessKeys(&ask, QStringLiteral("AskQueryName"), language);
        QueryListWindow load(columns);
        fixture::expectOwnAccessKeys(&load, QStringLiteral("LoadQuery"), language);
        // These windows are built after the browse has closed and need only their own arguments,
        // not an open browse.
        EditTextWindow editor(QStringLiteral("Filter: KDL06"), QStringLiteral("x"), {QStringLiteral("R06:PLEKNO")});
        fixture::expectOwnAccessKeys(&editor, QStringLiteral("EditText"), language);
        TextSaveWindow save(QStringLiteral("Filter: KDL06"), QString());
        fixture::expectOwnAccessKeys(&save, QStringLiteral("EditText Save"), language);
        TextSelectWindow select(QStringLiteral("Filter: KDL06"), {QStringLiteral("a")});
        fixture::expectOwnAccessKeys(&select, QStringLiteral("EditText Select"), language);
        AttributeQ attributes;
        AttributesWindow list(QStringLiteral("browse"), attributes);
        fixture::expectOwnAccessKeys(&list, QStringLiteral("Attributes"), language);
        AttributeEditDialog edit(QStringLiteral("FilterMethod"), QStringLiteral("1"));
        fixture::expectOwnAccessKeys(&edit, QStringLiteral("AttributeEdit"), language);
        // Ends the language before the next INIT, as in the tests above.
        PROTAALCLASS::KILL();
    }
}
