/*
 * Drives one window's list over a table: BrowseModel reads the rows lazily, BROWSEEIPMANAGER edits
 * them in place, and one Order per sort order holds the key or columns, locator, range and filter.
 * INIT takes the caller's request from the thread context, OPEN picks the first tab's order and
 * loads the list, and KILL leaves the answer in GLOBALRESPONSE. Every action first finishes a row
 * edited in place and gives up when that fails. A failed read switches the browse to read-only and
 * closes the window once, answering cancelled.
 */
#include "browse/browseclass.h"

#include "storage/errors.h"

#include <QMetaObject>

namespace vsk {

// The model reads the file manager's table; the edit-in-place manager works on that model and the
// same file manager.
BROWSECLASS::BROWSECLASS(ThreadContextBase &context, FILEMANAGER &file, RELATIONMANAGER *relation, QObject *parent)
    : QObject(parent), m_context(context), m_file(file), m_relation(relation),
      m_model(std::make_unique<BrowseModel>(*file.file())),
      m_eip(std::make_unique<BROWSEEIPMANAGER>(*m_model, file))
{
    connect(m_model.get(), &BrowseModel::readFailed, this, &BROWSECLASS::reportReadFailure);
}

BROWSECLASS::~BROWSECLASS()
{
    // The manager refers to the model: it goes first.
    m_eip.reset();
}

// Orders are numbered from 1 in the order they are added, so the new size is the new order's
// number; LocatorKind::None leaves the order without a locator.
int BROWSECLASS::ADDSORTORDER(int keyIndex, LocatorKind locator)
{
    Order o;
    o.key = keyIndex;
    if (locator == LocatorKind::Incremental)
        o.locator = std::make_unique<INCREMENTALLOCATORCLASS>();
    else if (locator == LocatorKind::Step)
        o.locator = std::make_unique<STEPLOCATORCLASS>();
    if (o.locator)
        o.locator->INIT(m_model.get());
    m_orders.push_back(std::move(o));
    return int(m_orders.size());
}

int BROWSECLASS::ADDSORTORDER(const std::vector<OrderColumn> &columns, LocatorKind locator)
{
    // Key 0 is a placeholder: applySort uses the columns whenever they are not empty.
    const int n = ADDSORTORDER(0, locator);
    m_orders.back().columns = columns;
    return n;
}

void BROWSECLASS::SETORDER(int order, const std::vector<OrderColumn> &columns)
{
    // An order number outside 1..count is ignored.
    if (order < 1 || order > int(m_orders.size()))
        return;
    m_orders[size_t(order - 1)].columns = columns;
    if (order == m_sort)
        applySort(true);
}

void BROWSECLASS::SETRANGE(int order, const std::vector<BrowseCell> &lower, const std::vector<BrowseCell> &upper)
{
    if (order < 1 || order > int(m_orders.size()))
        return;
    // Takes effect at the next applySort (OPEN, a tab or order change, or SETORDER on the current
    // order), not at once.
    m_orders[size_t(order - 1)].lower = lower;
    m_orders[size_t(order - 1)].upper = upper;
}

void BROWSECLASS::SETFILTER(int order, BrowseModel::RowFilter filter)
{
    if (order >= 1 && order <= int(m_orders.size()))
        m_orders[size_t(order - 1)].filter = std::move(filter);
}

int BROWSECLASS::ADDFIELD(int field, const QString &header, const QString &picture)
{
    return m_model->addColumn(field, header, picture);
}

void BROWSECLASS::setEditInPlace(int column, std::shared_ptr<EDITCLASS> edit)
{
    m_eip->addColumn(column, std::move(edit));
}

LOCATORCLASS *BROWSECLASS::locator() const
{
    return m_sort >= 1 && m_sort <= int(m_orders.size()) ? m_orders[size_t(m_sort - 1)].locator.get() : nullptr;
}

void BROWSECLASS::INIT()
{
    // Cleared so that a window opened from this one does not see this request or a stale answer.
    m_request = m_context.GLOBALREQUEST;
    m_context.GLOBALREQUEST = 0;
    m_context.GLOBALRESPONSE = 0;
    m_response = 0;
}

void BROWSECLASS::OPEN()
{
    // A browse with no order gets one over key 0 with no locator, so m_sort always has an order to
    // point at.
    if (m_orders.empty())
        ADDSORTORDER(0, LocatorKind::None);
    m_tab = 0;
    // Example: a RESETSORT returning 5 with two orders gives order 2.
    m_sort = std::clamp(RESETSORT(0), 1, int(m_orders.size()));
    applySort(false);
    if (m_openAtEnd)
        m_model->toEnd();
    else
        m_model->toStart();
}

void BROWSECLASS::KILL()
{
    // Closing leaves the row: it is saved, and dropped only when that fails.
    if (!finishEdit())
        m_eip->cancel();
    // An answer already set by select, close or a read failure is kept.
    if (m_response == 0)
        m_response = closeAnswer();
    m_context.GLOBALRESPONSE = m_response;
}

uint8_t BROWSECLASS::closeAnswer() const
{
    // -1 means no close answer was set.
    if (m_closeResponse >= 0)
        return uint8_t(m_closeResponse);
    return selectMode() ? uint8_t(RequestCancelled) : uint8_t(RequestCompleted);
}

void BROWSECLASS::applySort(bool reload)
{
    // Needs m_sort within 1..count; OPEN and setSortOrder clamp it before calling.
    Order &o = m_orders[size_t(m_sort - 1)];
    if (o.locator)
        o.locator->RESET();
    if (o.columns.empty())
        m_model->setOrder(o.key, o.lower, o.upper, o.filter, reload);
    else
        m_model->setOrder(o.columns, o.lower, o.upper, o.filter, reload);
}

void BROWSECLASS::setTab(int tab)
{
    m_tab = tab;
    setSortOrder(RESETSORT(tab));
}

void BROWSECLASS::setSortOrder(int order)
{
    if (m_orders.empty() || !finishEdit())
        return;
    // The order stays unchanged while a row edit cannot be saved.
    m_sort = std::clamp(order, 1, int(m_orders.size()));
    applySort(true);
}

void BROWSECLASS::RESETFROMFILE(qint64 position)
{
    // The list is not reread during an edit, so the row being edited is not replaced under it.
    if (m_eip->isEditing())
        return;
    m_model->refresh(position);
}

void BROWSECLASS::reportReadFailure()
{
    // What the list shows can no longer be trusted (rows of a damaged page are missing): from
    // now on nothing is written, and the window goes back to the previous one, as the message says.
    m_eip->setReadOnly();
    if (!m_readFailed) {
        m_readFailed = true;
        // Queued, so the window closes at the next turn of the event loop, not inside the model's
        // signal.
        QMetaObject::invokeMethod(this, [this] { leaveAfterReadFailure(); }, Qt::QueuedConnection);
    }
    // One message for a failed window, not one for every page the view asks for.
    if (m_reportedGeneration == m_model->generation())
        return;
    m_reportedGeneration = m_model->generation();
    m_file.throwFileError(Msg_AbortReading);
}

void BROWSECLASS::leaveAfterReadFailure()
{
    // Once (a Close may come first); a row being edited is dropped, not saved; the caller gets
    // "cancelled".
    if (m_leftAfterFailure)
        return;
    m_leftAfterFailure = true;
    m_eip->cancel();
    m_response = RequestCancelled;
    Q_EMIT closeRequested();
}

bool BROWSECLASS::takeLocatorKey(const QString &chars)
{
    LOCATORCLASS *l = locator();
    return l && l->TAKEKEY(chars);
}

bool BROWSECLASS::takeLocatorBackspace()
{
    LOCATORCLASS *l = locator();
    return l && l->TAKEBACKSPACE();
}

bool BROWSECLASS::takeAccept()
{
    if (selectMode())
        return select();
    if (viewMode())
        return false;
    return changeRecord();
}

bool BROWSECLASS::UPDATEBUFFER()
{
    const qint64 position = m_model->currentPosition();
    // Position 0 means no highlighted row; after a failed read nothing is loaded.
    if (position == 0 || m_readFailed)
        return false;
    if (!m_file.file()->getPosition(position)) {
        if (m_file.file()->connection().errorCode() != ERR_RECORD_NOT_FOUND) {
            // Any other error is a read failure and goes to the model.
            m_model->takeReadError();
            return false;
        }
        // Deleted meanwhile (another window): said, and the list shows what is there now.
        m_file.throwFileError(Msg_RecordNotFound);
        m_model->refresh();
        return false;
    }
    return true;
}

bool BROWSECLASS::finishEdit()
{
    // True when nothing is being edited; otherwise leaving the row saves it, and false means the
    // save failed.
    return !m_eip->isEditing() || m_eip->takeKey(EipKey::LeaveRow);
}

bool BROWSECLASS::select()
{
    if (!finishEdit() || !UPDATEBUFFER())
        return false;
    m_response = RequestCompleted;
    Q_EMIT closeRequested();
    return true;
}

bool BROWSECLASS::close()
{
    // After a read failure Close does not try to save the row; it leaves with cancelled.
    if (m_readFailed) {
        leaveAfterReadFailure();
        return true;
    }
    if (!finishEdit())
        return false;
    m_response = closeAnswer();
    Q_EMIT closeRequested();
    return true;
}

bool BROWSECLASS::insertRecord()
{
    if (viewMode() || m_readFailed)
        return false;
    if (m_updateForm) {
        // The request is set for the form and both fields are cleared afterwards, so the form's
        // answer does not leak to the caller.
        m_context.GLOBALREQUEST = InsertRecord;
        m_updateForm();
        const bool saved = m_context.GLOBALRESPONSE == RequestCompleted;
        m_context.GLOBALREQUEST = 0;
        m_context.GLOBALRESPONSE = 0;
        if (saved)
            m_model->refresh(m_file.file()->position());
        return saved;
    }
    if (m_eip->hasColumns())
        return finishEdit() && m_eip->beginInsert();
    return false;
}

bool BROWSECLASS::changeRecord()
{
    if (viewMode() || m_readFailed || !finishEdit() || m_model->currentRow() < 0)
        return false;
    if (m_updateForm) {
        if (!UPDATEBUFFER())
            return false;
        m_context.GLOBALREQUEST = ChangeRecord;
        m_updateForm();
        const bool saved = m_context.GLOBALRESPONSE == RequestCompleted;
        m_context.GLOBALREQUEST = 0;
        m_context.GLOBALRESPONSE = 0;
        // Position 0 rereads around the highlighted row when the form did not save.
        m_model->refresh(saved ? m_file.file()->position() : 0);
        return saved;
    }
    if (m_eip->hasColumns())
        return m_eip->beginChange(m_model->currentRow());
    return false;
}

bool BROWSECLASS::deleteRecord()
{
    if (viewMode() || m_readFailed)
        return false;
    if (m_deleteAction)
        return m_deleteAction();
    // A row being inserted is simply dropped; any other edit is saved first.
    if (m_eip->isNewRow()) {
        m_eip->cancel();
        return true;
    }
    if (!finishEdit())
        return false;
    if (!UPDATEBUFFER())
        return false;
    if (m_confirmDelete && !m_confirmDelete())
        return false;
    // Only Level_Benign counts as deleted, though the list is reread either way.
    const int level = m_relation ? m_relation->DELETE() : m_file.DELETERECORD();
    m_model->refresh();
    return level == Level_Benign;
}

} // namespace vsk
