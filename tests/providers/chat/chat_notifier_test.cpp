#include "providers/chat/holder/chat_notifier.h"
#include "services/cache/chat_cache_manager.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/room_removals.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/media/media_manager.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/api/api_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "providers/chat/rooms/room_list_live.h"

#include "../../services/chat/outbox/outbox_test_support.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/auth/memory_session_store.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/sync/room_ack_coalescer.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"
#include "services/notifications/entry_trace.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_registry.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include "support/auth_provider_override.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/requests_settled.h"
#include "support/fakes/fake_secure_store.h"
#include "support/fixtures/hosted_auth_over_stand_in.h"
#include "support/record_ids.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tolvik {
namespace {

// Reaches the holder's reactions and working fields the way its areas do.
class ChatNotifierProbe final : public ChatNotifier
{
public:
    using ChatNotifier::ChatNotifier;
    using ChatNotifier::_hooks;
    using ChatNotifier::clearState;
    using ChatNotifier::onAuthChanged;
};

std::exception_ptr chatNotifierOverloaded(std::optional<qint64> retryAfterMs = std::nullopt)
{
    return std::make_exception_ptr(
        BackendHttpException(QStringLiteral("send"), retryAfterMs ? 429 : 503, QString(), retryAfterMs));
}

AppAuthState chatNotifierSignedIn(const QString& userId, const QString& name = QStringLiteral("Someone"))
{
    AppAuthState state;
    state.isAuthenticated = true;
    state.user = User{};
    state.user->id = userId;
    state.user->displayName = name;
    return state;
}

ChatRoom chatNotifierRoom(const QString& id, ChatRoomType type, std::optional<QString> name, const char* lastAt)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.name = std::move(name);
    room.createdAt = *parseIsoStrict(QStringLiteral("2024-04-01T10:00:00Z"));
    room.updatedAt = room.createdAt;
    room.lastMessageAt = *parseIsoStrict(QString::fromLatin1(lastAt));
    return room;
}

ChatParticipant chatNotifierMember(const QString& id, const QString& name)
{
    ChatParticipant member;
    member.id = id;
    member.name = name;
    return member;
}

