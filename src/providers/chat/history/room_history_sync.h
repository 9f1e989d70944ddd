#pragma once

#include "services/chat/sync/since_reason.h"
#include "providers/chat/holder/room_area_guard.h"
#include "utils/async/alive_token.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;
class MessageCacheNotifier;
class MessagesNotifier;
class RoomHistoryStores;
class RoomMessageWrites;
struct ChatMessage;

// Where a room's reconcile walk goes on from: the last change seen.
struct ReconcileCursor
{
    QString after;
    std::optional<QString> afterId;

    bool operator==(const ReconcileCursor&) const = default;
};

// The rows of a synced page to count as received: fetched ones, and unsequenced
// ones the room did not hold.
QList<ChatMessage> receivedFromSync(const QList<ChatMessage>& rows, const QSet<QString>& fetchedIds,
                                    const QSet<QString>& heldIds);

// What the history sync needs of the chat state holder that owns it.
struct RoomHistorySyncHost
{
    // The room being opened or open, set before its record is known.
    std::function<std::optional<QString>()> selectedChatId;
    // The room whose record is shown as open.
    std::function<std::optional<QString>()> openRoomId;
    // What started the next sync ("reconnect", "push"), or none.
    std::function<std::optional<QString>()> syncTrigger;
    // The open room finished loading, with or without messages.
    std::function<void(bool hasMessages)> markOpenRoomLoaded;
    // The room's sync health.
    std::function<void(const QString& roomId, const QString& label, Instant startedAt)> recordSyncSuccess;
    std::function<void(const QString& roomId, const QString& label, Instant startedAt, const QString& error)>
        recordSyncFailure;
    // A received message into the room's preview.
    std::function<void(const QString& roomId, const ChatMessage& message)> updateRoomFromIncomingMessage;
    // Changed messages (edits the reconcile feed caught up), oldest first, into the room's preview.
    std::function<void(const QString& roomId, const QList<ChatMessage>& messages)> refreshPreviewFromChanges;
    // A placement of the message in the room no longer counts.
    std::function<void(const QString& roomId, const QString& messageId)> uncountPlacement;
    // Media of fetched rows into the media caches; required.
    std::function<void(const QList<ChatMessage>& rows)> prefetchMedia;
    // The owning holder; once it ends, started work stops. None: the part alone.
    std::optional<AliveGuard> ownerAlive;
};

// Brings a room's server history into the chat state: synced pages since the
// highest stored sequence (with the newest page), the backend's reconcile feed
// of dismissed, unplaced and changed messages, rows of the open list that the
// chat cache now holds in their final form, and writes of the open list.
class RoomHistorySync
{
public:
    static constexpr int kSyncPageSize = 100;
    static constexpr int kNewestPageSize = 30;
    static constexpr int kReconcilePages = 10;
    static constexpr const char* kSyncFailed = "chat sync failed";

    RoomHistorySync(RoomHistorySyncHost host, ChatService& service, ChatDatabaseHelper& database,
                    RoomHistoryStores& stores, RoomMessageWrites& writes, MessagesNotifier& messages,
                    MessageCacheNotifier& cache);
    ~RoomHistorySync();
    RoomHistorySync(const RoomHistorySync&) = delete;
    RoomHistorySync& operator=(const RoomHistorySync&) = delete;

    // A sync of one room on request; the outcome goes to the room's sync health
    // (a sync that fetched nothing is a failure).
    [[nodiscard]] QCoro::Task<void> syncChatMessages(QString roomId);
    // A sync of the room being opened or open.
    [[nodiscard]] QCoro::Task<void> refreshMessages();
    // True when the sync finished; false when a fetch gave nothing or anything failed. Never throws.
    [[nodiscard]] QCoro::Task<bool> syncMessagesInBackground(QString roomId, std::optional<SinceReason> reason = {},
                                                             bool unionNewestPage = true);
    [[nodiscard]] QCoro::Task<void> applySyncedMessages(QString roomId, QList<ChatMessage> rows,
                                                        QSet<QString> fetchedIds, std::optional<QString> trigger);
    // `isDm`: through the room's ordered store; else a plain merge by id.
    QList<ChatMessage> mergeMessages(const QList<ChatMessage>& held, const QList<ChatMessage>& incoming,
                                     const QString& chatId, bool isDm = false);
    // The rows, each replaced by its copy of the room's newest page, then the page's new rows.
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> unionWithNewestPage(QString roomId, QList<ChatMessage> rows);
    // At most kReconcilePages pages of the room's reconcile feed; errors end it quietly.
    [[nodiscard]] QCoro::Task<void> reconcileRoom(QString roomId);
    std::optional<ReconcileCursor> oldestHeldCursor(const QString& roomId) const;
    std::optional<ReconcileCursor> reconcileCursorOf(const QString& roomId) const;
    // Pending or local-file rows of the open list replaced by their final stored form.
    [[nodiscard]] QCoro::Task<void> reconcileFinalizedFromDb();
    // The open room's list into the active list and the room's cached list,
    // skipped when the cached list already holds the same messages (unless forced).
    void setMessagesAndUpdateCache(const QList<ChatMessage>& list, std::optional<QSet<QString>> messageIds = {},
                                   bool force = false);
    static bool listsHaveSameIds(const QList<ChatMessage>& cached, const QList<ChatMessage>& next);

private:
    QList<ChatMessage> heldListOf(const QString& roomId) const;
    bool isOpenRoom(const QString& roomId) const;
    void updatePreviews(const QString& roomId, const QList<ChatMessage>& rows, const QList<ChatMessage>& received);

    RoomHistorySyncHost _host;
    ChatService* _service;
    ChatDatabaseHelper* _database;
    RoomHistoryStores* _stores;
    RoomMessageWrites* _writes;
    MessagesNotifier* _messages;
    MessageCacheNotifier* _cache;
    QHash<QString, ReconcileCursor> _reconcileCursors;
    RoomAreaGuard guard() const { return RoomAreaGuard{_alive.guard(), _host.ownerAlive}; }
    AliveToken _alive;
};

} // namespace tolvik
