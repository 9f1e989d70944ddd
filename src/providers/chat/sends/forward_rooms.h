#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tolvik {

class ChatNotifier;
class ChatService;
class StateContainer;
struct ChatMessage;
struct ChatRoom;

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

// forwardToRooms bound to the chat it forwards through.
using ForwardSend = std::function<QCoro::Task<QStringList>(ChatNotifier& chat, QList<ChatMessage> messages,
                                                           std::optional<QString> note, QString userId,
                                                           QList<ChatRoom> targets)>;

// Forwards through `service`, else through the chat of the account the window of `state` has when
// the forward starts (AccountChangedException when it has none by then). Empty when there is no
// `service` and the window has no account now: there is nothing to forward through.
ForwardSend forwardSendOf(StateContainer& state, ChatService* service = nullptr);

} // namespace tolvik
