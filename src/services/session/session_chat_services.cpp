// Per-session chat services whose own folders the session's folder reads: their `of` lives here so
// those folders need not read the session back.
#include "services/cache/chat_media_download_service.h"
#include "services/chat/poll_service.h"
#include "services/link_preview/link_preview_service.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_service.h"

namespace tolvik {

LinkPreviewService& LinkPreviewService::of(AccountSession& session)
{
    return sessionService<LinkPreviewService>(session,
                                              [](AccountSession&) { return std::make_unique<LinkPreviewService>(); });
}

PollService& PollService::of(AccountSession& session)
{
    return sessionService<PollService>(session, [](AccountSession& owner) {
        const QString userId = owner.userId();
        return std::make_unique<PollService>(
            Options{&owner.gateway(), &owner.inboxRouter(), [userId] { return std::optional<QString>(userId); },
                    owner.credentials().currentToken});
    });
}

ChatAudioMp3Service& ChatAudioMp3Service::of(AccountSession& session)
{
    return sessionService<ChatAudioMp3Service>(session, [](AccountSession& owner) {
        return std::make_unique<ChatAudioMp3Service>(
            Options{owner.credentials().currentToken, &owner.process().transport, &owner.chatAudioFiles()});
    });
}

ChatMediaDownloadService& ChatMediaDownloadService::of(AccountSession& session)
{
    return sessionService<ChatMediaDownloadService>(session, [](AccountSession& owner) {
        // The saved-media marks stay the device's (its preferences), as before.
        return std::make_unique<ChatMediaDownloadService>(
            Options{&owner.signedMedia(), &owner.process().transport, &owner.media(), nullptr,
                    &ChatAudioMp3Service::of(owner), &DownloadSaveService::instance(), owner.credentials().currentToken});
    });
}

} // namespace tolvik
