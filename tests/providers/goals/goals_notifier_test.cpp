#include "providers/goals/goals_notifier.h"

#include "database/cache/user_key_value_cache.h"
#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "http_message.h"
#include "services/goals/goals_service.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QCoro::Task<std::optional<QString>> goalsTestRename(QList<QPair<QString, QString>>* calls,
                                                    std::optional<QString>* answer, QString id, QString title)
{
    calls->append({id, title});
    co_return *answer;
}

Task goalsTestTask(const QString& id, const QString& title = {})
{
    TaskData data;
    data.id = id;
    data.title = title;
    return Task(std::move(data));
}

QCoro::Task<Task> goalsTestLink(int* calls, bool* refuse, Task moved)
{
    ++*calls;
    if (*refuse)
        throw GoalLinkRefused();
    co_return moved;
}

// Ada's goals holder over the stand-in, with the renamer, linker, task events and reconnects in
// the test's hand.
class GoalsNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me = ada.account().userId;
        bo = process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        backend()->addTeamMember(acme, bo.userId, QStringLiteral("member"));
        devbackend::standInSetGoalGroups(
            store(), acme,
            Json::array({Json{{"id", "design"}, {"name", "Design"}, {"reviewer_ids", Json::array({bo.userId.toStdString()})}},
                         Json{{"id", "growth"}, {"name", "Growth"}}}));
        goals = make(me);
    }

    std::unique_ptr<GoalsNotifier> make(std::optional<QString> userId, bool withLinker = true)
    {
        GoalsNotifierDeps deps;
        deps.service = &service;
        deps.userId = std::move(userId);
        deps.scheduler = &process.clock();
        deps.clock = &process.clock();
        deps.renamer = [this](QString id, QString title) {
            return goalsTestRename(&renames, &renameAnswer, std::move(id), std::move(title));
        };
        if (withLinker) {
            deps.childLinker = [this](QString taskId, QString, std::optional<TaskParentLink>, bool) {
                return goalsTestLink(&links, &refuseLinks, goalsTestTask(taskId));
            };
        }
        deps.taskEvents = [this](std::function<void(const TaskChangedEvent&)> sink) -> std::function<void()> {
            eventSink = std::move(sink);
            return [this] { eventSink = nullptr; };
        };
        deps.onReconnect = [this](std::function<void()> hook) -> std::function<void()> {
            reconnect = std::move(hook);
            return [this] { reconnect = nullptr; };
        };
        return std::make_unique<GoalsNotifier>(std::move(deps));
    }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }

    void putGoal(const char* id, const char* title, Json extra = Json::object())
    {
        Json row{{"id", id}, {"title", title}, {"status", "todo"}, {"visibility", "team"},
                 {"team_id", acme.toStdString()}, {"created_by", me.toStdString()}, {"planning_role", "goal"},
                 {"horizon", "quarter"}, {"start_date", "2026-01-01"}, {"due_date", "2026-03-31"},
                 {"groups", Json::array()}, {"draft", false}};
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        devbackend::standInPutTask(store(), std::move(row));
    }
    GoalListQuery quarter(std::optional<QString> group = std::nullopt) const
    {
        return GoalListQuery::period(acme, goalPeriod(QStringLiteral("2026-02-10"), GoalHorizon::quarter), group);
    }
    QStringList ids(const GoalListQuery& query) const
    {
        QStringList out;
        if (const GoalList* list = goals->state().list(query)) {
            for (const Goal& goal : list->items)
                out.append(goal.id());
        }
        return out;
    }
    const GoalList& held(const GoalListQuery& query) const
    {
        const GoalList* list = goals->state().list(query);
        EXPECT_NE(list, nullptr);
        static const GoalList none;
        return list ? *list : none;
    }
    int goalReads() { return int(backend()->requestsTo(QStringLiteral("/api/v1/goals"), "GET").size()); }
    void script(const QByteArray& method, const QString& path, int status, const Json& body, qint64 delayMs = 0,
                int times = 1)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(status, body);
        answer.delayMs = delayMs;
        answer.times = times;
        backend()->overrideRoute(method, path, answer);
    }
    // Lets a delayed answer go (once its request has arrived) and the work it wakes run.
    void release(qint64 ms = 1000, const std::function<bool()>& arrived = {})
    {
        if (arrived)
            EXPECT_TRUE(test::pumpUntil(arrived)) << "the request arrives";
        test::drainEvents();
        process.clock().advanceMs(ms);
        test::drainEvents();
    }
    // Lets time pass and the work it wakes run.
    void passMs(qint64 ms)
    {
        process.clock().advanceMs(ms);
        test::drainEvents();
    }
    // Until no list or detail read runs.
    void settle()
    {
        EXPECT_TRUE(test::pumpUntil([this] {
            for (const GoalList& list : goals->state().lists) {
                if (list.loading)
                    return false;
            }
            return goals->state().detailLoading.isEmpty();
        }));
        test::drainEvents();
    }
    TaskChangedEvent event(const QString& action, const QString& taskId, std::optional<Instant> at = std::nullopt,
                           std::optional<QString> actor = std::nullopt) const
    {
        TaskChangedEvent out;
        out.action = action;
        out.taskId = taskId;
        out.updatedAt = at;
        out.actorId = std::move(actor);
        return out;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    GoalsService service{BackendJsonClient(ada.session().credentials().currentToken),
                         [this] { return std::optional<QString>(me); },
                         &UserKeyValueCache::of(ada.session())};
    QString me;
    test::DevBackendAccount bo;
    QString acme;
    QList<QPair<QString, QString>> renames;
    std::optional<QString> renameAnswer;
    int links = 0;
    bool refuseLinks = false;
    std::function<void(const TaskChangedEvent&)> eventSink;
    std::function<void()> reconnect;
    std::unique_ptr<GoalsNotifier> goals;
};

