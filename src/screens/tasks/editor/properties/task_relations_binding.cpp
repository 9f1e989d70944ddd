#include "screens/tasks/editor/properties/task_relations_binding.h"

#include "core/layout/breakpoints.h"
#include "core/links/internal_links.h"
#include "models/tasks/records/task_patch.h"
#include "models/tasks/editor/task_relations.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/tasks/properties/task_relations_strip.h"
#include "widgets/tasks/links/task_link_picker.h"

#include <QSet>

namespace tolvik {

namespace {

// What the store knows of the linked tasks' titles.
QHash<QString, QString> linkedTitlesOf(const TaskState& state, const QStringList& ids)
{
    QHash<QString, QString> titles;
    if (ids.isEmpty())
        return titles;
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    for (const Task& task : state.tasks) {
        if (wanted.contains(task->id))
            titles.insert(task->id, task->title);
    }
    for (const QList<Task>& children : state.subtasksByParent) {
        for (const Task& task : children) {
            if (wanted.contains(task->id))
                titles.insert(task->id, task->title);
        }
    }
    return titles;
}

} // namespace

TaskRelationsBinding::TaskRelationsBinding(StateContainer& state, TaskRelationsStrip* strip, Config config)
    : QObject(strip), _state(state), _strip(strip), _config(std::move(config))
{
    if (!_config.calls.tasksByIds)
        _config.calls = TaskPropertyCalls::forWindow(state);
    if (!_config.navigate)
        _config.navigate = routerNavigateFrom(strip);
    // Only a change of a linked task's title redraws.
    listen(select(state.read(taskProvider),
                  [this](const TaskState& s) { return linkedTitlesOf(s, _task ? linkedTaskIds(*_task) : QStringList()); }),
           this, [this](const QHash<QString, QString>&) { render(); });
    connect(strip, &TaskRelationsStrip::taskOpenRequested, this, [this](const QString& id) {
        if (_config.navigate)
            _config.navigate(taskRoute(id));
    });
    connect(strip, &TaskRelationsStrip::relationChanged, this, [this](const QString& key, const QStringList& ids) {
        if (_editable && _config.onChanged)
            _config.onChanged(TaskPatchMap{{key, relationIdsJson(ids)}});
    });
    connect(strip, &TaskRelationsStrip::addRequested, this, [this](const QString& key, QWidget* anchor) {
        spawn(openPicker(key, anchor), "opening the relation picker");
    });
    connect(strip, &TaskRelationsStrip::retryRequested, this, [this] { retry(); });
}

void TaskRelationsBinding::setTask(const Task& task, bool editable)
{
    _task = task;
    _editable = editable;
    render();
}

QHash<QString, QString> TaskRelationsBinding::storeTitles() const
{
    return linkedTitlesOf(_state.read(taskProvider).state(), _task ? linkedTaskIds(*_task) : QStringList());
}

void TaskRelationsBinding::render()
{
    if (!_strip || !_task)
        return;
    const QHash<QString, QString> store = storeTitles();
    const QStringList missing = missingLinkedIds(linkedTaskIds(*_task), store);
    if (linkedIdsKey(missing) != _resolvedKey.value_or(QString()))
        scheduleResolve();
    QHash<QString, QString> titles = _titles;
    for (auto it = store.cbegin(); it != store.cend(); ++it)
        titles.insert(it.key(), it.value());
    TaskRelationsStripInputs inputs;
    inputs.dependsOn = (*_task)->dependsOn;
    inputs.blocks = (*_task)->blocks;
    inputs.titles = std::move(titles);
    // A fetch about to start reads as loading, not as unavailable.
    inputs.loading = _loading || _scheduled;
    inputs.failed = _failed;
    inputs.editable = _editable;
    inputs.desktop = _strip->window() == _strip.data() || isDesktopWidth(_strip->window()->width());
    _strip->setInputs(std::move(inputs));
}

void TaskRelationsBinding::scheduleResolve()
{
    if (_scheduled)
        return;
    _scheduled = true;
    // After the frame that shows the strip, and only while it is still there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _scheduled = false;
            if (!_strip || !_task)
                return;
            resolve(missingLinkedIds(linkedTaskIds(*_task), storeTitles()), false);
            if (!_loading)
                render();
        },
        Qt::QueuedConnection);
}

void TaskRelationsBinding::retry()
{
    if (_task)
        resolve(missingLinkedIds(linkedTaskIds(*_task), storeTitles()), true);
}

void TaskRelationsBinding::resolve(const QStringList& ids, bool retry)
{
    const QString key = linkedIdsKey(ids);
    if (!retry && _resolvedKey == key)
        return;
    _resolvedKey = key;
    if (ids.isEmpty())
        return;
    _loading = true;
    _failed = false;
    ++_fetches;
    render();
    spawn(fetch(key, ids), "fetching linked task titles");
}

QCoro::Task<void> TaskRelationsBinding::fetch(QString key, QStringList ids)
{
    QPointer<TaskRelationsBinding> self(this);
    QCoro::Task<std::optional<QList<Task>>> read = _config.calls.tasksByIds(std::move(ids));
    const std::optional<QList<Task>> found = co_await std::move(read);
    // An answer for an older set is dropped; the newer fetch settles the flags.
    if (!self || !self->_strip || self->_resolvedKey != key)
        co_return;
    self->_loading = false;
    self->_failed = !found;
    if (found) {
        for (const Task& task : *found)
            self->_titles.insert(task->id, task->title);
    }
    self->render();
}

void TaskRelationsBinding::pick(const QString& wireKey, const QString& id)
{
    const std::optional<QStringList> next = relationWith(_working, id);
    if (!next)
        return;
    _working = *next;
    if (_config.onChanged)
        _config.onChanged(TaskPatchMap{{wireKey, relationIdsJson(_working)}});
}

void TaskRelationsBinding::unpick(const QString& wireKey, const QString& id)
{
    _working = relationWithout(_working, id);
    if (_config.onChanged)
        _config.onChanged(TaskPatchMap{{wireKey, relationIdsJson(_working)}});
}

QCoro::Task<void> TaskRelationsBinding::openPicker(QString wireKey, QPointer<QWidget> anchor)
{
    if (!_task || !_editable || !anchor)
        co_return;
    const Task task = *_task;
    _working = taskRelationIds(task, wireKey);
    TaskLinkPickerOptions options;
    options.anchor = anchor;
    const auto search = _config.calls.searchTasksToLink;
    const QString ownId = task->id;
    const std::optional<QString> teamId = task->teamId;
    options.searchPage = [search, ownId, teamId](QString query,
                                                 std::optional<QString> cursor) -> QCoro::Task<TaskLinkPage> {
        QCoro::Task<TaskLinkSearchPage> read = search(std::move(query), std::move(cursor), ownId, teamId);
        const TaskLinkSearchPage page = co_await std::move(read);
        TaskLinkPage out;
        for (const Task& found : page.tasks) {
            TaskLinkOption option;
            option.id = found->id;
            option.title = found->title.isEmpty() ? QStringLiteral("Untitled task") : found->title;
            option.status = found->status;
            out.options.append(option);
        }
        out.nextCursor = page.nextCursor;
        co_return out;
    };
    QPointer<TaskRelationsBinding> self(this);
    options.onRemove = [self, wireKey](QString id) {
        if (self)
            self->unpick(wireKey, id);
    };
    QCoro::Task<void> shown = TaskLinkPicker::show(
        anchor, _working, QStringLiteral("task"),
        [self, wireKey](QString id) {
            if (self)
                self->pick(wireKey, id);
        },
        std::move(options));
    co_await std::move(shown);
}

} // namespace tolvik
