#include "services/media/media_cache_index.h"

namespace tolvik {

QCoro::Task<MediaPrioritySnapshot> EmptyMediaCacheIndex::loadSnapshot()
{
    co_return MediaPrioritySnapshot();
}

QCoro::Task<void> EmptyMediaCacheIndex::forgetUrl(QString)
{
    co_return;
}

} // namespace tolvik
