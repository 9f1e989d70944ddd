#pragma once

#include "models/agents/sent_message_window.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/history/room_gap_fill.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/async/shared_result.h"
#include "utils/json/json_fwd.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class ChatCacheManager;
class SupabaseCallService;
class ApiService;
class ChatDatabaseHelper;
class ChatGateway;
class ChatInboxDispatch;
class ChatInboxRouter;
class ChatService;
class ChatTrace;
class ComposerRouting;
class ConversationStarts;
class DraftsNotifier;
class ChatCacheManager;
class EntryTrace;
class IMessageSource;
class MediaManager;
class MediaPrefetchService;
class PollService;
class RoomRemovals;
class MessageCacheNotifier;
class MessageCommands;
class MessageMovesNotifier;
class MessagesNotifier;
class NewChatDraftNotifier;
class OptimisticOutbox;
class OutboxRegistry;
class OwnMessageTicks;
class OwnReads;
class Preferences;
class RoomArrivals;
class RoomCountVerifier;
class RoomCommands;
class RoomHistorySync;
class RoomListLive;
class RoomListLoader;
class RoomMessageWrites;
class RoomPushedChanges;
class RoomSends;
class RoomsNotifier;
class StateContainer;
class SyncEngine;
class SyncRegistry;
class ThreadStarter;
class UnreadCounter;
struct AppAuthState;
struct User;

// What is known of the open room's history.
enum class ChatLoadState {
    unknown,        // nothing known yet
    loading,
    loadedEmpty,    // loaded; the room has no messages
    loadedNonEmpty, // messages are shown
};

// "ChatLoadState.<member>".
QString chatLoadStateText(ChatLoadState state);

// What the chat screens watch. Every change is a new record.
struct ChatState
{
    std::optional<ChatRoom> selectedChat;  // the open room
    RoomRosterMap participantsByChatId;    // rosters known per room
    QList<ChatParticipant> participants;   // roster of the open room
    bool isLoading = false;                // the open room is loading
    ChatLoadState loadState = ChatLoadState::unknown;
    bool isLoadingRooms = true;            // no room list has been shown yet
    std::optional<QString> error;          // last error text for the screens
    bool skipAutoSelect = false;           // the user closed the room: screens must not open one
    QSet<QString> initialSyncCompletedChatIds; // first server history load done this session
    QSet<QString> visitCaughtUpChatIds;        // caught up during the current visit

    // Every field optional; absent keeps the old value. For `selectedChat`
    // and `error` an inner none clears.
    struct Changes
    {
        std::optional<std::optional<ChatRoom>> selectedChat;
        std::optional<RoomRosterMap> participantsByChatId;
        std::optional<QList<ChatParticipant>> participants;
        std::optional<bool> isLoading;
        std::optional<ChatLoadState> loadState;
        std::optional<bool> isLoadingRooms;
        std::optional<std::optional<QString>> error;
        std::optional<bool> skipAutoSelect;
        std::optional<QSet<QString>> initialSyncCompletedChatIds;
        std::optional<QSet<QString>> visitCaughtUpChatIds;
    };
    ChatState copyWith(const Changes& changes) const;

    // The room's roster, or an empty list.
    QList<ChatParticipant> getParticipantsForChat(const QString& roomId) const;

    // Rooms and rosters compare by value; lists of participants by identity
    // first (a republished list is a change only when it differs).
    bool operator==(const ChatState& other) const;
};

// The realtime gateway as the chat state sees it.
struct ChatGatewayState
{
    int epoch = 0;          // how many times the connection opened in this process
    bool connected = false; // connected now
};

