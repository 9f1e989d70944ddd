#include "screens/tasks/tasks_surface.h"

#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_view_providers.h"
#include "screens/tasks/task_kanban_view.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/task_view_switcher.h"
#include "screens/tasks/tasks_list_view.h"
#include "screens/tasks/tasks_surface_list_view.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/tasks/list/task_list_read_error.h"
#include "widgets/menus/rail_select.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_segmented.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

// Ada's window over the stand-in, with a surface whose views are labels that note what they were
// given; a scope lets a test offer a pipeline board (or not).
class TasksSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        // Every assignee: the window knows no current user to find "my issues" for.
        store().view().setAssigneeMode(TaskAssigneeFilter::all);
        host.resize(1280, 800);
    }

    void offerBoard(std::optional<QString> board)
    {
        surface.reset();
        scope = std::make_unique<StateContainer>(
            window.state(), std::vector<ProviderOverride>{taskBoardLocationProvider.overrideWithValue(std::move(board))});
    }
    StateContainer& state() { return scope ? *scope : window.state(); }
    TaskNotifier& store() { return window.state().read(taskProvider); }

    TasksSurface& make(TasksSurfaceInputs inputs = {})
    {
        TaskSurfaceViewFactory views = [this](StateContainer&, const TaskSurfaceViewInputs& given,
                                              const TaskSurfaceViewActions& actions) -> TaskSurfaceView {
            made.append(given.kind);
            this->actions = actions;
            if (given.kind == TaskSurfaceViewKind::kanban && !kanbanBuilt)
                return {};
            auto* label = new QLabel;
            label->setObjectName(QStringLiteral("view-%1").arg(int(given.kind)));
            given.kind == TaskSurfaceViewKind::list ? listInputs.append(given) : otherInputs.append(given);
            return {label, [this](const TaskSurfaceViewInputs& next) {
                        next.kind == TaskSurfaceViewKind::list ? listInputs.append(next) : otherInputs.append(next);
                    }};
        };
        surface = std::make_unique<TasksSurface>(state(), inputs, views,
                                                 [this](const QString& location) { visits.append(location); }, &host);
        surface->resize(host.size());
        host.show();
        return *surface;
    }

    Task seed(const QString& id, const QString& title)
    {
        Json row{{"id", id.toStdString()},
                 {"title", title.toStdString()},
                 {"created_by", ada.account().userId.toStdString()},
                 {"status", "todo"}};
        Task task = taskFromApiRow(devbackend::standInPutTask(process.backend()->store(), row), process.clock().now());
        store().put({task});
        return task;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::unique_ptr<StateContainer> scope;
    QWidget host;
    std::unique_ptr<TasksSurface> surface;
    QList<TaskSurfaceViewKind> made;
    QList<TaskSurfaceViewInputs> listInputs;
    QList<TaskSurfaceViewInputs> otherInputs;
    TaskSurfaceViewActions actions;
    QStringList visits;
    bool kanbanBuilt = true;
};

TEST_F(TasksSurfaceTest, TheFirstLoadShowsTheSkeletonThenTheLensTexts)
{
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/tasks"));
    spawn(store().list().loadTasks(true), "surface test load");
    ASSERT_TRUE(test::pumpUntil([this] { return store().state().isLoading; }));
    TasksSurface& shown = make();
    EXPECT_TRUE(shown.showsSkeleton());
    EXPECT_EQ(shown.view(), nullptr);
    EXPECT_TRUE(made.isEmpty()) << "no view is made while the first list loads";

    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([this] { return !store().state().isLoading; }));
    EXPECT_FALSE(shown.showsSkeleton());
    ASSERT_EQ(shown.shownKind(), TaskSurfaceViewKind::list);
    ASSERT_FALSE(listInputs.isEmpty());
    EXPECT_TRUE(listInputs.last().tasks.isEmpty());
    EXPECT_EQ(listInputs.last().emptyTitle, "No tasks yet");
    EXPECT_EQ(listInputs.last().emptyMessage, "Create one to get started.");
    EXPECT_EQ(listInputs.last().createLabel, "New task");

    shown.setInputs({TaskLens::templates, std::nullopt});
    EXPECT_EQ(listInputs.last().lens, TaskLens::templates);
    EXPECT_EQ(listInputs.last().emptyTitle, "No templates yet");
    EXPECT_EQ(listInputs.last().createLabel, "New template");
    EXPECT_EQ(made.size(), 1) << "the list is kept and handed new inputs";
}

