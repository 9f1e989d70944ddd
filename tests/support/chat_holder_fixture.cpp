#include "support/chat_holder_fixture.h"

#include "providers/calls/account_calls.h"
#include "providers/link_previews/link_previews_provider.h"
#include "providers/chat/media/chat_media_account.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/people/workspace_people_search.h"
#include "providers/teams/teams_session.h"
#include "services/auth/hosted_auth_client.h"
#include "services/cache/chat_cache_manager.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/room_removals.h"
#include "support/hosted_auth_over_stand_in.h"
#include "services/chat/poll_service.h"
#include "utils/async/cpu_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>

namespace tolvik {

QCoro::Task<HttpResponse> LookupFailingTransport::send(HttpRequest request)
{
    if (lookupFails && request.url.path().endsWith(QLatin1String("/chat/send")))
        throw TransportError(TransportErrorKind::HostNotFound, true, QStringLiteral("Host not found"));
    co_return co_await HttpTransport::send(std::move(request));
}

ChatRoom chatHolderRoom(const QString& id, ChatRoomType type)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.name = QStringLiteral("Room ") + id;
    room.createdAt = *parseIsoStrict(QStringLiteral("2024-04-01T10:00:00Z"));
    room.updatedAt = room.createdAt;
    return room;
}

std::optional<ChatMessage> chatHolderRow(const QList<ChatMessage>& list, const QString& id)
{
    for (const ChatMessage& message : list) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

QStringList chatHolderIds(const QList<ChatMessage>& list)
{
    QStringList ids;
    for (const ChatMessage& message : list)
        ids.append(message.id);
    return ids;
}

namespace {

// The process around the fixture's session: its clock, preferences and transport, folders in its
// temporary directory.
std::unique_ptr<ProcessContext> chatHolderProcess(test::FakeClock& clock, Preferences& prefs, HttpTransport& transport,
                                                  HostChannels& host, SecureStore& keychain, Analytics& analytics,
                                                  AccountSlots& slots, const QString& folder)
{
    SessionFolders folders;
    folders.chatDatabaseFile = [folder](const QString&) { return QDir(folder).filePath(QStringLiteral("brisko_chat.db")); };
    folders.mediaCacheRoot = [folder](const QString&) { return QDir(folder).filePath(QStringLiteral("media")); };
    folders.outboxFolder = [folder](const QString&) { return QDir(folder).filePath(QStringLiteral("outbox")); };
    return std::make_unique<ProcessContext>(ProcessContext{clock, clock, prefs, transport, host, keychain, analytics,
                                                           cpuPool(), nullptr, nullptr, slots, std::move(folders)});
}

} // namespace

ChatHolderFixture::ChatHolderFixture(Setup setup)
    : process(chatHolderProcess(clock, prefs, transport, hostChannels, keychain, analytics, processSlots, dir.path()))
    , _setup(setup)
{
    // The stand-in is the backend.
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    HostedAuthClient::Options clientOptions;
    clientOptions.projectUrl = backend.baseUrl();
    clientOptions.anonKey = backend.anonKey();
    clientOptions.store = &sessionStore;
    client = std::make_unique<HostedAuthClient>(clientOptions);
    service = std::make_shared<SupabaseAuthService>(client.get());
    // Holders at the window's root still follow the process's sign-in (the teams' user, the backend
    // client's default token, the hosted user id): until they read the window's, it is this client.
    test::showToProcess(*client);
    // The root has no host of sessions: its teams' user follows this client, as a window's follows its host's.
    root.read(teamsUserProvider).follow(*client);
    ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));

    // The session speaks with whatever the client holds now.
    SessionCredentials credentials;
    credentials.userId = ada.userId;
    HostedAuthClient* signIn = client.get();
    credentials.currentToken = [signIn]() -> std::optional<QString> {
        const std::optional<AuthSession> current = signIn->currentSession();
        return current ? std::optional<QString>(current->accessToken) : std::nullopt;
    };
    credentials.freshToken = [signIn]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<AuthSession> current = signIn->currentSession();
        co_return current ? std::optional<QString>(current->accessToken) : std::nullopt;
    };
    credentials.email = [email = ada.email]() -> std::optional<QString> { return email; };
    ownSession = std::make_unique<AccountSession>(*process, std::move(credentials));
    adaSession = ownSession.get();
    test::waitForTask(adaSession->start());
    db = &adaSession->chatDatabase();
    chatService = &adaSession->chat();
    // Read marks go over the backend: the session's gateway is never connected under a test.
    chatService->setReceiptGateway([] { return nullptr; });

    DurableTraceQueueOptions traceOptions;
    traceOptions.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    traceOptions.rootFolder = dir.path();
    chatTrace = std::make_unique<ChatTrace>(traceOptions);
    entryTrace = std::make_unique<EntryTrace>(traceOptions);
    // The holder's engine counts its drains; a test holding room actions keeps them queued.
    SyncEngine::Stages stages;
    stages.drainOfflineMessages = [this]() -> QCoro::Task<int> {
        ++offlineDrains;
        co_return 0;
    };
    if (setup.holdChatActions) {
        stages.drainChatActions = [this]() -> QCoro::Task<int> {
            ++actionDrains;
            co_return 0;
        };
        stages.chatActionsPending = []() -> QCoro::Task<bool> { co_return false; };
    }
    engine = std::make_unique<SyncEngine>(stages);
    std::vector<ProviderOverride> overrides{
        supabaseAuthServiceProvider.overrideWith([this](StateContainer&) {
            return std::make_unique<SupabaseAuthServiceHolder>(service);
        }),
        test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
        sessionOverride(),
        // The account's previews and calls follow this scope's sign-in: the root has none.
        linkPreviewsProvider.inScope(),
        chatAccountCallsProvider.inScope(),
        chatMediaAccountProvider.inScope(),
    };
    if (setup.holderInScope) {
        overrides.push_back(chatProvider.overrideWith([this](StateContainer& c) {
            return std::make_unique<ChatHolderProbe>(c, holderOptions());
        }));
        for (const ProviderBase* view : std::initializer_list<const ProviderBase*>{
                 &selectedChatProvider, &openRoomIdProvider, &chatViewerIdProvider, &chatParticipantsByRoomProvider,
                 &threadMessagesProvider, &roomByIdProvider, &draftRoomStandInProvider, &draftRoomRosterProvider,
                 // Over this scope's sign-in, not the root's (which another test may have left signed in).
                 &ownUserIdProvider})
            overrides.push_back(view->inScope());
    }
    scope = std::make_unique<StateContainer>(root, std::move(overrides));
    roomId = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId,
                                 {ada.userId, bob.userId});
    otherRoomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Other"), QString(), ada.userId,
                                      {ada.userId, bob.userId});
}

