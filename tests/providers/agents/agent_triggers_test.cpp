#include "providers/agents/agent_trigger_notifier.h"

#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "http_message.h"
#include "services/auth_http/dio_request.h"
#include "services/http/http_transport.h"
#include "support/fixtures/agent_task_client.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace tolvik {

class AgentTriggersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        design = backend->createTeam(QStringLiteral("Design"), QStringLiteral("company"), ana.userId);
        token = ana.accessToken;
        teamId = acme;
    }
    void TearDown() override
    {
        notifier.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    AgentTriggerNotifier& start()
    {
        notifier = std::make_unique<AgentTriggerNotifier>(
            AgentTriggerNotifier::Deps{service.get(), [this] { return teamId; }});
        EXPECT_TRUE(settled());
        return *notifier;
    }
    bool settled() { return test::pumpUntil([this] { return !notifier->state().isLoading(); }); }
    qsizetype listings() { return backend->requestsTo(QStringLiteral("/api/v1/agent-tasks/triggers"), "GET").size(); }
    QStringList names()
    {
        QStringList found;
        if (const auto* triggers = notifier->state().data()) {
            for (const AgentTrigger& each : *triggers)
                found.append(each.name());
        }
        return found;
    }
    NewAgentTrigger digest(const char* name)
    {
        NewAgentTrigger values;
        values.name = QString::fromLatin1(name);
        values.triggerType = QStringLiteral("interval");
        values.intervalSeconds = 3600;
        return values;
    }

    std::optional<QString> token, teamId;
    std::unique_ptr<AgentTaskService> service = test::agentTaskServiceWithToken([this] { return token; });
    test::DevBackendFixture backend;
    test::DevBackendAccount ana;
    QString acme, design;
    std::unique_ptr<AgentTriggerNotifier> notifier;
};

namespace {

// Every message the process writes while alive, debug included.
class AgentTriggersLogCapture
{
public:
    AgentTriggersLogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        s_lines = &lines;
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (s_lines)
                s_lines->append(text);
        });
    }
    ~AgentTriggersLogCapture()
    {
        qInstallMessageHandler(_previous);
        s_lines = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList lines;

private:
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler _previous = nullptr;
};

TEST_F(AgentTriggersTest, AListWhoseReadFailedWhileShownIsReadAgainByItself)
{
    test::FakeClock clock;
    devbackend::ScriptedAnswer busy =
        devbackend::ScriptedAnswer::json(429, Json{{"error", Json{{"code", "busy"}, {"message", "Busy"}}}});
    busy.times = 1;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent-tasks/triggers"), busy);
    notifier = std::make_unique<AgentTriggerNotifier>(
        AgentTriggerNotifier::Deps{service.get(), [this] { return teamId; }, &clock});
    QObject view;
    QObject::connect(notifier.get(), &StateNotifierBase::changed, &view, [] {});
    ASSERT_TRUE(settled());
    ASSERT_TRUE(notifier->state().hasError());
    const qsizetype before = listings();

    clock.advanceMs(1999);
    test::drainEvents();
    EXPECT_EQ(listings(), before);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([this] { return notifier->state().data() != nullptr; })) << "no Retry needed";
    EXPECT_EQ(listings(), before + 1);
}