class ChatNotifierTest : public ::testing::Test
{
protected:
    ChatNotifierTest()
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
        // The hosted session's token, as the installed sign-in gives it in the app.
        chatOptions.currentToken = [this]() -> std::optional<QString> {
            const std::optional<AuthSession> session = service->currentSession();
            return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        };
        chatOptions.freshToken = [this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<AuthSession> session = service->currentSession();
            co_return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        };
        chatOptions.signedInUserId = [this]() -> std::optional<QString> {
            const std::optional<AuthSession> session = service->currentSession();
            return session && session->user ? std::optional<QString>(session->user->id) : std::nullopt;
        };
        chatService = std::make_unique<ChatService>(chatOptions);
        DurableTraceQueueOptions traceOptions;
        traceOptions.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        traceOptions.rootFolder = dir.path();
        chatTrace = std::make_unique<ChatTrace>(traceOptions);
        entryTrace = std::make_unique<EntryTrace>(traceOptions);
        SyncEngine::Stages stages;
        stages.drainChatActions = [this]() -> QCoro::Task<int> {
            ++enginePasses;
            co_return 0;
        };
        engine = std::make_unique<SyncEngine>(stages);
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      supabaseAuthServiceProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<SupabaseAuthServiceHolder>(service);
                      }),
                      // A test may hold the restore at the profile read.
                      test::authProviderOverTestStores(service, storage, sessions, slots, prefs,
                                                       [this](QString) -> QCoro::Task<std::optional<User>> {
                                                           if (profileGate) {
                                                               const Completer<void> gate = *profileGate;
                                                               co_await gate.task();
                                                           }
                                                           co_return std::nullopt;
                                                       }),
                  });
    }
    ~ChatNotifierTest() override
    {
        chat.reset();
        engine.reset();
        scope.reset();
        // A room list still paging would resume into the chat service freed below.
        // The cache answers in order: once a read of ours is back, the reads the
        // holder started before it are too.
        test::settleRequests([this] {
            test::waitForTask(db->syncState().getReadCursors());
            test::drainEvents();
        });
        test::hideFromProcess(*client);
        // What hostedAuthClientOverStandIn pointed at the stand-in.
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        test::waitForTask(gateway.reset());
    }

    ChatNotifierProbe& make(bool fixedJitter = true)
    {
        ChatNotifier::Options options;
        options.messageSource = [this] { return source; };
        options.chatService = chatService.get();
        options.chatDb = db.get();
        options.syncEngine = engine.get();
        options.outbox = outboxes.get();
        // The process's boot sync and backend client.
        options.syncRegistry = &syncRegistry;
        options.media = media.get();
        options.api = &api;
        // Nothing fetched ahead, no media caches to empty; this test's removals.
        options.mediaPrefetch = []() -> MediaPrefetchService* { return nullptr; };
        options.mediaCaches = []() -> ChatCacheManager* { return nullptr; };
        options.roomRemovals = [this] { return &roomRemovals; };
            options.chatTrace = chatTrace.get();
        options.entryTrace = entryTrace.get();
        options.prefs = &prefs;
        options.buildText = [] { return QStringLiteral("9.9.9+1"); };
        // This account's realtime objects, which these tests drive over the stand-in.
        options.gateway = &gateway;
        options.inboxRouter = &inboxRouter;
        options.gatewayOpenings = gatewayOpenings;
        if (fixedJitter)
            options.retryJitterMs = [this] { return jitterMs; };
        chat = std::make_unique<ChatNotifierProbe>(*scope, std::move(options));
        chat->_hooks.loadChatRooms = [this] { ++roomListLoads; };
        chat->_hooks.showKept = [this](OptimisticOutbox&, const QList<ChatMessage>&) { ++keptShown; };
        return *chat;
    }

    // The gateway's openings made by the test: every hook the holder gives them, to call.
    std::shared_ptr<QList<std::function<void()>>> takeGatewayOpenings()
    {
        auto hooks = std::make_shared<QList<std::function<void()>>>();
        gatewayOpenings = [hooks](std::function<void()> hook) {
            hooks->append(std::move(hook));
            return std::function<void()>([] {});
        };
        return hooks;
    }

    test::DevBackendAccount signInHosted(const QString& email)
    {
        const test::DevBackendAccount account = backend.createAccount(email, QStringLiteral("Ada"));
        test::waitForTask(client->signInWithPassword(account.email, account.password));
        return account;
    }

    ChatMessage queuedText(const QString& id, const QString& sender)
    {
        return test::outboxText(id, sender, clock.now());
    }

    // Advances to one millisecond before the retry is due, checks it waits,
    // then lets it fire and waits for the next attempt to reach the source.
    void expectRetryAfter(qint64 delayMs, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(test::pumpUntil([this] { return chat->accountOutbox().retryScheduled(); }));
        const qsizetype attempts = source->sentIds.size();
        clock.advanceMs(delayMs - 1);
        test::drainEvents();
        ASSERT_EQ(source->sentIds.size(), attempts) << "retried before " << delayMs << " ms";
        clock.advanceMs(1);
        ASSERT_TRUE(test::pumpUntil([&] { return source->sentIds.size() > attempts; }));
    }

    test::FakeClock clock;
    // The domains this test's holder registers.
    SyncRegistry syncRegistry;
    test::DevBackendFixture backend;
    MemorySessionStore sessionStore;
    std::unique_ptr<HostedAuthClient> client;
    std::shared_ptr<SupabaseAuthService> service;
    // The signed-in account's realtime and backend calls, as its session holds them.
    ChatGateway gateway{{}, [this]() -> std::optional<QString> {
                            const std::optional<AuthSession> session = service->currentSession();
                            return session && session->user ? std::optional<QString>(session->user->id) : std::nullopt;
                        }};
    ChatInboxRouter inboxRouter{&gateway};
    ApiService api{ApiService::Options{[this]() -> std::optional<QString> {
                                           const std::optional<AuthSession> session = service->currentSession();
                                           return session ? std::optional<QString>(session->accessToken) : std::nullopt;
                                       },
                                       {}, nullptr, {}}};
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
    int enginePasses = 0;
    std::unique_ptr<SyncEngine> engine;
    test::FakeSecureStore keychain;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
    Preferences& prefs = test::freshProcessPreferences();
    SessionManager sessions{&prefs};
    AccountSlots slots;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::optional<Completer<void>> profileGate;
    std::shared_ptr<test::FakeMessageSource> source = std::make_shared<test::FakeMessageSource>();
    qint64 jitterMs = 250;
    // Openings of the gateway as a test makes them; none: the process gateway's.
    std::function<std::function<void()>(std::function<void()>)> gatewayOpenings;
    int roomListLoads = 0;
    int keptShown = 0;
    std::unique_ptr<ChatNotifierProbe> chat;
};

