#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/own_message_ticks.h"
#include "providers/chat/sends/own_reads.h"
#include "services/chat/poll_service.h"

#include "providers/chat/holder/chat_panes.h"

#include "providers/chat/holder/chat_inbox_dispatch.h"
#include "providers/chat/history/room_arrivals.h"
#include "providers/chat/history/room_history_stores.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/media/unreadable_links.h"
#include "models/user/user.h"
#include "providers/agents/agent_budget_notifier.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/window_owners.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/state_hub.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "services/api/api_service.h"
#include "services/auth/supabase_auth_service.h"
#include "services/session/account_calls.h"
#include "providers/chat/holder/chat_required.h"
#include "services/cache/chat_cache_manager.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/room_removals.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_service.h"
#include "services/gateway/inbox_events.h"
#include "services/media/media_manager.h"
#include "services/notifications/entry_trace.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_registry.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tolvik {

namespace {

std::optional<QString> chatNotifierUserIdOf(const AppAuthState& state)
{
    if (state.user && !state.user->id.isEmpty())
        return state.user->id;
    return std::nullopt;
}

bool chatNotifierSameParticipants(const QList<ChatParticipant>& a, const QList<ChatParticipant>& b)
{
    return a.isSharedWith(b) || a == b;
}

} // namespace

QString chatLoadStateText(ChatLoadState state)
{
    switch (state) {
    case ChatLoadState::unknown:
        return QStringLiteral("ChatLoadState.unknown");
    case ChatLoadState::loading:
        return QStringLiteral("ChatLoadState.loading");
    case ChatLoadState::loadedEmpty:
        return QStringLiteral("ChatLoadState.loadedEmpty");
    case ChatLoadState::loadedNonEmpty:
        return QStringLiteral("ChatLoadState.loadedNonEmpty");
    }
    return QStringLiteral("ChatLoadState.unknown");
}

ChatState ChatState::copyWith(const Changes& changes) const
{
    ChatState next = *this;
    if (changes.selectedChat)
        next.selectedChat = *changes.selectedChat;
    if (changes.participantsByChatId)
        next.participantsByChatId = *changes.participantsByChatId;
    if (changes.participants)
        next.participants = *changes.participants;
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.loadState)
        next.loadState = *changes.loadState;
    if (changes.isLoadingRooms)
        next.isLoadingRooms = *changes.isLoadingRooms;
    if (changes.error)
        next.error = *changes.error;
    if (changes.skipAutoSelect)
        next.skipAutoSelect = *changes.skipAutoSelect;
    if (changes.initialSyncCompletedChatIds)
        next.initialSyncCompletedChatIds = *changes.initialSyncCompletedChatIds;
    if (changes.visitCaughtUpChatIds)
        next.visitCaughtUpChatIds = *changes.visitCaughtUpChatIds;
    return next;
}

QList<ChatParticipant> ChatState::getParticipantsForChat(const QString& roomId) const
{
    return participantsByChatId.value(roomId);
}

bool ChatState::operator==(const ChatState& other) const
{
    return selectedChat == other.selectedChat
        && (participantsByChatId.isSharedWith(other.participantsByChatId)
            || participantsByChatId == other.participantsByChatId)
        && chatNotifierSameParticipants(participants, other.participants) && isLoading == other.isLoading
        && loadState == other.loadState && isLoadingRooms == other.isLoadingRooms && error == other.error
        && skipAutoSelect == other.skipAutoSelect && initialSyncCompletedChatIds == other.initialSyncCompletedChatIds
        && visitCaughtUpChatIds == other.visitCaughtUpChatIds;
}

// ---- construction ----

namespace {

template <typename T>
T* chatNotifierRequired(T* member, const char* what)
{
    if (!member)
        throw std::invalid_argument(std::string("the chat holder needs its ") + what);
    return member;
}

} // namespace

