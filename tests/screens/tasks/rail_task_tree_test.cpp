#include "screens/tasks/rail_task_tree.h"

#include "dev_backend.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/tasks_secondary_sidebar.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/feature_layout/entity_tree_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task railTask(const QString& id, TaskStatus status = TaskStatus::todo, std::optional<qint64> subtasks = std::nullopt,
              QString title = {})
{
    TaskData d;
    d.id = id;
    d.title = title.isNull() ? QStringLiteral("Task ") + id : title;
    d.createdBy = QStringLiteral("creator");
    d.status = status;
    d.subtaskCount = subtasks;
    return Task(std::move(d));
}

class RailTaskTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        store().view().setAssigneeMode(TaskAssigneeFilter::all);
        test::drainEvents();
        ASSERT_TRUE(test::pumpUntil([this] { return !store().state().isLoading; }));
        host.resize(320, 700);
    }

    TaskNotifier& store() { return window.state().read(taskProvider); }
    RailTaskTree& make()
    {
        tree = std::make_unique<RailTaskTree>(window.state(), &host);
        tree->resize(host.size());
        host.show();
        test::drainEvents();
        return *tree;
    }
    static QString taskKey(const QString& group, const QString& path) { return "rail-tree-task:" + group + "/" + path; }
    EntityTreeRow* row(const QString& key) { return dynamic_cast<EntityTreeRow*>(tree->list()->rowForKey(key)); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QWidget host;
    std::unique_ptr<RailTaskTree> tree;
};

TEST_F(RailTaskTreeTest, FinishedGroupsStartClosedAndGroupsToggle)
{
    store().put({railTask("a"), railTask("b", TaskStatus::done), railTask("c", TaskStatus::cancelled),
                 railTask("d", TaskStatus::todo, std::nullopt, QString(""))});
    RailTaskTree& shown = make();
    const QStringList keys = shown.rowKeys();
    EXPECT_TRUE(keys.contains("rail-tree-group-todo"));
    EXPECT_TRUE(keys.contains("rail-tree-group-done"));
    EXPECT_TRUE(keys.contains("rail-tree-group-cancelled"));
    EXPECT_TRUE(keys.contains(taskKey("todo", "a")));
    EXPECT_FALSE(keys.contains(taskKey("done", "b")));
    EXPECT_FALSE(keys.contains(taskKey("cancelled", "c")));
    ASSERT_NE(row(taskKey("todo", "d")), nullptr);
    EXPECT_EQ(row(taskKey("todo", "d"))->fadingLabel()->title(), "Untitled");

    shown.toggleGroup("done");
    EXPECT_TRUE(shown.rowKeys().contains(taskKey("done", "b")));
    shown.toggleGroup("todo");
    EXPECT_FALSE(shown.rowKeys().contains(taskKey("todo", "a")));

    // No grouping: the one group is open.
    store().view().setGroupBy(TaskGroupBy::none);
    test::drainEvents();
    int taskRows = 0;
    for (const QString& key : shown.rowKeys())
        taskRows += key.startsWith("rail-tree-task:") ? 1 : 0;
    EXPECT_EQ(taskRows, 4);
}

