#pragma once

#include "models/chat/chat_message.h"
#include "providers/chat/message_list.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/cache/lru_cache.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QString>

#include <variant>

namespace tolvik {

struct SeatFloors;

// The message lists of recently used rooms, so a room opened again shows at once.
struct MessageCacheState
{
    QHash<QString, QList<ChatMessage>> messagesByChatId; // display order
    QHash<QString, Instant> messageCacheTimestamps;      // when each list was last set or appended to

    // Lists compare by identity (see isSameMessageList).
    bool operator==(const MessageCacheState& other) const;
};

// At most kCapacity rooms; the least recently touched (set, appended to or
// read through cacheFor) goes first.
class MessageCacheNotifier final : public StateNotifier<MessageCacheState>
{
public:
    static constexpr std::size_t kCapacity = 30;

    MessageCacheNotifier();

    void setCacheFor(const QString& roomId, const QList<ChatMessage>& messages);
    void append(const QString& roomId, const ChatMessage& message);
    void replace(const QString& roomId, const ChatMessage& message);
    void remove(const QString& roomId, const QString& messageId);
    void evictChat(const QString& roomId);
    void retainReadableFor(const QString& roomId, const SeatFloors& floors);
    void clear();

    // The cached list (touching the room), or an empty list (touching nothing).
    QList<ChatMessage> cacheFor(const QString& roomId);
    // Whether a non-empty list is cached; touches nothing.
    bool hasCache(const QString& roomId) const;

private:
    void store(const QString& roomId, QList<ChatMessage> list);

    LruCache<QString, std::monostate> _lruOrder{kCapacity};
};

extern const Provider<MessageCacheNotifier> messageCacheNotifierProvider;

// Room id -> the room's cached list, or an empty list; only that room's changes notify.
extern const FamilyProvider<ComputedNotifier<MessageList>, QString> cachedMessagesForChatProvider;

} // namespace tolvik
