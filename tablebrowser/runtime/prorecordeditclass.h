#pragma once
// The record editor built at run time: any record shown as a list of its fields (one row per
// field, one per element of an array field) whose values are edited in place, then written back
// into the record buffer and, in its fetching form, to the table through its managers.
// RecordEditSession is what one editing does, apart from its window.

#include "tablebrowser/core/browsequeues.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
namespace vsk {
struct TableDef;
class QueueBase;
class RELATIONMANAGER;
} // namespace vsk

// One row of the editor's list.
struct EditorRow {
    QString FIELDNAME;
    int NAMESTYLE = 1;
    QString FIELDVALUE; // the value as plain text (numbers unformatted)
    int FIELDSTYLE = 3;
    uint8_t NUWE = 0;
    int FIELDCOLNO = 0; // the field's number in the record, from 1
    int FIELDQNO = 0;   // the row of the field list, from 1; the queue row in the queue form
    int FIELDLEN = 0;
    bool ISTEXT = false;
    QString FIELDTYPE;
    QString PICTURE;
    bool DISABLED = false;
    int DIMNO = 1;
};

// A numeric picture widened because the value did not fit it.
struct PictureChange {
    int row = 0;
    QString name;
    QString oldPicture;
    QString newPicture;
    QString value;
};

class PRORECORDEDITCLASS {
public:
    PRORECORDEDITCLASS();
    virtual ~PRORECORDEDITCLASS();

    vsk::RELATIONMANAGER *EDITRELATIONMANAGER = nullptr;
    int EDITFILEKEY = -1;
    void *EDITFILEBUFFER = nullptr;
    uint8_t DEBUGON = 0;
    QString FILEDESCRIPTION;
    int32_t LINEHEIGHT = 11;
    uint8_t GRIDON = 0;
    uint8_t CASCADEUPDATES = 0; // 0 plain update, 1 through the relations, 2 the user chooses
    std::unique_ptr<RecordFieldQ> RECORDFIELDQ;
    std::unique_ptr<FieldRefQ> FIELDREFQ;
    int32_t XPOS = 0, YPOS = 0, WIDTH = 0, HEIGHT = 0;
    uint8_t MAXIMIZED = 0;
    uint8_t READONLY = 0;
    uint8_t CONFIRMSAVE = 1;

    // The record's table (ours: the record buffer needs its declaration).
    const vsk::TableDef *DEFINITION = nullptr;
    // The window the editor opens over (the browse window); may be null.
    QWidget *PARENT = nullptr;

    virtual void INIT(vsk::RELATIONMANAGER *relationManager, int key, const vsk::TableDef &def, void *record,
                      const QString &description = QString());
    // One row of q per field of the record, one per element of an array field (DIMNO from 1),
    // with the label "PRE:Label"; refs lists the lower-case labels with the row they stand in.
    virtual void BUILDRECORDFIELDQ(const vsk::TableDef &def, RecordFieldQ &q, FieldRefQ &refs);
    virtual void SETFIELD(const QString &label, const QString &type, const QString &picture,
                          const QString &externalName = QString(), int dim1 = 0, int dim2 = 0, int dim3 = 0,
                          int dim4 = 0);
    virtual void HIDEFIELD(const QString &label, uint8_t hide);
    virtual void HIDEALL(uint8_t hide);
    virtual void DISABLEFIELD(const QString &label, uint8_t disable);
    // Fetches (unless the record is in the buffer), edits and writes the record: 1 or 2 when
    // saved, 0 otherwise.
    virtual uint8_t EDIT(uint8_t recordInBuffer);
    // The editor window on `record`: 0 not saved, 1 save, 2 save with cascade. With `rows` the
    // list is made from that queue (name, value, picture, size) instead of the record.
    virtual uint8_t EDIT(void *record, const QString &title, uint8_t rebuild, vsk::QueueBase *rows = nullptr);
    // The subscripts of element dimNo (from 1) of an array of the given dimensions: "[3]",
    // "[2,1]"; empty for a plain field.
    static QString DIMSFROMDIMNO(int dimNo, int dim1, int dim2 = 0, int dim3 = 0, int dim4 = 0,
                                 std::vector<int> *subscripts = nullptr);
    static QString PREFIXREMOVED(const QString &label);
    virtual void VIEW();
    virtual void KILL() {}

private:
    // The rows of the label index from `label` on that share it; empty when unknown (shown).
    std::vector<int> fieldRows(const QString &label, const QString &what);
};

// One run of the editor window: its rows, the picture styles, the copy of the record to go back
// to, and what Save, Cancel and Export do. The window binds it to its widgets.
class RecordEditSession {
public:
    RecordEditSession(PRORECORDEDITCLASS &editor, void *record, const QString &title, vsk::QueueBase *queue);

    PRORECORDEDITCLASS &editor() { return m_editor; }
    const QString &title() const { return m_title; }
    std::vector<EditorRow> rows;
    std::vector<PictureChange> pictureChanges;
    QStringList pictureStyles; // style 4 is the first

    // The text the edit control of a row starts with, and the text the list shows.
    QString editText(int row) const;
    QString listText(int row) const;
    // Takes the edited text of a row; false (with the reason) when it does not match the row's
    // picture: editing goes back to that cell.
    bool store(int row, const QString &text, QString *why = nullptr);
    bool isQueueForm() const { return m_queue != nullptr; }

    // Save: the result (0, 1, 2) when the window closes, -1 when it stays open.
    int save();
    // Cancel or Close: true when the window closes (result 0). `refusedText`: the value being
    // edited was refused by its picture, which counts as a change.
    bool cancel(bool refusedText = false);
    // Ends without saving and without a question: the record as it was, the result 0.
    void abandon();
    int result() const { return m_result; }

    // Export: the proposed file name (without folder) and the writing.
    QString exportProposal() const;
    bool exportTo(const QString &fileName);

    // Asked after Save's confirmation with the record written; false keeps the window open.
    std::function<bool()> beforeClose;
    // The record's values now and those it started with (elements in field order).
    QStringList recordTexts() const;
    const QStringList &copy() const { return m_copy; }
    // The record takes other values (a reload) and they become the copy.
    void reload(const QStringList &texts);

    // With the editor's DEBUGON: the record, the rows, the picture styles and the numeric
    // pictures' values before the window opens; the record after it closed; and the bytes of a
    // cancelled record that differ from the copy.
    void showDebugBefore();
    void showDebugAfter();
    void showDifferences();

private:
    void buildFromRecord();
    void buildFromQueue();
    void addRow(EditorRow row);
    // The rows into the record; the row refused when one is no value of its field.
    bool writeRows(int *badRow);
    void restore();

    PRORECORDEDITCLASS &m_editor;
    void *m_record;
    QString m_title;
    vsk::QueueBase *m_queue;
    QStringList m_copy;
    int m_result = 0;
};

// Writes values (as recordTexts gives them) into a record.
void setRecordTexts(const vsk::TableDef &def, void *record, const QStringList &texts);
QStringList recordTexts(const vsk::TableDef &def, const void *record);
