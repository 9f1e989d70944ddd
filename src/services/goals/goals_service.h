#pragma once

#include "utils/async/alive_token.h"
#include "models/goals/goal_detail.h"
#include "models/goals/goal_list_query.h"
#include "models/goals/goal_writes.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/kept_write.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class UserKeyValueCache;

// The client of the goals and strategies endpoints and keeper of the goals snapshots. A member of
// the account session; every endpoint failure comes through unchanged as BackendApiException, and
// an id that is not one path segment fails with 404 "not_found" before anything is sent.
class GoalsService
{
public:
    // The signed-in user's id, for the rows a viewer may see (none: unknown).
    using ViewerIdReader = std::function<std::optional<QString>()>;

    // `client` is rooted at "/api/v1"; `viewerId` reads who is signed in (a private goal row, a
    // draft, reaches only the people taskRowReachesViewer names); `cache` is the account's (none:
    // nothing is kept); `deviceZone` names the device's time zone (the system's by default).
    GoalsService(BackendJsonClient client, ViewerIdReader viewerId, UserKeyValueCache* cache = nullptr,
                 std::function<QString()> deviceZone = {});

    static GoalsService& of(AccountSession& session);

    // Every answer and snapshot holds only the goal rows that reach the viewer: a list leaves the
    // others out, and a goal that does not reach fails as 404 "not_found" (a snapshot of one reads
    // as none).
    [[nodiscard]] QCoro::Task<Json> listRaw(GoalListQuery query, std::optional<QString> cursor = std::nullopt);
    [[nodiscard]] QCoro::Task<GoalPage> list(GoalListQuery query, std::optional<QString> cursor = std::nullopt);
    // A goal detail with one page of (at most 100) children.
    [[nodiscard]] QCoro::Task<Json> getGoalRaw(QString goalId, std::optional<QString> cursor = std::nullopt);
    // The created "task" object, or an empty object (also when it does not reach the viewer).
    [[nodiscard]] QCoro::Task<Json> createGoalRaw(GoalCreation creation);
    [[nodiscard]] QCoro::Task<Goal> createGoal(QString idempotencyKey, std::optional<QString> teamId);
    // An edit or a reading that gets no answer is kept (with kept writes set) and ends as sent:
    // it goes out from the account's write queue once the backend answers again.
    [[nodiscard]] QCoro::Task<void> updateGoal(QString goalId, GoalUpdate update);
    [[nodiscard]] QCoro::Task<PublishedGoal> publishGoal(QString goalId);
    [[nodiscard]] QCoro::Task<void> reviewGoal(QString goalId, GoalReviewDecision decision, QString reason);
    [[nodiscard]] QCoro::Task<void> recordMetric(QString goalId, double value);
    [[nodiscard]] QCoro::Task<void> decideStrategy(QString strategyId, StrategyDecisionKind kind, QString reason);
    [[nodiscard]] QCoro::Task<void> recordStrategyResult(QString strategyId, QString evidence,
                                                         StrategyInterpretation interpretation, QString result);
    [[nodiscard]] QCoro::Task<StrategyHistoryPage> strategyHistory(QString strategyId,
                                                                   std::optional<QString> cursor = std::nullopt);

    // POST "/tasks/{id}/follow": the answer's "room_id" when it is a non-empty text, else none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> followTask(QString taskId) const;
    // POST "/tasks/{id}/unfollow".
    [[nodiscard]] QCoro::Task<void> unfollowTask(QString taskId) const;

    // The stored object under the key; none when missing, unreadable or not an object.
    [[nodiscard]] QCoro::Task<std::optional<Json>> readCache(QString key);
    // Failures are logged, never thrown.
    [[nodiscard]] QCoro::Task<void> writeCache(QString key, Json object);
    // Drops the snapshots older builds kept (once per user; a failed run tries again next time).
    [[nodiscard]] QCoro::Task<void> dropRetiredCaches(QString userId);

    static QString detailCacheKey(const QString& userId, const QString& goalId);
    static QString queryCacheKey(const QString& userId, const GoalListQuery& query);
    // Lists filtered by parent ids are never kept on disk.
    static bool cachesOnDisk(const GoalListQuery& query) { return query.parentIds.isEmpty(); }

    // The time zone list queries send: asked once, "UTC" when the device names none.
    QString readerTimeZone();

    // How edits are kept when no answer comes (the account's write queue); unset: not kept.
    void setKeptWrites(KeptWriteSend send) { _keep = std::move(send); }

private:
    // Read before a request goes out: once it is out, nothing of the service is touched, as the
    // session (and the service with it) can end before the answer comes.
    std::optional<QString> viewer() const;

    BackendJsonClient _client;
    ViewerIdReader _viewerId;
    KeptWriteSend _keep;
    UserKeyValueCache* _cache;
    std::function<QString()> _deviceZone;
    std::optional<QString> _readerZone;
    AliveToken _alive;
};

} // namespace tolvik
