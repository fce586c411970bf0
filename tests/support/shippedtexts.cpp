/*
 * Compares the shipped language sources in data/lang with live windows and the running translator.
 * readShippedTexts fills a langsource::Source, which the lookups and the row checks then query.
 * startAfrikaans and ShippedLanguage build a language file from the same sources into a folder and
 * start PROTAALCLASS on it. inEachShippedLanguage runs a test body once per language under
 * ShippedLanguage. Text indices run 0 and 1, while program language numbers run 1 and 2;
 * inEachShippedLanguage converts between them.
 */
#include "shippedtexts.h"

#include "controls/controls.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"

#include <QDir>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace fixture {

QString shownText(const langsource::Source &source, const char *app, const char *procedure, const char *structure,
                  const char *useName, int language)
{
    const langsource::Structure *s =
        source.find(QString::fromLatin1(app), QString::fromLatin1(procedure), QString::fromLatin1(structure));
    // A missing structure and a missing control both give a "<no ...>" marker. The marker names
    // the procedure or the use name, so a failing comparison shows which one was absent.
    if (!s)
        return QStringLiteral("<no %1>").arg(QString::fromLatin1(procedure));
    for (const langsource::ControlTexts &c : s->controls)
        if (c.useName == QString::fromLatin1(useName))
            return QString(c.text[language]).remove(QLatin1Char('&')).trimmed();
    return QStringLiteral("<no %1>").arg(QString::fromLatin1(useName));
}

QStringList frameMenuTitles(const langsource::Source &source, int language)
{
    // With language 1, the Afrikaans text is used only when it is non-empty. Otherwise the English
    // text stands in, as an untranslated title would show.
    const auto shown = [language](const QString(&text)[2]) {
        return language == 1 && !text[1].isEmpty() ? text[1] : text[0];
    };
    // Graphs is a menu inside Reports: Alt+P opens it only while Reports is open.
    const QStringList inner{QStringLiteral("?GraphsMenu")};
    QStringList titles;
    // The frame's own menus come first, in structure order. Then the language menu's title
    // follows, found as a single-text structure.
    if (const langsource::Structure *frame =
            source.find(QStringLiteral("VESK"), QStringLiteral("Main"), QStringLiteral("AppFrame")))
        for (const langsource::ControlTexts &c : frame->controls)
            if (c.type == vsk::CT_MENU && !inner.contains(c.useName))
                titles << shown(c.text);
    for (const langsource::Structure &s : source.structures)
        if (s.singleText && s.app == QLatin1String("VESK") && s.name == QLatin1String("LanguageMenu"))
            titles << shown(s.text);
    return titles;
}

bool frameMenusReach(const QString &app, const QString &procedure)
{
    // The table browser's windows of their own, outside the frame.
    static const QStringList browserWindows{
        QStringLiteral("Browse"),        QStringLiteral("FindReplace"),    QStringLiteral("FindProgress"),
        QStringLiteral("SelectTable"),   QStringLiteral("SelectSortKey"),  QStringLiteral("TagRecords"),
        QStringLiteral("RecordEdit"),    QStringLiteral("GlobalSettings"), QStringLiteral("ConfigureEIP"),
        QStringLiteral("EditText"),      QStringLiteral("SelectField"),    QStringLiteral("AttributeEdit"),
        QStringLiteral("AskQueryName"),  QStringLiteral("LoadQuery"),      QStringLiteral("MassUpdate"),
        QStringLiteral("MassUpdateProgress"), QStringLiteral("ExportFile"), QStringLiteral("BuildKeys"),
        QStringLiteral("OneTimePassword")};
    // Dialogs that hold the frame while they are open: its menus do not answer then.
    static const QStringList dialogs{QStringLiteral("VESK/EditDataSets"), QStringLiteral("KDL03/ReportTarget"),
                                     QStringLiteral("KDL01/PremiereGetData")};
    // The browser's own windows only count as such in library KDL01. A procedure of the same name
    // elsewhere is treated as in the frame.
    if (app == QLatin1String("KDL01") && browserWindows.contains(procedure))
        return false;
    // Dialogs are matched on app and procedure together, for example "VESK/EditDataSets".
    return !dialogs.contains(app + QLatin1Char('/') + procedure);
}

QString helpTopic(const QString &html, const QString &id)
{
    // The heading must match exactly, attribute quoting included. Any other form gives an empty
    // topic.
    const qsizetype from = html.indexOf(QStringLiteral("<h2 id=\"%1\">").arg(id));
    if (from < 0)
        return QString();
    // The search starts one character past this heading so it does not find itself. With no later
    // heading, the topic runs to the end of the file.
    const qsizetype to = html.indexOf(QStringLiteral("<h2"), from + 1);
    QTextDocument doc;
    // QTextDocument turns the HTML into text, and simplified() folds line breaks and runs of
    // blanks into single spaces. "<h2 id="a">A</h2><p>x</p>" gives "A x".
    doc.setHtml(html.mid(from, to < 0 ? -1 : to - from));
    return doc.toPlainText().simplified();
}

