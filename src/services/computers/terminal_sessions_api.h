#pragma once

#include "models/computers/terminal_run.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// What a started terminal session answers.
struct TerminalStartResult
{
    QString executionId;
    bool needsGithub = false;
    std::optional<QString> note;
};

// The least client of the terminal sessions endpoints the task terminals use: the user's
// computers, starting a shell for a task and the task's terminal runs. Holds nothing between
// calls; refusals arrive as BackendApiException.
class TerminalSessionsApi
{
public:
    static constexpr qint64 kStartReceiveTimeoutMs = 90000;

    explicit TerminalSessionsApi(AccessTokenSource tokens);

    // GET /computers (for the workspace when given): the computer entries as the backend sends them.
    [[nodiscard]] QCoro::Task<std::vector<Json>> computers(std::optional<QString> teamId) const;
    // POST /computers/{id}/terminal-sessions: a shell in a folder of its own, kept with the task.
    [[nodiscard]] QCoro::Task<TerminalStartResult> start(QString computerId, std::optional<QString> teamId,
                                                         std::optional<QString> taskId) const;
    // GET /runs of the task: its terminal runs, in the backend's order.
    [[nodiscard]] QCoro::Task<QList<TerminalRun>> listForTask(QString taskId) const;

private:
    BackendJsonClient _client;
    BackendJsonClient _longClient;
};

// The entries of the user's own machines that can start a shell now: personal, not in the cloud,
// usable, online, interactive and with shells enabled, in list order.
std::vector<Json> startableOwnComputers(const std::vector<Json>& computers);

} // namespace tolvik
