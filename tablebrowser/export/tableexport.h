#pragma once
// The export of a browse's rows as CSV, XML or JSON, apart from its window: which fields are
// written and how, the three writers fed one record at a time, and the run that streams the
// browse's rows (its order, range or filtered positions) from a connection of its own into a
// temporary file that replaces the chosen one only when everything was written.

#include "browsedata/browserow.h"
#include "browsedata/keyreader.h"
#include "browsedata/snapshotreader.h"
#include "tablebrowser/core/browsequeues.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QSaveFile;
namespace vsk {
class WorkerRun;
}

enum class ExportFormat : uint8_t { Csv = 1, Xml = 2, Json = 3 };

// One field written, in the order of the record.
struct ExportField {
    int field = 0;      // in the table's declaration
    QString name;       // the column's export name, without trailing blanks
    bool text = false;  // written as a text value
    QString picture;    // when set, the value is written as this picture shows it (as text)
};

// The fields of the record that are written: not groups, not fields over other fields, not
// hidden columns. With `formatted`, the columns tagged for formatting go through their picture.
std::vector<ExportField> exportFields(const RecordFieldQ &recordFields, const ColumnNameQ &columns,
                                      const vsk::TableDef &def, bool formatted);

// Receives the output in pieces and writes it on in large blocks; the first failure sticks.
class ExportSink {
public:
    virtual ~ExportSink() = default;
    virtual bool write(const char *data, qint64 size) = 0;
};

// One writer per format: begin, one call per record, end. Values of a record come as cells in
// the table's field order.
class ExportWriter {
public:
    ExportWriter(const vsk::TableDef &def, std::vector<ExportField> fields, ExportSink &sink);
    virtual ~ExportWriter() = default;
    virtual bool begin() = 0;
    virtual bool record(const std::vector<vsk::BrowseCell> &cells) = 0;
    virtual bool end() = 0;
    // Values written without characters their format cannot hold (XML's control characters).
    virtual qint64 valuesCut() const { return 0; }
    bool flush();

    static std::unique_ptr<ExportWriter> make(ExportFormat format, const vsk::TableDef &def,
                                              std::vector<ExportField> fields, ExportSink &sink,
                                              const QString &rootName, const QString &separator, bool header);
    void setBlockSize(qint64 bytes)
    {
        m_blockSize = bytes;
        m_out.reserve(size_t(std::min<qint64>(bytes, 64 << 20)) + 65536);
    }

protected:
    // A field's value as text (formatted when it has a picture), without trailing blanks.
    QString valueText(const ExportField &f, const vsk::BrowseCell &cell) const;
    // Plain field i's value is zero (XML and JSON leave it out).
    bool isZero(size_t i, const vsk::BrowseCell &cell) const
    {
        switch (m_types[i]) {
        case vsk::FieldType::String: return cell.s.trimmed().isEmpty();
        case vsk::FieldType::Real: return cell.d == 0;
        default: return cell.i == 0;
        }
    }
    // Sends what is gathered once it is large; always at a record's end when `force`.
    bool spill(bool force = false);

    const vsk::TableDef &m_def;
    std::vector<ExportField> m_fields;
    ExportSink &m_sink;
    std::vector<vsk::FieldType> m_types; // per written field
    std::vector<int> m_scales;
    std::string m_out;
    qint64 m_blockSize = 10000000;
};

// What an export reads: the browse's rows in its order (within its key range, when it is held
// to one), or the positions of its filtered or sorted list, in that list's order.
struct ExportSource {
    QString tablePath;                    // the table file, absolute
    const vsk::TableDef *def = nullptr;
    std::vector<vsk::OrderColumn> order;
    std::vector<vsk::BrowseCell> lower;   // key range (empty: none)
    std::vector<vsk::BrowseCell> upper;
    std::shared_ptr<vsk::RowSnapshot> snapshot; // when set: these positions, read one by one
};

struct ExportRequest {
    ExportFormat format = ExportFormat::Csv;
    QString fileName;     // absolute
    QString rootName;     // the table's label (XML root, JSON object)
    QString separator;    // CSV, without trailing blanks
    bool header = true;   // CSV header line
    std::vector<ExportField> fields;
    ExportSource source;
    qint64 blockSize = 10000000; // bytes gathered before each write
};

struct ExportOutcome {
    enum Kind { Done, Stopped, CreateFailed, WriteFailed, ReadFailed } kind = Done;
    qint64 records = 0;
    qint64 valuesCut = 0; // values that lost characters the format cannot hold
    QString error;
};

// Runs the export (on a worker: `run` gives progress and Stop; may be null). The file is
// written under a temporary name and takes the chosen name only when complete; a stop or a
// failure leaves an existing file as it was.
ExportOutcome runExport(const ExportRequest &request, vsk::WorkerRun *run);

// Hours, minutes and seconds: "01:02:03".
QString elapsedText(qint64 milliseconds);
