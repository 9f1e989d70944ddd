#include "screens/tasks/tasks_shell.h"

#include "core/computers/terminal_routes.h"
#include "screens/tasks/task_terminal_viewers.h"

#include "core/chat/composer_routing.h"
#include "core/theme/theme_pack.h"
#include "models/tasks/list/task_shortcuts.h"
#include "models/tasks/list/task_view_sync.h"
#include "providers/computers/task_terminals.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/routing/nested_popup_open_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_assistant_context.h"
#include "providers/tasks/list/task_list_collapsed_provider.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/theme/theme_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/feature_layout/three_panel_layout.h"
#include "widgets/panels/panel_route.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"
#include "terminal_emulator/ui/terminal_view.h"
#include "widgets/task_editor/task_terminal_pane.h"
#include "widgets/tasks/row/task_select_toggle.h"
#include "screens/time_tracking/time_form_parts.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {
namespace {

bool tasksShellIsEditable(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    // A task's terminal takes every key typed into it, even before its session is controlled:
    // the first keystroke asks for the keyboard.
    return qobject_cast<const term::TerminalView*>(widget) != nullptr;
}

NavLabel tasksShellLabels(StateContainer& state)
{
    if (const ThemePack* pack = state.read(themePackProvider).state())
        return pack->navLabels().tasks;
    return NavLabel{QStringLiteral("Task"), QStringLiteral("Tasks")};
}

// A column widget made by a part stays the shell's while the layout names it; the layout deletes
// what it no longer names, so the shell forgets it at once.
template<typename Inputs>
void tasksShellForget(TasksShellColumn<Inputs>& column, QPointer<QWidget>& guard)
{
    column = {};
    guard = nullptr;
}

} // namespace

bool focusIsEditable(const QWidget* focus)
{
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        // A field, or anything of an open form (its buttons too).
        if (tasksShellIsEditable(w) || w->property(kKeyboardFormProperty).toBool())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

QString TasksShell::emptyDetailTitle(const QString& singular)
{
    return QStringLiteral("Pick a ") + singular.toLower();
}

QString TasksShell::emptyDetailMessage()
{
    return QStringLiteral("Choose one from the list, or switch views to see the whole board.");
}

QString TasksShell::newItemTooltip(TaskLens lens, const QString& singular)
{
    if (lens == TaskLens::templates)
        return lensConfig(TaskLens::templates).newItemLabel;
    return QStringLiteral("New ") + singular.toLower();
}

TasksShell::TasksShell(StateContainer& state, RouterView& router, TasksShellParts parts, QWidget* parent)
    : QWidget(parent), _state(state), _router(&router), _parts(std::move(parts))
{
    setObjectName(QStringLiteral("tasksShell"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _park = new QWidget(this);
    _park->setObjectName(QStringLiteral("tasksShell.park"));
    _park->hide();
    _layout = new ThreePanelLayout(ThreePanelConfig{}, this);
    column->addWidget(_layout, 1);

    // Whatever the view reads: a change of any of them draws the workspace again.
    const auto follow = [this](StateNotifierBase& holder) {
        connect(&holder, &StateNotifierBase::changed, this, [this] { scheduleRender(); });
    };
    TaskNotifier& store = state.read(taskProvider);
    // The title of the open task (for the assistant's token), not the rest of the list.
    listen(
        select(store,
               [this](const TaskState& s) {
                   const std::optional<QString> taskId = taskIdForPath(_path);
                   std::optional<QString> title;
                   if (taskId)
                       if (const std::optional<Task> task = taskIn(*taskId))
                           title = (*task)->title;
                   return std::make_tuple(s.lens, s.filters, s.filtersOpen, s.filtersSheetOpen, title);
               }),
        this, [this](const auto&) { scheduleRender(); });
    follow(state.read(taskViewModeProvider));
    follow(state.read(taskSelectionProvider));
    follow(state.read(taskListCollapsedProvider));
    follow(state.read(themePackProvider));
    follow(state.read(taskTerminalsProvider));
    // The store keeps the list it read for the workspace it had; another workspace's is read anew.
    listen(state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) {
        if (!_location.isEmpty())
            readTaskList();
    });
    if (_parts.followCyclesShown)
        _parts.followCyclesShown(state, this);

    followRouter();
}

TasksShell::~TasksShell()
{
    if (_state.contains(taskAssistantContextProvider))
        _state.read(taskAssistantContextProvider).set({});
}

TaskSelectToggle* TasksShell::selectToggle() const
{
    return _selectToggle.data();
}

AppIconButton* TasksShell::newButton() const
{
    return _newButton.data();
}

AppEmptyState* TasksShell::emptyDetail() const
{
    return _emptyDetail.data();
}

QWidget* TasksShell::surface() const
{
    return _surfaceGuard.data();
}

QWidget* TasksShell::navigator() const
{
    return _navigatorGuard.data();
}

TaskTerminalPane* TasksShell::terminalPane() const
{
    return _pane.data();
}

bool TasksShell::expanded() const
{
    return isDesktopWidth(this) && _state.read(taskViewModeProvider).state() != TaskViewMode::tabs;
}

void TasksShell::followRouter()
{
    if (!_router)
        return;
    connect(_router, &RouterView::locationChanged, this, [this] { takeLocation(false); });
    // The router shows the shell before it tells its first location in it.
    QPointer<TasksShell> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_location.isEmpty())
            self->takeLocation(true);
    });
}

