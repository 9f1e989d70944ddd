#include "screens/tasks/editor/task_editor.h"
#include "widgets/ui/text/app_input.h"

#include "core/links/desktop_links.h"

#include "core/layout/breakpoints.h"
#include "core/tasks/entity_autosave.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_body.h"
#include "models/tasks/records/task_draft.h"
#include "models/tasks/editor/task_editor_rules.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "utils/async/spawn.h"
#include "widgets/work/linked_column_item_actions.h"

#include <QImage>

#include <algorithm>
#include <exception>
#include "utils/time/clock.h"
#include "models/tasks/list/task_colors.h"
#include "models/tasks/list/task_lens.h"
#include "providers/features/feature_gate_providers.h"
#include "screens/automations/process_follows_strip.h"
#include "screens/drafts/entity_draft_banner_binding.h"
#include "screens/tasks/editor/task_editor_slots.h"
#include "widgets/tasks/sections/task_terminals_section.h"
#include "widgets/drafts/entity_draft_banner.h"
#include "widgets/routing/router_view.h"
#include "providers/link_previews/link_previews_provider.h"
#include "widgets/link_cards/internal_link_cards.h"
#include "core/connectors/connector_routes.h"
#include "widgets/display/source_label.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/chat/composer/composer_controls.h"
#include "models/sharing/access_level.h"
#include "screens/sharing/access_sheet.h"
#include "screens/sharing/share_chip.h"
#include "screens/tasks/task_follow_binding.h"
#include "widgets/tasks/row/task_follow_button.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/tasks/editor/task_threads_binding.h"
#include "widgets/tasks/sections/task_threads_section.h"
#include "providers/linked_work/open_task_room.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "models/documents/document.h"
#include "providers/tasks/store/task_template_apply.h"
#include "providers/linked_work/entity_drafts_provider.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"
#include "widgets/tasks/editor/task_linked_sections.h"
#include "screens/tasks/editor/task_editor_sections.h"
#include "screens/tasks/editor/sections/task_documents_section.h"
#include "screens/tasks/editor/sections/task_time_section.h"
#include "providers/tasks/list/task_suggestions_provider.h"
#include "models/agents/agent_task.h"
#include "models/wallet/reward_config.h"
#include "widgets/tasks/sections/task_automations_section.h"
#include "widgets/tasks/sections/task_key_results_section.h"
#include "widgets/tasks/sections/task_reward_effects_editor.h"
#include "widgets/tasks/sections/task_team_section.h"
#include "core/layout/pane_width.h"
#include "providers/navigation/pane_width_notifier.h"
#include "screens/history/task_history_panel.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/tasks/editor/task_version_preview.h"
#include "widgets/tasks/sections/task_rewards_section.h"
#include "widgets/tasks/sections/task_decisions_section.h"
#include "widgets/tasks/sections/task_subtasks_section.h"
#include "screens/tasks/editor/sections/task_stage_activity.h"
#include "screens/tasks/editor/sections/task_terminals_binding.h"
#include "screens/tasks/editor/sections/task_blockers_section.h"
#include "screens/tasks/editor/sections/task_overview_section.h"
#include "providers/stages/stages_state.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/tasks/editor/task_description_field.h"
#include "core/document_editor/web_editor_controller.h"
#include "screens/web_editor/web_editor_view.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/web/web_editor_hosting.h"
#include "widgets/tasks/editor/task_editor_focus_dropper.h"
#include "widgets/tasks/editor/task_editor_header.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QCoreApplication>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QString taskEntityKey(const QString& taskId)
{
    return QStringLiteral("TASK_") + taskId;
}

const QLoggingCategory& taskEditorLog()
{
    return logCategory("tasks.editor");
}

} // namespace

// What a commit reads; shared with the autosave so that a change sent while the page is taken
// down still knows where the body goes.
struct TaskEditor::Private
{
    // The last screenshot fetched: a rebuilt section shows it without fetching again.
    QString screenshotUrl;
    QImage screenshot;
    Scheduler& scheduler = Scheduler::instance();
    struct CommitContext
    {
        QString bodyColumn = QStringLiteral("quest_document");
        QString leadImage;
        std::function<QCoro::Task<bool>(QString draftId, Json changes)> editDraft;
    };
    std::shared_ptr<CommitContext> commit = std::make_shared<CommitContext>();
    TimerHandle slowTimer;
    QMetaObject::Connection saveStates;
    QList<QMetaObject::Connection> lifecycle;
    std::optional<Task> fetched;
    QLabel* slowText = nullptr;
    AppEmptyState* notFoundView = nullptr;
    QWidget* notFoundBox = nullptr; // holds the empty state in the middle of the page
    QWidget* body = nullptr;
    QVBoxLayout* linkedHome = nullptr;
    TaskPropertiesRowSlot propertiesRow;
    // Kept across the header's redraws (each new header takes them over), made anew per task.
    QPointer<QWidget> shareChip;
    bool accountDrafts = false; // the drafts come from the window's account, not the config
    QString draftsWatched;
    QMetaObject::Connection draftsChanges;
    QMetaObject::Connection draftsGone;
    QPointer<EntityDraftBanner> draftBanner; // above the body, for the watched task's drafts
    QPointer<TaskFollowButton> followButton;
    TaskFollowBinding* followBinding = nullptr;
    // The body in the web editor where it runs (else the plain field): one controller for the
    // page, the view made anew with the body.
    WebEditorController* bodyController = nullptr;
    QPointer<WebEditorView> webBody;
    QPointer<TaskBlockersSection> blockers;
    // The page's area below the header: the editor column (or a shown version) and the history.
    QWidget* stage = nullptr;
    QHBoxLayout* stageRow = nullptr;
    QWidget* main = nullptr;
    QVBoxLayout* mainColumn = nullptr;
    QPointer<TaskHistoryPanel> history;
    QPointer<ResizablePane> historyPane;
    QPointer<TaskVersionPreviewBar> previewBar;
    QPointer<TaskVersionPreview> preview;
    // A framing page's header area and linked column (the sections' list docked there).
    QPointer<QWidget> headerHome;
    std::optional<TaskEditorColumn> column;
    QPointer<QScrollArea> dockScroll;
    QPointer<QVBoxLayout> dockColumn;
    bool previewShown = false;
};

