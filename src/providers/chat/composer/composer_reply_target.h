#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/start_thread_toggle_model.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
struct ChatRoom;

// The message the room's composer answers, and whether the next send starts a
// thread under it instead. Held by the room screen so the message list, the
// message actions and the composer all reach the same target.
class ComposerReplyTarget : public QObject
{
    Q_OBJECT

public:
    explicit ComposerReplyTarget(StateContainer& state, QObject* parent = nullptr);

    const std::optional<ChatMessage>& replyTarget() const { return _target; }
    bool startThreadMode() const { return _startThreadMode; }
    bool startThreadPrivate() const { return _startThreadPrivate; }

    // A new target (or none) always starts with start-thread mode and private off.
    void setReplyingTo(std::optional<ChatMessage> message);
    void beginThreadFrom(const ChatMessage& message);
    // Private, once on, stays on; else it turns on with the mode for a private target.
    void setStartThreadMode(bool on);
    void setStartThreadPrivate(bool value);

    bool offersStartThreadIn(const ChatRoom& room) const;
    // The target while start-thread mode is on and the room offers a thread for it.
    std::optional<ChatMessage> threadSourceIn(const ChatRoom& room) const;
    std::optional<StartThreadToggleModel> startThreadToggleIn(const ChatRoom& room);

    // Takes the begin-thread requests put for this room (one room at a time).
    void listenForThreadStarts(const QString& roomId);

Q_SIGNALS:
    // The target, a mode, or the threads the answers depend on changed.
    void changed();

private:
    void takeThreadRequest(const QString& roomId);

    StateContainer& _state;
    std::optional<ChatMessage> _target;
    bool _startThreadMode = false;
    bool _startThreadPrivate = false;
    std::optional<QString> _listenedRoomId;
    QMetaObject::Connection _requestConnection;
};

} // namespace tolvik
