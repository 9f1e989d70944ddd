#include "services/tasks/task_decisions_service.h"

namespace tolvik {

TaskDecisionsService::TaskDecisionsService(BackendJsonClient client) : _client(std::move(client)) {}

QCoro::Task<QList<TaskDecision>> TaskDecisionsService::list(QString taskId) const
{
    const Json body = co_await _client.get(QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId) +
                                           QStringLiteral("/decisions"));
    co_return taskDecisionsFromBody(body);
}

QCoro::Task<void> TaskDecisionsService::remove(QString taskId, QString decisionId) const
{
    (void)co_await _client.del(QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId) +
                               QStringLiteral("/decisions/") + BackendJsonClient::pathPart(decisionId));
}

} // namespace tolvik
