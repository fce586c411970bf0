#pragma once
// The relation manager of one table: opens and closes its file together with the related
// files it needs, and deletes with the relation's rule (restrict: a record that related
// records still refer to is not deleted), inside a transaction.

#include "classlib/filemanager.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace vsk {

enum class RelateUpdate { None, Cascade, Restrict, Clear };
enum class RelateDelete { None, Cascade, Restrict, Clear };

class RELATIONMANAGER {
public:
    RELATIONMANAGER() = default;
    virtual ~RELATIONMANAGER();
    RELATIONMANAGER(const RELATIONMANAGER &) = delete;
    RELATIONMANAGER &operator=(const RELATIONMANAGER &) = delete;

    // Runs the file manager's INIT first, then sets itself up on it.
    virtual void INIT(FILEMANAGER *file, bool transactionFraming = true);
    virtual void KILL();
    // Adds the relations once every manager of the context exists.
    virtual void DEFEREDADDRELATIONS() {}

    // A one-to-many relation: records of `child` whose `childFields` equal this record's
    // `parentFields`, found through the child's `childKey`.
    void ADDRELATION(RELATIONMANAGER *child, RelateUpdate update, RelateDelete del, KeyId childKey,
                     std::vector<std::pair<int, int>> fieldPairs);
    // The other side: this table's records refer to `parent` (no rule of its own).
    void ADDPARENT(RELATIONMANAGER *parent) { m_parents.push_back(parent); }

    int OPEN();
    int CLOSE();
    // Deletes the current record of this table, refusing when a restricting relation finds a
    // related record (error 36) and deleting the related records of a cascading one; `query`
    // asks nothing here: the caller asks before.
    int DELETE(bool query = false);
    // The same, deleting the related records of every relation, restricting ones too (the user
    // chose to take them along).
    int deleteCascading();
    // Remembers the current record's linking values, so that UPDATE can find its related
    // records after the record's fields were changed.
    void keepLinkValues();
    // Writes the current record (the one last read) and applies each relation's update rule to
    // the records linked by the values keepLinkValues remembered: cascade carries changed linking
    // values to them, restrict refuses a change while they exist (error 36), clear empties them.
    // `stillCurrent`, when given, is asked inside the writing transaction before anything is
    // written; false gives up without a message.
    int UPDATE(const std::function<bool()> &stillCurrent = {});

    FILEMANAGER *Me() const { return m_me; }
    int logoutTimeout = 2;

private:
    struct Relation {
        RELATIONMANAGER *child;
        RelateUpdate update;
        RelateDelete del;
        KeyId key;
        std::vector<std::pair<int, int>> pairs;
    };
    int failTransaction(int msg);
    // Opens each child (before any transaction: a file cannot be attached inside one); when one
    // fails, those opened before it are closed again.
    bool openChildren(const std::vector<RELATIONMANAGER *> &children);
    // A restricting relation to `child` refuses the change: what this framed is rolled back and
    // the error is told.
    void refuseRestricted(bool framing, int msg, RELATIONMANAGER &child);
    int removeRecord(bool cascadeAll);
    // Positions of the child records whose linking fields hold `values` (parent field order).
    bool linkedRecords(Relation &r, const QStringList &values, std::vector<qint64> *positions);
    QStringList linkValues(const Relation &r) const;

    FILEMANAGER *m_me = nullptr;
    bool m_framing = true;
    std::vector<Relation> m_children;
    std::vector<RELATIONMANAGER *> m_parents;
    std::vector<QStringList> m_kept; // per relation, by keepLinkValues
};

} // namespace vsk
