#include "providers/chat/message_cache_notifier.h"

#include "core/chat/seat_floors.h"
#include "models/chat/message_moves.h"
#include "models/chat/seat_floor_rules.h"
#include "utils/time/clock.h"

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

MessageCacheNotifier::MessageCacheNotifier() : StateNotifier(MessageCacheState{}) {}

void MessageCacheNotifier::store(const QString& roomId, QList<ChatMessage> list)
{
    MessageCacheState next = state();
    next.messagesByChatId.insert(roomId, std::move(list));
    next.messageCacheTimestamps.insert(roomId, Clock::instance().now());
    // Touching puts the room last; the cache drops whatever falls past the cap.
    _lruOrder.put(roomId, {});
    for (auto it = next.messagesByChatId.begin(); it != next.messagesByChatId.end();) {
        if (_lruOrder.containsKey(it.key())) {
            ++it;
            continue;
        }
        next.messageCacheTimestamps.remove(it.key());
        it = next.messagesByChatId.erase(it);
    }
    setState(std::move(next));
}

void MessageCacheNotifier::setCacheFor(const QString& roomId, const QList<ChatMessage>& messages)
{
    store(roomId, dropMovedMessages(messages));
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
    MessageCacheState next = state();
    next.messagesByChatId.insert(roomId, std::move(list));
    setState(std::move(next));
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
    MessageCacheState next = state();
    next.messagesByChatId.insert(roomId, std::move(list));
    setState(std::move(next));
}

void MessageCacheNotifier::evictChat(const QString& roomId)
{
    if (!state().messagesByChatId.contains(roomId))
        return;
    _lruOrder.remove(roomId);
    MessageCacheState next = state();
    next.messagesByChatId.remove(roomId);
    next.messageCacheTimestamps.remove(roomId);
    setState(std::move(next));
}

void MessageCacheNotifier::retainReadableFor(const QString& roomId, const SeatFloors& floors)
{
    const auto it = state().messagesByChatId.constFind(roomId);
    if (it == state().messagesByChatId.cend())
        return;
    QList<ChatMessage> kept = retainReadable(it.value(), floors);
    if (kept.size() == it.value().size())
        return;
    MessageCacheState next = state();
    next.messagesByChatId.insert(roomId, std::move(kept));
    setState(std::move(next));
}

void MessageCacheNotifier::clear()
{
    _lruOrder.clear();
    setState(MessageCacheState{});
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

const Provider<MessageCacheNotifier> messageCacheNotifierProvider{
    "messageCacheNotifierProvider", [](StateContainer&) { return std::make_unique<MessageCacheNotifier>(); }};

const FamilyProvider<ComputedNotifier<MessageList>, QString> cachedMessagesForChatProvider{
    "cachedMessagesForChatProvider",
    [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<MessageList>::create(c, [roomId](Watch& w) {
            return MessageList{w.watch(messageCacheNotifierProvider).messagesByChatId.value(roomId)};
        });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
