#pragma once

#include "providers/tasks/store/task_store_steps.h"
#include "providers/tasks/store/task_store_types.h"
#include "utils/async/completer.h"

#include <QHash>

#include <optional>

namespace tolvik {

class TaskNotifier;

// The task store's creates of tasks and templates.
class TaskCreates final
{
public:
    TaskCreates(TaskNotifier& store, TaskStoreSteps& steps);
    TaskCreates(const TaskCreates&) = delete;
    TaskCreates& operator=(const TaskCreates&) = delete;

    // Shows the new task at once under the id it keeps on the server and creates it through the
    // write chain in the background (failures retried after 1 s, 3 s and 8 s). None when a task
    // without parents repeats a top-level title (then "A task titled "X" already exists" shows).
    std::optional<QString> createTaskOptimistic(QStringList parentIds, OptimisticTaskOptions options = {});
    // Waits for the server and selects its task; offline, queues the create and gives the local
    // task. Throws DuplicateTaskException for a repeated top-level title; other failures set the
    // state's error and give none.
    [[nodiscard]] QCoro::Task<std::optional<Task>> createTask(NewTaskRequest request);
    // Shows an empty template first at once; none (and the placeholder gone) when not created.
    [[nodiscard]] QCoro::Task<std::optional<QString>> createTemplate();
    [[nodiscard]] QCoro::Task<void> loadTemplates();
    void setCreateLinks(TaskCreateLinks links);
    // Queues the create of the task on its chain unless one is already pending (the edits'
    // replay of a failed create takes it too).
    void runCreate(Task task);

private:
    // A task made on the device with the defaults of every new task.
    Task newLocalTask(const QString& id, Instant now) const;
    QString creatorIdNow() const;
    // `before`: the create of the sibling made just before, which this one's send waits for.
    [[nodiscard]] QCoro::Task<void> runCreateJob(Task task, std::optional<Completer<>> before, Completer<> sent);
    // True when the server has the task.
    [[nodiscard]] QCoro::Task<bool> sendCreate(Task task);
    [[nodiscard]] QCoro::Task<bool> sendCreateAfter(Task task, std::optional<Completer<>> before);
    // `queuedId`: the create is in the queue already under that id (a send that got no answer).
    [[nodiscard]] QCoro::Task<std::optional<Task>> createTaskOffline(NewTaskRequest request,
                                                                     std::optional<QString> queuedId = std::nullopt);
    struct CreateSend
    {
        std::optional<Task> created;
        // No answer came: the journaled create stays queued and goes out with the next drain.
        bool waiting = false;
    };
    // Journals the create, sends it and reads it back when its answer was lost.
    [[nodiscard]] QCoro::Task<CreateSend> sendJournaledCreate(TaskCreateRequest request, Json journalBody);
    void mergeServerTask(const Task& serverTask);
    void bumpSubtaskCount(const QString& parentId);
    static std::optional<std::pair<QString, QString>> parentStageOf(const Task& task);

    TaskCreateLinks _createLinks;
    // Per parent, the last child create not yet answered: the server orders children by when
    // their creates reach it, so a child's create goes out only after the one made before it.
    QHash<QString, Completer<>> _lastChildCreate;

    TaskNotifier& _store;
    TaskStoreSteps& _steps;
};

} // namespace tolvik
