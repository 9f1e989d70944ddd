#include "providers/chat/media/chat_media_account.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/api/api_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/cache/chat_media_download_service.h"
#include "services/chat/account_chat_pictures.h"
#include "services/chat/account_polls.h"
#include "services/chat/account_voice_notes.h"
#include "services/chat/chat_video_source.h"
#include "services/chat/media_bytes_fetch.h"
#include "services/chat/poll_service.h"
#include "services/link_preview/link_preview_service.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/chat_audio_session.h"
#include "services/media/image_dimension_cache.h"
#include "services/session/account_session.h"
#include "services/session/session_service.h"
#include "services/sync/sync_engine.h"

#include <utility>

namespace tolvik {

namespace {

// The account's poll store, one for the session's life so every row shares it.
struct ChatMediaSessionPolls
{
    std::shared_ptr<PollStore> polls;
};

std::shared_ptr<PollStore> chatMediaSessionPolls(AccountSession& session)
{
    return sessionService<ChatMediaSessionPolls>(session, [](AccountSession& owner) {
               return std::make_unique<ChatMediaSessionPolls>(
                   ChatMediaSessionPolls{accountPolls(PollService::of(owner))});
           })
        .polls;
}

// The upper layers' objects kept for the account's life, each with the sign-out hook that clears
// it; a hook goes before its object does.
struct ChatMediaSessionKeeps
{
    struct Keep
    {
        std::shared_ptr<void> object;
        std::function<void()> removeTeardown;
    };
    std::map<std::type_index, Keep> keeps;
    ~ChatMediaSessionKeeps()
    {
        for (auto& [type, keep] : keeps)
            if (keep.removeTeardown)
                keep.removeTeardown();
    }
};

} // namespace

ChatMediaAccount chatMediaAccountOf(AccountSession& session, VoiceNoteFocus& audioFocus)
{
    ChatMediaAccount services;
    services.media = &session.media();
    services.signer = &session.signedMedia();
    services.imageFiles = &session.chatImageFiles();
    services.pictures = accountChatPictures(services.media, services.signer, services.imageFiles);
    services.audioFiles = &session.chatAudioFiles();
    services.files = &session.chatFiles();
    services.imageDimensions = &session.imageDimensions();
    services.linkPreviews = &LinkPreviewService::of(session);
    services.polls = chatMediaSessionPolls(session);
    services.mp3 = &ChatAudioMp3Service::of(session);
    services.voiceNotes = accountVoiceNotes(services.signer, services.audioFiles, services.mp3);
    services.audioFocus = &audioFocus;
    services.videoSources = accountVideoSources({services.files, services.signer, {}});
    services.fetchBytes = [signer = services.signer](QString address, std::optional<QString> mediaId) {
        return fetchMediaBytes(signer, std::move(address), std::move(mediaId));
    };
    services.downloads = &ChatMediaDownloadService::of(session);
    return services;
}

ChatMediaAccountNotifier::ChatMediaAccountNotifier() : StateNotifier<bool>(false) {}

ChatMediaAccountNotifier::ChatMediaAccountNotifier(AccountSession& session, VoiceNoteFocus& audioFocus)
    : StateNotifier<bool>(true), _session(&session), _services(chatMediaAccountOf(session, audioFocus))
{
}

ChatMediaAccountNotifier::~ChatMediaAccountNotifier() = default;

AccountSession& ChatMediaAccountNotifier::session() const
{
    if (!_session)
        throw NotSignedInException();
    return *_session;
}

QCoro::Task<std::optional<Json>> ChatMediaAccountNotifier::retryVideoAnalysis(QString messageId) const
{
    return session().api().retryVideoAnalysis(std::move(messageId));
}

QCoro::Task<std::optional<Json>> ChatMediaAccountNotifier::retryTranscription(QString messageId) const
{
    return session().api().retryTranscription(std::move(messageId));
}

QCoro::Task<void> ChatMediaAccountNotifier::resetUpload(QString messageId) const
{
    return session().chatDatabase().queues().resetUploadForRetry(std::move(messageId));
}

void ChatMediaAccountNotifier::wakeOutbox() const
{
    if (_session)
        _session->syncEngine().onMessageQueued();
}

void* ChatMediaAccountNotifier::keepErased(std::type_index type, const std::function<std::shared_ptr<void>()>& make,
                                           std::function<void(void*)> clear)
{
    if (!_session)
        return nullptr;
    ChatMediaSessionKeeps& keeps = sessionService<ChatMediaSessionKeeps>(
        *_session, [](AccountSession&) { return std::make_unique<ChatMediaSessionKeeps>(); });
    auto found = keeps.keeps.find(type);
    if (found != keeps.keeps.end())
        return found->second.object.get();
    ChatMediaSessionKeeps::Keep keep;
    keep.object = make();
    void* object = keep.object.get();
    keep.removeTeardown = _session->teardown().add(
        AccountSlot::ImageCacheClear, [object, clear = std::move(clear)](AccountSlotContext) -> QCoro::Task<void> {
            clear(object);
            co_return;
        });
    keeps.keeps.emplace(type, std::move(keep));
    return object;
}

const Provider<ChatMediaAccountNotifier> chatMediaAccountProvider{
    "chatMediaAccountProvider", [](StateContainer& container) -> std::unique_ptr<ChatMediaAccountNotifier> {
        if (AccountSession* session = sessionOf(container))
            return std::make_unique<ChatMediaAccountNotifier>(*session, ChatAudioSession::instance());
        return std::make_unique<ChatMediaAccountNotifier>();
    }};

} // namespace tolvik
