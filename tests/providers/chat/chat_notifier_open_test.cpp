#include "providers/chat/holder/chat_notifier.h"
#include "services/cache/chat_cache_manager.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/room_removals.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "database/sqlite_db.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_arrivals.h"
#include "providers/chat/history/room_pushed_changes.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/media/media_manager.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/api/api_service.h"
#include "services/account/account_cleanup.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/process_sign_in.h"
#include "services/auth/memory_session_store.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/auth/token_refresh.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/ordered_message_store.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/notifications/entry_trace.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_gateway_connection.h"
#include "services/gateway/gateway_client.h"
#include "gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/http/http_transport.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_registry.h"
#include "utils/memory/heap_trim.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include "support/auth_provider_override.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/requests_settled.h"
#include "support/fakes/fake_secure_store.h"
#include "support/fixtures/hosted_auth_over_stand_in.h"
#include "support/pump_until.h"
#include "support/record_ids.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include "chat/chat_service.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTemporaryDir>

namespace tolvik {

// Reaches the open room's working fields the way its areas do.
class ChatOpenProbe final : public ChatNotifier
{
public:
    using ChatNotifier::ChatNotifier;
    using ChatNotifier::_readSeqByRoom;
    using ChatNotifier::_selectedChatId;
};

namespace {

ChatRoom chatOpenRoom(const QString& id, const QString& name, qint64 unread = 0)
{
    ChatRoom room;
    room.id = id;
    room.type = ChatRoomType::group;
    room.name = name;
    room.unreadCount = unread;
    room.createdAt = *parseIsoStrict(QStringLiteral("2024-04-01T10:00:00Z"));
    room.updatedAt = room.createdAt;
    return room;
}

} // namespace

class ChatOpenRoomTest : public ::testing::Test
{
protected:
    ChatOpenRoomTest()
    {
        // This test's own send queues and marks, beside its chat cache.
        outboxes = std::make_unique<OutboxRegistry>(dir.path());
        client = test::hostedAuthClientOverStandIn(backend, sessionStore);
        service = std::make_shared<SupabaseAuthService>(client.get());
        const QString file = dir.filePath(QStringLiteral("brisko_chat.db"));
        db = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        // Media records in this cache, their files under this test's folder.
        const QString mediaRoot = dir.filePath(QStringLiteral("media"));
        imageFiles = ChatImageCacheManager::make(mediaRoot, nullptr);
        audioFiles = ChatAudioCacheManager::make(mediaRoot, nullptr);
        mediaFiles = ChatFileCacheManager::make(mediaRoot, nullptr);
        media = std::make_unique<MediaManager>(
            MediaManager::Options{db.get(), imageFiles.get(), audioFiles.get(), mediaFiles.get()});
        ChatServiceOptions chatOptions;
        chatOptions.chatCache = db.get();
        chatOptions.transport = &HttpTransport::instance();
        // The hosted sign-in's tokens and user, as the process's service reads them.
        chatOptions.currentToken = [] { return process_sign_in::currentToken(); };
        chatOptions.freshToken = [] { return process_sign_in::freshToken(); };
        chatOptions.signedInUserId = [] { return process_sign_in::userId(); };
        chatService = std::make_unique<ChatService>(chatOptions);
        chatService->setReceiptGateway([] { return nullptr; });
        DurableTraceQueueOptions traceOptions;
        traceOptions.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        traceOptions.rootFolder = dir.path();
        chatTrace = std::make_unique<ChatTrace>(traceOptions);
        entryTrace = std::make_unique<EntryTrace>(traceOptions);
        engine = std::make_unique<SyncEngine>(SyncEngine::Stages{});
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      supabaseAuthServiceProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<SupabaseAuthServiceHolder>(service);
                      }),
                      test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
                  });
        QObject::connect(&backend.backend(), &devbackend::DevBackend::requestReceived, [this] { ++requestsIn; });
        QObject::connect(&backend.backend(), &devbackend::DevBackend::requestAnswered, [this] { ++requestsOut; });
    }
    ~ChatOpenRoomTest() override
    {
        quiesce();
        chat.reset();
        engine.reset();
        scope.reset();
        // A room list still paging would resume into the chat service freed below.
        test::settleRequests([this] {
            const std::shared_ptr<SqliteDb> file = test::waitForTask(db->database());
            test::waitForTask(file->read([](SqliteConnection&) {}));
        });
        test::waitForTask(db->database());
        test::hideFromProcess(*client);
        // What hostedAuthClientOverStandIn pointed at the stand-in.
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        test::waitForTask(gateway.reset());
    }

    // Alice signed in, the holder made and settled.
    ChatOpenProbe& signedInHolder()
    {
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        test::waitForTask(client->signInWithPassword(alice.email, alice.password));
        ChatNotifier::Options options;
        options.chatService = chatService.get();
        options.chatDb = db.get();
        options.syncEngine = engine.get();
        options.outbox = outboxes.get();
        // The process's boot sync and backend client.
        options.syncRegistry = &syncRegistry;
        options.media = media.get();
        options.api = &api;
        // Sends and history pages over HTTP with the hosted sign-in's token, through this test's service.
        options.messageSource = [this] {
            BackendMessageSourceOptions source;
            source.tokenSource = [] { return process_sign_in::freshToken(); };
            source.transport = &HttpTransport::instance();
            source.chat = chatService.get();
            return std::shared_ptr<IMessageSource>(std::make_shared<BackendMessageSource>(std::move(source)));
        };
        // Nothing fetched ahead, no media caches to empty; this test's removals.
        options.mediaPrefetch = []() -> MediaPrefetchService* { return nullptr; };
        options.mediaCaches = []() -> ChatCacheManager* { return nullptr; };
        options.roomRemovals = [this] { return &roomRemovals; };
            options.chatTrace = chatTrace.get();
        options.entryTrace = entryTrace.get();
        options.prefs = &prefs;
        options.buildText = [] { return QStringLiteral("9.9.9+1"); };
        options.gatewayState = [this] { return ChatGatewayState{gatewayEpoch, gatewayConnected}; };
        // The process gateway connects when a room's people are watched; its openings must not reload the list here.
        options.gatewayOpenings = [](std::function<void()>) { return std::function<void()>([] {}); };
        // Nor does the inbox bring this stand-in's events to the holder unless a test asks for it.
        if (accountInbox) {
            options.gateway = &gateway;
            options.inboxRouter = &inboxRouter;
        }
        chat = std::make_unique<ChatOpenProbe>(*scope, std::move(options));
        AuthNotifier& auth = scope->read(authProvider);
        EXPECT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
        test::waitForTask(db->bindOwner(alice.userId));
        test::drainEvents();
        // The room list loaded at sign-in and its count verification are over.
        quiesce();
        return *chat;
    }

    // A room on the stand-in with `count` messages from Bob, a minute apart.
    QString serverRoom(const QString& name, int count)
    {
        const QString roomId = backend->createRoom(QStringLiteral("group"), name, QString(), alice.userId,
                                                   {alice.userId, bob.userId});
        for (int i = 1; i <= count; ++i) {
            const QString id = name + QString::number(i);
            const Instant at = Instant::fromSeconds(1'700'000'000 + i * 60);
            backend->chat().send(bob.userId,
                                 Json{{"id", id}, {"room_id", roomId}, {"content", id}, {"created_at", formatWireTime(at)}},
                                 QString());
        }
        return roomId;
    }
    QList<ChatMessage> serverRows(const QString& roomId)
    {
        QList<ChatMessage> rows;
        for (const Json& row : backend->roomMessages(roomId))
            rows.append(*ChatService::mapServerRow(row, std::nullopt));
        return rows;
    }
    // Lets the holder's background work end: every request answered and the loop idle, twice over.
    void quiesce()
    {
        std::shared_ptr<SqliteDb> file = test::waitForTask(db->database());
        int quiet = 0;
        for (int round = 0; round < 60 && quiet < 3; ++round) {
            const int before = requestsIn;
            test::pumpUntil([this] { return requestsIn == requestsOut; });
            test::pumpUntil([] { return false; }, 30);
            // Whatever the chat cache's worker was given before this has run.
            test::waitForTask(file->read([](SqliteConnection&) {}));
            quiet = requestsIn == before && requestsIn == requestsOut ? quiet + 1 : 0;
        }
    }
    MessagesNotifier& messages() { return scope->read(messagesNotifierProvider); }
    MessageCacheNotifier& cache() { return scope->read(messageCacheNotifierProvider); }
    RoomsNotifier& rooms() { return scope->read(roomsNotifierProvider); }
    // Requests since the log was last cleared, as "METHOD /path".
    QStringList requestsSeen()
    {
        QStringList seen;
        for (const auto& request : backend->requestLog())
            seen << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
        return seen;
    }

    test::FakeClock clock;
    SyncRegistry syncRegistry;
    test::RecordingAnalytics analytics;
    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    MemorySessionStore sessionStore;
    std::unique_ptr<HostedAuthClient> client;
    std::shared_ptr<SupabaseAuthService> service;
    // The signed-in account's realtime and backend calls over the hosted sign-in, as its session holds them.
    ChatGateway gateway{[](const QString& url, const std::optional<QString>& userId) {
                            GatewayClientOptions options;
                            options.tokenSource = [] { return process_sign_in::freshToken(); };
                            return makeGatewayClientConnection(url, userId, options);
                        },
                        [] { return process_sign_in::userId(); }};
    ChatInboxRouter inboxRouter{&gateway};
    ApiService api{ApiService::Options{[] { return process_sign_in::currentToken(); }, {}, nullptr,
                                       [] { return process_sign_in::freshToken(); }}};
    QTemporaryDir dir;
    // Where this test's holder tells removals.
    RoomRemovals roomRemovals;
    std::unique_ptr<OutboxRegistry> outboxes;
    std::unique_ptr<ChatDatabaseHelper> db;
    std::unique_ptr<StableKeyCacheManager> imageFiles;
    std::unique_ptr<StableKeyCacheManager> audioFiles;
    std::unique_ptr<StableKeyCacheManager> mediaFiles;
    std::unique_ptr<MediaManager> media;
    std::unique_ptr<ChatService> chatService;
    std::unique_ptr<ChatTrace> chatTrace;
    std::unique_ptr<EntryTrace> entryTrace;
    std::unique_ptr<SyncEngine> engine;
    test::FakeSecureStore keychain;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
    Preferences& prefs = test::freshProcessPreferences();
    SessionManager sessions{&prefs};
    AccountSlots slots;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    bool accountInbox = false;
    int gatewayEpoch = 1;
    bool gatewayConnected = true;
    int requestsIn = 0;
    int requestsOut = 0;
    std::unique_ptr<ChatOpenProbe> chat;
};

