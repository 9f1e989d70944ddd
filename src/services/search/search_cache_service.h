#pragma once

#include "models/search/search_result.h"
#include "utils/cache/lru_cache.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <memory>

namespace tolvik {

class AccountSession;

// One cached search answer.
struct SearchCacheEntry
{
    QList<SearchResult> results;
    Instant storedAt;
};

// An account's cache of search answers: the 20 most recently used, by key.
// No search reads or fills it yet; the chat media clearing empties it.
class SearchCacheService
{
public:
    static constexpr std::size_t kCapacity = 20;

    virtual ~SearchCacheService() = default;
    // The session's, emptied with its chat media.
    static SearchCacheService& of(AccountSession& session);

    virtual void clear() { _cache.clear(); }
    std::size_t length() const { return _cache.length(); }

private:
    LruCache<QString, SearchCacheEntry> _cache{kCapacity};
};

} // namespace tolvik
