// Mass update: a filter on the updated column changes each record once, records without a
// value are skipped and counted (never written as 0), a write failure asks once to stop or go
// on, Stop leaves whole batches, and the window's run from confirmation to closing message.

#include "browse/browseview.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "datalib/queueviewer.h"
#include "fixture.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "support/damage.h"
#include "support/shippedtexts.h"
#include "tablebrowser/edit/browseedit.h"
#include "tablebrowser/runtime/recordeditwindow.h"
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "tablebrowser/tools/massupdate.h"
#include "tablebrowser/tools/massupdatewindow.h"
#include "tablebrowser/tools/workprogress.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

using namespace fixture;

namespace {

constexpr int kKdl06 = 6;

// Fills q with the table's fields as the record editor builds them, then marks each one as a
// string field or not from its definition. FIELDNO is 1-based, hence the -1.
void recordFields(const vsk::TableDef &def, RecordFieldQ &q)
{
    FieldRefQ refs;
    PRORECORDEDITCLASS editor;
    editor.BUILDRECORDFIELDQ(def, q, refs);
    for (RECORDFIELDQTYPE &r : q)
        r.ISSTRINGFIELD = def.fields[size_t(r.FIELDNO - 1)].isText() ? 1 : 0;
}

// Ticks the columns of these fields, as the tag window would.
void choose(MassUpdate &update, const RecordFieldQ &fields, const QStringList &names)
{
    // Column numbers are 1-based positions in fields. The part of a label after its first ':' is
    // compared with the names, ignoring case, so "R06:PlekNo" is ticked by "PlekNo". A label
    // without ':' gives indexOf -1, so the whole label is compared.
    ColumnNameQ columns;
    for (qsizetype i = 0; i < fields.count(); ++i) {
        COLUMNNAMEQTYPE c;
        c.COLFIELDNO = int32_t(i + 1);
        c.RECORDFIELDNAME = fields[i].FIELDNAME.str();
        c.RECORDCOLNAME = fields[i].FIELDLABEL.str();
        const QString label = fields[i].FIELDLABEL.str();
        c.UPDATECOL = names.contains(label.mid(label.indexOf(QLatin1Char(':')) + 1), Qt::CaseInsensitive) ? 1 : 0;
        columns.add(c);
    }
    update.chooseColumns(columns);
}

void setValues(MassUpdate &update, const QStringList &values)
{
    // values is read by position, one entry per edit row in the order the ticked columns give, so
    // it needs at least as many entries as there are edits.
    for (qsizetype i = 0; i < update.edits().count(); ++i)
        update.edits()[i].FIELDVALUE = values[i];
}

// The view is keyed, ordered by each field of the named key, and filtered by the given text; an
// empty QString gives no filter.
MassUpdate::Setup setupFor(const QString &filter, const char *key)
{
    const vsk::TableDef &def = KDL06_DEF();
    MassUpdate::Setup s;
    s.path = QDir::current().absoluteFilePath(QStringLiteral("KDL06.tps"));
    s.view.filter = filter;
    for (const int f : def.keys[size_t(def.keyIndex(QString::fromLatin1(key)))].fields)
        s.view.order.push_back({f, true, false});
    s.view.keyed = true;
    return s;
}

} // namespace

