#include "support/pump_until.h"
#include "services/gateway/gateway_client.h"
#include "services/gateway/gateway_protocol.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include "gateway.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>

#include <functional>
#include <vector>

namespace tolvik {
namespace {

class MemoryCursorStore final : public GatewayCursorStore
{
public:
    std::optional<QString> read() override { return value; }
    void write(const QString& cursor) override { value = cursor; }
    void clear() override { value.reset(); }
    std::optional<QString> value;
};

// Socket I/O needs the event loop; FakeClock only drives timers.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task), 3000);
    } catch (const GatewaySendException& error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

devbackend::DevBackendSettings quietSettings()
{
    auto settings = test::DevBackendFixture::testSettings();
    // The stand-in pings on the scheduler; keep it quiet unless a test wants frames.
    settings.heartbeatSeconds = 100000;
    return settings;
}

class GatewayClientTest : public ::testing::Test
{
protected:
    GatewayClientTest()
    {
        account = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        store = std::make_shared<MemoryCursorStore>();
    }

    // `jitter` picks the wait out of each cap; by default the longest.
    GatewayClient& makeClient(std::optional<QString> url = {}, std::function<qint64(qint64)> jitter = {})
    {
        GatewayClientOptions options;
        options.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> {
            ++tokenRequests;
            // An explicit copy: GCC 12 moves a member named in co_return.
            const std::optional<QString> copy = token;
            co_return copy;
        };
        options.refreshedTokenSource = [this]() -> QCoro::Task<std::optional<QString>> {
            ++refreshes;
            const std::optional<QString> copy = token;
            co_return copy;
        };
        options.randomDelayMs = [this, jitter](qint64 cap) {
            caps.push_back(cap);
            return jitter ? jitter(cap) : cap;
        };
        if (answers)
            options.reachable = [this]() -> QCoro::Task<bool> {
                ++probes;
                const bool copy = *answers;
                co_return copy;
            };
        client = std::make_unique<GatewayClient>(url.value_or(backend.baseUrl().toString()), store, options);
        QObject::connect(client.get(), &GatewayClient::messages, [this](const GatewayMessage& m) { received.push_back(m); });
        QObject::connect(client.get(), &GatewayClient::denied, [this](const GatewayDenial& d) { denials.push_back(d); });
        return *client;
    }

    void connectAndSettle()
    {
        test::waitForTask(client->connect());
        ASSERT_EQ(client->status(), GatewayStatus::open);
        // Settle "ready", the replay and "resume.done".
        ASSERT_TRUE(test::pumpUntil([&] { return client->maxStreams().has_value() && !framesOf("resume").empty(); }));
        test::pumpUntil([] { return false; }, 50);
    }

    std::vector<Json> framesOf(const char* op)
    {
        std::vector<Json> out;
        for (const auto& [user, frame] : backend->gateway().receivedFrames()) {
            if (user == account.userId && frame.value("op", std::string()) == op)
                out.push_back(frame);
        }
        return out;
    }

    std::vector<std::string> opsSent()
    {
        std::vector<std::string> out;
        for (const auto& [user, frame] : backend->gateway().receivedFrames())
            out.push_back(frame.value("op", std::string()));
        return out;
    }

    // Writes a marker frame and waits for it: every frame written before it has arrived.
    void syncWithServer()
    {
        const auto before = framesOf("typing").size();
        client->typing(QStringLiteral("marker"), false);
        ASSERT_TRUE(test::pumpUntil([&] { return framesOf("typing").size() > before; }));
    }

    void push(const char* json) { backend->gateway().pushFrame(account.userId, Json::parse(json)); }

    test::FakeClock clock;
    test::DevBackendFixture backend{quietSettings()};
    test::DevBackendAccount account;
    std::shared_ptr<MemoryCursorStore> store;
    std::optional<QString> token;
    int tokenRequests = 0;
    int refreshes = 0;
    std::vector<qint64> caps;
    // What the connection probe finds, when the test answers it.
    std::optional<bool> answers;
    int probes = 0;
    std::vector<GatewayMessage> received;
    std::vector<GatewayDenial> denials;
    std::unique_ptr<GatewayClient> client;
};

TEST_F(GatewayClientTest, OpensWithTheBearerProtocolThenResumesAndSubscribes)
{
    token = account.accessToken;
    makeClient();
    client->subscribe({QStringLiteral("user:%1:inbox").arg(account.userId), QStringLiteral("system:ai_cap")});
    connectAndSettle();

    const auto upgrades = backend->requestsTo(QStringLiteral("/ws/v1/stream"));
    ASSERT_EQ(upgrades.size(), 1);
    EXPECT_EQ(upgrades.front().header("Sec-WebSocket-Protocol"), "bearer, " + account.accessToken.toUtf8());
    EXPECT_TRUE(upgrades.front().query.isEmpty());

    const auto ops = opsSent();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0], "resume");
    EXPECT_EQ(ops[1], "sub");
    EXPECT_EQ(framesOf("resume").front(), Json::parse(R"({"op":"resume","cursor":"0-0"})"));
    EXPECT_EQ(framesOf("sub").front()["topics"],
              Json::array({QStringLiteral("user:%1:inbox").arg(account.userId).toStdString(), "system:ai_cap"}));
    EXPECT_FALSE(framesOf("sub").front().contains("params"));
    EXPECT_EQ(client->maxStreams(), 4);
}

