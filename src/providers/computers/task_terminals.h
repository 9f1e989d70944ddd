#pragma once

#include "models/computers/terminal_run.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace tolvik {

class StateContainer;

struct TaskTerminalsState
{
    // Task id -> its terminal runs, for the tasks read so far.
    QMap<QString, QList<TerminalRun>> runsByTask;
    // Executions whose latest status asks for the user ("needs_input").
    QSet<QString> needsYou;
    bool operator==(const TaskTerminalsState&) const = default;
};

// The least store of the terminal runs kept with tasks: read from the backend per task, as the
// window's account; no cache, no live updates yet.
class TaskTerminalsNotifier final : public StateNotifier<TaskTerminalsState>
{
public:
    explicit TaskTerminalsNotifier(StateContainer& container);

    // Reads the runs of the tasks neither held nor being read; nothing without a signed-in user.
    [[nodiscard]] QCoro::Task<void> loadAll(QSet<QString> taskIds);
    // Reads the task's runs again (a terminal just started, say). A failed read keeps what is held.
    [[nodiscard]] QCoro::Task<void> reload(QString taskId);

private:
    [[nodiscard]] QCoro::Task<void> read(QString taskId);

    StateContainer* _container;
    QSet<QString> _reading;
};

extern const Provider<TaskTerminalsNotifier> taskTerminalsProvider;

} // namespace tolvik
