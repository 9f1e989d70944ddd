#pragma once

#include "models/chat/messages/chat_message.h"
#include "providers/chat/history/message_list.h"
#include "providers/state/computed.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/cache/lru_cache.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QPair>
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

// What a change set of the message cache names per room.
namespace MessageCacheChange {
inline constexpr ChangeFields messages = 1u << 0; // the room's list (set, changed, dropped)
inline constexpr ChangeFields stamp = 1u << 1;    // only when it was last set
} // namespace MessageCacheChange

// At most kCapacity rooms; the least recently touched (set, appended to or
// read through cacheFor) goes first. Deliveries name the rooms they changed.
class MessageCacheNotifier final : public KeyedStateNotifier<MessageCacheState>
{
public:
    static constexpr std::size_t kCapacity = 30;

    MessageCacheNotifier();

    void setCacheFor(const QString& roomId, const QList<ChatMessage>& messages);
    // Several rooms in one change, in the given order (as one setCacheFor each).
    void setCachesFor(const QList<QPair<QString, QList<ChatMessage>>>& lists);
    void append(const QString& roomId, const ChatMessage& message);
    void replace(const QString& roomId, const ChatMessage& message);
    void remove(const QString& roomId, const QString& messageId);
    void evictChat(const QString& roomId);
    void retainReadableFor(const QString& roomId, const SeatFloors& floors);
    // Keeps the room's newest `rows` rows and every older row the server does not hold yet
    // (pending, failed or optimistic), in place (no touch, no stamp). A room left keeps what its
    // next open shows at once; older rows come back from the chat cache or the server.
    void trimToNewest(const QString& roomId, qsizetype rows);
    void clear();

    // The cached list (touching the room), or an empty list (touching nothing).
    QList<ChatMessage> cacheFor(const QString& roomId);
    // Whether a non-empty list is cached; touches nothing.
    bool hasCache(const QString& roomId) const;

private:
    void store(const QString& roomId, QList<ChatMessage> list);
    void storeInto(MessageCacheState& next, KeyChanges& changes, const QString& roomId, QList<ChatMessage> list);
    void setRoomList(const QString& roomId, QList<ChatMessage> list);

    LruCache<QString, std::monostate> _lruOrder{kCapacity};
};

extern const Provider<MessageCacheNotifier> messageCacheNotifierProvider;

// Room id -> the room's cached list, or an empty list; only that room's changes notify.
extern const FamilyProvider<ComputedNotifier<MessageList>, QString> cachedMessagesForChatProvider;

} // namespace tolvik
