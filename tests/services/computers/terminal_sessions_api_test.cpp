#include "services/computers/terminal_sessions_api.h"

#include "api_context.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "http_message.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "terminal/terminal_live.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

Json terminalApiComputer(const char* id)
{
    return Json{{"id", id}, {"kind", "personal"}, {"location", "desk"}, {"can_use", true}, {"state", "online"},
                {"shell_enabled", true}, {"capabilities", {{"terminal", {{"interactive", true}}}}}};
}

Json terminalApiRun(int index, const char* kind)
{
    const std::string id = "r" + std::to_string(index);
    return Json{{"id", id}, {"executions", Json::array({Json{{"id", id + "-e"}, {"kind", kind}}})}};
}

// The failure of a task, or none when it succeeded.
template<typename T>
std::optional<BackendApiException> terminalApiFailure(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (const BackendApiException& failure) {
        return failure;
    }
    return std::nullopt;
}

class TerminalSessionsApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        devbackend::standInPutComputer(backend->store(), ada.userId, terminalApiComputer("desk"));
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    TerminalSessionsApi api() const
    {
        return TerminalSessionsApi([token = ada.accessToken] { return std::optional<QString>(token); });
    }
    QString startShell()
    {
        TerminalStartOptions options;
        options.program = QStringLiteral("shell");
        return test::waitForTask(api().start(false, QStringLiteral("desk"), std::nullopt, options)).executionId;
    }
    qsizetype requestsTo(const QString& tail)
    {
        qsizetype count = 0;
        for (const devbackend::HttpRequest& request : backend->requestLog())
            count += request.path.endsWith(tail) ? 1 : 0;
        return count;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
};

TEST_F(TerminalSessionsApiTest, StartSendsTheWorkspaceKeysAndNeedsTheExecutionId)
{
    TerminalStartOptions both;
    both.resourceId = QStringLiteral("repo-1");
    both.taskId = QStringLiteral("t1");
    test::waitForTask(api().start(true, QStringLiteral("desk"), QStringLiteral("team"), both));
    const Json sent = Json::parse(backend->requestLog().last().body.toStdString());
    EXPECT_EQ(sent, (Json{{"owning_task_id", "t1"}, {"team_id", "team"}, {"resource_id", "repo-1"},
                          {"workspace_mode", "current_folder"}}))
        << "a resource wins over choosing a repository";

    test::waitForTask(api().start(false, QStringLiteral("desk"), std::nullopt, {}));
    EXPECT_EQ(Json::parse(backend->requestLog().last().body.toStdString()), Json::object());

    backend->overrideRoute("POST", QStringLiteral("/api/v1/computers/desk/terminal-sessions"),
                           devbackend::ScriptedAnswer::json(201, Json{{"execution_id", ""}}));
    const std::optional<BackendApiException> failure =
        terminalApiFailure(api().start(false, QStringLiteral("desk"), std::nullopt, {}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), QStringLiteral("bad_response"));
    EXPECT_EQ(failure->message(), QStringLiteral("The terminal started but its id did not come back."));
    EXPECT_FALSE(failure->status());
}

TEST_F(TerminalSessionsApiTest, RunsAreFilteredToTerminalOnesAndAFullPageIsNotComplete)
{
    const auto answerRuns = [&](int total, int others) {
        Json list = Json::array();
        for (int i = 0; i < total; ++i)
            list.push_back(terminalApiRun(i, i < others ? "agent" : "terminal"));
        backend->overrideRoute("GET", QStringLiteral("/api/v1/runs"), devbackend::ScriptedAnswer::json(200, list));
    };
    answerRuns(100, 40);
    TerminalRunList full = test::waitForTask(api().listTerminalRuns());
    EXPECT_EQ(full.runs.size(), 60);
    EXPECT_FALSE(full.complete);
    EXPECT_EQ(backend->requestLog().last().query, QStringLiteral("limit=100&kind=terminal"));
    answerRuns(99, 0);
    EXPECT_TRUE(test::waitForTask(api().listTerminalRuns()).complete);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/runs"), devbackend::ScriptedAnswer::json(200, Json::object()));
    full = test::waitForTask(api().listTerminalRuns());
    EXPECT_TRUE(full.complete);
    EXPECT_TRUE(full.runs.isEmpty());

    // Against the stand-in's own runs: started, kept with a task and let go again.
    const QString executionId = startShell();
    const QList<TerminalRun> mine = test::waitForTask(api().listTerminalRuns()).runs;
    ASSERT_EQ(mine.size(), 1);
    const QString runId = mine.first().id;
    EXPECT_EQ(mine.first().executions.first().id, executionId);
    test::waitForTask(api().attachRun(runId, QStringLiteral("t9")));
    EXPECT_EQ(test::waitForTask(api().listForTask(QStringLiteral("t9"))).size(), 1);
    test::waitForTask(api().detachRun(runId));
    EXPECT_TRUE(test::waitForTask(api().listForTask(QStringLiteral("t9"))).isEmpty());
    EXPECT_EQ(test::waitForTask(api().getRun(runId))->executions.first().status, QStringLiteral("running"));
    EXPECT_TRUE(JsonRead::text(test::waitForTask(api().openThread(runId)), "id"));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/runs/agent-run"),
                           devbackend::ScriptedAnswer::json(200, terminalApiRun(1, "agent")));
    EXPECT_FALSE(test::waitForTask(api().getRun(QStringLiteral("agent-run")))) << "not a terminal run";
}

