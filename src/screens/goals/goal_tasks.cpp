#include "screens/goals/goal_tasks.h"

#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/stage_board/goal_task_rules.h"
#include "models/stage_board/board_columns.h"
#include "models/tasks/records/new_task.h"
#include "providers/goals/goals_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/stages/stages_state.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/create_task_and_open.h"
#include "providers/tasks/links/task_property_calls.h"
#include "utils/async/spawn.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_notice.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/goals/goal_progress_bar.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/routing/router_view.h"
#include "widgets/stages/stage_board.h"
#include "widgets/tasks/list/task_lens_row.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/app_segmented.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kGoalTasksPlusGlyph = 0xE13D;  // plus
constexpr char32_t kGoalTasksListGlyph = 0xE106;  // list
constexpr char32_t kGoalTasksBoardGlyph = 0xE4DC; // kanban
constexpr char32_t kGoalTasksOpenGlyph = 0xE0B9;  // external-link
constexpr int kGoalBoardHeight = 480;
constexpr int kChildTitleMax = 420;
constexpr int kChildProgressWidth = 112;
constexpr int kChildRowsMaxHeight = 100000;

AppButton* goalTasksButton(const QString& label, const QString& key, char32_t icon)
{
    auto* button = new AppButton(label);
    button->setObjectName(key);
    button->setVariant(AppButtonVariant::ghost);
    button->setSize(AppButtonSize::xs);
    button->setIcon(icon);
    return button;
}

// The rounded 4-point bar of a child's share of done work.
class GoalChildBar final : public QWidget
{
public:
    explicit GoalChildBar(double share) : _share(share) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor track = currentTokens().color(ColorRole::Accent);
        track.setAlphaF(0.2);
        const QRectF box = rect();
        painter.setBrush(track);
        painter.drawRoundedRect(box, 2, 2);
        if (_share > 0) {
            painter.setBrush(currentTokens().color(ColorRole::Accent));
            painter.drawRoundedRect(QRectF(box.left(), box.top(), box.width() * _share, box.height()), 2, 2);
        }
    }

private:
    double _share;
};

// One child of the list: status, title, stage pills and, when work counts, its progress.
QWidget* goalChildRow(const GoalChild& child, const QHash<QString, StageGroup>& groupsByKey,
                      const std::shared_ptr<TaskIconPainter>& icons, std::function<void()> open)
{
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(8);
    auto* status = new LinearStatusIcon(child.task->status, 14);
    status->setIconPainter(icons);
    line->addWidget(status);
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("goal-child-title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppleTypography::bodyStyle().toFont());
    const QString text = child.task->title.isEmpty() ? QStringLiteral("Untitled") : child.task->title;
    title->setText(title->fontMetrics().elidedText(text, Qt::ElideRight, kChildTitleMax));
    title->setMaximumWidth(kChildTitleMax);
    line->addWidget(title);
    for (const GoalChildPill& pill : goalChildPills(child, groupsByKey)) {
        auto* shown = new StagePill(pill.label, !pill.terminal);
        shown->setToolTip(pill.tooltip);
        line->addWidget(shown);
    }
    line->addStretch(1);
    if (const std::optional<QString> counted = goalChildProgressText(child.progress)) {
        auto* progress = new QWidget;
        progress->setObjectName(QStringLiteral("goal-child-progress"));
        auto* row = new QHBoxLayout(progress);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* bar = new GoalChildBar(goalChildProgressShare(child.progress));
        bar->setFixedWidth(kChildProgressWidth);
        row->addWidget(bar, 0, Qt::AlignVCenter);
        auto* figures = new TabularFigureLabel;
        figures->setText(*counted);
        figures->setObjectName(QStringLiteral("goal-child-count"));
        figures->setFont(AppleTypography::captionStyle().toFont());
        row->addWidget(figures);
        line->addWidget(progress);
    }
    auto* row = new LensRow(content);
    row->setObjectName(QStringLiteral("goal-child-") + child.task->id);
    QObject::connect(row, &AppInteraction::tapped, row, [open = std::move(open)] { open(); });
    return row;
}

} // namespace

