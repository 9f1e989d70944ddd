#pragma once

#include "models/chat/chat_message.h"
#include "models/chat/chat_room.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class ChatService;

// Forwards under way after the user picked their rooms.
struct ForwardStart
{
    // Completes when every message went to every picked room; fails with the
    // first refusal.
    QCoro::Task<void> forwarding;
    // Whether the account that picked the rooms is still the signed-in one.
    std::function<bool()> isSame;
};

// Asks for the rooms to forward `messages` to and starts forwarding there
// through `service`.
// None when the user cancelled, picked nothing, the account changed or the
// context went meanwhile; without a signed-in user it says so in a snack bar.
[[nodiscard]] QCoro::Task<std::optional<ForwardStart>> pickAndForward(QWidget* context, ChatService& service,
                                                                      QList<ChatRoom> rooms, QString sourceRoomId,
                                                                      QList<ChatMessage> messages);

// The user's words for a failed forward: a refusal's own message, else the
// send-failure wording for "forward"; a forward that stopped part-way leads
// with "Forwarded <n> copy|copies before it stopped: ".
QString forwardFailureMessage(const std::exception_ptr& error);

// The room picker alone: the picked room ids, none when cancelled.
[[nodiscard]] QCoro::Task<std::optional<QStringList>> pickForwardRooms(QWidget* context, QList<ChatRoom> rooms);

} // namespace tolvik