ChatHolderFixture::~ChatHolderFixture()
{
    // Widgets a test left for deletion go while the containers they read still live.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    quiesce();
    chat.reset();
    engine.reset();
    scope.reset();
    // A room list still paging would resume into the chat service freed below.
    quiesce();
    test::waitForTask(db->database());
    // The session's realtime, outbox and sync stopped and its files closed.
    test::waitForTask(adaSession->close());
    adaSession = nullptr;
    ownSession.reset();
    test::hideFromProcess(*client);
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

ChatHolderProbe& ChatHolderFixture::signedInHolder(bool openRoom)
{
    test::waitForTask(client->signInWithPassword(ada.email, ada.password));
    chat = std::make_unique<ChatHolderProbe>(*scope, holderOptions());
    chat->_hooks.loadChatRooms = [] {};
    AuthNotifier& auth = scope->read(authProvider);
    EXPECT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
    // The session bound the cache to ada when it began.
    // The room list loaded at sign-in and its count verification are over before the test lists its rooms.
    test::drainEvents();
    quiesce();
    ChatRoom direct = chatHolderRoom(roomId);
    ChatRoom group = chatHolderRoom(otherRoomId, ChatRoomType::group);
    if (_setup.listPeople) {
        direct.participantIds = {ada.userId, bob.userId};
        group.participantIds = {ada.userId, bob.userId};
    }
    rooms().setRooms({direct, group});
    if (openRoom) {
        chat->prepareChatFromPush(roomId);
        // The opening's catch-up lands before the test acts on the room.
        quiesce();
    }
    test::drainEvents();
    return *chat;
}

std::vector<ProviderOverride> ChatHolderFixture::widgetScopeOverrides()
{
    return {supabaseAuthServiceProvider.overrideWith([this](StateContainer&) {
                return std::make_unique<SupabaseAuthServiceHolder>(service);
            }),
            test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
            sessionOverride(),
            chatProvider.overrideWith([this](StateContainer& c) {
                auto holder = std::make_unique<ChatHolderProbe>(c, holderOptions());
                holder->_hooks.loadChatRooms = [] {};
                return holder;
            }),
            // Over this scope's sign-in: the root has none.
            ownUserIdProvider.inScope(), peopleSearchScopeProvider.inScope(), chatAccountCallsProvider.inScope(),
            chatMediaAccountProvider.inScope()};
}

ProviderOverride ChatHolderFixture::sessionOverride()
{
    return accountSessionProvider.overrideWith(
        [this](StateContainer&) { return std::make_unique<AccountSessionNotifier>(adaSession); });
}

ChatNotifier::Options ChatHolderFixture::holderOptions()
{
    ChatNotifier::Options options;
    options.messageSource = [this]() -> std::shared_ptr<IMessageSource> {
        BackendMessageSourceOptions source;
        source.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<AuthSession> session = service->currentSession();
            co_return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        };
        source.transport = &transport;
        source.gatewayClient = []() -> GatewayClient* { return nullptr; };
        source.chat = chatService;
        return std::make_shared<BackendMessageSource>(std::move(source));
    };
    options.chatService = chatService;
    options.chatDb = db;
    options.syncEngine = engine.get();
    options.outbox = &adaSession->outbox();
    options.syncRegistry = &adaSession->syncRegistry();
    options.media = &adaSession->media();
    options.api = &adaSession->api();
    options.callIntents = &accountCallsOf(*adaSession).intents();
    options.polls = &PollService::of(*adaSession);
    // No gateway: its openings reload no room list under a test, and no inbox brings events.
    options.chatTrace = chatTrace.get();
    options.entryTrace = entryTrace.get();
    // The session's media prefetch, caches and removals (the session outlives the holder).
    options.mediaPrefetch = [session = adaSession] { return &MediaPrefetchService::of(*session); };
    options.mediaCaches = [session = adaSession]() -> ChatCacheManager* { return &ChatCacheManager::of(*session); };
    options.roomRemovals = [session = adaSession] { return &RoomRemovals::of(*session); };
    options.prefs = &prefs;
    options.retryJitterMs = [] { return qint64(0); };
    return options;
}

void ChatHolderFixture::quiesce()
{
    test::settleRequests([this] {
        const std::shared_ptr<SqliteDb> file = test::waitForTask(db->database());
        test::waitForTask(file->read([](SqliteConnection&) {}));
    });
}

ChatMessage ChatHolderFixture::sentMessage(ChatHolderProbe& notifier, const QString& text)
{
    const std::optional<QString> id = test::waitForTask(notifier.sends().sendMessage(text, MessageType::text));
    EXPECT_TRUE(id);
    std::optional<ChatMessage> row;
    EXPECT_TRUE(test::pumpUntil([&] {
        row = chatHolderRow(messages().state().messages, id.value_or(QString()));
        return row && row->status == MessageStatus::sent;
    }));
    return row.value_or(ChatMessage{});
}

QStringList ChatHolderFixture::serverIds(const QString& room)
{
    QStringList ids;
    for (const Json& row : backend->roomMessages(room))
        ids.append(QString::fromStdString(row.value("id", std::string())));
    return ids;
}

void ChatHolderFixture::refuseSends(int status, const Json& body, int times)
{
    devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(status, body);
    answer.times = times;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"), answer);
}

} // namespace tolvik
