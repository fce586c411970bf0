// The query filter list: its templates with hostile values, the connectors, refusals, row
// editing and drops, named queries in the settings file, its windows' shipped texts, and the
// panel of a browse window filtering a table together with a typed filter.

#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "fixture.h"
#include "ini/iniclass.h"
#include "storage/dates.h"
#include "support/shippedtexts.h"
#include "tablebrowser/edit/edittextwindows.h"
#include "tablebrowser/filter/cfilterlist.h"
#include "tablebrowser/filter/filterpanel.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

CFilterList columns()
{
    CFilterList l;
    l.ADDCOL(QStringLiteral("N"), QStringLiteral("T:N"), 6, QString(), false);
    l.ADDCOL(QStringLiteral("S"), QStringLiteral("T:S"), CFilterBase::kText, QString(), false);
    l.ADDCOL(QStringLiteral("SC"), QStringLiteral("T:SC"), CFilterBase::kText, QString(), true);
    l.ADDCOL(QStringLiteral("D"), QStringLiteral("T:D"), CFilterBase::kDate, QStringLiteral("@d6"), false);
    l.ADDCOL(QStringLiteral("TM"), QStringLiteral("T:TM"), CFilterBase::kTime, QStringLiteral("@t1"), false);
    return l;
}

QString filterOf(CFilterList &l, std::vector<FilterRow> rows, QString *error = nullptr)
{
    l.FILTERQ = std::move(rows);
    return l.GETFILTER(error);
}

} // namespace

TEST(QueryFilter, TemplatesKeepHostileValuesValues)
{
    struct Case {
        const char *column, *op, *value, *want; // want empty: refused
    };
    const Case cases[] = {
        {"N", "Equal", " 5 ", "( (T:N = 5))"},
        {"N", "Equal", "5 OR 1=1", ""},
        {"N", "Greater Than", "[VAL]", ""},
        {"N", "Less or Equal", "abc", ""},
        {"N", "Between", "1,5", "( (INRANGE(T:N, 1, 5)))"},
        {"N", "Between", "1 and 5", "( (INRANGE(T:N, 1, 5)))"},
        {"N", "Between", "15", ""},
        {"N", "Not Between", "1, x)", ""},
        {"N", "IN", "(1, 2,3)", "( (INLIST(T:N, 1,2,3) <> 0))"},
        {"N", "IN", "1, two", ""},
        {"N", "IN", " ( ) ", ""},
        {"N", "Begins With", "1'2", "( (MATCH(T:N, '1''2*')))"},
        {"S", "Contains", "abc", "( (MATCH(upper(T:S) , '*ABC*')))"},
        {"S", "Contains", "o'neil') OR ('a", "( (MATCH(upper(T:S) , '*O''NEIL'') OR (''A*')))"},
        {"S", "Equal", "it's", "( (upper(T:S)  = 'IT''S'))"},
        {"S", "Not Equal", "[COL]", "( (upper(T:S)  <> '[COL]'))"},
        {"S", "IN", "(a, b)", "( (INLIST(upper(T:S) , 'A','B') <> 0))"},
        {"S", "IN", "x'y", "( (INLIST(upper(T:S) , 'X','Y') <> 0))"},
        // Case-ignoring Between: both bounds upper case, as the column is.
        {"S", "Between", "a,c", "( (upper(T:S)  >= 'A' AND upper(T:S)  <= 'C'))"},
        {"S", "Not Between", "a and c", "( (upper(T:S)  < 'A' OR upper(T:S)  > 'C'))"},
        {"SC", "Between", "a,c", "( (T:SC >= 'a' AND T:SC <= 'c'))"},
        {"SC", "Between", "'a''b', x'y", "( (T:SC >= 'a''b' AND T:SC <= 'x''y'))"},
        {"SC", "Between", "'a'b',c", "( (T:SC >= '''a''b''' AND T:SC <= 'c'))"},
        {"SC", "Equal", "Abc", "( (T:SC = 'Abc'))"},
        {"D", "Equal", "not a date", ""},
        {"D", "Between", "x, y", ""},
        {"N", "Is Null", "", "( (NULL(T:N) = 1))"},
        {"TM", "Equal", "10:00'", "( (format(T:TM, @t1) = '10:00'''))"},
        {"S", "Nonsense", "a", ""},
        {"Nobody", "Equal", "1", ""},
    };
    CFilterList l = columns();
    for (const Case &c : cases) {
        QString error;
        const QString got = filterOf(l, {{QString::fromLatin1(c.column), QString::fromLatin1(c.op), QString::fromUtf8(c.value), QStringLiteral("DONE")}}, &error);
        EXPECT_EQ(got, QString::fromUtf8(c.want)) << c.column << " " << c.op << " " << c.value;
        EXPECT_EQ(error.isEmpty(), *c.want != 0) << c.column << " " << c.op << " " << c.value << " " << error.toStdString();
    }
    // Every filter made compiles as one expression: a hostile value never ends a text early.
    vsk::Evaluator e;
    for (const char *name : {"T:N", "T:S", "T:SC", "T:D", "T:TM"}) {
        vsk::ExprBinding b;
        b.type = vsk::ExprType::Text;
        b.get = [] { return vsk::ExprValue::text(QStringLiteral("x")); };
        e.bind(QString::fromLatin1(name), b);
    }
    for (const Case &c : cases)
        if (*c.want) {
            EXPECT_TRUE(e.compile(QString::fromUtf8(c.want)).isValid()) << c.want;
        }
}

