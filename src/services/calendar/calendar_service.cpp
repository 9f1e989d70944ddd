#include "services/calendar/calendar_service.h"

#include "services/calendar/calendar_range_cache.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"

#include <deque>
#include <mutex>

namespace tolvik {

struct CalendarCacheWrites
{
    struct Write
    {
        QString scope;
        QString rangeKey;
        Json body;
    };

    explicit CalendarCacheWrites(Preferences& store) : prefs(store) {}

    // Lands every waiting write, oldest first; one drainer at a time keeps them in order.
    void drain()
    {
        std::lock_guard writing(writeMutex);
        for (;;) {
            Write next;
            {
                std::lock_guard lock(mutex);
                if (closed || waiting.empty())
                    return;
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            CalendarRangeCache::write(prefs, next.scope, next.rangeKey, next.body);
        }
    }

    Preferences& prefs;
    std::mutex writeMutex; // held while a write lands
    std::mutex mutex;      // guards what follows
    std::deque<Write> waiting;
    bool scheduled = false;
    bool closed = false;
};

CalendarService::CalendarService(BackendJsonClient client, Preferences& prefs)
    : _client(std::move(client))
    , _prefs(prefs)
    , _writes(std::make_shared<CalendarCacheWrites>(prefs))
{
}

CalendarService::~CalendarService()
{
    _writes->drain();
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
    auto reading = runOnPool([body = std::move(body)]() mutable {
        CalendarEntries parsed = CalendarEntries::fromJson(body);
        return CalendarAnswer{std::move(body), std::move(parsed)};
    });
    co_return co_await std::move(reading);
}

std::optional<CalendarEntries> CalendarService::readCache(const QString& scope, const QString& rangeKey) const
{
    return CalendarRangeCache::read(_prefs, scope, rangeKey);
}

void CalendarService::writeCache(const QString& scope, const QString& rangeKey, Json body)
{
    {
        std::lock_guard lock(_writes->mutex);
        if (_writes->closed)
            return;
        auto& waiting = _writes->waiting;
        std::erase_if(waiting, [&](const CalendarCacheWrites::Write& write) {
            return write.scope == scope && write.rangeKey == rangeKey;
        });
        waiting.push_back({scope, rangeKey, std::move(body)});
        if (_writes->scheduled)
            return;
        _writes->scheduled = true;
    }
    spawn(runOnPool([writes = _writes] {
              {
                  std::lock_guard lock(writes->mutex);
                  writes->scheduled = false;
              }
              writes->drain();
          }),
          "calendar cache write");
}

QCoro::Task<void> CalendarService::cacheWritten()
{
    auto draining = runOnPool([writes = _writes] { writes->drain(); });
    co_await std::move(draining);
}

void CalendarService::closeCacheWrites()
{
    std::lock_guard writing(_writes->writeMutex);
    std::lock_guard lock(_writes->mutex);
    _writes->closed = true;
    _writes->waiting.clear();
}

} // namespace tolvik
