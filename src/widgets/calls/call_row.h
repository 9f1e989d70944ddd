#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace tolvik {

class ThreadRow;
struct ThreadRowInputs;

struct CallRowInputs
{
    ChatMessage message;
    std::optional<ChatRoom> room;
    QList<ChatParticipant> participants;
    std::optional<QString> viewerId;
    bool opens = false; // a tap asks to open the call: row() emits openRequested
    double viewportWidth = 1024;
};

// What the card of a call message shows as a thread-style row: its kind,
// title line, ring and status facts. Only what the message itself tells:
// live sessions, invitees and notes are read by the call log's own state.
ThreadRowInputs callRowThreadInputs(const CallRowInputs& inputs);

// The call card of a call message in a conversation.
class CallRow : public QWidget
{
public:
    explicit CallRow(CallRowInputs inputs, QWidget* parent = nullptr);

    ThreadRow* row() const { return _row; }

private:
    ThreadRow* _row;
};

} // namespace tolvik
