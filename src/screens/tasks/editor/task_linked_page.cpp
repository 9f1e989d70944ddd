#include "screens/tasks/editor/task_linked_page.h"

#include "models/sharing/access_level.h"
#include "models/tasks/records/task.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/work/hosted_primary.h"
#include "screens/work/linked_column_page.h"
#include "screens/work/linked_column_state.h"
#include "screens/work/linked_column_views.h"
#include "widgets/work/linked_pane.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

TaskLinkedPage::TaskLinkedPage(StateContainer& state, TaskEditorConfig config, QWidget* parent)
    : QWidget(parent), _state(&state), _opensOver(static_cast<bool>(config.onClose))
{
    setObjectName(QStringLiteral("task-linked-page"));
    _controller = new LinkedColumnController(this);
    QPointer<TaskLinkedPage> self(this);
    config.headerExtras = [self]() -> QList<QWidget*> { return self ? self->headerExtras() : QList<QWidget*>{}; };
    config.showAccess = [self] {
        if (!self || !self->_page)
            return false;
        const LinkedColumnState column = self->_page->columnState();
        if (!column.onShowAccess)
            return false;
        column.onShowAccess();
        return true;
    };
    const QString taskId = config.taskId;
    _editor = new TaskEditor(state, std::move(config));
    _header = new QWidget;
    _header->setObjectName(QStringLiteral("task-linked-header"));
    _editor->setHeaderHome(_header);

    LinkedColumnPageConfig column;
    column.controller = _controller;
    column.subjectKey = subjectKey(taskId);
    column.title = QStringLiteral("Linked to this task");
    column.enabled = !_opensOver;
    // The page keeps its header; a change of the column's state draws its controls again.
    column.header = [self](const LinkedColumnState&) -> QWidget* {
        if (!self)
            return nullptr;
        if (self->_editor)
            self->_editor->refreshHeader();
        return self->_header;
    };
    column.body = [self](const LinkedColumnState&) -> QWidget* { return self ? self->_editor : nullptr; };
    column.list = [self]() -> QWidget* { return self ? self->listHome() : nullptr; };
    _page = new LinkedColumnPage(state, std::move(column), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_page);

    // Told only when the column opens, closes or comes and goes: the sections move then.
    if (auto* scope = LinkedColumnStateScope::maybeOf(_editor))
        connect(scope, &LinkedColumnStateScope::changed, this, [self] {
            if (self)
                self->syncDock();
        });
    // A saved version shown in the page's place offers no linked work (after the page's own turn).
    connect(_editor, &TaskEditor::previewShownChanged, this, [self](bool) {
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->syncEnabled();
        });
    });
    // The access target is known once the task is read, and goes with the trash.
    listen(select(state.read(taskProvider),
                  [self](const TaskState& s) -> std::pair<std::optional<Task>, bool> {
                      if (!self || !self->_editor)
                          return {std::nullopt, false};
                      const QString& id = self->_editor->taskId();
                      return {s.taskById(id), s.isOnServer(id)};
                  }),
           this, [self](const std::pair<std::optional<Task>, bool>&) {
               if (self)
                   self->syncAccessTarget();
           });
    syncAccessTarget();
    syncDock();
}

TaskLinkedPage::~TaskLinkedPage()
{
    // The header was laid outside the editor; it goes with the frame.
    delete _page;
    _page = nullptr;
    delete _header.data();
}

const QString& TaskLinkedPage::taskId() const
{
    return _editor->taskId();
}

void TaskLinkedPage::setTaskId(const QString& taskId)
{
    if (taskId == _editor->taskId())
        return;
    _editor->setTaskId(taskId);
    _page->setSubject(_controller, subjectKey(taskId));
    syncAccessTarget();
    syncDock();
}

LinkedPaneToggle* TaskLinkedPage::toggle() const
{
    return _toggle && !_toggle->isHidden() ? _toggle.data() : nullptr;
}