TEST(MassUpdateRun, FilterOnItsOwnColumnChangesEachRecordOnceInBatches)
{
    // 6500 records, so the TRANNO <= 6000 part of the filter leaves 500 untouched, which the
    // per-record compare below checks.
    FilledFolder data(6500);
    const std::map<qint64, qint64> before = valuesByNumber("PLEKNO");
    RecordFieldQ fields;
    recordFields(KDL06_DEF(), fields);
    MassUpdate update(KDL06_DEF(), fields, MassUpdate::Extended);
    choose(update, fields, {QStringLiteral("PlekNo")});
    setValues(update, {QStringLiteral("R06:PLEKNO + 100")});
    EvalErrorQ errors;
    ASSERT_TRUE(update.checkExpressions(nullptr, errors));
    // The order leads with the updated column: each change moves the record past the rows to
    // come, and the filter still lets it in.
    MassUpdate::Setup setup = setupFor(QStringLiteral("R06:PLEKNO < 1000 AND R06:TRANNO <= 6000"), "VESKDATUMKEY");
    DirectControl control;
    // Each admitted record gets PLEKNO + 100 exactly once. A record met twice would show + 200 in
    // the compare below.
    const MassUpdate::Result r = update.run(setup, control);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.records, 6000);
    EXPECT_EQ(r.updated, 6000);
    EXPECT_EQ(r.batches, 3); // 2500, 2500, 1000
    EXPECT_EQ(r.skipped + r.failed, 0);
    const std::map<qint64, qint64> after = valuesByNumber("PLEKNO");
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[no, value] : after)
        EXPECT_EQ(value, before.at(no) + (no <= 6000 ? 100 : 0)) << no;
    EXPECT_EQ(control.lastDone, 6000);
    EXPECT_EQ(control.lastTotal, 6000);
    // 3723000 ms is 3723 s, shown as 01:02:03. The count is shown with a thousands separator.
    EXPECT_TRUE(MassUpdate::summary(r, 3723000).contains(QStringLiteral("Number of records updated: 6,000||Time taken: 01:02:03")));
}

TEST(MassUpdateRun, RecordsWithoutAValueAreSkippedCountedAndKept)
{
    struct Case {
        const char *expression;
        qint64 skipped;                    // of records 1..20
        std::function<bool(qint64)> keeps; // records that keep their value
        const char *why;
    };
    // For records 1..20: the remainder is zero for 5, 10, 15 and 20, which divide by zero, so 4
    // are skipped. 6 × 10000 = 60000 is still written, but 7 × 10000 = 70000 onward is not, so 14
    // are skipped. A text result skips all 20.
    const Case cases[] = {
        {"R06:TRANNO + 1000 / (R06:TRANNO % 5)", 4, [](qint64 no) { return no % 5 == 0; }, "Division by zero"},
        {"R06:TRANNO * 10000", 14, [](qint64 no) { return no >= 7; }, "out of the field's range"},
        {"'W' & R06:TRANNO", 20, [](qint64) { return true; }, "Result is not a numeric value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        FilledFolder data(20);
        const std::map<qint64, qint64> before = valuesByNumber("MEETPUNTNO");
        RecordFieldQ fields;
    recordFields(KDL06_DEF(), fields);
        MassUpdate update(KDL06_DEF(), fields, MassUpdate::Extended);
        choose(update, fields, {QStringLiteral("MeetpuntNo")});
        setValues(update, {QString::fromLatin1(c.expression)});
        DirectControl control;
        const MassUpdate::Result r = update.run(setupFor(QString(), "TRANNOKEY"), control);
        EXPECT_TRUE(r.completed);
        EXPECT_EQ(r.skipped, c.skipped);
        EXPECT_EQ(r.updated, 20 - c.skipped);
        // firstSkip must carry the reason this case expects.
        EXPECT_TRUE(r.firstSkip.contains(QString::fromLatin1(c.why))) << r.firstSkip.toStdString();
        const std::map<qint64, qint64> after = valuesByNumber("MEETPUNTNO");
        for (const auto &[no, value] : after) {
            if (c.keeps(no))
                EXPECT_EQ(value, before.at(no)) << no;
            else
                EXPECT_NE(value, before.at(no)) << no;
        }
        EXPECT_TRUE(MassUpdate::summary(r, 0).contains(
            QStringLiteral("Records skipped (no value, or out of range): %1").arg(c.skipped)));
    }
}

TEST(MassUpdateRun, ExpressionsAreCheckedAgainstARealRecord)
{
    RecordFieldQ fields;
    recordFields(KDL06_DEF(), fields);
    MassUpdate update(KDL06_DEF(), fields, MassUpdate::Extended);
    choose(update, fields, {QStringLiteral("PlekNo"), QStringLiteral("MeetpuntNo"), QStringLiteral("VeskTipeNo")});
    setValues(update, {QStringLiteral("100 / R06:MEETPUNTNO"), QStringLiteral("'abc'"), QStringLiteral("R06:NOSUCH + 1")});
    // The row gives MEETPUNTNO 4, so 100 / R06:MEETPUNTNO evaluates to 25 and passes. Only the
    // text and the unknown field fail.
    vsk::BrowseRow row;
    row.position = 1;
    row.cells.resize(KDL06_DEF().fields.size());
    row.cells[size_t(KDL06_DEF().fieldIndex(QStringLiteral("MEETPUNTNO")))].i = 4;
    EvalErrorQ errors;
    // On a cleared buffer the first would divide by zero; on the record it gives 25.
    EXPECT_FALSE(update.checkExpressions(&row, errors));
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors[0].EVALVALUE.str(), QStringLiteral("'abc'"));
    EXPECT_EQ(errors[0].ERRORMSG.str(), QStringLiteral("Result is not a numeric value"));
    EXPECT_EQ(errors[1].EVALVALUE.str(), QStringLiteral("R06:NOSUCH + 1"));
    EXPECT_FALSE(update.valuesSet());
    setValues(update, {QStringLiteral("100 / R06:MEETPUNTNO"), QStringLiteral("7"), QStringLiteral("R06:PLEKNO\n+ 1")});
    // The newline in the third expression becomes a space in FIELDDISPLAY.
    EXPECT_TRUE(update.checkExpressions(&row, errors));
    EXPECT_EQ(update.edits()[2].FIELDDISPLAY.str(), QStringLiteral("R06:PLEKNO + 1"));
    EXPECT_TRUE(update.valuesSet());
}