struct GoalTasks::Rows final : HeldRowsDelegate
{
    explicit Rows(GoalTasks& section) : section(section) {}
    QWidget* contentFor(const QString& key, QWidget*) override
    {
        const QString id = key.mid(QStringLiteral("goal-child-").size());
        for (const GoalChild& child : std::as_const(section._shown)) {
            if (child.task->id == id) {
                QPointer<GoalTasks> guard(&section);
                return goalChildRow(child, section._groupsByKey, section._icons, [guard, id] {
                    if (guard)
                        guard->openTask(id);
                });
            }
        }
        return new QWidget;
    }
    int estimateHeight(const QString&, int) const override { return 36; }
    GoalTasks& section;
};

GoalTasks::GoalTasks(StateContainer& state, QString goalId, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _goalId(std::move(goalId)), _options(std::move(options)),
      _icons(std::make_shared<TaskIconPainter>())
{
    setObjectName(QStringLiteral("goal-tasks"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _header = new AppSectionHeader(QStringLiteral("Tasks"));
    _switchHolder = new QWidget;
    auto* switchLine = new QHBoxLayout(_switchHolder);
    switchLine->setContentsMargins(0, 0, 0, 0);
    _header->addAction(_switchHolder);
    _add = goalTasksButton(QStringLiteral("Add task"), QStringLiteral("goal-add-task"), kGoalTasksPlusGlyph);
    _openAsTask = goalTasksButton(QStringLiteral("Open as task"), QStringLiteral("goal-open-as-task"),
                                  kGoalTasksOpenGlyph);
    _header->addAction(_add);
    _header->addAction(_openAsTask);
    connect(_add, &AppInteraction::tapped, this, [this] { spawn(openAddTask(), "goal add task"); });
    connect(_openAsTask, &AppInteraction::tapped, this, [this] { openTask(_goalId); });
    column->addWidget(_header);

    _progressHolder = new QVBoxLayout;
    _progressHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_progressHolder);

    _list = makeContentHighList(this, QStringLiteral("goal-tasks-list"), kChildRowsMaxHeight,
                                std::make_unique<Rows>(*this));
    column->addWidget(_list);

    _boardBox = new QWidget;
    _boardBox->setObjectName(QStringLiteral("goal-board"));
    _boardBox->setFixedHeight(kGoalBoardHeight);
    auto* boardColumn = new QVBoxLayout(_boardBox);
    boardColumn->setContentsMargins(0, 0, 0, 0);
    auto* boardHeader = new QHBoxLayout;
    boardHeader->setSpacing(12);
    _picker = new OptionPicker;
    _picker->setObjectName(QStringLiteral("goal-board-picker"));
    _picker->setMenuWidth(224);
    _picker->setOnChanged([this](const QVariant& value) { chooseGroup(value.toString()); });
    boardHeader->addWidget(_picker);
    _outside = new QLabel;
    _outside->setObjectName(QStringLiteral("goal-board-outside"));
    _outside->setFont(AppleTypography::captionStyle().toFont());
    boardHeader->addWidget(_outside);
    boardHeader->addStretch(1);
    boardColumn->addLayout(boardHeader);
    _board = new StageBoard(_boardBox);
    boardColumn->addWidget(_board, 1);
    connect(_board, &StageBoard::moveRequested, this, [this](const Task& task, const QString& from, const QString& to) {
        spawn(move(task, from, to), "goal board move");
    });
    connect(_board, &StageBoard::openRequested, this, &GoalTasks::openTask);
    column->addWidget(_boardBox);

    _loadMore = new AppButton(QStringLiteral("Load more"));
    _loadMore->setObjectName(QStringLiteral("goal-tasks-load-more"));
    _loadMore->setVariant(AppButtonVariant::ghost);
    _loadMore->setSize(AppButtonSize::sm);
    connect(_loadMore, &AppInteraction::tapped, this, &GoalTasks::loadMore);
    auto* moreLine = new QHBoxLayout;
    moreLine->addStretch(1);
    moreLine->addWidget(_loadMore);
    moreLine->addStretch(1);
    column->addLayout(moreLine);

    GoalsNotifier& goals = state.read(goalsProvider);
    listenKey(goals, this, _goalId, GoalsChange::detail | GoalsChange::detailMarks, [this] { scheduleRender(); });
    render();
}

GoalTasks::~GoalTasks() = default;

const GoalDetail* GoalTasks::detail() const
{
    return _state ? _state->read(goalsProvider).state().detail(_goalId) : nullptr;
}

bool GoalTasks::loading() const
{
    return _state && _state->read(goalsProvider).state().detailLoading.contains(_goalId);
}

QList<StageGroup> GoalTasks::groups() const
{
    const GoalDetail* held = detail();
    if (!_state || !held || !held->goal.task->teamId)
        return {};
    const StagesState& stages = _state->read(stagesProvider).state();
    return goalTaskGroups(stages.groupsByTeam.value(*held->goal.task->teamId));
}

GoalTasks::View GoalTasks::view() const
{
    return groups().isEmpty() ? View::list : _chosen;
}

void GoalTasks::setView(View view)
{
    _chosen = view;
    render();
}

void GoalTasks::followTeam(const std::optional<QString>& teamId)
{
    if (teamId == _followedTeam || !_state)
        return;
    disconnect(_teamWatch);
    _followedTeam = teamId;
    if (teamId)
        _teamWatch = listenKey(_state->read(stagesProvider), this, *teamId, StageChange::groups,
                               [this] { scheduleRender(); });
}

void GoalTasks::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_startedGroups)
        return;
    _startedGroups = true;
    // After the first frame, and only while still shown.
    QTimer::singleShot(0, this, [this] {
        const GoalDetail* held = detail();
        if (!_state || !isVisible() || !held || !held->goal.task->teamId)
            return;
        spawn(_state->read(stagesProvider).loadGroups(*held->goal.task->teamId), "goal tasks pipelines");
    });
}

