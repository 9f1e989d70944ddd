#pragma once

#include "core/preferences/synced_preference.h"
#include "models/goals/goal_list_query.h"
#include "models/goals/goals_view.h"
#include "providers/goals/goals_state.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class GoalsNotifier;
class StateContainer;

// The synced "goals.filters": the horizon and group last chosen (never the period).
const SyncedPreference<GoalsFilters>& goalsFiltersPreference();

// Today's local date (YYYY-MM-DD) on the window's clock; kept until invalidated (the goals
// section page does so when it opens and at every local midnight).
extern const Computed<QString> goalsTodayProvider;
extern const Computed<GoalsFilters> savedGoalsFiltersProvider;

// What this window picked. It starts empty again whenever the signed-in user or the workspace
// changes. Each operation starts from the view of the moment (the clock now, the saved filters)
// and rewrites "goals.filters" only when the horizon or the group differs from them.
class GoalsViewNotifier final : public StateNotifier<GoalsViewChoice>
{
public:
    using Remember = std::function<void(const GoalsFilters&)>;

    // `remember` empty: the window's synced preferences.
    explicit GoalsViewNotifier(StateContainer& container, Remember remember = {});

    void toToday();
    void step(int delta);
    void setHorizon(GoalHorizon horizon);
    void setGroup(const QString& groupKey);

private:
    GoalsView currentView() const;
    GoalsFilters savedFilters() const;
    void show(GoalHorizon horizon, const QString& start, const QString& group);

    QPointer<StateContainer> _container;
    Remember _remember;
};

extern const Provider<GoalsViewNotifier> goalsViewChoiceProvider;
extern const Computed<GoalsView> goalsViewProvider;
// The workspace's groups last delivered (kept while they reload or after a failure).
extern const Provider<ValueNotifier<GoalGroups>> goalGroupsProvider;

// The list of the shown period and scope; none without an active workspace.
extern const Computed<std::optional<GoalListQuery>> goalsPeriodQueryProvider;
// Proposals to review (false) or the user's own (true); none without an active workspace.
extern const FamilyProvider<ComputedNotifier<std::optional<GoalListQuery>>, bool> goalProposalsQueryProvider;

// A family key for one goals list: the query, ordered by its list key.
struct GoalListRef
{
    GoalListQuery query;
    QString key;

    GoalListRef(GoalListQuery q) : query(std::move(q)), key(query.key()) {} // NOLINT: a query is a ref
    friend bool operator==(const GoalListRef& a, const GoalListRef& b) { return a.key == b.key; }
    friend bool operator!=(const GoalListRef& a, const GoalListRef& b) { return a.key != b.key; }
    friend bool operator<(const GoalListRef& a, const GoalListRef& b) { return a.key < b.key; }
    friend bool operator>(const GoalListRef& a, const GoalListRef& b) { return b.key < a.key; }
    friend bool operator<=(const GoalListRef& a, const GoalListRef& b) { return !(b.key < a.key); }
    friend bool operator>=(const GoalListRef& a, const GoalListRef& b) { return !(a.key < b.key); }
};

// Loads its list right after the current work, and again whenever the goals holder stops
// holding it while watched (an evicted list comes back).
class GoalListRead final : public StateNotifier<int>
{
public:
    GoalListRead(GoalsNotifier& goals, GoalListQuery query);
    // How many loads it started (tests).
    int loadsStarted() const { return _loads; }

private:
    void scheduleLoad();

    QPointer<GoalsNotifier> _goals;
    GoalListQuery _query;
    bool _held = false;
    int _loads = 0;
};

extern const FamilyProvider<GoalListRead, GoalListRef> goalListReadProvider;
// The held list of a query, none before its first load; watching it keeps it loading.
extern const FamilyProvider<ComputedNotifier<std::optional<GoalList>>, GoalListRef> goalListProvider;
// The shown period's count of a group key; none until the period's counts arrive, then 0 for a
// group missing from them.
extern const FamilyProvider<ComputedNotifier<std::optional<qint64>>, QString> goalGroupCountProvider;

} // namespace tolvik