TaskEditor::TaskEditor(StateContainer& state, TaskEditorConfig config, QWidget* parent)
    : QWidget(parent), _state(state), _config(std::move(config)), _d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("taskEditor"));
    if (!_config.drafts.activeDraft && !_config.drafts.edit) {
        // The window's drafts of the task, read with its account.
        _d->accountDrafts = true;
        QPointer<TaskEditor> self(this);
        QPointer<StateContainer> container(&state);
        _config.drafts.activeDraft = [self](const QString& taskId) -> std::optional<EntityDraft> {
            if (!self)
                return std::nullopt;
            return self->_state.read(entityDraftsProvider(taskEntityKey(taskId))).state().active();
        };
        _config.drafts.edit = [self, container](QString draftId, Json changes) {
            return taskPageDraftEdit(self, container, std::move(draftId), std::move(changes));
        };
    }
    _d->commit->editDraft = _config.drafts.edit;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _waiting = new QWidget(this);
    _waiting->setObjectName(QStringLiteral("taskEditor.waiting"));
    auto* waiting = new QVBoxLayout(_waiting);
    waiting->addStretch(1);
    waiting->addWidget(new AppSpinner(AppSpinnerSize::lg, _waiting), 0, Qt::AlignHCenter);
    _d->slowText = new ThemedLabel(QStringLiteral("Taking longer than expected…"),
                                   [] { return AppleTypography::role(AppleTypography::regular(), 13).toFont(); },
                                   [] { return currentTokens().ink(50); }, _waiting);
    waiting->addWidget(_d->slowText, 0, Qt::AlignHCenter);
    waiting->addStretch(1);
    _d->notFoundBox = new QWidget(this);
    auto* missing = new QVBoxLayout(_d->notFoundBox);
    missing->addStretch(1);
    _d->notFoundView = new AppEmptyState(QStringLiteral("Task not found"), AppEmptyStateVariant::panel, _d->notFoundBox);
    missing->addWidget(_d->notFoundView);
    missing->addStretch(1);
    _d->notFoundBox->hide();
    outer->addWidget(_waiting, 1);
    outer->addWidget(_d->notFoundBox, 1);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("task-main-column"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _d->body = new QWidget;
    _column = new QVBoxLayout(_d->body);
    _column->setSpacing(0);
    _scroll->setWidget(_d->body);
    _scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _d->stage = new QWidget(this);
    _d->stage->setObjectName(QStringLiteral("task-page-stage"));
    _d->stageRow = new QHBoxLayout(_d->stage);
    _d->stageRow->setContentsMargins(0, 0, 0, 0);
    _d->stageRow->setSpacing(0);
    _d->main = new QWidget(_d->stage);
    _d->mainColumn = new QVBoxLayout(_d->main);
    _d->mainColumn->setContentsMargins(0, 0, 0, 0);
    _d->mainColumn->setSpacing(0);
    _d->mainColumn->addWidget(_scroll, 1);
    _d->stageRow->addWidget(_d->main, 1);
    outer->addWidget(_d->stage, 1);

    autosave();
    _focusDropper = new TaskEditorFocusDropper(this);

    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::META | Qt::Key_S)}) {
        auto* save = new QShortcut(keys, this);
        save->setContext(Qt::WidgetWithChildrenShortcut);
        save->setAutoRepeat(true);
        connect(save, &QShortcut::activated, this, [this] { spawn(flushBody(true), "save the task page now"); });
    }
    // The app going inactive and quitting both flush the body.
    _d->lifecycle.append(connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                 [this](Qt::ApplicationState s) {
                                     if (s != Qt::ApplicationActive)
                                         spawn(flushBody(false), "flush the task page when inactive");
                                 }));
    _d->lifecycle.append(connect(qApp, &QCoreApplication::aboutToQuit, this,
                                 [this] { spawn(flushBody(false), "flush the task page at quit"); }));

    listen(select(state.read(taskProvider), [this](const TaskState& s) { return s.taskById(_config.taskId); }), this,
           [this](const std::optional<Task>&) { refresh(); });
    // A refusal of the page's title as stale can be told after the fresh copy came (a reload that
    // answered before the replay): the record does not change then, and the field, held while
    // the keyboard rests in it, gives way only when the page looks again.
    listen(select(state.read(taskProvider),
                  [this](const TaskState& s) {
                      const auto failure = s.taskSyncFailures.constFind(_config.taskId);
                      return failure != s.taskSyncFailures.constEnd() && failure->kind == TaskSyncFailureKind::update
                             && failure->message == QString::fromUtf8(task_write_messages::conflict);
                  }),
           this, [this](bool) { refresh(); });
    // The header's enrich mark, and suggestions that make the subtasks section show.
    listen(select(state.read(taskSuggestionsProvider),
                  [this](const TaskSuggestionsState& s) {
                      return std::make_pair(s.enriching.contains(_config.taskId), !s.forTask(_config.taskId).isEmpty());
                  }),
           this, [this](const std::pair<bool, bool>&) { refresh(); });
    // Joining or leaving the release pipeline adds or drops the release section.
    listen(select(state.read(stagesProvider),
                  [this](const StagesState& s) {
                      for (const SubjectStage& place : s.taskStages.value(_config.taskId))
                          if (place.group.key == QLatin1String("release"))
                              return true;
                      return false;
                  }),
           this, [this](bool) { refresh(); });
    if (!taskFromState())
        armSlowTimer();
    ensureLoaded(_config.taskId);
    refresh();
}

TaskEditor::~TaskEditor()
{
    _alive.invalidate();
    for (const QMetaObject::Connection& c : _d->lifecycle)
        disconnect(c);
    _d->slowTimer.cancel();
    disconnect(_d->saveStates);
    disconnect(_d->draftsChanges);
    // The autosave outlives the page until its last change is sent.
    if (_autosave) {
        EntityAutosaveController* autosave = _autosave;
        autosave->setParent(nullptr);
        auto finish = [](EntityAutosaveController* a) -> QCoro::Task<void> {
            co_await a->dispose();
            a->deleteLater();
        };
        // On the next turn: the send changes the store at once, and the page's own parts, still
        // being taken down here, must not hear of it.
        QTimer::singleShot(0, autosave, [autosave, finish] { spawn(finish(autosave), "send the task page's last edit"); });
    }
}

EntityAutosaveController& TaskEditor::autosave()
{
    if (!_autosave) {
        std::shared_ptr<Private::CommitContext> context = _d->commit;
        QPointer<TaskNotifier> store(&_state.read(taskProvider));
        _autosave = new EntityAutosaveController(
            [context, store](AutosaveDraft draft, AutosaveChanges changes) -> QCoro::Task<AutosaveResult> {
                const TaskPatchMap map = taskCommitChanges(draft, changes, context->bodyColumn, context->leadImage);
                if (map.isEmpty())
                    co_return AutosaveResult::success();
                if (const std::optional<QString> draftId = draftIdOfTarget(draft.id)) {
                    if (!context->editDraft)
                        co_return AutosaveResult::failure();
                    const bool ok = co_await context->editDraft(*draftId, taskDraftChanges(map));
                    co_return ok ? AutosaveResult::success() : AutosaveResult::failure();
                }
                if (!store)
                    co_return AutosaveResult::failure();
                const bool ok = co_await store->edits().updateTask(draft.id, map, std::nullopt,
                                                                   TaskWriteMessages::defaults(), true);
                if (ok && store)
                    store->offlineWrites().settleUnsavedText(draft.id, map);
                if (!ok && store) {
                    // The store's reason (a full disk, say) is what the page says.
                    const SaveState held = store->state().taskSaveStatuses.value(draft.id);
                    if (held.status == SaveStatus::error && held.message)
                        co_return AutosaveResult::failure(*held.message);
                }
                co_return ok ? AutosaveResult::success() : AutosaveResult::failure();
            },
            _d->scheduler, this);
        _d->saveStates = connect(_autosave, &EntityAutosaveController::stateChanged, this,
                                 [this](const SaveState& s) {
                                     _saveState = s;
                                     refresh();
                                 });
    }
    return *_autosave;
}

std::optional<Task> TaskEditor::taskFromState() const
{
    const TaskState& s = _state.read(taskProvider).state();
    for (const Task& task : s.tasks)
        if (task->id == _config.taskId)
            return task;
    if (s.selectedTask && (*s.selectedTask)->id == _config.taskId)
        return s.selectedTask;
    if (std::optional<Task> held = s.taskById(_config.taskId))
        return held;
    if (_d->fetched && (*_d->fetched)->id == _config.taskId)
        return _d->fetched;
    return std::nullopt;
}

QCoro::Task<bool> TaskEditor::taskPageDraftEdit(QPointer<TaskEditor> page, QPointer<StateContainer> container,
                                                QString draftId, Json changes)
{
    // While the page is there its task's drafts show the edit at once; after it, the change is stored directly.
    if (page) {
        EntityDraftsNotifier& drafts = page->_state.read(entityDraftsProvider(taskEntityKey(page->taskId())));
        co_return co_await drafts.edit(std::move(draftId), std::move(changes));
    }
    co_return co_await updateEntityDraftIn(container, std::move(draftId), std::move(changes));
}

