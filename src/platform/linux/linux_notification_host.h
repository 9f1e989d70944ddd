#pragma once

#include "core/notifications/desktop_notifications.h"
#include "platform/host_channels.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The desktop's notification server (org.freedesktop.Notifications over
// D-Bus) as this app's banner host: it answers "postAlert",
// "deliveredRoomIds" and "clearForRoom" of "tolvik/notifications" and is the
// app's DesktopNotifications plug-in. It maps our banner ids to the server's
// ids, so a repost replaces the banner and a cancel closes it, and it keeps
// the banners still shown from NotificationClosed. Without a server on the bus
// nothing is shown (logged once) and the callers' fallbacks apply.
class LinuxNotificationHost : public QObject, public DesktopNotifications
{
    Q_OBJECT

public:
    static constexpr const char* kDesktopEntry = "tolvik";

    explicit LinuxNotificationHost(QDBusConnection bus, QObject* parent = nullptr);
    // Joins the session bus at the first call that speaks to the server.
    struct SessionBusOnFirstUse
    {
    };
    explicit LinuxNotificationHost(SessionBusOnFirstUse, QObject* parent = nullptr);
    ~LinuxNotificationHost() override;

    // The process host, on the session bus.
    static LinuxNotificationHost& instance();

    // "postAlert", "deliveredRoomIds", "clearForRoom" and "appReady"; other methods answer
    // "not implemented".
    [[nodiscard]] QCoro::Task<Json> handle(QString method, Json args);
    static bool handles(const QString& method);

    QCoro::Task<void> initialize(ResponseHandler onResponse) override;
    QCoro::Task<bool> requestPermissions() override;
    QCoro::Task<void> show(DesktopNotificationRequest request) override;
    QCoro::Task<void> cancel(int id) override;
    QCoro::Task<QList<DeliveredNotification>> delivered() override;

    // Banner ids still on screen (tests).
    QList<int> deliveredIds() const;
    // Answers to banners that came before the app took them (no response handler yet, or before
    // "appReady"): kept, the newest kHeldResponses, and given to the app once it is ready.
    static constexpr int kHeldResponses = 8;
    qsizetype heldResponses() const { return _held.size(); }

private Q_SLOTS:
    void onClosed(uint serverId, uint reason);
    void onActionInvoked(uint serverId, const QString& action);
    void onReplied(uint serverId, const QString& text);

private:
    struct Banner
    {
        uint serverId = 0;
        QString payload;
        QString category;
        std::optional<QString> roomId;
        std::optional<QString> tag;
        QString groupKey;
    };

    [[nodiscard]] QCoro::Task<QStringList> capabilities();
    [[nodiscard]] QCoro::Task<void> notify(int id, Banner banner, QString title, QString body, QString interruption,
                                           bool sound);
    [[nodiscard]] QCoro::Task<void> close(int id);
    void respond(uint serverId, const QString& action, std::optional<QString> input);
    void hold(DesktopNotificationResponse response);
    void deliverHeld();
    QDBusConnection& bus();
    void listen();

    QDBusConnection _bus;
    bool _busOnFirstUse = false;
    std::optional<QStringList> _capabilities;
    bool _loggedUnavailable = false;
    ResponseHandler _onResponse;
    QList<DesktopNotificationResponse> _held;
    QHash<int, Banner> _banners;       // every banner id posted, with its last server id
    QHash<uint, int> _idsByServerId;   // server id -> banner id
    QSet<int> _delivered;              // banner ids the server still shows
};

} // namespace tolvik