void GoalTasks::scheduleRender()
{
    if (_renderQueued)
        return;
    _renderQueued = true;
    QTimer::singleShot(0, this, [this] {
        _renderQueued = false;
        render();
    });
}

void GoalTasks::render()
{
    const GoalDetail* held = detail();
    if (!held)
        return;
    followTeam(held->goal.task->teamId);
    _shown = goalTaskChildren(held->children);
    const QList<StageGroup> taskGroups = groups();
    _groupsByKey.clear();
    for (const StageGroup& group : taskGroups)
        _groupsByKey.insert(group.key, group);
    _header->setCount(int(_shown.size()));

    // The switch only exists while a pipeline applies to tasks.
    if (taskGroups.isEmpty() && _switch) {
        delete _switch;
        _switch = nullptr;
    } else if (!taskGroups.isEmpty() && !_switch) {
        _switch = new AppSegmentedControl;
        _switch->setObjectName(QStringLiteral("goal-tasks-view"));
        _switch->setSegments({AppSegment{int(View::list), kGoalTasksListGlyph, QStringLiteral("List")},
                              AppSegment{int(View::board), kGoalTasksBoardGlyph, QStringLiteral("Board")}});
        connect(_switch, &AppSegmentedControl::valueChosen, this,
                [this](const QVariant& value) { setView(value.toInt() == int(View::board) ? View::board : View::list); });
        _switchHolder->layout()->addWidget(_switch);
    }
    _switchHolder->setVisible(_switch != nullptr);
    const View shownView = view();
    if (_switch)
        _switch->setValue(int(shownView));

    delete _progress;
    _progress = new GoalProgressBar(held->goal.progress, held->truncated);
    _progressHolder->addWidget(_progress);

    if (shownView == View::list) {
        QStringList keys;
        QStringList ids;
        for (const GoalChild& child : std::as_const(_shown)) {
            keys.append(QStringLiteral("goal-child-") + child.task->id);
            ids.append(child.task->id);
        }
        _listed = ids;
        _list->setKeys(keys);
        _list->keysChanged(_list->liveKeys());
        _list->setVisible(true);
        _boardBox->setVisible(false);
    } else {
        _listed.clear();
        _list->setVisible(false);
        _boardBox->setVisible(true);
        renderBoard(_shown, taskGroups);
    }

    _loadMore->setVisible(held->nextCursor.has_value());
    const bool busy = loading();
    _loadMore->setLoading(busy);
    _loadMore->setInteractionEnabled(!busy);
}

