#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tolvik::test {

// A small file system of its own, with no root: a size-limited tmpfs mounted in a private user
// and mount namespace that a child process holds, reached from here through the child's
// /proc/<pid>/root. Writes past its size fail with a real ENOSPC. Where unprivileged namespaces
// are not allowed it is not ready and why() says so.
//
// Not for SQLite: it resolves the /proc link to this process's own view of the folder, off the
// small disk. FullDisk stands in for a full disk there.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (!_mountPoint.isValid()) {
            _why = QStringLiteral("no temporary folder");
            return;
        }
        _holder = std::make_unique<QProcess>();
        // The child mounts over the folder in its own namespace and waits on its input; this
        // process's view of the folder stays as it was.
        _holder->start(QStringLiteral("unshare"),
                       {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                        QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount -t tmpfs -o size=%1 none \"$0\" && echo ready && exec cat").arg(bytes),
                        _mountPoint.path()});
        if (!_holder->waitForStarted(10000)) {
            _why = QStringLiteral("unshare did not start");
            return;
        }
        QByteArray said;
        while (!said.contains("ready\n") && _holder->state() == QProcess::Running && _holder->waitForReadyRead(10000))
            said += _holder->readAllStandardOutput();
        if (!said.contains("ready\n")) {
            _why = QStringLiteral("no private mount: ") + QString::fromLocal8Bit(_holder->readAllStandardError()).trimmed();
            return;
        }
        _root = QStringLiteral("/proc/%1/root%2").arg(_holder->processId()).arg(_mountPoint.path());
    }
    ~SmallDisk()
    {
        if (!_holder || _holder->state() == QProcess::NotRunning)
            return;
        // Its input closed, the holder ends and its mount with it.
        _holder->closeWriteChannel();
        if (!_holder->waitForFinished(5000)) {
            _holder->kill();
            _holder->waitForFinished(5000);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isReady() const { return !_root.isEmpty(); }
    QString why() const { return _why; }
    // A folder on the small disk.
    QString root() const { return _root; }

    // Takes every free byte; true once a write has failed for want of space.
    bool fill()
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray chunk(4096, 'x');
        while (filler.write(chunk) == chunk.size()) {
        }
        // Down to the last bytes a page leaves, so no new file has room either.
        while (filler.write("x", 1) == 1) {
        }
        return filler.error() != QFileDevice::NoError;
    }
    // Gives back what fill() took.
    bool free() { return QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return _root + QStringLiteral("/.filler"); }

    QTemporaryDir _mountPoint;
    std::unique_ptr<QProcess> _holder;
    QString _root;
    QString _why;
};

} // namespace tolvik::test
