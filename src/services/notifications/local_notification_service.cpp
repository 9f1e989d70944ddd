#include "services/notifications/local_notification_service.h"

#include "core/notifications/desktop_notifications.h"
#include "platform/host_channels.h"
#include "platform/linux/linux_notification_host.h"
#include "services/notifications/chat_notification_payload_store.h"
#include "services/notifications/chat_notification_read_guard.h"
#include "services/notifications/room_card_lines.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"

#include <QDebug>
#include <QLoggingCategory>

namespace tolvik {

Q_LOGGING_CATEGORY(lcLocalNotifications, "tolvik.notifications.local")

namespace {

const QString kLocalNotificationsChannel = QStringLiteral("tolvik/notifications");

void localNotificationsLog(const char* what, const std::exception& error)
{
    qCDebug(lcLocalNotifications) << what << error.what();
}

void localNotificationsDeliveredUnreadable(const QString& message)
{
    qDebug().noquote() << QStringLiteral("[Notifications] delivered banners unreadable: ") + message;
}

Json localNotificationsOptional(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

QStringList localNotificationsSplitIds(const Json& data, std::string_view key)
{
    const Json* value = JsonRead::field(data, key);
    if (!value)
        return {};
    const QString text = value->is_string() ? QString::fromStdString(value->get<std::string>()) : displayText(*value);
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

LocalNotificationService::LocalNotificationService(HostChannels* channels, DesktopNotifications* plugin,
                                                   Preferences* prefs, QObject* parent)
    : QObject(parent), _channels(channels), _plugin(plugin), _prefs(prefs)
{
}

LocalNotificationService::~LocalNotificationService() = default;

LocalNotificationService& LocalNotificationService::instance()
{
    static LocalNotificationService service(nullptr, &LinuxNotificationHost::instance(), nullptr);
    return service;
}

HostChannels& LocalNotificationService::channels() const
{
    return _channels ? *_channels : HostChannels::instance();
}

DesktopNotifications* LocalNotificationService::plugin() const
{
    return _plugin;
}

Preferences& LocalNotificationService::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

int LocalNotificationService::bannerIdOf(const QString& text)
{
    quint32 h = 0;
    for (const QChar unit : text) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= (1u << 30) - 1;
    return h == 0 ? 1 : int(h);
}

QString LocalNotificationService::payloadOf(const AlertFrame& frame)
{
    if (frame.isRoomAlert()) {
        return QStringLiteral("chat:") + *frame.roomId + QLatin1Char(':') + frame.messageId.value_or(QString())
               + QLatin1Char(':') + frame.teamId.value_or(QString()) + QLatin1Char(':')
               + frame.recipientId.value_or(QString());
    }
    Json data = frame.target.toData();
    data["room_id"] = localNotificationsOptional(frame.roomId);
    data["message_id"] = localNotificationsOptional(frame.messageId);
    return QStringLiteral("alert:") + toJsonString(data);
}

Json LocalNotificationService::postAlertArguments(const AlertFrame& frame, bool playSound)
{
    const bool room = frame.isRoomAlert();
    Json info = Json::object();
    info["payload"] = payloadOf(frame).toStdString();
    info["alert_id"] = frame.alertId.toStdString();
    info["group_key"] = frame.groupKey.toStdString();
    if (frame.roomId)
        info["room_id"] = frame.roomId->toStdString();
    if (frame.messageId)
        info["message_id"] = frame.messageId->toStdString();
    if (frame.panelId)
        info["panel_id"] = frame.panelId->toStdString();
    if (frame.serverSeqId)
        info["server_seq_id"] = QString::number(*frame.serverSeqId).toStdString();
    info["picture_url"] = frame.pictureUrl.toStdString();
    info["picture_name"] = frame.pictureName.toStdString();
    info["picture_key"] = frame.pictureKey.toStdString();
    info["sender_name"] = frame.pictureName.toStdString();
    info["is_group"] = room && !frame.subtitle.isEmpty() ? "true" : "false";
    info["room_name"] = frame.subtitle.toStdString();

    Json args = Json::object();
    args["id"] = QString::number(bannerIdOf(frame.alertId)).toStdString();
    args["title"] = frame.title.toStdString();
    args["subtitle"] = frame.subtitle.toStdString();
    args["body"] = frame.body.toStdString();
    args["thread"] = (room ? *frame.roomId : frame.groupKey).toStdString();
    args["sound"] = playSound;
    args["interruption"] = localNotificationsOptional(notificationInterruption(frame.kind));
    args["category"] = room ? "CHAT_REPLY" : "ALERT";
    args["info"] = info;
    return args;
}

QCoro::Task<void> LocalNotificationService::initialize()
{
    if (_initialized)
        co_return;
    if (DesktopNotifications* desktop = plugin()) {
        DesktopNotifications::ResponseHandler forward = [this](const DesktopNotificationResponse& response) {
            if (_responseHandler)
                _responseHandler(response);
        };
        co_await desktop->initialize(std::move(forward));
    }
    _initialized = true;
}

QCoro::Task<void> LocalNotificationService::cancelActive(int bannerId)
{
    DesktopNotifications* desktop = plugin();
    if (!desktop)
        co_return;
    try {
        const QList<DeliveredNotification> delivered =
            co_await withTimeout(desktop->delivered(), kDeliveredListTimeoutMs);
        for (const DeliveredNotification& item : delivered) {
            if (item.id == bannerId)
                co_await desktop->cancel(bannerId);
        }
    } catch (const std::exception& error) {
        localNotificationsLog("delivered banners not listed:", error);
    }
    try {
        co_await desktop->cancel(bannerId);
    } catch (const std::exception& error) {
        localNotificationsLog("banner not cancelled:", error);
    }
}

QCoro::Task<bool> LocalNotificationService::requestPermissions()
{
    DesktopNotifications* desktop = plugin();
    if (!desktop)
        co_return false;
    try {
        co_return co_await desktop->requestPermissions();
    } catch (const std::exception&) {
    }
    co_return false;
}

QCoro::Task<void> LocalNotificationService::showAlert(AlertFrame frame, bool playSound)
{
    try {
        if (!_initialized)
            co_await initialize();
        const Json args = postAlertArguments(frame, playSound);
        co_await channels().invoke(kLocalNotificationsChannel, QStringLiteral("postAlert"), args);
        if (frame.isRoomAlert())
            trackBannerId(*frame.roomId, bannerIdOf(frame.alertId));
    } catch (const std::exception& error) {
        localNotificationsLog("alert not shown:", error);
    }
}

void LocalNotificationService::trackBannerId(const QString& roomId, int id)
{
    _idsByRoom[roomId].insert(id);
    const QString key = kRoomBannerIdsPrefix + roomId;
    QStringList stored = prefs().getStringList(key).value_or(QStringList());
    const QString text = QString::number(id);
    if (!stored.contains(text)) {
        stored << text;
        prefs().setStringList(key, stored);
    }
}

QSet<QString> LocalNotificationService::roomsWithActiveBanners() const
{
    QSet<QString> rooms;
    for (auto it = _idsByRoom.cbegin(); it != _idsByRoom.cend(); ++it)
        rooms.insert(it.key());
    return rooms;
}

QCoro::Task<QSet<QString>> LocalNotificationService::roomsWithDeliveredBanners()
{
    QSet<QString> rooms = roomsWithActiveBanners();
    Json answer;
    try {
        answer = co_await channels().invoke(kLocalNotificationsChannel, QStringLiteral("deliveredRoomIds"), Json());
    } catch (const HostChannelNotImplementedError&) {
        co_return rooms;
    } catch (const HostChannelError& error) {
        localNotificationsDeliveredUnreadable(error.message());
        co_return rooms;
    }
    for (const QString& room : JsonRead::stringList(answer))
        rooms.insert(room);
    co_return rooms;
}

QCoro::Task<void> LocalNotificationService::showTrackerNeverNotice(QString key, QString label)
{
    DesktopNotificationRequest request;
    request.id = kTrackerNoticeId;
    request.title = label + QStringLiteral(" is not being tracked");
    request.body = QStringLiteral("Wendo judged it private, so no time counts while it is in front. Confirm to keep "
                                  "it that way, or Change to track it.");
    request.payload = QStringLiteral("tracker_never:") + key;
    request.category = QStringLiteral("TRACKER_NEVER");
    if (DesktopNotifications* desktop = plugin())
        co_await desktop->show(request);
}

QCoro::Task<void> LocalNotificationService::showNotice(int id, QString title, QString body, QString payload)
{
    DesktopNotificationRequest request;
    request.id = id;
    request.title = std::move(title);
    request.body = std::move(body);
    request.payload = std::move(payload);
    request.playSound = false;
    DesktopNotifications* desktop = plugin();
    if (!desktop)
        co_return;
    try {
        co_await desktop->show(request);
    } catch (const std::exception& error) {
        // A notice is a courtesy: the caller's work stands without it.
        qCWarning(lcLocalNotifications) << "notice" << id << "not shown:" << error.what();
    }
}

QList<int> LocalNotificationService::bannerIdsFor(const QString& roomId) const
{
    QList<int> ids = _idsByRoom.value(roomId).values();
    for (const QString& text : prefs().getStringList(kRoomBannerIdsPrefix + roomId).value_or(QStringList())) {
        bool ok = false;
        const int id = text.toInt(&ok);
        if (ok && !ids.contains(id))
            ids << id;
    }
    return ids;
}

QCoro::Task<void> LocalNotificationService::clearForRoom(QString roomId, std::optional<qint64> readThroughSeq,
                                                         std::optional<QString> recipientId)
{
    if (roomId.isEmpty())
        co_return;
    if (readThroughSeq)
        ChatNotificationReadGuard::recordReadThrough(prefs(), roomId, *readThroughSeq);
    const QList<int> ids = bannerIdsFor(roomId);
    _idsByRoom.remove(roomId);
    if (DesktopNotifications* desktop = plugin()) {
        for (const int id : ids) {
            try {
                co_await desktop->cancel(id);
            } catch (const std::exception&) {
            }
        }
    }
    try {
        if (recipientId)
            RoomCardLines::dropLinesOf(prefs(), roomId, recipientId);
        else
            prefs().remove(RoomCardLines::kKeyPrefix + roomId);
    } catch (const std::exception&) {
    }
    prefs().remove(kRoomBannerIdsPrefix + roomId);
    prefs().remove(kRoomCardTitlePrefix + roomId);
    Json args = Json::object();
    args["room_id"] = roomId.toStdString();
    try {
        co_await channels().invoke(kLocalNotificationsChannel, QStringLiteral("clearForRoom"), args);
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> LocalNotificationService::clearMessageAlerts(QStringList messageIds)
{
    DesktopNotifications* desktop = plugin();
    if (!desktop)
        co_return;
    for (const QString& id : messageIds) {
        try {
            co_await desktop->cancel(bannerIdOf(id));
        } catch (const std::exception&) {
        }
    }
}

QCoro::Task<void> LocalNotificationService::clearPanelAlerts(QStringList panelIds, bool all)
{
    ChatNotificationReadGuard::recordPanelRead(prefs(), panelIds, all);
    DesktopNotifications* desktop = plugin();
    if (!desktop)
        co_return;
    try {
        const QList<DeliveredNotification> delivered =
            co_await withTimeout(desktop->delivered(), kDeliveredListTimeoutMs);
        QSet<QString> wanted;
        for (const QString& id : panelIds)
            wanted.insert(QStringLiteral("panel-") + id);
        QSet<QString> groupsInUse;
        for (const DeliveredNotification& item : delivered) {
            const QString tag = item.tag.value_or(QString());
            if (!tag.startsWith(QLatin1String("panel-")))
                continue;
            if (all || wanted.contains(tag))
                co_await desktop->cancel(item.id.value_or(0));
            else if (item.groupKey)
                groupsInUse.insert(*item.groupKey);
        }
        for (const DeliveredNotification& item : delivered) {
            const QString tag = item.tag.value_or(QString());
            if (!tag.startsWith(QLatin1String("summary-kind:")))
                continue;
            if (!groupsInUse.contains(tag.mid(int(qstrlen("summary-")))))
                co_await desktop->cancel(item.id.value_or(0));
        }
        for (const QString& id : panelIds)
            co_await desktop->cancel(bannerIdOf(id));
    } catch (const std::exception& error) {
        localNotificationsLog("panel banners not cleared:", error);
    }
}

QCoro::Task<bool> LocalNotificationService::applyDismiss(Json data)
{
    if (JsonRead::text(data, "type") != u"notif_dismiss")
        co_return false;
    const QStringList panelIds = localNotificationsSplitIds(data, "panel_ids");
    const QStringList messageIds = localNotificationsSplitIds(data, "message_ids");
    const Json* roomValue = JsonRead::field(data, "room_id");
    const QString room = !roomValue ? QString()
                         : roomValue->is_string() ? QString::fromStdString(roomValue->get<std::string>())
                                                  : displayText(*roomValue);
    const bool all = JsonRead::text(data, "panel_all") == u"1";
    if (!panelIds.isEmpty() || all) {
        co_await clearPanelAlerts(panelIds, all);
    } else if (!messageIds.isEmpty()) {
        co_await clearMessageAlerts(messageIds);
    } else if (!room.isEmpty()) {
        const Json* seq = JsonRead::field(data, "read_through_seq");
        co_await clearForRoom(room, seq ? ChatNotificationReadGuard::parseSeq(*seq) : std::nullopt);
    }
    co_return true;
}

void LocalNotificationService::clearStoredPayloads(Preferences& prefs)
{
    ChatNotificationPayloadStore::clearAll(prefs);
    removePreferencesWithPrefix(prefs, kInlineReplyPrefix);
    // Read marks and card lines belong to the account that leaves: the next
    // one's alerts must not be judged against them.
    ChatNotificationReadGuard::clearAll(prefs);
    RoomCardLines::clearAll(prefs);
}

void LocalNotificationService::openNotificationTray()
{
    ++_openTrayCount;
    Q_EMIT openNotificationTrayRequested(_openTrayCount);
}

} // namespace tolvik
