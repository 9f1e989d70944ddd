#include "services/gateway/chat_gateway.h"

#include "services/gateway/chat_gateway_guard.h"
#include "services/gateway/gateway_catch_up.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A connection the test drives by hand; it records topic changes.
struct ChatGatewayFakeConnection final : ChatGatewayConnection
{
    struct Log
    {
        std::vector<std::pair<QString, QStringList>> topicOps; // "sub"/"unsub", topics
        int connects = 0;
        int disposes = 0;
        std::vector<QString> streams;
    };
    explicit ChatGatewayFakeConnection(std::shared_ptr<Log> log) : log(std::move(log)) {}

    void setSinks(Sinks s) override { sinks = std::move(s); }
    GatewayStatus status() const override { return current; }
    std::optional<int> lastCloseCode() const override { return closeCode; }
    QCoro::Task<void> connect() override
    {
        ++log->connects;
        co_return;
    }
    QCoro::Task<void> dispose() override
    {
        ++log->disposes;
        setStatus(GatewayStatus::closed);
        co_return;
    }
    void subscribe(const QStringList& topics, std::function<Json()>) override
    {
        log->topicOps.emplace_back("sub", topics);
    }
    void unsubscribe(const QStringList& topics) override { log->topicOps.emplace_back("unsub", topics); }
    bool stream(const QString& topic, const Json&) override
    {
        log->streams.push_back(topic);
        return current == GatewayStatus::open;
    }
    void presence(std::optional<QString>, QString, std::optional<QString>, bool, bool, bool) override {}
    void wake() override {}

    void setStatus(GatewayStatus s)
    {
        current = s;
        if (sinks.status)
            sinks.status(s);
    }
    void deliver(const QString& topic, Json data, bool duringResume = false)
    {
        if (sinks.message)
            sinks.message(GatewayMessage{topic, std::move(data), duringResume});
    }

    std::shared_ptr<Log> log;
    Sinks sinks;
    GatewayStatus current = GatewayStatus::idle;
    std::optional<int> closeCode;
};

class ChatGatewayTest : public ::testing::Test
{
protected:
    ChatGatewayTest()
        : gateway([this](const QString&, const std::optional<QString>& user) {
              users.push_back(user.value_or(QString()));
              auto c = std::make_unique<ChatGatewayFakeConnection>(log);
              connection = c.get();
              return c;
          })
    {
        gateway.setUserIdSource([this] { return std::optional<QString>(userId); });
    }

    static Json inboxEntry(const std::string& id, int n = 0)
    {
        return Json{{"inbox_id", id}, {"type", "chat.message"}, {"scope", "room:1"}, {"data", {{"n", n}}}};
    }

    test::FakeClock clock;
    std::shared_ptr<ChatGatewayFakeConnection::Log> log = std::make_shared<ChatGatewayFakeConnection::Log>();
    ChatGatewayFakeConnection* connection = nullptr;
    std::vector<QString> users;
    QString userId = QStringLiteral("u1");
    ChatGateway gateway;
};

TEST_F(ChatGatewayTest, OnlyListenCreatesTheConnection)
{
    EXPECT_FALSE(gateway.stream("t", Json::object()));
    gateway.sendPresence(std::nullopt, "d", std::nullopt, true, false, false);
    gateway.wake();
    auto removeHook = gateway.onOpen([] {});
    EXPECT_FALSE(gateway.hasConnection());
    EXPECT_FALSE(gateway.isConnected());
    EXPECT_EQ(gateway.lastCloseCode(), std::nullopt);

    auto remove = gateway.listen("doc:1", [](const GatewayMessage&) {});
    ASSERT_TRUE(gateway.hasConnection());
    EXPECT_EQ(log->connects, 1);
    EXPECT_EQ(users, (std::vector<QString>{"u1"}));
    remove();
    removeHook();
}

TEST_F(ChatGatewayTest, TopicSubscriptionFollowsHandlersButInboxTopicsAreKept)
{
    auto h1 = makeGatewayHandler([](const GatewayMessage&) {});
    auto h2 = makeGatewayHandler([](const GatewayMessage&) {});
    auto r1 = gateway.listen("doc:1", h1);
    auto r1again = gateway.listen("doc:1", h1); // the same handler counts once
    auto r2 = gateway.listen("doc:1", h2);
    using Ops = std::vector<std::pair<QString, QStringList>>;
    EXPECT_EQ(log->topicOps, (Ops{{"sub", {"doc:1"}}}));

    r1();
    r1again(); // already removed: nothing
    r1();
    EXPECT_EQ(log->topicOps.size(), 1u);
    r2();
    EXPECT_EQ(log->topicOps, (Ops{{"sub", {"doc:1"}}, {"unsub", {"doc:1"}}}));

    auto inbox = gateway.listenInbox("u1", [](const QString&, const QString&, const Json&) {});
    inbox();
    EXPECT_EQ(log->topicOps.back(), (std::pair<QString, QStringList>{"sub", {"user:u1:inbox"}}));
}

