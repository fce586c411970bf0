// The dictionary's text editor: a filter or other text with its tokens and a named history.
#include "storage/values.h"
#include "tablebrowser/runtime/prodictionaryclass.h"
#include "tablebrowser/runtime/browseroutines.h"

#include "datalib/proqclass.h"
#include "datalib/protaalclass.h"
#include "messages/messages.h"
#include "tablebrowser/edit/edittextwindows.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Tokens are not padded with a space next to a blank or a line end.
bool isBreakOrBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

QString flattened(QString text)
{
    // Each CR and LF becomes a space, so "a\r\nb" becomes "a  b" with two spaces.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// "Save <title>": a name for the text; empty when cancelled.
QString askName(QWidget *parent, const QString &title, const QString &current)
{
    TextSaveWindow d(title, current, parent);
    // A blank name keeps the dialog open with focus back in the name field; the name given back is
    // trimmed.
    QObject::connect(d.save, &QPushButton::clicked, &d, [&] {
        if (d.name->text().trimmed().isEmpty()) {
            d.name->setFocus();
            return;
        }
        d.accept();
    });
    QObject::connect(d.cancel, &QPushButton::clicked, &d, &QDialog::reject);
    return d.exec() == QDialog::Accepted ? d.name->text().trimmed() : QString();
}

constexpr NamedTexts browserText{"KDL01", "EditText"};

} // namespace

QString PRODICTIONARYCLASS::historyFile(const QString &title)
{
    // Each title has its own history file in the current directory, e.g. title "Orders" gives
    // "Filter_Orders.xml" before LEGALIZEFILENAME adjusts it.
    QString name = QStringLiteral("Filter_") + vsk::clipped(title) + QStringLiteral(".xml");
    PROQCLASS::LEGALIZEFILENAME(name);
    return QDir::current().absoluteFilePath(name);
}

bool PRODICTIONARYCLASS::storeHistory(TextHistoryQ &history, const QString &file, const QString &name,
                                      const QString &text) const
{
    // History is kept sorted by name. The scan stops at the first name comparing equal or greater
    // (QString::compare, case-sensitive): equal replaces that row, otherwise the new row goes in
    // before it, or at the end. E.g. with "A" and "C", storing "B" stops at 1 and inserts there.
    qsizetype at = 0;
    bool replace = false;
    for (; at < history.count(); ++at) {
        const int c = history[at].TEXTNAME.str().compare(name);
        if (c == 0)
            replace = true;
        if (c >= 0)
            break;
    }
    // put and insert take the row from history.rec, so it is filled first.
    history.rec.TEXTNAME = name;
    history.rec.TEXT = text;
    if (replace)
        history.put(at);
    else
        history.insert(at);
    PROQCLASS util;
    // The whole queue is written again, and true only comes when EXPORTTOXML returns 1.
    return util.EXPORTTOXML(history, ROOTTAG, file, STARTTAG) == 1;
}

void PRODICTIONARYCLASS::INSERTTOKENINTOTEXT(const QString &token, QString &text, int cursor, int *newCursor)
{
    const QString delimited = vsk::clipped(BEGINDELIMITER) + vsk::clipped(token) + vsk::clipped(ENDDELIMITER);
    const QString clipped = vsk::clipped(text);
    // The cursor is clamped to the clipped text's length, so a position out of range lands at one
    // end.
    cursor = std::clamp(cursor, 0, int(clipped.size()));
    QString before = clipped.left(cursor);
    // E.g. text "a=b", cursor 3, token "X" with delimiters "{" and "}": before becomes "a=b " and
    // after stays empty, giving "a=b {X}" and a new cursor of 4 + 3 = 7.
    if (cursor > 0 && !isBreakOrBlank(before.back()))
        before += QLatin1Char(' ');
    QString after;
    if (cursor < clipped.size()) {
        after = clipped.mid(cursor);
        if (!isBreakOrBlank(after.front()))
            after.prepend(QLatin1Char(' '));
    }
    text = before + delimited + after;
    if (newCursor)
        *newCursor = int(before.size() + delimited.size());
}

