#include "services/cache/chat_cache_manager.h"

#include "services/media/stable_key_cache_manager.h"
#include "services/search/search_cache_service.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>

#include <utility>

namespace tolvik {

namespace chat_cache_manager_log {
Q_LOGGING_CATEGORY(lcChatCacheManager, "tolvik.cache.chat")
} // namespace chat_cache_manager_log

ChatCacheManager::ChatCacheManager(StableKeyCacheManager& images, StableKeyCacheManager& profileImages,
                                   StableKeyCacheManager& audio, StableKeyCacheManager& files,
                                   std::function<void()> clearPreviews, SearchCacheService& searches)
    : _images(images)
    , _profileImages(profileImages)
    , _audio(audio)
    , _files(files)
    , _clearPreviews(std::move(clearPreviews))
    , _searches(searches)
{
}

void ChatCacheManager::clearMediaCaches()
{
    for (StableKeyCacheManager* cache : {&_images, &_profileImages, &_audio, &_files})
        cache->emptyCache();
    try {
        if (_clearPreviews)
            _clearPreviews();
        _searches.clear();
    } catch (...) {
        logCaughtFailure(chat_cache_manager_log::lcChatCacheManager(), "clearing related caches");
    }
}

} // namespace tolvik
