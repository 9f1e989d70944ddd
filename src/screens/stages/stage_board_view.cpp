#include "screens/stages/stage_board_view.h"

#include "core/links/internal_links.h"
#include "core/routing/route_table.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/task_filters.h"
#include "models/tasks/list/task_lens.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/stages/group_board_state.h"
#include "providers/stages/stages_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/list/task_view_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/task_view_switcher.h"
#include "screens/kept_writes/kept_waiting_badge.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/routing/router_view.h"
#include "widgets/stages/stage_board.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kStageBoardParentGlyph = 0xE14A; // corner-down-right
constexpr char32_t kStageBoardPickerGlyph = 0xE06D; // chevron-down

QString stageBoardParentTitle(StateContainer& state, const QString& parentId)
{
    const std::optional<Task> parent = state.read(taskProvider).state().taskById(parentId);
    const QString title = parent ? (*parent)->title.trimmed() : QString();
    return title.isEmpty() ? QStringLiteral("A task") : title;
}

QCoro::Task<void> stageBoardMove(QPointer<GroupBoardNotifier> holder, QPointer<StageBoardView> view, Task task,
                                 QString from, QString to, QString stageName,
                                 std::function<void(const QString&)> report)
{
    if (!holder)
        co_return;
    QCoro::Task<bool> moving = holder->move(task->id, from, to);
    const bool moved = co_await std::move(moving);
    if (!moved && view && report) {
        const QString title = task->title.trimmed().isEmpty() ? QStringLiteral("Untitled") : task->title.trimmed();
        report(QStringLiteral("Couldn't move \"") + title + QStringLiteral("\" to ") + stageName
               + QStringLiteral(". It is back where it was."));
    }
}

QCoro::Task<void> stageBoardMore(QPointer<GroupBoardNotifier> holder, QPointer<StageBoardView> view, QString stage,
                                 std::function<void(const QString&)> report)
{
    if (!holder)
        co_return;
    QCoro::Task<bool> loading = holder->loadMore(stage);
    const bool loaded = co_await std::move(loading);
    if (!loaded && view && report)
        report(QStringLiteral("Couldn't load more of this stage."));
}

} // namespace

