#include "services/chat/chat_analytics.h"

#include "platform/wire_platform.h"
#include "services/analytics/analytics.h"
#include "services/chat/chat_trace.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

namespace tolvik {
namespace chat_analytics_detail {

QString analyticsRoom(const ChatAnalytics::RoomId& roomId)
{
    return roomId.value_or(QString());
}

// What most chat events start from.
Json analyticsCommon()
{
    return Json{{"platform", kWirePlatform}, {"chat_v2", true}};
}

// The common properties, the room and the client id: how every send event starts.
Json analyticsSendProperties(const QString& clientMessageId, const ChatAnalytics::RoomId& roomId)
{
    Json properties = analyticsCommon();
    properties["room_id"] = analyticsRoom(roomId);
    properties["client_msg_id"] = clientMessageId;
    return properties;
}

} // namespace chat_analytics_detail

namespace cad = chat_analytics_detail;

ChatAnalytics& ChatAnalytics::instance()
{
    static ChatAnalytics* analytics = new ChatAnalytics();
    return *analytics;
}

Analytics& ChatAnalytics::sink()
{
    return Analytics::instance();
}

bool ChatAnalytics::capturing() const
{
    return sink().capturesEvents();
}

void ChatAnalytics::capture(const QString& event, Json properties)
{
    try {
        if (!properties.contains("trace_id")) {
            auto traceId = properties.find("message_id");
            if (traceId == properties.end() || traceId->is_null())
                traceId = properties.find("client_msg_id");
            if (traceId != properties.end() && !traceId->is_null())
                properties["trace_id"] = *traceId;
        }
        sink().capture(event, properties);
    } catch (...) {
        logCaughtFailure(logCategory("chat.analytics"), "capturing a chat event");
    }
}

void ChatAnalytics::sendStarted(const QString& clientMessageId, MessageType type, const RoomId& roomId)
{
    Json properties = cad::analyticsSendProperties(clientMessageId, roomId);
    properties["message_type"] = messageTypeName(type);
    capture(QStringLiteral("chat_send_started"), std::move(properties));
    _sendStarts.insert(clientMessageId, Clock::instance().monotonicMicros());
    traceChat(QStringLiteral("send_click"), clientMessageId, roomId);
}

void ChatAnalytics::sendSuccess(const QString& clientMessageId, const QString& messageId, const RoomId& roomId,
                                std::optional<qint64> serverSeqId)
{
    Json properties = cad::analyticsCommon();
    properties["room_id"] = cad::analyticsRoom(roomId);
    properties["message_id"] = messageId;
    if (serverSeqId)
        properties["server_seq_id"] = *serverSeqId;
    properties["client_msg_id"] = clientMessageId;
    if (const auto started = _sendStarts.constFind(clientMessageId); started != _sendStarts.constEnd()) {
        properties["send_latency_ms"] = (Clock::instance().monotonicMicros() - *started) / 1000;
        _sendStarts.erase(started);
    }
    capture(QStringLiteral("chat_send_success"), std::move(properties));
}

void ChatAnalytics::sendFailed(const QString& clientMessageId, const QString& error, const RoomId& roomId)
{
    _sendStarts.remove(clientMessageId);
    Json properties = cad::analyticsSendProperties(clientMessageId, roomId);
    properties["error"] = error;
    capture(QStringLiteral("chat_send_failed"), std::move(properties));
}

void ChatAnalytics::sendRetried(const QString& clientMessageId, qint64 retryCount, const RoomId& roomId)
{
    Json properties = cad::analyticsSendProperties(clientMessageId, roomId);
    properties["retry_count"] = retryCount;
    capture(QStringLiteral("chat_send_retried"), std::move(properties));
}

void ChatAnalytics::sendDiscarded(const QString& clientMessageId, const RoomId& roomId)
{
    Json properties = cad::analyticsSendProperties(clientMessageId, roomId);
    capture(QStringLiteral("chat_send_discarded"), std::move(properties));
}

void ChatAnalytics::sendQueuedOffline(const QString& clientMessageId, qint64 queueDepth, const RoomId& roomId)
{
    Json properties = cad::analyticsSendProperties(clientMessageId, roomId);
    properties["queue_depth"] = queueDepth;
    properties["error_kind"] = "transient";
    capture(QStringLiteral("chat_send_queued_offline"), std::move(properties));
}

void ChatAnalytics::receiveSuccess(const QString& messageId, const RoomId& roomId, Instant createdAt,
                                   const QString& source)
{
    // Once per arriving message: its properties are built only for analytics that keep them.
    if (capturing()) {
        Json properties = cad::analyticsCommon();
        properties["room_id"] = cad::analyticsRoom(roomId);
        properties["message_id"] = messageId;
        properties["source"] = source;
        capture(QStringLiteral("chat_receive_success"), std::move(properties));
    }
    try {
        if (!ChatTrace::instance().markReceiveOnce(messageId))
            return;
        const qint64 ageMs = std::max<qint64>(0, Clock::instance().now().millisSince(createdAt));
        traceChat(QStringLiteral("receive"), messageId, roomId, 0, Json{{"source", source}, {"age_ms", ageMs}});
    } catch (...) {
        logCaughtFailure(logCategory("chat.analytics"), "tracing a receipt");
    }
}

void ChatAnalytics::receiveDuplicate(const QString& messageId, const RoomId& roomId)
{
    if (!capturing())
        return;
    Json properties = cad::analyticsCommon();
    properties["room_id"] = cad::analyticsRoom(roomId);
    properties["message_id"] = messageId;
    capture(QStringLiteral("chat_receive_duplicate"), std::move(properties));
}

void ChatAnalytics::roomOpened(bool fromCache, qint64 messageCount, const RoomId& roomId)
{
    capture(QStringLiteral("chat_room_opened"),
            Json{{"room_id", cad::analyticsRoom(roomId)}, {"from_cache", fromCache}, {"message_count", messageCount}});
}

void ChatAnalytics::cacheHit()
{
    Json properties = cad::analyticsCommon();
    properties["scope"] = "messages";
    capture(QStringLiteral("chat_cache_hit"), std::move(properties));
}

void ChatAnalytics::cacheMiss()
{
    Json properties = cad::analyticsCommon();
    properties["scope"] = "messages";
    capture(QStringLiteral("chat_cache_miss"), std::move(properties));
}

void ChatAnalytics::unreadIncremented(bool isViewing, const QString& messageId, qint64 newCount, qint64 oldCount,
                                      const RoomId& roomId)
{
    if (!capturing())
        return;
    Json properties = cad::analyticsCommon();
    properties["room_id"] = cad::analyticsRoom(roomId);
    properties["old_count"] = oldCount;
    properties["new_count"] = newCount;
    properties["is_viewing"] = isViewing;
    properties["message_id"] = messageId;
    capture(QStringLiteral("chat_unread_incremented"), std::move(properties));
}

void ChatAnalytics::unreadCleared(qint64 oldCount, const QString& reason, const RoomId& roomId)
{
    Json properties = cad::analyticsCommon();
    properties["room_id"] = cad::analyticsRoom(roomId);
    properties["old_count"] = oldCount;
    properties["reason"] = reason;
    properties["success"] = true;
    capture(QStringLiteral("chat_unread_cleared"), std::move(properties));
}

void ChatAnalytics::unreadResurrected(qint64 localCount, const QString& reason, qint64 reconciledCount,
                                      const RoomId& roomId, qint64 serverCount)
{
    Json properties = cad::analyticsCommon();
    properties["room_id"] = cad::analyticsRoom(roomId);
    properties["local_count"] = localCount;
    properties["server_count"] = serverCount;
    properties["reconciled_count"] = reconciledCount;
    properties["reason"] = reason;
    capture(QStringLiteral("chat_unread_resurrected"), std::move(properties));
}

void ChatAnalytics::orderingIssueSummary(qint64 gapCount, qint64 highestSeq, qint64 lowestSeq, const RoomId& roomId)
{
    Json properties = cad::analyticsCommon();
    properties["room_id"] = cad::analyticsRoom(roomId);
    properties["gap_count"] = gapCount;
    properties["min_seq"] = lowestSeq;
    properties["max_seq"] = highestSeq;
    properties["detail"] = "seq_gap_summary";
    capture(QStringLiteral("chat_ordering_issue"), std::move(properties));
}

void ChatAnalytics::reconnect()
{
    Json properties = cad::analyticsCommon();
    properties["reason"] = "realtime_reconnect";
    capture(QStringLiteral("chat_reconnect"), std::move(properties));
}

void ChatAnalytics::roomRowUnreadable(const QString& error, const RoomId& roomId)
{
    Json properties = cad::analyticsCommon();
    properties["room_id"] = cad::analyticsRoom(roomId);
    properties["error"] = error;
    capture(QStringLiteral("chat_room_row_unreadable"), std::move(properties));
}

void ChatAnalytics::mediaUploadStarted(const QString& clientMessageId, const QString& mediaType, const RoomId& roomId,
                                       qint64 sizeBytes)
{
    capture(QStringLiteral("chat_media_upload_started"),
            Json{{"room_id", cad::analyticsRoom(roomId)}, {"client_msg_id", clientMessageId},
                 {"media_type", mediaType}, {"size_bytes", sizeBytes}});
}

void ChatAnalytics::mediaUploadFinished(const QString& clientMessageId, const std::optional<QString>& error,
                                        const QString& mediaType, const RoomId& roomId, bool success)
{
    Json properties{{"room_id", cad::analyticsRoom(roomId)}, {"client_msg_id", clientMessageId},
                    {"media_type", mediaType}, {"success", success}};
    if (error)
        properties["error"] = *error;
    capture(QStringLiteral("chat_media_upload_finished"), std::move(properties));
}

void ChatAnalytics::mediaUploadDrained(qint64 bytes, const QString& mediaType, qint64 ms)
{
    capture(QStringLiteral("chat_media_upload_drained"), Json{{"ms", ms}, {"bytes", bytes}, {"type", mediaType}});
}

void ChatAnalytics::messageEdited(const QString& messageId, const RoomId& roomId, bool success)
{
    capture(QStringLiteral("chat_message_edited"),
            Json{{"room_id", cad::analyticsRoom(roomId)}, {"message_id", messageId}, {"success", success}});
}

void ChatAnalytics::messageDeleted(const QString& messageId, const RoomId& roomId, const QString& scope, bool success)
{
    capture(QStringLiteral("chat_message_deleted"), Json{{"room_id", cad::analyticsRoom(roomId)},
                                                         {"message_id", messageId}, {"scope", scope},
                                                         {"success", success}});
}

void ChatAnalytics::reactionToggled(bool added, const QString& emoji, const QString& messageId, const RoomId& roomId)
{
    capture(QStringLiteral("chat_reaction_toggled"), Json{{"room_id", cad::analyticsRoom(roomId)},
                                                          {"message_id", messageId}, {"emoji", emoji},
                                                          {"added", added}});
}

void ChatAnalytics::typingStarted(const RoomId& roomId)
{
    capture(QStringLiteral("chat_typing_started"), Json{{"room_id", cad::analyticsRoom(roomId)}});
}

void ChatAnalytics::threadOpened(const std::optional<QString>& parentRoomId, const QString& surface,
                                 const QString& threadId)
{
    Json properties = cad::analyticsCommon();
    properties["thread_id"] = threadId;
    if (parentRoomId)
        properties["room_id"] = *parentRoomId;
    properties["surface"] = surface;
    capture(QStringLiteral("chat_thread_opened"), std::move(properties));
}

void ChatAnalytics::threadStarted(bool isPrivate, const RoomId& roomId, bool standalone, const QString& threadId)
{
    Json properties = cad::analyticsCommon();
    properties["thread_id"] = threadId;
    properties["room_id"] = cad::analyticsRoom(roomId);
    properties["kind"] = standalone ? "standalone" : "reply";
    properties["private"] = isPrivate;
    capture(QStringLiteral("chat_thread_started"), std::move(properties));
}

void ChatAnalytics::threadShared(bool success, const QString& threadId)
{
    Json properties = cad::analyticsCommon();
    properties["thread_id"] = threadId;
    properties["success"] = success;
    capture(QStringLiteral("chat_thread_shared"), std::move(properties));
}

void ChatAnalytics::threadDeleted(bool success, const QString& threadId)
{
    Json properties = cad::analyticsCommon();
    properties["thread_id"] = threadId;
    properties["success"] = success;
    capture(QStringLiteral("chat_thread_deleted"), std::move(properties));
}

} // namespace tolvik