TEST(MassUpdateRun, AWriteFailureAsksOnceToStopOrContinue)
{
    struct Case {
        int answer; // 1 Stop, 2 Continue
        qint64 failed;
        bool completed;
    };
    // Ten records renumbered to 1 in batches of 4: record 1 takes the number and the other nine
    // hit the unique key. Answer 1 stops at the first failure, giving failed 1. Answer 2 goes on
    // and all nine fail, yet the question is asked only once.
    for (const Case c : {Case{1, 1, false}, Case{2, 9, true}}) {
        SCOPED_TRACE(c.answer);
        FilledFolder data(10);
        vsk::RecordingMessages ui;
        ui.answer(c.answer);
        RecordFieldQ fields;
    recordFields(KDL06_DEF(), fields);
        MassUpdate update(KDL06_DEF(), fields, MassUpdate::Basic);
        choose(update, fields, {QStringLiteral("TranNo")});
        // Every record to reading number 1: the unique key refuses all but the first.
        setValues(update, {QStringLiteral("1")});
        MassUpdate::Setup setup = setupFor(QString(), "TRANNOKEY");
        setup.batchSize = 4;
        DirectControl control;
        const MassUpdate::Result r = update.run(setup, control);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Error PUT View"));
        EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Creates Duplicate Key")));
        EXPECT_EQ(r.updated, 1);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.completed, c.completed);
        EXPECT_EQ(r.stopped, !c.completed);
        const QString summary = MassUpdate::summary(r, 0);
        EXPECT_TRUE(summary.contains(QStringLiteral("Records that could not be written: %1").arg(c.failed)));
        EXPECT_TRUE(summary.contains(c.completed ? QStringLiteral("The update completed.")
                                                 : QStringLiteral("The update was stopped before the end.")));
        // Nothing else changed: the numbers 2 to 10 are still there.
        const std::map<qint64, qint64> after = valuesByNumber("TRANNO");
        EXPECT_EQ(after.size(), 10u);
    }
}

