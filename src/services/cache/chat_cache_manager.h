#pragma once

namespace tolvik {

class LinkPreviewService;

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
    // `previews`: an account's link previews emptied too (a session's own go with the session).
    void clearMediaCaches(LinkPreviewService* previews = nullptr);

private:
    StableKeyCacheManager& _images;
    StableKeyCacheManager& _profileImages;
    StableKeyCacheManager& _audio;
    StableKeyCacheManager& _files;
};

} // namespace tolvik