// The chat state holder of a window: the open room and what every chat
// operation shares (per-room stores, timers, read bookkeeping), the signed-in
// account's outbox and its retries. The room list, the open room's list and
// the per-room caches are the smaller holders beside it, reached through the
// container. Operations of each area live in their own chat_notifier_<area>.cpp.
class ChatNotifier : public StateNotifier<ChatState>, public RosterStateSeam
{
public:
    // The account's objects the holder speaks through (chatProvider fills them from the window's
    // session) and what a test replaces. chatService, chatDb and syncEngine are required.
    struct Options
    {
        // The outbox's and the history's wire sender (required).
        std::function<std::shared_ptr<IMessageSource>()> messageSource;
        ChatService* chatService = nullptr;
        ChatDatabaseHelper* chatDb = nullptr;
        SyncEngine* syncEngine = nullptr;
        // The account's send queues and their marks: the holder's outbox and every send beside it
        // take their turns there.
        OutboxRegistry* outbox = nullptr;
        // Where the holder registers the boot sync of its rooms.
        SyncRegistry* syncRegistry = nullptr;
        // The account's media records (deleted messages' files are evicted there).
        MediaManager* media = nullptr;
        // The account's backend client (threads started, gaps filled).
        ApiService* api = nullptr;
        // The account's polls (a poll is created through it); none: sending a poll fails.
        PollService* polls = nullptr;
        // The realtime gateway; none: never connected, and its openings reload nothing.
        ChatGateway* gateway = nullptr;
        // The inbox the holder applies; none: no realtime inbox at all.
        ChatInboxRouter* inboxRouter = nullptr;
        // How the holder reads the gateway; none: the gateway's own count and connection.
        std::function<ChatGatewayState()> gatewayState;
        // Every opening of the gateway (the live list reloads on it), answering the remover;
        // none: the gateway's own openings.
        std::function<std::function<void()>(std::function<void()>)> gatewayOpenings;
        ChatTrace* chatTrace = nullptr;
        EntryTrace* entryTrace = nullptr;
        // The holder outlives the accounts it follows, so the account's own services are found
        // each time through these (required); null: signed out, nothing done.
        // Where the media of shown, synced and warmed messages is fetched ahead.
        std::function<MediaPrefetchService*()> mediaPrefetch;
        // The account's media caches, emptied when the state is cleared.
        std::function<ChatCacheManager*()> mediaCaches;
        // Where removals of the account's messages are told to the views that show them.
        std::function<RoomRemovals*()> roomRemovals;
        // The account's way to start calls; none: the window's current session's.
        SupabaseCallService* callIntents = nullptr;
        Preferences* prefs = nullptr;
        // Jitter of outbox retries, 0..999 ms; none: uniform random.
        std::function<qint64()> retryJitterMs;
        // The application's version and build number ("1.2.3+45"); none: the client's own.
        std::function<QString()> buildText;
    };

    static constexpr int kRoomStores = 8;
    static constexpr qint64 kOutboxRetryBaseMs = 2000;
    static constexpr qint64 kOutboxRetryMaxMs = 60000;
    static constexpr int kOutboxRetryMaxAttempt = 20;
    static constexpr qint64 kOutboxRetryQuietMs = 120000;

    ChatNotifier(StateContainer& container, Options options);
    ~ChatNotifier() override;

    // The holder of a window's container (made on first read, never auto-disposed).
    static ChatNotifier& of(StateContainer& container);

    // --- getters ---
    // The account session of the holder's window now; none signed out.
    AccountSession* windowSession() const;
    // The user in AppAuthState, or none.
    std::optional<QString> signedInUserId() const override;
    // The gateway as the options' reader reports it.
    ChatGatewayState gatewayState() const;
    int gatewayEpoch() const { return gatewayState().epoch; }
    // The outbox of the signed-in account (none while signed out).
    OptimisticOutbox* outbox() const { return _outbox.get(); }
    // The account's send queues: sends outside the outbox take their turns here too.
    OutboxRegistry& outboxRegistry() const { return *_outboxRegistry; }
    SyncEngine& syncEngine() const { return *_syncEngine; }
    // True when a message of `authorId` must not be sent now.
    bool sessionEnding(const QString& authorId) const;

    // What the push and notification services set before a history sync ("push", "reconnect").
    std::optional<QString> syncTrigger;

    // --- boot (chat_notifier_boot.cpp) ---
    // Fills a room's cached list from the chat cache (up to 500 rows).
    [[nodiscard]] QCoro::Task<void> hydrateChatFromDB(QString roomId);
    struct PushMessage
    {
        std::optional<QString> content;
        std::optional<QString> messageId;
        std::optional<QString> senderActorKind;
        std::optional<QString> senderAvatar;
        std::optional<QString> senderId;
        std::optional<QString> senderName;
    };
    // Opens a room at once from what is known here; no network call.
    void prepareChatFromPush(const QString& roomId, const std::optional<QString>& teamId = std::nullopt,
                             const PushMessage& push = {});

