#include "services/computers/execution_follower.h"

#include "api_context.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "terminal/terminal_live.h"
#include "utils/json/json_read.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <vector>

namespace tolvik {
namespace {

// The gateway as a follower sees it, driven by the test: a join records its parameters (the
// real gateway asks for them whenever it sends the subscription), the test delivers messages,
// drops and reopens the connection and refuses the topic.
struct FollowerFakeGateway
{
    std::function<void(const GatewayMessage&)> handler;
    std::function<Json()> params;
    std::vector<Json> subscriptions; // the parameters of every subscription sent
    int leaves = 0;
    bool open = true;
    std::vector<Json> streamed;
    std::function<void()> closeHandler;
    std::function<void(GatewayRefusal)> refusalHandler;
    std::optional<int> closeCode;

    LiveGateway live()
    {
        LiveGateway gateway;
        gateway.listen = [this](const QString&, std::function<void(const GatewayMessage&)> h, std::function<Json()> p) {
            handler = std::move(h);
            params = std::move(p);
            if (open)
                subscriptions.push_back(params());
            return LiveGateway::Remover([this] {
                ++leaves;
                handler = nullptr;
                params = nullptr;
            });
        };
        gateway.stream = [this](const QString&, const Json& data) {
            if (open)
                streamed.push_back(data);
            return open;
        };
        gateway.onClose = [this](std::function<void()> h) {
            closeHandler = std::move(h);
            return LiveGateway::Remover([this] { closeHandler = nullptr; });
        };
        gateway.onDenied = [this](const QString&, std::function<void(GatewayRefusal)> h) {
            refusalHandler = std::move(h);
            return LiveGateway::Remover([this] { refusalHandler = nullptr; });
        };
        gateway.lastCloseCode = [this] { return closeCode; };
        return gateway;
    }
    void deliver(const Json& data)
    {
        if (handler)
            handler(GatewayMessage{QStringLiteral("execution:e1:live"), data, false});
    }
    void drop(int code)
    {
        open = false;
        closeCode = code;
        if (closeHandler)
            closeHandler();
    }
    void reopen()
    {
        open = true;
        if (params)
            subscriptions.push_back(params());
    }
    void refuse(GatewayRefusal refusal)
    {
        if (refusalHandler)
            refusalHandler(refusal);
    }
    std::vector<Json> streamedOfType(const char* type) const
    {
        std::vector<Json> found;
        for (const Json& data : streamed) {
            if (JsonRead::text(data, "type") == QString::fromLatin1(type))
                found.push_back(data);
        }
        return found;
    }
};

Json followerFrame(const char* id, const char* text)
{
    return Json{{"type", "frame"}, {"id", id}, {"kind", "stdout"}, {"data", QByteArray(text).toBase64().toStdString()}};
}

Json followerAttached(std::optional<bool> resumed = std::nullopt)
{
    Json data{{"type", "attached"}, {"execution", {{"id", "e1"}, {"kind", "terminal"}, {"status", "running"}}}};
    if (resumed)
        data["resumed"] = *resumed;
    return data;
}

class ExecutionFollowerTest : public ::testing::Test
{
protected:
    std::unique_ptr<ExecutionFollower> follow(std::optional<QString> cursor,
                                              TerminalSessionsApi api = TerminalSessionsApi(AccessTokenSource()),
                                              QString executionId = QStringLiteral("e1"))
    {
        ExecutionFollowerHooks hooks;
        hooks.attending = [this] { return attending; };
        hooks.seen = [this] { return seen; };
        hooks.deviceId = [] { return std::optional<QString>(QStringLiteral("device-1")); };
        hooks.reportExtras = [] { return Json{{"buffer", "normal"}}; };
        hooks.wantsFastPath = [this] { return fastPath; };
        hooks.onAttached = [this](const std::optional<TerminalExecution>& e) {
            events.push_back("attached " + (e ? e->status.toStdString() : std::string("none")));
        };
        hooks.onRelayLost = [this] { events.push_back("relay lost"); };
        hooks.onControl = [this](const std::optional<TerminalExecution>&) { events.push_back("control"); };
        hooks.onPaint = [this](const LiveFrame& frame) {
            events.push_back("paint " + frame.bytes().toStdString());
            painted.push_back(frame);
        };
        hooks.onRefused = [this](const QString& text) { events.push_back("refused " + text.toStdString()); };
        hooks.onGone = [this] { events.push_back("gone"); };
        hooks.onChannel = [this](const std::optional<TerminalChannel>& c) {
            channel = c;
            events.push_back(c ? "channel" : "no channel");
        };
        return std::make_unique<ExecutionFollower>(std::move(executionId), std::move(api), gateway.live(),
                                                   std::move(hooks), std::move(cursor), QStringLiteral("viewer-1"), clock);
    }
    std::vector<Json> reports() const { return gateway.streamedOfType("report"); }

