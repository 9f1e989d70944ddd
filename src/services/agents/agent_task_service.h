#pragma once

#include "models/agents/agent_task.h"
#include "models/agents/agent_trigger.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik {

class DioClient;
struct DioTokens;
struct DioRequest;

// The client of the automation and agent-run endpoints under
// "/api/v1/agent-tasks". Holds nothing but its HTTP client, which puts the
// session's token on every request and refuses to send without one. Every
// failure reaches the caller: a refusal as the client's DioException (with the
// answer), a malformed answer as RecordFormatError.
class AgentTaskService
{
public:
    static constexpr qint64 kConnectTimeoutMs = 15000;
    static constexpr qint64 kReceiveTimeoutMs = 30000;
    static constexpr int kTaskListLimit = 200;

    // A signed client with the time-outs above, speaking with `tokens` (the account's).
    explicit AgentTaskService(DioTokens tokens);
    // `client` none: a signed client of nobody's, whose calls are refused before they leave.
    explicit AgentTaskService(std::unique_ptr<DioClient> client);
    ~AgentTaskService();
    AgentTaskService(const AgentTaskService&) = delete;
    AgentTaskService& operator=(const AgentTaskService&) = delete;

    // "team_id" only when a team is given.
    [[nodiscard]] QCoro::Task<QList<AgentTrigger>> listTriggers(std::optional<QString> teamId = std::nullopt);
    [[nodiscard]] QCoro::Task<AgentTrigger> createTrigger(NewAgentTrigger values);
    [[nodiscard]] QCoro::Task<void> updateTrigger(QString triggerId, AgentTriggerChanges changes);
    [[nodiscard]] QCoro::Task<void> deleteTrigger(QString triggerId);
    [[nodiscard]] QCoro::Task<void> runTrigger(QString triggerId);
    // A new alert token; it lives only in this answer.
    [[nodiscard]] QCoro::Task<WebhookSecret> rotateWebhookSecret(QString triggerId);
    [[nodiscard]] QCoro::Task<void> disableWebhook(QString triggerId);
    // The runs of one task.
    [[nodiscard]] QCoro::Task<QList<AgentTask>> listTasks(QString owningTaskId,
                                                          std::optional<QString> teamId = std::nullopt);
    // The workspace's work runs, dismissed ones included.
    [[nodiscard]] QCoro::Task<QList<AgentTask>> listWorkRuns(QString teamId);
    // The run's summary as the backend answers it; an empty object for an empty answer.
    [[nodiscard]] QCoro::Task<Json> getTaskSummary(QString runId);

    // The request bodies, as sent.
    static Json createTriggerBody(const NewAgentTrigger& values);
    static Json updateTriggerBody(const AgentTriggerChanges& changes);

private:
    using Query = QList<QPair<QString, QString>>;

    [[nodiscard]] QCoro::Task<QByteArray> send(QByteArray method, QString path, Query query = {},
                                               std::optional<QByteArray> body = std::nullopt);
    [[nodiscard]] QCoro::Task<QList<AgentTask>> readTasks(Query query);

    std::shared_ptr<DioClient> _client;
};

} // namespace tolvik