TEST_F(ChatOpenRoomTest, ALateDatabaseReadOfTheRoomLeftNeverReachesTheList)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomA = serverRoom(QStringLiteral("a"), 3);
    const QString roomB = serverRoom(QStringLiteral("b"), 2);
    rooms().setRooms({chatOpenRoom(roomA, QStringLiteral("A")), chatOpenRoom(roomB, QStringLiteral("B"))});
    test::waitForTask(db->messages().saveMessages(serverRows(roomA) + serverRows(roomB)));
    QStringList published;
    QObject listening; // goes before `published`
    QObject::connect(&messages(), &StateNotifierBase::changed, &listening, [&] {
        for (const ChatMessage& message : messages().state().messages)
            published.append(message.id);
    });

    // The chat cache's worker is held up, so A's read comes back only after B was chosen.
    QSemaphore held;
    std::shared_ptr<SqliteDb> file = test::waitForTask(db->database());
    QCoro::Task<void> blocker = file->read([&held](SqliteConnection&) { held.acquire(); });
    QCoro::Task<void> openingA = notifier.opening().selectChat(roomA);
    QCoro::Task<void> openingB = notifier.opening().selectChat(roomB);
    EXPECT_EQ(notifier.state().selectedChat->id, roomB);
    held.release();
    test::waitForTask(std::move(blocker));
    test::waitForTask(std::move(openingA));
    test::waitForTask(std::move(openingB));
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier.state().isLoading; }));
    test::drainEvents();

    EXPECT_EQ(test::idsOf(messages().state().messages), (QStringList{"b1", "b2"}));
    for (const QString& id : published)
        EXPECT_FALSE(id.startsWith(QLatin1Char('a'))) << "A's row " << id.toStdString() << " was shown";
    EXPECT_EQ(notifier.state().loadState, ChatLoadState::loadedNonEmpty);

    // A task being created is no room: nothing changes, not even the remembered room.
    const QString rememberedKey = SessionManager().selectedChatKey();
    const std::optional<QString> remembered = Preferences::instance().getString(rememberedKey);
    EXPECT_EQ(remembered, roomB);
    const ChatState before = notifier.state();
    test::waitForTask(notifier.opening().selectChat(QStringLiteral("pending:task:x")));
    EXPECT_EQ(notifier.state(), before);
    EXPECT_EQ(notifier._selectedChatId, roomB);
    EXPECT_EQ(Preferences::instance().getString(rememberedKey), remembered);
}

