#include "screens/tasks/editor/sections/task_blockers_section.h"

#include "models/documents/document.h"
#include "models/stages/blocker_action.h"
#include "models/tasks/records/new_task.h"
#include "models/user/user.h"
#include "providers/blockers/blocker_writes.h"
#include "providers/documents/documents_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/links/task_property_calls.h"
#include "screens/assistant/ask_wendo_in_room.h"
#include "screens/people/workspace_people_picker.h"
#include "providers/documents/document_reads.h"
#include "utils/async/spawn.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/blockers/task_blockers.h"
#include "widgets/tasks/links/task_link_picker.h"

#include <QHash>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {

constexpr int kBlockerDocumentsListed = 20;

TaskLinkOption blockerDocumentOption(const Document& document)
{
    TaskLinkOption option;
    option.id = document.id;
    option.title = document.title.isEmpty() ? QStringLiteral("Untitled") : document.title;
    return option;
}

} // namespace

TaskBlockersSection::TaskBlockersSection(StateContainer& state, Config config, QWidget* parent)
    : QWidget(parent), _state(state), _config(std::move(config))
{
    setObjectName(QStringLiteral("task-blockers-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _blockers = new TaskBlockers(this);
    column->addWidget(_blockers);

    connect(_blockers, &TaskBlockers::addingChanged, this, [this](bool adding) {
        _config.adding = adding;
        if (_config.onAdding)
            _config.onAdding(adding);
    });
    connect(_blockers, &TaskBlockers::addRequested, this,
            [this](const BlockerInput& input) { spawn(add(input), "adding a blocker"); });
    connect(_blockers, &TaskBlockers::unblockRequested, this,
            [this](const Blocker& blocker) { spawn(clear(blocker), "clearing a blocker"); });
    connect(_blockers, &TaskBlockers::makeTaskRequested, this,
            [this](const Blocker& blocker) { spawn(makeTask(blocker), "making a task of a blocker"); });
    connect(_blockers, &TaskBlockers::remindRequested, this,
            [this](const Blocker& blocker) { spawn(remind(blocker), "asking for a blocker reminder"); });
    connect(_blockers, &TaskBlockers::openTaskRequested, this, [this](const QString& id) {
        if (_config.openTask)
            _config.openTask(id);
    });
    connect(_blockers, &TaskBlockers::pickRequested, this,
            [this](WorkRefKind kind) { spawn(pick(kind), "choosing what a blocker waits on"); });

    const QString taskId = _config.taskId;
    listen(select(state.read(taskProvider), [taskId](const TaskState& s) { return s.taskById(taskId); }), this,
           [this](const std::optional<Task>& task) {
               _task = task;
               render();
           },
           true);
}

TaskBlockersSection::~TaskBlockersSection() = default;

void TaskBlockersSection::setAdding(bool adding)
{
    if (adding == _config.adding)
        return;
    _config.adding = adding;
    render();
}

void TaskBlockersSection::setCanEdit(bool canEdit)
{
    if (canEdit == _config.canEdit)
        return;
    _config.canEdit = canEdit;
    render();
}

void TaskBlockersSection::render()
{
    if (!_task) {
        _blockers->hide();
        return;
    }
    _blockers->setInputs(*_task, _config.canEdit, _config.adding);
}

QCoro::Task<void> TaskBlockersSection::add(BlockerInput input)
{
    if (!_task)
        co_return;
    QPointer<TaskBlockersSection> self(this);
    QCoro::Task<bool> write = blockerWritesOf(_state).add(*_task, input.reason, input.waitsOn);
    const bool added = co_await std::move(write);
    // A failed add opens the composer again with what the user wrote.
    if (!added && self)
        self->_blockers->restoreInput(input);
}

QCoro::Task<void> TaskBlockersSection::clear(Blocker blocker)
{
    QPointer<TaskBlockersSection> self(this);
    BlockerLineBusy busy = _blockers->busy(blocker.id);
    busy.clearing = true;
    _blockers->setBusy(blocker.id, busy);
    QCoro::Task<bool> write = blockerWritesOf(_state).clear(blocker);
    const bool cleared = co_await std::move(write);
    if (!cleared && self) {
        BlockerLineBusy after = self->_blockers->busy(blocker.id);
        after.clearing = false;
        self->_blockers->setBusy(blocker.id, after);
    }
}

QCoro::Task<void> TaskBlockersSection::makeTask(Blocker blocker)
{
    QPointer<TaskBlockersSection> self(this);
    BlockerLineBusy busy = _blockers->busy(blocker.id);
    if (busy.makingTask)
        co_return;
    busy.makingTask = true;
    _blockers->setBusy(blocker.id, busy);
    QCoro::Task<std::optional<QString>> write = blockerWritesOf(_state).makeTask(blocker);
    co_await std::move(write);
    if (!self)
        co_return;
    BlockerLineBusy after = self->_blockers->busy(blocker.id);
    after.makingTask = false;
    self->_blockers->setBusy(blocker.id, after);
}

QCoro::Task<void> TaskBlockersSection::remind(Blocker blocker)
{
    if (!_task)
        co_return;
    QPointer<TaskBlockersSection> self(this);
    BlockerLineBusy busy = _blockers->busy(blocker.id);
    busy.reminding = true;
    _blockers->setBusy(blocker.id, busy);
    WendoSubject subject;
    subject.taskId = (*_task)->id;
    subject.title = (*_task)->title;
    QCoro::Task<bool> asked = askWendoInRoomOf(QPointer<QWidget>(this), _state, subject, remindPrompt(blocker), true);
    co_await std::move(asked);
    if (!self)
        co_return;
    BlockerLineBusy after = self->_blockers->busy(blocker.id);
    after.reminding = false;
    self->_blockers->setBusy(blocker.id, after);
}

QCoro::Task<void> TaskBlockersSection::pick(WorkRefKind kind)
{
    QPointer<TaskBlockersSection> self(this);
    std::optional<WorkRef> chosen;
    if (kind == WorkRefKind::actor) {
        QCoro::Task<std::optional<WorkRef>> person = pickPerson();
        chosen = co_await std::move(person);
    } else {
        QCoro::Task<std::optional<WorkRef>> one = pickOne(kind);
        chosen = co_await std::move(one);
    }
    if (chosen && self)
        self->_blockers->chooseWaitsOn(*chosen);
}

QCoro::Task<std::optional<WorkRef>> TaskBlockersSection::pickPerson()
{
    if (!_task)
        co_return std::nullopt;
    StateContainer* state = &_state;
    const std::optional<QString> teamId = (*_task)->teamId;
    PanelBuilder builder = [state, teamId](PanelRoute& route) -> QWidget* {
        WorkspacePeoplePickerConfig config;
        config.teamId = teamId;
        config.hint = QStringLiteral("Find a person\u2026");
        config.emptyText = QStringLiteral("Nobody matches");
        config.showAgents = true;
        config.showExternal = false;
        config.autofocus = true;
        config.maxHeight = 280;
        QPointer<PanelRoute> guarded(&route);
        config.onPick = [guarded](const User& user) {
            if (!guarded || guarded->isFinished())
                return;
            WorkRef ref;
            ref.kind = WorkRefKind::actor;
            ref.id = user.id;
            ref.title = user.displayName.isEmpty() ? QStringLiteral("Unnamed") : user.displayName;
            guarded->close(ref);
        };
        auto* picker = new WorkspacePeoplePicker(*state, std::move(config));
        picker->setObjectName(QStringLiteral("blocker-person-picker"));
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Waiting on a person")), picker, {}, 360, 0,
                                 false, true);
    };
    QCoro::Task<std::optional<WorkRef>> shown = showAdaptivePanel<WorkRef>(this, std::move(builder));
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<WorkRef>> TaskBlockersSection::pickOne(WorkRefKind kind)
{
    if (!_task)
        co_return std::nullopt;
    const Task task = *_task;
    const QString taskId = task->id;
    const std::optional<QString> teamId = task->teamId;
    // Every option a search gave, by id: the choice is told by id alone.
    auto options = std::make_shared<QHash<QString, TaskLinkOption>>();
    auto chosen = std::make_shared<std::optional<TaskLinkOption>>();
    TaskLinkPickerOptions pickerOptions;
    pickerOptions.closeOnSelect = true;
    QString word;
    if (kind == WorkRefKind::task) {
        word = QStringLiteral("task");
        pickerOptions.title = QStringLiteral("Waiting on a task");
        const auto search = TaskPropertyCalls::forWindow(_state).searchTasksToLink;
        pickerOptions.searchPage = [search, options, taskId, teamId](
                                       QString query, std::optional<QString> cursor) -> QCoro::Task<TaskLinkPage> {
            // The blocked task is left out of its own results.
            QCoro::Task<TaskLinkSearchPage> read = search(std::move(query), std::move(cursor), taskId, teamId);
            const TaskLinkSearchPage page = co_await std::move(read);
            TaskLinkPage out;
            for (const Task& found : page.tasks) {
                if (found->id == taskId)
                    continue;
                TaskLinkOption option;
                option.id = found->id;
                option.title = found->title.isEmpty() ? QStringLiteral("Untitled task") : found->title;
                option.status = found->status;
                options->insert(option.id, option);
                out.options.append(option);
            }
            out.nextCursor = page.nextCursor;
            co_return out;
        };
    } else {
        word = QStringLiteral("document");
        pickerOptions.title = QStringLiteral("Waiting on a document");
        QPointer<DocumentReads> documents(&_state.read(documentReadsProvider));
        pickerOptions.search = [documents, options, teamId](QString query) -> QCoro::Task<QList<TaskLinkOption>> {
            // The window's reads end with it: a search after that finds nothing.
            if (!documents)
                co_return QList<TaskLinkOption>{};
            const QString trimmed = query.trimmed();
            QList<Document> found;
            if (trimmed.isEmpty()) {
                QCoro::Task<QList<Document>> listed = documents->recent(kBlockerDocumentsListed, teamId);
                found = co_await std::move(listed);
            } else {
                QCoro::Task<QList<Document>> searched = documents->search(trimmed, teamId);
                found = co_await std::move(searched);
            }
            QList<TaskLinkOption> out;
            for (const Document& document : found) {
                const TaskLinkOption option = blockerDocumentOption(document);
                options->insert(option.id, option);
                out.append(option);
            }
            co_return out;
        };
    }
    QCoro::Task<void> shown = TaskLinkPicker::show(
        this, {}, word,
        [options, chosen](QString id) {
            if (const auto found = options->constFind(id); found != options->cend())
                *chosen = *found;
        },
        std::move(pickerOptions));
    co_await std::move(shown);
    if (!*chosen)
        co_return std::nullopt;
    WorkRef ref;
    ref.kind = kind;
    ref.id = (*chosen)->id;
    ref.title = (*chosen)->title;
    if (kind == WorkRefKind::task && (*chosen)->status)
        ref.status = taskStatusWireName(*(*chosen)->status);
    co_return ref;
}

} // namespace tolvik