void TaskEditor::watchDrafts(const Task& task)
{
    if (!_d->accountDrafts || _d->draftsWatched == task->id || !_state.read(taskProvider).state().isOnServer(task->id))
        return;
    _d->draftsWatched = task->id;
    disconnect(_d->draftsChanges);
    disconnect(_d->draftsGone);
    EntityDraftsNotifier& drafts = _state.read(entityDraftsProvider(taskEntityKey(task->id)));
    _d->draftsChanges = listen(drafts, this, [this](const EntityDraftsState&) { refresh(); });
    // A holder made again (the account or the feature changed) is watched anew after this turn.
    _d->draftsGone = connect(&drafts, &StateNotifierBase::disposing, this, [this] {
        _d->draftsWatched.clear();
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    spawn(drafts.reload(), "read the open task's drafts");
    delete _d->draftBanner;
    QPointer<TaskEditor> self(this);
    EntityDraftBannerBinding::Options banner;
    banner.entityId = taskEntityKey(task->id);
    banner.canEdit = _state.read(currentUserCanEditTaskProvider(task)).state();
    // A filed draft changed the live task: read it again.
    banner.onPublished = [self] {
        if (self)
            self->reload();
    };
    _d->draftBanner = makeEntityDraftBanner(_state, std::move(banner), this);
    auto* outer = static_cast<QVBoxLayout*>(layout());
    outer->insertWidget(outer->indexOf(_d->stage), _d->draftBanner);
}

std::optional<EntityDraft> TaskEditor::activeDraft(const Task& task) const
{
    if (!_config.drafts.activeDraft || !_state.read(taskProvider).state().isOnServer(task->id))
        return std::nullopt;
    return _config.drafts.activeDraft(task->id);
}

void TaskEditor::armSlowTimer()
{
    // Per task: a task opened after a slow one starts without the hint.
    _d->slowTimer.cancel();
    _slowLoad = false;
    QPointer<TaskEditor> self(this);
    _d->slowTimer = _d->scheduler.singleShot(kSlowLoadMs, [self] {
        if (!self)
            return;
        self->_slowLoad = true;
        self->refresh();
    });
}

void TaskEditor::ensureLoaded(const QString& taskId)
{
    if (taskFromState())
        return;
    QPointer<TaskEditor> self(this);
    auto read = [](QPointer<TaskEditor> page, TaskNotifier* store, QString id) -> QCoro::Task<void> {
        const std::optional<Task> found = co_await store->loadTaskDetail(id);
        if (!page || page->_config.taskId != id)
            co_return;
        page->_notFound = !found;
        // The store merges a read task only into lists that hold it; the page keeps its copy.
        page->_d->fetched = found;
        page->refresh();
    };
    spawn(read(self, &_state.read(taskProvider), taskId), "read the open task");
}

void TaskEditor::setTaskId(const QString& taskId)
{
    if (taskId == _config.taskId)
        return;
    autosave().update(taskId, std::nullopt, std::nullopt, false);
    _config.taskId = taskId;
    _syncedTaskId.reset();
    _syncedDraftId.reset();
    _retryingSave = false;
    _addedSections.clear();
    _historyOpen = false;
    _previewEntry.reset();
    _notFound = false;
    _blockerEntryOpen = false;
    _d->fetched.reset();
    // The share chip and follow button belong to the task they were made for: they go with the
    // header that holds them, which is not drawn again.
    if (_header) {
        _header->hide();
        _header->deleteLater();
        _header = nullptr;
    }
    _d->shareChip.clear();
    _d->followButton.clear();
    _d->followBinding = nullptr;
    if (taskFromState()) {
        _d->slowTimer.cancel();
        _slowLoad = false;
    } else {
        armSlowTimer();
    }
    ensureLoaded(taskId);
    refresh();
}

void TaskEditor::syncFrom(const Task& shown, const std::optional<QString>& draftId)
{
    if (_syncedTaskId == shown->id && _syncedDraftId == draftId)
        return;
    _syncedTaskId = shown->id;
    _syncedDraftId = draftId;
    _bodyColumn = taskBodyColumn(shown);
    const TaskBodyParts parts = extractFirstImage(shown->description);
    const bool inDescription = _bodyColumn == QLatin1String("description");
    _leadImage = inDescription ? parts.imageMarkdown : QString();
    _title = shown->title;
    _body = inDescription ? parts.bodyText : shown->questDocument;
    _keyResults = shown->keyResults;
    _d->commit->bodyColumn = _bodyColumn;
    _d->commit->leadImage = _leadImage;
    scheduleAutosave();
    _titleField = nullptr;
    _description = nullptr;
}

void TaskEditor::followStoredTitle(const Task& shown, bool fromDraft)
{
    // The stored title changed under the open page (another client's edit, or the value a stale
    // write's refusal reloaded): the page shows it as the list and sidebar do. What the user types
    // is never overwritten: a title typed here and not yet sent stays.
    if (fromDraft || _syncedDraftId || !_titleField || _syncedTaskId != shown->id || shown->title == _title)
        return;
    EntityAutosaveController& saver = autosave();
    const std::optional<AutosaveDraft>& saved = saver.savedDraft();
    if (_titleField->text() != _title || saver.pendingDraft() || !saved || saved->title != _title)
        return;
    // While the field has the keyboard it waits for the user to leave it, unless the page's own
    // title was just refused as stale: that text is gone, and the keyboard resting in the field is
    // no typing since.
    const bool refused = titleRefusedAsStale(shown->id);
    if (QWidget* editor = _titleField->input()->editor(); editor && editor->hasFocus() && !refused)
        return;
    _title = shown->title;
    if (refused)
        _titleField->setText(_title);
    else
        _titleField->showTitle(shown->id, _title);
    // The stored title is the page's baseline now: it is not sent back as an edit of the user's.
    saver.markSaved({saved->id, saved->content, _title});
    scheduleAutosave();
}

bool TaskEditor::titleRefusedAsStale(const QString& taskId) const
{
    const TaskState& held = _state.read(taskProvider).state();
    const auto failure = held.taskSyncFailures.constFind(taskId);
    if (failure == held.taskSyncFailures.constEnd() || failure->kind != TaskSyncFailureKind::update
        || failure->message != QString::fromUtf8(task_write_messages::conflict))
        return false;
    const TaskPatchValue* title = failure->fields.find(QStringLiteral("title"));
    const Json* text = title ? std::get_if<Json>(title) : nullptr;
    return text && text->is_string() && QString::fromStdString(text->get<std::string>()) == _title;
}

void TaskEditor::scheduleAutosave()
{
    const QString target = _syncedDraftId ? taskDraftTarget(*_syncedDraftId) : _config.taskId;
    autosave().update(target, _body, _title, _syncedTaskId == _config.taskId);
}

void TaskEditor::keepUnsavedText()
{
    // A draft's text is kept by the drafts; only the task's own text is journaled here.
    if (_syncedDraftId)
        return;
    EntityAutosaveController& saver = autosave();
    const std::optional<AutosaveDraft>& saved = saver.savedDraft();
    const std::optional<AutosaveDraft>& latest = saver.latestDraft();
    if (!saved || !latest || saved->id != _config.taskId || latest->id != _config.taskId)
        return;
    const AutosaveChanges changes{latest->content != saved->content, latest->title != saved->title};
    _state.read(taskProvider)
        .offlineWrites()
        .keepUnsavedText(_config.taskId, taskCommitChanges(*latest, changes, _bodyColumn, _leadImage));
}

void TaskEditor::updateField(const TaskPatchMap& changes)
{
    TaskNotifier& store = _state.read(taskProvider);
    if (!_syncedDraftId || !_config.drafts.edit) {
        spawn(store.edits()
                  .updateTask(_config.taskId, changes, std::nullopt, TaskWriteMessages::defaults(), true)
                  .then([](bool) {}),
              "save a task field");
        return;
    }
    const TaskFieldSplit split = splitTaskFieldChanges(changes);
    if (!split.draft.empty())
        spawn(_config.drafts.edit(*_syncedDraftId, split.draft).then([](bool) {}), "save a task field to its draft");
    if (!split.task.isEmpty())
        spawn(store.edits()
                  .updateTask(_config.taskId, split.task, std::nullopt, TaskWriteMessages::defaults(), true)
                  .then([](bool) {}),
              "save a task field");
}

QCoro::Task<void> TaskEditor::flushBody(bool saveNow)
{
    // The web editor tells edits a moment late: its page's text counts first.
    if (_d->webBody && _d->bodyController && _d->bodyController->isReady()) {
        QPointer<TaskEditor> self(this);
        QCoro::Task<std::optional<QString>> flushing = _d->bodyController->flush();
        const std::optional<QString> latest = co_await std::move(flushing);
        if (!self)
            co_return;
        if (latest && *latest != _body) {
            _body = *latest;
            scheduleAutosave();
            keepUnsavedText();
        }
    }
    // The plain body field tells every edit at once, so its text is already the page's body.
    if (_description && _description->body() != _body) {
        _body = _description->body();
        scheduleAutosave();
        keepUnsavedText();
    }
    EntityAutosaveController* autosave = _autosave;
    if (!autosave)
        co_return;
    if (saveNow)
        co_await autosave->saveNow();
    else
        co_await autosave->flush();
}

void TaskEditor::onHistoryRestored(const QString& taskId, const Task& restored)
{
    if (taskId != _config.taskId)
        return;
    _syncedTaskId.reset();
    _syncedDraftId.reset();
    syncFrom(restored, std::nullopt);
    autosave().markSaved({taskId, _body, _title});
    _state.read(taskProvider).offlineWrites().keepUnsavedText(taskId, {});
    refresh();
}

void TaskEditor::back()
{
    QPointer<TaskEditor> self(this);
    auto done = std::make_shared<bool>(false);
    auto leave = [self, done] {
        if (*done || !self)
            return;
        *done = true;
        if (self->_config.onClose)
            self->_config.onClose();
        else if (self->_config.onLeave)
            self->_config.onLeave();
        else if (self->_config.onBackFallback)
            self->_config.onBackFallback();
    };
    // At most a second for the body to be sent; leaving does not wait longer.
    auto timeout = std::make_shared<TimerHandle>(_d->scheduler.singleShot(kBackFlushMs, leave));
    auto run = [](QCoro::Task<void> flush, std::function<void()> then, std::shared_ptr<TimerHandle> timer)
        -> QCoro::Task<void> {
        co_await std::move(flush);
        timer->cancel();
        then();
    };
    spawn(run(flushBody(false), leave, timeout), "flush the task page before leaving");
}

void TaskEditor::setHistoryOpen(bool open)
{
    _historyOpen = open;
    if (!open)
        _previewEntry.reset();
    refresh();
}

void TaskEditor::setPreviewEntry(std::optional<HistoryEntry> entry)
{
    _previewEntry = std::move(entry);
    refresh();
}

bool TaskEditor::historyDocked() const
{
    const double windowWidth = window() ? window()->width() : width();
    const double side = _state.read(paneWidthProvider).widthFor(PaneWidth::sidePanel(), windowWidth, false);
    return width() >= side + 520;
}

TaskHistoryPanel* TaskEditor::historyPanel() const
{
    return _d->history;
}

TaskVersionPreview* TaskEditor::versionPreview() const
{
    return _d->preview;
}

TaskVersionPreviewBar* TaskEditor::versionPreviewBar() const
{
    return _d->previewBar;
}

void TaskEditor::placeHistory()
{
    if (!_historyOpen || !taskFromState()) {
        if (_d->historyPane)
            _d->historyPane->deleteLater();
        else if (_d->history)
            _d->history->deleteLater();
        _d->historyPane.clear();
        _d->history.clear();
        _d->main->show();
        return;
    }
    const QString key = taskEntityKey(_config.taskId);
    if (!_d->history) {
        QPointer<TaskEditor> self(this);
        TaskHistoryPanelConfig config;
        config.entityKey = key;
        config.onClose = [self] {
            if (self)
                self->setHistoryOpen(false);
        };
        config.onPreview = [self](const HistoryEntry& entry) {
            if (self)
                self->setPreviewEntry(entry);
        };
        config.onRestored = [self] {
            if (self)
                self->onVersionRestored();
        };
        config.confirm = _config.confirmRestore;
        config.calls = _config.historyCalls;
        _d->history = new TaskHistoryPanel(_state, std::move(config), _d->stage);
    } else {
        _d->history->setEntityKey(key);
    }
    const bool docked = historyDocked();
    _d->history->setDocked(docked);
    PaneWidthNotifier& widths = _state.read(paneWidthProvider);
    if (docked) {
        if (!_d->historyPane) {
            _d->historyPane = new ResizablePane(_d->history, PaneWidth::sidePanel(), &widths, true, _d->stage);
            _d->historyPane->setObjectName(QStringLiteral("task-history-pane"));
            _d->stageRow->addWidget(_d->historyPane);
        }
        const double windowWidth = window() ? window()->width() : width();
        _d->historyPane->setFixedWidth(int(widths.widthFor(PaneWidth::sidePanel(), windowWidth, true)));
        _d->historyPane->show();
        _d->history->show();
        _d->main->show();
        return;
    }
    // Too narrow to stand beside the page: the panel takes its area.
    if (_d->historyPane) {
        _d->stageRow->removeWidget(_d->historyPane);
        _d->history->setParent(_d->stage);
        _d->historyPane->deleteLater();
        _d->historyPane.clear();
    }
    if (_d->stageRow->indexOf(_d->history) < 0)
        _d->stageRow->addWidget(_d->history, 1);
    _d->history->show();
    _d->main->hide();
}

void TaskEditor::placePreview()
{
    const QString shownId = _d->preview ? _d->preview->property("entryId").toString() : QString();
    if (!_previewEntry || shownId != _previewEntry->id) {
        if (_d->previewBar)
            _d->previewBar->deleteLater();
        if (_d->preview)
            _d->preview->deleteLater();
        _d->previewBar.clear();
        _d->preview.clear();
    }
    if (!_previewEntry) {
        _scroll->show();
        return;
    }
    if (!_d->preview) {
        // Each version gets a view of its own.
        _d->previewBar = new TaskVersionPreviewBar(_previewEntry->versionNumber, _d->main);
        connect(_d->previewBar, &TaskVersionPreviewBar::exitRequested, this, [this] { setPreviewEntry(std::nullopt); });
        _d->preview = new TaskVersionPreview(*_previewEntry, _d->main);
        _d->preview->setObjectName(QStringLiteral("task-preview-") + _previewEntry->id);
        _d->preview->setProperty("entryId", _previewEntry->id);
        _d->mainColumn->insertWidget(0, _d->previewBar);
        _d->mainColumn->insertWidget(1, _d->preview, 1);
    }
    _scroll->hide();
}

void TaskEditor::onVersionRestored()
{
    _previewEntry.reset();
    QPointer<TaskEditor> self(this);
    auto read = [](QPointer<TaskEditor> page, TaskNotifier* store, QString id) -> QCoro::Task<void> {
        const std::optional<Task> found = co_await store->loadTaskDetail(id);
        if (!page || page->_config.taskId != id || !found)
            co_return;
        page->_d->fetched = found;
        page->onHistoryRestored(id, *found);
    };
    spawn(read(self, &_state.read(taskProvider), _config.taskId), "read the restored task");
    refresh();
}

void TaskEditor::addSection(const QString& key)
{
    _addedSections.insert(key);
    refresh();
}

QString TaskEditor::waitingText() const
{
    if (!_d->notFoundBox->isHidden())
        return QStringLiteral("Task not found");
    if (!_waiting->isHidden())
        return _d->slowText->isHidden() ? QString() : _d->slowText->text();
    return QString();
}

AccessTarget TaskEditor::accessTarget(const Task& task) const
{
    AccessTarget target;
    target.resourceType = ResourceType::Task;
    target.resourceId = task->id;
    target.title = _title.isEmpty() ? QStringLiteral("Untitled task") : _title;
    target.teamId = task->teamId;
    if (task->subTeamId)
        target.suggestedIds = {*task->subTeamId};
    return target;
}

void TaskEditor::rebuildHeader(const Task& task)
{
    const bool desktop = isDesktopWidth(window() ? window()->width() : width());
    TaskHeaderFacts facts;
    facts.windowWidth = window() ? window()->width() : width();
    facts.inItem = LinkedColumnItemControls::maybeOf(this).has_value();
    facts.canEdit = _state.read(currentUserCanEditTaskProvider(task)).state();
    // A mirrored task may refuse the trash here when its tracker owns deletion.
    facts.canTrash = taskMirrorAccess(_state, task, false).canTrash();
    facts.deleted = task->deletedAt.has_value();
    // "Create quest" is a root template's own action.
    facts.offersCreateQuest = task->isTemplate && task->parentLinks.isEmpty() && task->parentLinkIds.isEmpty();
    facts.previewing = _previewEntry.has_value();

    TaskEditorHeaderInputs inputs;
    inputs.plan = taskHeaderPlan(facts);
    inputs.title = _title;
    if (_previewEntry) {
        const QString earlier = _previewEntry->snapshotTitle().value_or(QString());
        inputs.previewTitle = earlier.isEmpty() ? QStringLiteral("Untitled") : earlier;
    }
    const TaskState& s = _state.read(taskProvider).state();
    inputs.saveState = mergeSaveStates(_saveState, s.taskSaveStatuses.value(task->id, SaveState::idle()));
    const auto failure = s.taskSyncFailures.find(task->id);
    inputs.retryable = failure != s.taskSyncFailures.end() && failure->kind != TaskSyncFailureKind::failed;
    inputs.retrying = _retryingSave && s.taskSaveStatuses.value(task->id).status == SaveStatus::saving;
    inputs.historyOpen = _historyOpen;
    inputs.creatingQuest = _creatingQuest;
    inputs.enriching = _state.read(taskSuggestionsProvider).state().enriching.contains(task->id);
    inputs.hasBack = _config.onClose || _config.onLeave || !desktop;
    if (s.isOnServer(task->id) && !task->deletedAt) {
        if (!_d->shareChip) {
            QPointer<TaskEditor> self(this);
            _d->shareChip = new ShareChip(
                _state, accessTarget(task),
                [self] {
                    if (self && self->_config.showAccess && self->_config.showAccess())
                        return;
                    const std::optional<Task> shown = self ? self->taskFromState() : std::nullopt;
                    if (shown)
                        spawn(showAccessSheet(self, self->_state, self->accessTarget(*shown)), "show the task's access");
                },
                {});
        }
        inputs.shareChip = _d->shareChip;
    }
    const bool templateRoot = task->isTemplate && task->parentLinks.isEmpty() && task->parentLinkIds.isEmpty();
    if (!templateRoot && _state.read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)).state().available) {
        if (!_d->followButton) {
            _d->followButton = new TaskFollowButton;
            _d->followBinding = new TaskFollowBinding(_state, _d->followButton, task);
            _d->followBinding->setParent(_d->followButton);
        } else {
            _d->followBinding->setTask(task);
        }
        inputs.followButton = _d->followButton;
    }
    if (_config.showBreadcrumb)
        inputs.breadcrumb = QStringLiteral("Tasks /");
    if (facts.previewing) {
        // A header over a shown version leaves these out: they wait on the page, not in the header
        // about to be dropped, so the next header takes them back.
        for (QWidget* kept : {inputs.shareChip, inputs.followButton})
            if (kept) {
                kept->hide();
                kept->setParent(this);
            }
        inputs.shareChip = nullptr;
        inputs.followButton = nullptr;
    }

    if (_config.headerExtras && !facts.inItem)
        inputs.extras = _config.headerExtras();
    // Made where it stands, so the controls it takes over are laid out with it.
    QWidget* home = _d->headerHome && _d->headerHome->layout() ? _d->headerHome.data() : this;
    auto* header = new TaskEditorHeader(std::move(inputs), home);
    connect(header, &TaskEditorHeader::backRequested, this, [this] { back(); });
    connect(header, &TaskEditorHeader::historyToggled, this, [this] { setHistoryOpen(!_historyOpen); });
    connect(header, &TaskEditorHeader::createQuestRequested, this, [this] { createQuest(); });
    connect(header, &TaskEditorHeader::enrichRequested, this, [this] { enrich(); });
    connect(header, &TaskEditorHeader::addBlockerRequested, this, [this] {
        _blockerEntryOpen = true;
        if (_d->blockers)
            _d->blockers->setAdding(true);
    });
    connect(header, &TaskEditorHeader::retryRequested, this, [this] {
        _retryingSave = true;
        _state.read(taskProvider).edits().retrySyncFailure(_config.taskId);
        spawn(autosave().retry(), "retry the task page's save");
        refresh();
    });
    connect(header, &TaskEditorHeader::deleteRequested, this, [this] {
        const QString id = _config.taskId;
        TaskNotifier* store = &_state.read(taskProvider);
        if (_config.onClose)
            _config.onClose();
        else if (_config.onLeave)
            _config.onLeave();
        else if (_config.onBackFallback)
            _config.onBackFallback();
        spawn(store->trash().deleteTask(id).then([](bool) {}), "delete the open task");
    });
    connect(header, &TaskEditorHeader::restoreRequested, this, [this] {
        QPointer<TaskEditor> self(this);
        auto run = [](QPointer<TaskEditor> page, TaskNotifier* store, QString id) -> QCoro::Task<void> {
            const bool restored = co_await store->trash().restoreTask(id);
            if (!restored || !page)
                co_return;
            if (page->_config.onClose)
                page->_config.onClose();
            else if (page->_config.onLeave)
                page->_config.onLeave();
            else if (page->_config.onBackFallback)
                page->_config.onBackFallback();
        };
        spawn(run(self, &_state.read(taskProvider), _config.taskId), "restore the open task");
    });
    placeHeader(header);
}