// A room opened with only its stored rows: the transcript hears of the rows
// once, when the room already says it is loaded, so it is drawn once.
TEST_F(ChatOpenRoomTest, TheStoredRowsOfARoomArriveTogetherWithItsLoadedState)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("s"), 3);
    rooms().setRooms({chatOpenRoom(roomId, QStringLiteral("S"))});
    test::waitForTask(db->messages().saveMessages(serverRows(roomId)));
    struct Heard
    {
        qsizetype rows;
        bool loading;
        ChatLoadState loadState;
    };
    QList<Heard> heard;
    QObject listening;
    QObject::connect(&messages(), &StateNotifierBase::changed, &listening, [&] {
        heard.append({messages().state().messages.size(), notifier.state().isLoading, notifier.state().loadState});
    });
    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier.state().isLoading; }));
    test::drainEvents();

    ASSERT_FALSE(heard.isEmpty());
    for (const Heard& h : heard) {
        if (h.rows == 3) {
            EXPECT_FALSE(h.loading) << "rows told before the room says it is loaded";
            EXPECT_EQ(h.loadState, ChatLoadState::loadedNonEmpty);
        }
    }
    EXPECT_EQ(heard.last().rows, 3);
}

TEST_F(ChatOpenRoomTest, ACaughtUpRoomReopensWithoutACatchUpUntilAReconnect)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("w"), 3);
    rooms().setRooms({chatOpenRoom(roomId, QStringLiteral("W"))});
    const QString readPath = QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/read");
    const auto caughtUp = [&] { return notifier.state().visitCaughtUpChatIds.contains(roomId); };

    // First opening: a cold open from the newest page, then the roster, delivery and read.
    backend->clearRequestLog();
    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return caughtUp() && !backend->requestsTo(readPath, "POST").isEmpty(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier.state().participants.isEmpty(); }));
    test::drainEvents();
    EXPECT_EQ(test::idsOf(messages().state().messages), (QStringList{"w1", "w2", "w3"}));
    EXPECT_EQ(notifier.state().loadState, ChatLoadState::loadedNonEmpty);
    EXPECT_TRUE(requestsSeen().contains(QStringLiteral("POST /api/v1/chat/rooms/rosters")));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/delivered"), "POST").size(), 1);
    EXPECT_TRUE(notifier.opening().isLiveSinceLastOpen(roomId));

    // Reopened with the gateway up all along and nothing unread: only the newest page.
    notifier.opening().clearSelectedChat();
    backend->clearRequestLog();
    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return caughtUp() && !backend->requestLog().isEmpty(); }));
    quiesce();
    EXPECT_EQ(requestsSeen(), QStringList{QStringLiteral("GET /api/v1/chat/messages")});
    EXPECT_EQ(test::idsOf(messages().state().messages), (QStringList{"w1", "w2", "w3"}));

    // A reconnect in between: the next opening catches up in full.
    ++gatewayEpoch;
    EXPECT_FALSE(notifier.opening().isLiveSinceLastOpen(roomId));
    notifier.opening().clearSelectedChat();
    backend->clearRequestLog();
    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil([&] {
        return !backend->requestsTo(readPath, "POST").isEmpty()
            && !backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/rosters"), "POST").isEmpty();
    }));
    quiesce();
    const QStringList seen = requestsSeen();
    EXPECT_TRUE(seen.contains(QStringLiteral("POST /api/v1/chat/rooms/rosters"))) << seen.join(u", ").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("POST /api/v1/chat/rooms/") + roomId + QStringLiteral("/delivered")));
    EXPECT_TRUE(seen.contains(QStringLiteral("GET /api/v1/chat/since"))) << seen.join(u", ").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("GET /api/v1/chat/reconcile"))) << seen.join(u", ").toStdString();
}

