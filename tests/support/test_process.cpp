#include "support/test_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace tolvik::test {

TestProcess::TestProcess(int& argc, char** argv)
    : home_(QDir::tempPath() + QStringLiteral("/tolvik-test-XXXXXX"))
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!home_.isValid())
        return;
    const QByteArray root = home_.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(home_.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home_.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test starts the editor's web engine unless it asks for it (its own program does).
    if (!qEnvironmentVariableIsSet("TOLVIK_WEB_EDITOR"))
        qputenv("TOLVIK_WEB_EDITOR", "off");
    // No session bus in tests: a keychain must answer "unavailable", never hang.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/runtime/no-bus");
}

void TestProcess::nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("tolvik-tests"));
    QCoreApplication::setOrganizationName(QStringLiteral("tolvik"));
}

} // namespace tolvik::test
