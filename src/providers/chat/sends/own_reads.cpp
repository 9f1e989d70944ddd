#include "providers/chat/sends/own_reads.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/notifications/delivery_ack.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

const QString kOwnReadActionPrefix = QStringLiteral("read:");
const QString kOwnReadDeliveredPrefix = QStringLiteral("delivered:");

ChatRoom ownReadsZeroed(const ChatRoom& room)
{
    ChatRoom copy = room;
    copy.unreadCount = 0;
    copy.unreadMentionCount = 0;
    copy.markedUnread = false;
    return copy;
}

} // namespace

bool roomStillMatchesOwnReadSnapshot(const ChatRoom& snapshot, const ChatRoom& room)
{
    return snapshot.lastMessageId == room.lastMessageId && snapshot.unreadCount == room.unreadCount
        && snapshot.unreadMentionCount == room.unreadMentionCount && snapshot.markedUnread == room.markedUnread;
}

OwnReads::OwnReads(ChatReceiptsHost host, StateContainer& container, OwnMessageTicks& ticks,
                   ChatDatabaseHelper& database, ChatService& service, Scheduler* scheduler)
    : _host(std::move(host)), _container(&container), _ticks(&ticks), _database(&database), _service(&service),
      _ownReadCoalescer(kOwnReadWindowMs, scheduler), _deliveryAckCoalescer(RoomAckCoalescer::kDefaultWindowMs, scheduler)
{
}

OwnReads::~OwnReads()
{
    _alive.invalidate();
}

