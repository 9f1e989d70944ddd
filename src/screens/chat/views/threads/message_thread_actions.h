#pragma once

#include "models/chat/messages/chat_message.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
struct ChatRoom;

// Opens the panel that moves the messages out of `room` (to another thread, a
// new thread or the main room); the panel reports its own outcome.
using MoveMessagesSheet = std::function<void(QPointer<QWidget> context, QList<ChatMessage> messages, ChatRoom room)>;
// The message move panel unless replaced; none: "Move to thread…" is not offered.
extern const Provider<ValueNotifier<std::shared_ptr<const MoveMessagesSheet>>> moveMessagesSheetProvider;

// The thread actions of one message in the open room (the pane's selected
// chat): reply in thread, open its existing thread, move to thread and remove
// from this thread. Each action is empty when it is not offered; the options
// sheet and the hover bar and menu show a control only for a set one.
class MessageThreadActions
{
public:
    using Action = std::function<void()>;

    // `bubble` is the message's view: actions stop once it has gone.
    MessageThreadActions(StateContainer& state, QPointer<QWidget> bubble, ChatMessage message);

    Action replyInThreadAction() const;
    Action openExistingThreadAction() const;
    Action moveToThreadAction() const;
    Action removeFromThreadAction() const;

    // The open room when moves are offered in it.
    std::optional<ChatRoom> roomOfferingMoves() const;
    // The message announces an agent delegation.
    bool isDelegationRow() const;

    // Opens the message's thread, reopens its pending one, or asks the room
    // screen to put the composer into start-a-thread mode.
    static QCoro::Task<void> startThread(StateContainer* state, QPointer<QWidget> bubble, ChatMessage message,
                                         ChatRoom room);
    // Takes the placed message out of the room; the failure text, also shown
    // in a snack bar when the bubble has a host, or none on success.
    static QCoro::Task<std::optional<QString>> removeFromThread(StateContainer* state, QPointer<QWidget> bubble,
                                                                ChatMessage message, QString roomId);

private:
    std::optional<ChatRoom> openRoom() const;

    StateContainer* _state;
    QPointer<QWidget> _bubble;
    ChatMessage _message;
};

} // namespace tolvik
