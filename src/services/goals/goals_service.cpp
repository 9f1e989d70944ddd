#include "services/goals/goals_service.h"

#include "database/cache/user_key_value_cache.h"
#include "models/tasks/records/task_api_row.h"
#include "services/backend/backend_api_exception.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QTimeZone>

namespace tolvik {

Q_LOGGING_CATEGORY(goalsServiceLog, "tolvik.goals.service")

namespace {

Json objectOr(Json value)
{
    return value.is_object() ? std::move(value) : Json::object();
}

QString goalPath(const QString& id, const char* tail = "")
{
    return QStringLiteral("/goals/") + BackendJsonClient::pathPart(id) + QLatin1String(tail);
}

QString strategyPath(const QString& id, const char* tail)
{
    return QStringLiteral("/strategies/") + BackendJsonClient::pathPart(id) + QLatin1String(tail);
}

// The viewer is read before a request goes out and its answer is filtered without the service:
// the session can end while a request is out, taking the service along.
bool goalsRowReaches(const Json& row, const std::optional<QString>& viewer)
{
    return taskRowReachesViewer(row, viewer);
}

// The body with the goal rows of its lists that do not reach the viewer left out; false when its
// own "goal" does not reach.
bool goalsKeepReachingRows(Json& body, const std::optional<QString>& viewer)
{
    if (!body.is_object())
        return true;
    if (const auto goal = body.find("goal"); goal != body.end() && goal->is_object() && !goalsRowReaches(*goal, viewer))
        return false;
    // The lists a page or a detail carries; a row that is not an object is left to the reader.
    for (const char* key : {"items", "children", "strategies", "milestones", "feeders", "projects"}) {
        const auto rows = body.find(key);
        if (rows == body.end() || !rows->is_array())
            continue;
        Json kept = Json::array();
        for (Json& row : *rows) {
            if (!row.is_object() || goalsRowReaches(row, viewer))
                kept.push_back(std::move(row));
        }
        *rows = std::move(kept);
    }
    return true;
}

} // namespace

GoalsService::GoalsService(BackendJsonClient client, ViewerIdReader viewerId, UserKeyValueCache* cache,
                           std::function<QString()> deviceZone)
    : _client(std::move(client)), _viewerId(std::move(viewerId)), _cache(cache), _deviceZone(std::move(deviceZone))
{
    if (!_deviceZone)
        _deviceZone = [] { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); };
}

std::optional<QString> GoalsService::viewer() const
{
    return _viewerId ? _viewerId() : std::nullopt;
}

QString GoalsService::readerTimeZone()
{
    if (!_readerZone) {
        const QString zone = _deviceZone();
        _readerZone = zone.isEmpty() ? QStringLiteral("UTC") : zone;
    }
    return *_readerZone;
}

QCoro::Task<Json> GoalsService::listRaw(GoalListQuery query, std::optional<QString> cursor)
{
    std::optional<QString> zone;
    if (query.periodStart)
        zone = readerTimeZone();
    Json params = query.toQueryParameters(cursor, zone);
    const std::optional<QString> viewerId = viewer();
    Json body = objectOr(co_await _client.get(QStringLiteral("/goals"), std::move(params)));
    goalsKeepReachingRows(body, viewerId);
    co_return body;
}

QCoro::Task<GoalPage> GoalsService::list(GoalListQuery query, std::optional<QString> cursor)
{
    auto load = listRaw(std::move(query), std::move(cursor));
    const Json body = co_await std::move(load);
    co_return GoalPage::fromJson(body);
}

QCoro::Task<Json> GoalsService::getGoalRaw(QString goalId, std::optional<QString> cursor)
{
    const QString path = goalPath(goalId);
    Json params = Json::object();
    params["limit"] = 100;
    if (cursor)
        params["cursor"] = cursor->toStdString();
    const std::optional<QString> viewerId = viewer();
    Json body = objectOr(co_await _client.get(path, std::move(params)));
    // Another's draft is gone from this viewer, as the server's own refusal would say.
    if (!goalsKeepReachingRows(body, viewerId))
        throw BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Goal not found"));
    co_return body;
}

QCoro::Task<Json> GoalsService::createGoalRaw(GoalCreation creation)
{
    Json sent = creation.toJson();
    const std::optional<QString> viewerId = viewer();
    const Json body = co_await _client.post(QStringLiteral("/goals"), std::move(sent));
    const Json* task = JsonRead::object(body, "task");
    co_return task && goalsRowReaches(*task, viewerId) ? *task : Json::object();
}

QCoro::Task<Goal> GoalsService::createGoal(QString idempotencyKey, std::optional<QString> teamId)
{
    GoalCreation creation;
    creation.title = QStringLiteral("New goal");
    creation.idempotencyKey = std::move(idempotencyKey);
    creation.teamId = std::move(teamId);
    auto create = createGoalRaw(std::move(creation));
    const Json task = co_await std::move(create);
    co_return Goal::fromJson(task);
}

QCoro::Task<void> GoalsService::updateGoal(QString goalId, GoalUpdate update)
{
    KeptWrite write;
    write.entity = QStringLiteral("goal:") + goalId;
    write.method = "PATCH";
    write.path = goalPath(goalId);
    write.body = update.toJson();
    static_cast<void>(co_await sendKeptWrite(_keep, _client, std::move(write)));
}

