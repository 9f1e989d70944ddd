// What arriving messages do to the room list: previews, counts, unknown and
// saved rooms, thread reply counts and threads opened for a send.
#include "providers/chat/history/room_arrivals.h"

#include "core/chat/mention_tokens.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/messages/message_placements.h"
#include "models/chat/rooms/room_activity.h"
#include "models/chat/threads/thread_auto_open.h"
#include "models/chat/rooms/unread_counter.h"
#include "providers/chat/holder/chat_inbox_dispatch.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_batch.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "services/chat/data/reply_counts.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <algorithm>

namespace tolvik {

namespace {

bool roomArrivalsNamesUser(const ChatMessage& message, const QString& userId)
{
    return std::any_of(message.mentions.cbegin(), message.mentions.cend(),
                       [&](const MessageMention& mention) { return mention.userId() == userId; });
}

bool roomArrivalsHasUserToken(const ChatMessage& message, const QString& userId)
{
    return message.content.contains(QStringLiteral("@[user:") + escapeMentionField(userId) + QLatin1Char(':'));
}

QCoro::Task<void> roomArrivalsSaveRooms(ChatDatabaseHelper* database, QList<ChatRoom> rooms)
{
    try {
        co_await database->rooms().saveChatRooms(std::move(rooms));
    } catch (...) {
        // The next room-list load saves it again.
        logCaughtFailure(logCategory("chat.arrivals"), "caching rooms", QtDebugMsg);
    }
}

} // namespace

bool RoomArrivals::isViewing(const QString& roomId) const
{
    if (_host.openRoomId && _host.openRoomId() == roomId)
        return true;
    return _host.isRoomOnScreen && _host.isRoomOnScreen(roomId);
}

void RoomArrivals::noteCounted(const QString& messageId)
{
    if (_countedMessageIds.contains(messageId))
        return;
    _countedMessageIds.insert(messageId);
    _countedOrder.push_back(messageId);
    while (_countedOrder.size() > static_cast<std::size_t>(kCountedIdsLimit)) {
        _countedMessageIds.remove(_countedOrder.front());
        _countedOrder.pop_front();
    }
}

void RoomArrivals::saveRooms(const QList<ChatRoom>& rooms)
{
    for (const ChatRoom& room : rooms) {
        const auto at = _pendingRoomSaveAt.constFind(room.id);
        if (at != _pendingRoomSaveAt.cend()) {
            _pendingRoomSaves[*at] = room;
            continue;
        }
        _pendingRoomSaveAt.insert(room.id, _pendingRoomSaves.size());
        _pendingRoomSaves.append(room);
    }
    if (_roomSavesArmed || _pendingRoomSaves.isEmpty())
        return;
    _roomSavesArmed = true;
    runBeforeNextStateDelivery([this, alive = guard()] {
        if (alive)
            flushRoomSaves();
    });
}

void RoomArrivals::flushRoomSaves()
{
    _roomSavesArmed = false;
    _pendingRoomSaveAt.clear();
    QList<ChatRoom> rooms = std::exchange(_pendingRoomSaves, {});
    if (!rooms.isEmpty())
        spawn(roomArrivalsSaveRooms(_database, std::move(rooms)), "chat.arrivals save rooms");
}

QCoro::Task<void> RoomArrivals::updateChatRoomFromIncomingMessage(QString roomId, ChatMessage message)
{
    return updateChatRoomFromIncomingMessages(std::move(roomId), QList<ChatMessage>{std::move(message)});
}

QCoro::Task<void> RoomArrivals::updateChatRoomFromIncomingMessages(QString roomId, QList<ChatMessage> messages)
{
    if (messages.isEmpty())
        co_return;
    const RoomAreaGuard alive = guard();
    try {
        const std::optional<QString> userAtStart = userId();
        std::optional<ChatRoom> savedElsewhere;
        if (!listedRoom(_rooms->state().chatRooms, roomId)) {
            if (_host.savedRoomInOtherWorkspace)
                savedElsewhere = co_await _host.savedRoomInOtherWorkspace(roomId);
            if (!alive)
                co_return;
            if (!savedElsewhere) {
                // New to this device: fetched, brought back for the user, listed first.
                const std::optional<ChatRoom> fetched = co_await _service->getChatRoom(roomId);
                if (!alive || !fetched)
                    co_return;
                if (userId()) {
                    co_await _service->resurrectDirectChat(roomId);
                    if (!alive)
                        co_return;
                }
                _rooms->putFirst(*fetched);
            }
        }
        const std::optional<QString> user = userId();
        if (!user)
            co_return;
        const bool viewing = isViewing(roomId);
        QList<bool> mentioned;
        mentioned.reserve(messages.size());
        for (const ChatMessage& message : std::as_const(messages)) {
            // Most arrivals are told apart without a lookup: no coroutine is made for them.
            if (const std::optional<bool> known = mentionsKnownNow(roomId, message, *user)) {
                mentioned.append(*known);
                continue;
            }
            const bool named = co_await mentions(roomId, message, *user);
            if (!alive)
                co_return;
            mentioned.append(named);
        }
        // Read only: an index into the list as given would copy it when shared.
        const QList<ChatMessage>& arrived = messages;
        // Read after the lookups: a change made meanwhile is kept.
        const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, roomId);
        if (!listed) {
            if (savedElsewhere && userId() == userAtStart) {
                for (qsizetype i = 0; i < messages.size(); ++i) {
                    const bool isMine = arrived[i].senderId == *user;
                    co_await changeSavedRoomElsewhere(
                        roomId, incomingChange(roomId, arrived[i], *user, isMine, viewing, mentioned[i]), *user);
                }
            }
            co_return;
        }
        ChatRoom updated = *listed;
        bool anyMine = false;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const bool isMine = arrived[i].senderId == *user;
            anyMine = anyMine || isMine;
            updated = roomAfterIncoming(updated, roomId, arrived[i], *user, isMine, viewing, mentioned[i]);
        }
        // The cache write is queued before anyone hears of the change.
        saveRooms(QList<ChatRoom>(1, updated));
        _rooms->updateRoomNewestFirst(roomId, [&updated](const ChatRoom&) { return updated; });
        if ((viewing || anyMine) && _host.noteLocalRead)
            _host.noteLocalRead(roomId);
    } catch (...) {
        // A failed fetch or lookup leaves the list as it was.
        logCaughtFailure(logCategory("chat.arrivals"), "updating a room from arrivals", QtDebugMsg);
    }
}