void TasksShell::takeLocation(bool first)
{
    if (!_router)
        return;
    const RouteResolution& shown = _router->currentResolution();
    // Leaving the workspace: the router drops the shell next.
    if (!shown.match || !shown.match->route->taskShell)
        return;
    const bool firstLocation = _location.isEmpty();
    const QString previousPath = _path;
    _location = shown.location;
    _path = shown.match->path;
    const std::optional<QString> terminal = shown.match->queryValue(QStringLiteral("terminal"));
    _terminal = terminal && !terminal->isEmpty() ? terminal : std::nullopt;
    _split = taskTerminalSplit(_terminal, shown.match->queryValue(QStringLiteral("split")));
    if (Navigator* nested = _router->taskShellNavigator())
        _routed = nested;
    render();

    QPointer<TasksShell> self(this);
    if (firstLocation || first) {
        // After the first frame: tasks becomes the active section, then the route's lens and view.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->_state.read(navigationProvider).setActiveFeature(QStringLiteral("tasks"));
            self->readTaskList();
            self->syncLens();
            self->syncView();
            self->rememberLocation();
        });
        return;
    }
    rememberLocation();
    if (_path != previousPath) {
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->syncLens();
            self->syncView();
        });
    }
}

void TasksShell::readTaskList()
{
    if (_parts.readTasks)
        _parts.readTasks(_state);
}

void TasksShell::syncLens()
{
    if (const std::optional<TaskLens> lens = lensForPath(_path))
        _state.read(taskProvider).view().setLens(*lens);
}

void TasksShell::syncView()
{
    const bool desktop = isDesktopWidth(this);
    const bool expandedNow = desktop && _state.read(taskProvider).state().viewMode != TaskViewMode::tabs;
    const TaskViewSyncState next = taskViewSyncStep(_syncedTaskId, taskIdForPath(_path), desktop, expandedNow);
    _syncedTaskId = next.openTaskId;
    if (next.showSplit)
        _state.read(taskProvider).view().setViewMode(TaskViewMode::tabs);
}

void TasksShell::rememberLocation()
{
    const std::optional<QString> workspace = _state.read(activeWorkspaceTeamIdProvider).state();
    _state.read(taskProvider).view().rememberReturnLocation(_location, taskWorkspaceKey(workspace));
}

std::optional<Task> TasksShell::taskIn(const QString& taskId) const
{
    const TaskState& s = _state.read(taskProvider).state();
    for (const Task& task : s.tasks)
        if (task->id == taskId)
            return task;
    if (s.selectedTask && (*s.selectedTask)->id == taskId)
        return s.selectedTask;
    return std::nullopt;
}