TEST_F(ChatNotifierTest, ASavedSessionGetsItsOutboxBeforeTheAuthStateAndTheReplayedTokenDrainsIt)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    {
        // A text left in the queue by the last run.
        OptimisticOutbox earlier(*outboxes, ada.userId, source);
        test::waitForTask(earlier.enqueue(queuedText(QStringLiteral("left-over"), ada.userId)));
    }
    // The holder comes first; the sign-in state it reads restores the session afterwards.
    profileGate.emplace();
    ChatNotifierProbe& notifier = make();
    AuthNotifier& auth = scope->read(authProvider);
    ASSERT_NE(notifier.accountOutbox().outbox(), nullptr);
    EXPECT_EQ(notifier.accountOutbox().outbox()->userId(), ada.userId);
    EXPECT_FALSE(auth.state().isAuthenticated) << "the outbox came before any auth change";
    OptimisticOutbox* before = notifier.accountOutbox().outbox();
    EXPECT_FALSE(notifier.sessionEnding(ada.userId));
    EXPECT_TRUE(notifier.sessionEnding(QStringLiteral("u-someone-else")));

    ASSERT_TRUE(test::pumpUntil([&] { return source->sentIds.contains(QStringLiteral("left-over")); }));
    ASSERT_TRUE(test::pumpUntil([&] { return enginePasses >= 2; }));
    test::drainEvents();
    EXPECT_EQ(source->sentIds, QStringList{QStringLiteral("left-over")});
    EXPECT_EQ(enginePasses, 2) << "the start's pass and one for the replayed session";

    // The restore then signs the same user in: same outbox, kept texts shown, the tail runs.
    profileGate->complete();
    ASSERT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
    test::drainEvents();
    EXPECT_EQ(notifier.accountOutbox().outbox(), before);
    EXPECT_EQ(keptShown, 1);
    EXPECT_EQ(roomListLoads, 1);

    // A renamed profile is a new auth state with the same user: nothing happens.
    const ChatState shown = notifier.state();
    User renamed = *auth.state().user;
    renamed.displayName = QStringLiteral("Ada L.");
    auth.updateCurrentUser(renamed);
    test::drainEvents();
    EXPECT_EQ(notifier.accountOutbox().outbox(), before);
    EXPECT_EQ(roomListLoads, 1);
    EXPECT_EQ(notifier.state(), shown);
}

TEST_F(ChatNotifierTest, SignOutForgetsTheRoomsButKeepsUnsentTextOnDisk)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    ChatNotifierProbe& notifier = make();
    AuthNotifier& auth = scope->read(authProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
    notifier.opening().prepareChatFromPush(QStringLiteral("room-open"));
    ASSERT_TRUE(notifier.state().selectedChat.has_value());

    // The backend is overloaded, so the text is still queued at sign-out.
    for (int i = 0; i < 5; ++i)
        source->failOnce(QStringLiteral("unsent"), chatNotifierOverloaded());
    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(queuedText(QStringLiteral("unsent"), ada.userId)));
    test::waitForTask(notifier.accountOutbox().outbox()->drain());
    ASSERT_EQ(notifier.accountOutbox().outbox()->length(), 1);
    test::waitForTask(auth.signOut());
    ASSERT_TRUE(test::pumpUntil([&] { return !auth.state().isAuthenticated && notifier.accountOutbox().outbox() == nullptr; }));
    EXPECT_FALSE(notifier.state().selectedChat.has_value());
    EXPECT_FALSE(notifier.state().isLoadingRooms);
    EXPECT_FALSE(notifier.state().error.has_value());

    // The queue file keeps the text as a kept copy for the author.
    const QString queueFile = *outboxes->queueFilePath(ada.userId);
    ASSERT_TRUE(test::pumpUntil([&] {
        QFile file(queueFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"late\":true");
    }));
    OptimisticOutbox reopened(*outboxes, ada.userId, source);
    test::waitForTask(reopened.restoreAndDrain());
    EXPECT_EQ(test::idsOf(reopened.kept()), QStringList{QStringLiteral("unsent")});
}

TEST_F(ChatNotifierTest, AnAccountSwitchReleasesTheOldQueueWithoutClearingIt)
{
    ChatNotifierProbe& notifier = make();
    const QString alice = QStringLiteral("u-switch-alice");
    const QString bob = QStringLiteral("u-switch-bob");
    notifier.onAuthChanged(AppAuthState{}, chatNotifierSignedIn(alice));
    ASSERT_EQ(notifier.accountOutbox().outbox()->userId(), alice);
    source->failOnce(QStringLiteral("alice-text"), chatNotifierOverloaded());
    source->failOnce(QStringLiteral("alice-text"), chatNotifierOverloaded());
    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(queuedText(QStringLiteral("alice-text"), alice)));
    test::waitForTask(notifier.accountOutbox().outbox()->drain());
    ASSERT_EQ(notifier.accountOutbox().outbox()->length(), 1);
    const int loadsBefore = roomListLoads;

    notifier.onAuthChanged(chatNotifierSignedIn(alice), chatNotifierSignedIn(bob));
    ASSERT_EQ(notifier.accountOutbox().outbox()->userId(), bob);
    EXPECT_EQ(roomListLoads, loadsBefore + 1);
    EXPECT_FALSE(notifier.state().isLoadingRooms);

    // Alice's text is still queued for her next sign-in (and tried again), not turned into a kept copy.
    notifier.accountOutbox().outbox()->release();
    OptimisticOutbox reopened(*outboxes, alice, source);
    test::waitForTask(reopened.restoreAndDrain());
    EXPECT_EQ(source->sentIds.count(QStringLiteral("alice-text")), 2);
    EXPECT_EQ(reopened.length(), 1);
    EXPECT_TRUE(reopened.kept().isEmpty());
}

