#include "services/search/people_search_cache.h"

#include "utils/prefs/preferences.h"

#include <atomic>
#include <map>

namespace tolvik {

namespace {

Preferences* peopleSearchStoreOverride = nullptr;

std::map<QString, std::any>& peopleSearchMemory()
{
    static std::map<QString, std::any> memory;
    return memory;
}

} // namespace

namespace people_search_detail {

std::any* heldScope(const QString& scope)
{
    auto& memory = peopleSearchMemory();
    const auto it = memory.find(scope);
    return it == memory.end() ? nullptr : &it->second;
}

void storeScope(const QString& scope, std::any queries)
{
    peopleSearchMemory()[scope] = std::move(queries);
}

std::optional<QString> readDurable(const QString& scope)
{
    return PeopleSearchCache::store().getString(PeopleSearchCache::prefsKey(scope));
}

void writeDurable(const QString& scope, const QString& text)
{
    PeopleSearchCache::store().setString(PeopleSearchCache::prefsKey(scope), text);
}

} // namespace people_search_detail

void PeopleSearchCache::setStoreForTesting(Preferences* store)
{
    peopleSearchStoreOverride = store;
}

Preferences& PeopleSearchCache::store()
{
    return peopleSearchStoreOverride ? *peopleSearchStoreOverride : Preferences::instance();
}

void PeopleSearchCache::clearMemoryForTesting()
{
    peopleSearchMemory().clear();
}

QString PeopleSearchCache::uniqueResultsScope()
{
    // Never reused, unlike an address or hash code of a function.
    static std::atomic<quint64> next{0};
    return QStringLiteral("results:") + QString::number(++next);
}

} // namespace tolvik
