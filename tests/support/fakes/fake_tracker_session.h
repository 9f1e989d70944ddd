#pragma once

// Stand-ins for the session services the tracker host listens to: logind's manager and session
// (its LockedHint) and one MPRIS player, each telling changes as PropertiesChanged.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tolvik::test {

inline void fakeTrackerPropertiesChanged(QDBusConnection& bus, const QString& path, const QString& interface,
                                         const QVariantMap& changed)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    bus.send(signal);
}

class FakeLogindManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public Q_SLOTS:
    QDBusObjectPath GetSession(const QString& /*id*/) { return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31")); }
};

class FakeLogindSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)

public:
    bool lockedHint() const { return locked; }
    bool locked = false;
};

class FakeMprisPlayer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)

public:
    QString playbackStatus() const { return status; }
    QString status = QStringLiteral("Paused");
};

} // namespace tolvik::test