TEST_F(ChatNotifierTest, RetriesDoubleFromTwoSecondsToAMinute)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    ChatNotifierProbe& notifier = make();
    for (int i = 0; i < 8; ++i)
        source->failOnce(QStringLiteral("m1"), chatNotifierOverloaded());
    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(queuedText(QStringLiteral("m1"), ada.userId)));
    spawn(notifier.accountOutbox().outbox()->drain(), "test drain");
    ASSERT_TRUE(test::pumpUntil([&] { return source->sentIds.size() == 1; }));
    for (const qint64 seconds : {2, 4, 8, 16, 32, 60, 60})
        expectRetryAfter(seconds * 1000 + jitterMs, "doubling");
}

// The backend away for 15 s: the retries have grown to 16 s apart by then, but the gateway's
// opening again is the sign it is back, so the queued text goes at once, not at the next retry.
TEST_F(ChatNotifierTest, AQueuedTextGoesWhenTheGatewayOpensAgainInsteadOfAtTheNextRetry)
{
    const auto openings = takeGatewayOpenings();
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    ChatNotifierProbe& notifier = make();
    const auto refused = [] {
        return std::make_exception_ptr(TransportError(TransportErrorKind::ConnectionRefused, true, "refused"));
    };
    for (int i = 0; i < 4; ++i)
        source->failOnce(QStringLiteral("m1"), refused());
    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(queuedText(QStringLiteral("m1"), ada.userId)));
    spawn(notifier.accountOutbox().outbox()->drain(), "test drain");
    ASSERT_TRUE(test::pumpUntil([&] { return source->sentIds.size() == 1; }));
    // Tries at 2, 6 and 14 s into the outage; the next would come at 30 s.
    for (const qint64 seconds : {2, 4, 8})
        expectRetryAfter(seconds * 1000 + jitterMs, "during the outage");
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.accountOutbox().retryScheduled(); }));
    clock.advanceMs(1000);
    test::drainEvents();
    ASSERT_EQ(source->sentIds.size(), 4);

    // Back at 15 s: the gateway opens and the text is sent with no time passing.
    ASSERT_FALSE(openings->isEmpty());
    for (const std::function<void()>& opened : *openings)
        opened();
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.accountOutbox().outbox()->length() == 0; }));
    EXPECT_EQ(source->sentIds.size(), 5);

    // Neither the retry that was due nor another opening sends it again.
    for (const std::function<void()>& opened : *openings)
        opened();
    clock.advanceMs(60000);
    test::drainEvents();
    EXPECT_EQ(source->sentIds.size(), 5);
}

TEST_F(ChatNotifierTest, AShrinkingQueueStartsTheBackOffAgain)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    ChatNotifierProbe& notifier = make();
    source->failOnce(QStringLiteral("a1"), chatNotifierOverloaded());
    source->failOnce(QStringLiteral("a1"), chatNotifierOverloaded());
    for (int i = 0; i < 3; ++i)
        source->failOnce(QStringLiteral("a2"), chatNotifierOverloaded());
    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(queuedText(QStringLiteral("a1"), ada.userId)));
    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(queuedText(QStringLiteral("a2"), ada.userId)));
    spawn(notifier.accountOutbox().outbox()->drain(), "test drain");
    ASSERT_TRUE(test::pumpUntil([&] { return source->sentIds.size() == 1; }));
    expectRetryAfter(2000 + jitterMs, "first failure");
    expectRetryAfter(4000 + jitterMs, "second failure");
    // a1 lands and a2 is tried in the same drain: one live entry is left.
    ASSERT_TRUE(test::pumpUntil([&] { return source->sentIds.size() == 4; }));
    EXPECT_EQ(notifier.accountOutbox().outbox()->length(), 1);
    expectRetryAfter(2000 + jitterMs, "after one landed");
}

TEST_F(ChatNotifierTest, TheServersRetryAfterIsHonouredAndJitterStaysUnderASecond)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    ChatNotifierProbe& notifier = make(false);
    QList<qint64> attemptsAt;
    source->onSendStarted = [&](const ChatMessage&) { attemptsAt.append(clock.now().millis()); };
    source->failOnce(QStringLiteral("m1"), chatNotifierOverloaded(90000));
    source->failOnce(QStringLiteral("m1"), chatNotifierOverloaded());
    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(queuedText(QStringLiteral("m1"), ada.userId)));
    spawn(notifier.accountOutbox().outbox()->drain(), "test drain");
    // What is due now (the failed send's write, then the retry it asks for) runs before time
    // moves; time moves in small steps, as a failure's write lands within the step it began in.
    constexpr qint64 kStepMs = 10;
    for (int step = 0; step < 12000 && attemptsAt.size() < 3; ++step) {
        ASSERT_TRUE(test::pumpUntil(
            [&] { return notifier.accountOutbox().retryScheduled() || attemptsAt.size() >= 3; }));
        clock.advanceMs(kStepMs);
    }
    ASSERT_EQ(attemptsAt.size(), 3);
    // The server's 90 s plus jitter, then the back-off's second step (4 s) plus jitter.
    EXPECT_GE(attemptsAt[1] - attemptsAt[0], 90000);
    EXPECT_LE(attemptsAt[1] - attemptsAt[0], 90999 + kStepMs);
    EXPECT_GE(attemptsAt[2] - attemptsAt[1], 4000);
    EXPECT_LE(attemptsAt[2] - attemptsAt[1], 4999 + kStepMs);
}

