#include "providers/chat/threads/chat_thread_events.h"

#include "services/chat/chat_analytics.h"

namespace tolvik {

ChatThreadEvents::ChatThreadEvents(ChatAnalytics& analytics) : StateNotifier<bool>(true), _analytics(analytics) {}

void ChatThreadEvents::opened(const std::optional<QString>& parentRoomId, const QString& surface,
                              const QString& threadId)
{
    _analytics.threadOpened(parentRoomId, surface, threadId);
}

void ChatThreadEvents::deleted(bool success, const QString& threadId)
{
    _analytics.threadDeleted(success, threadId);
}

void ChatThreadEvents::shared(bool success, const QString& threadId)
{
    _analytics.threadShared(success, threadId);
}

const Provider<ChatThreadEvents> chatThreadEventsProvider{"chatThreadEventsProvider", [](StateContainer&) {
    return std::make_unique<ChatThreadEvents>(ChatAnalytics::instance());
}};

} // namespace tolvik