// Bob edits the room's last message while this client is away; reopening the room after the
// reconnect catches the edit up, and the room's list row reads the new text, as the store does.
TEST_F(ChatOpenRoomTest, AnEditMadeWhileAwayReachesTheListRowOnTheNextOpening)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("e"), 2);
    ChatRoom listed = chatOpenRoom(roomId, QStringLiteral("E"));
    listed.lastMessageId = QStringLiteral("e2");
    listed.lastMessageContent = QStringLiteral("e2");
    listed.lastMessageSenderId = bob.userId;
    listed.lastMessageAt = Instant::fromSeconds(1'700'000'000 + 2 * 60);
    rooms().setRooms({listed});
    const auto caughtUp = [&] { return notifier.state().visitCaughtUpChatIds.contains(roomId); };
    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil(caughtUp));
    quiesce();
    notifier.opening().clearSelectedChat();

    Json edited;
    for (const Json& row : backend->roomMessages(roomId)) {
        if (row.value("id", std::string()) == "e2")
            edited = row;
    }
    ASSERT_TRUE(edited.is_object());
    edited["content"] = "e2 as edited";
    edited["is_edited"] = true;
    edited["updated_at"] = "2099-01-01T00:00:00Z";
    ASSERT_TRUE(backend->store().replaceMessage(edited));
    ++gatewayEpoch;

    test::waitForTask(notifier.opening().selectChat(roomId));
    const auto rowText = [&] {
        const std::optional<ChatRoom> room = listedRoom(rooms().state().chatRooms, roomId);
        return room ? room->lastMessageContent.value_or(QString()) : QString();
    };
    EXPECT_TRUE(test::pumpUntil([&] { return rowText() == QStringLiteral("e2 as edited"); }))
        << rowText().toStdString();
    quiesce();
    const std::optional<ChatMessage> stored = test::waitForTask(db->messages().getMessageById(QStringLiteral("e2")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->content, QStringLiteral("e2 as edited"));
    EXPECT_EQ(rowText(), stored->content);
}

TEST_F(ChatOpenRoomTest, ACachedListWithoutRowsOfTheRoomIsAMissAndAnUnknownRoomGetsAPlaceholder)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("p"), 2);
    const QString other = serverRoom(QStringLiteral("o"), 1);
    rooms().setRooms({chatOpenRoom(roomId, QStringLiteral("P"))});
    // The room's cached list holds only a row of another room, placed here.
    cache().setCacheFor(roomId, serverRows(other));
    test::waitForTask(db->messages().saveMessages(serverRows(roomId)));

    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(notifier.state().selectedChat.has_value());
    EXPECT_EQ(notifier.state().selectedChat->id, roomId);
    EXPECT_EQ(test::idsOf(messages().state().messages), (QStringList{"p1", "p2"}));
    EXPECT_EQ(notifier.state().loadState, ChatLoadState::loadedNonEmpty);

    // Neither listed nor in the chat cache: a placeholder in the list, with the hinted team.
    const QString unknown = QStringLiteral("room-nowhere");
    test::waitForTask(notifier.opening().selectChat(unknown, {.hintTeamId = QStringLiteral("team-9")}));
    const std::optional<ChatRoom> placeholder = listedRoom(rooms().state().chatRooms, unknown);
    ASSERT_TRUE(placeholder.has_value());
    EXPECT_EQ(placeholder->type, ChatRoomType::direct);
    EXPECT_EQ(placeholder->teamId, QStringLiteral("team-9"));
    EXPECT_EQ(notifier.state().selectedChat->id, unknown);
    EXPECT_TRUE(messages().state().messages.isEmpty()) << "the previous room's rows are gone";
    EXPECT_EQ(notifier.state().loadState, ChatLoadState::loading);
}

TEST_F(ChatOpenRoomTest, AnOptimisticRowOnScreenStaysWhenTheRoomOpensFromItsCache)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("c"), 2);
    rooms().setRooms({chatOpenRoom(roomId, QStringLiteral("C"))});
    const QList<ChatMessage> held = serverRows(roomId);
    cache().setCacheFor(roomId, held);
    ChatMessage sending = held.last();
    sending.id = QStringLiteral("local-1");
    sending.serverSeqId.reset();
    sending.isOptimistic = true;
    ChatMessage call = held.last();
    call.id = QStringLiteral("optimistic-call-1");
    call.serverSeqId.reset();
    messages().setActiveMessages(held + QList<ChatMessage>{sending, call});

    // Shown in the same turn, before any wait.
    QCoro::Task<void> opening = notifier.opening().selectChat(roomId);
    EXPECT_EQ(test::idsOf(messages().state().messages), (QStringList{"c1", "c2", "local-1", "optimistic-call-1"}));
    EXPECT_EQ(notifier.state().loadState, ChatLoadState::loadedNonEmpty);
    test::waitForTask(std::move(opening));
}

