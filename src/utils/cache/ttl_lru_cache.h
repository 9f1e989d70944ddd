#pragma once

#include "utils/cache/lru_cache.h"
#include "utils/time/clock.h"

namespace tolvik {

// A value with the time it was stored.
template<typename V>
struct TimedEntry
{
    static constexpr qint64 kTimeToLiveMicros = 86'400LL * 1'000'000;

    V value;
    Instant storedAt;

    // More than 24 hours (strictly) since it was stored.
    bool isExpired(Instant now) const { return now.microsSince(storedAt) > kTimeToLiveMicros; }
};

// An LruCache of 200 entries that forgets entries 24 hours after they were stored.
template<typename K, typename V, typename Hash = std::hash<K>>
class TtlLruCache
{
public:
    static constexpr std::size_t kCapacity = 200;

    TtlLruCache() : _cache(kCapacity) {}

    void put(const K& key, V value) { _cache.put(key, TimedEntry<V>{std::move(value), Clock::instance().now()}); }

    // A hit becomes the most recently used entry; an expired one is removed.
    std::optional<V> get(const K& key)
    {
        std::optional<TimedEntry<V>> entry = _cache.get(key);
        if (!entry)
            return std::nullopt;
        if (entry->isExpired(Clock::instance().now())) {
            _cache.remove(key);
            return std::nullopt;
        }
        return std::move(entry->value);
    }

    std::size_t length() const { return _cache.length(); }
    void clear() { _cache.clear(); }

private:
    LruCache<K, TimedEntry<V>, Hash> _cache;
};

} // namespace tolvik
