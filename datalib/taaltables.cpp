/*
 * Builds the table definitions of the translator's language file from the field lists in
 * taaltables.h and the key lists here. Each PRO_DEFINE expands to a function holding a static
 * TableDef that a lambda fills in order: labels, prefix, description and record size, then the
 * fields, then the keys, then the struct size, a clearing function and the six labels the file
 * shares. The older pro101 and pro102 layouts get their own functions but reuse the current key
 * lists, label and prefix.
 */
#include "datalib/taaltables.h"

namespace {

// Expands one key entry into an addKey call on `def`, so it only works inside PRO_DEFINE's lambda,
// where `def` is the definition being filled.
#define PRO_KEY(name, text, flags, components) vsk::addKey(def, name, text, flags, components);

// Keys are listed in the same order as the Pro100Keys numbers in taaltables.h; each list below
// follows its own enum in the same way.
#define PRO100_KEYS(K)                                                     \
    K("TAALNOKEY", "F100:TaalNoKey", vsk::KEY_PRIMARY, "TAALNO")           \
    K("TAALBESKRYFKEY", "F100:TaalBeskryfKey", vsk::KEY_UNIQUE | vsk::KEY_NOCASE, "TAALBESKRYF")
#define PRO101_KEYS(K)                                                       \
    K("STRUKTUURNOKEY", "F101:StruktuurNoKey", vsk::KEY_PRIMARY, "STRUKTUURNO") \
    K("STRUKTUURIDKEY", "F101:StruktuurIdKey", vsk::KEY_UNIQUE | vsk::KEY_NOCASE, "APPNAAM,PROCNAAM,STRUKTUURNAAM")
// Neither pro102 key is primary: both are unique on the same two numbers, one leading with the
// structure and the other with the language.
#define PRO102_KEYS(K)                                                                              \
    K("STRUKTUURNOKEY", "F102:StruktuurNoKey", vsk::KEY_UNIQUE | vsk::KEY_NOCASE, "STRUKTUURNO,TAALNO") \
    K("TAALNOKEY", "F102:TaalNoKey", vsk::KEY_UNIQUE | vsk::KEY_NOCASE, "TAALNO,STRUKTUURNO")
#define PRO103_KEYS(K)                                             \
    K("WOORDNOKEY", "F103:WoordNoKey", vsk::KEY_PRIMARY, "WOORDNO") \
    K("WOORDKEY", "F103:WoordKey", vsk::KEY_UNIQUE | vsk::KEY_NOCASE, "WOORD")
// The primary key joins word and language number, while TAALNOKEY allows duplicates of language
// and word.
#define PRO104_KEYS(K)                                                     \
    K("WOORDNOKEY", "F104:WoordNoKey", vsk::KEY_PRIMARY, "WOORDNO,TAALNO") \
    K("TAALNOKEY", "F104:TaalNoKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "TAALNO,WOORD")
#define PRO110_KEYS(K)                                                            \
    K("CONTROLEQNOKEY", "F110:ControleQNoKey", vsk::KEY_PRIMARY, "CONTROLEQNO")   \
    K("CONTROLNAAMKEY", "F110:ControlNaamKey", vsk::KEY_UNIQUE | vsk::KEY_NOCASE, "CONTROLNAAM")

// The language file holds all of these.
QStringList languageTables()
{
    return {QStringLiteral("pro100"), QStringLiteral("pro101"), QStringLiteral("pro102"),
            QStringLiteral("pro103"), QStringLiteral("pro104"), QStringLiteral("pro110")};
}

// Used as a definition's clear function: resets an untyped record buffer by assigning a
// value-initialised Rec, so the buffer must really hold a Rec.
template <class Rec>
void clearAs(void *record)
{
    *static_cast<Rec *>(record) = Rec();
}

} // namespace

// The static local is built once, on the first call, and C++ makes that first initialisation
// thread-safe; every later call returns the same definition.
#define PRO_DEFINE(FUNC, Rec, FIELDS, KEYS, LABEL, PREFIX, DESCRIPTION, SIZE) \
    const vsk::TableDef &FUNC()                                              \
    {                                                                        \
        static const vsk::TableDef table = [] {                              \
            using RecordType = Rec;                                          \
            vsk::TableDef def;                                               \
            def.label = QStringLiteral(LABEL);                               \
            def.mixedLabel = QStringLiteral(LABEL);                          \
            def.prefix = QStringLiteral(PREFIX);                             \
            def.description = QStringLiteral(DESCRIPTION);                   \
            def.recordSize = SIZE;                                           \
            FIELDS(VSK_FIELDDEF)                                             \
            KEYS(PRO_KEY)                                                    \
            def.structSize = sizeof(Rec);                                    \
            def.clear = clearAs<Rec>;                                        \
            def.fileMates = languageTables();                                \
            return def;                                                      \
        }();                                                                 \
        return table;                                                        \
    }

// Each record size is its fields' widths added up: 2 for the language number plus 25 + 40 + 20 × 4
// for the texts gives 147. pro102's 6 is only its 4-byte structure number and 2-byte language
// number, without the definition.
PRO_DEFINE(PRO100_DEF, Pro100Record, PRO100_FIELDS, PRO100_KEYS, "pro100", "F100", "Languages", 147)
PRO_DEFINE(PRO101_DEF, Pro101Record, PRO101_FIELDS, PRO101_KEYS, "pro101", "F101", "Structures", 134)
PRO_DEFINE(PRO101OLD_DEF, Pro101OldRecord, PRO101OLD_FIELDS, PRO101_KEYS, "pro101", "F101", "Structures", 64)
PRO_DEFINE(PRO102_DEF, Pro102Record, PRO102_FIELDS, PRO102_KEYS, "pro102", "F102", "Definitions", 6)
PRO_DEFINE(PRO102OLD_DEF, Pro102OldRecord, PRO102OLD_FIELDS, PRO102_KEYS, "pro102", "F102", "Definitions", 6)
PRO_DEFINE(PRO103_DEF, Pro103Record, PRO103_FIELDS, PRO103_KEYS, "pro103", "F103", "Words", 29)
PRO_DEFINE(PRO104_DEF, Pro104Record, PRO104_FIELDS, PRO104_KEYS, "pro104", "F104", "Words per language", 31)
PRO_DEFINE(PRO110_DEF, Pro110Record, PRO110_FIELDS, PRO110_KEYS, "pro110", "F110", "Control types", 22)
