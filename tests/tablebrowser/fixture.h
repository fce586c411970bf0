#pragma once
// A data folder of its own for each test (the current folder while it lives), with places,
// points and readings written from values in the test.

#include "messages/messages.h"
#include "datalib/threadcontext.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class BrowseWindow;
class TableListState;
class TableBrowse;

namespace fixture {

class DataFolder {
public:
    DataFolder();
    ~DataFolder();
    QString path() const { return m_dir.path(); }

    void addPlace(quint16 no, const QString &name);
    void addPoint(quint16 no, const QString &name, quint16 place);
    // `n` readings numbered from 1 in one transaction, spread over 10 places.
    void addReadings(int n);
    // Closes the writer's tables so that other contexts see everything.
    void done();

private:
    QTemporaryDir m_dir;
    QString m_previous;
    std::unique_ptr<ThreadContext> m_writer;
};

// The browse window opened last in the table list's session; nullptr when none is open.
BrowseWindow *topWindow(TableListState &state);

// The value of the browse's Info row `name`; "<none>" when it has no such row.
QString infoValue(TableBrowse &state, const QString &name);

// The numbers of the readings addReadings(rows) writes whose place and point `pass` accepts
// (reading i has place i % 10 + 1 and point i % 100 + 1), in number order.
std::vector<qint64> expectedReadings(int rows, const std::function<bool(int place, int point)> &pass);

// While it lives, every queue viewer that opens is closed at once and its title noted.
class ViewerCloser {
public:
    ViewerCloser();
    ~ViewerCloser();
    QStringList titles;

private:
    std::unique_ptr<QTimer> m_timer;
};

} // namespace fixture
