#include "services/chat/sync/backend_message_source.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/token_refresh.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/main_thread_gaps.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/time/iso_time.h"
#include "../auth/auth_test_support.h"
#include "chat/chat_service.h"
#include "../../../devbackend/src/gateway.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdio>

namespace tolvik {
namespace {

Json messageSourceTestBody(const devbackend::HttpRequest& request)
{
    return Json::parse(request.body.toStdString());
}

// What a failed task threw, as the type the test expects.
template<typename E>
E messageSourceFailure(auto task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (const E& error) {
        return error;
    }
    throw std::logic_error("the task did not fail with the expected type");
}

class BackendMessageSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        teamId = backend->createTeam(QStringLiteral("Ops"), QStringLiteral("team"), alice.userId);
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Plans"), teamId, alice.userId,
                                     {alice.userId, bob.userId});
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        AppConstants::loadEnvironment({});
        token = alice.accessToken;
        backend->clearRequestLog();
    }
    void TearDown() override
    {
        if (gateway)
            test::waitForTask(gateway->reset());
        AppConstants::unloadEnvironmentForTesting();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    BackendMessageSourceOptions options()
    {
        BackendMessageSourceOptions o;
        o.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        o.gatewayClient = [this]() -> GatewayClient* { return gateway ? gateway->client() : nullptr; };
        o.transport = &HttpTransport::instance();
        o.chat = &chat;
        return o;
    }

    // The gateway connected as `account`.
    void openGatewayAs(const test::DevBackendAccount& account)
    {
        gateway = std::make_unique<ChatGateway>([this, account](const QString&, const std::optional<QString>& userId) {
            GatewayClientOptions o;
            o.tokenSource = [t = account.accessToken]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(t); };
            return makeGatewayClientConnection(backend.baseUrl().toString(), userId, o);
        });
        gateway->setUserIdSource([id = account.userId] { return std::optional<QString>(id); });
        inbox = gateway->listenInbox(account.userId, [](const QString&, const QString&, const Json&) {});
        ASSERT_TRUE(test::pumpUntil([&] { return gateway->isConnected(); }));
    }

    QList<Json> sendFrames()
    {
        QList<Json> frames;
        for (const auto& [user, frame] : backend->gateway().receivedFrames()) {
            if (frame.value("op", "") == "send")
                frames.append(frame);
        }
        return frames;
    }

    ChatMessage message(const QString& id) const
    {
        ChatMessage m;
        m.id = id;
        m.roomId = roomId;
        m.content = QStringLiteral("hello");
        m.senderId = alice.userId;
        m.senderName = QStringLiteral("Alice");
        m.createdAt = clock.now().plusMillis(-2000);
        m.status = MessageStatus::pending;
        return m;
    }

    SendPermit permit()
    {
        SendPermit p;
        p.ownerUserId = alice.userId;
        p.maySend = [this] { return maySend; };
        p.isRefused = [this] { return refused; };
        return p;
    }

    QList<devbackend::HttpRequest> httpSends() { return backend->requestsTo(QStringLiteral("/api/v1/chat/send")); }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    QString teamId;
    QString roomId;
    std::optional<QString> token;
    test::ScratchChatDatabase chatDatabase;
    bool maySend = true;
    bool refused = false;
    ChatService chat{ChatServiceOptions{[this] { return token; },
                                        [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
                                        [this] { return std::optional<QString>(alice.userId); }, &HttpTransport::instance(), 0, chatDatabase.get()}};
    std::unique_ptr<ChatGateway> gateway;
    ChatGateway::Remover inbox;
};

