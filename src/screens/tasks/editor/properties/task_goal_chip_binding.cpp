#include "screens/tasks/editor/properties/task_goal_chip_binding.h"

#include "core/features/app_feature.h"
#include "core/goals/goal_route.h"
#include "models/goals/task_goal_links.h"
#include "providers/goals/goals_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/tasks/properties/task_goal_chip.h"
#include "widgets/tasks/links/task_link_picker.h"

namespace tolvik {

namespace {

constexpr char32_t kNewGoalGlyph = 0xE13D; // plus

QList<TaskGoalLink> goalLinksIn(const TaskState& state, const Task& task)
{
    return taskGoals(task, [&state](const QString& id) -> const Task* {
        for (const Task& candidate : state.tasks) {
            if (candidate->id == id)
                return &candidate;
        }
        return nullptr;
    });
}

} // namespace

TaskGoalChipBinding::TaskGoalChipBinding(StateContainer& state, TaskGoalChip* chip, Config config)
    : QObject(chip), _state(state), _chip(chip), _config(std::move(config))
{
    if (!_config.calls.setChildLinked)
        _config.calls = TaskPropertyCalls::forWindow(state);
    if (!_config.navigate)
        _config.navigate = routerNavigateFrom(chip);
    // Only a change of the task's goals redraws.
    listen(select(state.read(taskProvider),
                  [this](const TaskState& s) { return _task ? goalLinksIn(s, *_task) : QList<TaskGoalLink>(); }),
           this, [this](const QList<TaskGoalLink>&) { render(); });
    listen(state.read(featurePolicyDecisionProvider(AppFeature::goals)), this, [this](const auto&) { render(); });
    connect(chip, &TaskGoalChip::goalOpenRequested, this, [this](const QString& id) {
        if (_config.navigate)
            _config.navigate(goalRoute(id));
    });
    connect(chip, &TaskGoalChip::pickerRequested, this, [this] { spawn(openPicker(), "opening the goal picker"); });
}

void TaskGoalChipBinding::setTask(const Task& task, bool editable)
{
    _task = task;
    _editable = editable;
    render();
}

bool TaskGoalChipBinding::shown() const
{
    return _chip && !_chip->isHidden();
}

void TaskGoalChipBinding::render()
{
    if (!_chip || !_task)
        return;
    const Task& task = *_task;
    const bool allowed = _state.read(featurePolicyDecisionProvider(AppFeature::goals)).state().available;
    const QList<TaskGoalLink> goals = goalLinksIn(_state.read(taskProvider).state(), task);
    const bool canLink = _editable && task->teamId.has_value();
    if (!allowed || task->isTemplate || task->deletedAt || (goals.isEmpty() && !canLink)) {
        _chip->hide();
        return;
    }
    _chip->setObjectName(QStringLiteral("task-goals-") + task->id);
    _chip->setGoals(goals, canLink);
    _chip->setLoading(_creating);
    _chip->show();
}

void TaskGoalChipBinding::say(const QString& text)
{
    if (!_chip)
        return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(_chip))
        snacks->show(SnackBarRequest{.text = text});
}

QCoro::Task<void> TaskGoalChipBinding::setLinked(QString goalId, QString title, bool linked)
{
    if (!_task)
        co_return;
    QPointer<TaskGoalChipBinding> self(this);
    QCoro::Task<std::optional<QString>> write =
        _config.calls.setChildLinked(goalId, *_task, linked, taskGoalName(title));
    const std::optional<QString> message = co_await std::move(write);
    if (self && message && self->shown())
        self->say(*message);
}

QCoro::Task<void> TaskGoalChipBinding::createGoal()
{
    if (_creating || !_task)
        co_return;
    _creating = true;
    ++_creations;
    render();
    QPointer<TaskGoalChipBinding> self(this);
    const Task task = *_task;
    try {
        QCoro::Task<Goal> create = _config.calls.createGoalNow(task->teamId.value_or(QString()));
        const Goal goal = co_await std::move(create);
        if (!self)
            co_return;
        QCoro::Task<std::optional<QString>> link =
            self->_config.calls.setChildLinked(goal.task->id, task, true, taskGoalName(goal.task->title));
        const std::optional<QString> message = co_await std::move(link);
        if (self && self->shown()) {
            if (message)
                self->say(*message);
            if (self->_config.navigate)
                self->_config.navigate(goalRoute(goal.task->id));
        }
    } catch (...) {
        const QString text = GoalsNotifier::failureText(std::current_exception(), QStringLiteral("Couldn't create the goal."));
        if (self && self->shown())
            self->say(text);
    }
    if (!self)
        co_return;
    self->_creating = false;
    self->render();
}

QCoro::Task<void> TaskGoalChipBinding::openPicker()
{
    if (!_task || !_chip)
        co_return;
    const Task task = *_task;
    QStringList linked;
    for (const TaskGoalLink& goal : _chip->goals()) {
        linked.append(goal.goalId);
        _titles.insert(goal.goalId, taskGoalName(goal.title));
    }
    QPointer<TaskGoalChipBinding> self(this);
    TaskLinkPickerOptions options;
    options.title = QStringLiteral("Add to a goal");
    const auto search = _config.calls.searchGoals;
    const QString teamId = task->teamId.value_or(QString());
    options.searchPage = [self, search, teamId](QString query,
                                                std::optional<QString> cursor) -> QCoro::Task<TaskLinkPage> {
        QCoro::Task<TaskLinkSearchPage> read = search(std::move(query), std::move(cursor), teamId);
        const TaskLinkSearchPage page = co_await std::move(read);
        TaskLinkPage out;
        for (const Task& goal : page.tasks) {
            TaskLinkOption option;
            option.id = goal->id;
            option.title = taskGoalName(goal->title);
            if (self)
                self->_titles.insert(option.id, option.title);
            out.options.append(option);
        }
        out.nextCursor = page.nextCursor;
        co_return out;
    };
    options.onRemove = [self](QString id) {
        if (self)
            spawn(self->setLinked(id, self->_titles.value(id), false), "removing a task from a goal");
    };
    TaskLinkAction create;
    create.label = QStringLiteral("New goal");
    create.icon = kNewGoalGlyph;
    create.primary = true;
    create.closesPicker = true;
    create.run = [self]() -> QCoro::Task<void> {
        if (self)
            spawn(self->createGoal(), "creating a goal for a task");
        co_return;
    };
    options.actions.append(create);
    QCoro::Task<void> shown = TaskLinkPicker::show(
        _chip, linked, QStringLiteral("goal"),
        [self](QString id) {
            if (self)
                spawn(self->setLinked(id, self->_titles.value(id), true), "adding a task to a goal");
        },
        std::move(options));
    co_await std::move(shown);
}

} // namespace tolvik
