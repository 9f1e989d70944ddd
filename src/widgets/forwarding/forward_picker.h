#pragma once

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
class ChatService;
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

// A forward that stopped after posting something: the ids posted before the
// failure (copies first, then notes) and what stopped it.
class ForwardIncomplete : public std::exception
{
public:
    ForwardIncomplete(QStringList posted, std::exception_ptr cause);

    const QStringList& posted() const { return _posted; }
    const std::exception_ptr& cause() const { return _cause; }
    // "ForwardIncomplete(<n> posted): <cause>"
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QStringList _posted;
    std::exception_ptr _cause;
    std::string _what;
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

// Only settled messages of a plain kind travel: not deleted, not a local copy,
// not pending or failed, no call, not a system, call or poll message.
bool isForwardable(const ChatMessage& message);

// Copies the forwardable `messages` into every target room (one request per
// message under its own request id), then posts the trimmed note in each
// room. Answers the posted ids in order through the account's `service`. Fails with a 409 RoomCommandException
// when nothing can be forwarded, AccountChangedException when another account
// is signed in, and ForwardIncomplete around any failure after a first post.
[[nodiscard]] QCoro::Task<QStringList> forwardToRooms(ChatNotifier& chat, QList<ChatMessage> messages,
                                                      std::optional<QString> note, QString userId,
                                                      QList<ChatRoom> targets, ChatService& service);

// Asks for the rooms to forward `messages` to and starts forwarding there,
// with the sent confirmation beside it. None when the user went back, picked
// nothing, the account changed or the context went meanwhile; without a
// signed-in user it says so in a snack bar. `chat` none: the state's holder.
[[nodiscard]] QCoro::Task<std::optional<ForwardStart>> pickAndForward(QWidget* context, StateContainer& state,
                                                                      QList<ChatRoom> rooms, QString currentRoomId,
                                                                      QList<ChatMessage> messages,
                                                                      ChatService* service = nullptr,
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
