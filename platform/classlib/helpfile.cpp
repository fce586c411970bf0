/*
 * Keeps the process-wide help file path and help viewer behind one mutex. showHelpTopic copies the
 * viewer under the lock and calls it after releasing it, so the viewer can call helpFile or
 * setHelpViewer without blocking.
 */
#include "classlib/helpfile.h"

#include <mutex>

namespace vsk {

namespace {
std::mutex g_mutex;
QString g_helpFile;
HelpViewer g_viewer;
} // namespace

void setHelpFile(const QString &path)
{
    std::lock_guard l(g_mutex);
    g_helpFile = path;
}

QString helpFile()
{
    std::lock_guard l(g_mutex);
    return g_helpFile;
}

void setHelpViewer(HelpViewer viewer)
{
    std::lock_guard l(g_mutex);
    g_viewer = std::move(viewer);
}

bool showHelpTopic(QWidget *from, const QString &topic)
{
    HelpViewer viewer;
    {
        std::lock_guard l(g_mutex);
        viewer = g_viewer;
    }
    if (!viewer)
        return false;
    viewer(from, topic);
    return true;
}

} // namespace vsk
