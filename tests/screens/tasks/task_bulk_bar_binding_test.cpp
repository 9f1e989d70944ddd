#include "screens/tasks/task_bulk_bar_binding.h"

#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/tasks/list/task_bulk_action_bar.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's list shows her tasks "a" to "d", "locked" (which she may not edit) and "mirrored" (from an
// outside tracker); the bar sits in a window with a snack bar host.
class TaskBulkBarBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        for (const char* id : {"a", "b", "c", "d", "locked", "mirrored"})
            shown.append(seed(QString::fromLatin1(id)));
        bar = new TaskBulkActionBar(&snacks.window);
        TaskBulkBarHooks hooks;
        hooks.canEdit = [](const Task& task) { return task->id != QLatin1String("locked"); };
        hooks.confirm = [this](QString title, QString message, QString confirmLabel) -> QCoro::Task<bool> {
            questions.append(title + QLatin1Char('|') + message + QLatin1Char('|') + confirmLabel);
            co_return answer;
        };
        hooks.report = [this](const QString& text) { reports.append(text); };
        hooks.moveToCycle = [this](QList<Task> tasks, std::optional<QString> cycleId) -> QCoro::Task<bool> {
            for (const Task& task : tasks)
                cycleIds.append(task->id);
            cycleTarget = cycleId;
            co_return cycleMoves;
        };
        hooks.refreshMoved = [this](QList<Task> tasks) {
            for (const Task& task : tasks)
                refreshed.append(task->id);
        };
        binding = new TaskBulkBarBinding(window.state(), bar, hooks);
        binding->setShownTasks(shown);
    }

    Task seed(const QString& id)
    {
        Json row{{"id", id.toStdString()},          {"title", id.toStdString()},
                 {"created_by", ada.account().userId.toStdString()},
                 {"status", "todo"},                 {"priority", "medium"}};
        Task task = taskFromApiRow(devbackend::standInPutTask(process.backend()->store(), row), process.clock().now());
        if (id == QLatin1String("mirrored"))
            task.edit().source = TaskSource{QStringLiteral("linear")};
        store().put({task});
        return task;
    }
    TaskNotifier& store() { return window.state().read(taskProvider); }
    TaskSelectionNotifier& selection() { return window.state().read(taskSelectionProvider); }
    qsizetype writesTo(const QString& id, const char* method)
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/") + id, method).size();
    }
    void selectEverything()
    {
        for (const Task& task : shown)
            selection().toggle(task->id);
        test::drainEvents();
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QList<Task> shown;
    TaskBulkActionBar* bar = nullptr;
    TaskBulkBarBinding* binding = nullptr;
    QStringList questions;
    QStringList reports;
    bool answer = true;
    QStringList cycleIds;
    QStringList refreshed;
    std::optional<QString> cycleTarget;
    bool cycleMoves = true;
};

TEST_F(TaskBulkBarBindingTest, CountsAndSelectsOnlyTheTasksItMayActOn)
{
    selection().toggle("locked");
    selection().toggle("mirrored");
    selection().toggle("gone");
    test::drainEvents();
    EXPECT_EQ(bar->countText(), "0 selected");
    EXPECT_FALSE(bar->statusButton(TaskStatus::done)->interactionEnabled());
    EXPECT_FALSE(bar->deleteButton()->interactionEnabled());

    bar->selectAllButton()->activate();
    test::drainEvents();
    EXPECT_EQ(selection().state().ids, (QSet<QString>{"a", "b", "c", "d"}));
    EXPECT_EQ(bar->countText(), "4 selected");
    EXPECT_EQ(bar->selectAllButton()->label(), "Deselect all");
    EXPECT_TRUE(bar->deleteButton()->interactionEnabled());

    bar->selectAllButton()->activate();
    test::drainEvents();
    EXPECT_EQ(selection().state(), (TaskSelectionState{true, {}})) << "deselecting stays in selection mode";
    EXPECT_EQ(bar->selectAllButton()->label(), "Select all");

    // Nothing eligible shown: Select all selects nothing and keeps its label.
    binding->setShownTasks({shown[4], shown[5]});
    bar->selectAllButton()->activate();
    test::drainEvents();
    EXPECT_TRUE(selection().state().ids.isEmpty());
    EXPECT_EQ(bar->selectAllButton()->label(), "Select all");
}

