#pragma once
// A data folder of its own for each test, with the tables filled from values in the test.

#include "messages/messages.h"
#include "datalib/threadcontext.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace fixture {

class DataFolder {
public:
    DataFolder();
    ~DataFolder();
    QString path() const { return m_dir.path(); }
    std::unique_ptr<ThreadContext> context() const;

    void addPlace(quint16 no, const QString &name);
    void addPoint(quint16 no, const QString &name, quint16 place);
    void addType(quint16 no, const QString &name);
    // A reading of `thousandths` of a millimetre on the given day.
    void addReading(qint32 tranNo, quint16 place, quint16 point, int year, int month, int day, qint64 thousandths,
                    quint16 type = 0);

private:
    QTemporaryDir m_dir;
    QString m_previous;
    std::unique_ptr<ThreadContext> m_writer;
};

} // namespace fixture
