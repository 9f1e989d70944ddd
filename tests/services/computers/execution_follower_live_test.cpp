// A follower on the stand-in's live topic through a real ChatGateway, with the fake host agent
// on loopback for the fast path.
#include "services/computers/execution_follower.h"

#include "../../../devbackend/src/gateway.h"
#include "api_context.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_host_agent.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "terminal/terminal_live.h"
#include "utils/json/json_read.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class ExecutionFollowerLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        devbackend::standInPutComputer(backend->store(), ada.userId,
                                       Json{{"id", "desk"}, {"kind", "personal"}, {"shell_enabled", true}});
        gateway = gatewayFor(ada);
        TerminalStartOptions options;
        options.program = QStringLiteral("shell");
        executionId = test::waitForTask(api().start(false, QStringLiteral("desk"), std::nullopt, options)).executionId;
    }
    void TearDown() override
    {
        follower.reset();
        test::waitForTask(gateway->reset());
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    std::unique_ptr<ChatGateway> gatewayFor(const test::DevBackendAccount& account)
    {
        auto made = std::make_unique<ChatGateway>([this, token = account.accessToken](const QString&,
                                                                                      const std::optional<QString>& userId) {
            GatewayClientOptions options;
            options.tokenSource = [token]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); };
            return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
        });
        made->setUserIdSource([id = account.userId] { return std::optional<QString>(id); });
        return made;
    }
    TerminalSessionsApi api() const
    {
        return TerminalSessionsApi([token = ada.accessToken] { return std::optional<QString>(token); });
    }
    void follow(std::optional<QString> cursor, ChatGateway* over = nullptr)
    {
        ExecutionFollowerHooks hooks;
        hooks.attending = [] { return true; };
        hooks.seen = [] { return true; };
        hooks.reportExtras = [] { return Json{{"buffer", "normal"}}; };
        hooks.wantsFastPath = [this] { return fastPath; };
        hooks.onAttached = [this](const std::optional<TerminalExecution>&) { log.append(QStringLiteral("attached")); };
        hooks.onPaint = [this](const LiveFrame& frame) {
            if (frame.paintable()) {
                screen += frame.bytes();
                log.append(QStringLiteral("paint"));
            }
        };
        hooks.onGone = [this] {
            screen.clear();
            log.append(QStringLiteral("gone"));
        };
        hooks.onRestart = [this] {
            screen.clear();
            log.append(QStringLiteral("restart"));
        };
        hooks.onRefused = [this](const QString& text) { refusals.append(text); };
        hooks.onLocalOpened = [this] { log.append(QStringLiteral("local")); };
        hooks.onControl = [this](const std::optional<TerminalExecution>& e) {
            log.append(QStringLiteral("control ") + (e ? e->status : QStringLiteral("none")));
        };
        hooks.onChannel = [this](const std::optional<TerminalChannel>& c) { channel = c; };
        follower = std::make_unique<ExecutionFollower>(executionId, api(), LiveGateway::over(over ? *over : *gateway),
                                                       std::move(hooks), std::move(cursor), QStringLiteral("viewer-1"),
                                                       Scheduler::instance());
    }
    // The reports the stand-in received on the topic, in order.
    QList<Json> reports()
    {
        QList<Json> found;
        for (const auto& [user, frame] : backend->gateway().receivedFrames()) {
            if (frame.value("op", "") == "stream" && frame.contains("data") && frame["data"].value("type", "") == "report")
                found.append(frame["data"]);
        }
        return found;
    }
    bool screenHas(const char* text) const { return screen.contains(text); }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    std::unique_ptr<ChatGateway> gateway;
    QString executionId;
    std::unique_ptr<ExecutionFollower> follower;
    bool fastPath = false;
    QByteArray screen;
    QStringList log;
    QStringList refusals;
    std::optional<TerminalChannel> channel;
};