namespace {

// The options with every required collaborator checked, in the order they are named, and the
// process's trace where none is given.
ChatNotifier::Options chatNotifierChecked(ChatNotifier::Options options)
{
    chatNotifierRequired(options.chatService, "chat service");
    chatNotifierRequired(options.chatDb, "chat cache");
    chatNotifierRequired(options.syncEngine, "sync engine");
    chatNotifierRequired(options.outbox, "outbox");
    chatNotifierRequired(options.syncRegistry, "sync registry");
    chatNotifierRequired(options.media, "media records");
    chatNotifierRequired(options.api, "backend client");
    if (!options.chatTrace)
        options.chatTrace = &ChatTrace::instance();
    chatNotifierRequired(options.entryTrace, "entry trace");
    chatRequiredHook(options.mediaPrefetch, "media prefetch");
    chatRequiredHook(options.mediaCaches, "media caches");
    chatRequiredHook(options.roomRemovals, "room removals");
    chatRequiredHook(options.messageSource, "message source");
    return options;
}

} // namespace

ChatNotifier::ChatNotifier(StateContainer& container, Options options)
    : StateNotifier(ChatState{})
    , _ref(&container)
    , _chatService(options.chatService)
    , _chatDb(options.chatDb)
    , _syncEngine(options.syncEngine)
    , _options(chatNotifierChecked(std::move(options)))
{
    construct();
}

ChatNotifier::~ChatNotifier()
{
    // A holder made outside a container ends here; the base cannot reach onDispose.
    if (!isDisposed())
        dispose();
}

// Opening a room reads, settles receipts and moves panes through the areas
// that own them; hooks stay only for what lives outside the chat state.
void ChatNotifier::wireAreas()
{
    RoomOpening::OpenRoomHooks& open = _opening.openRoomHooks();
    open.sendRoomRead = [this](QString roomId) -> QCoro::Task<void> {
        co_await _reads.own().sendRoomRead(std::move(roomId));
    };
    open.settleReceipts = [this](const QString& roomId, const QString& userId) {
        spawn(_reads.ticks().settleReceipts(roomId, userId.isEmpty() ? std::nullopt : std::optional<QString>(userId)),
              "chat.state settle receipts");
    };
    open.applyMarkedUnread = [this](const QString& roomId, bool markedUnread) {
        _reads.own().applyMarkedUnread(roomId, markedUnread);
    };
    open.clearMissedCalls = [this](const QString& roomId) {
        if (_reads.hooks().clearMissedCallRoom)
            _reads.hooks().clearMissedCallRoom(roomId);
    };
    open.resetRoomPanes = [this] { resetRoomPanes(container()); };
    open.summonChatRail = [this] { summonChatRail(container()); };
    open.dismissChatRail = [this] { dismissChatRail(container()); };
    _hooks.clearPanes = [this] { clearPanesForSignOut(container()); };
    _reads.hooks().clearSelectedChat = [this] { _opening.clearSelectedChat(); };
    // Sending: landed and refused sends, kept texts, stuck sends of a room opened.
    _hooks.showKept = [this](OptimisticOutbox& outbox, const QList<ChatMessage>& kept) {
        _actions.sends().showKept(outbox, kept);
    };
    _hooks.finalizeSentRow = [this](const ChatMessage& message) { _actions.sends().finalizeSentRow(message); };
    _hooks.noteSendRefusal = [this](const QString& roomId, const QString& messageId, const QString& text) {
        _actions.sends().noteSendRefusal(roomId, messageId, text);
    };
    open.recoverStuckSendsOnOpen = [this](const QString&) {
        spawn(_actions.sends().recoverStuckSendsOnOpen(), "chat.state stuck sends");
    };

    // The live room list starts with the holder.
    _hooks.startRoomListLive = [this] { _roomList.startRoomListLive(); };
}