    test::FakeClock clock;
    FollowerFakeGateway gateway;
    bool attending = true;
    bool seen = true;
    bool fastPath = false;
    std::vector<std::string> events;
    std::vector<LiveFrame> painted;
    std::optional<TerminalChannel> channel;
};

TEST_F(ExecutionFollowerTest, JoinsFromTheCursorAndClearsWhenTheServerCannotResume)
{
    auto fresh = follow(std::nullopt);
    ASSERT_EQ(gateway.subscriptions.size(), 1u);
    EXPECT_EQ(gateway.subscriptions.back(), (Json{{"from_id", "0-0"}, {"viewer_id", "viewer-1"}, {"device_id", "device-1"},
                                                  {"platform", "macos"}, {"seen", true}, {"attending", true}}));
    EXPECT_EQ(fresh->topic(), QStringLiteral("execution:e1:live"));
    gateway.deliver(followerAttached(false));
    EXPECT_EQ(std::count(events.begin(), events.end(), "gone"), 0) << "a fresh join has nothing to lose";
    EXPECT_EQ(events.back(), "attached running");
    fresh->stop();

    events.clear();
    gateway.subscriptions.clear();
    auto resumed = follow(QStringLiteral("7-0"));
    EXPECT_EQ(gateway.subscriptions.back().value("from_id", ""), "7-0");
    EXPECT_EQ(gateway.subscriptions.back().value("replay_if_gone", false), true);
    gateway.deliver(followerAttached(false));
    gateway.deliver(followerFrame("1-0", "hi"));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "gone") << "cleared before anything is painted";
    EXPECT_EQ(events.back(), "paint hi");

    // After the first attach, only an explicit "resumed": false clears.
    events.clear();
    gateway.deliver(followerAttached());
    gateway.deliver(followerAttached(false));
    EXPECT_EQ(std::count(events.begin(), events.end(), "gone"), 1);
}

// The same topic's earlier join (a view closed and opened again) may still be answering when
// the next one starts: what comes before this join's own "attached" is not painted and moves
// no cursor, after a drop as at the start.
TEST_F(ExecutionFollowerTest, FramesBeforeItsOwnAttachAreAnEarlierJoinsAndAreNotPainted)
{
    auto follower = follow(QStringLiteral("4-0"));
    gateway.deliver(followerFrame("5-0", "stale"));
    EXPECT_TRUE(painted.empty());
    EXPECT_EQ(follower->cursor(), QStringLiteral("4-0"));
    gateway.deliver(followerAttached(true));
    gateway.deliver(followerFrame("5-0", "fresh"));
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(events.back(), "paint fresh");

    gateway.drop(1012);
    gateway.reopen();
    gateway.deliver(followerFrame("6-0", "late"));
    EXPECT_EQ(painted.size(), 1u) << "lost until attached again";
    EXPECT_EQ(gateway.subscriptions.back().value("from_id", ""), "5-0");
    gateway.deliver(followerAttached(true));
    gateway.deliver(followerFrame("6-0", "again"));
    EXPECT_EQ(events.back(), "paint again");
    EXPECT_EQ(follower->cursor(), QStringLiteral("6-0"));
}

TEST_F(ExecutionFollowerTest, ReJoinsAfterADropFromTheLastFrameAndCountsTheAttempts)
{
    auto follower = follow(std::nullopt);
    gateway.deliver(followerAttached());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], (Json{{"type", "report"}, {"phase", "open"}, {"connect_attempts", 1}, {"repaint", false},
                                  {"buffer", "normal"}}));
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->input(QStringLiteral("ls\r")));
    EXPECT_EQ(gateway.streamedOfType("input").back(), (Json{{"type", "input"}, {"data", "ls\r"}}));

    gateway.deliver(followerFrame("A", "one"));
    gateway.deliver(followerFrame("B", "two"));
    gateway.deliver(followerFrame("", "three"));
    gateway.deliver(followerFrame("0-0", "four"));
    EXPECT_EQ(follower->cursor(), QStringLiteral("B")) << "empty and 0-0 ids never move the cursor";

    gateway.drop(1012);
    EXPECT_FALSE(follower->attached());
    EXPECT_EQ(follower->lastCloseCode(), 1012);
    EXPECT_EQ(events.back(), "relay lost");
    EXPECT_FALSE(channel) << "input cannot be delivered while lost";
    EXPECT_FALSE(TerminalChannel([](const Json&) { return false; }).input(QStringLiteral("x")));
    gateway.reopen();
    EXPECT_EQ(gateway.subscriptions.back().value("from_id", ""), "B");
    gateway.deliver(followerAttached());
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[1].value("connect_attempts", 0), 2);
}

