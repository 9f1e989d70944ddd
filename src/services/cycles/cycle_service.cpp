#include "services/cycles/cycle_service.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& cycleServiceLog()
{
    return logCategory("cycles.service");
}

} // namespace

CycleService::CycleService(AccessTokenSource tokens) : _client(std::move(tokens), QStringLiteral("/api/v1/cycles")) {}

QCoro::Task<QList<Cycle>> CycleService::getCycles(QString teamId) const
{
    QList<Cycle> cycles;
    try {
        Json query = Json::object();
        query["team_id"] = teamId.toStdString();
        const Json answer = co_await _client.get(QStringLiteral("/"), std::move(query));
        for (const Json& row : JsonRead::objectList(answer, "data")) {
            std::optional<Cycle> cycle = Cycle::fromJson(row);
            if (!cycle)
                co_return QList<Cycle>(); // one bad row empties the answer
            cycles.append(std::move(*cycle));
        }
    } catch (...) {
        logCaughtFailure(cycleServiceLog(), "reading the cycles", QtInfoMsg);
        co_return QList<Cycle>();
    }
    co_return cycles;
}

QCoro::Task<std::optional<CycleSettings>> CycleService::getCycleSettings(QString teamId) const
{
    try {
        Json query = Json::object();
        query["team_id"] = teamId.toStdString();
        const Json answer = co_await _client.get(QStringLiteral("/settings"), std::move(query));
        const Json* data = JsonRead::object(answer, "data");
        if (!data)
            co_return std::nullopt;
        CycleSettings settings;
        settings.enabled = JsonRead::boolean(*data, "enabled").value_or(false);
        co_return settings;
    } catch (...) {
        logCaughtFailure(cycleServiceLog(), "reading the cycle settings", QtInfoMsg);
    }
    co_return std::nullopt;
}

QCoro::Task<void> CycleService::addTasksToCycle(QString cycleId, QStringList taskIds) const
{
    Json ids = Json::array();
    for (const QString& id : taskIds)
        ids.push_back(id.toStdString());
    Json body = Json::object();
    body["task_ids"] = std::move(ids);
    co_await _client.post(QStringLiteral("/") + BackendJsonClient::pathPart(cycleId) + QStringLiteral("/tasks"),
                          std::move(body));
}

QCoro::Task<void> CycleService::removeTaskFromCycle(QString cycleId, QString taskId) const
{
    co_await _client.del(QStringLiteral("/") + BackendJsonClient::pathPart(cycleId) + QStringLiteral("/tasks/")
                         + BackendJsonClient::pathPart(taskId));
}

} // namespace tolvik
