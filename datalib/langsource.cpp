/*
 * Reads language-source text files into languages, control types and structures, and collects
 * every problem into errors with its file and line. Window and report lines open a structure; the
 * control lines below attach to it, and tip and help lines to the last control. check() adds
 * duplicate and numbering errors. buildLanguageFile writes everything into a temporary table file
 * and renames it over the target only when no error arose anywhere.
 */
#include "datalib/langsource.h"

#include "controls/controls.h"
#include "datalib/taaltables.h"
#include "storage/connection.h"
#include "storage/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <set>

namespace langsource {

namespace {

// Splits at "|" not escaped; "\|" is a bar, "\\" a backslash and "\s" a blank that is kept
// (a text that starts or ends with one). Other blanks around fields go.
QStringList splitFields(const QString &line)
{
    // A private-use character marks kept blanks so that trimmed() cannot strip them. Example: "
    // \sb\s " trims to marker, b, marker and becomes " b ". A literal U+E000 in the input turns
    // into a blank the same way.
    const QChar keptBlank(0xE000);
    QStringList out;
    QString field;
    auto finish = [&] {
        out << field.trimmed().replace(keptBlank, QLatin1Char(' '));
        field.clear();
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A backslash before any other character stays a plain backslash.
        if (c == QLatin1Char('\\') && i + 1 < line.size()
            && (line[i + 1] == QLatin1Char('|') || line[i + 1] == QLatin1Char('\\'))) {
            field += line[++i];
        } else if (c == QLatin1Char('\\') && i + 1 < line.size() && line[i + 1] == QLatin1Char('s')) {
            field += keptBlank;
            ++i;
        } else if (c == QLatin1Char('|')) {
            finish();
        } else {
            field += c;
        }
    }
    finish();
    return out;
}

bool toInt(const QString &s, int *out)
{
    bool ok = false;
    *out = s.toInt(&ok);
    return ok;
}

// Only the exact texts "0" and "1" count; "01" or " 1" fail.
bool toFlag(const QString &s, bool *out)
{
    if (s == QLatin1String("0") || s == QLatin1String("1")) {
        *out = s == QLatin1String("1");
        return true;
    }
    return false;
}

} // namespace

// Line numbers in messages start at 1. Blank lines and lines starting with # are skipped. A bad
// line is reported and dropped while parsing goes on, so one call can add many errors.
void Source::parse(const QString &text, const QString &fileName)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    Structure *current = nullptr;
    ControlTexts *last = nullptr;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("%1:%2").arg(fileName).arg(n + 1);
        auto fail = [&](const QString &what) { errors << where + QStringLiteral(": ") + what; };
        const QStringList f = splitFields(line);
        // The line kind is matched without regard to case.
        const QString kind = f[0].toLower();
        auto need = [&](qsizetype count) {
            if (f.size() == count)
                return true;
            fail(QStringLiteral("\"%1\" takes %2 fields, this line has %3").arg(kind).arg(count).arg(f.size()));
            return false;
        };
        if (kind == QLatin1String("language")) {
            int number = 0;
            if (!need(8))
                continue;
            if (!toInt(f[1], &number) || number < 1 || number > 32767) {
                fail(QStringLiteral("language number %1").arg(f[1]));
                continue;
            }
            // Numbers run from 1 to 32767 so they fit the int16_t field.
            languages.push_back({int16_t(number), f[2], f[3], f[4], f[5], f[6], f[7]});
            current = nullptr;
        } else if (kind == QLatin1String("controltype")) {
            ControlType t;
            if (!need(6))
                continue;
            if (!toInt(f[1], &t.number) || !toFlag(f[3], &t.text) || !toFlag(f[4], &t.help) || !toFlag(f[5], &t.tip)) {
                fail(QStringLiteral("a control type is a number, a name and three flags 0 or 1"));
                continue;
            }
            t.name = f[2];
            types.push_back(t);
            current = nullptr;
        } else if (kind == QLatin1String("window") || kind == QLatin1String("report")) {
            if (!need(4))
                continue;
            Structure s;
            s.app = f[1];
            s.procedure = f[2];
            s.name = f[3];
            s.where = where;
            structures.push_back(s);
            // Control lines that follow attach to this structure until another window, report,
            // text, language or controltype line.
            current = &structures.back();
            last = nullptr;
        } else if (kind == QLatin1String("text")) {
            if (!need(6))
                continue;
            Structure s;
            s.app = f[1];
            s.procedure = f[2];
            s.name = f[3];
            s.singleText = true;
            s.text[0] = f[4];
            s.text[1] = f[5];
            s.where = where;
            structures.push_back(s);
            current = nullptr;
        } else if (kind == QLatin1String("control")) {
            if (!need(6))
                continue;
            if (!current) {
                fail(QStringLiteral("a control outside a window or report"));
                continue;
            }
            ControlTexts c;
            if (!toInt(f[1], &c.number)) {
                fail(QStringLiteral("control number %1").arg(f[1]));
                continue;
            }
            // A type name comes first; when the name lookup gives 0, a plain number is accepted
            // instead.
            c.type = vsk::controlTypeByName(f[2]);
            if (c.type == 0 && !toInt(f[2], &c.type)) {
                fail(QStringLiteral("unknown control type %1").arg(f[2]));
                continue;
            }
            c.useName = f[3];
            c.text[0] = f[4];
            c.text[1] = f[5];
            current->controls.push_back(c);
            last = &current->controls.back();
        } else if (kind == QLatin1String("tip") || kind == QLatin1String("help")) {
            if (!need(3))
                continue;
            if (!last) {
                fail(QStringLiteral("\"%1\" needs a control line before it").arg(kind));
                continue;
            }
            // Both language texts of the tip or help are set on the control added last.
            QString *texts = kind == QLatin1String("tip") ? last->tip : last->help;
            texts[0] = f[1];
            texts[1] = f[2];
        } else {
            fail(QStringLiteral("unknown line kind \"%1\"").arg(f[0]));
        }
    }
}

