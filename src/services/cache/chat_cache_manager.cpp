#include "services/cache/chat_cache_manager.h"

#include "services/link_preview/link_preview_service.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/search/search_cache_service.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>

namespace tolvik {

namespace chat_cache_manager_log {
Q_LOGGING_CATEGORY(lcChatCacheManager, "tolvik.cache.chat")
} // namespace chat_cache_manager_log

ChatCacheManager::ChatCacheManager(StableKeyCacheManager& images, StableKeyCacheManager& profileImages,
                                   StableKeyCacheManager& audio, StableKeyCacheManager& files)
    : _images(images)
    , _profileImages(profileImages)
    , _audio(audio)
    , _files(files)
{
}

ChatCacheManager& ChatCacheManager::instance()
{
    static ChatCacheManager manager(ChatImageCacheManager::instance(), ProfileImageCacheManager::instance(),
                                    ChatAudioCacheManager::instance(), ChatFileCacheManager::instance());
    return manager;
}

void ChatCacheManager::clearMediaCaches(LinkPreviewService* previews)
{
    for (StableKeyCacheManager* cache : {&_images, &_profileImages, &_audio, &_files})
        cache->emptyCache();
    try {
        if (previews)
            previews->clearCache();
        SearchCacheService::instance().clear();
    } catch (...) {
        logCaughtFailure(chat_cache_manager_log::lcChatCacheManager(), "clearing related caches");
    }
}

} // namespace tolvik
