#include "services/calendar/calendar_service.h"

#include "database/cache/user_key_value_cache.h"
#include "database/calendar/calendar_range_cache.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/serial_queue.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <algorithm>
#include <deque>

namespace tolvik {

// The writes asked for and not yet landed, kept on the main thread; one drainer lands them.
struct CalendarService::Writes
{
    struct Write
    {
        QString rangeKey;
        Json body;
    };

    std::deque<Write> waiting;
    bool draining = false;
    bool closed = false;
    SerialQueue landed; // a job behind the drainer completes once it is done
};

QCoro::Task<void> CalendarService::drainWrites(std::shared_ptr<Writes> writes, UserKeyValueCache* cache)
{
    while (!writes->closed && !writes->waiting.empty()) {
        Writes::Write next = std::move(writes->waiting.front());
        writes->waiting.pop_front();
        std::optional<QString> text;
        try {
            text = co_await CalendarRangeCache::keptText(std::move(next.body));
        } catch (...) {
            logCaughtFailure(logCategory("calendar"), "making a calendar range's cache text");
            continue;
        }
        // The service, and the cache with it, may have gone while the text was made.
        if (writes->closed)
            break;
        co_await CalendarRangeCache::store(*cache, std::move(next.rangeKey), std::move(text));
    }
    writes->draining = false;
}

CalendarService::CalendarService(BackendJsonClient client, UserKeyValueCache* cache, Clock& clock)
    : _client(std::move(client))
    , _cache(cache)
    , _clock(clock)
    , _writes(std::make_shared<Writes>())
{
}

CalendarService::~CalendarService()
{
    closeCacheWrites();
}

QCoro::Task<CalendarAnswer> CalendarService::entries(Instant from, Instant until, std::optional<QString> teamId) const
{
    Json query = Json::object();
    query["from"] = formatWireTime(from).toStdString();
    query["until"] = formatWireTime(until).toStdString();
    if (teamId)
        query["team_id"] = teamId->toStdString();
    Json body = jsonObject(co_await _client.get(QStringLiteral("/calendar/entries"), std::move(query)));
    // On the pool: the cut, the parse, and freeing what is not kept (padding of megabytes, items past the cap).
    auto reading = runOnPool([body = std::move(body)]() mutable {
        const Json received = std::move(body);
        Json kept = Json::object();
        qsizetype leftOut = 0;
        if (const Json* items = JsonRead::field(received, "items"); items && items->is_array()) {
            const qsizetype count = qsizetype(items->size());
            leftOut = std::max<qsizetype>(0, count - kCalendarRangeEntryCap);
            kept["items"] = leftOut ? Json(items->begin(), items->begin() + kCalendarRangeEntryCap) : *items;
        }
        CalendarEntries parsed = CalendarEntries::fromJson(kept);
        return CalendarAnswer{std::move(kept), std::move(parsed), leftOut};
    });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<CalendarEntries>> CalendarService::readCache(QString rangeKey) const
{
    if (!_cache)
        co_return std::nullopt;
    co_return co_await CalendarRangeCache::read(*_cache, std::move(rangeKey), _clock.now());
}

void CalendarService::writeCache(const QString& rangeKey, Json body)
{
    if (!_cache || _writes->closed) {
        destroyOnPool(std::move(body)); // a month is megabytes of it
        return;
    }
    auto& waiting = _writes->waiting;
    std::erase_if(waiting, [&](const Writes::Write& write) { return write.rangeKey == rangeKey; });
    waiting.push_back({rangeKey, std::move(body)});
    if (_writes->draining)
        return;
    _writes->draining = true;
    spawn(_writes->landed.enqueue([writes = _writes, cache = _cache] { return drainWrites(writes, cache); }),
          "calendar cache write");
}

QCoro::Task<void> CalendarService::cacheWritten()
{
    // Queued behind every drain started so far; a drain takes the writes asked for while it runs.
    auto behind = _writes->landed.enqueue([]() -> QCoro::Task<void> { co_return; });
    co_await std::move(behind);
}

void CalendarService::closeCacheWrites()
{
    _writes->closed = true;
    _writes->waiting.clear();
}

} // namespace tolvik
