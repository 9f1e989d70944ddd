#include "screens/chat/message_bubble_wiring.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/api/api_service.h"
#include "services/cache/chat_media_download_service.h"
#include "services/chat/account_chat_pictures.h"
#include "services/chat/account_voice_notes.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_video_source.h"
#include "services/chat/media_bytes_fetch.h"
#include "services/chat/poll_service.h"
#include "services/chat/account_polls.h"
#include "services/link_preview/link_preview_service.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/chat_audio_session.h"
#include "services/media/image_dimension_cache.h"
#include "services/session/account_session.h"
#include "services/session/session_service.h"
#include "services/sync/sync_engine.h"
#include "widgets/chat/media/chat_media_services.h"
#include "widgets/chat/media/video_player_cache.h"

#include <QPointer>

#include <functional>
#include <memory>

#include <stdexcept>

namespace tolvik {

namespace {

// The cache and its sign-out hook, which goes before the cache does.
struct SessionVideoPlayers
{
    std::unique_ptr<VideoControllerCache> cache = std::make_unique<VideoControllerCache>();
    std::function<void()> removeTeardown;
    ~SessionVideoPlayers()
    {
        if (removeTeardown)
            removeTeardown();
    }
};

// The account's poll store, one for the session's life so every row shares it.
struct SessionPollStoreHolder
{
    std::shared_ptr<PollStore> polls;
};

std::shared_ptr<PollStore> sessionPollStore(AccountSession& session)
{
    return sessionService<SessionPollStoreHolder>(session, [](AccountSession& owner) {
               return std::make_unique<SessionPollStoreHolder>(
                   SessionPollStoreHolder{accountPolls(PollService::of(owner))});
           })
        .polls;
}

} // namespace

VideoControllerCache& sessionVideoPlayers(AccountSession& session)
{
    SessionVideoPlayers& players = sessionService<SessionVideoPlayers>(session, [](AccountSession& owner) {
        auto made = std::make_unique<SessionVideoPlayers>();
        VideoControllerCache* cache = made->cache.get();
        made->removeTeardown
            = owner.teardown().add(AccountSlot::ImageCacheClear, [cache](AccountSlotContext) -> QCoro::Task<void> {
                  cache->clear();
                  co_return;
              });
        return made;
    });
    return *players.cache;
}

ChatMediaServices chatMediaServicesOf(AccountSession& session)
{
    ChatMediaServices services;
    services.media = &session.media();
    services.signer = &session.signedMedia();
    services.imageFiles = &session.chatImageFiles();
    services.pictures = accountChatPictures(services.media, services.signer, services.imageFiles);
    services.audioFiles = &session.chatAudioFiles();
    services.files = &session.chatFiles();
    services.imageDimensions = &session.imageDimensions();
    services.linkPreviews = &LinkPreviewService::of(session);
    services.polls = sessionPollStore(session);
    services.mp3 = &ChatAudioMp3Service::of(session);
    services.voiceNotes = accountVoiceNotes(services.signer, services.audioFiles, services.mp3);
    services.audioFocus = &ChatAudioSession::instance();
    services.videos = &sessionVideoPlayers(session);
    services.videoSources = accountVideoSources({services.files, services.signer, {}});
    services.fetchBytes = [signer = &session.signedMedia()](QString address, std::optional<QString> mediaId) {
        return fetchMediaBytes(signer, std::move(address), std::move(mediaId));
    };
    return services;
}

ChatMediaServices chatMediaServicesOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? chatMediaServicesOf(*session) : ChatMediaServices{};
}

ChatMediaDownloadService* chatMediaDownloadsOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? &ChatMediaDownloadService::of(*session) : nullptr;
}

void wireMediaCalls(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat)
{
    QPointer<ChatNotifier> holder(chat ? chat : &container.read(chatProvider));
    context.media = chatMediaServicesOf(container);
    // Each call speaks for the account signed in when it is made.
    QPointer<StateContainer> state(&container);
    const auto session = [state]() -> AccountSession& {
        if (!state)
            throw std::runtime_error("the window is gone");
        return requireSession(*state);
    };
    MessageMediaCalls& calls = context.mediaCalls;
    calls.retryVideoAnalysis = [session](QString messageId) {
        return session().api().retryVideoAnalysis(std::move(messageId));
    };
    calls.retryTranscription = [session](QString messageId) {
        return session().api().retryTranscription(std::move(messageId));
    };
    calls.applyServerRow = [holder](const QString& roomId, const Json& row) {
        const std::optional<ChatMessage> message = ChatService::mapToChatMessage(row);
        if (holder && message)
            holder->roomWrites().applyServerMessageUpdate(roomId, *message);
    };
    calls.resetUpload = [session](QString messageId) {
        return session().chatDatabase().queues().resetUploadForRetry(std::move(messageId));
    };
    calls.wakeOutbox = [state] {
        if (AccountSession* signedIn = state ? sessionOf(*state) : nullptr)
            signedIn->syncEngine().onMessageQueued();
    };
}

} // namespace tolvik
