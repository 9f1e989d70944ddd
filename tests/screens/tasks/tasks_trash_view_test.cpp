#include "screens/tasks/tasks_trash_view.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/tasks_list_view.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/tasks/list/task_list_read_error.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

Task trashTask(const QString& id, QStringList parents = {})
{
    TaskData data;
    data.id = id;
    data.title = id;
    data.parentLinkIds = std::move(parents);
    return Task(std::move(data));
}

QStringList trashIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

TEST(TaskTrashRows, TrashedSubtreesUnfoldUnderTheirTrashedParents)
{
    // P trashed with its child C; D sits under P and Q (both trashed); S's parent L is not trashed.
    const QList<Task> trashed{trashTask(QStringLiteral("C"), {QStringLiteral("P")}), trashTask(QStringLiteral("P")),
                              trashTask(QStringLiteral("Q")),
                              trashTask(QStringLiteral("D"), {QStringLiteral("P"), QStringLiteral("Q")}),
                              trashTask(QStringLiteral("S"), {QStringLiteral("L")}),
                              trashTask(QStringLiteral("self"), {QStringLiteral("self")})};
    const TaskTrashRows rows = taskTrashRows(trashed);
    EXPECT_EQ(trashIds(rows.topLevel),
              (QStringList{QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("S"), QStringLiteral("self")}))
        << "in the store's order; a parent that is not trashed leaves its child at the top";
    EXPECT_EQ(trashIds(rows.children.value(QStringLiteral("P"))), (QStringList{QStringLiteral("C"), QStringLiteral("D")}));
    EXPECT_EQ(trashIds(rows.children.value(QStringLiteral("Q"))), QStringList{QStringLiteral("D")});
    EXPECT_FALSE(rows.children.contains(QStringLiteral("L")));
    EXPECT_FALSE(rows.children.contains(QStringLiteral("self"))) << "naming itself does not hide a task";
}

// Ada's window over the stand-in with the trash page shown.
class TasksTrashViewTest : public ::testing::Test
{
protected:
    void SetUp() override { window.signIn(ada); }

    TaskNotifier& store() { return window.state().read(taskProvider); }

    void seedTrashed(const QString& id, const char* parent = nullptr)
    {
        Json row{{"id", id.toStdString()},
                 {"title", QString(QStringLiteral("Gone ") + id).toStdString()},
                 {"created_by", ada.account().userId.toStdString()},
                 {"status", "todo"},
                 {"deleted_at", "2024-04-30T10:00:00Z"}};
        if (parent)
            row["parent_ids"] = Json::array({parent});
        devbackend::standInPutTask(process.backend()->store(), row);
    }

    TasksTrashView& make()
    {
        view = std::make_unique<TasksTrashView>(window.state(),
                                                [this](const QString& location) { visits.append(location); });
        view->resize(1000, 700);
        view->show();
        return *view;
    }

    // The next trash read fails; other list reads are answered as usual. Needs one trash read
    // sent already, for its query.
    void failNextTrashRead()
    {
        std::optional<QString> query;
        for (const auto& request : process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/"), "GET"))
            if (request.query.contains(QStringLiteral("trashed=true")))
                query = request.query;
        ASSERT_TRUE(query);
        process.backend()->overrideRoute(
            "GET", QStringLiteral("/api/v1/tasks/"),
            devbackend::ScriptedAnswer::json(
                500, Json{{"error", {{"code", "boom"}, {"message", "Server fell over"}, {"details", Json::object()}}}}),
            query);
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::unique_ptr<TasksTrashView> view;
    QStringList visits;
};

TEST_F(TasksTrashViewTest, ReadsTheTrashAfterShowingAndListsTopLevelRowsWithTheirTrashedChildren)
{
    seedTrashed(QStringLiteral("P"));
    seedTrashed(QStringLiteral("C"), "P");
    seedTrashed(QStringLiteral("S"), "alive-parent");
    TasksTrashView& trash = make();
    EXPECT_EQ(trash.header()->title(), QStringLiteral("Trash"));
    EXPECT_EQ(trash.header()->subtitle(), QStringLiteral("Restore deleted tasks"));
    ASSERT_TRUE(test::pumpUntil([&] { return trash.showsList() && !trash.list()->inputs().tasks.isEmpty(); }));
    QStringList top = trashIds(trash.list()->inputs().tasks);
    top.sort();
    EXPECT_EQ(top, (QStringList{QStringLiteral("P"), QStringLiteral("S")}));
    EXPECT_EQ(trashIds(trash.list()->inputs().trashChildren.value(QStringLiteral("P"))), QStringList{QStringLiteral("C")});
    EXPECT_EQ(trash.list()->inputs().variant, TaskListVariant::trashed);
    EXPECT_FALSE(trash.readError()->hasReadError());
}

TEST_F(TasksTrashViewTest, AFailedReadShowsTheErrorLineNotAnEmptyTrashAndRetryReadsAgain)
{
    TasksTrashView& trash = make();
    EXPECT_TRUE(trash.showsSkeleton()) << "nothing is known before the first read answers";
    ASSERT_TRUE(test::pumpUntil([&] { return trash.showsList(); }));
    EXPECT_TRUE(trash.list()->inputs().tasks.isEmpty()) << "an empty trash that was read is the list's empty state";

    seedTrashed(QStringLiteral("T"));
    failNextTrashRead();
    test::waitForTask(store().trash().loadTrashedTasks());
    test::drainEvents();
    ASSERT_TRUE(trash.readError()->hasReadError());
    EXPECT_FALSE(trash.showsList()) << "a failed read is never shown as the empty trash";
    EXPECT_FALSE(trash.showsSkeleton());

    Q_EMIT trash.readError()->retryRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return !trash.readError()->hasReadError() && trash.showsList(); }));
    EXPECT_EQ(trashIds(trash.list()->inputs().tasks), QStringList{QStringLiteral("T")});
    EXPECT_FALSE(trash.readError()->isRetrying());
}

TEST_F(TasksTrashViewTest, ARestoreGoesBackToTasksAndARefusedOneStaysInTheTrash)
{
    seedTrashed(QStringLiteral("R"));
    seedTrashed(QStringLiteral("K"));
    TasksTrashView& trash = make();
    ASSERT_TRUE(test::pumpUntil([&] { return trash.list()->inputs().tasks.size() == 2; }));

    process.backend()->overrideRoute(
        "POST", QStringLiteral("/api/v1/tasks/K/restore"),
        devbackend::ScriptedAnswer::json(
            500, Json{{"error", {{"code", "boom"}, {"message", "Down"}, {"details", Json::object()}}}}));
    EXPECT_FALSE(test::waitForTask(trash.restore(QStringLiteral("K"))));
    EXPECT_TRUE(visits.isEmpty()) << "a refused restore stays in the trash";
    EXPECT_TRUE(trashIds(store().state().trashedTasks).contains(QStringLiteral("K")));

    EXPECT_TRUE(test::waitForTask(trash.restore(QStringLiteral("R"))));
    EXPECT_EQ(visits, QStringList{QStringLiteral("/tasks")});
}

} // namespace
} // namespace tolvik
