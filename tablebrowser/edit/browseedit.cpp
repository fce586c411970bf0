/*
 * Connects a table browse to record editing. init builds the record form from the owner's field
 * definitions and hooks into the browse's edit-in-place manager. applySettings picks the record
 * form (AskProcedure 1) or editing in place and sets the in-place keys. applyDisableColumns hides
 * or disables columns in both the form and the list. run answers the form's insert and change
 * requests, and remove asks and deletes through the relation manager. Each write or delete that
 * succeeds ends in tellWritten, which calls `written` on a later pass of the event loop.
 */
#include "tablebrowser/edit/browseedit.h"

#include "browse/browseclass.h"
#include "classlib/relationmanager.h"
#include "datalib/protaalclass.h"
#include "expr/wildcard.h"
#include "messages/messages.h"
#include "storage/table.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QTimer>

namespace {

constexpr NamedTexts formText{"KDL01", "RecordEdit"};
constexpr NamedTexts browseText{"KDL01", "Browse"};

} // namespace

BrowseEdit::BrowseEdit(TableBrowse &state, QWidget *window) : m_state(state), m_window(window) {}

// QString::toInt gives 0 for text that is not a number, so a missing attribute object or value
// reads as 0; e.g. no "EIPInsert" means AfterCurrent.
int BrowseEdit::setting(const char *name) const
{
    PROATTRIBUTECLASS *a = m_state.owner().BROWSEATTRIBUTE;
    return a ? a->VALUE(QString::fromLatin1(name)).toInt() : 0;
}

void BrowseEdit::init()
{
    PROBROWSECLASS &owner = m_state.owner();
    m_form.INIT(owner.BROWSERELATIONMANAGER, m_state.browseKey(), m_state.table().def(), m_state.table().record(),
                m_state.table().name().trimmed());
    m_form.PARENT = m_window;
    m_form.GRIDON = 1;
    m_form.CONFIRMSAVE = owner.CONFIRMSAVE;
    m_form.CASCADEUPDATES = owner.CASCADEUPDATES;
    // Every field definition goes to the form as "PREFIX:NAME". Types are trimmed and upper-cased
    // first, so "blob " is skipped with "BLOB" and "MEMO".
    if (owner.FIELDDEFQ)
        for (const FIELDDEFQTYPE &d : owner.FIELDDEFQ->rows()) {
            const QString type = d.FIELDTYPE.str().trimmed().toUpper();
            if (type == QLatin1String("BLOB") || type == QLatin1String("MEMO"))
                continue;
            m_form.SETFIELD(owner.FILEPREFIX + QLatin1Char(':') + d.FIELDNAME.str().trimmed(), type, d.FIELDPICTURE.str().trimmed(),
                            d.EXTERNALNAME.str().trimmed(), d.DIM1, d.DIM2, d.DIM3, d.DIM4);
        }
    // A value edited in place is refused under the field's name as the record form shows it.
    m_state.browse().eip()->fieldName = [this](int field) {
        if (m_form.RECORDFIELDQ)
            for (const RECORDFIELDQTYPE &r : m_form.RECORDFIELDQ->rows())
                if (r.FIELDNO == field + 1)
                    return r.FIELDNAME.str().trimmed();
        return QString();
    };
    m_state.browse().setDeleteAction([this] { return remove(); });
    // m_window is the connection's context, so the connection ends when the window is destroyed.
    QObject::connect(m_state.browse().eip(), &vsk::BROWSEEIPMANAGER::saved, m_window, [this](qint64 position) { tellWritten(position); });
    // Runs last, once the form has its fields and the browse hooks are in place.
    applySettings();
}

