#include "fixture.h"

#include "datalib/queueviewer.h"
#include <QApplication>

#include "storage/dates.h"
#include "tablebrowser/browseanytable.h"
#include "tablebrowser/browsewindow.h"
#include "tablebrowser/tablebrowse.h"

#include <QDir>

namespace fixture {

DataFolder::DataFolder()
{
    m_previous = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    m_writer = std::make_unique<ThreadContext>();
    for (vsk::Table *t : {&m_writer->KDL03, &m_writer->KDL04, &m_writer->KDL05, &m_writer->KDL06})
        t->open();
}

DataFolder::~DataFolder()
{
    m_writer.reset();
    QDir::setCurrent(m_previous);
}

void DataFolder::done()
{
    for (vsk::Table *t : {&m_writer->KDL03, &m_writer->KDL04, &m_writer->KDL05, &m_writer->KDL06})
        t->close();
}

void DataFolder::addPlace(quint16 no, const QString &name)
{
    m_writer->R03 = {};
    m_writer->R03.PLEKNO = no;
    m_writer->R03.PLEKBESKRYWING = name;
    m_writer->KDL03.add();
}

void DataFolder::addPoint(quint16 no, const QString &name, quint16 place)
{
    m_writer->R04 = {};
    m_writer->R04.MEETPUNTNO = no;
    m_writer->R04.MEETPUNTBESKRYWING = name;
    m_writer->R04.PLEKNO = place;
    m_writer->KDL04.add();
}

void DataFolder::addReadings(int n)
{
    vsk::Connection &c = m_writer->connection();
    if (!c.logout(10, {&m_writer->KDL06}))
        return;
    const qint32 first = vsk::dayNumber(2000, 1, 1);
    for (int i = 1; i <= n; ++i) {
        m_writer->R06 = {};
        m_writer->R06.TRANNO = i;
        m_writer->R06.PLEKNO = quint16(i % 10 + 1);
        m_writer->R06.MEETPUNTNO = quint16(i % 100 + 1);
        m_writer->R06.VESKDATUM = first + i / 100;
        m_writer->R06.VESKLESING = vsk::Decimal(i % 997, 1);
        m_writer->KDL06.add();
    }
    c.commit();
}

BrowseWindow *topWindow(TableListState &state)
{
    auto &w = state.session().windows;
    return w.empty() ? nullptr : qobject_cast<BrowseWindow *>(w.back().data());
}

QString infoValue(TableBrowse &state, const QString &name)
{
    for (const INFOQTYPE &r : state.info().rows())
        if (r.INFONAME.str() == name)
            return r.INFOVALUE.str();
    return QStringLiteral("<none>");
}

std::vector<qint64> expectedReadings(int rows, const std::function<bool(int place, int point)> &pass)
{
    std::vector<qint64> out;
    for (int i = 1; i <= rows; ++i)
        if (pass(i % 10 + 1, i % 100 + 1))
            out.push_back(i);
    return out;
}

ViewerCloser::ViewerCloser() : m_timer(std::make_unique<QTimer>())
{
    m_timer->setInterval(5);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        if (auto *v = qobject_cast<QueueViewer *>(QApplication::activeModalWidget())) {
            titles << v->windowTitle();
            v->reject();
        }
    });
    m_timer->start();
}

ViewerCloser::~ViewerCloser() = default;

} // namespace fixture
