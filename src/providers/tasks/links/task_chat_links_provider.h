#pragma once

#include "models/tasks/records/task_chat_link.h"
#include "models/tasks/records/task_ids.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class Clock;
class StateContainer;

struct TaskChatLinksState
{
    QList<TaskChatLink> links;
    bool isLoading = true; // until the first read ended

    bool operator==(const TaskChatLinksState&) const = default;
};

// The chat rooms linked to a set of tasks. Reads them when made (nothing for an empty set); a
// failed read keeps what is shown. Speaks as the window's account, read at each call.
class TaskChatLinks final : public StateNotifier<TaskChatLinksState>
{
public:
    TaskChatLinks(StateContainer& container, TaskIds ids, Clock& clock);

    const TaskIds& ids() const { return _ids; }

    [[nodiscard]] QCoro::Task<void> build();
    // Moves the room's conversation from one task to another: shown at once, and when the backend
    // refuses, the room's links with the two tasks are put back (other changes meanwhile stay).
    // None on success, else the sentence to show. Never throws.
    [[nodiscard]] QCoro::Task<std::optional<QString>> move(QString fromTaskId, QString toTaskId, QString roomId);

private:
    bool alive() const { return !isDisposed(); }

    StateContainer* _container;
    TaskIds _ids;
    Clock* _clock;
};

// One holder per set of tasks, dropped when nothing watches it; a new account gets new ones.
extern const FamilyProvider<TaskChatLinks, TaskIds> taskChatLinksProvider;

// Every task's links are read again: the family's holders go, and each next read makes its holder
// anew (watchers recompute over the new one).
void invalidateTaskChatLinks(StateContainer& container);

// Links the room to the task, or unlinks it, as the window's account at the call: whether the
// backend took it (false signed out, refused or failed).
[[nodiscard]] QCoro::Task<bool> connectTaskChat(StateContainer& container, QString taskId, QString roomId);
[[nodiscard]] QCoro::Task<bool> disconnectTaskChat(StateContainer& container, QString taskId, QString roomId);

} // namespace tolvik
