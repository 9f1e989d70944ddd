#pragma once

#include "models/tasks/records/task_decision.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

namespace tolvik {

class AccountSession;

// The decisions recorded for a task from its terminal sessions. Every refusal or transport failure
// is the client's BackendApiException; a malformed answer is TaskDecisionFormatError.
class TaskDecisionsService
{
public:
    // `client` is rooted at "/api/v1".
    explicit TaskDecisionsService(BackendJsonClient client);

    static TaskDecisionsService& of(AccountSession& session);

    [[nodiscard]] QCoro::Task<QList<TaskDecision>> list(QString taskId) const;
    [[nodiscard]] QCoro::Task<void> remove(QString taskId, QString decisionId) const;

private:
    BackendJsonClient _client;
};

} // namespace tolvik