TEST_F(GatewayClientTest, PlainSocketToARemoteHostNeverOpens)
{
    token = account.accessToken;
    makeClient(QStringLiteral("http://example.invalid"));
    std::vector<GatewayStatus> statuses;
    QObject::connect(client.get(), &GatewayClient::statuses, [&](GatewayStatus s) { statuses.push_back(s); });
    test::waitForTask(client->connect());
    EXPECT_EQ(client->status(), GatewayStatus::closed);
    clock.advanceMs(60000);
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(client->status(), GatewayStatus::closed);
    EXPECT_TRUE(caps.empty()) << "no retry is scheduled";
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/ws/v1/stream")).isEmpty());
    EXPECT_EQ(statuses, (std::vector<GatewayStatus>{GatewayStatus::connecting, GatewayStatus::closed}));
}

TEST_F(GatewayClientTest, InboxEntriesAreDeliveredOnceAndTheCursorOnlyMovesForward)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    const QString inbox = QStringLiteral("user:%1:inbox").arg(account.userId);
    const auto entry = [&](const char* id) {
        return Json{{"op", "msg"}, {"topic", inbox.toStdString()}, {"data", {{"inbox_id", id}, {"type", "chat.message"}}}};
    };
    backend->gateway().pushFrame(account.userId, entry("1700000000000-9"));
    backend->gateway().pushFrame(account.userId, entry("1700000000000-9"));
    backend->gateway().pushFrame(account.userId, entry("1700000000000-10"));
    backend->gateway().pushFrame(account.userId, entry("1699999999999-500"));
    push(R"({"op":"msg","topic":"system:ai_cap","data":{"type":"x"}})");
    push(R"({"op":"msg","topic":"system:ai_cap","data":{"type":"x"}})");
    ASSERT_TRUE(test::pumpUntil([&] { return received.size() >= 5; }));
    test::pumpUntil([] { return false; }, 50);

    std::vector<QString> ids;
    for (const auto& m : received)
        ids.push_back(m.data.value("inbox_id", std::string()).c_str());
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("1700000000000-9"), QStringLiteral("1700000000000-10"),
                                         QStringLiteral("1699999999999-500"), QString(), QString()}))
        << "a repeated inbox id is dropped; messages without one are never de-duplicated";
    EXPECT_EQ(received.front().topic, inbox);
    EXPECT_EQ(client->cursor(), QStringLiteral("1700000000000-10"));
    EXPECT_EQ(store->value, QStringLiteral("1700000000000-10"));

    // The next socket resumes from the stored cursor.
    backend->gateway().closeSockets(account.userId, 1001, QStringLiteral("restart"));
    ASSERT_TRUE(test::pumpUntil([&] { return client->status() == GatewayStatus::reconnecting; }));
    clock.advanceMs(500);
    ASSERT_TRUE(test::pumpUntil([&] { return framesOf("resume").size() == 2; }));
    EXPECT_EQ(framesOf("resume").back()["cursor"], "1700000000000-10");

    // A fresh client starts from what its store holds.
    store->value = QStringLiteral("1700000000005-1");
    makeClient();
    test::waitForTask(client->connect());
    ASSERT_TRUE(test::pumpUntil([&] { return framesOf("resume").size() == 3; }));
    EXPECT_EQ(framesOf("resume").back()["cursor"], "1700000000005-1");
}

TEST_F(GatewayClientTest, ReplayedMessagesAreMarkedUntilResumeDone)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    // Messages before "resume.done" count as replay; malformed data is dropped.
    push(R"({"op":"msg","topic":"t","data":{"inbox_id":"5-1"}})");
    push(R"({"op":"msg","topic":"t","data":[1]})");
    push(R"({"op":"msg","data":null})");
    push(R"({"op":"nonsense"})");
    push(R"([1,2])");
    ASSERT_TRUE(test::pumpUntil([&] { return received.size() >= 2; }));
    EXPECT_EQ(received[1].topic, QString());
    EXPECT_EQ(received[1].data, Json::object());
    for (const auto& m : received)
        EXPECT_FALSE(m.duringResume) << "the stand-in ends its replay at once";
}