TEST(MassUpdateRun, StopLeavesWholeCommittedRecords)
{
    FilledFolder data(6000);
    RecordFieldQ fields;
    recordFields(KDL06_DEF(), fields);
    MassUpdate update(KDL06_DEF(), fields, MassUpdate::Basic);
    choose(update, fields, {QStringLiteral("VeskTipeNo"), QStringLiteral("WeekNo")});
    setValues(update, {QStringLiteral("7"), QStringLiteral("9")});
    DirectControl control;
    // Stop is requested once 3000 records are done. By then the run has committed more than 2500
    // records, and it ends before 6000.
    control.onProgress = [](DirectControl &c, qint64 done, qint64) {
        if (done >= 3000)
            c.requestStop();
    };
    const MassUpdate::Result r = update.run(setupFor(QString(), "TRANNOKEY"), control);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.completed);
    EXPECT_GT(r.updated, 2500);
    EXPECT_LT(r.updated, 6000);
    const std::map<qint64, qint64> kinds = valuesByNumber("VESKTIPENO");
    const std::map<qint64, qint64> weeks = valuesByNumber("WEEKNO");
    qint64 changed = 0;
    for (const auto &[no, kind] : kinds) {
        // Both columns of a record change together or not at all.
        EXPECT_EQ(kind == 7, weeks.at(no) == 9) << no;
        changed += kind == 7 ? 1 : 0;
    }
    // The records seen changed must equal the reported count, so no record is left with only one
    // of its two columns written.
    EXPECT_EQ(changed, r.updated);
    EXPECT_TRUE(MassUpdate::summary(r, 0).contains(QStringLiteral("stopped")));
}

TEST(MassUpdateWindowTest, UpdateConfirmsByFilterRunsWithProgressAndReportsTheCount)
{
    vsk::RecordingMessages ui;
    TableList setup(30);
    auto &[data, ctx, state] = setup;
    // The body is queued on a zero-delay timer, so it runs from the event loop while state.browse
    // below shows the table. It closes both windows itself, which lets browse return before the
    // values are read.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<BrowseWindow *>(state.session().windows.back().data());
        ASSERT_NE(w, nullptr);
        TableBrowse &s = w->state();
        // setFilterText returns an empty text when the filter is accepted. wait() lets the
        // filtered view finish building before the update window reads it.
        ASSERT_TRUE(s.view().setFilterText(QStringLiteral("R06:TRANNO <= 12")).isEmpty());
        ASSERT_NE(s.view().builder(), nullptr);
        s.view().builder()->wait();
        MassUpdateWindow window(s, *w->edit(), MassUpdate::Basic, w);
        EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Mass update Basic")));
        // The shipped texts match the window.
        langsource::Source source;
        fixture::readShippedTexts(source, false);
        const langsource::Structure *st =
            source.find(QStringLiteral("KDL01"), QStringLiteral("MassUpdate"), QStringLiteral("MassUpdateWindow"));
        ASSERT_NE(st, nullptr);
        const auto rows = readControlRows(window.controls(), window.controls().lastNumber());
        const auto shipped = langsource::structureRows(*st, 0);
        ASSERT_EQ(rows.size(), shipped.size());
        // The title is the mode's (a text of its own), the rest the designed controls.
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].type, shipped[i].type) << i;
            EXPECT_EQ(rows[i].text, shipped[i].text) << i;
        }

        choose(window.update(), s.recordFields(), {QStringLiteral("VeskTipeNo")});
        ctx.R06.VESKTIPENO = 3;
        // takeBasicValues copies the chosen column from the record buffer (here VESKTIPENO 3) into
        // the value shown.
        window.update().takeBasicValues(&ctx.R06);
        ASSERT_TRUE(window.update().valuesSet());
        EXPECT_EQ(window.update().edits()[0].FIELDDISPLAY.str(), QStringLiteral("3"));
        // No first: nothing is run.
        ui.answer(vsk::BUTTON_NO);
        window.runUpdate();
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("according to the current filter")));
        EXPECT_EQ(ui.shown[0].defaultButton, vsk::BUTTON_NO);
        EXPECT_FALSE(window.changedRecords());
        ui.answer(vsk::BUTTON_YES);
        WorkProgressWindow *shown = nullptr;
        // progressRunner is static. It is replaced here to see that a progress window is used,
        // then set back to a plain runner so later code does not call into this test's captured
        // variable.
        MassUpdateWindow::progressRunner() = [&](WorkProgressWindow &p, const std::function<void(WorkControl &)> &work) {
            shown = &p;
            p.run(work);
        };
        window.runUpdate();
        MassUpdateWindow::progressRunner() = [](WorkProgressWindow &p, const std::function<void(WorkControl &)> &work) {
            p.run(work);
        };
        EXPECT_NE(shown, nullptr);
        // By now there are three messages: the refused confirmation, the accepted one and the
        // closing summary.
        ASSERT_EQ(ui.shown.size(), 3u);
        EXPECT_EQ(ui.shown[2].caption, QStringLiteral("Mass update"));
        EXPECT_TRUE(ui.shown[2].text.startsWith(QStringLiteral("Number of records updated: 12")));
        EXPECT_TRUE(window.changedRecords());
        // The buffer holds a record written.
        EXPECT_GE(ctx.R06.TRANNO, 1);
        EXPECT_LE(ctx.R06.TRANNO, 12);
        EXPECT_EQ(ctx.R06.VESKTIPENO, 3);
        window.close();
        w->close();
    });
    state.browse(kKdl06);
    // Only the 12 records the filter admitted hold 3; all others keep 0.
    const std::map<qint64, qint64> kinds = valuesByNumber("VESKTIPENO");
    for (const auto &[no, kind] : kinds)
        EXPECT_EQ(kind, no <= 12 ? 3 : 0) << no;
    state.kill();
}

