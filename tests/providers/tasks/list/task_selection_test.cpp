#include "providers/tasks/list/task_selection_provider.h"

#include "api_context.h"
#include "dev_backend.h"
#include "http_message.h"
#include "providers/teams/workspace_notifier.h"
#include "store.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/tasks/task_service.h"
#include "support/fixtures/task_store_deps.h"
#include "support/pump_until.h"
#include "support/fixtures/scratch_databases_folder.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task selectionTestTask(const QString& id, bool mirrored = false)
{
    TaskData data;
    data.id = id;
    data.title = id;
    if (mirrored)
        data.source = TaskSource{QStringLiteral("linear")};
    return Task(std::move(data));
}

QSet<QString> selectionIds(std::initializer_list<const char*> ids)
{
    QSet<QString> out;
    for (const char* id : ids)
        out.insert(QString::fromLatin1(id));
    return out;
}

TEST(TaskSelection, OperationsKeepOrDropTheModeAsTheirRulesSay)
{
    TaskSelectionNotifier selection;
    selection.toggle("a");
    EXPECT_EQ(selection.state(), (TaskSelectionState{true, selectionIds({"a"})})) << "a toggle turns the mode on";
    selection.toggle("b");
    selection.toggle("a");
    EXPECT_EQ(selection.state().ids, selectionIds({"b"}));

    selection.clear();
    EXPECT_EQ(selection.state(), (TaskSelectionState{true, {}})) << "clear keeps the mode";

    selection.selectAll({"x", "y"});
    selection.setActive(true);
    EXPECT_EQ(selection.state(), (TaskSelectionState{true, selectionIds({"x", "y"})}));
    selection.setActive(false);
    EXPECT_EQ(selection.state(), TaskSelectionState{}) << "leaving the mode clears the ids";

    selection.selectAll({});
    EXPECT_EQ(selection.state(), (TaskSelectionState{true, {}}));
    selection.reset();
    EXPECT_EQ(selection.state(), TaskSelectionState{});
}

TEST(TaskSelection, TheWindowsSelectionOutlivesItsWatchers)
{
    StateContainer window;
    TaskSelectionNotifier* first = &window.read(taskSelectionProvider);
    first->toggle("a");
    test::drainEvents();
    EXPECT_EQ(&window.read(taskSelectionProvider), first);
    EXPECT_EQ(window.read(taskSelectionProvider).state().ids, selectionIds({"a"}));
}

TEST(TaskBulkRules, OnlyShownEditableUnmirroredSelectedTasksAreActedOnInListOrder)
{
    const QList<Task> shown{selectionTestTask("c"), selectionTestTask("mirrored", true), selectionTestTask("locked"),
                            selectionTestTask("a")};
    const QList<Task> eligible =
        taskBulkEligible(shown, [](const Task& task) { return task->id != QLatin1String("locked"); });
    ASSERT_EQ(eligible.size(), 2);
    EXPECT_EQ(eligible[0]->id, "c");
    EXPECT_EQ(eligible[1]->id, "a");
    EXPECT_EQ(taskBulkActedOnIds(eligible, selectionIds({"a", "mirrored", "locked", "hidden", "c"})),
              (QStringList{"c", "a"}));
    EXPECT_TRUE(taskBulkActedOnIds(eligible, selectionIds({"mirrored", "locked"})).isEmpty());
}

TEST(TaskBulkRules, ReportsAndTheDeleteQuestionCountTheirTasks)
{
    const struct
    {
        const char* verb;
        int successes;
        int attempts;
        const char* text;
    } reports[] = {
        {"Updated", 3, 4, "Updated 3 tasks, 1 failed"}, {"Deleted", 1, 1, "Deleted 1 task"},
        {"Deleted", 3, 4, "Deleted 3 tasks, 1 failed"}, {"Updated", 0, 2, "Updated 0 tasks, 2 failed"},
        {"Updated", 5, 5, "Updated 5 tasks"},
    };
    for (const auto& r : reports)
        EXPECT_EQ(taskBulkReport(r.verb, r.successes, r.attempts), r.text);
    EXPECT_EQ(taskBulkDeleteTitle(1), "Delete 1 task?");
    EXPECT_EQ(taskBulkDeleteTitle(4), "Delete 4 tasks?");
}

} // namespace

// Ada acts on several of her tasks at once through a window's store over the stand-in.
class TaskBulkStoreTest : public ::testing::Test
{
protected:
    TaskBulkStoreTest()
    {
        TaskNotifierDeps deps = test::taskStoreTestDeps(process, ada, slots);
        store = std::make_unique<TaskNotifier>(std::move(deps));
        stopNotices = store->edits().listenNotices([this](const TaskNotice& notice) { notices.append(notice.text); });
    }
    ~TaskBulkStoreTest() override
    {
        stopNotices();
        store.reset();
    }

