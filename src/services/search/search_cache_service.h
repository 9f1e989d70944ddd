#pragma once

#include <memory>

namespace tolvik {

// The cache of search results. Until search installs its cache there is
// nothing to clear.
class SearchCacheService
{
public:
    virtual ~SearchCacheService() = default;
    static SearchCacheService& instance();
    // null: back to the empty one.
    static void install(std::shared_ptr<SearchCacheService> service);

    virtual void clear() {}
};

} // namespace tolvik
