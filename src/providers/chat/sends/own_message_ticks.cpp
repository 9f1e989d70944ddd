#include "providers/chat/sends/own_message_ticks.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/rooms/receipt_settle.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/release_card_notifier.h"
#include "providers/room_info/group_receipts.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <algorithm>

namespace tolvik {

namespace {

// Delivery is judged by the recipient's delivery time alone, read by the status.
bool ownTickNeedsAdvance(const ChatMessage& message, MessageStatus target)
{
    if (target == MessageStatus::read)
        return message.status != MessageStatus::read;
    return !message.deliveredRecipientAt.has_value();
}

const ChatMessage* ownTickFind(const QList<ChatMessage>& list, const QString& id, const QString& senderId)
{
    for (const ChatMessage& message : list) {
        if (message.id == id && message.senderId == senderId)
            return &message;
    }
    return nullptr;
}

const ChatMessage* ownTickFindById(const QList<ChatMessage>& list, const QString& id)
{
    for (const ChatMessage& message : list) {
        if (message.id == id)
            return &message;
    }
    return nullptr;
}

// Whether a lookup may still change the message.
bool ownTickStillOpen(const ChatMessage& message, bool reads)
{
    if (reads)
        return !message.isRead && message.status != MessageStatus::read;
    return !message.deliveredRecipientAt.has_value();
}

// Someone who joined after the message was sent is not waited for.
QStringList groupRecipientsOf(const ChatMessage& message, const QList<ChatParticipant>& participants,
                              const QString& userId)
{
    QStringList recipients;
    for (const ChatParticipant& p : participants) {
        if (p.id == userId || p.isAgent())
            continue;
        if (p.joinedAt && *p.joinedAt > message.createdAt)
            continue;
        recipients.append(p.id);
    }
    return recipients;
}

bool groupAllIn(const QStringList& ids, const QSet<QString>& set)
{
    for (const QString& id : ids) {
        if (!set.contains(id))
            return false;
    }
    return true;
}

} // namespace

OwnMessageTicks::OwnMessageTicks(ChatReceiptsHost host, StateContainer& container, RoomHistoryStores& stores,
                                 ChatDatabaseHelper& database, ChatService& service, Scheduler* scheduler)
    : _host(std::move(host)), _container(&container), _stores(&stores), _database(&database), _service(&service),
      _scheduler(scheduler ? scheduler : &Scheduler::instance())
{
}

OwnMessageTicks::~OwnMessageTicks()
{
    _alive.invalidate();
    _readStatusRefreshTimer.cancel();
}

qint64 OwnMessageTicks::nowMicros() const
{
    return Clock::instance().monotonicMicros();
}

std::optional<ChatRoom> OwnMessageTicks::listedRoom(const QString& roomId) const
{
    return tolvik::listedRoom(_container->read(roomsNotifierProvider).state().chatRooms, roomId);
}

void OwnMessageTicks::saveMessages(const QList<ChatMessage>& messages)
{
    spawn(_database->messages().saveMessages(messages), "own tick save");
}

void OwnMessageTicks::routeToStore(const QString& roomId, const QList<ChatMessage>& messages)
{
    const QList<ChatMessage> seed =
        _container->read(messageCacheNotifierProvider).state().messagesByChatId.value(roomId);
    _stores->dmStoreUpsert(roomId, messages, seed);
}

void OwnMessageTicks::routeReceiptToStore(const QString& roomId, const ChatMessage& message)
{
    routeToStore(roomId, {message});
}

void OwnMessageTicks::advanceOwnMessageTick(const QString& roomId, const QString& messageId, const QString& senderId,
                                            MessageStatus status)
{
    auto& messages = _container->read(messagesNotifierProvider);
    auto& cache = _container->read(messageCacheNotifierProvider);

    const ChatMessage* active = ownTickFind(messages.state().messages, messageId, senderId);
    const bool foundActive = active != nullptr;
    if (active && ownTickNeedsAdvance(*active, status)) {
        const ChatMessage copy = active->withStatusAdvanced(status);
        // The chat cache write is queued before anyone hears of the tick.
        saveMessages({copy});
        messages.replaceActive(copy);
        routeReceiptToStore(roomId, copy);
    }

    const auto cachedIt = cache.state().messagesByChatId.constFind(roomId);
    if (cachedIt != cache.state().messagesByChatId.cend()) {
        if (const ChatMessage* cached = ownTickFind(*cachedIt, messageId, senderId)) {
            if (!ownTickNeedsAdvance(*cached, status))
                return;
            const ChatMessage copy = cached->withStatusAdvanced(status);
            saveMessages({copy});
            cache.replace(roomId, copy);
            routeReceiptToStore(roomId, copy);
            return;
        }
    }

    if (!foundActive)
        spawn(advanceStoredTick(messageId, senderId, status), "own tick stored copy");
}

QCoro::Task<void> OwnMessageTicks::advanceStoredTick(QString messageId, QString senderId, MessageStatus status)
{
    ChatDatabaseHelper* database = _database;
    const std::optional<ChatMessage> stored = co_await database->messages().getMessageById(messageId);
    if (!stored || stored->senderId != senderId || !ownTickNeedsAdvance(*stored, status))
        co_return;
    QList<ChatMessage> advanced{stored->withStatusAdvanced(status)};
    co_await database->messages().saveMessages(std::move(advanced));
}

void OwnMessageTicks::applyReadStatusUpdate(const QString& roomId, const QString& messageId, const QString& senderId)
{
    const std::optional<ChatRoom> room = listedRoom(roomId);
    if (room && room->type != ChatRoomType::direct) {
        reconcileGroupMessageStatuses(roomId);
        return;
    }
    advanceOwnMessageTick(roomId, messageId, senderId, MessageStatus::read);
}

void OwnMessageTicks::applyDeliveryStatusUpdate(const QString& roomId, const QString& messageId,
                                                const QString& senderId)
{
    advanceOwnMessageTick(roomId, messageId, senderId, MessageStatus::delivered);
}

QCoro::Task<void> OwnMessageTicks::hydrateDmDeliveryReceipts(QString roomId, QStringList messageIds)
{
    return hydrateReceipts(ReceiptLookup::delivery, std::move(roomId), std::move(messageIds));
}

QCoro::Task<void> OwnMessageTicks::hydrateDmReadReceipts(QString roomId, QStringList messageIds)
{
    return hydrateReceipts(ReceiptLookup::read, std::move(roomId), std::move(messageIds));
}

QCoro::Task<void> OwnMessageTicks::hydrateReceipts(ReceiptLookup lookup, QString roomId, QStringList messageIds)
{
    if (messageIds.isEmpty())
        co_return;
    const bool reads = lookup == ReceiptLookup::read;
    QSet<QString>& settled = reads ? _readReceiptsFetched : _deliveryReceiptsFetched;

    const qint64 now = nowMicros();
    QStringList toAsk;
    {
        const QList<ChatMessage>& active = _container->read(messagesNotifierProvider).state().messages;
        for (const QString& id : messageIds) {
            if (settled.contains(id) || toAsk.contains(id))
                continue;
            const ChatMessage* message = ownTickFindById(active, id);
            if (!message || ownTickStillOpen(*message, reads)) {
                const auto askedAt = _receiptsFetchedAt.constFind(id);
                if (askedAt == _receiptsFetchedAt.cend() || now - *askedAt >= kReceiptAskWindowMicros)
                    toAsk.append(id);
            } else {
                settled.insert(id);
                _receiptsFetchedAt.remove(id);
            }
        }
    }
    if (toAsk.isEmpty())
        co_return;
    for (const QString& id : toAsk) {
        settled.insert(id);
        _receiptsFetchedAt.insert(id, now);
    }

    const AliveGuard alive = _alive.guard();
    ChatService::ReceiptUserIds answer;
    bool failed = false;
    try {
        if (reads)
            answer = co_await _service->getAllReadReceiptsForMessages(roomId, toAsk);
        else
            answer = co_await _service->getAllDeliveryReceiptsForMessages(roomId, toAsk);
    } catch (...) {
        failed = true;
    }
    if (!alive)
        co_return;
    QSet<QString>& settledNow = reads ? _readReceiptsFetched : _deliveryReceiptsFetched;
    if (failed) {
        for (const QString& id : toAsk)
            settledNow.remove(id);
        co_return;
    }

    QSet<QString> confirmed;
    for (auto it = answer.cbegin(); it != answer.cend(); ++it) {
        const QList<ChatMessage>& active = _container->read(messagesNotifierProvider).state().messages;
        const ChatMessage* message = ownTickFindById(active, it.key());
        if (!message)
            continue;
        const QSet<QString>& users = it.value();
        bool confirms = !users.isEmpty();
        if (reads) {
            confirms = false;
            for (const QString& user : users) {
                if (user != message->senderId) {
                    confirms = true;
                    break;
                }
            }
        }
        if (!confirms)
            continue;
        confirmed.insert(it.key());
        const QString senderId = message->senderId;
        if (reads)
            applyReadStatusUpdate(roomId, it.key(), senderId);
        else
            applyDeliveryStatusUpdate(roomId, it.key(), senderId);
    }
    for (const QString& id : toAsk) {
        if (!confirmed.contains(id))
            settledNow.remove(id);
    }
}

QCoro::Task<void> OwnMessageTicks::settleReceipts(QString roomId, std::optional<QString> ownUserId)
{
    const QList<ChatMessage> active = _container->read(messagesNotifierProvider).state().messages;
    if (!ownUserId || ownUserId->isEmpty() || active.isEmpty())
        co_return;
    refreshMessageReadStatus(roomId, *ownUserId, active, _host.participants ? _host.participants()
                                                                            : QList<ChatParticipant>{});
    const QStringList ids = unsettledOwnMessageIds(active, Clock::instance().now(), *ownUserId);
    if (ids.isEmpty())
        co_return;
    for (const QString& id : ids) {
        _deliveryReceiptsFetched.remove(id);
        _readReceiptsFetched.remove(id);
    }
    const AliveGuard alive = _alive.guard();
    try {
        co_await hydrateDmDeliveryReceipts(roomId, ids);
    } catch (...) {
        // The read lookup still runs.
        logCaughtFailure(logCategory("chat.receipts"), "reading delivery receipts", QtDebugMsg);
    }
    if (!alive)
        co_return;
    co_await hydrateDmReadReceipts(roomId, ids);
}

void OwnMessageTicks::refreshMessageReadStatus(const QString& roomId, const QString& ownUserId,
                                               const QList<ChatMessage>& messages,
                                               const QList<ChatParticipant>& participants)
{
    std::optional<ChatRoom> room = _host.selectedChat ? _host.selectedChat() : std::nullopt;
    if (!room || room->id != roomId)
        room = listedRoom(roomId);
    if (!room || room->type != ChatRoomType::direct)
        return;
    _readStatusRefreshTimer.cancel();

    // Captured now, as the call gave them.
    QStringList ownIds;
    for (const ChatMessage& message : messages) {
        if (message.senderId == ownUserId)
            ownIds.append(message.id);
    }
    const QList<ChatParticipant> others = otherPeople(participants, ownUserId);
    const QString peerId = others.isEmpty() ? QString() : others.first().id;
    const AliveGuard alive = _alive.guard();
    _readStatusRefreshTimer = _scheduler->singleShot(kReadStatusRefreshMs, [this, alive, roomId, ownUserId, ownIds,
                                                                            peerId] {
        if (!alive || peerId.isEmpty() || ownIds.isEmpty())
            return;
        spawn(runReadStatusRefresh(roomId, ownUserId, ownIds, peerId), "peer read refresh");
    });
}

QCoro::Task<void> OwnMessageTicks::runReadStatusRefresh(QString roomId, QString ownUserId, QStringList ownIds,
                                                        QString peerId)
{
    const AliveGuard alive = _alive.guard();
    QMap<QString, bool> readMap;
    try {
        readMap = co_await _service->getReadStatusForMessages(roomId, peerId, ownIds);
    } catch (...) {
        logCaughtFailure(logCategory("chat.receipts"), "refreshing the peer's reads", QtInfoMsg);
        co_return;
    }
    if (!alive)
        co_return;
    QList<ChatMessage> list = _container->read(messagesNotifierProvider).state().messages;
    QList<ChatMessage> changed;
    for (ChatMessage& message : list) {
        if (message.senderId == ownUserId && readMap.value(message.id) && message.status != MessageStatus::read) {
            message = message.withStatusAdvanced(MessageStatus::read);
            changed.append(message);
        }
    }
    if (changed.isEmpty())
        co_return;
    saveMessages(changed);
    if (_host.setMessagesAndUpdateCache) {
        _host.setMessagesAndUpdateCache(roomId, list);
    } else {
        _container->read(messagesNotifierProvider).setActiveMessages(list, MessagesNotifier::SetOptions{.force = true});
        _container->read(messageCacheNotifierProvider).setCacheFor(roomId, list);
    }
    routeToStore(roomId, changed);
}

void OwnMessageTicks::reconcileGroupMessageStatuses(const QString& roomId)
{
    const std::optional<QString> userId = _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
    const QList<ChatParticipant> participants = _host.participants ? _host.participants() : QList<ChatParticipant>{};
    if (!userId || userId->isEmpty() || participants.isEmpty())
        return;
    // Only the open list's rows of the room change: a room not shown gets no receipt holders,
    // which nothing would listen to and so nothing would let go.
    const QList<ChatMessage>& active = _container->read(messagesNotifierProvider).state().messages;
    if (std::none_of(active.cbegin(), active.cend(), [&](const ChatMessage& m) { return m.roomId == roomId; }))
        return;
    const GroupReceiptMap reads = _container->read(groupReadReceiptsProvider(roomId)).state();
    const GroupReceiptMap deliveries = _container->read(groupDeliveryReceiptsProvider(roomId)).state();
    const std::map<QString, QString> external = _container->read(externalDeliveryProvider(roomId)).state();

    QList<ChatMessage> collected;
    for (const ChatMessage& message : _container->read(messagesNotifierProvider).state().messages) {
        if (message.senderId != *userId || message.roomId != roomId)
            continue;
        const auto externalState = external.find(message.id);
        if (externalState != external.end() && externalState->second == QLatin1String("failed")) {
            if (message.status == MessageStatus::failed)
                continue;
            ChatMessage::Changes changes;
            changes.status = MessageStatus::failed;
            collected.append(message.copyWith(changes));
            continue;
        }
        if (message.status == MessageStatus::read)
            continue;
        const QStringList recipients = groupRecipientsOf(message, participants, *userId);
        if (recipients.isEmpty())
            continue;
        MessageStatus next = message.status;
        if (groupAllIn(recipients, reads.value(message.id)))
            next = advanceMessageStatus(message.status, MessageStatus::read);
        else if (groupAllIn(recipients, deliveries.value(message.id)))
            next = advanceMessageStatus(message.status, MessageStatus::delivered);
        if (next == message.status)
            continue;
        collected.append(message.withStatusAdvanced(next));
    }
    if (collected.isEmpty())
        return;

    saveMessages(collected);
    auto& messages = _container->read(messagesNotifierProvider);
    auto& cache = _container->read(messageCacheNotifierProvider);
    for (const ChatMessage& copy : collected) {
        messages.replaceActive(copy);
        const auto cached = cache.state().messagesByChatId.constFind(roomId);
        if (cached != cache.state().messagesByChatId.cend() && ownTickFindById(*cached, copy.id))
            cache.replace(roomId, copy);
    }
    routeToStore(roomId, collected);
}

void OwnMessageTicks::clear()
{
    _readStatusRefreshTimer.cancel();
    _receiptsFetchedAt.clear();
}

void OwnMessageTicks::dispose()
{
    _readStatusRefreshTimer.cancel();
}

} // namespace tolvik