StageBoardView::StageBoardView(StateContainer& state, QString groupKey, std::optional<QString> parentId,
                               StageBoardViewHooks hooks, QWidget* parent)
    : QWidget(parent), _state(&state), _groupKey(std::move(groupKey)), _parentId(std::move(parentId)),
      _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("stageBoardView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title: the pipeline's name ("Board" until found) and the alpha tag.
    auto* titleView = new QWidget;
    auto* titleRow = new QHBoxLayout(titleView);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    _title = new ThemedLabel(
        QStringLiteral("Board"), [] { return AppleTypography::role(AppleTypography::semibold(), 14).toFont(); },
        [] { return currentTokens().ink(90); }, titleView);
    _title->setObjectName(QStringLiteral("stageBoardView.title"));
    _title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(_title);
    titleRow->addWidget(new AlphaTag(false, titleView));
    titleRow->addStretch(1);

    auto* back = new PanelBackButton(QStringLiteral("Back to tasks"));
    back->setObjectName(QStringLiteral("stage-board-back"));
    connect(back, &AppInteraction::tapped, this, [this] {
        // In the board view "/tasks" opens this board again: back to tasks leaves that view for
        // the list, as its switcher's List does.
        if (_state && _state->read(taskViewModeProvider).state() == TaskViewMode::kanban) {
            pickTaskView(*_state, TaskViewMode::list, pipelineBoardLocation(_groupKey),
                         [this](const QString& location) { goTo(location); });
            return;
        }
        goTo(QStringLiteral("/tasks"));
    });
    _pickerSlot = new QWidget;
    auto* slotRow = new QHBoxLayout(_pickerSlot);
    slotRow->setContentsMargins(0, 0, 0, 0);

    TaskLensHeaderConfig header;
    header.path = QUrl(pipelineBoardLocation(_groupKey)).path(QUrl::FullyEncoded);
    header.title = QStringLiteral("Board");
    header.titleView = titleView;
    header.backButton = back;
    // Stage moves made offline, until they land.
    header.actions = {KeptWaitingBadge::forKind(state, QStringLiteral("stage:")), _pickerSlot};
    if (_hooks.navigate)
        header.navigate = _hooks.navigate;
    column->addWidget(new TaskLensHeader(state, std::move(header), this));

    _pills = new TaskLensPills(state, this);
    if (_hooks.navigate)
        _pills->setNavigate(_hooks.navigate);
    column->addWidget(_pills);

    if (_parentId) {
        _parentRow = new FilterPillRow(this);
        _parentRow->setObjectName(QStringLiteral("stage-board-parent"));
        _parentRow->setSemanticLabel(QStringLiteral("Board narrowed to one task"));
        _parentRow->setHorizontalPadding(16);
        connect(_parentRow, &FilterPillRow::valueChosen, this, [this](const QVariant&) { clearParent(); });
        column->addSpacing(8);
        column->addWidget(_parentRow);
    }

    // Attached first, so the pages it takes are never parentless windows.
    _body = new QStackedLayout;
    column->addLayout(_body, 1);
    _skeleton = new TaskListSkeleton(6);
    _skeleton->setObjectName(QStringLiteral("stage-board-skeleton"));
    _body->addWidget(_skeleton);

    auto* notFound = new AppEmptyState(QStringLiteral("No such board"), AppEmptyStateVariant::list);
    notFound->setObjectName(QStringLiteral("stage-board-not-found"));
    notFound->setMessage(QStringLiteral("This workspace has no stage group with that name."));
    auto* backToTasks = new AppButton(QStringLiteral("Back to tasks"));
    backToTasks->setObjectName(QStringLiteral("stage-board-not-found-back"));
    backToTasks->setVariant(AppButtonVariant::outline);
    backToTasks->setSize(AppButtonSize::md);
    connect(backToTasks, &AppInteraction::tapped, this, [this] { goTo(QStringLiteral("/tasks")); });
    notFound->setAction(backToTasks);
    auto* notFoundScroll = new QScrollArea;
    notFoundScroll->setFrameShape(QFrame::NoFrame);
    notFoundScroll->setWidgetResizable(true);
    notFoundScroll->setWidget(notFound);
    _noSuchPage = notFoundScroll;
    _body->addWidget(_noSuchPage);

    _loadError = new AppEmptyState(QStringLiteral("Couldn't load the pipelines"), AppEmptyStateVariant::list);
    _loadError->setObjectName(QStringLiteral("stage-board-load-error"));
    auto* retry = new AppButton(QStringLiteral("Try again"));
    retry->setObjectName(QStringLiteral("stage-board-retry"));
    retry->setVariant(AppButtonVariant::outline);
    retry->setSize(AppButtonSize::md);
    connect(retry, &AppInteraction::tapped, this, [this] { loadGroups(); });
    _loadError->setAction(retry);
    _body->addWidget(_loadError);

    _notLoaded = makeNotLoadedOfflineState(QStringLiteral("board's stages"));
    _body->addWidget(_notLoaded);

    _boardPage = new QWidget;
    auto* boardColumn = new QVBoxLayout(_boardPage);
    boardColumn->setContentsMargins(0, 0, 0, 0);
    _board = new StageBoard(_boardPage, _hooks.clock);
    boardColumn->addWidget(_board);
    _body->addWidget(_boardPage);

    QPointer<StateContainer> guarded(&state);
    _board->setCanEdit([guarded](const Task& task) {
        return guarded && guarded->read(currentUserCanEditTaskProvider(task)).state();
    });
    connect(_board, &StageBoard::openRequested, this, &StageBoardView::openTaskRequested);
    connect(_board, &StageBoard::moveRequested, this, [this](const Task& task, const QString& from, const QString& to) {
        if (!_holder || !_shown)
            return;
        spawn(stageBoardMove(_holder, this, task, from, to, _shown->stageName(to),
                             [this](const QString& text) { report(text); }),
              "move a stage board card");
    });
    connect(_board, &StageBoard::loadMoreRequested, this, [this](const QString& stage) {
        spawn(stageBoardMore(_holder, this, stage, [this](const QString& text) { report(text); }),
              "load more of a stage board column");
    });
    connect(_board, &StageBoard::retryRequested, this, [this](const QString& stage) {
        if (_holder)
            spawn(_holder->reloadColumn(stage), "read a stage board column again");
    });

    listen(state.read(stagesProvider), this, [this](const StagesState&) { refresh(); });
    listen(state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>& team) {
        const bool changed = team != _team;
        refresh();
        // Another workspace: its pipelines, once this page has been shown.
        if (changed && _everShown)
            loadGroups();
    });
    listen(select(state.read(taskProvider),
                  [](const TaskState& s) { return s.filters.assignee == TaskAssigneeFilter::myIssues; }),
           this, [this](bool) { refresh(); });
    listen(select(state.read(taskProvider), [](const TaskState& s) { return s.tasks; }), this,
           [this](const QList<Task>&) {
               refreshParent();
               refreshBoard();
           });
    listen(state.read(taskViewModeProvider), this, [this](const auto&) { refreshPills(); });
    refresh();
}

StageBoardView::~StageBoardView()
{
    unbindBoard();
}

QString StageBoardView::titleText() const
{
    return _title->text();
}

bool StageBoardView::showsSkeleton() const
{
    return _body->currentWidget() == _skeleton;
}