void BrowseEdit::applySettings()
{
    vsk::BROWSECLASS &browse = m_state.browse();
    m_formMode = setting("AskProcedure") == 1;
    if (m_formMode) {
        // In form mode the browse's update request is handed to run, and its 1 or 2 goes back as
        // GLOBALRESPONSE. Without it (nullptr) the browse edits in place.
        browse.setUpdateForm([this] {
            vsk::ThreadContextBase &ctx = m_state.browse().context();
            ctx.GLOBALRESPONSE = uint8_t(run(ctx.GLOBALREQUEST));
        });
    } else {
        browse.setUpdateForm(nullptr);
    }
    vsk::BROWSEEIPMANAGER *eip = browse.eip();
    // What Tab after the last column, Enter, the arrows and leaving the edit do: save, drop or
    // ask, and whether the editing goes on in the next row (and in the same column).
    eip->options.tabAction = uint8_t(setting("TabAction"));
    eip->options.enterAction = uint8_t(setting("EnterAction"));
    eip->options.arrowAction = uint8_t(setting("ArrowAction"));
    eip->options.focusLossAction = uint8_t(setting("FocusLossAction"));
    // 9 inserts before the current row and 10 at the end; any other value, 0 included, inserts
    // after it.
    switch (setting("EIPInsert")) {
    case 9: eip->insertAt = vsk::BROWSEEIPMANAGER::InsertAt::BeforeCurrent; break;
    case 10: eip->insertAt = vsk::BROWSEEIPMANAGER::InsertAt::End; break;
    default: eip->insertAt = vsk::BROWSEEIPMANAGER::InsertAt::AfterCurrent; break;
    }
    // The edit mode may have changed, so the columns' editing is set up again.
    applyDisableColumns();
}

void BrowseEdit::applyDisableColumns()
{
    TextQ wildcards;
    PROATTRIBUTECLASS *a = m_state.owner().BROWSEATTRIBUTE;
    // DisableColumns holds wildcard patterns split at "|", e.g. "*DATE|CODE?". Patterns are
    // trimmed, and blank ones are skipped below.
    SplitToQueue(a ? a->VALUE(QStringLiteral("DisableColumns")) : QString(), QStringLiteral("|"), wildcards);
    ColumnNameQ &columns = m_state.columns();
    vsk::BROWSECLASS &browse = m_state.browse();
    for (qsizetype i = 0; i < columns.count(); ++i) {
        const COLUMNNAMEQTYPE &c = columns[i];
        const QString label = c.RECORDCOLNAME.str();
        bool known = false;
        // A column is handled only when its label, trimmed and lower-cased, matches a FIELDLABEL
        // of the form; other columns are left as they are.
        for (const FIELDREFQTYPE &r : m_form.FIELDREFQ->rows())
            known = known || r.FIELDLABEL.str() == label.trimmed().toLower();
        if (!known)
            continue;
        // Each pass first sets the form's hiding from HIDECOL and enables the field again, so a
        // column no longer matched by a pattern becomes editable again.
        m_form.HIDEFIELD(label, c.HIDECOL);
        m_form.DISABLEFIELD(label, 0);
        bool disabled = false;
        for (const TEXTQTYPE &w : wildcards.rows()) {
            const QString pattern = w.TEXT.str().trimmed();
            // Patterns match the column's field name without regard to case, and the first match
            // is enough.
            if (!pattern.isEmpty() && vsk::wildcardMatch(c.RECORDFIELDNAME.str().trimmed(), pattern, Qt::CaseInsensitive)) {
                disabled = true;
                break;
            }
        }
        // A disabled column is disabled in the form and leaves in-place editing. In list mode
        // every other column gets a new entry with its own picture. In form mode every column
        // leaves in-place editing, so the list itself is never edited.
        if (disabled) {
            m_form.DISABLEFIELD(label, 1);
            browse.eip()->removeColumn(int(i));
        } else if (!m_formMode) {
            auto edit = std::make_shared<vsk::EDITENTRYCLASS>();
            edit->picture = c.FIELDPICTURE.str();
            browse.setEditInPlace(int(i), edit);
        } else {
            browse.eip()->removeColumn(int(i));
        }
    }
}

