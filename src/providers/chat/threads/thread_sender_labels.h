#pragma once

#include "core/assistant/agent_label.h"
#include "models/chat/rooms/chat_participant.h"
#include "providers/state/computed.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// Who names an agent for the viewer: the own assistant (its actor id and the
// name the viewer gave it) and the viewer's id and display name.
extern const Computed<AgentViewer> agentViewerProvider;

// The sender labels of thread and room previews. They watch, through the
// calling view's reader, only what they use: one cached person's record, or
// the agent viewer; a view computed through them rebuilds when a cached name
// or the assistant's name arrives.

// The label of the sender of one message of the room: an agent (a sender id
// and either `agent` or a participant of that id who is an agent) by the name
// the viewer knows it by, whole; a person by the first word of the cached name
// (rooms fed from outside keep the stored name) or of the stored name.
QString threadReplySenderLabel(Watch& reader, const ChatRoom& room, bool agent,
                               const QList<ChatParticipant>& participants, const std::optional<QString>& senderId,
                               const std::optional<QString>& storedName);

// The same for the room's last message; empty when no name is known.
QString roomSenderLabel(Watch& reader, const ChatRoom& room, const QList<ChatParticipant>& participants);

// The thread's participants as the chat state holds them, else its parent
// room's; read once, not watched.
QList<ChatParticipant> threadRoster(Watch& reader, const ChatRoom& thread);

} // namespace tolvik
