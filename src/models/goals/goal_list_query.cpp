#include "models/goals/goal_list_query.h"

#include "models/goals/goal_read_rules.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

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

// A JSON string as nlohmann's compact dump writes it (UTF-8 kept, controls escaped).
void appendJsonString(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

void appendField(QString& out, const char* name, const QString& value)
{
    out += QLatin1Char(',');
    appendJsonString(out, QLatin1String(name));
    out += QLatin1Char(':');
    appendJsonString(out, value);
}

void appendList(QString& out, const char* name, QStringList values)
{
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) {
        // Sorted as the UTF-8 texts compare.
        return a.toUtf8() < b.toUtf8();
    });
    out += QLatin1Char(',');
    appendJsonString(out, QLatin1String(name));
    out += QLatin1String(":[");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        appendJsonString(out, values[i]);
    }
    out += QLatin1Char(']');
}

// The identity map as compact JSON, written directly: lists are keyed by it on every change.
QString identity(const GoalListQuery& query, bool withGroup)
{
    QString out;
    out.reserve(128);
    out += QLatin1String("{\"team\":");
    appendJsonString(out, query.teamId);
    if (!query.roles.isEmpty()) {
        QStringList roles;
        for (GoalRole role : query.roles)
            roles.append(goalWire(role));
        appendList(out, "roles", std::move(roles));
    }
    if (query.horizon)
        appendField(out, "horizon", goalWire(*query.horizon));
    if (query.periodStart)
        appendField(out, "start", *query.periodStart);
    if (query.periodEnd)
        appendField(out, "end", *query.periodEnd);
    if (withGroup && query.groupId)
        appendField(out, "group", *query.groupId);
    if (query.stage)
        appendField(out, "stage", *query.stage);
    if (query.reviewableByMe)
        out += QLatin1String(",\"reviewable\":true");
    if (query.proposedByMe)
        out += QLatin1String(",\"mine\":true");
    if (!query.parentIds.isEmpty())
        appendList(out, "parents", query.parentIds);
    out += QLatin1Char('}');
    return out;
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
    // The zone every local reading shares, so a pinned zone moves "today" too.
    return dayText(toLocalDateTime(now).date());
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
    return identity(*this, true);
}

QString GoalListQuery::periodKey() const
{
    return identity(*this, false);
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