bool StageBoardView::showsNoSuchBoard() const
{
    return _body->currentWidget() == _noSuchPage;
}

bool StageBoardView::showsLoadError() const
{
    return _body->currentWidget() == _loadError;
}

bool StageBoardView::showsNotLoadedOffline() const
{
    return _body->currentWidget() == _notLoaded;
}

bool StageBoardView::showsBoard() const
{
    return _body->currentWidget() == _boardPage;
}

GroupBoardNotifier* StageBoardView::boardHolder() const
{
    return _holder.data();
}

bool StageBoardView::hasPicker() const
{
    return _picker != nullptr;
}

bool StageBoardView::showsLensPills() const
{
    return !_pills->isHidden();
}

std::optional<QString> StageBoardView::parentPillLabel() const
{
    if (!_parentId || !_state)
        return std::nullopt;
    return stageBoardParentTitle(*_state, *_parentId);
}

void StageBoardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshPills();
    if (_everShown)
        return;
    _everShown = true;
    // After the first frame, and only while still shown.
    QPointer<StageBoardView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->loadGroups();
    });
    if (_shown)
        rememberLater(_shown->key);
}

void StageBoardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshPills();
}

void StageBoardView::loadGroups()
{
    if (!_state)
        return;
    if (const std::optional<QString> team = _state->read(activeWorkspaceTeamIdProvider).state())
        spawn(_state->read(stagesProvider).loadGroups(*team), "load the board's pipelines");
}

void StageBoardView::refresh()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    _team = state.read(activeWorkspaceTeamIdProvider).state();
    const StagesState& stages = state.read(stagesProvider).state();
    const std::optional<QList<StageGroup>> loaded = _team ? stages.groupsOf(*_team) : std::nullopt;
    _taskPipelines = _team ? stages.taskGroupsFor(*_team) : QList<StageGroup>{};
    _mine = state.read(taskProvider).state().filters.assignee == TaskAssigneeFilter::myIssues;

    std::optional<StageGroup> found;
    for (const StageGroup& group : std::as_const(_taskPipelines)) {
        if (group.key == _groupKey) {
            found = group;
            break;
        }
    }
    _shown = found;
    _title->setText(found ? found->name : QStringLiteral("Board"));
    refreshHeader();
    refreshParent();
    if (found) {
        bindBoard(*found, _mine);
        _body->setCurrentWidget(_boardPage);
        refreshBoard();
        if (_everShown)
            rememberLater(found->key);
        return;
    }
    unbindBoard();
    if (!loaded) {
        const QString error = _team ? stages.groupsError.value(*_team) : QString();
        const bool reading = _team && state.read(stagesProvider).isLoading(*_team);
        if (_team && !reading && stages.groupsNotLoadedOffline(*_team)) {
            _body->setCurrentWidget(_notLoaded);
        } else if (!error.isEmpty() && !reading) {
            _loadError->setMessage(error);
            _body->setCurrentWidget(_loadError);
        } else {
            _body->setCurrentWidget(_skeleton);
        }
        return;
    }
    _body->setCurrentWidget(_noSuchPage);
}

void StageBoardView::refreshHeader()
{
    QStringList keys;
    for (const StageGroup& group : std::as_const(_taskPipelines))
        keys.append(group.key + QLatin1Char('\x1f') + group.name);
    const bool wanted = _shown && _taskPipelines.size() >= 2;
    if (wanted)
        keys.append(_shown->key);
    if (keys == _pickerKeys && (_picker != nullptr) == wanted)
        return;
    _pickerKeys = keys;
    delete _picker;
    _picker = nullptr;
    if (!wanted)
        return;
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = 224;
    const QList<StageGroup> pipelines = _taskPipelines;
    const QString current = _shown->key;
    const QString currentName = _shown->name;
    _picker = new AnchoredMenu(
        [currentName](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new AppButton(currentName);
            trigger->setObjectName(QStringLiteral("stage-board-picker"));
            trigger->setAccessibleName(QStringLiteral("Pipeline"));
            trigger->setVariant(AppButtonVariant::outline);
            trigger->setSize(AppButtonSize::sm);
            trigger->setTrailingIcon(kStageBoardPickerGlyph);
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this, pipelines, current](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const StageGroup& group : pipelines) {
                auto* row = new MenuRow(group.name);
                row->setObjectName(QStringLiteral("stage-board-picker-") + group.key);
                row->setSelected(group.key == current);
                const QString key = group.key;
                QObject::connect(row, &AppInteraction::tapped, row, [this, &controller, key] {
                    controller.close();
                    choosePipeline(key);
                });
                rows.append(row);
            }
            return rows;
        },
        options, _pickerSlot);
    _picker->setObjectName(QStringLiteral("stageBoardPickerMenu"));
    _pickerSlot->layout()->addWidget(_picker);
}