TEST_F(GatewayClientTest, SilenceOfTwoAndAHalfHeartbeatsClosesWith4900)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    push(R"({"op":"ready","heartbeat_seconds":12.5,"max_streams":0})");
    ASSERT_TRUE(test::pumpUntil([&] { return client->heartbeatSeconds() == 12.5; }));
    EXPECT_EQ(client->maxStreams(), 4);

    clock.advanceMs(31249);
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(client->status(), GatewayStatus::open);
    clock.advanceMs(43750 - 31249);
    EXPECT_EQ(client->status(), GatewayStatus::reconnecting);
    EXPECT_EQ(client->lastCloseCode(), kGatewayCloseSilent);
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_EQ(caps.front(), 500);
}

TEST_F(GatewayClientTest, AHeartbeatOutOfBoundsIsClampedSoSilenceIsStillNoticed)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    // Once a period the watchdog's timer could not hold: a dead socket was never noticed.
    push(R"({"op":"ready","heartbeat_seconds":5e10})");
    ASSERT_TRUE(test::pumpUntil([&] { return client->heartbeatSeconds() == 300; }));
    // Then silence: every frame already sent has arrived.
    test::pumpUntil([] { return false; }, 50);
    clock.advanceMs(749000);
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(client->status(), GatewayStatus::open);
    clock.advanceMs(1000);
    EXPECT_EQ(client->status(), GatewayStatus::reconnecting);
    EXPECT_EQ(client->lastCloseCode(), kGatewayCloseSilent);
}

TEST_F(GatewayClientTest, ATinyOrBrokenHeartbeatDoesNotReconnectWithoutPause)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    push(R"({"op":"ready","heartbeat_seconds":1e-6})");
    ASSERT_TRUE(test::pumpUntil([&] { return client->heartbeatSeconds() == 5; }));
    clock.advanceMs(12000);
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(client->status(), GatewayStatus::open);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/ws/v1/stream")).size(), 1);
    // Not a number: the period stays as it was.
    push(R"({"op":"ready","heartbeat_seconds":"NaN"})");
    syncWithServer();
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(client->heartbeatSeconds(), 5);
}

TEST_F(GatewayClientTest, AFrameResetsTheSilenceClockAndWakeLeavesALivelySocketAlone)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    push(R"({"op":"ready","heartbeat_seconds":10})");
    ASSERT_TRUE(test::pumpUntil([&] { return client->heartbeatSeconds() == 10; }));
    clock.advanceMs(20000);
    push(R"({"op":"ping"})");
    ASSERT_TRUE(test::pumpUntil([&] { return !framesOf("pong").empty(); }));
    client->wake();
    clock.advanceMs(20000); // 40 s since ready, 20 s since the ping
    EXPECT_EQ(client->status(), GatewayStatus::open);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/ws/v1/stream")).size(), 1);
    clock.advanceMs(10000);
    EXPECT_EQ(client->lastCloseCode(), kGatewayCloseSilent);
}

TEST_F(GatewayClientTest, SendsShareOnePendingFrameAndFailWithoutAnAck)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    backend->gateway().setAcknowledgeSends(false);

    const Json body{{"id", "m1"}, {"room_id", "r1"}, {"content", "hi"}};
    auto first = client->send(body, account.userId, QStringLiteral("m1"));
    auto second = client->send(body, account.userId);
    syncWithServer();
    ASSERT_EQ(framesOf("send").size(), 1u);
    EXPECT_EQ(framesOf("send").front()["idempotency_key"], "m1");
    EXPECT_EQ(framesOf("send").front()["data"], body);

    push(R"({"op":"ack","id":"m1","seq":42,"room_id":"r1"})");
    const auto a = test::waitForTask(std::move(first));
    const auto b = test::waitForTask(std::move(second));
    EXPECT_EQ(a.id, QStringLiteral("m1"));
    EXPECT_EQ(a.seq, 42);
    EXPECT_EQ(b.seq, 42);
    EXPECT_EQ(a.ack["room_id"], "r1");

    auto late = client->send(Json{{"id", "m2"}}, account.userId);
    auto lateTwin = client->send(Json{{"id", "m2"}}, account.userId);
    clock.advanceMs(14999);
    test::pumpUntil([] { return false; }, 20);
    clock.advanceMs(1);
    EXPECT_EQ(failureOf(std::move(late)), QStringLiteral("gateway did not acknowledge the send"));
    EXPECT_EQ(failureOf(std::move(lateTwin)), QStringLiteral("gateway did not acknowledge the send"));
    // An ack after the time-out changes nothing, and the id can be sent again.
    push(R"({"op":"ack","id":"m2"})");
    syncWithServer();
    auto again = client->send(Json{{"id", "m2"}}, account.userId);
    syncWithServer();
    EXPECT_EQ(framesOf("send").size(), 3u);
    push(R"({"op":"err","id":"m2","code":"rate_limited"})");
    EXPECT_EQ(failureOf(std::move(again)), QStringLiteral("rate_limited"));

    auto bare = client->send(Json{{"id", "m3"}}, account.userId);
    push(R"({"op":"err","id":"m3"})");
    EXPECT_EQ(failureOf(std::move(bare)), QStringLiteral("send failed"));
}