// The value box of Extended mode takes an expression: no picture of the reading refuses it, the
// check evaluates it against a record, and the run adds 1 to every chosen reading.
TEST(MassUpdateWindowTest, ExtendedExpressionOnANumberColumnIsCheckedByEvaluating)
{
    FilledFolder data(8);
    const std::map<qint64, qint64> before = valuesByNumber("VESKLESING");
    ThreadContext ctx;
    vsk::RecordingMessages ui;
    TableListState state(ctx);
    state.init();
    // What the form is given, one script per opening: the text typed and the button pressed.
    struct Step {
        QString typed;
        bool save;
    };
    std::vector<Step> steps;
    std::vector<QString> viewed; // the error lists shown, their first row's error text
    // drive acts on whatever modal window is up. An error list has the error of its first row
    // recorded and is closed; a value form takes the next step. It reschedules itself every 20 ms
    // while steps remain, since setValues blocks inside these modal windows.
    std::function<void()> drive = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *viewer = qobject_cast<QueueViewer *>(modal)) {
            viewed.push_back(viewer->cellText(0, 2));
            viewer->close();
        } else if (auto *form = qobject_cast<RecordEditWindow *>(modal); form && !steps.empty()) {
            const Step step = steps.front();
            steps.erase(steps.begin());
            ASSERT_FALSE(form->textBox()->isHidden() && form->entry()->isHidden());
            // The box typed into is the text box when it is shown, otherwise the single-line
            // entry. The assert above requires at least one of them to be shown.
            QWidget *box = form->textBox()->isVisible() ? static_cast<QWidget *>(form->textBox()) : form->entry();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, step.typed);
            QTest::mouseClick(step.save ? form->saveButton() : form->cancelButton(), Qt::LeftButton);
        }
        if (!steps.empty())
            QTimer::singleShot(20, drive);
    };
    browseWith(state, kKdl06, [&](BrowseWindow *w) {
        TableBrowse &s = w->state();
        // setFilterText returns an empty text on success.
        ASSERT_TRUE(s.view().setFilterText(QStringLiteral("R06:TRANNO <= 5")).isEmpty());
        // wait() lets the filtered view finish building. The list then gets up to 50 rounds of 10
        // ms to show rows, since the check needs a first row.
        s.view().builder()->wait();
        // The list shows its rows: the expressions are checked against the first.
        for (int i = 0; i < 50 && s.browse().model().isEmpty(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(s.browse().model().isEmpty());
        MassUpdateWindow window(s, *w->edit(), MassUpdate::Extended, w);
        choose(window.update(), s.recordFields(), {QStringLiteral("VeskLesing")});

        // A word for a number: refused with the error list, then the form again (cancelled).
        steps = {{QStringLiteral("'abc'"), true}, {QString(), false}};
        // The first script saves 'abc', which fails and shows the error list, then cancels the
        // form that opens again.
        QTimer::singleShot(0, drive);
        window.setValues();
        EXPECT_TRUE(steps.empty());
        ASSERT_EQ(viewed.size(), 1u);
        EXPECT_EQ(viewed[0], QStringLiteral("Result is not a numeric value"));
        EXPECT_FALSE(window.update().valuesSet());
        // With no values set, the update button stays disabled.
        EXPECT_FALSE(window.button(QStringLiteral("?UPDATEBUTTON"))->isEnabled());

        steps = {{QStringLiteral("VeskLesing + 1"), true}};
        QTimer::singleShot(0, drive);
        window.setValues();
        EXPECT_TRUE(steps.empty());
        // viewed stays at 1: the valid expression opens no error list.
        EXPECT_EQ(viewed.size(), 1u);
        ASSERT_TRUE(window.update().valuesSet());
        EXPECT_EQ(window.list()->item(0, 1)->text(), QStringLiteral("VeskLesing + 1"));
        EXPECT_TRUE(window.button(QStringLiteral("?UPDATEBUTTON"))->isEnabled());
        ui.answer(vsk::BUTTON_YES);
        window.runUpdate();
        EXPECT_TRUE(ui.shown.back().text.startsWith(QStringLiteral("Number of records updated: 5")));
        window.close();
        w->close();
    });
    const std::map<qint64, qint64> after = valuesByNumber("VESKLESING");
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[no, value] : after)
        EXPECT_EQ(value, before.at(no) + (no <= 5 ? 1000 : 0)) << no; // three decimals
    state.kill();
}

