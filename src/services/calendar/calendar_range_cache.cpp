#include "services/calendar/calendar_range_cache.h"

#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QLoggingCategory>

namespace tolvik {

Q_LOGGING_CATEGORY(lcCalendarRangeCache, "tolvik.calendar.cache")

CalendarRangeQuery CalendarRangeQuery::upcoming(Instant now)
{
    const QDateTime today(toLocalDateTime(now).date(), QTime(0, 0));
    const QDateTime later(today.date().addDays(7), QTime(0, 0));
    return {instantFromDateTime(today).value_or(now), instantFromDateTime(later).value_or(now)};
}

QString CalendarRangeQuery::key() const
{
    return formatWireTime(from) + QLatin1Char('|') + formatWireTime(until);
}

QString CalendarRangeCache::preferenceKey(const QString& userId)
{
    return QStringLiteral("calendar_ranges_v1_") + userId;
}

void CalendarRangeCache::write(Preferences& prefs, const QString& userId, const QString& rangeKey, const Json& answer)
{
    try {
        const QString prefKey = preferenceKey(userId);
        Json ranges = parseJson(prefs.getString(prefKey).value_or(QString())).value_or(Json::object());
        if (!ranges.is_object())
            ranges = Json::object();
        // Ordered keys: the rewritten range moves to the end, the oldest stays first.
        ranges.erase(rangeKey.toStdString());
        ranges[rangeKey.toStdString()] = answer;
        while (int(ranges.size()) > kMaxRanges)
            ranges.erase(ranges.begin());
        prefs.setString(prefKey, toJsonString(ranges));
    } catch (const std::exception& error) {
        qCWarning(lcCalendarRangeCache) << "calendar cache write failed:" << error.what();
    }
}

} // namespace tolvik