TEST_F(BackendMessageSourceTest, AnHttpSendCarriesTheBodyTheClientIdAsKeyAndReportsTheSeating)
{
    const auto carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    backend->addTeamMember(teamId, carol.userId, QStringLiteral("member"));
    const auto dave = backend.createAccount(QStringLiteral("dave@example.com"), QStringLiteral("Dave"));
    QSignalSpy seating(&chat, &ChatService::mentionSeatingOutcome);
    const int tracedBefore = ChatTrace::instance().queue().pendingCount();

    ChatMessage m = message(QStringLiteral("c-1"));
    m.audience = QStringLiteral("private");
    m.mentions = {MessageMention(carol.userId, QStringLiteral("Carol"), 0, 6),
                  MessageMention(dave.userId, QStringLiteral("Dave"), 7, 12)};
    m = withOutboxShares(m, QList<UnreadableShareRequest>{
                                {{QStringLiteral("kind"), QStringLiteral("task")}, {QStringLiteral("id"), QStringLiteral("t1")}}});
    m.metadata->operator[]("local_note") = "kept here";

    BackendMessageSource source(options());
    const ChatMessage sent = test::waitForTask(source.send(m, permit()));

    ASSERT_EQ(httpSends().size(), 1);
    const auto request = httpSends().front();
    EXPECT_EQ(request.header("Idempotency-Key"), QByteArray("c-1"));
    EXPECT_EQ(request.bearerToken(), alice.accessToken.toUtf8());
    const Json body = messageSourceTestBody(request);
    EXPECT_EQ(body["id"], "c-1");
    EXPECT_EQ(body["message_type"], "text");
    EXPECT_EQ(body["audience"], "private");
    EXPECT_EQ(body["private_to"], Json::array());
    EXPECT_FALSE(body.contains("is_forwarded"));
    EXPECT_EQ(body["share_unreadable"], (Json::array({Json{{"id", "t1"}, {"kind", "task"}}})));
    EXPECT_EQ(body["created_at"], formatWireTime(m.createdAt).toStdString());
    // Only the device id goes as metadata, never the message's own.
    ASSERT_TRUE(body.contains("metadata"));
    EXPECT_EQ(body["metadata"].size(), 1u);
    EXPECT_TRUE(body["metadata"].contains("sender_device_id"));

    EXPECT_EQ(sent.status, MessageStatus::sent);
    EXPECT_EQ(sent.serverSeqId, 1);
    EXPECT_TRUE(outboxShareUnreadable(sent).isEmpty());
    EXPECT_EQ(sent.metadata->value("local_note", ""), "kept here");

    ASSERT_EQ(seating.size(), 1);
    const auto outcome = seating[0][0].value<MentionSeatingOutcome>();
    EXPECT_EQ(outcome.seatedActorIds, QStringList{carol.userId});
    ASSERT_EQ(outcome.unseatedMentions.size(), 1);
    EXPECT_EQ(outcome.unseatedMentions[0].actor, QStringLiteral("Dave"));
    EXPECT_EQ(outcome.shareFailures.size(), 1);
    // One "send_request" step for the attempt.
    EXPECT_EQ(ChatTrace::instance().queue().pendingCount(), tracedBefore + 1);

    // A message without a room fails before anything is sent.
    ChatMessage roomless = message(QStringLiteral("c-2"));
    roomless.roomId.reset();
    EXPECT_THROW(test::waitForTask(source.send(roomless, permit())), std::invalid_argument);
    EXPECT_EQ(httpSends().size(), 1);
}

TEST_F(BackendMessageSourceTest, AnOpenGatewayThatAcknowledgesTakesTheSendWithoutHttp)
{
    openGatewayAs(alice);
    backend->setAcknowledgeSends(false);
    BackendMessageSource source(options());
    auto sending = source.send(message(QStringLiteral("c-gw")), permit());
    ASSERT_TRUE(test::pumpUntil([&] { return !sendFrames().isEmpty(); }));
    const Json frame = sendFrames().front();
    EXPECT_EQ(frame["idempotency_key"], "c-gw");
    EXPECT_EQ(frame["data"]["id"], "c-gw");
    EXPECT_EQ(frame["data"]["room_id"], roomId.toStdString());

    backend->pushFrame(alice.userId, Json{{"op", "ack"}, {"id", "c-gw"}, {"seq", 41}});
    const ChatMessage sent = test::waitForTask(std::move(sending));
    EXPECT_EQ(sent.serverSeqId, 41);
    EXPECT_EQ(sent.status, MessageStatus::sent);
    EXPECT_TRUE(httpSends().isEmpty());
}