TEST_F(ChatNotifierTest, ASendThatFailsForGoodShowsFailedInTheRoomsCachedList)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    test::waitForTask(db->bindOwner(ada.userId));
    ChatNotifierProbe& notifier = make();
    MessageCacheNotifier& cache = scope->read(messageCacheNotifierProvider);
    const ChatMessage text = queuedText(QStringLiteral("refused"), ada.userId);
    cache.setCacheFor(QStringLiteral("room-1"), {text});
    test::waitForTask(db->messages().saveMessages({text}));
    source->failOnce(QStringLiteral("refused"),
                     std::make_exception_ptr(BackendHttpException(QStringLiteral("send"), 400, QString())));

    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(text));
    test::waitForTask(notifier.accountOutbox().outbox()->drain());
    const QList<ChatMessage> shown = cache.cacheFor(QStringLiteral("room-1"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().status, MessageStatus::failed);
    EXPECT_FALSE(notifier.accountOutbox().retryScheduled());
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<ChatMessage> stored = test::waitForTask(db->messages().getMessages(QStringLiteral("room-1")));
        return stored.size() == 1 && stored.first().status == MessageStatus::failed;
    }));
}

TEST_F(ChatNotifierTest, OnlyComingBackOnlineDrainsTheQueue)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    ChatNotifierProbe& notifier = make();
    source->failOnce(QStringLiteral("m1"), chatNotifierOverloaded());
    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(queuedText(QStringLiteral("m1"), ada.userId)));
    test::waitForTask(notifier.accountOutbox().outbox()->drain());
    ASSERT_EQ(source->sentIds.size(), 1);

    struct Case
    {
        std::optional<bool> previous;
        bool online;
        bool drains;
    };
    for (const Case& change : {Case{std::nullopt, true, false}, Case{true, true, false}, Case{false, false, false},
                               Case{true, false, false}, Case{false, true, true}}) {
        const qsizetype before = source->sentIds.size();
        notifier.accountOutbox().onConnectivity(change.previous, change.online);
        test::drainEvents();
        EXPECT_TRUE(test::pumpUntil([&] { return (source->sentIds.size() > before) == change.drains; }, 500))
            << "previous " << (change.previous ? int(*change.previous) : -1) << " online " << change.online;
    }
}

TEST_F(ChatNotifierTest, DisposeDropsPendingAcknowledgementsAndReleasesTheQueue)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    ChatNotifierProbe& notifier = make();
    source->failOnce(QStringLiteral("m1"), chatNotifierOverloaded());
    test::waitForTask(notifier.accountOutbox().outbox()->enqueue(queuedText(QStringLiteral("m1"), ada.userId)));
    test::waitForTask(notifier.accountOutbox().outbox()->drain());
    // The coalesced read asks whether the app is on screen when it fires.
    int acknowledged = 0;
    notifier.reads().hooks().appOnScreen = [&] {
        ++acknowledged;
        return false;
    };
    notifier.reads().own().scheduleOpenRoomRead(QStringLiteral("room-1"), ada.userId, QStringLiteral("m9"));

    notifier.dispose();
    clock.advanceMs(5000);
    test::drainEvents();
    EXPECT_EQ(acknowledged, 0);
    EXPECT_TRUE(notifier.sessionEnding(ada.userId));
    EXPECT_EQ(source->sentIds.size(), 1) << "no retry after disposal";

    OptimisticOutbox reopened(*outboxes, ada.userId, source);
    test::waitForTask(reopened.restoreAndDrain());
    EXPECT_EQ(test::idsOf(reopened.kept()), QStringList{});
}