TEST(QueryFilter, ConnectorsAndRefusals)
{
    CFilterList l = columns();
    const FilterRow a{QStringLiteral("N"), QStringLiteral("Equal"), QStringLiteral("5"), QStringLiteral("AND")};
    FilterRow b{QStringLiteral("S"), QStringLiteral("Equal"), QStringLiteral("x"), QStringLiteral("DONE")};
    EXPECT_EQ(filterOf(l, {a, b}), QStringLiteral("( (T:N = 5) AND (upper(T:S)  = 'X'))"));
    FilterRow open = a;
    open.connector = QStringLiteral("AND (...");
    b.connector = QStringLiteral("...) DONE");
    EXPECT_EQ(filterOf(l, {open, b}), QStringLiteral("( (T:N = 5) AND ( (upper(T:S)  = 'X') ))"));
    FilterRow orOpen = a;
    orOpen.connector = QStringLiteral("...) OR");
    EXPECT_EQ(filterOf(l, {open, orOpen, b}).count(QLatin1Char('(')), 6);

    // Rows ending in "AND" give no filter, and the message tells the user to end the query with
    // "DONE"; "DONE" gives one.
    QString error;
    EXPECT_EQ(filterOf(l, {a}, &error), QString());
    EXPECT_EQ(error, QStringLiteral("Query is not terminated by 'DONE' or '...) DONE'"));
    EXPECT_EQ(filterOf(l, {}, &error), QString());
    EXPECT_TRUE(error.isEmpty());
    // A row that gives no condition is refused, not left as a dangling "AND".
    FilterRow empty{QStringLiteral("N"), QStringLiteral("Between"), QStringLiteral("7"), QStringLiteral("DONE")};
    EXPECT_EQ(filterOf(l, {a, empty}, &error), QString());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Row 2"))) << error.toStdString();
    // Over the length limit: refused, not cut.
    std::vector<FilterRow> many(200, FilterRow{QStringLiteral("S"), QStringLiteral("Contains"), QStringLiteral("abc"), QStringLiteral("OR")});
    many.back().connector = QStringLiteral("DONE");
    EXPECT_EQ(filterOf(l, many, &error), QString());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(l.SQLFILTERSTR.isEmpty());
}

// The case switch turns every text column at once, whatever each was added with.
TEST(QueryFilter, CaseSwitchTurnsEveryTextColumn)
{
    CFilterList l = columns();
    const FilterRow s{QStringLiteral("S"), QStringLiteral("Equal"), QStringLiteral("Abc"), QStringLiteral("AND")};
    const FilterRow sc{QStringLiteral("SC"), QStringLiteral("Equal"), QStringLiteral("Abc"), QStringLiteral("DONE")};
    l.SETCASESENSITIVE(true);
    EXPECT_EQ(filterOf(l, {s, sc}), QStringLiteral("( (T:S = 'Abc') AND (T:SC = 'Abc'))"));
    l.SETCASESENSITIVE(false);
    EXPECT_EQ(filterOf(l, {s, sc}), QStringLiteral("( (upper(T:S)  = 'ABC') AND (upper(T:SC)  = 'ABC'))"));
}

