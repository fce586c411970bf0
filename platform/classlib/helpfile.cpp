#include "classlib/helpfile.h"

#include <mutex>

namespace vsk {

namespace {
std::mutex g_mutex;
QString g_helpFile;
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

} // namespace vsk
