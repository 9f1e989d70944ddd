#include "models/goals/goals_view.h"

namespace tolvik {

namespace {

QList<Team> teamsOfKind(const QList<Team>& teams, QLatin1String kind)
{
    QList<Team> out;
    for (const Team& team : teams) {
        if (team.groupKind == kind)
            out.append(team);
    }
    return out;
}

} // namespace

GoalsView resolveGoalsView(const GoalsViewChoice& choice, const GoalsFilters& filters, const QString& today)
{
    GoalsView view;
    view.horizon = choice.horizon.value_or(filters.horizon.value_or(GoalHorizon::quarter));
    try {
        view.period = goalPeriod(choice.start.value_or(today), view.horizon);
    } catch (const GoalDateFormatError&) {
        view.period = goalPeriod(today, view.horizon);
    }
    view.group = choice.group.value_or(filters.group.value_or(QString(kCompanyGoalsGroup)));
    view.isCurrent = view.period.start <= today && today <= view.period.end;
    return view;
}

QString GoalGroups::scopeName(const QString& groupKey) const
{
    if (groupKey == kCompanyGoalsGroup)
        return QStringLiteral("Company");
    for (const Team& team : teams) {
        if (team.id == groupKey)
            return team.name;
    }
    return QStringLiteral("Group");
}

QList<Team> GoalGroups::functions() const
{
    return teamsOfKind(teams, QLatin1String("function"));
}

QList<Team> GoalGroups::products() const
{
    return teamsOfKind(teams, QLatin1String("product"));
}

} // namespace tolvik