void TasksShell::scheduleRender()
{
    if (_renderQueued)
        return;
    _renderQueued = true;
    QPointer<TasksShell> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_renderQueued = false;
        self->render();
    });
}

void TasksShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_lastDesktop != isDesktopWidth(this))
        scheduleRender();
}

void TasksShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_lastDesktop != isDesktopWidth(this))
        render();
}

void TasksShell::placeRoutedPage(QWidget* where)
{
    Navigator* page = _routed;
    if (!page)
        return;
    if (_pane && _pane->page() == page && where != _pane)
        _pane->takePage();
    if (where && where == _pane.data()) {
        // The pane's stack shows the page or the terminal standing in for it: showing the
        // page here would lay it over the terminal.
        _pane->setPage(page);
        return;
    }
    if (where) {
        if (page->parentWidget() != where)
            where->layout()->addWidget(page);
    } else if (page->parentWidget() != _park) {
        page->setParent(_park);
    }
    page->show();
}

void TasksShell::render()
{
    if (_rendering || _location.isEmpty())
        return;
    _rendering = true;
    const bool desktop = isDesktopWidth(this);
    _lastDesktop = desktop;
    const TaskState& s = _state.read(taskProvider).state();
    const TaskViewMode mode = _state.read(taskViewModeProvider).state();
    const bool isExpanded = desktop && mode != TaskViewMode::tabs;
    const NavLabel labels = tasksShellLabels(_state);
    const bool selecting = _state.read(taskSelectionProvider).state().active;
    const bool boardLens = isBoardLensPath(_path);
    const std::optional<QString> taskId = taskIdForPath(_path);
    const std::optional<Task> openTask = taskId ? taskIn(*taskId) : std::nullopt;
    const TaskLens lens = s.lens;

    ThreePanelConfig config;

    // Header actions: the select toggle only over the full-width list, then the new-item button.
    if (isExpanded && mode == TaskViewMode::list) {
        if (!_selectToggle) {
            _selectToggle = new TaskSelectToggle(selecting);
            connect(_selectToggle, &AppInteraction::tapped, this, [this] {
                TaskSelectionNotifier& selection = _state.read(taskSelectionProvider);
                selection.setActive(!selection.state().active);
            });
        }
        _selectToggle->setActive(selecting);
        config.actions.append(_selectToggle);
    } else {
        // The header deletes an action it no longer lists.
        _selectToggle = nullptr;
    }
    if (!_newButton) {
        _newButton = new AppIconButton(glyphs::kPlus, QString());
        _newButton->setObjectName(QStringLiteral("task-new"));
        connect(_newButton, &AppInteraction::tapped, this, [this] {
            if (_parts.create)
                _parts.create(_state, this, _state.read(taskProvider).state().lens);
        });
    }
    _newButton->setTooltip(newItemTooltip(lens, labels.singular));
    config.actions.append(_newButton);

    // The routed page: the task page in the detail, a board-like page in the list column while
    // expanded and in the detail otherwise, nowhere for a lens ("/tasks" has no page of its own).
    QWidget* routedPlace = nullptr;
    if (taskId) {
        if (!_pane) {
            _pane = new TaskTerminalPane(*taskId, nullptr);
            bindTaskTerminalViewers(_state, *_pane);
        }
        _pane->setTaskId(*taskId);
        routedPlace = _pane;
    } else if (boardLens) {
        if (!_childHost) {
            _childHost = new QWidget();
            _childHost->setObjectName(QStringLiteral("tasksShell.routedPage"));
            auto* hostLayout = new QVBoxLayout(_childHost);
            hostLayout->setContentsMargins(0, 0, 0, 0);
        }
        routedPlace = _childHost;
    }
    // Moved before the layout lets go of a column that held it.
    placeRoutedPage(routedPlace);
    if (!taskId)
        _pane = nullptr;
    if (!boardLens)
        _childHost = nullptr;
    if (_pane) {
        std::optional<TaskTerminalShown> shownTerminal;
        if (_terminal) {
            shownTerminal = TaskTerminalShown{*_terminal, {}, {}, _split};
            const TaskTerminalsState& terminals = _state.read(taskTerminalsProvider).state();
            for (const TerminalRun& run : terminals.runsByTask.value(*taskId)) {
                for (const TerminalExecution& execution : run.executions) {
                    if (execution.id == *_terminal) {
                        shownTerminal->label = run.label();
                        shownTerminal->status = execution.status;
                    }
                }
            }
        }
        _pane->setTerminal(shownTerminal);
    }

    // The list column: the routed board-like page, else the lens surface.
    if (boardLens) {
        config.surface = isExpanded ? _childHost.data() : nullptr;
        if (_surface.widget)
            tasksShellForget(_surface, _surfaceGuard);
    } else {
        const TasksShellSurfaceInputs inputs{lens, taskId};
        if (!_surfaceGuard && _parts.surface) {
            _surface = _parts.surface(_state, inputs);
            _surfaceGuard = _surface.widget;
        } else if (_surface.update) {
            _surface.update(inputs);
        }
        config.surface = _surfaceGuard ? _surface.widget : nullptr;
    }
    if (taskId)
        config.detail = _pane;
    else if (boardLens && !isExpanded)
        config.detail = _childHost;

    // A new one for another pack's words; the layout deletes the one it no longer names.
    const QString pickTitle = emptyDetailTitle(labels.singular);
    if (!_emptyDetail || _emptyDetail->titleLabel()->text() != pickTitle) {
        // The panel state lays itself out from its top: a box centres it in the detail, as the
        // other panels' empty states are.
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("tasksShell.emptyDetailBox"));
        auto* centred = new QVBoxLayout(box);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->addStretch(1);
        _emptyDetail = new AppEmptyState(pickTitle, AppEmptyStateVariant::panel, box);
        _emptyDetail->setObjectName(QStringLiteral("tasksShell.emptyDetail"));
        _emptyDetail->setMessage(emptyDetailMessage());
        centred->addWidget(_emptyDetail);
        centred->addStretch(1);
    }
    config.emptyState = _emptyDetail->parentWidget();

    const TasksShellNavigatorInputs navigatorInputs{taskId, !desktop || !s.filtersOpen};
    if (!_navigatorGuard && _parts.navigator) {
        _navigator = _parts.navigator(_state, navigatorInputs);
        _navigatorGuard = _navigator.widget;
    } else if (_navigator.update) {
        _navigator.update(navigatorInputs);
    }
    config.navigator = _navigatorGuard ? _navigator.widget : nullptr;

    if (_parts.filtersPanel) {
        QPointer<TasksShell> self(this);
        config.filtersPanel = [self]() -> QWidget* {
            return self && self->_parts.filtersPanel ? self->_parts.filtersPanel(self->_state, self->_path) : nullptr;
        };
    }

    if (!_switcherGuard && _parts.viewSwitcher) {
        _switcher = _parts.viewSwitcher(_state, _path);
        _switcherGuard = _switcher.widget;
    } else if (_switcher.update) {
        _switcher.update(_path);
    }
    config.viewSwitcher = _switcherGuard ? _switcher.widget : nullptr;

    config.showSurface = isExpanded;
    // Board-like pages draw their own header (the layout leaves it out only while expanded).
    config.surfaceOwnsHeader = boardLens;
    config.filtersOpen = desktop ? s.filtersOpen : s.filtersSheetOpen;
    {
        QPointer<TasksShell> self(this);
        config.onFiltersOpenChanged = [self](bool open) {
            if (!self)
                return;
            TaskNotifier& store = self->_state.read(taskProvider);
            if (isDesktopWidth(self))
                store.view().setFiltersOpen(open);
            else
                store.view().setFiltersSheetOpen(open);
        };
        config.onListCollapsedChanged = [self](bool collapsed) {
            if (self)
                setTaskListCollapsed(self->_state.read(syncedPreferencesProvider), collapsed);
        };
        config.onKeyEvent = [self](QKeyEvent* event) { return self && self->handleKey(event); };
    }
    config.title = labels.plural;
    config.filtersLabel = QStringLiteral("Filters");
    config.filtersSheetTitle = QStringLiteral("Task filters");
    config.activeFilterCount = activeTaskFilterCount(s.filters, lens);
    config.listCollapsed = _state.read(taskListCollapsedProvider).state();

    _layout->setConfig(std::move(config));
    _rendering = false;

    TaskAssistantContext context;
    context.hideBar = selecting;
    if (taskId)
        context.pageMention = pageMentionToken(*taskId, true, openTask ? (*openTask)->title : QString());
    _state.read(taskAssistantContextProvider).set(context);
}

