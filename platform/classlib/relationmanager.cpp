#include "classlib/relationmanager.h"

#include "storage/errors.h"
#include "storage/record.h"

namespace vsk {

RELATIONMANAGER::~RELATIONMANAGER() = default;

void RELATIONMANAGER::INIT(FILEMANAGER *file, bool transactionFraming)
{
    m_me = file;
    m_framing = transactionFraming;
}

void RELATIONMANAGER::KILL()
{
    if (m_me)
        m_me->KILL();
    m_children.clear();
    m_parents.clear();
}

void RELATIONMANAGER::ADDRELATION(RELATIONMANAGER *child, RelateUpdate update, RelateDelete del, KeyId childKey,
                                  std::vector<std::pair<int, int>> fieldPairs)
{
    m_children.push_back(Relation{child, update, del, childKey, std::move(fieldPairs)});
}

int RELATIONMANAGER::OPEN()
{
    return m_me->OPEN();
}

int RELATIONMANAGER::CLOSE()
{
    return m_me->CLOSE();
}

int RELATIONMANAGER::failTransaction(int msg)
{
    Connection &conn = m_me->file()->connection();
    const int code = conn.errorCode();
    const QString text = conn.fileErrorText();
    if (conn.inTransaction())
        conn.rollback();
    conn.setError(code, text);
    return m_me->throwFileError(msg);
}

int RELATIONMANAGER::DELETE(bool)
{
    Table *me = m_me->file();
    Connection &conn = me->connection();

    // Related files are opened before the transaction: a file cannot be attached inside one.
    std::vector<Relation *> restricting;
    for (Relation &r : m_children)
        if (r.del == RelateDelete::Restrict)
            restricting.push_back(&r);
    for (Relation *r : restricting)
        if (r->child->OPEN() != Level_Benign) {
            for (Relation *done : restricting) {
                if (done == r)
                    break;
                done->child->CLOSE();
            }
            return Level_Notify;
        }
    auto closeChildren = [&] {
        for (Relation *r : restricting)
            r->child->CLOSE();
    };

    std::vector<Table *> tables{me};
    for (Relation *r : restricting)
        tables.push_back(r->child->Me()->file());
    const bool framing = m_framing && !conn.inTransaction();
    if (framing && !conn.logout(logoutTimeout, tables)) {
        const int level = m_me->throwFileError(Msg_LogoutFailed);
        closeChildren();
        return level;
    }

    for (Relation *r : restricting) {
        Table *child = r->child->Me()->file();
        RecordRef parentRec(me->def(), me->record());
        RecordRef childRec(child->def(), child->record());
        // The child's buffer is borrowed for the look-up and given back as it was.
        QStringList saved;
        for (int i = 0; i < childRec.fieldCount(); ++i)
            saved << childRec.text(i);
        for (const auto &[parentField, childField] : r->pairs)
            childRec.setText(childField, parentRec.text(parentField));
        const bool referenced = child->get(r->key);
        const bool readFailed = !referenced && conn.errorCode() != ERR_RECORD_NOT_FOUND;
        for (int i = 0; i < childRec.fieldCount(); ++i)
            childRec.setText(i, saved[i]);
        if (readFailed) {
            const int level = failTransaction(Msg_AbortReading);
            closeChildren();
            return level;
        }
        if (referenced) {
            if (framing)
                conn.rollback();
            conn.setError(ERR_REFERENTIAL_INTEGRITY);
            if (ERRORCLASS *e = m_me->errors()) {
                e->SETERRORS(ERR_REFERENTIAL_INTEGRITY, errorText(ERR_REFERENTIAL_INTEGRITY));
                e->THROWFILE(Msg_RestrictDelete, r->child->Me()->GETNAME());
            }
            closeChildren();
            return Level_Notify;
        }
    }

    if (!me->remove()) {
        const int level = framing ? failTransaction(Msg_DeleteFailed) : m_me->throwFileError(Msg_DeleteFailed);
        closeChildren();
        return level;
    }
    if (framing && !conn.commit()) {
        const int level = failTransaction(Msg_DeleteFailed);
        closeChildren();
        return level;
    }
    closeChildren();
    return Level_Benign;
}

} // namespace vsk
