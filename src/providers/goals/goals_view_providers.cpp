#include "providers/goals/goals_view_providers.h"

#include "providers/goals/goals_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"

namespace tolvik {

namespace {

const Clock& goalsClockOf(const StateContainer& container)
{
    if (ProcessContext* process = container.process())
        return process->clock;
    return sessionOrNoAccount(const_cast<StateContainer&>(container))->process().clock;
}

} // namespace

const SyncedPreference<GoalsFilters>& goalsFiltersPreference()
{
    static const SyncedPreference<GoalsFilters> preference(QStringLiteral("goals.filters"), GoalsFilters{},
                                                           &GoalsFilters::tryParse);
    return preference;
}

const Computed<QString> goalsTodayProvider{
    "goalsTodayProvider", [](Watch& w) { return todayDate(goalsClockOf(w.container()).now()); }};

const Computed<GoalsFilters> savedGoalsFiltersProvider{
    "savedGoalsFiltersProvider",
    [](Watch& w) { return goalsFiltersPreference().read(w.watch(syncedPreferencesProvider).values); }};

// ---- the window's choice ----

GoalsViewNotifier::GoalsViewNotifier(StateContainer& container, Remember remember)
    : StateNotifier<GoalsViewChoice>(GoalsViewChoice{}), _container(&container), _remember(std::move(remember))
{
    if (!_remember) {
        QPointer<StateContainer> state(&container);
        _remember = [state](const GoalsFilters& filters) {
            if (state)
                state->read(syncedPreferencesProvider).write(goalsFiltersPreference(), filters.toJson());
        };
    }
    // Another user or another workspace starts from the remembered view again.
    const auto reset = [this](const auto&) { setState(GoalsViewChoice{}); };
    listen(container.read(teamsUserProvider), this, reset);
    listen(container.read(workspaceVersionProvider), this, reset);
}

GoalsFilters GoalsViewNotifier::savedFilters() const
{
    if (!_container)
        return {};
    return goalsFiltersPreference().read(_container->read(syncedPreferencesProvider).state().values);
}

GoalsView GoalsViewNotifier::currentView() const
{
    const QString today = _container ? todayDate(goalsClockOf(*_container).now()) : QString();
    return resolveGoalsView(state(), savedFilters(), today);
}

void GoalsViewNotifier::show(GoalHorizon horizon, const QString& start, const QString& group)
{
    setState(GoalsViewChoice{horizon, start, group});
    const GoalsFilters saved = savedFilters();
    if (saved.horizon == horizon && saved.group.value_or(QString()) == group)
        return;
    _remember(GoalsFilters{horizon, group});
}

void GoalsViewNotifier::toToday()
{
    if (!_container)
        return;
    const GoalsView view = currentView();
    const QString today = todayDate(goalsClockOf(*_container).now());
    show(view.horizon, goalPeriod(today, view.horizon).start, view.group);
}

void GoalsViewNotifier::step(int delta)
{
    const GoalsView view = currentView();
    show(view.horizon, goalPeriod(view.period.start, view.horizon, delta).start, view.group);
}

void GoalsViewNotifier::setHorizon(GoalHorizon horizon)
{
    if (!_container)
        return;
    const GoalsView view = currentView();
    const QString base = view.isCurrent ? todayDate(goalsClockOf(*_container).now()) : view.period.start;
    show(horizon, goalPeriod(base, horizon).start, view.group);
}

void GoalsViewNotifier::setGroup(const QString& groupKey)
{
    const GoalsView view = currentView();
    show(view.horizon, view.period.start, groupKey);
}

const Provider<GoalsViewNotifier> goalsViewChoiceProvider{
    "goalsViewChoiceProvider", [](StateContainer& c) { return std::make_unique<GoalsViewNotifier>(c); }};

const Computed<GoalsView> goalsViewProvider{"goalsViewProvider", [](Watch& w) {
    return resolveGoalsView(w.watch(goalsViewChoiceProvider), w.watch(savedGoalsFiltersProvider),
                            w.watch(goalsTodayProvider));
}};

const Provider<ValueNotifier<GoalGroups>> goalGroupsProvider{"goalGroupsProvider", [](StateContainer& c) {
    auto holder = std::make_unique<ValueNotifier<GoalGroups>>();
    ValueNotifier<GoalGroups>* groups = holder.get();
    // A reload or a failure without a cached list keeps the groups last delivered.
    listen(
        c.read(subTeamsProvider), groups,
        [groups](const SubTeamsState& teams) {
            if (!teams.teams.isEmpty() || (!teams.isLoading && !teams.error))
                groups->setState(GoalGroups{teams.teams});
        },
        true);
    return holder;
}};

const Computed<std::optional<GoalListQuery>> goalsPeriodQueryProvider{
    "goalsPeriodQueryProvider", [](Watch& w) -> std::optional<GoalListQuery> {
        const std::optional<QString> teamId = w.watch(activeWorkspaceTeamIdProvider);
        if (!teamId || teamId->isEmpty())
            return std::nullopt;
        const GoalsView& view = w.watch(goalsViewProvider);
        return GoalListQuery::period(*teamId, view.period, view.group);
    }};

const FamilyProvider<ComputedNotifier<std::optional<GoalListQuery>>, bool> goalProposalsQueryProvider{
    "goalProposalsQueryProvider", [](StateContainer& c, const bool& mine) {
        return ComputedNotifier<std::optional<GoalListQuery>>::create(
            c, [mine](Watch& w) -> std::optional<GoalListQuery> {
                const std::optional<QString> teamId = w.watch(activeWorkspaceTeamIdProvider);
                if (!teamId || teamId->isEmpty())
                    return std::nullopt;
                return GoalListQuery::proposals(*teamId, mine);
            });
    }};

// ---- loading the lists ----

GoalListRead::GoalListRead(GoalsNotifier& goals, GoalListQuery query)
    : StateNotifier<int>(0), _goals(&goals), _query(std::move(query))
{
    const QString key = _query.key();
    _held = goals.state().listByKey(key) != nullptr;
    scheduleLoad();
    // A list dropped from the state while watched is loaded anew.
    connect(&goals, &StateNotifierBase::changed, this, [this, key] {
        if (!_goals)
            return;
        const bool held = _goals->state().listByKey(key) != nullptr;
        if (_held && !held)
            scheduleLoad();
        _held = held;
    });
}

void GoalListRead::scheduleLoad()
{
    // After the current work, never inside a build; a holder gone by then loads nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!_goals || _goals->isDisposed())
                return;
            ++_loads;
            spawn(_goals->loadList(_query), "goals list load");
        },
        Qt::QueuedConnection);
}

