#include "providers/chat/holder/chat_action_parts.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/chat/composer/composer_send_ops.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/chat/sends/message_moves_notifier.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

ChatActionParts::ChatActionParts(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
}

ChatActionParts::~ChatActionParts() = default;

RoomSends& ChatActionParts::sends()
{
    if (!_sends)
        _sends = std::make_unique<RoomSends>(_chat, _steps);
    return *_sends;
}

ConversationStarts& ChatActionParts::conversations()
{
    if (!_conversations)
        _conversations = std::make_shared<ConversationStarts>(_chat, _steps);
    return *_conversations;
}

MessageMovesNotifier& ChatActionParts::messageMoves()
{
    if (!_messageMoves)
        _messageMoves = std::make_shared<MessageMovesNotifier>(_chat, _steps);
    return *_messageMoves;
}

NewChatDraftNotifier& ChatActionParts::newChatDraft()
{
    if (!_newChatDraft)
        _newChatDraft = std::make_shared<NewChatDraftNotifier>(_chat, _steps);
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
    co_return co_await self->actions().conversations().findOrCreateDirectChat(personId, std::move(options));
}

} // namespace

void ChatActionParts::fillComposerStartHooks(ComposerRouting& routing)
{
    ComposerRouting::Hooks& hooks = routing.hooks();
    QPointer<ChatNotifier> self(&_chat);
    StateContainer* ref = &_steps.container();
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

ThreadStarter& ChatActionParts::threadStarter()
{
    if (_threadStarter)
        return *_threadStarter;
    ThreadStarterHost host;
    host.signedInUserId = [this] { return _chat.signedInUserId(); };
    host.startThread = [api = _steps.options().api](StartThreadRequest request) { return api->startThread(std::move(request)); };
    host.startStandaloneThread = [api = _steps.options().api](StandaloneThreadRequest request) {
        return api->startStandaloneThread(std::move(request));
    };
    host.chatService = &_steps.chatService();
    host.saveRoom = [db = &_steps.chatDb()](const ChatRoom& room) {
        // The list already shows the room; a failed save is only logged.
        spawn(db->rooms().saveChatRooms({room}), "chat.threads save created room");
    };
    host.reloadRoomList = [this] { spawn(_chat.roomList().loadChatRooms(), "chat.threads room list"); };
    _threadStarter = std::make_shared<ThreadStarter>(_steps.container(), std::move(host));
    return *_threadStarter;
}

MessageCommands& ChatActionParts::messageCommands()
{
    if (!_messageCommands)
        _messageCommands = std::make_shared<MessageCommands>(_chat, _steps);
    return *_messageCommands;
}

RoomCommands& ChatActionParts::roomCommands()
{
    if (!_roomCommands)
        _roomCommands = std::make_shared<RoomCommands>(_chat, _steps);
    return *_roomCommands;
}

void ChatActionParts::ComposerRoutingDeleter::operator()(ComposerRouting* part) const
{
    delete part;
}

ComposerRouting& ChatActionParts::composerRouting()
{
    if (!_composerRouting) {
        _composerRouting.reset(new ComposerRouting(_chat, _steps));
        fillComposerStartHooks(*_composerRouting);
        const ComposerHooksFill fill = _steps.container().read(composerHooksFillProvider).state();
        if (fill.fill)
            fill.fill(_composerRouting->hooks());
    }
    return *_composerRouting;
}

} // namespace tolvik
