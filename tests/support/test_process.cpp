#include "support/test_process.h"

#include "support/throwaway_storage.h"
#include "utils/logging/fatal_signal_trace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolvik::test {

TestProcess::TestProcess(int& argc, char** argv)
    : home_(QDir::tempPath() + QStringLiteral("/tolvik-test-XXXXXX"))
{
    ::testing::InitGoogleTest(&argc, argv);
    // A crash on a loaded CI machine leaves its stack in the log.
    traceFatalSignals();
    if (!home_.isValid())
        return;
    const QByteArray root = home_.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    // The private cache would make GStreamer scan its plug-ins again in every program and shard.
    shareGstreamerRegistry();
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(home_.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home_.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Offscreen unless a program on a real display asks for its platform (TOLVIK_TEST_PLATFORM).
    const QByteArray platform = qgetenv("TOLVIK_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    useTestFonts();
    // No test starts the editor's web engine unless it asks for it (its own program does).
    if (!qEnvironmentVariableIsSet("TOLVIK_WEB_EDITOR"))
        qputenv("TOLVIK_WEB_EDITOR", "off");
    // The databases go with the private folders: their commits need not reach the disk.
    skipDatabaseFlushes();
    // No session bus in tests: a keychain must answer "unavailable", never hang.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/runtime/no-bus");
}

// The project's fontconfig (support/fonts.conf, copied beside the test programs): the same fonts,
// hinting and antialiasing on every machine, so figures read from fonts are the same everywhere.
// TOLVIK_TEST_FONTCONFIG names another configuration, or "machine" for the machine's own.
void TestProcess::useTestFonts()
{
    const QString chosen = qEnvironmentVariable("TOLVIK_TEST_FONTCONFIG");
    if (chosen == QLatin1String("machine"))
        return;
    QString file = chosen;
    if (file.isEmpty()) {
        const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        file = program.dir().filePath(QStringLiteral("fonts.conf"));
        // Programs in a folder below the tests' own (none today) look one up.
        if (!QFileInfo::exists(file))
            file = program.dir().filePath(QStringLiteral("../fonts.conf"));
    }
    if (QFileInfo::exists(file))
        qputenv("FONTCONFIG_FILE", QFileInfo(file).absoluteFilePath().toLocal8Bit());
    else
        qWarning("test fonts: no %s; the machine's fontconfig stands in", qPrintable(file));
}

void TestProcess::nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("tolvik-tests"));
    QCoreApplication::setOrganizationName(QStringLiteral("tolvik"));
}

} // namespace tolvik::test