TEST_F(ExecutionFollowerLiveTest, FollowsTheScriptedShellAndResumesFromItsCursor)
{
    follow(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return screenHas("$ ") && channel; }));
    EXPECT_TRUE(screenHas("Stand-in shell"));
    EXPECT_TRUE(screenHas("\x1b]133;A\x07")) << "the prompt carries its shell marks";
    ASSERT_TRUE(channel->input(QStringLiteral("echo hello\r")));
    ASSERT_TRUE(test::pumpUntil([&] { return screenHas("hello\r\n"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return screen.count("$ ") == 2; }));
    const QString cursor = follower->cursor();
    EXPECT_NE(cursor, QStringLiteral("0-0"));
    ASSERT_FALSE(reports().isEmpty());
    EXPECT_EQ(reports().first().value("connect_attempts", 0), 1);

    // Resuming from the cursor paints only what came after it.
    follower.reset();
    screen.clear();
    log.clear();
    backend->terminals().output(executionId, "later\r\n");
    follow(cursor);
    // Attached too: the answers to this join must not reach the next follower of the topic.
    ASSERT_TRUE(test::pumpUntil([&] { return screenHas("later") && follower->attached(); }));
    EXPECT_FALSE(screenHas("Stand-in shell"));
    EXPECT_FALSE(log.contains(QStringLiteral("gone")));

    // A cursor the server no longer has: cleared first, then replayed from the start.
    follower.reset();
    screen.clear();
    log.clear();
    backend->terminals().forgetFramesThrough(executionId, 2);
    follow(QStringLiteral("1-0"));
    ASSERT_TRUE(test::pumpUntil([&] { return screenHas("later"); }));
    ASSERT_GE(log.size(), 2) << log.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(log.first(), QStringLiteral("gone")) << log.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(screenHas("hello")) << "replayed from what the server keeps";
}

TEST_F(ExecutionFollowerLiveTest, ServerRestartsReconnectAndRefusalsEndFollowing)
{
    follow(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return follower->attached() && reports().size() == 1; }));
    // A server going away (1001; Qt's sockets read 1012 as a protocol error).
    backend->closeSockets(ada.userId, 1001, QStringLiteral("restarting"));
    ASSERT_TRUE(test::pumpUntil([&] { return !follower->attached(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return follower->attached(); }, 10000));
    EXPECT_EQ(follower->lastCloseCode(), 1001);
    ASSERT_TRUE(test::pumpUntil([&] { return reports().size() == 2; }));
    EXPECT_EQ(reports().last().value("connect_attempts", 0), 2);

    backend->gateway().revokeTopic(ada.userId, follower->topic());
    ASSERT_TRUE(test::pumpUntil([&] { return !refusals.isEmpty(); }));
    EXPECT_EQ(refusals.last(), QStringLiteral("You no longer have access to this terminal."));

    // Someone else's terminal is denied.
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"));
    std::unique_ptr<ChatGateway> bobs = gatewayFor(bob);
    refusals.clear();
    follow(std::nullopt, bobs.get());
    ASSERT_TRUE(test::pumpUntil([&] { return !refusals.isEmpty(); }));
    EXPECT_EQ(refusals.last(), QStringLiteral("You no longer have access to this terminal."));
    EXPECT_FALSE(follower->attached());
    follower.reset();
    test::waitForTask(bobs->reset());
}

TEST_F(ExecutionFollowerLiveTest, ALiveStreamOverTheLimitIsBusyUntilAnotherCloses)
{
    // Fill the connection's live streams with other terminals.
    std::vector<std::unique_ptr<ExecutionFollower>> others;
    for (int i = 0; i < backend->settings().maxStreams; ++i) {
        TerminalStartOptions options;
        const QString other = test::waitForTask(api().start(false, QStringLiteral("desk"), std::nullopt, options)).executionId;
        others.push_back(std::make_unique<ExecutionFollower>(other, api(), LiveGateway::over(*gateway),
                                                             ExecutionFollowerHooks(), std::nullopt,
                                                             QStringLiteral("viewer-1"), Scheduler::instance()));
    }
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const auto& other : others) {
            if (!other->attached())
                return false;
        }
        return true;
    }));
    follow(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return !refusals.isEmpty(); }));
    EXPECT_EQ(refusals.first(),
              QStringLiteral("Too many terminals are open; this one connects when another closes. Retrying\u2026"));
    EXPECT_FALSE(follower->attached());
    others.front().reset();
    ASSERT_TRUE(test::pumpUntil([&] { return follower->attached(); }, 8000)) << "joined again after the wait";
}

