#include "screens/chat/views/transcript/pr_review_message.h"

#include "agents/agent_task_routes.h"
#include "core/config/app_constants.h"
#include "support/fixtures/agent_task_client.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/hand_gateway_connection.h"
#include "support/pump_until.h"
#include "utils/json/json_read.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

namespace {

Json prSummary(const char* status, Json executions = Json::array())
{
    return Json{{"id", "review-1"}, {"status", status}, {"tool_executions", std::move(executions)}};
}

QString prHeader(const PrReviewMessage& card)
{
    const auto* header = card.findChild<QLabel*>(QStringLiteral("pr-review-header"));
    return header ? header->text() : QString();
}

qsizetype prStepRows(const PrReviewMessage& card)
{
    qsizetype rows = 0;
    for (const QWidget* child : card.findChildren<QWidget*>()) {
        if (child->objectName().startsWith(QLatin1String("pr-review-step-")) && child->isVisibleTo(&card)
            && child->property("status").isValid())
            ++rows;
    }
    return rows;
}

} // namespace

class PrReviewMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        gateway.setUserIdSource([this] { return std::optional<QString>(alice.userId); });
        listener = gateway.listen(QStringLiteral("doc:1"), [](const GatewayMessage&) {});
    }
    void TearDown() override
    {
        listener();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void putSummary(const Json& summary)
    {
        devbackend::standInPutAgentTaskSummary(backend->store(), backend->events(), alice.userId, summary);
    }
    qsizetype loads()
    {
        return backend.backend().requestsTo(QStringLiteral("/api/v1/agent-tasks/tasks/review-1/summary"), "GET").size();
    }
    PrReviewMessageSources sources()
    {
        const auto watchRun = [this](QString runId, std::function<void(InboxEvent)> sink) -> std::function<void()> {
            const QMetaObject::Connection connection = QObject::connect(
                &router, &ChatInboxRouter::agentRuns, &router,
                [sink = std::move(sink), runId](const InboxEvent& event) {
                    if (JsonRead::text(event.data, "run_id") == runId)
                        sink(event);
                });
            return [connection] { QObject::disconnect(connection); };
        };
        return {[this](QString id) { return tasks->getTaskSummary(std::move(id)); }, watchRun,
                [this](std::function<void()> hook) { return gateway.onReconnect(std::move(hook)); }};
    }
    void agentRun(const char* runId)
    {
        router.route(QStringLiteral("agent.run"), QStringLiteral("agent_tasks"), Json{{"run_id", runId}},
                     alice.userId);
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    std::unique_ptr<AgentTaskService> tasks =
        test::agentTaskServiceWithToken([this] { return std::optional<QString>(alice.accessToken); });
    test::HandGatewayConnection* connection = nullptr;
    ChatGateway gateway{[this](const QString&, const std::optional<QString>&) {
        auto made = std::make_unique<test::HandGatewayConnection>();
        connection = made.get();
        return made;
    }};
    ChatInboxRouter router{&gateway};
    std::function<void()> listener;
};

TEST_F(PrReviewMessageTest, LoadsAtOnceAndAgainOnlyForItsOwnRunsEventsAndOnReconnect)
{
    putSummary(prSummary("running", Json::array({{{"stage", "fetch_pr"}, {"status", "completed"}}})));
    PrReviewMessage card(QStringLiteral("review-1"), sources());
    EXPECT_TRUE(card.findChild<QWidget*>(QStringLiteral("pr-review-spinner")));
    ASSERT_TRUE(test::pumpUntil([&] { return card.summary().has_value(); }));
    EXPECT_EQ(prHeader(card), QStringLiteral("Reviewing PR…"));
    EXPECT_EQ(prStepRows(card), 9);
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("pr-review-step-fetch_pr"))->property("status").toString(),
              QStringLiteral("completed"));
    EXPECT_EQ(loads(), 1);

    putSummary(prSummary("failed"));
    agentRun("someone-else");
    agentRun("review-1");
    ASSERT_TRUE(test::pumpUntil([&] { return card.summary() && card.summary()->isFailed(); }));
    test::drainEvents();
    EXPECT_EQ(loads(), 2) << "an event of another run reloaded the card";
    EXPECT_EQ(prHeader(card), QStringLiteral("PR Review failed"));
    EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("pr-review-error"))) << "no message, no error box";

    // A reconnect of the gateway reloads.
    Json failed = prSummary("failed");
    failed["error_message"] = "Could not clone the repository";
    putSummary(failed);
    ASSERT_NE(connection, nullptr);
    connection->setStatus(GatewayStatus::open);
    connection->setStatus(GatewayStatus::reconnecting);
    connection->setStatus(GatewayStatus::open);
    ASSERT_TRUE(test::pumpUntil([&] { return card.summary() && card.summary()->errorMessage; }));
    const auto* error = card.findChild<QLabel*>(QStringLiteral("pr-review-error-text"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Could not clone the repository"));
}

TEST_F(PrReviewMessageTest, FailedOrUnreadableAnswersKeepWhatIsShown)
{
    putSummary(prSummary("running"));
    PrReviewMessage card(QStringLiteral("review-1"), sources());
    ASSERT_TRUE(test::pumpUntil([&] { return card.summary().has_value(); }));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent-tasks/tasks/review-1/summary"),
                           devbackend::ScriptedAnswer::json(500, devbackend::Json{{"detail", "boom"}}));
    agentRun("review-1");
    ASSERT_TRUE(test::pumpUntil([&] { return loads() == 2; }));
    card.applyAnswer(Json{{"id", "review-1"}}); // no status
    test::drainEvents();
    ASSERT_TRUE(card.summary());
    EXPECT_EQ(card.summary()->status, QStringLiteral("running"));
    EXPECT_EQ(prHeader(card), QStringLiteral("Reviewing PR…"));
}

TEST_F(PrReviewMessageTest, ACompletedReviewHidesAndShowsItsStepsAndKeepsItsResult)
{
    Json done = prSummary("completed");
    done["result_text"] = "**Ship it.** <b>raw</b>";
    PrReviewMessage card(QStringLiteral("review-1"), {[done](QString) -> QCoro::Task<Json> { co_return done; }, {},
                                                      [](std::function<void()>) { return std::function<void()>([] {}); }});
    card.applyAnswer(done);
    EXPECT_EQ(prHeader(card), QStringLiteral("PR Review complete"));
    EXPECT_EQ(prStepRows(card), 9);
    auto* toggle = card.findChild<AppButton*>(QStringLiteral("pr-review-toggle"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->label(), QStringLiteral("Hide steps"));
    toggle->activate();
    test::drainEvents();
    EXPECT_FALSE(card.stepsShown());
    EXPECT_EQ(prStepRows(card), 0);
    toggle = card.findChild<AppButton*>(QStringLiteral("pr-review-toggle"));
    EXPECT_EQ(toggle->label(), QStringLiteral("Show steps"));
    const auto* result = card.findChild<QLabel*>(QStringLiteral("pr-review-result"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->text().contains(QStringLiteral("&lt;b&gt;raw"))) << "raw HTML in the review is shown as text";
    EXPECT_TRUE(result->text().contains(QStringLiteral("Ship it.")));
}

} // namespace tolvik
