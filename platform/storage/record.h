#pragma once
// Record reflection: a record's fields visited by position, their values read and written as text.

#include "storage/dictionary.h"

namespace vsk {

// A field's value apart from any record: integers, dates and decimals (scaled units) in i,
// reals in d, texts in s.
struct FieldCell {
    qint64 i = 0;
    double d = 0;
    QString s;
    static FieldCell number(qint64 value) { FieldCell c; c.i = value; return c; }
    static FieldCell text(const QString &value) { FieldCell c; c.s = value; return c; }
    friend bool operator==(const FieldCell &a, const FieldCell &b) { return a.i == b.i && a.d == b.d && a.s == b.s; }
};

// One field of a record as a cell, and a cell into the field.
FieldCell readFieldCell(const FieldDef &field, const void *record);
void writeFieldCell(const FieldDef &field, const FieldCell &cell, void *record);

class RecordRef {
public:
    RecordRef(const TableDef &def, void *record) : m_def(&def), m_record(record) {}

    const TableDef &def() const { return *m_def; }
    void *data() const { return m_record; }
    int fieldCount() const { return int(m_def->fields.size()); }
    const FieldDef &field(int i) const { return m_def->fields[size_t(i)]; }

    // The field's name as the reflection gives it: "PRE:Label" (the label, else the name),
    // without a prefix when the record has none.
    QString name(int i) const;

    // The value as plain text: numbers in decimal, decimals with their scale, strings as held,
    // a queue reference as the number of rows of that queue, a group as empty text. `element`
    // picks an element of an array field (0 for the first).
    QString text(int i, int element = 0) const;
    // Sets a field from text; false (and the field unchanged) when the text is no value of the
    // field's type or is out of its range. Groups and queue references take no text.
    bool setText(int i, const QString &text, int element = 0);
    // The queue a queue reference field points to; nullptr for any other field.
    QueueBase *queueRef(int i) const;
    // True when every field holds a value its type can store (decimals within their digits).
    bool valid(int *badField = nullptr) const;
    void clear() { clearRecord(*m_def, m_record); }

    // The whole record as one fixed-width text, the record's bytes as a line-based file sees
    // them: every element of every field with a value, strings padded to their size, numbers
    // right-aligned in the width of their type. setWholeText reads the same layout back (a
    // short text leaves the fields it does not reach cleared).
    QString wholeText() const;
    void setWholeText(const QString &text);
    static int width(const FieldDef &field); // characters of one element in the whole text

    // Copies field `from` of `source` into field `to` of this record: directly when both have
    // the same type, else through text. False when the value does not fit.
    bool copyField(int to, const RecordRef &source, int from);

private:
    void *element(int i, int e) const;

    const TableDef *m_def;
    void *m_record;
};

} // namespace vsk
