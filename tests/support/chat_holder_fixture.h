#pragma once

// A signed-in chat state holder over the stand-in, its outbox, chat cache and sync engine.
#include "providers/chat/room_sends.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/sqlite_db.h"
#include "providers/auth/auth_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/chat/chat_notifier.h"
#include "providers/chat/message_cache_notifier.h"
#include "providers/chat/messages_notifier.h"
#include "providers/chat/new_chat_draft_notifier.h"
#include "providers/chat/open_room_views.h"
#include "providers/chat/room_by_id_provider.h"
#include "providers/chat/thread_notifier.h"
#include "providers/chat/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/auth/memory_session_store.h"
#include "services/backend/backend_json_client.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/transport_error.h"
#include "services/notifications/entry_trace.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_registry.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include "chat_service.h"

#include "support/auth_provider_override.h"
#include "support/devbackend_fixture.h"
#include "support/requests_settled.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/hosted_auth_over_stand_in.h"
#include "support/pump_until.h"
#include "support/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

namespace tolvik {

// Reaches the holder's outbox the way its lifecycle does.
class ChatHolderProbe final : public ChatNotifier
{
public:
    using ChatNotifier::ChatNotifier;
    using ChatNotifier::_hooks;
    using ChatNotifier::_outbox;
    using ChatNotifier::ensureRepoAndOutbox;
};

// The process's transport, except that chat sends can be made to fail their host lookup.
class LookupFailingTransport final : public HttpTransport
{
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        if (lookupFails && request.url.path().endsWith(QLatin1String("/chat/send")))
            throw TransportError(TransportErrorKind::HostNotFound, true, QStringLiteral("Host not found"));
        co_return co_await HttpTransport::send(std::move(request));
    }
    bool lookupFails = false;
};


inline ChatRoom chatHolderRoom(const QString& id, ChatRoomType type = ChatRoomType::direct)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.name = QStringLiteral("Room ") + id;
    room.createdAt = *parseIsoStrict(QStringLiteral("2024-04-01T10:00:00Z"));
    room.updatedAt = room.createdAt;
    return room;
}

inline std::optional<ChatMessage> chatHolderRow(const QList<ChatMessage>& list, const QString& id)
{
    for (const ChatMessage& message : list) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

inline QStringList chatHolderIds(const QList<ChatMessage>& list)
{
    QStringList ids;
    for (const ChatMessage& message : list)
        ids.append(message.id);
    return ids;
}


// What a suite changes in the holder's surroundings.
struct ChatHolderSetup
{
    bool chatServiceTokens = false; // the chat service reads the session's token itself
    bool holdChatActions = false;   // queued room actions stay queued for the test to read
    bool listPeople = false;        // the listed rooms name their people
    // The scope's own chat state is the holder (`ChatNotifier::of(*scope)`), with the views read from it.
    bool holderInScope = false;
};

class ChatHolderFixture : public ::testing::Test
{
protected:
    using Setup = ChatHolderSetup;

    explicit ChatHolderFixture(Setup setup = {})
        : _setup(setup)
    {
        OptimisticOutbox::resetForTesting();
        SyncRegistry::instance().clearForTesting();
        // The gateway's openings must not reload the room list under a test, nor the inbox bring events.
        ChatNotifier::roomListGatewayOpenings() = [](std::function<void()>) { return std::function<void()>([] {}); };
        ChatNotifier::inboxRouterSource() = []() -> ChatInboxRouter* { return nullptr; };
        client = test::hostedAuthClientOverStandIn(backend, sessionStore);
        service = std::make_shared<SupabaseAuthService>(client.get());
        const QString file = dir.filePath(QStringLiteral("brisko_chat.db"));
        db = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        ChatServiceOptions chatOptions;
        chatOptions.chatCache = db.get();
        chatOptions.transport = &transport;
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
    ~ChatHolderFixture() override
    {
        quiesce();
        chat.reset();
        engine.reset();
        scope.reset();
        // A room list still paging would resume into the chat service freed below.
        quiesce();
        test::waitForTask(db->database());
        ChatNotifier::roomListGatewayOpenings() = nullptr;
        ChatNotifier::inboxRouterSource() = nullptr;
        SyncRegistry::instance().clearForTesting();
        HostedAuthClient::setInstance(nullptr);
        test::waitForTask(ChatGateway::instance().reset());
    }

    // Ada signed in, the holder made with its outbox over the stand-in, the room open.
    ChatHolderProbe& signedInHolder(bool openRoom = true)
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

    // What a scope of widgets takes over: this fixture's sign-in and a chat holder of its own over the stand-in.
    std::vector<ProviderOverride> widgetScopeOverrides()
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

    // The holder's options over this fixture's stand-in, cache and engine.
    ChatNotifier::Options holderOptions()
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
        options.chatTrace = chatTrace.get();
        options.entryTrace = entryTrace.get();
        options.prefs = &prefs;
        options.retryJitterMs = [] { return qint64(0); };
        return options;
    }

    // Lets the holder's background work end: the stand-in idle and the chat cache's queue run.
    void quiesce()
    {
        test::settleRequests([this] {
            const std::shared_ptr<SqliteDb> file = test::waitForTask(db->database());
            test::waitForTask(file->read([](SqliteConnection&) {}));
        });
    }

    // A message of ada's that the stand-in holds, shown in the open room once sent.
    ChatMessage sentMessage(ChatHolderProbe& notifier, const QString& text)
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

    MessagesNotifier& messages() { return scope->read(messagesNotifierProvider); }
    MessageCacheNotifier& cache() { return scope->read(messageCacheNotifierProvider); }
    RoomsNotifier& rooms() { return scope->read(roomsNotifierProvider); }
    SendRefusals refusals() { return scope->read(sendRefusalsProvider).state(); }
    std::optional<ChatMessage> stored(const QString& id) { return test::waitForTask(db->messages().getMessageById(id)); }
    QStringList serverIds(const QString& room)
    {
        QStringList ids;
        for (const Json& row : backend->roomMessages(room))
            ids.append(QString::fromStdString(row.value("id", std::string())));
        return ids;
    }
    int sendRequests() { return int(backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST").size()); }
    void refuseSends(int status, const Json& body, int times = 1)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(status, body);
        answer.times = times;
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"), answer);
    }
    std::optional<ChatMessage> cachedRow(const QString& room, const QString& id)
    {
        return chatHolderRow(cache().cacheFor(room), id);
    }

    test::FakeClock clock;
    test::RecordingAnalytics analytics;
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
    QString otherRoomId;
    MemorySessionStore sessionStore;
    std::unique_ptr<HostedAuthClient> client;
    std::shared_ptr<SupabaseAuthService> service;
    QTemporaryDir dir;
    std::unique_ptr<ChatDatabaseHelper> db;
    LookupFailingTransport transport;
    std::unique_ptr<ChatService> chatService;
    std::unique_ptr<ChatTrace> chatTrace;
    std::unique_ptr<EntryTrace> entryTrace;
    int offlineDrains = 0;
    int actionDrains = 0;
    std::unique_ptr<SyncEngine> engine;
    test::FakeSecureStore keychain;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
    Preferences& prefs = test::freshProcessPreferences();
    SessionManager sessions{&prefs};
    AccountSlots slots;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<ChatHolderProbe> chat;
    Setup _setup;
};

} // namespace tolvik
