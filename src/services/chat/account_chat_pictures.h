#pragma once

#include "models/chat/media/chat_picture_store.h"

#include <memory>

namespace tolvik {

class MediaManager;
class SignedMediaUrlService;
class StableKeyCacheManager;

// The chat pictures of an account over its media manager, signer and image cache. Without the
// manager or the cache there is no store (null); without the signer no message's picture is
// fetched, only pictures of web pages.
std::shared_ptr<ChatPictureStore> accountChatPictures(MediaManager* media, SignedMediaUrlService* signer,
                                                      StableKeyCacheManager* imageFiles);

} // namespace tolvik