TEST_F(BackendMessageSourceTest, NoAcknowledgementWithinFifteenSecondsSendsOnceOverHttpWithTheSameId)
{
    openGatewayAs(alice);
    backend->setAcknowledgeSends(false);
    BackendMessageSource source(options());
    auto sending = source.send(message(QStringLiteral("c-slow")), permit());
    ASSERT_TRUE(test::pumpUntil([&] { return !sendFrames().isEmpty(); }));

    clock.advanceMs(14999);
    test::drainEvents();
    EXPECT_TRUE(httpSends().isEmpty());
    clock.advanceMs(1);
    const ChatMessage sent = test::waitForTask(std::move(sending));

    ASSERT_EQ(httpSends().size(), 1);
    EXPECT_EQ(messageSourceTestBody(httpSends()[0])["id"], "c-slow");
    EXPECT_EQ(httpSends()[0].header("Idempotency-Key"), QByteArray("c-slow"));
    // The gateway had stored it: the HTTP send is its repeat, one row in all.
    EXPECT_EQ(backend->roomMessages(roomId).size(), 1);
    EXPECT_EQ(sent.serverSeqId, 1);
}

TEST_F(BackendMessageSourceTest, ThePermitIsCheckedBeforeTheGatewayBeforeHttpAndAfterA401)
{
    BackendMessageSource source(options());
    const int tracedBefore = ChatTrace::instance().queue().pendingCount();

    // A gateway open for another account: over HTTP, where the token's owner is not the permit's.
    openGatewayAs(bob);
    token = bob.accessToken;
    EXPECT_THROW(test::waitForTask(source.send(message(QStringLiteral("c-1")), permit())), SendWithheldException);
    EXPECT_TRUE(sendFrames().isEmpty());
    test::waitForTask(gateway->reset());
    gateway.reset();

    token = alice.accessToken;
    maySend = false;
    EXPECT_THROW(test::waitForTask(source.send(message(QStringLiteral("c-2")), permit())), SendWithheldException);
    maySend = true;
    token.reset();
    EXPECT_THROW(test::waitForTask(source.send(message(QStringLiteral("c-3")), permit())), NotSignedInException);
    EXPECT_TRUE(httpSends().isEmpty());
    // Withheld and signed-out attempts are not traced.
    EXPECT_EQ(ChatTrace::instance().queue().pendingCount(), tracedBefore);

    // A 401: withheld once the permit was refused, else the refusal itself.
    token = alice.accessToken;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(401, Json{{"detail", "expired"}}));
    refused = true;
    EXPECT_THROW(test::waitForTask(source.send(message(QStringLiteral("c-4")), permit())), SendWithheldException);
    refused = false;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(401, Json{{"detail", "expired"}}));
    const auto refusal
        = messageSourceFailure<BackendHttpException>(source.send(message(QStringLiteral("c-5")), permit()));
    EXPECT_EQ(refusal.status(), 401);
    EXPECT_EQ(refusal.operation(), QStringLiteral("send"));
    EXPECT_EQ(httpSends().size(), 2);
    EXPECT_EQ(ChatTrace::instance().queue().pendingCount(), tracedBefore + 1);

    // A pre-send check that says no stops everything.
    SendPermit unwanted = permit();
    unwanted.preSendCheck = []() -> QCoro::Task<bool> { co_return false; };
    EXPECT_THROW(test::waitForTask(source.send(message(QStringLiteral("c-6")), unwanted)), SendWithheldException);
    EXPECT_EQ(httpSends().size(), 2);
}