TEST_F(GatewayClientTest, SendsThatCannotGoOutFailAtOnceAndWriteNothing)
{
    token = account.accessToken;
    makeClient();
    EXPECT_EQ(failureOf(client->send(Json{{"id", "m1"}}, account.userId)), QStringLiteral("gateway is not connected"));
    EXPECT_EQ(failureOf(client->receipt(QStringLiteral("r1"), QStringLiteral("read"))),
              QStringLiteral("gateway is not connected"));
    connectAndSettle();
    EXPECT_EQ(failureOf(client->send(Json{{"id", "m1"}}, QStringLiteral("someone-else"))),
              QStringLiteral("the socket belongs to another account"));
    EXPECT_EQ(failureOf(client->send(Json{{"id", "m1"}}, std::nullopt)),
              QStringLiteral("the socket belongs to another account"));
    for (const char* body : {R"({})", R"({"id":""})", R"({"id":7})"})
        EXPECT_EQ(failureOf(client->send(Json::parse(body), account.userId)),
                  QStringLiteral("send requires a client-generated id"))
            << body;
    syncWithServer();
    EXPECT_TRUE(framesOf("send").empty());
}

TEST_F(GatewayClientTest, ReceiptsCountUpAndWaitTwoSeconds)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    backend->gateway().setAcknowledgeReceipts(false);
    auto first = client->receipt(QStringLiteral("room-1"), QStringLiteral("read"),
                                 {std::nullopt, QStringLiteral("gateway"), Instant::fromSeconds(1714557600)});
    auto second = client->receipt(QStringLiteral("room-1"), QStringLiteral("delivered"), {account.userId, {}, {}});
    auto third = client->receipt(QStringLiteral("room-2"), QStringLiteral("read"));
    EXPECT_EQ(failureOf(client->receipt(QStringLiteral("room-1"), QStringLiteral("read"), {QStringLiteral("other"), {}, {}})),
              QStringLiteral("the socket belongs to another account"));
    syncWithServer();
    const auto sent = framesOf("receipt");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["id"], "r1");
    EXPECT_EQ(sent[1]["id"], "r2");
    EXPECT_EQ(sent[2]["id"], "r3");
    EXPECT_EQ(sent[0]["data"]["room_id"], "room-1");
    EXPECT_EQ(sent[0]["data"]["kind"], "read");
    EXPECT_EQ(sent[0]["data"]["delivered_via"], "gateway");
    EXPECT_TRUE(sent[0]["data"]["read_at"].get<std::string>().starts_with("2024-05-01T10:00:00")) << sent[0].dump();
    EXPECT_EQ(sent[1]["data"], Json::parse(R"({"room_id":"room-1","kind":"delivered"})"));

    push(R"({"op":"receipt.ack","id":"r1"})");
    push(R"({"op":"err","id":"r2","message":"room is gone","code":"not_found"})");
    EXPECT_NO_THROW(test::waitForTask(std::move(first), 3000));
    EXPECT_EQ(failureOf(std::move(second)), QStringLiteral("room is gone"));
    clock.advanceMs(2000);
    EXPECT_EQ(failureOf(std::move(third)), QStringLiteral("gateway did not acknowledge the receipt"));
}

