#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/unread_counter.h"
#include "providers/chat/holder/room_area_guard.h"
#include "utils/async/alive_token.h"
#include "utils/async/keyed_serial_queue.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;
class MessageCacheNotifier;
class MessagesNotifier;
class OrderedMessageStore;
class RoomHistoryStores;
class RoomMessageWrites;
class RoomsNotifier;
struct ChatRoom;
struct InboxEvent;

// What the arrivals need of the chat state holder that owns them.
struct RoomArrivalsHost
{
    std::function<std::optional<QString>()> signedInUserId;
    // The signed-in user's display name, or none.
    std::function<std::optional<QString>()> displayName;
    // The room being opened or open, set before its record is known.
    std::function<std::optional<QString>()> selectedChatId;
    // The room whose record is shown as open.
    std::function<std::optional<QString>()> openRoomId;
    // At least one screen shows the room.
    std::function<bool(const QString& roomId)> isRoomOnScreen;
    // The room's read cursor; 0 for none.
    std::function<qint64(const QString& roomId)> readSeq;
    // The room was read here just now.
    std::function<void(const QString& roomId)> noteLocalRead;
    std::function<void(const QString& roomId, const QString& userId, const QString& messageId)> scheduleOpenRoomRead;
    // Fetches what the room missed, not awaited.
    std::function<void(const QString& roomId)> syncMessagesInBackground;
    // Reads the sequences the room's history is missing, not awaited.
    std::function<void(const QString& roomId)> fillDetectedGaps;
    // The room as saved here when it belongs to another workspace; none otherwise.
    std::function<QCoro::Task<std::optional<ChatRoom>>(QString roomId)> savedRoomInOtherWorkspace;
    // Messages this device sent lately.
    std::function<QSet<QString>()> recentlySentIds;
    // The room shown in the secondary pane, and the thread to open beside the open room.
    std::function<std::optional<QString>()> secondaryRoomId;
    std::function<void(const ChatRoom& thread)> autoOpenThread;
    // The owning holder; once it ends, started work stops. None: the part alone.
    std::optional<AliveGuard> ownerAlive;
};

// When each room's next batch of the open room's arrivals may run. A batch whose delivery took long
// (a flood into a long transcript, a slow machine) holds the next back for kCostTimes its own time,
// at most kLongestGapMs: each batch redraws the whole transcript, so a peer's flood of small
// batches took nearly all of the main thread. A flood (kFloodPerSecond messages a second or more
// since the batch before) doubles the gap with each batch, up to kFloodLongestGapMs, whatever a batch
// cost: each batch lays out the whole transcript again and builds a screen of new rows, faster than
// anyone reads them. A slower batch, or the first after a quiet, takes the gap back to the shortest.
class ArrivalBatchPace
{
public:
    static constexpr qint64 kCostTimes = 4;
    static constexpr qint64 kLongestGapMs = 250;
    static constexpr qint64 kFloodPerSecond = 50;
    static constexpr qint64 kFloodLongestGapMs = 500;

    explicit ArrivalBatchPace(qint64 shortestGapMs) : _shortestGapMs(shortestGapMs) {}
    // How long from `nowMs` until the room's next batch may run; 0 for a room with none yet.
    qint64 waitMs(const QString& roomId, qint64 nowMs) const;
    // A batch of `messages` begins.
    void started(const QString& roomId, qint64 nowMs, qsizetype messages);
    // What the batch begun last took, its delivery included.
    void took(const QString& roomId, qint64 ms);
    void clear() { _rooms.clear(); }

private:
    struct Room
    {
        bool begun = false;
        qint64 startedMs = 0; // monotonic
        qint64 gapMs = 0;     // from the last batch's cost
        qint64 floodGapMs = 0;
    };
    qint64 _shortestGapMs;
    QHash<QString, Room> _rooms;
};

