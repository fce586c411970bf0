#pragma once
// The per-thread part of the data library: every table's record buffer and file structure and
// its pair of managers, built when a procedure starts and destroyed when it ends.

#include "classlib/relationmanager.h"
#include "classlib/threadcontext.h"
#include "datalib/dictionary.h"
#include "expr/evaluator.h"
#include "storage/flatfile.h"
#include "storage/table.h"

// The file manager of one table of the dictionary.
class KdlFileManager : public vsk::FILEMANAGER {
public:
    void INIT(vsk::Table *file, vsk::ERRORCLASS *errors) override;
    void USEFILE() override;
};

// The older program's data file is a flat file: its manager opens and closes it.
class KdlaFileManager : public vsk::FILEMANAGER {
public:
    explicit KdlaFileManager(vsk::FlatFile &file) : m_flat(file) {}
    void INIT(vsk::Table *file, vsk::ERRORCLASS *errors) override;
    int OPEN() override;
    int CLOSE() override;

private:
    vsk::FlatFile &m_flat;
};

class Kdl03Relations : public vsk::RELATIONMANAGER {
public:
    class ThreadContext *ctx = nullptr;
    void DEFEREDADDRELATIONS() override;
};

class Kdl04Relations : public vsk::RELATIONMANAGER {
public:
    class ThreadContext *ctx = nullptr;
    void DEFEREDADDRELATIONS() override;
};

class ThreadContext : public vsk::ThreadContextBase {
public:
    ThreadContext();
    ~ThreadContext() override;

    // Record buffers.
    Kdl01Record R01;
    Kdl03Record R03;
    Kdl04Record R04;
    Kdl05Record R05;
    Kdl06Record R06;
    KdlaRecord RA1;
    KdltwRecord TW;
    Kdw50Record W50;
    Qzs90Record S90;

    // File structures, for the direct file statements.
    vsk::Table KDL01;
    vsk::Table KDL03;
    vsk::Table KDL04;
    vsk::Table KDL05;
    vsk::Table KDL06;
    vsk::FlatFile KDLA;
    vsk::Table KDLTW;
    vsk::Table KDW50;
    vsk::Table QZS90;

    // Managers.
    KdlFileManager ACCESS_KDL01;
    KdlFileManager ACCESS_KDL03;
    KdlFileManager ACCESS_KDL04;
    KdlFileManager ACCESS_KDL05;
    KdlFileManager ACCESS_KDL06;
    KdlaFileManager ACCESS_KDLA;
    KdlFileManager ACCESS_KDLTW;
    KdlFileManager ACCESS_KDW50;
    KdlFileManager ACCESS_QZS90;
    vsk::RELATIONMANAGER RELATE_KDL01;
    Kdl03Relations RELATE_KDL03;
    Kdl04Relations RELATE_KDL04;
    vsk::RELATIONMANAGER RELATE_KDL05;
    vsk::RELATIONMANAGER RELATE_KDL06;
    vsk::RELATIONMANAGER RELATE_KDLA;
    vsk::RELATIONMANAGER RELATE_KDLTW;
    vsk::RELATIONMANAGER RELATE_KDW50;
    vsk::RELATIONMANAGER RELATE_QZS90;

    // The names this thread's run-time expressions can refer to (the runtime's BIND).
    vsk::Evaluator evaluator;

    // The nine file managers, in the order of their set-up.
    std::vector<vsk::FILEMANAGER *> fileManagers();
    vsk::RELATIONMANAGER *relationManager(const QString &label);
};
