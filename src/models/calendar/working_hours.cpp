#include "models/calendar/working_hours.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

std::optional<int> WorkingHours::minutesOf(const QString& text)
{
    static const QRegularExpression clock(QStringLiteral("^([01]\\d|2[0-3]):([0-5]\\d)$"));
    const QRegularExpressionMatch match = clock.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

QString WorkingHours::clockOf(int minutes)
{
    const int hour = minutes / 60;
    const int minute = ((minutes % 60) + 60) % 60;
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

std::optional<WorkingHours> WorkingHours::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto days = value.find("days");
    const auto start = value.find("start");
    const auto end = value.find("end");
    if (days == value.end() || !days->is_array() || start == value.end() || !start->is_string() || end == value.end()
        || !end->is_string())
        return std::nullopt;
    QList<int> read;
    for (const Json& day : *days) {
        if (!day.is_number_integer())
            return std::nullopt;
        const qint64 number = day.is_number_unsigned() ? qint64(std::min<quint64>(day.get<quint64>(), 8)) : day.get<qint64>();
        if (number < 1 || number > 7)
            return std::nullopt;
        read.append(int(number));
    }
    if (read.isEmpty())
        return std::nullopt;
    const QString from = start->get<QString>();
    const QString until = end->get<QString>();
    const std::optional<int> fromMinutes = minutesOf(from);
    const std::optional<int> untilMinutes = minutesOf(until);
    if (!fromMinutes || !untilMinutes || *fromMinutes >= *untilMinutes)
        return std::nullopt;
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    return WorkingHours{read, from, until};
}

Json WorkingHours::toJson() const
{
    Json list = Json::array();
    for (const int day : days)
        list.push_back(day);
    return Json{{"days", list}, {"start", start}, {"end", end}};
}

WorkingHours WorkingHours::copyWith(std::optional<QList<int>> newDays, std::optional<QString> newStart,
                                    std::optional<QString> newEnd) const
{
    return WorkingHours{newDays.value_or(days), newStart.value_or(start), newEnd.value_or(end)};
}

const SyncedPreference<WorkingHours>& workingHoursPreference()
{
    static const SyncedPreference<WorkingHours> preference(
        QStringLiteral("scheduling.working-hours"), WorkingHours{},
        [](const Json& raw) { return WorkingHours::tryParse(raw); });
    return preference;
}

} // namespace tolvik
