#include "models/goals/goal_detail.h"

#include "models/goals/goal_read_rules.h"
#include "utils/json/json.h"

#include <cmath>

namespace tolvik {

namespace gr = goal_read;

namespace {

QList<Goal> goalsFrom(const Json& value, Instant mappedAt)
{
    QList<Goal> out;
    const std::vector<const Json*> items = gr::rows(value);
    out.reserve(qsizetype(items.size()));
    for (const Json* row : items)
        out.append(Goal::fromJson(*row, mappedAt));
    return out;
}

} // namespace

std::optional<QHash<QString, qint64>> parseGroupCounts(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    QHash<QString, qint64> out;
    for (const auto& [key, count] : value.items()) {
        if (gr::number(count))
            out.insert(QString::fromStdString(key), gr::whole(count));
    }
    return out;
}

GoalDetail GoalDetail::fromJson(const Json& body, Instant mappedAt)
{
    const Json& goalValue = gr::at(body, "goal");
    Json goalMap = goalValue.is_object() ? goalValue : Json::object();
    // The body's own follow, blocker and room values win over the goal object's, null included.
    for (const char* key :
         {"blockers", "blockers_total", "expected_progress", "following", "follow_locked_by", "chat_room_id"}) {
        if (body.is_object() && body.contains(key))
            goalMap[key] = body[key];
    }
    GoalDetail out;
    out.goal = Goal::fromJson(goalMap, mappedAt);
    if (std::optional<GoalLatestUpdate> update = GoalLatestUpdate::tryParse(gr::at(body, "latest_update")))
        out.goal.planning.latestUpdate = std::move(update);
    for (const Json* row : gr::rows(gr::at(body, "children")))
        out.children.append(GoalChild::fromJson(*row, mappedAt));
    out.nextCursor = gr::text(gr::at(body, "next_cursor"));
    out.truncated = gr::isTrue(gr::at(body, "truncated"));
    out.strategies = goalsFrom(gr::at(body, "strategies"), mappedAt);
    out.milestones = goalsFrom(gr::at(body, "milestones"), mappedAt);
    out.feeders = goalsFrom(gr::at(body, "feeders"), mappedAt);
    out.projects = goalsFrom(gr::at(body, "projects"), mappedAt);
    out.reviewers = GoalNamedRef::listFrom(gr::at(body, "reviewers"));
    out.canReview = gr::isTrue(gr::at(body, "can_review"));
    return out;
}

GoalDetail GoalDetail::empty(Goal goal)
{
    GoalDetail out;
    out.goal = std::move(goal);
    return out;
}

GoalDetail GoalDetail::copyWith(const Changes& changes) const
{
    GoalDetail out = *this;
    if (changes.goal)
        out.goal = *changes.goal;
    if (changes.children)
        out.children = *changes.children;
    if (changes.clearNextCursor)
        out.nextCursor.reset();
    else if (changes.nextCursor)
        out.nextCursor = changes.nextCursor;
    if (changes.strategies)
        out.strategies = *changes.strategies;
    if (changes.milestones)
        out.milestones = *changes.milestones;
    if (changes.feeders)
        out.feeders = *changes.feeders;
    if (changes.projects)
        out.projects = *changes.projects;
    return out;
}

GoalDetail GoalDetail::mapGoal(const QString& id, const std::function<Goal(const Goal&)>& change) const
{
    GoalDetail out = *this;
    if (out.goal.id() == id)
        out.goal = change(out.goal);
    // A list without the id stays the very same (shared) list.
    for (QList<Goal>* list : {&out.strategies, &out.milestones, &out.feeders, &out.projects}) {
        const bool holds = std::any_of(list->cbegin(), list->cend(), [&](const Goal& g) { return g.id() == id; });
        if (!holds)
            continue;
        for (Goal& member : *list) {
            if (member.id() == id)
                member = change(member);
        }
    }
    return out;
}

GoalPage GoalPage::fromJson(const Json& body, Instant mappedAt)
{
    GoalPage out;
    out.items = goalsFrom(gr::at(body, "items"), mappedAt);
    out.nextCursor = gr::text(gr::at(body, "next_cursor"));
    out.truncated = gr::isTrue(gr::at(body, "truncated"));
    out.groupCounts = parseGroupCounts(gr::at(body, "group_counts"));
    return out;
}

} // namespace tolvik
