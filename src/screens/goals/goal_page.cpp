#include "screens/goals/goal_page.h"

#include "screens/goals/goal_task_views.h"

#include "core/goals/goal_route.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goal_format.h"
#include "models/sharing/access_level.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/state_container.h"
#include "screens/assistant/ask_wendo_button.h"
#include "screens/goals/goal_banners.h"
#include "screens/goals/goal_overview.h"
#include "screens/goals/goal_summary.h"
#include "screens/goals/goal_tasks.h"
#include "screens/goals/strategy_sections.h"
#include "screens/sharing/access_sheet.h"
#include "screens/sharing/share_chip.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "screens/kept_writes/kept_waiting_badge.h"
#include "widgets/feature_layout/section_page_header.h"
#include "widgets/routing/router_view.h"
#include "widgets/display/retry_line.h"
#include "widgets/tasks/sections/task_team_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/motion/skeleton.h"
#include "core/layout/pane_width.h"
#include "providers/navigation/pane_width_notifier.h"
#include "screens/history/task_history_panel.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/tasks/editor/task_version_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

constexpr int kGoalPageWidth = 768;
constexpr char32_t kGoalPageAskGlyph = 0xE412; // sparkles
constexpr char32_t kGoalPageHistoryGlyph = 0xE1F5;
constexpr char32_t kGoalPageMenuGlyph = 0xE0B6;
// Below this window width the history sits in the "Goal actions" menu.
constexpr int kGoalPageCompactWidth = 640;
const QString kGoalsHome = QStringLiteral("/goals");

QString goalPageRoleWord(const Goal& goal)
{
    switch (goal.planningRole.value_or(GoalRole::goal)) {
    case GoalRole::goal: return QStringLiteral("goal");
    case GoalRole::strategy: return QStringLiteral("strategy");
    case GoalRole::milestone: return QStringLiteral("milestone");
    case GoalRole::project: return QStringLiteral("project");
    }
    return QStringLiteral("goal");
}

QString goalPageSubject(const Goal& goal)
{
    return goal.task->title.isEmpty() ? QStringLiteral("this goal") : goal.task->title;
}

void goalPageClear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