    // --- room history (RoomHistoryStores) ---
    RoomHistoryStores& historyStores() { return *_history; }
    // --- rosters (RoomRosters) ---
    RoomRosters& rosters() { return *_rosters; }

    // --- room list loading, history sync and message writes (chat_notifier_rooms.cpp,
    // chat_notifier_history.cpp, chat_notifier_writes.cpp); each made at its first use ---
    [[nodiscard]] QCoro::Task<void> loadChatRooms(bool verifyCounts = true);
    RoomListLoader& roomList();
    RoomHistorySync& historySync();
    RoomMessageWrites& roomWrites();

    // RosterStateSeam
    const RoomRosterMap& participantsByChatId() const override { return state().participantsByChatId; }
    const QList<ChatParticipant>& participants() const override { return state().participants; }
    void publishRosters(RoomRosterMap participantsByChatId, QList<ChatParticipant> participants) override;
    std::optional<QString> openRoomId() const override;

    // --- own reads, receipts and ticks of own messages (chat_notifier_reads.cpp, chat_notifier_receipts.cpp) ---
    // Both parts are made on first use; `restorePendingReads` at construction makes them.
    // The lookups, the group statuses and the inbox listeners are the parts' own.
    OwnMessageTicks& ownTicks();
    OwnReads& ownReads();
    void advanceOwnMessageTick(const QString& roomId, const QString& messageId, const QString& senderId,
                               MessageStatus status);
    [[nodiscard]] QCoro::Task<void> settleReceipts(QString roomId, std::optional<QString> ownUserId);
    [[nodiscard]] QCoro::Task<bool> sendRoomRead(QString roomId);
    void releasePendingReadRoom(const QString& roomId);
    void restorePendingReads();
    bool holdsLocalRead(const QString& roomId);
    void noteLocalRead(const QString& roomId);
    void scheduleOpenRoomRead(const QString& roomId, const QString& userId, const QString& messageId);
    void sendReadHeldWhileAway();
    // Delivery acknowledgement of an arriving message (`data`: its event data).
    void acknowledgeDelivery(const QString& roomId, const Json& data);
    [[nodiscard]] QCoro::Task<void> markRoomReadLocally(QString roomId, std::optional<QString> forUser = std::nullopt);
    [[nodiscard]] QCoro::Task<bool> markAsUnread(QString roomId);
    void applyMarkedUnread(const QString& roomId, bool value);
    // What the read parts reach outside the chat state; read at each use, so set at any time.
    struct ReadPartsHooks
    {
        std::function<void()> clearSelectedChat;
        std::function<QCoro::Task<void>(QString roomId)> clearBannersForRoom;
        std::function<QCoro::Task<QSet<QString>>()> roomsWithDeliveredBanners;
        std::function<void(const QString& roomId)> clearMissedCallRoom;
        std::function<bool()> appOnScreen; // none: the application's windows and state
    };
    ReadPartsHooks& readPartsHooks() { return _readPartsHooks; }
    // --- opening a room, catch-up, gap fill, older pages and visits
    //     (chat_notifier_open.cpp, chat_notifier_catchup.cpp, chat_notifier_older.cpp) ---
public:
    // Older pages: rows asked of the backend, and the page length below which the history ends.
    static constexpr int kOlderPageSize = 100;
    static constexpr int kOlderFullPage = 50;
    // A room left two switches ago keeps this many of its newest cached rows: what a first open shows.
    static constexpr int kLeftRoomRows = 50;
    struct SelectChatOptions
    {
        std::optional<QString> hintTeamId;
        bool markAsReadOnOpen = true; // false: opens without clearing the unread state
        bool summonsRail = true;      // false: the chat rail is not raised
    };
    // Shows the room at once from what is held here, then merges the chat
    // cache's rows and catches up in the background.
    [[nodiscard]] QCoro::Task<void> selectChat(QString roomId, SelectChatOptions options);
    [[nodiscard]] QCoro::Task<void> selectChat(QString roomId) { return selectChat(std::move(roomId), SelectChatOptions{}); }
    // Closes the open room.
    void clearSelectedChat();
    std::optional<ChatRoom> currentSelectedChat() const { return state().selectedChat; }
    // A room page went away; `next` is the room of the topmost room page left.
    void releaseSelectedChat(const QString& released, const std::optional<QString>& next);
    // True when older messages were added to the open room.
    [[nodiscard]] QCoro::Task<bool> loadOlderMessages();
    bool hasMoreOlder() const { return _hasMoreOlder; }
    // The read sequence pinned when the room's current visit began, or none.
    std::optional<qint64> visitReadSeq(const QString& roomId) const;
    // One more pane shows the room until the returned function runs (once).
    std::function<void()> showRoomOnScreen(const QString& roomId);
    bool isRoomOnScreen(const QString& roomId) const { return _onScreenCounts.contains(roomId); }
    void saveScrollPosition(const QString& roomId, double offset);
    std::optional<double> getScrollPosition(const QString& roomId) const;
    [[nodiscard]] QCoro::Task<void> gapFillRoom(QString roomId);
    // The gateway stayed connected since the room was last caught up.
    bool isLiveSinceLastOpen(const QString& roomId) const;
    int markCaughtUp(const QString& roomId, int epoch);
    // What opening and catch-up call of areas still to come; unset ones do nothing.
    struct OpenRoomHooks
    {
        std::function<void()> summonChatRail;                              // the rail raised
        std::function<void()> dismissChatRail;                             // the open room closed
        std::function<void(const QString& roomId)> clearRoomBanners;       // its banners removed
        std::function<void()> resetRoomPanes;                              // a visit starts
        std::function<void(const QString& roomId)> recoverStuckSendsOnOpen;
        std::function<void(const QString& roomId)> clearMissedCalls;
        std::function<QCoro::Task<void>(QString roomId)> sendRoomRead;    // none: ChatService::markRoomAsRead
        std::function<void(const QString& roomId, bool markedUnread)> applyMarkedUnread;
        std::function<void(const QString& roomId, const QString& userId)> settleReceipts;
    };
    OpenRoomHooks& openRoomHooks() { return _openHooks; }

protected:
    // The newest page read for the room's reconciler while it is being opened.
    using HydrationSeed = Completer<std::optional<QList<ChatMessage>>>;
    void installOpenRoom();
    HydrationSeed startHydration(const QString& roomId);
    // The room list load merges the open room again from the chat cache, without a catch-up.
    void reloadOpenRoomFromCache(const ChatRoom& room, const QList<ChatParticipant>& roster);
    [[nodiscard]] QCoro::Task<void> loadAndMergeFromDB(QString roomId, QList<ChatMessage> shown,
                                                       std::optional<ChatRoom> room, QList<ChatParticipant> roster,
                                                       bool markAsReadOnOpen, std::optional<QList<ChatMessage>> dbRows,
                                                       bool runBackground, HydrationSeed seed);
    [[nodiscard]] QCoro::Task<void> runSelectChatBackground(QString roomId, std::optional<ChatRoom> room,
                                                            QList<ChatParticipant> roster, QList<ChatMessage> merged,
                                                            std::optional<QString> userId, bool fully,
                                                            bool markAsReadOnOpen, HydrationSeed seed);
    [[nodiscard]] QCoro::Task<void> applyOpenRoster(QString roomId, ChatRoom room, QList<ChatParticipant> roster);
    void applyColdOpenPage(const QString& roomId, const std::optional<QList<ChatMessage>>& page);
    // The room's texts the outbox keeps for their author, added to `list`.
    QList<ChatMessage> withKept(const QString& roomId, QList<ChatMessage> list) const;
    void startRoomVisit(const QString& roomId);
    // On a switch to `opening`: the room left at the switch before lets go of the holders its
    // screen read, and of its older cached rows unless it was left scrolled back.
    void letGoOfRoomLeftBefore(const QString& opening);
    void pinVisitReadSeq(const QString& roomId, bool replace = true);
    void markVisitCaughtUp(const QString& roomId);
    [[nodiscard]] QCoro::Task<void> fillDetectedGaps(QString roomId);

