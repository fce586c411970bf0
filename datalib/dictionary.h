/*
 * Each table is written once as two X-macro lists: fields as F(name, type, label, picture,
 * description) and keys as K(prefix, name, text, flags, components). This header expands them
 * three ways: into record structs through VSK_MEMBER, into enums of key numbers, and into KeyId
 * constants that pair a table number with a key number. dictionary.cpp expands the same lists
 * again by pasting the label onto _FIELDS and _KEYS, so every table needs both macros under
 * exactly those names. KDLA alone has neither list: its record is a raw byte area.
 */
#pragma once
// The data dictionary of the whole system: the nine tables with their fields, pictures,
// descriptions and keys, declared once. Record structs, SQL schema and reflection all come
// from the lists below.

#include "storage/dictionary.h"

#include <QByteArray>
#include <cstdint>

using vsk::Dec;
using vsk::Str;

// Dictionary numbers of the tables, in the dictionary's order.
enum KdlTable : int {
    // Numbering starts at 1 and runs without gaps in list order, so KDL06 is 5. Each KeyId below
    // stores one of these values. KDLA keeps its place at 6 though it has no keys.
    TABLE_KDL01 = 1,
    TABLE_KDL03,
    TABLE_KDL04,
    TABLE_KDL05,
    TABLE_KDL06,
    TABLE_KDLA,
    TABLE_KDLTW,
    TABLE_KDW50,
    // The last value, 9, equals the number of tables kdlDictionary returns.
    TABLE_QZS90,
};

using Dec7_3 = Dec<7, 3>;
using Dec7_2 = Dec<7, 2>;
using Dec5_2 = Dec<5, 2>;
using Dec9_2 = Dec<9, 2>;

// F(name, type, label, picture, description)
#define KDL01_FIELDS(F)                          \
    F(PERIODNO, uint16_t, "PeriodNo", "@n6", "") \
    F(DESCRIPTION, Str<15>, "Description", "@s15", "") \
    F(STARTDATE, int32_t, "StartDate", "@n-14", "") \
    F(ENDDATE, int32_t, "EndDate", "@n-14", "")

#define KDL03_FIELDS(F)                                                              \
    F(PLEKNO, uint16_t, "PlekNo", "@n6", "Plek / Plaas nommer")                      \
    F(PLEKBESKRYWING, Str<25>, "PlekBeskrywing", "@s25", "Plek / Plaas beskrywing") \
    F(PLEKMERK, uint8_t, "PlekMerk", "@n3", "Merk vir seleksies")

// PLEKNO here has the same name, type and picture as KDL03's number field. R04_PLEKNOKEY indexes
// it, and the table prefix keeps the four PLEKNOKEY constants (R03, R04, R06, W50) apart.
#define KDL04_FIELDS(F)                                                               \
    F(MEETPUNTNO, uint16_t, "MeetPuntNo", "@n6", "Meetpunt nommer")                   \
    F(MEETPUNTBESKRYWING, Str<25>, "MeetPuntBeskrywing", "@s25", "Meetpuntbeskrywing") \
    F(PLEKNO, uint16_t, "PlekNo", "@n6", "Plek / Plaas waar punt is")                 \
    F(MEETPUNTMERK, uint8_t, "MeetPuntMerk", "@n3", "Merk vir seleksies")

// Same shape as KDL03: a uint16_t number, a Str<25> description and a uint8_t mark, with a primary
// key on the number and a duplicate key on the description below.
#define KDL05_FIELDS(F)                                                               \
    F(VESKTIPENO, uint16_t, "VeskTipeNo", "@n6", "Vesktipenommer")                    \
    F(VESKTIPEBESKRYWING, Str<25>, "VeskTipeBeskrywing", "@s25", "Vesktipebeskrywing") \
    F(TIPEMERK, uint8_t, "TipeMerk", "@n3", "Merk vir seleksies")

// VESKLESING and WEEKNO are the two columns addCoveringIndexes in dictionary.cpp names as text for
// VESKDATUMKEY, so renaming either here must be matched there.
#define KDL06_FIELDS(F)                                                    \
    F(TRANNO, int32_t, "TranNo", "@n-14", "")                              \
    F(PLEKNO, uint16_t, "PlekNo", "@n6", "Plek /Plaas van lesing")         \
    F(MEETPUNTNO, uint16_t, "MeetpuntNo", "@n6", "Meetpunt van lesing")    \
    F(VESKTIPENO, uint16_t, "VeskTipeNo", "@n6", "Vesktipe")               \
    F(VESKDATUM, int32_t, "VeskDatum", "@d6", "Datum van lesing")          \
    F(VESKLESING, Dec7_3, "VeskLesing", "@n-10.3", "Mm gevesk")            \
    F(WEEKNO, uint16_t, "WeekNo", "@n6", "")