TEST_F(RailTaskTreeTest, ExpandingReadsSubtasksOnceAndSaysWhenThereAreNone)
{
    store().put({railTask("p", TaskStatus::todo, 3), railTask("q")});
    RailTaskTree& shown = make();
    ASSERT_NE(row(taskKey("todo", "p")), nullptr);
    EXPECT_TRUE(row(taskKey("todo", "p"))->caret()->hasChildren()) << "a count above 0 offers the expand control";
    EXPECT_FALSE(row(taskKey("todo", "q"))->caret()->hasChildren());

    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/tasks"));
    process.backend()->clearRequestLog();
    shown.toggleExpand("p");
    ASSERT_TRUE(test::pumpUntil([this] { return process.backend()->heldCount() == 1; }));
    EXPECT_TRUE(shown.isLoadingChildren("p"));
    test::drainEvents();
    EXPECT_NE(row(taskKey("todo", "p"))->findChild<AppSpinner*>(), nullptr);
    EXPECT_FALSE(shown.rowKeys().contains("rail-tree-none:todo/p")) << "no empty row while loading";

    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.isLoadingChildren("p"); }));
    test::drainEvents();
    EXPECT_FALSE(shown.hasFailedChildren("p"));
    EXPECT_TRUE(shown.rowKeys().contains("rail-tree-none:todo/p"));
    EXPECT_EQ(row(taskKey("todo", "p"))->findChild<AppSpinner*>(), nullptr);
    ASSERT_NE(row("rail-tree-none:todo/p"), nullptr);
    EXPECT_EQ(row("rail-tree-none:todo/p")->fadingLabel()->title(), "No subtasks");
    EXPECT_EQ(row("rail-tree-none:todo/p")->depth(), 1);

    // The store holds the (empty) answer: closing and opening again reads nothing.
    const qsizetype reads = process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/"), "GET").size();
    ASSERT_GE(reads, 1);
    shown.toggleExpand("p");
    EXPECT_FALSE(shown.rowKeys().contains("rail-tree-none:todo/p"));
    shown.toggleExpand("p");
    test::drainEvents();
    EXPECT_FALSE(shown.isLoadingChildren("p"));
    EXPECT_TRUE(shown.rowKeys().contains("rail-tree-none:todo/p"));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/"), "GET").size(), reads);
}

TEST_F(RailTaskTreeTest, AFailedReadShowsTheRetryInTheRowAndNoEmptyRow)
{
    store().put({railTask("p", TaskStatus::todo, 2)});
    RailTaskTree& shown = make();
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/tasks/"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"error", "forbidden"}}));
    shown.toggleExpand("p");
    ASSERT_TRUE(test::pumpUntil([&] { return shown.hasFailedChildren("p"); }));
    test::drainEvents();
    EXPECT_TRUE(shown.isExpanded("p"));
    EXPECT_FALSE(shown.rowKeys().contains("rail-tree-none:todo/p"));
    ASSERT_NE(row(taskKey("todo", "p")), nullptr);
    auto* retry = row(taskKey("todo", "p"))->findChild<AppIconButton*>("rail-tree-retry");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->toolTip(), "Retry loading subtasks");

    process.backend()->clearOverrides();
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/tasks"));
    retry->activate();
    EXPECT_TRUE(shown.isLoadingChildren("p"));
    EXPECT_FALSE(shown.hasFailedChildren("p"));
    test::drainEvents();
    EXPECT_NE(row(taskKey("todo", "p"))->findChild<AppSpinner*>(), nullptr);
    EXPECT_EQ(row(taskKey("todo", "p"))->findChild<AppIconButton*>("rail-tree-retry"), nullptr);
    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.isLoadingChildren("p"); }));
    EXPECT_FALSE(shown.hasFailedChildren("p"));
}

TEST_F(RailTaskTreeTest, SelectingSetsTheStoreTaskAndClosesTheSheet)
{
    store().put({railTask("a")});
    store().view().setFiltersSheetOpen(true);
    make();
    ASSERT_NE(row(taskKey("todo", "a")), nullptr);
    row(taskKey("todo", "a"))->activate();
    ASSERT_TRUE(store().state().selectedTask);
    EXPECT_EQ((*store().state().selectedTask)->id, "a");
    EXPECT_FALSE(store().state().filtersSheetOpen);
    test::drainEvents();
    EXPECT_TRUE(row(taskKey("todo", "a"))->isEnabled());
}

TEST_F(RailTaskTreeTest, EmptyTextsTellSearchFromNothing)
{
    RailTaskTree& shown = make();
    EXPECT_EQ(shown.emptyText(), "No tasks yet");
    store().put({railTask("a")});
    store().view().setSearchQuery(QStringLiteral("zzz-no-match"));
    test::drainEvents();
    EXPECT_EQ(shown.emptyText(), "No matching tasks");
}

