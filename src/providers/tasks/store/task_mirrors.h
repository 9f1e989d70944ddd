#pragma once

#include "models/tasks/records/task.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// What chat knows of one task: its outside source, if any, and whether the
// user's own account for that tracker is connected in the task's workspace
// (writes then show under the user's name).
struct TaskMirrorRecord
{
    std::optional<TaskSource> source;
    bool postsAsUser = false;

    bool operator==(const TaskMirrorRecord&) const = default;
};

// The window's tasks as far as chat reads their mirroring, by task id; a
// task not held is absent. Without a loader a request is dropped and the
// task stays absent. The provider's holder, made over a signed-in account,
// installs its loader itself: a request puts the task's record from the
// window's task store when the store holds the task, else from one read of
// the task from the backend (a task the backend does not give stays absent).
// From the first request on, the holder keeps its records current: a change
// of the store puts again the held tasks the store holds, and a change of the
// user's connected accounts works `postsAsUser` out again.
class TaskMirrorsNotifier final : public StateNotifier<QHash<QString, TaskMirrorRecord>>
{
public:
    using Loader = std::function<void(const QString& taskId)>;

    TaskMirrorsNotifier() : StateNotifier(QHash<QString, TaskMirrorRecord>{}) {}

    std::optional<TaskMirrorRecord> taskById(const QString& taskId) const;
    void put(const QString& taskId, TaskMirrorRecord record);
    // Several at once, in one change.
    void putAll(const QHash<QString, TaskMirrorRecord>& records);
    void setLoader(Loader loader) { _loader = std::move(loader); }
    void loadTaskDetail(const QString& taskId);

private:
    Loader _loader;
};

extern const Provider<TaskMirrorsNotifier> taskMirrorsProvider;

} // namespace tolvik
