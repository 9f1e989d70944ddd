#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tolvik::test {

// A private D-Bus daemon for one test; `address` is empty when none could start.
class PrivateBus
{
public:
    PrivateBus()
    {
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (_daemon.waitForStarted(3000) && _daemon.waitForReadyRead(3000))
            address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        _daemon.kill();
        _daemon.waitForFinished(3000);
    }
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(address, name); }

    QString address;

private:
    QProcess _daemon;
};

// A stand-in freedesktop notification server that records what it was asked.
class StubNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notified
    {
        uint id;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
    QList<Notified> notified;
    QList<uint> closed;

public Q_SLOTS:
    uint Notify(const QString& /*appName*/, uint replacesId, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int /*timeout*/)
    {
        const uint id = replacesId != 0 ? replacesId : ++_next;
        notified.append({id, replacesId, summary, body, actions, hints});
        return id;
    }
    void CloseNotification(uint id)
    {
        closed << id;
        Q_EMIT NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return capabilities; }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action);
    void NotificationReplied(uint id, const QString& text);

private:
    uint _next = 100;
};

} // namespace tolvik::test