TEST(QueryFilter, RowEditingAndDrops)
{
    CFilterList l = columns();
    EXPECT_EQ(l.DEFAULTOPEONDROP, QStringLiteral("Equal"));
    // Insert: a row with "DONE"; completing it with "AND" starts another at once.
    EXPECT_EQ(l.startRow(), 0);
    l.setCell(0, 0, QStringLiteral("N"));
    l.setCell(0, 1, QStringLiteral("Equal"));
    l.setCell(0, 2, QStringLiteral("1"));
    EXPECT_TRUE(l.setCell(0, 3, QStringLiteral("...) AND")));
    ASSERT_EQ(l.FILTERQ.size(), 2u);
    // Cancelling the started row ends the list where the last connector closes a bracket.
    l.cancelRow(1);
    ASSERT_EQ(l.FILTERQ.size(), 1u);
    EXPECT_EQ(l.FILTERQ[0].connector, QStringLiteral("...) DONE"));
    // A new row turns the last "...) DONE" into "...) AND".
    l.startRow();
    EXPECT_EQ(l.FILTERQ[0].connector, QStringLiteral("...) AND"));
    l.setCell(1, 3, QStringLiteral("OR"));
    ASSERT_EQ(l.FILTERQ.size(), 3u);
    // An earlier row that now ends the list drops the rows after it.
    EXPECT_FALSE(l.setCell(0, 3, QStringLiteral("DONE")));
    EXPECT_EQ(l.FILTERQ.size(), 1u);

    // Drops: marks stripped, the previous "DONE" becomes "AND".
    l.RESET();
    EXPECT_TRUE(l.ONDROP(QStringLiteral("S[+];Smith")));
    EXPECT_TRUE(l.ONDROP(QStringLiteral("N[-];42")));
    ASSERT_EQ(l.FILTERQ.size(), 2u);
    EXPECT_EQ(l.FILTERQ[0], (FilterRow{QStringLiteral("S"), QStringLiteral("Equal"), QStringLiteral("Smith"), QStringLiteral("AND")}));
    EXPECT_EQ(l.FILTERQ[1], (FilterRow{QStringLiteral("N"), QStringLiteral("Equal"), QStringLiteral("42"), QStringLiteral("DONE")}));
    EXPECT_FALSE(l.ONDROP(QStringLiteral("S Smith")));
    EXPECT_FALSE(l.ONDROP(QStringLiteral("Nobody;1")));
    EXPECT_FALSE(l.ONDROP(QString()));
    EXPECT_EQ(l.FILTERQ.size(), 2u);
    // A date's stored day number is shown by the column's picture, and reads back in the filter.
    const int32_t day = vsk::dayNumber(2001, 3, 4);
    EXPECT_TRUE(l.ONDROP(QStringLiteral("D;") + QString::number(day)));
    const QString shown = l.FILTERQ.back().value;
    EXPECT_EQ(shown, vsk::formatPicture(vsk::ExprValue::integer(day), QStringLiteral("@d6")).trimmed());
    EXPECT_EQ(vsk::deformatPicture(shown, QStringLiteral("@d6")).value.toText(), QString::number(day));
    // Delete: the last row's "DONE" goes to the new last row.
    l.deleteRow(2);
    EXPECT_EQ(l.FILTERQ.back().connector, QStringLiteral("DONE"));
}

