#pragma once

#include "models/agents/sent_message_window.h"

#include <memory>

namespace tolvik {

class ChatNotifier;
class ChatSteps;
class ComposerRouting;
class ConversationStarts;
class MessageCommands;
class MessageMovesNotifier;
class NewChatDraftNotifier;
class RoomCommands;
class RoomSends;
class ThreadStarter;

// What the user does in chat through the holder: sends and their outcomes, commands on messages
// and rooms, threads started, the assistant bar's composer routing, direct chats and new rooms,
// message moves and new-chat drafts. Each part is made at its first use.
class ChatActionParts final
{
public:
    ChatActionParts(ChatNotifier& chat, ChatSteps& steps);
    ~ChatActionParts();
    ChatActionParts(const ChatActionParts&) = delete;
    ChatActionParts& operator=(const ChatActionParts&) = delete;

    RoomSends& sends();
    MessageCommands& messageCommands();
    RoomCommands& roomCommands();
    ThreadStarter& threadStarter();
    ComposerRouting& composerRouting();
    ConversationStarts& conversations();
    MessageMovesNotifier& messageMoves();
    NewChatDraftNotifier& newChatDraft();

    // The ids this device sent in the last minute.
    SentMessageWindow& sentMessages() { return _sentMessages; }
    // A number for the next local message id.
    int nextLocalId() { return _localIdCounter++; }

private:

    // The composer's hooks for direct chats and staged thread seats, filled when its routing is made.
    void fillComposerStartHooks(ComposerRouting& routing);

    struct ComposerRoutingDeleter
    {
        void operator()(ComposerRouting* part) const; // where ComposerRouting is complete
    };

    ChatNotifier& _chat;
    ChatSteps& _steps;
    SentMessageWindow _sentMessages{60000};
    int _localIdCounter = 0;
    std::unique_ptr<RoomSends> _sends;
    std::shared_ptr<MessageCommands> _messageCommands;
    std::shared_ptr<RoomCommands> _roomCommands;
    std::shared_ptr<ThreadStarter> _threadStarter;
    std::unique_ptr<ComposerRouting, ComposerRoutingDeleter> _composerRouting;
    std::shared_ptr<ConversationStarts> _conversations;
    std::shared_ptr<MessageMovesNotifier> _messageMoves;
    std::shared_ptr<NewChatDraftNotifier> _newChatDraft;
};

} // namespace tolvik