TEST_F(ExecutionFollowerTest, BusyRefusalsBackOffAndAFrameResetsTheWait)
{
    auto follower = follow(std::nullopt);
    std::vector<qint64> waits;
    for (int i = 0; i < 5; ++i) {
        const std::size_t joins = gateway.subscriptions.size();
        gateway.refuse(GatewayRefusal::busy);
        qint64 waited = 0;
        while (gateway.subscriptions.size() == joins && waited < 60000) {
            clock.advanceMs(100);
            waited += 100;
        }
        waits.push_back(waited);
    }
    EXPECT_EQ(waits, (std::vector<qint64>{500, 1000, 2000, 4000, 8000}));
    EXPECT_EQ(events.back(),
              "refused Too many terminals are open; this one connects when another closes. Retrying\u2026");

    gateway.deliver(followerFrame("1-0", "x"));
    const std::size_t joins = gateway.subscriptions.size();
    gateway.refuse(GatewayRefusal::busy);
    clock.advanceMs(499);
    EXPECT_EQ(gateway.subscriptions.size(), joins);
    clock.advanceMs(1);
    EXPECT_EQ(gateway.subscriptions.size(), joins + 1) << "a frame brings the wait back to 500 ms";
}

TEST_F(ExecutionFollowerTest, DeniedAndRevokedEndFollowing)
{
    for (const GatewayRefusal refusal : {GatewayRefusal::denied, GatewayRefusal::revoked}) {
        gateway = FollowerFakeGateway();
        events.clear();
        auto follower = follow(std::nullopt);
        gateway.refuse(refusal);
        EXPECT_EQ(events.back(), "refused You no longer have access to this terminal.");
        EXPECT_EQ(gateway.leaves, 1);
        clock.advanceMs(120000);
        EXPECT_EQ(gateway.subscriptions.size(), 1u) << "never joins again";
    }
}