// Typing a new row from the keyboard: Tab takes each cell and opens the next cell's editor; one
// Esc in a started row takes it out, while Esc in a row with values ends only the cell's edit.
TEST(QueryFilter, TabMovesThroughANewRowAndOneEscCancelsAStartedRow)
{
    vsk::RecordingMessages ui;
    CFilterList l = columns();
    FilterRowsModel model(l);
    FilterRowsView view(l, &model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    view.addRow();
    ASSERT_EQ(l.FILTERQ.size(), 1u);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != &view);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(l.FILTERQ.empty());
    EXPECT_EQ(model.rowCount(), 0);

    view.addRow();
    for (int column = 0; column < 2; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(view.currentIndex().column(), column);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view.currentIndex().column(), 2);
    auto *value = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(value, nullptr);
    QTest::keyClicks(value, QStringLiteral("42"));
    QTest::keyClick(value, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.currentIndex().column(), 3);
    ASSERT_EQ(l.FILTERQ.size(), 1u);
    EXPECT_EQ(l.FILTERQ[0].column, l.COLFILTERQ.front().name);
    EXPECT_EQ(l.FILTERQ[0].op, l.COLOPEQ.front().name);
    EXPECT_EQ(l.FILTERQ[0].value, QStringLiteral("42"));
    // A row with values is not taken out by Esc.
    ASSERT_NE(QApplication::focusWidget(), &view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(l.FILTERQ.size(), 1u);
}

TEST(QueryFilter, NamedQueriesInTheSettingsFile)
{
    QTemporaryDir dir;
    vsk::RecordingMessages ui;
    vsk::INICLASS ini(dir.filePath(QStringLiteral("VESK.INI")));
    CFilterList l = columns();
    l.APPNAME = QStringLiteral("BrowseAnyTable");
    l.PROCNAME = QStringLiteral("KDL06");
    l.INITINI(&ini);
    QStringList answers;
    l.askQueryName = [&](CFilterList &) { return answers.isEmpty() ? QString() : answers.takeFirst(); };

    // Nothing to save: no name asked.
    EXPECT_FALSE(l.SAVE());
    l.FILTERQ = {{QStringLiteral("N"), QStringLiteral("Equal"), QStringLiteral("1"), QStringLiteral("AND")}};
    EXPECT_FALSE(l.SAVE());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Error!"));
    l.FILTERQ.back().connector = QStringLiteral("DONE");
    answers << QStringLiteral("First");
    EXPECT_TRUE(l.SAVE());
    EXPECT_EQ(l.CURRENTQUERY, QStringLiteral("First"));
    EXPECT_EQ(ini.FETCH(QStringLiteral("BrowseAnyTable_KDL06_QUERIES"), QStringLiteral("ENTRY_1")), QStringLiteral("First"));
    // Saving again writes over the same query; no second entry.
    l.FILTERQ.push_back(l.FILTERQ.back());
    l.FILTERQ.front().connector = QStringLiteral("OR");
    EXPECT_TRUE(l.SAVE());
    EXPECT_EQ(l.queryNames(), QStringList{QStringLiteral("First")});
    const std::vector<FilterRow> first = l.FILTERQ;

    // Names: refused ones and one that exists in another case.
    struct NameCase {
        const char *name;
        bool ok;
    };
    const NameCase names[] = {{"Second", true}, {"first", false}, {"QUERIES", false}, {"queries", false}, {"a[b", false},
                              {"a]b", false},   {"a;b", false},   {"a=b", false},     {"a\nb", false},  {"  ", false}};
    for (const NameCase &n : names)
        EXPECT_EQ(l.nameError(QString::fromLatin1(n.name)).isEmpty(), n.ok) << n.name;
    EXPECT_EQ(l.nameError(QStringLiteral("FIRST")), QStringLiteral("This Query name already exists!"));

    // Save As under a new name; cancelled, the previous name comes back.
    l.FILTERQ = {{QStringLiteral("S"), QStringLiteral("Contains"), QStringLiteral("x"), QStringLiteral("DONE")}};
    EXPECT_FALSE(l.SAVEAS());
    EXPECT_EQ(l.CURRENTQUERY, QStringLiteral("First"));
    answers << QStringLiteral("Second");
    EXPECT_TRUE(l.SAVEAS());
    EXPECT_EQ(l.queryNames(), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));

    // Load reads the rows back.
    l.chooseQuery = [](CFilterList &) { return QStringLiteral("First"); };
    l.RESET();
    EXPECT_TRUE(l.LOAD());
    EXPECT_EQ(l.FILTERQ, first);
    EXPECT_EQ(l.CURRENTQUERY, QStringLiteral("First"));

    // Delete leaves an empty entry that later lists skip; a new save adds an entry.
    EXPECT_TRUE(l.deleteQuery(QStringLiteral("first")));
    EXPECT_EQ(l.queryNames(), QStringList{QStringLiteral("Second")});
    EXPECT_EQ(ini.FETCH(QStringLiteral("BrowseAnyTable_KDL06_QUERIES"), QStringLiteral("ENTRIES"), 0), 2);
    EXPECT_TRUE(l.CURRENTQUERY.isEmpty());
    answers << QStringLiteral("First");
    EXPECT_TRUE(l.SAVE());
    EXPECT_EQ(l.queryNames(), (QStringList{QStringLiteral("Second"), QStringLiteral("First")}));

    // A write that fails is reported, and the query is not called saved.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vsk::INICLASS bad(dir.filePath(QStringLiteral("file/VESK.INI")));
    l.INITINI(&bad);
    l.CURRENTQUERY.clear();
    answers << QStringLiteral("Third");
    const size_t before = ui.shown.size();
    EXPECT_FALSE(l.SAVE());
    ASSERT_EQ(ui.shown.size(), before + 1);
    EXPECT_TRUE(ui.shown.back().text.contains(QStringLiteral("could not be written")));
    EXPECT_FALSE(l.SAVED);
}

