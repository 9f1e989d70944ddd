#include "services/chat/chat_service.h"

#include "core/chat/chat_wire_readers.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/failure_wording.h"
#include "services/chat/chat_json_decode.h"
#include "services/gateway/gateway_client.h"
#include "services/http/transport_error.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace tolvik {
namespace {

// A backend out of reach is the offline case, not a fault: the marks are read again when asked next.
void receiptsWarn(const QString& what, const std::exception& error)
{
    const QString text = what + QStringLiteral(": ") + QString::fromUtf8(error.what());
    if (isConnectivityError(error))
        logInfo("chat.receipts", text);
    else
        logWarning("chat.receipts", text);
}

// The gateway did not take a mark; it goes over HTTP instead, so nothing is lost.
void receiptsFallBack(const QString& what, const std::exception& error)
{
    logInfo("chat.receipts", what + QStringLiteral(" over the gateway, sent over HTTP instead: ")
                                 + QString::fromUtf8(error.what()));
}

QStringList receiptIdsKept(const QStringList& ids)
{
    QStringList kept;
    for (const QString& id : ids) {
        if (!id.trimmed().isEmpty())
            kept.append(id);
    }
    return kept;
}

// Message id -> the "user_id" texts of its object entries; empty sets left out.
ChatService::ReceiptUserIds receiptUserIdsOf(const QMap<QString, Json>& entries)
{
    ChatService::ReceiptUserIds out;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        QSet<QString> users;
        if (it.value().is_array()) {
            for (const Json& entry : it.value()) {
                if (const auto user = JsonRead::text(entry, "user_id"))
                    users.insert(*user);
            }
        }
        if (!users.isEmpty())
            out.insert(it.key(), users);
    }
    return out;
}

// Whether the user's first entry per message has a read time; messages
// without an entry of the user are left out.
QMap<QString, bool> receiptReadStatusOf(const QMap<QString, Json>& read, const QString& userId)
{
    QMap<QString, bool> out;
    for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
        for (const Json& entry : JsonRead::objectList(it.value())) {
            if (JsonRead::text(entry, "user_id") != userId)
                continue;
            out.insert(it.key(), JsonRead::has(entry, "read_at"));
            break;
        }
    }
    return out;
}

QList<MessageReadReceipt> receiptReadersOf(const Json& entries)
{
    QList<MessageReadReceipt> out;
    for (const Json& entry : JsonRead::objectList(entries)) {
        const auto user = JsonRead::text(entry, "user_id");
        if (!user)
            continue;
        MessageReadReceipt receipt;
        receipt.userId = *user;
        if (const auto readAt = JsonRead::text(entry, "read_at"))
            receipt.readAt = parseIsoLenient(*readAt);
        out.append(receipt);
    }
    return out;
}

// Server times; one without a zone reads as UTC. Unparsable entries are skipped.
QMap<QString, QMap<QString, Instant>> receiptDeliveryTimesOf(const QMap<QString, Json>& delivered)
{
    QMap<QString, QMap<QString, Instant>> out;
    for (auto it = delivered.constBegin(); it != delivered.constEnd(); ++it) {
        QMap<QString, Instant> times;
        for (const Json& entry : JsonRead::objectList(it.value())) {
            const auto user = JsonRead::text(entry, "user_id");
            const auto at = JsonRead::text(entry, "delivered_at");
            if (!user || !at)
                continue;
            if (const auto parsed = parseIsoLenient(withTimeZone(*at)))
                times.insert(*user, *parsed);
        }
        if (!times.isEmpty())
            out.insert(it.key(), times);
    }
    return out;
}

// A later slice's entries for the same message replace the earlier ones.
void receiptsTakeEntries(const Json& room, const char* kind, QMap<QString, Json>& into)
{
    const Json* entries = JsonRead::object(room, kind);
    if (!entries)
        return;
    for (auto message = entries->begin(); message != entries->end(); ++message)
        into.insert(QString::fromStdString(message.key()), *message);
}

QByteArray receiptBody(const Json& body)
{
    return QByteArray::fromStdString(body.dump());
}

// A body of one key (built here: coroutines stay clear of brace lists).
QByteArray receiptBodyOf(const char* key, const Json& value)
{
    Json body = Json::object();
    body[key] = value;
    return receiptBody(body);
}

