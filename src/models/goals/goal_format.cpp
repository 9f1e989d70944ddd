#include "models/goals/goal_format.h"

#include "models/goals/goal_read_rules.h"
#include "utils/format/chat_time_format.h"
#include "core/goals/short_day.h"
#include "utils/time/iso_time.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

int percentOf(double ratio)
{
    const qint64 rounded = goal_read::roundHalfAway(ratio * 100.0);
    return int(std::clamp<qint64>(rounded, 0, 100));
}

QString amountText(double x, bool percent)
{
    QString out = std::trunc(x) == x && std::fabs(x) < 1e15 ? QString::number(qint64(x)) : QString::number(x, 'f', 1);
    if (percent)
        out += QLatin1Char('%');
    return out;
}

QString nameOr(const std::optional<QString>& id, const GoalNameLookup& nameOf)
{
    if (id && nameOf) {
        if (const std::optional<QString> name = nameOf(*id); name && !name->isEmpty())
            return *name;
    }
    return QStringLiteral("a teammate");
}

} // namespace

std::optional<QString> lifecycleStage(const Goal& goal)
{
    if (!goal.planningRole)
        return std::nullopt;
    QString group;
    switch (*goal.planningRole) {
    case GoalRole::goal: group = QStringLiteral("goal_lifecycle"); break;
    case GoalRole::strategy: group = QStringLiteral("strategy_lifecycle"); break;
    case GoalRole::project: group = QStringLiteral("project_lifecycle"); break;
    case GoalRole::milestone: return std::nullopt;
    }
    for (const ChildStage& place : goal.stages) {
        if (place.groupKey == group)
            return place.stage;
    }
    return std::nullopt;
}

bool isProposal(const Goal& goal)
{
    return lifecycleStage(goal) == QStringLiteral("proposed");
}

std::optional<GoalShownHealth> shownHealth(const Goal& goal)
{
    std::optional<GoalHealth> health = goal.health;
    if (!health && goal.task->status == TaskStatus::done)
        health = GoalHealth::done;
    const std::optional<GoalStatedHealth>& stated = goal.planning.statedHealth;
    const bool settled = health
        && (*health == GoalHealth::done || *health == GoalHealth::paused || *health == GoalHealth::upcoming);
    if (stated && !settled)
        return GoalShownHealth{stated->health, stated};
    if (!health)
        return std::nullopt;
    return GoalShownHealth{*health, std::nullopt};
}

std::optional<QString> healthSource(const GoalShownHealth& shown, const GoalNameLookup& nameOf)
{
    if (shown.stated)
        return provenanceSource(shown.stated->provenance, nameOf);
    if (shown.health == GoalHealth::done || shown.health == GoalHealth::paused || shown.health == GoalHealth::upcoming)
        return std::nullopt;
    return QStringLiteral("worked out from progress");
}

QString provenanceSource(const GoalProvenance& provenance, const GoalNameLookup& nameOf)
{
    if (!provenance.inferred)
        return QStringLiteral("stated by ") + nameOr(provenance.confirmedBy ? provenance.confirmedBy : provenance.by, nameOf);
    if (!provenance.confirmedBy && !provenance.confirmedAt)
        return QStringLiteral("Wendo's call, not confirmed");
    return QStringLiteral("Wendo's call, confirmed by ") + nameOr(provenance.confirmedBy, nameOf);
}

std::optional<QString> updatedAgo(const std::optional<QString>& first, const std::optional<QString>& second,
                                  Instant now)
{
    std::optional<Instant> latest;
    for (const std::optional<QString>& text : {first, second}) {
        if (!text)
            continue;
        const std::optional<Instant> moment = parseIsoLenient(*text);
        if (moment && (!latest || *moment >= *latest))
            latest = moment;
    }
    if (!latest)
        return std::nullopt;
    QString ago = formatRelativeTime(*latest, now, RelativeTimeStyle::suffixed);
    if (ago == QStringLiteral("Just now"))
        ago = QStringLiteral("just now");
    return QStringLiteral("Updated ") + ago;
}

std::pair<QString, QString> metricParts(const GoalMetric& metric)
{
    const bool percent = metric.unit == QStringLiteral("%");
    const QString suffix = !metric.unit || percent ? QString() : QLatin1Char(' ') + *metric.unit;
    const QString value = metric.current ? amountText(*metric.current, percent) : QStringLiteral("\u2014");
    QString target = QStringLiteral("/ ");
    if (metric.direction == MetricDirection::down)
        target += QStringLiteral("\u2264 ");
    target += amountText(metric.target, percent) + suffix;
    return {value, target};
}

int metricPercent(const GoalMetric& metric)
{
    if (!metric.current)
        return 0;
    const double c = *metric.current;
    const double t = metric.target;
    if (metric.direction == MetricDirection::down) {
        if (c <= t)
            return 100;
        if (!metric.start || *metric.start <= t)
            return 0;
        return percentOf((*metric.start - c) / (*metric.start - t));
    }
    if (t == 0)
        return c >= 0 ? 100 : 0;
    const double b = metric.start.value_or(0.0);
    if (t != b)
        return percentOf((c - b) / (t - b));
    return c >= t ? 100 : 0;
}

std::optional<QString> checkedLabel(const GoalMetric& metric)
{
    if (!metric.checkedAt)
        return std::nullopt;
    return QStringLiteral("Checked ") + shortDay(*metric.checkedAt);
}

std::optional<QString> ownerName(const Task& task)
{
    for (const TaskAssignment& member : task->questTeam) {
        if (member.userName && !member.userName->isEmpty())
            return member.userName;
    }
    return std::nullopt;
}

QString avatarInitial(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

} // namespace tolvik
