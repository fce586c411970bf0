// The translator's definitions: the block codec, list header texts and the control registry.

#include "controls/controls.h"
#include "messages/messages.h"
#include "datalib/proutilclass.h"
#include "datalib/taaldefinition.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace taal;

namespace {

// Five rows round-trip through the fixed-size block: tildes, ampersands, accented letters, a
// negative number and all-empty texts come back unchanged.
TEST(Definition, CodecRoundTrip)
{
    const std::vector<ControlRow> rows = {
        {0, 1, QStringLiteral("Plekke / Plase"), QStringLiteral("~Plekke"), QString()},
        {1, 14, QStringLiteral("~No~Beskrywing~"), QString(), QStringLiteral("Kies 'n plek")},
        {2, 9, QStringLiteral("&Verander"), QString(), QStringLiteral("Verander die plek")},
        {-3, 2, QStringLiteral("Gemiddeld (mm) \u00EA\u00EB"), QString(), QString()},
        {4, 8, QString(), QString(), QString()},
    };
    vsk::RecordingMessages messages;
    // The block is always kDefinitionSize bytes, however little of it is used.
    const QByteArray def = buildDefinition(rows);
    ASSERT_EQ(def.size(), kDefinitionSize);
    EXPECT_EQ(parseDefinition(def), rows);
    EXPECT_TRUE(messages.shown.empty());

    // Header: entry count, last used byte, and a CRC taken with its own four bytes as spaces.
    EXPECT_EQ(definitionEntries(def), 5);
    // Bytes 2 to 5 hold the used length in little-endian order; the last used byte is not a blank
    // and every later byte is.
    const quint32 used = qFromLittleEndian<quint32>(def.constData() + 2);
    EXPECT_NE(def[used - 1], ' ');
    EXPECT_EQ(def.mid(used), QByteArray(kDefinitionSize - used, ' '));
    // The CRC at bytes 6 to 9 covers the whole block with those four bytes set to spaces, so a
    // checker must blank them the same way before comparing.
    QByteArray blanked = def;
    blanked.replace(6, 4, "    ");
    EXPECT_EQ(qFromLittleEndian<quint32>(def.constData() + 6), PROUTILCLASS::CRC32STR(blanked));
    // The first directory entry points right behind the directory (positions from 1).
    EXPECT_EQ(qFromLittleEndian<quint16>(def.constData() + 10), 10 + 4 * 5 + 1);

    // Through the memo field and back.
    EXPECT_EQ(fromField(toField(def)), def);
    // sameDefinition ignores the blank padding, so the block equals its used part.
    EXPECT_TRUE(sameDefinition(def, def.left(int(used))));

    // Trailing blanks are dropped, and the text form begins with a length byte: 2 for "ab".
    EXPECT_EQ(parseTextDefinition(buildTextDefinition(QStringLiteral("&Taal  "))), QStringLiteral("&Taal"));
    EXPECT_EQ(buildTextDefinition(QStringLiteral("ab"))[0], char(2));
}

TEST(Definition, LongTextsAreCutAndOverflowKeepsTheCountRight)
{
    vsk::RecordingMessages messages;
    // 200 two-byte characters: 400 bytes, cut to whole characters within 255 bytes.
    const QString wide = QString(200, QChar(0x00EB));
    // The 300-character tip is cut to 255.
    const std::vector<ControlRow> rows = {{1, 9, wide, QString(), QString(300, 'x')}};
    const std::vector<ControlRow> back = parseDefinition(buildDefinition(rows));
    ASSERT_EQ(back.size(), 1u);
    // 127 two-byte characters take 254 bytes. A 128th would reach 256, so it is dropped whole
    // rather than split.
    EXPECT_EQ(back[0].text, QString(127, QChar(0x00EB)));
    EXPECT_EQ(back[0].tip, QString(255, 'x'));
    // The row yields one message, captioned with its control number 1.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Veld te lank: 1"));

    // Far more controls than fit: a message, and only whole entries with a matching count.
    std::vector<ControlRow> many;
    // Four hundred controls with 40-letter texts, letters cycling a to z, so each kept entry can
    // be matched to its source.
    for (int i = 0; i < 400; ++i)
        many.push_back({i, 9, QString(40, QLatin1Char('a' + i % 26)), QString(), QString()});
    messages.shown.clear();
    const QByteArray def = buildDefinition(many);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Buffer >16384"));
    const std::vector<ControlRow> kept = parseDefinition(def);
    // Overflow stops at a whole entry: the header count equals the parsed entries, and they are a
    // prefix of the input.
    EXPECT_EQ(int(kept.size()), definitionEntries(def));
    EXPECT_GT(kept.size(), 300u);
    EXPECT_LT(kept.size(), 400u);
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], many[i]);
    // One more entry would not have fitted with its directory entry.
    const size_t n = kept.size();
    // Each entry costs 4 directory bytes plus 7 bytes and its 40-letter text, after a 10-byte
    // header. One more than the kept count must exceed the block, so no entry that fitted was
    // dropped.
    const qsizetype needed = 10 + 4 * qsizetype(n + 1) + qsizetype(n + 1) * (7 + 40);
    EXPECT_GT(needed, kDefinitionSize);
}

