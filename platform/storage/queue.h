#pragma once
// Queues: typed lists of rows in memory, each row a record whose fields the reflection visits by
// position. A queue has a row buffer (its fields, as the runtime's queues have) and the rows;
// get, put and add move a row between the two. QueueBase is what generic code (viewers,
// importers, exporters) sees; Queue<Rec> is the typed list.
//
// A queue's record type is declared like a table's, once, with an X-macro:
//
//   #define NAMEQ_FIELDS(F) F(NO, int32_t, "No", "@n6", "") F(NAME, Str<30>, "Name", "@s30", "")
//   VSK_QUEUE(NameRow, "NQ", NAMEQ_FIELDS)      // struct NameRow with NO, NAME and definition()
//   vsk::Queue<NameRow> names;

#include "storage/record.h"

#include <utility>
#include <vector>

namespace vsk {

class QueueBase {
public:
    explicit QueueBase(const TableDef &def) : m_def(&def) {}
    virtual ~QueueBase() = default;
    QueueBase(const QueueBase &) = delete;
    QueueBase &operator=(const QueueBase &) = delete;

    const TableDef &def() const { return *m_def; }
    virtual qsizetype count() const = 0;
    bool isEmpty() const { return count() == 0; }

    // The row buffer.
    virtual void *buffer() = 0;
    RecordRef current() { return RecordRef(*m_def, buffer()); }
    void clearBuffer() { clearRecord(*m_def, buffer()); }

    // Rows are counted from 0.
    virtual void *rowData(qsizetype index) = 0;
    RecordRef row(qsizetype index) { return RecordRef(*m_def, rowData(index)); }
    virtual void get(qsizetype index) = 0;    // the row into the buffer
    virtual void put(qsizetype index) = 0;    // the buffer into the row
    virtual void add() = 0;                   // a copy of the buffer as the last row
    virtual void insert(qsizetype index) = 0; // a copy of the buffer before row `index`
    virtual void remove(qsizetype index) = 0;
    virtual void free() = 0;                  // every row removed

private:
    const TableDef *m_def;
};

template <class Rec>
class Queue : public QueueBase {
public:
    Queue() : QueueBase(Rec::definition()) {}
    explicit Queue(const TableDef &def) : QueueBase(def) {}

    Rec rec; // the row buffer

    qsizetype count() const override { return qsizetype(m_rows.size()); }
    void *buffer() override { return &rec; }
    void *rowData(qsizetype index) override { return &m_rows[size_t(index)]; }
    void get(qsizetype index) override { rec = m_rows[size_t(index)]; }
    void put(qsizetype index) override { m_rows[size_t(index)] = rec; }
    void add() override { m_rows.push_back(rec); }
    void insert(qsizetype index) override { m_rows.insert(m_rows.begin() + index, rec); }
    void remove(qsizetype index) override { m_rows.erase(m_rows.begin() + index); }
    void free() override { m_rows.clear(); }

    void add(const Rec &r) { m_rows.push_back(r); }
    Rec &operator[](qsizetype index) { return m_rows[size_t(index)]; }
    const Rec &operator[](qsizetype index) const { return m_rows[size_t(index)]; }
    const std::vector<Rec> &rows() const { return m_rows; }
    auto begin() { return m_rows.begin(); }
    auto end() { return m_rows.end(); }
    auto begin() const { return m_rows.begin(); }
    auto end() const { return m_rows.end(); }

private:
    std::vector<Rec> m_rows;
};

} // namespace vsk

// Declares a queue's record struct with its fields and a static definition() (label = the
// struct's name, the given prefix).
#define VSK_QUEUE(Rec, prefixText, FIELDS)                                                \
    struct Rec {                                                                           \
        FIELDS(VSK_MEMBER)                                                                 \
        static const vsk::TableDef &definition()                                           \
        {                                                                                  \
            static const vsk::TableDef table = [] {                                        \
                using RecordType = Rec;                                                    \
                vsk::TableDef def;                                                         \
                def.label = QStringLiteral(#Rec);                                          \
                def.prefix = QStringLiteral(prefixText);                                   \
                FIELDS(VSK_FIELDDEF)                                                       \
                def.structSize = sizeof(Rec);                                              \
                def.clear = [](void *r) { *static_cast<Rec *>(r) = Rec(); };               \
                return def;                                                                \
            }();                                                                           \
            return table;                                                                  \
        }                                                                                  \
    };
