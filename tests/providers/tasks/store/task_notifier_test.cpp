#include "providers/tasks/store/task_notifier.h"

#include "services/backend/backend_api_exception.h"
#include "services/account/account_cleanup.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QStringList taskNotifierIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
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
