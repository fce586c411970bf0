/*
 * Sets up and tears down one thread's tables. The constructor gives each table its record buffer,
 * initialises every file manager and then its relation manager in one fixed order, and only then
 * adds the KDL03 to KDL04 relation. The file managers of QZS90 and KDL01 take their names from
 * globals each time a name is needed, and the flat KDLA file has its own manager that counts its
 * opens. The destructor kills the relation managers in the same order and closes KDLA.
 */
#include "datalib/threadcontext.h"

#include "datalib/globals.h"
#include "datalib/library.h"
#include "storage/errors.h"

void KdlFileManager::INIT(vsk::Table *file, vsk::ERRORCLASS *errors)
{
    FILEMANAGER::INIT(file, errors);
    // The register and the periods table are named by a global: the file opened and the name
    // in messages follow it at the moment of use.
    // Without a path (no program folder yet) the messages name the table itself.
    if (file->def().id == TABLE_QZS90)
        setNameProvider([] { return GLO_SYS90.isEmpty() ? QStringLiteral("QzS90") : GLO_SYS90.str(); });
    else if (file->def().id == TABLE_KDL01)
        setNameProvider([] { return GLO_KDL01.isEmpty() ? QStringLiteral("Kdl01") : GLO_KDL01.str(); });
    else
        SETNAME(file->def().mixedLabel);
}

void KdlFileManager::USEFILE()
{
    if (m_used)
        return;
    // Both are set just before the base USEFILE runs; once m_used is set, later calls return at
    // once.
    createIfMissing = true;
    lockRecover = 10;
    FILEMANAGER::USEFILE();
}

// The table passed in is ignored: KDLA has no vsk::Table, so the base gets nullptr and the fixed
// name KDLA.
void KdlaFileManager::INIT(vsk::Table *, vsk::ERRORCLASS *errors)
{
    FILEMANAGER::INIT(nullptr, errors);
    SETNAME(QStringLiteral("KDLA"));
}

int KdlaFileManager::OPEN()
{
    // Opens are counted: a second OPEN only adds one to the count, and the flat file is opened
    // only while the count is 0.
    if (m_useCount > 0) {
        ++m_useCount;
        return vsk::Level_Benign;
    }
    if (!m_flat.open(QStringLiteral("KDLA11.DTA"))) {
        // On failure the count stays 0, so the next OPEN tries again; with an error manager
        // THROWFILE's result is returned, without one Level_Fatal.
        if (m_errors) {
            m_errors->SETERRORS(vsk::ERR_FILE_NOT_FOUND, vsk::errorText(vsk::ERR_FILE_NOT_FOUND), m_flat.errorText());
            return m_errors->THROWFILE(vsk::Msg_OpenFailed, GETNAME());
        }
        return vsk::Level_Fatal;
    }
    m_useCount = 1;
    return vsk::Level_Benign;
}

int KdlaFileManager::CLOSE()
{
    // Closes the flat file only when the last open is matched; a CLOSE with no open left does
    // nothing and still gives Level_Benign.
    if (m_useCount > 0 && --m_useCount == 0)
        m_flat.close();
    return vsk::Level_Benign;
}

// The two PLEKNO columns are paired by their indexes in each table definition, KDL03's first.
void Kdl03Relations::DEFEREDADDRELATIONS()
{
    // A place has many measuring points; a place with points cannot be deleted.
    ADDRELATION(&ctx->RELATE_KDL04, vsk::RelateUpdate::None, vsk::RelateDelete::Restrict, R04_PLEKNOKEY,
                {{KDL03_DEF().fieldIndex(QStringLiteral("PLEKNO")), KDL04_DEF().fieldIndex(QStringLiteral("PLEKNO"))}});
}

void Kdl04Relations::DEFEREDADDRELATIONS()
{
    ADDPARENT(&ctx->RELATE_KDL03);
}

