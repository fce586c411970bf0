#pragma once
// Record reflection: a record's fields visited by position, their values read and written as text.

#include "storage/dictionary.h"

namespace vsk {

class RecordRef {
public:
    RecordRef(const TableDef &def, void *record) : m_def(&def), m_record(record) {}

    const TableDef &def() const { return *m_def; }
    void *data() const { return m_record; }
    int fieldCount() const { return int(m_def->fields.size()); }
    const FieldDef &field(int i) const { return m_def->fields[size_t(i)]; }

    // The value as plain text: numbers in decimal, decimals with their scale, strings as held.
    QString text(int i) const;
    // Sets a field from text; false (and the field unchanged) when the text is no value of the
    // field's type or is out of its range.
    bool setText(int i, const QString &text);
    // True when every field holds a value its type can store (decimals within their digits).
    bool valid(int *badField = nullptr) const;
    void clear() { clearRecord(*m_def, m_record); }

private:
    const TableDef *m_def;
    void *m_record;
};

} // namespace vsk