TEST_F(GatewayClientTest, TopicChangesAreBatchedPerTurn)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    const auto topicFrames = [&] {
        std::vector<Json> out;
        for (const auto& [user, frame] : backend->gateway().receivedFrames()) {
            const auto op = frame.value("op", std::string());
            if (op == "sub" || op == "unsub")
                out.push_back(frame);
        }
        return out;
    };

    // A burst of changes: one "sub", duplicates and a topic added and dropped at once send nothing.
    client->subscribe({QStringLiteral("a"), QStringLiteral("b")});
    client->subscribe({QStringLiteral("a")});
    client->subscribe({QStringLiteral("c")});
    client->unsubscribe({QStringLiteral("c")});
    ASSERT_TRUE(test::pumpUntil([&] { return topicFrames().size() == 1; }));
    syncWithServer();
    ASSERT_EQ(topicFrames().size(), 1u);
    EXPECT_EQ(topicFrames()[0], Json::parse(R"({"op":"sub","topics":["a","b"]})"));

    // Dropped and taken back in one turn: the server still has it, nothing goes out...
    client->unsubscribe({QStringLiteral("a")});
    client->subscribe({QStringLiteral("a")});
    syncWithServer();
    EXPECT_EQ(topicFrames().size(), 1u);
    // ...unless a parameter builder came with it.
    client->unsubscribe({QStringLiteral("a")});
    client->subscribe({QStringLiteral("a")}, [] { return Json{{"since", 5}}; });
    client->unsubscribe({QStringLiteral("b")});
    syncWithServer();
    ASSERT_EQ(topicFrames().size(), 3u);
    EXPECT_EQ(topicFrames()[1], Json::parse(R"({"op":"unsub","topics":["b"]})"));
    EXPECT_EQ(topicFrames()[2], Json::parse(R"({"op":"sub","topics":["a"],"params":{"a":{"since":5}}})"));
    EXPECT_EQ(client->wantedTopics(), QStringList{QStringLiteral("a")});

    // The server's refusals and revocations.
    push(R"({"op":"subscribed","topics":["a"],"denied":[],"busy":["a"]})");
    push(R"({"op":"subscribed","denied":["x","y"],"busy":["y","z"]})");
    push(R"({"op":"unsubscribed","topics":["a"]})");
    ASSERT_TRUE(test::pumpUntil([&] { return denials.size() == 2; }));
    EXPECT_EQ(denials[0].topics, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(denials[0].busy, (QSet<QString>{QStringLiteral("y"), QStringLiteral("z")}));
    EXPECT_FALSE(denials[0].revoked);
    EXPECT_EQ(denials[1].topics, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(denials[1].revoked);
    EXPECT_TRUE(client->wantedTopics().isEmpty());
}

TEST_F(GatewayClientTest, ChangesWhileClosedWaitForTheNextOpening)
{
    token = account.accessToken;
    makeClient();
    client->subscribe({QStringLiteral("a")}, [] { return Json{{"k", 1}}; });
    client->subscribe({QStringLiteral("b")}, [] { return Json::object(); });
    test::pumpUntil([] { return false; }, 20);
    connectAndSettle();
    ASSERT_EQ(framesOf("sub").size(), 1u);
    EXPECT_EQ(framesOf("sub")[0], Json::parse(R"({"op":"sub","topics":["a","b"],"params":{"a":{"k":1}}})"));
    // Presence, typing and stream frames go out only while open.
    client->presence(QStringLiteral("room-1"), QStringLiteral("dev-1"), std::nullopt, true, false, false);
    EXPECT_TRUE(client->stream(QStringLiteral("execution:e1:live"), Json{{"x", 1}}));
    syncWithServer();
    ASSERT_EQ(framesOf("presence").size(), 1u);
    EXPECT_EQ(framesOf("presence")[0]["data"],
              Json::parse(R"({"device_id":"dev-1","platform":"macos","active_chat_id":"room-1","foreground":true,"in_call":false,"idle":false,"document_id":null})"));
    test::waitForTask(client->close());
    EXPECT_FALSE(client->stream(QStringLiteral("execution:e1:live"), Json::object()));
}

TEST_F(GatewayClientTest, ReconnectWaitsGrowAfterPolicyClosesAndResetOnSuccess)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    std::vector<GatewayStatus> statuses;
    QObject::connect(client.get(), &GatewayClient::statuses, [&](GatewayStatus s) { statuses.push_back(s); });
    backend->gateway().setAcknowledgeSends(false);
    auto pending = client->send(Json{{"id", "m1"}}, account.userId);
    syncWithServer();

    // 4004 from the server: the next wait is capped at 4 s, and pending sends fail at once.
    backend->gateway().closeSockets(account.userId, 4004, QStringLiteral("bad token"));
    ASSERT_TRUE(test::pumpUntil([&] { return caps.size() == 1; }));
    EXPECT_EQ(caps.back(), 4000);
    EXPECT_EQ(client->lastCloseCode(), 4004);
    EXPECT_EQ(failureOf(std::move(pending)), QStringLiteral("gateway closed (4004)"));
    // A refused token asks the session's refresh at once: an ended session is known as ended.
    EXPECT_EQ(refreshes, 1);

    // That try fails (no token): the cap doubles.
    token.reset();
    clock.advanceMs(4000);
    ASSERT_TRUE(test::pumpUntil([&] { return caps.size() == 2; }));
    EXPECT_EQ(caps.back(), 8000);

    // wake runs the pending retry at once and starts counting again.
    token = account.accessToken;
    client->wake();
    ASSERT_TRUE(test::pumpUntil([&] { return client->status() == GatewayStatus::open; }));
    EXPECT_EQ(caps.size(), 2u);

    // The count starts again once the connection has lasted 30 s.
    clock.advanceMs(30000);
    backend->gateway().closeSockets(account.userId, 1001, QStringLiteral("going away"));
    ASSERT_TRUE(test::pumpUntil([&] { return caps.size() == 3; }));
    EXPECT_EQ(caps.back(), 500);
    EXPECT_EQ(statuses, (std::vector<GatewayStatus>{GatewayStatus::reconnecting, GatewayStatus::connecting,
                                                    GatewayStatus::open, GatewayStatus::reconnecting}));
    // Other closes leave the token alone.
    EXPECT_EQ(refreshes, 1);

    // Many failures in a row never wait more than 30 s.
    token.reset();
    for (int i = 0; i < 20; ++i)
        clock.advanceMs(30000);
    ASSERT_TRUE(test::pumpUntil([&] { return caps.size() >= 20; }));
    EXPECT_EQ(caps.back(), 30000);
}