QByteArray receiptBodyOf(const char* key, const QString& value)
{
    return receiptBodyOf(key, Json(value.toStdString()));
}


// One replay of a queued room action: true on a 2xx answer, false on any other
// answer. A TransportError passes on: the backend never judged the action.
QCoro::Task<bool> receiptsReplay(const ChatService& service, QByteArray method, QString prefix, QString roomId,
                                 QString suffix, std::optional<QByteArray> body)
{
    try {
        const QUrl url = ChatService::backendUrl(prefix + BackendJsonClient::pathPart(roomId) + suffix);
        ChatHttpResponse response;
        if (method == "DELETE")
            response = co_await service.httpDelete(url, service.authHeaders());
        else
            response = co_await service.httpPost(url, service.authHeaders(), body);
        co_return response.isSuccess();
    } catch (const TransportError&) {
        throw;
    } catch (const std::exception& error) {
        receiptsWarn(QStringLiteral("replaying ") + QString::fromLatin1(method) + QLatin1Char(' ') + prefix + roomId
                         + suffix + QStringLiteral(" failed"),
                     error);
        co_return false;
    }
}

} // namespace

QString ChatService::receiptCacheKey(const QString& roomId, const QStringList& messageIds)
{
    QStringList ids = receiptIdsKept(messageIds);
    std::sort(ids.begin(), ids.end());
    return roomId + QLatin1Char('|') + ids.join(QLatin1Char(','));
}

GatewayClient* ChatService::receiptGateway() const
{
    return _options.receiptGateway ? _options.receiptGateway() : nullptr;
}

QCoro::Task<std::optional<ChatService::RoomReceipts>> ChatService::fetchRoomReceipts(QString roomId,
                                                                                    QStringList messageIds)
{
    using Answer = std::optional<RoomReceipts>;
    QStringList ids = receiptIdsKept(messageIds);
    std::sort(ids.begin(), ids.end());
    if (roomId.trimmed().isEmpty() || ids.isEmpty())
        return []() -> QCoro::Task<Answer> { co_return Answer(RoomReceipts{}); }();
    const QString key = roomId + QLatin1Char('|') + ids.join(QLatin1Char(','));
    if (const auto flight = _receiptInFlight.constFind(key); flight != _receiptInFlight.constEnd())
        return flight->result.task();
    const auto fetchedAt = _receiptFetchedAt.constFind(key);
    const auto cached = _receiptCache.constFind(key);
    if (fetchedAt != _receiptFetchedAt.constEnd() && cached != _receiptCache.constEnd()
        && Clock::instance().monotonicMicros() - *fetchedAt < kReceiptCacheMs * 1000) {
        return [](RoomReceipts answer) -> QCoro::Task<Answer> { co_return Answer(std::move(answer)); }(*cached);
    }
    ReceiptFlight flight{_receiptGeneration, {}};
    _receiptInFlight.insert(key, flight);
    QCoro::Task<Answer> answer = flight.result.task();
    // Runs detached; every asker waits on the completer.
    static_cast<void>(runReceiptFlight(key, roomId, ids, flight));
    return answer;
}

QCoro::Task<void> ChatService::runReceiptFlight(QString key, QString roomId, QStringList ids, ReceiptFlight flight)
{
    const QPointer<ChatService> self(this);
    std::optional<QMap<QString, RoomReceipts>> rooms;
    try {
        QMap<QString, QStringList> asked;
        asked.insert(roomId, ids);
        rooms = co_await fetchReceiptsForRooms(asked);
    } catch (const std::exception& error) {
        receiptsWarn(QStringLiteral("reading receipts failed"), error);
    }
    if (self) {
        const auto current = _receiptInFlight.constFind(key);
        if (current != _receiptInFlight.constEnd() && current->generation == flight.generation)
            _receiptInFlight.remove(key);
        // A failure is never kept, and nothing read before a clear is.
        if (rooms && flight.generation == _receiptGeneration) {
            const qint64 now = Clock::instance().monotonicMicros();
            dropExpiredReceiptAnswers(now);
            _receiptFetchedAt.insert(key, now);
            _receiptCache.insert(key, rooms->value(roomId));
        }
    }
    flight.result.complete(rooms ? std::optional<RoomReceipts>(rooms->value(roomId)) : std::nullopt);
}