// One DAG field followed by twelve MM/TIPE pairs, 25 fields in all; every amount is Dec5_2 and
// every type a uint16_t.
#define KDLTW_FIELDS(F)                                  \
    F(DAG, uint16_t, "Dag", "@n2", "")                   \
    F(MMJAN, Dec5_2, "MmJan", "@n6.2", "")               \
    F(TIPEJAN, uint16_t, "TipeJan", "@n2", "")           \
    F(MMFEB, Dec5_2, "MmFeb", "@n6.2", "")               \
    F(TIPEFEB, uint16_t, "TipeFeb", "@n2", "")           \
    F(MMMAR, Dec5_2, "MmMar", "@n6.2", "")               \
    F(TIPEMAR, uint16_t, "TipeMar", "@n2", "")           \
    F(MMAPR, Dec5_2, "MmApr", "@n6.2", "")               \
    F(TIPEAPR, uint16_t, "TipeApr", "@n2", "")           \
    F(MMMEI, Dec5_2, "MmMei", "@n6.2", "")               \
    F(TIPEMEI, uint16_t, "TipeMei", "@n2", "")           \
    F(MMJUN, Dec5_2, "MmJun", "@n6.2", "")               \
    F(TIPEJUN, uint16_t, "TipeJun", "@n2", "")           \
    F(MMJUL, Dec5_2, "MmJul", "@n6.2", "")               \
    F(TIPEJUL, uint16_t, "TipeJul", "@n2", "")           \
    F(MMAUG, Dec5_2, "MmAug", "@n6.2", "")               \
    F(TIPEAUG, uint16_t, "TipeAug", "@n2", "")           \
    F(MMSEP, Dec5_2, "MmSep", "@n6.2", "")               \
    F(TIPESEP, uint16_t, "TipeSep", "@n2", "")           \
    F(MMOKT, Dec5_2, "MmOkt", "@n6.2", "")               \
    F(TIPEOKT, uint16_t, "TipeOkt", "@n2", "")           \
    F(MMNOV, Dec5_2, "MmNov", "@n6.2", "")               \
    F(TIPENOV, uint16_t, "TipeNov", "@n2", "")           \
    F(MMDES, Dec5_2, "MmDes", "@n6.2", "")               \
    F(TIPEDES, uint16_t, "TipeDes", "@n2", "")

// Besides the whole VESKDATUM, the record holds DAG, MAAND and JAAR as separate fields, which
// DAGKEY, MAANDKEY, JAARKEY and JAARMAANDKEY index. SORTFIELD, a Str<64>, has a key of its own.
#define KDW50_FIELDS(F)                                                     \
    F(PLEKNO, uint16_t, "PlekNo", "@n13", "Plek / Plaas nommer")            \
    F(MEETPUNTNO, uint16_t, "MeetPuntNo", "@n6", "Meetpuntnommer")          \
    F(VESKTIPE, uint16_t, "VeskTipe", "@n6", "Veskvaltipe")                 \
    F(VESKDATUM, int32_t, "VeskDatum", "@d6", "Datum van vesk lesing")      \
    F(VESKSYFER, Dec7_3, "VeskSyfer", "@n-10.3", "Mm aangeteken")           \
    F(DAG, uint16_t, "Dag", "@n2", "")                                      \
    F(MAAND, uint16_t, "Maand", "@n2", "")                                  \
    F(JAAR, uint16_t, "Jaar", "@n4", "")                                    \
    F(JANMM, Dec7_2, "JanMm", "@n7.2", "")                                  \
    F(FEBMM, Dec7_2, "FebMm", "@n7.2", "")                                  \
    F(MARMM, Dec7_2, "MarMm", "@n7.2", "")                                  \
    F(APRMM, Dec7_2, "AprMm", "@n7.2", "")                                  \
    F(MEIMM, Dec7_2, "MeiMm", "@n7.2", "")                                  \
    F(JUNMM, Dec7_2, "JunMm", "@n7.2", "")                                  \
    F(JULMM, Dec7_2, "JulMm", "@n7.2", "")                                  \
    F(AUGMM, Dec7_2, "AugMm", "@n7.2", "")                                  \
    F(SEPMM, Dec7_2, "SepMm", "@n7.2", "")                                  \
    F(OKTMM, Dec7_2, "OktMm", "@n7.2", "")                                  \
    F(NOVMM, Dec7_2, "NovMm", "@n7.2", "")                                  \
    F(DESMM, Dec7_2, "DesMm", "@n7.2", "")                                  \
    F(SORTFIELD, Str<64>, "SortField", "@s64", "")                          \
    F(JAARTOT, Dec9_2, "JaarTot", "@n11.2", "")