// The stand-in gone for 15 s: the tries during the drop come every few seconds, so the socket
// is open again within 3 s of its return; only a drop past a minute waits longer.
TEST_F(GatewayClientTest, AShortOutageIsTriedAgainWithinSeconds)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    token.reset(); // every try fails while the outage lasts
    backend->gateway().closeSockets(account.userId, 1001, QStringLiteral("going away"));
    ASSERT_TRUE(test::pumpUntil([&] { return caps.size() == 1; }));
    qint64 waited = 0;
    while (waited < 15000) {
        const std::size_t tries = caps.size();
        clock.advanceMs(caps.back());
        waited += caps.back();
        ASSERT_TRUE(test::pumpUntil([&] { return caps.size() > tries; }));
    }
    for (const qint64 cap : caps)
        EXPECT_LE(cap, 2500);

    // Back: the next try, at most 2.5 s later, opens.
    token = account.accessToken;
    clock.advanceMs(caps.back());
    ASSERT_TRUE(test::pumpUntil([&] { return client->status() == GatewayStatus::open; }));

    // A drop that lasts past a minute grows the waits again, to at most 30 s.
    token.reset();
    caps.clear();
    backend->gateway().closeSockets(account.userId, 1001, QStringLiteral("going away"));
    ASSERT_TRUE(test::pumpUntil([&] { return caps.size() == 1; }));
    waited = 0;
    while (waited < 120000) {
        const std::size_t tries = caps.size();
        clock.advanceMs(caps.back());
        waited += caps.back();
        ASSERT_TRUE(test::pumpUntil([&] { return caps.size() > tries; }));
    }
    EXPECT_GT(caps.back(), 2500);
    EXPECT_LE(caps.back(), 30000);
}

