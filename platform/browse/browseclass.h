#pragma once
// The browse of a window: a lazy list over one table (BrowseModel) with one sort order per tab,
// a locator per order, select and view modes, and insert, change and delete through the table's
// managers: edited in place (BROWSEEIPMANAGER) or through an update form. It knows no widget;
// BrowseView binds it to a list.
//
// Request and response follow the calling protocol: INIT takes GLOBALREQUEST and clears it and
// GLOBALRESPONSE; in select mode (request 4) choosing a row loads it into the table's record
// buffer and answers 1, closing answers 2; in any other mode closing answers 1. KILL leaves the
// answer in GLOBALRESPONSE.

#include "browse/browsemodel.h"
#include "browse/editinplace.h"
#include "browse/locator.h"
#include "classlib/relationmanager.h"
#include "classlib/threadcontext.h"

#include <QObject>
#include <functional>
#include <memory>

namespace vsk {

enum class LocatorKind { None, Step, Incremental };

class BROWSECLASS : public QObject {
    Q_OBJECT
public:
    // The table is the file manager's; deletes go through `relation` when given.
    BROWSECLASS(ThreadContextBase &context, FILEMANAGER &file, RELATIONMANAGER *relation = nullptr,
                QObject *parent = nullptr);
    ~BROWSECLASS() override;

    // ---- Set-up, before OPEN
    // A sort order over a key of the table; returns its number (1 for the first).
    int ADDSORTORDER(int keyIndex, LocatorKind locator = LocatorKind::Incremental);
    // A sort order over any list of columns (a key's columns followed by others, say).
    int ADDSORTORDER(const std::vector<OrderColumn> &columns, LocatorKind locator = LocatorKind::Incremental);
    // Replaces the columns of a sort order (the view's SETORDER); the list follows when that
    // order is the current one.
    void SETORDER(int order, const std::vector<OrderColumn> &columns);
    // Only the rows whose leading key values lie between lower and upper (a key prefix when
    // both are the same).
    void SETRANGE(int order, const std::vector<BrowseCell> &lower, const std::vector<BrowseCell> &upper);
    void SETFILTER(int order, BrowseModel::RowFilter filter);
    // A list column showing a field (with the field's picture when none is given).
    int ADDFIELD(int field, const QString &header, const QString &picture = QString());
    // The column is edited in place with this editor.
    void setEditInPlace(int column, std::shared_ptr<EDITCLASS> edit);
    // Asked before a delete (the caller passes its confirmation, e.g. FCDELETE); none: no question.
    void setDeleteConfirmation(std::function<bool()> confirm) { m_confirmDelete = std::move(confirm); }
    // The whole delete done by the caller (its own question and way of deleting) instead.
    void setDeleteAction(std::function<bool()> action) { m_deleteAction = std::move(action); }
    // Insert and change through a form: called with GLOBALREQUEST set to the request (the
    // highlighted record in the buffer for a change); its GLOBALRESPONSE 1 means saved.
    void setUpdateForm(std::function<void()> form) { m_updateForm = std::move(form); }
    // The list opens at its end (the last rows) instead of its start.
    void setOpenAtEnd(bool atEnd) { m_openAtEnd = atEnd; }
    // The answer of Close (default: 2 in select mode, 1 otherwise).
    void setCloseResponse(uint8_t response) { m_closeResponse = response; }

    // ---- Life
    virtual void INIT();
    // Reads the list in the sort order of the first tab.
    virtual void OPEN();
    // Saves a row still edited in place (drops it when that fails) and leaves the answer in
    // GLOBALRESPONSE.
    virtual void KILL();

    uint8_t request() const { return m_request; }
    bool selectMode() const { return m_request == SelectRecord; }
    bool viewMode() const { return m_request == ViewRecord; }
    uint8_t response() const { return m_response; }
    void setResponse(uint8_t response) { m_response = response; }

    BrowseModel &model() { return *m_model; }
    FILEMANAGER &file() const { return m_file; }
    RELATIONMANAGER *relation() const { return m_relation; }
    ThreadContextBase &context() const { return m_context; }
    // The edit-in-place manager (editing nothing until a column is edited in place).
    BROWSEEIPMANAGER *eip() const { return m_eip.get(); }
    LOCATORCLASS *locator() const;
    int sortOrder() const { return m_sort; }
    int sortOrders() const { return int(m_orders.size()); }

    // ---- Tabs and sort orders
    // The sort order for a tab (0 for the first); by default the tab's own number + 1.
    virtual int RESETSORT(int tab) { return tab + 1; }
    // Another tab: its sort order, keeping the highlighted record when it is in that order.
    void setTab(int tab);
    void setSortOrder(int order);
    int tab() const { return m_tab; }
    // Reads the list again (around the highlighted record, or the record at `position`).
    void RESETFROMFILE(qint64 position = 0);

    // ---- Actions
    // Keys typed into the list go to the locator of the current order.
    bool takeLocatorKey(const QString &chars);
    bool takeLocatorBackspace();
    // Enter or a double click: chooses the row in select mode, changes it otherwise.
    bool takeAccept();
    // The highlighted record into the record buffer (read again from the table); false when
    // there is none or it is gone (reported).
    bool UPDATEBUFFER();
    // Each action first saves a row edited in place (leaving the row); when that save fails
    // the action is not taken and the row stays in editing.
    virtual bool select();
    virtual bool close();
    virtual bool insertRecord();
    virtual bool changeRecord();
    // Asks the delete confirmation, then deletes through the relation manager (the file manager
    // when there is none) and reads the list again. Nothing happens on "no".
    virtual bool deleteRecord();

    bool canInsert() const { return !viewMode() && !m_readFailed && (m_updateForm || m_eip->hasColumns()); }
    bool canChange() const { return canInsert(); }
    bool canDelete() const { return !viewMode() && !m_readFailed; }
    // A read of the table failed (it was reported): the browse writes nothing more and asks,
    // at the next turn of the event loop, for its window to close with "cancelled".
    bool readFailed() const { return m_readFailed; }

Q_SIGNALS:
    // The window should close; response() holds the answer.
    void closeRequested();

protected:
    struct Order {
        int key = 0;
        std::vector<OrderColumn> columns; // empty: the key's
        std::unique_ptr<LOCATORCLASS> locator;
        std::vector<BrowseCell> lower;
        std::vector<BrowseCell> upper;
        BrowseModel::RowFilter filter;
    };
    void applySort(bool reload);
    bool finishEdit();
    void reportReadFailure();
    void leaveAfterReadFailure();
    uint8_t closeAnswer() const;

    ThreadContextBase &m_context;
    FILEMANAGER &m_file;
    RELATIONMANAGER *m_relation;
    std::unique_ptr<BrowseModel> m_model;
    std::unique_ptr<BROWSEEIPMANAGER> m_eip;
    std::vector<Order> m_orders;
    int m_sort = 0;
    int m_tab = 0;
    uint8_t m_request = 0;
    uint8_t m_response = 0;
    int m_closeResponse = -1;
    bool m_openAtEnd = false;
    std::function<bool()> m_confirmDelete;
    std::function<bool()> m_deleteAction;
    std::function<void()> m_updateForm;
    quint64 m_reportedGeneration = ~quint64(0);
    bool m_readFailed = false;
    bool m_leftAfterFailure = false;
};

} // namespace vsk