void ChatNotifier::construct()
{
    // What the construction reads is wiring, not a dependency: the holder
    // lives as long as its container.
    detail::ReadersHidden notDependencies;

    // The room list's hooks come first: the rest of the wiring may call them.
    _roomList.install();
    _history.install();
    ChatService* rosterService = _chatService;
    _rosters = std::make_unique<RoomRosters>(
        *this, rooms(),
        [rosterService](QStringList roomIds) { return rosterService->getRostersForRooms(std::move(roomIds)); },
        *_chatDb);
    _opening.install();
    wireAreas();

    // Boot from the chat cache, pending reads, the sync domain.
    _boot.resetChatSyncStatusOnce();
    spawn(_boot.loadChatRoomsFromLocalDB(), "chat.state local rooms");
    spawn(_reads.own().restorePendingReads(), "chat.state pending reads");
    _boot.registerWithSyncRegistry();

    // Every later state goes to the history holds.
    connect(this, &StateNotifierBase::changed, this, [this] {
        if (_hooks.holdHistoryToSeats && !isDisposed())
            _hooks.holdHistoryToSeats(state());
    });

    // The live room list.
    if (_hooks.startRoomListLive)
        _hooks.startRoomListLive();

    // The auth reaction, with the previous and the new state.
    AuthNotifier& auth = _ref->read(authProvider);
    auto lastAuth = std::make_shared<AppAuthState>(auth.state());
    _authStateSub = listen(auth, this, [this, lastAuth](const AppAuthState& next) {
        const AppAuthState previous = *lastAuth;
        *lastAuth = next;
        onAuthChanged(previous, next);
    });

    // The boot user's outbox and per-account reads, before the auth state is restored.
    if (const std::optional<QString> bootUser = _boot.resolveBootUserId()) {
        _accountOutbox.ensureRepoAndOutbox(*bootUser);
        spawn(_boot.migrateDeletedForMeMessageIds(), "chat.state hidden-for-me migration");
        _boot.loadPinnedChatIds();
        spawn(_boot.loadDraftsFromDB(), "chat.state drafts");
    }

    // The sync engine and its drains.
    SyncEngine& engine = *_syncEngine;
    engine.initialize();
    _syncEngineSub = connect(&engine, &SyncEngine::changes, this, [this] {
        if (_hooks.reconcileFinalizedFromDb)
            _hooks.reconcileFinalizedFromDb();
    });

    // Identity changes of people into rosters and room previews.
    QPointer<ChatNotifier> self(this);
    _personIdentitySub = _ref->read(userCacheProvider).listenChanges([self](const User& user) {
        if (self && !self->isDisposed())
            self->_rosters->queuePersonIdentity(user);
    });

    // The hosted session's token, connectivity, resumes and the gateway's openings drain the outbox.
    _accountOutbox.listen();

    // Selections made from outside the chat screens come here.
    _ref->read(chatSelectHookProvider).setHandler([self](const QString& roomId) {
        if (self && !self->isDisposed() && self->_hooks.selectChat)
            self->_hooks.selectChat(roomId);
    });
}

ChatNotifier& ChatNotifier::of(StateContainer& container)
{
    return container.read(chatProvider);
}

// ---- getters ----

RoomsNotifier& ChatNotifier::rooms() const
{
    return _ref->read(roomsNotifierProvider);
}

MessagesNotifier& ChatNotifier::messages() const
{
    return _ref->read(messagesNotifierProvider);
}

MessageCacheNotifier& ChatNotifier::cache() const
{
    return _ref->read(messageCacheNotifierProvider);
}

DraftsNotifier& ChatNotifier::drafts() const
{
    return _ref->read(draftsNotifierProvider);
}

Preferences& ChatNotifier::prefs() const
{
    return _options.prefs ? *_options.prefs : Preferences::instance();
}

std::optional<QString> ChatNotifier::signedInUserId() const
{
    if (isDisposed())
        return std::nullopt;
    return chatNotifierUserIdOf(_ref->read(authProvider).state());
}

ChatGatewayState ChatNotifier::gatewayState() const
{
    if (_options.gatewayState)
        return _options.gatewayState();
    if (!_options.gateway)
        return ChatGatewayState{};
    return ChatGatewayState{_options.gateway->openCount(), _options.gateway->isConnected()};
}