const FamilyProvider<GoalListRead, GoalListRef> goalListReadProvider{
    "_goalListReadProvider",
    [](StateContainer& c, const GoalListRef& ref) { return std::make_unique<GoalListRead>(c.read(goalsProvider), ref.query); },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<std::optional<GoalList>>, GoalListRef> goalListProvider{
    "goalListProvider",
    [](StateContainer& c, const GoalListRef& ref) {
        return ComputedNotifier<std::optional<GoalList>>::create(c, [ref](Watch& w) -> std::optional<GoalList> {
            w.watch(goalListReadProvider(ref));
            const GoalsState& goals = w.watchKey(goalsProvider, ref.key, GoalsChange::list);
            const GoalList* list = goals.listByKey(ref.key);
            return list ? std::optional<GoalList>(*list) : std::nullopt;
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<std::optional<qint64>>, QString> goalGroupCountProvider{
    "goalGroupCountProvider",
    [](StateContainer& c, const QString& groupKey) {
        return ComputedNotifier<std::optional<qint64>>::create(c, [groupKey](Watch& w) -> std::optional<qint64> {
            const std::optional<GoalListQuery>& query = w.watch(goalsPeriodQueryProvider);
            if (!query)
                return std::nullopt;
            w.watch(goalListReadProvider(GoalListRef(*query)));
            const GoalsState& goals = w.watchKey(goalsProvider, query->periodKey(), GoalsChange::counts);
            return goals.groupCount(*query, groupKey);
        });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
