#include "services/gateway/chat_gateway.h"

#include "../../../devbackend/src/agents/demo_agent_script.h"
#include "../../../devbackend/src/chat/chat_service.h"
#include "../../../devbackend/src/event_hub.h"
#include "../../../devbackend/src/gateway.h"
#include "../../../devbackend/src/store.h"
#include "services/gateway/gateway_client.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Spins the event loop until the condition holds (a few seconds at most).
bool chatGatewayStandInWait(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

TEST(ChatGatewayStandInTest, HandlersSubscribeOnceUnsubscribeOnLastRemovalAndKeepTheInbox)
{
    test::DevBackendFixture backend;
    const auto account = backend.createAccount("gw-facade@example.com");
    ChatGateway gateway([&](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions options;
        options.tokenSource = [token = account.accessToken]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
    });
    gateway.setUserIdSource([&] { return std::optional<QString>(account.userId); });

    int opens = 0;
    auto hook = gateway.onOpen([&] { ++opens; });
    std::vector<QString> inboxTypes;
    auto inbox = gateway.listenInbox(account.userId, [&](const QString& type, const QString&, const Json&) {
        inboxTypes.push_back(type);
    });
    ASSERT_TRUE(chatGatewayStandInWait([&] { return gateway.isConnected(); }));
    EXPECT_EQ(opens, 1);

    auto ops = [&] {
        std::vector<std::string> out;
        for (const auto& [user, frame] : backend->gateway().receivedFrames()) {
            const std::string op = frame.value("op", "");
            if (op == "sub" || op == "unsub")
                out.push_back(op + " " + frame["topics"].dump());
        }
        return out;
    };
    auto a = gateway.listen("doc:1", [](const GatewayMessage&) {});
    auto b = gateway.listen("doc:1", [](const GatewayMessage&) {});
    // The client batches topic changes per turn: let the "sub" go out first.
    ASSERT_TRUE(chatGatewayStandInWait([&] { return ops().size() >= 2; }));
    a();
    b();
    inbox();
    const std::string inboxTopic = "[\"user:" + account.userId.toStdString() + ":inbox\"]";
    ASSERT_TRUE(chatGatewayStandInWait([&] { return ops().size() >= 3; }));
    EXPECT_EQ(ops(), (std::vector<std::string>{"sub " + inboxTopic, "sub [\"doc:1\"]", "unsub [\"doc:1\"]"}));

    // A message pushed on the inbox reaches its handler (registered again after removal).
    auto inbox2 = gateway.listenInbox(account.userId, [&](const QString& type, const QString&, const Json&) {
        inboxTypes.push_back(type);
    });
    backend->gateway().pushFrame(account.userId,
                                 Json{{"op", "msg"},
                                      {"topic", "user:" + account.userId.toStdString() + ":inbox"},
                                      {"data", {{"type", "calls.ring"}, {"scope", "user"}, {"data", Json::object()}}}});
    EXPECT_TRUE(chatGatewayStandInWait([&] { return !inboxTypes.empty(); }));
    EXPECT_EQ(inboxTypes, std::vector<QString>{"calls.ring"});
    inbox2();
    hook();
    test::waitForTask(gateway.reset());
    EXPECT_FALSE(gateway.isConnected());
}

// Started while the backend is down (an offline start): the gateway keeps
// trying, opens once the backend is back on its port, and that first opening
// counts as a reconnect, so everything that catches up after a drop catches up.
TEST(ChatGatewayStandInTest, AnOfflineStartOpensOnceTheBackendIsBackAndCountsAsAReconnect)
{
    test::FakeClock clock;
    test::DevBackendFixture backend;
    const auto account = backend.createAccount("gw-offline@example.com");
    backend.stop();
    ChatGateway gateway([&](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions options;
        options.tokenSource = [token = account.accessToken]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        options.randomDelayMs = [](qint64 cap) { return cap; };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
    });
    gateway.setUserIdSource([&] { return std::optional<QString>(account.userId); });
    std::vector<GatewayStatus> statuses;
    auto statusHook = gateway.onStatus([&](GatewayStatus status) { statuses.push_back(status); });
    int opens = 0;
    int reconnects = 0;
    auto openHook = gateway.onOpen([&] { ++opens; });
    auto reconnectHook = gateway.onReconnect([&] { ++reconnects; });
    auto inbox = gateway.listenInbox(account.userId, [](const QString&, const QString&, const Json&) {});

    ASSERT_TRUE(chatGatewayStandInWait([&] { return gateway.status() == GatewayStatus::reconnecting; }));
    // A few failed tries while the backend stays away.
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(30000);
        chatGatewayStandInWait([&] { return gateway.status() == GatewayStatus::reconnecting; });
    }
    EXPECT_EQ(opens, 0);

    backend.startAgain();
    for (int i = 0; i < 4 && !gateway.isConnected(); ++i) {
        clock.advanceMs(30000);
        chatGatewayStandInWait([&] { return gateway.isConnected(); });
    }
    ASSERT_TRUE(gateway.isConnected());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(reconnects, 1);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), GatewayStatus::connecting);
    EXPECT_EQ(statuses.back(), GatewayStatus::open);

    // A reset tells the status followers the link is gone.
    inbox();
    test::waitForTask(gateway.reset());
    EXPECT_EQ(statuses.back(), GatewayStatus::closed);
    statusHook();
    openHook();
    reconnectHook();
}

