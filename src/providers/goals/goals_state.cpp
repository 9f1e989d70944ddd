#include "providers/goals/goals_state.h"

#include "models/tasks/records/task_changed_event.h"

#include <functional>

namespace tolvik {

namespace {

bool goalsStateHas(const QList<Goal>& goals, const QString& id)
{
    for (const Goal& goal : goals) {
        if (goal.id() == id)
            return true;
    }
    return false;
}

const Goal* goalsStateFind(const QList<Goal>& goals, const QString& id)
{
    for (const Goal& goal : goals) {
        if (goal.id() == id)
            return &goal;
    }
    return nullptr;
}

template <typename F>
void goalsStateEachSectionGoal(const GoalDetail& detail, F&& visit)
{
    for (const QList<Goal>* section : {&detail.strategies, &detail.milestones, &detail.feeders, &detail.projects}) {
        for (const Goal& goal : *section)
            visit(goal);
    }
}

bool goalsStateSectionsHold(const GoalDetail& detail, const QString& goalId)
{
    bool held = false;
    goalsStateEachSectionGoal(detail, [&](const Goal& goal) { held = held || goal.id() == goalId; });
    return held;
}

void goalsStateAddOnce(QStringList& out, const QString& id)
{
    if (!out.contains(id))
        out.append(id);
}

} // namespace

GoalList GoalList::copyWith(const Changes& changes) const
{
    GoalList out = *this;
    if (changes.items)
        out.items = *changes.items;
    if (changes.clearNextCursor)
        out.nextCursor.reset();
    else if (changes.nextCursor)
        out.nextCursor = changes.nextCursor;
    if (changes.loading)
        out.loading = *changes.loading;
    if (changes.loadingMore)
        out.loadingMore = *changes.loadingMore;
    if (changes.truncated)
        out.truncated = *changes.truncated;
    if (changes.loaded)
        out.loaded = *changes.loaded;
    if (changes.clearError)
        out.error.reset();
    else if (changes.error)
        out.error = changes.error;
    if (changes.noAnswer)
        out.noAnswer = *changes.noAnswer;
    return out;
}

bool GoalList::contains(const QString& goalId) const
{
    return goalsStateHas(items, goalId);
}

const GoalList* GoalsState::list(const GoalListQuery& query) const
{
    return listByKey(query.key());
}

const GoalList* GoalsState::listByKey(const QString& key) const
{
    const auto it = lists.constFind(key);
    return it == lists.constEnd() ? nullptr : &*it;
}

const GoalDetail* GoalsState::detail(const QString& goalId) const
{
    const auto it = details.constFind(goalId);
    return it == details.constEnd() ? nullptr : &*it;
}

std::optional<qint64> GoalsState::groupCount(const GoalListQuery& query, const QString& groupId) const
{
    const auto it = groupCounts.constFind(query.periodKey());
    if (it == groupCounts.constEnd())
        return std::nullopt;
    return it->value(groupId, 0);
}

std::optional<Goal> GoalsState::heldGoal(const QString& goalId) const
{
    if (const GoalDetail* held = detail(goalId))
        return held->goal;
    for (const QString& key : listOrder) {
        if (const Goal* goal = goalsStateFind(lists.value(key).items, goalId))
            return *goal;
    }
    for (const QString& id : detailOrder) {
        const GoalDetail* held = detail(id);
        if (!held)
            continue;
        for (const QList<Goal>* section : {&held->strategies, &held->milestones, &held->feeders, &held->projects}) {
            if (const Goal* goal = goalsStateFind(*section, goalId))
                return *goal;
        }
    }
    return std::nullopt;
}

bool GoalsState::isDraftPlaceholder(const QString& goalId)
{
    return goalId.startsWith(QLatin1String("draft-"));
}

GoalsState mapGoalInState(const GoalsState& state, const QString& goalId,
                           const std::function<Goal(const Goal&)>& change, KeyChanges& changes)
{
    GoalsState next = state;
    for (auto it = next.lists.begin(); it != next.lists.end(); ++it) {
        if (!it->contains(goalId))
            continue;
        for (Goal& goal : it->items) {
            if (goal.id() == goalId)
                goal = change(goal);
        }
        changes.note(it.key(), GoalsChange::list);
    }
    for (auto it = next.details.begin(); it != next.details.end(); ++it) {
        if (it->goal.id() != goalId && !goalsStateSectionsHold(*it, goalId))
            continue;
        *it = it->mapGoal(goalId, change);
        changes.note(it.key(), GoalsChange::detail);
    }
    return next;
}

GoalEventPlan planGoalEvents(const QList<TaskChangedEvent>& events, const GoalsState& state,
                             const std::optional<QString>& userId)
{
    GoalEventPlan plan;
    if (events.isEmpty())
        return plan;

    // The version of each task as the state shows it; later copies win.
    QHash<QString, Instant> known;
    for (const QString& key : state.listOrder) {
        for (const Goal& goal : state.lists.value(key).items)
            known.insert(goal.id(), goal.task->updatedAt);
    }
    for (const QString& id : state.detailOrder) {
        const GoalDetail* detail = state.detail(id);
        if (!detail)
            continue;
        goalsStateEachSectionGoal(*detail, [&known](const Goal& goal) { known.insert(goal.id(), goal.task->updatedAt); });
        known.insert(detail->goal.id(), detail->goal.task->updatedAt);
        for (const GoalChild& child : detail->children)
            known.insert(child.task->id, child.task->updatedAt);
    }

    QList<const TaskChangedEvent*> relevant;
    relevant.reserve(events.size());
    for (const TaskChangedEvent& event : events) {
        const bool echo = event.action != QLatin1String("deleted") && event.actorId && userId
                          && *event.actorId == *userId && event.updatedAt && known.contains(event.taskId)
                          && !(known.value(event.taskId) < *event.updatedAt);
        if (!echo)
            relevant.append(&event);
    }
    if (relevant.isEmpty())
        return plan;

    QSet<QString> changedIds;
    QSet<QString> linkedUnder;
    for (const TaskChangedEvent* event : relevant) {
        changedIds.insert(event->taskId);
        for (const QString& parent : event->parentLinkIds)
            linkedUnder.insert(parent);
    }

    for (const QString& id : state.detailOrder) {
        const GoalDetail* detail = state.detail(id);
        if (!detail)
            continue;
        bool stale = changedIds.contains(id) || linkedUnder.contains(id);
        for (int i = 0; !stale && i < detail->children.size(); ++i)
            stale = changedIds.contains(detail->children[i].task->id);
        if (!stale)
            goalsStateEachSectionGoal(*detail, [&](const Goal& goal) { stale = stale || changedIds.contains(goal.id()); });
        if (stale)
            goalsStateAddOnce(plan.goalIds, id);
    }

    for (const QString& key : state.listOrder) {
        const auto it = state.lists.constFind(key);
        if (it == state.lists.constEnd())
            continue;
        bool stale = false;
        for (int i = 0; !stale && i < it->items.size(); ++i) {
            const QString& goalId = it->items[i].id();
            stale = changedIds.contains(goalId) || linkedUnder.contains(goalId);
        }
        for (int i = 0; !stale && i < relevant.size(); ++i) {
            const TaskChangedEvent& event = *relevant[i];
            stale = (event.action == QLatin1String("created") || event.action == QLatin1String("restored"))
                    && event.teamId == it->query.teamId;
        }
        if (stale)
            goalsStateAddOnce(plan.listKeys, key);
    }
    return plan;
}

} // namespace tolvik
