#pragma once

#include "platform/linux/screen_cast_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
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

QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalStream& stream);
const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalStream& stream);
QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalSize& size);
const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalSize& size);

namespace tolvik {

// Registers the portal's marshalled types with Qt D-Bus (once is enough).
void registerFakeScreenCastTypes();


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

} // namespace tolvik
