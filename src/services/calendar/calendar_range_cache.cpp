#include "services/calendar/calendar_range_cache.h"

#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <QLoggingCategory>
#include <QStringList>

namespace tolvik {

Q_LOGGING_CATEGORY(lcCalendarRangeCache, "tolvik.calendar.cache")

CalendarRangeQuery CalendarRangeQuery::upcoming(Instant now)
{
    const Instant today = startOfDay(now);
    return {today, addDays(today, 7), std::nullopt};
}

CalendarRangeQuery CalendarRangeQuery::forView(CalendarViewMode mode, Instant anchor)
{
    const CalendarSpan span = visibleRange(mode, anchor);
    return {span.start, span.end, std::nullopt};
}

std::optional<CalendarRangeQuery> CalendarRangeQuery::fromKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('|'));
    if (parts.size() != 3)
        return std::nullopt;
    const std::optional<Instant> from = parseIsoLenient(parts[1]);
    const std::optional<Instant> until = parseIsoLenient(parts[2]);
    if (!from || !until)
        return std::nullopt;
    std::optional<QString> team;
    if (parts[0] != QLatin1String("personal"))
        team = parts[0];
    return CalendarRangeQuery{*from, *until, team};
}

QString CalendarRangeQuery::key() const
{
    return teamId.value_or(QStringLiteral("personal")) + QLatin1Char('|') + formatWireTime(from) + QLatin1Char('|')
        + formatWireTime(until);
}

QString CalendarRangeCache::preferenceKey(const QString& userId)
{
    return QStringLiteral("calendar_ranges_v1_") + userId;
}

void CalendarRangeCache::write(Preferences& prefs, const QString& userId, const QString& rangeKey, const Json& answer)
{
    prefs.updateString(preferenceKey(userId), [&rangeKey, &answer](const std::optional<QString>& stored) -> std::optional<QString> {
        try {
            Json ranges = stored ? parseJson(*stored).value_or(Json::object()) : Json::object();
            if (!ranges.is_object())
                ranges = Json::object();
            // Ordered keys: the rewritten range moves to the end, the oldest stays first.
            ranges.erase(rangeKey.toStdString());
            ranges[rangeKey.toStdString()] = answer;
            while (int(ranges.size()) > kMaxRanges)
                ranges.erase(ranges.begin());
            return toJsonString(ranges);
        } catch (const std::exception& error) {
            qCWarning(lcCalendarRangeCache) << "calendar cache write failed:" << error.what();
            return std::nullopt;
        }
    });
}

std::optional<CalendarEntries> CalendarRangeCache::read(const Preferences& prefs, const QString& userId,
                                                        const QString& rangeKey)
{
    const std::optional<QString> stored = prefs.getString(preferenceKey(userId));
    if (!stored)
        return std::nullopt;
    const std::optional<Json> ranges = parseJson(*stored);
    if (!ranges || !ranges->is_object())
        return std::nullopt;
    const auto member = ranges->find(rangeKey.toStdString());
    if (member == ranges->end() || member->is_null())
        return std::nullopt;
    return CalendarEntries::fromJson(*member);
}

void CalendarRangeCache::clear(Preferences& prefs, const QString& userId)
{
    prefs.remove(preferenceKey(userId));
}

} // namespace tolvik