bool Source::parseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors << path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // Earlier errors are kept; the result only tells whether this file added any.
    const int before = int(errors.size());
    parse(QString::fromUtf8(file.readAll()), QFileInfo(path).fileName());
    return errors.size() == before;
}

void Source::check()
{
    std::set<QString> ids;
    for (const Structure &s : structures) {
        // Identity ignores case, and a duplicate is reported at the later structure.
        const QString id = (s.app + QLatin1Char('|') + s.procedure + QLatin1Char('|') + s.name).toLower();
        if (!ids.insert(id).second)
            errors << s.where + QStringLiteral(": %1 %2 %3 is given twice").arg(s.app, s.procedure, s.name);
        if (s.singleText)
            continue;
        if (s.controls.empty() || s.controls.front().number != 0) {
            errors << s.where + QStringLiteral(": the first control is 0, the window or report itself");
            continue;
        }
        // Controls number 0, 1, 2 and so on, or 0, -1, -2 when the second is negative. Example: 0,
        // -1, -3 reports that -3 should be -2.
        const int step = s.controls.size() > 1 && s.controls[1].number < 0 ? -1 : 1;
        for (size_t i = 0; i < s.controls.size(); ++i)
            if (s.controls[i].number != int(i) * step)
                errors << s.where + QStringLiteral(": control %1 should be numbered %2").arg(s.controls[i].number).arg(int(i) * step);
    }
    std::set<int> numbers;
    for (const Language &l : languages)
        if (!numbers.insert(l.number).second)
            errors << QStringLiteral("language %1 is given twice").arg(l.number);
    numbers.clear();
    for (const ControlType &t : types)
        if (!numbers.insert(t.number).second)
            errors << QStringLiteral("control type %1 is given twice").arg(t.number);
}

