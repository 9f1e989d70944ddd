#include "providers/tasks/list/task_list_providers.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/test_session.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QStringList taskListProviderIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

// A window scope with its own task store, signed in as "me", and the list values made in it.
class TaskListProvidersTest : public ::testing::Test
{
protected:
    StateContainer& scopeWith(bool graphAvailable)
    {
        std::vector<ProviderOverride> overrides = taskListProvidersInScope();
        overrides.push_back(isGraphViewAvailableProvider.overrideWithValue(graphAvailable));
        overrides.push_back(taskProvider.overrideWith([this](StateContainer&) {
            return std::make_unique<TaskNotifier>(TaskNotifierDeps{
                .clock = &process.clock(), .scheduler = &process.clock(), .slots = &process.context().slots,
                .signedInUserId = [this] { return std::optional<QString>(me); }});
        }));
        scopes.push_back(std::make_unique<StateContainer>(root, std::move(overrides)));
        return *scopes.back();
    }
    StateContainer& window() { return scopes.empty() ? scopeWith(false) : *scopes.front(); }
    TaskNotifier& store() { return window().read(taskProvider); }

    Task row(const QString& id, qint64 createdSeconds, const QString& title = {})
    {
        Task task;
        task.edit().id = id;
        task.edit().title = title.isEmpty() ? id : title;
        task.edit().createdAt = Instant::fromSeconds(createdSeconds);
        task.edit().createdBy = QStringLiteral("someone");
        return task;
    }
    Task assignedToMe(Task task)
    {
        TaskAssignment assignment;
        assignment.actorId = me;
        task.edit().questTeam.append(assignment);
        return task;
    }

    test::TestProcessContext process;
    QString me = QStringLiteral("me");
    StateContainer root;
    std::vector<std::unique_ptr<StateContainer>> scopes;
    QObject context;
};

TEST_F(TaskListProvidersTest, AStoredGraphReadsAsTheListWhileTheGraphViewIsNotAvailable)
{
    store().view().setViewMode(TaskViewMode::graph);
    for (const bool available : {false, true}) {
        StateContainer pane(window(), {isGraphViewAvailableProvider.overrideWithValue(available),
                                             taskViewModeProvider.inScope()});
        EXPECT_EQ(pane.read(taskViewModeProvider).state(), available ? TaskViewMode::graph : TaskViewMode::list)
            << available;
    }
    StateContainer pane(window(), {isGraphViewAvailableProvider.overrideWithValue(false),
                                         taskViewModeProvider.inScope()});
    store().view().setViewMode(TaskViewMode::kanban);
    EXPECT_EQ(pane.read(taskViewModeProvider).state(), TaskViewMode::kanban) << "other modes pass as they are";
}

TEST_F(TaskListProvidersTest, SaveIndicatorsAndTheSelectionRecomputeNoListButTheSearchDoes)
{
    store().view().setAssigneeMode(TaskAssigneeFilter::all);
    store().put({row(QStringLiteral("a"), 1, QStringLiteral("Alpha")), row(QStringLiteral("b"), 2, QStringLiteral("Beta"))});
    auto& filtered = window().read(filteredTasksProvider);
    auto& groups = window().read(taskGroupsProvider);
    std::vector<QStringList> seen;
    listen(filtered, &context, [&](const QList<Task>& tasks) { seen.push_back(taskListProviderIds(tasks)); });
    listen(groups, &context, [](const QList<TaskGroup>&) {});
    test::drainEvents();
    ASSERT_EQ(taskListProviderIds(filtered.state()), (QStringList{"b", "a"}));
    const quint64 listRuns = filtered.evaluations();
    const quint64 groupRuns = groups.evaluations();

    store().edits().markTaskSaving(QStringLiteral("a"));
    store().edits().markTaskSaved(QStringLiteral("a"));
    store().selectTask(store().state().tasks.first());
    store().view().toggleTaskExpanded(QStringLiteral("b"));
    test::drainEvents();
    EXPECT_EQ(filtered.evaluations(), listRuns) << "the store changed, the five inputs did not";
    EXPECT_EQ(groups.evaluations(), groupRuns);
    EXPECT_TRUE(seen.empty());

    store().view().setSearchQuery(QStringLiteral("alp"));
    test::drainEvents();
    EXPECT_EQ(filtered.evaluations(), listRuns + 1);
    EXPECT_EQ(seen, (std::vector<QStringList>{{"a"}}));
    ASSERT_EQ(groups.state().size(), 1);
    EXPECT_EQ(taskListProviderIds(groups.state().first().tasks), QStringList{"a"});
}

