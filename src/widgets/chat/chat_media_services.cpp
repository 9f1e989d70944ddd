#include "widgets/chat/chat_media_services.h"

#include "providers/session/account_session_provider.h"
#include "services/chat/poll_service.h"
#include "services/link_preview/link_preview_service.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/session/account_session.h"
#include "widgets/chat/video_player_cache.h"

namespace tolvik {

ChatMediaServices chatMediaServicesOf(AccountSession& session)
{
    ChatMediaServices services;
    services.media = &session.media();
    services.signer = &session.signedMedia();
    services.imageFiles = &session.chatImageFiles();
    services.audioFiles = &session.chatAudioFiles();
    services.files = &session.chatFiles();
    services.imageDimensions = &session.imageDimensions();
    services.linkPreviews = &LinkPreviewService::of(session);
    services.polls = &PollService::of(session);
    services.mp3 = &ChatAudioMp3Service::of(session);
    services.videos = &VideoControllerCache::of(session);
    return services;
}

ChatMediaServices chatMediaServicesOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? chatMediaServicesOf(*session) : ChatMediaServices{};
}

} // namespace tolvik