// Every field after DATASETNUMBER is a fixed-length Str, from Str<12> for POSTCODE to Str<64> for
// DATASETDIRECTORY, EMAIL and the two image fields.
#define QZS90_FIELDS(F)                                                                              \
    F(DATASETNUMBER, uint16_t, "DataSetNumber", "@n6", "The data set number")                        \
    F(DATASETNAME, Str<25>, "DataSetName", "@s25", "The data set name")                              \
    F(DATASETDIRECTORY, Str<64>, "DataSetDirectory", "@s64", "The data set directory")               \
    F(ADD1, Str<25>, "Add1", "@s25", "The address line 1")                                           \
    F(ADD2, Str<25>, "Add2", "@s25", "The Address line 2")                                           \
    F(ADD3, Str<25>, "Add3", "@s25", "The address line 3")                                           \
    F(POSTCODE, Str<12>, "PostCode", "@s12", "The post code")                                        \
    F(TELEPHONE, Str<20>, "Telephone", "@s20", "The telephone #")                                    \
    F(CELL, Str<20>, "Cell", "@s20", "Cell phone number")                                            \
    F(FAX, Str<20>, "Fax", "@s20", "The fax number")                                                 \
    F(EMAIL, Str<64>, "EMail", "@s64", "The email address")                                          \
    F(VATREGISTRATION, Str<20>, "VATRegistration", "@s20", "The VAT Registration number")            \
    F(DOCIMAGELEFT, Str<64>, "DocImageLeft", "@s64", "The left hand image file on documents")        \
    F(DOCIMAGERIGHT, Str<64>, "DocImageRight", "@s64", "The image file name for documents right")

// Record types.
struct Kdl01Record { KDL01_FIELDS(VSK_MEMBER) };
// Each struct holds its list's fields as members in list order. dictionary.cpp stores sizeof of
// the struct as structSize beside the fixed recordSize it is given, so reordering a list changes
// the struct's layout.
struct Kdl03Record { KDL03_FIELDS(VSK_MEMBER) };
struct Kdl04Record { KDL04_FIELDS(VSK_MEMBER) };
struct Kdl05Record { KDL05_FIELDS(VSK_MEMBER) };
struct Kdl06Record { KDL06_FIELDS(VSK_MEMBER) };
struct KdltwRecord { KDLTW_FIELDS(VSK_MEMBER) };
struct Kdw50Record { KDW50_FIELDS(VSK_MEMBER) };
struct Qzs90Record { QZS90_FIELDS(VSK_MEMBER) };
// The older program's data file: one 64-byte record area whose layouts the import reads.
struct KdlaRecord {
    // A constexpr, so KDLA_DEF can pass it as the record size and the member below can size its
    // buffer from the same number.
    static constexpr int size = 64;
    // Starts as 64 zero bytes. clearAs<KdlaRecord> assigns a fresh KdlaRecord, so clearing refills
    // the area with zeros rather than emptying it.
    QByteArray data = QByteArray(size, '\0');
};

