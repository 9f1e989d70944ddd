#include "support/test_process.h"

#include "services/http/http_transport.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>

namespace tolvik::test {

namespace {

// A request that never ends holds every later fixture that waits for requests
// to settle, so the test that left it is named where it happened.
class LeftRequestsReporter : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (HttpTransport::requestsInFlight() == 0 || !QCoreApplication::instance())
            return;
        if (pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 500))
            return;
        const QString names = HttpTransport::requestsInFlightNames().join(QStringLiteral(", "));
        if (reported_.contains(names))
            return;
        reported_.insert(names);
        qWarning("%s.%s left requests in flight: %s", info.test_suite_name(), info.name(), qPrintable(names));
    }

    QSet<QString> reported_;
};

} // namespace

TestProcess::TestProcess(int& argc, char** argv)
    : home_(QDir::tempPath() + QStringLiteral("/tolvik-test-XXXXXX"))
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftRequestsReporter);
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
    // No session bus in tests: a keychain must answer "unavailable", never hang.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/runtime/no-bus");
}

void TestProcess::nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("tolvik-tests"));
    QCoreApplication::setOrganizationName(QStringLiteral("tolvik"));
}

} // namespace tolvik::test