TEST_F(ChatOpenRoomTest, ARoomLeftTwoSwitchesAgoKeepsItsNewestRowsAndOnlyTheHoldersWorthKeeping)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString a = serverRoom(QStringLiteral("a"), 70);
    const QString b = serverRoom(QStringLiteral("b"), 60);
    const QString c = serverRoom(QStringLiteral("c"), 2);
    const QString d = serverRoom(QStringLiteral("d"), 2);
    rooms().setRooms({chatOpenRoom(a, QStringLiteral("A")), chatOpenRoom(b, QStringLiteral("B")),
                      chatOpenRoom(c, QStringLiteral("C")), chatOpenRoom(d, QStringLiteral("D"))});
    const auto cachedIds = [&](const QString& roomId) {
        return test::idsOf(cache().state().messagesByChatId.value(roomId));
    };
    const auto open = [&](const QString& roomId) {
        test::waitForTask(notifier.opening().selectChat(roomId));
        quiesce();
    };
    QStringList newestOfA;
    for (int i = 21; i <= 70; ++i)
        newestOfA << QStringLiteral("a%1").arg(i);

    open(a);
    ASSERT_EQ(cachedIds(a).size(), 70);
    // What the room's screen reads without listening; nothing picked in its composer.
    scope->read(composerHintProvider(a));
    scope->read(roomBlockReasonProvider(a));
    scope->read(composerAudienceProvider(a));

    open(b);
    EXPECT_EQ(cachedIds(a).size(), 70) << "the room left just now keeps everything";
    EXPECT_TRUE(scope->contains(composerHintProvider(a)));
    // B is left scrolled back, with an audience picked.
    scope->read(composerAudienceProvider(b)).setState(ComposerAudience::internal);
    notifier.visits().saveScrollPosition(b, 240);

    open(c);
    EXPECT_EQ(cachedIds(a), newestOfA);
    EXPECT_FALSE(scope->contains(composerHintProvider(a)));
    EXPECT_FALSE(scope->contains(roomBlockReasonProvider(a)));
    EXPECT_FALSE(scope->contains(composerAudienceProvider(a)));

    open(d);
    EXPECT_EQ(cachedIds(b).size(), 60) << "left reading back: the rows at its offset stay";
    ASSERT_TRUE(scope->contains(composerAudienceProvider(b))) << "a picked audience stays";
    EXPECT_EQ(scope->read(composerAudienceProvider(b)).state(), ComposerAudience::internal);

    // Opened again: its newest rows show in the same turn, then its whole history page.
    QCoro::Task<void> opening = notifier.opening().selectChat(a);
    EXPECT_EQ(test::idsOf(messages().state().messages), newestOfA);
    EXPECT_EQ(notifier.state().loadState, ChatLoadState::loadedNonEmpty);
    test::waitForTask(std::move(opening));
    ASSERT_TRUE(test::pumpUntil([&] { return messages().state().messages.size() == 70; }));
    EXPECT_EQ(messages().state().messages.first().id, QStringLiteral("a1"));
}

// A switch lets go of what showed the room before; the freed heap goes back once things are quiet,
// and the room switched back to still shows its rows at once.
TEST_F(ChatOpenRoomTest, ASwitchGivesTheFreedHeapBackOnceQuietAndTheRoomLeftStillShowsAtOnce)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString a = serverRoom(QStringLiteral("a"), 3);
    const QString b = serverRoom(QStringLiteral("b"), 2);
    rooms().setRooms({chatOpenRoom(a, QStringLiteral("A")), chatOpenRoom(b, QStringLiteral("B"))});
    const auto open = [&](const QString& roomId) {
        test::waitForTask(notifier.opening().selectChat(roomId));
        quiesce();
    };
    open(a);
    // The opening's own follow-ups (its catch-up, say) may ask again once time moves; on a loaded
    // machine their answers keep coming for a while.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            if (!heapTrimPending())
                return true;
            clock.advanceMs(kHeapTrimQuietMs);
            quiesce();
            return !heapTrimPending();
        },
        20000));
    const int trims = heapTrimsForTesting();

    open(b);
    EXPECT_TRUE(heapTrimPending());
    clock.advanceMs(kHeapTrimQuietMs);
    EXPECT_EQ(heapTrimsForTesting(), trims + 1);

    QCoro::Task<void> opening = notifier.opening().selectChat(a);
    EXPECT_EQ(test::idsOf(messages().state().messages), (QStringList{"a1", "a2", "a3"}));
    test::waitForTask(std::move(opening));
}

TEST_F(ChatOpenRoomTest, OlderPagesComeFromTheCacheFirstThenTheBackendUntilAShortPage)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("m"), 130);
    const QList<ChatMessage> all = serverRows(roomId);
    // The chat cache holds 41-60; the room shows 61-130.
    test::waitForTask(db->messages().saveMessages(all.mid(40, 20)));
    const QList<ChatMessage> shown = all.mid(60);
    notifier._selectedChatId = roomId;
    messages().setActiveMessages(shown);
    cache().setCacheFor(roomId, shown);
    backend->clearRequestLog();

    EXPECT_TRUE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    EXPECT_TRUE(backend->requestLog().isEmpty()) << "the chat cache's rows need no backend call";
    EXPECT_EQ(messages().state().messages.size(), 90);
    EXPECT_EQ(messages().state().messages.first().id, QStringLiteral("m41"));
    EXPECT_EQ(cache().state().messagesByChatId.value(roomId).size(), 90);

    // Nothing older cached: the backend's page of 40, shorter than a full page, ends the history.
    EXPECT_TRUE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    const auto pages = backend->requestsTo(QStringLiteral("/api/v1/chat/messages"), "GET");
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].queryValue(QStringLiteral("limit")), QStringLiteral("100"));
    EXPECT_EQ(pages[0].queryValue(QStringLiteral("before_id")), QStringLiteral("m41"));
    EXPECT_EQ(messages().state().messages.size(), 130);
    EXPECT_FALSE(notifier.olderPages().hasMoreOlder());
    ASSERT_TRUE(test::pumpUntil([&] {
        return test::waitForTask(db->messages().getMessagesBefore(roomId, all[40].createdAt)).size() == 40;
    })) << "the backend's rows went into the chat cache";

    backend->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    EXPECT_TRUE(backend->requestLog().isEmpty());
    EXPECT_FALSE(notifier.olderPages().isLoadingOlder());
}

