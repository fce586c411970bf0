#pragma once
// The declaration of a table: fields, keys and labels. A table is declared once (see
// VSK_TABLE_FIELDS below); the SQL schema, the binding of its record struct and the record
// reflection all come from that one declaration.

#include "storage/values.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vsk {

enum class FieldType { Byte, Short, UShort, Long, ULong, Real, String, Decimal, Group };

const char *typeName(FieldType type); // "BYTE", "STRING", ...

struct FieldDef {
    QString name;        // "VESKDATUM"
    QString label;       // "VeskDatum", as the dictionary shows it
    FieldType type = FieldType::Long;
    int size = 0;        // characters of a string; bytes of a number (a decimal's packed size)
    int digits = 0;      // decimals: total digits
    int scale = 0;       // decimals: digits after the point
    int dims = 1;        // elements of an array field
    int stride = 0;      // bytes from one element of an array field to the next
    bool isGroup = false;
    bool isQueueRef = false; // holds a QueueRef: a reference to another queue (queues only)
    QString picture;     // "@n6", "@d6", "@s25"
    QString description;
    void *(*address)(void *record) = nullptr;

    bool isDate() const { return picture.startsWith(QLatin1String("@d"), Qt::CaseInsensitive); }
    bool isText() const { return type == FieldType::String; }
};

// The largest value a numeric field holds (0 for other fields).
qint64 fieldMaximum(const FieldDef &f);

struct KeyDef {
    QString name;        // "VESKDATUMKEY"
    QString text;        // "R06:VeskDatumKey": the name in messages
    std::vector<int> fields;
    bool unique = false;
    bool primary = false;
    bool noCase = true;
    bool autoNumber = false;
};

enum KeyFlag : unsigned {
    KEY_DUP = 0,
    KEY_UNIQUE = 1,
    KEY_PRIMARY = 2 | 1,
    KEY_NOCASE = 4,
    KEY_CASE = 0,
    KEY_AUTO = 8,
};

// An index beside a key that holds the key's columns followed by further fields, so that a read
// of a key range that needs only those fields (readRange) is answered from the index alone and
// never visits the rows, which may lie scattered over the whole file. An aid to reads, not part
// of the layout: a file without it reads the same, only slower.
struct CoveringIndex {
    int key = -1;
    std::vector<int> fields;
};

struct TableDef {
    int id = 0;             // the dictionary's number of the table
    QString label;          // "KDL06"
    QString prefix;         // "R06"
    QString description;    // "Vesk metings"
    QString mixedLabel;     // "Kdl06"
    int recordSize = 0;     // the record's size in bytes as the dictionary gives it
    int version = 1;        // structure version
    std::vector<FieldDef> fields;
    std::vector<KeyDef> keys;
    std::vector<CoveringIndex> coveringIndexes;
    // Labels of the tables that may share this table's file (the language file's tables). A
    // file holding any other table is never given this one.
    QStringList fileMates;
    // Labels of the tables of this table's data set (this one's may be among them): while a file
    // of one of the others holds a record, a missing file of this table is not made anew.
    QStringList setMates;
    size_t structSize = 0;
    void (*clear)(void *record) = nullptr;

    int fieldIndex(const QString &name) const;  // by name or label, without regard to case; -1
    int keyIndex(const QString &name) const;    // by name or text; -1
    // A text that changes whenever fields or keys change: files of another layout are refused.
    QString layoutSignature() const;
};

// Identifies one key of one table; constexpr, so keys are plain constants.
struct KeyId {
    int table;
    int index;
};

// ---------------------------------------------------------------------------------------------
// Declaration helpers.

template <class T>
struct FieldTraits;
template <> struct FieldTraits<uint8_t> { static constexpr FieldType type = FieldType::Byte; static constexpr int size = 1; };
template <> struct FieldTraits<int16_t> { static constexpr FieldType type = FieldType::Short; static constexpr int size = 2; };
template <> struct FieldTraits<uint16_t> { static constexpr FieldType type = FieldType::UShort; static constexpr int size = 2; };
template <> struct FieldTraits<int32_t> { static constexpr FieldType type = FieldType::Long; static constexpr int size = 4; };
template <> struct FieldTraits<uint32_t> { static constexpr FieldType type = FieldType::ULong; static constexpr int size = 4; };
template <> struct FieldTraits<double> { static constexpr FieldType type = FieldType::Real; static constexpr int size = 8; };
template <int N> struct FieldTraits<Str<N>> { static constexpr FieldType type = FieldType::String; static constexpr int size = N; };
template <int D, int S> struct FieldTraits<Dec<D, S>> {
    static constexpr FieldType type = FieldType::Decimal;
    static constexpr int size = D / 2 + 1; // packed bytes: 2b - 1 digits
};
// A reference to another queue reads as the number of rows of that queue.
template <> struct FieldTraits<QueueRef> { static constexpr FieldType type = FieldType::Long; static constexpr int size = 4; };

// An array member (`using Names = Str<20>[3]; F(NAMES, Names, ...)`) is one field of n dimensions.
template <class T>
struct ArrayTraits {
    using Element = T;
    static constexpr int dims = 1;
};
template <class T, std::size_t N>
struct ArrayTraits<T[N]> {
    using Element = T;
    static constexpr int dims = int(N);
};

template <class Rec, class T, T Rec::*Member>
FieldDef makeField(const char *name, const char *label, const char *picture, const char *description)
{
    using E = typename ArrayTraits<T>::Element;
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.label = QString::fromLatin1(label);
    f.type = FieldTraits<E>::type;
    f.size = FieldTraits<E>::size;
    f.dims = ArrayTraits<T>::dims;
    f.stride = int(sizeof(E));
    f.isQueueRef = std::is_same_v<E, QueueRef>;
    if constexpr (FieldTraits<E>::type == FieldType::Decimal) {
        f.digits = E::digits;
        f.scale = E::scale;
    }
    f.picture = QString::fromLatin1(picture);
    f.description = QString::fromUtf8(description);
    f.address = [](void *r) -> void * { return &(static_cast<Rec *>(r)->*Member); };
    return f;
}

// A group field: a name over the fields that follow it. It holds no value of its own (its text
// is empty); its member fields are listed after it as fields of their own.
FieldDef makeGroup(const char *name, const char *label = nullptr);

// Adds a key whose components are given as field names separated by commas.
// A covering index beside the key named `key`, holding also the comma-separated `fields`.
void addCoveringIndex(TableDef &def, const char *key, const char *fields);
void addKey(TableDef &def, const char *name, const char *text, unsigned flags, const char *components);

// Clears every field of a record to zero or empty.
void clearRecord(const TableDef &def, void *record);

} // namespace vsk

// A table's fields are listed once in an X-macro:  #define KDL03_FIELDS(F) F(PLEKNO, uint16_t, ...)
// each entry being F(name, type, label, picture, description). These two macros turn the list
// into the record struct's members and into the field definitions.
#define VSK_MEMBER(name, type, label, picture, description) type name{};
#define VSK_FIELDDEF(name, type, label, picture, description) \
    def.fields.push_back(vsk::makeField<RecordType, type, &RecordType::name>(#name, label, picture, description));