TEST_F(TasksSurfaceTest, TheListIsHandedTheFilteredTasksTheSearchAndTheOpenTask)
{
    seed(QStringLiteral("t1"), QStringLiteral("Deploy"));
    seed(QStringLiteral("t2"), QStringLiteral("Write notes"));
    TasksSurface& shown = make({TaskLens::tasks, QStringLiteral("t2")});
    ASSERT_FALSE(listInputs.isEmpty());
    EXPECT_EQ(listInputs.last().tasks.size(), 2);
    EXPECT_EQ(listInputs.last().selectedTaskId, QStringLiteral("t2"));
    EXPECT_FALSE(listInputs.last().searching);

    store().view().setSearchQuery(QStringLiteral("deploy"));
    test::drainEvents();
    EXPECT_TRUE(listInputs.last().searching);
    ASSERT_EQ(listInputs.last().tasks.size(), 1);
    EXPECT_EQ(listInputs.last().tasks.first()->id, "t1");

    store().view().setSearchQuery(QStringLiteral("   "));
    test::drainEvents();
    EXPECT_FALSE(listInputs.last().searching) << "a blank search is no search";

    ASSERT_TRUE(actions.openTask);
    actions.openTask(QStringLiteral("t 1"));
    EXPECT_EQ(visits, QStringList{"/tasks/t%201"});
    EXPECT_EQ(made.size(), 1);
    EXPECT_NE(shown.readError(), nullptr);
    EXPECT_NE(shown.pills(), nullptr);
}

TEST_F(TasksSurfaceTest, KanbanWithAPipelineBoardWaitsOnTheSkeletonThenMovesToTheBoard)
{
    offerBoard(QStringLiteral("/tasks/boards/release"));
    seed(QStringLiteral("t1"), QStringLiteral("Deploy"));
    store().view().setViewMode(TaskViewMode::kanban);
    TasksSurface& shown = make();
    EXPECT_TRUE(shown.showsSkeleton());
    EXPECT_EQ(shown.pendingBoardLocation(), QStringLiteral("/tasks/boards/release"));
    EXPECT_TRUE(visits.isEmpty()) << "the move waits for the frame to end";
    test::drainEvents();
    EXPECT_EQ(visits, QStringList{"/tasks/boards/release"});
    store().view().setSearchQuery(QStringLiteral("d"));
    test::drainEvents();
    EXPECT_EQ(visits, QStringList{"/tasks/boards/release"}) << "a surface left standing moves once";
    EXPECT_TRUE(made.isEmpty()) << "no kanban view of its own while a board stands in";

    // A surface no longer shown does not move.
    visits.clear();
    surface.reset();
    TasksSurface& hidden = make();
    host.hide();
    test::drainEvents();
    EXPECT_TRUE(visits.isEmpty());
    EXPECT_TRUE(hidden.showsSkeleton());
}

TEST_F(TasksSurfaceTest, KanbanWithoutABoardShowsItsViewOrTheListInItsPlace)
{
    offerBoard(std::nullopt);
    seed(QStringLiteral("t1"), QStringLiteral("Deploy"));
    store().view().setSearchQuery(QStringLiteral("dep"));
    store().view().setViewMode(TaskViewMode::kanban);
    TasksSurface& shown = make({TaskLens::tasks, QStringLiteral("t1")});
    EXPECT_FALSE(shown.showsSkeleton());
    EXPECT_EQ(shown.shownKind(), TaskSurfaceViewKind::kanban);
    ASSERT_FALSE(otherInputs.isEmpty());
    EXPECT_TRUE(otherInputs.last().searching);
    EXPECT_EQ(otherInputs.last().selectedTaskId, QStringLiteral("t1"));
    test::drainEvents();
    EXPECT_TRUE(visits.isEmpty());

    store().view().setViewMode(TaskViewMode::tabs);
    EXPECT_EQ(shown.shownKind(), TaskSurfaceViewKind::list);
    store().view().setViewMode(TaskViewMode::list);
    EXPECT_EQ(made, (QList<TaskSurfaceViewKind>{TaskSurfaceViewKind::kanban, TaskSurfaceViewKind::list}))
        << "list and tabs share one list view";

    // A kanban view that is not built in: the list stands in and is kept while the mode stays.
    kanbanBuilt = false;
    made.clear();
    store().view().setViewMode(TaskViewMode::kanban);
    EXPECT_EQ(shown.shownKind(), TaskSurfaceViewKind::list);
    store().view().setSearchQuery(QStringLiteral("de"));
    test::drainEvents();
    EXPECT_EQ(made, (QList<TaskSurfaceViewKind>{TaskSurfaceViewKind::kanban, TaskSurfaceViewKind::list}));
    EXPECT_EQ(listInputs.last().kind, TaskSurfaceViewKind::list);
}

