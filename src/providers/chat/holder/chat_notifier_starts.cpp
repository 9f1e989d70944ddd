#include "providers/chat/holder/chat_notifier.h"

#include "providers/chat/composer/composer_send_ops.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/sends/message_moves_notifier.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/threads/thread_starter.h"

#include <QPointer>

namespace tolvik {

ConversationStarts& ChatNotifier::conversations()
{
    if (!_conversations)
        _conversations = std::make_shared<ConversationStarts>(*this);
    return *_conversations;
}

MessageMovesNotifier& ChatNotifier::messageMoves()
{
    if (!_messageMoves)
        _messageMoves = std::make_shared<MessageMovesNotifier>(*this);
    return *_messageMoves;
}

NewChatDraftNotifier& ChatNotifier::newChatDraft()
{
    if (!_newChatDraft)
        _newChatDraft = std::make_shared<NewChatDraftNotifier>(*this);
    return *_newChatDraft;
}

namespace {

// A new router replaces these hooks while a lookup may still wait: the
// coroutine holds its own copies, never the closure's.
QCoro::Task<ChatRoom> chatStartsDirectChat(QPointer<ChatNotifier> self, QString personId, QString name)
{
    if (!self)
        throw std::runtime_error("User not authenticated");
    ConversationStarts::DirectChatOptions options;
    if (!name.isEmpty())
        options.name = name;
    co_return co_await self->conversations().findOrCreateDirectChat(personId, std::move(options));
}

} // namespace

void ChatNotifier::fillComposerStartHooks(ComposerRouting& routing)
{
    ComposerRouting::Hooks& hooks = routing.hooks();
    QPointer<ChatNotifier> self(this);
    StateContainer* ref = _ref;
    hooks.findOrCreateDirectChat = [self](QString personId, QString name) {
        return chatStartsDirectChat(self, std::move(personId), std::move(name));
    };
    hooks.pendingThreadSeats = [ref](const QString& pendingId) {
        return ref->read(pendingThreadSeatsProvider).state().value(pendingId);
    };
    hooks.pendingThreadTask = [ref](const QString& pendingId) -> std::optional<QString> {
        const PendingThreadTasks& tasks = ref->read(pendingThreadTasksProvider).state();
        if (!tasks.contains(pendingId))
            return std::nullopt;
        return tasks.value(pendingId);
    };
    hooks.forgetPendingThread = [ref](const QString& pendingId) {
        auto& seats = ref->read(pendingThreadSeatsProvider);
        if (seats.state().contains(pendingId)) {
            PendingThreadSeats next = seats.state();
            next.remove(pendingId);
            seats.setState(std::move(next));
        }
        auto& tasks = ref->read(pendingThreadTasksProvider);
        if (tasks.state().contains(pendingId)) {
            PendingThreadTasks next = tasks.state();
            next.remove(pendingId);
            tasks.setState(std::move(next));
        }
    };
}

} // namespace tolvik