QCoro::Task<std::optional<QMap<QString, ChatService::RoomReceipts>>> ChatService::fetchReceiptsForRooms(
    QMap<QString, QStringList> rooms) const
{
    // Slice k of every room goes into batch k; batches are cut into requests of 100 rooms.
    QList<QMap<QString, QStringList>> batches;
    for (auto it = rooms.constBegin(); it != rooms.constEnd(); ++it) {
        if (it.key().trimmed().isEmpty())
            continue;
        const QStringList ids = receiptIdsKept(it.value());
        for (qsizetype start = 0, k = 0; start < ids.size(); start += kReceiptIdsPerRoom, ++k) {
            if (batches.size() <= k)
                batches.append(QMap<QString, QStringList>());
            batches[k].insert(it.key(), ids.mid(start, kReceiptIdsPerRoom));
        }
    }
    QList<Json> bodies;
    for (const auto& batch : batches) {
        Json body = Json::object();
        for (auto it = batch.constBegin(); it != batch.constEnd(); ++it) {
            if (body.size() == static_cast<size_t>(kReceiptRoomsPerRequest)) {
                bodies.append(body);
                body = Json::object();
            }
            Json ids = Json::array();
            for (const QString& id : it.value())
                ids.push_back(id.toStdString());
            body[it.key().toStdString()] = ids;
        }
        if (!body.empty())
            bodies.append(body);
    }
    if (bodies.isEmpty())
        co_return QMap<QString, RoomReceipts>{};
    try {
        const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/rooms/receipts"));
        const ChatHeaders headers = authHeaders();
        std::vector<QCoro::Task<ChatHttpResponse>> requests;
        for (const Json& body : bodies)
            requests.push_back(httpPost(url, headers, receiptBodyOf("rooms", body)));
        QList<ChatHttpResponse> answers;
        for (auto& request : requests)
            answers.append(co_await std::move(request));
        QMap<QString, RoomReceipts> out;
        for (const ChatHttpResponse& response : answers) {
            if (!response.isSuccess()) {
                logWarning("chat.receipts", QStringLiteral("receipts answered %1").arg(response.status));
                co_return std::nullopt;
            }
            const Json answer = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
            const Json* answered = JsonRead::object(answer, "rooms");
            if (!answered)
                co_return std::nullopt;
            for (auto room = answered->begin(); room != answered->end(); ++room) {
                RoomReceipts& pair = out[QString::fromStdString(room.key())];
                receiptsTakeEntries(*room, "read", pair.read);
                receiptsTakeEntries(*room, "delivered", pair.delivered);
            }
        }
        co_return out;
    } catch (const std::exception& error) {
        receiptsWarn(QStringLiteral("reading receipts failed"), error);
        co_return std::nullopt;
    }
}

QCoro::Task<ChatService::ReceiptUserIds> ChatService::getAllReadReceiptsForMessages(QString roomId, QStringList messageIds)
{
    if (messageIds.isEmpty() || roomId.isEmpty())
        co_return ReceiptUserIds{};
    const std::optional<RoomReceipts> answered = co_await fetchRoomReceipts(roomId, messageIds);
    const RoomReceipts receipts = answered.value_or(RoomReceipts{});
    co_return receiptUserIdsOf(receipts.read);
}

QCoro::Task<ChatService::ReceiptUserIds> ChatService::getAllDeliveryReceiptsForMessages(QString roomId,
                                                                                       QStringList messageIds)
{
    if (messageIds.isEmpty() || roomId.isEmpty())
        co_return ReceiptUserIds{};
    const std::optional<RoomReceipts> answered = co_await fetchRoomReceipts(roomId, messageIds);
    const RoomReceipts receipts = answered.value_or(RoomReceipts{});
    co_return receiptUserIdsOf(receipts.delivered);
}

QCoro::Task<std::optional<ChatService::ReceiptUserSets>> ChatService::getReceiptUserSetsForMessages(
    QString roomId, QStringList messageIds)
{
    if (messageIds.isEmpty() || roomId.isEmpty())
        co_return ReceiptUserSets{};
    const std::optional<RoomReceipts> answered = co_await fetchRoomReceipts(roomId, messageIds);
    if (!answered)
        co_return std::nullopt;
    co_return ReceiptUserSets{receiptUserIdsOf(answered->read), receiptUserIdsOf(answered->delivered)};
}

