#include "screens/chat/message_bubble_wiring.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "providers/chat/chat_notifier.h"
#include "providers/chat/room_message_writes.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "services/session/account_session.h"
#include "services/sync/sync_engine.h"
#include "widgets/chat/chat_media_services.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

ChatMediaServices chatMediaServicesOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? chatMediaServicesOf(*session) : ChatMediaServices{};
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
    calls.applyServerMessage = [holder](const QString& roomId, const ChatMessage& message) {
        if (holder)
            holder->roomWrites().applyServerMessageUpdate(roomId, message);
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
