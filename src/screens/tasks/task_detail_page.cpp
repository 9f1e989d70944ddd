#include "screens/tasks/task_detail_page.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/task_colors.h"
#include "models/tasks/task_patch.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_child_create.h"
#include "providers/tasks/task_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QVBoxLayout>

namespace tolvik {

TaskDetailPage::TaskDetailPage(StateContainer& state, QString taskId, QWidget* parent)
    : QWidget(parent), _state(state), _taskId(std::move(taskId))
{
    setObjectName(QStringLiteral("taskDetailPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(8);
    const std::optional<Task> held = state.read(taskProvider).state().taskById(_taskId);
    _shownTitle = held ? (*held)->title : QString();
    _title = new EntityTitleField(_taskId, held ? (*held)->title : QString(), QStringLiteral("Untitled"),
                                  held.has_value(), &pendingTitleFocus(state), this);
    column->addWidget(_title);
    connect(_title->input(), &AppInput::editingComplete, this, [this] { saveTitle(); });
    _status = new ThemedLabel(
        QString(), [] { return AppleTypography::role(AppleTypography::medium(), 12).toFont(); },
        [] { return currentTokens().ink(60); }, this);
    _status->setObjectName(QStringLiteral("taskDetailPage.status"));
    column->addWidget(_status);
    _description = new ThemedLabel(
        QString(), [] { return AppleTypography::role(AppleTypography::regular(), 14).toFont(); },
        [] { return currentTokens().ink(80); }, this);
    _description->setObjectName(QStringLiteral("taskDetailPage.description"));
    _description->setWordWrap(true);
    column->addWidget(_description);
    _note = new ThemedLabel(
        QString(), [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
        [] { return currentTokens().ink(40); }, this);
    _note->setObjectName(QStringLiteral("taskDetailPage.note"));
    column->addWidget(_note);
    column->addStretch(1);
    for (QLabel* label : {_status, _description, _note})
        label->setTextFormat(Qt::PlainText);

    listen(
        select(state.read(taskProvider), [id = _taskId](const TaskState& s) { return s.taskById(id); }), this,
        [this](const std::optional<Task>&) { refresh(); });
    refresh();
    if (!_task)
        load();
}

QString TaskDetailPage::statusText() const
{
    return _status->text();
}

QString TaskDetailPage::descriptionText() const
{
    return _description->text();
}

QString TaskDetailPage::noteText() const
{
    return _note->isHidden() ? QString() : _note->text();
}

void TaskDetailPage::load()
{
    _loading = true;
    QPointer<TaskDetailPage> self(this);
    auto read = [](QPointer<TaskDetailPage> page, TaskNotifier* store, QString id) -> QCoro::Task<void> {
        const std::optional<Task> found = co_await store->loadTaskDetail(id);
        if (!page)
            co_return;
        page->_loading = false;
        page->_loadFailed = !found;
        // The store merges a read task only into lists that hold it; the page keeps its own copy.
        page->_fetched = found;
        page->refresh();
    };
    spawn(read(self, &_state.read(taskProvider), _taskId), "read the open task");
}

void TaskDetailPage::refresh()
{
    _task = _state.read(taskProvider).state().taskById(_taskId);
    if (!_task)
        _task = _fetched;
    if (!_task) {
        _status->clear();
        _description->clear();
        _note->setText(_loadFailed ? QStringLiteral("This task could not be loaded") : QStringLiteral("Loading task…"));
        _note->show();
        _title->setEnabledForEditing(false);
        return;
    }
    _note->hide();
    const Task& task = *_task;
    // An edit in progress stays; otherwise the store's title (another device's, say) shows.
    if (_title->text() == _shownTitle)
        _title->setText(task->title);
    _shownTitle = task->title;
    _title->setEnabledForEditing(true);
    _status->setText(statusConfigOf(task->status).label);
    _description->setText(task->description);
    _description->setVisible(!task->description.trimmed().isEmpty());
}

void TaskDetailPage::saveTitle()
{
    if (!_task)
        return;
    const QString title = _title->text().trimmed();
    if (title.isEmpty() || title == (*_task)->title)
        return;
    _shownTitle = _title->text();
    TaskPatchMap patch;
    patch.set(QStringLiteral("title"), Json(title.toStdString()));
    spawn(_state.read(taskProvider).updateTask(_taskId, std::move(patch)), "save the task title");
}

} // namespace tolvik

#include "moc_task_detail_page.cpp"
