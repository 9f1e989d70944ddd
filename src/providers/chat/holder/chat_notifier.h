#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_account_outbox.h"
#include "providers/chat/holder/chat_action_parts.h"
#include "providers/chat/holder/chat_boot.h"
#include "providers/chat/holder/chat_live_events.h"
#include "providers/chat/holder/chat_reads.h"
#include "providers/chat/holder/chat_room_history.h"
#include "providers/chat/holder/older_pages.h"
#include "providers/chat/holder/open_room_visits.h"
#include "providers/chat/holder/room_list_parts.h"
#include "providers/chat/holder/room_opening.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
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
class ChatInboxRouter;
class ChatService;
class ChatTrace;
class DraftsNotifier;
class EntryTrace;
class IMessageSource;
class MediaManager;
class MediaPrefetchService;
class PollService;
class RoomRemovals;
class MessageCacheNotifier;
class MessagesNotifier;
class OptimisticOutbox;
class OutboxRegistry;
class Preferences;
class RoomsNotifier;
class StateContainer;
class SyncEngine;
class SyncRegistry;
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

// The account's objects the holder speaks through (chatProvider fills them from the window's
// session) and what a test replaces. chatService, chatDb and syncEngine are required.
struct ChatNotifierOptions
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


// Hooks the holder calls where a test or a later area may stand in.
struct ChatAreaHooks
{
    std::function<void(OptimisticOutbox&, const QList<ChatMessage>&)> showKept;         // kept texts shown
    std::function<void(const ChatMessage&)> finalizeSentRow;                           // a queued send landed
    std::function<void(const QString& roomId, const QString& messageId, const QString& text)> noteSendRefusal;
    std::function<void()> sendReadHeldWhileAway;                                       // resume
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

// What the chat holder lends its parts and nobody else: the holders beside it, the account's
// services and the steps over its one state. The holder implements it privately and hands it to
// each part it makes, so a screen that holds the holder cannot set its state around the parts.
class ChatSteps
{
public:
    // The holders beside this one, read through the container at each use.
    virtual RoomsNotifier& rooms() const = 0;
    virtual MessagesNotifier& messages() const = 0;
    virtual MessageCacheNotifier& cache() const = 0;
    virtual DraftsNotifier& drafts() const = 0;
    virtual StateContainer& container() const = 0;
    virtual SupabaseCallService* callIntents() const = 0;
    virtual ChatService& chatService() const = 0;
    virtual ChatDatabaseHelper& chatDb() const = 0;
    virtual Preferences& prefs() const = 0;
    virtual const ChatNotifierOptions& options() const = 0;
    virtual ChatAreaHooks& hooks() = 0;
    // Publishes `changes` over the current state (nothing once disposed).
    virtual void setChatState(const ChatState::Changes& changes) = 0;
    // Publishes `next` whole (a room closed keeps only what outlives it).
    virtual void replaceChatState(ChatState next) = 0;
    // True while the holder lives and `userId` is still the signed-in account.
    virtual bool isStill(const std::optional<QString>& userId) const = 0;
    virtual AliveGuard aliveGuard() const = 0;
    // The room being opened or open, set before its record is known.
    virtual std::optional<QString>& selectedChatId() = 0;
    // Read cursors per room: the newest sequence read.
    virtual QHash<QString, qint64>& readSeqByRoom() = 0;
    // Forgets the signed-in account's chat state. `accountSwitch`: the outbox is only released.
    virtual void clearState(bool accountSwitch = false) = 0;

protected:
    ~ChatSteps() = default;
};

// The chat state holder of a window: the open room and what every chat operation shares (the
// account's services, the rosters, the read cursors, the open room's id), following the signed-in
// account. Its jobs are its parts, each reached through its accessor: the account's outbox, the
// start from the chat cache, opening a room, older pages, visits, own reads, the room list, room
// history, live events and the user's actions. The room list, the open room's list and the
// per-room caches are the smaller holders beside it, reached through the container.
class ChatNotifier : public StateNotifier<ChatState>, public RosterStateSeam, private ChatSteps
{
public:
    using Options = ChatNotifierOptions;

    static constexpr int kRoomStores = 8;

    ChatNotifier(StateContainer& container, Options options);
    ~ChatNotifier() override;

    // The holder of a window's container (made on first read, never auto-disposed).
    static ChatNotifier& of(StateContainer& container);