TEST_F(GoalsNotifierTest, ListsHoldTheTwelveLatestAndReloadFromDiskThenTheBackend)
{
    putGoal("g-revenue", "Grow revenue");
    putGoal("g-design", "Design system", Json{{"groups", Json::array({Json{{"id", "design"}, {"name", "Design"}}})}});
    const GoalListQuery first = quarter();

    // Signed out, nothing is read or held.
    std::unique_ptr<GoalsNotifier> signedOut = make(std::nullopt);
    test::waitForTask(signedOut->loadList(first));
    EXPECT_TRUE(signedOut->state().lists.isEmpty());
    EXPECT_EQ(goalReads(), 0);

    script("GET", QStringLiteral("/api/v1/goals"), 200,
           Json{{"items", Json::array({Json{{"id", "g-revenue"}, {"title", "Grow revenue"}}})},
                {"next_cursor", "c2"},
                {"group_counts", Json{{"company", 1}, {"design", 1}}}});
    test::waitForTask(goals->loadList(first));
    EXPECT_EQ(ids(first), QStringList{QStringLiteral("g-revenue")});
    EXPECT_EQ(held(first).nextCursor, QStringLiteral("c2"));
    EXPECT_TRUE(held(first).loaded);
    EXPECT_FALSE(held(first).loading);
    EXPECT_EQ(goals->state().groupCount(quarter(QStringLiteral("design")), QStringLiteral("design")), 1)
        << "lists that differ only by group share the counts";
    EXPECT_EQ(goals->state().groupCount(first, QStringLiteral("growth")), 0);
    test::drainEvents(); // the snapshot is written

    // Twelve more lists of other periods push the first one out.
    for (int i = 1; i <= 12; ++i) {
        GoalListQuery other = first;
        other.stage = QStringLiteral("stage-%1").arg(i);
        test::waitForTask(goals->loadList(other));
    }
    EXPECT_EQ(goals->state().listOrder.size(), 12);
    EXPECT_EQ(goals->state().list(first), nullptr);
    EXPECT_EQ(goals->state().groupCount(first, QStringLiteral("company")), std::nullopt)
        << "no held list shares its period";

    // Read again, it starts empty, takes the snapshot (without its cursor), then the backend's page.
    script("GET", QStringLiteral("/api/v1/goals"), 200,
           Json{{"items", Json::array({Json{{"id", "g-design"}, {"title", "Design system"}},
                                       Json{{"id", "g-revenue"}, {"title", "Grow revenue"}}})},
                {"next_cursor", "c3"}},
           500);
    const int readsBeforeReload = goalReads();
    QCoro::Task<void> reload = goals->loadList(first);
    ASSERT_TRUE(test::pumpUntil([&] { return goals->state().list(first) && held(first).loaded; }));
    EXPECT_EQ(ids(first), QStringList{QStringLiteral("g-revenue")}) << "from disk";
    EXPECT_EQ(held(first).nextCursor, std::nullopt) << "a snapshot carries no cursor";
    EXPECT_TRUE(held(first).loading);
    EXPECT_EQ(goals->state().groupCount(first, QStringLiteral("company")), 1) << "counts of the snapshot";
    release(1000, [&] { return goalReads() > readsBeforeReload; });
    test::waitForTask(std::move(reload));
    EXPECT_EQ(ids(first), (QStringList{QStringLiteral("g-design"), QStringLiteral("g-revenue")}));
    EXPECT_EQ(held(first).nextCursor, QStringLiteral("c3"));
    EXPECT_EQ(goals->state().listOrder.first(), first.key());

    // Loading a held list moves it to the front and keeps its items while it reads.
    GoalListQuery older = first;
    older.stage = QStringLiteral("stage-5");
    test::waitForTask(goals->loadList(older));
    ASSERT_EQ(goals->state().listOrder.first(), older.key());
    script("GET", QStringLiteral("/api/v1/goals"), 200, Json{{"items", Json::array()}}, 500);
    const int readsBeforeFront = goalReads();
    QCoro::Task<void> front = goals->loadList(first);
    EXPECT_EQ(goals->state().listOrder.first(), first.key());
    EXPECT_EQ(ids(first).size(), 2);
    release(1000, [&] { return goalReads() > readsBeforeFront; });
    test::waitForTask(std::move(front));

    // A parent-filtered list never touches the disk.
    const std::optional<GoalListQuery> under = GoalListQuery::strategiesUnder(acme, {QStringLiteral("g-revenue")});
    ASSERT_TRUE(under);
    test::waitForTask(goals->loadList(*under));
    test::drainEvents();
    const std::optional<QString> snapshot =
        test::waitForTask(UserKeyValueCache::of(ada.session()).read(GoalsService::queryCacheKey(me, *under)));
    EXPECT_EQ(snapshot, std::nullopt);
}

