#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "widgets/chat/transcript/message_bubble.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class KeyedList;

// A transcript with every kind of row, for screenshots and the row bench.
// The fixture's viewer ("me", Sam Hill) and its rows, oldest first. Rows that
// need a kind of content of their own are appended here as they arrive.
std::shared_ptr<MessageBubbleContext> chatTranscriptFixtureContext();
QList<MessageBubbleInputs> chatTranscriptFixtureRows();
// A group room of the fixtures, a thread when `parent` is given.
ChatRoom chatFixtureGroupRoom(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt);

// The fixture rows in a bottom-anchored KeyedList on the chat canvas.
class ChatTranscriptFixture : public QWidget
{
public:
    // `editingId`: that row shows its edit field.
    explicit ChatTranscriptFixture(int width, const std::optional<QString>& editingId = std::nullopt);
    KeyedList* list() const { return _list; }

private:
    KeyedList* _list = nullptr;
};

} // namespace tolvik
