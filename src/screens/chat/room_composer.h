#pragma once

#include "providers/chat/composer/message_input_state.h"
#include "widgets/chat_media/chat_media_services.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class MessageInput;

// The room screen's composer: a MessageInput over a MessageInputState that
// follows the shown room and the signed-in account. Built through
// `makeRoomComposer` so the room screen switches to the composer's own room
// constructor in one place once it has one.
class RoomComposer : public QWidget
{
public:
    using SendHandler = std::function<void(QString text, MessageType type, RoomSendOptions options)>;

    RoomComposer(SendHandler onSend, MessageInputState::Deps deps, ChatMediaServices media, QWidget* parent = nullptr);
    // With the composer's other routes too (reply cleared, thread starts).
    RoomComposer(MessageInputState::Callbacks callbacks, MessageInputState::Deps deps, ChatMediaServices media,
                 QWidget* parent = nullptr);
    ~RoomComposer() override;

    // The shown room and the signed-in user; the first call starts the state.
    void follow(const std::optional<QString>& roomId, const std::optional<QString>& userId);
    // Set: the reason replaces the field.
    void setBlockedText(const std::optional<QString>& text);
    void setHint(const std::optional<QString>& hint);

    std::optional<QString> blockedText() const { return _blocked; }
    MessageInput* input() const { return _input; }
    MessageInputState* inputState() const { return _state; }

private:
    MessageInputState* _state = nullptr;
    MessageInput* _input = nullptr;
    bool _started = false;
    std::optional<QString> _roomId;
    std::optional<QString> _userId;
    std::optional<QString> _blocked;
};

RoomComposer* makeRoomComposer(RoomComposer::SendHandler onSend, MessageInputState::Deps deps, ChatMediaServices media,
                               QWidget* parent = nullptr);
RoomComposer* makeRoomComposer(MessageInputState::Callbacks callbacks, MessageInputState::Deps deps,
                               ChatMediaServices media, QWidget* parent = nullptr);

} // namespace tolvik