TEST(QueryFilter, QueryWindowsAskAgainAndDelete)
{
    QTemporaryDir dir;
    vsk::RecordingMessages ui;
    vsk::INICLASS ini(dir.filePath(QStringLiteral("VESK.INI")));
    CFilterList l = columns();
    l.APPNAME = QStringLiteral("A");
    l.PROCNAME = QStringLiteral("P");
    l.INITINI(&ini);
    l.FILTERQ = {{QStringLiteral("N"), QStringLiteral("Equal"), QStringLiteral("1"), QStringLiteral("DONE")}};
    ASSERT_TRUE(l.writeQuery(QStringLiteral("One")));
    ASSERT_TRUE(l.writeQuery(QStringLiteral("Two")));

    QueryNameWindow ask(l);
    ask.entry()->setText(QStringLiteral("one"));
    ask.takeOk();
    EXPECT_EQ(ask.result(), 0);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("This Query name already exists!"));
    ask.entry()->setText(QStringLiteral("Three"));
    ask.takeOk();
    EXPECT_EQ(ask.result(), int(QDialog::Accepted));
    EXPECT_EQ(ask.name(), QStringLiteral("Three"));

    QueryListWindow list(l);
    ASSERT_EQ(list.tree()->topLevelItemCount(), 2);
    ui.answer(vsk::BUTTON_NO);
    list.takeDelete();
    EXPECT_EQ(list.tree()->topLevelItemCount(), 2);
    ui.answer(vsk::BUTTON_YES);
    list.takeDelete();
    EXPECT_EQ(list.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(l.queryNames(), QStringList{QStringLiteral("Two")});
    list.takeSelect();
    EXPECT_EQ(list.chosen(), QStringLiteral("Two"));
}

TEST(QueryFilterTexts, ShippedTextsMatchTheWindows)
{
    vsk::RecordingMessages ui;
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    CFilterList l = columns();
    QueryNameWindow ask(l);
    QueryListWindow load(l);
    EditTextWindow editor(QStringLiteral("Filter: KDL06"), QStringLiteral("x"), {QStringLiteral("R06:PLEKNO")});
    TextSaveWindow save(QStringLiteral("Filter: KDL06"), QString());
    TextSelectWindow select(QStringLiteral("Filter: KDL06"), {QStringLiteral("a")});
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Filter: KDL06"));
    EXPECT_EQ(save.windowTitle(), QStringLiteral("Save Filter: KDL06"));
    const std::tuple<const char *, const char *, vsk::ControlList *> windows[] = {
        {"AskQueryName", "Window", &ask.controls()}, {"LoadQuery", "Window", &load.controls()},
        {"EditText", "EditText", &editor.controls()}, {"EditText", "Save", &save.controls()},
        {"EditText", "Select", &select.controls()}};
    for (const auto &[procedure, structure, controls] : windows) {
        const langsource::Structure *st =
            source.find(QStringLiteral("KDL01"), QString::fromLatin1(procedure), QString::fromLatin1(structure));
        ASSERT_NE(st, nullptr) << procedure << " " << structure;
        const auto rows = readControlRows(*controls, controls->lastNumber());
        const auto shipped = langsource::structureRows(*st, 0);
        ASSERT_EQ(rows.size(), shipped.size()) << procedure << " " << structure;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].type, shipped[i].type) << procedure << " " << structure << " " << i;
            // The editor's titles carry the caller's title.
            if (i > 0 || QString::fromLatin1(procedure) != QStringLiteral("EditText")) {
                EXPECT_EQ(rows[i].text, shipped[i].text) << procedure << " " << structure << " " << i;
            }
        }
        EXPECT_NE(langsource::structureRows(*st, 1)[0].text, shipped[0].text) << procedure << " " << structure;
    }
}