TEST_F(TaskListProvidersTest, TheTreeShowsAMatchedChildUnderItsMutedParent)
{
    Task parent = row(QStringLiteral("parent"), 1);
    Task child = assignedToMe(row(QStringLiteral("child"), 2));
    child.edit().parentLinkIds = QStringList{QStringLiteral("parent")};
    Task sibling = row(QStringLiteral("sibling"), 3);
    sibling.edit().parentLinkIds = QStringList{QStringLiteral("parent")};
    store().view().setAssigneeMode(TaskAssigneeFilter::myIssues);
    store().put({parent, child, sibling, row(QStringLiteral("other"), 4)});
    store().setSubtasks(QStringLiteral("parent"), {child, sibling});

    EXPECT_EQ(taskListProviderIds(window().read(filteredTasksProvider).state()), QStringList{"parent"});
    EXPECT_TRUE(window().read(flatFilteredTasksProvider).state().isEmpty())
        << "the only standing row is not Ada's";
    const TaskTreeChildren& tree = window().read(taskTreeChildrenProvider).state();
    EXPECT_EQ(taskListProviderIds(tree.children.value(QStringLiteral("parent"))), QStringList{"child"})
        << "the tree's children are laid over the store's";
    EXPECT_EQ(tree.muted, QSet<QString>{"parent"});
    EXPECT_EQ(tree.open, QSet<QString>{"parent"});

    store().view().setAssigneeMode(TaskAssigneeFilter::all);
    EXPECT_FALSE(window().read(myIssuesTreeProvider).state());
    const TaskTreeChildren& plain = window().read(taskTreeChildrenProvider).state();
    EXPECT_EQ(taskListProviderIds(plain.children.value(QStringLiteral("parent"))), (QStringList{"child", "sibling"}));
    EXPECT_TRUE(plain.muted.isEmpty());
    EXPECT_TRUE(plain.open.isEmpty());
    EXPECT_EQ(taskListProviderIds(window().read(filteredTasksProvider).state()), (QStringList{"other", "parent"}));
}

TEST_F(TaskListProvidersTest, GroupsFollowTheGroupingOverTheFlatFilteredTasks)
{
    store().view().setAssigneeMode(TaskAssigneeFilter::all);
    Task urgent = row(QStringLiteral("urgent"), 1);
    urgent.edit().priority = TaskPriority::urgent;
    Task low = row(QStringLiteral("low"), 2);
    low.edit().priority = TaskPriority::low;
    Task child = row(QStringLiteral("child"), 3);
    child.edit().parentLinkIds = QStringList{QStringLiteral("urgent")};
    child.edit().priority = TaskPriority::low;
    store().put({urgent, low, child});

    store().view().setGroupBy(TaskGroupBy::priority);
    EXPECT_EQ(window().read(taskGroupByProvider).state(), TaskGroupBy::priority);
    const QList<TaskGroup>& groups = window().read(taskGroupsProvider).state();
    QStringList shown;
    for (const TaskGroup& group : groups)
        shown.append(group.key + QLatin1Char(':') + taskListProviderIds(group.tasks).join(QLatin1Char(',')));
    EXPECT_EQ(shown, (QStringList{"urgent:urgent", "low:low"})) << "a child is not grouped at the top level";
    const GroupingContext& grouping = window().read(taskGroupingContextProvider).state();
    EXPECT_EQ(grouping.currentUserId, me);
    EXPECT_EQ(grouping.tasks.size(), 3) << "the context holds every task of the store";
}

} // namespace
} // namespace tolvik
