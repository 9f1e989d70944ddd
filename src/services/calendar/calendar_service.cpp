#include "services/calendar/calendar_service.h"

#include "services/calendar/calendar_range_cache.h"
#include "utils/time/iso_time.h"

namespace tolvik {

CalendarService::CalendarService(BackendJsonClient client, Preferences& prefs) : _client(std::move(client)), _prefs(prefs)
{
}

QCoro::Task<CalendarAnswer> CalendarService::entries(Instant from, Instant until, std::optional<QString> teamId) const
{
    Json query = Json::object();
    query["from"] = formatWireTime(from).toStdString();
    query["until"] = formatWireTime(until).toStdString();
    if (teamId)
        query["team_id"] = teamId->toStdString();
    Json body = jsonObject(co_await _client.get(QStringLiteral("/calendar/entries"), std::move(query)));
    CalendarEntries parsed = CalendarEntries::fromJson(body);
    co_return CalendarAnswer{std::move(body), std::move(parsed)};
}

std::optional<CalendarEntries> CalendarService::readCache(const QString& scope, const QString& rangeKey) const
{
    return CalendarRangeCache::read(_prefs, scope, rangeKey);
}

void CalendarService::writeCache(const QString& scope, const QString& rangeKey, const Json& body) const
{
    CalendarRangeCache::write(_prefs, scope, rangeKey, body);
}

} // namespace tolvik