// Returns the first structure matching all three names, ignoring case; nullptr when none matches.
const Structure *Source::find(const QString &app, const QString &procedure, const QString &name) const
{
    for (const Structure &s : structures)
        if (s.app.compare(app, Qt::CaseInsensitive) == 0 && s.procedure.compare(procedure, Qt::CaseInsensitive) == 0
            && s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

std::vector<taal::ControlRow> structureRows(const Structure &structure, int language)
{
    std::vector<taal::ControlRow> rows;
    for (const ControlTexts &c : structure.controls)
        rows.push_back({c.number, c.type, c.text[language], c.help[language], c.tip[language]});
    return rows;
}

bool buildLanguageFile(const Source &source, const QString &path, QString *error)
{
    // Starting from the parse and check errors means a source with any error writes nothing.
    QStringList problems = source.errors;
    const QFileInfo target(path);
    const QString building = target.absoluteDir().filePath(target.completeBaseName() + QStringLiteral("-building.tps"));
    QFile::remove(building);
    {
        vsk::Connection conn;
        Pro100Record r100;
        Pro101Record r101;
        Pro102Record r102;
        Pro103Record r103;
        Pro104Record r104;
        Pro110Record r110;
        vsk::Table pro100(conn, PRO100_DEF(), &r100);
        vsk::Table pro101(conn, PRO101_DEF(), &r101);
        vsk::Table pro102(conn, PRO102_DEF(), &r102);
        vsk::Table pro103(conn, PRO103_DEF(), &r103);
        vsk::Table pro104(conn, PRO104_DEF(), &r104);
        vsk::Table pro110(conn, PRO110_DEF(), &r110);
        std::vector<vsk::Table *> tables{&pro100, &pro101, &pro102, &pro103, &pro104, &pro110};
        for (vsk::Table *t : tables) {
            // All six tables are named after one building file beside the target.
            t->setName(building);
            if (problems.isEmpty() && !t->open(vsk::OpenMode::Share))
                problems << QStringLiteral("%1: %2 %3").arg(building, conn.errorText(), conn.fileErrorText());
        }
        // Rows are added between logout and commit; on any problem the commit is skipped and an
        // open transaction is rolled back.
        if (problems.isEmpty() && !conn.logout(10, tables))
            problems << conn.errorText();
        auto add = [&](vsk::Table &t, const QString &what) {
            // Once a problem is recorded every later add is skipped, so the first failure stops
            // the writing.
            if (problems.isEmpty() && !t.add())
                problems << what + QStringLiteral(": ") + conn.errorText() + QLatin1Char(' ') + conn.fileErrorText();
        };
        for (const Language &l : source.languages) {
            r100 = Pro100Record{l.number, l.name, l.pickerTitle, l.languageCaption, l.chooseCaption, l.closeCaption,
                                l.helpCaption};
            add(pro100, QStringLiteral("language %1").arg(l.number));
        }
        for (const ControlType &t : source.types) {
            r110 = Pro110Record{t.number, t.name, uint8_t(t.text), uint8_t(t.help), uint8_t(t.tip)};
            add(pro110, QStringLiteral("control type %1").arg(t.number));
        }
        int32_t number = 0;
        // Structures are numbered from 1 in source order, and this number links the structure row
        // with its two definition rows.
        for (const Structure &s : source.structures) {
            ++number;
            const QString what = s.app + QLatin1Char(' ') + s.procedure + QLatin1Char(' ') + s.name;
            auto report = [&](const QString &text, const QString &caption) {
                problems << s.where + QStringLiteral(": ") + caption + QStringLiteral(": ") + text;
            };
            r101 = Pro101Record();
            r101.STRUKTUURNO = number;
            r101.APPNAAM = s.app;
            r101.PROCNAAM = s.procedure;
            r101.STRUKTUURNAAM = s.name;
            // A window or report takes the type of its control 0, and a text structure the string
            // type.
            r101.TIPE = uint8_t(s.singleText ? vsk::CT_STRING : s.controls.front().type);
            add(pro101, what);
            for (int language = 0; language < 2; ++language) {
                r102 = Pro102Record();
                r102.STRUKTUURNO = number;
                r102.TAALNO = int16_t(language + 1);
                // A text with no language-2 wording falls back to its language-1 text.
                const QByteArray def = s.singleText ? taal::buildTextDefinition(s.text[language].isEmpty() ? s.text[0]
                                                                                                           : s.text[language])
                                                    : taal::buildDefinition(structureRows(s, language), report);
                r102.DEFINISIE = taal::toField(def);
                add(pro102, what + QStringLiteral(" language %1").arg(language + 1));
            }
        }
        if (problems.isEmpty() && !conn.commit())
            problems << conn.errorText();
        if (conn.inTransaction())
            conn.rollback();
    }
    // The connection and tables are closed by the end of the block above, so the building file can
    // be removed or renamed here.
    if (!problems.isEmpty()) {
        QFile::remove(building);
        if (error)
            *error = problems.join(QLatin1Char('\n'));
        return false;
    }
    std::error_code ec;
    // The rename replaces any existing target; on failure the building file is removed and the
    // target is left as it was.
    std::filesystem::rename(building.toStdString(), target.absoluteFilePath().toStdString(), ec);
    if (ec) {
        QFile::remove(building);
        if (error)
            *error = QString::fromStdString(ec.message());
        return false;
    }
    return true;
}

} // namespace langsource