void StageBoardView::refreshParent()
{
    if (!_parentRow || !_state)
        return;
    const QString title = stageBoardParentTitle(*_state, *_parentId);
    FilterPill pill;
    pill.value = QStringLiteral("parent");
    pill.label = title;
    pill.icon = kStageBoardParentGlyph;
    pill.tooltip = QStringLiteral("Show every task in this pipeline, not only ") + title + QStringLiteral("'s");
    pill.semanticLabel = title;
    if (_parentRow->property("shownTitle").toString() == title)
        return;
    _parentRow->setProperty("shownTitle", title);
    _parentRow->setPills({pill});
    _parentRow->setValue(QStringLiteral("parent"));
}

void StageBoardView::refreshPills()
{
    if (_state)
        _pills->setVisible(!tasksExpanded(*_state, this));
}

void StageBoardView::choosePipeline(const QString& key)
{
    if (key == _groupKey)
        return;
    goTo(pipelineBoardLocation(key, _parentId));
}

void StageBoardView::clearParent()
{
    goTo(pipelineBoardLocation(_groupKey));
}

void StageBoardView::bindBoard(const StageGroup& group, bool mine)
{
    if (!_state)
        return;
    GroupBoardNotifier& holder = _state->read(groupBoardProvider(GroupBoardKey(group, mine, _parentId)));
    if (&holder == _holder.data())
        return;
    unbindBoard();
    _holder = &holder;
    // Watching keeps the holder; deleting the context lets it go.
    _boardListen = new QObject(this);
    listen(holder, _boardListen, [this](const GroupBoardState&) { refreshBoard(); });
}

void StageBoardView::unbindBoard()
{
    delete _boardListen;
    _boardListen = nullptr;
    _holder = nullptr;
}

void StageBoardView::refreshBoard()
{
    if (!_holder || !_shown || !_state || _holder->isDisposed())
        return;
    const GroupBoardState& board = _holder->state();
    const QList<Task>& stored = _state->read(taskProvider).state().tasks;
    QHash<QString, Task> byId;
    byId.reserve(stored.size());
    for (const Task& task : stored)
        byId.insert(task->id, task);
    StageBoardInputs inputs;
    inputs.group = *_shown;
    bool anyCards = false;
    for (const StageDefinition& stage : _shown->stages) {
        QList<Task> cards;
        if (const QList<Task>* held = board.column(stage.key)) {
            cards = *held;
            // The store's copy wins where it holds the task.
            for (Task& card : cards) {
                const auto copy = byId.constFind(card->id);
                if (copy != byId.cend() && !copy->sharesRecordWith(card))
                    card = *copy;
            }
        }
        anyCards = anyCards || !cards.isEmpty();
        StageColumnState state;
        state.hasMore = board.cursors.contains(stage.key);
        state.loading = board.loadingMore.contains(stage.key);
        state.failed = board.failedColumns.contains(stage.key);
        inputs.columnStates.insert(stage.key, state);
        inputs.columns.insert(stage.key, std::move(cards));
    }
    inputs.highlighted = board.failed;
    if (board.loading && !anyCards) {
        _body->setCurrentWidget(_skeleton);
        return;
    }
    _body->setCurrentWidget(_boardPage);
    _board->setInputs(std::move(inputs));
}

void StageBoardView::rememberLater(const QString& key)
{
    if (key == _remembered || !_state)
        return;
    _remembered = key;
    QPointer<StageBoardView> self(this);
    QTimer::singleShot(0, this, [self, key] {
        if (!self || !self->isVisible() || !self->_state)
            return;
        SyncedPreferencesNotifier& synced = self->_state->read(syncedPreferencesProvider);
        if (synced.read(taskBoardPipelinePreference()) != key)
            synced.write(taskBoardPipelinePreference(), Json(key.toStdString()));
    });
}

void StageBoardView::goTo(const QString& location)
{
    if (_hooks.navigate) {
        _hooks.navigate(location);
        return;
    }
    if (TaskNavigate navigate = routerNavigateFrom(this))
        navigate(location);
}

void StageBoardView::report(const QString& text)
{
    if (_hooks.report) {
        _hooks.report(text);
        return;
    }
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
        snacks->show(SnackBarRequest{.text = text, .durationMs = 4000});
}

void installStageBoardPage(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(QStringLiteral("StageBoardView"), [&state](const RouteMatch& match) -> QWidget* {
        auto* board = new StageBoardView(state, match.param(QStringLiteral("group")),
                                         match.queryValue(QStringLiteral("parent")));
        QObject::connect(board, &StageBoardView::openTaskRequested, board, [board](const QString& id) {
            if (TaskNavigate go = routerNavigateFrom(board))
                go(taskRoute(id));
        });
        return board;
    });
}

} // namespace tolvik