std::optional<QString> ChatNotifier::openRoomId() const
{
    if (isDisposed() || !state().selectedChat)
        return std::nullopt;
    return state().selectedChat->id;
}

void ChatNotifier::publishRosters(RoomRosterMap participantsByChatId, QList<ChatParticipant> participants)
{
    setChatState({.participantsByChatId = std::move(participantsByChatId), .participants = std::move(participants)});
}

void ChatNotifier::setChatState(const ChatState::Changes& changes)
{
    if (isDisposed())
        return;
    setState(state().copyWith(changes));
}

bool ChatNotifier::isStill(const std::optional<QString>& userId) const
{
    return !isDisposed() && signedInUserId() == userId;
}

bool ChatNotifier::sessionEnding(const QString& authorId) const
{
    if (isDisposed())
        return true;
    return authorSessionEnding(*_ref, authorId, _chatService);
}

bool authorSessionEnding(StateContainer& container, const QString& authorId, ChatService* chatService)
{
    if (container.read(authProvider).isEndingSession())
        return true;
    if (!chatService) {
        AccountSession* session = container.session();
        chatService = session ? &session->chat() : nullptr;
    }
    const std::optional<QString> current = chatService ? chatService->signedInUserId() : std::nullopt;
    if (!current)
        return false;
    return *current != authorId;
}

// ---- reactions ----

void ChatNotifier::onAuthChanged(const std::optional<AppAuthState>& previous, const AppAuthState& next)
{
    if (isDisposed())
        return;
    const std::optional<QString> newId = chatNotifierUserIdOf(next);
    if (previous && previous->isAuthenticated && !next.isAuthenticated) {
        clearState();
        return;
    }
    if (previous && !previous->isAuthenticated && next.isAuthenticated) {
        if (newId) {
            _accountOutbox.ensureRepoAndOutbox(*newId);
            if (OptimisticOutbox* outbox = _accountOutbox.outbox(); outbox && _hooks.showKept)
                _hooks.showKept(*outbox, outbox->kept());
        }
        runAuthTail();
        return;
    }
    const std::optional<QString> oldId = previous ? chatNotifierUserIdOf(*previous) : std::nullopt;
    if (oldId && newId && *oldId != *newId) {
        clearState(true);
        _accountOutbox.ensureRepoAndOutbox(*newId);
        runAuthTail();
    }
}

void ChatNotifier::runAuthTail()
{
    spawn(_boot.migrateDeletedForMeMessageIds(), "chat.state hidden-for-me migration");
    _boot.loadPinnedChatIds();
    spawn(_boot.loadDraftsFromDB(), "chat.state drafts");
    if (_hooks.loadChatRooms)
        _hooks.loadChatRooms();
}

// ---- sign-out and disposal ----

void ChatNotifier::clearState(bool accountSwitch)
{
    _opening.forgetCaughtUp();
    _events.clearArrivals();
    _history.stores().clear();
    _ref->read(pendingAgentTurnsProvider).clear();
    _ref->read(agentBudgetProvider).clear();
    if (_hooks.clearPanes)
        _hooks.clearPanes();
    _chatService->clearReceiptCache();
    _chatService->clearReplyParents();
    if (OptimisticOutbox* outbox = _accountOutbox.outbox()) {
        // A switch only lets the account go: its queue waits for its next sign-in.
        if (accountSwitch)
            outbox->release();
        else
            spawn(outbox->clearForUser(), "chat.state outbox clear");
    }
    cache().clear();
    messages().clearActive();
    _options.chatTrace->clearForUser();
    _options.entryTrace->clearForUser();
    _accountOutbox.resetOutboxRetry();
    _accountOutbox.forget();
    ChatState cleared;
    cleared.isLoadingRooms = false;
    setState(std::move(cleared));
    _selectedChatId.reset();
    // Now, while the leaving account's session still stands: it may be gone before a queued call
    // would run.
    try {
        if (ChatCacheManager* manager = _options.mediaCaches())
            manager->clearMediaCaches();
    } catch (...) {
        // A cache left behind is cleared by the next sweep.
        logCaughtFailure(logCategory("chat.state"), "emptying the account's media caches", QtDebugMsg);
    }
}

