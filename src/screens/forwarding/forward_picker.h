#pragma once

#include "providers/chat/sends/forward_rooms.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tolvik {

class ChatNotifier;
class StateContainer;
struct ChatMessage;
struct ChatRoom;

// What the forward screen hands back: the picked rooms (main rooms in list
// order, then threads) and the trimmed note, absent when empty.
struct ForwardResult
{
    QList<ChatRoom> rooms;
    std::optional<QString> note;
};

// Forwards under way after the user picked their rooms.
struct ForwardStart
{
    // The posted ids in posting order; fails as forwardToRooms does.
    QCoro::Task<QStringList> forwarding;
    // Whether the account that picked the rooms is still the signed-in one.
    std::function<bool()> isSame;
};

// Opens the forward screen over the window of `context`; none when the user went back.
struct ForwardScreenOpener
{
    std::function<QCoro::Task<std::optional<ForwardResult>>(
        QWidget* context, StateContainer* state, QList<ChatRoom> rooms, std::optional<QString> currentRoomId,
        QList<ChatMessage> messages)>
        open;
    // The first target's avatar in the sent confirmation; none: the confirmation goes without.
    std::function<QWidget*(StateContainer& state, const ChatRoom& room, const QString& name)> avatar;
};
// The window's forward screen; the screens install theirs (none: nothing can be forwarded).
extern const Provider<ValueNotifier<std::shared_ptr<const ForwardScreenOpener>>> forwardScreenProvider;

// Asks for the rooms to forward `messages` to and starts forwarding there,
// with the sent confirmation beside it. None when the user went back, picked
// nothing, the account changed or the context went meanwhile; without a
// signed-in user it says so in a snack bar. `send` none: forwardSendOf the
// window's account; `chat` none: the state's holder.
[[nodiscard]] QCoro::Task<std::optional<ForwardStart>> pickAndForward(QWidget* context, StateContainer& state,
                                                                      QList<ChatRoom> rooms, QString currentRoomId,
                                                                      QList<ChatMessage> messages,
                                                                      ForwardSend send = {},
                                                                      ChatNotifier* chat = nullptr);

// The sent confirmation for a forward to `targets`; when the forward outlasts
// it, a short snack bar once the copies landed. `forwarding` may be awaited
// more than once.
[[nodiscard]] QCoro::Task<void> showForwardSentMoment(QWidget* context, StateContainer& state,
                                                      std::function<QCoro::Task<QStringList>()> forwarding,
                                                      QList<ChatRoom> targets);

// The user's words for a failed forward: a refusal's own message, else the
// send-failure wording for "forward"; a forward that stopped part-way leads
// with "Forwarded <n> copy|copies before it stopped: ".
QString forwardFailureMessage(const std::exception_ptr& error);

// "Forwarded to <name>", with " + <n> more" for further targets.
QString forwardedToText(const QString& name, int targetCount);

} // namespace tolvik
