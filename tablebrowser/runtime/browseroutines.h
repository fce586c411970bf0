#pragma once
// Small routines the browse window and its tools share: the tag window over any list of names,
// the type-ahead search of a table list, splitting a delimited text, copying a queue, and the
// file-name routines of the export.

#include "tablebrowser/core/browsequeues.h"

#include <QString>
#include <QRect>
#include <QStringList>

class QDialog;
class QFontMetrics;
class QWidget;
namespace vsk {
class INICLASS;
}

// The name under which the table layer's driver is shown.
extern const char *const kTableDriverName;

// Which fields of a queue the tag window shows and ticks (numbers of the queue's fields).
struct TagFields {
    int name = 0;
    int tag = 0;
    int include = -1; // only rows whose include field is set are listed
    int picture = -1; // shown beside the name, with an include field only
};

// The tag window's rows, apart from its widgets.
#define TAGQTYPE_FIELDS(F)                        \
    F(FIELD, uint8_t, "Field", "@n3", "")         \
    F(ICON, int32_t, "Icon", "@n3", "")           \
    F(PICTURE, Str<40>, "Picture", "@s40", "")    \
    F(NAME, Str<64>, "Name", "@s64", "")          \
    F(NO, int32_t, "No", "@n6", "")
VSK_QUEUE(TAGQTYPE, "", TAGQTYPE_FIELDS)
using TagQ = vsk::Queue<TAGQTYPE>;

void fillTagQ(vsk::QueueBase &q, const TagFields &fields, TagQ &tags);
// OK: the ticks back into q, by each row's position.
void storeTagQ(const TagQ &tags, vsk::QueueBase &q, const TagFields &fields);
void invertTag(TAGQTYPE &row);

// The tag window titled `title`; 1 when closed with OK (q then holds the ticks), 0 otherwise.
uint8_t TagRecords(QWidget *parent, const QString &title, vsk::QueueBase &q, const TagFields &fields,
                   int lineHeight = 0, QRect *geometry = nullptr);

// The row (from 0) whose lower-cased name holds `text`, searched from `selected` to the end and
// then from the start; `selected` when none does (or the text is empty).
int SearchTableList(const QStringList &names, int selected, const QString &text);

// Typing into a table list: digits and letters extend the search text (lower case), Backspace
// shortens it, F3 moves one row on and searches from there, Ctrl+Home clears it.
class TypeAhead {
public:
    explicit TypeAhead(int maxLength = 80) : m_max(maxLength) {}
    const QString &text() const { return m_text; }
    // Each returns the row to select.
    int type(const QString &chars, const QStringList &names, int selected);
    int backspace(const QStringList &names, int selected);
    int findNext(const QStringList &names, int selected);
    void clear() { m_text.clear(); }

private:
    QString m_text;
    int m_max;
};

// A list's row height in pixels for a browse's LINEHEIGHT (dialog units; about two pixels
// each), never less than a line of its font.
int listLineHeight(int lineHeight, const QFontMetrics &metrics);

void SplitToQueue(const QString &text, const QString &delimiter, TextQ &q);
// Copies every row of `from` into `to` (emptied first); refused with a message when the two
// queues' rows differ.
void CopyQueue(vsk::QueueBase &from, vsk::QueueBase &to);
void RemoveExtension(QString &name);
// Runs a tool dialog where the user last left it: its place is read from `settings` under
// `procName` before it opens and kept there when it closes. No settings: it opens as it is.
int execInPlace(QDialog &dialog, vsk::INICLASS *settings, const QString &procName);
QString FileExtension(const QString &name);

// The dialogs that ask for one value: the prompt and its entry on a line, over OK and Cancel at
// the right.
void layOutEntryDialog(QDialog *dialog, QWidget *prompt, QWidget *entry, QWidget *ok, QWidget *cancel);
// Ctrl+F4 closes the dialog as Cancel does.
void closeOnCtrlF4(QDialog *dialog);
