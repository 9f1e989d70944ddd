#pragma once

#include "models/notifications/notification_target.h"
#include "utils/json/json_fwd.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

// One alert as this device may show it, read from a realtime "notify.alert"
// event or from a push's data map.
struct AlertFrame
{
    QString alertId;
    QString kind;
    std::optional<QString> roomId;
    std::optional<QString> parentRoomId;
    std::optional<QString> rootRoomId;
    std::optional<QString> messageId;
    std::optional<qint64> serverSeqId;
    std::optional<QString> panelId;
    QString groupKey;
    QString title;
    QString subtitle;
    QString body;
    QString pictureUrl;
    QString pictureName;
    QString pictureKey;
    QString senderActorKind;
    std::optional<QString> teamId;
    QString sound = QStringLiteral("message"); // "message", "ring" or "none"
    std::optional<qint64> badge;
    NotificationTarget target;
    QStringList deviceIds;
    std::optional<QString> createdAt;
    std::optional<QString> recipientId;

    // None without an "alert_id" or a "kind".
    static std::optional<AlertFrame> tryParse(const Json& data, const std::optional<QString>& recipientId);
    // Push data maps carry texts only; chat pushes fall back to their message.
    static std::optional<AlertFrame> fromPush(const Json& data);

    // A room's chat card: a room id and a "room:" group key.
    bool isRoomAlert() const;
    // Drawn as the product's logo: no key, and no name or the product's own.
    bool showsNobody() const;
    // The pictured person; none for agents and keyless frames.
    std::optional<QString> personId() const;

    bool operator==(const AlertFrame&) const = default;
};

struct NotificationKind
{
    QString kind;
    bool needsYou = false;
    QString interruption; // "active", "time-sensitive" or "passive"
};

// The known kinds, in their fixed order.
const std::vector<NotificationKind>& notificationKinds();
const NotificationKind* findNotificationKind(const QString& kind);
bool isNeedsYou(const std::optional<QString>& kind);
// None for a kind outside the registry.
std::optional<QString> notificationInterruption(const QString& kind);

// 0..6: FNV-1a (32-bit) of the name's UTF-8 bytes, modulo 7.
int alertPictureColorIndex(const QString& name);
QColor alertPictureColor(const QString& name);

} // namespace tolvik