TEST_F(ChatGatewayTest, HandlersGetTheirTopicAndTypedHandlersReadTheEnvelope)
{
    std::vector<int> raw;
    std::vector<std::tuple<QString, QString, Json>> typed;
    auto r1 = gateway.listen("a", [&](const GatewayMessage& m) { raw.push_back(m.data.value("n", -1)); });
    auto r2 = gateway.listenTopic("b", [&](const QString& type, const QString& scope, const Json& data) {
        typed.emplace_back(type, scope, data);
    });
    auto boom = gateway.listen("a", [](const GatewayMessage&) { throw std::runtime_error("handler fails"); });
    int reported = 0;
    setGatewayErrorReporter([&](const char*, std::exception_ptr) { ++reported; });

    connection->deliver("a", {{"n", 1}});
    connection->deliver("nobody", {{"n", 2}});
    connection->deliver("b", {{"type", "task.updated"}, {"scope", "team:7"}, {"data", {{"id", 3}}}});
    connection->deliver("b", {{"type", "task.updated"}, {"scope", "team:7"}, {"data", "not a map"}});
    connection->deliver("b", {{"type", 5}, {"scope", "team:7"}});
    connection->deliver("b", {{"type", "x"}});
    setGatewayErrorReporter(nullptr);

    EXPECT_EQ(raw, std::vector<int>{1});
    EXPECT_EQ(reported, 1) << "a throwing handler is reported and the others still run";
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(std::get<0>(typed[0]), "task.updated");
    EXPECT_EQ(std::get<1>(typed[0]), "team:7");
    EXPECT_EQ(std::get<2>(typed[0]), (Json{{"id", 3}}));
    EXPECT_EQ(std::get<2>(typed[1]), Json::object());
    r1();
    r2();
    boom();
}

// Every message of the inbox passes each of its topic handlers: they read the message's own
// payload, not a copy of its tree made per handler.
TEST_F(ChatGatewayTest, TypedHandlersReadThePayloadInPlace)
{
    const Json* delivered = nullptr;
    std::vector<const Json*> seen;
    auto raw = gateway.listen("b", [&](const GatewayMessage& m) { delivered = &*m.data.find("data"); });
    auto first = gateway.listenTopic("b", [&](const QString&, const QString&, const Json& data) { seen.push_back(&data); });
    auto second = gateway.listenTopic("b", [&](const QString&, const QString&, const Json& data) { seen.push_back(&data); });
    connection->deliver("b", {{"type", "chat.message"}, {"scope", "chat:r1"}, {"data", {{"id", "m1"}, {"content", "hi"}}}});
    ASSERT_NE(delivered, nullptr);
    EXPECT_EQ(seen, (std::vector<const Json*>{delivered, delivered}));
    raw();
    first();
    second();
}

TEST_F(ChatGatewayTest, OpenCloseAndReconnectHooksRunInOrder)
{
    std::vector<std::string> events;
    auto o = gateway.onOpen([&] { events.push_back("open"); });
    auto r = gateway.onReconnect([&] { events.push_back("reconnect"); });
    auto c = gateway.onClose([&] { events.push_back("close"); });
    auto l = gateway.listen("t", [](const GatewayMessage&) {});

    connection->setStatus(GatewayStatus::connecting);
    connection->setStatus(GatewayStatus::open);
    connection->setStatus(GatewayStatus::reconnecting);
    connection->setStatus(GatewayStatus::open);
    EXPECT_EQ(events, (std::vector<std::string>{"open", "close", "open", "reconnect"}));
    EXPECT_EQ(gateway.openCount(), 2);

    // A hook registered while open runs at once, and again at later openings.
    int late = 0;
    auto lateHook = gateway.onOpen([&] { ++late; });
    EXPECT_EQ(late, 1);
    connection->setStatus(GatewayStatus::reconnecting);
    connection->setStatus(GatewayStatus::open);
    EXPECT_EQ(late, 2);

    // Removed hooks do not run; a hook may remove itself while running.
    o();
    std::function<void()> selfRemove;
    int selfRuns = 0;
    selfRemove = gateway.onOpen([&] {
        ++selfRuns;
        if (selfRemove)
            selfRemove();
    });
    events.clear();
    connection->setStatus(GatewayStatus::reconnecting);
    connection->setStatus(GatewayStatus::open);
    EXPECT_EQ(events, (std::vector<std::string>{"close", "reconnect"}));
    EXPECT_EQ(selfRuns, 2); // once at registration (open), once at the next opening
    r();
    c();
    l();
    lateHook();
}

TEST_F(ChatGatewayTest, RefusalsReachOnlyTheRefusedTopicsHandlers)
{
    std::vector<std::pair<QString, GatewayRefusal>> seen;
    auto a = gateway.onDenied("a", [&](GatewayRefusal r) { seen.emplace_back("a", r); });
    auto b = gateway.onDenied("b", [&](GatewayRefusal r) { seen.emplace_back("b", r); });
    auto l = gateway.listen("a", [](const GatewayMessage&) {});

    connection->sinks.denied(GatewayDenial{{"a", "b", "c"}, {"b"}, false});
    connection->sinks.denied(GatewayDenial{{"a"}, {}, true});
    b();
    connection->sinks.denied(GatewayDenial{{"b"}, {}, false});
    using Seen = std::vector<std::pair<QString, GatewayRefusal>>;
    EXPECT_EQ(seen, (Seen{{"a", GatewayRefusal::denied}, {"b", GatewayRefusal::busy}, {"a", GatewayRefusal::revoked}}));
    a();
    l();
}