TEST_F(GoalsNotifierTest, AFailedReadIsToldWithoutLosingWhatWasShown)
{
    const GoalListQuery query = quarter();
    script("GET", QStringLiteral("/api/v1/goals"), 503,
           Json{{"error", Json{{"code", "unavailable"}, {"message", "Goals are resting"}}}});
    test::waitForTask(goals->loadList(query));
    EXPECT_FALSE(held(query).loaded) << "nothing was ever shown";
    EXPECT_FALSE(held(query).loading);
    EXPECT_EQ(held(query).error, QStringLiteral("Couldn't load goals: Goals are resting"));

    putGoal("g-one", "One");
    test::waitForTask(goals->loadList(query));
    EXPECT_EQ(held(query).error, std::nullopt) << "a good read clears it";
    EXPECT_EQ(ids(query), QStringList{QStringLiteral("g-one")});

    script("GET", QStringLiteral("/api/v1/goals"), 500, Json{{"error", Json{{"message", "Down"}}}});
    test::waitForTask(goals->loadList(query));
    EXPECT_EQ(ids(query), QStringList{QStringLiteral("g-one")}) << "shown goals stay";
    EXPECT_TRUE(held(query).loaded);
    EXPECT_EQ(held(query).error, QStringLiteral("Couldn't load goals: Down"));
}

TEST_F(GoalsNotifierTest, AListThatFailedWhileShownReadsAgainByItselfOnceTheServiceIsBack)
{
    const GoalListQuery query = quarter();
    putGoal("g-one", "One");
    // A view shows the goals holder.
    QObject view;
    QObject::connect(goals.get(), &StateNotifierBase::changed, &view, [] {});
    script("GET", QStringLiteral("/api/v1/goals"), 500, Json{{"error", Json{{"message", "Down"}}}}, 0, 2);
    test::waitForTask(goals->loadList(query));
    ASSERT_EQ(held(query).error, QStringLiteral("Couldn't load goals: Down"));
    const int afterFirst = goalReads();

    passMs(FailedReadRetry::kFirstWaitMs - 1);
    EXPECT_EQ(goalReads(), afterFirst) << "nothing before the first wait is over";
    passMs(1);
    EXPECT_TRUE(test::pumpUntil([&] { return goalReads() > afterFirst; }));
    settle();
    EXPECT_EQ(held(query).error, QStringLiteral("Couldn't load goals: Down")) << "the second read failed too";

    // The next wait is longer; then the service answers and the page fills without Retry.
    passMs(FailedReadRetry::kFirstWaitMs);
    EXPECT_EQ(goalReads(), afterFirst + 1);
    passMs(FailedReadRetry::kFirstWaitMs);
    EXPECT_TRUE(test::pumpUntil([&] { return goalReads() > afterFirst + 1; }));
    settle();
    EXPECT_EQ(held(query).error, std::nullopt);
    EXPECT_EQ(ids(query), QStringList{QStringLiteral("g-one")});
    passMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(goalReads(), afterFirst + 2) << "a good read ends the retries";
}

TEST_F(GoalsNotifierTest, ARefusedOrUnwatchedListWaitsForRetry)
{
    const GoalListQuery query = quarter();
    QObject view;
    QObject::connect(goals.get(), &StateNotifierBase::changed, &view, [] {});
    script("GET", QStringLiteral("/api/v1/goals"), 403, Json{{"error", Json{{"message", "Not yours"}}}});
    test::waitForTask(goals->loadList(query));
    ASSERT_TRUE(held(query).error);
    const int afterRefusal = goalReads();
    passMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(goalReads(), afterRefusal) << "a refusal will not change by itself";

    // The view goes before the wait is over: nothing is read for it.
    script("GET", QStringLiteral("/api/v1/goals"), 503, Json{{"error", Json{{"message", "Resting"}}}});
    test::waitForTask(goals->loadList(query));
    const int afterOutage = goalReads();
    QObject::disconnect(goals.get(), &StateNotifierBase::changed, &view, nullptr);
    passMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(goalReads(), afterOutage);

    // Nor after the holder is disposed (the account left).
    QObject::connect(goals.get(), &StateNotifierBase::changed, &view, [] {});
    script("GET", QStringLiteral("/api/v1/goals"), 503, Json{{"error", Json{{"message", "Resting"}}}});
    test::waitForTask(goals->loadList(query));
    const int beforeDispose = goalReads();
    goals->dispose();
    passMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(goalReads(), beforeDispose);
}

