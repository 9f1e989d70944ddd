#include "providers/blockers/blocker_writes.h"

#include "dev_backend.h"
#include "models/goals/goal_detail.h"
#include "providers/goals/goals_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/auth/process_sign_in.h"
#include "services/blockers/blockers_service.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QStringList blockerWritesTestIds(const std::optional<QList<Blocker>>& list)
{
    QStringList ids;
    for (const Blocker& blocker : list.value_or(QList<Blocker>{}))
        ids.append(blocker.id);
    return ids;
}

// Ada's window over the stand-in: her workspace Acme with the tasks and goals each test puts in.
class BlockerWritesTest : public ::testing::Test
{
protected:
    BlockerWritesTest()
    {
        session = &window.signIn(ada);
        shown = process_sign_in::show(ada.client());
        me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        stopNotices = tasks().edits().listenNotices([this](const TaskNotice& notice) { notices.append(notice.text); });
        // The store's first read of the list lands before the tests put their tasks in.
        test::waitForTask(tasks().list().loadTasks(true), 30000);
        EXPECT_TRUE(test::pumpUntil([this] { return !tasks().state().isLoading; }, 30000));
    }
    ~BlockerWritesTest() override
    {
        stopNotices();
        window.signOut();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    TaskNotifier& tasks() { return window.state().read(taskProvider); }
    GoalsNotifier& goals() { return window.state().read(goalsProvider); }
    BlockerWrites& writes() { return blockerWritesOf(window.state()); }
    BlockersService& service() { return BlockersService::of(*session); }

    // A task on the stand-in and in the store; `blockers` none leaves the store's list unknown.
    Task putTask(const char* id, bool blocked, std::optional<QList<Blocker>> blockers, Json extra = Json::object())
    {
        Json row{{"id", id}, {"title", "Ship"}, {"created_by", me.toStdString()}, {"team_id", acme.toStdString()},
                 {"status", "todo"}};
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        devbackend::standInPutTask(store(), row);
        TaskData data;
        data.id = QString::fromLatin1(id);
        data.title = QStringLiteral("Ship");
        data.createdBy = me;
        data.teamId = acme;
        data.isBlocked = blocked;
        data.blockers = std::move(blockers);
        Task task(std::move(data));
        tasks().put({task});
        return task;
    }
    Task held(const char* id) { return *tasks().state().taskById(QString::fromLatin1(id)); }
    void refuse(const QString& path, int status = 422, const char* message = "Not allowed")
    {
        process.backend()->overrideRoute("POST", path,
                                         devbackend::ScriptedAnswer::json(status, Json{{"detail", message}}));
    }
    void answer(const QString& path, const Json& body)
    {
        process.backend()->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(200, body));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
    std::shared_ptr<void> shown;
    QString me;
    QString acme;
    QStringList notices;
    std::function<void()> stopNotices;
};

TEST_F(BlockerWritesTest, AnAddShowsAPendingBlockerFirstThenTheServersOne)
{
    Blocker older;
    older.id = QStringLiteral("old");
    older.taskId = QStringLiteral("t1");
    const Task task = putTask("t1", true, QList<Blocker>{older});
    WorkRef person;
    person.kind = WorkRefKind::actor;
    person.id = QStringLiteral("u9");
    person.title = QStringLiteral("Ann");

    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/tasks/t1/blockers"));
    QCoro::Task<bool> adding = writes().add(task, QStringLiteral("Legal"), person);
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    const QList<Blocker> shownNow = *held("t1")->blockers;
    ASSERT_EQ(shownNow.size(), 2);
    EXPECT_TRUE(isPendingBlocker(shownNow[0]));
    EXPECT_EQ(shownNow[0].reason, QStringLiteral("Legal"));
    EXPECT_EQ(shownNow[0].taskTitle, QStringLiteral("Ship"));
    EXPECT_EQ(shownNow[0].createdBy, me);
    EXPECT_TRUE(shownNow[0].canEdit);
    ASSERT_EQ(shownNow[0].refs.size(), 1);
    EXPECT_EQ(shownNow[0].refs[0].rel, WorkRefRel::waitsOn);
    EXPECT_FALSE(shownNow[0].waitsOnTask);

    process.backend()->releaseHeld();
    EXPECT_TRUE(test::waitForTask(std::move(adding)));
    const QList<Blocker> settled = *held("t1")->blockers;
    ASSERT_EQ(settled.size(), 2);
    EXPECT_FALSE(isPendingBlocker(settled[0]));
    EXPECT_EQ(settled[0].reason, QStringLiteral("Legal"));
    EXPECT_EQ(settled[1].id, QStringLiteral("old"));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(BlockerWritesTest, AWaitedOnTaskTravelsAsItsIdNotAsAReference)
{
    const Task task = putTask("t1", false, QList<Blocker>{});
    putTask("t2", false, QList<Blocker>{});
    WorkRef waited;
    waited.kind = WorkRefKind::task;
    waited.id = QStringLiteral("t2");
    waited.title = QStringLiteral("Ship");
    EXPECT_TRUE(test::waitForTask(writes().add(task, QStringLiteral("After t2"), waited)));
    const Json sent = parseJson(QByteArrayView(
                                    process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t1/blockers")).last().body))
                          .value_or(Json());
    EXPECT_EQ(sent["waits_on_task_id"], "t2");
    EXPECT_FALSE(sent.contains("refs"));
    const QList<Blocker> settled = *held("t1")->blockers;
    ASSERT_EQ(settled.size(), 1);
    EXPECT_TRUE(settled[0].waitsOnTask);
}

TEST_F(BlockerWritesTest, AnUnknownListOfABlockedTaskShowsNothingAtOnceAndIsReadAfresh)
{
    putTask("t1", true, std::nullopt);
    const Blocker earlier = *test::waitForTask(service().block("t1", "earlier", {})).blocker;
    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/tasks/t1/blockers"));
    QCoro::Task<bool> adding = writes().add(held("t1"), QStringLiteral("Legal"));
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    EXPECT_FALSE(held("t1")->blockers) << "nothing to place the pending line in";
    EXPECT_TRUE(held("t1")->isBlocked);

    process.backend()->releaseHeld();
    EXPECT_TRUE(test::waitForTask(std::move(adding)));
    ASSERT_TRUE(test::pumpUntil([&] { return held("t1")->blockers.has_value(); }));
    const QStringList ids = blockerWritesTestIds(held("t1")->blockers);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0], earlier.id);
    EXPECT_FALSE(ids[1].startsWith(QLatin1String("pending-")));
}

TEST_F(BlockerWritesTest, AnUnknownListOfAnUnblockedTaskCountsAsEmpty)
{
    putTask("t1", false, std::nullopt);
    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/tasks/t1/blockers"));
    QCoro::Task<bool> adding = writes().add(held("t1"), QStringLiteral("Legal"));
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    ASSERT_EQ(held("t1")->blockers->size(), 1);
    EXPECT_TRUE(isPendingBlocker(held("t1")->blockers->first()));
    EXPECT_TRUE(held("t1")->isBlocked);
    process.backend()->releaseHeld();
    EXPECT_TRUE(test::waitForTask(std::move(adding)));
}

TEST_F(BlockerWritesTest, AFailedOrEmptyAddTakesThePendingBlockerAway)
{
    const QString path = QStringLiteral("/api/v1/tasks/t1/blockers");
    putTask("t1", false, QList<Blocker>{});
    refuse(path, 422, "Reason too long");
    EXPECT_FALSE(test::waitForTask(writes().add(held("t1"), QStringLiteral("Legal"))));
    EXPECT_TRUE(held("t1")->blockers->isEmpty());
    EXPECT_FALSE(held("t1")->isBlocked) << "a failed add leaves an unblocked task unblocked";
    EXPECT_EQ(notices, QStringList{QStringLiteral("Couldn't add the blocker: Reason too long")});

    process.backend()->overrideRoute("POST", path, devbackend::ScriptedAnswer{.dropConnection = true, .times = 0});
    EXPECT_FALSE(test::waitForTask(writes().add(held("t1"), QStringLiteral("Legal"))));
    EXPECT_EQ(notices.last(), QStringLiteral("Couldn't add the blocker: ") + BlockerWrites::failureText({}));

    process.backend()->clearOverrides();
    answer(path, Json::object());
    EXPECT_TRUE(test::waitForTask(writes().add(held("t1"), QStringLiteral("Legal"))));
    EXPECT_TRUE(held("t1")->blockers->isEmpty());
    EXPECT_FALSE(held("t1")->isBlocked);
}

TEST_F(BlockerWritesTest, AFailedClearPutsTheBlockerBackOnTopAndMarksTheTaskBlocked)
{
    putTask("t1", false, QList<Blocker>{});
    const Blocker first = *test::waitForTask(service().block("t1", "first", {})).blocker;
    const Blocker second = *test::waitForTask(service().block("t1", "second", {})).blocker;
    const Blocker third = *test::waitForTask(service().block("t1", "third", {})).blocker;
    tasks().edits().editBlockersLocal(QStringLiteral("t1"), [&](const QList<Blocker>&) {
        return QList<Blocker>{first, second, third};
    });

    const QString clearPath = QStringLiteral("/api/v1/tasks/t1/blockers/") + second.id + QStringLiteral("/clear");
    refuse(clearPath, 403, "You can't clear this");
    EXPECT_FALSE(test::waitForTask(writes().clear(second)));
    EXPECT_EQ(blockerWritesTestIds(held("t1")->blockers), (QStringList{second.id, first.id, third.id}));
    EXPECT_TRUE(held("t1")->isBlocked);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Couldn't unblock it: You can't clear this")});

    EXPECT_TRUE(test::waitForTask(writes().clear(second)));
    EXPECT_EQ(blockerWritesTestIds(held("t1")->blockers), (QStringList{first.id, third.id}));
    EXPECT_TRUE(process.backend()->requestsTo(clearPath).size() == 2);
}

TEST_F(BlockerWritesTest, MakingATaskSettlesTheBlockerOrKeepsTheListWhenNoneCameBack)
{
    putTask("t1", false, QList<Blocker>{});
    const Blocker blocker = *test::waitForTask(service().block("t1", "Contract", {})).blocker;
    tasks().edits().editBlockersLocal(QStringLiteral("t1"),
                                      [&](const QList<Blocker>&) { return QList<Blocker>{blocker}; });
    const QString path = QStringLiteral("/api/v1/tasks/t1/blockers/") + blocker.id + QStringLiteral("/task");

    answer(path, Json{{"task", Json{{"id", "n1"}}}});
    EXPECT_EQ(test::waitForTask(writes().makeTask(blocker)), QStringLiteral("n1"));
    EXPECT_EQ(*held("t1")->blockers, QList<Blocker>{blocker}) << "no blocker answered: the list stays";
    EXPECT_EQ(notices, QStringList{QStringLiteral("Made it a task")});

    const std::optional<QString> made = test::waitForTask(writes().makeTask(blocker));
    ASSERT_TRUE(made);
    ASSERT_EQ(held("t1")->blockers->size(), 1);
    EXPECT_TRUE(held("t1")->blockers->first().waitsOnTask);
    EXPECT_EQ(held("t1")->blockers->first().refs.first().id, *made);

    refuse(path, 409, "Already a task");
    EXPECT_FALSE(test::waitForTask(writes().makeTask(blocker)));
    EXPECT_EQ(notices.last(), QStringLiteral("Couldn't make it a task: Already a task"));
}

TEST_F(BlockerWritesTest, ClearingEditsEveryLoadedGoalAndAFailurePutsItsListBack)
{
    putTask("g1", false, QList<Blocker>{},
            Json{{"planning_role", "goal"}, {"visibility", "team"}, {"horizon", "quarter"}, {"draft", false}});
    const Blocker blocker = *test::waitForTask(service().block("g1", "Budget", {})).blocker;
    test::waitForTask(goals().loadGoal(QStringLiteral("g1")));
    ASSERT_EQ(goals().state().details.value(QStringLiteral("g1")).goal.blockers.size(), 1);
    // The stand-in sends no total: a count below the list length must not go negative.
    EXPECT_EQ(goals().state().details.value(QStringLiteral("g1")).goal.blockersTotal, 0);
    goals().mapGoal(QStringLiteral("g1"), [](const Goal& goal) { return goal.copyWith({.blockersTotal = 4}); });

    const QString clearPath = QStringLiteral("/api/v1/tasks/g1/blockers/") + blocker.id + QStringLiteral("/clear");
    refuse(clearPath, 500, "Try later");
    EXPECT_FALSE(test::waitForTask(writes().clear(blocker)));
    const Goal restored = goals().state().details.value(QStringLiteral("g1")).goal;
    EXPECT_EQ(restored.blockers, QList<Blocker>{blocker});
    EXPECT_EQ(restored.blockersTotal, 4);

    EXPECT_TRUE(test::waitForTask(writes().clear(blocker)));
    const Goal cleared = goals().state().details.value(QStringLiteral("g1")).goal;
    EXPECT_TRUE(cleared.blockers.isEmpty());
    EXPECT_EQ(cleared.blockersTotal, 3);

    goals().mapGoal(QStringLiteral("g1"), [&](const Goal& goal) {
        return goal.copyWith({.blockers = QList<Blocker>{blocker}, .blockersTotal = 0});
    });
    refuse(clearPath, 200, "ok");
    EXPECT_TRUE(test::waitForTask(writes().clear(blocker)));
    EXPECT_EQ(goals().state().details.value(QStringLiteral("g1")).goal.blockersTotal, 0) << "never below 0";
}

} // namespace
} // namespace tolvik