    OpenRoomHooks _openHooks;
    std::unique_ptr<RoomGapFill> _gapFill;

protected:
    void onDispose() override;

    // The holders beside this one, read through the container at each use.
    RoomsNotifier& rooms() const;
    MessagesNotifier& messages() const;
    MessageCacheNotifier& cache() const;
    DraftsNotifier& drafts() const;
    StateContainer& container() const { return *_ref; }
    SupabaseCallService* callIntents() const { return _options.callIntents; }
    ChatService& chatService() const { return *_chatService; }
    ChatDatabaseHelper& chatDb() const { return *_chatDb; }
    Preferences& prefs() const;
    // Publishes `changes` over the current state (nothing once disposed).
    void setChatState(const ChatState::Changes& changes);
    // True while the holder lives and `userId` is still the signed-in account.
    bool isStill(const std::optional<QString>& userId) const;
    AliveGuard aliveGuard() const { return _alive.guard(); }

    // --- outbox and lifecycle (chat_notifier.cpp) ---
    void onAuthChanged(const std::optional<AppAuthState>& previous, const AppAuthState& next);
    void runAuthTail();
    void onAccessToken(const std::optional<QString>& accessToken);
    void onConnectivity(std::optional<bool> previous, bool online);
    void onResumed();
    void ensureRepoAndOutbox(const QString& userId);
    void scheduleOutboxRetry(std::optional<qint64> retryAfterMs);
    void resetOutboxRetry();
    void onOutboxSent(const ChatMessage& message);
    void onOutboxFailed(const ChatMessage& message, std::exception_ptr error);
    // Forgets the signed-in account's chat state. `accountSwitch`: the outbox is only released.
    void clearState(bool accountSwitch = false);
    // Hooks other areas fill until their operations land here.
    struct AreaHooks
    {
        std::function<void(OptimisticOutbox&, const QList<ChatMessage>&)> showKept;         // kept texts shown
        std::function<void(const ChatMessage&)> finalizeSentRow;                           // a queued send landed
        std::function<void(const QString& roomId, const QString& messageId, const QString& text)> noteSendRefusal;
        std::function<void()> sendReadHeldWhileAway;                                       // resume
        std::function<void()> restorePendingReads;                                         // construction
        std::function<void(const ChatState&)> holdHistoryToSeats;                         // every later state
        std::function<void()> startRoomListLive;                                           // construction
        std::function<void()> loadChatRooms;                                               // after sign-in
        std::function<void()> reconcileFinalizedFromDb;                                    // uploads / drains settled
        std::function<void(const QString& teamId)> followRoomWorkspace;                    // push with a team id
        std::function<void(const QString& roomId, const QStringList& messageIds)> dropHiddenForMe;
        std::function<QCoro::Task<void>(QList<ChatRoom> rooms)> preloadMessagesFromDB;
        std::function<void()> clearPanes;                                                  // sign-out: side panes closed
        std::function<void(const QString& roomId)> selectChat;                             // ChatSelectHook
    };
    AreaHooks _hooks;

