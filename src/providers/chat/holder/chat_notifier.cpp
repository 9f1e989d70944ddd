#include "providers/chat/holder/chat_notifier.h"
#include "services/chat/poll_service.h"

#include "providers/chat/holder/chat_panes.h"

#include "providers/chat/holder/chat_inbox_dispatch.h"
#include "providers/chat/history/room_arrivals.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/rooms/unread_counter.h"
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
#include "providers/sync/connectivity_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "services/api/api_service.h"
#include "services/auth/supabase_auth_service.h"
#include "providers/calls/account_calls.h"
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

// Tells the holder when the application comes back to the foreground, and when the gateway
// opens again: the backend is back, though the device's connectivity never changed.
class ChatOutboxLifecycleObserver final : public QObject
{
public:
    using Openings = std::function<std::function<void()>(std::function<void()>)>;

    ChatOutboxLifecycleObserver(std::function<void()> onResumed, const Openings& openings,
                                std::function<void()> onOpened)
        : _onResumed(std::move(onResumed))
    {
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            _last = QGuiApplication::applicationState();
            connect(gui, &QGuiApplication::applicationStateChanged, this,
                    [this](Qt::ApplicationState state) { changed(state); });
        }
        if (openings && onOpened)
            _removeOpenings = openings(std::move(onOpened));
    }

    ~ChatOutboxLifecycleObserver() override
    {
        if (_removeOpenings)
            _removeOpenings();
    }

private:
    void changed(Qt::ApplicationState state)
    {
        const Qt::ApplicationState previous = _last;
        _last = state;
        if (state == Qt::ApplicationActive && previous != Qt::ApplicationActive && _onResumed)
            _onResumed();
    }

    std::function<void()> _onResumed;
    std::function<void()> _removeOpenings;
    Qt::ApplicationState _last = Qt::ApplicationActive;
};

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

ChatNotifier::ChatNotifier(StateContainer& container, Options options)
    : StateNotifier(ChatState{})
    , _ref(&container)
    , _chatService(chatNotifierRequired(options.chatService, "chat service"))
    , _chatDb(chatNotifierRequired(options.chatDb, "chat cache"))
    , _syncEngine(chatNotifierRequired(options.syncEngine, "sync engine"))
    , _outboxRegistry(chatNotifierRequired(options.outbox, "outbox"))
    , _syncRegistry(chatNotifierRequired(options.syncRegistry, "sync registry"))
    , _media(chatNotifierRequired(options.media, "media records"))
    , _api(chatNotifierRequired(options.api, "backend client"))
    , _chatTrace(options.chatTrace ? options.chatTrace : &ChatTrace::instance())
    , _entryTrace(chatNotifierRequired(options.entryTrace, "entry trace"))
    , _mediaPrefetch(chatRequiredHook(options.mediaPrefetch, "media prefetch"))
    , _mediaCaches(chatRequiredHook(options.mediaCaches, "media caches"))
    , _roomRemovals(chatRequiredHook(options.roomRemovals, "room removals"))
    , _prefs(options.prefs)
    , _options(std::move(options))
{
    chatRequiredHook(_options.messageSource, "message source");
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
    _openHooks.sendRoomRead = [this](QString roomId) -> QCoro::Task<void> { co_await sendRoomRead(std::move(roomId)); };
    _openHooks.settleReceipts = [this](const QString& roomId, const QString& userId) {
        spawn(settleReceipts(roomId, userId.isEmpty() ? std::nullopt : std::optional<QString>(userId)),
              "chat.state settle receipts");
    };
    _openHooks.applyMarkedUnread = [this](const QString& roomId, bool markedUnread) {
        applyMarkedUnread(roomId, markedUnread);
    };
    _openHooks.clearMissedCalls = [this](const QString& roomId) {
        if (_readPartsHooks.clearMissedCallRoom)
            _readPartsHooks.clearMissedCallRoom(roomId);
    };
    _openHooks.resetRoomPanes = [this] { resetRoomPanes(container()); };
    _openHooks.summonChatRail = [this] { summonChatRail(container()); };
    _openHooks.dismissChatRail = [this] { dismissChatRail(container()); };
    _hooks.clearPanes = [this] { clearPanesForSignOut(container()); };
    _readPartsHooks.clearSelectedChat = [this] { clearSelectedChat(); };
    // Sending: landed and refused sends, kept texts, stuck sends of a room opened.
    _hooks.showKept = [this](OptimisticOutbox& outbox, const QList<ChatMessage>& kept) { sends().showKept(outbox, kept); };
    _hooks.finalizeSentRow = [this](const ChatMessage& message) { sends().finalizeSentRow(message); };
    _hooks.noteSendRefusal = [this](const QString& roomId, const QString& messageId, const QString& text) {
        sends().noteSendRefusal(roomId, messageId, text);
    };
    _openHooks.recoverStuckSendsOnOpen = [this](const QString&) {
        spawn(sends().recoverStuckSendsOnOpen(), "chat.state stuck sends");
    };

    // The live room list starts with the holder (chat_notifier_live.cpp).
    _hooks.startRoomListLive = [this] { startRoomListLive(); };
}