TEST_F(ExecutionFollowerLiveTest, TheFastPathHandsOverAndBackThroughTheSeam)
{
    test::FakeHostAgent agent;
    backend->terminals().setHostAgent(QStringLiteral("desk"), agent.port(), true);
    fastPath = true;
    follow(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return agent.connected() && follower->hasLocalConnection(); }));
    EXPECT_EQ(agent.tickets(), backend->terminals().issuedTickets()) << "the ticket the backend issued opens it";
    ASSERT_TRUE(test::pumpUntil([&] { return screenHas("$ "); }));
    screen.clear();

    agent.frame("early");
    agent.handoff(QStringLiteral("H"));
    agent.frame("abcd");
    agent.frame("efghijkl", nullptr); // without a kind: stdout
    agent.frame("mno");
    test::drainEvents(20);
    EXPECT_TRUE(screen.isEmpty()) << "nothing is painted before the relay settles the hand-over";

    backend->terminals().settle(executionId, {QStringLiteral("H")});
    ASSERT_TRUE(test::pumpUntil([&] { return screen == "abcdefghijklmno"; })) << screen.toStdString();
    EXPECT_FALSE(screenHas("early"));
    EXPECT_EQ(follower->seam().source(), SeamSource::loopback);

    backend->terminals().output(executionId, "abcdefghij");
    backend->terminals().output(executionId, "klmnopqr");
    ASSERT_TRUE(test::pumpUntil([&] { return follower->seam().aheadBytes() == 3; }));
    agent.frame("pq");
    ASSERT_TRUE(test::pumpUntil([&] { return follower->seam().aheadBytes() == 1; }));

    // A second later, input moves to the local connection.
    QElapsedTimer since;
    since.start();
    test::pumpUntil([&] { return since.elapsed() > ExecutionFollower::kChannelSwitchMs + 300; }, 3000);
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->input(QStringLiteral("x")));
    ASSERT_TRUE(test::pumpUntil([&] { return !agent.receivedOfType("input").isEmpty(); }));
    EXPECT_EQ(agent.receivedOfType("input").first(), (Json{{"type", "input"}, {"data", "x"}}));

    agent.closeClient();
    ASSERT_TRUE(test::pumpUntil([&] { return !follower->hasLocalConnection(); }));
    EXPECT_EQ(screen, QByteArray("abcdefghijklmnopqr")) << "the held relay byte is painted once";
    EXPECT_FALSE(log.contains(QStringLiteral("restart")));
    ASSERT_TRUE(channel);
    const qsizetype inputs = agent.receivedOfType("input").size();
    EXPECT_TRUE(channel->input(QStringLiteral("y"))) << "input is back on the relay";
    test::drainEvents(10);
    EXPECT_EQ(agent.receivedOfType("input").size(), inputs);
}

