#include "platform/linux/screen_cast_portal.h"

#include "support/fakes/fake_screen_cast_portal.h"
#include "support/fakes/stub_notification_server.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSet>
#include <QTimer>

#include <unistd.h>

#include <map>

namespace tolvik {

namespace {

struct ScreenCastPortalTest : ::testing::Test
{
    test::PrivateBus bus;
    std::unique_ptr<FakeScreenCastPortal> portal;
    QString portalName;
    QStringList names;

    void SetUp() override
    {
        if (bus.address.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        registerFakeScreenCastTypes();
    }
    void TearDown() override
    {
        portal.reset();
        for (const QString& name : names)
            QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection connect(const QString& name)
    {
        names << name;
        return bus.connect(name);
    }
    void servePortal(const QString& name)
    {
        portalName = name;
        QDBusConnection connection = connect(name);
        portal = std::make_unique<FakeScreenCastPortal>(connection);
        ASSERT_TRUE(connection.registerObject(QString::fromLatin1(DesktopScreenCast::kPath), portal.get(),
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(QString::fromLatin1(DesktopScreenCast::kService)));
    }
    QStringList methods() const
    {
        QStringList out;
        for (const auto& call : portal->called)
            out << call.method;
        return out;
    }
};

TEST(ScreenCastPortalPaths, RequestPathsFollowTheSendersUniqueName)
{
    EXPECT_EQ(DesktopScreenCast::requestPath(QStringLiteral(":1.42"), QStringLiteral("t7")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/t7"));
    EXPECT_EQ(DesktopScreenCast::requestPath(QStringLiteral(":12.3.4"), QStringLiteral("a")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/12_3_4/a"));
}

TEST_F(ScreenCastPortalTest, ASessionRunsCreateSelectStartAndOpensTheRemoteOfTheFirstStream)
{
    servePortal(QStringLiteral("portal-1"));
    DesktopScreenCast cast(connect(QStringLiteral("client-1")));
    const ScreenCastPick pick = test::waitForTask(cast.pick());

    ASSERT_EQ(pick.outcome, ScreenCastPick::Outcome::started);
    EXPECT_EQ(methods(), (QStringList{"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}));
    EXPECT_EQ(pick.sessionHandle, portal->sessionPath);
    for (qsizetype i = 1; i < portal->called.size(); ++i)
        EXPECT_EQ(portal->called[i].session, portal->sessionPath) << portal->called[i].method.toStdString();
    // Every request has a token of its own, so each Response is heard on its own path.
    QSet<QString> tokens;
    for (const auto& call : portal->called)
        if (call.options.contains(QStringLiteral("handle_token")))
            tokens.insert(call.options.value(QStringLiteral("handle_token")).toString());
    EXPECT_EQ(tokens.size(), 3);
    const QVariantMap& select = portal->called[1].options;
    EXPECT_EQ(select.value(QStringLiteral("types")).toUInt(), 3u); // monitors and windows
    EXPECT_FALSE(select.value(QStringLiteral("multiple")).toBool());

    EXPECT_EQ(pick.stream.node, 42u);
    EXPECT_EQ(pick.stream.size, QSize(1280, 720));
    // The fd we hold reads what the portal's end writes: the same remote, not a number copied.
    ASSERT_TRUE(pick.stream.remote.isValid());
    ASSERT_EQ(::write(portal->writeEnd(), "pw", 2), 2);
    char read[2] = {};
    ASSERT_EQ(::read(pick.stream.remote.fileDescriptor(), read, 2), 2);
    EXPECT_EQ(QByteArray(read, 2), "pw");

    EXPECT_EQ(portal->session.closes, 0);
    cast.close(pick.sessionHandle);
    ASSERT_TRUE(test::pumpUntil([&] { return portal->session.closes == 1; }));
}

TEST_F(ScreenCastPortalTest, ACancelledOrRefusedDialogStartsNothingAndClosesTheSession)
{
    struct Case
    {
        const char* method;
        uint code;
        ScreenCastPick::Outcome outcome;
        QStringList asked;
        bool sessionMade;
    };
    const QList<Case> cases{
        {"Start", 1, ScreenCastPick::Outcome::cancelled, {"CreateSession", "SelectSources", "Start"}, true},
        {"Start", 2, ScreenCastPick::Outcome::refused, {"CreateSession", "SelectSources", "Start"}, true},
        {"SelectSources", 1, ScreenCastPick::Outcome::cancelled, {"CreateSession", "SelectSources"}, true},
        {"CreateSession", 2, ScreenCastPick::Outcome::refused, {"CreateSession"}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " answers " + std::to_string(c.code));
        ++n;
        servePortal(QStringLiteral("portal-case-%1").arg(n));
        portal->codes[QString::fromLatin1(c.method)] = c.code;
        DesktopScreenCast cast(connect(QStringLiteral("client-case-%1").arg(n)));
        const ScreenCastPick pick = test::waitForTask(cast.pick());
        EXPECT_EQ(pick.outcome, c.outcome);
        EXPECT_FALSE(pick.stream.remote.isValid());
        EXPECT_TRUE(pick.sessionHandle.isEmpty());
        EXPECT_EQ(methods(), c.asked);
        if (c.sessionMade)
            EXPECT_TRUE(test::pumpUntil([&] { return portal->session.closes == 1; }));
        QDBusConnection(portalName).unregisterService(QString::fromLatin1(DesktopScreenCast::kService));
        portal.reset();
    }
}

TEST_F(ScreenCastPortalTest, StreamsOfAnotherShapeAreAFailureAndTheSessionCloses)
{
    servePortal(QStringLiteral("portal-odd"));
    portal->malformedStreams = true;
    DesktopScreenCast cast(connect(QStringLiteral("client-odd")));
    EXPECT_THROW(test::waitForTask(cast.pick()), std::runtime_error);
    EXPECT_EQ(methods(), (QStringList{"CreateSession", "SelectSources", "Start"}));
    EXPECT_TRUE(test::pumpUntil([&] { return portal->session.closes == 1; }));
}

TEST_F(ScreenCastPortalTest, NoPortalOnTheBusIsAFailureNotACancel)
{
    DesktopScreenCast cast(connect(QStringLiteral("client-alone")));
    EXPECT_THROW(test::waitForTask(cast.pick()), std::runtime_error);
}

} // namespace
} // namespace tolvik