// A server that ends every connection as soon as it opens (a frame over the limit after
// "ready", a close mid-frame): the waits keep growing across those connections, so the second
// minute sees a few tries, not a storm.
TEST_F(GatewayClientTest, ConnectionsThatEndAtOnceDoNotResetTheBackOff)
{
    token = account.accessToken;
    // A third of each cap: the short side of the jitter.
    makeClient(std::nullopt, [](qint64 cap) { return cap / 3; });
    std::vector<qint64> opensAtMs;
    qint64 nowMs = 0;
    QObject::connect(client.get(), &GatewayClient::statuses, [&](GatewayStatus s) {
        if (s == GatewayStatus::open)
            opensAtMs.push_back(nowMs);
    });
    test::waitForTask(client->connect());
    ASSERT_EQ(client->status(), GatewayStatus::open);

    while (nowMs < 120000) {
        const std::size_t opens = opensAtMs.size();
        const int triesBefore = tokenRequests;
        backend->gateway().closeSockets(account.userId, 1001, QStringLiteral("going away"));
        ASSERT_TRUE(test::pumpUntil([&] { return client->status() == GatewayStatus::reconnecting; }));
        // Time passes in quarter seconds until the client tries again.
        while (tokenRequests == triesBefore && nowMs < 180000) {
            clock.advanceMs(250);
            nowMs += 250;
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(test::pumpUntil([&] { return opensAtMs.size() > opens; })) << "at " << nowMs << " ms";
    }
    const auto inSecondMinute = std::count_if(opensAtMs.begin(), opensAtMs.end(),
                                              [](qint64 at) { return at >= 60000 && at < 120000; });
    EXPECT_LE(inSecondMinute, 6) << opensAtMs.size() << " connections in all";
    EXPECT_GE(inSecondMinute, 1);
}

// The probe's socket answers from inside its own signal: it goes only once that is over (under
// valgrind: nothing read after it was freed), for a port that takes the connection and for one
// that refuses it.
TEST_F(GatewayClientTest, TheConnectionProbeAnswersForAnOpenAndAClosedPort)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusing = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const struct
    {
        QString url;
        bool answers;
    } cases[] = {{backend.baseUrl().toString(), true}, {refusing, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(test::waitForTask(gatewayPortAnswers(c.url)), c.answers) << c.url.toStdString();
        // The socket's own deferred deletion runs here.
        test::drainEvents(5);
    }
}

// After an outage past a minute the waits are long, yet the socket opens within a probe's period
// of the service's return; a port that answered all along (the service behind a proxy that
// takes connections) cuts no wait short.
TEST_F(GatewayClientTest, TheServiceBackAfterALongOutageIsFoundWithinAProbesPeriod)
{
    token = account.accessToken;
    answers = true;
    makeClient();
    connectAndSettle();
    token.reset();
    backend->gateway().closeSockets(account.userId, 1001, QStringLiteral("going away"));
    ASSERT_TRUE(test::pumpUntil([&] { return caps.size() == 1; }));
    qint64 waited = 0;
    while (waited < 120000) {
        const std::size_t tries = caps.size();
        clock.advanceMs(caps.back());
        waited += caps.back();
        ASSERT_TRUE(test::pumpUntil([&] { return caps.size() > tries; }));
    }
    ASSERT_GT(caps.back(), 3 * GatewayClientOptions::kProbeEveryMs);

    // The port answered all along: the wait runs its course.
    token = account.accessToken;
    const std::size_t tries = caps.size();
    clock.advanceMs(GatewayClientOptions::kProbeEveryMs);
    ASSERT_TRUE(test::pumpUntil([&] { return probes > 0; }));
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(client->status(), GatewayStatus::reconnecting);
    EXPECT_EQ(caps.size(), tries);

    // Away, then back: the next probe's answer opens the socket.
    answers = false;
    const int before = probes;
    clock.advanceMs(GatewayClientOptions::kProbeEveryMs);
    ASSERT_TRUE(test::pumpUntil([&] { return probes > before; }));
    answers = true;
    clock.advanceMs(GatewayClientOptions::kProbeEveryMs);
    ASSERT_TRUE(test::pumpUntil([&] { return client->status() == GatewayStatus::open; }));
    EXPECT_EQ(caps.size(), tries);
}

TEST_F(GatewayClientTest, CloseFailsPendingWorkAndStopsRetrying)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    backend->gateway().setAcknowledgeSends(false);
    auto pending = client->send(Json{{"id", "m1"}}, account.userId);
    syncWithServer();
    test::waitForTask(client->close());
    EXPECT_EQ(failureOf(std::move(pending)), QStringLiteral("gateway closed"));
    EXPECT_EQ(client->status(), GatewayStatus::closed);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->gateway().socketCount(account.userId) == 0; }));
    clock.advanceMs(60000);
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(client->status(), GatewayStatus::closed);
    EXPECT_TRUE(caps.empty());

    // connect() opens again.
    test::waitForTask(client->connect());
    EXPECT_EQ(client->status(), GatewayStatus::open) << client->lastCloseCode().value_or(-1) << " caps " << caps.size();
}

// A connection with no token source is nobody's (the signed-out window's): it never opens, and
// neither retries nor probes the service while the sign-in page waits.
TEST_F(GatewayClientTest, NobodysConnectionStaysIdleWithoutRetriesOrProbes)
{
    GatewayClientOptions options;
    options.randomDelayMs = [this](qint64 cap) {
        caps.push_back(cap);
        return cap;
    };
    options.reachable = [this]() -> QCoro::Task<bool> {
        ++probes;
        co_return true;
    };
    client = std::make_unique<GatewayClient>(backend.baseUrl().toString(), store, options);
    std::vector<GatewayStatus> statuses;
    QObject::connect(client.get(), &GatewayClient::statuses, [&statuses](GatewayStatus s) { statuses.push_back(s); });
    client->subscribe({QStringLiteral("inbox:")}, {});
    test::waitForTask(client->connect());
    for (int i = 0; i < 12; ++i) {
        clock.advanceMs(5000);
        test::pumpUntil([] { return false; }, 5);
    }
    EXPECT_EQ(client->status(), GatewayStatus::idle);
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(caps.empty()) << caps.size() << " retries";
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(backend->gateway().receivedFrames().empty());

    // wake() (the machine back from sleep) leaves it idle too.
    client->wake();
    test::pumpUntil([] { return false; }, 20);
    EXPECT_EQ(client->status(), GatewayStatus::idle);
    EXPECT_TRUE(caps.empty());
}

