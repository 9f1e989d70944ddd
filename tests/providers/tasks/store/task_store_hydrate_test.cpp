#include "providers/tasks/store/task_notifier.h"

#include "database/tasks/task_cache_helper.h"
#include "services/account/account_cleanup.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/scratch_databases_folder.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

QString taskHydrateId(int n)
{
    return QStringLiteral("task-%1").arg(n, 4, 10, QLatin1Char('0'));
}

// A cache over a scratch folder holding `count` tasks of one workspace, the later ones each
// under one of the first ten (enough rows that decoding and the child lists go to the pool).
struct TaskHydrateCache
{
    explicit TaskHydrateCache(int count)
    {
        QList<Task> tasks;
        QMap<QString, QStringList> links;
        for (int n = 0; n < count; ++n) {
            TaskData task;
            task.id = taskHydrateId(n);
            task.title = QStringLiteral("Step %1").arg(n);
            task.createdBy = user;
            task.createdAt = Instant::fromSeconds(1767225600 + n);
            task.updatedAt = task.createdAt;
            task.teamId = scope;
            if (n >= 10) {
                task.parentLinkIds = {taskHydrateId(n % 10)};
                links.insert(task.id, task.parentLinkIds);
            }
            tasks.append(Task(std::move(task)));
        }
        test::waitForTask(cache.replaceScope(tasks, scope));
        test::waitForTask(cache.saveParentLinks(links));
    }
    ~TaskHydrateCache() { test::waitForTask(cache.close()); }

    std::unique_ptr<TaskNotifier> makeStore()
    {
        TaskNotifierDeps deps;
        deps.clock = &clock;
        deps.scheduler = &clock;
        deps.slots = &slots;
        deps.cache = &cache;
        deps.workspaceId = [this] { return std::optional<QString>(scope); };
        deps.signedInUserId = [this] { return std::optional<QString>(user); };
        return std::make_unique<TaskNotifier>(std::move(deps));
    }

    const QString scope = QStringLiteral("workspace-1");
    const QString user = QStringLiteral("user-1");
    test::ScratchDatabasesFolder folder;
    test::FakeClock clock;
    AccountSlots slots;
    TaskCacheHelper cache{user, clock};
};

} // namespace

// A window opened before its first read shows the whole cached list, newest first, with each
// parent's children from the cached links; stores made and dropped one after another over the
// same cache each do, whatever work of the last one is still on its way.
TEST(TaskStoreHydrateTest, AStoreFillsFromALargeCacheAgainAndAgain)
{
    constexpr int count = 1200;
    TaskHydrateCache db(count);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<TaskNotifier> store = db.makeStore();
        ASSERT_TRUE(test::pumpUntil([&] { return store->state().tasks.size() == count; }));
        const TaskState& state = store->state();
        EXPECT_EQ(state.tasks.first()->id, taskHydrateId(count - 1));
        EXPECT_EQ(state.tasks.last()->id, taskHydrateId(0));
        EXPECT_EQ(state.parentMissionsByTask.value(taskHydrateId(15)), QStringList{taskHydrateId(5)});
        const QList<Task> children = state.subtasksByParent.value(taskHydrateId(3));
        ASSERT_EQ(children.size(), count / 10 - 1);
        for (const Task& child : children)
            EXPECT_EQ(child->parentLinkIds, QStringList{taskHydrateId(3)});
        store.reset();
    }
}

} // namespace tolvik
