#pragma once

#include "core/chat/gap_detector.h"
#include "models/chat/messages/chat_message.h"
#include "services/chat/ordered_message_store.h"
#include "services/chat/sync/sync_reconciler.h"
#include "utils/async/alive_token.h"
#include "utils/cache/lru_cache.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class IMessageSource;
class MessageCacheNotifier;
class MessagesNotifier;

// What the history stores need of the chat state holder that owns them.
struct RoomHistoryHost
{
    // The room being opened or open, set before its record is known.
    std::function<std::optional<QString>()> selectedChatId;
    // Whether the room record shown as open is this room.
    std::function<bool(const QString& roomId)> showsRoom;
    // Sets the open room's load state to loaded-with-messages unless it is already.
    std::function<void()> markLoadedNonEmpty;
};

// The history of the most recently used rooms in server order: per room an
// ordered store, the sequences seen and a reconciler that reads what is
// missing. Stores are seeded from the lists already cached or shown for the
// room, so an evicted one comes back without a database read, and projected
// back into those lists. The room being opened or open is never the one
// evicted: its reconciler keeps reading while other rooms' arrivals pass.
// Used on the window's event loop only.
class RoomHistoryStores
{
public:
    // The open room and the two used before it; one seeded again costs a merge
    // of its held list, far less than holding a copy of every room visited.
    static constexpr std::size_t kRooms = 3;
    // The newest page read when a room's reconciler is hydrated.
    static constexpr int kHydratePageSize = 100;

    using SourceFactory = std::function<std::shared_ptr<IMessageSource>()>;

    // `sourceFactory` (required): the account's wire side, a fresh source per use.
    RoomHistoryStores(RoomHistoryHost host, MessagesNotifier& messages, MessageCacheNotifier& cache,
                      ChatDatabaseHelper& database, SourceFactory sourceFactory);
    ~RoomHistoryStores();
    RoomHistoryStores(const RoomHistoryStores&) = delete;
    RoomHistoryStores& operator=(const RoomHistoryStores&) = delete;

    // The one way messages enter a room's store: a new store starts from `seed`
    // (the room's held list, or empty); every room sequence is reported to the
    // room's gap detector. Answers the store's ordered list.
    QList<ChatMessage> dmStoreUpsert(const QString& roomId, const QList<ChatMessage>& messages,
                                     const QList<ChatMessage>& seed);
    std::shared_ptr<GapDetector> getOrCreateGapDetector(const QString& roomId);
    // The room's store when one is held (touching it), else none.
    std::shared_ptr<OrderedMessageStore> storeFor(const QString& roomId);
    // The room's store, made from `held` (unfiltered) when absent, else topped up
    // from the held list and `held`; both topped up from the open list.
    std::shared_ptr<OrderedMessageStore> getOrSeedDmStore(const QString& roomId, const QList<ChatMessage>& held);
    // Adds the rows the store lacks: none created at or before the room's clear
    // time; rows of other rooms only when not `homeOnly` (placed rows).
    void addMissingRows(const QString& roomId, OrderedMessageStore& store, const QList<ChatMessage>& rows,
                        bool homeOnly = false);
    // The room's list in the message cache, or empty.
    QList<ChatMessage> heldMessagesFor(const QString& roomId) const;
    // The active list when the room is the one being opened, else empty.
    QList<ChatMessage> openListRows(const QString& roomId) const;

    // The room's reconciler over its current store; one over an older store is disposed.
    std::shared_ptr<SyncReconciler> getOrCreateReconciler(const QString& roomId);
    // Whether realtime arrivals of the room go through its reconciler.
    bool reconcilerOwnsRealtime(const QString& roomId) const { return _reconcilerRooms.contains(roomId); }
    // Records the clear time, reads the room's newest page into the chat cache
    // and, while the room is still being opened, into the store and the lists.
    // None on any failure or when the room stopped being opened.
    [[nodiscard]] QCoro::Task<std::optional<QList<ChatMessage>>> hydrateReconciler(QString roomId);
    // The store's list into the room's cached list and, for the room shown, the active list.
    void syncActiveFromReconcilerStore(const QString& roomId, bool force = false);

    // The clear time as the chat cache stores it (ISO-8601); none: never cleared.
    void setClearedAt(const QString& roomId, std::optional<QString> clearedAt);
    std::optional<QString> clearedAtOf(const QString& roomId) const { return _clearedAtByRoom.value(roomId); }

    // The room's gap detector when one is held (touching it), else none.
    std::shared_ptr<GapDetector> existingGapDetector(const QString& roomId)
    {
        return _gapDetectors.get(roomId).value_or(nullptr);
    }

    // Sign-out: every store, detector, reconciler, clear time and realtime mark goes.
    void clear();

private:
    std::shared_ptr<IMessageSource> newSource() const;
    // Makes the selected room's entries the most recent before another room's
    // entry is put, so the put evicts some other room.
    void keepSelectedRoomBefore(const QString& roomId);

    RoomHistoryHost _host;
    MessagesNotifier* _messages;
    MessageCacheNotifier* _cache;
    ChatDatabaseHelper* _database;
    SourceFactory _sourceFactory;
    LruCache<QString, std::shared_ptr<OrderedMessageStore>> _roomStores{kRooms};
    LruCache<QString, std::shared_ptr<GapDetector>> _gapDetectors{kRooms};
    LruCache<QString, std::shared_ptr<SyncReconciler>> _reconcilers{kRooms};
    QHash<QString, std::optional<QString>> _clearedAtByRoom;
    QSet<QString> _reconcilerRooms;
    AliveToken _alive;
};

} // namespace tolvik
