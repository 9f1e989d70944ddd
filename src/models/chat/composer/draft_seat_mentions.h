#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Seat mentions: people outside the room picked in a draft's mention list.
// The composer keeps them beside the draft while their "@" + name stays in the
// text; the draft row stores them as JSON. Pure.

// True when some "@" + name in the text stands between the start or a space,
// line feed or tab and the end or one of those; letter case counts. An empty
// name is never mentioned.
bool draftMentionsName(const QString& text, const QString& name);
// The seat mentions still mentioned in the text, in their order.
QList<ChatParticipant> retainedSeatMentions(const QList<ChatParticipant>& seatMentions, const QString& text);

// [{"id", "name", "actor_kind" (when known)}], or none for an empty list.
std::optional<QString> encodeDraftSeatMentions(const QList<ChatParticipant>& seatMentions);
// Never fails: malformed stored data gives no seat mentions.
QList<ChatParticipant> decodeDraftSeatMentions(const std::optional<QString>& json);

} // namespace tolvik