TEST_F(ExecutionFollowerLiveTest, ALostAlignmentRepaintsFromTheStart)
{
    test::FakeHostAgent agent;
    backend->terminals().setHostAgent(QStringLiteral("desk"), agent.port(), true);
    fastPath = true;
    follow(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return follower->hasLocalConnection() && screenHas("$ "); }));
    agent.handoff(QStringLiteral("H"));
    test::drainEvents(10);
    backend->terminals().settle(executionId, {QStringLiteral("H")});
    ASSERT_TRUE(test::pumpUntil([&] { return follower->seam().source() == SeamSource::loopback; }));
    backend->terminals().output(executionId, QByteArray(TerminalSeam::kHoldLimitBytes + 1, 'z'));
    ASSERT_TRUE(test::pumpUntil([&] { return !follower->seam().aligned(); }));

    const qsizetype reportsBefore = reports().size();
    agent.closeClient();
    ASSERT_TRUE(test::pumpUntil([&] { return log.contains(QStringLiteral("restart")); }));
    // The whole stream is painted again from 0-0.
    ASSERT_TRUE(test::pumpUntil([&] { return reports().size() > reportsBefore && screenHas("Stand-in shell") && screenHas("zzzz"); }));
    EXPECT_EQ(reports().last().value("repaint", false), true);
    QList<Json> joins;
    for (const auto& [user, frame] : backend->gateway().receivedFrames()) {
        if (frame.value("op", "") == "sub" && frame.contains("params"))
            joins.append(frame["params"][follower->topic().toStdString()]);
    }
    ASSERT_GE(joins.size(), 2);
    EXPECT_EQ(joins.last().value("from_id", ""), "0-0") << "joined again from the start";
}

TEST_F(ExecutionFollowerLiveTest, ATakeOverAnsweredByControlReopensTheLocalConnection)
{
    test::FakeHostAgent agent;
    backend->terminals().setHostAgent(QStringLiteral("desk"), agent.port(), true);
    fastPath = true;
    follow(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return follower->hasLocalConnection() && agent.connections() == 1; }));
    ASSERT_TRUE(follower->takeOver());
    ASSERT_TRUE(test::pumpUntil([&] { return log.contains(QStringLiteral("control user_controlling")); }));
    ASSERT_TRUE(test::pumpUntil([&] { return agent.connections() == 2 && follower->hasLocalConnection(); }))
        << "opened again under the new control";
    EXPECT_EQ(backend->terminals().issuedTickets().size(), 2);
    EXPECT_EQ(backend->terminals().execution(executionId)->value("controller_user_id", ""), ada.userId.toStdString());
}

TEST_F(ExecutionFollowerLiveTest, FilesGoOverTheLocalConnectionWithTheirOwnAnswers)
{
    test::FakeHostAgent agent;
    backend->terminals().setHostAgent(QStringLiteral("desk"), agent.port(), true);
    fastPath = true;
    follow(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return follower->hasLocalConnection(); }));

    std::optional<QCoro::Task<TerminalAttachment>> first = follower->attachLocally(QStringLiteral("a.txt"), "A");
    std::optional<QCoro::Task<TerminalAttachment>> second = follower->attachLocally(QStringLiteral("b.txt"), "B");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(test::waitForTask(std::move(*second)).path, QStringLiteral("/tmp/b.txt"));
    EXPECT_EQ(test::waitForTask(std::move(*first)).insertText, QStringLiteral("/tmp/a.txt "));
    const QList<Json> sent = agent.receivedOfType("attach");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value("id", ""), "a0");
    EXPECT_EQ(sent[1].value("id", ""), "a1");
    EXPECT_EQ(sent[0].value("data", ""), "QQ==");
    agent.send(Json{{"type", "attached"}, {"id", "a7"}, {"path", "/x"}, {"insert_text", "x"}}); // matches nothing

    agent.setAttach(test::FakeHostAgent::Attach::refuse);
    try {
        test::waitForTask(std::move(*follower->attachLocally(QStringLiteral("c.txt"), "C")));
        ADD_FAILURE() << "a refused file fails";
    } catch (const LocalAttachFailed& failure) {
        EXPECT_STREQ(failure.what(), "the disk is full");
    }

    agent.setAttach(test::FakeHostAgent::Attach::ignore);
    QCoro::Task<TerminalAttachment> waiting = std::move(*follower->attachLocally(QStringLiteral("d.txt"), "D"));
    ASSERT_TRUE(test::pumpUntil([&] { return agent.receivedOfType("attach").size() == 4; }));
    agent.closeClient();
    EXPECT_THROW(test::waitForTask(std::move(waiting)), LocalAttachUnanswered) << "the connection closed unanswered";
    EXPECT_FALSE(follower->attachLocally(QStringLiteral("e.txt"), "E")) << "no local connection, no local road";
}

} // namespace
} // namespace tolvik