TEST_F(ExecutionFollowerTest, TakeOverRefusalsEndingsAndPresence)
{
    auto follower = follow(std::nullopt);
    EXPECT_FALSE(follower->takeOver());
    EXPECT_TRUE(gateway.streamedOfType("take_over").empty()) << "nothing is sent before the attach";

    gateway.deliver(followerAttached());
    EXPECT_TRUE(follower->takeOver());
    gateway.deliver(Json{{"type", "refused"}, {"reason", "Someone else holds the keyboard"}});
    EXPECT_EQ(events.back(), "refused Someone else holds the keyboard");
    EXPECT_TRUE(follower->attached()) << "a refusal leaves the stream attached";
    gateway.deliver(Json{{"type", "refused"}});
    EXPECT_EQ(events.back(), "refused refused");

    // Presence goes only when it changes, and an unsent change goes at the next chance.
    const std::size_t seenBefore = gateway.streamedOfType("seen").size();
    follower->seenChanged();
    EXPECT_EQ(gateway.streamedOfType("seen").size(), seenBefore);
    attending = false;
    gateway.open = false;
    follower->seenChanged();
    gateway.open = true;
    EXPECT_EQ(gateway.streamedOfType("seen").size(), seenBefore);
    follower->seenChanged();
    ASSERT_EQ(gateway.streamedOfType("seen").size(), seenBefore + 1);
    EXPECT_EQ(gateway.streamedOfType("seen").back(), (Json{{"type", "seen"}, {"seen", true}, {"attending", false}}));

    // "ended": shown, lost, and joined again after the wait.
    const std::size_t joins = gateway.subscriptions.size();
    gateway.deliver(Json{{"type", "ended"}});
    EXPECT_NE(std::find(events.begin(), events.end(), "refused the live terminal ended"), events.end());
    EXPECT_EQ(events.back(), "relay lost");
    clock.advanceMs(500);
    EXPECT_EQ(gateway.subscriptions.size(), joins + 1);
    gateway.deliver(followerAttached());

    // A size frame is painted at once; a frame with a data member that is not text is ignored.
    gateway.deliver(Json{{"type", "frame"}, {"id", "9-0"}, {"kind", "size"}, {"data", R"({"cols":100,"rows":30})"}});
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.back().size(), (std::pair<int, int>(100, 30)));
    const std::size_t paints = painted.size();
    gateway.deliver(Json{{"type", "frame"}, {"id", "10-0"}, {"data", 5}});
    EXPECT_EQ(painted.size(), paints);

    follower->stop();
    events.clear();
    gateway.deliver(followerFrame("11-0", "late"));
    gateway.deliver(followerAttached());
    EXPECT_TRUE(events.empty()) << "nothing after stop";
}

// The host agent's port takes the connection but never completes the handshake.
TEST_F(ExecutionFollowerTest, AHandshakeLongerThanThreeSecondsLeavesTheRelay)
{
    test::DevBackendFixture backend;
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    const test::DevBackendAccount ada = backend.createAccount(QStringLiteral("ada@example.com"));
    devbackend::standInPutComputer(backend->store(), ada.userId, Json{{"id", "desk"}, {"shell_enabled", true}});
    const TerminalSessionsApi api([token = ada.accessToken] { return std::optional<QString>(token); });
    const QString executionId = test::waitForTask(api.start(false, QStringLiteral("desk"), std::nullopt)).executionId;
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (silent.nextPendingConnection())
            ++accepted;
    });
    backend->terminals().setHostAgent(QStringLiteral("desk"), silent.serverPort(), true);

    fastPath = true;
    auto follower = follow(std::nullopt, api, executionId);
    gateway.deliver(followerAttached());
    ASSERT_TRUE(test::pumpUntil([&] { return accepted == 1; }));
    const QString loopbackPath = QStringLiteral("/api/v1/executions/") + executionId + QStringLiteral("/loopback");
    test::drainEvents(10);
    clock.advanceMs(ExecutionFollower::kHandshakeMs - 1);
    follower->requestFastPath();
    test::drainEvents(10);
    EXPECT_EQ(backend->requestsTo(loopbackPath).size(), 1) << "the attempt is still under way";
    clock.advanceMs(1);
    test::drainEvents(10);
    EXPECT_FALSE(follower->hasLocalConnection());
    clock.advanceMs(60000);
    test::drainEvents(10);
    EXPECT_EQ(backend->requestsTo(loopbackPath).size(), 1) << "a timed-out attempt is not retried by itself";
    EXPECT_EQ(accepted, 1);
    follower->requestFastPath();
    ASSERT_TRUE(test::pumpUntil([&] { return accepted == 2; })) << "the attempt ended at 3 s";

    // Without the wish for the fast path, an attach asks for no ticket.
    fastPath = false;
    follower.reset();
    auto relayOnly = follow(std::nullopt, api, executionId);
    gateway.deliver(followerAttached());
    test::drainEvents(10);
    EXPECT_EQ(backend->requestsTo(loopbackPath).size(), 2);
    relayOnly.reset();
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

} // namespace
} // namespace tolvik
