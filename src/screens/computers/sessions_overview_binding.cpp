#include "screens/computers/sessions_overview_binding.h"

#include "core/computers/terminal_routes.h"
#include "providers/computers/computers_store.h"
#include "providers/computers/task_terminals.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/computers/sessions_overview.h"
#include "widgets/routing/router_view.h"

#include <QPointer>

namespace tolvik {

namespace {

QList<SessionRow> sessionsOverviewRowsOf(StateContainer& state, const QString& currentExecutionId)
{
    const TaskTerminalsState& terminals = state.read(taskTerminalsProvider).state();
    SessionRowsInput input;
    input.runsByTask = terminals.runsByTask;
    input.taskOrder = terminals.taskOrder;
    input.attention = terminals.attention;
    input.attentionTitles = terminals.attentionTitles;
    for (const Task& task : state.read(taskProvider).state().tasks)
        input.taskTitles.insert(task->id, task->title);
    input.currentExecutionId = currentExecutionId;
    input.userId = computersSignedInUser(state);
    return sessionRows(input);
}

} // namespace

SessionsOverview* makeBoundSessionsOverview(StateContainer& state, const QString& currentExecutionId)
{
    auto* overview = new SessionsOverview(sessionsOverviewRowsOf(state, currentExecutionId));
    QPointer<SessionsOverview> guard(overview);
    QPointer<StateContainer> container(&state);
    const auto again = [guard, container, currentExecutionId](const auto&) {
        if (guard && container)
            guard->setRows(sessionsOverviewRowsOf(*container, currentExecutionId));
    };
    listen(state.read(taskTerminalsProvider), overview, again);
    listen(state.read(taskProvider), overview, again);
    QObject::connect(overview, &SessionsOverview::openRequested, overview,
                     [guard](const QString& taskId, const QString& executionId) {
        if (RouterView* router = guard ? routerViewAbove(guard) : nullptr)
            router->replace(taskTerminalPath(taskId, executionId));
    });
    // After the first frame, while still there: sessions of every task, not only those opened before.
    QMetaObject::invokeMethod(
        overview,
        [guard, container] {
            if (guard && container)
                spawn(container->read(taskTerminalsProvider).loadEverything(), "reading every terminal session");
        },
        Qt::QueuedConnection);
    return overview;
}

} // namespace tolvik
