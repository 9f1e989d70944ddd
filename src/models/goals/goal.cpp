#include "models/goals/goal.h"

#include "models/goals/goal_read_rules.h"
#include "models/tasks/records/task_api_row.h"
#include "utils/json/json.h"

namespace tolvik {

namespace gr = goal_read;

namespace {

// The task of a goal row. A row the task mapper refuses still gives its id and title, so a
// goal list never fails on one odd item.
Task goalTask(const Json& map, Instant mappedAt)
{
    if (map.is_object()) {
        try {
            return taskFromApiRow(map, mappedAt);
        } catch (const TaskFormatError&) {
            // Fall through to the least task below.
        }
    }
    TaskData data;
    data.id = gr::anyText(gr::at(map, "id")).value_or(QString());
    data.title = gr::anyText(gr::at(map, "title")).value_or(QString());
    data.createdAt = mappedAt;
    data.updatedAt = mappedAt;
    return Task(std::move(data));
}

std::optional<FollowLock> followLockFrom(const Json& value)
{
    const std::optional<QString> wire = gr::anyText(value);
    if (wire == QStringLiteral("owner"))
        return FollowLock::owner;
    if (wire == QStringLiteral("assignee"))
        return FollowLock::assignee;
    return std::nullopt;
}

} // namespace

QList<ChildStage> ChildStage::listFrom(const Json& value)
{
    QList<ChildStage> out;
    for (const Json* row : gr::rows(value)) {
        std::optional<QString> group = gr::anyText(gr::at(*row, "group_key"));
        std::optional<QString> stage = gr::anyText(gr::at(*row, "stage"));
        if (group && stage)
            out.append(ChildStage{std::move(*group), std::move(*stage), gr::isTrue(gr::at(*row, "is_terminal"))});
    }
    return out;
}

GoalProgress GoalProgress::fromJson(const Json& value)
{
    GoalProgress out;
    if (!value.is_object())
        return out;
    out.total = gr::whole(gr::at(value, "total"));
    out.done = gr::whole(gr::at(value, "done"));
    out.dropped = gr::whole(gr::at(value, "dropped"));
    out.open = gr::whole(gr::at(value, "open"));
    if (const std::optional<double> percent = gr::number(gr::at(value, "percent")))
        out.percent = gr::roundHalfAway(*percent);
    for (const Json* row : gr::rows(gr::at(value, "stages"))) {
        std::optional<QString> group = gr::anyText(gr::at(*row, "group_key"));
        std::optional<QString> stage = gr::anyText(gr::at(*row, "stage"));
        if (!group || !stage)
            continue;
        QString name = gr::anyText(gr::at(*row, "group_name")).value_or(*group);
        out.stages.append(GoalStageCount{std::move(*group), std::move(name), std::move(*stage),
                                         gr::isTrue(gr::at(*row, "is_terminal")), gr::whole(gr::at(*row, "count"))});
    }
    return out;
}

GoalChild GoalChild::fromJson(const Json& row, Instant mappedAt)
{
    return GoalChild{goalTask(row, mappedAt), GoalProgress::fromJson(gr::at(row, "progress")),
                     ChildStage::listFrom(gr::at(row, "stages"))};
}

GoalChild GoalChild::withStage(const QString& groupKey, const QString& stage, bool isTerminal) const
{
    GoalChild out = *this;
    out.stages.removeIf([&](const ChildStage& place) { return place.groupKey == groupKey; });
    out.stages.append(ChildStage{groupKey, stage, isTerminal});
    return out;
}

std::optional<GoalProvenance> GoalProvenance::tryParse(const Json& object)
{
    GoalProvenance out;
    out.by = gr::text(gr::at(object, "by"));
    out.confirmedBy = gr::text(gr::at(object, "confirmed_by"));
    out.inferred = gr::isTrue(gr::at(object, "inferred"));
    if (!out.by && !out.confirmedBy && !out.inferred)
        return std::nullopt;
    out.inferredAt = gr::text(gr::at(object, "inferred_at"));
    out.confirmedAt = gr::text(gr::at(object, "confirmed_at"));
    return out;
}

std::optional<GoalMetric> GoalMetric::tryParse(const Json& value)
{
    const std::optional<double> target = gr::number(gr::at(value, "target"));
    if (!target)
        return std::nullopt;
    GoalMetric out;
    out.name = gr::text(gr::at(value, "name")).value_or(QString());
    out.current = gr::number(gr::at(value, "current"));
    out.start = gr::number(gr::at(value, "start"));
    out.target = *target;
    out.direction = gr::anyText(gr::at(value, "direction")) == QStringLiteral("down") ? MetricDirection::down : MetricDirection::up;
    out.unit = gr::text(gr::at(value, "unit"));
    out.source = gr::text(gr::at(value, "source"));
    out.checkedAt = gr::text(gr::at(value, "checked_at"));
    out.provenance = GoalProvenance::tryParse(value);
    return out;
}

GoalMetric GoalMetric::withReading(const QString& moment, double value) const
{
    GoalMetric out = *this;
    out.current = value;
    out.checkedAt = moment;
    out.provenance.reset();
    return out;
}

std::optional<GoalStatedHealth> GoalStatedHealth::tryParse(const Json& value)
{
    const std::optional<GoalHealth> health = goalWireParse<GoalHealth>(gr::at(value, "health"));
    const std::optional<QString> moment = gr::text(gr::at(value, "at"));
    if (!health || !moment || (*health != GoalHealth::ok && *health != GoalHealth::risk && *health != GoalHealth::off))
        return std::nullopt;
    return GoalStatedHealth{*health, *moment, GoalProvenance::tryParse(value).value_or(GoalProvenance{})};
}

GoalPlanning GoalPlanning::fromJson(const Json& planningValue, const Json& latestUpdate, const Json& metric)
{
    static const Json empty = Json::object();
    const Json& planning = planningValue.is_object() ? planningValue : empty;
    GoalPlanning out;
    out.metric = GoalMetric::tryParse(metric.is_null() ? gr::at(planning, "metric") : metric);
    out.latestUpdate = GoalLatestUpdate::tryParse(latestUpdate.is_null() ? gr::at(planning, "latest_update") : latestUpdate);
    out.statedHealth = GoalStatedHealth::tryParse(gr::at(planning, "stated_health"));
    out.doneWhen = gr::text(gr::at(planning, "done_when"));
    out.kind = goalWireParse<GoalKind>(gr::at(planning, "kind"));
    out.hypothesis = gr::text(gr::at(planning, "hypothesis"));
    out.test = gr::text(gr::at(planning, "test"));
    out.testStart = gr::text(gr::at(planning, "test_start"));
    out.testEnd = gr::text(gr::at(planning, "test_end"));
    out.budgetCap = gr::number(gr::at(planning, "budget_cap"));
    out.currency = gr::text(gr::at(planning, "currency"));
    out.stopIf = gr::text(gr::at(planning, "stop_if"));
    out.latestResult = StrategyResult::tryParse(gr::at(planning, "latest_result"));
    out.latestDecision = StrategyDecision::tryParse(gr::at(planning, "latest_decision"));
    out.type = goalWireParse<MilestoneType>(gr::at(planning, "type"));
    return out;
}

GoalPlanning GoalPlanning::copyWith(std::optional<GoalMetric> newMetric,
                                    std::optional<GoalLatestUpdate> newLatestUpdate) const
{
    GoalPlanning out = *this;
    if (newMetric)
        out.metric = std::move(newMetric);
    if (newLatestUpdate)
        out.latestUpdate = std::move(newLatestUpdate);
    return out;
}

QList<GoalGroupRef> GoalGroupRef::listFrom(const Json& value)
{
    QList<GoalGroupRef> out;
    for (const Json* row : gr::rows(value)) {
        if (std::optional<QString> id = gr::anyText(gr::at(*row, "id")))
            out.append(GoalGroupRef{std::move(*id), gr::text(gr::at(*row, "name")).value_or(QString()),
                                    goalWireParse<GoalGroupKind>(gr::at(*row, "kind"))});
    }
    return out;
}

QList<GoalParentRef> GoalParentRef::listFrom(const Json& value)
{
    QList<GoalParentRef> out;
    for (const Json* row : gr::rows(value)) {
        if (std::optional<QString> id = gr::anyText(gr::at(*row, "id")))
            out.append(GoalParentRef{std::move(*id), gr::text(gr::at(*row, "title")).value_or(QString()),
                                     goalWireParse<GoalRole>(gr::at(*row, "role"))});
    }
    return out;
}

std::optional<GoalNamedRef> GoalNamedRef::tryParse(const Json& value)
{
    std::optional<QString> id = gr::anyText(gr::at(value, "id"));
    if (!id)
        return std::nullopt;
    return GoalNamedRef{std::move(*id), gr::text(gr::at(value, "name")).value_or(QString())};
}

QList<GoalNamedRef> GoalNamedRef::listFrom(const Json& value)
{
    QList<GoalNamedRef> out;
    for (const Json* row : gr::rows(value)) {
        if (std::optional<GoalNamedRef> ref = tryParse(*row))
            out.append(std::move(*ref));
    }
    return out;
}

Goal Goal::fromJson(const Json& map, Instant mappedAt)
{
    Goal out;
    out.task = goalTask(map, mappedAt);
    out.progress = GoalProgress::fromJson(gr::at(map, "progress"));
    out.planningRole = goalWireParse<GoalRole>(gr::at(map, "planning_role"));
    out.health = goalWireParse<GoalHealth>(gr::at(map, "health"));
    out.horizon = goalWireParse<GoalHorizon>(gr::at(map, "horizon"));
    out.groups = GoalGroupRef::listFrom(gr::at(map, "groups"));
    out.stages = ChildStage::listFrom(gr::at(map, "stages"));
    out.planning = GoalPlanning::fromJson(gr::at(map, "planning"), gr::at(map, "latest_update"), gr::at(map, "metric"));
    out.parents = GoalParentRef::listFrom(gr::at(map, "parents"));
    out.draft = gr::isTrue(gr::at(map, "draft"));
    out.roomId = gr::text(gr::at(map, "chat_room_id"));
    out.blockers = Blocker::listFrom(gr::at(map, "blockers"));
    out.blockersTotal = gr::whole(gr::at(map, "blockers_total"));
    out.blockedCount = gr::whole(gr::at(map, "blocked_count"));
    out.topBlocker = Blocker::tryParse(gr::at(map, "top_blocker"));
    out.expectedProgress = gr::fraction(gr::at(map, "expected_progress"));
    out.following = gr::isTrue(gr::at(map, "following"));
    out.followLockedBy = followLockFrom(gr::at(map, "follow_locked_by"));
    return out;
}

Goal Goal::copyWith(const GoalChanges& changes) const
{
    Goal out = *this;
    if (changes.task)
        out.task = *changes.task;
    if (changes.groups)
        out.groups = *changes.groups;
    if (changes.stages)
        out.stages = *changes.stages;
    if (changes.planning)
        out.planning = *changes.planning;
    if (changes.draft)
        out.draft = *changes.draft;
    if (changes.roomId)
        out.roomId = changes.roomId;
    if (changes.blockers)
        out.blockers = *changes.blockers;
    if (changes.blockersTotal)
        out.blockersTotal = *changes.blockersTotal;
    if (changes.blockedCount)
        out.blockedCount = *changes.blockedCount;
    if (changes.topBlocker)
        out.topBlocker = changes.topBlocker;
    if (changes.following)
        out.following = *changes.following;
    return out;
}

} // namespace tolvik