    // --- getters ---
    // The account session of the holder's window now; none signed out.
    AccountSession* windowSession() const;
    // The user in AppAuthState, or none.
    std::optional<QString> signedInUserId() const override;
    // The signed-in user's display name, or none.
    std::optional<QString> signedInDisplayName() const;
    // The gateway as the options' reader reports it.
    ChatGatewayState gatewayState() const;
    // The account's send queues: sends outside the outbox take their turns here too.
    OutboxRegistry& outboxRegistry() const { return *_options.outbox; }
    SyncEngine& syncEngine() const { return *_syncEngine; }
    // True when a message of `authorId` must not be sent now.
    bool sessionEnding(const QString& authorId) const;

    // --- rosters (RoomRosters) ---
    RoomRosters& rosters() { return *_rosters; }
    // RosterStateSeam
    const RoomRosterMap& participantsByChatId() const override { return state().participantsByChatId; }
    const QList<ChatParticipant>& participants() const override { return state().participants; }
    void publishRosters(RoomRosterMap participantsByChatId, QList<ChatParticipant> participants) override;
    std::optional<QString> openRoomId() const override;

    // --- the holder's parts, one job each ---
    AccountOutbox& accountOutbox() { return _accountOutbox; }
    const AccountOutbox& accountOutbox() const { return _accountOutbox; }
    ChatBoot& boot() { return _boot; }
    RoomOpening& opening() { return _opening; }
    const RoomOpening& opening() const { return _opening; }
    OlderPages& olderPages() { return _olderPages; }
    OpenRoomVisits& visits() { return _visits; }
    const OpenRoomVisits& visits() const { return _visits; }
    ChatReads& reads() { return _reads; }
    RoomListParts& roomList() { return _roomList; }
    ChatRoomHistory& history() { return _history; }
    ChatLiveEvents& events() { return _events; }
    ChatActionParts& actions() { return _actions; }

protected:
    void onDispose() override;

    // ChatSteps, lent to the parts.
    RoomsNotifier& rooms() const override;
    MessagesNotifier& messages() const override;
    MessageCacheNotifier& cache() const override;
    DraftsNotifier& drafts() const override;
    StateContainer& container() const override { return *_ref; }
    SupabaseCallService* callIntents() const override { return _options.callIntents; }
    ChatService& chatService() const override { return *_chatService; }
    ChatDatabaseHelper& chatDb() const override { return *_chatDb; }
    Preferences& prefs() const override;
    const ChatNotifierOptions& options() const override { return _options; }
    ChatAreaHooks& hooks() override { return _hooks; }
    void setChatState(const ChatState::Changes& changes) override;
    void replaceChatState(ChatState next) override { setState(std::move(next)); }
    bool isStill(const std::optional<QString>& userId) const override;
    AliveGuard aliveGuard() const override { return _alive.guard(); }
    std::optional<QString>& selectedChatId() override { return _selectedChatId; }
    QHash<QString, qint64>& readSeqByRoom() override { return _readSeqByRoom; }

    // --- the account's lifecycle (chat_notifier.cpp) ---
    void onAuthChanged(const std::optional<AppAuthState>& previous, const AppAuthState& next);
    void runAuthTail();
    void clearState(bool accountSwitch = false) override;
    using AreaHooks = ChatAreaHooks;
    AreaHooks _hooks;

    // The window and the account's services (the options checked: every required one is given).
    StateContainer* _ref;
    ChatService* _chatService;
    ChatDatabaseHelper* _chatDb;
    SyncEngine* _syncEngine;
    Options _options;

    // Subscriptions of the account's lifecycle.
    QMetaObject::Connection _authStateSub;
    std::function<void()> _personIdentitySub;
    QMetaObject::Connection _syncEngineSub;

    // The parts, in the order their state was made before they stood apart.
    RoomOpening _opening{*this, *this};
    AccountOutbox _accountOutbox{*this, *this};
    ChatRoomHistory _history{*this, *this};
    // Rosters (the LRU of rooms lives in RoomRosters); history holds to the viewer's seat live in RoomMessageWrites.
    std::unique_ptr<RoomRosters> _rosters;
    // The room being opened or open, set before its record is known.
    std::optional<QString> _selectedChatId;
    OlderPages _olderPages{*this, *this};
    OpenRoomVisits _visits{*this, *this};
    ChatBoot _boot{*this, *this};
    // Read cursors per room: the newest sequence read.
    QHash<QString, qint64> _readSeqByRoom;
    ChatLiveEvents _events{*this, *this};
    RoomListParts _roomList{*this, *this};
    ChatReads _reads{*this, *this};
    ChatActionParts _actions{*this, *this};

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