TEST_F(ChatNotifierTest, CachedRoomsShowBeforeTheNetworkWithNamesFromTheirRosters)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    test::waitForTask(db->bindOwner(ada.userId));
    const QString me = ada.userId;
    test::waitForTask(db->rooms().saveChatRooms({
        chatNotifierRoom(QStringLiteral("dm-ann"), ChatRoomType::direct, std::nullopt, "2024-04-30T10:00:00Z"),
        chatNotifierRoom(QStringLiteral("dm-alone"), ChatRoomType::direct, QString(), "2024-04-29T10:00:00Z"),
        chatNotifierRoom(QStringLiteral("dm-two"), ChatRoomType::direct, std::nullopt, "2024-04-28T10:00:00Z"),
        chatNotifierRoom(QStringLiteral("group"), ChatRoomType::group, QStringLiteral("Team"), "2024-04-27T10:00:00Z"),
    }));
    test::waitForTask(db->participants().saveParticipants(
        QStringLiteral("dm-ann"), {chatNotifierMember(me, QStringLiteral("Ada")), chatNotifierMember("u-ann", "Ann")}));
    test::waitForTask(db->participants().saveParticipants(QStringLiteral("dm-alone"),
                                                          {chatNotifierMember(me, QStringLiteral("Ada"))}));
    test::waitForTask(db->participants().saveParticipants(
        QStringLiteral("dm-two"), {chatNotifierMember("u-bo", "Bo"), chatNotifierMember("u-cy", "Cy")}));
    prefs.setStringList(QStringLiteral("wa_pinned_chat_ids"), {QStringLiteral("group")});
    test::waitForTask(db->drafts().saveDraft(QStringLiteral("dm-ann"), QStringLiteral("see you"), std::nullopt,
                                             QStringLiteral("[{\"name\":\"a.png\"}]")));
    test::waitForTask(db->drafts().saveDraft(QStringLiteral("group"), QStringLiteral("hello"), std::nullopt,
                                             QStringLiteral("not json")));
    backend->clearRequestLog();

    // What the list first shows comes before any room-list request.
    RoomsNotifier& rooms = scope->read(roomsNotifierProvider);
    int listReadsWhenShown = -1;
    QObject probe;
    QObject::connect(&rooms, &StateNotifierBase::changed, &probe, [&] {
        if (listReadsWhenShown < 0 && !rooms.state().chatRooms.isEmpty())
            listReadsWhenShown = int(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/summaries")).size());
    });
    ChatNotifierProbe& notifier = make();
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier.state().isLoadingRooms; }));
    EXPECT_EQ(listReadsWhenShown, 0);
    QMap<QString, std::optional<QString>> names;
    for (const ChatRoom& room : rooms.state().chatRooms)
        names.insert(room.id, room.name);
    EXPECT_EQ(names.value(QStringLiteral("dm-ann")), std::optional<QString>(QStringLiteral("Ann")));
    EXPECT_FALSE(names.value(QStringLiteral("dm-alone")).value_or(QString()).size());
    EXPECT_FALSE(names.value(QStringLiteral("dm-two")).value_or(QString()).size());
    EXPECT_EQ(notifier.state().getParticipantsForChat(QStringLiteral("dm-two")).size(), 2);
    EXPECT_EQ(rooms.state().pinnedChatIds, QSet<QString>{QStringLiteral("group")});

    DraftsNotifier& drafts = scope->read(draftsNotifierProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return drafts.state().draftsByChatId.size() == 2; }));
    EXPECT_EQ(drafts.state().draftAttachmentsByChatId.keys(), QStringList{QStringLiteral("dm-ann")});
}

TEST_F(ChatNotifierTest, AnEmptyCacheLeavesTheListLoadingAndTheChatDomainHasAGlobalScope)
{
    ChatNotifierProbe& notifier = make();
    test::waitForTask(db->database());
    test::drainEvents();
    EXPECT_TRUE(notifier.state().isLoadingRooms);
    EXPECT_TRUE(scope->read(roomsNotifierProvider).state().chatRooms.isEmpty());

    const auto chatDomains = [this] {
        std::vector<DomainSync> found = syncRegistry.all();
        std::erase_if(found, [](const DomainSync& d) { return d.name != QStringLiteral("chat"); });
        return found;
    };
    const std::vector<DomainSync> domains = chatDomains();
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_TRUE(domains.front().blocking);
    EXPECT_EQ(domains.front().priority, SyncPriority::high);
    EXPECT_EQ(domains.front().hydrateTimeoutMs, 3000);
    const QList<SyncScope> scopes = test::waitForTask(domains.front().listScopes());
    ASSERT_EQ(scopes.size(), 1);
    EXPECT_EQ(scopes.front().toString(), QStringLiteral("chat:global"));

    // A second holder replaces the registration.
    chat.reset();
    make();
    EXPECT_EQ(chatDomains().size(), 1u);
}

