#include "models/goals/goal_list_query.h"

#include "models/goals/goal_read_rules.h"
#include "utils/json/json.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kStrategyParentLimit = 200;

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

QString dayText(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDate readDay(const QString& day)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(day);
    if (!match.hasMatch())
        throw GoalDateFormatError(day);
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int dayOfMonth = match.captured(3).toInt();
    const QDate date(year, month, dayOfMonth);
    if (!date.isValid() || date.year() != year || date.month() != month || date.day() != dayOfMonth)
        throw GoalDateFormatError(day);
    return date;
}

Json identity(const GoalListQuery& query, bool withGroup)
{
    Json map = Json::object();
    map["team"] = query.teamId.toStdString();
    if (!query.roles.isEmpty()) {
        std::vector<std::string> roles;
        for (GoalRole role : query.roles)
            roles.push_back(goalWire(role).toStdString());
        std::sort(roles.begin(), roles.end());
        map["roles"] = roles;
    }
    if (query.horizon)
        map["horizon"] = goalWire(*query.horizon).toStdString();
    if (query.periodStart)
        map["start"] = query.periodStart->toStdString();
    if (query.periodEnd)
        map["end"] = query.periodEnd->toStdString();
    if (withGroup && query.groupId)
        map["group"] = query.groupId->toStdString();
    if (query.stage)
        map["stage"] = query.stage->toStdString();
    if (query.reviewableByMe)
        map["reviewable"] = true;
    if (query.proposedByMe)
        map["mine"] = true;
    if (!query.parentIds.isEmpty()) {
        std::vector<std::string> parents;
        for (const QString& id : query.parentIds)
            parents.push_back(id.toStdString());
        std::sort(parents.begin(), parents.end());
        map["parents"] = parents;
    }
    return map;
}

} // namespace

GoalDateFormatError::GoalDateFormatError(QString source)
    : std::runtime_error("Not a calendar date"), _source(std::move(source))
{
}

GoalPeriod goalPeriod(const QString& day, GoalHorizon horizon, int offset)
{
    const QDate date = readDay(day);
    GoalPeriod out;
    out.horizon = horizon;
    if (horizon == GoalHorizon::week) {
        const QDate start = date.addDays(qint64(offset) * 7 - date.dayOfWeek() + 1);
        out.start = dayText(start);
        out.end = dayText(start.addDays(6));
        out.label = QStringLiteral("Week of %1 %2, %3")
                        .arg(QLatin1String(kShortMonths[start.month() - 1]))
                        .arg(start.day())
                        .arg(start.year());
        return out;
    }
    const qint64 span = horizon == GoalHorizon::quarter ? 3 : 1;
    qint64 n = 12 * qint64(date.year()) + (date.month() - 1);
    n -= ((n % span) + span) % span;
    n += qint64(offset) * span;
    const qint64 year = n >= 0 ? n / 12 : -((-n + 11) / 12);
    const int month = int(n - 12 * year); // 0 to 11
    const QDate start(int(year), month + 1, 1);
    const QDate end = start.addMonths(int(span)).addDays(-1);
    out.start = dayText(start);
    out.end = dayText(end);
    out.label = horizon == GoalHorizon::quarter
        ? QStringLiteral("Q%1 %2").arg(month / 3 + 1).arg(year)
        : QStringLiteral("%1 %2").arg(QLatin1String(kLongMonths[month])).arg(year);
    return out;
}

QString todayDate(Instant now)
{
    return dayText(QDateTime::fromMSecsSinceEpoch(now.millisSince(Instant())).toLocalTime().date());
}

GoalListQuery GoalListQuery::period(const QString& teamId, const GoalPeriod& period,
                                    const std::optional<QString>& groupId)
{
    GoalListQuery out;
    out.teamId = teamId;
    out.roles = {GoalRole::goal};
    out.horizon = period.horizon;
    out.periodStart = period.start;
    out.periodEnd = period.end;
    out.groupId = groupId;
    return out;
}

GoalListQuery GoalListQuery::proposals(const QString& teamId, bool mine)
{
    GoalListQuery out;
    out.teamId = teamId;
    out.stage = QStringLiteral("proposed");
    out.proposedByMe = mine;
    out.reviewableByMe = !mine;
    return out;
}

std::optional<GoalListQuery> GoalListQuery::strategiesUnder(const QString& teamId, const QStringList& goalIds)
{
    if (goalIds.isEmpty())
        return std::nullopt;
    GoalListQuery out;
    out.teamId = teamId;
    out.roles = {GoalRole::strategy};
    out.parentIds = goalIds.mid(0, kStrategyParentLimit);
    return out;
}

QString GoalListQuery::key() const
{
    return QString::fromStdString(identity(*this, true).dump());
}

QString GoalListQuery::periodKey() const
{
    return QString::fromStdString(identity(*this, false).dump());
}

Json GoalListQuery::toQueryParameters(const std::optional<QString>& cursor,
                                      const std::optional<QString>& timeZone) const
{
    Json params = Json::object();
    params["team_id"] = teamId.toStdString();
    params["limit"] = 100;
    if (!roles.isEmpty()) {
        Json list = Json::array();
        for (GoalRole role : roles)
            list.push_back(goalWire(role).toStdString());
        params["roles"] = std::move(list);
    }
    if (horizon)
        params["horizon"] = goalWire(*horizon).toStdString();
    if (periodStart)
        params["period_start"] = periodStart->toStdString();
    if (periodEnd)
        params["period_end"] = periodEnd->toStdString();
    if (periodStart)
        params["timezone"] = timeZone.value_or(QStringLiteral("UTC")).toStdString();
    if (groupId)
        params["group_id"] = groupId->toStdString();
    if (stage)
        params["stage"] = stage->toStdString();
    if (reviewableByMe)
        params["reviewable_by_me"] = "true";
    if (proposedByMe)
        params["proposed_by_me"] = "true";
    if (!parentIds.isEmpty()) {
        Json list = Json::array();
        for (const QString& id : parentIds)
            list.push_back(id.toStdString());
        params["parent_ids"] = std::move(list);
    }
    if (cursor)
        params["cursor"] = cursor->toStdString();
    return params;
}

Json GoalsFilters::toJson() const
{
    Json out = Json::object();
    if (horizon)
        out["horizon"] = goalWire(*horizon).toStdString();
    if (group)
        out["group"] = group->toStdString();
    return out;
}

std::optional<GoalsFilters> GoalsFilters::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    return GoalsFilters{goalWireParse<GoalHorizon>(goal_read::at(value, "horizon")),
                        goal_read::text(goal_read::at(value, "group"))};
}

} // namespace tolvik