void readShippedTexts(langsource::Source &source, bool check)
{
    // VSK_SOURCE_DIR is a build-time macro, so the tests read the sources of the tree they were
    // built from. Files are parsed in name order.
    const QDir lang(QStringLiteral(VSK_SOURCE_DIR "/data/lang"));
    for (const QString &f : lang.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        source.parseFile(lang.filePath(f));
    if (!check)
        return;
    source.check();
    // The errors are joined into one message, so every error of the check shows in the failure,
    // not only the first.
    ASSERT_TRUE(source.errors.isEmpty()) << source.errors.join(QLatin1Char('\n')).toStdString();
}

void expectShippedRows(const langsource::Structure &structure, const vsk::ControlList &controls, const std::string &name)
{
    // The controls' rows are compared with the structure's English rows, index 0.
    const auto rows = readControlRows(controls, controls.lastNumber());
    const auto shipped = langsource::structureRows(structure, 0);
    // Fatal on a count mismatch, so the loop below never indexes past either list.
    ASSERT_EQ(rows.size(), shipped.size()) << name;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, shipped[i].type) << name << " " << i;
        EXPECT_EQ(rows[i].text, shipped[i].text) << name << " " << i;
    }
}

void expectShippedRows(const langsource::Source &source, const QString &app, const QString &procedure,
                       const QString &structure, const vsk::ControlList &controls)
{
    const std::string name = (procedure + QLatin1Char('/') + structure).toStdString();
    const langsource::Structure *s = source.find(app, procedure, structure);
    // A missing structure stops this check before the dereference below.
    ASSERT_NE(s, nullptr) << name;
    expectShippedRows(*s, controls, name);
}

void expectShippedRows(const langsource::Source &source, const QString &app, std::initializer_list<ShippedWindow> windows)
{
    for (const ShippedWindow &w : windows)
        expectShippedRows(source, app, QString::fromLatin1(w.procedure), QString::fromLatin1(w.structure), *w.controls);
}

void expectShippedWindow(const langsource::Source &source, const QString &app, const QString &procedure,
                         const QString &structure, const vsk::ControlList &controls)
{
    // A fatal failure inside means the structure was missing, so reaching the next line guarantees
    // `s` is non-null.
    ASSERT_NO_FATAL_FAILURE(expectShippedRows(source, app, procedure, structure, controls));
    const langsource::Structure *s = source.find(app, procedure, structure);
    // The first row of index 1 against that of index 0. An untranslated title would repeat the
    // English text and fail here.
    EXPECT_NE(langsource::structureRows(*s, 1)[0].text, langsource::structureRows(*s, 0)[0].text)
        << procedure.toStdString();
}

void startAfrikaans(const langsource::Source &source, const QString &folder)
{
    QString error;
    // The language file must be named VSKlan.tps in `folder`, which is where the INIT call below
    // is pointed.
    ASSERT_TRUE(langsource::buildLanguageFile(source, QDir(folder).filePath(QStringLiteral("VSKlan.tps")), &error))
        << error.toStdString();
    PROTAALCLASS::INIT(QStringLiteral("VSK"), folder, 1, 2, 0, 0);
}

// The previous language number is saved before anything changes, so the destructor restores it on
// every path.
ShippedLanguage::ShippedLanguage(int language) : m_previous(GLO_LANGUAGENO)
{
    GLO_LANGUAGENO = int16_t(language);
    // English needs no translator. Only Afrikaans builds a language file.
    if (language != 2)
        return;
    langsource::Source source;
    readShippedTexts(source, false);
    QString error;
    if (!langsource::buildLanguageFile(source, QDir(m_folder.path()).filePath(QStringLiteral("VSKlan.tps")), &error)) {
        // ADD_FAILURE, not ASSERT, because a constructor cannot return early through an assertion.
        // The language number stays set, but m_started stays false.
        ADD_FAILURE() << "the shipped texts give no language file: " << error.toStdString();
        return;
    }
    PROTAALCLASS::INIT(QStringLiteral("VSK"), m_folder.path(), 1, 2, 0, 0);
    m_started = true;
}

ShippedLanguage::~ShippedLanguage()
{
    // KILL runs only after a successful INIT, so a failed build never stops a translator that was
    // never started.
    if (m_started)
        PROTAALCLASS::KILL();
    GLO_LANGUAGENO = m_previous;
}

void inEachShippedLanguage(const std::function<void(int language, const QStringList &frameMenus)> &work)
{
    langsource::Source source;
    // The sources are read once and checked. A failed read stops before either language runs.
    ASSERT_NO_FATAL_FAILURE(readShippedTexts(source));
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language == 2 ? "Afrikaans" : "English");
        ShippedLanguage shipped(language);
        // ShippedLanguage takes the program number, 1 or 2, while frameMenuTitles takes the text
        // index, 0 or 1.
        work(language, frameMenuTitles(source, language - 1));
    }
}

} // namespace fixture
