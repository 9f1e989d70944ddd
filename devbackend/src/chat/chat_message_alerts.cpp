#include "chat/chat_message_alerts.h"

#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

// The id as a mention token writes it ("\\", ":" and "]" escaped).
QString chatAlertsEscapedId(const QString& id)
{
    QString out = id;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    out.replace(QLatin1Char(']'), QStringLiteral("\\]"));
    return out;
}

bool chatAlertsMentions(const Json& message, const QString& userId)
{
    const auto mentions = message.find("mentions");
    if (mentions != message.end() && mentions->is_array()) {
        for (const Json& mention : *mentions) {
            if (mention.is_object() && jsonString(mention, "user_id") == userId)
                return true;
        }
    }
    const QString content = jsonString(message, "content");
    return content.contains(QStringLiteral("@[user:") + chatAlertsEscapedId(userId) + QLatin1Char(':'))
           || content.contains(QLatin1String("@[everyone:")) || content.contains(QLatin1String("@[here:"));
}

bool chatAlertsFlag(const Json& object, const char* key)
{
    const auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// "all", "mentions" or "none": what the member's seat lets through.
QString chatAlertsSeatLevel(const Json& seat)
{
    const Json settings = seat.value("notification_settings", Json::object());
    if (chatAlertsFlag(seat, "is_muted") || chatAlertsFlag(settings, "muted")
        || jsonString(seat, "notification_level") == QLatin1String("none"))
        return QStringLiteral("none");
    if (chatAlertsFlag(settings, "mentions_only") || jsonString(seat, "notification_level") == QLatin1String("mentions"))
        return QStringLiteral("mentions");
    return QStringLiteral("all");
}

// What the member's own settings let through: "all", "mentions" or "none".
QString chatAlertsSettingsLevel(const Json& settings)
{
    if (!settings.value("notifications_enabled", true) || !settings.value("push_enabled", true)
        || settings.value("dnd_enabled", false))
        return QStringLiteral("none");
    const QString level = jsonString(settings, "message_level");
    return level.isEmpty() ? QStringLiteral("all") : level;
}

// The banner's title and body as the member's preview choice allows.
std::pair<QString, QString> chatAlertsPreview(const Json& settings, const QString& sender, const QString& text)
{
    const QString mode = jsonString(settings, "preview_mode");
    if (mode == QLatin1String("hide_all"))
        return {QStringLiteral("New message"), QString()};
    if (mode == QLatin1String("hide_content"))
        return {sender, QStringLiteral("New message")};
    if (mode == QLatin1String("hide_sender"))
        return {QStringLiteral("New message"), text};
    return {sender, text};
}

} // namespace

QStringList chatMessageAlertRecipients(ApiContext& context, const Json& message)
{
    const QString roomId = jsonString(message, "room_id");
    const QString senderId = jsonString(message, "sender_id");
    const auto room = context.store.room(roomId);
    if (!room || message.value("is_deleted", false) == true)
        return {};
    const bool direct = room->type == QLatin1String("direct");
    QStringList out;
    for (const QString& member : context.store.participants(roomId)) {
        // A private message alerts only its audience, whatever it mentions.
        if (member == senderId || !storedMessageReaches(message, member))
            continue;
        const bool mentioned = chatAlertsMentions(message, member);
        if (!mentioned && !direct)
            continue;
        const QString seat = chatAlertsSeatLevel(context.store.roomSeat(roomId, member));
        const QString own = chatAlertsSettingsLevel(standInNotificationSettings(context.store, member));
        const auto allows = [mentioned](const QString& level) {
            return level == QLatin1String("all") || (level == QLatin1String("mentions") && mentioned);
        };
        if (allows(seat) && allows(own))
            out.append(member);
    }
    return out;
}

void registerChatMessageAlerts(ApiContext& context)
{
    context.chat.addSentListener([&context](const Json& message) {
        const QStringList recipients = chatMessageAlertRecipients(context, message);
        if (recipients.isEmpty())
            return;
        const QString roomId = jsonString(message, "room_id");
        const QString messageId = jsonString(message, "id");
        const auto room = context.store.room(roomId);
        const QString sender = jsonString(message, "sender_name");
        const QString text = standInMentionDisplayText(jsonString(message, "content"));
        for (const QString& member : recipients) {
            const Json settings = standInNotificationSettings(context.store, member);
            const auto [title, body] = chatAlertsPreview(settings, sender, text);
            Json data{{"alert_id", toStd(QStringLiteral("chat:") + messageId + QLatin1Char(':') + member)},
                      {"kind", "chat_message"},
                      {"room_id", toStd(roomId)},
                      {"message_id", toStd(messageId)},
                      {"group_key", toStd(QStringLiteral("room:") + roomId)},
                      {"title", toStd(title)},
                      {"subtitle", room && room->type != QLatin1String("direct") ? toStd(room->name) : std::string()},
                      {"body", toStd(body)},
                      {"picture_name", toStd(sender)},
                      {"picture_key", message.value("sender_id", Json(""))},
                      {"sender_actor_kind", "human"},
                      {"sound", jsonString(settings, "sound") == QLatin1String("none") ? "none" : "message"},
                      {"created_at", message.value("created_at", Json(nullptr))},
                      {"device_ids", standInDeviceIds(context.store, member)}};
            if (message.contains("server_seq_id"))
                data["server_seq_id"] = message["server_seq_id"];
            if (room && !room->teamId.isEmpty())
                data["team_id"] = toStd(room->teamId);
            context.hub.publishInbox(member, QStringLiteral("notify.alert"), QStringLiteral("user:") + member, data);
        }
    });
}

} // namespace tolvik::devbackend
