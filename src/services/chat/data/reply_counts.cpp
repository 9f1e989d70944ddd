#include "services/chat/data/reply_counts.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/messages/message_placements.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvik {
namespace {

// The reply count of one message in a thread: 1 or 0.
qint64 replyCountOfMessage(const ChatMessage& message, const ChatRoom& thread)
{
    return replyCount(QList<ChatMessage>{message}, thread);
}

bool replyAlreadyCounted(const ChatMessage& message, const ChatRoom& thread)
{
    const std::optional<qint64> seq = roomSeqOf(message, thread.id);
    if (seq && thread.replyCountSeq)
        return *thread.replyCountSeq >= *seq;
    if (!thread.replyCountAt)
        return false;
    return !(*thread.replyCountAt < message.createdAt);
}

// Number entries truncated to integers (negative ones 0, huge ones clamped); keys as text.
void mergeReplyCountEntries(const Json& answer, const char* key, QMap<QString, qint64>& into)
{
    const Json* entries = JsonRead::object(answer, key);
    if (!entries)
        return;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        // Sequence numbers too: the whole qint64 range, never converted past it.
        if (const std::optional<qint64> count = JsonRead::count(it.value(), std::numeric_limits<qint64>::max()))
            into.insert(QString::fromStdString(it.key()), *count);
    }
}

} // namespace

QStringList threadsToCount(const QList<ChatRoom>& rooms, const QSet<QString>& changedIds)
{
    QStringList ids;
    for (const ChatRoom& room : rooms) {
        if (room.threadDepth > 0 && (changedIds.contains(room.id) || !room.replyCount))
            ids.append(room.id);
    }
    return ids;
}

QCoro::Task<std::optional<ThreadReplyCounts>> fetchThreadReplyCounts(QStringList roomIds, QString backendUrl,
                                                                     ReplyCountPost post)
{
    if (roomIds.isEmpty())
        co_return std::nullopt;
    ThreadReplyCounts result;
    const QUrl url(backendUrl + QStringLiteral("/api/v1/chat/reply-counts"), QUrl::TolerantMode);
    try {
        for (qsizetype start = 0; start < roomIds.size(); start += kReplyCountBatchSize) {
            Json body = Json::object();
            body["room_ids"] = Json::array();
            for (const QString& id : roomIds.mid(start, kReplyCountBatchSize))
                body["room_ids"].push_back(id.toStdString());
            const Json answer = co_await post(url, std::move(body));
            if (!answer.is_object())
                co_return std::nullopt;
            mergeReplyCountEntries(answer, "counts", result.counts);
            mergeReplyCountEntries(answer, "seqs", result.seqs);
            if (const std::optional<QString> text = JsonRead::text(answer, "taken_at")) {
                const std::optional<Instant> at = parseIsoLenient(*text, ZonelessAs::Utc);
                if (at && (!result.takenAt || *at < *result.takenAt))
                    result.takenAt = at;
            }
        }
    } catch (const std::exception& error) {
        logWarning("chat.reply_counts", QStringLiteral("reply counts not read: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    co_return result;
}

ChatRoom withReplyCount(const ChatRoom& room, const std::optional<ChatRoom>& cached,
                        const std::optional<ThreadReplyCounts>& counts, const QStringList& threads)
{
    std::optional<qint64> count = room.replyCount;
    std::optional<Instant> countAt = room.replyCountAt;
    std::optional<qint64> countSeq = room.replyCountSeq;
    if (cached) {
        if (!count)
            count = cached->replyCount;
        if (!countAt)
            countAt = cached->replyCountAt;
        if (!countSeq)
            countSeq = cached->replyCountSeq;
    }
    if (counts && threads.contains(room.id)) {
        const qint64 fresh = counts->counts.value(room.id, 0);
        if (count != fresh) {
            count = fresh;
            countAt = counts->takenAt;
            const auto seq = counts->seqs.constFind(room.id);
            countSeq = seq == counts->seqs.constEnd() ? std::nullopt : std::optional<qint64>(*seq);
        }
    } else if (!count) {
        return room;
    }
    ChatRoom out = room;
    out.replyCount = count;
    out.replyCountAt = countAt;
    out.replyCountSeq = countSeq;
    return out;
}

qint64 threadReplyDelta(const QString& kind, const ChatMessage& message, const std::optional<ChatMessage>& previous,
                        const ChatRoom& thread)
{
    if (kind == QLatin1String("chat.message") || kind == QLatin1String("chat.message.placed")) {
        if (replyAlreadyCounted(message, thread) || (thread.lastMessageId && *thread.lastMessageId == message.id))
            return 0;
        return replyCountOfMessage(message, thread);
    }
    if (kind == QLatin1String("chat.message.unplaced"))
        return previous ? -replyCountOfMessage(*previous, thread) : 0;
    if (kind == QLatin1String("chat.message.updated") || kind == QLatin1String("chat.message.deleted")) {
        if (message.isDeleted) {
            // A count taken after the deletion already reflects it.
            if (thread.replyCountAt && message.updatedAt && !(*thread.replyCountAt < *message.updatedAt))
                return 0;
            ChatMessage alive = message;
            alive.isDeleted = false;
            return replyCountOfMessage(message, thread) - replyCountOfMessage(alive, thread);
        }
        if (!previous)
            return 0;
        return replyCountOfMessage(message, thread) - replyCountOfMessage(*previous, thread);
    }
    return 0;
}

std::optional<ChatRoom> bumpedThread(const std::optional<ChatRoom>& thread, const QString& kind,
                                     const ChatMessage& message, const std::optional<ChatMessage>& previous)
{
    if (!thread || !thread->replyCount)
        return std::nullopt;
    const qint64 delta = threadReplyDelta(kind, message, previous, *thread);
    if (delta == 0)
        return std::nullopt;
    ChatRoom out = *thread;
    out.replyCount = std::max<qint64>(0, *thread->replyCount + delta);
    return out;
}

} // namespace tolvik
