#include "services/agents/agent_task_service.h"

#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "http_message.h"
#include "models/common/record_json.h"
#include "services/auth_http/dio_request.h"
#include "services/http/http_transport.h"
#include "support/fixtures/agent_task_client.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

class AgentTaskServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    QList<devbackend::HttpRequest> requests(const QString& path, const QByteArray& method)
    {
        return backend.backend().requestsTo(path, method);
    }
    Json lastBody(const QString& path, const QByteArray& method)
    {
        const auto sent = requests(path, method);
        return sent.isEmpty() ? Json() : parseJson(QByteArrayView(sent.last().body)).value_or(Json());
    }
    AgentTrigger created(const QString& name)
    {
        NewAgentTrigger values;
        values.name = name;
        values.promptTemplate = QStringLiteral("Summarise");
        values.triggerType = QStringLiteral("direct");
        values.teamId = acme;
        return test::waitForTask(service->createTrigger(values));
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ana;
    QString acme;
    std::optional<QString> token;
    std::unique_ptr<AgentTaskService> service = test::agentTaskServiceWithToken([this] { return token; });
};

namespace {

const QString kTriggersPath = QStringLiteral("/api/v1/agent-tasks/triggers");
const QString kTasksPath = QStringLiteral("/api/v1/agent-tasks/tasks");

template <typename T>
std::exception_ptr agentServiceFailure(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::optional<int> agentServiceRefusal(const std::exception_ptr& error)
{
    if (const auto* refusal = failureAs<DioException>(error); refusal && refusal->response())
        return refusal->response()->status;
    return std::nullopt;
}

TEST_F(AgentTaskServiceTest, ListsTriggersWithTheTeamOnlyWhenGivenAndCreatesWithTheFixedValues)
{
    token = ana.accessToken;
    EXPECT_TRUE(test::waitForTask(service->listTriggers()).isEmpty());
    EXPECT_EQ(requests(kTriggersPath, "GET").last().query, QString());
    EXPECT_TRUE(test::waitForTask(service->listTriggers(acme)).isEmpty());
    EXPECT_EQ(requests(kTriggersPath, "GET").last().query, QStringLiteral("team_id=") + acme);

    NewAgentTrigger values;
    values.name = QStringLiteral("On new messages");
    values.promptTemplate = QStringLiteral("Triage it");
    values.triggerType = QStringLiteral("event");
    values.teamId = acme;
    values.eventTypes = {QStringLiteral("chat.message_created")};
    const AgentTrigger trigger = test::waitForTask(service->createTrigger(values));
    const Json expectedBody{{"name", "On new messages"},
                            {"prompt_template", "Triage it"},
                            {"trigger_type", "event"},
                            {"agent_type", "wendo"},
                            {"prefer_executor", "local"},
                            {"team_id", acme.toStdString()},
                            {"event_types", {"chat.message_created"}},
                            {"event_filter", Json::object()},
                            {"queue_priority", 50},
                            {"max_causation_depth", 8},
                            {"run_threads", false},
                            {"tool_grants", Json::array()},
                            {"allows_requests", false}};
    // Key for key and in order: no "cron_expression", "interval_seconds" or other unset keys.
    EXPECT_EQ(lastBody(kTriggersPath, "POST").dump(), expectedBody.dump());
    EXPECT_EQ(trigger.name(), QStringLiteral("On new messages"));
    EXPECT_EQ(trigger.triggerType(), TriggerType::event);
    EXPECT_EQ(trigger.userId(), ana.userId);

    const QList<AgentTrigger> listed = test::waitForTask(service->listTriggers(acme));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first(), trigger);

    values.triggerType = QStringLiteral("cron");
    values.cronExpression = QStringLiteral("0 9 * * 1");
    values.processDocumentId = QStringLiteral("proc-1");
    test::waitForTask(service->createTrigger(values));
    const Json cronBody = lastBody(kTriggersPath, "POST");
    EXPECT_EQ(cronBody["cron_expression"], "0 9 * * 1");
    EXPECT_EQ(cronBody["process_document_id"], "proc-1");
    EXPECT_FALSE(cronBody.contains("interval_seconds"));
}

TEST_F(AgentTaskServiceTest, UpdatesSendOnlyTheGivenFields)
{
    token = ana.accessToken;
    const AgentTrigger trigger = created(QStringLiteral("Digest"));
    const QString path = kTriggersPath + QLatin1Char('/') + trigger.id();

    AgentTriggerChanges off;
    off.isActive = false;
    test::waitForTask(service->updateTrigger(trigger.id(), off));
    EXPECT_EQ(lastBody(path, "PATCH").dump(), R"({"is_active":false})");

    AgentTriggerChanges onProcess;
    onProcess.processDocumentId = QStringLiteral("proc-1");
    test::waitForTask(service->updateTrigger(trigger.id(), onProcess));
    EXPECT_EQ(test::waitForTask(service->listTriggers(acme)).first().processDocumentId(), QStringLiteral("proc-1"));

    // The empty text takes the automation off its process.
    AgentTriggerChanges offProcess;
    offProcess.processDocumentId = QString();
    test::waitForTask(service->updateTrigger(trigger.id(), offProcess));
    EXPECT_EQ(lastBody(path, "PATCH").dump(), R"({"process_document_id":null})");
    const AgentTrigger after = test::waitForTask(service->listTriggers(acme)).first();
    EXPECT_EQ(after.processDocumentId(), std::nullopt);
    EXPECT_FALSE(after.isActive());

    test::waitForTask(service->updateTrigger(trigger.id(), AgentTriggerChanges{}));
    EXPECT_EQ(lastBody(path, "PATCH").dump(), "{}");

    AgentTriggerChanges several;
    several.name = QStringLiteral("Renamed");
    several.toolGrants = QStringList{QStringLiteral("web_search")};
    several.intervalSeconds = 3600;
    test::waitForTask(service->updateTrigger(trigger.id(), several));
    EXPECT_EQ(lastBody(path, "PATCH").dump(), R"({"name":"Renamed","interval_seconds":3600,"tool_grants":["web_search"]})");
}

TEST_F(AgentTaskServiceTest, AlertTokensRunsAndTheirQueries)
{
    token = ana.accessToken;
    const AgentTrigger trigger = created(QStringLiteral("Alerts"));
    const WebhookSecret first = test::waitForTask(service->rotateWebhookSecret(trigger.id()));
    EXPECT_EQ(first.version, 1);
    EXPECT_FALSE(first.token.isEmpty());
    EXPECT_TRUE(first.url.startsWith(backend.baseUrl().toString() + QStringLiteral("/api/v1/agent-tasks/hooks/")));
    const WebhookSecret second = test::waitForTask(service->rotateWebhookSecret(trigger.id()));
    EXPECT_EQ(second.version, 2);
    EXPECT_NE(second.token, first.token);
    EXPECT_EQ(test::waitForTask(service->listTriggers(acme)).first().webhookSecretVersion(), 2);
    test::waitForTask(service->disableWebhook(trigger.id()));
    EXPECT_EQ(test::waitForTask(service->listTriggers(acme)).first().webhookSecretVersion(), 0);

    test::waitForTask(service->runTrigger(trigger.id()));
    EXPECT_TRUE(requests(kTriggersPath + QLatin1Char('/') + trigger.id() + QStringLiteral("/run"), "POST").last().body.isEmpty());
    const QList<AgentTask> work = test::waitForTask(service->listWorkRuns(acme));
    ASSERT_EQ(work.size(), 1);
    EXPECT_EQ(work.first().triggerId(), trigger.id());
    EXPECT_EQ(work.first().teamId(), acme);
    EXPECT_EQ(requests(kTasksPath, "GET").last().query,
              QStringLiteral("limit=200&team_id=") + acme + QStringLiteral("&work_only=true&include_dismissed=true"));

    EXPECT_TRUE(test::waitForTask(service->listTasks(QStringLiteral("task-1"), acme)).isEmpty());
    EXPECT_EQ(requests(kTasksPath, "GET").last().query,
              QStringLiteral("limit=200&team_id=") + acme + QStringLiteral("&owning_task_id=task-1"));
    test::waitForTask(service->listTasks(QStringLiteral("task-1")));
    EXPECT_EQ(requests(kTasksPath, "GET").last().query, QStringLiteral("limit=200&owning_task_id=task-1"));

    const Json summary = test::waitForTask(service->getTaskSummary(work.first().id()));
    EXPECT_EQ(summary.value("id", std::string()), work.first().id().toStdString());
    backend->overrideRoute("GET", kTasksPath + QStringLiteral("/r 1/summary"), {200, {}, ""});
    EXPECT_EQ(test::waitForTask(service->getTaskSummary(QStringLiteral("r 1"))), Json::object());

    test::waitForTask(service->deleteTrigger(trigger.id()));
    EXPECT_TRUE(test::waitForTask(service->listTriggers(acme)).isEmpty());
}

TEST_F(AgentTaskServiceTest, FailuresReachTheCaller)
{
    // Without a usable token nothing is sent.
    const qsizetype before = backend.backend().requestLog().size();
    EXPECT_NE(agentServiceFailure(service->listTriggers(acme)), nullptr);
    EXPECT_EQ(backend.backend().requestLog().size(), before);

    token = ana.accessToken;
    const std::exception_ptr missing = agentServiceFailure(service->deleteTrigger(QStringLiteral("nope")));
    EXPECT_EQ(agentServiceRefusal(missing), 404);
    const auto* refusal = failureAs<DioException>(missing);
    ASSERT_TRUE(refusal && refusal->response());
    EXPECT_EQ(parseJson(QByteArrayView(refusal->response()->body)).value_or(Json())["detail"], "Automation not found");

    struct Malformed
    {
        QString path;
        QByteArray body;
    };
    const Malformed answers[] = {
        {kTriggersPath, ""},
        {kTriggersPath, R"({"items":[]})"},
        {kTriggersPath, R"({"triggers":[1]})"},
        {kTriggersPath, R"({"triggers":[{"id":"t","name":"n"}]})"},
        {kTasksPath, R"({"tasks":{}})"},
        {kTasksPath, R"({"tasks":[{"id":"r","user_id":"u","prompt":"p","created_at":"then"}]})"},
    };
    for (const Malformed& answer : answers) {
        SCOPED_TRACE(answer.body.toStdString());
        backend->overrideRoute("GET", answer.path, {200, {}, answer.body});
        const std::exception_ptr failure = answer.path == kTriggersPath
            ? agentServiceFailure(service->listTriggers(acme))
            : agentServiceFailure(service->listWorkRuns(acme));
        EXPECT_THROW(std::rethrow_exception(failure), RecordFormatError);
    }
    backend->overrideRoute("POST", kTriggersPath, {201, {}, R"({"created":true})"});
    EXPECT_THROW(std::rethrow_exception(agentServiceFailure(service->createTrigger(NewAgentTrigger{}))),
                 RecordFormatError);
    backend->overrideRoute("POST", kTriggersPath + QStringLiteral("/t1/webhook-secret"),
                           {200, {}, R"({"url":"https://x","token":"k"})"});
    EXPECT_THROW(std::rethrow_exception(agentServiceFailure(service->rotateWebhookSecret(QStringLiteral("t1")))),
                 RecordFormatError);
    backend->overrideRoute("GET", kTriggersPath, {503, {}, R"({"detail":"down"})"});
    EXPECT_EQ(agentServiceRefusal(agentServiceFailure(service->listTriggers(acme))), 503);
}

} // namespace

} // namespace tolvik