std::optional<StageGroup> GoalTasks::shownGroup() const
{
    const QList<StageGroup> taskGroups = groups();
    if (taskGroups.isEmpty())
        return std::nullopt;
    if (_chosenGroup) {
        for (const StageGroup& group : taskGroups) {
            if (group.key == *_chosenGroup)
                return group;
        }
    }
    return busiestGroup(goalTaskChildren(detail() ? detail()->children : QList<GoalChild>()), taskGroups);
}

void GoalTasks::chooseGroup(const QString& groupKey)
{
    _chosenGroup = groupKey;
    render();
}

void GoalTasks::renderBoard(const QList<GoalChild>& shown, const QList<StageGroup>& taskGroups)
{
    const std::optional<StageGroup> group = shownGroup();
    if (!group)
        return;
    QList<PickerOption> options;
    for (const StageGroup& each : taskGroups) {
        PickerOption option;
        option.id = each.key;
        option.displayName = each.name;
        options.append(option);
    }
    _picker->setOptions(options);
    _picker->setValue(group->key);
    _picker->setSemanticLabel(QStringLiteral("Board: ") + group->name);
    const qsizetype outside = goalChildrenOutside(shown, *group);
    _outside->setVisible(outside > 0);
    _outside->setText(QString::number(outside) + QStringLiteral(" not in this pipeline"));

    StageBoardInputs inputs;
    inputs.group = *group;
    for (const auto& column : goalChildColumns(shown, *group))
        inputs.columns.insert(column.stage, column.cards);
    inputs.highlighted = _failed;
    _board->setInputs(std::move(inputs));
}

QCoro::Task<void> GoalTasks::move(Task task, QString from, QString to)
{
    const std::optional<StageGroup> group = shownGroup();
    if (!_state || !group || from == to)
        co_return;
    QPointer<GoalTasks> self(this);
    QPointer<GoalsNotifier> goals(&_state->read(goalsProvider));
    QPointer<StagesNotifier> stages(&_state->read(stagesProvider));
    const QString taskId = task->id;
    goals->applyChildStage(_goalId, taskId, group->key, to, group->isTerminal(to));
    _failed.remove(taskId);
    render();
    QCoro::Task<std::optional<StageSetResult>> setting = stages->setTaskStage(taskId, *group, to);
    const std::optional<StageSetResult> result = co_await std::move(setting);
    if (result || !self)
        co_return;
    if (goals)
        goals->applyChildStage(self->_goalId, taskId, group->key, from, group->isTerminal(from));
    self->_failed.insert(taskId);
    self->render();
    const QString title = task->title.isEmpty() ? QStringLiteral("Untitled") : task->title;
    self->say(goalMoveFailure(title, *group, to));
}