QCoro::Task<QMap<QString, bool>> ChatService::getReadStatusForMessages(QString roomId, QString userId,
                                                                       QStringList messageIds)
{
    if (messageIds.isEmpty() || userId.trimmed().isEmpty())
        co_return QMap<QString, bool>{};
    const std::optional<RoomReceipts> answered = co_await fetchRoomReceipts(roomId, messageIds);
    const RoomReceipts receipts = answered.value_or(RoomReceipts{});
    co_return receiptReadStatusOf(receipts.read, userId);
}

QCoro::Task<QList<MessageReadReceipt>> ChatService::getReadStatusForMessage(QString roomId, QString messageId)
{
    QStringList ids;
    ids.append(messageId);
    const std::optional<RoomReceipts> answered = co_await fetchRoomReceipts(roomId, ids);
    const RoomReceipts receipts = answered.value_or(RoomReceipts{});
    co_return receiptReadersOf(receipts.read.value(messageId));
}

QCoro::Task<std::optional<MessageReceiptInfo>> ChatService::getMessageReceiptInfo(QString roomId, QString messageId)
{
    if (roomId.trimmed().isEmpty() || messageId.trimmed().isEmpty())
        co_return std::nullopt;
    QStringList ids;
    ids.append(messageId);
    const std::optional<RoomReceipts> receipts = co_await fetchRoomReceipts(roomId, ids);
    if (!receipts)
        co_return std::nullopt;
    MessageReceiptInfo info;
    info.reads = receiptReadersOf(receipts->read.value(messageId));
    for (const Json& entry : JsonRead::objectList(receipts->delivered.value(messageId))) {
        const auto user = JsonRead::text(entry, "user_id");
        if (!user)
            continue;
        std::optional<Instant> at;
        if (const auto text = JsonRead::text(entry, "delivered_at"))
            at = parseIsoLenient(withTimeZone(*text));
        info.deliveredAt.insert(*user, at);
    }
    co_return info;
}

QCoro::Task<QMap<QString, QMap<QString, Instant>>> ChatService::getDeliveryReceiptTimesForMessages(QString roomId,
                                                                                                 QStringList messageIds)
{
    if (messageIds.isEmpty() || roomId.isEmpty())
        co_return QMap<QString, QMap<QString, Instant>>{};
    const std::optional<RoomReceipts> answered = co_await fetchRoomReceipts(roomId, messageIds);
    const RoomReceipts receipts = answered.value_or(RoomReceipts{});
    co_return receiptDeliveryTimesOf(receipts.delivered);
}

QCoro::Task<std::optional<ChatService::RoomsReceiptUserIds>> ChatService::getRoomsReceiptUserIds(
    QMap<QString, QStringList> rooms)
{
    const auto answered = co_await fetchReceiptsForRooms(std::move(rooms));
    if (!answered)
        co_return std::nullopt;
    RoomsReceiptUserIds out;
    for (auto it = answered->constBegin(); it != answered->constEnd(); ++it)
        out.insert(it.key(), {receiptUserIdsOf(it->read), receiptUserIdsOf(it->delivered)});
    co_return out;
}

// Answers no read would take again: without this every room and batch ever asked about stays.
void ChatService::dropExpiredReceiptAnswers(qint64 nowMicros)
{
    for (auto it = _receiptFetchedAt.begin(); it != _receiptFetchedAt.end();) {
        if (nowMicros - it.value() < kReceiptCacheMs * 1000) {
            ++it;
            continue;
        }
        _receiptCache.remove(it.key());
        it = _receiptFetchedAt.erase(it);
    }
}

void ChatService::dropRoomReceiptCache(const QString& roomId)
{
    const QString prefix = roomId + QLatin1Char('|');
    for (auto it = _receiptCache.begin(); it != _receiptCache.end();)
        it = it.key().startsWith(prefix) ? _receiptCache.erase(it) : std::next(it);
    for (auto it = _receiptFetchedAt.begin(); it != _receiptFetchedAt.end();)
        it = it.key().startsWith(prefix) ? _receiptFetchedAt.erase(it) : std::next(it);
}