TEST_F(ChatOpenRoomTest, ABackendPageOfSeventyKeepsMoreHistoryAFailureKeepsItAndAnEmptyPageEndsIt)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("m"), 100);
    const QList<ChatMessage> all = serverRows(roomId);
    const auto showFrom = [&](qsizetype first) {
        notifier._selectedChatId = roomId;
        notifier.olderPages().restart();
        messages().setActiveMessages(all.mid(first));
        cache().setCacheFor(roomId, all.mid(first));
        backend->clearRequestLog();
    };
    const auto olderPages = [&] { return backend->requestsTo(QStringLiteral("/api/v1/chat/messages"), "GET").size(); };

    // A failed page answers false and leaves more history to ask for.
    showFrom(70);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages"), {500, {}, "down"});
    EXPECT_FALSE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    EXPECT_TRUE(notifier.olderPages().hasMoreOlder());
    EXPECT_FALSE(notifier.olderPages().isLoadingOlder());
    EXPECT_EQ(messages().state().messages.size(), 30);

    // A page of 70 keeps more history.
    backend->clearOverrides();
    EXPECT_TRUE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    EXPECT_TRUE(notifier.olderPages().hasMoreOlder());
    EXPECT_EQ(messages().state().messages.size(), 100);

    // From the first message: a page of 0 ends it, and no further call is made.
    showFrom(0);
    EXPECT_FALSE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    EXPECT_EQ(olderPages(), 1);
    EXPECT_FALSE(notifier.olderPages().hasMoreOlder());
    EXPECT_FALSE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    EXPECT_EQ(olderPages(), 1);
}

TEST_F(ChatOpenRoomTest, AnOlderPageIsDroppedAfterASwitchAndRowsAlreadyShownAddNothing)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("m"), 10);
    const QList<ChatMessage> all = serverRows(roomId);
    backend->clearRequestLog();
    // Nothing shown, or no open room: no fetch.
    notifier._selectedChatId = roomId;
    EXPECT_FALSE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    messages().setActiveMessages(all.mid(5));
    notifier._selectedChatId.reset();
    EXPECT_FALSE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    EXPECT_TRUE(backend->requestLog().isEmpty());

    // The user moves on while the page is on its way: dropped here, kept in the chat cache.
    notifier._selectedChatId = roomId;
    QCoro::Task<bool> loading = notifier.olderPages().loadOlderMessages();
    notifier._selectedChatId = QStringLiteral("room-other");
    EXPECT_FALSE(test::waitForTask(std::move(loading)));
    EXPECT_EQ(messages().state().messages.size(), 5);
    EXPECT_FALSE(notifier.olderPages().isLoadingOlder());
    ASSERT_TRUE(test::pumpUntil([&] {
        return test::waitForTask(db->messages().getMessagesBefore(roomId, all[5].createdAt)).size() == 5;
    }));

    // Older rows all on screen already: false, and more history stays possible.
    notifier._selectedChatId = roomId;
    notifier.olderPages().restart();
    messages().setActiveMessages(all.mid(5) + all.mid(0, 5));
    EXPECT_FALSE(test::waitForTask(notifier.olderPages().loadOlderMessages()));
    EXPECT_TRUE(notifier.olderPages().hasMoreOlder());
    EXPECT_EQ(messages().state().messages.size(), 10);
}

TEST_F(ChatOpenRoomTest, VisitsPinTheEntryReadPositionAndReleasesChooseTheNextRoom)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomA = serverRoom(QStringLiteral("a"), 2);
    const QString roomC = serverRoom(QStringLiteral("c"), 1);
    rooms().setRooms({chatOpenRoom(roomA, QStringLiteral("A")), chatOpenRoom(roomC, QStringLiteral("C"))});
    notifier._readSeqByRoom.insert(roomA, 7);
    test::waitForTask(notifier.opening().selectChat(roomA));
    EXPECT_EQ(notifier.visits().visitReadSeq(roomA), 7) << "pinned before the opening marks the room read";
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().visitCaughtUpChatIds.contains(roomA); }));

    // Back to A after C: a new visit, pinned afresh, not caught up until its catch-up ends.
    test::waitForTask(notifier.opening().selectChat(roomC));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().visitCaughtUpChatIds.contains(roomC); }));
    notifier._readSeqByRoom.insert(roomA, 12);
    QCoro::Task<void> reopening = notifier.opening().selectChat(roomA);
    EXPECT_EQ(notifier.visits().visitReadSeq(roomA), 12);
    EXPECT_FALSE(notifier.state().visitCaughtUpChatIds.contains(roomA));
    test::waitForTask(std::move(reopening));
    notifier._readSeqByRoom.insert(roomC, 0);
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().visitCaughtUpChatIds.contains(roomA); }));

    // Releasing a room that is not open changes nothing; the open one with C's page
    // below opens C without clearing its unread count; with no page left it closes.
    quiesce();
    rooms().updateRoomBy(roomC, [](ChatRoom room) {
        room.unreadCount = 4;
        return room;
    });
    notifier.opening().releaseSelectedChat(roomC, roomA);
    EXPECT_EQ(notifier.state().selectedChat->id, roomA);
    notifier.opening().releaseSelectedChat(roomA, roomC);
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().selectedChat && notifier.state().selectedChat->id == roomC; }));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().visitCaughtUpChatIds.contains(roomC); }));
    test::drainEvents();
    EXPECT_EQ(listedRoom(rooms().state().chatRooms, roomC)->unreadCount, 4);
    EXPECT_EQ(notifier.visits().visitReadSeq(roomC), std::nullopt) << "no pin for a room read to 0";
    notifier.opening().releaseSelectedChat(roomC, std::nullopt);
    EXPECT_FALSE(notifier.state().selectedChat.has_value());
    EXPECT_TRUE(notifier.state().skipAutoSelect);
    EXPECT_TRUE(messages().state().messages.isEmpty());
    EXPECT_EQ(notifier.visits().visitReadSeq(roomA), 12) << "closing keeps the pins";

    // Two panes on one room keep it on screen until both let go; a second release does nothing.
    const auto first = notifier.visits().showRoomOnScreen(roomA);
    const auto second = notifier.visits().showRoomOnScreen(roomA);
    first();
    first();
    EXPECT_TRUE(notifier.visits().isRoomOnScreen(roomA));
    second();
    EXPECT_FALSE(notifier.visits().isRoomOnScreen(roomA));

    notifier.visits().saveScrollPosition(roomA, 120.5);
    EXPECT_EQ(notifier.visits().getScrollPosition(roomA), 120.5);
    EXPECT_EQ(notifier.visits().getScrollPosition(roomC), std::nullopt);
}