bool TasksShell::coveredByAnotherRoute() const
{
    if (!_router)
        return true;
    if (_router->rootNavigator()->depth() > 1)
        return true;
    if (Navigator* nested = _router->taskShellNavigator(); nested && nested->depth() > 1)
        return true;
    if (_state.read(nestedPopupOpenProvider).state())
        return true;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(this);
    return !routes.isEmpty() && routes.last() != PanelRoute::of(this);
}

bool TasksShell::shortcutsBlocked() const
{
    return coveredByAnotherRoute() || focusIsEditable(QApplication::focusWidget());
}

bool TasksShell::handleKey(QKeyEvent* event)
{
    if (!event || event->type() != QEvent::KeyPress)
        return false;
    TaskShortcutKey key;
    key.key = event->key();
    key.modifiers = event->modifiers();
    key.keyDown = !event->isAutoRepeat();
    // The board-like and modifier rules come before the blocked test, which reads the focus.
    const TaskShortcutDecision decision = taskShortcutFor(key, _path, false);
    if (decision.action == TaskShortcutAction::ignored)
        return false;
    if (decision.action == TaskShortcutAction::newTerminal)
        return newTerminal();
    if (shortcutsBlocked())
        return false;
    switch (decision.action) {
    case TaskShortcutAction::resetSelection:
        _state.read(taskSelectionProvider).reset();
        return true;
    case TaskShortcutAction::createTask:
        if (_parts.create)
            _parts.create(_state, this, _state.read(taskProvider).state().lens);
        return true;
    case TaskShortcutAction::focusSearch:
        focusSearch();
        return true;
    case TaskShortcutAction::pickView: {
        const QList<TaskViewMode> views = _parts.availableViews ? _parts.availableViews(_state) : QList<TaskViewMode>{};
        if (decision.viewIndex < 0 || decision.viewIndex >= views.size())
            return false;
        if (_parts.pickView)
            _parts.pickView(_state, this, views[decision.viewIndex], _path);
        return true;
    }
    default:
        return false;
    }
}

