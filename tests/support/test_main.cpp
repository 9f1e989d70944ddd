// Test main shared by every test program: headless Qt, and private HOME and XDG
// folders so no test reads or writes the user's files.
#include "database/sqlite_db.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tolvik-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No session bus in tests: a keychain must answer "unavailable", never hang.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/runtime/no-bus");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvik-tests"));
    QApplication::setOrganizationName(QStringLiteral("tolvik"));
    const int result = RUN_ALL_TESTS();
    // Databases kept by the process's caches end before the application does.
    tolvik::SqliteDb::shutdownAll();
    return result;
}