// Keys, as constants: ACCESS_KDL06.FETCH(R06_TRANNOKEY).
// K(name, text, flags, components)
#define KDL01_KEYS(K) K(R01, PERIODNOKEY, "R01:PeriodNoKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "PERIODNO")
// KEY_PRIMARY | KEY_AUTO sits on the number field and KEY_DUP on the description: two records may
// share a description but not a number.
#define KDL03_KEYS(K)                                                                                     \
    K(R03, PLEKNOKEY, "R03:PlekNoKey", vsk::KEY_PRIMARY | vsk::KEY_AUTO, "PLEKNO")                        \
    K(R03, PLEKNAAMKEY, "R03:PlekNaamKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "PLEKBESKRYWING")
// A key's components are a comma-separated field list in order. MEETPUNTPLEKKEY orders by
// MEETPUNTNO first, then PLEKNO, while PLEKNOKEY here holds PLEKNO alone.
#define KDL04_KEYS(K)                                                                                     \
    K(R04, MEETPUNTNOKEY, "R04:MeetPuntNoKey", vsk::KEY_PRIMARY | vsk::KEY_AUTO, "MEETPUNTNO")            \
    K(R04, MEETPUNTNAAMKEY, "R04:MeetPuntNaamKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "MEETPUNTBESKRYWING")  \
    K(R04, PLEKNOKEY, "R04:PlekNoKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "PLEKNO")                          \
    K(R04, MEETPUNTPLEKKEY, "R04:MeetPuntPlekkEY", vsk::KEY_DUP | vsk::KEY_NOCASE, "MEETPUNTNO,PLEKNO")
#define KDL05_KEYS(K)                                                                                     \
    K(R05, VESKTIPEKEY, "R05:VeskTipeKey", vsk::KEY_PRIMARY | vsk::KEY_AUTO, "VESKTIPENO")                \
    K(R05, VESKTIPENAAMKEY, "R05:VeskTipeNaamKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "VESKTIPEBESKRYWING")
// addCoveringIndexes finds VESKDATUMKEY by the string "VESKDATUMKEY", so renaming this key needs
// the same change there. Its three components PLEKNO, MEETPUNTNO, VESKDATUM put one point's
// readings together in date order.
#define KDL06_KEYS(K)                                                                                     \
    K(R06, TRANNOKEY, "R06:TranNoKey", vsk::KEY_PRIMARY | vsk::KEY_AUTO, "TRANNO")                        \
    K(R06, PLEKNOKEY, "R06:PlekNoKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "PLEKNO")                          \
    K(R06, DATUMKEY, "R06:DatumKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "VESKDATUM")                         \
    K(R06, VESKDATUMKEY, "R06:VeskDatumKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "PLEKNO,MEETPUNTNO,VESKDATUM") \
    K(R06, MEETPUNTKEY, "R06:MeetPuntKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "MEETPUNTNO")                  \
    K(R06, VESKTIPEKEY, "R06:VeskTipeKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "VESKTIPENO")                  \
    K(R06, WEEKNOKEY, "R06:WeekNoKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "WEEKNO")
#define KDLTW_KEYS(K) K(TW, DAGKEY, "TW:DagKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "DAG")
// These four KEY_CASE keys are the only ones in the dictionary with that flag; every other
// duplicate key is KEY_NOCASE.
#define KDW50_KEYS(K)                                                                                     \
    K(W50, PLEKNOKEY, "W50:PlekNoKey", vsk::KEY_DUP | vsk::KEY_CASE, "PLEKNO")                            \
    K(W50, MEETPUNTNOKEY, "W50:MeetPuntNoKey", vsk::KEY_DUP | vsk::KEY_CASE, "MEETPUNTNO")                \
    K(W50, VESKTIPEKEY, "W50:VeskTipeKey", vsk::KEY_DUP | vsk::KEY_CASE, "VESKTIPE")                      \
    K(W50, DAGKEY, "W50:DagKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "DAG")                                   \
    K(W50, MAANDKEY, "W50:MaandKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "MAAND")                             \
    K(W50, JAARKEY, "W50:JaarKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "JAAR")                                \
    K(W50, JAARMAANDKEY, "W50:JaarMaandKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "JAAR,MAAND")                \
    K(W50, FULLCODEKEY, "W50:FullCodeKey", vsk::KEY_DUP | vsk::KEY_CASE, "MEETPUNTNO,VESKTIPE,VESKDATUM") \
    K(W50, SORTFIELDKEY, "W50:SortFieldKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "SORTFIELD")
// DATASETNAMEKEY is KEY_UNIQUE with KEY_NOCASE, so no two records may have names that differ only
// in letter case.
#define QZS90_KEYS(K)                                                                                     \
    K(S90, DATASETNUMBERKEY, "S90:DataSetNumberKey", vsk::KEY_PRIMARY | vsk::KEY_AUTO, "DATASETNUMBER")   \
    K(S90, DATASETNAMEKEY, "S90:DataSetNameKey", vsk::KEY_UNIQUE | vsk::KEY_NOCASE, "DATASETNAME")

// Key numbers within their table: R06_VESKDATUMKEY_NO, ...
#define VSK_KEY_ENUM(prefix, name, text, flags, components) prefix##_##name##_NO,
// Enumerators count from 0 in K order, so R06_TRANNOKEY_NO is 0 and R06_VESKDATUMKEY_NO is 3.
// Moving or inserting a K line renumbers every key after it.
enum Kdl01Keys { KDL01_KEYS(VSK_KEY_ENUM) };
enum Kdl03Keys { KDL03_KEYS(VSK_KEY_ENUM) };
enum Kdl04Keys { KDL04_KEYS(VSK_KEY_ENUM) };
enum Kdl05Keys { KDL05_KEYS(VSK_KEY_ENUM) };
enum Kdl06Keys { KDL06_KEYS(VSK_KEY_ENUM) };
enum KdltwKeys { KDLTW_KEYS(VSK_KEY_ENUM) };
enum Kdw50Keys { KDW50_KEYS(VSK_KEY_ENUM) };
enum Qzs90Keys { QZS90_KEYS(VSK_KEY_ENUM) };
#undef VSK_KEY_ENUM

// Pastes prefix and name into one inline constexpr KeyId holding the table number and the key
// number. For example, R06_VESKDATUMKEY becomes {TABLE_KDL06, R06_VESKDATUMKEY_NO}, that is {5,
// 3}.
#define VSK_KEY_ID(tableNo, prefix, name) inline constexpr vsk::KeyId prefix##_##name{tableNo, prefix##_##name##_NO};
// K passes no table number, so each table has its own adapter that drops text, flags and
// components and supplies its TABLE_ value.
#define VSK_KEYID_KDL01(prefix, name, text, flags, components) VSK_KEY_ID(TABLE_KDL01, prefix, name)
#define VSK_KEYID_KDL03(prefix, name, text, flags, components) VSK_KEY_ID(TABLE_KDL03, prefix, name)
#define VSK_KEYID_KDL04(prefix, name, text, flags, components) VSK_KEY_ID(TABLE_KDL04, prefix, name)
#define VSK_KEYID_KDL05(prefix, name, text, flags, components) VSK_KEY_ID(TABLE_KDL05, prefix, name)
#define VSK_KEYID_KDL06(prefix, name, text, flags, components) VSK_KEY_ID(TABLE_KDL06, prefix, name)
#define VSK_KEYID_KDLTW(prefix, name, text, flags, components) VSK_KEY_ID(TABLE_KDLTW, prefix, name)
#define VSK_KEYID_KDW50(prefix, name, text, flags, components) VSK_KEY_ID(TABLE_KDW50, prefix, name)
#define VSK_KEYID_QZS90(prefix, name, text, flags, components) VSK_KEY_ID(TABLE_QZS90, prefix, name)
// One expansion per keyed table; KDLA has no K list, so it has no key constants.
KDL01_KEYS(VSK_KEYID_KDL01)
KDL03_KEYS(VSK_KEYID_KDL03)
KDL04_KEYS(VSK_KEYID_KDL04)
KDL05_KEYS(VSK_KEYID_KDL05)
KDL06_KEYS(VSK_KEYID_KDL06)
KDLTW_KEYS(VSK_KEYID_KDLTW)
KDW50_KEYS(VSK_KEYID_KDW50)
QZS90_KEYS(VSK_KEYID_QZS90)

// The table definitions (built on first use, read-only afterwards).
const vsk::TableDef &KDL01_DEF();
const vsk::TableDef &KDL03_DEF();
const vsk::TableDef &KDL04_DEF();
const vsk::TableDef &KDL05_DEF();
const vsk::TableDef &KDL06_DEF();
// KDLA_DEF is the one definition built by hand rather than by VSK_DEFINE_TABLE: it has no fields
// or keys, and its recordSize comes from KdlaRecord::size.
const vsk::TableDef &KDLA_DEF();
const vsk::TableDef &KDLTW_DEF();
const vsk::TableDef &KDW50_DEF();
const vsk::TableDef &QZS90_DEF();

// Every table of the dictionary, in the dictionary's order.
std::vector<const vsk::TableDef *> kdlDictionary();
// A table by its label or mixed-case label ("KDL06", "Kdl06"); nullptr when unknown.
const vsk::TableDef *kdlTable(const QString &label);