QCoro::Task<PublishedGoal> GoalsService::publishGoal(QString goalId)
{
    const QString path = goalPath(goalId, "/publish");
    const std::optional<QString> viewerId = viewer();
    const Json body = co_await _client.post(path);
    const Json* task = JsonRead::object(body, "task");
    const bool shown = task && goalsRowReaches(*task, viewerId);
    co_return PublishedGoal{Goal::fromJson(shown ? *task : Json::object()), JsonRead::boolean(body, "proposal") == true};
}

QCoro::Task<void> GoalsService::reviewGoal(QString goalId, GoalReviewDecision decision, QString reason)
{
    const QString path = goalPath(goalId, "/review");
    Json body = Json::object();
    body["decision"] = goalReviewWire(decision).toStdString();
    body["reason"] = reason.toStdString();
    co_await _client.post(path, std::move(body));
}

QCoro::Task<void> GoalsService::recordMetric(QString goalId, double value)
{
    KeptWrite write;
    write.entity = QStringLiteral("goal:") + goalId;
    write.method = "POST";
    write.path = goalPath(goalId, "/metric");
    write.body = Json{{"current", value}};
    static_cast<void>(co_await sendKeptWrite(_keep, _client, std::move(write)));
}

QCoro::Task<void> GoalsService::decideStrategy(QString strategyId, StrategyDecisionKind kind, QString reason)
{
    const QString path = strategyPath(strategyId, "/decisions");
    Json body = Json::object();
    body["decision"] = goalWire(kind).toStdString();
    body["reason"] = reason.toStdString();
    co_await _client.post(path, std::move(body));
}

QCoro::Task<void> GoalsService::recordStrategyResult(QString strategyId, QString evidence,
                                                     StrategyInterpretation interpretation, QString result)
{
    const QString path = strategyPath(strategyId, "/results");
    Json body = Json::object();
    body["result"] = result.toStdString();
    body["evidence"] = evidence.toStdString();
    body["interpretation"] = goalWire(interpretation).toStdString();
    co_await _client.post(path, std::move(body));
}

QCoro::Task<StrategyHistoryPage> GoalsService::strategyHistory(QString strategyId, std::optional<QString> cursor)
{
    const QString path = strategyPath(strategyId, "/history");
    Json params = Json::object();
    params["limit"] = 20;
    if (cursor)
        params["cursor"] = cursor->toStdString();
    const Json body = co_await _client.get(path, std::move(params));
    co_return StrategyHistoryPage::fromJson(body);
}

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

QString GoalsService::detailCacheKey(const QString& userId, const QString& goalId)
{
    return QStringLiteral("goal_v2_") + userId + QLatin1Char('_') + goalId;
}

QString GoalsService::queryCacheKey(const QString& userId, const GoalListQuery& query)
{
    return QStringLiteral("goals_v2_") + userId + QLatin1Char('_') + query.key();
}

QCoro::Task<std::optional<Json>> GoalsService::readCache(QString key)
{
    if (!_cache)
        co_return std::nullopt;
    const std::optional<QString> viewerId = viewer();
    auto read = _cache->readSnapshot(std::move(key), QStringLiteral("reading a goals snapshot"));
    std::optional<Json> value = co_await std::move(read);
    // A snapshot kept before the viewer lost sight of a draft holds no more than an answer would.
    if (!value || !value->is_object() || !goalsKeepReachingRows(*value, viewerId))
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<void> GoalsService::writeCache(QString key, Json object)
{
    if (!_cache)
        co_return;
    auto write = _cache->writeSnapshot(std::move(key), std::move(object), QStringLiteral("keeping a goals snapshot"));
    co_await std::move(write);
}

QCoro::Task<void> GoalsService::dropRetiredCaches(QString userId)
{
    if (!_cache)
        co_return;
    const QString marker = QStringLiteral("goals_retired_caches_dropped_") + userId;
    // The session can end between the steps, taking the service and its cache along.
    const AliveGuard alive = _alive.guard();
    try {
        auto readMarker = _cache->read(marker);
        const std::optional<QString> done = co_await std::move(readMarker);
        if (!alive || done == QStringLiteral("true"))
            co_return;
        const QString user = userId + QLatin1Char('_');
        const QString creations = QStringLiteral("goal_creations_v1_") + userId;
        const QString listsV2 = QStringLiteral("goals_v2_") + user;
        const QStringList prefixes{QStringLiteral("goals_v1_") + user, QStringLiteral("goal_v1_") + user, listsV2,
                                   creations};
        QStringList retired;
        for (const QString& prefix : prefixes) {
            auto listing = _cache->entriesWithPrefix(prefix);
            const QList<UserKeyValueEntry> entries = co_await std::move(listing);
            if (!alive)
                co_return;
            for (const UserKeyValueEntry& entry : entries) {
                // Lists under parent filters were the only v2 lists never meant for disk.
                if (prefix == listsV2 && !entry.key.contains(QLatin1String("\"parents\"")))
                    continue;
                if (prefix == creations && entry.key != creations)
                    continue;
                retired.append(entry.key);
            }
        }
        for (const QString& key : retired) {
            auto remove = _cache->remove(key);
            co_await std::move(remove);
            if (!alive)
                co_return;
        }
        auto mark = _cache->write(marker, QStringLiteral("true"));
        co_await std::move(mark);
    } catch (const std::exception&) {
        // The marker stays unset, so the next goals state tries again.
        logCaughtFailure(goalsServiceLog(), "dropping retired goals snapshots", QtInfoMsg);
    }
}

} // namespace tolvik