TEST_F(TerminalSessionsApiTest, AttachLimitsTheSizeBeforeSendingAndReadsWhereTheFileLanded)
{
    const QString executionId = startShell();
    const std::optional<BackendApiException> tooLarge = terminalApiFailure(
        api().attach(executionId, QByteArray(TerminalSessionsApi::kMaxAttachmentBytes + 1, 'x'), QStringLiteral("big.bin")));
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status(), 413);
    EXPECT_EQ(tooLarge->code(), QStringLiteral("too_large"));
    EXPECT_EQ(tooLarge->message(), QStringLiteral("big.bin is larger than 10 MB, the most a terminal accepts."));
    EXPECT_EQ(requestsTo(QStringLiteral("/attachments")), 0) << "nothing is sent";

    // 10 MB each way through Base64 JSON on an unoptimised build: loaded machines have taken over
    // 20 s, so these bounds are for work, not figures.
    const QByteArray limit(TerminalSessionsApi::kMaxAttachmentBytes, 'y');
    const TerminalAttachment sent = test::waitForTask(api().attach(executionId, limit, QStringLiteral("limit.bin")), 60000);
    EXPECT_EQ(requestsTo(QStringLiteral("/attachments")), 1);
    EXPECT_EQ(sent.name, QStringLiteral("limit.bin"));
    EXPECT_FALSE(sent.insertText.isEmpty());
    const TerminalFileBytes back = test::waitForTask(api().readFile(executionId, sent.path), 60000);
    EXPECT_EQ(back.bytes, limit);
    EXPECT_EQ(back.name, QStringLiteral("limit.bin"));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/executions/") + executionId + QStringLiteral("/attachments"),
                           devbackend::ScriptedAnswer::json(200, Json{{"path", "x"}}));
    const std::optional<BackendApiException> unanswered =
        terminalApiFailure(api().attach(executionId, QByteArray("hi"), QStringLiteral("a.txt")));
    ASSERT_TRUE(unanswered);
    EXPECT_EQ(unanswered->message(), QStringLiteral("The file was sent but where it landed did not come back."));
}

// The terminal holding the client closes while a large file is encoded: the file still lands
// and its caller hears where, with nothing read of the gone client.
TEST_F(TerminalSessionsApiTest, AFileEncodedAfterItsClientWentStillLands)
{
    const QString executionId = startShell();
    auto held = std::make_unique<TerminalSessionsApi>(api());
    QCoro::Task<TerminalAttachment> sending = held->attach(executionId, QByteArray(kAttachmentPoolBytes, 'z'), QStringLiteral("z.bin"));
    ASSERT_FALSE(sending.isReady()) << "still encoding";
    held.reset();
    const TerminalAttachment sent = test::waitForTask(std::move(sending), 60000);
    EXPECT_EQ(sent.name, QStringLiteral("z.bin"));
    EXPECT_EQ(requestsTo(QStringLiteral("/attachments")), 1);
}

TEST(TerminalAttachmentJsonTest, LargeFilesAreEncodedOffTheCallingThreadIntoTheSameText)
{
    for (const qsizetype size : {kAttachmentPoolBytes - 1, kAttachmentPoolBytes}) {
        const QByteArray bytes(size, '\x7f');
        QCoro::Task<QByteArray> encoding = attachmentJson(Json{{"name", "f"}}, QStringLiteral("content_base64"), bytes);
        // The small one is done before the call returns; the large one waits for the pool.
        EXPECT_EQ(encoding.isReady(), size < kAttachmentPoolBytes) << size;
        const QByteArray text = test::waitForTask(std::move(encoding));
        EXPECT_EQ(text, toJsonBytes(Json{{"name", "f"}, {"content_base64", bytes.toBase64().toStdString()}})) << size;
    }
}