    // --- boot (chat_notifier_boot.cpp) ---
    void resetChatSyncStatusOnce();
    [[nodiscard]] QCoro::Task<void> loadChatRoomsFromLocalDB();
    [[nodiscard]] QCoro::Task<void> runLoadChatRoomsFromLocalDB();
    void registerWithSyncRegistry();
    std::optional<QString> resolveBootUserId() const;
    [[nodiscard]] QCoro::Task<void> loadDraftsFromDB();
    void loadPinnedChatIds();
    [[nodiscard]] QCoro::Task<void> migrateDeletedForMeMessageIds();
    void dropHiddenRows(const QList<QPair<QString, QString>>& messageToRoom);
    [[nodiscard]] QCoro::Task<void> migrateDeviceArchivedChatIds(
        std::function<QCoro::Task<bool>(QString roomId)> setArchived);
    [[nodiscard]] QCoro::Task<void> hydrateRoomFromLocalDb(QString roomId);
    ChatRoom placeholderRoom(const QString& roomId, const std::optional<QString>& teamId) const;

    // ===== working fields, one block per area =====

    // Outbox, subscriptions and lifecycle.
    QMetaObject::Connection _authSessionSub;
    QMetaObject::Connection _authStateSub;
    QMetaObject::Connection _connectivitySub;
    std::function<void()> _uploadSyncSub;
    std::function<void()> _personIdentitySub;
    QMetaObject::Connection _syncEngineSub;
    std::unique_ptr<QObject> _lifecycleObserver;
    TimerHandle _outboxRetryTimer;
    int _outboxRetryAttempt = 0;
    int _outboxRetryLastPending = 0;
    qint64 _outboxRetryLastAtMs = 0;
    std::function<qint64()> _randomJitterMs;
    StateContainer* _ref;
    ChatService* _chatService;
    ChatDatabaseHelper* _chatDb;
    SyncEngine* _syncEngine;
    OutboxRegistry* _outboxRegistry;
    SyncRegistry* _syncRegistry;
    MediaManager* _media;
    ApiService* _api;
    ChatTrace* _chatTrace;
    EntryTrace* _entryTrace;
    std::function<MediaPrefetchService*()> _mediaPrefetch;
    std::function<ChatCacheManager*()> _mediaCaches;
    std::function<RoomRemovals*()> _roomRemovals;
    Preferences* _prefs;
    std::unique_ptr<OptimisticOutbox> _outbox;
    std::optional<QString> _lastAccessToken;
    Options _options;