int BrowseEdit::run(int request)
{
    constexpr int completed = 1, cancelled = 2;
    vsk::FILEMANAGER *file = m_state.owner().BROWSERELATIONMANAGER->Me();
    switch (request) {
    case vsk::InsertRecord: {
        // If the record buffer cannot be primed, the form never opens and the insert counts as
        // cancelled.
        if (file->PRIMERECORD() != vsk::Level_Benign)
            return cancelled;
        // Every field is shown and cascading is off for an insert. Both are put back after either
        // outcome, and the columns are applied again to hide what HIDEALL showed.
        m_form.HIDEALL(0);
        m_form.CASCADEUPDATES = 0;
        const uint8_t saved = m_form.EDIT(m_state.table().record(), formText("InsertTitle", "Insert"), 0);
        int result = cancelled;
        // The record is inserted only when the form was saved and INSERT succeeded; a refused save
        // or insert both end in the else branch.
        if (saved && file->INSERT() == vsk::Level_Benign) {
            result = completed;
            tellWritten(m_state.table().position());
        } else
            file->CANCELAUTOINC(); // the number reserved for it is given back
        m_form.CASCADEUPDATES = m_state.owner().CASCADEUPDATES;
        applyDisableColumns();
        return result;
    }
    case vsk::ChangeRecord: {
        const int result = m_form.EDIT(1) ? completed : cancelled;
        if (result == completed)
            tellWritten(m_state.table().position());
        applyDisableColumns();
        return result;
    }
    // Any other request is answered as cancelled.
    default: return cancelled;
    }
}

bool BrowseEdit::insert()
{
    return m_state.browse().insertRecord();
}

bool BrowseEdit::change()
{
    return m_state.browse().changeRecord();
}

bool BrowseEdit::remove()
{
    vsk::BROWSECLASS &browse = m_state.browse();
    // Nothing is deleted in view mode or without a current row.
    if (browse.viewMode() || browse.model().currentRow() < 0)
        return false;
    // A row still edited in place is left first (saved), as any other action does.
    if (browse.eip()->isNewRow()) {
        // A new row not yet written is dropped rather than deleted, and this counts as success.
        browse.eip()->cancel();
        return true;
    }
    // A row being edited is left through LeaveRow; if leaving fails (e.g. its save is refused),
    // nothing is deleted.
    if (browse.eip()->isEditing() && !browse.eip()->takeKey(vsk::EipKey::LeaveRow))
        return false;
    int choice = 1; // Yes
    // Form mode or DeleteAction 4 asks Yes|Cascade|No; only 1 or 2 goes on, and No or closing
    // stops. DeleteAction 2 never deletes. Any other value deletes without asking.
    if (m_formMode || setting("DeleteAction") == 4) {
        choice = vsk::messageChoice(browseText("DeleteRecord", "Delete the highlighted record"),
                                    browseText("ConfirmDelete", "Confirm delete"), vsk::Icon::Question,
                                    browseText("DeleteButtons", "Yes|Cascade|No"), 3);
        if (choice != 1 && choice != 2)
            return false;
    } else if (setting("DeleteAction") == 2) {
        return false;
    }
    // Read again now: a nested browse of this table may have moved the record buffer.
    if (!browse.UPDATEBUFFER())
        return false;
    // Both go through the relation manager, so the relations' own rules hold: a place that
    // still has measuring points stays (delete restrict), whether "Yes" or "Cascade".
    const int level = m_state.owner().BROWSERELATIONMANAGER->DELETE();
    // The list, the view and the columns are refreshed after a failed delete too. Only success
    // reports position 0.
    browse.model().refresh();
    m_state.view().reset();
    applyDisableColumns();
    if (level == vsk::Level_Benign)
        tellWritten(0);
    return level == vsk::Level_Benign;
}

void BrowseEdit::tellWritten(qint64 position)
{
    // After the browse has read its list again around the record.
    if (written)
        QTimer::singleShot(0, m_window, [this, position] {
            if (written)
                written(position);
        });
}
