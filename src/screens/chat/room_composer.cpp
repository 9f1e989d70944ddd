#include "screens/chat/room_composer.h"

#include "screens/chat/composer/message_input.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

MessageInputState::Callbacks roomComposerSendOnly(RoomComposer::SendHandler onSend)
{
    MessageInputState::Callbacks callbacks;
    callbacks.onSendMessage = std::move(onSend);
    return callbacks;
}

} // namespace

RoomComposer::RoomComposer(SendHandler onSend, MessageInputState::Deps deps, ChatMediaServices media, QWidget* parent)
    : RoomComposer(roomComposerSendOnly(std::move(onSend)), std::move(deps), media, parent)
{
}

RoomComposer::RoomComposer(MessageInputState::Callbacks callbacks, MessageInputState::Deps deps, ChatMediaServices media,
                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("roomComposer"));
    _state = new MessageInputState(std::move(callbacks), std::move(deps), this);
    _input = new MessageInput(*_state, media, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_input);
}

RoomComposer::~RoomComposer()
{
    _state->end();
}

void RoomComposer::follow(const std::optional<QString>& roomId, const std::optional<QString>& userId)
{
    if (!_started) {
        _started = true;
        _roomId = roomId;
        _userId = userId;
        _state->start(roomId, userId);
        return;
    }
    if (userId != _userId) {
        _userId = userId;
        _state->accountChanged(userId);
    }
    if (roomId != _roomId) {
        const std::optional<QString> previous = _roomId;
        _roomId = roomId;
        _state->selectedRoomChanged(previous, roomId);
    }
}

void RoomComposer::setBlockedText(const std::optional<QString>& text)
{
    if (text == _blocked)
        return;
    _blocked = text;
    _input->setReadOnlyReason(text);
}

void RoomComposer::setHint(const std::optional<QString>& hint)
{
    _input->setHintText(hint);
}

RoomComposer* makeRoomComposer(RoomComposer::SendHandler onSend, MessageInputState::Deps deps, ChatMediaServices media,
                               QWidget* parent)
{
    return new RoomComposer(std::move(onSend), std::move(deps), media, parent);
}

RoomComposer* makeRoomComposer(MessageInputState::Callbacks callbacks, MessageInputState::Deps deps,
                               ChatMediaServices media, QWidget* parent)
{
    return new RoomComposer(std::move(callbacks), std::move(deps), media, parent);
}

} // namespace tolvik
