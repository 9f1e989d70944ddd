// The stages holder of a window, defined beside the task store: a change into or out of a
// terminal stage makes the backend derive the task's status, so the store reloads that task.
#include "providers/session/account_session_provider.h"
#include "providers/stages/stages_state.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/tasks/offline_task_sync_service.h"
#include "services/tasks/task_events_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

namespace {

// Only a task the window's store holds is reloaded; a store not yet made holds none.
void taskStageReloadDetail(const QPointer<StateContainer>& window, const QString& taskId)
{
    if (!window || !window->contains(taskProvider))
        return;
    TaskNotifier& tasks = window->read(taskProvider);
    if (tasks.isDisposed() || !tasks.state().taskById(taskId))
        return;
    spawn(tasks.loadTaskDetail(taskId), "stages.terminal.reload");
}

} // namespace

StagesNotifier::KeptMovesFeed keptStageMovesOf(AccountSession& session)
{
    OfflineTaskSyncService* queue = &OfflineTaskSyncService::of(session);
    return [queue](StagesNotifier::KeptMoveSettled settled) {
        return queue->listenSettled([settled = std::move(settled)](const KeptWriteSettled& write) {
            const QString kind = QStringLiteral("stage:");
            if (write.entity.startsWith(kind))
                settled(write.entity.mid(kind.size()), write.landed, write.answer);
        });
    };
}

StagesNotifier::TaskChangesFeed taskChangesOf(AccountSession& session)
{
    QPointer<TaskEventsService> events(&TaskEventsService::of(session));
    const QString userId = session.userId();
    return [events, userId](std::function<void(const QString&)> changed) -> std::function<void()> {
        if (!events || userId.isEmpty())
            return [] {};
        // Held while followed: the inbox is heard even where no task store runs.
        TaskEventsService::Remover release = events->start(userId);
        const QMetaObject::Connection connection =
            QObject::connect(events, &TaskEventsService::taskChanged, events,
                             [changed = std::move(changed)](const TaskChangedEvent& event) { changed(event.taskId); });
        return [connection, release = std::move(release)] {
            QObject::disconnect(connection);
            if (release)
                release();
        };
    };
}

const Provider<StagesNotifier> stagesProvider{"stagesProvider", [](StateContainer& c) {
    StagesService* service = c.read(stagesServiceProvider).state();
    const std::optional<QString> owner = c.read(stagesOwnerIdProvider).state();
    Clock& clock = sessionOrNoAccount(c)->process().clock;
    Scheduler& scheduler = sessionOrNoAccount(c)->process().scheduler;
    QPointer<StateContainer> window(&c);
    StagesNotifier::KeptMovesFeed keptMoves;
    GatewayConnectHook reconnects;
    StagesNotifier::TaskChangesFeed taskChanges;
    if (AccountSession* session = sessionOf(c); session && owner) {
        keptMoves = keptStageMovesOf(*session);
        reconnects = gatewayReconnects(session->gateway());
        taskChanges = taskChangesOf(*session);
    }
    return std::make_unique<StagesNotifier>(
        *service, owner, clock, [window](const QString& taskId) { taskStageReloadDetail(window, taskId); },
        std::move(keptMoves), std::move(reconnects), std::move(taskChanges), owner ? &scheduler : nullptr);
}};

} // namespace tolvik
