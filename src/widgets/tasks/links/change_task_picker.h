#pragma once

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/tracker_block_pieces.h"
#include "utils/async/completer.h"
#include "models/tasks/records/task_link_option.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tolvik {

class Task;

// The sentence of a failed task creation: the duplicate title named, else a general one.
QString newTaskErrorText(const std::exception_ptr& error);
// The title of the task's first project parent with a title, or none.
std::optional<QString> taskProjectTitle(const Task& task);

// The searches of the change-task picker of one tracked block: the block's suggestions, the
// user's own open tasks and, once something is typed, the server's tasks.
class ChangeTaskOptions
{
public:
    std::optional<QString> currentTaskId;
    std::optional<QString> userId;
    std::vector<TrackerSuggestion> suggestions;
    QSet<QString> runningTaskIds;
    std::function<QList<Task>()> tasks;                          // the store's list, read at each search
    std::function<QCoro::Task<QList<Task>>(QString)> searchTasks; // the server's, 20 at most
    std::function<QCoro::Task<QList<Task>>(QStringList)> fetchTasks;

    // Keep the options alive (a shared pointer) until the returned task finishes.
    [[nodiscard]] QCoro::Task<QList<TaskLinkOption>> search(QString query);

private:
    QCoro::Task<void> readMissingSuggestions(QHash<QString, Task> byId);
    TaskLinkOption optionOf(const Task& task, const QString& section, const std::optional<QString>& detail) const;
    bool isMine(const Task& task) const;
    int rankOf(const Task& task) const;

    QHash<QString, Task> _fetched;
    bool _missingRead = false;
};

// The answer of a task choice: at most once, "New task" titled from the last query.
class TaskChoiceFlow
{
public:
    using CreateTask = std::function<QCoro::Task<std::optional<QString>>(QString title)>;
    explicit TaskChoiceFlow(CreateTask createTask) : _createTask(std::move(createTask)) {}

    void queried(const QString& query) { _lastQuery = query; }
    void picked(const QString& id);
    void notWork();
    [[nodiscard]] QCoro::Task<void> newTask();
    // The picker closed: without an action that took over, the answer is nothing.
    void closed();

    bool answered() const { return _answered; }
    const std::optional<TrackerTaskChoice>& answer() const { return _answer; }
    // Finishes with the answer once it is given.
    [[nodiscard]] QCoro::Task<std::optional<TrackerTaskChoice>> answerTask() const { return _done.task(); }

private:
    void give(std::optional<TrackerTaskChoice> answer);

    CreateTask _createTask;
    QString _lastQuery;
    bool _tookOver = false;
    bool _answered = false;
    std::optional<TrackerTaskChoice> _answer;
    Completer<std::optional<TrackerTaskChoice>> _done;
};

// "New task" of a block's picker over the store's creation: a refusal or no task is told
// through `tell` and answers none.
TaskChoiceFlow::CreateTask changeTaskNewTask(TaskChoiceFlow::CreateTask create, std::function<void(const QString&)> tell);

struct TaskChoicePickerInput
{
    TaskChoiceFlow::CreateTask createTask; // reports its own failures; none when nothing was made
    std::optional<QString> currentTaskId;
    std::function<QCoro::Task<QList<TaskLinkOption>>(QString query)> search;
    bool choose = false; // "Choose task" rather than "Change task"
    bool offerNotWork = true;
};

// Opens the task link picker for a block's task; none when dismissed.
[[nodiscard]] QCoro::Task<std::optional<TrackerTaskChoice>> showTaskChoicePicker(QWidget* context,
                                                                               TaskChoicePickerInput input);

} // namespace tolvik