TEST_F(TaskBulkBarBindingTest, AStatusReachesTheEligibleTasksOnlyAndReportsTheFailedOne)
{
    devbackend::ScriptedAnswer broken = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    process.backend()->overrideRoute("PUT", QStringLiteral("/api/v1/tasks/c"), broken);
    selectEverything();
    const TaskSelectionState before = selection().state();

    bar->statusButton(TaskStatus::done)->activate();
    EXPECT_TRUE(binding->isBusy());
    EXPECT_TRUE(bar->values().busy);
    EXPECT_EQ(bar->values().applyingStatus, TaskStatus::done);
    EXPECT_FALSE(bar->selectAllButton()->interactionEnabled());
    // A second action while one runs starts nothing.
    bar->statusButton(TaskStatus::backlog)->activate();

    ASSERT_TRUE(test::pumpUntil([&] { return !binding->isBusy(); }));
    EXPECT_EQ(reports, QStringList{"Updated 3 tasks, 1 failed"});
    for (const QString id : {"a", "b", "d"})
        EXPECT_EQ(store().state().taskById(id).value()->status, TaskStatus::done) << id.toStdString();
    EXPECT_EQ(writesTo("locked", "PUT") + writesTo("mirrored", "PUT"), 0);
    for (const QString id : {"a", "b", "c", "d"})
        EXPECT_EQ(writesTo(id, "PUT"), 1) << id.toStdString();
    EXPECT_EQ(selection().state(), before) << "the selection stays";
    EXPECT_FALSE(bar->values().applyingStatus);
}

TEST_F(TaskBulkBarBindingTest, DeletingAsksFirstThenReportsAndLeavesSelectionMode)
{
    selection().toggle("b");
    selection().toggle("mirrored");
    test::drainEvents();

    answer = false;
    bar->deleteButton()->activate();
    test::drainEvents();
    ASSERT_EQ(questions, QStringList{"Delete 1 task?|Subtasks are deleted too.|Delete"});
    EXPECT_EQ(writesTo("b", "DELETE"), 0) << "declined: nothing is deleted";
    EXPECT_TRUE(reports.isEmpty());

    answer = true;
    bar->deleteButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QStringList{"Deleted 1 task"});
    EXPECT_EQ(writesTo("b", "DELETE"), 1);
    EXPECT_EQ(writesTo("mirrored", "DELETE"), 0);
    // The store drops the task in its own turn, which may come after the report (and, on a loaded
    // machine, well after it).
    EXPECT_TRUE(test::pumpUntil([&] { return !store().state().taskById("b"); }, 20000)) << "the deleted task stays listed";
    EXPECT_TRUE(store().state().taskById("mirrored"));
    EXPECT_EQ(selection().state(), TaskSelectionState{});
    EXPECT_FALSE(binding->isBusy());
}

TEST_F(TaskBulkBarBindingTest, ExitAndAMoveToACycleEachEndTheSelection)
{
    selection().toggle("a");
    test::drainEvents();
    bar->exitButton()->activate();
    test::drainEvents();
    EXPECT_EQ(selection().state(), TaskSelectionState{});

    const struct
    {
        const char* picked;
        bool moves;
        std::optional<QString> target;
        QStringList reports;
    } cases[] = {
        {"c7", true, QStringLiteral("c7"), {}},
        {"", false, std::nullopt, {"Failed to move to cycle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked);
        cycleIds.clear();
        refreshed.clear();
        reports.clear();
        cycleMoves = c.moves;
        selection().toggle("mirrored");
        selection().toggle("d");
        selection().toggle("a");
        test::drainEvents();
        EXPECT_EQ(bar->values().actedOnIds, (QStringList{"a", "d"}));
        Q_EMIT bar->moveToCycleRequested(QString::fromLatin1(c.picked));
        ASSERT_TRUE(test::pumpUntil([&] { return !binding->isBusy(); }));
        EXPECT_EQ(cycleIds, (QStringList{"a", "d"})) << "the eligible tasks in list order";
        EXPECT_EQ(cycleTarget, c.target);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(refreshed, (QStringList{"a", "d"})) << "the moved rows are read again, failed or not";
        EXPECT_EQ(selection().state(), TaskSelectionState{});
    }
}

} // namespace
} // namespace tolvik
