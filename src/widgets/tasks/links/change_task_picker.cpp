#include "widgets/tasks/links/change_task_picker.h"

#include "models/tasks/records/task.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/tasks/links/task_link_picker.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace tolvik {

namespace {

const QString kChoiceUntitled = QStringLiteral("Untitled task");
constexpr char32_t kChoicePlusGlyph = 0xE13D;    // plus
constexpr char32_t kChoiceNotWorkGlyph = 0xE051; // ban, as the block's not-work reason

bool choiceOpen(const Task& task)
{
    return !task->isTemplate && !task->deletedAt && task->status != TaskStatus::done
           && task->status != TaskStatus::cancelled;
}

} // namespace

QString newTaskErrorText(const std::exception_ptr& error)
{
    if (const auto* duplicate = failureAs<DuplicateTaskException>(error))
        return QStringLiteral("A task called \"") + duplicate->title() + QStringLiteral("\" already exists.");
    if (error)
        logStoredFailure(logCategory("time_tracking.picker"), "creating a task", error, QtInfoMsg);
    return QStringLiteral("Couldn't create the task.");
}

std::optional<QString> taskProjectTitle(const Task& task)
{
    for (const TaskParentLink& link : task->parentLinks)
        if (link.parentPlanningRole == TaskPlanningRole::project && link.parentTitle && !link.parentTitle->isEmpty())
            return link.parentTitle;
    return std::nullopt;
}

bool ChangeTaskOptions::isMine(const Task& task) const
{
    const QString owner = task->ownerUserId && !task->ownerUserId->isEmpty() ? *task->ownerUserId : task->createdBy;
    if (owner == *userId)
        return true;
    return std::any_of(task->questTeam.begin(), task->questTeam.end(),
                       [&](const TaskAssignment& a) { return a.actorId == *userId; });
}

int ChangeTaskOptions::rankOf(const Task& task) const
{
    if (runningTaskIds.contains(task->id))
        return 0;
    switch (task->status) {
    case TaskStatus::inProgress:
        return 1;
    case TaskStatus::testing:
        return 2;
    case TaskStatus::todo:
        return 3;
    default:
        return 4;
    }
}

TaskLinkOption ChangeTaskOptions::optionOf(const Task& task, const QString& section, const std::optional<QString>& detail) const
{
    TaskLinkOption option;
    option.id = task->id;
    option.title = task->title.isEmpty() ? kChoiceUntitled : task->title;
    option.badge = displayName(task->status);
    option.status = task->status;
    option.section = section;
    if (detail) {
        option.detail = detail;
    } else {
        QStringList parts;
        if (currentTaskId && task->id == *currentTaskId)
            parts.append(QStringLiteral("Current"));
        else if (runningTaskIds.contains(task->id))
            parts.append(QStringLiteral("Timer running"));
        if (const auto project = taskProjectTitle(task))
            parts.append(*project);
        if (!parts.isEmpty())
            option.detail = parts.join(QStringLiteral(" \u00B7 "));
    }
    return option;
}

QCoro::Task<void> ChangeTaskOptions::readMissingSuggestions(QHash<QString, Task> byId)
{
    if (_missingRead)
        co_return;
    _missingRead = true;
    QStringList missing;
    for (const TrackerSuggestion& s : suggestions)
        if (!byId.contains(s.taskId) && !missing.contains(s.taskId))
            missing.append(s.taskId);
    if (missing.isEmpty() || !fetchTasks)
        co_return;
    try {
        const QList<Task> fetched = co_await fetchTasks(missing);
        for (const Task& task : fetched)
            _fetched.insert(task->id, task);
    } catch (...) {
        // Those suggestions stay out; not retried.
        logCaughtFailure(logCategory("time_tracking.picker"), "reading the suggested tasks", QtInfoMsg);
    }
}

