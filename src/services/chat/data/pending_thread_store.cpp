#include "services/chat/data/pending_thread_store.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/messages/chat_message.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

namespace tolvik {
namespace {

// The value's text form ("" when absent), as the reply's texts are read.
QString pendingThreadText(const Json& object, const char* key)
{
    const Json* value = JsonRead::field(object, key);
    return value ? displayText(*value) : QString();
}

} // namespace

Json PendingThreadReply::toJson() const
{
    Json json = Json::object();
    json["source_message_id"] = sourceMessageId;
    json["parent_room_id"] = parentRoomId;
    json["private"] = isPrivate;
    json["message_id"] = messageId;
    json["content"] = content;
    json["sender_id"] = senderId;
    json["sender_name"] = senderName;
    if (senderAvatar)
        json["sender_avatar"] = *senderAvatar;
    json["created_at"] = formatWireTime(createdAt);
    Json mentionList = Json::array();
    for (const MessageMention& mention : mentions)
        mentionList.push_back(mention.toJson());
    json["mentions"] = std::move(mentionList);
    if (audience)
        json["audience"] = *audience;
    if (!held.isEmpty()) {
        Json heldList = Json::array();
        for (const PendingThreadReply& reply : held)
            heldList.push_back(reply.toJson());
        json["held"] = std::move(heldList);
    }
    return json;
}

std::optional<PendingThreadReply> PendingThreadReply::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto sourceMessageId = JsonRead::text(value, "source_message_id");
    const auto parentRoomId = JsonRead::text(value, "parent_room_id");
    const auto messageId = JsonRead::text(value, "message_id");
    const Json* createdValue = JsonRead::field(value, "created_at");
    const std::optional<Instant> createdAt
        = createdValue ? parseIsoLenient(displayText(*createdValue)) : std::nullopt;
    if (!sourceMessageId || !parentRoomId || !messageId || !createdAt)
        return std::nullopt;

    PendingThreadReply reply;
    reply.sourceMessageId = *sourceMessageId;
    reply.parentRoomId = *parentRoomId;
    reply.isPrivate = JsonRead::boolean(value, "private").value_or(false);
    reply.messageId = *messageId;
    reply.content = pendingThreadText(value, "content");
    reply.senderId = pendingThreadText(value, "sender_id");
    reply.senderName = pendingThreadText(value, "sender_name");
    reply.senderAvatar = JsonRead::text(value, "sender_avatar");
    reply.createdAt = *createdAt;
    for (const Json& mention : JsonRead::objectList(value, "mentions")) {
        try {
            reply.mentions.append(MessageMention::fromJson(mention));
        } catch (const ChatFormatError&) {
            // an unreadable mention is left out, the reply stays
        }
    }
    reply.audience = JsonRead::text(value, "audience");
    if (const Json* held = JsonRead::field(value, "held"); held && held->is_array()) {
        for (const Json& item : *held) {
            if (auto heldReply = fromJson(item))
                reply.held.append(std::move(*heldReply));
        }
    }
    return reply;
}

PendingThreadReply PendingThreadReply::withHeld(QList<PendingThreadReply> replies) const
{
    PendingThreadReply copy = *this;
    copy.held = std::move(replies);
    return copy;
}

ChatMessage PendingThreadReply::toMessage(const QString& roomId, MessageStatus status) const
{
    ChatMessage message;
    message.id = messageId;
    message.roomId = roomId;
    message.content = content;
    message.messageType = MessageType::text;
    message.senderId = senderId;
    message.senderName = senderName;
    message.senderAvatar = senderAvatar;
    message.createdAt = createdAt;
    message.mentions = mentions;
    message.audience = audience.value_or(QStringLiteral("internal"));
    message.status = status;
    message.isDelivered = true;
    message.isRead = false;
    message.isOptimistic = false;
    message.retryCount = 0;
    message.downloadStatus = 0;
    return message;
}

PendingThreadStore::PendingThreadStore(Preferences& preferences)
    : _preferences(&preferences)
{
}

PendingThreadStore PendingThreadStore::open()
{
    return PendingThreadStore(Preferences::instance());
}

QString PendingThreadStore::keyFor(const QString& userId)
{
    return QStringLiteral("chat_pending_threads_v1:") + userId;
}

Json PendingThreadStore::read(const QString& userId) const
{
    const std::optional<QString> text = _preferences->getString(keyFor(userId));
    if (!text)
        return Json::object();
    std::optional<Json> decoded = parseJson(*text);
    if (!decoded || !decoded->is_object())
        return Json::object();
    return std::move(*decoded);
}

void PendingThreadStore::write(const QString& userId, const Json& map)
{
    if (map.empty())
        _preferences->remove(keyFor(userId));
    else
        _preferences->setString(keyFor(userId), toJsonString(map));
}

void PendingThreadStore::save(const QString& userId, const PendingThreadReply& reply)
{
    Json map = read(userId);
    map[reply.sourceMessageId.toStdString()] = reply.toJson();
    write(userId, map);
}

std::optional<PendingThreadReply> PendingThreadStore::find(const QString& userId, const QString& sourceMessageId) const
{
    const Json map = read(userId);
    const Json* entry = JsonRead::field(map, sourceMessageId.toStdString());
    return entry ? PendingThreadReply::fromJson(*entry) : std::nullopt;
}

void PendingThreadStore::remove(const QString& userId, const QString& sourceMessageId)
{
    Json map = read(userId);
    if (map.erase(sourceMessageId.toStdString()) > 0)
        write(userId, map);
}

void PendingThreadStore::forgetUser(const QString& userId)
{
    _preferences->remove(keyFor(userId));
    if (_preferences->contains(keyFor(userId)))
        throw std::runtime_error("The pending first replies could not be deleted");
}

} // namespace tolvik