// Messages arriving in the user's rooms: batched per room for the selected
// room (matched to the optimistic rows they answer, merged, published and saved
// once per batch), merged into the cached list elsewhere; and what they do to
// the room list: previews, unread and mention counts once per message, rooms
// fetched when unknown, rooms saved for another workspace, thread reply counts
// and the thread an agent opened for a message just sent.
class RoomArrivals
{
public:
    // The open room's arrivals are published at most once per interval: the
    // first after a quiet interval at the end of its turn (with the frames the
    // same read brought), those that follow within the interval together at
    // its end. A stream that never pauses shows once per interval: each
    // publication redraws the open transcript, so the interval is the chat's
    // 100 ms batch window, kept as a bound instead of a quiet to wait for, so
    // a steady stream still shows.
    static constexpr qint64 kBatchIntervalMs = 100;
    // A sequence missing from the open room after a live batch is read this
    // long after, unless a late frame brought it meanwhile.
    static constexpr qint64 kGapFillDelayMs = 1500;
    // An optimistic text row matches an echo for less than this many whole seconds.
    static constexpr qint64 kLocalMatchSeconds = 6;
    static constexpr int kCountedIdsLimit = 4000;
    // A catch-up's frames for other rooms are taken in at most once per
    // interval, as the open room's batches are: each take-in moves rows,
    // builds rows newly on screen and repaints the list, so a take per few
    // socket reads would cost that many times over. The turn bound only
    // ends a spell whose clock does not move.
    static constexpr int kGatherMostTurns = 64;
    static constexpr qint64 kGatherLongestWaitMs = kBatchIntervalMs;

    RoomArrivals(RoomArrivalsHost host, ChatService& service, ChatDatabaseHelper& database, RoomHistoryStores& stores,
                 RoomMessageWrites& writes, MessagesNotifier& messages, MessageCacheNotifier& cache,
                 RoomsNotifier& rooms);
    ~RoomArrivals();
    RoomArrivals(const RoomArrivals&) = delete;
    RoomArrivals& operator=(const RoomArrivals&) = delete;

    // --- arrivals (room_arrivals.cpp) ---
    // A "chat.message" of the selected room into the room's next batch.
    void handleActiveMessageInsert(const QString& roomId, const Json& data);
    void processBatchedRealtimeMessages(const QString& roomId);
    // The optimistic row of the open list the arriving message answers, or none.
    // `taken`: rows an earlier arrival of the same batch already answered.
    std::optional<ChatMessage> findMatchingLocalMessage(const ChatMessage& arriving,
                                                        const QSet<QString>& taken = {}) const;
    QList<ChatMessage> upsertThroughReconciler(const QString& roomId, const QList<ChatMessage>& rows);
    // A "chat.message" of any other room into its cached list and the chat cache.
    // The messages of a socket read's turn are gathered and taken in together:
    // one cache change, one save of the rows and one room change per room,
    // whatever the number of arrivals. While later turns keep bringing more
    // (a catch-up burst), they wait for a turn without one, at most
    // kGatherMostTurns turns or kGatherLongestWaitMs. Outside such a turn an
    // arrival is taken in at once.
    void handleGlobalMessageInsert(const QString& roomId, const Json& data);
    // What is gathered is taken in now, in arrival order (before an event that
    // may concern those messages).
    void takeInGatheredArrivals();
    qsizetype gatheredCount() const { return _gatheredCount; }
    // Buffered and gathered arrivals are dropped and their timers stopped.
    void clear();
    qsizetype bufferedCount(const QString& roomId) const { return _batches.value(roomId).size(); }