QList<QWidget*> TaskLinkedPage::headerExtras()
{
    _toggle = nullptr;
    if (!_page)
        return {};
    const LinkedColumnState column = _page->columnState();
    if (!column.available)
        return {};
    // Made anew with each header, which takes it over; a press acts on the latest column state.
    auto* toggle = new LinkedPaneToggle(column.open);
    toggle->setObjectName(QStringLiteral("linked-work-toggle"));
    QPointer<TaskLinkedPage> self(this);
    connect(toggle, &LinkedPaneToggle::pressed, this, [self] {
        if (!self || !self->_page)
            return;
        const LinkedColumnState now = self->_page->columnState();
        if (now.onToggle)
            now.onToggle();
    });
    _toggle = toggle;
    return {toggle};
}

QWidget* TaskLinkedPage::listHome()
{
    auto* home = new QWidget;
    home->setObjectName(QStringLiteral("task-linked-column-home"));
    auto* rows = new QVBoxLayout(home);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    _home = home;
    // Asked for while the column is first laid beside the page: the sections move in at once.
    syncDock();
    return home;
}

void TaskLinkedPage::syncDock()
{
    if (!_editor || !_page)
        return;
    const LinkedColumnState column = _page->columnState();
    if (!column.inlineColumn || !_home) {
        _editor->setDockedColumn(std::nullopt);
        return;
    }
    if (_editor->linkedDocked())
        return;
    TaskEditorColumn docked;
    docked.home = _home;
    QPointer<LinkedColumnController> controller(_controller);
    docked.open = [controller](const LinkedColumnItem& item) {
        if (controller)
            controller->open(item);
    };
    _editor->setDockedColumn(std::move(docked));
}

void TaskLinkedPage::syncEnabled()
{
    if (_page && _editor)
        _page->setColumnEnabled(!_opensOver && !_editor->previewEntry());
    syncDock();
}

void TaskLinkedPage::syncAccessTarget()
{
    if (!_state || !_page || !_editor)
        return;
    const TaskState& s = _state->read(taskProvider).state();
    const std::optional<Task> task = s.taskById(_editor->taskId());
    // Only a task on the server, and not in the trash, has access to show.
    if (task && s.isOnServer((*task)->id) && !(*task)->deletedAt)
        _page->setAccessTarget(_editor->accessTarget(*task));
    else
        _page->setAccessTarget(std::nullopt);
}

HostedPrimary* makeHostedTaskPage(StateContainer& state, TaskEditorConfig config, QWidget* parent)
{
    const QString key = TaskLinkedPage::subjectKey(config.taskId);
    StateContainer* container = &state;
    const std::function<void(const QString&)> go = config.go;
    auto hosted = [container, go](const LinkedColumnItem& item, std::function<void()> leave) -> QWidget* {
        switch (item.kind) {
        case LinkedColumnItemKind::task: {
            TaskEditorConfig promoted;
            promoted.taskId = item.id;
            promoted.onLeave = std::move(leave);
            promoted.go = go;
            return new TaskLinkedPage(*container, std::move(promoted));
        }
        case LinkedColumnItemKind::goal:
        case LinkedColumnItemKind::document: {
            // The goal or document as its column shows it, leaving back to the column.
            const auto& views = container->read(linkedColumnViewsProvider).state();
            return views && views->content ? views->content(*container, item, leave) : nullptr;
        }
        case LinkedColumnItemKind::thread:
        case LinkedColumnItemKind::room:
        case LinkedColumnItemKind::terminal:
            return nullptr; // never a page
        }
        return nullptr;
    };
    auto* page = new TaskLinkedPage(state, std::move(config));
    // Items promoted here come from task and goal columns, never from a room's.
    return new HostedPrimary(key, page, std::move(hosted), {}, parent);
}

TaskLinkedPage* hostedTaskPage(QWidget* page)
{
    if (auto* host = dynamic_cast<HostedPrimary*>(page))
        return dynamic_cast<TaskLinkedPage*>(host->child());
    return dynamic_cast<TaskLinkedPage*>(page);
}

} // namespace tolvik