bool TasksShell::newTerminal()
{
    const std::optional<QString> taskId = taskIdForPath(_path);
    if (!taskId)
        return false;
    const std::optional<Task> task = taskIn(*taskId);
    if (!task || coveredByAnotherRoute())
        return false;
    if (_startingTerminal)
        return true;
    if (!_parts.startTerminal)
        return false;
    _startingTerminal = true;
    QPointer<TasksShell> self(this);
    auto run = [](QPointer<TasksShell> shell, QCoro::Task<bool> start) -> QCoro::Task<void> {
        try {
            co_await std::move(start);
        } catch (...) {
            if (shell)
                shell->_startingTerminal = false;
            throw;
        }
        if (shell)
            shell->_startingTerminal = false;
    };
    QCoro::Task<bool> start = _parts.startTerminal(_state, this, *task);
    spawn(run(self, std::move(start)), "start a task terminal from the keyboard");
    return true;
}

void TasksShell::focusSearch()
{
    if (_parts.searchField) {
        if (QWidget* field = _parts.searchField(_state)) {
            field->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
    TaskNotifier& store = _state.read(taskProvider);
    if (isDesktopWidth(this))
        store.view().setFiltersOpen(true);
    else
        store.view().setFiltersSheetOpen(true);
    // The rail or sheet holds a field once it is drawn.
    QPointer<TasksShell> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_parts.searchField)
            return;
        self->render();
        if (QWidget* field = self->_parts.searchField(self->_state))
            field->setFocus(Qt::ShortcutFocusReason);
    });
}

} // namespace tolvik

#include "moc_tasks_shell.cpp"