TEST_F(ChatNotifierTest, MessagesHiddenOnThisDeviceMoveToTheBackendOnceItAnswers)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    ChatNotifierProbe& notifier = make();
    ASSERT_TRUE(test::pumpUntil([&] { return scope->read(authProvider).state().isAuthenticated; }));
    MessagesNotifier& active = scope->read(messagesNotifierProvider);
    const QString key = QStringLiteral("deleted_for_me_message_ids_") + ada.userId;
    const QString path = QStringLiteral("/api/v1/chat/messages/delete-for-me");

    // Nothing stored to move: the key goes without a request.
    prefs.setString(key, QStringLiteral("[]"));
    test::waitForTask(notifier.boot().migrateDeletedForMeMessageIds());
    EXPECT_FALSE(prefs.contains(key));
    EXPECT_TRUE(backend->requestsTo(path).isEmpty());

    // A refusal keeps the key for the next start and the message hidden meanwhile.
    prefs.setString(key, QStringLiteral("[\"m-hidden\"]"));
    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(500, Json{{"error", "down"}}));
    test::waitForTask(notifier.boot().migrateDeletedForMeMessageIds());
    EXPECT_TRUE(prefs.contains(key));
    EXPECT_TRUE(active.state().deletedForMeMessageIds.contains(QStringLiteral("m-hidden")));

    test::waitForTask(notifier.boot().migrateDeletedForMeMessageIds());
    EXPECT_FALSE(prefs.contains(key));
    EXPECT_TRUE(active.state().deletedForMeMessageIds.isEmpty());
    EXPECT_EQ(backend->requestsTo(path).size(), 2);
}

TEST_F(ChatNotifierTest, DeviceArchiveMarksMoveOnceAndOnlyForCachedOpenRooms)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    test::waitForTask(db->bindOwner(ada.userId));
    ChatRoom archived = chatNotifierRoom(QStringLiteral("archived"), ChatRoomType::group, QStringLiteral("A"),
                                         "2024-04-29T10:00:00Z");
    archived.isArchived = true;
    test::waitForTask(db->rooms().saveChatRooms(
        {chatNotifierRoom(QStringLiteral("open"), ChatRoomType::group, QStringLiteral("O"), "2024-04-30T10:00:00Z"),
         archived,
         chatNotifierRoom(QStringLiteral("refused"), ChatRoomType::group, QStringLiteral("R"),
                          "2024-04-28T10:00:00Z")}));
    const QString key = QStringLiteral("wa_archived_chat_ids");
    prefs.setStringList(key, {QStringLiteral("open"), QStringLiteral("archived"), QStringLiteral("unknown"),
                              QStringLiteral("refused")});
    ChatNotifierProbe& notifier = make();

    QStringList asked;
    const auto setArchived = [&asked](QString roomId) -> QCoro::Task<bool> {
        asked.append(roomId);
        co_return roomId != QStringLiteral("refused");
    };
    test::waitForTask(notifier.boot().migrateDeviceArchivedChatIds(setArchived));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("open"), QStringLiteral("refused")}));
    EXPECT_EQ(prefs.getStringList(key), QStringList{QStringLiteral("refused")});

    test::waitForTask(notifier.boot().migrateDeviceArchivedChatIds(setArchived));
    EXPECT_EQ(asked.size(), 2) << "once per holder";
}

TEST_F(ChatNotifierTest, APushOpensAnUnknownRoomAtOnceAndTheCacheReplacesThePlaceholder)
{
    ChatNotifierProbe& notifier = make();
    MessageCacheNotifier& cache = scope->read(messageCacheNotifierProvider);
    MessagesNotifier& active = scope->read(messagesNotifierProvider);
    RoomsNotifier& rooms = scope->read(roomsNotifierProvider);
    rooms.setRooms({chatNotifierRoom(QStringLiteral("known"), ChatRoomType::group, QStringLiteral("K"),
                                     "2024-04-30T10:00:00Z")});

    RoomOpening::PushMessage push;
    push.messageId = QStringLiteral("p1");
    push.content = QStringLiteral("hi");
    push.senderId = QStringLiteral("u-ann");
    push.senderName = QStringLiteral("Ann");
    notifier.opening().prepareChatFromPush(QStringLiteral("new-room"), QStringLiteral("team-1"), push);

    ASSERT_EQ(rooms.state().chatRooms.size(), 2);
    EXPECT_EQ(rooms.state().chatRooms.last().id, QStringLiteral("new-room"));
    EXPECT_EQ(rooms.state().chatRooms.last().teamId, std::optional<QString>(QStringLiteral("team-1")));
    EXPECT_TRUE(notifier.opening().placeholderFor(QStringLiteral("new-room")).has_value());
    EXPECT_EQ(notifier.state().selectedChat->id, QStringLiteral("new-room"));
    EXPECT_EQ(notifier.state().loadState, ChatLoadState::loadedNonEmpty);
    EXPECT_EQ(test::idsOf(active.state().messages), QStringList{QStringLiteral("p1")});
    EXPECT_FALSE(active.state().messages.first().isRead);

    // The same push again adds nothing; one without a sender name adds no message.
    notifier.opening().prepareChatFromPush(QStringLiteral("new-room"), std::nullopt, push);
    push.messageId = QStringLiteral("p2");
    push.senderName.reset();
    notifier.opening().prepareChatFromPush(QStringLiteral("new-room"), std::nullopt, push);
    EXPECT_EQ(test::idsOf(cache.cacheFor(QStringLiteral("new-room"))), QStringList{QStringLiteral("p1")});
    EXPECT_EQ(rooms.state().chatRooms.size(), 2);
}