std::optional<QString> OwnReads::userId() const
{
    std::optional<QString> id = _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

bool OwnReads::ownReadCurrent(const std::optional<QString>& user, const QString& roomId, int generation) const
{
    return userId() == user && _ownReadGeneration.value(roomId) == generation;
}

bool OwnReads::appOnScreen() const
{
    return !_host.appOnScreen || _host.appOnScreen();
}

QCoro::Task<void> OwnReads::awaitClearBanners(QString roomId)
{
    if (!_host.clearBannersForRoom)
        co_return;
    try {
        co_await _host.clearBannersForRoom(roomId);
    } catch (...) {
        // Banners are best effort.
        logCaughtFailure(logCategory("chat.reads"), "clearing a room's banners", QtDebugMsg);
    }
}

void OwnReads::clearBanners(const QString& roomId)
{
    spawn(awaitClearBanners(roomId), "own read banners");
}

void OwnReads::saveRoom(const ChatRoom& room)
{
    spawn(_database->rooms().saveChatRooms({room}), "own read room save");
}

QCoro::Task<bool> OwnReads::sendRoomRead(QString roomId)
{
    const QString readAt = formatWireTime(Clock::instance().now());
    _pendingReadRoomIds.insert(roomId);
    spawn(_database->queues().queueChatAction(QStringLiteral("read"), readAt, roomId), "queue room read");
    const AliveGuard alive = _alive.guard();
    const bool ok = co_await _service->markRoomAsRead(roomId);
    if (ok && alive) {
        _pendingReadRoomIds.remove(roomId);
        spawn(_database->queues().markChatActionComplete(kOwnReadActionPrefix + roomId), "room read done");
    }
    co_return ok;
}

void OwnReads::releasePendingReadRoom(const QString& roomId)
{
    _pendingReadRoomIds.remove(roomId);
}

QCoro::Task<void> OwnReads::restorePendingReads()
{
    const AliveGuard alive = _alive.guard();
    try {
        const QList<Json> rows = co_await _database->queues().getPendingChatActions();
        if (!alive)
            co_return;
        for (const Json& row : rows) {
            if (JsonRead::text(row, "action") != QStringLiteral("read"))
                continue;
            if (const std::optional<QString> chatId = JsonRead::text(row, "chat_id"))
                _pendingReadRoomIds.insert(*chatId);
        }
    } catch (...) {
        // Nothing restored.
        logCaughtFailure(logCategory("chat.reads"), "restoring pending reads", QtDebugMsg);
    }
}

bool OwnReads::holdsLocalRead(const QString& roomId) const
{
    if (_pendingReadRoomIds.contains(roomId))
        return true;
    const auto at = _localReadAt.constFind(roomId);
    return at != _localReadAt.cend() && Clock::instance().monotonicMicros() - *at < kLocalReadHoldMicros;
}

void OwnReads::noteLocalRead(const QString& roomId)
{
    _localReadAt.insert(roomId, Clock::instance().monotonicMicros());
}

void OwnReads::scheduleOpenRoomRead(const QString& roomId, const QString& userId, const QString& messageId)
{
    const AliveGuard alive = _alive.guard();
    _deliveryAckCoalescer.schedule(kOwnReadActionPrefix + roomId, [this, alive, roomId, userId, messageId] {
        if (!alive)
            return;
        if (appOnScreen()) {
            spawn(_service->markRoomAsRead(roomId), "open room read");
            clearBanners(roomId);
        } else {
            _heldOpenRoomRead = HeldRead{messageId, roomId, userId};
        }
    });
}

void OwnReads::sendReadHeldWhileAway()
{
    const std::optional<HeldRead> held = std::exchange(_heldOpenRoomRead, std::nullopt);
    if (!held)
        return;
    const std::optional<QString> selected = _host.selectedChatId ? _host.selectedChatId() : std::nullopt;
    if (selected == held->roomId)
        scheduleOpenRoomRead(held->roomId, held->userId, held->messageId);
}

void OwnReads::acknowledgeDelivery(const QString& roomId, const Json& data)
{
    const std::optional<QString> user = userId();
    if (!user || !needsDeliveryAck(data, *user))
        return;
    const AliveGuard alive = _alive.guard();
    const QString uid = *user;
    _deliveryAckCoalescer.schedule(kOwnReadDeliveredPrefix + roomId, [this, alive, roomId, uid] {
        if (alive)
            spawn(_service->markRoomDelivered(roomId, uid, QStringLiteral("realtime")), "delivery ack");
    });
}

void OwnReads::onInboxReceipt(const InboxEvent& event)
{
    const std::optional<QString> user = userId();
    if (!user)
        return;
    if (const std::optional<ReceiptEvent> own = ReceiptEvent::ownReadFromInbox(event, *user)) {
        scheduleOwnRead(*own);
        return;
    }
    const std::optional<ReceiptEvent> other = ReceiptEvent::fromInbox(event, *user);
    if (!other)
        return;
    // The viewer's id as the sender: only the viewer's own messages move.
    for (const QString& messageId : other->messageIds) {
        if (other->isRead)
            _ticks->applyReadStatusUpdate(other->roomId, messageId, *user);
        else
            _ticks->advanceOwnMessageTick(other->roomId, messageId, *user, MessageStatus::delivered);
    }
}

void OwnReads::scheduleOwnRead(const ReceiptEvent& event)
{
    const std::optional<QString> selected = _host.selectedChatId ? _host.selectedChatId() : std::nullopt;
    if (selected == event.roomId) {
        if (event.roomRead)
            clearBanners(event.roomId);
        return;
    }
    ReceiptEvent merged = event;
    const auto pending = _pendingOwnReads.constFind(event.roomId);
    if (pending != _pendingOwnReads.cend() && !event.roomRead) {
        if (pending->roomRead) {
            merged = *pending;
        } else {
            QStringList ids = pending->messageIds;
            for (const QString& id : event.messageIds) {
                if (!ids.contains(id))
                    ids.append(id);
            }
            merged = ReceiptEvent{event.roomId, event.userId, ids, true, false};
        }
    }
    _pendingOwnReads.insert(event.roomId, merged);
    const AliveGuard alive = _alive.guard();
    const QString roomId = event.roomId;
    _ownReadCoalescer.schedule(roomId, [this, alive, roomId] {
        if (!alive)
            return;
        const auto it = _pendingOwnReads.find(roomId);
        if (it == _pendingOwnReads.end())
            return;
        ReceiptEvent taken = *it;
        _pendingOwnReads.erase(it);
        spawn(applyOwnRead(std::move(taken)), "own read");
    });
}

QCoro::Task<void> OwnReads::applyOwnRead(ReceiptEvent event)
{
    const AliveGuard alive = _alive.guard();
    const QString roomId = event.roomId;
    const int generation = ++_ownReadGeneration[roomId];
    if (event.roomRead)
        co_await awaitClearBanners(roomId);
    if (!alive)
        co_return;
    const std::optional<QString> user = userId();
    if (!user)
        co_return;
    auto& rooms = _container->read(roomsNotifierProvider);
    const std::optional<ChatRoom> snapshot = listedRoom(rooms.state().chatRooms, roomId);
    if (!snapshot)
        co_return;

    std::optional<ChatService::RoomCounts> counts;
    std::optional<ChatService::RoomCounts> mentions;
    QStringList asked;
    asked.append(roomId);
    try {
        counts = co_await _service->getBatchUnreadCounts(asked);
        if (!counts)
            co_return;
        mentions = co_await _service->getBatchUnreadMentionCounts(asked);
    } catch (...) {
        if (!counts)
            co_return;
    }
    if (!alive || !ownReadCurrent(user, roomId, generation))
        co_return;
    auto& roomsNow = _container->read(roomsNotifierProvider);
    const std::optional<ChatRoom> current = listedRoom(roomsNow.state().chatRooms, roomId);
    if (!current || !roomStillMatchesOwnReadSnapshot(*snapshot, *current))
        co_return;

    const qint64 unread = counts->value(roomId, 0);
    ChatRoom updated = *current;
    updated.unreadCount = unread;
    updated.unreadMentionCount = mentions ? mentions->value(roomId, 0) : current->unreadMentionCount;
    if (unread == 0)
        updated.markedUnread = false;
    roomsNow.updateRoomBy(roomId, [&updated](const ChatRoom&) { return updated; });
    try {
        QList<ChatRoom> saved{updated};
        co_await _database->rooms().saveChatRooms(std::move(saved));
    } catch (...) {
        // The list is updated; the cache catches up later.
        logCaughtFailure(logCategory("chat.reads"), "caching a room's counts", QtDebugMsg);
    }

    if (event.roomRead || !alive || !ownReadCurrent(user, roomId, generation))
        co_return;
    const std::optional<ChatRoom> listed = listedRoom(_container->read(roomsNotifierProvider).state().chatRooms, roomId);
    if (!listed || listed->lastMessageId != updated.lastMessageId || listed->unreadCount != updated.unreadCount)
        co_return;
    if (event.coversLatestMessage(updated.lastMessageId, static_cast<int>(unread)))
        co_await awaitClearBanners(roomId);
}

QCoro::Task<void> OwnReads::applyInboxCounts(InboxEvent event)
{
    const std::optional<CountsEvent> counts = CountsEvent::fromInbox(event);
    if (!counts)
        co_return;
    if (!_readWatermarks.accept(counts->roomId, counts->readAt) || counts->unread != 0 || counts->mention != 0)
        co_return;
    const std::optional<QString> user = userId();
    if (!user)
        co_return;
    auto& rooms = _container->read(roomsNotifierProvider);
    const std::optional<ChatRoom> room = listedRoom(rooms.state().chatRooms, counts->roomId);
    if (!room)
        co_return;
    const std::optional<QString> selected = _host.selectedChatId ? _host.selectedChatId() : std::nullopt;
    if (selected == counts->roomId || (room->lastMessageAt && *room->lastMessageAt > counts->readAt)) {
        // A message came after that read: the server's counts decide.
        scheduleOwnRead(ReceiptEvent{counts->roomId, *user, {}, true, true});
        co_return;
    }
    ++_ownReadGeneration[counts->roomId];
    clearBanners(counts->roomId);
    if (room->unreadCount == 0 && room->unreadMentionCount == 0 && !room->markedUnread)
        co_return;
    const ChatRoom zeroed = ownReadsZeroed(*room);
    rooms.updateRoomBy(counts->roomId, [&zeroed](const ChatRoom&) { return zeroed; });
    try {
        QList<ChatRoom> saved{zeroed};
        co_await _database->rooms().saveChatRooms(std::move(saved));
    } catch (...) {
        // The list is updated; the cache catches up later.
        logCaughtFailure(logCategory("chat.reads"), "caching a read room", QtDebugMsg);
    }
}

QCoro::Task<void> OwnReads::markRoomReadLocally(QString roomId, std::optional<QString> forUser)
{
    if (forUser) {
        const std::optional<QString> user = userId();
        // Both sides lowered: ids may differ in letter case between sources.
        if (!user || user->toLower() != forUser->toLower())
            co_return;
    }
    auto& rooms = _container->read(roomsNotifierProvider);
    QList<ChatRoom> list = rooms.state().chatRooms;
    std::optional<ChatRoom> changed;
    for (ChatRoom& room : list) {
        if (room.id == roomId) {
            room = ownReadsZeroed(room);
            if (!changed)
                changed = room;
        }
    }
    if (!changed)
        co_return;
    rooms.setRooms(list);
    noteLocalRead(roomId);
    if (_host.clearMissedCallRoom)
        _host.clearMissedCallRoom(roomId);
    try {
        QList<ChatRoom> saved{*changed};
        co_await _database->rooms().saveChatRooms(std::move(saved));
    } catch (...) {
        // Swallowed: the list already shows the read.
        logCaughtFailure(logCategory("chat.reads"), "caching a room marked read", QtDebugMsg);
    }
}

QCoro::Task<void> OwnReads::clearBannersForReadRooms(QList<ChatRoom> rooms, QSet<QString> roomIds)
{
    if (!_host.roomsWithDeliveredBanners)
        co_return;
    QSet<QString> withBanners;
    try {
        withBanners = co_await _host.roomsWithDeliveredBanners();
    } catch (...) {
        logCaughtFailure(logCategory("chat.reads"), "reading the rooms with shown banners", QtInfoMsg);
        co_return;
    }
    if (withBanners.isEmpty())
        co_return;
    for (const ChatRoom& room : rooms) {
        if (room.unreadCount == 0 && roomIds.contains(room.id) && withBanners.contains(room.id))
            clearBanners(room.id);
    }
}

QCoro::Task<bool> OwnReads::markAsUnread(QString roomId)
{
    const AliveGuard alive = _alive.guard();
    applyMarkedUnread(roomId, true);
    bool ok = false;
    try {
        ok = co_await _service->markChatAsUnread(roomId);
    } catch (...) {
        ok = false;
    }
    if (!alive)
        co_return ok;
    if (!ok) {
        applyMarkedUnread(roomId, false);
        co_return false;
    }
    const std::optional<ChatRoom> selected = _host.selectedChat ? _host.selectedChat() : std::nullopt;
    if (selected && selected->id == roomId && _host.clearSelectedChat)
        _host.clearSelectedChat();
    co_return true;
}

void OwnReads::applyMarkedUnread(const QString& roomId, bool value)
{
    auto& rooms = _container->read(roomsNotifierProvider);
    const bool listed = listedRoom(rooms.state().chatRooms, roomId).has_value();
    rooms.updateRoomBy(roomId, [value](const ChatRoom& room) {
        ChatRoom copy = room;
        copy.markedUnread = value;
        return copy;
    });
    const std::optional<ChatRoom> selected = _host.selectedChat ? _host.selectedChat() : std::nullopt;
    if (selected && selected->id == roomId && _host.setSelectedChat) {
        ChatRoom copy = *selected;
        copy.markedUnread = value;
        _host.setSelectedChat(copy);
    }
    if (listed) {
        if (const std::optional<ChatRoom> updated = listedRoom(rooms.state().chatRooms, roomId))
            saveRoom(*updated);
    }
}

void OwnReads::clear()
{
    _readWatermarks.clear();
}

void OwnReads::dispose()
{
    _ownReadCoalescer.dispose();
    _deliveryAckCoalescer.dispose();
}

} // namespace tolvik