void ChatNotifier::onDispose()
{
    _events.disposeInbox();
    _roomList.disposeRoomListLive();
    disconnect(_authStateSub);
    disconnect(_syncEngineSub);
    if (_personIdentitySub)
        _personIdentitySub();
    _personIdentitySub = nullptr;
    _accountOutbox.dispose();
    _events.clearArrivals();
    _alive.invalidate();
}

std::optional<QString> ChatNotifier::signedInDisplayName() const
{
    if (isDisposed())
        return std::nullopt;
    const std::optional<User>& user = _ref->read(authProvider).state().user;
    if (!user || user->displayName.isEmpty())
        return std::nullopt;
    return user->displayName;
}

AccountSession* ChatNotifier::windowSession() const
{
    return _ref->session();
}

namespace {

// The wire side of the account's messages (sends, ranges, history pages): its token, its gateway
// and its chat service, never the process's sign-in.
std::function<std::shared_ptr<IMessageSource>()> chatNotifierAccountSources(AccountSession& session)
{
    BackendMessageSourceOptions options;
    options.tokenSource = session.credentials().freshToken;
    options.transport = &session.process().transport;
    ChatGateway* gateway = &session.gateway();
    options.gatewayClient = [gateway] { return gateway->client(); };
    options.chat = &session.chat();
    return [options] { return std::shared_ptr<IMessageSource>(std::make_shared<BackendMessageSource>(options)); };
}

} // namespace

ChatNotifier::Options chatNotifierOptions(AccountSession& session)
{
    ChatNotifier::Options options;
    options.messageSource = chatNotifierAccountSources(session);
    options.chatService = &session.chat();
    options.chatDb = &session.chatDatabase();
    options.syncEngine = &session.syncEngine();
    options.outbox = &session.outbox();
    options.syncRegistry = &session.syncRegistry();
    options.media = &session.media();
    options.api = &session.api();
    options.polls = &PollService::of(session);
    options.gateway = &session.gateway();
    options.inboxRouter = &session.inboxRouter();
    options.callIntents = &accountCallsOf(session).intents();
    options.prefs = &session.process().preferences;
    options.entryTrace = session.process().entries;
    return options;
}

void fillChatNotifierWindowServices(ChatNotifier::Options& options, StateContainer& container)
{
    StateContainer* window = &container;
    options.mediaPrefetch = [window]() -> MediaPrefetchService* {
        AccountSession* session = window->session();
        return session ? &MediaPrefetchService::of(*session) : nullptr;
    };
    // Signed out there are no account's caches to empty.
    options.mediaCaches = [window]() -> ChatCacheManager* {
        AccountSession* session = window->session();
        return session ? &ChatCacheManager::of(*session) : nullptr;
    };
    options.roomRemovals = [window]() -> RoomRemovals* {
        AccountSession* session = window->session();
        return session ? &RoomRemovals::of(*session) : nullptr;
    };
}

const Computed<bool> chatRoomsLoadingProvider{
    "chatRoomsLoadingProvider", [](Watch& w) { return w.watch(chatProvider).isLoadingRooms; }};

// A reader of the window's session, rebuilt over the next account's; while nobody is signed in
// (the shell watches it from the first frame) it stands over the window's account of nobody.
const Provider<ChatNotifier> chatProvider{"chatProvider", [](StateContainer& container) {
    ChatNotifier::Options options = chatNotifierOptions(*sessionOrNoAccount(container));
    fillChatNotifierWindowServices(options, container);
    return std::make_unique<ChatNotifier>(container, std::move(options));
}};

} // namespace tolvik