#pragma once

#include <functional>

namespace tolvik {

class AccountSession;
class SearchCacheService;
class StableKeyCacheManager;

// Empties one account's chat media caches on request (the chat state's reset).
class ChatCacheManager
{
public:
    // `clearPreviews` empties the account's link previews (the chat's, handed in by the session).
    ChatCacheManager(StableKeyCacheManager& images, StableKeyCacheManager& profileImages, StableKeyCacheManager& audio,
                     StableKeyCacheManager& files, std::function<void()> clearPreviews, SearchCacheService& searches);

    // Over the session's four caches and its search answers.
    static ChatCacheManager& of(AccountSession& session);

    // The chat image, profile image, chat audio and chat file caches, then
    // the link preview and search result caches. Never throws.
    void clearMediaCaches();

private:
    StableKeyCacheManager& _images;
    StableKeyCacheManager& _profileImages;
    StableKeyCacheManager& _audio;
    StableKeyCacheManager& _files;
    std::function<void()> _clearPreviews;
    SearchCacheService& _searches;
};

} // namespace tolvik