namespace goal_page {

bool canEdit(const Task& task, const std::optional<QString>& userId)
{
    if (task->canEdit)
        return *task->canEdit;
    if (!userId || userId->isEmpty())
        return false;
    if (task->createdBy == *userId)
        return true;
    for (const TaskAssignment& assignment : task->questTeam) {
        if (assignment.actorId == *userId)
            return true;
    }
    return false;
}

QString groupName(const Goal& goal)
{
    return goal.groups.isEmpty() ? QStringLiteral("Company") : goal.groups.first().name;
}

QString kindLine(const Goal& goal)
{
    QStringList parts{groupName(goal)};
    const QString word = goalPageRoleWord(goal);
    parts.append(goal.horizon ? goalHorizonLabel(*goal.horizon) + QLatin1Char(' ') + word : word);
    if (goal.planning.kind == GoalKind::main)
        parts.append(QStringLiteral("Main"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString shownTitle(const Goal& goal)
{
    return goal.task->title.isEmpty() ? QStringLiteral("Untitled") : goal.task->title;
}

QString askPrompt(const Goal& goal)
{
    return QStringLiteral("About \"") + goalPageSubject(goal) + QStringLiteral("\": ");
}

QString planningPrompt(const Goal& goal, bool canEdit, const QString& word)
{
    const QString verb = canEdit ? QStringLiteral("add") : QStringLiteral("suggest");
    return QStringLiteral("I want to ") + verb + QStringLiteral(" a ") + word + QStringLiteral(" for \"")
           + goalPageSubject(goal) + QStringLiteral("\".");
}

AccessTarget accessTarget(const Goal& goal)
{
    AccessTarget target;
    target.resourceType = ResourceType::Task;
    target.resourceId = goal.id();
    target.title = shownTitle(goal);
    target.teamId = goal.task->teamId;
    if (goal.task->subTeamId && !goal.task->subTeamId->isEmpty())
        target.suggestedIds = QStringList{*goal.task->subTeamId};
    target.offersPlan = sharesPlanningChain(goal.planningRole);
    return target;
}

} // namespace goal_page

GoalPageScreen::GoalPageScreen(StateContainer& state, QString goalId, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _goalId(std::move(goalId)), _options(std::move(options))
{
    setObjectName(QStringLiteral("goal-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new SectionPageHeader;
    _header->setBackLabel(_options.leave ? QStringLiteral("Back") : QStringLiteral("Back to goals"));
    connect(_header, &SectionPageHeader::backRequested, this, [this] {
        if (_options.leave)
            _options.leave();
        else
            goBack();
    });
    column->addWidget(_header);

    _stack = new QStackedWidget;
    _skeleton = new TaskListSkeleton(6);
    _skeleton->setObjectName(QStringLiteral("goal-skeleton"));
    _stack->addWidget(_skeleton);

    _notFound = new AppEmptyState(QStringLiteral("Goal not found"), AppEmptyStateVariant::list);
    _notFound->setObjectName(QStringLiteral("goal-not-found"));
    _notFound->setMessage(QStringLiteral("It may have been deleted, or you no longer have access to it."));
    auto* backToGoals = new AppButton(QStringLiteral("Back to goals"));
    backToGoals->setObjectName(QStringLiteral("goal-back-to-goals"));
    backToGoals->setVariant(AppButtonVariant::outline);
    backToGoals->setSize(AppButtonSize::md);
    connect(backToGoals, &AppInteraction::tapped, this, &GoalPageScreen::goBack);
    _notFound->setAction(backToGoals);
    _stack->addWidget(_notFound);

    _error = new AppEmptyState(QString(), AppEmptyStateVariant::list);
    _error->setObjectName(QStringLiteral("goal-load-error"));
    auto* retry = new AppButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("goal-retry"));
    retry->setVariant(AppButtonVariant::outline);
    retry->setSize(AppButtonSize::md);
    connect(retry, &AppInteraction::tapped, this, [this] {
        if (_state)
            spawn(_state->read(goalsProvider).loadGoal(_goalId), "goal page retry");
    });
    _error->setAction(retry);
    _stack->addWidget(_error);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("goal-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    auto* outer = new QWidget;
    auto* centred = new QHBoxLayout(outer);
    centred->setContentsMargins(16, 8, 16, 0);
    _contentHolder = new QWidget;
    _contentHolder->setObjectName(QStringLiteral("goal-content"));
    _contentHolder->setMaximumWidth(kGoalPageWidth);
    centred->addStretch(1);
    centred->addWidget(_contentHolder, 100);
    centred->addStretch(1);
    auto* content = new QVBoxLayout(_contentHolder);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    _top = new QVBoxLayout;
    _top->setSpacing(8);
    content->addLayout(_top);
    _kind = new QLabel;
    _kind->setObjectName(QStringLiteral("goal-kind-line"));
    _kind->setTextFormat(Qt::PlainText);
    _kind->setFont(AppleTypography::captionStyle().toFont());
    QPalette ink = _kind->palette();
    ink.setColor(QPalette::WindowText, currentTokens().ink(50));
    _kind->setPalette(ink);
    content->addWidget(_kind);
    _bodyColumn = new QVBoxLayout;
    _bodyColumn->setSpacing(12);
    content->addLayout(_bodyColumn);
    auto* clearance = new QWidget;
    clearance->setObjectName(QStringLiteral("goal-clearance"));
    clearance->setFixedHeight(floatingComposerClearance(1024));
    content->addWidget(clearance);
    content->addStretch(1);
    _scroll->setWidget(outer);
    _stack->addWidget(_scroll);
    _previewHolder = new QWidget;
    _previewHolder->setObjectName(QStringLiteral("goal-preview"));
    auto* previewColumn = new QVBoxLayout(_previewHolder);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(0);
    _stack->addWidget(_previewHolder);
    _stage = new QWidget;
    _stageRow = new QHBoxLayout(_stage);
    _stageRow->setContentsMargins(0, 0, 0, 0);
    _stageRow->setSpacing(0);
    _stageRow->addWidget(_stack, 1);
    column->addWidget(_stage, 1);

    GoalsNotifier& goals = state.read(goalsProvider);
    listenKeys(goals, this, GoalsChange::detail | GoalsChange::detailMarks | GoalsChange::rename,
               [this](const KeyChanges& changes) {
                   if (changes.touches(_goalId))
                       scheduleRender();
               });
    showGoal(_goalId);
    render();
}

GoalPageScreen::~GoalPageScreen() = default;

SectionPageHeader* GoalPageScreen::takeHeader()
{
    if (_header && _header->parentWidget() == this) {
        layout()->removeWidget(_header);
        _header->setParent(nullptr);
    }
    return _header;
}

void GoalPageScreen::refreshHeader()
{
    _headerKey.clear();
    if (_state)
        renderHeader(_state->read(goalsProvider).state().detail(_goalId));
}

void GoalPageScreen::showGoal(const QString& goalId)
{
    QPointer<GoalPageScreen> self(this);
    QTimer::singleShot(0, this, [self, goalId] {
        if (!self || !self->_state || self->_goalId != goalId)
            return;
        self->_asked = true;
        spawn(self->_state->read(goalsProvider).loadGoal(goalId), "goal page load");
        self->render();
    });
}

void GoalPageScreen::setGoalId(const QString& goalId)
{
    if (goalId == _goalId)
        return;
    _goalId = goalId;
    _tab = Tab::overview;
    _historyOpen = false;
    _previewEntry.reset();
    _asked = false;
    _rendered.reset();
    delete _title;
    delete _facts;
    delete _summary;
    _title = nullptr;
    _facts = nullptr;
    _summary = nullptr;
    showGoal(goalId);
    render();
}

void GoalPageScreen::setTab(Tab tab)
{
    if (tab == _tab)
        return;
    _tab = tab;
    _rendered.reset();
    render();
}

QWidget* GoalPageScreen::shownBody() const
{
    return _stack->currentWidget();
}

QWidget* GoalPageScreen::pageBody() const
{
    return _scroll;
}

AccessTarget GoalPageScreen::accessTarget() const
{
    if (!_state)
        return {};
    const GoalDetail* detail = _state->read(goalsProvider).state().detail(_goalId);
    return detail ? goal_page::accessTarget(detail->goal) : AccessTarget{};
}

void GoalPageScreen::scheduleRender()
{
    if (_renderQueued)
        return;
    _renderQueued = true;
    QTimer::singleShot(0, this, [this] {
        _renderQueued = false;
        render();
    });
}

void GoalPageScreen::render()
{
    if (!_state)
        return;
    if (_previewEntry.has_value() != _previewReported) {
        _previewReported = _previewEntry.has_value();
        Q_EMIT previewShownChanged(_previewReported);
    }
    GoalsNotifier& goals = _state->read(goalsProvider);
    const GoalsState& state = goals.state();
    const GoalDetail* detail = state.detail(_goalId);
    renderHeader(detail);
    placeHistory(detail);
    if (!detail) {
        const bool missing = state.detailMissing.contains(_goalId);
        const bool loading = state.detailLoading.contains(_goalId) || !_asked;
        const auto error = state.detailErrors.constFind(_goalId);
        if (missing) {
            _stack->setCurrentWidget(_notFound);
        } else if (loading) {
            _stack->setCurrentWidget(_skeleton);
        } else if (error != state.detailErrors.cend()) {
            // Not gone: the read failed, and may be tried again.
            _error->titleLabel()->setText(*error);
            _stack->setCurrentWidget(_error);
        } else {
            _stack->setCurrentWidget(_notFound);
        }
        return;
    }
    const Goal& goal = detail->goal;
    _canEdit = goal_page::canEdit(goal.task, goals.userId());

    goalPageClear(_top);
    if (goal.draft)
        _top->addWidget(new GoalDraftBanner(*_state, goal));
    if (isProposal(goal))
        _top->addWidget(new GoalProposalBanner(*_state, *detail));
    if (const auto failure = state.renameFailures.constFind(_goalId); failure != state.renameFailures.cend()) {
        QPointer<GoalPageScreen> self(this);
        auto* line = new RetryLine(QStringLiteral("Couldn't save the title: ") + failure->message, [self] {
            if (self && self->_state)
                spawn([](QPointer<GoalPageScreen> page, QCoro::Task<std::optional<QString>> retrying) -> QCoro::Task<void> {
                    (void)co_await std::move(retrying);
                    Q_UNUSED(page);
                }(self, self->_state->read(goalsProvider).retryRename(self->_goalId)),
                      "goal page retry rename");
        });
        line->setObjectName(QStringLiteral("goal-rename-retry"));
        _top->addWidget(line);
    }
    _kind->setText(goal_page::kindLine(goal));

    auto* content = static_cast<QVBoxLayout*>(_contentHolder->layout());
    const int kindAt = content->indexOf(_kind);
    if (!_title) {
        _title = new GoalTitleField(*_state, goal, _canEdit);
        content->insertWidget(kindAt + 1, _title);
        _facts = new GoalFactsLine(*_state, goal, _canEdit, [this](const QString& location) { open(location); });
        content->insertWidget(kindAt + 2, _facts);
    } else {
        _title->setGoal(goal, _canEdit);
        _facts->setGoal(goal, _canEdit);
    }
    const bool isGoal = goal.planningRole.value_or(GoalRole::goal) == GoalRole::goal;
    if (isGoal && !_summary) {
        _summary = new GoalSummary(*_state, goal, _canEdit);
        content->insertWidget(content->indexOf(_facts) + 1, _summary);
    } else if (_summary && isGoal) {
        _summary->setGoal(goal, _canEdit);
    } else if (_summary) {
        delete _summary;
        _summary = nullptr;
    }
    if (!_rendered || !(*_rendered == *detail)) {
        _rendered = *detail;
        renderRoleBody(*detail);
    }
    placePreview();
}

void GoalPageScreen::toggleHistory()
{
    _historyOpen = !_historyOpen;
    if (!_historyOpen)
        _previewEntry.reset();
    render();
}

void GoalPageScreen::setPreviewEntry(std::optional<HistoryEntry> entry)
{
    _previewEntry = std::move(entry);
    render();
}

bool GoalPageScreen::historyDocked() const
{
    if (!_state)
        return false;
    const double windowWidth = window() ? window()->width() : width();
    const double side = _state->read(paneWidthProvider).widthFor(PaneWidth::sidePanel(), windowWidth, false);
    return width() >= side + 520;
}

TaskHistoryPanel* GoalPageScreen::historyPanel() const
{
    return _history;
}

TaskVersionPreview* GoalPageScreen::versionPreview() const
{
    return _preview;
}

TaskVersionPreviewBar* GoalPageScreen::versionPreviewBar() const
{
    return _previewBar;
}

void GoalPageScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!_state)
        return;
    // The header's compact form and the history's docking follow the width.
    const GoalDetail* detail = _state->read(goalsProvider).state().detail(_goalId);
    renderHeader(detail);
    placeHistory(detail);
}

void GoalPageScreen::placeHistory(const GoalDetail* detail)
{
    if (!_historyOpen || !detail || !_state) {
        if (_historyPane)
            _historyPane->deleteLater();
        else if (_history)
            _history->deleteLater();
        _historyPane.clear();
        _history.clear();
        _stack->show();
        return;
    }
    const QString key = QStringLiteral("TASK_") + detail->goal.task->id;
    if (!_history) {
        QPointer<GoalPageScreen> self(this);
        TaskHistoryPanelConfig config;
        config.entityKey = key;
        config.onClose = [self] {
            if (self && self->_historyOpen)
                self->toggleHistory();
        };
        config.onPreview = [self](const HistoryEntry& entry) {
            if (self)
                self->setPreviewEntry(entry);
        };
        config.onRestored = [self, taskId = detail->goal.task->id] {
            if (!self || !self->_state)
                return;
            self->_previewEntry.reset();
            spawn(self->_state->read(goalsProvider).loadGoal(taskId), "goal page reload after a restore");
            self->render();
        };
        _history = new TaskHistoryPanel(*_state, std::move(config), _stage);
    } else {
        _history->setEntityKey(key);
    }
    const bool docked = historyDocked();
    _history->setDocked(docked);
    PaneWidthNotifier& widths = _state->read(paneWidthProvider);
    if (docked) {
        if (!_historyPane) {
            _historyPane = new ResizablePane(_history, PaneWidth::sidePanel(), &widths, true, _stage);
            _historyPane->setObjectName(QStringLiteral("goal-history-pane"));
            _stageRow->addWidget(_historyPane);
        }
        const double windowWidth = window() ? window()->width() : width();
        _historyPane->setFixedWidth(int(widths.widthFor(PaneWidth::sidePanel(), windowWidth, true)));
        _historyPane->show();
        _history->show();
        _stack->show();
        return;
    }
    // Too narrow to dock: only the panel shows.
    if (_historyPane) {
        _stageRow->removeWidget(_historyPane);
        _history->setParent(_stage);
        _historyPane->deleteLater();
        _historyPane.clear();
    }
    if (_stageRow->indexOf(_history) < 0)
        _stageRow->addWidget(_history, 1);
    _history->show();
    _stack->hide();
}

void GoalPageScreen::placePreview()
{
    const QString shownId = _preview ? _preview->property("entryId").toString() : QString();
    if (!_previewEntry || shownId != _previewEntry->id) {
        if (_previewBar)
            _previewBar->deleteLater();
        if (_preview)
            _preview->deleteLater();
        _previewBar.clear();
        _preview.clear();
    }
    if (!_previewEntry) {
        _stack->setCurrentWidget(_scroll);
        return;
    }
    if (!_preview) {
        // Each version gets a view of its own.
        auto* column = static_cast<QVBoxLayout*>(_previewHolder->layout());
        _previewBar = new TaskVersionPreviewBar(_previewEntry->versionNumber, _previewHolder);
        connect(_previewBar, &TaskVersionPreviewBar::exitRequested, this, [this] { setPreviewEntry(std::nullopt); });
        _preview = new TaskVersionPreview(*_previewEntry, _previewHolder);
        _preview->setObjectName(QStringLiteral("goal-preview-") + _previewEntry->id);
        _preview->setProperty("entryId", _previewEntry->id);
        column->addWidget(_previewBar);
        column->addWidget(_preview, 1);
    }
    _stack->setCurrentWidget(_previewHolder);
}

void GoalPageScreen::renderHeader(const GoalDetail* detail)
{
    // The chip and the buttons read on their own; they are made again only when what they show moves.
    QString key = _goalId;
    if (detail) {
        const Goal& goal = detail->goal;
        key += QLatin1Char('\n') + goal.task->title + QLatin1Char('\n') + goal_page::groupName(goal)
               + QLatin1Char('\n') + goal.task->teamId.value_or(QString()) + QLatin1Char('\n')
               + goal.task->subTeamId.value_or(QString()) + QLatin1Char('\n')
               + QString::number(int(goal.following)) + QString::number(int(goal.planningRole.value_or(GoalRole::goal)));
    }
    const bool compact = (window() ? window()->width() : width()) < kGoalPageCompactWidth;
    key += QLatin1Char('\n') + QString::number(int(_historyOpen)) + QString::number(int(compact));
    if (key == _headerKey)
        return;
    _headerKey = key;
    _header->clearActions();
    _header->setTitleAccessory(nullptr);
    auto addExtras = [this] {
        if (_options.headerExtras)
            for (QWidget* extra : _options.headerExtras())
                if (extra)
                    _header->addAction(extra);
    };
    if (!detail || !_state) {
        _header->setTitle(QStringLiteral("Goal"));
        addExtras();
        return;
    }
    const Goal& goal = detail->goal;
    _header->setTitle(goal_page::shownTitle(goal), goal_page::groupName(goal) + QStringLiteral(" goals / "));
    // Edits and readings made offline, until they land.
    _header->addAction(KeptWaitingBadge::forEntity(*_state, QStringLiteral("goal:") + _goalId));
    const AccessTarget target = goal_page::accessTarget(goal);
    QPointer<GoalPageScreen> self(this);
    _header->setTitleAccessory(new ShareChip(*_state, target, [self, target] {
        if (!self || !self->_state)
            return;
        if (self->_options.showAccess && self->_options.showAccess())
            return;
        spawn(showAccessSheet(self, *self->_state, target), "goal access sheet");
    }, {}));
    _header->addAction(new GoalFollowButton(*_state, goal, _state->read(goalsProvider).userId()));
    if (compact) {
        AnchoredMenuOptions options;
        options.side = MenuSide::bottom;
        options.align = MenuAlign::end;
        options.width = 256;
        const bool open = _historyOpen;
        auto* menu = new AnchoredMenu(
            [](AnchoredMenuController& controller) -> QWidget* {
                auto* trigger = new AppIconButton(kGoalPageMenuGlyph, QStringLiteral("Goal actions"));
                trigger->setObjectName(QStringLiteral("goal-actions"));
                trigger->setAccessibleName(QStringLiteral("Goal actions"));
                QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
                return trigger;
            },
            [self, open](AnchoredMenuController& controller) {
                auto* row = new MenuRow(QStringLiteral("Version history"));
                row->setObjectName(QStringLiteral("goal-history"));
                row->setLeading(MenuMark::ofGlyph(kGoalPageHistoryGlyph));
                row->setSelected(open);
                QObject::connect(row, &AppInteraction::tapped, row, [&controller, self] {
                    controller.close();
                    if (self)
                        self->toggleHistory();
                });
                return QList<QWidget*>{row};
            },
            options);
        _header->addAction(menu);
    } else {
        auto* history = new AppIconButton(kGoalPageHistoryGlyph, QStringLiteral("Version history"));
        history->setObjectName(QStringLiteral("goal-history"));
        history->setTinted(_historyOpen);
        connect(history, &AppInteraction::tapped, this, [self] {
            if (self)
                self->toggleHistory();
        });
        _header->addAction(history);
    }
    AskWendoButtonConfig ask;
    ask.goal = goal;
    ask.label = QStringLiteral("Ask Wendo");
    ask.prompt = goal_page::askPrompt(goal);
    ask.stage = true;
    ask.icon = kGoalPageAskGlyph;
    ask.iconOnly = true;
    ask.variant = AppButtonVariant::ghost;
    ask.size = AppButtonSize::sm;
    _askPrompt = ask.prompt;
    auto* wendo = new AskWendoButton(*_state, ask);
    wendo->setObjectName(QStringLiteral("goal-ask-wendo"));
    _header->addAction(wendo);
    addExtras();
}

void GoalPageScreen::renderRoleBody(const GoalDetail& detail)
{
    // The tasks section keeps its view and board state while the page shows this goal.
    if (_tasks && _tasks->goalId() != _goalId) {
        delete _tasks;
        _tasks = nullptr;
    }
    // Kept a child of the page while the rest of the body is made again.
    if (_tasks) {
        _bodyColumn->removeWidget(_tasks);
        _tasks->hide();
    }
    goalPageClear(_bodyColumn);
    _tabs = nullptr;
    _strategy = nullptr;
    _team = nullptr;
    const auto tasks = [this] {
        if (!_tasks) {
            GoalTasks::Options options;
            if (_options.go)
                options.replace = _options.go;
            _tasks = new GoalTasks(*_state, _goalId, options, _contentHolder);
        }
        _bodyColumn->addWidget(_tasks);
        _tasks->show();
    };
    const Goal& goal = detail.goal;
    switch (goal.planningRole.value_or(GoalRole::goal)) {
    case GoalRole::goal: {
        _tabs = new AppTabs;
        _tabs->setObjectName(QStringLiteral("goal-tabs"));
        _tabs->setVariant(AppTabsVariant::line);
        _tabs->setTabs({AppTabItem{int(Tab::overview), QStringLiteral("Overview"), nullptr},
                        AppTabItem{int(Tab::strategies),
                                   QStringLiteral("Strategies ") + QString::number(detail.strategies.size()), nullptr},
                        AppTabItem{int(Tab::work),
                                   QStringLiteral("Work ")
                                       + QString::number(detail.feeders.size() + detail.projects.size()),
                                   nullptr}});
        _tabs->setValue(int(_tab));
        connect(_tabs, &AppTabs::valueChosen, this, [this](const QVariant& value) { setTab(Tab(value.toInt())); });
        _bodyColumn->addWidget(_tabs);
        const QString verb = _canEdit ? QStringLiteral("Add") : QStringLiteral("Suggest");
        const GoalsGo go = [this](const QString& location) { open(location); };
        if (_tab == Tab::overview) {
            auto* overview = new GoalOverviewTab(*_state, detail, _canEdit, go);
            overview->setObjectName(QStringLiteral("goal-overview-tab"));
            _bodyColumn->addWidget(overview);
        } else if (_tab == Tab::strategies) {
            auto* list = new PlanningList(*_state, QStringLiteral("How we plan to get there"), detail.strategies, goal,
                                          verb + QStringLiteral(" a strategy"),
                                          goal_page::planningPrompt(goal, _canEdit, QStringLiteral("strategy")), false,
                                          go);
            list->setObjectName(QStringLiteral("goal-strategies"));
            _bodyColumn->addWidget(list);
        } else {
            if (!detail.feeders.isEmpty()) {
                auto* feeders = new PlanningRows(*_state, QStringLiteral("Goals that feed it"), goal.id(),
                                                 detail.feeders, std::nullopt, go);
                feeders->setObjectName(QStringLiteral("goal-feeders"));
                _bodyColumn->addWidget(feeders);
            }
            auto* projects = new PlanningList(*_state, QStringLiteral("Projects"), detail.projects, goal,
                                              verb + QStringLiteral(" a project"),
                                              goal_page::planningPrompt(goal, _canEdit, QStringLiteral("project")),
                                              false, go);
            projects->setObjectName(QStringLiteral("goal-projects"));
            _bodyColumn->addWidget(projects);
            tasks();
        }
        break;
    }
    case GoalRole::strategy:
        _strategy = new StrategySections(*_state, detail, _canEdit);
        _bodyColumn->addWidget(_strategy);
        tasks();
        break;
    case GoalRole::milestone:
    case GoalRole::project:
        tasks();
        _team = goalTeamSection(*_state, goal.task, _canEdit);
        if (_team) {
            _team->setObjectName(QStringLiteral("goal-team"));
            _bodyColumn->addWidget(_team);
        }
        break;
    }
}

QStringList GoalPageScreen::bodyOrder() const
{
    QStringList names;
    for (int i = 0; i < _bodyColumn->count(); ++i) {
        if (QWidget* widget = _bodyColumn->itemAt(i)->widget())
            names.append(widget->objectName());
    }
    return names;
}

void GoalPageScreen::goBack()
{
    if (_options.back) {
        _options.back(kGoalsHome);
    } else if (RouterView* router = routerViewAbove(this)) {
        router->goBack(kGoalsHome);
    }
}

void GoalPageScreen::open(const QString& location)
{
    if (_options.go) {
        _options.go(location);
    } else if (RouterView* router = routerViewAbove(this)) {
        router->go(location);
    }
}

} // namespace tolvik
