#pragma once
// The number of a process that has ended, and the work names it would have left: for tests of
// what the next open or start puts right after a process was killed.

#include "storage/scratch.h"

#include <QCoreApplication>
#include <QString>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    EXPECT_GT(child, 0);
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return child;
}

// vsk::workPrefix(kind) as the process `pid` made it.
inline QString workPrefixOf(pid_t pid, const QString &kind)
{
    return vsk::workPrefix(kind).replace(QStringLiteral("-%1-").arg(QCoreApplication::applicationPid()),
                                         QStringLiteral("-%1-").arg(pid));
}
