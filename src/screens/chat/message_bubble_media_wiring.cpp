#include "screens/chat/message_bubble_wiring.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/media/chat_media_account.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/state/state_container.h"
#include "widgets/chat_media/chat_media_services.h"
#include "widgets/chat/media/video_player_cache.h"

#include <QPointer>

#include <memory>
#include <stdexcept>

namespace tolvik {

ChatMediaServices chatMediaServicesOf(ChatMediaAccountNotifier& account)
{
    const ChatMediaAccount& from = account.services();
    ChatMediaServices services;
    services.media = from.media;
    services.pictures = from.pictures;
    services.signer = from.signer;
    services.imageFiles = from.imageFiles;
    services.audioFiles = from.audioFiles;
    services.files = from.files;
    services.imageDimensions = from.imageDimensions;
    services.linkPreviews = from.linkPreviews;
    services.polls = from.polls;
    services.mp3 = from.mp3;
    services.voiceNotes = from.voiceNotes;
    services.audioFocus = from.audioFocus;
    services.videos = account.kept<VideoControllerCache>([] { return std::make_unique<VideoControllerCache>(); },
                                                          [](VideoControllerCache& cache) { cache.clear(); });
    services.videoSources = from.videoSources;
    services.fetchBytes = from.fetchBytes;
    return services;
}

ChatMediaServices chatMediaServicesOf(StateContainer& container)
{
    return chatMediaServicesOf(container.read(chatMediaAccountProvider));
}

void wireMediaCalls(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat)
{
    QPointer<ChatNotifier> holder(chat ? chat : &container.read(chatProvider));
    context.media = chatMediaServicesOf(container);
    // Each call speaks for the account signed in when it is made.
    QPointer<StateContainer> state(&container);
    const auto account = [state]() -> ChatMediaAccountNotifier& {
        if (!state)
            throw std::runtime_error("the window is gone");
        return state->read(chatMediaAccountProvider);
    };
    MessageMediaCalls& calls = context.mediaCalls;
    calls.retryVideoAnalysis = [account](QString messageId) {
        return account().retryVideoAnalysis(std::move(messageId));
    };
    calls.retryTranscription = [account](QString messageId) {
        return account().retryTranscription(std::move(messageId));
    };
    calls.applyServerRow = [holder](const QString& roomId, const Json& row) {
        if (holder)
            holder->history().writes().applyServerMessageUpdate(roomId, row);
    };
    calls.resetUpload = [account](QString messageId) {
        return account().resetUpload(std::move(messageId));
    };
    calls.wakeOutbox = [state] {
        if (state)
            state->read(chatMediaAccountProvider).wakeOutbox();
    };
}

} // namespace tolvik
