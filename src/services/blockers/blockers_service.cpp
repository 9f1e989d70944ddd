#include "services/blockers/blockers_service.h"

#include "services/session/account_session.h"
#include "services/session/session_service.h"
#include "utils/json/json.h"

#include <QUuid>

namespace tolvik {
namespace {

QString blockersPath(const QString& taskId)
{
    return QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/blockers");
}

QString blockerPath(const QString& taskId, const QString& blockerId, const char* action)
{
    return blockersPath(taskId) + QLatin1Char('/') + BackendJsonClient::pathPart(blockerId) + QLatin1Char('/')
           + QLatin1String(action);
}

} // namespace

BlockersService::BlockersService(BackendJsonClient client) : _client(std::move(client)) {}

BlockersService& BlockersService::of(AccountSession& session)
{
    return sessionService<BlockersService>(session, [](AccountSession& owner) {
        return std::make_unique<BlockersService>(BackendJsonClient(owner.credentials().currentToken));
    });
}

QCoro::Task<BlockerWrite> BlockersService::block(QString taskId, QString reason, QList<WorkRef> refs,
                                                 std::optional<QString> waitsOnTaskId)
{
    // The paths first: an id that cannot be a segment fails before anything is sent.
    const QString path = blockersPath(taskId);
    Json body = Json::object();
    body["reason"] = reason;
    // A fresh key per call: a retried call is a new request as far as this client knows.
    body["idempotency_key"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (waitsOnTaskId)
        body["waits_on_task_id"] = *waitsOnTaskId;
    if (!refs.isEmpty()) {
        Json list = Json::array();
        for (const WorkRef& ref : refs)
            list.push_back(ref.toWriteJson());
        body["refs"] = std::move(list);
    }
    const Json answer = co_await _client.post(path, BackendRequestBody(std::move(body)));
    co_return BlockerWrite::fromJson(answer);
}

QCoro::Task<BlockerWrite> BlockersService::unblock(QString taskId, QString blockerId, std::optional<QString> note)
{
    const QString path = blockerPath(taskId, blockerId, "clear");
    Json body = Json::object();
    if (note && !note->isEmpty())
        body["note"] = *note;
    const Json answer = co_await _client.post(path, BackendRequestBody(std::move(body)));
    co_return BlockerWrite::fromJson(answer);
}

QCoro::Task<BlockerTask> BlockersService::toTask(QString taskId, QString blockerId)
{
    const QString path = blockerPath(taskId, blockerId, "task");
    const Json answer = co_await _client.post(path, BackendRequestBody(Json::object()));
    co_return BlockerTask::fromJson(answer);
}

} // namespace tolvik