ThreadContext::ThreadContext()
    : KDL01(connection(), KDL01_DEF(), &R01),
      KDL03(connection(), KDL03_DEF(), &R03),
      KDL04(connection(), KDL04_DEF(), &R04),
      KDL05(connection(), KDL05_DEF(), &R05),
      KDL06(connection(), KDL06_DEF(), &R06),
      KDLA(KdlaRecord::size),
      KDLTW(connection(), KDLTW_DEF(), &TW),
      KDW50(connection(), KDW50_DEF(), &W50),
      QZS90(connection(), QZS90_DEF(), &S90),
      ACCESS_KDLA(KDLA)
{
    // The tables' own names follow the globals without the fallback names the managers use when a
    // global is empty.
    KDL01.setNameProvider([] { return GLO_KDL01.str(); });
    QZS90.setNameProvider([] { return GLO_SYS90.str(); });
    // ctx must be set before the DEFEREDADDRELATIONS calls below, which reach the other relation
    // managers through it.
    RELATE_KDL03.ctx = this;
    RELATE_KDL04.ctx = this;

    // Managers take the library's current error manager at the moment the context starts.
    vsk::ERRORCLASS *errors = kdl01CurrentErrors();
    const struct {
        vsk::RELATIONMANAGER &relate;
        vsk::FILEMANAGER &access;
        vsk::Table *file;
    } setUp[] = {
        {RELATE_KDL03, ACCESS_KDL03, &KDL03}, {RELATE_KDL01, ACCESS_KDL01, &KDL01},
        {RELATE_KDL04, ACCESS_KDL04, &KDL04}, {RELATE_KDL05, ACCESS_KDL05, &KDL05},
        {RELATE_KDL06, ACCESS_KDL06, &KDL06}, {RELATE_KDLA, ACCESS_KDLA, nullptr},
        {RELATE_KDLTW, ACCESS_KDLTW, &KDLTW}, {RELATE_KDW50, ACCESS_KDW50, &KDW50},
        {RELATE_QZS90, ACCESS_QZS90, &QZS90},
    };
    for (const auto &s : setUp) {
        // Each file manager is initialised before its relation manager, which is given that
        // manager's address.
        s.access.INIT(s.file, errors);
        s.relate.INIT(&s.access, true);
    }
    // Relations are added only after the loop, because they refer to relation managers (KDL04,
    // KDL03) that must already be initialised.
    RELATE_KDL03.DEFEREDADDRELATIONS();
    RELATE_KDL04.DEFEREDADDRELATIONS();
}

ThreadContext::~ThreadContext()
{
    // The casts give every element of the braced list the type RELATIONMANAGER *, which the
    // range-for's initializer_list needs.
    for (vsk::RELATIONMANAGER *r : {static_cast<vsk::RELATIONMANAGER *>(&RELATE_KDL03), &RELATE_KDL01,
                                    static_cast<vsk::RELATIONMANAGER *>(&RELATE_KDL04), &RELATE_KDL05, &RELATE_KDL06,
                                    &RELATE_KDLA, &RELATE_KDLTW, &RELATE_KDW50, &RELATE_QZS90})
        r->KILL();
    // KDLA's flat file is closed here whatever ACCESS_KDLA's open count is.
    KDLA.close();
}

std::vector<vsk::FILEMANAGER *> ThreadContext::fileManagers()
{
    return {&ACCESS_KDL03, &ACCESS_KDL01, &ACCESS_KDL04, &ACCESS_KDL05, &ACCESS_KDL06,
            &ACCESS_KDLA,  &ACCESS_KDLTW, &ACCESS_KDW50, &ACCESS_QZS90};
}

vsk::RELATIONMANAGER *ThreadContext::relationManager(const QString &label)
{
    // A label kdlTable does not know, or a table with no manager in this context, gives nullptr.
    const vsk::TableDef *def = kdlTable(label);
    if (!def)
        return nullptr;
    switch (def->id) {
    case TABLE_KDL01: return &RELATE_KDL01;
    case TABLE_KDL03: return &RELATE_KDL03;
    case TABLE_KDL04: return &RELATE_KDL04;
    case TABLE_KDL05: return &RELATE_KDL05;
    case TABLE_KDL06: return &RELATE_KDL06;
    case TABLE_KDLA: return &RELATE_KDLA;
    case TABLE_KDLTW: return &RELATE_KDLTW;
    case TABLE_KDW50: return &RELATE_KDW50;
    case TABLE_QZS90: return &RELATE_QZS90;
    default: return nullptr;
    }
}