namespace {

// Every reading number in the list, start to end.
std::vector<qint64> numbers(TableBrowse &s)
{
    if (s.view().builder())
        s.view().builder()->wait();
    QCoreApplication::processEvents();
    vsk::BrowseModel &m = s.browse().model();
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    std::vector<qint64> out;
    m.setPageSize(5000);
    if (!m.toStart())
        return out;
    for (int i = 0; i < m.rowCount(); ++i)
        out.push_back(m.row(i).integer(tranNo));
    return out;
}

} // namespace

TEST(QueryFilterPanel, ApplyFiltersWithTheTypedFilterAndResetHidesThePanel)
{
    constexpr int kRows = 2000;
    vsk::RecordingMessages ui;
    TableList setup(kRows);
    auto &[data, ctx, state] = setup;
    browseWith(state, 6, [&](BrowseWindow *w) {
        TableBrowse &s = w->state();
        CFilterList &q = s.view().queryList();
        EXPECT_EQ(q.APPNAME, QStringLiteral("BrowseAnyTable"));
        ASSERT_NE(q.column(QStringLiteral("PlekNo")), nullptr);
        // Method 1's filter, then method 2: ?FILTER shows the panel.
        ASSERT_EQ(s.view().setFilterText(QStringLiteral("R06:PLEKNO = 3 OR R06:PLEKNO = 4")), QString());
        s.setFilterMethod(2);
        EXPECT_TRUE(w->queryPanel()->isHidden());
        w->takeFilter();
        EXPECT_FALSE(w->queryPanel()->isHidden());

        // A row dropped from the list's place column, then a Between typed in.
        ASSERT_TRUE(q.ONDROP(QStringLiteral("PlekNo[+];3")));
        const int row = q.startRow();
        q.setCell(row, 0, QStringLiteral("MeetpuntNo"));
        q.setCell(row, 1, QStringLiteral("Between"));
        q.setCell(row, 2, QStringLiteral("1 AND 20"));
        w->queryPanel()->refresh();
        w->applyQuery();
        EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('/')).toStdString();
        EXPECT_EQ(numbers(s), expectedReadings(kRows, [](int place, int point) { return place == 3 && point <= 20; }));
        EXPECT_TRUE(w->button(QStringLiteral("?RESET"))->isEnabled());

        // A query that gives no filter is reported; the filter in force stays.
        q.setCell(row, 2, QStringLiteral("20"));
        w->applyQuery();
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Illegal filter"));
        EXPECT_EQ(numbers(s), expectedReadings(kRows, [](int place, int point) { return place == 3 && point <= 20; }));

        // ?RESET with method 2: the query emptied and applied, the panel hidden; the typed
        // filter was method 1's and stays.
        w->resetFilter();
        EXPECT_TRUE(w->queryPanel()->isHidden());
        EXPECT_TRUE(q.FILTERQ.empty());
        EXPECT_TRUE(s.view().queryFilter().isEmpty());
        EXPECT_EQ(numbers(s), expectedReadings(kRows, [](int place, int) { return place == 3 || place == 4; }));

        // One Esc in the panel takes a started row out again; the window stays.
        w->takeFilter();
        FilterRowsView *v = w->queryPanel()->rows();
        v->addRow();
        ASSERT_EQ(q.FILTERQ.size(), 1u);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && editor != v);
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(q.FILTERQ.empty());
        EXPECT_TRUE(w->isVisible());
        w->close();
    });
    state.kill();
}