    // --- the room list (room_arrivals_rooms.cpp) ---
    // Never fails.
    [[nodiscard]] QCoro::Task<void> updateChatRoomFromIncomingMessage(QString roomId, ChatMessage message);
    // The same for several messages of the room in arrival order: counted one
    // by one, the room changed, saved and told once.
    [[nodiscard]] QCoro::Task<void> updateChatRoomFromIncomingMessages(QString roomId, QList<ChatMessage> messages);
    ChatRoom roomAfterIncoming(const ChatRoom& room, const QString& roomId, const ChatMessage& message,
                               const QString& userId, bool isMine, bool viewing, bool mentioned);
    // Changes of one room run one after another, in call order; failures are swallowed.
    [[nodiscard]] QCoro::Task<void> changeSavedRoomElsewhere(QString roomId,
                                                             std::function<ChatRoom(const ChatRoom&)> change,
                                                             std::optional<QString> userId = std::nullopt);
    void applyArrivalActivity(const QString& roomId, const ChatMessage& message);
    void countPlacement(const QString& roomId, const ChatMessage& message,
                        const std::optional<QString>& placedBy = std::nullopt,
                        std::optional<qint64> seq = std::nullopt);
    void uncountPlacement(const QString& roomId, const QString& messageId);
    void countRowThatBecameReadable(const QString& roomId, const ChatMessage& message);
    void bumpThreadReplies(const InboxEvent& event);
    void maybeAutoOpenSentThread();
    // The room is the open one or a screen shows it.
    bool isViewing(const QString& roomId) const;
    bool isCounted(const QString& messageId) const { return _countedMessageIds.contains(messageId); }

private:
    std::optional<QString> userId() const;
    bool roomHasGaps(const QString& roomId) const;
    void scheduleGapFill(const QString& roomId);
    // Into the open room's next batch.
    void queueActiveMessage(const QString& roomId, ChatMessage message);
    // The open room's next batch runs after `delayMs`, or later should the last batch's cost say so.
    void scheduleActiveBatch(const QString& roomId, qint64 delayMs);
    void gatherGlobalMessage(const QString& roomId, ChatMessage message);
    // Takes the gathered arrivals in on a turn that brought none, or once they waited long enough.
    void awaitQuietTurn(quint64 generation);
    // The room's gathered rows into its cached list (`lists`), the rows to save
    // (`saved`) and the rows its room change counts (`counted`).
    void takeInRoom(const QString& roomId, const QString& userId, QList<ChatMessage> rows, QList<ChatMessage>& saved,
                    QList<QPair<QString, QList<ChatMessage>>>& lists, QList<ChatMessage>& counted);
    [[nodiscard]] QCoro::Task<bool> mentions(QString roomId, ChatMessage message, QString userId);
    // Whether the message names the user, when that needs no lookup of the message it answers.
    std::optional<bool> mentionsKnownNow(const QString& roomId, const ChatMessage& message, const QString& userId);
    // Adds the id to the counted ones, the oldest going past the limit.
    void noteCounted(const QString& messageId);
    // Made outside the coroutines: a closure held across a suspension trips the compiler.
    std::function<ChatRoom(const ChatRoom&)> incomingChange(const QString& roomId, const ChatMessage& message,
                                                            const QString& userId, bool isMine, bool viewing,
                                                            bool mentioned);
    [[nodiscard]] QCoro::Task<void> enqueueSavedRoomChange(const QString& roomId,
                                                           std::function<ChatRoom(const ChatRoom&)> change,
                                                           const QString& userId);
    [[nodiscard]] QCoro::Task<void> applySavedRoomChange(RoomAreaGuard alive, QString roomId,
                                                         std::function<ChatRoom(const ChatRoom&)> change,
                                                         QString userId);
    // Queues the rooms' cache write: one write per room however many arrivals
    // a batch or a turn brings, made before its listeners hear of them.
    void saveRooms(const QList<ChatRoom>& rooms);
    void flushRoomSaves();

    RoomArrivalsHost _host;
    ChatService* _service;
    ChatDatabaseHelper* _database;
    RoomHistoryStores* _stores;
    RoomMessageWrites* _writes;
    MessagesNotifier* _messages;
    MessageCacheNotifier* _cache;
    RoomsNotifier* _rooms;
    QHash<QString, QList<ChatMessage>> _batches;
    QHash<QString, TimerHandle> _batchTimers;
    ArrivalBatchPace _batchPace{kBatchIntervalMs};
    QHash<QString, TimerHandle> _gapTimers;
    // The open room's list as its last batch published it, the store's own list then.
    struct PublishedList
    {
        QString roomId;
        std::weak_ptr<OrderedMessageStore> store;
        QList<ChatMessage> rows;
    };
    std::optional<PublishedList> _published;
    QStringList _gatheredOrder; // rooms in the order their first arrival came
    QHash<QString, QList<ChatMessage>> _gathered;
    qsizetype _gatheredCount = 0;
    bool _gatherArmed = false;
    quint64 _gatherGeneration = 0; // a wait of an earlier spell does nothing
    qsizetype _gatherSeen = 0;     // gathered when the wait last looked
    int _gatherTurns = 0;
    qint64 _gatherStartedMs = 0;
    QSet<QString> _countedMessageIds;
    std::deque<QString> _countedOrder; // oldest first
    QHash<QString, bool> _countedPlacements;
    KeyedSerialQueue<QString> _savedRoomChanges;
    QSet<QString> _autoOpenedThreadIds;
    QHash<QString, qsizetype> _pendingRoomSaveAt; // room id -> index in _pendingRoomSaves
    QList<ChatRoom> _pendingRoomSaves;
    bool _roomSavesArmed = false;
    // Built again only when the viewer or their name changes.
    std::optional<ViewerMentions> _viewerMentions;
    RoomAreaGuard guard() const { return RoomAreaGuard{_alive.guard(), _host.ownerAlive}; }
    AliveToken _alive;
};

} // namespace tolvik
