#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// Why a viewer may read a thread but not post in it: the thread's own roster
// decides when the viewer is on it; else the parent's, when the thread
// inherits its membership or exists only on this device; else nothing.
std::optional<QString> threadPostBlockedReason(bool inheritsMembership, bool pending,
                                               const QList<ChatParticipant>& parentParticipants,
                                               const QList<ChatParticipant>& threadParticipants,
                                               const std::optional<QString>& viewerId);

// The text a room's composer shows instead of a field, first that applies:
// the viewer left, the peer blocks the viewer, the viewer blocks the peer,
// the freshest copy's block reason, the post-blocked reason; none: it accepts input.
std::optional<QString> composerBlockedText(const ChatRoom& room, const std::optional<QString>& roomBlockReason,
                                           const std::optional<QString>& postBlockedReason);

} // namespace tolvik