std::function<ChatRoom(const ChatRoom&)> RoomArrivals::incomingChange(const QString& roomId,
                                                                     const ChatMessage& message, const QString& userId,
                                                                     bool isMine, bool viewing, bool mentioned)
{
    return [this, roomId, message, userId, isMine, viewing, mentioned](const ChatRoom& room) {
        return roomAfterIncoming(room, roomId, message, userId, isMine, viewing, mentioned);
    };
}

std::optional<bool> RoomArrivals::mentionsKnownNow(const QString& roomId, const ChatMessage& message,
                                                   const QString& userId)
{
    // The user's own message is read at once; its mention flag counts nowhere.
    if (message.senderId == userId)
        return false;
    try {
        const std::optional<QString> name = _host.displayName ? _host.displayName() : std::nullopt;
        if (!_viewerMentions || !_viewerMentions->isFor(userId, name))
            _viewerMentions.emplace(userId, name);
        if (_viewerMentions->mentionedIn(message))
            return true;
    } catch (...) {
        // Try the reply below.
        logCaughtFailure(logCategory("chat.arrivals"), "reading mentions", QtDebugMsg);
    }
    if (!message.replyToId)
        return false;
    // Read through const: a write access would give the message its own copy of the text.
    const QString parentId = *message.replyToId;
    const auto cached = _cache->state().messagesByChatId.constFind(roomId);
    if (cached != _cache->state().messagesByChatId.cend()) {
        for (const ChatMessage& row : *cached) {
            if (row.id == parentId)
                return row.senderId == userId;
        }
    }
    return std::nullopt;
}

QCoro::Task<bool> RoomArrivals::mentions(QString roomId, ChatMessage message, QString userId)
{
    if (const std::optional<bool> known = mentionsKnownNow(roomId, message, userId))
        co_return *known;
    const QString parentId = *std::as_const(message).replyToId;
    const RoomAreaGuard alive = guard();
    try {
        const std::optional<ChatMessage> stored = co_await _database->messages().getMessageById(parentId);
        if (stored && stored->senderId == userId)
            co_return true;
        if (!alive)
            co_return false;
        const std::optional<QString> sender = co_await _service->getMessageSenderId(parentId);
        co_return sender == userId;
    } catch (...) {
        co_return false;
    }
}

