#include "support/chat_holder_fixture.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/token_refresh.h"
#include "services/backend/backend_json_client.h"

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

ChatHolderFixture::ChatHolderFixture(Setup setup)
    : _setup(setup)
{
    OptimisticOutbox::resetForTesting();
    SyncRegistry::instance().clearForTesting();
    client = test::hostedAuthClientOverStandIn(backend, sessionStore);
    service = std::make_shared<SupabaseAuthService>(client.get());
    const QString file = dir.filePath(QStringLiteral("brisko_chat.db"));
    db = std::make_unique<ChatDatabaseHelper>([file] { return file; });
    ChatServiceOptions chatOptions;
    chatOptions.chatCache = db.get();
    chatOptions.transport = &transport;
    // Otherwise the hosted sign-in's tokens and user, as the process's service reads them.
    chatOptions.currentToken = [] { return BackendJsonClient::currentAccessToken(); };
    chatOptions.freshToken = [] { return getValidAccessToken(); };
    chatOptions.signedInUserId = [] { return hostedSignedInUserId(); };
    if (setup.chatServiceTokens) {
        chatOptions.currentToken = [this]() -> std::optional<QString> {
            const std::optional<AuthSession> session = service->currentSession();
            return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        };
        chatOptions.freshToken = [this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<AuthSession> session = service->currentSession();
            co_return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        };
    }
    chatService = std::make_unique<ChatService>(chatOptions);
    chatService->setReceiptGateway([] { return nullptr; });
    DurableTraceQueueOptions traceOptions;
    traceOptions.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    traceOptions.rootFolder = dir.path();
    chatTrace = std::make_unique<ChatTrace>(traceOptions);
    entryTrace = std::make_unique<EntryTrace>(traceOptions);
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
    ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    roomId = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId,
                                 {ada.userId, bob.userId});
    otherRoomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Other"), QString(), ada.userId,
                                      {ada.userId, bob.userId});
}

ChatHolderFixture::~ChatHolderFixture()
{
    quiesce();
    chat.reset();
    engine.reset();
    scope.reset();
    // A room list still paging would resume into the chat service freed below.
    quiesce();
    test::waitForTask(db->database());
    SyncRegistry::instance().clearForTesting();
    HostedAuthClient::setInstance(nullptr);
    // What hostedAuthClientOverStandIn pointed at the stand-in.
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
    test::waitForTask(ChatGateway::instance().reset());
}

ChatHolderProbe& ChatHolderFixture::signedInHolder(bool openRoom)
{
    test::waitForTask(client->signInWithPassword(ada.email, ada.password));
    chat = std::make_unique<ChatHolderProbe>(*scope, holderOptions());
    chat->_hooks.loadChatRooms = [] {};
    AuthNotifier& auth = scope->read(authProvider);
    EXPECT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
    test::waitForTask(db->bindOwner(ada.userId));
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
            chatProvider.overrideWith([this](StateContainer& c) {
                auto holder = std::make_unique<ChatHolderProbe>(c, holderOptions());
                holder->_hooks.loadChatRooms = [] {};
                return holder;
            })};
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
        source.chat = chatService.get();
        return std::make_shared<BackendMessageSource>(std::move(source));
    };
    options.chatService = chatService.get();
    options.chatDb = db.get();
    options.syncEngine = engine.get();
    // No gateway: its openings reload no room list under a test, and no inbox brings events.
    options.chatTrace = chatTrace.get();
    options.entryTrace = entryTrace.get();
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