TEST(Definition, ListHeaderTexts)
{
    // An empty header list still gives one tilde, and one header is wrapped in tildes.
    EXPECT_EQ(headerText({}), QStringLiteral("~"));
    EXPECT_EQ(headerText({QStringLiteral("Taal")}), QStringLiteral("~Taal~"));
    // Text before the first tilde is the control's own; headers lie between tildes. A lone tilde
    // or no tilde means no headers.
    const ListText two = splitListText(QStringLiteral("own~A~B~"));
    EXPECT_EQ(two.own, QStringLiteral("own"));
    EXPECT_TRUE(two.hasHeaders);
    EXPECT_EQ(two.headers, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_FALSE(splitListText(QStringLiteral("~")).hasHeaders);
    EXPECT_FALSE(splitListText(QStringLiteral("plain")).hasHeaders);
}

TEST(ControlRegistry, NumbersTypesAndTexts)
{
    QDialog window;
    window.setWindowTitle(QStringLiteral("Places"));
    auto *prompt = new QLabel(QStringLiteral("&Place:"), &window);
    auto *entry = new QLineEdit(QStringLiteral("typed value"), &window);
    prompt->setBuddy(entry);
    auto *list = new QTreeWidget(&window);
    list->setHeaderLabels({QStringLiteral("No"), QStringLiteral("Name")});
    auto *ok = new QPushButton(QStringLiteral("OK"), &window);
    ok->setToolTip(QStringLiteral("Save"));
    auto *sheet = new QTabWidget(&window);
    sheet->addTab(new QWidget, QStringLiteral("General"));
    QMenu menu(QStringLiteral("&File"));
    QAction *exit = menu.addAction(QStringLiteral("E&xit"));

    // The window takes number 0 and each add takes the next one; addTab numbers a tab of an added
    // sheet, so the eight adds end at 8.
    vsk::ControlList controls;
    controls.setWindow(&window);
    controls.add(prompt, QStringLiteral("?PlacePrompt"));
    controls.add(entry, QStringLiteral("?PlaceEntry"));
    controls.add(list, QStringLiteral("?List"));
    controls.add(ok, QStringLiteral("?OkButton"));
    controls.add(sheet, QStringLiteral("?Sheet"));
    controls.addTab(sheet, 0, QStringLiteral("?GeneralTab"));
    controls.add(&menu, QStringLiteral("?FileMenu"));
    controls.add(exit, QStringLiteral("?Exit"));

    EXPECT_EQ(controls.lastNumber(), 8);
    // Lookup ignores case, and add sets the widget's objectName to the given name.
    EXPECT_EQ(controls.number(QStringLiteral("?okbutton")), 4);
    EXPECT_EQ(ok->objectName(), QStringLiteral("?OkButton"));
    const int types[] = {vsk::CT_WINDOW, vsk::CT_PROMPT, vsk::CT_ENTRY, vsk::CT_LIST, vsk::CT_BUTTON,
                         vsk::CT_SHEET,  vsk::CT_TAB,    vsk::CT_MENU,  vsk::CT_ITEM};
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(controls.control(i).type, types[i]) << i;
    EXPECT_EQ(controls.control(0).textValue(), QStringLiteral("Places"));
    EXPECT_EQ(controls.control(2).textValue(), QString()); // an entry's value is no designed text
    EXPECT_EQ(controls.control(3).headerValues(), (QStringList{QStringLiteral("No"), QStringLiteral("Name")}));
    EXPECT_EQ(controls.control(4).tipValue(), QStringLiteral("Save"));
    EXPECT_EQ(controls.control(6).textValue(), QStringLiteral("General"));
    EXPECT_EQ(controls.control(8).tipValue(), QString()); // an action's default tooltip is its text

    // The apply calls write back into the widgets: header labels, tab text, menu title and the
    // help id read by helpId.
    controls.control(3).applyHeaders({QStringLiteral("Nr"), QStringLiteral("Naam")});
    controls.control(6).applyText(QStringLiteral("Algemeen"));
    controls.control(7).applyText(QStringLiteral("&L\u00EAer"));
    controls.control(4).applyHelp(QStringLiteral("~OkHelp"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Naam"));
    EXPECT_EQ(sheet->tabText(0), QStringLiteral("Algemeen"));
    EXPECT_EQ(menu.title(), QStringLiteral("&L\u00EAer"));
    EXPECT_EQ(vsk::helpId(ok), QStringLiteral("~OkHelp"));

    // Reports count downwards.
    vsk::ControlList report(vsk::ControlList::Numbering::Down);
    report.add(vsk::Control{});
    report.add(vsk::Control{});
    EXPECT_EQ(report.lastNumber(), -2);
    EXPECT_TRUE(report.contains(-2));
    EXPECT_FALSE(report.contains(1));
    EXPECT_EQ(report.control(0).type, vsk::CT_REPORT);
}

} // namespace
