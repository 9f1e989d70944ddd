// The task graph over the demo workspace. The feature policy withholds the graph, so the app's
// own surface keeps the list when the graph mode is stored; the graph view is then shown over
// the signed-in window with the policy's answer overridden, fitted, and focused on a feature.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_graph_provider.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/invite_follow.h"
#include "screens/tasks/tasks_list_view.h"
#include "screens/tasks/views/tasks_graph_view.h"

#include <memory>

namespace {

bool journeyTaskGraphListShown(QWidget* window)
{
    for (tolvik::TasksListView* list : window->findChildren<tolvik::TasksListView*>())
        if (list->isVisible())
            return true;
    return false;
}

} // namespace

QCoro::Task<bool> journeyTaskGraph(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<tolvik::MainWindow> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state)
        co_return tourFail(context, QStringLiteral("task-graph"), QStringLiteral("task-graph"),
                           QStringLiteral("no main window"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    tourPrint(QStringLiteral("   opened /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    tourRestPointer();
    tolvik::TaskNotifier& store = state->read(tolvik::taskProvider);
    store.view().setViewMode(tolvik::TaskViewMode::graph);
    auto withheld = tourCaptureWhen(context, QStringLiteral("task-graph"), QStringLiteral("task-graph-withheld"),
                                    [window] { return window && journeyTaskGraphListShown(window); },
                                    QStringLiteral("a stored graph mode did not read as the list"));
    if (!co_await std::move(withheld))
        co_return false;

    // The graph as the policy would show it where it offers the feature, over every demo task.
    const tolvik::TaskAssigneeFilter assignee = store.state().filters.assignee;
    store.view().setAssigneeMode(tolvik::TaskAssigneeFilter::all);
    auto scope = std::make_unique<tolvik::StateContainer>(
        *state, std::vector<tolvik::ProviderOverride>{tolvik::isGraphViewAvailableProvider.overrideWithValue(true),
                                                      tolvik::taskViewModeProvider.inScope()});
    QStringList opened;
    auto* graph = new tolvik::TasksGraphView(*scope, [&opened](const QString& id) { opened.append(id); }, window);
    graph->setGeometry(QRect(QPoint(0, 0), window->size()));
    graph->show();
    graph->raise();
    QPointer<tolvik::TasksGraphView> view(graph);
    auto fitted = tourCaptureWhen(context, QStringLiteral("task-graph"), QStringLiteral("task-graph"),
                                  [view] { return view && view->fitted(); },
                                  QStringLiteral("the graph did not fit itself to its tasks"));
    const bool shown = co_await std::move(fitted);

    QString feature;
    if (shown && view)
        for (const tolvik::GraphEntity& entity : state->read(tolvik::taskGraphProvider).state().entities)
            if (entity.isFeature()) {
                feature = entity.id;
                break;
            }
    bool focused = shown;
    if (shown && !feature.isEmpty()) {
        state->read(tolvik::graphFocusEntityIdProvider).setState(feature);
        auto centred = tourCaptureWhen(context, QStringLiteral("task-graph"), QStringLiteral("task-graph-focused"),
                                       [view, feature] { return view && view->effectiveFocus() == feature; },
                                       QStringLiteral("the graph did not centre on ") + feature);
        focused = co_await std::move(centred);
    } else if (shown) {
        tourPrint(QStringLiteral("   the demo tasks name no feature to focus"));
    }
    delete view.data();
    scope.reset();
    state->read(tolvik::graphFocusEntityIdProvider).setState(std::nullopt);
    store.view().setViewMode(tolvik::TaskViewMode::list);
    store.view().setAssigneeMode(assignee);
    co_return shown && focused;
}