QCoro::Task<void> GoalTasks::openAddTask()
{
    const GoalDetail* held = detail();
    if (!_state || !held)
        co_return;
    QStringList linked;
    for (const GoalChild& child : held->children) {
        _known.insert(child.task->id, child.task);
        linked.append(child.task->id);
    }
    const std::optional<QString> teamId = held->goal.task->teamId;
    QPointer<GoalTasks> self(this);
    QPointer<StateContainer> state(_state);
    const QString goalId = _goalId;

    TaskLinkPickerOptions options;
    options.anchor = _add;
    options.title = QStringLiteral("Add task");
    options.closeOnSelect = false;
    TaskLinkAction create;
    create.label = QStringLiteral("New task");
    create.icon = kGoalTasksPlusGlyph;
    create.primary = true;
    create.closesPicker = true;
    create.run = [self, state, goalId]() -> QCoro::Task<void> {
        if (!self || !state)
            co_return;
        TaskOpenView view;
        view.caller = self.data();
        view.go = [self](const QString& location) {
            if (!self)
                return;
            if (self->_options.replace) {
                self->_options.replace(location);
            } else if (RouterView* router = routerViewAbove(self)) {
                router->go(location);
            }
        };
        CreateTaskAndOpenOptions made;
        made.parentIds = QStringList{goalId};
        made.status = TaskStatus::todo;
        made.priority = TaskPriority::none;
        QCoro::Task<std::optional<QString>> creating = createTaskAndOpen(std::move(view), *state, std::move(made));
        co_await std::move(creating);
    };
    options.actions = {create};
    // The calls refuse as signed out once the window is gone.
    options.searchPage = [self, calls = TaskPropertyCalls::forWindow(*_state), goalId,
                          teamId](QString text, std::optional<QString> cursor) -> QCoro::Task<TaskLinkPage> {
        QCoro::Task<TaskLinkSearchPage> search =
            calls.searchTasksToPlaceUnder(std::move(text), std::move(cursor), goalId, teamId);
        const TaskLinkSearchPage found = co_await std::move(search);
        TaskLinkPage page;
        page.nextCursor = found.nextCursor;
        for (const Task& task : found.tasks) {
            if (self)
                self->_known.insert(task->id, task);
            TaskLinkOption option;
            option.id = task->id;
            option.title = task->title.isEmpty() ? QStringLiteral("Untitled task") : task->title;
            option.badge = wireValue(task->status);
            page.options.append(option);
        }
        co_return page;
    };
    options.onRemove = [self](QString id) {
        if (self)
            spawn(self->setLinked(std::move(id), false), "goal unlink task");
    };
    const auto onPick = [self](QString id) {
        if (self)
            spawn(self->setLinked(std::move(id), true), "goal link task");
    };
    QCoro::Task<void> shown = TaskLinkPicker::show(this, linked, QStringLiteral("task"), onPick, std::move(options));
    co_await std::move(shown);
}

QCoro::Task<void> GoalTasks::setLinked(QString taskId, bool linked)
{
    const auto known = _known.constFind(taskId);
    if (!_state || known == _known.cend())
        co_return;
    QPointer<GoalTasks> self(this);
    QCoro::Task<std::optional<QString>> writing = _state->read(goalsProvider).setChildLinked(_goalId, *known, linked);
    const std::optional<QString> sentence = co_await std::move(writing);
    if (self)
        self->say(sentence);
}

void GoalTasks::loadMore()
{
    if (!_state || loading())
        return;
    QPointer<GoalTasks> self(this);
    QCoro::Task<std::optional<QString>> more = _state->read(goalsProvider).loadMoreChildren(_goalId);
    spawn([](QPointer<GoalTasks> section, QCoro::Task<std::optional<QString>> waiting) -> QCoro::Task<void> {
        const std::optional<QString> sentence = co_await std::move(waiting);
        if (section)
            section->say(sentence);
    }(self, std::move(more)),
          "goal tasks load more");
}

void GoalTasks::openTask(const QString& taskId)
{
    const QString location = taskRoute(taskId);
    if (_options.replace) {
        _options.replace(location);
    } else if (RouterView* router = routerViewAbove(this)) {
        router->replace(location);
    }
}

void GoalTasks::say(const std::optional<QString>& sentence)
{
    if (sentence && isVisible())
        showSnackNotice(this, {}, *sentence, 4000);
}

} // namespace tolvik