// The first read of the list fails before the tree shows: it must not pass for an empty list.
class RailTaskTreeFirstReadTest : public ::testing::Test
{
protected:
    void seedTask()
    {
        const std::string me = ada.account().userId.toStdString();
        devbackend::standInPutTask(process.backend()->store(),
                                   Json{{"id", "seeded"}, {"title", "Seeded"}, {"status", "todo"},
                                        {"priority", "medium"}, {"visibility", "private"}, {"created_by", me},
                                        {"assignee_ids", Json::array({me})},
                                        {"created_at", "2024-04-02T09:00:00Z"}, {"updated_at", "2024-04-02T09:00:00Z"}});
    }
    void signInAndShow()
    {
        AccountSession& session = window.signIn(ada);
        session.inboxRouter().startForCurrentUser();
        window.state().read(taskProvider).view().setAssigneeMode(TaskAssigneeFilter::all);
        tree = std::make_unique<RailTaskTree>(window.state(), &host);
        host.resize(320, 700);
        tree->resize(host.size());
        host.show();
    }
    // Time moves in steps, so the client's repeats and the gateway's reconnects come round.
    bool spendUntil(const std::function<bool()>& done)
    {
        for (int spent = 0; !done() && spent < 60000; spent += 250) {
            process.clock().advanceMs(250);
            test::pumpUntil(done, 50);
        }
        return done();
    }
    bool showsSeeded() const { return tree->rowKeys().contains(QStringLiteral("rail-tree-task:todo/seeded")); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QWidget host;
    std::unique_ptr<RailTaskTree> tree;
};

TEST_F(RailTaskTreeFirstReadTest, ARefusedFirstReadSaysItCouldNotLoadAndTheReconnectFillsIt)
{
    seedTask();
    devbackend::ScriptedAnswer broken = devbackend::ScriptedAnswer::json(500, Json{{"error", "boom"}});
    broken.times = 0;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/tasks/"), broken);
    signInAndShow();
    ASSERT_TRUE(spendUntil([&] { return tree->emptyText() == QStringLiteral("Couldn't load tasks"); }))
        << tree->emptyText().toStdString();

    // The stand-in comes back well: the gateway's reconnect reads the list again, no Retry.
    process.backend()->clearOverrides();
    process.backend().stop();
    process.backend().startAgain();
    ASSERT_TRUE(spendUntil([&] { return showsSeeded(); })) << tree->emptyText().toStdString();
    EXPECT_TRUE(tree->emptyText().isEmpty());
    window.signOut();
}

TEST_F(RailTaskTreeFirstReadTest, AListNeverReadWhileTheBackendIsAwaySaysOfflineAndTheReconnectFillsIt)
{
    seedTask();
    process.backend().stop();
    signInAndShow();
    ASSERT_TRUE(spendUntil([&] { return tree->emptyText().startsWith(QStringLiteral("You're offline")); }))
        << tree->emptyText().toStdString();
    EXPECT_NE(tree->emptyText(), QStringLiteral("No tasks yet"));

    process.backend().startAgain();
    ASSERT_TRUE(spendUntil([&] { return showsSeeded(); })) << tree->emptyText().toStdString();
    window.signOut();
}

TEST_F(RailTaskTreeTest, TheRailCarriesTheTreeOnlyInTheGraphMode)
{
    StateContainer scope(window.state(),
                         {isGraphViewAvailableProvider.overrideWithValue(true), taskViewModeProvider.inScope()});
    TasksSecondarySidebar rail(scope, QStringLiteral("/tasks"), &host);
    EXPECT_EQ(rail.taskTree(), nullptr);
    store().view().setViewMode(TaskViewMode::graph);
    test::drainEvents();
    ASSERT_NE(rail.taskTree(), nullptr);
    rail.taskTree()->toggleGroup("done");
    store().view().setViewMode(TaskViewMode::list);
    test::drainEvents();
    EXPECT_EQ(rail.taskTree(), nullptr);
    store().view().setViewMode(TaskViewMode::graph);
    test::drainEvents();
    ASSERT_NE(rail.taskTree(), nullptr);
    EXPECT_TRUE(rail.taskTree()->isGroupCollapsed("done")) << "a new tree starts afresh";
}

} // namespace
} // namespace tolvik
