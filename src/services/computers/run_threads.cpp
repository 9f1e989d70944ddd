#include "services/computers/run_threads.h"

#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

namespace {

const QLoggingCategory& runThreadsLog()
{
    return logCategory("computers.run_threads");
}

// Runs after `open` has returned: holds copies of what it uses and checks the cache is alive.
QCoro::Task<void> runThreadsRecheck(QString owner, QString runId, TerminalSessionsApi api, RunThreadCache* cache,
                                    AliveGuard cacheAlive, QString cachedId, RunThreads::Callback callback)
{
    std::optional<Json> fresh;
    try {
        fresh = co_await api.openThread(runId);
    } catch (...) {
        // The cached thread stands.
        logCaughtFailure(runThreadsLog(), "checking a run's thread", QtInfoMsg);
    }
    if (!fresh || !cacheAlive)
        co_return;
    co_await cache->put(owner, runId, *fresh);
    if (JsonRead::text(*fresh, "id").value_or(QString()) != cachedId)
        co_await callback(*fresh);
}

} // namespace

RunThreadCache::RunThreadCache(Preferences& preferences)
    : _preferences(&preferences)
{
}

QString RunThreadCache::keyFor(const QString& owner, const QString& runId)
{
    return QStringLiteral("run_thread:") + owner + QLatin1Char(':') + runId;
}

QCoro::Task<std::optional<Json>> RunThreadCache::get(QString owner, QString runId)
{
    const QString key = keyFor(owner, runId);
    if (const auto found = _memory.constFind(key); found != _memory.constEnd())
        co_return *found;
    const std::optional<QString> text = _preferences->getString(key);
    if (!text || text->isEmpty())
        co_return std::nullopt;
    std::optional<Json> thread = parseJson(*text);
    if (!thread || !thread->is_object())
        co_return std::nullopt;
    _memory.insert(key, *thread);
    co_return thread;
}

QCoro::Task<void> RunThreadCache::put(QString owner, QString runId, Json thread)
{
    const QString key = keyFor(owner, runId);
    _memory.insert(key, thread);
    _preferences->setString(key, toJsonString(thread));
    co_return;
}

RunThreads::RunThreads(std::optional<QString> owner, TerminalSessionsApi api, RunThreadCache* cache)
    : _owner(std::move(owner))
    , _api(std::move(api))
    , _cache(cache)
{
}

QCoro::Task<bool> RunThreads::remembers(QString runId) const
{
    if (!_owner || !_cache)
        co_return false;
    const std::optional<Json> cached = co_await _cache->get(*_owner, runId);
    co_return cached.has_value();
}

QCoro::Task<void> RunThreads::open(QString runId, Callback callback) const
{
    const bool caching = _owner && _cache;
    std::optional<Json> cached;
    if (caching)
        cached = co_await _cache->get(*_owner, runId);
    if (!cached) {
        const Json thread = co_await _api.openThread(runId);
        if (caching)
            spawn(_cache->put(*_owner, runId, thread), "keeping a run's thread");
        co_await callback(thread);
        co_return;
    }
    const QString cachedId = JsonRead::text(*cached, "id").value_or(QString());
    spawn(runThreadsRecheck(*_owner, runId, _api, _cache, _cache->guard(), cachedId, callback),
          "checking a run's thread");
    co_await callback(*cached);
}

} // namespace tolvik
