#include "models/goals/goal_list_rules.h"

#include "models/goals/goal_format.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <algorithm>

namespace tolvik {

namespace {

const QString& goalSectionLabel(const Goal& goal, const QString& groupKey, const QString& supporting,
                                const QString& main)
{
    if (goal.planning.kind == GoalKind::main)
        return main;
    const GoalGroupRef* chosen = nullptr;
    for (const GoalGroupRef& group : goal.groups) {
        if (group.kind == GoalGroupKind::function && group.id == groupKey) {
            chosen = &group;
            break;
        }
    }
    if (!chosen) {
        for (const GoalGroupRef& group : goal.groups) {
            if (group.kind == GoalGroupKind::function) {
                chosen = &group;
                break;
            }
        }
    }
    return chosen && !chosen->name.isEmpty() ? chosen->name : supporting;
}

QString wireOfLocal(const QString& day, QTime time)
{
    const QDate date = QDate::fromString(day, Qt::ISODate);
    const std::optional<Instant> at = instantFromDateTime(QDateTime(date, time, localTimeZone()));
    return at ? formatWireTime(*at) : QString();
}

QString periodPhrase(const GoalsView& view)
{
    return view.isCurrent ? QStringLiteral("this ") + goalHorizonLabel(view.horizon).toLower() : view.period.label;
}

} // namespace

QList<GoalSection> goalSections(const QList<Goal>& goals, const QString& groupKey)
{
    const QString main = QStringLiteral("Main goals");
    const QString supporting = QStringLiteral("Supporting goals");
    QList<GoalSection> sections;
    QHash<QString, qsizetype> at;
    for (const Goal& goal : goals) {
        const QString& label = goalSectionLabel(goal, groupKey, supporting, main);
        auto found = at.constFind(label);
        if (found == at.cend()) {
            found = at.insert(label, sections.size());
            sections.append(GoalSection{label, {}});
        }
        sections[*found].goals.append(goal);
    }
    const auto rank = [&](const QString& label) { return label == main ? 0 : label == supporting ? 1 : 2; };
    std::stable_sort(sections.begin(), sections.end(), [&](const GoalSection& a, const GoalSection& b) {
        const int ra = rank(a.label);
        const int rb = rank(b.label);
        if (ra != rb)
            return ra < rb;
        return QStringView(a.label).compare(QStringView(b.label), Qt::CaseSensitive) < 0;
    });
    return sections;
}

QList<Goal> GoalStrategyIndex::of(const QString& goalId) const
{
    QList<Goal> out;
    const auto found = places.constFind(goalId);
    if (found == places.cend())
        return out;
    out.reserve(found->size());
    for (qsizetype place : *found)
        out.append(strategies[place]);
    return out;
}

GoalStrategyIndex strategiesByGoal(const QList<Goal>& goals, const QList<Goal>& strategies)
{
    QSet<QString> shown;
    shown.reserve(goals.size());
    for (const Goal& goal : goals)
        shown.insert(goal.id());
    GoalStrategyIndex index{strategies, {}};
    index.places.reserve(goals.size());
    for (qsizetype at = 0; at < strategies.size(); ++at) {
        for (const GoalParentRef& parent : strategies[at].parents) {
            if (shown.contains(parent.id))
                index.places[parent.id].append(at);
        }
    }
    return index;
}

QString goalsSummary(const QList<Goal>& goals, bool morePages)
{
    const qsizetype n = goals.size();
    QStringList parts{n == 1 ? QStringLiteral("1 goal") : QStringLiteral("%1 goals").arg(n)};
    qsizetype atRisk = 0;
    qsizetype blocked = 0;
    for (const Goal& goal : goals) {
        if (const std::optional<GoalShownHealth> shown = shownHealth(goal)) {
            atRisk += shown->health == GoalHealth::risk || shown->health == GoalHealth::off
                || shown->health == GoalHealth::stalled;
        }
        blocked += goal.blockedCount > 0;
    }
    if (atRisk > 0)
        parts.append(QStringLiteral("%1 at risk").arg(atRisk));
    if (blocked > 0)
        parts.append(QStringLiteral("%1 blocked").arg(blocked));
    QString line = parts.join(QStringLiteral(" · "));
    if (morePages)
        line += QStringLiteral(" so far");
    return line;
}

QString newGoalPrompt(const QString& scopeName, const GoalsView& view)
{
    return QStringLiteral("I want a new %1 goal for %2.").arg(scopeName, periodPhrase(view));
}

GoalDraftDates draftDates(const GoalPeriod& period)
{
    return GoalDraftDates{wireOfLocal(period.start, QTime(0, 0)), wireOfLocal(period.end, QTime(12, 0))};
}

QString goalsEmptyTitle(const QString& scopeName, const GoalsView& view)
{
    if (view.isCurrent)
        return QStringLiteral("No %1 goals this %2.").arg(scopeName, goalHorizonLabel(view.horizon).toLower());
    return QStringLiteral("No %1 goals in %2.").arg(scopeName, view.period.label);
}

} // namespace tolvik