TEST_F(ChatOpenRoomTest, AColdOpenWithoutItsPageEndsUnknownNotLoading)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("k"), 0);
    rooms().setRooms({chatOpenRoom(roomId, QStringLiteral("K"))});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages"), {500, {}, "down"});

    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().visitCaughtUpChatIds.contains(roomId); }));
    EXPECT_TRUE(messages().state().messages.isEmpty());
    EXPECT_EQ(notifier.state().loadState, ChatLoadState::unknown);
    EXPECT_FALSE(notifier.state().isLoading);
    EXPECT_TRUE(notifier.state().initialSyncCompletedChatIds.contains(roomId));
    EXPECT_FALSE(notifier.opening().isLiveSinceLastOpen(roomId)) << "a failed page leaves the room to fetch again";

    EXPECT_EQ(notifier.state().participants.size(), 2);
}

TEST_F(ChatOpenRoomTest, TheReadCursorSavedAtOpeningNeverFallsBelowTheKnownReadPosition)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString ahead = serverRoom(QStringLiteral("r"), 3);
    const QString behind = serverRoom(QStringLiteral("s"), 3);
    rooms().setRooms({chatOpenRoom(ahead, QStringLiteral("R"), 2), chatOpenRoom(behind, QStringLiteral("S"), 2)});
    cache().setCacheFor(ahead, serverRows(ahead));
    cache().setCacheFor(behind, serverRows(behind));
    notifier._readSeqByRoom.insert(ahead, 10);
    notifier._readSeqByRoom.insert(behind, 1);

    for (const QString& roomId : {ahead, behind}) {
        test::waitForTask(notifier.opening().selectChat(roomId));
        ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().visitCaughtUpChatIds.contains(roomId); }));
        quiesce();
        EXPECT_EQ(listedRoom(rooms().state().chatRooms, roomId)->unreadCount, 0);
        EXPECT_EQ(notifier.state().selectedChat->unreadCount, 0);
    }
    const QMap<QString, qint64> cursors = test::waitForTask(db->syncState().getReadCursors());
    EXPECT_EQ(cursors.value(ahead), 10);
    EXPECT_EQ(cursors.value(behind), 3) << "covers the newest cached message";
    EXPECT_EQ(notifier.visits().visitReadSeq(behind), 1) << "the visit keeps the position from before the clearing";
    const auto cleared = analytics.captured(QStringLiteral("chat_unread_cleared"));
    ASSERT_FALSE(cleared.isEmpty());
    EXPECT_EQ(cleared.last().properties["reason"], "room_open");
}

TEST_F(ChatOpenRoomTest, AMessagePushedThroughTheGatewayReachesTheOpenListOnce)
{
    accountInbox = true;
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("live"), 1);
    rooms().setRooms({chatOpenRoom(roomId, QStringLiteral("Live"))});
    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().visitCaughtUpChatIds.contains(roomId); }));
    quiesce();
    notifier.events().setupGatewayInbox();
    notifier.events().setupGatewayInbox();
    ASSERT_TRUE(test::pumpUntil([this] { return gateway.isConnected(); }));
    quiesce();
    EXPECT_EQ(inboxRouter.userId(), alice.userId);
    // Whatever the inbox replays from before goes through its batch first.
    clock.advanceMs(100);
    quiesce();
    analytics.clear();

    backend->chat().send(bob.userId,
                         Json{{"id", "pushed-1"}, {"room_id", roomId}, {"content", "over the wire"},
                              {"message_type", "text"}},
                         QString());
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.events().arrivals().bufferedCount(roomId) == 1; }));
    EXPECT_FALSE(messages().state().messageIds.contains(QStringLiteral("pushed-1")));
    clock.advanceMs(100);
    EXPECT_EQ(test::idsOf(messages().state().messages), (QStringList{"live1", "pushed-1"}));
    quiesce();
    EXPECT_EQ(test::idsOf(messages().state().messages), (QStringList{"live1", "pushed-1"}));
    EXPECT_EQ(analytics.captured(QStringLiteral("chat_receive_success")).size(), 1);
    inboxRouter.stop();
}

TEST_F(ChatOpenRoomTest, MessagesWhoseFramesWereLostReachTheOpenRoomWhileTheSocketStaysUp)
{
    accountInbox = true;
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = serverRoom(QStringLiteral("gappy"), 1);
    rooms().setRooms({chatOpenRoom(roomId, QStringLiteral("Gappy"))});
    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().visitCaughtUpChatIds.contains(roomId); }));
    quiesce();
    notifier.events().setupGatewayInbox();
    ASSERT_TRUE(test::pumpUntil([this] { return gateway.isConnected(); }));
    quiesce();
    clock.advanceMs(100);
    quiesce();

    // Every third message frame to Alice is lost on the way; the socket stays up.
    int messageFrames = 0;
    const std::string room = roomId.toStdString();
    backend.backend().gateway().setOutgoingFilter([&](const QString& userId, const Json& frame) {
        const std::string text = frame.dump();
        if (userId != alice.userId || frame.value("op", "") != "msg" || text.find(room) == std::string::npos
            || text.find("chat.message") == std::string::npos)
            return true;
        return ++messageFrames % 3 != 0;
    });
    QStringList sent{QStringLiteral("gappy1")};
    for (int i = 1; i <= 7; ++i) {
        const QString id = QStringLiteral("live-%1").arg(i);
        sent.append(id);
        backend->chat().send(bob.userId, Json{{"id", id}, {"room_id", roomId}, {"content", id}}, QString());
    }
    ASSERT_TRUE(test::pumpUntil([&] { return messageFrames >= 7 && notifier.events().arrivals().bufferedCount(roomId) == 5; }));
    clock.advanceMs(RoomArrivals::kBatchIntervalMs);
    quiesce();
    ASSERT_FALSE(messages().state().messageIds.contains(QStringLiteral("live-3")));
    ASSERT_TRUE(messages().state().messageIds.contains(QStringLiteral("live-7")))
        << messageFrames << " " << test::idsOf(messages().state().messages).join(u',').toStdString();

    clock.advanceMs(RoomArrivals::kGapFillDelayMs);
    ASSERT_TRUE(test::pumpUntil([&] { return test::idsOf(messages().state().messages) == sent; }))
        << test::idsOf(messages().state().messages).join(u',').toStdString();
    EXPECT_TRUE(gateway.isConnected());
    backend.backend().gateway().setOutgoingFilter({});
    inboxRouter.stop();
}

