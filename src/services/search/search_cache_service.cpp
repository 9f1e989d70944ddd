#include "services/search/search_cache_service.h"

namespace tolvik {

namespace {
std::shared_ptr<SearchCacheService>& searchCacheServiceSlot()
{
    static std::shared_ptr<SearchCacheService> slot = std::make_shared<SearchCacheService>();
    return slot;
}
} // namespace

SearchCacheService& SearchCacheService::instance()
{
    return *searchCacheServiceSlot();
}

void SearchCacheService::install(std::shared_ptr<SearchCacheService> service)
{
    searchCacheServiceSlot() = service ? std::move(service) : std::make_shared<SearchCacheService>();
}

} // namespace tolvik