ChatRoom RoomArrivals::roomAfterIncoming(const ChatRoom& room, const QString& roomId, const ChatMessage& message,
                                         const QString& userId, bool isMine, bool viewing, bool mentioned)
{
    const bool readNow = viewing || isMine;
    bool counted = !_countedMessageIds.contains(message.id);
    if (counted) {
        const qint64 cursor = _host.readSeq ? _host.readSeq(roomId) : 0;
        const std::optional<qint64> seq = roomSeqOf(message, roomId);
        if (cursor >= 1 && seq && *seq <= cursor)
            counted = false;
    }
    if (counted
        && ((room.lastMessageAt && message.createdAt < *room.lastMessageAt) || room.lastMessageId == message.id))
        counted = false;
    if (counted
        && (!message.countsUnread() || !countsInRoom(message, roomId) || message.movedByActorId == userId))
        counted = false;

    const qint64 unread = readNow ? 0 : (counted ? room.unreadCount + 1 : room.unreadCount);
    if (!readNow && counted) {
        noteCounted(message.id);
        ChatAnalytics::instance().unreadIncremented(viewing, message.id, unread, room.unreadCount, roomId);
    }
    const qint64 mention =
        readNow ? 0 : (counted && mentioned ? room.unreadMentionCount + 1 : room.unreadMentionCount);
    ChatRoom next = roomWithMessageActivity(room, message);
    next.unreadCount = unread;
    next.unreadMentionCount = mention;
    return next;
}

QCoro::Task<void> RoomArrivals::changeSavedRoomElsewhere(QString roomId,
                                                        std::function<ChatRoom(const ChatRoom&)> change,
                                                        std::optional<QString> userId)
{
    const std::optional<QString> user = userId ? userId : this->userId();
    if (!user)
        co_return;
    try {
        co_await enqueueSavedRoomChange(roomId, std::move(change), *user);
    } catch (...) {
        // The chain goes on with the next change of the room.
        logCaughtFailure(logCategory("chat.arrivals"), "changing a saved room", QtDebugMsg);
    }
}

QCoro::Task<void> RoomArrivals::enqueueSavedRoomChange(const QString& roomId,
                                                       std::function<ChatRoom(const ChatRoom&)> change,
                                                       const QString& userId)
{
    return _savedRoomChanges.enqueue(roomId, [this, alive = guard(), roomId, change = std::move(change), userId]() {
        return applySavedRoomChange(alive, roomId, change, userId);
    });
}

QCoro::Task<void> RoomArrivals::applySavedRoomChange(RoomAreaGuard alive, QString roomId,
                                                     std::function<ChatRoom(const ChatRoom&)> change, QString userId)
{
    if (!alive)
        co_return;
    try {
        const std::optional<ChatRoom> saved = co_await _database->rooms().getCachedChatRoom(roomId);
        if (!alive || !saved || this->userId() != userId)
            co_return;
        const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, roomId);
        const ChatRoom base = listed ? *listed : *saved;
        const ChatRoom next = change(base);
        if (next == base)
            co_return;
        // The cache write is queued before anyone hears of the change.
        auto written = _database->rooms().saveChatRooms(QList<ChatRoom>(1, next));
        if (listed)
            _rooms->updateRoomNewestFirst(roomId, [&next](const ChatRoom&) { return next; });
        co_await std::move(written);
    } catch (...) {
        // Swallowed, so the room's next change still runs.
        logCaughtFailure(logCategory("chat.arrivals"), "saving a room change", QtDebugMsg);
    }
}

void RoomArrivals::applyArrivalActivity(const QString& roomId, const ChatMessage& message)
{
    const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, roomId);
    if (!listed)
        return;
    const ChatRoom next = roomWithMessageActivity(*listed, message);
    if (next == *listed)
        return;
    saveRooms(QList<ChatRoom>{next});
    _rooms->updateRoomNewestFirst(roomId, [&next](const ChatRoom&) { return next; });
}

void RoomArrivals::countPlacement(const QString& roomId, const ChatMessage& message,
                                  const std::optional<QString>& placedBy, std::optional<qint64> seq)
{
    const std::optional<QString> user = userId();
    if (!user)
        return;
    const QString key = roomId + QLatin1Char(':') + message.id;
    if (_countedPlacements.contains(key))
        return;
    const std::optional<qint64> sequence = seq ? seq : message.placementSeqId;
    const std::optional<QString> placer = placedBy ? placedBy : arrivedByOf(message, roomId);
    const qint64 cursor = _host.readSeq ? _host.readSeq(roomId) : 0;
    const bool selected = _host.selectedChatId && _host.selectedChatId() == roomId;
    if (!arrivalCountsUnread(placer, message, cursor > 0 ? std::optional<qint64>(cursor) : std::nullopt, sequence,
                             *user, selected))
        return;
    const bool mention = roomArrivalsNamesUser(message, *user) || roomArrivalsHasUserToken(message, *user);
    _countedPlacements.insert(key, mention);
    _rooms->updateRoomBy(roomId, [mention](const ChatRoom& room) {
        ChatRoom next = room;
        next.unreadCount += 1;
        if (mention)
            next.unreadMentionCount += 1;
        return next;
    });
}