TEST_F(TerminalSessionsApiTest, EveryExecutionCallRefusesABadIdBeforeSending)
{
    const qsizetype before = backend->requestLog().size();
    for (const QString& id : {QString(), QStringLiteral(".."), QStringLiteral("a/b")}) {
        EXPECT_EQ(terminalApiFailure(api().pause(id))->code(), QStringLiteral("not_found"));
        EXPECT_EQ(terminalApiFailure(api().diff(id))->code(), QStringLiteral("not_found"));
        EXPECT_EQ(terminalApiFailure(api().attach(id, QByteArray("x"), QStringLiteral("f")))->code(),
                  QStringLiteral("not_found"));
        EXPECT_FALSE(test::waitForTask(api().loopback(id, std::nullopt, QStringLiteral("v"))));
    }
    EXPECT_EQ(backend->requestLog().size(), before);
}

TEST_F(TerminalSessionsApiTest, ControlFilesEventsAndTheLoopbackTicket)
{
    const QString executionId = startShell();
    EXPECT_EQ(test::waitForTask(api().takeControl(executionId))->controllerUserId, ada.userId);
    EXPECT_EQ(test::waitForTask(api().pause(executionId))->status, QStringLiteral("paused"));
    EXPECT_EQ(test::waitForTask(api().resume(executionId))->status, QStringLiteral("running"));
    EXPECT_FALSE(test::waitForTask(api().releaseControl(executionId))->controllerUserId);

    const TerminalAttachment notes = test::waitForTask(api().attach(executionId, QByteArray("one\ntwo"), QStringLiteral("notes.txt")));
    const TerminalFolder folder = test::waitForTask(api().listFiles(executionId, std::nullopt));
    EXPECT_EQ(backend->requestLog().last().query, QString()) << "no path parameter without a path";
    ASSERT_EQ(folder.entries.size(), 1);
    EXPECT_EQ(folder.entries.first().name, QStringLiteral("notes.txt"));
    EXPECT_EQ(test::waitForTask(api().readText(executionId, notes.path)).text, QStringLiteral("one\ntwo"));
    EXPECT_TRUE(test::waitForTask(api().diff(executionId)).diff.contains(QStringLiteral("+two")));

    const TerminalEvents events = test::waitForTask(api().events(executionId));
    EXPECT_EQ(backend->requestLog().last().query, QStringLiteral("after_sequence=0"));
    EXPECT_EQ(events.execution->id, executionId);
    ASSERT_GE(events.events.size(), 4);
    EXPECT_EQ(events.events[1].eventType, QStringLiteral("control_granted"));
    const qint64 last = events.events.last().sequence;
    EXPECT_TRUE(test::waitForTask(api().events(executionId, last)).events.isEmpty());

    EXPECT_FALSE(test::waitForTask(api().loopback(executionId, QStringLiteral("dev"), QStringLiteral("v"))))
        << "no host agent on this machine";
    backend->terminals().setHostAgent(QStringLiteral("desk"), 4711, true);
    const std::optional<TerminalLoopbackTicket> ticket =
        test::waitForTask(api().loopback(executionId, QStringLiteral("dev"), QStringLiteral("v")));
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->port, 4711);
    EXPECT_TRUE(ticket->attach);
    EXPECT_EQ(ticket->ticket, backend->terminals().issuedTickets().last());
    EXPECT_EQ(Json::parse(backend->requestLog().last().body.toStdString()),
              (Json{{"viewer_id", "v"}, {"device_id", "dev"}, {"platform", "macos"}}));

    for (const Json& answer : {Json{{"available", false}, {"port", 1}, {"ticket", "t"}}, Json{{"port", "1"}, {"ticket", "t"}},
                               Json{{"port", 1}, {"ticket", ""}}}) {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/executions/") + executionId + QStringLiteral("/loopback"),
                               devbackend::ScriptedAnswer::json(200, answer));
        EXPECT_FALSE(test::waitForTask(api().loopback(executionId, std::nullopt, QStringLiteral("v")))) << answer.dump();
    }
    backend->overrideRoute("POST", QStringLiteral("/api/v1/executions/") + executionId + QStringLiteral("/loopback"),
                           devbackend::ScriptedAnswer{500});
    EXPECT_FALSE(test::waitForTask(api().loopback(executionId, std::nullopt, QStringLiteral("v")))) << "a failure is none";

    EXPECT_EQ(test::waitForTask(api().cancel(executionId))->status, QStringLiteral("cancelled"));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/executions/") + executionId + QStringLiteral("/events"),
                           devbackend::ScriptedAnswer::json(200, Json::array()));
    const TerminalEvents listed = test::waitForTask(api().events(executionId));
    EXPECT_FALSE(listed.execution);
    EXPECT_TRUE(listed.events.isEmpty());
}

} // namespace
} // namespace tolvik
