#include "providers/chat/history/message_cache_notifier.h"

#include "core/chat/seat_floors.h"
#include "models/chat/messages/message_moves.h"
#include "models/chat/rooms/seat_floor_rules.h"
#include "providers/session/account_session_provider.h"
#include "utils/memory/heap_trim.h"
#include "utils/time/clock.h"

#include <algorithm>

namespace tolvik {

bool MessageCacheState::operator==(const MessageCacheState& other) const
{
    if (messagesByChatId.size() != other.messagesByChatId.size()
        || messageCacheTimestamps != other.messageCacheTimestamps)
        return false;
    for (auto it = messagesByChatId.cbegin(); it != messagesByChatId.cend(); ++it) {
        const auto theirs = other.messagesByChatId.constFind(it.key());
        if (theirs == other.messagesByChatId.cend() || !isSameMessageList(it.value(), theirs.value()))
            return false;
    }
    return true;
}

MessageCacheNotifier::MessageCacheNotifier() : KeyedStateNotifier(MessageCacheState{}) {}

void MessageCacheNotifier::storeInto(MessageCacheState& next, KeyChanges& changes, const QString& roomId,
                                     QList<ChatMessage> list)
{
    const auto held = next.messagesByChatId.constFind(roomId);
    const bool same = held != next.messagesByChatId.cend() && isSameMessageList(held.value(), list);
    changes.note(roomId, same ? MessageCacheChange::stamp : MessageCacheChange::messages | MessageCacheChange::stamp);
    next.messagesByChatId.insert(roomId, std::move(list));
    next.messageCacheTimestamps.insert(roomId, Clock::instance().now());
    // Touching puts the room last; the cache drops whatever falls past the cap.
    _lruOrder.put(roomId, {});
    if (static_cast<std::size_t>(next.messagesByChatId.size()) <= kCapacity)
        return;
    for (auto it = next.messagesByChatId.begin(); it != next.messagesByChatId.end();) {
        if (_lruOrder.containsKey(it.key())) {
            ++it;
            continue;
        }
        changes.note(it.key(), MessageCacheChange::messages | MessageCacheChange::stamp);
        next.messageCacheTimestamps.remove(it.key());
        it = next.messagesByChatId.erase(it);
        requestHeapTrim(); // a room's list let go
    }
}

void MessageCacheNotifier::store(const QString& roomId, QList<ChatMessage> list)
{
    MessageCacheState next = state();
    KeyChanges changes;
    storeInto(next, changes, roomId, std::move(list));
    if (next == state())
        return;
    setState(std::move(next), changes);
}

// Replaces one held list in place (no touch, no stamp).
void MessageCacheNotifier::setRoomList(const QString& roomId, QList<ChatMessage> list)
{
    MessageCacheState next = state();
    next.messagesByChatId.insert(roomId, std::move(list));
    KeyChanges changes;
    changes.note(roomId, MessageCacheChange::messages);
    setState(std::move(next), changes);
}

void MessageCacheNotifier::setCacheFor(const QString& roomId, const QList<ChatMessage>& messages)
{
    store(roomId, dropMovedMessages(messages));
}

void MessageCacheNotifier::setCachesFor(const QList<QPair<QString, QList<ChatMessage>>>& lists)
{
    if (lists.isEmpty())
        return;
    MessageCacheState next = state();
    KeyChanges changes;
    for (const auto& [roomId, messages] : lists)
        storeInto(next, changes, roomId, dropMovedMessages(messages));
    if (next == state())
        return;
    setState(std::move(next), changes);
}

void MessageCacheNotifier::append(const QString& roomId, const ChatMessage& message)
{
    const QList<ChatMessage> current = state().messagesByChatId.value(roomId);
    for (const ChatMessage& held : current) {
        if (held.id == message.id)
            return;
    }
    QList<ChatMessage> list = current;
    list.append(message);
    if (message.messageType == MessageType::system)
        list = dropMovedMessages(list);
    store(roomId, std::move(list));
}

void MessageCacheNotifier::replace(const QString& roomId, const ChatMessage& message)
{
    const auto it = state().messagesByChatId.constFind(roomId);
    if (it == state().messagesByChatId.cend())
        return;
    QList<ChatMessage> list = it.value();
    bool replaced = false;
    for (ChatMessage& held : list) {
        if (held.id == message.id) {
            held = message;
            replaced = true;
        }
    }
    if (!replaced)
        return;
    setRoomList(roomId, std::move(list));
}

void MessageCacheNotifier::remove(const QString& roomId, const QString& messageId)
{
    const auto it = state().messagesByChatId.constFind(roomId);
    if (it == state().messagesByChatId.cend())
        return;
    QList<ChatMessage> list;
    list.reserve(it.value().size());
    for (const ChatMessage& held : it.value()) {
        if (held.id != messageId)
            list.append(held);
    }
    if (list.size() == it.value().size())
        return;
    setRoomList(roomId, std::move(list));
}

void MessageCacheNotifier::evictChat(const QString& roomId)
{
    if (!state().messagesByChatId.contains(roomId))
        return;
    _lruOrder.remove(roomId);
    MessageCacheState next = state();
    next.messagesByChatId.remove(roomId);
    next.messageCacheTimestamps.remove(roomId);
    KeyChanges changes;
    changes.note(roomId, MessageCacheChange::messages | MessageCacheChange::stamp);
    setState(std::move(next), changes);
    requestHeapTrim();
}

void MessageCacheNotifier::retainReadableFor(const QString& roomId, const SeatFloors& floors)
{
    const auto it = state().messagesByChatId.constFind(roomId);
    if (it == state().messagesByChatId.cend())
        return;
    QList<ChatMessage> kept = retainReadable(it.value(), floors);
    if (kept.size() == it.value().size())
        return;
    setRoomList(roomId, std::move(kept));
}

void MessageCacheNotifier::trimToNewest(const QString& roomId, qsizetype rows)
{
    const auto it = state().messagesByChatId.constFind(roomId);
    if (it == state().messagesByChatId.cend() || it.value().size() <= rows)
        return;
    const QList<ChatMessage>& held = it.value();
    const qsizetype firstKept = held.size() - std::max<qsizetype>(rows, 0);
    QList<ChatMessage> kept;
    kept.reserve(held.size() - firstKept);
    for (qsizetype i = 0; i < held.size(); ++i) {
        const ChatMessage& row = held[i];
        // A row not on the server yet is nowhere to be read again.
        const bool unsent =
            row.isOptimistic || row.status == MessageStatus::pending || row.status == MessageStatus::failed;
        if (i >= firstKept || unsent)
            kept.append(row);
    }
    if (kept.size() == held.size())
        return;
    setRoomList(roomId, std::move(kept));
    requestHeapTrim();
}

void MessageCacheNotifier::clear()
{
    _lruOrder.clear();
    KeyChanges changes;
    for (auto it = state().messagesByChatId.cbegin(); it != state().messagesByChatId.cend(); ++it)
        changes.note(it.key(), MessageCacheChange::messages | MessageCacheChange::stamp);
    if (changes.isEmpty())
        return;
    setState(MessageCacheState{}, changes);
}

QList<ChatMessage> MessageCacheNotifier::cacheFor(const QString& roomId)
{
    const auto it = state().messagesByChatId.constFind(roomId);
    if (it == state().messagesByChatId.cend())
        return {};
    _lruOrder.get(roomId);
    return it.value();
}

bool MessageCacheNotifier::hasCache(const QString& roomId) const
{
    return !state().messagesByChatId.value(roomId).isEmpty();
}

// One of the window's account's holders (see roomsNotifierProvider): the rooms' cached messages go
// with the account.
const Provider<MessageCacheNotifier> messageCacheNotifierProvider{"messageCacheNotifierProvider", [](StateContainer& c) {
    static_cast<void>(sessionOf(c));
    return std::make_unique<MessageCacheNotifier>();
}};

const FamilyProvider<ComputedNotifier<MessageList>, QString> cachedMessagesForChatProvider{
    "cachedMessagesForChatProvider",
    [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<MessageList>::create(c, [roomId](Watch& w) {
            return MessageList{w.watchKey(messageCacheNotifierProvider, roomId, MessageCacheChange::messages)
                                   .messagesByChatId.value(roomId)};
        });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