// An agent's reply streams when the stand-in goes away and comes back; the reconnect and the
// replayed update each reach listeners whose holder an earlier listener let go of (a room's
// reply follower closing as the catch-up begins). A listener removed during the round is not
// called: its owner may be gone by then.
TEST(ChatGatewayStandInTest, AListenerRemovedDuringAReconnectOrReplayIsNotCalledAfterIt)
{
    test::FakeClock clock;
    test::DevBackendFixture backend;
    const auto alice = backend.createAccount("gw-agent@example.com");
    const QString scout = backend->createUser(QStringLiteral("gw-scout@example.com"), QStringLiteral("agent-password-1"),
                                              Json{{"display_name", "Scout"}, {"actor_kind", "agent"}});
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Desk"), QString(), alice.userId,
                                             {alice.userId, scout});
    devbackend::scriptDemoAgent(backend->store(), backend->chat(), backend->events(), backend.operator->(), scout);
    ChatGateway gateway([&](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions options;
        options.tokenSource = [token = alice.accessToken]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        options.randomDelayMs = [](qint64 cap) { return cap; };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
    });
    gateway.setUserIdSource([&] { return std::optional<QString>(alice.userId); });

    // Kept for the test's whole length, so a call after removal is recorded, not a crash.
    QStringList calls;
    std::vector<std::pair<QString, bool>> updates;
    ChatGateway::Remover followerInbox;
    ChatGateway::Remover followerReconnect;
    auto inbox = gateway.listen(ChatGateway::inboxTopic(alice.userId), [&](const GatewayMessage& message) {
        const Json& data = message.data;
        if (data.value("type", std::string()) != "chat.message.updated")
            return;
        updates.emplace_back(QString::fromStdString(data["data"].value("generation_status", std::string())),
                             message.duringResume);
        if (message.duringResume)
            followerInbox();
    });
    auto reconnect = gateway.onReconnect([&] {
        calls << QStringLiteral("reconnect");
        followerReconnect();
    });
    followerInbox = gateway.listen(ChatGateway::inboxTopic(alice.userId), [&](const GatewayMessage& message) {
        if (message.duringResume)
            calls << QStringLiteral("follower saw the replay");
    });
    followerReconnect = gateway.onReconnect([&] { calls << QStringLiteral("follower reconnect"); });
    ASSERT_TRUE(chatGatewayStandInWait([&] { return gateway.isConnected(); }));

    // The turn starts and its reply is streaming when the stand-in goes away.
    Json message{{"id", "gw-agent-m1"}, {"room_id", room.toStdString()}, {"content", "@Scout count the open tasks"},
                 {"message_type", "text"},
                 {"mentions", Json::array({Json{{"user_id", scout.toStdString()}, {"start", 0}, {"end", 6}}})}};
    backend->chat().send(alice.userId, message, QString());
    clock.advanceMs(1500);
    ASSERT_TRUE(chatGatewayStandInWait([&] { return !updates.empty(); }));
    EXPECT_EQ(updates.front(), std::make_pair(QStringLiteral("streaming"), false));
    backend.stop();
    ASSERT_TRUE(chatGatewayStandInWait([&] { return gateway.status() == GatewayStatus::reconnecting; }));

    // Back, the service ended the reply it was writing while the client was away: the resume replays it.
    backend.startAgain();
    for (int i = 0; i < 4 && updates.size() < 2; ++i) {
        clock.advanceMs(30000);
        chatGatewayStandInWait([&] { return updates.size() >= 2; });
    }
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates.back(), std::make_pair(QStringLiteral("failed"), true));
    EXPECT_TRUE(gateway.isConnected());
    EXPECT_EQ(calls, QStringList{QStringLiteral("reconnect")});

    inbox();
    reconnect();
    test::waitForTask(gateway.reset());
}

} // namespace
} // namespace tolvik