    devbackend::DevBackend& backend() { return process.backend().backend(); }
    void seed(const QString& id)
    {
        const Json row{{"id", id.toStdString()}, {"title", id.toStdString()},
                       {"created_by", ada.account().userId.toStdString()},
                       {"status", "todo"}, {"priority", "medium"}, {"parent_ids", Json::array()}};
        store->put({taskFromApiRow(devbackend::standInPutTask(backend().store(), row), process.clock().now())});
    }
    void breakRoute(const char* method, const QString& id)
    {
        backend().overrideRoute(method, QStringLiteral("/api/v1/tasks/") + id,
                                devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    }

    test::ScratchDatabasesFolder folder;
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TaskService& service = TaskService::of(ada.session());
    AccountSlots slots;
    QStringList notices;
    std::function<void()> stopNotices = [] {};
    std::unique_ptr<TaskNotifier> store;
};

TEST_F(TaskBulkStoreTest, OneFailedStatusOfFourIsCountedAndNothingIsAnnouncedPerTask)
{
    for (const QString id : {"t1", "t2", "t3", "t4"})
        seed(id);
    breakRoute("PUT", "t3");
    const TaskBulkOutcome outcome =
        test::waitForTask(taskBulkSetStatus(*store, {"t1", "t2", "t3", "t4"}, TaskStatus::inProgress));
    EXPECT_EQ(outcome.successes, 3);
    EXPECT_EQ(outcome.attempts, 4);
    EXPECT_EQ(taskBulkReport(task_bulk_messages::updated, outcome.successes, outcome.attempts),
              "Updated 3 tasks, 1 failed");
    for (const QString id : {"t1", "t2", "t4"})
        EXPECT_EQ(store->state().taskById(id).value()->status, TaskStatus::inProgress) << id.toStdString();
    EXPECT_EQ(store->state().taskById("t3").value()->status, TaskStatus::todo) << "the failed one is put back";
    EXPECT_TRUE(notices.isEmpty()) << notices.join(", ").toStdString();
}

TEST_F(TaskBulkStoreTest, DeletesGoSilentlyAndCountTheOnesTheServerTook)
{
    for (const QString id : {"d1", "d2"})
        seed(id);
    breakRoute("DELETE", "d2");
    const TaskBulkOutcome outcome = test::waitForTask(taskBulkDelete(*store, {"d1", "d2"}));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.attempts, 2);
    EXPECT_FALSE(store->state().taskById("d1"));
    EXPECT_TRUE(store->state().taskById("d2")) << "a refused delete puts the task back";
    EXPECT_FALSE(notices.contains(task_trash_messages::deleted)) << "no per-task notice";
}

// Ada's Acme tasks: "a" in cycle c1, "b" in c2, "c" in none and "d" in c3.
class TaskBulkCycleTest : public ::testing::Test
{
protected:
    TaskBulkCycleTest()
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        const QString acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        for (const char* id : {"c1", "c2", "c3"})
            devbackend::standInPutCycle(store(), Json{{"id", id}, {"team_id", acme.toStdString()}, {"status", "active"}});
        const struct
        {
            const char* id;
            const char* cycle;
        } rows[] = {{"a", "c1"}, {"b", "c2"}, {"c", nullptr}, {"d", "c3"}};
        for (const auto& row : rows) {
            Json json{{"id", row.id}, {"created_by", me.toStdString()}, {"team_id", acme.toStdString()}};
            TaskData data;
            data.id = QString::fromLatin1(row.id);
            if (row.cycle) {
                json["cycle_id"] = row.cycle;
                data.cycleId = QString::fromLatin1(row.cycle);
            }
            devbackend::standInPutTask(store(), json);
            tasks.append(Task(std::move(data)));
        }
        test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(acme));
        process.backend()->clearRequestLog();
    }
    ~TaskBulkCycleTest() override { window.signOut(); }

    devbackend::Store& store() { return process.backend()->store(); }
    QStringList sent()
    {
        QStringList lines;
        for (const devbackend::HttpRequest& request : process.backend()->requestLog()) {
            if (request.path.startsWith(QStringLiteral("/api/v1/cycles/c")))
                lines.append(QString::fromUtf8(request.method) + QLatin1Char(' ') + request.path);
        }
        return lines;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QList<Task> tasks;
};

TEST_F(TaskBulkCycleTest, EachTaskLeavesItsOwnCycleAndTasksAlreadyThereAreLeftAlone)
{
    EXPECT_TRUE(test::waitForTask(taskBulkMoveToCycle(window.state(), tasks, QStringLiteral("c3"))));
    EXPECT_EQ(sent(), (QStringList{"DELETE /api/v1/cycles/c1/tasks/a", "POST /api/v1/cycles/c3/tasks",
                                   "DELETE /api/v1/cycles/c2/tasks/b", "POST /api/v1/cycles/c3/tasks",
                                   "POST /api/v1/cycles/c3/tasks"}));
    for (const char* id : {"a", "b", "c", "d"})
        EXPECT_EQ(devbackend::standInTaskRow(store(), QString::fromLatin1(id)).value()["cycle_id"], "c3") << id;

    process.backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(taskBulkMoveToCycle(window.state(), tasks, std::nullopt)));
    EXPECT_EQ(sent(), (QStringList{"DELETE /api/v1/cycles/c1/tasks/a", "DELETE /api/v1/cycles/c2/tasks/b",
                                   "DELETE /api/v1/cycles/c3/tasks/d"}))
        << "out of any cycle: each leaves the one it was in; one in none sends nothing";
}

} // namespace tolvik
