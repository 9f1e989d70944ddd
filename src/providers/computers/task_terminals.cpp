#include "providers/computers/task_terminals.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/computers/terminal_sessions_api.h"
#include "services/session/account_session.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

const QLoggingCategory& taskTerminalsLog()
{
    return logCategory("computers.task_terminals");
}

QSet<QString> taskTerminalsNeedingYou(const QMap<QString, QList<TerminalRun>>& runsByTask)
{
    QSet<QString> ids;
    for (const QList<TerminalRun>& runs : runsByTask) {
        for (const TerminalRun& run : runs) {
            const std::optional<TerminalExecution> latest = run.latest();
            if (latest && latest->status == QLatin1String("needs_input"))
                ids.insert(latest->id);
        }
    }
    return ids;
}

} // namespace

TaskTerminalsNotifier::TaskTerminalsNotifier(StateContainer& container)
    : StateNotifier(TaskTerminalsState{})
    , _container(&container)
{
}

QCoro::Task<void> TaskTerminalsNotifier::loadAll(QSet<QString> taskIds)
{
    if (!sessionOf(*_container))
        co_return;
    QPointer<TaskTerminalsNotifier> self(this);
    for (const QString& taskId : taskIds) {
        if (!self || self->isDisposed())
            co_return;
        if (!state().runsByTask.contains(taskId) && !_reading.contains(taskId))
            co_await read(taskId);
    }
}

QCoro::Task<void> TaskTerminalsNotifier::reload(QString taskId)
{
    co_await read(std::move(taskId));
}

QCoro::Task<void> TaskTerminalsNotifier::read(QString taskId)
{
    AccountSession* session = sessionOf(*_container);
    if (!session)
        co_return;
    QPointer<TaskTerminalsNotifier> self(this);
    _reading.insert(taskId);
    std::optional<QList<TerminalRun>> runs;
    try {
        runs = co_await TerminalSessionsApi(session->credentials().currentToken).listForTask(taskId);
    } catch (...) {
        logCaughtFailure(taskTerminalsLog(), "reading a task's terminals", QtInfoMsg);
    }
    if (!self || self->isDisposed())
        co_return;
    _reading.remove(taskId);
    if (!runs)
        co_return;
    TaskTerminalsState next = state();
    next.runsByTask.insert(taskId, std::move(*runs));
    next.needsYou = taskTerminalsNeedingYou(next.runsByTask);
    setState(std::move(next));
}

const Provider<TaskTerminalsNotifier> taskTerminalsProvider{
    "taskTerminalsProvider", [](StateContainer& container) {
        // Read as a dependency: the next account gets a store of its own.
        sessionOrNoAccount(container);
        return std::make_unique<TaskTerminalsNotifier>(container);
    }};

} // namespace tolvik
