#include "services/computers/terminal_sessions_api.h"

#include "services/backend/backend_api_exception.h"
#include "utils/json/json_read.h"

#include <utility>

namespace tolvik {

namespace {

bool terminalSessionsIsTrue(const Json& value, std::string_view key)
{
    return JsonRead::boolean(value, key).value_or(false);
}

} // namespace

TerminalSessionsApi::TerminalSessionsApi(AccessTokenSource tokens)
    : _client(tokens)
    , _longClient(tokens, QStringLiteral("/api/v1"), kStartReceiveTimeoutMs)
{
}

QCoro::Task<std::vector<Json>> TerminalSessionsApi::computers(std::optional<QString> teamId) const
{
    Json query = Json::object();
    query["team_id"] = teamId ? Json(teamId->toStdString()) : Json();
    const Json answer = co_await _client.get(QStringLiteral("/computers"), std::move(query));
    // A list, or an object carrying it.
    co_return answer.is_array() ? JsonRead::objectList(answer) : JsonRead::objectList(answer, "computers");
}

QCoro::Task<TerminalStartResult> TerminalSessionsApi::start(QString computerId, std::optional<QString> teamId,
                                                            std::optional<QString> taskId) const
{
    Json body = Json::object();
    if (taskId)
        body["owning_task_id"] = taskId->toStdString();
    if (teamId)
        body["team_id"] = teamId->toStdString();
    body["program"] = "shell";
    const QString path = QStringLiteral("/computers/") + BackendJsonClient::pathPart(computerId)
                         + QStringLiteral("/terminal-sessions");
    const Json answer = co_await _longClient.post(path, std::move(body));
    const std::optional<QString> executionId = JsonRead::text(answer, "execution_id");
    if (!executionId || executionId->isEmpty()) {
        throw BackendApiException(std::nullopt, QStringLiteral("bad_response"),
                                  QStringLiteral("The terminal started but its id did not come back."));
    }
    TerminalStartResult result;
    result.executionId = *executionId;
    result.needsGithub = terminalSessionsIsTrue(answer, "needs_github");
    const std::optional<QString> note = JsonRead::text(answer, "note");
    if (note && !note->isEmpty())
        result.note = note;
    co_return result;
}

QCoro::Task<QList<TerminalRun>> TerminalSessionsApi::listForTask(QString taskId) const
{
    Json query{{"limit", 100}, {"owning_task_id", taskId.toStdString()}, {"kind", "terminal"}};
    const Json answer = co_await _client.get(QStringLiteral("/runs"), std::move(query));
    QList<TerminalRun> runs;
    for (const Json& item : JsonRead::objectList(answer)) {
        std::optional<TerminalRun> run = TerminalRun::fromJson(item);
        if (run && run->isTerminal())
            runs.append(std::move(*run));
    }
    co_return runs;
}

std::vector<Json> startableOwnComputers(const std::vector<Json>& computers)
{
    std::vector<Json> startable;
    for (const Json& entry : computers) {
        const bool own = JsonRead::text(entry, "kind") == QStringLiteral("personal")
                         && JsonRead::text(entry, "location") != QStringLiteral("cloud")
                         && terminalSessionsIsTrue(entry, "can_use");
        const Json* capabilities = JsonRead::object(entry, "capabilities");
        const Json* terminal = capabilities ? JsonRead::object(*capabilities, "terminal") : nullptr;
        const bool ready = JsonRead::text(entry, "state") == QStringLiteral("online") && terminal
                           && terminalSessionsIsTrue(*terminal, "interactive");
        if (own && ready && terminalSessionsIsTrue(entry, "shell_enabled") && JsonRead::text(entry, "id"))
            startable.push_back(entry);
    }
    return startable;
}

} // namespace tolvik