uint8_t PRODICTIONARYCLASS::EDITTEXT(const QString &title, QString &text, uint8_t flatten)
{
    // Tokens go in as their plain replacement texts; the delimiters come back when it closes.
    const QString begin = BEGINDELIMITER;
    const QString end = ENDDELIMITER;
    BEGINDELIMITER.clear();
    ENDDELIMITER.clear();
    // The destructor puts the delimiters back on every return path. While the editor is open, a
    // double-clicked token therefore goes in as its bare replacement value.
    struct Restore {
        PRODICTIONARYCLASS *self;
        QString begin, end;
        ~Restore()
        {
            self->BEGINDELIMITER = begin;
            self->ENDDELIMITER = end;
        }
    } restore{this, begin, end};

    const QString shownTitle = vsk::clipped(title);
    const QString file = historyFile(title);
    TextHistoryQ history;
    // The history is read only when enabled and the file exists, and an import failure is ignored.
    // Otherwise it starts empty.
    if (ENABLETEXTHISTORY && QFileInfo::exists(file)) {
        PROQCLASS util;
        util.IMPORTFROMXML(file, history, ROOTTAG, STARTTAG, 0);
    }
    // currentName is offered as the default name when saving. lastKept is what OK compares the
    // editor against before asking to save.
    QString currentName;
    QString lastKept = text;

    QStringList tokenTexts;
    if (TOKENREPLACEQ)
        for (const TOKENQTYPE &t : TOKENREPLACEQ->rows())
            tokenTexts << t.TOKEN.str();
    EditTextWindow d(shownTitle, text, tokenTexts, m_parent);
    QPlainTextEdit *edit = d.edit;
    QListWidget *tokens = d.tokens;
    QPushButton *open = d.open;
    QPushButton *save = d.save;
    QPushButton *ok = d.ok;
    QPushButton *cancel = d.cancel;
    // Open and Save show only with history enabled. Open stays disabled while the history is empty
    // and is checked again after each save and each Select window.
    open->setVisible(ENABLETEXTHISTORY != 0);
    save->setVisible(ENABLETEXTHISTORY != 0);
    open->setEnabled(history.count() > 0);
    // What the editor shows of the text (its own line ends) is what counts as unchanged.
    lastKept = edit->toPlainText();

    QObject::connect(tokens, &QListWidget::itemDoubleClicked, &d, [&](QListWidgetItem *item) {
        const int row = tokens->row(item);
        if (!TOKENREPLACEQ || row < 0 || row >= TOKENREPLACEQ->count())
            return;
        QString t = edit->toPlainText();
        int cursor = 0;
        // setPlainText replaces the whole text, so the cursor is set again afterwards at the
        // returned position, capped at the text's length.
        INSERTTOKENINTOTEXT((*TOKENREPLACEQ)[row].REPLACEVALUE.str(), t, edit->textCursor().position(), &cursor);
        edit->setPlainText(t);
        QTextCursor c = edit->textCursor();
        c.setPosition(std::min(cursor, int(t.size())));
        edit->setTextCursor(c);
        edit->setFocus();
    });
    auto saveText = [&] {
        const QString work = edit->toPlainText();
        // Blank text is not saved, and a cancelled name leaves everything as it was.
        if (work.trimmed().isEmpty())
            return;
        const QString name = askName(&d, shownTitle, currentName);
        if (name.isEmpty())
            return;
        // With flatten set, the stored copy has no line breaks, but lastKept keeps the editor's
        // own text, so OK compares like with like.
        const QString stored = flatten ? flattened(work) : work;
        if (!storeHistory(history, file, name, stored))
            vsk::message(browserText("CannotWrite", "Could not write ") + file, browserText("SaveCaption", "Save"), vsk::Icon::Exclamation);
        currentName = name;
        lastKept = work;
        open->setEnabled(history.count() > 0);
    };
    QObject::connect(save, &QPushButton::clicked, &d, saveText);
    QObject::connect(open, &QPushButton::clicked, &d, [&] {
        // The names are listed in history order, so a list row is also the history row.
        QStringList names;
        for (const TEXTHISTORYQTYPE &h : history.rows())
            names << h.TEXTNAME.str();
        TextSelectWindow s(shownTitle, names, &d);
        QListWidget *list = s.list;
        QPushButton *remove = s.remove;
        QPushButton *select = s.select;
        QPushButton *close = s.cancel;
        auto choose = [&] {
            const int r = list->currentRow();
            if (r < 0 || r >= history.count())
                return;
            edit->setPlainText(history[r].TEXT.str());
            currentName = history[r].TEXTNAME.str();
            lastKept = edit->toPlainText();
            s.accept();
        };
        QObject::connect(select, &QPushButton::clicked, &s, choose);
        QObject::connect(list, &QListWidget::itemDoubleClicked, &s, choose);
        QObject::connect(close, &QPushButton::clicked, &s, &QDialog::reject);
        // Remove rewrites the file at once, and removing the last entry closes the Select window.
        QObject::connect(remove, &QPushButton::clicked, &s, [&] {
            const int r = list->currentRow();
            if (r < 0 || r >= history.count())
                return;
            history.remove(r);
            delete list->takeItem(r);
            PROQCLASS util;
            if (util.EXPORTTOXML(history, ROOTTAG, file, STARTTAG) != 1)
                vsk::message(browserText("CannotWrite", "Could not write ") + file, browserText("SaveCaption", "Save"), vsk::Icon::Exclamation);
            if (history.count() == 0)
                s.reject();
        });
        s.exec();
        open->setEnabled(history.count() > 0);
    });
    bool accepted = false;
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        // The text handed back is taken before the save question; answering Yes and then
        // cancelling the name still accepts.
        QString work = edit->toPlainText();
        if (flatten)
            work = flattened(work);
        // The question comes only with history enabled and text differing from what was last saved
        // or opened.
        if (ENABLETEXTHISTORY && edit->toPlainText() != lastKept
            && vsk::message(browserText("SaveChanges", "Save changes"), browserText("SaveCaption", "Save"), vsk::Icon::Question,
                            vsk::BUTTON_YES | vsk::BUTTON_NO)
                   == vsk::BUTTON_YES)
            saveText();
        text = work;
        accepted = true;
        d.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    d.exec();
    // Only OK returns 1 and changes `text`; Cancel or closing the window returns 0 with it
    // unchanged.
    return accepted ? 1 : 0;
}