TEST_F(AgentTriggersTest, ChangesWaitForTheBackendThenRefresh)
{
    start();
    EXPECT_TRUE(names().isEmpty());

    const AgentTrigger created = test::waitForTask(notifier->createTrigger(digest("Digest")));
    // Made in the active workspace, and listed once created.
    EXPECT_EQ(names(), QStringList{QStringLiteral("Digest")});
    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/agent-tasks/triggers"), "POST");
    EXPECT_EQ(parseJson(QByteArrayView(posts.last().body)).value_or(Json())["team_id"], acme.toStdString());

    test::waitForTask(notifier->toggleTrigger(created.id(), false));
    EXPECT_FALSE(notifier->state().data()->first().isActive());
    AgentTriggerChanges rename;
    rename.name = QStringLiteral("Morning digest");
    rename.isActive = true; // switching is toggleTrigger's
    test::waitForTask(notifier->updateTrigger(created.id(), rename));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Morning digest")});
    EXPECT_FALSE(notifier->state().data()->first().isActive());

    // Running asks for nothing else.
    const qsizetype before = listings();
    test::waitForTask(notifier->runTrigger(created.id()));
    test::drainEvents();
    EXPECT_EQ(listings(), before);

    test::waitForTask(notifier->deleteTrigger(created.id()));
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(AgentTriggersTest, AFailedCallReachesTheCallerAndRefreshesNothing)
{
    start();
    const qsizetype before = listings();
    const quint64 revision = notifier->state().revision;
    EXPECT_THROW(test::waitForTask(notifier->deleteTrigger(QStringLiteral("missing"))), DioException);
    EXPECT_THROW(test::waitForTask(notifier->toggleTrigger(QStringLiteral("missing"), true)), DioException);
    test::drainEvents();
    EXPECT_EQ(listings(), before);
    EXPECT_EQ(notifier->state().revision, revision);

    // A failed listing is the error state, without the earlier list.
    test::waitForTask(notifier->createTrigger(digest("Kept")));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent-tasks/triggers"), {500, {}, R"({"detail":"down"})"});
    test::waitForTask(notifier->refreshTriggers());
    EXPECT_TRUE(notifier->state().hasError());
    EXPECT_EQ(notifier->state().data(), nullptr);
    test::waitForTask(notifier->refreshTriggers());
    EXPECT_EQ(names(), QStringList{QStringLiteral("Kept")});
}

TEST_F(AgentTriggersTest, TheAlertTokenComesBackAtOnceAndIsKeptNowhere)
{
    start();
    const AgentTrigger created = test::waitForTask(notifier->createTrigger(digest("Alerts")));
    test::FakeClock clock;
    AgentTriggersLogCapture log;
    // The refresh after a new token is held by the stand-in until the clock moves.
    devbackend::ScriptedAnswer held = devbackend::ScriptedAnswer::json(200, Json{{"triggers", Json::array()}});
    held.delayMs = 1000;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent-tasks/triggers"), held);
    const qsizetype listed = listings();
    const WebhookSecret secret = test::waitForTask(notifier->rotateWebhookSecret(created.id()));
    EXPECT_EQ(secret.version, 1);
    EXPECT_FALSE(secret.token.isEmpty());
    // Answered while the list is still the one from before the new token.
    EXPECT_EQ(names(), QStringList{QStringLiteral("Alerts")});
    EXPECT_EQ(notifier->state().data()->first().webhookSecretVersion(), 0);
    ASSERT_TRUE(test::pumpUntil([&] { return listings() == listed + 1; }));
    backend->clearOverrides();
    clock.advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([this] { return names().isEmpty(); }));
    test::waitForTask(notifier->refreshTriggers());
    EXPECT_EQ(notifier->state().data()->first().webhookSecretVersion(), 1);
    for (const QString& line : log.lines)
        EXPECT_FALSE(line.contains(secret.token)) << line.toStdString();
    for (const AgentTrigger& trigger : *notifier->state().data())
        EXPECT_FALSE(QString::fromStdString(trigger.toJson().dump()).contains(secret.token));
    test::waitForTask(notifier->disableWebhook(created.id()));
    EXPECT_EQ(notifier->state().data()->first().webhookSecretVersion(), 0);
}

TEST_F(AgentTriggersTest, AnAnswerForAWorkspaceLeftMeanwhileIsDropped)
{
    test::waitForTask(service->createTrigger([this] {
        NewAgentTrigger values = digest("Acme digest");
        values.teamId = acme;
        return values;
    }()));
    test::waitForTask(service->createTrigger([this] {
        NewAgentTrigger values = digest("Design digest");
        values.teamId = design;
        return values;
    }()));
    start();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Acme digest")});

    test::FakeClock clock;
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(
        200, Json{{"triggers", Json::array()}});
    slow.delayMs = 1000;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent-tasks/triggers"), slow,
                           QStringLiteral("team_id=") + acme);
    auto stale = test::followTask(notifier->refreshTriggers());
    ASSERT_TRUE(test::pumpUntil([this] { return listings() == 2; }));
    teamId = design;
    test::waitForTask(notifier->refreshTriggers());
    EXPECT_EQ(names(), QStringList{QStringLiteral("Design digest")});
    clock.advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return stale->done; }));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Design digest")});

    notifier->clearState();
    ASSERT_NE(notifier->state().data(), nullptr);
    EXPECT_TRUE(names().isEmpty());
}

} // namespace

} // namespace tolvik