void TaskEditor::placeHeader(TaskEditorHeader* header)
{
    // The old header may hold the control whose press led here: it goes after this turn.
    if (_header) {
        _header->hide();
        _header->deleteLater();
    }
    QLayout* home = _d->headerHome ? _d->headerHome->layout() : nullptr;
    if (home) {
        home->addWidget(header);
        header->show();
    } else {
        auto* outer = static_cast<QVBoxLayout*>(layout());
        const int at = _header ? outer->indexOf(_header) : -1;
        if (at >= 0)
            outer->insertWidget(at, header);
        else
            outer->insertWidget(0, header);
    }
    _header = header;
}

void TaskEditor::setHeaderHome(QWidget* home)
{
    _d->headerHome = home;
    if (home && !home->layout()) {
        auto* row = new QVBoxLayout(home);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
    }
    refreshHeader();
}

void TaskEditor::refreshHeader()
{
    if (const std::optional<Task> task = taskFromState())
        rebuildHeader(*task);
}

void TaskEditor::setDockedColumn(std::optional<TaskEditorColumn> column)
{
    const bool wasDocked = linkedDocked();
    _d->column = std::move(column);
    if (!linkedDocked() && _d->dockScroll) {
        _d->dockScroll->hide();
        _d->dockScroll->deleteLater();
        _d->dockScroll.clear();
    }
    if (wasDocked != linkedDocked())
        refresh();
}

