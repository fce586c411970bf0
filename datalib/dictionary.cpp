#include "datalib/dictionary.h"

namespace {

#define VSK_ADDKEY(prefix, name, text, flags, components) vsk::addKey(def, #name, text, flags, components);

template <class Rec>
void clearAs(void *record)
{
    *static_cast<Rec *>(record) = Rec();
}

vsk::TableDef base(int id, const char *label, const char *prefix, const char *description, const char *mixed, int size,
                   int version)
{
    vsk::TableDef def;
    def.version = version;
    def.id = id;
    def.label = QString::fromLatin1(label);
    def.prefix = QString::fromLatin1(prefix);
    def.description = QString::fromUtf8(description);
    def.mixedLabel = QString::fromLatin1(mixed);
    def.recordSize = size;
    return def;
}

// Indexes that answer the reads of reports and graphs from the index alone. The readings of one
// measuring point lie among every other point's, one to a page: the period fills read a point's
// date range, and need only its amount and period from each reading.
void addCoveringIndexes(vsk::TableDef &def)
{
    if (def.label == QLatin1String("KDL06"))
        vsk::addCoveringIndex(def, "VESKDATUMKEY", "VESKLESING,WEEKNO");
}

// Places, measuring points, rain types and readings make up one data set: while any of them
// holds a record, a missing file of another was lost, not never made, and is not made empty in
// its place. A new set's activation makes all four while none holds anything. The work tables
// are not among them: they may always be made empty.
void addSetMates(vsk::TableDef &def)
{
    static const QStringList set{QStringLiteral("KDL03"), QStringLiteral("KDL04"), QStringLiteral("KDL05"),
                                 QStringLiteral("KDL06")};
    if (set.contains(def.label))
        def.setMates = set;
}

} // namespace

// The structure version is the one the data-set upgrade registers with its file-upgrade kit.
#define VSK_DEFINE_TABLE(LABEL, Rec, id, prefix, description, mixed, size, version) \
    const vsk::TableDef &LABEL##_DEF()                                      \
    {                                                                       \
        static const vsk::TableDef table = [] {                             \
            using RecordType = Rec;                                         \
            vsk::TableDef def = base(id, #LABEL, prefix, description, mixed, size, version); \
            LABEL##_FIELDS(VSK_FIELDDEF)                                    \
            LABEL##_KEYS(VSK_ADDKEY)                                        \
            addCoveringIndexes(def);                                        \
            addSetMates(def);                                               \
            def.structSize = sizeof(Rec);                                   \
            def.clear = clearAs<Rec>;                                       \
            return def;                                                     \
        }();                                                                \
        return table;                                                       \
    }

VSK_DEFINE_TABLE(KDL01, Kdl01Record, TABLE_KDL01, "R01", "5 day periods", "Kdl01", 25, 3)
VSK_DEFINE_TABLE(KDL03, Kdl03Record, TABLE_KDL03, "R03", "Plekke / Plase", "Kdl03", 28, 8)
VSK_DEFINE_TABLE(KDL04, Kdl04Record, TABLE_KDL04, "R04", "Meetpunte", "Kdl04", 30, 8)
VSK_DEFINE_TABLE(KDL05, Kdl05Record, TABLE_KDL05, "R05", "Vesk tipes", "Kdl05", 28, 6)
VSK_DEFINE_TABLE(KDL06, Kdl06Record, TABLE_KDL06, "R06", "Vesk metings", "Kdl06", 20, 6)
VSK_DEFINE_TABLE(KDLTW, KdltwRecord, TABLE_KDLTW, "TW", "Transaksie werkfile", "KDLTW", 62, 4)
VSK_DEFINE_TABLE(KDW50, Kdw50Record, TABLE_KDW50, "W50", "The works file", "KdW50", 521, 14)
VSK_DEFINE_TABLE(QZS90, Qzs90Record, TABLE_QZS90, "S90", "The Data Sets file", "QzS90", 450, 1)

const vsk::TableDef &KDLA_DEF()
{
    // A flat file without keys; its layouts are read by the import.
    static const vsk::TableDef table = [] {
        vsk::TableDef def = base(TABLE_KDLA, "KDLA", "RA1", "Pluvimer CBasic Biner", "KDLA", KdlaRecord::size, 1);
        def.structSize = sizeof(KdlaRecord);
        def.clear = clearAs<KdlaRecord>;
        return def;
    }();
    return table;
}

std::vector<const vsk::TableDef *> kdlDictionary()
{
    return {&KDL01_DEF(), &KDL03_DEF(), &KDL04_DEF(), &KDL05_DEF(), &KDL06_DEF(),
            &KDLA_DEF(),  &KDLTW_DEF(), &KDW50_DEF(), &QZS90_DEF()};
}

const vsk::TableDef *kdlTable(const QString &label)
{
    for (const vsk::TableDef *t : kdlDictionary())
        if (t->label.compare(label, Qt::CaseInsensitive) == 0 || t->mixedLabel.compare(label, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}
