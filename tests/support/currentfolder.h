#pragma once
// A temporary folder that is the current folder while it lives; the folder before it is the
// current one again afterwards. Tables and settings named without a folder land in it.

#include <QString>
#include <QTemporaryDir>

namespace fixture {

class CurrentFolder {
public:
    Q_DISABLE_COPY(CurrentFolder)
    CurrentFolder();
    ~CurrentFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace fixture
