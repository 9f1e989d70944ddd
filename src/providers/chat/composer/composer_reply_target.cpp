#include "providers/chat/composer/composer_reply_target.h"

#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"

namespace tolvik {

ComposerReplyTarget::ComposerReplyTarget(StateContainer& state, QObject* parent) : QObject(parent), _state(state)
{
    // A thread coming into existence for the target takes the toggle away.
    listen(_state.read(threadsBySourceMessageProvider), this, [this](const RoomsByMessage&) {
        if (_target)
            Q_EMIT changed();
    });
}

void ComposerReplyTarget::setReplyingTo(std::optional<ChatMessage> message)
{
    const bool same = _target.has_value() == message.has_value() && (!_target || _target->id == message->id)
                      && !_startThreadMode && !_startThreadPrivate;
    _target = std::move(message);
    _startThreadMode = false;
    _startThreadPrivate = false;
    if (!same)
        Q_EMIT changed();
}

void ComposerReplyTarget::beginThreadFrom(const ChatMessage& message)
{
    setReplyingTo(message);
    setStartThreadMode(true);
}

void ComposerReplyTarget::setStartThreadMode(bool on)
{
    const bool targetPrivate = _target && _target->audience == QLatin1String("private");
    const bool nextPrivate = _startThreadPrivate || (on && targetPrivate);
    if (on == _startThreadMode && nextPrivate == _startThreadPrivate)
        return;
    _startThreadMode = on;
    _startThreadPrivate = nextPrivate;
    Q_EMIT changed();
}

void ComposerReplyTarget::setStartThreadPrivate(bool value)
{
    if (value == _startThreadPrivate)
        return;
    _startThreadPrivate = value;
    Q_EMIT changed();
}

bool ComposerReplyTarget::offersStartThreadIn(const ChatRoom& room) const
{
    if (!_target || room.isPending)
        return false;
    return offersStartThread(room, *_target, _state.read(threadsBySourceMessageProvider).state());
}

std::optional<ChatMessage> ComposerReplyTarget::threadSourceIn(const ChatRoom& room) const
{
    if (_startThreadMode && offersStartThreadIn(room))
        return _target;
    return std::nullopt;
}

std::optional<StartThreadToggleModel> ComposerReplyTarget::startThreadToggleIn(const ChatRoom& room)
{
    if (!offersStartThreadIn(room))
        return std::nullopt;
    QPointer<ComposerReplyTarget> self(this);
    StartThreadToggleModel model;
    model.mode = _startThreadMode;
    model.onChanged = [self](bool on) {
        if (self)
            self->setStartThreadMode(on);
    };
    model.privateValue = _startThreadPrivate;
    if (room.type != ChatRoomType::embed) {
        model.setPrivate = [self](bool value) {
            if (self)
                self->setStartThreadPrivate(value);
        };
    }
    model.nested = room.parentRoomId.has_value();
    model.sourceIsPrivate = _target->audience == QLatin1String("private");
    return model;
}

void ComposerReplyTarget::listenForThreadStarts(const QString& roomId)
{
    if (_listenedRoomId == roomId)
        return;
    disconnect(_requestConnection);
    _listenedRoomId = roomId;
    _requestConnection = listen(_state.read(beginThreadRequestProvider(roomId)), this,
                                [this, roomId](const std::optional<ChatMessage>&) { takeThreadRequest(roomId); });
    // A request put before this room's screen listened is taken now.
    takeThreadRequest(roomId);
}

void ComposerReplyTarget::takeThreadRequest(const QString& roomId)
{
    auto& request = _state.read(beginThreadRequestProvider(roomId));
    const std::optional<ChatMessage> message = request.state();
    if (!message)
        return;
    request.setState(std::nullopt);
    beginThreadFrom(*message);
}

} // namespace tolvik
