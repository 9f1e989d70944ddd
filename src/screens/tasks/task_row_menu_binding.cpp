#include "screens/tasks/task_row_menu_binding.h"

#include "core/config/app_constants.h"
#include "models/tasks/records/task_child_kind.h"
#include "models/tasks/list/task_colors.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/tasks/row/task_row_menu.h"

#include <QSet>

namespace tolvik {

namespace {

constexpr qsizetype kTaskParentOptionsMax = 50;
constexpr qint64 kTaskLinkCopiedMs = 4000;

const QLoggingCategory& taskRowMenuLog()
{
    return logCategory("tasks.row-menu");
}

QCoro::Task<void> taskRowMenuPickParent(QWidget* context,
                                        std::function<QCoro::Task<QList<TaskLinkOption>>(QString)> search,
                                        std::function<void(QString)> onPick)
{
    TaskLinkPickerOptions options;
    options.title = QString::fromUtf8(task_row_menu_messages::parentPickerTitle);
    options.closeOnSelect = true;
    options.search = std::move(search);
    co_await TaskLinkPicker::show(context, {}, QStringLiteral("task"), std::move(onPick), options);
}

QCoro::Task<void> taskRowMenuAddChild(StateContainer& window, QPointer<QWidget> context, Task task)
{
    const QString taskId = task->id;
    TaskChildOptions options;
    const bool made = co_await createTaskChild(window, TaskChildKind::subtask, std::move(task), std::move(options));
    if (!made || !context)
        co_return;
    TaskNotifier& store = window.read(taskProvider);
    // Unfold the task so that the new subtask shows.
    if (!store.state().expandedTaskIds.contains(taskId))
        store.view().toggleTaskExpanded(taskId);
}

void taskRowMenuCopyLink(QWidget* context, const QString& url)
{
    if (!copyTextToClipboard(url)) {
        // Saying "copied" for a refused copy would claim what did not happen.
        qCWarning(taskRowMenuLog()) << "the clipboard refused the task link";
        return;
    }
    if (SnackBarHost* snacks = context ? SnackBarHost::forWidget(context) : nullptr) {
        snacks->dismissCurrent();
        snacks->show(SnackBarRequest{.text = QString::fromUtf8(task_row_menu_messages::linkCopied),
                                     .durationMs = kTaskLinkCopiedMs});
    }
}

} // namespace

QList<TaskRowMenuItem> taskRowMenuItemsFor(StateContainer& window, const TaskRowMenuEntry& entry)
{
    return taskRowMenuItems(entry.task, entry.parentId.has_value(), entry.canEdit,
                            taskMirrorAccess(window, entry.task, false));
}

QList<TaskLinkOption> taskParentOptions(const Task& task, const QList<Task>& candidates, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    QList<TaskLinkOption> options;
    QSet<QString> seen;
    for (const Task& candidate : candidates) {
        if (options.size() >= kTaskParentOptionsMax)
            break;
        const QString& id = candidate->id;
        if (id == task->id || seen.contains(id))
            continue;
        seen.insert(id);
        if (!needle.isEmpty() && !candidate->title.toLower().contains(needle))
            continue;
        TaskLinkOption option;
        option.id = id;
        option.title = candidate->title.isEmpty() ? QStringLiteral("Untitled task") : candidate->title;
        option.badge = statusConfigOf(candidate->status).label;
        options.append(option);
    }
    return options;
}

QCoro::Task<void> runTaskRowMenuAction(StateContainer& window, QPointer<QWidget> context, TaskRowMenuEntry entry,
                                       TaskRowMenuAction action, TaskRowMenuHooks hooks)
{
    TaskNotifier& store = window.read(taskProvider);
    const QString taskId = entry.task->id;
    switch (action) {
    case TaskRowMenuAction::open:
        if (entry.onOpen)
            entry.onOpen();
        co_return;
    case TaskRowMenuAction::rename:
        if (entry.onRename)
            entry.onRename();
        co_return;
    case TaskRowMenuAction::addChild:
        if (entry.onAddChild) {
            entry.onAddChild();
            co_return;
        }
        co_await taskRowMenuAddChild(window, context, entry.task);
        co_return;
    case TaskRowMenuAction::addToParent: {
        const QList<Task> candidates = entry.candidates.isEmpty() ? store.state().tasks : entry.candidates;
        const Task task = entry.task;
        auto search = [task, candidates](QString query) -> QCoro::Task<QList<TaskLinkOption>> {
            co_return taskParentOptions(task, candidates, query);
        };
        QPointer<TaskNotifier> guard(&store);
        const std::optional<QString> from = entry.parentId;
        auto onPick = [guard, taskId, from](QString parentId) {
            if (!guard)
                return;
            TaskMoveOptions options;
            options.add = true;
            spawn(guard->moves().moveHierarchy(taskId, from, parentId, options), "add a task to a parent");
        };
        const auto pick = hooks.pickParent ? hooks.pickParent : taskRowMenuPickParent;
        co_await pick(context, std::move(search), std::move(onPick));
        co_return;
    }
    case TaskRowMenuAction::moveToTopLevel:
        if (entry.parentId) {
            TaskMoveOptions options;
            co_await store.moves().moveHierarchy(taskId, entry.parentId, std::nullopt, std::move(options));
        }
        co_return;
    case TaskRowMenuAction::toggleDone: {
        const TaskStatus next = entry.task->status == TaskStatus::done ? TaskStatus::todo : TaskStatus::done;
        co_await store.edits().updateTaskStatus(taskId, next);
        co_return;
    }
    case TaskRowMenuAction::copyLink: {
        const QString base = hooks.webBaseUrl ? hooks.webBaseUrl() : AppConstants::webBaseUrl();
        taskRowMenuCopyLink(context, taskWebUrl(base, taskId));
        co_return;
    }
    case TaskRowMenuAction::remove:
        co_await store.trash().deleteTask(taskId);
        co_return;
    }
}

TaskRowMenuBinding::TaskRowMenuBinding(StateContainer& window, TaskRowMenuButton* button, TaskRowMenuEntry entry,
                                       TaskRowMenuHooks hooks)
    : QObject(button), _window(&window), _button(button), _context(button), _entry(std::move(entry)),
      _hooks(std::move(hooks))
{
    connect(button, &TaskRowMenuButton::actionChosen, this, [this](TaskRowMenuAction action) { choose(action); });
    refresh();
}

TaskRowMenuBinding::TaskRowMenuBinding(StateContainer& window, TaskRowMenu* menu, QWidget* content,
                                       TaskRowMenuEntry entry, TaskRowMenuHooks hooks)
    : QObject(menu), _window(&window), _menu(menu), _context(content), _entry(std::move(entry)),
      _hooks(std::move(hooks))
{
    connect(menu, &TaskRowMenu::actionChosen, this, [this](TaskRowMenuAction action) { choose(action); });
    refresh();
}

void TaskRowMenuBinding::setEntry(TaskRowMenuEntry entry)
{
    _entry = std::move(entry);
    refresh();
}

void TaskRowMenuBinding::refresh()
{
    const QList<TaskRowMenuItem> items = taskRowMenuItemsFor(*_window, _entry);
    if (_button) {
        _button->setTitle(_entry.task->title);
        _button->setItems(items);
    }
    if (_menu)
        _menu->setItems(items);
}

void TaskRowMenuBinding::choose(TaskRowMenuAction action)
{
    spawn(runTaskRowMenuAction(*_window, _context, _entry, action, _hooks), "a task row menu action");
}

} // namespace tolvik