RoomSends& ChatNotifier::sends()
{
    if (!_sends)
        _sends = std::make_unique<RoomSends>(*this);
    return *_sends;
}

void ChatNotifier::construct()
{
    // What the construction reads is wiring, not a dependency: the holder
    // lives as long as its container.
    detail::ReadersHidden notDependencies;

    // Working fields.
    _randomJitterMs = _options.retryJitterMs
        ? _options.retryJitterMs
        : std::function<qint64()>([] { return static_cast<qint64>(QRandomGenerator::global()->bounded(1000)); });
    _unreadCounter = std::make_unique<UnreadCounter>();
    RoomHistoryHost host;
    host.selectedChatId = [this] { return _selectedChatId; };
    host.showsRoom = [this](const QString& roomId) {
        return !isDisposed() && state().selectedChat && state().selectedChat->id == roomId;
    };
    host.markLoadedNonEmpty = [this] {
        if (!isDisposed() && state().loadState != ChatLoadState::loadedNonEmpty)
            setChatState({.loadState = ChatLoadState::loadedNonEmpty});
    };
    _history = std::make_unique<RoomHistoryStores>(std::move(host), messages(), cache(), *_chatDb, _options.messageSource);
    ChatService* rosterService = _chatService;
    _rosters = std::make_unique<RoomRosters>(
        *this, rooms(),
        [rosterService](QStringList roomIds) { return rosterService->getRostersForRooms(std::move(roomIds)); },
        *_chatDb);
    installOpenRoom();
    wireAreas();

    // Boot from the chat cache, pending reads, the sync domain.
    resetChatSyncStatusOnce();
    spawn(loadChatRoomsFromLocalDB(), "chat.state local rooms");
    restorePendingReads();
    registerWithSyncRegistry();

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
    if (const std::optional<QString> bootUser = resolveBootUserId()) {
        ensureRepoAndOutbox(*bootUser);
        spawn(migrateDeletedForMeMessageIds(), "chat.state hidden-for-me migration");
        loadPinnedChatIds();
        spawn(loadDraftsFromDB(), "chat.state drafts");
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

    // The access token of the hosted session (earlier events delivered at once).
    _lastAccessToken.reset();
    if (std::shared_ptr<SupabaseAuthService> service = _ref->read(supabaseAuthServiceProvider).state()) {
        _authSessionSub = service->listen(this, [this](const AuthState& event) {
            onAccessToken(event.session ? std::optional<QString>(event.session->accessToken) : std::nullopt);
        });
    }

    // Back online.
    ConnectivityNotifier& connectivity = _ref->read(connectivityProvider);
    auto lastOnline = std::make_shared<bool>(connectivity.state());
    _connectivitySub = listen(connectivity, this, [this, lastOnline](bool online) {
        const bool previous = *lastOnline;
        *lastOnline = online;
        onConnectivity(previous, online);
    });

    // Resumed, or the gateway open again. A backend that was away (a restart, an outage) leaves
    // the connectivity as it was, and by then the retries may have grown to half a minute apart:
    // its return sends what waits at once. The retry timer stays, for a drain that fails again.
    ChatOutboxLifecycleObserver::Openings openings = _options.gatewayOpenings;
    if (!openings) {
        if (ChatGateway* gateway = _options.gateway)
            openings = gatewayOpenings(*gateway);
    }
    _lifecycleObserver = std::make_unique<ChatOutboxLifecycleObserver>([this] { onResumed(); }, openings, [this] {
        if (!isDisposed() && _outbox && _outbox->length() > 0)
            spawn(_outbox->drain(), "chat.state outbox drain (gateway open)");
    });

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
    return _prefs ? *_prefs : Preferences::instance();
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
            ensureRepoAndOutbox(*newId);
            if (_outbox && _hooks.showKept)
                _hooks.showKept(*_outbox, _outbox->kept());
        }
        runAuthTail();
        return;
    }
    const std::optional<QString> oldId = previous ? chatNotifierUserIdOf(*previous) : std::nullopt;
    if (oldId && newId && *oldId != *newId) {
        clearState(true);
        ensureRepoAndOutbox(*newId);
        runAuthTail();
    }
}

