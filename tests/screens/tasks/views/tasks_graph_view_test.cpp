#include "screens/tasks/views/tasks_graph_view.h"

#include "dev_backend.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_graph_provider.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/tasks_surface.h"
#include "screens/tasks/tasks_surface_list_view.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/tasks/graph/graph_canvas.h"
#include "widgets/tasks/graph/graph_control_button.h"
#include "widgets/tasks/graph/graph_fit.h"
#include "widgets/tasks/graph/graph_mini_map.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace tolvik {
namespace {

const QString kProject = QStringLiteral("project:__workspace__");

Task graphTask(const QString& id, const QString& feature = {})
{
    TaskData d;
    d.id = id;
    d.title = QStringLiteral("Task ") + id;
    d.createdBy = QStringLiteral("creator");
    d.status = TaskStatus::todo;
    if (!feature.isEmpty()) {
        Json metadata = Json::object();
        metadata["feature"] = feature.toStdString();
        d.metadata = std::make_shared<const Json>(std::move(metadata));
    }
    return Task(std::move(d));
}

class TasksGraphViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        store().view().setAssigneeMode(TaskAssigneeFilter::all);
        // The sign-in's first read lands before any task a test puts.
        test::drainEvents();
        ASSERT_TRUE(test::pumpUntil([this] { return !store().state().isLoading; }));
        host.resize(900, 600);
    }

    TaskNotifier& store() { return window.state().read(taskProvider); }
    auto& focus() { return window.state().read(graphFocusEntityIdProvider); }

    TasksGraphView& make()
    {
        view = std::make_unique<TasksGraphView>(
            window.state(), [this](const QString& id) { opened.append(id); }, &host);
        view->resize(host.size());
        host.show();
        test::drainEvents();
        return *view;
    }

    const GraphNode* node(const QString& id) const
    {
        for (const GraphNode& n : view->shownLayout().nodes)
            if (n.entity.id == id)
                return &n;
        return nullptr;
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        GraphCanvas* canvas = view->canvas();
        QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    void tap(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    QPointF centreOf(const QString& id)
    {
        const auto box = view->canvas()->cardRect(id);
        EXPECT_TRUE(box) << id.toStdString();
        return box ? box->center() : QPointF(-1, -1);
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QWidget host;
    std::unique_ptr<TasksGraphView> view;
    QStringList opened;
};

TEST_F(TasksGraphViewTest, ZoomButtonsStepByAFifthWithinTheirBounds)
{
    TasksGraphView& shown = make();
    ASSERT_EQ(shown.scale(), 1.0) << "a lone project does not fit itself";
    EXPECT_EQ(shown.offset(), QPointF(0, 0));
    for (int i = 0; i < 3; ++i)
        shown.zoomInButton()->activate();
    EXPECT_NEAR(shown.scale(), 1.728, 1e-9);
    shown.zoomInButton()->activate();
    EXPECT_EQ(shown.scale(), 2.0);
    EXPECT_EQ(shown.offset(), QPointF(0, 0)) << "zoom keeps the pan";
    shown.zoomBy(0.11 / 2.0);
    EXPECT_NEAR(shown.scale(), 0.11, 1e-12);
    shown.zoomOutButton()->activate();
    EXPECT_EQ(shown.scale(), 0.1);
    EXPECT_EQ(shown.zoomInButton()->toolTip(), "Zoom in");
    EXPECT_EQ(shown.fitButton()->toolTip(), "Fit to view");
    EXPECT_EQ(shown.canvas()->zoom(), 0.1);
    // The mini map sits 12 points in from the bottom-right corner, over the canvas.
    EXPECT_TRUE(shown.miniMap()->isVisible());
    EXPECT_EQ(shown.miniMap()->geometry(), QRect(900 - 12 - 140, 600 - 12 - 96, 140, 96));
    EXPECT_EQ(shown.canvas()->geometry(), QRect(0, 0, 900, 600));
}

TEST_F(TasksGraphViewTest, FitsOnceWhenTheLayoutFirstHasTwoNodesThenOnlyOnRequest)
{
    TasksGraphView& shown = make();
    EXPECT_FALSE(shown.fitted());
    store().put({graphTask("a"), graphTask("b", "Billing"), graphTask("c", "Billing")});
    test::drainEvents();
    ASSERT_TRUE(shown.fitted());
    const GraphViewport fit = fitBounds(graphBounds(shown.shownLayout().nodes), QSizeF(900, 600), 0.1);
    EXPECT_DOUBLE_EQ(shown.scale(), fit.scale);
    EXPECT_EQ(shown.offset(), fit.offset);
    for (const GraphNode& n : shown.shownLayout().nodes) {
        const QPointF at = shown.canvas()->screenPoint(n);
        EXPECT_TRUE(QRectF(0, 0, 900, 600).contains(at)) << n.entity.id.toStdString();
    }

    shown.zoomInButton()->activate();
    store().put({graphTask("d")});
    test::drainEvents();
    EXPECT_DOUBLE_EQ(shown.scale(), std::min(fit.scale * 1.2, 2.0)) << "new tasks leave zoom alone";

    shown.fitButton()->activate();
    test::drainEvents();
    const GraphViewport again = fitBounds(graphBounds(shown.shownLayout().nodes), QSizeF(900, 600), 0.1);
    EXPECT_DOUBLE_EQ(shown.scale(), again.scale);
    EXPECT_EQ(shown.miniMap()->painter().inputs().zoom, again.scale);
}

TEST_F(TasksGraphViewTest, CardDragsAreGraphOffsetsThatSurviveFocusAndFits)
{
    store().put({graphTask("a"), graphTask("b", "Billing"), graphTask("c", "Billing")});
    TasksGraphView& shown = make();
    ASSERT_NE(node("b"), nullptr);
    const double startX = node("b")->x;
    const double startY = node("b")->y;
    shown.zoomBy(0.5 / shown.scale());
    ASSERT_DOUBLE_EQ(shown.scale(), 0.5);
    const QPointF from = centreOf("b");
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPointF(50, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPointF(100, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from + QPointF(100, 0), Qt::NoButton);
    EXPECT_EQ(shown.dragOffsets().value("b"), QPointF(200, 0));
    EXPECT_DOUBLE_EQ(node("b")->x, startX + 200);
    EXPECT_DOUBLE_EQ(node("b")->y, startY);
    EXPECT_TRUE(opened.isEmpty()) << "a drag opens nothing";

    shown.fitButton()->activate();
    test::drainEvents();
    EXPECT_DOUBLE_EQ(node("b")->x, startX + 200) << "a fit keeps the offset";

    focus().setState(QStringLiteral("feature:Billing"));
    test::drainEvents();
    ASSERT_NE(node("b"), nullptr);
    EXPECT_EQ(shown.shownLayout().nodes.first().entity.id, "feature:Billing");
    const double ringX = node("b")->x - 200;
    focus().setState(std::nullopt);
    test::drainEvents();
    EXPECT_DOUBLE_EQ(node("b")->x, startX + 200) << "the offset outlives the focus change";
    EXPECT_NE(ringX, startX);
}

TEST_F(TasksGraphViewTest, TapsFocusFeaturesOpenTasksAndClearTheMark)
{
    store().put({graphTask("a"), graphTask("b", "Billing"), graphTask("c", "Billing"), graphTask("d", "Ops")});
    TasksGraphView& shown = make();
    const double zoom = shown.scale();
    const QPointF pan = shown.offset();

    tap(centreOf("a"));
    EXPECT_EQ(opened, QStringList{"a"});
    EXPECT_EQ(shown.selectedId(), "a");
    ASSERT_NE(node("a"), nullptr);
    EXPECT_TRUE(node("a")->isSelected);

    tap(QPointF(2, 2));
    EXPECT_FALSE(shown.selectedId());
    EXPECT_FALSE(node("a")->isSelected);

    tap(centreOf("feature:Billing"));
    test::drainEvents();
    EXPECT_EQ(focus().state(), "feature:Billing");
    QStringList ids;
    for (const GraphNode& n : shown.shownLayout().nodes)
        ids.append(n.entity.id);
    EXPECT_EQ(ids, (QStringList{"feature:Billing", "b", "c"}));
    EXPECT_EQ(opened, QStringList{"a"}) << "a feature tap opens nothing";
    EXPECT_EQ(shown.scale(), zoom) << "a new focus does not fit";
    EXPECT_EQ(shown.offset(), pan);
    EXPECT_FALSE(shown.projectPicker()) << "one project, no picker";
}

TEST_F(TasksGraphViewTest, AFocusOnAVanishedFeatureIsIgnoredAndKept)
{
    focus().setState(QStringLiteral("feature:Gone"));
    store().put({graphTask("a"), graphTask("b", "Billing")});
    TasksGraphView& shown = make();
    EXPECT_FALSE(shown.effectiveFocus());
    EXPECT_EQ(shown.shownLayout().nodes.first().entity.id, kProject);
    EXPECT_EQ(focus().state(), "feature:Gone") << "the window keeps its focus";
}

TEST_F(TasksGraphViewTest, TheSpinnerShowsWhileTheFirstListLoads)
{
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/tasks"));
    spawn(store().list().loadTasks(true), "graph view test load");
    ASSERT_TRUE(test::pumpUntil([this] { return store().state().isLoading; }));
    TasksGraphView& shown = make();
    EXPECT_TRUE(shown.showsSpinner());
    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([this] { return !store().state().isLoading; }));
    EXPECT_FALSE(shown.showsSpinner());
    ASSERT_EQ(shown.shownLayout().nodes.size(), 1);
    // The lone project sits on the canvas's corner at zoom 1 until asked to fit.
    EXPECT_EQ(shown.canvas()->screenPoint(shown.shownLayout().nodes.first()), QPointF(0, 0));
    shown.fitButton()->activate();
    test::drainEvents();
    EXPECT_NEAR(shown.scale(), 600.0 / 338.0, 1e-9) << "a 260-point square with a 30 % margin";
    EXPECT_EQ(shown.offset(), QPointF(450, 300));
}

TEST(GraphProjectHubs, LargestFirstWithTheirCounts)
{
    GraphEntity small;
    small.id = "p1";
    small.metadata = {{"is_project", true}};
    GraphEntity big = small;
    big.id = "p2";
    QList<GraphEntity> entities{small, big};
    for (int i = 0; i < 3; ++i) {
        GraphEntity e;
        e.id = QString::number(i);
        e.projectId = i == 0 ? "p1" : "p2";
        entities.append(e);
    }
    const QList<GraphProjectHub> hubs = graphProjectHubs(entities);
    ASSERT_EQ(hubs.size(), 2);
    EXPECT_EQ(hubs[0].project.id, "p2");
    EXPECT_EQ(hubs[0].count, 2);
    EXPECT_EQ(hubs[1].count, 1);
}

TEST_F(TasksGraphViewTest, TheSurfaceShowsTheGraphOnlyWhereItIsOffered)
{
    store().put({graphTask("a")});
    store().view().setViewMode(TaskViewMode::graph);
    for (const bool offered : {false, true}) {
        StateContainer scope(window.state(), {isGraphViewAvailableProvider.overrideWithValue(offered),
                                              taskViewModeProvider.inScope()});
        TasksSurface surface(scope, {TaskLens::tasks, std::nullopt}, tasksListSurfaceViews(),
                             [](const QString&) {}, &host);
        EXPECT_EQ(qobject_cast<TasksGraphView*>(surface.view()) != nullptr, offered);
        EXPECT_EQ(surface.shownKind(), offered ? TaskSurfaceViewKind::graph : TaskSurfaceViewKind::list);
    }
}

} // namespace
} // namespace tolvik
