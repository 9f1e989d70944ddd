#include "providers/tasks/task_notifier.h"

#include "services/backend/backend_api_exception.h"
#include "utils/time/clock.h"
#include "utils/json/json.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A clock that stays at one time; it is not installed for the process.
class TaskNotifierTestClock final : public Clock
{
public:
    Instant now() const override { return Instant::fromSeconds(1767225600); }
    qint64 monotonicMicros() const override { return 0; }
};

QStringList taskNotifierIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

QStringList taskNotifierIds(const QList<Json>& rows)
{
    QStringList ids;
    for (const Json& row : rows)
        ids.append(QString::fromStdString(row.value("id", std::string())));
    return ids;
}

TEST(TaskNotifierTest, RestoringTakesTheFamilyOutOfTheTrashAndPutsTheTaskBack)
{
    QStringList calls;
    Json answer = Json{{"task", Json{{"id", "t1"}, {"title", "Ship"}}}};
    TaskNotifierCalls seams;
    seams.restore = [&](QString id) -> QCoro::Task<Json> {
        calls.append(QStringLiteral("restore:") + id);
        co_return answer;
    };
    seams.fetch = [&](QString id) -> QCoro::Task<Json> {
        calls.append(QStringLiteral("fetch:") + id);
        co_return Json{{"id", id.toStdString()}, {"title", "Fetched"}};
    };
    TaskNotifierTestClock clock;
    TaskNotifier tasks(clock, seams);
    QStringList notices;
    const auto stop = tasks.listenAnnouncements([&](const QString& text) { notices.append(text); });
    tasks.setTrashed({Json{{"id", "t1"}}, Json{{"id", "c1"}, {"parent_id", "t1"}}, Json{{"id", "g1"}, {"parent_id", "c1"}},
                      Json{{"id", "other"}}});

    EXPECT_TRUE(test::waitForTask(tasks.restoreTask(QStringLiteral("t1"))));
    EXPECT_EQ(taskNotifierIds(tasks.state().trashed), QStringList{QStringLiteral("other")});
    EXPECT_EQ(taskNotifierIds(tasks.state().tasks), QStringList{QStringLiteral("t1")});
    EXPECT_EQ(tasks.state().tasks[0]->title, QStringLiteral("Ship"));
    EXPECT_EQ(tasks.state().tasks[0]->updatedAt, clock.now()) << "a row without times is stamped by the clock";
    EXPECT_EQ(notices, QStringList{QStringLiteral("Task restored")});

    // An answer without the task: it is fetched.
    answer = Json{{"ok", true}};
    EXPECT_TRUE(test::waitForTask(tasks.restoreTask(QStringLiteral("other"))));
    EXPECT_EQ(calls.last(), QStringLiteral("fetch:other"));
    EXPECT_EQ(taskNotifierIds(tasks.state().tasks), (QStringList{QStringLiteral("other"), QStringLiteral("t1")}));
    stop();
}

TEST(TaskNotifierTest, ARefusedRestorePutsTheTrashBackAndSaysNothing)
{
    TaskNotifierCalls seams;
    seams.restore = [](QString) -> QCoro::Task<Json> {
        throw BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Task not found"));
        co_return Json();
    };
    TaskNotifierTestClock clock;
    TaskNotifier tasks(clock, seams);
    QStringList notices;
    const auto stop = tasks.listenAnnouncements([&](const QString& text) { notices.append(text); });
    tasks.setTrashed({Json{{"id", "t1"}}, Json{{"id", "c1"}, {"parent_id", "t1"}}});
    EXPECT_FALSE(test::waitForTask(tasks.restoreTask(QStringLiteral("t1"))));
    EXPECT_EQ(taskNotifierIds(tasks.state().trashed), (QStringList{QStringLiteral("t1"), QStringLiteral("c1")}));
    EXPECT_TRUE(tasks.state().tasks.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    stop();
}

TEST(TaskNotifierTest, RecentLiveIsTheWorkspacesLiveTasksNewestFirst)
{
    auto task = [](const QString& id, const QString& team, std::optional<qint64> updatedMs) {
        Task t;
        t.edit().id = id;
        t.edit().teamId = team;
        if (updatedMs)
            t.edit().updatedAt = Instant::fromMillis(*updatedMs);
        return t;
    };
    TaskState state;
    state.tasks = {task("undated", "w", std::nullopt), task("old", "w", 1000), task("other", "x", 9000),
                   task("new", "w", 5000), task("tie", "w", 1000)};
    Task deleted = task("deleted", "w", 8000);
    deleted.edit().deletedAt = Instant::fromMillis(8500);
    Task templ = task("template", "w", 7000);
    templ.edit().isTemplate = true;
    state.tasks.append({deleted, templ});

    // Undated last; equal times keep list order; deleted, templates and other workspaces never.
    EXPECT_EQ(taskNotifierIds(state.recentLive("w", 10)), (QStringList{"new", "old", "tie", "undated"}));
    EXPECT_EQ(taskNotifierIds(state.recentLive("w", 2)), (QStringList{"new", "old"}));
    EXPECT_TRUE(state.recentLive("w", 0).isEmpty());
    EXPECT_TRUE(state.recentLive("w", -1).isEmpty());
}

} // namespace
} // namespace tolvik