void ChatNotifier::runAuthTail()
{
    spawn(migrateDeletedForMeMessageIds(), "chat.state hidden-for-me migration");
    loadPinnedChatIds();
    spawn(loadDraftsFromDB(), "chat.state drafts");
    if (_hooks.loadChatRooms)
        _hooks.loadChatRooms();
}

void ChatNotifier::onAccessToken(const std::optional<QString>& accessToken)
{
    if (isDisposed() || accessToken == _lastAccessToken)
        return;
    _lastAccessToken = accessToken;
    if (_outbox)
        spawn(_outbox->drain(), "chat.state outbox drain (token)");
    _syncEngine->onSessionChanged();
}

void ChatNotifier::onConnectivity(std::optional<bool> previous, bool online)
{
    if (isDisposed() || !previous || *previous || !online)
        return;
    if (_outbox)
        spawn(_outbox->drain(), "chat.state outbox drain (online)");
    _chatTrace->flush();
    _entryTrace->flush();
}

void ChatNotifier::onResumed()
{
    if (isDisposed())
        return;
    if (_hooks.sendReadHeldWhileAway)
        _hooks.sendReadHeldWhileAway();
    if (_outbox)
        spawn(_outbox->drain(), "chat.state outbox drain (resumed)");
    _chatTrace->flush();
    _entryTrace->flush();
}

// ---- the outbox ----

void ChatNotifier::ensureRepoAndOutbox(const QString& userId)
{
    if (_outbox) {
        if (_outbox->userId() == userId && !_outbox->isReleased())
            return;
        _outbox->release();
        resetOutboxRetry();
    }
    std::shared_ptr<IMessageSource> source = _options.messageSource();
    _outbox = std::make_unique<OptimisticOutbox>(*_outboxRegistry, userId, std::move(source));
    OptimisticOutbox* outbox = _outbox.get();
    QPointer<ChatNotifier> self(this);
    OutboxCallbacks callbacks;
    callbacks.onRetryNeeded = [self](std::optional<qint64> retryAfterMs) {
        if (self && !self->isDisposed())
            self->scheduleOutboxRetry(retryAfterMs);
    };
    callbacks.onFailed = [self](const ChatMessage& message, std::exception_ptr error) {
        if (self && !self->isDisposed())
            self->onOutboxFailed(message, std::move(error));
    };
    callbacks.onSent = [self](const ChatMessage& message) {
        if (self && !self->isDisposed())
            self->onOutboxSent(message);
    };
    callbacks.onUnsaved = [self](bool unsaved) {
        if (!self || self->isDisposed())
            return;
        ValueNotifier<int>& told = self->container().read(unsavedSendsProvider);
        told.setState(unsaved ? told.state() + 1 : 0);
    };
    callbacks.onKept = [self, outbox](const QList<ChatMessage>& kept) {
        if (self && !self->isDisposed() && self->_hooks.showKept)
            self->_hooks.showKept(*outbox, kept);
    };
    _outbox->setCallbacks(std::move(callbacks));
    spawn(_outbox->restoreAndDrain(), "chat.state outbox restore");
    spawn([](ChatService* service) -> QCoro::Task<void> {
        try {
            co_await service->senderDeviceId();
        } catch (...) {
            // Only warms the device id; the sends ask again.
            logCaughtFailure(logCategory("chat.state"), "warming the sender device id", QtDebugMsg);
        }
    }(_chatService), "chat.state sender device");
    _chatTrace->bindUser(userId);
    _entryTrace->bindUser(userId);
}

