#include "database/calendar/calendar_range_cache.h"

#include "database/cache/user_key_value_cache.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json_read.h"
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

QString CalendarRangeCache::retiredPreferenceKey(const QString& userId)
{
    return retiredPreferencePrefix() + userId;
}

QCoro::Task<std::optional<QString>> CalendarRangeCache::keptText(Json answer)
{
    // Unknown members of the answer are not kept; the text is made on the pool, as a busy month
    // is megabytes of it.
    auto making = runOnPool([answer = std::move(answer)]() -> std::optional<QString> {
        Json kept = Json::object();
        if (const Json* items = JsonRead::field(answer, "items"); items && items->is_array())
            kept["items"] = *items;
        QString text = toJsonString(kept);
        if (text.size() > kMaxRangeBytes)
            return std::nullopt;
        return text;
    });
    co_return co_await std::move(making);
}

QCoro::Task<void> CalendarRangeCache::store(UserKeyValueCache& cache, QString rangeKey, std::optional<QString> text)
{
    try {
        const QString key = entryKey(rangeKey);
        if (!text) {
            qCInfo(lcCalendarRangeCache) << "a calendar range too large to keep is not cached";
            co_await cache.remove(key);
            co_return;
        }
        co_await cache.writeKeepingNewest(key, std::move(*text), entryPrefix(), kMaxRanges);
    } catch (const std::exception& error) {
        qCWarning(lcCalendarRangeCache) << "calendar cache write failed:" << error.what();
    }
}

QCoro::Task<void> CalendarRangeCache::write(UserKeyValueCache& cache, QString rangeKey, Json answer)
{
    std::optional<QString> text;
    try {
        text = co_await keptText(std::move(answer));
    } catch (const std::exception& error) {
        qCWarning(lcCalendarRangeCache) << "calendar cache write failed:" << error.what();
        co_return;
    }
    co_await store(cache, std::move(rangeKey), std::move(text));
}

QCoro::Task<std::optional<CalendarEntries>> CalendarRangeCache::read(UserKeyValueCache& cache, QString rangeKey,
                                                                     Instant now)
{
    std::optional<UserKeyValueEntry> entry;
    try {
        entry = co_await cache.readEntry(entryKey(rangeKey));
    } catch (const std::exception& error) {
        qCInfo(lcCalendarRangeCache) << "calendar cache read failed:" << error.what();
        co_return std::nullopt;
    }
    if (!entry || entry->text.size() > kMaxRangeBytes)
        co_return std::nullopt;
    const qint64 age = now.micros() - entry->writtenAt.micros();
    if (age > qint64(kMaxAgeDays) * 86'400'000'000LL)
        co_return std::nullopt;
    auto parsing = runOnPool([text = std::move(entry->text)]() -> std::optional<CalendarEntries> {
        const std::optional<Json> body = parseJson(text);
        if (!body || !body->is_object())
            return std::nullopt;
        const Json* items = JsonRead::field(*body, "items");
        if (!items || !items->is_array())
            return std::nullopt;
        return CalendarEntries::fromJson(*body);
    });
    co_return co_await std::move(parsing);
}

QCoro::Task<void> CalendarRangeCache::clear(UserKeyValueCache& cache)
{
    try {
        co_await cache.removeWithPrefix(entryPrefix());
    } catch (const std::exception& error) {
        qCWarning(lcCalendarRangeCache) << "calendar cache clear failed:" << error.what();
    }
}

} // namespace tolvik
