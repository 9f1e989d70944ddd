#pragma once

namespace tolvik {

class StableKeyCacheManager;

// Empties one account's chat media caches on request (the chat state's reset).
class ChatCacheManager
{
public:
    ChatCacheManager(StableKeyCacheManager& images, StableKeyCacheManager& profileImages, StableKeyCacheManager& audio,
                     StableKeyCacheManager& files);

    // Over the process's four caches (the app's session borrows them).
    static ChatCacheManager& instance();

    // The chat image, profile image, chat audio and chat file caches, then
    // the link preview and search result caches. Never throws.
    void clearMediaCaches();

private:
    StableKeyCacheManager& _images;
    StableKeyCacheManager& _profileImages;
    StableKeyCacheManager& _audio;
    StableKeyCacheManager& _files;
};

} // namespace tolvik
