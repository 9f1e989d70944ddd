#include "models/notifications/alert_frame.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <array>

namespace tolvik {

namespace {

QString alertFrameText(const Json& data, std::string_view key)
{
    return JsonRead::text(data, key).value_or(QString());
}

std::optional<QString> alertFrameNonEmpty(const Json& data, std::string_view key)
{
    std::optional<QString> value = JsonRead::text(data, key);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

QString alertFrameSound(const std::optional<QString>& sound)
{
    if (sound == u"ring" || sound == u"none")
        return *sound;
    return QStringLiteral("message");
}

std::optional<qint64> alertFrameDecimal(const Json& data, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(data, key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString alertFrameFirstOf(const Json& data, std::string_view first, std::string_view second)
{
    if (auto value = alertFrameNonEmpty(data, first))
        return *value;
    return alertFrameNonEmpty(data, second).value_or(QString());
}

// The ids and time both readers take as non-empty text or none.
void alertFrameReadPlaces(AlertFrame& frame, const Json& data)
{
    frame.roomId = alertFrameNonEmpty(data, "room_id");
    frame.parentRoomId = alertFrameNonEmpty(data, "parent_room_id");
    frame.rootRoomId = alertFrameNonEmpty(data, "root_room_id");
    frame.messageId = alertFrameNonEmpty(data, "message_id");
    frame.panelId = alertFrameNonEmpty(data, "panel_id");
    frame.createdAt = alertFrameNonEmpty(data, "created_at");
}

} // namespace

std::optional<AlertFrame> AlertFrame::tryParse(const Json& data, const std::optional<QString>& recipientId)
{
    AlertFrame frame;
    frame.alertId = alertFrameText(data, "alert_id");
    frame.kind = alertFrameText(data, "kind");
    if (frame.alertId.isEmpty() || frame.kind.isEmpty())
        return std::nullopt;
    frame.deviceIds = JsonRead::stringList(data, "device_ids");
    frame.sound = alertFrameSound(JsonRead::text(data, "sound"));
    alertFrameReadPlaces(frame, data);
    frame.serverSeqId = JsonRead::integer(data, "server_seq_id");
    frame.badge = JsonRead::integer(data, "badge");
    frame.groupKey = alertFrameText(data, "group_key");
    frame.title = alertFrameText(data, "title");
    frame.subtitle = alertFrameText(data, "subtitle");
    frame.body = alertFrameText(data, "body");
    frame.pictureUrl = alertFrameText(data, "picture_url");
    frame.pictureName = alertFrameText(data, "picture_name");
    frame.pictureKey = alertFrameText(data, "picture_key");
    frame.senderActorKind = alertFrameText(data, "sender_actor_kind");
    frame.target = NotificationTarget::fromData(data);
    frame.recipientId = recipientId;
    return frame;
}

std::optional<AlertFrame> AlertFrame::fromPush(const Json& data)
{
    const QString type = alertFrameText(data, "type");
    const bool chat = type == u"message" || type == u"chat" || type == u"chat_message";
    AlertFrame frame;
    if (auto id = alertFrameNonEmpty(data, "alert_id"))
        frame.alertId = *id;
    else if (chat)
        frame.alertId = alertFrameText(data, "message_id");
    if (auto kind = alertFrameNonEmpty(data, "kind"))
        frame.kind = *kind;
    else if (chat)
        frame.kind = QStringLiteral("chat_message");
    if (frame.alertId.isEmpty() || frame.kind.isEmpty())
        return std::nullopt;
    frame.sound = alertFrameSound(JsonRead::text(data, "sound_kind"));
    if (auto key = alertFrameNonEmpty(data, "group_key"))
        frame.groupKey = *key;
    else if (auto room = alertFrameNonEmpty(data, "room_id"))
        frame.groupKey = QStringLiteral("room:") + *room;
    else
        frame.groupKey = QStringLiteral("kind:") + frame.kind;
    alertFrameReadPlaces(frame, data);
    frame.recipientId = alertFrameNonEmpty(data, "recipient_id");
    frame.teamId = alertFrameNonEmpty(data, "team_id");
    frame.serverSeqId = alertFrameDecimal(data, "server_seq_id");
    frame.badge = alertFrameDecimal(data, "badge");
    frame.title = alertFrameFirstOf(data, "title", "sender_name");
    frame.subtitle = alertFrameFirstOf(data, "subtitle", "room_name");
    frame.body = alertFrameFirstOf(data, "body", "content");
    frame.pictureUrl = alertFrameFirstOf(data, "picture_url", "sender_avatar");
    frame.pictureName = alertFrameFirstOf(data, "picture_name", "sender_name");
    // A present but empty key stays empty: the sender is deliberately not pictured.
    frame.pictureKey = data.is_object() && data.contains("picture_key") ? alertFrameText(data, "picture_key")
                                                                        : alertFrameText(data, "sender_id");
    frame.senderActorKind = alertFrameText(data, "sender_actor_kind");
    frame.target = NotificationTarget::fromData(data);
    return frame;
}

bool AlertFrame::isRoomAlert() const
{
    return roomId.has_value() && groupKey.startsWith(QLatin1String("room:"));
}

bool AlertFrame::showsNobody() const
{
    if (!pictureKey.isEmpty())
        return false;
    return pictureName.isEmpty() || pictureName == u"Brisko";
}

std::optional<QString> AlertFrame::personId() const
{
    if (pictureKey.isEmpty() || senderActorKind == u"agent")
        return std::nullopt;
    return pictureKey;
}

const std::vector<NotificationKind>& notificationKinds()
{
    static const std::vector<NotificationKind> kinds = [] {
        static const char* const needsYou[] = {
            "chat_message",  "voip_call",        "approval_required", "execution_request",       "terminal_attention",
            "call_speakers_unnamed", "task_assigned", "team_invite",   "meeting_reminder",        "goal_proposed",
            "skill_review",  "bug_reminder",     "workspace_ai_limit_reached", "embed_ai_limit_reached"};
        static const char* const passive[] = {
            "reaction", "task_unassigned", "task_trashed", "task_triage_action", "share_received", "share_removed",
            "share_link_disabled", "team_role_changed", "team_invite_cancelled", "chat_member_removed",
            "chat_guest_removed", "chat_agent_left", "chat_message_deleted", "chat_messages_deleted",
            "chat_thread_unshared", "group_member_removed", "meeting_participant_removed", "mail_manager_removed",
            "link_removed", "terminal_removed", "document_trashed", "agent_archived", "draft_discarded",
            "community_post_trashed", "community_comment_trashed", "community_post_liked", "community_post_boosted",
            "community_post_commented", "community_comment_replied", "community_bounty_claimed",
            "community_bounty_completed", "ai_cap_reached", "ai_cap_updated", "global_ai_paused",
            "global_ai_cap_reached", "speech_provider_out_of_credit", "workspace_ai_ceiling_reached",
            "goal_reviewed", "bug_resolved"};
        std::vector<NotificationKind> all;
        for (const char* kind : needsYou) {
            const QString name = QString::fromLatin1(kind);
            const bool urgent = name == u"voip_call" || name == u"meeting_reminder";
            all.push_back({name, true, urgent ? QStringLiteral("time-sensitive") : QStringLiteral("active")});
        }
        for (const char* kind : passive)
            all.push_back({QString::fromLatin1(kind), false, QStringLiteral("passive")});
        return all;
    }();
    return kinds;
}

const NotificationKind* findNotificationKind(const QString& kind)
{
    for (const NotificationKind& entry : notificationKinds()) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

bool isNeedsYou(const std::optional<QString>& kind)
{
    if (!kind || kind->isEmpty())
        return false;
    const NotificationKind* entry = findNotificationKind(*kind);
    return entry && entry->needsYou;
}

std::optional<QString> notificationInterruption(const QString& kind)
{
    const NotificationKind* entry = findNotificationKind(kind);
    return entry ? std::optional<QString>(entry->interruption) : std::nullopt;
}

int alertPictureColorIndex(const QString& name)
{
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return int(hash % 7u);
}

QColor alertPictureColor(const QString& name)
{
    static const std::array<QRgb, 7> colours{0xFF0040DD, 0xFF3634A3, 0xFF8944AB, 0xFF008299,
                                             0xFF1F7A36, 0xFFC93400, 0xFFD30F45};
    return QColor::fromRgba(colours[std::size_t(alertPictureColorIndex(name))]);
}

} // namespace tolvik