bool TaskEditor::linkedDocked() const
{
    return _d->column && _d->column->home && _d->column->open;
}

QScrollArea* TaskEditor::dockedList() const
{
    return linkedDocked() ? _d->dockScroll.data() : nullptr;
}

bool TaskEditor::openInColumn(const LinkedColumnItem& item)
{
    if (!linkedDocked())
        return false;
    _d->column->open(item);
    return true;
}

void TaskEditor::openRoom(const ChatRoom& room)
{
    // A thread only this device knows until its first reply has no page to show in the column.
    const bool localThread = room.isPending && room.parentRoomId.has_value();
    if (!localThread && openInColumn(LinkedColumnItem::ofRoom(room)))
        return;
    QPointer<RouterView> router = routerAbove();
    spawn(openChatRoom(router, _state, room.id), "opening a task's conversation");
}

void TaskEditor::rebuildBody(const Task& shown, bool editable)
{
    if (_titleField)
        return;
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The old task's sections may stand outside the column's layout (in the docked list).
    if (_linked) {
        _linked->hide();
        _linked->deleteLater();
    }
    _linked = nullptr;
    _linkedSignature.clear();
    _d->propertiesRow = {};
    const double windowWidth = window() ? window()->width() : width();
    _column->setContentsMargins(0, 0, 0, taskEditorBottomClearance(windowWidth, 0, floatingComposerClearance(int(windowWidth))));

    const TaskMirrorAccess mirror = taskMirrorAccess(_state, shown, false);
    if (QWidget* source = sourceBar(shown, editable, mirror))
        _column->addWidget(new TaskContentColumn(source, QMargins(0, 16, 0, 0), _d->body));
    _titleField = new EntityTitleField(shown->id, _title, QStringLiteral("Untitled task"),
                                       editable && mirror.canChange(MirroredTaskField::title),
                                       &pendingTitleFocus(_state));
    connect(_titleField, &EntityTitleField::textEdited, this, [this](const QString& text) {
        _title = text;
        if (!_syncedDraftId)
            _state.read(taskProvider).edits().setTaskTitleLocal(_config.taskId, text);
        scheduleAutosave();
        keepUnsavedText();
        // Without a draft the store's change redraws the header; a draft's title changes nothing there.
        if (_syncedDraftId)
            if (const std::optional<Task> task = taskFromState())
                rebuildHeader(*task);
    });
    _column->addWidget(new TaskContentColumn(_titleField, QMargins(isDesktopWidth(windowWidth) ? 4 : 0, 24, 0, 0),
                                             _d->body));
    if (taskBodyPlan(bodyFacts(shown, false)).main.contains(TaskBodyItem::blockers)) {
        TaskBlockersSection::Config blockers;
        blockers.taskId = shown->id;
        blockers.canEdit = editable;
        blockers.adding = _blockerEntryOpen;
        blockers.onAdding = [this](bool adding) { _blockerEntryOpen = adding; };
        blockers.openTask = [this](const QString& taskId) {
            if (!openInColumn(LinkedColumnItem::task(taskId)))
                openTask(taskId);
        };
        _d->blockers = new TaskBlockersSection(_state, std::move(blockers), _d->body);
        _column->addWidget(new TaskContentColumn(_d->blockers, QMargins(0, 0, 0, 0), _d->body));
    }
    if (taskBodyPlan(bodyFacts(shown, false)).main.contains(TaskBodyItem::overview))
        _column->addWidget(new TaskContentColumn(new TaskOverviewSection(_state, shown->id, editable, _d->body),
                                                 QMargins(0, 0, 0, 0), _d->body));

    const QString intro =
        _bodyColumn == QLatin1String("quest_document") ? extractFirstImage(shown->description).bodyText : QString();
    const bool bodyEditable = editable && mirror.canChange(MirroredTaskField::description);
    _descriptionSource = _syncedDraftId.value_or(QStringLiteral("live"));
    // Asked without opening the engine: the body's editor starts it when clicked into.
    if (webEditorMaySupport(windowWebEditors(_state))) {
        addWebBody(shown, bodyEditable, intro);
    } else {
        _description = new TaskDescriptionField(shown->id, _body, bodyEditable, intro);
        _description->setObjectName(QStringLiteral("task-body-source-") + _descriptionSource);
        connect(_description, &TaskDescriptionField::changed, this, [this](const QString& text) {
            if (text == _body)
                return;
            _body = text;
            scheduleAutosave();
            keepUnsavedText();
        });
        if (!intro.isEmpty())
            _description->setIntroLinkCards(introLinkCards());
        _column->addWidget(new TaskContentColumn(_description, QMargins(0, 8, 0, 12), _d->body));
    }

    _d->propertiesRow = makeTaskPropertiesRow(_state, propertiesContext(shown), _d->body);
    if (_d->propertiesRow.widget)
        _column->addWidget(new TaskContentColumn(_d->propertiesRow.widget, QMargins(0, 0, 0, 16), _d->body));
    if (taskBodyPlan(bodyFacts(shown, false)).main.contains(TaskBodyItem::stageActivity))
        _column->addWidget(new TaskStageActivity(_state, shown->id, shown->teamId, editable,
                                                 TaskStageActivityPart::stages, _d->body));
    _d->linkedHome = new QVBoxLayout;
    _d->linkedHome->setContentsMargins(0, 0, 0, 0);
    _d->linkedHome->setSpacing(0);
    _column->addLayout(_d->linkedHome);
    _column->addStretch(1);
}

