#include "services/goals/goals_service.h"

#include "utils/json/json_read.h"

namespace tolvik {

GoalsService::GoalsService(BackendJsonClient client) : _client(std::move(client)) {}

QCoro::Task<std::optional<QString>> GoalsService::followTask(QString taskId) const
{
    const QString path = QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/follow");
    const Json answer = co_await _client.post(path);
    std::optional<QString> roomId = answer.is_object() ? JsonRead::text(answer, "room_id") : std::nullopt;
    if (roomId && roomId->isEmpty())
        roomId.reset();
    co_return roomId;
}

QCoro::Task<void> GoalsService::unfollowTask(QString taskId) const
{
    const QString path = QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/unfollow");
    co_await _client.post(path);
}

} // namespace tolvik