TEST_F(GoalsNotifierTest, NextPagesAddOnlyNewGoalsAndTruncationStaysUntilAReload)
{
    const GoalListQuery query = quarter();
    script("GET", QStringLiteral("/api/v1/goals"), 200,
           Json{{"items", Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}})}, {"next_cursor", "p2"}});
    test::waitForTask(goals->loadList(query));

    script("GET", QStringLiteral("/api/v1/goals"), 200,
           Json{{"items", Json::array({Json{{"id", "b"}}, Json{{"id", "c"}}})}, {"next_cursor", "p3"}, {"truncated", true}});
    EXPECT_EQ(test::waitForTask(goals->loadMoreList(query.key())), std::nullopt);
    EXPECT_EQ(ids(query), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(held(query).truncated);

    script("GET", QStringLiteral("/api/v1/goals"), 200, Json{{"items", Json::array({Json{{"id", "d"}}})}});
    test::waitForTask(goals->loadMoreList(query.key()));
    EXPECT_TRUE(held(query).truncated) << "once cut short, the list stays so";
    EXPECT_EQ(held(query).nextCursor, std::nullopt);

    // Without a cursor nothing is asked.
    const int before = goalReads();
    EXPECT_EQ(test::waitForTask(goals->loadMoreList(query.key())), std::nullopt);
    EXPECT_EQ(goalReads(), before);

    // A failure keeps the items and answers its sentence; the reload takes the page's flag.
    script("GET", QStringLiteral("/api/v1/goals"), 200, Json{{"items", Json::array({Json{{"id", "a"}}})}, {"next_cursor", "p2"}});
    test::waitForTask(goals->loadList(query));
    EXPECT_FALSE(held(query).truncated);
    script("GET", QStringLiteral("/api/v1/goals"), 409, Json{{"error", Json{{"message", "Cursor expired"}}}});
    EXPECT_EQ(test::waitForTask(goals->loadMoreList(query.key())), QStringLiteral("Couldn't load more goals: Cursor expired"));
    EXPECT_EQ(held(query).nextCursor, QStringLiteral("p2"));
    EXPECT_FALSE(held(query).loadingMore);
}

TEST_F(GoalsNotifierTest, ReconnectSweepsDuringOneRereadCauseExactlyOneMoreRead)
{
    putGoal("g-one", "One");
    const GoalListQuery query = quarter();
    test::waitForTask(goals->loadList(query));
    ASSERT_TRUE(reconnect);
    const int before = goalReads();

    script("GET", QStringLiteral("/api/v1/goals"), 200, Json{{"items", Json::array()}}, 500, 0);
    for (int sweep = 0; sweep < 3; ++sweep)
        reconnect();
    release(1000, [&] { return goalReads() == before + 1; });
    release(1000, [&] { return goalReads() == before + 2; });
    release();
    EXPECT_EQ(goalReads(), before + 2);
    EXPECT_EQ(goals->rereadRuns(QStringLiteral("query:") + query.key()), 2);
}

TEST_F(GoalsNotifierTest, ReconnectRereadsEveryHeldListOnceWhileEachReadReordersThem)
{
    putGoal("g-one", "One");
    const QList<GoalListQuery> queries{quarter(), quarter(QStringLiteral("group-a")), quarter(QStringLiteral("group-b"))};
    for (const GoalListQuery& query : queries)
        test::waitForTask(goals->loadList(query));
    ASSERT_EQ(goals->state().listOrder.size(), 3);
    ASSERT_TRUE(reconnect);
    const int before = goalReads();

    // Each reread moves its list to the front of the order the sweep walks.
    reconnect();
    release(1000, [&] { return goalReads() == before + 3; });
    release();
    EXPECT_EQ(goalReads(), before + 3);
    for (const GoalListQuery& query : queries)
        EXPECT_EQ(goals->rereadRuns(QStringLiteral("query:") + query.key()), 1) << query.key().toStdString();
}

TEST_F(GoalsNotifierTest, DetailsMarkGoneGoalsKeepRowCountsAndTellOtherFailures)
{
    putGoal("g-one", "One");
    devbackend::standInPutTask(store(), Json{{"id", "t-1"}, {"title", "Child"}, {"team_id", acme.toStdString()},
                                             {"created_by", me.toStdString()}, {"parent_ids", Json::array({"g-one"})}});
    const GoalListQuery query = quarter();
    script("GET", QStringLiteral("/api/v1/goals"), 200, Json{{"items", Json::array({Json{{"id", "g-one"}, {"title", "One"}, {"blocked_count", 3}}})}});
    test::waitForTask(goals->loadList(query));

    // Placeholders and a signed-out holder read nothing.
    std::unique_ptr<GoalsNotifier> signedOut = make(std::nullopt);
    test::waitForTask(signedOut->loadGoal(QStringLiteral("g-one")));
    test::waitForTask(goals->loadGoal(QStringLiteral("draft-1")));
    EXPECT_TRUE(backend()->requestsTo(QStringLiteral("/api/v1/goals/g-one")).isEmpty());
    EXPECT_TRUE(backend()->requestsTo(QStringLiteral("/api/v1/goals/draft-1")).isEmpty());

    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));
    const GoalDetail* detail = goals->state().detail(QStringLiteral("g-one"));
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(detail->children.size(), 1);
    EXPECT_EQ(detail->children.first().task->id, QStringLiteral("t-1"));
    EXPECT_EQ(held(query).items.first().blockedCount, 3) << "the row keeps its blocked count";
    EXPECT_FALSE(goals->state().detailLoading.contains(QStringLiteral("g-one")));

    script("GET", QStringLiteral("/api/v1/goals/g-one"), 500, Json{{"error", Json{{"message", "Busy"}}}});
    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));
    EXPECT_EQ(goals->state().detailErrors.value(QStringLiteral("g-one")), QStringLiteral("Couldn't load the goal: Busy"));
    EXPECT_FALSE(goals->state().detailMissing.contains(QStringLiteral("g-one"))) << "a failure is not a gone goal";

    script("GET", QStringLiteral("/api/v1/goals/g-one"), 404, Json{{"error", Json{{"code", "not_found"}, {"message", "Goal not found"}}}});
    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));
    EXPECT_TRUE(goals->state().detailMissing.contains(QStringLiteral("g-one")));
    EXPECT_NE(goals->state().detail(QStringLiteral("g-one")), nullptr) << "the held detail stays";

    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));
    EXPECT_FALSE(goals->state().detailMissing.contains(QStringLiteral("g-one")));
    EXPECT_FALSE(goals->state().detailErrors.contains(QStringLiteral("g-one")));

    // A fresh holder shows the snapshot before the backend answers.
    std::unique_ptr<GoalsNotifier> next = make(me);
    test::drainEvents();
    script("GET", QStringLiteral("/api/v1/goals/g-one"), 500, Json{{"error", Json{{"message", "Busy"}}}});
    test::waitForTask(next->loadGoal(QStringLiteral("g-one")));
    ASSERT_NE(next->state().detail(QStringLiteral("g-one")), nullptr);
    EXPECT_EQ(next->state().detail(QStringLiteral("g-one"))->goal.task->title, QStringLiteral("One"));
}

