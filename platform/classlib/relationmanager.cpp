/*
 * Carries out one table's referential rules when its current record is deleted or written. Each
 * run works out which related files it needs, opens them and, unless a transaction is already
 * open, frames the work in one over all those tables; linked child records are found by scanning
 * the child's key from the record's linking values, then refused, removed, rewritten or emptied.
 * The table's own record is read again by position before it is removed or written, and every path
 * closes the related files it opened.
 */
#include "classlib/relationmanager.h"

#include "storage/errors.h"
#include "storage/record.h"

namespace vsk {

namespace {

// A record's fields as texts: its buffer is given back as it was after reads through it.
QStringList fieldTexts(const RecordRef &rec)
{
    QStringList texts;
    for (int i = 0; i < rec.fieldCount(); ++i)
        texts << rec.text(i);
    return texts;
}

void setFieldTexts(RecordRef &rec, const QStringList &texts)
{
    for (int i = 0; i < rec.fieldCount(); ++i)
        rec.setText(i, texts[i]);
}

} // namespace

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
    // Each pair is (this table's field, the child's field), by field index; linkValues reads the
    // first of each, linkedRecords and the writes use the second.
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

bool RELATIONMANAGER::openChildren(const std::vector<RELATIONMANAGER *> &children)
{
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->OPEN() != Level_Benign) {
            for (size_t j = 0; j < i; ++j)
                children[j]->CLOSE();
            return false;
        }
    return true;
}

void RELATIONMANAGER::refuseRestricted(bool framing, int msg, RELATIONMANAGER &child)
{
    Connection &conn = m_me->file()->connection();
    // Only a transaction this call framed is rolled back; the connection gets the error code even
    // when no error manager is there to report it.
    if (framing)
        conn.rollback();
    conn.setError(ERR_REFERENTIAL_INTEGRITY);
    if (ERRORCLASS *e = m_me->errors()) {
        e->SETERRORS(ERR_REFERENTIAL_INTEGRITY, errorText(ERR_REFERENTIAL_INTEGRITY));
        e->THROWFILE(msg, child.Me()->GETNAME());
    }
}

int RELATIONMANAGER::failTransaction(int msg)
{
    Connection &conn = m_me->file()->connection();
    // Code and text are read before the rollback and set again after it, so the message reports
    // the original failure even if the rollback changes the connection's error.
    const int code = conn.errorCode();
    const QString text = conn.fileErrorText();
    if (conn.inTransaction())
        conn.rollback();
    conn.setError(code, text);
    return m_me->throwFileError(msg);
}

QStringList RELATIONMANAGER::linkValues(const Relation &r) const
{
    RecordRef parentRec(m_me->file()->def(), m_me->file()->record());
    QStringList values;
    for (const auto &pair : r.pairs)
        values << parentRec.text(pair.first);
    return values;
}

void RELATIONMANAGER::keepLinkValues()
{
    // One list per relation, in m_children order; UPDATE pairs them by index, so relations added
    // afterwards make the sizes differ and force a fresh keep.
    m_kept.clear();
    for (const Relation &r : m_children)
        m_kept.push_back(linkValues(r));
}

