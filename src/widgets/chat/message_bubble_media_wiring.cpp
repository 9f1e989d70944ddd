#include "widgets/chat/message_bubble_wiring.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "providers/chat/chat_notifier.h"
#include "providers/chat/room_message_writes.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "services/sync/sync_engine.h"

#include <QPointer>

namespace tolvik {

void wireMediaCalls(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat)
{
    QPointer<ChatNotifier> holder(chat ? chat : &container.read(chatProvider));
    MessageMediaCalls& calls = context.mediaCalls;
    calls.retryVideoAnalysis = [](QString messageId) {
        return ApiService::instance().retryVideoAnalysis(std::move(messageId));
    };
    calls.retryTranscription = [](QString messageId) {
        return ApiService::instance().retryTranscription(std::move(messageId));
    };
    calls.applyServerMessage = [holder](const QString& roomId, const ChatMessage& message) {
        if (holder)
            holder->roomWrites().applyServerMessageUpdate(roomId, message);
    };
    calls.resetUpload = [](QString messageId) {
        return ChatDatabaseHelper::instance().queues().resetUploadForRetry(std::move(messageId));
    };
    calls.wakeOutbox = [] { SyncEngine::instance().onMessageQueued(); };
}

} // namespace tolvik
