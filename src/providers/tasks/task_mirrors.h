#pragma once

#include "models/tasks/task.h"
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
// task not held is absent. The tasks feature fills it and installs the
// loader that fetches one task's details; without a loader a request is
// dropped and the task stays absent.
class TaskMirrorsNotifier final : public StateNotifier<QHash<QString, TaskMirrorRecord>>
{
public:
    using Loader = std::function<void(const QString& taskId)>;

    TaskMirrorsNotifier() : StateNotifier(QHash<QString, TaskMirrorRecord>{}) {}

    std::optional<TaskMirrorRecord> taskById(const QString& taskId) const;
    void put(const QString& taskId, TaskMirrorRecord record);
    void setLoader(Loader loader) { _loader = std::move(loader); }
    void loadTaskDetail(const QString& taskId);

private:
    Loader _loader;
};

extern const Provider<TaskMirrorsNotifier> taskMirrorsProvider;

} // namespace tolvik
