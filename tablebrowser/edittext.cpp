// The dictionary's text editor: a filter or other text with its tokens and a named history.
#include "tablebrowser/prodictionaryclass.h"

#include "classlib/messages.h"
#include "datalib/proqclass.h"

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

// Decides whether an inserted token needs a space beside it; tabs do not count.
bool isBreakOrBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Drops only trailing spaces: "  a  " becomes "  a", and tabs and line breaks stay.
QString clip(const QString &s)
{
    QString t = s;
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}

// Each CR and each LF becomes one space, so "a\r\nb" becomes "a  b" with two spaces and keeps its
// length.
QString flattened(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// "Save <title>": a name for the text; empty when cancelled.
QString askName(QWidget *parent, const QString &title, const QString &current)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("Save"));
    d.setWindowTitle(QStringLiteral("Save ") + title);
    auto *name = new QLineEdit(current, &d);
    name->setObjectName(QStringLiteral("?NAME"));
    // Names longer than 80 characters cannot be typed.
    name->setMaxLength(80);
    auto *save = new QPushButton(QStringLiteral("Save"), &d);
    save->setObjectName(QStringLiteral("?SAVEBUTTON"));
    save->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), &d);
    cancel->setObjectName(QStringLiteral("?CANCELBUTTON"));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Name:"), &d));
    row->addWidget(name, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(&d);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // A blank name keeps the dialog open with focus on the name, so an accepted dialog always
    // carries a non-blank name.
    QObject::connect(save, &QPushButton::clicked, &d, [&] {
        if (name->text().trimmed().isEmpty()) {
            name->setFocus();
            return;
        }
        d.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    // The text is read while the dialog still exists; Cancel or closing gives an empty string,
    // which callers treat as "no save".
    return d.exec() == QDialog::Accepted ? name->text().trimmed() : QString();
}

} // namespace

// Each title has its own history file in the current directory. Example: title "Orders  " becomes
// "Filter_Orders.xml" before LEGALIZEFILENAME adjusts it, then an absolute path.
QString PRODICTIONARYCLASS::historyFile(const QString &title)
{
    QString name = QStringLiteral("Filter_") + clip(title) + QStringLiteral(".xml");
    PROQCLASS::LEGALIZEFILENAME(name);
    return QDir::current().absoluteFilePath(name);
}

// Keeps the history sorted by name with QString::compare, which is case-sensitive. The loop stops
// at the first name not less than the new one. Example: names "A" and "C": "B" stops at row 1 and
// is inserted before "C", while "C" stops there too and replaces it. An empty history inserts at
// 0. The whole queue is then written back to the file, and the result is true only when
// EXPORTTOXML returns 1.
bool PRODICTIONARYCLASS::storeHistory(TextHistoryQ &history, const QString &file, const QString &name,
                                      const QString &text) const
{
    qsizetype at = 0;
    bool replace = false;
    for (; at < history.count(); ++at) {
        const int c = history[at].TEXTNAME.str().compare(name);
        if (c == 0)
            replace = true;
        if (c >= 0)
            break;
    }
    // The record buffer is filled before put or insert at the found position.
    history.rec.TEXTNAME = name;
    history.rec.TEXT = text;
    if (replace)
        history.put(at);
    else
        history.insert(at);
    PROQCLASS util;
    return util.EXPORTTOXML(history, ROOTTAG, file, STARTTAG) == 1;
}

// Example: text "a=b", cursor 1, token "X", delimiters "[" and "]": before becomes "a ", after
// becomes " =b", and the text becomes "a [X] =b" with newCursor 5, just after the token. A space
// is added only when the neighbouring character is not a blank or break. The cursor is clamped to
// the clipped text, so a position inside trailing spaces moves to the end.
void PRODICTIONARYCLASS::INSERTTOKENINTOTEXT(const QString &token, QString &text, int cursor, int *newCursor)
{
    const QString delimited = clip(BEGINDELIMITER) + clip(token) + clip(ENDDELIMITER);
    const QString clipped = clip(text);
    cursor = std::clamp(cursor, 0, int(clipped.size()));
    QString before = clipped.left(cursor);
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
    // With both delimiters empty, INSERTTOKENINTOTEXT wraps nothing around the replacement text.
    BEGINDELIMITER.clear();
    ENDDELIMITER.clear();
    // The destructor puts the delimiters back on every way out of this method.
    struct Restore {
        PRODICTIONARYCLASS *self;
        QString begin, end;
        ~Restore()
        {
            self->BEGINDELIMITER = begin;
            self->ENDDELIMITER = end;
        }
    } restore{this, begin, end};

    const QString shownTitle = clip(title);
    // The file name uses the raw title; historyFile clips it itself.
    const QString file = historyFile(title);
    TextHistoryQ history;
    // With history off, or no file yet, the history starts empty.
    if (ENABLETEXTHISTORY && QFileInfo::exists(file)) {
        PROQCLASS util;
        util.IMPORTFROMXML(file, history, ROOTTAG, STARTTAG, 0);
    }
    QString currentName;
    // The text as last loaded or saved; OK offers to save only when the editor differs from it.
    QString lastKept = text;

    QDialog d(m_parent);
    d.setObjectName(QStringLiteral("EditText"));
    d.setWindowTitle(shownTitle);
    auto *edit = new QPlainTextEdit(text, &d);
    edit->setObjectName(QStringLiteral("?TEXT"));
    auto *tokens = new QListWidget(&d);
    tokens->setObjectName(QStringLiteral("?TOKENLIST"));
    // List rows match TOKENREPLACEQ rows, which lets a double-click find the row's REPLACEVALUE by
    // index.
    if (TOKENREPLACEQ)
        for (const TOKENQTYPE &t : TOKENREPLACEQ->rows())
            tokens->addItem(t.TOKEN.str());
    if (tokens->count() > 0)
        tokens->setCurrentRow(0);
    auto *open = new QPushButton(QStringLiteral("Open"), &d);
    open->setObjectName(QStringLiteral("?OPENBUTTON"));
    auto *save = new QPushButton(QStringLiteral("Save"), &d);
    save->setObjectName(QStringLiteral("?SAVEBUTTON"));
    auto *ok = new QPushButton(QStringLiteral("OK"), &d);
    ok->setObjectName(QStringLiteral("?OKBUTTON"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), &d);
    cancel->setObjectName(QStringLiteral("?CANCELBUTTON"));
    // Open and Save are hidden when history is off, and Open is enabled only while some name is
    // stored.
    open->setVisible(ENABLETEXTHISTORY != 0);
    save->setVisible(ENABLETEXTHISTORY != 0);
    open->setEnabled(history.count() > 0);

    auto *body = new QHBoxLayout;
    body->addWidget(edit, 3);
    body->addWidget(tokens, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(open);
    buttons->addWidget(save);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(&d);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    d.resize(560, 300);

    // setPlainText replaces the whole text and resets the cursor, so the cursor is put back after
    // the inserted value, bounded by the new length. Trailing spaces of the editor's text are
    // dropped by INSERTTOKENINTOTEXT.
    QObject::connect(tokens, &QListWidget::itemDoubleClicked, &d, [&](QListWidgetItem *item) {
        const int row = tokens->row(item);
        if (!TOKENREPLACEQ || row < 0 || row >= TOKENREPLACEQ->count())
            return;
        QString t = edit->toPlainText();
        int cursor = 0;
        INSERTTOKENINTOTEXT((*TOKENREPLACEQ)[row].REPLACEVALUE.str(), t, edit->textCursor().position(), &cursor);
        edit->setPlainText(t);
        QTextCursor c = edit->textCursor();
        c.setPosition(std::min(cursor, int(t.size())));
        edit->setTextCursor(c);
        edit->setFocus();
    });
    // A blank text or a cancelled name stores nothing. A failed write is reported, but the history
    // in memory, currentName and lastKept are still updated. lastKept takes the unflattened text
    // so it can be compared with the editor.
    auto saveText = [&] {
        const QString work = edit->toPlainText();
        if (work.trimmed().isEmpty())
            return;
        const QString name = askName(&d, shownTitle, currentName);
        if (name.isEmpty())
            return;
        // Flattening changes only the stored copy; the editor keeps its line breaks.
        const QString stored = flatten ? flattened(work) : work;
        if (!storeHistory(history, file, name, stored))
            vsk::message(QStringLiteral("Could not write ") + file, QStringLiteral("Save"), vsk::Icon::Exclamation);
        currentName = name;
        lastKept = work;
        open->setEnabled(history.count() > 0);
    };
    QObject::connect(save, &QPushButton::clicked, &d, saveText);
    QObject::connect(open, &QPushButton::clicked, &d, [&] {
        QDialog s(&d);
        s.setObjectName(QStringLiteral("Select"));
        s.setWindowTitle(QStringLiteral("Select ") + shownTitle);
        auto *list = new QListWidget(&s);
        list->setObjectName(QStringLiteral("?HISTORYLIST"));
        // Names appear in the sorted order storeHistory keeps, so a list row is also a history
        // row.
        for (const TEXTHISTORYQTYPE &h : history.rows())
            list->addItem(h.TEXTNAME.str());
        list->setCurrentRow(0);
        auto *remove = new QPushButton(QStringLiteral("&Remove"), &s);
        remove->setObjectName(QStringLiteral("?REMOVEBUTTON"));
        auto *select = new QPushButton(QStringLiteral("&Select"), &s);
        select->setObjectName(QStringLiteral("?SELECTBUTTON"));
        auto *close = new QPushButton(QStringLiteral("&Cancel"), &s);
        close->setObjectName(QStringLiteral("?CANCELBUTTON"));
        auto *row = new QHBoxLayout;
        row->addWidget(remove);
        row->addStretch(1);
        row->addWidget(select);
        row->addWidget(close);
        auto *l = new QVBoxLayout(&s);
        l->addWidget(list, 1);
        l->addLayout(row);
        // Loads the chosen text, offers its name as the default for the next save, and marks it
        // unchanged.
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
        // Removes the same row from the queue and from the list so the two stay aligned, then
        // rewrites the file. The dialog closes once nothing is left.
        QObject::connect(remove, &QPushButton::clicked, &s, [&] {
            const int r = list->currentRow();
            if (r < 0 || r >= history.count())
                return;
            history.remove(r);
            delete list->takeItem(r);
            PROQCLASS util;
            if (util.EXPORTTOXML(history, ROOTTAG, file, STARTTAG) != 1)
                vsk::message(QStringLiteral("Could not write ") + file, QStringLiteral("Save"), vsk::Icon::Exclamation);
            if (history.count() == 0)
                s.reject();
        });
        s.exec();
        // Removals may have emptied the history.
        open->setEnabled(history.count() > 0);
    });
    bool accepted = false;
    // The caller gets the editor's text, flattened if asked, whether or not the user saves it. The
    // save question appears only with history on and the text changed since it was last loaded or
    // saved.
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        QString work = edit->toPlainText();
        if (flatten)
            work = flattened(work);
        if (ENABLETEXTHISTORY && edit->toPlainText() != lastKept
            && vsk::message(QStringLiteral("Save changes"), QStringLiteral("Save"), vsk::Icon::Question,
                            vsk::BUTTON_YES | vsk::BUTTON_NO)
                   == vsk::BUTTON_YES)
            saveText();
        text = work;
        accepted = true;
        d.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    d.exec();
    // Only OK returns 1; Cancel or closing the window returns 0 and leaves text as it was.
    return accepted ? 1 : 0;
}