void RoomArrivals::uncountPlacement(const QString& roomId, const QString& messageId)
{
    const auto it = _countedPlacements.constFind(roomId + QLatin1Char(':') + messageId);
    if (it == _countedPlacements.cend())
        return;
    const bool mention = it.value();
    _countedPlacements.erase(it);
    _rooms->updateRoomBy(roomId, [mention](const ChatRoom& room) {
        ChatRoom next = room;
        next.unreadCount = std::max<qint64>(0, room.unreadCount - 1);
        if (mention && room.unreadMentionCount >= 1)
            next.unreadMentionCount = room.unreadMentionCount - 1;
        return next;
    });
}

void RoomArrivals::countRowThatBecameReadable(const QString& roomId, const ChatMessage& message)
{
    const std::optional<QString> user = userId();
    const bool viewing = isViewing(roomId);
    const qint64 cursor = _host.readSeq ? _host.readSeq(roomId) : 0;
    if (!UnreadOnIncomingMessage::countsOnUpdate(user, viewing, cursor, message, roomId, _countedMessageIds))
        return;
    const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, roomId);
    if (!listed)
        return;
    noteCounted(message.id);
    ChatRoom next = *listed;
    next.unreadCount += 1;
    if (roomArrivalsNamesUser(message, *user))
        next.unreadMentionCount += 1;
    _rooms->updateRoomBy(roomId, [next](const ChatRoom&) { return next; });
    ChatAnalytics::instance().unreadIncremented(false, message.id, next.unreadCount, listed->unreadCount, roomId);
}

void RoomArrivals::bumpThreadReplies(const InboxEvent& event)
{
    try {
        const std::optional<ChatRoom> thread = listedRoom(_rooms->state().chatRooms, event.roomId);
        if (!thread || !thread->replyCount)
            return;
        const QList<ChatMessage> cached = _cache->state().messagesByChatId.value(event.roomId);
        // Rows gathered this turn are known as well as the cached ones.
        const QList<ChatMessage> gathered = _gathered.value(event.roomId);
        const auto cachedRow = [&cached, &gathered](const QString& id) -> std::optional<ChatMessage> {
            for (const QList<ChatMessage>* rows : {&cached, &gathered}) {
                for (const ChatMessage& row : *rows) {
                    if (row.id == id)
                        return row;
                }
            }
            return std::nullopt;
        };
        std::optional<ChatRoom> bumped;
        if (event.kind == QLatin1String("chat.message.unplaced")) {
            const auto id = event.data.is_object() ? event.data.find("message_id") : event.data.end();
            if (!event.data.is_object() || id == event.data.end() || !id->is_string())
                return;
            const std::optional<ChatMessage> row = cachedRow(QString::fromStdString(id->get<std::string>()));
            if (!row)
                return;
            bumped = bumpedThread(thread, event.kind, *row, row);
        } else {
            const std::optional<Json> row = event.kind == QLatin1String("chat.message.placed")
                ? placedRowFrom(event.data)
                : inboxRecordOf(event.data);
            if (!row)
                return;
            const std::optional<ChatMessage> message = ChatService::mapServerRow(*row, userId());
            if (!message)
                return;
            bumped = bumpedThread(thread, event.kind, *message, cachedRow(message->id));
        }
        if (bumped)
            _rooms->updateRoomBy(event.roomId, [room = *bumped](const ChatRoom&) { return room; });
    } catch (...) {
        // A row that cannot be read moves no count.
        logCaughtFailure(logCategory("chat.arrivals"), "bumping a thread", QtDebugMsg);
    }
}

void RoomArrivals::maybeAutoOpenSentThread()
{
    const std::optional<QString> open = _host.openRoomId ? _host.openRoomId() : std::nullopt;
    const QSet<QString> recent = _host.recentlySentIds ? _host.recentlySentIds() : QSet<QString>();
    const std::optional<QString> secondary = _host.secondaryRoomId ? _host.secondaryRoomId() : std::nullopt;
    const std::optional<ChatRoom> thread =
        threadToAutoOpen(open, secondary, _autoOpenedThreadIds, _rooms->state().chatRooms, recent);
    if (!thread)
        return;
    _autoOpenedThreadIds.insert(thread->id);
    if (_host.autoOpenThread)
        _host.autoOpenThread(*thread);
}

} // namespace tolvik