TEST_F(BackendMessageSourceTest, RetryAfterIsWholeSecondsCappedAtAMinute)
{
    struct Case
    {
        int status;
        std::optional<QByteArray> header;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {429, "120", 60000},         {429, "30", 30000},   {503, " 5 ", 5000},    {429, "0", std::nullopt},
        {429, "-3", std::nullopt},   {429, "1.5", std::nullopt},
        {503, "Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt}, {500, std::nullopt, std::nullopt},
    };
    BackendMessageSource source(options());
    for (const Case& c : cases) {
        devbackend::ScriptedAnswer answer{c.status, {}, "busy"};
        if (c.header)
            answer.headers.append({"Retry-After", *c.header});
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"), answer);
        const auto error = messageSourceFailure<BackendHttpException>(source.send(message(QStringLiteral("c")), permit()));
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.retryAfterMs(), c.expected) << c.header.value_or("absent").toStdString();
        EXPECT_EQ(error.toString(),
                  QStringLiteral("Exception: BackendMessageSource.send failed: HTTP %1 \u2014 busy").arg(c.status));
    }
}

TEST_F(BackendMessageSourceTest, RangesAskAfterTheSequenceBeforeAndKeepOnlyTheRangeSinceTheClearing)
{
    for (int i = 1; i <= 6; ++i)
        backend->chat().send(alice.userId, Json{{"id", "m" + std::to_string(i)}, {"room_id", roomId.toStdString()}},
                             QString());
    BackendMessageSource source(options());

    const QList<ChatMessage> range = test::waitForTask(source.fetchRange(roomId, 3, 4, std::nullopt));
    ASSERT_EQ(range.size(), 2);
    EXPECT_EQ(range[0].serverSeqId, 3);
    EXPECT_EQ(range[1].serverSeqId, 4);
    test::waitForTask(source.fetchRange(roomId, 0, 2, std::nullopt));
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/chat/since"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("room_id")), roomId);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("after_seq")), QStringLiteral("2"));
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("limit")), QStringLiteral("1000"));
    EXPECT_EQ(asked[1].queryValue(QStringLiteral("after_seq")), QStringLiteral("0"));

    // Rows outside the range, without a sequence or before the clearing are dropped.
    const auto row = [&](const char* id, std::optional<int> seq, const char* createdAt) {
        Json r{{"id", id}, {"room_id", roomId.toStdString()}, {"content", "x"}, {"created_at", createdAt}};
        if (seq)
            r["server_seq_id"] = *seq;
        return r;
    };
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/since"),
                           devbackend::ScriptedAnswer::json(
                               200, Json{{"messages", Json::array({row("before", 10, "2024-05-01T09:59:59Z"),
                                                                   row("at", 11, "2024-05-01T10:00:00Z"),
                                                                   row("noseq", std::nullopt, "2024-05-01T10:00:05Z"),
                                                                   row("after", 12, "2024-05-01T10:00:01Z"),
                                                                   row("beyond", 13, "2024-05-01T10:00:02Z")})}}));
    const auto cleared
        = test::waitForTask(source.fetchRange(roomId, 10, 12, QStringLiteral("2024-05-01T10:00:00Z")));
    ASSERT_EQ(cleared.size(), 2);
    EXPECT_EQ(cleared[0].id, QStringLiteral("at"));
    EXPECT_EQ(cleared[1].id, QStringLiteral("after"));

    EXPECT_ANY_THROW(test::waitForTask(source.fetchRange(roomId, 1, 2, QStringLiteral("yesterday"))));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/since")).size(), 3);
}

