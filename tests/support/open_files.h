#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace tolvik::test {

// The files this process holds open whose path begins with `prefix` (a database file shows with
// its -wal and -shm), sorted, read from /proc/self/fd.
inline QStringList openFilesUnder(const QString& prefix)
{
    QStringList open;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.absoluteFilePath(fd)).symLinkTarget();
        if (target.startsWith(prefix))
            open << target;
    }
    open.sort();
    return open;
}

} // namespace tolvik::test