TEST_F(ChatOpenRoomTest, APushedClearEmptiesEveryViewOfTheOpenRoomOnceWhileTheEventsOtherFieldsApply)
{
    ChatOpenProbe& notifier = signedInHolder();
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("C"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    for (const auto& [id, at] : {std::pair{"c1", "2024-05-01T09:59:00Z"}, std::pair{"c2", "2024-05-01T10:00:00Z"},
                                 std::pair{"c3", "2024-05-01T10:00:01Z"}})
        backend->chat().send(bob.userId, Json{{"id", id}, {"room_id", roomId}, {"content", id}, {"created_at", at}},
                             QString());
    rooms().setRooms({chatOpenRoom(roomId, QStringLiteral("C"))});
    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.state().visitCaughtUpChatIds.contains(roomId); }));
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier.state().participants.isEmpty(); }));
    quiesce();
    ASSERT_EQ(test::idsOf(messages().state().messages), (QStringList{"c1", "c2", "c3"}));
    notifier.history().stores().getOrSeedDmStore(roomId, cache().cacheFor(roomId));

    const InboxEvent pushed{QStringLiteral("chat.participant"), roomId,
                            Json{{"cleared_at", "2024-05-01T10:00:00"},
                                 {"is_archived", "true"},
                                 {"list_section", "updates"},
                                 {"internal_visible_from", "-infinity"},
                                 {"external_visible_from", "-infinity"},
                                 {"membership_class", 5},
                                 {"access_level", "view"}},
                            alice.userId};
    notifier.events().pushedChanges().applyPushedParticipant(pushed);

    EXPECT_EQ(test::idsOf(messages().state().messages), QStringList{"c3"});
    EXPECT_EQ(test::idsOf(cache().cacheFor(roomId)), QStringList{"c3"});
    const std::shared_ptr<OrderedMessageStore> store = notifier.history().stores().storeFor(roomId);
    ASSERT_TRUE(store);
    EXPECT_EQ(test::idsOf(store->toList()), QStringList{"c3"});
    EXPECT_TRUE(test::pumpUntil([&] {
        return test::waitForTask(db->rooms().getRoomClearedAt(roomId)) == QStringLiteral("2024-05-01T10:00:00.000Z");
    }));
    // The archive flag as text is ignored; the section and the seat apply, the class of the wrong type does not.
    EXPECT_FALSE(listedRoom(rooms().state().chatRooms, roomId)->isArchived);
    EXPECT_EQ(listedRoom(rooms().state().chatRooms, roomId)->listSection, ChatListSection::updates);
    EXPECT_EQ(notifier.state().selectedChat->listSection, ChatListSection::updates);
    const auto mine = [&](const QList<ChatParticipant>& roster) {
        for (const ChatParticipant& p : roster) {
            if (p.id == alice.userId)
                return p;
        }
        return ChatParticipant{};
    };
    for (const QList<ChatParticipant>& roster :
         {notifier.state().participants, notifier.state().getParticipantsForChat(roomId)}) {
        EXPECT_EQ(mine(roster).accessLevel, QStringLiteral("view"));
        EXPECT_EQ(mine(roster).membershipClass, QStringLiteral("internal"));
        EXPECT_TRUE(mine(roster).seatFloors.has_value());
    }
    // Block flags reach the open room's record too, and the listed room is saved with every change.
    const std::optional<bool> blocksPeer = notifier.state().selectedChat->viewerBlocksPeer;
    notifier.events().pushedChanges().applyPushedBlock(
        InboxEvent{QStringLiteral("chat.participant"), roomId, Json{{"viewer_blocked_by_peer", true}}, alice.userId});
    EXPECT_EQ(notifier.state().selectedChat->viewerBlockedByPeer, true);
    EXPECT_EQ(notifier.state().selectedChat->viewerBlocksPeer, blocksPeer) << "a flag not given keeps its value";
    EXPECT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatRoom> saved = test::waitForTask(db->rooms().getCachedChatRoom(roomId));
        return saved && saved->viewerBlockedByPeer == true && saved->listSection == ChatListSection::updates;
    }));
    quiesce();

    // The same event again changes nothing.
    int published = 0;
    QObject listening;
    QObject::connect(&messages(), &StateNotifierBase::changed, &listening, [&] { ++published; });
    QObject::connect(&cache(), &StateNotifierBase::changed, &listening, [&] { ++published; });
    notifier.events().pushedChanges().applyPushedClear(pushed);
    test::drainEvents();
    EXPECT_EQ(published, 0);
    EXPECT_EQ(test::idsOf(messages().state().messages), QStringList{"c3"});
}

} // namespace tolvik
