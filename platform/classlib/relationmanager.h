#pragma once
// The relation manager of one table: opens and closes its file together with the related
// files it needs, and deletes with the relation's rule (restrict: a record that related
// records still refer to is not deleted), inside a transaction.

#include "classlib/filemanager.h"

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
    // related record (error 36); `query` asks nothing here: the caller asks before.
    int DELETE(bool query = false);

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

    FILEMANAGER *m_me = nullptr;
    bool m_framing = true;
    std::vector<Relation> m_children;
    std::vector<RELATIONMANAGER *> m_parents;
};

} // namespace vsk
