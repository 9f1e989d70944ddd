#include "models/goals/goal_status_look.h"

#include "models/tasks/list/task_colors.h"

namespace tolvik {

namespace {

struct GoalLookRow
{
    const char* stage;
    char32_t icon;
    GoalStatusHue hue;
    const char* label;
};

// Stages without a row of their own take the "proposed" glyph and hue.
constexpr GoalLookRow kLifecycleRows[] = {
    {"proposed", goal_glyph::circle, GoalStatusHue::muted, "Proposed"},
    {"testing", goal_glyph::halfCircle, GoalStatusHue::warning, "Testing"},
    {"works", goal_glyph::check, GoalStatusHue::success, "Works"},
    {"failed", goal_glyph::cross, GoalStatusHue::destructive, "Didn't work"},
    {"stopped", goal_glyph::pause, GoalStatusHue::muted, "Stopped"},
    {"declined", goal_glyph::cross, GoalStatusHue::muted, "Declined"},
    {"missed", goal_glyph::cross, GoalStatusHue::destructive, "Missed"},
    {"planned", goal_glyph::circle, GoalStatusHue::muted, "Planned"},
    {"active", goal_glyph::circle, GoalStatusHue::muted, "Active"},
    {"paused", goal_glyph::circle, GoalStatusHue::muted, "Paused"},
    {"achieved", goal_glyph::circle, GoalStatusHue::muted, "Achieved"},
    {"approved", goal_glyph::circle, GoalStatusHue::muted, "Approved"},
};

GoalStatusLook lifecycleLook(const QString& stage)
{
    for (const GoalLookRow& row : kLifecycleRows) {
        if (stage == QLatin1String(row.stage))
            return GoalStatusLook{row.icon, row.hue, QString::fromUtf8(row.label), std::nullopt, std::nullopt};
    }
    return GoalStatusLook{goal_glyph::circle, GoalStatusHue::muted, stage, std::nullopt, std::nullopt};
}

GoalStatusLook healthLook(GoalHealth health)
{
    switch (health) {
    case GoalHealth::ok: return {goal_glyph::trend, GoalStatusHue::success, QStringLiteral("On track"), {}, {}};
    case GoalHealth::risk: return {goal_glyph::alert, GoalStatusHue::warning, QStringLiteral("At risk"), {}, {}};
    case GoalHealth::off: return {goal_glyph::alert, GoalStatusHue::destructive, QStringLiteral("Off track"), {}, {}};
    case GoalHealth::stalled: return {goal_glyph::pause, GoalStatusHue::destructive, QStringLiteral("Stalled"), {}, {}};
    case GoalHealth::paused: return {goal_glyph::pause, GoalStatusHue::muted, QStringLiteral("Paused"), {}, {}};
    case GoalHealth::done: return {goal_glyph::check, GoalStatusHue::success, QStringLiteral("Done"), {}, {}};
    case GoalHealth::upcoming: return {goal_glyph::halfCircle, GoalStatusHue::muted, QStringLiteral("Planned"), {}, {}};
    }
    return {goal_glyph::circle, GoalStatusHue::muted, QStringLiteral("No reading yet"), {}, {}};
}

void addPersonId(QStringList& ids, const std::optional<QString>& id)
{
    if (id && !id->isEmpty() && !ids.contains(*id))
        ids.append(*id);
}

void addProvenanceIds(QStringList& ids, const GoalProvenance& provenance)
{
    addPersonId(ids, provenance.confirmedBy);
    if (!provenance.inferred)
        addPersonId(ids, provenance.by);
}

} // namespace

GoalStatusLook goalStatusLook(const Goal& goal)
{
    if (goal.draft)
        return {goal_glyph::halfCircle, GoalStatusHue::muted, QStringLiteral("Draft"), {}, {}};
    if (const std::optional<QString> stage = lifecycleStage(goal)) {
        const bool shownByStage = goal.planningRole == GoalRole::strategy || *stage == QLatin1String("proposed")
            || *stage == QLatin1String("declined") || *stage == QLatin1String("missed");
        if (shownByStage)
            return lifecycleLook(*stage);
    }
    if (goal.planningRole == GoalRole::project) {
        const TaskStatus status = goal.task->status;
        return {goal_glyph::circle, GoalStatusHue::task, statusConfigOf(status).label, status, {}};
    }
    const std::optional<GoalShownHealth> shown = shownHealth(goal);
    if (!shown)
        return {goal_glyph::circle, GoalStatusHue::muted, QStringLiteral("No reading yet"), {}, {}};
    GoalStatusLook look = healthLook(shown->health);
    look.shown = shown;
    return look;
}

QString progressSummary(const GoalProgress& progress)
{
    const qint64 counted = progress.total - progress.dropped;
    if (counted < 1)
        return QStringLiteral("Nothing beneath it yet");
    return QStringLiteral("%1 of %2 done").arg(progress.done).arg(counted);
}

QString progressSummaryLine(const GoalProgress& progress, bool truncated)
{
    QStringList parts{progressSummary(progress)};
    if (progress.dropped >= 1)
        parts.append(QStringLiteral("%1 dropped").arg(progress.dropped));
    if (truncated)
        parts.append(QStringLiteral("at least"));
    return parts.join(QStringLiteral(" · "));
}

QList<GoalStageGroup> stageCountsByGroup(const GoalProgress& progress)
{
    QList<GoalStageGroup> groups;
    QList<QList<GoalStageCount>> terminal;
    for (const GoalStageCount& count : progress.stages) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (groups[i].groupKey == count.groupKey) {
                at = i;
                break;
            }
        }
        if (at < 0) {
            groups.append(GoalStageGroup{count.groupKey, {}, {}});
            terminal.append(QList<GoalStageCount>());
            at = groups.size() - 1;
        }
        groups[at].groupName = count.groupName.isEmpty() ? count.groupKey : count.groupName;
        (count.isTerminal ? terminal[at] : groups[at].stages).append(count);
    }
    for (qsizetype i = 0; i < groups.size(); ++i)
        groups[i].stages.append(terminal[i]);
    return groups;
}

QStringList goalPersonIds(const Goal& goal)
{
    QStringList ids;
    if (const auto& stated = goal.planning.statedHealth)
        addProvenanceIds(ids, stated->provenance);
    if (const auto& metric = goal.planning.metric; metric && metric->provenance)
        addProvenanceIds(ids, *metric->provenance);
    return ids;
}

} // namespace tolvik