void TaskEditor::addWebBody(const Task& shown, bool editable, const QString& intro)
{
    if (!intro.isEmpty()) {
        _column->addWidget(new TaskContentColumn(new EditorMarkdownPlaceholder(intro, false, {}, false),
                                                 QMargins(0, 8, 0, 0), _d->body));
        InternalLinkCards* cards = introLinkCards();
        cards->setText(intro);
        _column->addWidget(new TaskContentColumn(cards, QMargins(0, 0, 0, 0), _d->body));
    }
    if (!_d->bodyController)
        _d->bodyController = new WebEditorController(this);
    WebEditorConfig config;
    config.controller = _d->bodyController;
    config.mode = EditorMode::task;
    config.entityId = shown->id;
    config.initialMarkdown = _body;
    config.latestMarkdown = [this] { return std::optional<QString>(_body); };
    config.editable = editable;
    config.features.mentions = true;
    config.placeholder = QStringLiteral("Add a description");
    // Most tasks are opened to be read: the engine starts when the body is clicked into.
    config.startOnActivation = true;
    config.autoHeight = true;
    config.minHeight = 72;
    config.padding = QMargins(24, 16, 24, 16);
    config.onChanged = [this](const QString& text) {
        if (text == _body)
            return;
        _body = text;
        scheduleAutosave();
        keepUnsavedText();
    };
    config.onSaveNow = [this] { spawn(flushBody(true), "save the task body now"); };
    auto* view = new WebEditorView(std::move(config), WebEditorServices::forWindow(_state));
    view->setObjectName(QStringLiteral("task-body-source-") + _descriptionSource);
    _d->webBody = view;
    _column->addWidget(new TaskContentColumn(view, QMargins(0, 8, 0, 12), _d->body));
}

QWidget* TaskEditor::sourceBar(const Task& shown, bool canEdit, const TaskMirrorAccess& mirror)
{
    if (!shown->source)
        return nullptr;
    const TaskSource& source = *shown->source;
    const QString product = sourceProductName(source.vendor);
    QList<QWidget*> trailing;
    if (source.offersConnect(canEdit, mirror.isConnected)) {
        auto* connectButton = new AppButton(QStringLiteral("Connect ") + product);
        connectButton->setObjectName(QStringLiteral("task-mirror-connect"));
        connectButton->setVariant(AppButtonVariant::secondary);
        connectButton->setSize(AppButtonSize::sm);
        const QString route = connectorRoute(source.vendor);
        connect(connectButton, &AppInteraction::tapped, this, [this, route] {
            if (RouterView* router = routerAbove())
                router->push(route);
            else
                go(route);
        });
        trailing.append(connectButton);
    }
    auto* bar = new SourceLabel(source.vendor, source.reference.value_or(QString()), source.url.value_or(QString()),
                                SourceLabelVariant::bar,
                                source.noteFor(shown->questTeam, product, canEdit, mirror.isConnected), trailing);
    bar->setObjectName(QStringLiteral("task-source-label"));
    return bar;
}

TaskPropertiesRowContext TaskEditor::propertiesContext(const Task& shown)
{
    TaskPropertiesRowContext context;
    context.task = shown;
    context.lens = lensConfig(shown->isTemplate ? TaskLens::templates : TaskLens::tasks);
    context.gamificationAvailable = _state.read(isGamificationAvailableProvider).state();
    const std::optional<Task> own = taskFromState();
    context.editable = !_syncedDraftId && own && _state.read(currentUserCanEditTaskProvider(*own)).state();
    context.openingDiscussion = _openingDiscussion;
    QPointer<TaskEditor> self(this);
    context.updateField = [self](const TaskPatchMap& changes) {
        if (self)
            self->updateField(changes);
    };
    context.openDiscussion = [self] {
        if (self)
            self->openDiscussion();
    };
    context.reload = [self] {
        if (self)
            self->reload();
    };
    return context;
}

TaskBodyFacts TaskEditor::bodyFacts(const Task& shown, bool holdsChild) const
{
    const TaskState& s = _state.read(taskProvider).state();
    const TaskLensConfig& lens = lensConfig(shown->isTemplate ? TaskLens::templates : TaskLens::tasks);
    TaskBodyFacts facts;
    facts.isTemplate = shown->isTemplate;
    facts.onServer = s.isOnServer(shown->id);
    facts.mirrored = shown->source.has_value();
    facts.blockersAvailable = !shown->isTemplate
                              && _state.read(featurePolicyDecisionProvider(AppFeature::taskBlockers)).state().available;
    facts.gamificationAvailable = _state.read(isGamificationAvailableProvider).state();
    facts.lensHidesTime = lens.hiddenControls.contains(TaskEditorControl::timeTracking);
    facts.lensHidesAssignees = lens.hiddenControls.contains(TaskEditorControl::assignees);
    facts.lensAlwaysShowsSubtasks = lens.sections.contains(TaskLensSection::subtasks);
    facts.hasParentLinks = !shown->parentLinks.isEmpty() || !shown->parentLinkIds.isEmpty();
    facts.subtaskCount = shown->subtaskCount.value_or(0);
    facts.storeHoldsChild = holdsChild;
    facts.keyResultsBlank = _keyResults.trimmed().isEmpty();
    facts.descriptionHasImage = extractFirstImage(shown->description).imageUrl.has_value();
    facts.revealed = QStringList(_addedSections.cbegin(), _addedSections.cend());
    return facts;
}

void TaskEditor::enrich()
{
    QPointer<TaskEditor> self(this);
    auto run = [](QPointer<TaskEditor> page, QPointer<TaskSuggestionsNotifier> store, QString taskId) -> QCoro::Task<void> {
        if (!store)
            co_return;
        bool found = true;
        try {
            found = co_await store->enrich(taskId);
        } catch (...) {
            logCaughtFailure(taskEditorLog(), "enriching a task");
            found = false;
        }
        if (page && !found)
            page->showSnack(QStringLiteral("Nothing to suggest for this quest"));
    };
    spawn(run(self, QPointer<TaskSuggestionsNotifier>(&_state.read(taskSuggestionsProvider)), _config.taskId),
          "enrich the open task");
}

bool TaskEditor::holdsChild(const QString& taskId) const
{
    if (!_state.read(taskSuggestionsProvider).state().forTask(taskId).isEmpty())
        return true; // suggestions stand in the subtasks section
    const TaskState& s = _state.read(taskProvider).state();
    for (const Task& child : s.subtasksByParent.value(taskId))
        if (!child->deletedAt)
            return true;
    for (const Task& task : s.tasks)
        if (task->parentLinkIds.contains(taskId) && !task->deletedAt)
            return true;
    return false;
}

namespace {

bool taskStandsInRelease(StateContainer& state, const QString& taskId)
{
    for (const SubjectStage& place : state.read(stagesProvider).state().taskStages.value(taskId))
        if (place.group.key == QLatin1String("release"))
            return true;
    return false;
}

} // namespace