TEST_F(GoalsNotifierTest, ADetailThatFailedWhileShownReadsAgainByItselfButAGoneOneDoesNot)
{
    putGoal("g-one", "One");
    const QString id = QStringLiteral("g-one");
    const QString path = QStringLiteral("/api/v1/goals/g-one");
    auto detailReads = [&] { return int(backend()->requestsTo(path, "GET").size()); };
    QObject view;
    QObject::connect(goals.get(), &StateNotifierBase::changed, &view, [] {});
    script("GET", path, 502, Json{{"error", Json{{"message", "Busy"}}}});
    test::waitForTask(goals->loadGoal(id));
    ASSERT_EQ(goals->state().detailErrors.value(id), QStringLiteral("Couldn't load the goal: Busy"));
    const int afterFailure = detailReads();

    passMs(FailedReadRetry::kFirstWaitMs - 1);
    EXPECT_EQ(detailReads(), afterFailure) << "nothing before the wait is over";
    passMs(1);
    EXPECT_TRUE(test::pumpUntil([&] { return detailReads() > afterFailure; }));
    settle();
    EXPECT_FALSE(goals->state().detailErrors.contains(id)) << "the page fills without Retry";
    ASSERT_NE(goals->state().detail(id), nullptr);
    EXPECT_EQ(goals->state().detail(id)->goal.task->title, QStringLiteral("One"));
    passMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(detailReads(), afterFailure + 1) << "a good read ends the retries";

    // A goal that is gone, or a refusal, will not change by itself.
    for (const int status : {404, 403}) {
        SCOPED_TRACE(status);
        script("GET", path, status, Json{{"error", Json{{"code", status == 404 ? "not_found" : "forbidden"}, {"message", "No"}}}});
        test::waitForTask(goals->loadGoal(id));
        const int afterRefusal = detailReads();
        passMs(FailedReadRetry::kLongestWaitMs);
        EXPECT_EQ(detailReads(), afterRefusal);
    }

    // Nobody watching when the wait is over: nothing is read.
    script("GET", path, 503, Json{{"error", Json{{"message", "Resting"}}}});
    test::waitForTask(goals->loadGoal(id));
    const int unwatched = detailReads();
    QObject::disconnect(goals.get(), &StateNotifierBase::changed, &view, nullptr);
    passMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(detailReads(), unwatched);
}

TEST_F(GoalsNotifierTest, HeldGoalFindsPlanningSectionsButNotChildren)
{
    putGoal("g-one", "One");
    putGoal("s-one", "Strategy", Json{{"planning_role", "strategy"}, {"parent_ids", Json::array({"g-one"})}});
    devbackend::standInPutTask(store(), Json{{"id", "t-1"}, {"title", "Child"}, {"team_id", acme.toStdString()},
                                             {"created_by", me.toStdString()}, {"parent_ids", Json::array({"g-one"})}});
    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));
    ASSERT_TRUE(goals->heldGoal(QStringLiteral("s-one")));
    EXPECT_EQ(goals->heldGoal(QStringLiteral("s-one"))->task->title, QStringLiteral("Strategy"));
    EXPECT_FALSE(goals->heldGoal(QStringLiteral("t-1")));

    // A change reaches every copy: the detail's own goal and the strategy in its section.
    goals->mapGoal(QStringLiteral("s-one"), [](const Goal& goal) {
        GoalChanges changes;
        changes.following = true;
        return goal.copyWith(changes);
    });
    EXPECT_TRUE(goals->state().detail(QStringLiteral("g-one"))->strategies.first().following);
}

