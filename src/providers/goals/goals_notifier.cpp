#include "providers/goals/goals_notifier.h"

#include "services/goals/goals_service.h"

namespace tolvik {

void GoalsNotifier::setLists(QList<QList<Goal>> lists)
{
    GoalsState next = state();
    next.lists = std::move(lists);
    setState(std::move(next));
}

void GoalsNotifier::putDetail(const Goal& goal)
{
    GoalsState next = state();
    for (Goal& held : next.details) {
        if (held.id() == goal.id()) {
            held = goal;
            setState(std::move(next));
            return;
        }
    }
    next.details.append(goal);
    setState(std::move(next));
}

void GoalsNotifier::mapGoal(const QString& goalId, const std::function<Goal(const Goal&)>& change)
{
    GoalsState next = state();
    bool changed = false;
    const auto apply = [&](QList<Goal>& goals) {
        for (Goal& goal : goals) {
            if (goal.id() != goalId)
                continue;
            Goal mapped = change(goal);
            if (mapped != goal) {
                goal = std::move(mapped);
                changed = true;
            }
        }
    };
    for (QList<Goal>& list : next.lists)
        apply(list);
    apply(next.details);
    if (changed)
        setState(std::move(next));
}

const Provider<GoalsNotifier> goalsProvider{"goalsProvider", [](StateContainer& container) {
    // Over the window's account: a switch empties what the last one showed.
    (void)sessionOf(container);
    return std::make_unique<GoalsNotifier>();
}};

const Provider<AccountServiceNotifier<GoalsService>> goalsServiceProvider{
    "goalsServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<GoalsService>(
            container, [](AccountSession& session) -> GoalsService& { return GoalsService::of(session); },
            [] { return std::make_unique<GoalsService>(BackendJsonClient::signedOut()); });
    }};

} // namespace tolvik