void ChatService::clearReceiptCache()
{
    ++_receiptGeneration;
    _receiptFetchedAt.clear();
    _receiptCache.clear();
    _receiptInFlight.clear();
}

QCoro::Task<bool> ChatService::markRoomAsRead(QString roomId, std::optional<SendPermit> permit)
{
    if (permit && (!permit->maySend || !permit->maySend()))
        throw SendWithheldException();
    const QPointer<ChatService> self(this);
    const QString now = formatWireTime(Clock::instance().now());
    try {
        if (GatewayClient* gateway = receiptGateway()) {
            try {
                GatewayReceiptOptions options;
                options.readAt = parseIsoStrict(now);
                if (permit)
                    options.asUserId = permit->ownerUserId;
                co_await gateway->receipt(roomId, QStringLiteral("read"), options);
                co_return true;
            } catch (const std::exception& error) {
                receiptsFallBack(QStringLiteral("read mark"), error);
            }
        }
        if (!self)
            co_return false;
        const std::optional<QString> deviceId = co_await senderDeviceId();
        if (!self)
            co_return false;
        Json body = Json::object();
        body["read_at"] = now.toStdString();
        if (deviceId)
            body["device_id"] = deviceId->toStdString();
        const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId)
                                    + QStringLiteral("/read"));
        const ChatHttpResponse response = co_await httpPost(url, headersFor(permit), receiptBody(body));
        co_return response.isSuccess();
    } catch (const SendWithheldException&) {
        throw;
    } catch (const std::exception& error) {
        receiptsWarn(QStringLiteral("read mark failed"), error);
        co_return false;
    }
}

QCoro::Task<void> ChatService::markRoomDelivered(QString roomId, QString userId, QString reason)
{
    if (roomId.isEmpty() || userId.isEmpty())
        co_return;
    // The gateway fails what waits on it as it closes, also when the session ends after this
    // service is gone: nothing is sent then.
    const QPointer<ChatService> self(this);
    const QString now = formatWireTime(Clock::instance().now());
    try {
        if (GatewayClient* gateway = receiptGateway()) {
            try {
                GatewayReceiptOptions options;
                options.deliveredVia = reason;
                co_await gateway->receipt(roomId, QStringLiteral("delivered"), options);
                co_return;
            } catch (const std::exception& error) {
                receiptsFallBack(QStringLiteral("delivery mark"), error);
            }
        }
        if (!self)
            co_return;
        const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId)
                                    + QStringLiteral("/delivered"));
        Json body = Json::object();
        body["delivered_via"] = reason.toStdString();
        body["delivered_at"] = now.toStdString();
        co_await httpPost(url, authHeaders(), receiptBody(body));
    } catch (const std::exception& error) {
        receiptsWarn(QStringLiteral("delivery mark failed"), error);
    }
}

QCoro::Task<bool> ChatService::applyReadAt(QString roomId, QString readAt)
{
    if (!signedInUserId())
        co_return false;
    co_return co_await receiptsReplay(*this, "POST", QStringLiteral("/api/v1/chat/rooms/"), roomId,
                                      QStringLiteral("/read"), receiptBodyOf("read_at", readAt));
}

QCoro::Task<bool> ChatService::applyBlockAt(QString roomId, QString blockedUserId)
{
    return receiptsReplay(*this, "POST", QStringLiteral("/api/v1/chats/"), std::move(roomId), QStringLiteral("/block"),
                          receiptBodyOf("blocked_user_id", blockedUserId));
}

QCoro::Task<bool> ChatService::applyDeleteAt(QString roomId)
{
    return receiptsReplay(*this, "DELETE", QStringLiteral("/api/v1/chats/"), std::move(roomId), QStringLiteral("/self"),
                          std::nullopt);
}

QCoro::Task<bool> ChatService::applyClearAt(QString roomId, QString clearedAt)
{
    return receiptsReplay(*this, "POST", QStringLiteral("/api/v1/chats/"), std::move(roomId), QStringLiteral("/clear"),
                          receiptBodyOf("cleared_at", clearedAt));
}

} // namespace tolvik
