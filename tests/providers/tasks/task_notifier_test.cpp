#include "providers/tasks/task_notifier.h"

#include "services/backend/backend_api_exception.h"
#include "services/account/account_cleanup.h"
#include "support/fake_clock.h"
#include "utils/json/json.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A store over these calls alone, on a fake clock, with slots of its own.
struct TaskNotifierTestStore
{
    explicit TaskNotifierTestStore(TaskNotifierCalls calls)
        : tasks(TaskNotifierDeps{.clock = &clock, .scheduler = &clock, .slots = &slots, .calls = std::move(calls)})
    {
    }
    test::FakeClock clock;
    AccountSlots slots;
    TaskNotifier tasks;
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

Task taskNotifierTask(const QString& id, const QString& title)
{
    Task task;
    task.edit().id = id;
    task.edit().title = title;
    return task;
}

TEST(TaskNotifierTest, RestoringTakesTheFamilyOutOfTheTrashAndPutsTheTaskBackAsRead)
{
    QStringList calls;
    std::optional<Task> readBack = taskNotifierTask(QStringLiteral("t1"), QStringLiteral("Ship"));
    TaskNotifierCalls seams;
    seams.restore = [&](QString id) -> QCoro::Task<bool> {
        calls.append(QStringLiteral("restore:") + id);
        co_return true;
    };
    seams.fetch = [&](QString id) -> QCoro::Task<std::optional<Task>> {
        calls.append(QStringLiteral("fetch:") + id);
        co_return readBack;
    };
    TaskNotifierTestStore store(seams);
    TaskNotifier& tasks = store.tasks;
    QStringList notices;
    const auto stop = tasks.listenAnnouncements([&](const QString& text) { notices.append(text); });
    tasks.setTrashed({Json{{"id", "t1"}}, Json{{"id", "c1"}, {"parent_id", "t1"}}, Json{{"id", "g1"}, {"parent_id", "c1"}},
                      Json{{"id", "other"}}});

    EXPECT_TRUE(test::waitForTask(tasks.restoreTask(QStringLiteral("t1"))));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("restore:t1"), QStringLiteral("fetch:t1")}));
    EXPECT_EQ(taskNotifierIds(tasks.state().trashed), QStringList{QStringLiteral("other")});
    EXPECT_EQ(taskNotifierIds(tasks.state().tasks), QStringList{QStringLiteral("t1")});
    EXPECT_EQ(tasks.state().tasks[0]->title, QStringLiteral("Ship"));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Task restored")});

    // Restored but not readable back: said all the same, and the list catches up later.
    readBack.reset();
    EXPECT_TRUE(test::waitForTask(tasks.restoreTask(QStringLiteral("other"))));
    EXPECT_EQ(taskNotifierIds(tasks.state().tasks), QStringList{QStringLiteral("t1")});
    EXPECT_TRUE(tasks.state().trashed.isEmpty());
    EXPECT_EQ(notices.size(), 2);
    stop();
}

TEST(TaskNotifierTest, ARefusedRestorePutsTheTrashBackAndSaysNothing)
{
    struct Case
    {
        const char* what;
        std::function<QCoro::Task<bool>(QString)> restore;
    };
    const Case cases[] = {
        {"answered false", [](QString) -> QCoro::Task<bool> { co_return false; }},
        {"thrown", [](QString) -> QCoro::Task<bool> {
             throw BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Task not found"));
             co_return true;
         }},
    };
    for (const Case& c : cases) {
        TaskNotifierCalls seams;
        seams.restore = c.restore;
        TaskNotifierTestStore store(seams);
        TaskNotifier& tasks = store.tasks;
        QStringList notices;
        const auto stop = tasks.listenAnnouncements([&](const QString& text) { notices.append(text); });
        tasks.setTrashed({Json{{"id", "t1"}}, Json{{"id", "c1"}, {"parent_id", "t1"}}});
        EXPECT_FALSE(test::waitForTask(tasks.restoreTask(QStringLiteral("t1")))) << c.what;
        EXPECT_EQ(taskNotifierIds(tasks.state().trashed), (QStringList{QStringLiteral("t1"), QStringLiteral("c1")})) << c.what;
        EXPECT_TRUE(tasks.state().tasks.isEmpty()) << c.what;
        EXPECT_TRUE(notices.isEmpty()) << c.what;
        stop();
    }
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