TEST_F(GoalsNotifierTest, LinkingShowsTheChildAtOnceAndARefusalPutsItBack)
{
    putGoal("g-one", "One");
    for (const char* id : {"t-1", "t-2"})
        devbackend::standInPutTask(store(), Json{{"id", id}, {"title", id}, {"team_id", acme.toStdString()},
                                                 {"created_by", me.toStdString()}, {"parent_ids", Json::array({"g-one"})}});
    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));
    const auto childIds = [this] {
        QStringList out;
        for (const GoalChild& child : goals->state().detail(QStringLiteral("g-one"))->children)
            out.append(child.task->id);
        return out;
    };
    ASSERT_EQ(childIds(), (QStringList{"t-1", "t-2"}));
    const Task first = goals->state().detail(QStringLiteral("g-one"))->children.first().task;

    refuseLinks = true;
    QCoro::Task<std::optional<QString>> link = goals->setChildLinked(QStringLiteral("g-one"), first, true);
    const std::optional<QString> refused = test::waitForTask(std::move(link));
    EXPECT_EQ(refused, QStringLiteral("Couldn't add \"t-1\" to this goal."));
    EXPECT_EQ(childIds(), (QStringList{"t-1", "t-2"})) << "back in its old place";

    refuseLinks = false;
    bool movedAtOnce = false;
    QObject::connect(goals.get(), &StateNotifierBase::dirtied, goals.get(), [&] {
        movedAtOnce = movedAtOnce || childIds() == QStringList{"t-2", "t-1"};
    });
    EXPECT_EQ(test::waitForTask(goals->setChildLinked(QStringLiteral("g-one"), first, true)), std::nullopt);
    EXPECT_TRUE(movedAtOnce) << "a linked child shows at the end before the answer";

    // The four refusals name the goal only when the caller gives its title.
    refuseLinks = true;
    const Task untitled = goalsTestTask(QStringLiteral("t-9"));
    struct Case
    {
        bool linked;
        std::optional<QString> goalTitle;
        QString sentence;
    };
    const Case cases[] = {
        {true, std::nullopt, QStringLiteral("Couldn't add \"Untitled task\" to this goal.")},
        {false, std::nullopt, QStringLiteral("Couldn't remove \"Untitled task\" from this goal.")},
        {true, QStringLiteral("Grow"), QStringLiteral("Couldn't add this task to \"Grow\".")},
        {false, QString(), QStringLiteral("Couldn't remove this task from \"Untitled goal\".")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::waitForTask(goals->setChildLinked(QStringLiteral("g-one"), untitled, c.linked, c.goalTitle)),
                  c.sentence);
    EXPECT_EQ(childIds().size(), 2) << "unlinking a child that is not shown changes nothing";

    // Without a linker nothing happens.
    std::unique_ptr<GoalsNotifier> bare = make(me, false);
    const int before = links;
    EXPECT_EQ(test::waitForTask(bare->setChildLinked(QStringLiteral("g-one"), first, true)), std::nullopt);
    EXPECT_EQ(links, before);
}

TEST_F(GoalsNotifierTest, AFailedRenameStaysShownAcrossReloadsUntilARetrySucceeds)
{
    putGoal("g-one", "One");
    const GoalListQuery query = quarter();
    test::waitForTask(goals->loadList(query));
    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));

    EXPECT_EQ(test::waitForTask(goals->renameGoal(QStringLiteral("g-one"), QStringLiteral("One"))), std::nullopt);
    EXPECT_EQ(test::waitForTask(goals->renameGoal(QStringLiteral("unknown"), QStringLiteral("X"))), std::nullopt);
    EXPECT_TRUE(renames.isEmpty()) << "an unchanged title or a goal not held sends nothing";

    renameAnswer = QStringLiteral("Couldn't rename the goal.");
    EXPECT_EQ(test::waitForTask(goals->renameGoal(QStringLiteral("g-one"), QStringLiteral("Won"))),
              QStringLiteral("Couldn't rename the goal."));
    test::waitForTask(goals->loadList(query));
    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));
    EXPECT_EQ(held(query).items.first().task->title, QStringLiteral("Won")) << "the typed title survives a reload";
    EXPECT_EQ(goals->state().detail(QStringLiteral("g-one"))->goal.task->title, QStringLiteral("Won"));
    ASSERT_TRUE(goals->state().renameFailures.contains(QStringLiteral("g-one")));
    EXPECT_EQ(goals->state().renameFailures.value(QStringLiteral("g-one")).title, QStringLiteral("Won"));

    renameAnswer.reset();
    EXPECT_EQ(test::waitForTask(goals->retryRename(QStringLiteral("g-one"))), std::nullopt);
    EXPECT_EQ(renames.last(), (QPair<QString, QString>{QStringLiteral("g-one"), QStringLiteral("Won")}));
    EXPECT_FALSE(goals->state().renameFailures.contains(QStringLiteral("g-one")));
    test::waitForTask(goals->loadList(query));
    EXPECT_EQ(held(query).items.first().task->title, QStringLiteral("One")) << "nothing unsaved is laid over the backend's";
}