TEST_F(BackendMessageSourceTest, PagesAskTheNewestFiftyAndRefusalsNameTheOperation)
{
    for (int i = 1; i <= 3; ++i)
        backend->chat().send(alice.userId, Json{{"id", "p" + std::to_string(i)}, {"room_id", roomId.toStdString()}},
                             QString());
    BackendMessageSource source(options());
    const auto page = test::waitForTask(source.fetchPage(roomId, QStringLiteral("2020-01-01T00:00:00Z")));
    EXPECT_EQ(page.size(), 3);
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/chat/messages"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("limit")), QStringLiteral("50"));
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("cleared_at")), QStringLiteral("2020-01-01T00:00:00Z"));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}}));
    const auto refusal = messageSourceFailure<BackendHttpException>(source.fetchPage(roomId, std::nullopt));
    EXPECT_EQ(refusal.operation(), QStringLiteral("fetchPage"));
    EXPECT_EQ(refusal.status(), 403);

    // A page read on the pool fails back on the caller as the format error it is.
    for (const QByteArray& body : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"messages": 5})")}) {
        SCOPED_TRACE(body.toStdString());
        backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages"), {200, {}, body});
        EXPECT_NO_THROW(messageSourceFailure<JsonFormatError>(source.fetchPage(roomId, std::nullopt)));
    }
}

// `count` message rows of one room as the server writes them.
Json backendMessageSourceRows(const QString& roomId, int count)
{
    Json rows = Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back(Json{{"id", "m-" + std::to_string(i)},
                            {"room_id", roomId.toStdString()},
                            {"sender_id", "u-1"},
                            {"content", "A line of an answer that is long enough to matter " + std::to_string(i)},
                            {"message_type", "text"},
                            {"seq_id", i + 1},
                            {"created_at", "2026-01-02T03:04:05Z"}});
    return rows;
}

// Large chat answers are read without holding the main thread: the longest stretch the event
// loop went without turning stays well under what parsing the answer there takes.
TEST_F(BackendMessageSourceTest, LargeChatAnswersKeepTheMainThreadTurning)
{
    BackendMessageSource source(options());
    struct Route
    {
        const char* name;
        QByteArray method;
        QString path;
        Json fields;
        std::function<QCoro::Task<int>()> call; // what the caller got: a count of rows or ids
    };
    const QList<Route> routes = {
        {"message page", "GET", QStringLiteral("/api/v1/chat/messages"), Json{{"messages", Json::array()}},
         [&]() -> QCoro::Task<int> { co_return int((co_await source.fetchPage(roomId, std::nullopt)).size()); }},
        {"member level", "PUT", QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/members/") + bob.userId
             + QStringLiteral("/level"),
         Json{{"admin_ids", Json::array({alice.userId.toStdString()})}},
         [&]() -> QCoro::Task<int> {
             co_return int((co_await chat.setRoomMemberLevel(roomId, bob.userId, QStringLiteral("member"))).size());
         }},
        {"link check", "POST", QStringLiteral("/api/v1/chat/send"), Json::object(),
         [&]() -> QCoro::Task<int> { co_return int((co_await chat.checkUnreadableLinks(roomId, QStringLiteral("hi"))).size()); }},
        // The catch-up reads after a reconnect: each room's rows, in one answer for many rooms,
        // mapped into messages as well as parsed.
        {"since batch", "POST", QStringLiteral("/api/v1/chat/since"),
         Json{{"rooms", {{roomId.toStdString(), {{"messages", backendMessageSourceRows(roomId, 6000)}}}}}},
         [&]() -> QCoro::Task<int> {
             ChatService::RoomSeqList cursors{{roomId, 0}};
             const auto rooms = co_await chat.getMessagesSinceBatch(std::move(cursors));
             co_return rooms ? int(rooms->size()) : -1;
         }},
        {"newest batch", "POST", QStringLiteral("/api/v1/chat/messages/batch"),
         Json{{"rooms", {{roomId.toStdString(), backendMessageSourceRows(roomId, 6000)}}}},
         [&]() -> QCoro::Task<int> {
             ChatService::RoomClearedAtList clearedAt{{roomId, std::nullopt}};
             const auto rooms = co_await chat.getNewestMessagesBatch(std::move(clearedAt));
             co_return rooms ? int(rooms->size()) : -1;
         }},
    };
    const QList<int> expected = {0, 1, 0, 1, 1};
    for (qsizetype i = 0; i < routes.size(); ++i) {
        const Route& route = routes[i];
        SCOPED_TRACE(route.name);
        const test::SlowAnswer big = test::answerSlowToParse(route.fields);
        backend->overrideRoute(route.method, route.path, {200, {}, big.text});
        const qint64 bound = big.parseOnMainMs / 2;
        const test::WatchedCall<int> watched = test::watchMainThreadUnder(route.name, big, bound, route.call);
        EXPECT_EQ(watched.result, expected[i]);
        EXPECT_LT(watched.longestGapMs, bound);
    }
}