void ChatNotifier::scheduleOutboxRetry(std::optional<qint64> retryAfterMs)
{
    if (!_outbox || _outbox->length() == 0) {
        resetOutboxRetry();
        return;
    }
    const int live = _outbox->length();
    const qint64 now = Clock::instance().now().millis();
    if (now - _outboxRetryLastAtMs > kOutboxRetryQuietMs)
        _outboxRetryAttempt = 0;
    _outboxRetryLastAtMs = now;
    if (live < _outboxRetryLastPending)
        _outboxRetryAttempt = 0;
    _outboxRetryLastPending = live;
    if (_outboxRetryTimer.isActive())
        return;
    qint64 delay = 0;
    if (retryAfterMs) {
        delay = *retryAfterMs;
    } else {
        const int exponent = std::min(_outboxRetryAttempt, kOutboxRetryMaxAttempt);
        delay = exponent >= 5 ? kOutboxRetryMaxMs : std::min(kOutboxRetryBaseMs << exponent, kOutboxRetryMaxMs);
    }
    delay += _randomJitterMs();
    if (_outboxRetryAttempt < kOutboxRetryMaxAttempt)
        ++_outboxRetryAttempt;
    QPointer<ChatNotifier> self(this);
    _outboxRetryTimer = Scheduler::instance().singleShot(delay, [self] {
        if (!self || self->isDisposed())
            return;
        self->_outboxRetryTimer = TimerHandle();
        if (self->_outbox)
            spawn(self->_outbox->drain(), "chat.state outbox drain (retry)");
    });
}

void ChatNotifier::resetOutboxRetry()
{
    _outboxRetryTimer.cancel();
    _outboxRetryTimer = TimerHandle();
    _outboxRetryAttempt = 0;
    _outboxRetryLastPending = 0;
    _outboxRetryLastAtMs = 0;
}

void ChatNotifier::onOutboxSent(const ChatMessage& message)
{
    ChatAnalytics::instance().sendSuccess(message.id, message.id, message.roomId.value_or(QString()),
                                          message.serverSeqId);
    if (_hooks.finalizeSentRow)
        _hooks.finalizeSentRow(withoutOutboxShares(message));
}