TEST_F(ChatNotifierTest, ACachedRecordReplacesThePushPlaceholderInTheListAndAsTheOpenRoom)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    test::waitForTask(db->bindOwner(ada.userId));
    ChatNotifierProbe& notifier = make();
    RoomsNotifier& rooms = scope->read(roomsNotifierProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return test::waitForTask(db->database()) != nullptr; }));
    test::waitForTask(db->rooms().saveChatRooms(
        {chatNotifierRoom(QStringLiteral("cached"), ChatRoomType::group, QStringLiteral("Cached"),
                          "2024-04-30T10:00:00Z")}));
    rooms.setRooms({});

    notifier.opening().prepareChatFromPush(QStringLiteral("cached"));
    EXPECT_FALSE(notifier.state().selectedChat->name.has_value());
    ASSERT_TRUE(test::pumpUntil(
        [&] { return notifier.state().selectedChat->name == std::optional<QString>(QStringLiteral("Cached")); }));
    ASSERT_EQ(rooms.state().chatRooms.size(), 1);
    EXPECT_EQ(rooms.state().chatRooms.first().name, std::optional<QString>(QStringLiteral("Cached")));
}

TEST_F(ChatNotifierTest, HydratingARoomThatIsNotOpenFillsOnlyItsCachedList)
{
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    test::waitForTask(db->bindOwner(ada.userId));
    ChatMessage stored = test::outboxText(QStringLiteral("s1"), QStringLiteral("u-ann"), clock.now(),
                                          QStringLiteral("room-h"));
    stored.status = MessageStatus::sent;
    stored.isOptimistic = false;
    stored.serverSeqId = 1;
    test::waitForTask(db->messages().saveMessages({stored}));
    ChatNotifierProbe& notifier = make();
    notifier.opening().prepareChatFromPush(QStringLiteral("room-open"));

    test::waitForTask(notifier.boot().hydrateChatFromDB(QStringLiteral("room-h")));
    EXPECT_EQ(test::idsOf(scope->read(messageCacheNotifierProvider).cacheFor(QStringLiteral("room-h"))),
              QStringList{QStringLiteral("s1")});
    EXPECT_TRUE(scope->read(messagesNotifierProvider).state().messages.isEmpty());
}

// The live room list the holder starts at construction follows the inbox router's room events.
TEST_F(ChatNotifierTest, RoomEventsFromTheInboxReloadTheListAtMostOnceASecondWithoutVerifyingCounts)
{
    // The gateway's openings as the test makes them.
    const auto opened = takeGatewayOpenings();
    const auto ada = signInHosted(QStringLiteral("ada@example.com"));
    // The openings are the test's: a real socket's state snapshot would stand in for the count reads.
    gateway.setUserIdSource([] { return std::optional<QString>(); });
    test::waitForTask(db->bindOwner(ada.userId));
    backend->createRoom(QStringLiteral("group"), QStringLiteral("Team"), QString(), ada.userId, {ada.userId});
    ChatNotifierProbe& notifier = make();
    ASSERT_TRUE(notifier.roomList().live().isLive());
    const auto loads = [&] { return backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/departed"), "GET").size(); };
    const auto countReads = [&] { return backend->requestsTo(QStringLiteral("/api/v1/chat/unread-counts"), "GET").size(); };
    // The load at sign-in verifies the counts of the room it lists.
    ASSERT_TRUE(test::pumpUntil([&] { return countReads() >= 1 && !notifier.roomList().live().isLoading(); }));
    // Until the loads begun at construction and sign-in are over.
    for (qsizetype seen = -1; seen != backend->requestLog().size();) {
        seen = backend->requestLog().size();
        test::pumpUntil([] { return false; }, 150);
    }
    test::drainEvents();
    clock.advanceMs(5000);
    const qsizetype loadsBefore = loads();
    const qsizetype countReadsBefore = countReads();

    const auto roomEvent = [&] {
        inboxRouter.route(QStringLiteral("chat.room"), QStringLiteral("chat:r1"), Json::object(), ada.userId);
    };
    roomEvent(); // over a second after the last load: at once
    ASSERT_TRUE(test::pumpUntil([&] { return loads() == loadsBefore + 1 && !notifier.roomList().live().isLoading(); }));
    roomEvent();
    clock.advanceMs(300);
    roomEvent();
    clock.advanceMs(999);
    test::drainEvents();
    EXPECT_EQ(loads(), loadsBefore + 1);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return loads() == loadsBefore + 2 && !notifier.roomList().live().isLoading(); }));
    test::drainEvents();
    EXPECT_EQ(countReads(), countReadsBefore) << "a reload does not verify the counts";

    // An opening of the gateway loads the list again, verifying.
    ASSERT_FALSE(opened->isEmpty());
    for (const std::function<void()>& hook : *opened)
        hook();
    ASSERT_TRUE(test::pumpUntil([&] { return loads() == loadsBefore + 3 && countReads() == countReadsBefore + 1; }));
}

} // namespace
} // namespace tolvik