TEST_F(GatewayClientTest, LargeFramesAreReadInArrivalOrderAndOneOverTheLimitReconnects)
{
    token = account.accessToken;
    makeClient();
    connectAndSettle();
    const auto message = [](const char* id, qsizetype padding) {
        return Json{{"op", "msg"}, {"topic", "t"}, {"data", {{"id", id}, {"pad", std::string(size_t(padding), 'x')}}}};
    };
    // A large frame is parsed off the main thread; the small ones after it wait their turn.
    backend->gateway().pushFrame(account.userId, message("big", 2 * 1024 * 1024));
    backend->gateway().pushFrame(account.userId, message("small", 0));
    backend->gateway().pushFrame(account.userId, message("mid", 100 * 1024));
    backend->gateway().pushFrame(account.userId, message("last", 0));
    ASSERT_TRUE(test::pumpUntil([&] { return received.size() >= 4; }, 10000));
    std::vector<std::string> order;
    for (const auto& m : received)
        order.push_back(m.data.value("id", std::string()));
    EXPECT_EQ(order, (std::vector<std::string>{"big", "small", "mid", "last"}));
    EXPECT_EQ(client->status(), GatewayStatus::open);

    // Past the limit: the socket refuses the frame and the client opens a new one.
    received.clear();
    backend->gateway().pushFrame(account.userId, message("huge", kGatewayFrameLimitBytes + 1));
    ASSERT_TRUE(test::pumpUntil([&] { return client->status() == GatewayStatus::reconnecting; }, 10000));
    EXPECT_TRUE(received.empty());
    clock.advanceMs(500);
    ASSERT_TRUE(test::pumpUntil([&] { return framesOf("resume").size() == 2; }, 10000));
    ASSERT_TRUE(test::pumpUntil([&] { return client->status() == GatewayStatus::open; }));
}

TEST_F(GatewayClientTest, FramesOfOneReadPastTheTurnsTimeWaitForTheNextTurnsInArrivalOrder)
{
    makeClient();
    // Each message takes 3 ms of the turn: a turn has time for three of them.
    QObject::connect(client.get(), &GatewayClient::messages, [this](const GatewayMessage&) { clock.advanceMs(3); });
    const auto frame = [](int i) {
        return QStringLiteral(R"({"op":"msg","topic":"t","data":{"n":%1}})").arg(i);
    };
    const auto order = [this] {
        std::vector<int> out;
        for (const GatewayMessage& m : received)
            out.push_back(m.data.value("n", -1));
        return out;
    };
    // One socket read brings twelve frames.
    for (int i = 0; i < 12; ++i)
        client->receiveFrameForTesting(frame(i));
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2}));
    // The next turn takes the next three; a frame read meanwhile goes behind those waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    client->receiveFrameForTesting(frame(12));
    EXPECT_EQ(received.size(), 6u);
    ASSERT_TRUE(test::pumpUntil([&] { return received.size() == 13; }));
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // Frames that cost nothing are all taken in their own turn.
    received.clear();
    QObject::disconnect(client.get(), &GatewayClient::messages, nullptr, nullptr);
    QObject::connect(client.get(), &GatewayClient::messages, [this](const GatewayMessage& m) { received.push_back(m); });
    test::pumpUntil([] { return false; }, 20);
    for (int i = 0; i < 50; ++i)
        client->receiveFrameForTesting(frame(i));
    EXPECT_EQ(received.size(), 50u);
}

TEST(GatewayFrameReader, TakesObjectsUpToTheLimitInUtf8Bytes)
{
    const auto frameOf = [](qsizetype bytes, const QString& fill) {
        // {"op":"x","p":"..."} is 17 bytes around the padding.
        const qsizetype units = (bytes - 17) / fill.toUtf8().size();
        return QStringLiteral(R"({"op":"x","p":"%1"})").arg(fill.repeated(units));
    };
    EXPECT_TRUE(readGatewayFrame(frameOf(kGatewayFrameLimitBytes, QStringLiteral("a"))).has_value());
    EXPECT_FALSE(readGatewayFrame(frameOf(kGatewayFrameLimitBytes + 1, QStringLiteral("a"))).has_value());
    // Three bytes each: few enough units, too many bytes.
    const QString wide = frameOf(kGatewayFrameLimitBytes + 3, QString(QChar(0x20AC)));
    EXPECT_LT(wide.size(), kGatewayFrameLimitBytes);
    EXPECT_FALSE(readGatewayFrame(wide).has_value());
    EXPECT_TRUE(readGatewayFrame(frameOf(kGatewayFrameLimitBytes - 2, QString(QChar(0x20AC)))).has_value());
    for (const char* text : {"", "[1]", "\"op\"", "{", "null"})
        EXPECT_FALSE(readGatewayFrame(QString::fromUtf8(text)).has_value()) << text;
}

} // namespace
} // namespace tolvik
