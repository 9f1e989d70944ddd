#include "services/chat/chat_service.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "models/chat/rooms/chat_room.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_json_decode.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/memory/heap_trim.h"
#include "utils/time/iso_time.h"

#include <QPointer>
#include <QUrl>

#include <stdexcept>
#include <vector>

namespace tolvik {

namespace {

void historyWarn(const QString& what, const std::exception& error)
{
    logWarning("chat.history", what + QStringLiteral(": ") + QString::fromUtf8(error.what()));
}

// Each value percent-encoded on its own, so "+" in a time offset stays a plus.
QUrl historyUrl(const QString& path, const QList<std::pair<QString, QString>>& query)
{
    QString text = path;
    QChar separator = QLatin1Char('?');
    for (const auto& [key, value] : query) {
        text += separator + key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = QLatin1Char('&');
    }
    return ChatService::backendUrl(text);
}

// Where each room's rows sit in a batch answer: the room's value itself, or its "messages".
enum class HistoryBatchShape { rows, withMessages };

// The rooms of a batch answer as messages, or none for a refusal or another shape. The text is
// decoded and mapped, and the answer freed, on the CPU pool: a 10 MB answer costs the main thread
// only the hand-over of the mapped rows.
QCoro::Task<std::optional<ChatService::RoomMessages>> historyBatchRooms(const ChatHttpResponse& response,
                                                                        HistoryBatchShape shape,
                                                                        std::optional<QString> viewer)
{
    if (!response.isSuccess())
        co_return std::nullopt;
    auto mapping = runOnPool([body = response.body, shape, viewer = std::move(viewer)]() -> std::optional<ChatService::RoomMessages> {
        const std::optional<Json> answer = parseJson(QByteArrayView(body));
        if (!answer || !answer->is_object())
            return std::nullopt;
        const auto rooms = answer->find("rooms");
        if (rooms == answer->end() || !rooms->is_object())
            return std::nullopt;
        ChatService::RoomMessages collected;
        for (auto it = rooms->begin(); it != rooms->end(); ++it) {
            if (shape == HistoryBatchShape::rows) {
                collected.insert(QString::fromStdString(it.key()), ChatService::mapMessageRows(it.value(), viewer));
                continue;
            }
            if (!it.value().is_object())
                return std::nullopt;
            const auto rows = it.value().find("messages");
            collected.insert(QString::fromStdString(it.key()),
                             rows == it.value().end() ? QList<ChatMessage>() : ChatService::mapMessageRows(*rows, viewer));
        }
        return collected;
    });
    co_return co_await std::move(mapping);
}

} // namespace

ChatDatabaseHelper& ChatService::chatCache() const
{
    return *_options.chatCache;
}

QCoro::Task<std::optional<QString>> ChatService::roomClearedAt(QString roomId) const
{
    try {
        std::optional<QString> clearedAt = co_await chatCache().rooms().getRoomClearedAt(roomId);
        if (clearedAt && clearedAt->isEmpty())
            clearedAt.reset();
        co_return clearedAt;
    } catch (const std::exception& error) {
        historyWarn(QStringLiteral("reading the cleared-at time of ") + roomId + QStringLiteral(" failed"), error);
        co_return std::nullopt;
    }
}

QCoro::Task<QList<ChatMessage>> ChatService::fetchMessagesFromNetwork(QString roomId, int limit,
                                                                      std::optional<qint64> afterSeq,
                                                                      std::optional<SinceReason> reason) const
{
    QList<std::pair<QString, QString>> query{{QStringLiteral("room_id"), roomId}};
    QUrl url;
    if (!afterSeq) {
        const std::optional<QString> clearedAt = co_await roomClearedAt(roomId);
        query.append({QStringLiteral("limit"), QString::number(limit)});
        if (clearedAt)
            query.append({QStringLiteral("cleared_at"), *clearedAt});
        url = historyUrl(QStringLiteral("/api/v1/chat/messages"), query);
    } else {
        query.append({QStringLiteral("after_seq"), QString::number(*afterSeq)});
        query.append({QStringLiteral("limit"), QString::number(limit)});
        if (reason)
            query.append({QStringLiteral("reason"), sinceReasonName(*reason)});
        url = historyUrl(QStringLiteral("/api/v1/chat/since"), query);
    }
    ChatHttpResponse response = co_await httpGet(url);
    co_return co_await messageRowsFrom(std::move(response), url);
}

QCoro::Task<std::optional<QList<ChatMessage>>> ChatService::getMessages(QString roomId, int limit,
                                                                        std::optional<qint64> afterSeq,
                                                                        std::optional<SinceReason> reason) const
{
    try {
        co_return co_await fetchMessagesFromNetwork(roomId, limit, afterSeq, reason);
    } catch (const std::exception& error) {
        historyWarn(QStringLiteral("loading messages of ") + roomId + QStringLiteral(" failed"), error);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QList<ChatMessage>>> ChatService::getNewestMessages(QString roomId, int limit) const
{
    co_return co_await getMessages(std::move(roomId), limit);
}

QCoro::Task<QList<ChatMessage>> ChatService::fetchMessagesBefore(QString roomId, Instant before, QString messageId,
                                                                 int limit) const
{
    const std::optional<QString> clearedAt = co_await roomClearedAt(roomId);
    QList<std::pair<QString, QString>> query{{QStringLiteral("room_id"), roomId},
                                             {QStringLiteral("before"), formatWireTime(before)},
                                             {QStringLiteral("before_id"), messageId},
                                             {QStringLiteral("limit"), QString::number(limit)}};
    if (clearedAt)
        query.append({QStringLiteral("cleared_at"), *clearedAt});
    const QUrl url = historyUrl(QStringLiteral("/api/v1/chat/messages"), query);
    ChatHttpResponse response = co_await httpGet(url);
    co_return co_await messageRowsFrom(std::move(response), url);
}

QCoro::Task<std::optional<QList<ChatMessage>>> ChatService::getMessagesBefore(QString roomId, Instant before,
                                                                              QString messageId, int limit) const
{
    try {
        co_return co_await fetchMessagesBefore(roomId, before, std::move(messageId), limit);
    } catch (const std::exception& error) {
        historyWarn(QStringLiteral("loading older messages of ") + roomId + QStringLiteral(" failed"), error);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ChatService::RoomMessages>> ChatService::getNewestMessagesBatch(RoomClearedAtList rooms) const
{
    RoomMessages collected;
    try {
        const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/messages/batch"));
        for (qsizetype start = 0; start < rooms.size(); start += kBatchRoomsPerRequest) {
            Json slice = Json::array();
            for (const auto& [roomId, clearedAt] : rooms.mid(start, kBatchRoomsPerRequest))
                slice.push_back(Json{{"room_id", roomId.toStdString()},
                                     {"cleared_at", clearedAt ? Json(clearedAt->toStdString()) : Json(nullptr)}});
            const Json body{{"rooms", std::move(slice)}, {"limit", kBatchPageSize}};
            const ChatHttpResponse response = co_await httpPost(url, authHeaders(), toJsonBytes(body));
            std::optional<RoomMessages> answer = co_await historyBatchRooms(response, HistoryBatchShape::rows, signedInUserId());
            if (!answer) {
                logWarning("chat.history", QStringLiteral("newest batch refused: %1").arg(response.status));
                co_return std::nullopt;
            }
            collected.insert(std::move(*answer));
        }
    } catch (const std::exception& error) {
        historyWarn(QStringLiteral("newest batch failed"), error);
        co_return std::nullopt;
    }
    co_return collected;
}

QCoro::Task<std::optional<ChatService::RoomMessages>> ChatService::getMessagesSinceBatch(
    RoomSeqList cursors, std::optional<SinceReason> reason) const
{
    if (cursors.isEmpty())
        co_return RoomMessages();
    RoomMessages collected;
    try {
        Json list = Json::array();
        for (const auto& [roomId, afterSeq] : cursors)
            list.push_back(Json{{"room_id", roomId.toStdString()}, {"after_seq", afterSeq}});
        Json body{{"cursors", std::move(list)}, {"limit", kSinceBatchLimit}};
        if (reason)
            body["reason"] = sinceReasonName(*reason).toStdString();
        const ChatHttpResponse response =
            co_await httpPost(backendUrl(QStringLiteral("/api/v1/chat/since")), authHeaders(), toJsonBytes(body));
        std::optional<RoomMessages> answer = co_await historyBatchRooms(response, HistoryBatchShape::withMessages, signedInUserId());
        if (!answer) {
            logWarning("chat.history", QStringLiteral("since batch refused: %1").arg(response.status));
            co_return std::nullopt;
        }
        collected = std::move(*answer);
    } catch (const std::exception& error) {
        historyWarn(QStringLiteral("since batch failed"), error);
        co_return std::nullopt;
    }
    co_return collected;
}

QCoro::Task<void> ChatService::prefetchMessagesForRooms(QList<ChatRoom> rooms) const
{
    // A group of rooms at a time, each stored before the next is asked: the pages of every
    // room held at once would stay behind as the process's resident peak.
    for (qsizetype start = 0; start < rooms.size(); start += kBatchRoomsPerRequest)
        co_await prefetchMessagesForRoomGroup(rooms.mid(start, kBatchRoomsPerRequest));
    requestHeapTrim();
}

QCoro::Task<void> ChatService::prefetchMessagesForRoomGroup(QList<ChatRoom> rooms) const
{
    if (rooms.isEmpty())
        co_return;
    ChatDatabaseHelper& cache = chatCache();

    // The group's last sequences in one read of the file.
    QStringList groupIds;
    groupIds.reserve(rooms.size());
    for (const ChatRoom& room : rooms)
        groupIds.append(room.id);
    QHash<QString, qint64> sequences;
    try {
        sequences = co_await cache.syncState().getMaxServerSeqs(groupIds);
    } catch (const std::exception& error) {
        historyWarn(QStringLiteral("reading the last sequences of %1 rooms failed").arg(rooms.size()), error);
    }
    RoomSeqList cursors;
    QStringList newRooms;
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        const qint64 seq = sequences.value(rooms[i].id, 0);
        if (seq >= 1)
            cursors.append({rooms[i].id, seq});
        else
            newRooms.append(rooms[i].id);
    }

    // One read for every new room, not one each.
    const QHash<QString, QString> cleared = co_await chatCache().rooms().getRoomsClearedAt(newRooms);
    RoomClearedAtList fresh;
    for (const QString& roomId : newRooms) {
        const auto mark = cleared.constFind(roomId);
        // An empty mark clears nothing, as for one room.
        fresh.append({roomId, mark == cleared.constEnd() || mark->isEmpty() ? std::nullopt : std::optional<QString>(*mark)});
    }

    QCoro::Task<std::optional<RoomMessages>> since = getMessagesSinceBatch(cursors);
    QCoro::Task<std::optional<RoomMessages>> newest = getNewestMessagesBatch(fresh);
    std::optional<RoomMessages> caughtUp = co_await std::move(since);
    std::optional<RoomMessages> newestPages = co_await std::move(newest);

    QList<ChatMessage> all;
    for (std::optional<RoomMessages>* result : {&caughtUp, &newestPages}) {
        if (!*result)
            continue;
        for (const QList<ChatMessage>& messages : **result)
            all.append(messages);
        result->reset();
    }
    if (all.isEmpty())
        co_return;
    try {
        co_await cache.messages().saveMessages(std::move(all));
    } catch (const std::exception& error) {
        historyWarn(QStringLiteral("storing prefetched messages failed"), error);
    }
}

QCoro::Task<std::optional<ChatMessage>> ChatService::getMessageById(QString messageId) const
{
    QString segment;
    try {
        segment = BackendJsonClient::pathPart(messageId);
    } catch (const BackendApiException&) {
        co_return std::nullopt; // no stored message has such an id
    }
    const ChatHttpResponse response = co_await httpGet(backendUrl(QStringLiteral("/api/v1/chat/messages/") + segment));
    if (response.status == 404)
        co_return std::nullopt;
    if (!response.isSuccess())
        throw std::runtime_error(QStringLiteral("getMessageById failed (status %1)").arg(response.status).toStdString());
    const Json row = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
    std::optional<ChatMessage> message = row.is_object() ? mapServerRow(row, signedInUserId()) : std::nullopt;
    if (!message)
        throw JsonFormatError("The message could not be read.");
    co_return message;
}

QCoro::Task<std::optional<QString>> ChatService::getMessageSenderId(QString messageId) const
{
    try {
        const std::optional<ChatMessage> message = co_await getMessageById(messageId);
        if (!message)
            co_return std::nullopt;
        co_return message->senderId;
    } catch (const std::exception& error) {
        historyWarn(QStringLiteral("reading the sender of ") + messageId + QStringLiteral(" failed"), error);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ChatMessage>> ChatService::getReplyParent(QString messageId)
{
    if (const auto it = _replyParents.constFind(messageId); it != _replyParents.constEnd())
        return it->result.task();
    ReplyParentLookup lookup{++_replyParentSerial, {}};
    _replyParents.insert(messageId, lookup);
    QCoro::Task<std::optional<ChatMessage>> answer = lookup.result.task();
    // Runs detached; its outcome reaches every caller through the completer.
    static_cast<void>(lookUpReplyParent(messageId, lookup));
    return answer;
}

QCoro::Task<void> ChatService::lookUpReplyParent(QString messageId, ReplyParentLookup lookup)
{
    const QPointer<ChatService> self(this);
    try {
        std::optional<ChatMessage> message;
        try {
            message = co_await chatCache().messages().getMessageById(messageId);
        } catch (const std::exception& error) {
            historyWarn(QStringLiteral("reading a reply parent from the cache failed"), error);
        }
        if (!message && self)
            message = co_await getMessageById(messageId);
        lookup.result.complete(std::move(message));
    } catch (...) {
        if (self) {
            const auto it = _replyParents.constFind(messageId);
            if (it != _replyParents.constEnd() && it->serial == lookup.serial)
                _replyParents.remove(messageId);
        }
        lookup.result.fail(std::current_exception());
    }
}

void ChatService::clearReplyParents()
{
    _replyParents.clear();
}

} // namespace tolvik