void ChatNotifier::onOutboxFailed(const ChatMessage& message, std::exception_ptr error)
{
    if (!message.roomId)
        return;
    const QString roomId = *message.roomId;
    if (error) {
        if (const std::optional<QString> refusal = BackendMessageSource::sendRefusalText(error);
            refusal && _hooks.noteSendRefusal)
            _hooks.noteSendRefusal(roomId, message.id, *refusal);
    }
    ChatAnalytics::instance().sendFailed(message.id, QStringLiteral("permanent_server_error"), roomId);
    ChatMessage::Changes failed;
    failed.status = MessageStatus::failed;
    bool shownFromStore = false;
    if (const std::shared_ptr<OrderedMessageStore> store = _history->storeFor(roomId);
        store && store->contains(message.id)) {
        const ChatMessage held = *store->getById(message.id);
        store->remove(message.id);
        store->upsert(held.copyWith(failed));
        if (_selectedChatId == roomId) {
            _history->syncActiveFromReconcilerStore(roomId, true);
            shownFromStore = true;
        }
    }
    // An open room without a store still shows the row failed.
    if (!shownFromStore && _selectedChatId == roomId) {
        for (const ChatMessage& row : messages().state().messages) {
            if (row.id == message.id && row.status != MessageStatus::failed) {
                messages().replaceActive(row.copyWith(failed));
                break;
            }
        }
    }
    MessageCacheNotifier& cached = cache();
    const QList<ChatMessage> list = cached.cacheFor(roomId);
    for (const ChatMessage& row : list) {
        if (row.id != message.id)
            continue;
        if (row.status != MessageStatus::failed)
            cached.replace(roomId, row.copyWith(failed));
        break;
    }
    spawn([](ChatDatabaseHelper* db, QString id) -> QCoro::Task<void> {
        try {
            co_await db->queues().updateMessageStatus(id, QStringLiteral("failed"));
        } catch (...) {
            // The row shows failed here; the cache catches up at the next write.
            logCaughtFailure(logCategory("chat.state"), "storing a failed status", QtDebugMsg);
        }
    }(_chatDb, message.id), "chat.state failed status");
}

// ---- sign-out and disposal ----

void ChatNotifier::clearState(bool accountSwitch)
{
    _caughtUpEpochByRoom.clear();
    if (_arrivals)
        _arrivals->clear();
    _history->clear();
    _ref->read(pendingAgentTurnsProvider).clear();
    _ref->read(agentBudgetProvider).clear();
    if (_hooks.clearPanes)
        _hooks.clearPanes();
    _chatService->clearReceiptCache();
    _chatService->clearReplyParents();
    if (_outbox) {
        // A switch only lets the account go: its queue waits for its next sign-in.
        if (accountSwitch)
            _outbox->release();
        else
            spawn(_outbox->clearForUser(), "chat.state outbox clear");
    }
    cache().clear();
    messages().clearActive();
    _chatTrace->clearForUser();
    _entryTrace->clearForUser();
    resetOutboxRetry();
    _outbox.reset();
    ChatState cleared;
    cleared.isLoadingRooms = false;
    setState(std::move(cleared));
    _selectedChatId.reset();
    // Now, while the leaving account's session still stands: it may be gone before a queued call
    // would run.
    try {
        if (ChatCacheManager* manager = _mediaCaches())
            manager->clearMediaCaches();
    } catch (...) {
        // A cache left behind is cleared by the next sweep.
        logCaughtFailure(logCategory("chat.state"), "emptying the account's media caches", QtDebugMsg);
    }
}

void ChatNotifier::onDispose()
{
    if (_inbox)
        _inbox->dispose();
    disposeRoomListLive();
    disconnect(_authSessionSub);
    disconnect(_authStateSub);
    disconnect(_connectivitySub);
    if (_uploadSyncSub)
        _uploadSyncSub();
    _uploadSyncSub = nullptr;
    disconnect(_syncEngineSub);
    if (_personIdentitySub)
        _personIdentitySub();
    _personIdentitySub = nullptr;
    _lifecycleObserver.reset();
    if (_outbox)
        _outbox->release();
    resetOutboxRetry();
    if (_arrivals)
        _arrivals->clear();
    _alive.invalidate();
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

// A reader of the window's session, rebuilt over the next account's; while nobody is signed in
// (the shell watches it from the first frame) it stands over the window's account of nobody.
const Provider<ChatNotifier> chatProvider{"chatProvider", [](StateContainer& container) {
    ChatNotifier::Options options = chatNotifierOptions(*sessionOrNoAccount(container));
    fillChatNotifierWindowServices(options, container);
    return std::make_unique<ChatNotifier>(container, std::move(options));
}};

} // namespace tolvik