TEST_F(GoalsNotifierTest, RefusedWritesRestoreEveryCopyAndAnswerOneSentence)
{
    putGoal("g-one", "One", Json{{"due_date", "2026-03-01"}});
    const GoalListQuery query = quarter();
    test::waitForTask(goals->loadList(query));
    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));
    const Goal before = *goals->heldGoal(QStringLiteral("g-one"));

    script("PATCH", QStringLiteral("/api/v1/goals/g-one"), 422, Json{{"error", Json{{"message", "Due day is past"}}}});
    GoalUpdate update;
    update.clearDueDate = true;
    const auto clearDue = [](const Goal& goal) {
        Goal out = goal;
        out.task.edit().dueDate.reset();
        return out;
    };
    EXPECT_EQ(test::waitForTask(goals->updateGoal(QStringLiteral("g-one"), update, clearDue)),
              QStringLiteral("Couldn't save \"One\": Due day is past"));
    EXPECT_EQ(held(query).items.first(), before);
    EXPECT_EQ(goals->state().detail(QStringLiteral("g-one"))->goal.task->dueDate, before.task->dueDate);

    // A group change to none rereads the lists filtered to "company".
    const GoalListQuery company = quarter(QStringLiteral("company"));
    const GoalListQuery growth = quarter(QStringLiteral("growth"));
    test::waitForTask(goals->loadList(company));
    test::waitForTask(goals->loadList(growth));
    GoalUpdate groups;
    groups.groupIds = QStringList{};
    EXPECT_EQ(test::waitForTask(goals->updateGoal(QStringLiteral("g-one"), groups, [](const Goal& g) { return g; })),
              std::nullopt);
    test::drainEvents();
    EXPECT_EQ(goals->rereadRuns(QStringLiteral("query:") + company.key()), 1);
    EXPECT_EQ(goals->rereadRuns(QStringLiteral("query:") + query.key()), 1) << "it shows the goal";
    EXPECT_EQ(goals->rereadRuns(QStringLiteral("query:") + growth.key()), 0);

    // The other writes' prefixes, with the backend's reason or the fallback.
    script("POST", QStringLiteral("/api/v1/goals/g-one/metric"), 422, Json{{"error", Json{{"message", "No metric"}}}});
    EXPECT_EQ(test::waitForTask(goals->recordMetric(QStringLiteral("g-one"), 5)),
              QStringLiteral("Couldn't record the number for \"One\": No metric"));
    script("POST", QStringLiteral("/api/v1/goals/g-one/review"), 409, Json{{"error", Json{{"message", "Not a proposal"}}}});
    EXPECT_EQ(test::waitForTask(goals->reviewGoal(QStringLiteral("g-one"), GoalReviewDecision::approve, QString())),
              QStringLiteral("Couldn't send your review of \"One\": Not a proposal"));
    EXPECT_EQ(test::waitForTask(goals->decideStrategy(QStringLiteral("g-one"), StrategyDecisionKind::stop, QString())),
              QStringLiteral("Couldn't record the decision on \"One\": Goal not found"));
}

TEST_F(GoalsNotifierTest, DraftsShowAPlaceholderFirstAndCreatedGoalsAskForTheTitleFocus)
{
    putGoal("g-one", "One");
    const GoalListQuery query = quarter();
    test::waitForTask(goals->loadList(query));

    GoalDraftInput input{query, GoalHorizon::quarter, QStringLiteral("2026-01-01T00:00:00Z"), std::nullopt, {}};
    script("POST", QStringLiteral("/api/v1/goals"), 201,
           Json{{"task", Json{{"id", "g-new"}, {"title", ""}, {"draft", true}, {"planning_role", "goal"}}}}, 500);
    const int createsBefore = int(backend()->requestsTo(QStringLiteral("/api/v1/goals"), "POST").size());
    QCoro::Task<Goal> start = goals->startDraft(input);
    ASSERT_EQ(ids(query).size(), 2);
    EXPECT_TRUE(GoalsState::isDraftPlaceholder(ids(query).first()));
    // A reload meanwhile keeps the placeholder at the head.
    test::waitForTask(goals->loadList(query));
    EXPECT_TRUE(GoalsState::isDraftPlaceholder(ids(query).first()));
    release(1000, [&] { return backend()->requestsTo(QStringLiteral("/api/v1/goals"), "POST").size() > createsBefore; });
    const Goal created = test::waitForTask(std::move(start));
    EXPECT_EQ(created.id(), QStringLiteral("g-new"));
    EXPECT_EQ(ids(query), (QStringList{"g-new", "g-one"}));
    EXPECT_NE(goals->state().detail(QStringLiteral("g-new")), nullptr);
    EXPECT_EQ(goals->state().pendingTitleFocusId, QStringLiteral("g-new")) << "its page opens with the title focused";

    // A refusal without a message of its own says so and takes the placeholder away.
    script("POST", QStringLiteral("/api/v1/goals"), 500, Json::object());
    try {
        test::waitForTask(goals->startDraft(input));
        ADD_FAILURE() << "a refused draft start throws";
    } catch (const GoalRefused& refused) {
        EXPECT_EQ(refused.sentence(), QStringLiteral("Couldn't start a new goal: please try again."));
    }
    EXPECT_EQ(ids(query), (QStringList{"g-new", "g-one"}));

    // Created at once over the stand-in: its page is asked to focus the title.
    const Goal now = test::waitForTask(goals->createGoalNow(acme));
    EXPECT_EQ(now.task->title, QStringLiteral("New goal"));
    EXPECT_EQ(goals->state().pendingTitleFocusId, now.id());
    goals->clearTitleFocus();
    EXPECT_EQ(goals->state().pendingTitleFocusId, std::nullopt);
}

