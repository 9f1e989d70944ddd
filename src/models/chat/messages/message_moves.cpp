#include "models/chat/messages/message_moves.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"

namespace tolvik {
namespace {

const Json* moveMetadataObject(const ChatMessage& message, const char* event)
{
    if (message.messageType != MessageType::system || !message.metadata)
        return nullptr;
    if (JsonRead::text(*message.metadata, "system_event") != QLatin1String(event))
        return nullptr;
    return JsonRead::object(*message.metadata, event);
}

std::optional<QString> moveNonEmptyText(const Json& object, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(object, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

Json moveOptionalText(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

} // namespace

QString moveModeWire(MoveMode mode)
{
    return mode == MoveMode::place ? QStringLiteral("place") : QStringLiteral("move");
}

MoveResult MoveResult::fromJson(const Json& answer)
{
    MoveResult result;
    result.moveId = JsonRead::text(answer, "move_id");
    result.targetRoomId = JsonRead::text(answer, "target_room_id");
    result.markerMessageId = JsonRead::text(answer, "marker_message_id");
    for (const Json& element : JsonRead::objectList(answer, "moved")) {
        MovedMessage moved;
        if (const Json* id = JsonRead::field(element, "message_id"))
            moved.messageId = id->is_string() ? qStringFromUtf8(id->get_ref<const std::string&>()) : displayText(*id);
        moved.serverSeqId = JsonRead::integer(element, "server_seq_id");
        result.moved.append(moved);
    }
    result.unpinnedMessageIds = JsonRead::stringList(answer, "unpinned_message_ids");
    return result;
}

MovedEvent MovedEvent::fromInbox(const QString& roomId, const Json& data)
{
    MovedEvent event;
    event.fromRoomId = JsonRead::text(data, "from_room_id").value_or(QString());
    event.messageIds = JsonRead::stringList(data, "message_ids");
    const Json* rows = JsonRead::field(data, "messages");
    const bool hasRows = rows && rows->is_array();
    if (hasRows)
        event.messages = JsonRead::objectList(*rows);
    event.isRemoval = roomId == event.fromRoomId || !hasRows;
    return event;
}

std::optional<MovedMarker> movedMarkerOf(const ChatMessage& message)
{
    const Json* moved = moveMetadataObject(message, "messages_moved");
    if (!moved)
        return std::nullopt;
    MovedMarker marker;
    marker.messageIds = JsonRead::stringList(*moved, "message_ids");
    marker.count = JsonRead::integer(*moved, "count").value_or(marker.messageIds.size());
    marker.movedByActorId = JsonRead::text(*moved, "moved_by_actor_id");
    marker.pendingMoveRequestId = JsonRead::text(*message.metadata, "pending_move_request_id");
    return marker;
}

std::optional<ThreadMovedMarker> threadMovedMarkerOf(const ChatMessage& message)
{
    const Json* moved = moveMetadataObject(message, "thread_moved");
    if (!moved || !moveNonEmptyText(*moved, "thread_id"))
        return std::nullopt;
    ThreadMovedMarker marker;
    marker.toRoomId = moveNonEmptyText(*moved, "to_room_id");
    marker.toTitle = moveNonEmptyText(*moved, "to_title");
    marker.anchorMessageId = moveNonEmptyText(*moved, "anchor_message_id");
    marker.callSessionPk = moveNonEmptyText(*moved, "call_session_pk");
    return marker;
}

QHash<QString, Instant> movedAwayAt(const QList<ChatMessage>& messages)
{
    QHash<QString, Instant> result;
    const auto record = [&result](const QString& id, Instant at) {
        auto it = result.find(id);
        if (it == result.end())
            result.insert(id, at);
        else if (at > *it)
            *it = at;
    };
    for (const ChatMessage& message : messages) {
        if (message.messageType != MessageType::system)
            continue;
        if (const std::optional<MovedMarker> marker = movedMarkerOf(message)) {
            if (!marker->pendingMoveRequestId) {
                for (const QString& id : marker->messageIds)
                    record(id, message.createdAt);
            }
        } else if (const std::optional<ThreadMovedMarker> thread = threadMovedMarkerOf(message)) {
            if (thread->anchorMessageId)
                record(*thread->anchorMessageId, message.createdAt);
        }
    }
    return result;
}

QList<ChatMessage> dropMovedMessages(const QList<ChatMessage>& messages)
{
    const QHash<QString, Instant> movedAway = movedAwayAt(messages);
    if (movedAway.isEmpty())
        return messages;
    QList<ChatMessage> kept;
    kept.reserve(messages.size());
    for (const ChatMessage& message : messages) {
        const auto at = movedAway.constFind(message.id);
        if (at == movedAway.constEnd() || (message.movedAt && *message.movedAt > *at))
            kept.append(message);
    }
    if (kept.size() == messages.size())
        return messages;
    return kept;
}

QString localMoveMarkerId(const QString& requestId)
{
    return QStringLiteral("move-") + requestId;
}

ChatMessage localMoveMarker(const QString& actorId, const QString& actorName, const QStringList& messageIds,
                            const QString& requestId, const QString& sourceRoomId,
                            const std::optional<QString>& targetRoomId, const std::optional<QString>& targetTitle,
                            std::optional<Instant> now)
{
    const QString markerId = localMoveMarkerId(requestId);
    ChatMessage marker;
    marker.id = markerId;
    marker.roomId = sourceRoomId;
    marker.content = QString();
    marker.messageType = MessageType::system;
    marker.senderId = actorId;
    marker.senderName = actorName;
    marker.suppressPush = true;
    marker.suppressUnread = true;
    marker.createdAt = now ? *now : Clock::instance().now();
    marker.isEdited = false;
    marker.isDeleted = false;
    marker.threadCount = 0;
    marker.isDelivered = true;
    marker.isRead = false;
    marker.isOptimistic = true;
    marker.isForwarded = false;
    marker.isPinned = false;
    marker.audience = QStringLiteral("internal");
    marker.status = MessageStatus::sent;
    marker.retryCount = 0;
    marker.downloadStatus = 0;

    Json moved = Json::object();
    moved["v"] = 1;
    moved["move_id"] = markerId;
    moved["message_ids"] = Json(messageIds);
    moved["count"] = static_cast<qint64>(messageIds.size());
    moved["to_room_id"] = moveOptionalText(targetRoomId);
    moved["to_title"] = moveOptionalText(targetTitle);
    moved["moved_by_actor_id"] = actorId;
    moved["unpinned_message_ids"] = Json::array();
    Json metadata = Json::object();
    metadata["system_event"] = "messages_moved";
    metadata["messages_moved"] = std::move(moved);
    metadata["pending_move_request_id"] = requestId;
    marker.metadata = std::move(metadata);
    return marker;
}

ChatMessage confirmedMoveMarker(const ChatMessage& localMarker, const MoveResult& result, const QString& markerMessageId)
{
    Json metadata = localMarker.metadata.value_or(Json::object());
    if (!metadata.is_object())
        metadata = Json::object();
    metadata.erase("pending_move_request_id");
    Json& moved = metadata["messages_moved"];
    if (!moved.is_object())
        moved = Json::object();
    moved["move_id"] = result.moveId.value_or(markerMessageId);
    moved["unpinned_message_ids"] = Json(result.unpinnedMessageIds);

    ChatMessage::Changes changes;
    changes.id = markerMessageId;
    changes.isOptimistic = false;
    changes.metadata = std::move(metadata);
    return localMarker.copyWith(changes);
}

} // namespace tolvik
