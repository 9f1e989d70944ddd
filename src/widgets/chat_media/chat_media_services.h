#pragma once

#include "widgets/chat_media/pdf_first_page_thumbnail.h"

#include <memory>

namespace tolvik {

class ChatAudioMp3Service;
class ChatPictureStore;
class ChatPictureSizes;
class LinkPreviewLookup;
class MediaManager;
class PollStore;
class SignedMediaUrlService;
class StableKeyCacheManager;
class VideoControllerCache;
class VideoSourceResolver;
class VoiceNoteAudio;
class VoiceNoteFocus;

// The signed-in account's media services the message rows read: signed addresses, the media
// caches, link previews, polls, voice notes and the loaded videos. Filled once by whoever shows
// the account's rooms; every member is required where a row of that kind uses it.
struct ChatMediaServices
{
    MediaManager* media = nullptr;
    // Chat pictures and quoted photos: saved copies, signed addresses, the image cache.
    std::shared_ptr<ChatPictureStore> pictures;
    SignedMediaUrlService* signer = nullptr;
    StableKeyCacheManager* imageFiles = nullptr;
    StableKeyCacheManager* audioFiles = nullptr;
    StableKeyCacheManager* files = nullptr;
    ChatPictureSizes* imageDimensions = nullptr;
    LinkPreviewLookup* linkPreviews = nullptr;
    std::shared_ptr<PollStore> polls;
    ChatAudioMp3Service* mp3 = nullptr;
    // Voice notes: the audio cache, signed addresses and MP3 versions; the device's audio.
    std::shared_ptr<VoiceNoteAudio> voiceNotes;
    VoiceNoteFocus* audioFocus = nullptr;
    VideoControllerCache* videos = nullptr;
    // Where a message's video is found or fetched: the chat file cache and the signer.
    std::shared_ptr<VideoSourceResolver> videoSources;
    // Downloads a remote file (a PDF page to draw), signed under its media id.
    MediaBytesFetch fetchBytes;
};

} // namespace tolvik
