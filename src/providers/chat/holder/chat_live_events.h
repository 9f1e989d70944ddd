#pragma once

#include "models/chat/messages/chat_message.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class ChatInboxDispatch;
class ChatNotifier;
class ChatSteps;
class RoomArrivals;
class RoomPushedChanges;

// The live and pushed events of the chat holder: the realtime inbox it applies, the messages
// arriving in rooms, and pushed changes of known messages and of the user's state in a room.
class ChatLiveEvents final
{
public:
    ChatLiveEvents(ChatNotifier& chat, ChatSteps& steps);
    ~ChatLiveEvents();
    ChatLiveEvents(const ChatLiveEvents&) = delete;
    ChatLiveEvents& operator=(const ChatLiveEvents&) = delete;

    // Each made at its first use.
    ChatInboxDispatch& inbox();
    RoomArrivals& arrivals();
    RoomPushedChanges& pushedChanges();

    void setupGatewayInbox();
    [[nodiscard]] QCoro::Task<void> reconnectRealtimeSubscriptions();
    // Started, not awaited.
    void updateChatRoomFromIncomingMessage(const QString& roomId, const ChatMessage& message);

    // What the push and notification services set before a history sync ("push", "reconnect").
    std::optional<QString> syncTrigger;

    // Forgets the arrivals held per room (sign-out, disposal); nothing if none were made.
    void clearArrivals();
    // Stops applying the realtime inbox (the holder is disposed).
    void disposeInbox();

private:

    struct PushedChangesDeleter
    {
        void operator()(RoomPushedChanges* part) const; // where RoomPushedChanges is complete
    };

    ChatNotifier& _chat;
    ChatSteps& _steps;
    std::unique_ptr<ChatInboxDispatch> _inbox;
    std::unique_ptr<RoomArrivals> _arrivals;
    std::unique_ptr<RoomPushedChanges, PushedChangesDeleter> _pushedChanges;
};

} // namespace tolvik
