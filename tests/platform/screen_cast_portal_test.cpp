#include "platform/linux/screen_cast_portal.h"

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

// The portal's stream list entry and its size, as the portal marshals them.
struct FakePortalStream
{
    uint node = 0;
    QVariantMap properties;
};
struct FakePortalSize
{
    int width = 0;
    int height = 0;
};
Q_DECLARE_METATYPE(FakePortalStream)
Q_DECLARE_METATYPE(FakePortalSize)

QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalStream& stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalStream& stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalSize& size)
{
    argument.beginStructure();
    argument << size.width << size.height;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalSize& size)
{
    argument.beginStructure();
    argument >> size.width >> size.height;
    argument.endStructure();
    return argument;
}

namespace tolvik {

// The session object a fake portal makes: records its Close.
class FakeScreenCastSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    int closes = 0;

public Q_SLOTS:
    void Close() { ++closes; }
};

// A stand-in org.freedesktop.portal.ScreenCast: answers each request through
// its Response signal with the code the test set for that method.
class FakeScreenCastPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")

public:
    explicit FakeScreenCastPortal(QDBusConnection bus) : _bus(std::move(bus))
    {
        if (::pipe(_pipe) != 0)
            _pipe[0] = _pipe[1] = -1;
    }
    ~FakeScreenCastPortal() override
    {
        for (int fd : _pipe)
            if (fd >= 0)
                ::close(fd);
    }

    struct Called
    {
        QString method;
        QString session; // empty for CreateSession
        QVariantMap options;
    };
    QList<Called> called;
    std::map<QString, uint> codes; // method -> Response code; 0 when unset
    bool malformedStreams = false;  // Start answers streams of another shape
    FakeScreenCastSession session;
    QString sessionPath;
    int writeEnd() const { return _pipe[1]; }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message)
    {
        called.append({QStringLiteral("CreateSession"), {}, options});
        sessionPath = DesktopScreenCast::requestPath(message.service(),
                                                     options.value(QStringLiteral("session_handle_token")).toString())
                          .replace(QLatin1String("/request/"), QLatin1String("/session/"));
        _bus.registerObject(sessionPath, &session, QDBusConnection::ExportAllSlots);
        return answer(QStringLiteral("CreateSession"), message, options,
                      {{QStringLiteral("session_handle"), sessionPath}});
    }
    QDBusObjectPath SelectSources(const QDBusObjectPath& handle, const QVariantMap& options,
                                  const QDBusMessage& message)
    {
        called.append({QStringLiteral("SelectSources"), handle.path(), options});
        return answer(QStringLiteral("SelectSources"), message, options, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath& handle, const QString& /*parentWindow*/, const QVariantMap& options,
                          const QDBusMessage& message)
    {
        called.append({QStringLiteral("Start"), handle.path(), options});
        FakePortalStream chosen;
        chosen.node = 42;
        chosen.properties.insert(QStringLiteral("size"), QVariant::fromValue(FakePortalSize{1280, 720}));
        FakePortalStream second;
        second.node = 77;
        if (malformedStreams)
            return answer(QStringLiteral("Start"), message, options,
                          {{QStringLiteral("streams"), QVariant::fromValue(QStringList{QStringLiteral("42")})}});
        return answer(QStringLiteral("Start"), message, options,
                      {{QStringLiteral("streams"), QVariant::fromValue(QList<FakePortalStream>{chosen, second})}});
    }
    QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath& handle, const QVariantMap& options)
    {
        called.append({QStringLiteral("OpenPipeWireRemote"), handle.path(), options});
        return QDBusUnixFileDescriptor(_pipe[0]);
    }

private:
    // The reply carries the request's path; its Response follows as a signal on it.
    QDBusObjectPath answer(const QString& method, const QDBusMessage& message, const QVariantMap& options,
                           QVariantMap results)
    {
        const QString path =
            DesktopScreenCast::requestPath(message.service(), options.value(QStringLiteral("handle_token")).toString());
        const uint code = codes.count(method) ? codes.at(method) : 0;
        QTimer::singleShot(0, this, [this, path, code, results] {
            QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            response << code << (code == 0 ? results : QVariantMap());
            _bus.send(response);
        });
        return QDBusObjectPath(path);
    }

    QDBusConnection _bus;
    int _pipe[2] = {-1, -1};
};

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
        qDBusRegisterMetaType<FakePortalStream>();
        qDBusRegisterMetaType<FakePortalSize>();
        qDBusRegisterMetaType<QList<FakePortalStream>>();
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

#include "screen_cast_portal_test.moc"