bool RELATIONMANAGER::linkedRecords(Relation &r, const QStringList &values, std::vector<qint64> *positions)
{
    Table *child = r.child->Me()->file();
    Connection &conn = child->connection();
    RecordRef childRec(child->def(), child->record());
    // The child's buffer is borrowed for the look-up and given back as it was.
    const QStringList saved = fieldTexts(childRec);
    for (size_t p = 0; p < r.pairs.size(); ++p)
        childRec.setText(r.pairs[p].second, values[qsizetype(p)]);
    // The comparison follows the key's case rule: with a no-case key and values {"a7"}, child
    // records "A7" and "a7" both match and "A8" ends the scan.
    const bool noCase = child->def().keys[size_t(child->keyIndex(r.key))].noCase;
    child->setFrom(r.key);
    bool ok = true;
    while (true) {
        if (!child->next()) {
            ok = conn.errorCode() == ERR_RECORD_NOT_AVAILABLE || conn.errorCode() == ERR_RECORD_NOT_FOUND;
            break;
        }
        bool same = true;
        for (size_t p = 0; p < r.pairs.size() && same; ++p)
            same = childRec.text(r.pairs[p].second).compare(values[qsizetype(p)], noCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        // The first record whose linking fields differ ends the scan, so the matches must lie
        // together in the key's order from where setFrom placed it.
        if (!same)
            break;
        positions->push_back(child->position());
    }
    setFieldTexts(childRec, saved);
    return ok;
}

int RELATIONMANAGER::DELETE(bool)
{
    return removeRecord(false);
}

int RELATIONMANAGER::deleteCascading()
{
    return removeRecord(true);
}

int RELATIONMANAGER::removeRecord(bool cascadeAll)
{
    Table *me = m_me->file();
    Connection &conn = me->connection();

    // Related files are opened before the transaction: a file cannot be attached inside one.
    std::vector<Relation *> related;
    // A relation takes part when it has a delete rule, or always in a cascading delete: with one
    // Restrict and one None relation, DELETE opens one child and deleteCascading opens both.
    for (Relation &r : m_children)
        if (r.del != RelateDelete::None || cascadeAll)
            related.push_back(&r);
    std::vector<RELATIONMANAGER *> children;
    for (Relation *r : related)
        children.push_back(r->child);
    if (!openChildren(children))
        return Level_Notify;
    auto closeChildren = [&] {
        for (Relation *r : related)
            r->child->CLOSE();
    };

    std::vector<Table *> tables{me};
    for (Relation *r : related)
        tables.push_back(r->child->Me()->file());
    // With a transaction already open, this call neither starts nor commits one; otherwise logout
    // frames the work over this table and every related one.
    const bool framing = m_framing && !conn.inTransaction();
    if (framing && !conn.logout(logoutTimeout, tables)) {
        const int level = m_me->throwFileError(Msg_LogoutFailed);
        closeChildren();
        return level;
    }
    const qint64 position = me->position();

    for (Relation *r : related) {
        Table *child = r->child->Me()->file();
        std::vector<qint64> positions;
        if (!linkedRecords(*r, linkValues(*r), &positions)) {
            const int level = failTransaction(Msg_AbortReading);
            closeChildren();
            return level;
        }
        if (positions.empty())
            continue;
        // A cascading delete turns every rule, Restrict included, into Cascade, so it is never
        // refused.
        const RelateDelete rule = cascadeAll ? RelateDelete::Cascade : r->del;
        // A refusal can follow relations already handled in this loop; their removals and
        // clearings are undone only by the rollback of a transaction this call framed.
        if (rule == RelateDelete::Restrict) {
            refuseRestricted(framing, Msg_RestrictDelete, *r->child);
            closeChildren();
            return Level_Notify;
        }
        // The child's buffer is given back as it was.
        RecordRef childRec(child->def(), child->record());
        const QStringList saved = fieldTexts(childRec);
        bool ok = true;
        for (qint64 p : positions) {
            ok = child->getPosition(p);
            if (ok && rule == RelateDelete::Cascade) {
                ok = child->remove();
            } else if (ok) {
                // The rule here is Clear: the linking fields are emptied and the record is written
                // back.
                for (const auto &pair : r->pairs)
                    childRec.setText(pair.second, QString());
                ok = child->put();
            }
            if (!ok)
                break;
        }
        setFieldTexts(childRec, saved);
        if (!ok) {
            const int level = framing ? failTransaction(Msg_DeleteFailed) : r->child->Me()->throwFileError(Msg_DeleteFailed);
            closeChildren();
            return level;
        }
    }

    // The look-ups read other records: the record to delete is current again.
    RecordRef myRec(me->def(), me->record());
    const QStringList mine = fieldTexts(myRec);
    // getPosition reloads the buffer from the file; putting the saved texts back leaves the buffer
    // as the caller had it when the record is removed.
    const bool found = me->getPosition(position);
    setFieldTexts(myRec, mine);
    if (!found || !me->remove()) {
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

int RELATIONMANAGER::UPDATE(const std::function<bool()> &stillCurrent)
{
    Table *me = m_me->file();
    Connection &conn = me->connection();
    // With no earlier keep, the current values become the kept ones, so no relation counts as
    // changed and only this record is written.
    if (m_kept.size() != m_children.size())
        keepLinkValues();

    std::vector<std::pair<Relation *, QStringList>> changed; // relation, its kept values
    for (size_t i = 0; i < m_children.size(); ++i) {
        Relation &r = m_children[i];
        if (r.update == RelateUpdate::None)
            continue;
        if (linkValues(r) != m_kept[i])
            changed.emplace_back(&r, m_kept[i]);
    }
    std::vector<RELATIONMANAGER *> children;
    for (auto &c : changed)
        children.push_back(c.first->child);
    if (!openChildren(children))
        return Level_Notify;
    auto closeChildren = [&] {
        for (auto &c : changed)
            c.first->child->CLOSE();
    };
    std::vector<Table *> tables{me};
    for (auto &c : changed)
        tables.push_back(c.first->child->Me()->file());
    const bool framing = m_framing && !conn.inTransaction();
    if (framing && !conn.logout(logoutTimeout, tables)) {
        const int level = m_me->throwFileError(Msg_LogoutFailed);
        closeChildren();
        return level;
    }
    auto fail = [&](RELATIONMANAGER *who, int msg) {
        const int level = framing ? failTransaction(msg) : who->Me()->throwFileError(msg);
        closeChildren();
        return level;
    };
    const qint64 position = me->position();
    if (stillCurrent && !stillCurrent()) {
        if (framing)
            conn.rollback();
        closeChildren();
        return Level_Notify;
    }
    for (auto &[r, kept] : changed) {
        Table *child = r->child->Me()->file();
        std::vector<qint64> positions;
        // The child records are found by the kept, old values, since the parent's buffer already
        // holds the new ones.
        if (!linkedRecords(*r, kept, &positions))
            return fail(this, Msg_AbortReading);
        if (positions.empty())
            continue;
        if (r->update == RelateUpdate::Restrict) {
            refuseRestricted(framing, Msg_RestrictUpdate, *r->child);
            closeChildren();
            return Level_Notify;
        }
        const QStringList now = linkValues(*r);
        RecordRef childRec(child->def(), child->record());
        const QStringList saved = fieldTexts(childRec);
        bool ok = true;
        for (qint64 p : positions) {
            ok = child->getPosition(p);
            // Cascade writes the parent's new linking values into each pair's child field, so kept
            // {"A7"} and now {"B2"} turn each linked record's field from A7 to B2; Clear writes
            // empty texts.
            for (size_t k = 0; ok && k < r->pairs.size(); ++k)
                ok = childRec.setText(r->pairs[k].second, r->update == RelateUpdate::Cascade ? now[qsizetype(k)] : QString());
            ok = ok && child->put();
            if (!ok)
                break;
        }
        setFieldTexts(childRec, saved);
        if (!ok)
            return fail(r->child, Msg_PutFailed);
    }
    if (!changed.empty()) {
        // The look-ups moved this table's current record: it is current again, with its edits.
        RecordRef myRec(me->def(), me->record());
        // Reading by position loads the stored version into the buffer, so the texts saved before
        // it are written back over it; otherwise put would write the old record.
        const QStringList mine = fieldTexts(myRec);
        const bool found = me->getPosition(position);
        setFieldTexts(myRec, mine);
        if (!found)
            return fail(this, Msg_PutFailed);
    }
    if (!me->put()) {
        // Code, text and the clashing key are read before the rollback can change the connection's
        // state, then the error is set again.
        const int code = conn.errorCode();
        const QString text = conn.fileErrorText();
        const int duplicate = me->duplicateKey();
        if (framing)
            conn.rollback();
        closeChildren();
        conn.setError(code, text);
        if (code == ERR_DUPLICATE_KEY && m_me->errors()) {
            m_me->errors()->SETERRORS(code, conn.errorText());
            return m_me->errors()->THROWMESSAGE(Msg_DuplicateKey, duplicate >= 0 ? me->def().keys[size_t(duplicate)].text : QString());
        }
        return m_me->throwFileError(code == ERR_VALUE_OUT_OF_RANGE ? Msg_FieldOutOfRange : Msg_PutFailed);
    }
    if (framing && !conn.commit())
        return fail(this, Msg_PutFailed);
    closeChildren();
    // The written values become the new kept ones, so the next UPDATE compares against what is now
    // stored.
    keepLinkValues();
    return Level_Benign;
}

} // namespace vsk
