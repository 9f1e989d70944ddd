#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// Reply counts of threads as the backend took them.
struct ThreadReplyCounts
{
    QMap<QString, qint64> counts;
    std::optional<Instant> takenAt; // the earliest batch's time, UTC
    QMap<QString, qint64> seqs;     // the room sequence each count was taken up to
};

// The ids of the threads among the rooms that changed or carry no count yet, in order.
QStringList threadsToCount(const QList<ChatRoom>& rooms, const QSet<QString>& changedIds);

inline constexpr int kReplyCountBatchSize = 1000;
using ReplyCountPost = std::function<QCoro::Task<Json>(QUrl, Json)>;

// POST "/api/v1/chat/reply-counts" in batches of 1000 ids; none without ids
// or when any batch fails.
[[nodiscard]] QCoro::Task<std::optional<ThreadReplyCounts>> fetchThreadReplyCounts(QStringList roomIds,
                                                                                   QString backendUrl,
                                                                                   ReplyCountPost post);

// The room with its count (and count time and sequence) from fresh counts when
// it is among `threads` and the count moved; otherwise what it or the cached room carries.
ChatRoom withReplyCount(const ChatRoom& room, const std::optional<ChatRoom>& cached,
                        const std::optional<ThreadReplyCounts>& counts, const QStringList& threads);

// How a realtime message event moves a thread's reply count.
qint64 threadReplyDelta(const QString& kind, const ChatMessage& message, const std::optional<ChatMessage>& previous,
                        const ChatRoom& thread);
// The thread with its count moved by the event (never below 0); none when it
// carries no count or nothing moves.
std::optional<ChatRoom> bumpedThread(const std::optional<ChatRoom>& thread, const QString& kind,
                                     const ChatMessage& message, const std::optional<ChatMessage>& previous);

} // namespace tolvik