TEST_F(ChatGatewayTest, ReplayedInboxEntriesAreHandedToLateListenersWithinAMinute)
{
    auto inbox = gateway.listen("user:u1:inbox", [](const GatewayMessage&) {});
    // A replay of 600 entries plus one without an inbox id.
    for (int i = 0; i < 600; ++i)
        connection->deliver("room:1", inboxEntry("1700000000000-" + std::to_string(i), i), true);
    connection->deliver("room:1", {{"n", -5}}, true);

    std::vector<int> got;
    clock.advanceMs(30'000);
    auto late = gateway.listen("room:1", [&](const GatewayMessage& m) { got.push_back(m.data["data"]["n"]); });
    EXPECT_TRUE(got.empty()) << "the hand-over runs later, after listen returned";
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 500u);
    EXPECT_EQ(got.front(), 100);
    EXPECT_EQ(got.back(), 599);

    // A live message ends buffering but keeps what was buffered.
    connection->deliver("room:1", inboxEntry("1700000000001-0", 700));
    std::vector<int> got2;
    auto late2 = gateway.listen("room:1", [&](const GatewayMessage& m) { got2.push_back(m.data["data"]["n"]); });
    QCoreApplication::processEvents();
    EXPECT_EQ(got2.size(), 500u);

    // Past the minute: nothing, and the buffer is emptied.
    clock.advanceMs(31'000);
    std::vector<int> got3;
    auto late3 = gateway.listen("room:1", [&](const GatewayMessage&) { got3.push_back(1); });
    clock.setWallClock(clock.now().plusMillis(-31'000));
    auto late4 = gateway.listen("room:1", [&](const GatewayMessage&) { got3.push_back(1); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(got3.empty());
    inbox();
    late();
    late2();
    late3();
    late4();
}

TEST_F(ChatGatewayTest, HandOverStopsWhenTheHandlerIsRemoved)
{
    auto first = gateway.listen("user:u1:inbox", [](const GatewayMessage&) {});
    for (int i = 0; i < 3; ++i)
        connection->deliver("room:9", inboxEntry("1-" + std::to_string(i), i), true);
    std::function<void()> remove;
    int calls = 0;
    remove = gateway.listen("room:9", [&](const GatewayMessage&) {
        ++calls;
        remove();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    first();
}

TEST_F(ChatGatewayTest, ResetForgetsTheConnectionWithoutCloseHooksAndTheNextListenReconnects)
{
    int closes = 0;
    int reconnects = 0;
    auto c = gateway.onClose([&] { ++closes; });
    auto r = gateway.onReconnect([&] { ++reconnects; });
    auto l = gateway.listenInbox("u1", [](const QString&, const QString&, const Json&) {});
    connection->setStatus(GatewayStatus::open);
    gateway.holdStateSnapshot(GatewayStateSnapshot{{"r1"}, {}, {}, {}, false});

    test::waitForTask(gateway.reset());
    EXPECT_EQ(log->disposes, 1);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(gateway.isConnected());
    EXPECT_FALSE(gateway.stream("t", Json::object()));
    EXPECT_FALSE(gateway.takeStateSnapshot());
    l(); // a remover of the old connection touches nothing now
    EXPECT_EQ(log->topicOps.back().first, "sub");

    userId = "u2";
    auto l2 = gateway.listen("t", [](const GatewayMessage&) {});
    EXPECT_EQ(users, (std::vector<QString>{"u1", "u2"}));
    connection->setStatus(GatewayStatus::open);
    EXPECT_EQ(gateway.openCount(), 2);
    EXPECT_EQ(reconnects, 1) << "the first opening after a reset also runs the reconnect hooks";
    c();
    r();
    l2();
}

TEST_F(ChatGatewayTest, StateSnapshotSlotKeepsOneSnapshotForFifteenSeconds)
{
    auto l = gateway.listen("t", [](const GatewayMessage&) {});
    connection->sinks.snapshot(GatewayStateSnapshot{{"r1"}, {}, {}, {}, false});
    clock.advanceMs(15'000);
    auto taken = gateway.takeStateSnapshot();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->rooms, QStringList{"r1"});
    EXPECT_FALSE(gateway.takeStateSnapshot()) << "taking empties the slot";

    gateway.holdStateSnapshot(GatewayStateSnapshot{{"r2"}, {}, {}, {}, false});
    clock.advanceMs(16'000);
    EXPECT_FALSE(gateway.takeStateSnapshot());
    gateway.holdStateSnapshot(GatewayStateSnapshot{{"old"}, {}, {}, {}, false}, clock.now().plusMillis(-20'000));
    gateway.holdStateSnapshot(GatewayStateSnapshot{{"new"}, {}, {}, {}, false});
    EXPECT_EQ(gateway.takeStateSnapshot()->rooms, QStringList{"new"});
    l();
}

} // namespace
} // namespace tolvik