void TaskEditor::rebuildLinked(const Task& shown, bool canEdit)
{
    if (!_d->linkedHome)
        return;
    const TaskBodyPlan plan = taskBodyPlan(bodyFacts(shown, holdsChild(shown->id)));
    const TaskBodyParts image = extractFirstImage(shown->description);
    // Rebuilt only when what the sections show changes, so typing in one keeps its focus.
    QString signature = QString::number(canEdit) + QLatin1Char('|') + plan.hidden.join(QLatin1Char(','));
    for (TaskLinkedSection section : plan.linked)
        signature += QLatin1Char('|') + QString::number(int(section));
    // The sections follow their own holders; the page makes them again only for another task or plan.
    signature += QLatin1Char('|') + shown->id + QLatin1Char('|') + QString::number(shown->isTemplate);
    signature += QLatin1Char('|') + image.imageUrl.value_or(QString()) + QLatin1Char(':') + image.imageAlt;
    signature += taskStandsInRelease(_state, shown->id) ? QStringLiteral("|release") : QString();
    const bool docked = linkedDocked();
    signature += docked ? QStringLiteral("|docked") : QString();
    if (_linked && signature == _linkedSignature) {
        // Values from elsewhere reach the editors in place (a field being typed in keeps its text).
        for (TaskRewardEffectsEditor* effects : _linked->findChildren<TaskRewardEffectsEditor*>())
            effects->setEffects(shown->rewardEffects);
        for (TaskRewardConfigEditor* config : _linked->findChildren<TaskRewardConfigEditor*>())
            config->setConfig(shown->rewardConfig);
        for (TaskThreadsSection* threads : _linked->findChildren<TaskThreadsSection*>())
            threads->setOpening(_openingDiscussion);
        // The time section keeps its open forms; only its title and tracked figure move.
        for (QWidget* found : _linked->findChildren<QWidget*>(QStringLiteral("taskTimeSection"))) {
            if (auto* time = dynamic_cast<TaskTimeSection*>(found)) {
                TaskTimeSection::Inputs inputs = time->inputs();
                inputs.taskTitle = shown->title;
                inputs.trackedMinutes = shown->trackedMinutes;
                inputs.teamId = shown->teamId;
                time->setInputs(std::move(inputs));
            }
        }
        return;
    }
    _linkedSignature = signature;
    if (_linked) {
        _linked->hide();
        _linked->deleteLater();
    }
    _linked = new QWidget(_d->body);
    _linked->setObjectName(QStringLiteral("task-linked-sections"));
    auto* column = new QVBoxLayout(_linked);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _linkedSections.clear();
    QList<QWidget*> items;
    for (TaskLinkedSection section : plan.linked) {
        QWidget* view = linkedSection(section, shown, plan, image, canEdit);
        if (!view)
            continue;
        _linkedSections.append(section);
        items.append(view);
    }
    // A divider between every two sections, and above them while they follow the body.
    for (QWidget* item : items) {
        if (!docked || item != items.first())
            column->addWidget(new AppSectionDivider(_linked));
        column->addWidget(item);
    }
    if (!docked) {
        _d->linkedHome->addWidget(_linked);
        return;
    }
    // Docked: a list of their own in the linked column, marked narrow, ending clear of the composer.
    if (!_d->dockScroll) {
        auto* scroll = new QScrollArea(_d->column->home);
        scroll->setObjectName(QStringLiteral("task-linked-list"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->setSpacing(0);
        scroll->setWidget(content);
        if (QLayout* home = _d->column->home->layout())
            home->addWidget(scroll);
        _d->dockScroll = scroll;
        _d->dockColumn = rows;
    }
    const double windowWidth = window() ? window()->width() : width();
    _d->dockColumn->setContentsMargins(
        0, 0, 0, taskEditorBottomClearance(windowWidth, 0, floatingComposerClearance(int(windowWidth))));
    while (QLayoutItem* old = _d->dockColumn->takeAt(0)) {
        if (QWidget* shown = old->widget()) {
            shown->hide();
            shown->deleteLater();
        }
        delete old;
    }
    auto* narrow = new TaskNarrowColumn(_linked);
    _d->dockColumn->addWidget(narrow);
    _d->dockColumn->addStretch(1);
    _d->dockScroll->show();
}

void TaskEditor::loadScreenshot(TaskScreenshotSection* view)
{
    const QString url = view->url();
    // The address comes from the task's body: only a public web address is fetched.
    if (!taskScreenshotAddressAllowed(url)) {
        view->setLoadFailed();
        return;
    }
    if (url == _d->screenshotUrl && !_d->screenshot.isNull()) {
        view->setImage(_d->screenshot);
        return;
    }
    TaskScreenshotImages images = _config.screenshotImages ? _config.screenshotImages : taskScreenshotWebImages();
    const int decodeWidth = 2 * std::max(480, width());
    spawn([](QPointer<TaskEditor> self, QPointer<TaskScreenshotSection> shown, TaskScreenshotImages fetch,
             QString address, int decode) -> QCoro::Task<void> {
        QImage image;
        try {
            QCoro::Task<QImage> fetching = fetch(address, decode);
            image = co_await std::move(fetching);
        } catch (const std::exception&) {
            image = QImage();
        }
        if (self && !image.isNull()) {
            self->_d->screenshotUrl = address;
            self->_d->screenshot = image;
        }
        if (!shown)
            co_return;
        if (image.isNull())
            shown->setLoadFailed();
        else
            shown->setImage(image);
    }(QPointer<TaskEditor>(this), QPointer<TaskScreenshotSection>(view), std::move(images), url, decodeWidth),
          "loading a task's screenshot");
}

QWidget* TaskEditor::linkedSection(TaskLinkedSection section, const Task& shown, const TaskBodyPlan& plan,
                                   const TaskBodyParts& image, bool canEdit)
{
    switch (section) {
    case TaskLinkedSection::subtasks: {
        QList<QWidget*> footer;
        if (QWidget* relations = makeTaskRelationsStrip(_state, propertiesContext(shown), _d->body))
            footer.append(relations);
        if (plan.subtasksFollowsStrip) {
            QStringList parents = shown->parentLinkIds;
            if (QWidget* follows = buildProcessFollowsStrip(
                    _state, ProcessWork::forTask(shown->id, parents), shown->teamId, canEdit, nullptr))
                footer.append(follows);
        }
        QPointer<TaskEditor> self(this);
        const bool expandRows = shown->isTemplate; // the templates lens opens the steps
        return makeBoundSubtasksSection(_state, shown, canEdit, expandRows, footer, [self](const Task& subtask) {
            if (self && !self->openInColumn(LinkedColumnItem::task(subtask->id)))
                self->openTask(subtask->id);
        });
    }
    case TaskLinkedSection::terminals: {
        if (!linkedDocked())
            return makeBoundTaskTerminalsSection(_state, shown);
        QPointer<TaskEditor> self(this);
        const QString taskId = shown->id;
        return makeBoundTaskTerminalsSection(_state, shown, [self, taskId](const QString& executionId) {
            if (self)
                self->openInColumn(LinkedColumnItem::terminal(taskId, executionId));
        });
    }
    case TaskLinkedSection::threads: {
        QPointer<TaskEditor> self(this);
        TaskThreadsActions actions;
        actions.startDiscussion = [self] {
            if (self)
                self->openDiscussion(self->linkedDocked());
        };
        actions.openRoom = [self](const ChatRoom& room) {
            if (self)
                self->openRoom(room);
        };
        return makeBoundThreadsSection(_state, shown, _openingDiscussion, std::move(actions));
    }
    case TaskLinkedSection::team:
        return makeBoundTeamSection(_state, shown, canEdit);
    case TaskLinkedSection::decisions:
        return makeBoundDecisionsSection(_state, shown, canEdit);
    case TaskLinkedSection::documents: {
        QPointer<TaskEditor> self(this);
        TaskDocumentsSection::Inputs inputs;
        inputs.task = shown;
        inputs.editable = canEdit;
        inputs.calls = TaskDocumentsCalls::forWindow(_state);
        inputs.onChange = [self](const QStringList& ids) {
            if (!self)
                return;
            Json list = Json::array();
            for (const QString& id : ids)
                list.push_back(id.toStdString());
            TaskPatchMap changes;
            changes.set(QStringLiteral("attached_document_ids"), list);
            self->updateField(changes);
        };
        inputs.navigate = [self](const QString& location) {
            if (!self)
                return;
            if (RouterView* router = self->routerAbove())
                router->go(location);
        };
        if (linkedDocked())
            inputs.onOpen = [self](const Document& document) {
                if (self)
                    self->openInColumn(
                        LinkedColumnItem::ofDocument(document.id, std::make_shared<const Document>(document)));
            };
        return new TaskDocumentsSection(std::move(inputs));
    }
    case TaskLinkedSection::rewards:
        // No net amount: no section, and no divider for it.
        if (taskNetRewards(shown->inputCosts, shown->outputRewards).isEmpty())
            return nullptr;
        return new TaskRewardsSection(shown->inputCosts, shown->outputRewards);
    case TaskLinkedSection::keyResults: {
        auto* view = new TaskKeyResultsSection(_keyResults, canEdit);
        connect(view, &TaskKeyResultsSection::changed, this, [this](const QString& text) {
            _keyResults = text;
            // Emptying the field keeps the section it is typed in.
            _addedSections.insert(kTaskSectionKeyResults);
        });
        connect(view, &TaskKeyResultsSection::commitRequested, this, [this](const QString& text) {
            const std::optional<Task> task = taskFromState();
            if (!task || text == (*task)->keyResults)
                return;
            TaskPatchMap changes;
            changes.set(QStringLiteral("key_results"), text);
            updateField(changes);
        });
        return view;
    }
    case TaskLinkedSection::screenshot: {
        if (!image.imageUrl)
            return nullptr;
        auto* view = new TaskScreenshotSection(*image.imageUrl, image.imageAlt);
        loadScreenshot(view);
        connect(view, &TaskScreenshotSection::openRequested, this, [this](const QString& url) {
            // The address comes from the task's body: only a public web address is handed on.
            if (!taskScreenshotAddressAllowed(url) || !openExternalLink(url))
                showSnack(QStringLiteral("Could not open the link."));
        });
        return view;
    }
    case TaskLinkedSection::releases:
        // Only a task in the release pipeline has the section (and the divider above it).
        if (!taskStandsInRelease(_state, shown->id))
            return nullptr;
        // Made inside the body: the section shows itself as it builds, and a parentless widget
        // shown is a window of its own.
        return new TaskStageActivity(_state, shown->id, shown->teamId, canEdit, TaskStageActivityPart::release,
                                     _d->body);
    case TaskLinkedSection::addSection: {
        auto* menu = new TaskAddSectionMenu(plan.hidden);
        connect(menu, &TaskAddSectionMenu::sectionChosen, this, [this](const QString& key) {
            addSection(key);
            revealSection(key);
        });
        return new TaskContentColumn(menu, QMargins(0, 16, 0, 16));
    }
    case TaskLinkedSection::rewardEffects: {
        const bool topLevel = shown->parentLinks.isEmpty() && shown->parentLinkIds.isEmpty();
        auto* view = new TaskRewardEffectsEditor(shown->rewardEffects, topLevel, canEdit);
        connect(view, &TaskRewardEffectsEditor::changed, this, [this, view](const QList<RewardEffect>& effects) {
            Json list = Json::array();
            for (const RewardEffect& effect : effects)
                list.push_back(effect.toJson());
            TaskPatchMap changes;
            changes.set(QStringLiteral("reward_effects"), list);
            view->setEffects(effects);
            updateField(changes);
        });
        return view;
    }
    case TaskLinkedSection::rewardConfig: {
        auto* view = new TaskRewardConfigEditor(shown->rewardConfig, canEdit);
        connect(view, &TaskRewardConfigEditor::changed, this, [this, view](const RewardConfig& config) {
            TaskPatchMap changes;
            changes.set(QStringLiteral("reward_config"), rewardConfigToJson(config));
            view->setConfig(config);
            updateField(changes);
        });
        return view;
    }
    case TaskLinkedSection::automations: {
        QPointer<TaskEditor> self(this);
        QPointer<StateContainer> state(&_state);
        return makeBoundAutomationsSection(_state, shown, [self, state](AgentTask run) -> QCoro::Task<void> {
            // The run's conversation; a run without one opens the task's discussion.
            if (!self || !state)
                co_return;
            if (!run.roomId() || run.roomId()->isEmpty()) {
                self->openDiscussion();
                co_return;
            }
            QPointer<RouterView> router = self->routerAbove();
            co_await openChatRoom(router, *state, *run.roomId());
        });
    }
    case TaskLinkedSection::time: {
        TaskTimeSection::Inputs inputs;
        inputs.taskId = shown->id;
        inputs.taskTitle = shown->title;
        inputs.teamId = shown->teamId;
        inputs.trackedMinutes = shown->trackedMinutes;
        inputs.canEdit = canEdit;
        return new TaskTimeSection(_state, std::move(inputs));
    }
    default:
        // The other sections come with their own features.
        return nullptr;
    }
}

void TaskEditor::revealSection(const QString& key)
{
    QPointer<TaskEditor> self(this);
    // After the next frame: the section is made by the redraw the reveal asked for.
    QTimer::singleShot(0, this, [self, key] {
        if (!self)
            return;
        QWidget* target = self->_d->body->findChild<QWidget*>(QStringLiteral("task-section-") + key);
        if (!target)
            return;
        QScrollBar* bar = self->_scroll->verticalScrollBar();
        const int top = target->mapTo(self->_d->body, QPoint(0, 0)).y();
        const int bottom = top + target->height();
        const int viewport = self->_scroll->viewport()->height();
        // Kept visible at the end of the view.
        const int goal = std::clamp(bottom - viewport, bar->minimum(), bar->maximum());
        if (goal <= bar->value() && top >= bar->value())
            return;
        auto* scroll = new QPropertyAnimation(bar, "value", self);
        scroll->setDuration(150);
        scroll->setEasingCurve(QEasingCurve::OutCubic);
        scroll->setEndValue(std::max(goal, std::min(top, bar->maximum())));
        scroll->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QList<TaskLinkedSection> TaskEditor::shownLinkedSections() const
{
    return _linkedSections;
}

void TaskEditor::openTask(const QString& taskId)
{
    go(QStringLiteral("/tasks/") + QString::fromUtf8(QUrl::toPercentEncoding(taskId)));
}

InternalLinkCards* TaskEditor::introLinkCards()
{
    // A card replaces the current location with its target's route.
    QPointer<TaskEditor> self(this);
    return new InternalLinkCards(_state.read(linkPreviewsProvider).previews(), [self](const InternalLinkTarget& target) {
        if (!self)
            return;
        if (const std::optional<QString> route = internalLinkRoute(target))
            self->go(*route);
    });
}

void TaskEditor::go(const QString& location)
{
    if (_config.go) {
        _config.go(location);
        return;
    }
    if (RouterView* router = routerAbove())
        router->go(location);
}

void TaskEditor::showSnack(const QString& text)
{
    if (_config.showSnack) {
        _config.showSnack(text);
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        request.durationMs = 4000;
        host->show(std::move(request));
    }
}

void TaskEditor::reload()
{
    spawn(_state.read(taskProvider).loadTaskDetail(_config.taskId).then([](const std::optional<Task>&) {}),
          "read the open task again");
}

void TaskEditor::openDiscussion(bool inColumn)
{
    if (_openingDiscussion)
        return;
    const std::optional<Task> task = taskFromState();
    if (!task)
        return;
    _openingDiscussion = true;
    refresh();
    QPointer<TaskEditor> self(this);
    auto run = [](QPointer<TaskEditor> page, StateContainer* state, QString taskId, QString roomId,
                  bool inColumn) -> QCoro::Task<void> {
        bool opened = false;
        try {
            if (roomId.isEmpty()) {
                const OpenTaskRoom opener = state->read(openTaskRoomProvider).state();
                roomId = co_await opener(taskId);
                if (page)
                    page->reload();
            }
            if (!roomId.isEmpty() && inColumn && page && page->linkedDocked()) {
                std::optional<ChatRoom> room = state->read(roomByIdProvider(roomId)).state();
                if (!room) {
                    QCoro::Task<std::optional<ChatRoom>> reading = hydrateRoom(*state, roomId);
                    room = co_await std::move(reading);
                }
                if (room && page)
                    opened = page->openInColumn(LinkedColumnItem::ofRoom(*room));
            }
            if (!opened && !roomId.isEmpty()) {
                QPointer<RouterView> router = page ? page->routerAbove() : nullptr;
                co_await openChatRoom(router, *state, roomId);
                opened = true;
            }
        } catch (...) {
            logCaughtFailure(taskEditorLog(), "opening a task's discussion");
        }
        // Only the page's being there counts: the outcome shows even after a switch of task.
        if (!page)
            co_return;
        if (!opened)
            page->showSnack(QStringLiteral("Couldn't open the discussion"));
        page->_openingDiscussion = false;
        page->refresh();
    };
    spawn(run(self, &_state, (*task)->id, (*task)->chatRoomId.value_or(QString()), inColumn),
          "open the task's discussion");
}

void TaskEditor::createQuest()
{
    if (_creatingQuest)
        return;
    _creatingQuest = true;
    refresh();
    QPointer<TaskEditor> self(this);
    auto run = [](QPointer<TaskEditor> page, StateContainer* state, QString templateId) -> QCoro::Task<void> {
        const std::optional<QString> quest = co_await applyTaskTemplateIn(*state, templateId);
        // Only the page's being there counts: the outcome shows even after a switch of task.
        if (!page)
            co_return;
        page->_creatingQuest = false;
        page->refresh();
        if (!quest) {
            page->showSnack(QStringLiteral("Failed to apply template"));
            co_return;
        }
        page->showSnack(QStringLiteral("Quest created from template"));
        page->openTask(*quest);
    };
    spawn(run(self, &_state, _config.taskId), "create a quest from the template");
}

RouterView* TaskEditor::routerAbove() const
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* router = qobject_cast<RouterView*>(up))
            return router;
    return nullptr;
}

void TaskEditor::refresh()
{
    // The page's last edit goes out as it closes, and the store tells of it at once: a page
    // being destroyed draws nothing more.
    if (!_alive.isAlive())
        return;
    if (_previewEntry.has_value() != _d->previewShown) {
        _d->previewShown = _previewEntry.has_value();
        Q_EMIT previewShownChanged(_d->previewShown);
    }
    const std::optional<Task> task = taskFromState();
    if (!task) {
        _waiting->setVisible(!_notFound);
        _d->slowText->setVisible(_slowLoad);
        _d->notFoundBox->setVisible(_notFound);
        _d->stage->hide();
        if (_header)
            _header->hide();
        return;
    }
    _d->slowTimer.cancel();
    _waiting->hide();
    _d->notFoundBox->hide();
    _d->stage->show();
    watchDrafts(*task);
    const std::optional<EntityDraft> draft = activeDraft(*task);
    const Task shown = draft ? taskWithDraft(*task, *draft) : *task;
    followStoredTitle(shown, draft.has_value());
    syncFrom(shown, draft ? std::optional<QString>(draft->id) : std::nullopt);
    rebuildHeader(*task);
    const bool canEdit = _state.read(currentUserCanEditTaskProvider(*task)).state();
    rebuildBody(shown, canEdit);
    rebuildLinked(shown, canEdit);
    if (_d->propertiesRow.update)
        _d->propertiesRow.update(propertiesContext(shown));
    placeHistory();
    placePreview();
}

void TaskEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double windowWidth = window() ? window()->width() : width();
    _column->setContentsMargins(0, 0, 0,
                                taskEditorBottomClearance(windowWidth, 0, floatingComposerClearance(int(windowWidth))));
    if (const std::optional<Task> task = taskFromState()) {
        rebuildHeader(*task);
        placeHistory();
    }
}

} // namespace tolvik

#include "moc_task_editor.cpp"