TEST(BackendMessageSourceTexts, RefusalSentencesAndBoundedErrors)
{
    struct Case
    {
        int status;
        QString body;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {403, QStringLiteral(R"({"detail":"You were removed from this room"})"), QStringLiteral("You were removed from this room")},
        {403, QStringLiteral(R"({"detail":""})"), std::nullopt},
        {403, QStringLiteral(R"({"detail":{"code":"x"}})"), std::nullopt},
        {403, QStringLiteral("<html>Forbidden</html>"), std::nullopt},
        {500, QStringLiteral(R"({"detail":"down"})"), std::nullopt},
    };
    for (const Case& c : cases) {
        const BackendHttpException error(QStringLiteral("send"), c.status, c.body);
        EXPECT_EQ(BackendMessageSource::sendRefusalText(error), c.expected) << c.body.toStdString();
        EXPECT_EQ(BackendMessageSource::sendRefusalText(std::make_exception_ptr(error)), c.expected);
    }
    EXPECT_EQ(BackendMessageSource::sendRefusalText(std::make_exception_ptr(SendWithheldException())), std::nullopt);

    const QString long501(501, QLatin1Char('x'));
    const QString bounded = BackendMessageSource::boundedErrorString(
        std::make_exception_ptr(std::runtime_error(long501.toStdString())));
    EXPECT_EQ(bounded, QString(500, QLatin1Char('x')));
    EXPECT_EQ(BackendMessageSource::boundedErrorString(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
}

// Over the hosted session's tokens the send refreshes one that is about to
// expire before it goes out.
TEST(BackendMessageSourceSession, AnExpiringTokenIsRefreshedBeforeTheSend)
{
    test::FakeClock clock;
    test::DevBackendFixture backend;
    const auto account = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("R"), QString(), account.userId,
                                             {account.userId});
    test::MemorySessionStore store;
    HostedAuthClient::Options authOptions;
    authOptions.projectUrl = backend.baseUrl();
    authOptions.anonKey = backend.anonKey();
    authOptions.store = &store;
    HostedAuthClient client(authOptions);
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    test::waitForTask(client.signInWithPassword(account.email, account.password));
    const QString oldToken = client.currentSession()->accessToken;
    clock.setWallClock(Instant::fromSeconds(*client.currentSession()->expiresAt - 30));

    test::ScratchChatDatabase chatDatabase;
    ChatService chat(ChatServiceOptions{{}, {}, [&] { return std::optional<QString>(account.userId); }, &HttpTransport::instance(), 0, chatDatabase.get()});
    BackendMessageSourceOptions options;
    options.tokenSource = [&client] { return getValidAccessToken(client); };
    options.transport = &HttpTransport::instance();
    options.gatewayClient = [] { return nullptr; };
    options.chat = &chat;
    BackendMessageSource source(options);
    ChatMessage m;
    m.id = QStringLiteral("c-fresh");
    m.roomId = room;
    m.content = QStringLiteral("hi");
    m.createdAt = clock.now();
    SendPermit permit;
    permit.ownerUserId = account.userId;
    permit.maySend = [] { return true; };
    permit.isRefused = [] { return false; };
    test::waitForTask(source.send(m, permit));

    const auto sends = backend->requestsTo(QStringLiteral("/api/v1/chat/send"));
    ASSERT_EQ(sends.size(), 1);
    EXPECT_NE(QString::fromUtf8(sends[0].bearerToken()), oldToken);
    EXPECT_EQ(QString::fromUtf8(sends[0].bearerToken()), client.currentSession()->accessToken);

    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

// A source ends with its room while a call waits. Each step after the wait would read the source:
// a send not yet out stays unsent, an answered send reports no mention seating through the chat
// service, and a read whose token arrives late asks nothing.
TEST_F(BackendMessageSourceTest, ASourceThatEndsWhileACallWaitsDoesNothingMore)
{
    const auto carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    backend->addTeamMember(teamId, carol.userId, QStringLiteral("member"));
    QSignalSpy seating(&chat, &ChatService::mentionSeatingOutcome);

    // The pre-send check answers after the source ended.
    auto source = std::make_unique<BackendMessageSource>(options());
    Completer<bool> check;
    bool asked = false;
    SendPermit checked = permit();
    checked.preSendCheck = [check, &asked] {
        asked = true;
        return check.task();
    };
    auto unsent = source->send(message(QStringLiteral("c-late-check")), checked);
    ASSERT_TRUE(test::pumpUntil([&] { return asked; }));
    source.reset();
    check.complete(true);
    messageSourceFailure<NotSignedInException>(std::move(unsent));
    EXPECT_TRUE(httpSends().isEmpty()) << "a send went out for a source that is gone";

    // The backend's answer arrives after the source ended: the message is stored, nothing is reported.
    source = std::make_unique<BackendMessageSource>(options());
    ChatMessage mentioning = message(QStringLiteral("c-late-answer"));
    mentioning.mentions = {MessageMention(carol.userId, QStringLiteral("Carol"), 0, 6)};
    backend->holdAnswers("POST", QStringLiteral("/api/v1/chat/send"));
    auto answered = source->send(mentioning, permit());
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));
    source.reset();
    backend->stopHolding();
    const ChatMessage sent = test::waitForTask(std::move(answered));
    EXPECT_EQ(sent.status, MessageStatus::sent);
    EXPECT_EQ(httpSends().size(), 1);
    EXPECT_TRUE(seating.isEmpty()) << "the seating was reported through a source that is gone";

    // A read whose token comes after the source ended asks nothing.
    Completer<std::optional<QString>> late;
    BackendMessageSourceOptions lateToken = options();
    lateToken.tokenSource = [late] { return late.task(); };
    source = std::make_unique<BackendMessageSource>(lateToken);
    auto reading = source->fetchRange(roomId, 1, 5, std::nullopt);
    source.reset();
    late.complete(token);
    messageSourceFailure<BackendApiException>(std::move(reading));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/since"), "GET").isEmpty());
}

// A page answered after the session ended (the source and its chat service with it) goes to no
// one: nothing of the ended chat service is read.
TEST_F(BackendMessageSourceTest, APageAnsweredAfterItsSessionEndedReadsNothingOfTheEndedService)
{
    auto ending = std::make_unique<ChatService>(ChatServiceOptions{
        [this] { return token; },
        [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
        [this] { return std::optional<QString>(alice.userId); }, &HttpTransport::instance(), 0, chatDatabase.get()});
    BackendMessageSourceOptions own = options();
    own.chat = ending.get();
    auto source = std::make_unique<BackendMessageSource>(own);
    backend->holdAnswers("GET", QStringLiteral("/api/v1/chat/since"));
    auto reading = source->fetchRange(roomId, 1, 5, std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));
    source.reset();
    ending.reset();
    backend->stopHolding();
    messageSourceFailure<BackendApiException>(std::move(reading));
}

} // namespace
} // namespace tolvik