TEST_F(GoalsNotifierTest, TaskEventsAreBatchedAndOnlyStaleListsAndDetailsRead)
{
    putGoal("g-one", "One");
    const GoalListQuery query = quarter();
    test::waitForTask(goals->loadList(query));
    test::waitForTask(goals->loadGoal(QStringLiteral("g-one")));
    ASSERT_TRUE(eventSink);
    const QString listRuns = QStringLiteral("query:") + query.key();
    const QString goalRuns = QStringLiteral("goal:g-one");

    // Fifty events in one window make one plan: each stale holder is read once.
    for (int i = 0; i < 50; ++i)
        eventSink(event(QStringLiteral("updated"), QStringLiteral("g-one")));
    process.clock().advanceMs(149);
    test::drainEvents();
    EXPECT_EQ(goals->rereadRuns(listRuns), 0) << "the window is still open";
    release(1);
    settle();
    EXPECT_EQ(goals->rereadRuns(listRuns), 1);
    EXPECT_EQ(goals->rereadRuns(goalRuns), 1);

    // Ada's own change at the shown version is an echo; a later one is not.
    const Instant version = goals->heldGoal(QStringLiteral("g-one"))->task->updatedAt;
    eventSink(event(QStringLiteral("updated"), QStringLiteral("g-one"), version, me));
    release(150);
    settle();
    EXPECT_EQ(goals->rereadRuns(listRuns), 1);
    EXPECT_EQ(goals->rereadRuns(goalRuns), 1);
    eventSink(event(QStringLiteral("updated"), QStringLiteral("g-one"), Instant::fromMicros(version.micros() + 1), me));
    release(150);
    settle();
    EXPECT_EQ(goals->rereadRuns(listRuns), 2);

    // Created in the list's team rereads it; in another team it does not.
    TaskChangedEvent elsewhere = event(QStringLiteral("created"), QStringLiteral("t-x"));
    elsewhere.teamId = QStringLiteral("other-team");
    eventSink(elsewhere);
    release(150);
    settle();
    EXPECT_EQ(goals->rereadRuns(listRuns), 2);
    TaskChangedEvent here = event(QStringLiteral("created"), QStringLiteral("t-y"));
    here.teamId = acme;
    eventSink(here);
    release(150);
    settle();
    EXPECT_EQ(goals->rereadRuns(listRuns), 3);

    // Disposed, pending events are dropped and later ones never applied.
    const qint64 goalRunsBefore = goals->rereadRuns(goalRuns);
    eventSink(event(QStringLiteral("deleted"), QStringLiteral("g-one")));
    goals->dispose();
    EXPECT_FALSE(eventSink) << "the subscription ends";
    EXPECT_FALSE(reconnect) << "the reconnect hook is removed";
    release(150);
    EXPECT_EQ(goals->rereadRuns(goalRuns), goalRunsBefore) << "the pending deletion is dropped";
    EXPECT_EQ(goals->rereadRuns(listRuns), 3);
}

TEST(GoalEventPlanTest, PlansOnlyWhatTheEventsMakeStale)
{
    GoalsState state;
    const auto goal = [](const char* id, qint64 updatedMicros) {
        return Goal::fromJson(Json{{"id", id}, {"title", id},
                                   {"updated_at", formatWireTime(Instant::fromMicros(updatedMicros)).toStdString()}});
    };
    GoalListQuery teamList;
    teamList.teamId = QStringLiteral("acme");
    GoalListQuery emptyList = teamList;
    emptyList.stage = QStringLiteral("proposed");
    state.lists.insert(teamList.key(), GoalList{teamList, {goal("g1", 1000000)}});
    state.lists.insert(emptyList.key(), GoalList{emptyList, {}});
    state.listOrder = {teamList.key(), emptyList.key()};
    GoalDetail detail = GoalDetail::empty(goal("g1", 1000000));
    detail.strategies = {goal("s1", 1000000)};
    detail.children = {GoalChild{goalsTestTask(QStringLiteral("t1")), {}, {}}};
    state.details.insert(QStringLiteral("g1"), detail);
    state.detailOrder = {QStringLiteral("g1")};

    const auto ev = [](const char* action, const char* id, std::optional<qint64> at = std::nullopt,
                       std::optional<QString> actor = std::nullopt, QStringList parents = {},
                       std::optional<QString> team = std::nullopt) {
        TaskChangedEvent out;
        out.action = QString::fromLatin1(action);
        out.taskId = QString::fromLatin1(id);
        out.updatedAt = at ? std::optional<Instant>(Instant::fromMicros(*at)) : std::nullopt;
        out.actorId = std::move(actor);
        out.parentLinkIds = std::move(parents);
        out.teamId = std::move(team);
        return out;
    };
    const QString me = QStringLiteral("me");
    const QString goalList = teamList.key();
    struct Case
    {
        const char* what;
        TaskChangedEvent event;
        std::optional<QString> userId;
        GoalEventPlan plan;
    };
    const Case cases[] = {
        {"own echo at the shown version", ev("updated", "g1", 1000000, me), me, {}},
        {"own change after the shown version", ev("updated", "g1", 2000000, me), me, {{"g1"}, {goalList}}},
        {"own deletion", ev("deleted", "g1", 1000000, me), me, {{"g1"}, {goalList}}},
        {"without a user every event counts", ev("updated", "g1", 1000000, me), std::nullopt, {{"g1"}, {goalList}}},
        {"a strategy of the detail", ev("updated", "s1"), me, {{"g1"}, {}}},
        {"a child of the detail", ev("updated", "t1"), me, {{"g1"}, {}}},
        {"a task linked under the goal", ev("updated", "t9", std::nullopt, std::nullopt, {QStringLiteral("g1")}), me,
         {{"g1"}, {goalList}}},
        {"created in the lists' team", ev("created", "t9", std::nullopt, std::nullopt, {}, QStringLiteral("acme")), me,
         {{}, {goalList, emptyList.key()}}},
        {"created elsewhere", ev("created", "t9", std::nullopt, std::nullopt, {}, QStringLiteral("beta")), me, {}},
        {"an unrelated task", ev("updated", "zz"), me, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(planGoalEvents({c.event}, state, c.userId), c.plan) << c.what;
}

} // namespace
} // namespace tolvik