// ---- The windows

EditTextWindow::EditTextWindow(const QString &title, const QString &text, const QStringList &tokenTexts, QWidget *parent)
    : QDialog(parent)
{
    // The controls are translated first, and the caller's title is set last so it replaces the
    // translated one.
    setObjectName(QStringLiteral("EditText"));
    setWindowTitle(QStringLiteral("Edit Text"));
    edit = new QPlainTextEdit(text, this);
    edit->setObjectName(QStringLiteral("?TEXT"));
    tokens = new QListWidget(this);
    tokens->setObjectName(QStringLiteral("?TOKENLIST"));
    tokens->addItems(tokenTexts);
    // The first token starts out selected when there are any.
    if (tokens->count() > 0)
        tokens->setCurrentRow(0);
    open = new QPushButton(QStringLiteral("Open"), this);
    save = new QPushButton(QStringLiteral("Save"), this);
    ok = new QPushButton(QStringLiteral("OK"), this);
    cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto *body = new QHBoxLayout;
    // The text takes three parts of the width to the token list's one.
    body->addWidget(edit, 3);
    body->addWidget(tokens, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(open);
    buttons->addWidget(save);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    resize(560, 300);
    m_controls.setWindow(this);
    m_controls.add(edit, QStringLiteral("?TEXT"), vsk::CT_TEXT);
    m_controls.add(tokens, QStringLiteral("?TOKENLIST"), vsk::CT_LIST);
    m_controls.add(open, QStringLiteral("?OPENBUTTON"), vsk::CT_BUTTON);
    m_controls.add(save, QStringLiteral("?SAVEBUTTON"), vsk::CT_BUTTON);
    m_controls.add(ok, QStringLiteral("?OKBUTTON"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CANCELBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("EditText"), QStringLiteral("EditText"));
    // The caller's title (a filter's "Filter: " and its table) is its own text.
    setWindowTitle(title);
}

TextSaveWindow::TextSaveWindow(const QString &title, const QString &current, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Save"));
    setWindowTitle(QStringLiteral("Save"));
    auto *prompt = new QLabel(QStringLiteral("Name:"), this);
    name = new QLineEdit(current, this);
    // Names are at most 80 characters.
    name->setMaxLength(80);
    save = new QPushButton(QStringLiteral("Save"), this);
    save->setDefault(true);
    cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    layOutEntryDialog(this, prompt, name, save, cancel);
    m_controls.setWindow(this);
    m_controls.add(prompt, QStringLiteral("?NAME:Prompt"), vsk::CT_PROMPT);
    m_controls.add(name, QStringLiteral("?NAME"), vsk::CT_ENTRY);
    m_controls.add(save, QStringLiteral("?SAVEBUTTON"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CANCELBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("EditText"), QStringLiteral("Save"));
    // The translated title is followed by the caller's, e.g. "Save Filter: Orders".
    setWindowTitle(windowTitle() + QLatin1Char(' ') + title);
}

TextSelectWindow::TextSelectWindow(const QString &title, const QStringList &names, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Select"));
    setWindowTitle(QStringLiteral("Select"));
    list = new QListWidget(this);
    list->addItems(names);
    // Open is enabled only while the history has rows, so the list opens on its first name.
    list->setCurrentRow(0);
    remove = new QPushButton(QStringLiteral("&Remove"), this);
    select = new QPushButton(QStringLiteral("&Select"), this);
    cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto *row = new QHBoxLayout;
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(select);
    row->addWidget(cancel);
    auto *l = new QVBoxLayout(this);
    l->addWidget(list, 1);
    l->addLayout(row);
    m_controls.setWindow(this);
    m_controls.add(list, QStringLiteral("?HISTORYLIST"), vsk::CT_LIST);
    m_controls.add(remove, QStringLiteral("?REMOVEBUTTON"), vsk::CT_BUTTON);
    m_controls.add(select, QStringLiteral("?SELECTBUTTON"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CANCELBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("EditText"), QStringLiteral("Select"));
    // The translated title is followed by a space and the caller's title, as in the Save window.
    setWindowTitle(windowTitle() + QLatin1Char(' ') + title);
}
