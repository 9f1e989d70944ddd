#pragma once

#include "models/chat/messages/chat_enums.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tolvik {

class Analytics;

// The one place chat reports product-analytics events, through
// Analytics::instance(). Every event tagged with a message id carries it as
// "trace_id", which joins it with the chat traces of the same message.
// No method throws or waits.
class ChatAnalytics
{
public:
    using RoomId = std::optional<QString>; // absent is sent as ""

    static ChatAnalytics& instance();
    ChatAnalytics() = default;

    // Also starts the send stopwatch and records the "send_click" trace step.
    void sendStarted(const QString& clientMessageId, MessageType type, const RoomId& roomId);
    void sendSuccess(const QString& clientMessageId, const QString& messageId, const RoomId& roomId,
                     std::optional<qint64> serverSeqId);
    void sendFailed(const QString& clientMessageId, const QString& error, const RoomId& roomId);
    void sendRetried(const QString& clientMessageId, qint64 retryCount, const RoomId& roomId);
    void sendDiscarded(const QString& clientMessageId, const RoomId& roomId);
    void sendQueuedOffline(const QString& clientMessageId, qint64 queueDepth, const RoomId& roomId);
    // `source`: "realtime", "backend" or "poll". Records the "receive" trace
    // step the first time a message id is received.
    void receiveSuccess(const QString& messageId, const RoomId& roomId, Instant createdAt, const QString& source);
    void receiveDuplicate(const QString& messageId, const RoomId& roomId);
    void roomOpened(bool fromCache, qint64 messageCount, const RoomId& roomId);
    void cacheHit();
    void cacheMiss();
    void unreadIncremented(bool isViewing, const QString& messageId, qint64 newCount, qint64 oldCount,
                           const RoomId& roomId);
    // `reason`: "room_open" or "read_receipt".
    void unreadCleared(qint64 oldCount, const QString& reason, const RoomId& roomId);
    // `reason`: "antirace_suppressed" or "rehydrate".
    void unreadResurrected(qint64 localCount, const QString& reason, qint64 reconciledCount, const RoomId& roomId,
                           qint64 serverCount);
    void orderingIssueSummary(qint64 gapCount, qint64 highestSeq, qint64 lowestSeq, const RoomId& roomId);
    void reconnect();
    // `error`: "format_error", "argument_error" or "other".
    void roomRowUnreadable(const QString& error, const RoomId& roomId);
    void mediaUploadStarted(const QString& clientMessageId, const QString& mediaType, const RoomId& roomId,
                            qint64 sizeBytes);
    void mediaUploadFinished(const QString& clientMessageId, const std::optional<QString>& error,
                             const QString& mediaType, const RoomId& roomId, bool success);
    void mediaUploadDrained(qint64 bytes, const QString& mediaType, qint64 ms);
    void messageEdited(const QString& messageId, const RoomId& roomId, bool success);
    void messageDeleted(const QString& messageId, const RoomId& roomId, const QString& scope, bool success);
    void reactionToggled(bool added, const QString& emoji, const QString& messageId, const RoomId& roomId);
    void typingStarted(const RoomId& roomId);
    // `surface`: "primary", "secondary", "rail", "column" or "page".
    void threadOpened(const std::optional<QString>& parentRoomId, const QString& surface, const QString& threadId);
    void threadStarted(bool isPrivate, const RoomId& roomId, bool standalone, const QString& threadId);
    void threadShared(bool success, const QString& threadId);
    void threadDeleted(bool success, const QString& threadId);

private:
    void capture(const QString& event, Json properties);
    // The process analytics keeps events (a no-op one drops them).
    bool capturing() const;
    // The process analytics, looked up at each event.
    static Analytics& sink();

    // Client message id -> monotonic start in microseconds.
    QHash<QString, qint64> _sendStarts;
};

} // namespace tolvik