QCoro::Task<QList<TaskLinkOption>> ChangeTaskOptions::search(QString query)
{
    const QList<Task> own = tasks ? tasks() : QList<Task>{};
    QHash<QString, Task> byId;
    for (const Task& task : own)
        byId.insert(task->id, task);
    for (auto it = _fetched.cbegin(); it != _fetched.cend(); ++it)
        byId.insert(it.key(), it.value());
    co_await readMissingSuggestions(byId);
    for (auto it = _fetched.cbegin(); it != _fetched.cend(); ++it)
        byId.insert(it.key(), it.value());

    const QString trimmed = query.trimmed();
    const QString q = trimmed.toLower();
    const auto matches = [&](const Task& task) { return q.isEmpty() || task->title.toLower().contains(q); };
    QSet<QString> shown;
    QList<TaskLinkOption> options;

    for (const TrackerSuggestion& s : suggestions) {
        const auto it = byId.constFind(s.taskId);
        if (it == byId.constEnd() || !matches(*it) || shown.contains(s.taskId))
            continue;
        shown.insert(s.taskId);
        options.append(optionOf(*it, QStringLiteral("Suggested for this block"), s.reason));
    }

    if (userId) {
        QList<Task> mine;
        for (const Task& task : own)
            if (isMine(task) && choiceOpen(task) && matches(task) && !shown.contains(task->id))
                mine.append(task);
        std::stable_sort(mine.begin(), mine.end(), [&](const Task& a, const Task& b) {
            const int ra = rankOf(a), rb = rankOf(b);
            if (ra != rb)
                return ra < rb;
            return a->updatedAt > b->updatedAt;
        });
        for (const Task& task : mine) {
            if (shown.contains(task->id))
                continue;
            shown.insert(task->id);
            options.append(optionOf(task, QStringLiteral("Your tasks"), std::nullopt));
        }
    }

    if (!q.isEmpty() && searchTasks) {
        QList<Task> found;
        try {
            found = co_await searchTasks(trimmed);
        } catch (...) {
            logCaughtFailure(logCategory("time_tracking.picker"), "searching tasks", QtInfoMsg);
            found.clear(); // the other sections still show
        }
        for (const Task& task : found) {
            if (!choiceOpen(task) || shown.contains(task->id))
                continue;
            shown.insert(task->id);
            options.append(optionOf(task, QStringLiteral("Other tasks"), std::nullopt));
        }
    }
    co_return options;
}

void TaskChoiceFlow::give(std::optional<TrackerTaskChoice> answer)
{
    if (_answered)
        return;
    _answered = true;
    _answer = answer;
    _done.complete(std::move(answer));
}

void TaskChoiceFlow::picked(const QString& id)
{
    give(TrackerTaskChoice{false, id});
}

void TaskChoiceFlow::notWork()
{
    _tookOver = true;
    give(TrackerTaskChoice{true, std::nullopt});
}

QCoro::Task<void> TaskChoiceFlow::newTask()
{
    _tookOver = true;
    const QString trimmed = _lastQuery.trimmed();
    const QString title = trimmed.isEmpty() ? kChoiceUntitled : trimmed;
    std::optional<QString> id;
    try {
        if (_createTask)
            id = co_await _createTask(title);
    } catch (...) {
        logCaughtFailure(logCategory("time_tracking.picker"), "creating a task", QtInfoMsg);
        id.reset(); // the creator reports its own failures
    }
    if (id)
        give(TrackerTaskChoice{false, *id});
    else
        give(std::nullopt);
}

void TaskChoiceFlow::closed()
{
    if (!_tookOver)
        give(std::nullopt);
}

namespace {

QCoro::Task<std::optional<QString>> changeTaskCreate(TaskChoiceFlow::CreateTask create, QString title,
                                                     std::function<void(const QString&)> tell)
{
    try {
        const std::optional<QString> id = co_await create(std::move(title));
        if (!id && tell)
            tell(QStringLiteral("Couldn't create the task."));
        co_return id;
    } catch (...) {
        if (tell)
            tell(newTaskErrorText(std::current_exception()));
        co_return std::nullopt;
    }
}

} // namespace

TaskChoiceFlow::CreateTask changeTaskNewTask(TaskChoiceFlow::CreateTask create, std::function<void(const QString&)> tell)
{
    return [create, tell](QString title) { return changeTaskCreate(create, std::move(title), tell); };
}

QCoro::Task<std::optional<TrackerTaskChoice>> showTaskChoicePicker(QWidget* context, TaskChoicePickerInput input)
{
    auto flow = std::make_shared<TaskChoiceFlow>(std::move(input.createTask));

    QList<TaskLinkAction> actions;
    TaskLinkAction create;
    create.label = QStringLiteral("New task");
    create.icon = kChoicePlusGlyph;
    create.primary = true;
    create.closesPicker = true;
    create.run = [flow]() -> QCoro::Task<void> { return flow->newTask(); };
    actions.append(create);
    if (input.offerNotWork) {
        TaskLinkAction notWork;
        notWork.label = QStringLiteral("Not work");
        notWork.icon = kChoiceNotWorkGlyph;
        notWork.closesPicker = true;
        notWork.run = [flow]() -> QCoro::Task<void> {
            flow->notWork();
            return [] () -> QCoro::Task<void> { co_return; }();
        };
        actions.append(notWork);
    }

    TaskLinkPickerOptions options;
    options.title = input.choose ? QStringLiteral("Choose task") : QStringLiteral("Change task");
    options.closeOnSelect = true;
    options.search = [flow, search = input.search](QString query) -> QCoro::Task<QList<TaskLinkOption>> {
        flow->queried(query);
        return search(query);
    };
    options.actions = actions;

    QStringList linked;
    if (input.currentTaskId)
        linked.append(*input.currentTaskId);
    auto job = [flow](QString id) { flow->picked(id); };
    co_await TaskLinkPicker::show(context, linked, QStringLiteral("task"), std::move(job),
                                  std::move(options));
    // The action that closed the picker starts right after the closing; give it that turn.
    detail::postToCurrentThread([flow] { flow->closed(); });
    co_return co_await flow->answerTask();
}

} // namespace tolvik
