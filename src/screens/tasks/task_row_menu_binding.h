#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_row_menu_items.h"
#include "models/tasks/records/task_link_option.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;
class TaskRowMenu;
class TaskRowMenuButton;

// One task's menu as the view that shows the task builds it.
struct TaskRowMenuEntry
{
    Task task;
    // The parent this occurrence is shown under; none at top level and on the board.
    std::optional<QString> parentId;
    bool canEdit = false;
    std::function<void()> onOpen;
    std::function<void()> onRename;
    // None: a subtask is made under the task, which then unfolds.
    std::function<void()> onAddChild;
    // Offered in "Add to parent…"; empty: every task of the store.
    QList<Task> candidates;
};

// The menu rows of the entry, with the task's mirror access as the window knows it now.
QList<TaskRowMenuItem> taskRowMenuItemsFor(StateContainer& window, const TaskRowMenuEntry& entry);

// The parents "Add to parent…" offers for `query` (trimmed, any case): the candidates in their
// order whose title contains it, without the task itself and without repeats, each titled (or
// "Untitled task") and badged with its status label; at most 50.
QList<TaskLinkOption> taskParentOptions(const Task& task, const QList<Task>& candidates, const QString& query);

namespace task_row_menu_messages {
inline constexpr char linkCopied[] = "Task link copied";
inline constexpr char parentPickerTitle[] = "Add to parent";
} // namespace task_row_menu_messages

// What an action reaches besides the window's holders; an empty member takes the default.
struct TaskRowMenuHooks
{
    // Opens the parent picker; default: TaskLinkPicker over `context`.
    std::function<QCoro::Task<void>(QWidget* context, std::function<QCoro::Task<QList<TaskLinkOption>>(QString)> search,
                                    std::function<void(QString)> onPick)>
        pickParent;
    // The web base of links; default: the app's.
    std::function<QString()> webBaseUrl;
};

// Runs one row of the menu for the entry. `context` is the view that showed the menu (its snack
// bars, and whether it is still shown).
[[nodiscard]] QCoro::Task<void> runTaskRowMenuAction(StateContainer& window, QPointer<QWidget> context,
                                                     TaskRowMenuEntry entry, TaskRowMenuAction action,
                                                     TaskRowMenuHooks hooks = {});

// Binds a task's "…" button or pointer menu to the window: the rows follow the entry, a chosen
// row runs through runTaskRowMenuAction. Lives as long as the widget.
class TaskRowMenuBinding final : public QObject
{
public:
    TaskRowMenuBinding(StateContainer& window, TaskRowMenuButton* button, TaskRowMenuEntry entry,
                       TaskRowMenuHooks hooks = {});
    TaskRowMenuBinding(StateContainer& window, TaskRowMenu* menu, QWidget* content, TaskRowMenuEntry entry,
                       TaskRowMenuHooks hooks = {});

    void setEntry(TaskRowMenuEntry entry);
    const TaskRowMenuEntry& entry() const { return _entry; }

private:
    void choose(TaskRowMenuAction action);
    void refresh();

    StateContainer* _window;
    QPointer<TaskRowMenuButton> _button;
    QPointer<TaskRowMenu> _menu;
    QPointer<QWidget> _context;
    TaskRowMenuEntry _entry;
    TaskRowMenuHooks _hooks;
};

} // namespace tolvik
