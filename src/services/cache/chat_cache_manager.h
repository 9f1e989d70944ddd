#pragma once

namespace tolvik {

// Empties the chat media caches on request (the chat state's reset).
class ChatCacheManager
{
public:
    static ChatCacheManager& instance();

    // The chat image, profile image, chat audio and chat file caches, then
    // the link preview and search result caches. Never throws.
    void clearMediaCaches();
};

} // namespace tolvik
