#pragma once
// A context ready for a report's work: its own work table in memory and the tables the fills
// read, opened as a parameter window opens them.

#include "datalib/threadcontext.h"
#include "support/datafolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

namespace fixture {

class ReportContext {
public:
    explicit ReportContext(const DataFolder &data);
    ~ReportContext();
    ThreadContext &operator*() { return *m_ctx; }
    ThreadContext *operator->() { return m_ctx.get(); }

    // The work row of `key` (W50:DAG or W50:JAAR), read from the work table.
    Kdw50Record rowByDay(int day);
    Kdw50Record rowByYear(int year);

private:
    std::unique_ptr<ThreadContext> m_ctx;
};

// Place 1, "Home Farm", with its point 1, "Gauge A": where most tests' readings fall.
void addHomeFarm(DataFolder &data);

// Each procedure of `names` is registered in `procedures` and starts, as the frame starts it, a
// parameter window that goes when it is closed.
void expectParameterWindows(const DataFolder &data,
                            const std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures,
                            std::initializer_list<const char *> names);

// Adds the periods (number, description) to the current folder's periods table.
void addPeriods(const std::vector<std::pair<int, QString>> &periods);

// Lets a window's queued work (a field selected as it opens) run.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Types `text` into `field` and leaves it, as a user accepts a field.
inline void enter(QLineEdit *field, const QString &text)
{
    field->setText(text);
    Q_EMIT field->editingFinished();
}

// A column of a work row, 1 to 12, as text with 2 decimals ("0.00" when empty).
QString cell(const Kdw50Record &row, int column);

} // namespace fixture
