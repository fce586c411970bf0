#pragma once
// One object per table that the maintenance browser can show: its owner hands it the table's
// managers, default key, locator field and field definitions, tells it which tables relate to
// it, and calls BROWSE whenever the user opens the table. BROWSE builds a browse window whose
// columns come from the table's record, runs it until it closes and keeps the window's place
// and the table's record count for the next call.

#include "browsedata/browserow.h"
#include "tablebrowser/core/browsequeues.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QWidget;
class PROATTRIBUTECLASS;
class PROBROWSECLASS;
namespace vsk {
class ERRORCLASS;
class INICLASS;
class RELATIONMANAGER;
class Table;
class ThreadContextBase;
} // namespace vsk

// Every table that can be browsed, sorted by label.
struct BROWSERLISTQTYPE {
    QString BROWSERFILENAME;
    PROBROWSECLASS *BROWSER = nullptr;
};
using BrowserListQ = std::vector<BROWSERLISTQTYPE>;
// Adds a row in label order.
void addToBrowserList(BrowserListQ &list, const QString &label, PROBROWSECLASS *browser);

struct RELATEDBROWSERQTYPE {
    QString RELATEDFILENAME;
    QString FILERELATIONTYPE; // "1:MANY" or "MANY:1"
    QString FILEKEYFIELD;     // this table's linking fields, separated by ","
    QString FILEKEYFIELDLINK; // the related table's, in the same order
    int FILEKEY = -1;
    int KEYFIELD = -1;
    int RELATIONKEY = -1;     // the related table's key of the relation
    int LOCATORFIELD = -1;    // the related table's field for its locator
    PROBROWSECLASS *BROWSER = nullptr;
    QString FILTER;
};

// What the browses of one table-list window share: the windows now open, top last, so that the
// whole chain can be closed at once (the frame exits, the table list closes).
struct BrowseSession {
    bool aborted = false;
    std::vector<QPointer<QWidget>> windows;
    QPointer<QWidget> owner; // the table list window: parent of the browse windows
    // Closes every open browse, the innermost first; each BROWSE then returns. Each leaves its
    // row edited in place first, as its own closing does; false, with every window left open,
    // when one stays in editing.
    bool abort();
};

class PROBROWSECLASS {
public:
    PROBROWSECLASS(); // CONSTRUCT
    virtual ~PROBROWSECLASS(); // DESTRUCT

    QString CDEBUGSTRING;
    QString FILELABEL;
    vsk::RELATIONMANAGER *BROWSERELATIONMANAGER = nullptr;
    vsk::Table *BROWSEVIEW = nullptr; // the table the browse reads; its record is FILERECORD
    void *FILERECORD = nullptr;
    int BROWSEKEY = 0;
    uint8_t ISPRIMARYKEY = 0;
    QString KEYSORTCOMPONENTS;
    int LOCATORFIELD = -1;
    FieldDefQ *FIELDDEFQ = nullptr;
    uint8_t DEBUGON = 0;
    uint8_t DEBUGOUTPUTON = 0;
    uint8_t OPENMAXIMIZED = 0;
    uint8_t GRIDON = 0;
    uint8_t COLUMNSORTING = 0;
    uint8_t COLUMNWARNING = 0;
    int32_t LINEHEIGHT = 0;
    int32_t COLUMNWIDTH = 60;
    uint8_t ALLOWINSERT = 0;
    uint8_t ALLOWCHANGE = 1;
    uint8_t ALLOWDELETE = 0;
    int32_t FILELOADEDMAX = 0;
    int32_t FIXEDCOLNO = 1;
    QString FONTNAME;
    int32_t FONTSIZE = 0;
    int32_t XPOS = 0, YPOS = 0, WIDTH = 0, HEIGHT = 0;
    uint8_t MAXIMIZED = 0;
    uint8_t CONFIRMSAVE = 1;
    uint8_t CASCADEUPDATES = 0;
    std::unique_ptr<std::vector<RELATEDBROWSERQTYPE>> RELATEDBROWSERQ;
    QString FILEPREFIX;
    int32_t RECORDSPERUPDATE = 2500;
    qint64 NUMBEROFRECORDS = 0;
    qint64 FILESIZE = 0;
    BrowserListQ *BROWSERLISTQ = nullptr;
    PROATTRIBUTECLASS *BROWSEATTRIBUTE = nullptr;
    QString CSVSEPARATOR = QStringLiteral(", ");
    vsk::INICLASS *INIMGR = nullptr;
    uint8_t ALLOWEIP = 0;
    vsk::ERRORCLASS *ERRORMGR = nullptr;

    // The context whose record buffers the browse works in and the browses it shares a chain
    // with (ours: the table list sets them).
    vsk::ThreadContextBase *CONTEXT = nullptr;
    BrowseSession *SESSION = nullptr;

    virtual void ADDRELATEDBROWSER(const QString &relatedFileName, const QString &fileRelationType,
                                   const QString &fileKeyField, const QString &fileKeyFieldLink, int fileKey,
                                   int keyField, int relationKey, int locatorField, PROBROWSECLASS *browser);
    // Returns when the window closes. key -1: the default key.
    virtual void BROWSE(const QString &filter = QString(), int key = -1, int locatorField = -1, int keyField = -1);
    virtual void DEBUGOUTPUT(const QString &where, const QString &what);
    virtual void EXTRACTFIELDTOQ(const QString &text, const QString &delimiter, TextQ &q);
    virtual void EXTRACTKEYCOMPONENTSTOQ(int key, TextQ &q);
    virtual QString FIELDTYPE(const QString &fieldName);
    virtual void INIT(const QString &fileLabel, vsk::RELATIONMANAGER *relationManager, vsk::Table *view, int key,
                      int locatorField, FieldDefQ *fieldDefQ, const QString &filePrefix, BrowserListQ *browserListQ,
                      PROATTRIBUTECLASS *attribute, vsk::INICLASS *iniManager, vsk::ERRORCLASS *errorManager);
    virtual uint8_t KEYCOMPONENTSISINKEY(int key1, int key2);

    // BROWSE of a related table held to the leading values `fixedKey` of `key` (the parent's
    // linking values as they were when it opened).
    void browseHeld(const QString &filter, int key, int locatorField, int keyField,
                    const std::vector<vsk::BrowseCell> &fixedKey);

    // The related-tables menu: "<-->>  Kdl04" lines, "-" between the two kinds.
    QString relatedMenuText() const;
    // The label of field `field` of the record: "PRE:Label".
    QString fieldLabel(int field) const;
    // How many BROWSE calls of this object are open now.
    int openBrowses() const { return m_open; }

private:
    int m_open = 0;
};