// The values of a run apart from its table: Basic's constant and Extended's expression on the
// record at hand, and what a record is skipped for.
TEST(MassUpdateValues, ConstantsAndExpressionsPerRecordAndWhatSkipsOne)
{
    const vsk::TableDef &def = KDL06_DEF();
    const int reading = def.fieldIndex(QStringLiteral("VESKLESING"));
    const int type = def.fieldIndex(QStringLiteral("VESKTIPENO"));
    // Builds a row that holds only the reading, set from its text through the field's cell
    // conversion; the other cells keep their default values.
    auto recordOf = [&](const char *mm) {
        vsk::BrowseRow row;
        row.position = 1;
        row.cells.resize(def.fields.size());
        EXPECT_TRUE(vsk::cellFromValue(def.fields[size_t(reading)], vsk::ExprValue::text(QString::fromLatin1(mm)),
                                       &row.cells[size_t(reading)]));
        return row;
    };
    // Readings of 12.5 and 3 are used. Doubled, they give 25 and 6. Divided by 5 into an integer
    // field, 2.5 and 0.6 give 2 and 0. Times 10000, 125000 is out of range and skipped with the
    // value named, while 30000 is written. " 7 " is written as 7.
    struct Case {
        const char *what;
        int mode;
        int field;
        const char *source;
        const char *written; // on a record of 12.5 mm, then of 3 mm; nullptr: skipped
        const char *written2;
        const char *skip;
    } cases[] = {
        {"a constant", MassUpdate::Basic, type, " 7 ", "7", "7", nullptr},
        {"a constant out of range", MassUpdate::Basic, type, "70000", nullptr, nullptr, "the value is out of the field's range"},
        {"an expression on each record", MassUpdate::Extended, reading, "VESKLESING * 2", "25", "6", nullptr},
        {"an integer field takes the whole part", MassUpdate::Extended, type, "VESKLESING / 5", "2", "0", nullptr},
        {"a text into a number", MassUpdate::Extended, type, "'abc'", nullptr, nullptr, "Result is not a numeric value"},
        {"out of the field's range", MassUpdate::Extended, type, "VESKLESING * 10000", nullptr, "30000",
         "the value is out of the field's range (125000)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case computes one field from its source, so cells()[0] is that field's new value.
        MassUpdateValues values(def, c.mode, {{c.field, QString::fromLatin1(c.source)}}, {});
        const char *expected[] = {c.written, c.written2};
        const char *mm[] = {"12.5", "3"};
        for (int i = 0; i < 2; ++i) {
            const vsk::BrowseRow row = recordOf(mm[i]);
            const bool computed = values.compute(row);
            ASSERT_EQ(computed, expected[i] != nullptr) << mm[i] << " " << values.skipped().toStdString();
            if (computed) {
                EXPECT_EQ(vsk::cellValue(def.fields[size_t(c.field)], values.cells()[0]).toText().trimmed(),
                          QString::fromLatin1(expected[i]));
            } else {
                // A skip message starts with the column's R06: name and ends with its reason.
                EXPECT_TRUE(values.skipped().startsWith(QStringLiteral("R06:")));
                EXPECT_TRUE(values.skipped().endsWith(QString::fromLatin1(c.skip))) << values.skipped().toStdString();
            }
        }
    }
}

// A damaged page under the run, in the table or in a key the update writes: the run ends there
// with a message that names the damage, the file and the way out (not a failed transaction),
// and records a rolled-back batch took with it are counted as undone, not as refused. Run
// again, it stops at the same place.
TEST(MassUpdateRun, ADamagedPageEndsTheRunNamingTheDamageTheFileAndTheWayOut)
{
    struct Case {
        const char *name;
        const char *column;
        const char *value;
        bool indexPage;
    } cases[] = {
        {"a page of the table", "VeskTipeNo", "7", false},
        {"a page of a key the update writes", "MeetpuntNo", "99", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FilledFolder data(3000);
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("KDL06.tps"));
        const vsk::TableDef &def = KDL06_DEF();
        // The index case damages the last leaf of the MEETPUNTKEY index, which a MeetpuntNo update
        // writes. The table case damages the leaf that holds row 1200.
        if (c.indexPage)
            damage::pages(path, vsk::keyIndexName(def, def.keys[size_t(def.keyIndex(QStringLiteral("MEETPUNTKEY")))]),
                          damage::Where::LastLeaf);
        else
            damage::leafOfRow(path, QStringLiteral("KDL06"), 1200);
        RecordFieldQ fields;
        recordFields(def, fields);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            vsk::RecordingMessages ui;
            MassUpdate update(def, fields, MassUpdate::Basic);
            choose(update, fields, {QString::fromLatin1(c.column)});
            setValues(update, {QString::fromLatin1(c.value)});
            DirectControl control;
            // Both runs start from the same damaged file, so the second must end the same way as
            // the first.
            const MassUpdate::Result r = update.run(setupFor(QString(), "TRANNOKEY"), control);
            EXPECT_FALSE(r.completed);
            EXPECT_EQ(r.errorCaption, QStringLiteral("Damaged Table"));
            EXPECT_TRUE(r.error.contains(QLatin1String("malformed")) && r.error.contains(QDir::toNativeSeparators(path))
                        && r.error.contains(QLatin1String("restore a backup")))
                << r.error.toStdString();
            // No question whether to go on: nothing more is written into a damaged table.
            EXPECT_TRUE(ui.shown.empty());
            // Only the record on the damaged page could not be written; the rest of its batch,
            // when the damage undid the batch, is counted apart.
            EXPECT_EQ(r.failed, 1);
            const QString summary = MassUpdate::summary(r, 0);
            EXPECT_TRUE(summary.contains(QStringLiteral("Records that could not be written: 1|"))) << summary.toStdString();
            // The undone line appears exactly when undone is non-zero, whichever way the damage
            // fell.
            EXPECT_EQ(summary.contains(QStringLiteral("Records written, then undone with their batch: %1").arg(r.undone)),
                      r.undone > 0)
                << summary.toStdString();
        }
    }
}
