/*
 * Makes a fresh temporary folder the process's current folder for the object's life, then restores
 * the previous one.
 */
#include "currentfolder.h"

#include <QDir>

namespace fixture {

CurrentFolder::CurrentFolder() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

CurrentFolder::~CurrentFolder()
{
    QDir::setCurrent(m_previous);
}

} // namespace fixture
