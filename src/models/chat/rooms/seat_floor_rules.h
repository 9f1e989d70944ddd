#pragma once

#include "core/chat/seat_floors.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatParticipant;
struct ChatRoom;

// Optimistic messages always stay; others by their audience at their moved-at
// time when moved in, else their creation time.
bool seatRetains(const SeatFloors& floors, const ChatMessage& message);
// The messages the seat may read, in order; the very same (shared) list when
// all pass, so callers can tell nothing changed.
QList<ChatMessage> retainReadable(const QList<ChatMessage>& messages, const SeatFloors& floors);
// The floors of the viewer's own participant, if listed with floors.
std::optional<SeatFloors> viewerSeatFloors(const std::optional<QList<ChatParticipant>>& participants,
                                           const std::optional<QString>& viewerActorId);
// Whether the room list must hide the room's last-message preview.
bool isPreviewHidden(const ChatRoom& room, const std::optional<SeatFloors>& floors);
// Whether a thread whose last message predates the seat is locked for the viewer.
bool isThreadLocked(const ChatRoom& threadRoom, const std::optional<SeatFloors>& floors);

} // namespace tolvik