// The view picks, with and without a board, from the paths the workspace has.
TEST_F(TasksSurfaceTest, PickingAViewStoresTheModeAndLeavesOnlyTaskPagesAndBoards)
{
    struct Case
    {
        const char* what;
        TaskViewMode view;
        const char* path;
        std::optional<QString> board;
        QStringList visits;
    };
    const QString board = QStringLiteral("/tasks/boards/release");
    const Case cases[] = {
        {"list from a task page", TaskViewMode::list, "/tasks/t1", board, {"/tasks"}},
        {"list from the trash", TaskViewMode::list, "/tasks/trash", board, {}},
        {"list from a board", TaskViewMode::list, "/tasks/boards/release", board, {"/tasks"}},
        {"tabs on the list", TaskViewMode::tabs, "/tasks", board, {}},
        {"kanban with a board", TaskViewMode::kanban, "/tasks", board, {board}},
        {"kanban on a board already", TaskViewMode::kanban, "/tasks/boards/review", board, {}},
        {"kanban without a board, from a task", TaskViewMode::kanban, "/tasks/t1", std::nullopt, {"/tasks"}},
        {"kanban without a board, from the list", TaskViewMode::kanban, "/tasks", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        offerBoard(c.board);
        store().view().setViewMode(c.view == TaskViewMode::list ? TaskViewMode::tabs : TaskViewMode::list);
        QStringList went;
        pickTaskView(state(), c.view, QString::fromLatin1(c.path), [&went](const QString& to) { went.append(to); });
        EXPECT_EQ(store().state().viewMode, c.view) << c.what;
        EXPECT_EQ(went, c.visits) << c.what;
    }
}

TEST_F(TasksSurfaceTest, TheDigitsIndexTheOfferedViews)
{
    // Without the graph: "3" is the kanban view and "4" names nothing.
    StateContainer offered(window.state(), {isGraphViewAvailableProvider.overrideWithValue(false),
                                            availableTaskViewsProvider.inScope()});
    const QList<TaskViewMode> views = offered.read(availableTaskViewsProvider).state();
    ASSERT_EQ(views.size(), 3);
    QStringList went;
    pickTaskView(offered, views.at(2), QStringLiteral("/tasks"), [&went](const QString& to) { went.append(to); });
    EXPECT_EQ(store().state().viewMode, TaskViewMode::kanban);
}

TEST_F(TasksSurfaceTest, TheSwitcherOffersTheViewsOnWideWindowsOnly)
{
    offerBoard(std::nullopt);
    QStringList went;
    TaskViewSwitcher switcher(state(), QStringLiteral("/tasks"), [&went](const QString& to) { went.append(to); }, &host);
    host.show();
    EXPECT_EQ(switcher.shownViews(),
              (QList<TaskViewMode>{TaskViewMode::list, TaskViewMode::tabs, TaskViewMode::kanban}));
    EXPECT_EQ(switcher.control()->accessibleName(), "Task view");
    QStringList labels;
    for (AppSegmentButton* button : switcher.control()->buttons())
        labels.append(button->accessibleName().isEmpty() ? button->toolTip() : button->accessibleName());
    EXPECT_EQ(labels, (QStringList{"List view", "Split view", "Board view"}));
    EXPECT_EQ(switcher.selectedView(), TaskViewMode::list);

    store().view().setViewMode(TaskViewMode::tabs);
    EXPECT_EQ(switcher.selectedView(), TaskViewMode::tabs);
    switcher.setPath(QStringLiteral("/tasks/boards/release"));
    EXPECT_EQ(switcher.selectedView(), TaskViewMode::kanban) << "a board shows the kanban view chosen";

    switcher.choose(TaskViewMode::list);
    EXPECT_EQ(store().state().viewMode, TaskViewMode::list);
    EXPECT_EQ(went, QStringList{"/tasks"});

    host.resize(600, 800);
    test::drainEvents();
    EXPECT_TRUE(switcher.shownViews().isEmpty());
    EXPECT_FALSE(switcher.control()->isVisible());
    switcher.choose(TaskViewMode::kanban);
    EXPECT_EQ(store().state().viewMode, TaskViewMode::list) << "a narrow window offers nothing to pick";
}

TEST_F(TasksSurfaceTest, TheFiltersToggleShowsTheStoreAndFlipsIt)
{
    TasksFiltersToggle toggle(window.state(), &host);
    store().view().setPriorityFilter(TaskPriority::high);
    store().view().setSearchQuery(QStringLiteral("x"));
    test::drainEvents();
    EXPECT_EQ(toggle.toggle()->tooltip(), "Open filters");
    EXPECT_EQ(toggle.toggle()->badge()->count(), 2);
    store().view().setLens(TaskLens::templates);
    store().view().setStatusFilter(TaskStatus::done);
    test::drainEvents();
    EXPECT_EQ(toggle.toggle()->badge()->count(), 2) << "the templates lens does not count a status";
    toggle.press();
    EXPECT_TRUE(store().state().filtersOpen);
    EXPECT_EQ(toggle.toggle()->tooltip(), "Close filters");
    toggle.press();
    EXPECT_FALSE(store().state().filtersOpen);
}

TEST_F(TasksSurfaceTest, TheAppsViewsAreTheTaskListAndTheBoardForKanban)
{
    offerBoard(std::nullopt);
    seed(QStringLiteral("t1"), QStringLiteral("Deploy"));
    TasksSurface shown(state(), {TaskLens::tasks, QStringLiteral("t1")}, tasksListSurfaceViews(),
                       [this](const QString& location) { visits.append(location); }, &host);
    host.show();
    auto* list = qobject_cast<TasksListView*>(shown.view());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->inputs().tasks.size(), 1);
    EXPECT_EQ(list->inputs().activeTaskId, QStringLiteral("t1"));
    EXPECT_EQ(list->inputs().variant, TaskListVariant::board);
    EXPECT_TRUE(list->inputs().offersCreate);
    EXPECT_EQ(list->inputs().emptyTitle, QStringLiteral("No tasks yet"));
    EXPECT_EQ(list->inputs().createLabel, QStringLiteral("New task"));

    seed(QStringLiteral("t2"), QStringLiteral("Notes"));
    test::drainEvents();
    EXPECT_EQ(shown.view(), list) << "the list takes new inputs in place";
    EXPECT_EQ(list->inputs().tasks.size(), 2);

    Q_EMIT list->openTaskRequested(QStringLiteral("t2"));
    EXPECT_EQ(visits, QStringList{"/tasks/t2"});

    store().view().setViewMode(TaskViewMode::kanban);
    auto* board = qobject_cast<TasksKanbanView*>(shown.view());
    ASSERT_NE(board, nullptr) << "kanban has its board";
    EXPECT_EQ(shown.shownKind(), TaskSurfaceViewKind::kanban);
    EXPECT_EQ(board->inputs().selectedTaskId, QStringLiteral("t1"));
    Q_EMIT board->openTaskRequested(QStringLiteral("t1"));
    EXPECT_EQ(visits.last(), QStringLiteral("/tasks/t1"));
    shown.setInputs({TaskLens::tasks, QStringLiteral("t2")});
    EXPECT_EQ(board->inputs().selectedTaskId, QStringLiteral("t2")) << "the board takes new inputs in place";

    store().view().setViewMode(TaskViewMode::graph);
    EXPECT_NE(qobject_cast<TasksListView*>(shown.view()), nullptr) << "the list stands in for the graph";
}

} // namespace
} // namespace tolvik