    // Room history: stores, gap detectors, reconcilers (8 rooms), clear times, realtime owners;
    // reconcile cursors live in RoomHistorySync.
    std::unique_ptr<RoomHistoryStores> _history;
    std::unique_ptr<UnreadCounter> _unreadCounter;

    // Rosters (the LRU of rooms lives in RoomRosters); history holds to the viewer's seat live in RoomMessageWrites.
    std::unique_ptr<RoomRosters> _rosters;

    // Opening a room, visits and older pages.
    std::optional<QString> _selectedChatId;
    // The room opened last (a clear in between leaves it so) and the one opened before it.
    std::optional<QString> _lastOpenedRoomId;
    std::optional<QString> _lastLeftRoomId;
    QHash<QString, ChatRoom> _placeholderRooms;
    QHash<QString, qint64> _visitReadSeqByRoom;
    QHash<QString, int> _onScreenCounts;
    QHash<QString, int> _caughtUpEpochByRoom;
    bool _loadingOlder = false;
    bool _hasMoreOlder = true;

    // Room list loading (generation, listed workspace: RoomListLoader); reloads: RoomListLive.
    SharedResult<void> _localRoomsLoad;
    bool _archivedIdsMigrated = false;

    // Read state, receipts and acknowledgements.
    QHash<QString, qint64> _readSeqByRoom;

    // --- realtime inbox and arriving messages (chat_notifier_inbox.cpp); both made at first use ---
public:
    ChatInboxDispatch& inbox();
    RoomArrivals& arrivals();
    void setupGatewayInbox();
    [[nodiscard]] QCoro::Task<void> reconnectRealtimeSubscriptions();
    // Started, not awaited.
    void updateChatRoomFromIncomingMessage(const QString& roomId, const ChatMessage& message);
    // The signed-in user's display name, or none.
    std::optional<QString> signedInDisplayName() const;
protected:
    std::unique_ptr<ChatInboxDispatch> _inbox;
    std::unique_ptr<RoomArrivals> _arrivals;

    // Sending.
    SentMessageWindow _sentMessages{60000};
    int _localIdCounter = 0;

    // Room list loading, history sync and message writes. Their hooks are
    // filled while the holder is built (the flag's initializer), before any runs.
    // Held by shared_ptr: its deleter is made where the type is complete.
    bool installRoomAreas();
    std::shared_ptr<RoomMessageWrites> _roomWrites;
    std::shared_ptr<RoomHistorySync> _historySync;
    std::shared_ptr<RoomListLoader> _roomList;
    bool _roomAreasInstalled = installRoomAreas();
    // Own reads, receipts and ticks: the parts that own their state.
    void ensureReadParts();
    ReadPartsHooks _readPartsHooks;
    struct ReadParts;
    struct ReadPartsDeleter
    {
        void operator()(ReadParts* parts) const; // where ReadParts is complete
    };
    std::unique_ptr<ReadParts, ReadPartsDeleter> _readParts;
    std::optional<QString> _readPartsUserId;

    // --- sending, send outcomes and texts kept for their author (RoomSends, room_send*.cpp) ---
public:
    RoomSends& sends();

protected:
    friend class RoomSends;
    std::unique_ptr<RoomSends> _sends;

