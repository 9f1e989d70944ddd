#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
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
// small disk. SmallDiskRun runs a test where SQLite sees one; FullDisk stands in for a full one.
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
    bool fill() { return fillFolder(_root); }
    // Gives back what fill() took.
    bool free() { return QFile::remove(fillerPath()); }

    // Takes every free byte of the file system holding `folder`, down to the last bytes a page
    // leaves, so no new file has room either; true once a write has failed for want of space.
    static bool fillFolder(const QString& folder)
    {
        QFile filler(folder + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        for (const int chunk : {4096, 512, 1}) {
            const QByteArray bytes(chunk, 'x');
            while (filler.write(bytes) == bytes.size()) {
            }
        }
        return filler.error() != QFileDevice::NoError;
    }

private:
    QString fillerPath() const { return _root + QStringLiteral("/.filler"); }

    QTemporaryDir _mountPoint;
    std::unique_ptr<QProcess> _holder;
    QString _root;
    QString _why;
};

// A small disk at a path every library sees as it is: the test program runs again, only the
// tests `filter` names, as a child in a private user and mount namespace with a tmpfs of `bytes`
// mounted over a folder of its own, which the child finds in folder(). Where unprivileged
// namespaces are not allowed it did not run and why() says so.
class SmallDiskRun
{
public:
    // The folder on the small disk when this process is that child; empty otherwise.
    static QString folder() { return qEnvironmentVariable("TOLVIK_TEST_SMALL_DISK"); }

    SmallDiskRun(qint64 bytes, const QString& filter)
    {
        QTemporaryDir mountPoint;
        if (!mountPoint.isValid()) {
            _why = QStringLiteral("no temporary folder");
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLVIK_TEST_SMALL_DISK"), mountPoint.path());
        // The child runs the one test its filter names, whichever shard of the run this one is.
        for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
            environment.remove(QString::fromLatin1(name));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                     QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount -t tmpfs -o size=%1 none \"$0\" || exit 77; exec \"$1\" --gtest_filter=\"$2\"")
                         .arg(bytes),
                     mountPoint.path(), QCoreApplication::applicationFilePath(), filter});
        if (!child.waitForStarted(10000)) {
            _why = QStringLiteral("unshare did not start");
            return;
        }
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished(5000);
            _output = QString::fromLocal8Bit(child.readAll());
            _ran = true;
            _exitCode = -1;
            return;
        }
        _output = QString::fromLocal8Bit(child.readAll());
        if (child.exitCode() == 77 || _output.startsWith(QLatin1String("unshare:"))) {
            _why = QStringLiteral("no private mount: ") + _output.trimmed();
            return;
        }
        _ran = true;
        _exitCode = child.exitCode();
    }

    bool ran() const { return _ran; }
    QString why() const { return _why; }
    // The child passed what it ran, and ran something.
    bool passed() const { return _ran && _exitCode == 0 && !_output.contains(QLatin1String("[  PASSED  ] 0 tests")); }
    QString output() const { return _output; }

private:
    bool _ran = false;
    int _exitCode = -1;
    QString _output;
    QString _why;
};

} // namespace tolvik::test
