#include "providers/chat/sends/room_message_writes.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/messages/message_order.h"
#include "models/chat/messages/message_placements.h"
#include "models/chat/rooms/seat_floor_rules.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/message_list.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "services/chat/chat_service.h"
#include "services/chat/message_merger.h"
#include "services/chat/ordered_message_store.h"
#include "services/chat/room_removals.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QMetaObject>

#include <algorithm>

namespace tolvik {

namespace {

// Lists of the chat state compare by identity: a change builds a new list.
bool roomWritesSameRoster(const QList<ChatParticipant>& a, const QList<ChatParticipant>& b)
{
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

} // namespace

QList<ChatMessage> mergeMessagesById(const QList<ChatMessage>& held, const QList<ChatMessage>& incoming)
{
    QList<ChatMessage> merged = held;
    merged.reserve(held.size() + incoming.size());
    QHash<QString, qsizetype> indexById;
    indexById.reserve(held.size() + incoming.size());
    for (qsizetype i = 0; i < merged.size(); ++i)
        indexById.insert(merged[i].id, i);
    for (const ChatMessage& message : incoming) {
        const auto it = indexById.constFind(message.id);
        if (it == indexById.cend()) {
            indexById.insert(message.id, merged.size());
            merged.append(message);
            continue;
        }
        const ChatMessage& old = merged[*it];
        ChatMessage next = message;
        next.isDelivered = old.isDelivered || message.isDelivered;
        next.isRead = old.isRead || message.isRead;
        if (!next.readAt)
            next.readAt = old.readAt;
        if (!next.deliveredRecipientAt)
            next.deliveredRecipientAt = old.deliveredRecipientAt;
        merged[*it] = std::move(next);
    }
    const auto before = [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; };
    // Arrivals mostly come after what is held: then the order stands as it is.
    if (!std::is_sorted(merged.cbegin(), merged.cend(), before))
        std::stable_sort(merged.begin(), merged.end(), before);
    return merged;
}

RoomMessageWrites::RoomMessageWrites(RoomWritesHost host, RoomHistoryStores& stores, MessagesNotifier& messages,
                                     MessageCacheNotifier& cache, ChatDatabaseHelper& database, QObject* parent)
    : QObject(parent), _host(std::move(host)), _stores(&stores), _messages(&messages), _cache(&cache),
      _database(&database)
{
}

RoomMessageWrites::~RoomMessageWrites()
{
    _alive.invalidate();
}

bool RoomMessageWrites::isOpenRoom(const QString& roomId) const
{
    return _host.openRoomId && _host.openRoomId() == roomId;
}

void RoomMessageWrites::replaceRealtimeMessage(const QString& roomId, const ChatMessage& message)
{
    const QList<ChatMessage> rows = _stores->dmStoreUpsert(roomId, {message}, _stores->heldMessagesFor(roomId));
    _cache->setCacheFor(roomId, rows);
    if (isOpenRoom(roomId))
        _messages->setActiveMessages(rows, {.force = true, .overrideMessageIds = messageIdsOf(rows)});
}

bool RoomMessageWrites::addMessagesToRoom(const QString& roomId, const QList<ChatMessage>& messages)
{
    if (messages.isEmpty())
        return false;
    const bool open = isOpenRoom(roomId);
    const bool cached = _cache->state().messagesByChatId.contains(roomId);
    if (!cached && !_stores->storeFor(roomId) && !open)
        return false;
    QList<ChatMessage> base;
    if (cached)
        base = _stores->heldMessagesFor(roomId);
    else if (open)
        base = _messages->state().messages;
    const QList<ChatMessage> rows = _stores->dmStoreUpsert(roomId, messages, base);
    _cache->setCacheFor(roomId, rows);
    if (open)
        _messages->setActiveMessages(rows, {.force = true, .overrideMessageIds = messageIdsOf(rows)});
    return true;
}

void RoomMessageWrites::removeMessagesFromRoom(const QString& roomId, const QStringList& messageIds, bool placedOnly)
{
    const QSet<QString> ids(messageIds.cbegin(), messageIds.cend());
    if (ids.isEmpty())
        return;
    const auto leaves = [&](const ChatMessage& row) {
        return ids.contains(row.id) && (!placedOnly || isPlacedIn(row, roomId));
    };
    if (const std::shared_ptr<OrderedMessageStore> store = _stores->storeFor(roomId)) {
        for (const QString& id : ids) {
            const std::optional<ChatMessage> row = store->getById(id);
            if (row && leaves(*row))
                store->remove(id);
        }
    }
    const auto without = [&](const QList<ChatMessage>& rows) -> std::optional<QList<ChatMessage>> {
        if (std::none_of(rows.cbegin(), rows.cend(), leaves))
            return std::nullopt;
        QList<ChatMessage> kept;
        kept.reserve(rows.size());
        for (const ChatMessage& row : rows) {
            if (!leaves(row))
                kept.append(row);
        }
        return kept;
    };
    const auto cached = _cache->state().messagesByChatId.constFind(roomId);
    if (cached != _cache->state().messagesByChatId.cend()) {
        if (std::optional<QList<ChatMessage>> kept = without(cached.value()))
            _cache->setCacheFor(roomId, *kept);
    }
    if (isOpenRoom(roomId)) {
        if (std::optional<QList<ChatMessage>> kept = without(_messages->state().messages))
            _messages->setActiveMessages(*kept);
    }
    if (RoomRemovals* notice = _host.removals ? _host.removals() : nullptr)
        notice->announce(RoomRemoval{roomId, ids, placedOnly});
}

void RoomMessageWrites::dropHiddenForMe(const QString& roomId, const QStringList& messageIds)
{
    if (messageIds.isEmpty())
        return;
    removeMessagesFromRoom(roomId, messageIds);
    spawn(_database->rooms().deleteMessagesInRoom(roomId, messageIds), "delete hidden messages");
}

void RoomMessageWrites::appendMessageToCacheOnly(const QString& roomId, const ChatMessage& message)
{
    const QList<ChatMessage> cached = _cache->state().messagesByChatId.value(roomId);
    for (const ChatMessage& row : cached) {
        if (row.id == message.id)
            return;
    }
    _cache->setCacheFor(roomId, mergeMessagesById(cached, {message}));
}

void RoomMessageWrites::adoptServerMetadata(const QString& roomId, const ChatMessage& held, const ChatMessage& arriving)
{
    if (!carriesServerMetadata(held, arriving))
        return;
    ChatMessage adopted = held;
    adopted.metadata = arriving.metadata;
    replaceRealtimeMessage(roomId, adopted);
    spawn(_database->messages().saveMessages({adopted}), "save adopted metadata");
}

void RoomMessageWrites::applyServerMessageUpdate(const QString& roomId, const Json& row)
{
    const std::optional<ChatMessage> mapped = ChatService::mapToChatMessage(row);
    if (!mapped)
        return;
    const ChatMessage& message = *mapped;
    _stores->dmStoreUpsert(roomId, {message}, _stores->heldMessagesFor(roomId));
    _stores->syncActiveFromReconcilerStore(roomId);
}

void RoomMessageWrites::injectMessage(const QString& roomId, const ChatMessage& message)
{
    _cache->append(roomId, message);
    if (isOpenRoom(roomId)) {
        if (_messages->state().messageIds.contains(message.id))
            return;
        _messages->appendActive(message);
        const QList<ChatMessage>& open = _messages->state().messages;
        if (open.size() >= 2 && positionTimeOf(open[open.size() - 2]) > positionTimeOf(message)) {
            QList<ChatMessage> sorted = open;
            std::stable_sort(sorted.begin(), sorted.end(), [](const ChatMessage& a, const ChatMessage& b) {
                return positionTimeOf(a) < positionTimeOf(b);
            });
            _messages->setActiveMessages(sorted);
        }
    }
    if (_host.updateRoomFromIncomingMessage) {
        try {
            _host.updateRoomFromIncomingMessage(roomId, message);
        } catch (...) {
            logCaughtFailure(logCategory("chat.writes"), "room preview update failed", QtDebugMsg);
        }
    }
}

void RoomMessageWrites::holdHistoryToSeats(const QMap<QString, QList<ChatParticipant>>& participantsByChatId,
                                           const QList<ChatParticipant>& participants)
{
    if (_seatHoldRosters && _seatHoldRosters->isSharedWith(participantsByChatId) && _seatHoldParticipants
        && roomWritesSameRoster(*_seatHoldParticipants, participants))
        return;
    const std::optional<QString> userId = _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
    const std::optional<QString> open = _host.openRoomId ? _host.openRoomId() : std::nullopt;
    // A roster that is still the list judged last time has the same floors: only the
    // rooms whose roster is another list are judged again (every room for another viewer),
    // and the open room and the one open before, whose floors came from the open roster.
    std::optional<QMap<QString, QList<ChatParticipant>>> before = std::exchange(_seatHoldRosters, participantsByChatId);
    if (!userId || userId != _seatHoldViewer)
        before.reset();
    const std::optional<QString> openBefore = std::exchange(_seatHoldOpen, open);
    _seatHoldParticipants = participants;
    _seatHoldViewer = userId;
    if (!userId)
        return;
    QHash<QString, SeatFloors> wanted;
    auto judged = before ? before->cbegin() : participantsByChatId.cend();
    const auto judgedEnd = before ? before->cend() : participantsByChatId.cend();
    for (auto it = participantsByChatId.cbegin(); it != participantsByChatId.cend(); ++it) {
        while (before && judged != judgedEnd && judged.key() < it.key())
            ++judged;
        const bool same = before && judged != judgedEnd && judged.key() == it.key() && judged.value().isSharedWith(it.value())
            && it.key() != open && it.key() != openBefore;
        if (same)
            continue;
        if (std::optional<SeatFloors> floors = viewerSeatFloors(it.value(), userId))
            wanted.insert(it.key(), *floors);
    }
    if (open) {
        if (std::optional<SeatFloors> floors = viewerSeatFloors(participants, userId))
            wanted.insert(*open, *floors);
    }
    for (auto it = wanted.begin(); it != wanted.end();) {
        const auto held = _seatFloorsByChat.constFind(it.key());
        if (held != _seatFloorsByChat.cend() && held.value() == it.value())
            it = wanted.erase(it);
        else
            ++it;
    }
    if (wanted.isEmpty())
        return;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        _seatFloorsByChat.insert(it.key(), it.value());
    const RoomAreaGuard alive = guard();
    QMetaObject::invokeMethod(
        this,
        [this, alive, wanted] {
            if (alive)
                trimToSeats(wanted);
        },
        Qt::QueuedConnection);
}

void RoomMessageWrites::trimToSeats(const QHash<QString, SeatFloors>& floors)
{
    for (auto it = floors.cbegin(); it != floors.cend(); ++it) {
        _cache->retainReadableFor(it.key(), it.value());
        if (isOpenRoom(it.key()))
            _messages->retainReadableActive(it.value());
    }
    spawn(_database->participants().pruneMessagesToSeats(floors), "prune messages to seats");
}

QCoro::Task<void> RoomMessageWrites::holdCacheToStoredSeats(QString userId)
{
    const RoomAreaGuard alive = guard();
    const QMap<QString, SeatFloors> stored = co_await _database->participants().getViewerSeatFloors(userId);
    if (!alive)
        co_return;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (_seatFloorsByChat.contains(it.key()))
            continue;
        _seatFloorsByChat.insert(it.key(), it.value());
        _cache->retainReadableFor(it.key(), it.value());
    }
}

} // namespace tolvik