    // --- pushed changes of known messages and of the user's state in a room (chat_notifier_pushed.cpp) ---
public:
    RoomPushedChanges& pushedChanges();
    // The change applied to the listed room and to the open room's record; the listed room is saved.
    void updateRoomEverywhere(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change);
    // The given block flags wherever the room is held; nothing when neither is given.
    void setBlockState(const QString& roomId, std::optional<bool> blockedByPeer, std::optional<bool> blocksPeer);

protected:
    struct PushedChangesDeleter
    {
        void operator()(RoomPushedChanges* part) const; // where RoomPushedChanges is complete
    };
    std::unique_ptr<RoomPushedChanges, PushedChangesDeleter> _pushedChanges;

    // Live room list, catch-up of recent rooms, sync health and count verification
    // (chat_notifier_live.cpp); each made at its first use, held by shared_ptr like the room areas.
public:
    RoomListLive& roomListLive();
    RoomCountVerifier& countVerifier();

protected:
    void startRoomListLive();
    void disposeRoomListLive(); // the pending reload and the room events stop
    std::shared_ptr<RoomListLive> _roomListLive;
    std::shared_ptr<RoomCountVerifier> _countVerifier;

    // --- the room list follows the active workspace (chat_notifier_workspace.cpp) ---
    // The list holds the active workspace's rooms only: a switch to another loads its rooms.
    void followActiveWorkspace();
    std::optional<QString> _followedWorkspaceId;

    // --- message commands and room commands (message_commands.cpp, room_commands.cpp); each made at first use ---
public:
    MessageCommands& messageCommands();
    RoomCommands& roomCommands();

protected:
    friend class MessageCommands;
    friend class RoomCommands;
    std::shared_ptr<MessageCommands> _messageCommands;
    std::shared_ptr<RoomCommands> _roomCommands;

    // --- starting threads (ThreadStarter, chat_notifier_threads.cpp); made at first use ---
public:
    ThreadStarter& threadStarter();

protected:
    std::shared_ptr<ThreadStarter> _threadStarter;

    // --- composer routing of the assistant bar (chat_notifier_composer.cpp); made at first use ---
public:
    ComposerRouting& composerRouting();

protected:
    friend class ComposerRouting;
    struct ComposerRoutingDeleter
    {
        void operator()(ComposerRouting* part) const; // where ComposerRouting is complete
    };
    std::unique_ptr<ComposerRouting, ComposerRoutingDeleter> _composerRouting;

    // --- direct chats, new rooms and calls, message moves and new-chat drafts (chat_notifier_starts.cpp); each made at first use ---
public:
    ConversationStarts& conversations();
    MessageMovesNotifier& messageMoves();
    NewChatDraftNotifier& newChatDraft();

protected:
    friend class ConversationStarts;
    friend class MessageMovesNotifier;
    friend class NewChatDraftNotifier;
    // The composer's hooks for direct chats and staged thread seats, filled when its routing is made.
    void fillComposerStartHooks(ComposerRouting& routing);
    std::shared_ptr<ConversationStarts> _conversations;
    std::shared_ptr<MessageMovesNotifier> _messageMoves;
    std::shared_ptr<NewChatDraftNotifier> _newChatDraft;

private:
    void construct();
    void wireAreas();
    AliveToken _alive;
};

// A pushed text message as delivered and unread, created now.
ChatMessage messageFromPush(const QString& content, const QString& messageId, const QString& roomId,
                            const std::optional<QString>& senderActorKind, const std::optional<QString>& senderAvatar,
                            const QString& senderId, const QString& senderName);

// True while the signed-in account is going (sign-out or its clean-up), or
// when the chat service's user is known and differs from `authorId`.
// `chatService` none: the window's session's (no session: nothing is ending yet).
bool authorSessionEnding(StateContainer& container, const QString& authorId, ChatService* chatService = nullptr);

// The holder's account objects from `session`.
ChatNotifier::Options chatNotifierOptions(AccountSession& session);
// The account's own services, found through the window's session at each use.
void fillChatNotifierWindowServices(ChatNotifier::Options& options, StateContainer& container);

// The window's chat holder. It lives as long as the window and follows the signed-in account
// itself (its auth reaction), so it reads the session without depending on it.
extern const Provider<ChatNotifier> chatProvider;
// Whether the room list is loading (ChatState.isLoadingRooms).
extern const Computed<bool> chatRoomsLoadingProvider;

} // namespace tolvik
